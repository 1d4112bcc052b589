// The last-chance report of an exception that no handler takes.
#pragma once

#include <cstdint>

#include "runtime/cells/cell.h"

// The recorded name of VARNO_RUN$LAST_HANDLER. Its descriptor must carry exactly this name: a raise
// from its frame (a failed write of the report) ends the thread at once with the raised code.
inline constexpr const char* k_last_handler_name = "VARNO_RUN$LAST_HANDLER";

namespace varno_run {
// VARNO_RUN$LAST_HANDLER: writes the report to the default output stream. All cells borrowed.
// A failed write ends the thread with the write's standard code and no further report.
void last_handler(Cell message, Cell subject, Cell name, std::int32_t line, std::uint32_t kind);
}  // namespace varno_run
