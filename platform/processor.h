// The processor's floating-point and flag state that the runtime sets itself.
#pragma once

#include <cstdint>

namespace varno::platform {

// Clears what a processor fault may have left set: on x86-64 the x87 exception flags and the
// direction flag. Called first by the routine that a resumed fault enters.
void clear_fault_state();
// Loads the x87 control word (precision, rounding, exception masks); nothing on a processor
// without one.
void set_float_control(std::uint16_t control);

}  // namespace varno::platform
