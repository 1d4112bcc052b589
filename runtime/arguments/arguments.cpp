// Provisional bodies: the binder and the unquoting follow.
#include "runtime/arguments/arguments.h"

namespace varno {
namespace {
ArgumentCursor g_cursor{};
}

const ArgumentCursor& argument_cursor() {
  return g_cursor;
}

void signature(Signature&, Cell, std::int32_t, Parameter*, std::uint8_t, Cell) {}
void parameter(Signature&, Cell, std::int32_t, std::uint32_t, Cell, Cell, Cell, std::int32_t,
               std::int32_t) {}
void open_argument(std::int32_t, const char* const*) {}
Cell next_argument() {
  return 0;
}
Cell unquote_string(Cell quoted, OwnedCell& rest) {
  release_cell(quoted);
  rest.reset();
  return 0;
}
std::uint8_t argument_positional(std::int32_t, const char* const*, const Signature&, std::int32_t,
                                 OwnedCell*) {
  return 1;
}
std::int32_t keyword_parameter(const Signature&, Cell) {
  return 0;
}
std::int32_t set_positional(const Signature&, Cell, std::int32_t k, std::int32_t, OwnedCell*) {
  return k + 1;
}
void argument_default(const Signature&, std::int32_t, OwnedCell*) {}
void root_argument(std::uint8_t) {}

}  // namespace varno

static_assert(sizeof(varno::Parameter) == 24, "the parameter record keeps its layout");
