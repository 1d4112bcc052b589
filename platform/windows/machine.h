// What the Windows platform asks of the processor: the pieces of the guard that differ between
// Windows x64 and Windows x86 (32-bit). One file per processor implements them
// (context_x86_64.cpp, context_x86.cpp, which also holds resume_in); the build compiles the one
// that matches.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/guard.h"

namespace varno::platform {

namespace machine {

// The context record of the system's CONTEXT: the registers under the names a dump shows (on x86
// the 32-bit registers themselves, on x64 their 64-bit forms).
ContextRecord context_of(const CONTEXT& system);
// The registers a resume changes, written back into the system's CONTEXT.
void write_back(const ContextRecord& context, CONTEXT& system);
// The calling thread's information block (its stack bounds).
NT_TIB* thread_block();
// Calls function(argument) with the stack pointer just below `top` (16-byte aligned) and comes
// back to the calling stack: the guard hands a stack overflow to the filter on its emergency
// stack, since the overflowing stack has no room left for the filter's dump.
void call_on_stack(void (*function)(void*), void* argument, std::uintptr_t top);

}  // namespace machine

namespace guard_stacks {
// The top of the guard's emergency stack when a resume must run there: `wanted` is emergency, or
// the stack pointer lies outside the thread's stack or within 16 KiB of its end. 0 when the own
// stack serves (also outside a guard).
std::uint64_t emergency_top(std::uint64_t stack_pointer, ResumeStack wanted);
}  // namespace guard_stacks

}  // namespace varno::platform
