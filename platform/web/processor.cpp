// The floating-point and flag state on WebAssembly (platform/processor.h): no x87 unit, no
// direction flag and no floating-point traps, so a fault leaves nothing to clear and there is no
// control word to load.
#include "platform/processor.h"

namespace varno::platform {

void clear_fault_state() {}

void set_float_control(std::uint16_t) {}

}  // namespace varno::platform
