// Shared internals of the streams (streams.cpp and files.cpp). Not for use outside
// runtime/streams/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cells/cell.h"
#include "runtime/streams/streams.h"

namespace varno {

namespace stream_internal {

// A record takes one page of low memory; its buffer a mapping of its own (the 6400 bytes rounded
// up to whole pages), so that both allocations can fail and be answered without raising.
constexpr std::size_t k_record_bytes = 4096;
constexpr std::size_t k_buffer_bytes = 8192;

// Raises a standard code from the streams: empty procedure name, source line 0.
[[noreturn]] void raise_standard(std::uint32_t code, Cell subject = 0);

// Writes the bytes waiting in a record's buffer with one system write: 0, 23 (the write failed)
// or 25 (fewer bytes written than were waiting). Leaves count and state alone.
std::uint32_t write_waiting(const StreamRecord& r);

enum class Refill { bytes, end, failed };
// One system read of up to 6400 bytes into the buffer. bytes: count = the number read (next and
// state are the caller's); end: nothing more (a read of 0 bytes also sets count to 0, a broken pipe
// leaves it); failed: the read failed, or the record has no buffer.
Refill refill(StreamRecord& r);

// The buffered console (buffer_console, streams.h): the buffer of k_console_buffer_size bytes, or
// null while the console writes a byte per system write; and the number of bytes waiting in it.
extern std::uint8_t* console_buffer;
extern std::size_t console_waiting;

}  // namespace stream_internal

}  // namespace varno
