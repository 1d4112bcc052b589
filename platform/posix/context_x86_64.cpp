// The x86-64 pieces of the POSIX platform (platform/posix/machine.h): low mappings with
// MAP_32BIT, the ucontext registers, and the resume edit.
#include <sys/mman.h>

#include <cstring>

#include "platform/guard.h"
#include "platform/posix/machine.h"

namespace varno::platform {

namespace {

constexpr std::uint64_t k_direction_flag = 0x400;
// The x86-64 System V ABI lets a function use 128 bytes below its stack pointer.
constexpr std::uint64_t k_red_zone = 128;

}  // namespace

namespace machine {

void* map_low_pages(std::size_t bytes) {
  void* p =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

std::uintptr_t fault_address(const ucontext_t& uc) {
  return static_cast<std::uintptr_t>(uc.uc_mcontext.gregs[REG_RIP]);
}

std::uintptr_t access_kind(const ucontext_t& uc) {
  // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
  std::uint64_t error = static_cast<std::uint64_t>(uc.uc_mcontext.gregs[REG_ERR]);
  return (error & 0x10) != 0 ? 8 : (error & 2) != 0 ? 1 : 0;
}

std::uintptr_t breakpoint_address(std::uintptr_t reported) {
  return reported - 1;
}

ContextRecord context_of(const ucontext_t& uc) {
  const greg_t* g = uc.uc_mcontext.gregs;
  auto word = [g](int r) { return static_cast<std::uint64_t>(g[r]); };
  ContextRecord c;
  c.rdi = word(REG_RDI);
  c.rsi = word(REG_RSI);
  c.rax = word(REG_RAX);
  c.rbx = word(REG_RBX);
  c.rcx = word(REG_RCX);
  c.rdx = word(REG_RDX);
  c.rbp = word(REG_RBP);
  c.rip = word(REG_RIP);
  c.rsp = word(REG_RSP);
  c.eflags = word(REG_EFL);
  return c;
}

void write_back(const ContextRecord& c, ucontext_t& uc) {
  greg_t* g = uc.uc_mcontext.gregs;
  g[REG_RDI] = static_cast<greg_t>(c.rdi);
  g[REG_RSI] = static_cast<greg_t>(c.rsi);
  g[REG_RIP] = static_cast<greg_t>(c.rip);
  g[REG_RSP] = static_cast<greg_t>(c.rsp);
  g[REG_EFL] = static_cast<greg_t>(c.eflags);
}

}  // namespace machine

void resume_in(ContextRecord& c, ResumeRoutine routine, std::int32_t first, std::uint64_t second,
               ResumeStack stack) {
  std::uint64_t top = guard_stacks::emergency_top(c.rsp, stack);
  if (top == 0) top = c.rsp - k_red_zone;
  std::uint64_t sp = (top & ~std::uint64_t{15}) - 8;
  // The faulting instruction stands as the return address of the call, as if the faulting
  // procedure had called the routine.
  std::memcpy(reinterpret_cast<void*>(sp), &c.rip, sizeof c.rip);
  c.rsp = sp;
  c.rip = reinterpret_cast<std::uintptr_t>(routine);
  c.rdi = static_cast<std::uint32_t>(first);
  c.rsi = second;
  c.eflags &= ~k_direction_flag;
}

}  // namespace varno::platform
