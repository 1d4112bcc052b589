// The buffered console's buffer and its start, in a file of their own: a program that never asks
// for the buffered console links neither.
#include <cstdint>

#include "platform/thread.h"
#include "runtime/streams/internal/stream_internal.h"
#include "runtime/streams/streams.h"
#include "runtime/streams/streams_testing.h"

namespace varno {

namespace {

alignas(64) std::uint8_t g_storage[k_console_buffer_size];

// The ending through exit_thread writes what waits; a failure that nothing else reports makes a
// status of 0 the failed write's code.
std::int32_t write_before_exit(std::int32_t code) {
  return flush_console() != 0 && code == 0 ? 23 : code;
}

}  // namespace

void buffer_console() {
  if (stream_internal::console_buffer != nullptr) return;
  stream_internal::console_buffer = g_storage;
  stream_internal::console_waiting = 0;
  platform::set_last_words(write_before_exit);
}

void unbuffer_console() {
  stream_internal::console_buffer = nullptr;
  stream_internal::console_waiting = 0;
  platform::set_last_words(nullptr);
}

}  // namespace varno
