// The processor's half of the guard: what a signal's machine context says about a fault, the
// context record made of it, and the filter's changes written back. One implementation per
// processor, each in a file of its own (context_x86_64.cpp, context_aarch64.cpp); the rest of the
// guard (support/fault_filter.cpp) is the same on every processor.
#pragma once

#include <signal.h>
#include <ucontext.h>

#include <cstdint>

#include "support/fault_filter.h"

// The address of the faulting instruction for the exception record. x86-64 reports int3 with the
// instruction after it; the record names the trap itself.
std::uintptr_t faulting_instruction(int sig, const siginfo_t& info, const ucontext_t& uc);

// How a SIGSEGV or SIGBUS touched memory: 0 read, 1 write, 8 execute, or k_access_unknown when
// the saved context does not tell (aarch64 without the fault's syndrome, as under qemu-user).
constexpr std::uintptr_t k_access_unknown = ~std::uintptr_t{0};
std::uintptr_t access_kind(const ucontext_t& uc);

// A SIGSEGV whose address the processor does not tell (x86-64's general protection fault).
bool address_unknown(const siginfo_t& info);

// The faulting thread's registers as a context record (see ContextRecord for which register
// stands in which field).
ContextRecord context_of(const ucontext_t& uc);

// The registers of the calling point, for the guard's report of a C++ exception.
ContextRecord current_context();

// Makes the record resume in entry(first, second) with `stack_top` (16-byte aligned) as the top of
// the stack it runs on, as if the faulting instruction had called entry: that instruction is the
// return address (pushed on x86-64, in the link register on aarch64). Also clears the state the
// calling convention wants clear at a call (the direction flag on x86-64).
void resume_record(ContextRecord& c, std::uintptr_t entry, std::uint64_t first,
                   std::uint64_t second, std::uint64_t stack_top);

// Writes the registers that resume_record may change back into the machine context.
void apply_context(const ContextRecord& c, ucontext_t& uc);
