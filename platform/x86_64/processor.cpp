// The x86-64 floating-point and flag state (platform/processor.h).
#include "platform/processor.h"

namespace varno::platform {

void clear_fault_state() {
  asm volatile("fnclex\n\tcld" ::: "memory");
}

void set_float_control(std::uint16_t control) {
  asm volatile("fldcw %0" : : "m"(control));
}

}  // namespace varno::platform
