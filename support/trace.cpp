// The trace module: its state, its module body and the drains of stream-related state.
#include <cstdlib>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "support/streams.h"

namespace {
TraceState g_trace{};
}  // namespace

TraceState& trace_state() {
  return g_trace;
}

namespace varno_run {

void drain_file(Stream stream) {
  static const Procedure k_proc{"VARNO_RUN$DRAIN..FILE", 1};
  Frame frame(k_proc);
  if (stream == k_no_stream) return;
  Stream copy = stream;
  std::uint32_t code = close_stream(&copy);
  if (code != 0) raise_exception(code, 0, 15);
}

void drain_circular_string(CircularStrings* buffer) {
  static const Procedure k_proc{"VARNO_RUN$DRAIN..CIRCULAR..STRING", 1};
  Frame frame(k_proc);
  if (buffer->open == 0 || buffer->slots == nullptr) return;
  // The slots in use: count of them when it is positive, -count when it is zero or negative.
  const std::int64_t count = buffer->count;
  const std::int64_t used = count > 0 ? count : -count;
  for (std::int64_t i = 0; i < used; ++i) {
    if (is_hunk(buffer->slots[i])) release_cell(buffer->slots[i]);
  }
  std::free(buffer->slots);
}

void varno_trace(std::uint8_t flag) {
  static const Procedure k_proc{"VARNO_RUN$VARNO.TRACE", 1};
  Frame frame(k_proc);
  if (flag == 0) return;
  TraceState& t = g_trace;
  // Each part is cleared once released, so that nothing is released twice.
  release_cell(t.first);
  t.first = 0;
  drain_circular_string(&t.buffer);
  t.buffer = CircularStrings{};
  release_cell(t.second);
  t.second = 0;
  drain_file(t.stream);
  t.stream = k_no_stream;
}

}  // namespace varno_run
