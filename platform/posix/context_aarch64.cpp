// The arm64 (aarch64) pieces of the POSIX platform (platform/posix/machine.h): low mappings by
// address, the ucontext registers, and the resume edit.
//
// The context record keeps the x86-64 field names that the dump prints. Here they hold: rdi x0,
// rsi x1, rdx x2, rcx x3 (the first four argument registers, in the order of the x86-64 calling
// convention), rax x8, rbx x19, rbp x29 (the frame pointer), rip the pc, rsp the stack pointer,
// eflags the processor state (pstate), and machine[0] the link register x30.
#include <asm/sigcontext.h>

#include <cstring>

#include "platform/guard.h"
#include "platform/posix/low_pages.h"
#include "platform/posix/machine.h"

namespace varno::platform {

namespace {

// Leaves room below the faulting stack pointer as on x86-64 (arm64 has no red zone; the room
// costs nothing).
constexpr std::uint64_t k_room = 128;

// Exception classes of the fault syndrome (bits 31:26) and the write bit of a data abort.
constexpr unsigned k_class_instruction_abort_lower = 0x20;
constexpr unsigned k_class_instruction_abort = 0x21;
constexpr unsigned k_class_data_abort_lower = 0x24;
constexpr unsigned k_class_data_abort = 0x25;
constexpr std::uint64_t k_data_abort_write = std::uint64_t{1} << 6;

// The fault's syndrome, when the kernel saved it with the signal (qemu-user does not).
bool fault_syndrome(const ucontext_t& uc, std::uint64_t& esr) {
  const unsigned char* at = uc.uc_mcontext.__reserved;
  const unsigned char* end = at + sizeof uc.uc_mcontext.__reserved;
  while (at + sizeof(_aarch64_ctx) <= end) {
    _aarch64_ctx head;
    std::memcpy(&head, at, sizeof head);
    if (head.magic == 0 || head.size < sizeof head) return false;
    if (head.magic == ESR_MAGIC && at + sizeof(esr_context) <= end) {
      esr_context record;
      std::memcpy(&record, at, sizeof record);
      esr = record.esr;
      return true;
    }
    at += head.size;
  }
  return false;
}

}  // namespace

namespace machine {

void* map_low_pages(std::size_t bytes) {
  return map_below_4g_by_hint(bytes);
}

std::uintptr_t fault_address(const ucontext_t& uc) {
  return static_cast<std::uintptr_t>(uc.uc_mcontext.pc);
}

std::uintptr_t access_kind(const ucontext_t& uc) {
  std::uint64_t esr = 0;
  if (!fault_syndrome(uc, esr)) return k_access_unknown;
  unsigned ec = static_cast<unsigned>(esr >> 26) & 0x3F;
  if (ec == k_class_instruction_abort_lower || ec == k_class_instruction_abort) return 8;
  if (ec == k_class_data_abort_lower || ec == k_class_data_abort)
    return (esr & k_data_abort_write) != 0 ? 1 : 0;
  return k_access_unknown;
}

std::uintptr_t breakpoint_address(std::uintptr_t reported) {
  return reported;  // brk reports the trapping instruction itself
}

ContextRecord context_of(const ucontext_t& uc) {
  const mcontext_t& m = uc.uc_mcontext;
  ContextRecord c;
  c.rdi = m.regs[0];
  c.rsi = m.regs[1];
  c.rdx = m.regs[2];
  c.rcx = m.regs[3];
  c.rax = m.regs[8];
  c.rbx = m.regs[19];
  c.rbp = m.regs[29];
  c.rip = m.pc;
  c.rsp = m.sp;
  c.eflags = m.pstate;
  c.machine[0] = m.regs[30];
  return c;
}

void write_back(const ContextRecord& c, ucontext_t& uc) {
  mcontext_t& m = uc.uc_mcontext;
  m.regs[0] = c.rdi;
  m.regs[1] = c.rsi;
  m.regs[30] = c.machine[0];
  m.pc = c.rip;
  m.sp = c.rsp;
}

}  // namespace machine

void resume_in(ContextRecord& c, ResumeRoutine routine, std::int32_t first, std::uint64_t second,
               ResumeStack stack) {
  std::uint64_t top = guard_stacks::emergency_top(c.rsp, stack);
  if (top == 0) top = c.rsp - k_room;
  // A call leaves the return address in the link register: the faulting instruction stands as
  // that, as if the faulting procedure had called the routine. The stack stays 16-byte aligned,
  // and there is no flag to clear.
  c.machine[0] = c.rip;
  c.rsp = top & ~std::uint64_t{15};
  c.rip = reinterpret_cast<std::uintptr_t>(routine);
  c.rdi = static_cast<std::uint32_t>(first);
  c.rsi = second;
}

}  // namespace varno::platform
