// What the POSIX platform asks of the processor: the pieces that differ between x86-64 and
// another processor under the same operating system. One file per processor implements them
// (context_x86_64.cpp, context_aarch64.cpp); the build compiles the one that matches.
#pragma once

#include <signal.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdint>

#include "platform/guard.h"

namespace varno::platform {

namespace machine {

// Maps `bytes` of zeroed read-write pages, preferably below 4 GiB; nullptr when the system
// refuses. The caller checks the bound and unmaps with munmap.
void* map_low_pages(std::size_t bytes);

// The faulting instruction's address in a signal's context.
std::uintptr_t fault_address(const ucontext_t& uc);
// The access of a faulting memory reference as the first information word of an access
// violation: 0 read, 1 write, 8 instruction fetch; k_access_unknown when the saved context does
// not tell (aarch64 without the fault's syndrome, as under qemu-user).
constexpr std::uintptr_t k_access_unknown = ~std::uintptr_t{0};
std::uintptr_t access_kind(const ucontext_t& uc);
// The address a breakpoint trap reports, given its instruction address in the context (int3
// reports the next instruction on x86-64).
std::uintptr_t breakpoint_address(std::uintptr_t reported);

// The context record of a signal's saved registers (or of getcontext's), and the registers a
// resume changed written back into them.
ContextRecord context_of(const ucontext_t& uc);
void write_back(const ContextRecord& context, ucontext_t& uc);

}  // namespace machine

namespace guard_stacks {
// The top of the guard's emergency stack when a resume must run there: `wanted` is emergency, or
// the stack pointer lies outside the thread's stack or within 16 KiB of its end. 0 when the own
// stack serves (also outside a guard, or when the guard has no emergency stack).
std::uint64_t emergency_top(std::uint64_t stack_pointer, ResumeStack wanted);
}  // namespace guard_stacks

}  // namespace varno::platform
