// The class tables the number readers consult: the string library's character maps, the argument
// library's for the VARNO$ readers and the runtime library's for the VARNO_RUN$ readers. Both are
// filled by their module bodies at start-up.
#include "runtime/cells/character_map.h"
#include "runtime/numbers/internal/number_text.h"

namespace varno {

namespace numbers {

static_assert(k_decimal_class == k_class_decimal && k_hexadecimal_class == k_class_hexadecimal);

const std::uint32_t* varno_classes() {
  return varno::character_table().data();
}
const std::uint32_t* varno_run_classes() {
  return varno_run::character_table().data();
}

}  // namespace numbers

}  // namespace varno
