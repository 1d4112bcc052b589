// Provisional report: the empty line and the message line only, straight to standard output.
#include "runtime/exceptions/last_handler.h"

#include <unistd.h>

namespace varno_run {

void last_handler(Cell message, Cell subject, Cell, std::int32_t, std::uint32_t) {
  std::string text = "\r\n";
  if (subject != 0) text += cell_string(subject) + ") ";
  if (message != 0) text += cell_string(message) + "\r\n";
  (void)!write(1, text.data(), text.size());
}

}  // namespace varno_run
