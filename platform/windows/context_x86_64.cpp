// The x64 pieces of the Windows guard (platform/windows/machine.h): the CONTEXT's 64-bit
// registers, the thread block at gs:0x30, and the resume edit with the Win64 calling convention.
#include <cstring>

#include "platform/guard.h"
#include "platform/windows/machine.h"

namespace varno::platform {

namespace {

constexpr std::uint64_t k_direction_flag = 0x400;
// Win64 keeps no red zone, but the 128 bytes left below the faulting stack pointer also hold the
// routine's 32 bytes of home space above its return address.
constexpr std::uint64_t k_room_below = 128;

}  // namespace

namespace machine {

ContextRecord context_of(const CONTEXT& system) {
  ContextRecord c;
  c.rdi = system.Rdi;
  c.rsi = system.Rsi;
  c.rax = system.Rax;
  c.rbx = system.Rbx;
  c.rcx = system.Rcx;
  c.rdx = system.Rdx;
  c.rbp = system.Rbp;
  c.rip = system.Rip;
  c.rsp = system.Rsp;
  c.eflags = system.EFlags;
  return c;
}

void write_back(const ContextRecord& c, CONTEXT& system) {
  system.Rcx = c.rcx;
  system.Rdx = c.rdx;
  system.Rip = c.rip;
  system.Rsp = c.rsp;
  system.EFlags = static_cast<DWORD>(c.eflags);
}

// What NtCurrentTeb answers, read here directly, since that header function trips GCC's
// array-bounds check: the block's Self field lies at gs:0x30.
NT_TIB* thread_block() {
  NT_TIB* tib;
  asm("movq %%gs:0x30, %0" : "=r"(tib));
  return tib;
}

void call_on_stack(void (*function)(void*), void* argument, std::uintptr_t top) {
  // rbx (saved by the callee) keeps the calling stack pointer; the callee gets its 32 bytes of
  // home space above a 16-byte-aligned return address slot, as at any Win64 call.
  asm volatile(
      "movq %%rsp, %%rbx\n\t"
      "movq %2, %%rsp\n\t"
      "andq $-16, %%rsp\n\t"
      "subq $32, %%rsp\n\t"
      "movq %1, %%rcx\n\t"
      "call *%0\n\t"
      "movq %%rbx, %%rsp"
      :
      : "a"(function), "d"(argument), "r"(static_cast<std::uint64_t>(top))
      : "rbx", "rcx", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5",
        "memory", "cc");
}

}  // namespace machine

void resume_in(ContextRecord& c, ResumeRoutine routine, std::int32_t first, std::uint64_t second,
               ResumeStack stack) {
  std::uint64_t top = guard_stacks::emergency_top(c.rsp, stack);
  if (top == 0) top = c.rsp - k_room_below;
  std::uint64_t sp = (top & ~std::uint64_t{15}) - 8;
  // The faulting instruction stands as the return address of the call, as if the faulting
  // procedure had called the routine.
  std::memcpy(reinterpret_cast<void*>(sp), &c.rip, sizeof c.rip);
  c.rsp = sp;
  c.rip = reinterpret_cast<std::uintptr_t>(routine);
  // The Win64 argument registers.
  c.rcx = static_cast<std::uint32_t>(first);
  c.rdx = second;
  c.eflags &= ~k_direction_flag;
}

}  // namespace varno::platform
