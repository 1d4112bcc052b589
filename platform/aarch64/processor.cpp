// The arm64 floating-point and flag state (platform/processor.h): arm64 has no x87 unit and no
// direction flag, so a fault leaves nothing of theirs to clear and there is no x87 control word
// to load.
#include "platform/processor.h"

namespace varno::platform {

void clear_fault_state() {}

void set_float_control(std::uint16_t) {}

}  // namespace varno::platform
