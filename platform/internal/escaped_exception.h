// The guard's view of a C++ exception that escaped its body, shared by every system's guard: a
// record of the code k_cpp_exception (whatever code the compiler's runtime raised it with), not
// continuable, with the magic number in its first word and the address of the given registers'
// instruction (0 where a system has no registers to read), handed to the runtime's filter.
#pragma once

#include <cstdint>

#include "platform/guard.h"

namespace varno::platform {

// Runs the filter on the record of an escaped C++ exception taken at `context`; gives the record's
// code, which the runtime's filter answers with k_exception_execute_handler.
inline std::uint32_t filter_escaped_cpp_exception(FaultFilter filter, ContextRecord context) {
  ExceptionRecord record;
  record.code = k_cpp_exception;
  record.flags = 1;  // not continuable (Windows' EXCEPTION_NONCONTINUABLE)
  record.address = static_cast<std::uintptr_t>(context.rip);
  record.parameter_count = 1;
  record.information[0] = k_cpp_exception_magic;
  ExceptionPointers pointers{&record, &context};
  filter(&pointers);
  return record.code;
}

}  // namespace varno::platform
