// The x86 (32-bit) pieces of the Windows guard (platform/windows/machine.h): the CONTEXT's
// 32-bit registers (Edi, Esi, Eax, Ebx, Ecx, Edx, Ebp, Eip, Esp, the very names of the dump), the
// thread block at fs:0x18, and the resume edit with the C calling convention: both values on the
// stack above the return address.
#include <cstring>

#include "platform/guard.h"
#include "platform/windows/machine.h"

namespace varno::platform {

namespace {

constexpr std::uint32_t k_direction_flag = 0x400;
// 32-bit Windows keeps no red zone; what lies below the faulting stack pointer is left alone all
// the same.
constexpr std::uint32_t k_room_below = 128;

}  // namespace

namespace machine {

ContextRecord context_of(const CONTEXT& system) {
  ContextRecord c;
  c.rdi = system.Edi;
  c.rsi = system.Esi;
  c.rax = system.Eax;
  c.rbx = system.Ebx;
  c.rcx = system.Ecx;
  c.rdx = system.Edx;
  c.rbp = system.Ebp;
  c.rip = system.Eip;
  c.rsp = system.Esp;
  c.eflags = system.EFlags;
  return c;
}

void write_back(const ContextRecord& c, CONTEXT& system) {
  system.Eip = static_cast<DWORD>(c.rip);
  system.Esp = static_cast<DWORD>(c.rsp);
  system.EFlags = static_cast<DWORD>(c.eflags);
}

// The block's Self field lies at fs:0x18.
NT_TIB* thread_block() {
  NT_TIB* tib;
  asm("movl %%fs:0x18, %0" : "=r"(tib));
  return tib;
}

void call_on_stack(void (*function)(void*), void* argument, std::uintptr_t top) {
  // ebx (saved by the callee) keeps the calling stack pointer; the argument sits at a 16-byte
  // boundary, as at any call.
  asm volatile(
      "movl %%esp, %%ebx\n\t"
      "movl %2, %%esp\n\t"
      "andl $-16, %%esp\n\t"
      "subl $12, %%esp\n\t"
      "pushl %1\n\t"
      "call *%0\n\t"
      "movl %%ebx, %%esp"
      :
      : "a"(function), "d"(argument), "c"(top)
      : "ebx", "memory", "cc");
}

}  // namespace machine

void resume_in(ContextRecord& c, ResumeRoutine routine, std::int32_t first, std::uint64_t second,
               ResumeStack stack) {
  std::uint32_t top = static_cast<std::uint32_t>(guard_stacks::emergency_top(c.rsp, stack));
  if (top == 0) top = static_cast<std::uint32_t>(c.rsp) - k_room_below;
  // The call's frame as cdecl lays it out: the return address, then `first` and the two words of
  // `second`, low word first; the arguments start at a 16-byte boundary, as GCC's code expects.
  struct Frame {
    std::uint32_t return_address;
    std::int32_t first;
    std::uint64_t second;
  };
  static_assert(sizeof(Frame) == 16);
  std::uint32_t arguments = (top - 12) & ~std::uint32_t{15};
  const Frame frame{static_cast<std::uint32_t>(c.rip), first, second};
  std::uint32_t sp = arguments - 4;
  // The faulting instruction stands as the return address of the call, as if the faulting
  // procedure had called the routine.
  std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(sp)), &frame, sizeof frame);
  c.rsp = sp;
  c.rip = reinterpret_cast<std::uintptr_t>(routine);
  c.eflags &= ~k_direction_flag;
}

}  // namespace varno::platform
