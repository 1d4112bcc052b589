// The guard's machine context on x86-64 Linux.
#if defined(__x86_64__)

#include <cstring>

#include "support/processor_context.h"

namespace {

constexpr std::uint64_t k_direction_flag = 0x400;

// Bits of the page-fault error code in REG_ERR.
constexpr std::uint64_t k_error_write = 0x2;
constexpr std::uint64_t k_error_fetch = 0x10;

}  // namespace

std::uintptr_t faulting_instruction(int sig, const siginfo_t& info, const ucontext_t& uc) {
  auto rip = static_cast<std::uintptr_t>(uc.uc_mcontext.gregs[REG_RIP]);
  // int3 reports the instruction after the trap.
  if (sig == SIGTRAP && info.si_code == SI_KERNEL) rip -= 1;
  return rip;
}

std::uintptr_t access_kind(const ucontext_t& uc) {
  auto error = static_cast<std::uint64_t>(uc.uc_mcontext.gregs[REG_ERR]);
  return (error & k_error_fetch) != 0 ? 8 : (error & k_error_write) != 0 ? 1 : 0;
}

bool address_unknown(const siginfo_t& info) {
  return info.si_code == SI_KERNEL;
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

ContextRecord current_context() {
  ucontext_t here;
  if (getcontext(&here) != 0) return {};
  return context_of(here);
}

void resume_record(ContextRecord& c, std::uintptr_t entry, std::uint64_t first,
                   std::uint64_t second, std::uint64_t stack_top) {
  // The return address goes where a call would have put it: the entry starts with the stack
  // pointer 8 below a 16-byte boundary.
  std::uint64_t sp = stack_top - 8;
  std::memcpy(reinterpret_cast<void*>(sp), &c.rip, sizeof c.rip);
  c.rsp = sp;
  c.rip = entry;
  c.rdi = first;
  c.rsi = second;
  c.eflags &= ~k_direction_flag;
}

void apply_context(const ContextRecord& c, ucontext_t& uc) {
  greg_t* g = uc.uc_mcontext.gregs;
  g[REG_RDI] = static_cast<greg_t>(c.rdi);
  g[REG_RSI] = static_cast<greg_t>(c.rsi);
  g[REG_RIP] = static_cast<greg_t>(c.rip);
  g[REG_RSP] = static_cast<greg_t>(c.rsp);
  g[REG_EFL] = static_cast<greg_t>(c.eflags);
}

#endif
