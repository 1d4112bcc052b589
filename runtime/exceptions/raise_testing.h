// Test seams of the exception state (runtime/exceptions/raise.h).
#pragma once

#include <cstddef>

namespace varno {

// The allocator of the records the exception machinery keeps aside: saved-exception records and
// the records of unwinds that a nested one interrupted (std::malloc / std::free unless replaced;
// tests use it to make the allocation fail). Passing nullptr restores the standard one.
using RecordAllocate = void* (*)(std::size_t bytes);
using RecordFree = void (*)(void* record);
void set_record_allocator(RecordAllocate allocate, RecordFree release);

// Tests only: puts the thread's exception state back to zero, releasing the subjects, saved
// records and interrupted unwinds it owns, and forgets an unwinding that a test's exit hook cut
// short.
void reset_exception_state();

}  // namespace varno
