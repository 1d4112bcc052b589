// Provisional bodies: the stream layer's contract is in streams.h.
#include "support/streams.h"

namespace {
// Changed only through set_default_output_stream, so default_output_stream answers k_console until
// the first such call.
Stream g_default_output = k_console;
TraceState g_trace{};
}  // namespace

Stream default_output_stream() {
  return g_default_output;
}
void set_default_output_stream(Stream s) {
  g_default_output = s;
}
void ignore_broken_pipe() {}
std::uint32_t console_put(std::uint8_t) {
  return 0;
}
std::uint32_t write_character(std::uint8_t, Stream) {
  return 0;
}
std::uint32_t write_cell(Cell, Stream) {
  return 0;
}
// The byte behind the pointer is not written, so a caller must test the code before reading it.
std::uint32_t console_get(std::uint8_t*) {
  return 11;
}
std::uint32_t read_character(std::uint8_t*, Stream) {
  return 22;
}
std::uint32_t stream_status(Stream) {
  return 0;
}
std::uint32_t read_line(Cell*, Stream) {
  return 22;
}
// The stream is zeroed before the nonzero code is returned, so the caller's earlier value is lost
// and the pointer must not be null.
std::uint32_t open_input(Cell, Stream* s) {
  *s = 0;
  return 16;
}
std::uint32_t create_output(Cell, Stream* s) {
  *s = 0;
  return 19;
}
std::uint32_t open_update(Cell, Stream* s) {
  *s = 0;
  return 16;
}
std::uint32_t open_append(Cell, Stream* s) {
  *s = 0;
  return 16;
}
std::uint32_t flush_stream(Stream) {
  return 0;
}
std::uint32_t seek_stream(Stream, std::uint32_t) {
  return 0;
}
// The caller's stream keeps its value. drain_file in support/trace.cpp raises any nonzero code, so
// 0 lets it return normally.
std::uint32_t close_stream(Stream*) {
  return 0;
}
std::int64_t file_size(Cell) {
  return -1;
}
char* file_name_text(Cell) {
  return nullptr;
}
void free_file_name_text(Cell, char*) {}
// Built on the first call; later calls return a reference to the same object.
const StreamSystem& default_stream_system() {
  static StreamSystem s{};
  return s;
}
StreamSystem set_stream_system(const StreamSystem&) {
  return {};
}
SystemWrite set_system_write(SystemWrite) {
  return nullptr;
}
// Hands out the state itself, not a copy, so a caller's changes persist between calls.
TraceState& trace_state() {
  return g_trace;
}
namespace varno_run {
void drain_file(Stream) {}
void drain_circular_string(CircularStrings*) {}
void varno_trace(std::uint8_t) {}
}  // namespace varno_run
