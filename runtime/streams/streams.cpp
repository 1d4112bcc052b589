// Stream values, the console, writing and reading (bytes and lines), and the trace module.
#include "runtime/streams/streams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "runtime/cells/cell.h"
#include "runtime/cells/hunks.h"
#include "runtime/exceptions/last_handler.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/streams/internal/stream_internal.h"

namespace varno {

namespace {

Stream g_default_output = k_console;

// The console's input state: 0, or 11 / 12 after the end of standard input was met (as a record's
// end of file: 11 delivers 12 next, 12 asks standard input again).
std::int16_t g_console_input = 0;

// The line buffer of read_line, guarded by the stream lock. Byte 0 is reserved for the length byte
// of a small hunk; a line is collected from byte 1 on.
std::uint8_t g_line[k_stream_buffer_size];

// Set when a flush of the buffered console that no caller could be told of failed (the one before
// a read of standard input); flush_console answers it next.
bool g_console_flush_failed = false;

// Writes n bytes to standard output, making the write again for what a short write left: 0, or 23
// when a write failed or took nothing.
std::uint32_t console_write_all(const std::uint8_t* data, std::size_t n) {
  return platform::file_write_all(platform::standard_output(), data, n) ? 0 : 23;
}

// The buffered console's waiting bytes, written and dropped: 0 or 23.
std::uint32_t console_write_waiting() {
  const std::size_t n = stream_internal::console_waiting;
  stream_internal::console_waiting = 0;
  return console_write_all(stream_internal::console_buffer, n);
}

// A text to the buffered console, as write_cell puts a hunk string on a buffered record: copied in
// one piece; a buffer that fills goes out; a rest of a buffer or more goes out by itself. A failed
// write answers 23 and drops the rest.
std::uint32_t console_text(const std::uint8_t* data, std::size_t n) {
  std::uint8_t* buffer = stream_internal::console_buffer;
  std::size_t& waiting = stream_internal::console_waiting;
  const std::size_t space = k_console_buffer_size - waiting;
  if (n < space) {
    std::memcpy(buffer + waiting, data, n);
    waiting += n;
    return 0;
  }
  if (waiting != 0) {
    std::memcpy(buffer + waiting, data, space);
    waiting = k_console_buffer_size;
    if (console_write_waiting() != 0) return 23;
    data += space;
    n -= space;
  }
  if (n >= k_console_buffer_size) return console_write_all(data, n);
  std::memcpy(buffer, data, n);
  waiting = n;
  return 0;
}

// A hunk string's characters to a buffered record (state 14), as write_cell says.
void buffered_text(StreamRecord& r, const std::uint8_t* data, std::size_t n) {
  const std::size_t space = static_cast<std::size_t>(k_stream_buffer_size - r.count);
  if (n < space) {
    std::memcpy(r.buffer + r.count, data, n);
    r.count = static_cast<std::uint16_t>(r.count + n);
    return;
  }
  if (r.count != 0) {
    // The bytes that were waiting go out first, as the start of a full buffer.
    std::memcpy(r.buffer + r.count, data, space);
    r.count = static_cast<std::uint16_t>(k_stream_buffer_size);
    const std::uint32_t code = stream_internal::write_waiting(r);
    r.count = 0;
    if (code != 0) {
      r.state = 23;
      stream_internal::raise_standard(0);
    }
    data += space;
    n -= space;
  }
  if (n >= static_cast<std::size_t>(k_stream_buffer_size)) {
    const std::ptrdiff_t written = platform::file_write(r.handle, data, n);
    if (written < 0 || static_cast<std::size_t>(written) < n) stream_internal::raise_standard(0);
    return;
  }
  std::memcpy(r.buffer, data, n);
  r.count = static_cast<std::uint16_t>(n);
}

// Putting one byte to a stream: write_character, and each character of an immediate string.
std::uint32_t put_byte(std::uint8_t byte, Stream s) {
  if (s == k_console) return console_put(byte);
  if (s == k_no_stream) return 23;
  StreamRecord& r = *stream_record(s);
  if (r.state == k_state_buffered) {
    r.buffer[r.count++] = byte;
    if (r.count < k_stream_buffer_size) return 0;
    // A full buffer goes out whole; it is emptied whether or not the write succeeded, and a short
    // write is a failure like a failed one (the bytes it did not take are lost).
    std::uint32_t code = stream_internal::write_waiting(r);
    r.count = 0;
    return code == 0 ? 0 : 23;
  }
  return platform::file_write(r.handle, &byte, 1) == 1 ? 0 : 23;
}

// Collects the characters of one line: the line buffer, and the heap block that takes over each
// time the line buffer fills. Frees the block on every way out.
class LineCollector {
 public:
  LineCollector() = default;
  LineCollector(const LineCollector&) = delete;
  LineCollector& operator=(const LineCollector&) = delete;
  ~LineCollector() { std::free(block_); }

  std::int64_t size() const { return total_; }

  void store_run(const std::uint8_t* bytes, std::size_t n) {
    if (total_ + static_cast<std::int64_t>(n) > k_max_string_length) {
      stream_internal::raise_standard(7);
    }
    while (n != 0) {
      std::size_t take = std::min(n, sizeof g_line - used_);
      std::memcpy(g_line + used_, bytes, take);
      used_ += take;
      total_ += static_cast<std::int64_t>(take);
      bytes += take;
      n -= take;
      if (used_ == sizeof g_line) spill();
    }
  }

  void store(std::uint8_t byte) {
    // The string limit: a longer line could not be a cell.
    if (total_ == k_max_string_length) stream_internal::raise_standard(7);
    g_line[used_++] = byte;
    ++total_;
    if (used_ == sizeof g_line) spill();
  }

  // The collected line as a new cell owned by the caller, in canonical form.
  Cell result() const {
    if (total_ == 0) return 0;
    if (total_ <= 3) {  // never spilled: the characters are in the line buffer
      Cell c = static_cast<Cell>(total_) << 3;
      for (int i = 0; i < total_; ++i) c |= static_cast<Cell>(g_line[1 + i]) << (24 - 8 * i);
      return c;
    }
    const std::uint32_t n = static_cast<std::uint32_t>(total_);
    const std::int32_t header = n <= 255 ? 1 : 4;
    auto* hunk =
        static_cast<std::uint8_t*>(varno_run::new_hunk(static_cast<std::int32_t>(n) + header));
    if (header == 1) {
      hunk[0] = static_cast<std::uint8_t>(n);
    } else {
      std::uint32_t word = n << 8;
      std::memcpy(hunk, &word, 4);
    }
    std::uint8_t* out = hunk + header;
    if (block_ != nullptr) {  // the block's characters follow its reserved first byte
      std::memcpy(out, block_ + 1, block_size_ - 1);
      out += block_size_ - 1;
    }
    const std::size_t start = block_ != nullptr ? 0 : 1;
    std::memcpy(out, g_line + start, used_ - start);
    return hunk_cell(hunk);
  }

 private:
  // Moves the whole line buffer (its reserved byte included, the first time) to the end of the
  // heap block, which grows by one buffer; collection goes on from byte 0 of the line buffer.
  void spill() {
    void* grown = std::realloc(block_, block_size_ + sizeof g_line);
    if (grown == nullptr) stream_internal::raise_standard(7);  // the destructor frees the block
    block_ = static_cast<std::uint8_t*>(grown);
    std::memcpy(block_ + block_size_, g_line, sizeof g_line);
    block_size_ += sizeof g_line;
    used_ = 0;
  }

  std::uint8_t* block_ = nullptr;
  std::size_t block_size_ = 0;
  std::size_t used_ = 1;
  std::int64_t total_ = 0;
};

std::uint32_t console_line(LineCollector& line) {
  if (g_console_input == k_state_eof || g_console_input == k_state_eof_twice) return 0;
  for (;;) {
    std::uint8_t byte = 0;
    std::uint32_t got = console_get(&byte);
    if (got == 11) {  // end of input ends the line, as a file's end of file does
      g_console_input = k_state_eof_twice;
      return 0;
    }
    if (got != 0) return 22;
    if (byte == 13) return 0;
    if (line.size() == k_stream_buffer_size - 1) stream_internal::raise_standard(7);
    line.store(byte);
  }
}

std::uint32_t record_line(LineCollector& line, Stream s) {
  StreamRecord& r = *stream_record(s);
  std::uint32_t status = stream_status(s);
  if (status == k_state_eof || status == k_state_eof_twice) return 0;
  std::uint8_t byte = 0;
  for (;;) {
    if (r.state < 0) {
      // The unread bytes of the buffer up to a line end are taken at once: the same bytes, states
      // and positions as reading them one by one.
      const std::size_t unread = static_cast<std::size_t>(-r.state);
      const std::uint8_t* start = r.next;
      const void* lf = std::memchr(start, 10, unread);
      const std::size_t before_lf =
          lf != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - start)
                        : unread;
      const void* cr = std::memchr(start, 13, before_lf);
      const std::size_t run =
          cr != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - start)
                        : before_lf;
      line.store_run(start, run);
      r.state = static_cast<std::int16_t>(r.state + static_cast<std::int16_t>(run));
      r.next += run;
      if (run < unread) {
        byte = *r.next++;
        if (++r.state == 0) r.next = r.buffer;
        break;
      }
      r.next = r.buffer;
      continue;
    }
    std::uint32_t answer = read_character(&byte, s);
    // A failed read ends the line (its byte was not delivered).
    if (answer != 0) return answer;
    // End of file ends the line; the end-of-file byte is not part of it.
    if (r.state == k_state_eof) {
      r.state = k_state_eof_twice;
      return 0;
    }
    if (byte == 10 || byte == 13) break;
    line.store(byte);
  }
  // CR LF and LF CR are one line end each; CR CR and LF LF are two.
  if (stream_status(s) == 10) {
    std::uint8_t second = *r.next;
    if (second != byte) read_character(&second, s);
  }
  return 0;
}

}  // namespace

namespace stream_internal {

std::uint8_t* console_buffer = nullptr;
std::size_t console_waiting = 0;

void raise_standard(std::uint32_t code, Cell subject) {
  Frame frame(nullptr);
  raise_exception(code, subject, 0);
}

std::uint32_t write_waiting(const StreamRecord& r) {
  std::ptrdiff_t written = platform::file_write(r.handle, r.buffer, r.count);
  if (written < 0) return 23;
  return written < r.count ? 25 : 0;
}

Refill refill(StreamRecord& r) {
  if (r.buffer == nullptr) return Refill::failed;
  std::ptrdiff_t n = platform::file_read(r.handle, r.buffer, k_stream_buffer_size);
  if (n > 0) {
    r.count = static_cast<std::uint16_t>(n);
    return Refill::bytes;
  }
  if (n == 0) {
    r.count = 0;
    return Refill::end;
  }
  return platform::last_file_error() == platform::FileError::broken_pipe ? Refill::end
                                                                         : Refill::failed;
}

}  // namespace stream_internal

Stream default_output_stream() {
  return g_default_output;
}
void set_default_output_stream(Stream s) {
  g_default_output = s;
}

// The last-chance report of an exception goes out through the default output stream. On the
// buffered console each of its strings goes out at once, after what was waiting: the report
// follows everything written before it, and its failed write fails the report.
std::uint32_t write_report_to_standard_error(Cell text) {
  // What waits for the buffered console comes before the report, as on standard output.
  if (flush_console() != 0) return 23;
  char small[3];
  const std::string_view bytes = cell_view(text, small);
  return platform::file_write_all(platform::standard_error(), bytes.data(), bytes.size()) ? 0 : 23;
}

void install_report_writer() {
  set_report_writer([](Cell text) {
    const Stream s = default_output_stream();
    std::uint32_t answer = write_cell(text, s);
    if (answer == 0 && s == k_console) answer = flush_console();
    return answer;
  });
}

// Writing ---------------------------------------------------------------------------------------

std::uint32_t console_put(std::uint8_t byte) {
  if (std::uint8_t* buffer = stream_internal::console_buffer) {
    buffer[stream_internal::console_waiting++] = byte;
    if (stream_internal::console_waiting < k_console_buffer_size) return 0;
    return console_write_waiting();
  }
  return platform::file_write(platform::standard_output(), &byte, 1) == 1 ? 0 : 23;
}

bool console_is_buffered() {
  return stream_internal::console_buffer != nullptr;
}

std::uint32_t flush_console() {
  std::uint32_t answer = g_console_flush_failed ? 23 : 0;
  g_console_flush_failed = false;
  if (stream_internal::console_waiting != 0 && console_write_waiting() != 0) answer = 23;
  return answer;
}

std::uint32_t write_character(std::uint8_t byte, Stream s) {
  return put_byte(byte, s);
}

std::uint32_t write_cell(Cell c, Stream s) {
  if (!is_hunk(c)) {
    std::uint32_t answer = 0;
    const int n = static_cast<int>((c >> 3) & 3);
    if (s != k_no_stream && s != k_console) {
      // The characters wait in a buffer with room to spare: no byte of them fills it.
      StreamRecord& r = *stream_record(s);
      if (r.state == k_state_buffered && r.count + n < k_stream_buffer_size) {
        for (int i = 0; i < n; ++i)
          r.buffer[r.count + i] = static_cast<std::uint8_t>(c >> (24 - 8 * i));
        r.count = static_cast<std::uint16_t>(r.count + n);
        return 0;
      }
    }
    for (int i = 0; i < n; ++i) {
      if (put_byte(static_cast<std::uint8_t>(c >> (24 - 8 * i)), s) != 0) answer = 23;
    }
    return answer;
  }
  char unused[3];
  std::string_view text = cell_view(c, unused);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (s == k_console) {
    if (stream_internal::console_buffer != nullptr) return console_text(bytes, text.size());
    // A byte that does not go out ends the string: what follows it would be written with a hole.
    for (char ch : text) {
      if (console_put(static_cast<std::uint8_t>(ch)) != 0) return 23;
    }
    return 0;
  }
  if (s == k_no_stream) return 23;
  StreamRecord& r = *stream_record(s);
  if (r.state == k_state_buffered) {
    buffered_text(r, bytes, text.size());
    return 0;
  }
  std::ptrdiff_t written = platform::file_write(r.handle, text.data(), text.size());
  if (written < 0 || static_cast<std::size_t>(written) < text.size()) {
    stream_internal::raise_standard(0);
  }
  return 0;
}

void write_or_raise(Cell text, std::int32_t line) {
  const std::uint32_t code = write_cell(text, default_output_stream());
  if (code != 0) raise_exception(code, 0, line);
}

// Reading ---------------------------------------------------------------------------------------

std::uint32_t console_get(std::uint8_t* byte) {
  // What the program wrote before it asks for input (a prompt) is out before the read waits.
  if (stream_internal::console_waiting != 0 && console_write_waiting() != 0) {
    g_console_flush_failed = true;
  }
  std::ptrdiff_t n = platform::file_read(platform::standard_input(), byte, 1);
  if (n == 1) return 0;
  if (n == 0 || platform::last_file_error() == platform::FileError::broken_pipe) return 11;
  return 22;
}

std::uint32_t read_character(std::uint8_t* byte, Stream s) {
  if (s == k_no_stream) return 22;
  if (s == k_console) {
    if (g_console_input == k_state_eof) {
      *byte = 12;
      g_console_input = k_state_eof_twice;
      return 0;
    }
    switch (console_get(byte)) {
      case 0:
        g_console_input = 0;
        return 0;
      case 11:
        *byte = 11;
        g_console_input = k_state_eof;
        return 0;
      default:
        return 22;
    }
  }
  StreamRecord& r = *stream_record(s);
  if (r.state == k_state_eof) {
    *byte = 12;
    r.state = k_state_eof_twice;
    return 0;
  }
  if (r.state < 0) {
    *byte = *r.next++;
    if (++r.state == 0) r.next = r.buffer;
    return 0;
  }
  // A refill would land on the bytes waiting for output: refuse and keep them.
  if (r.state == k_state_buffered) return 22;
  switch (stream_internal::refill(r)) {
    case stream_internal::Refill::bytes:
      *byte = r.buffer[0];
      if (r.count == 1) {
        r.state = 0;
        r.next = r.buffer;
      } else {
        r.state = static_cast<std::int16_t>(-(r.count - 1));
        r.next = r.buffer + 1;
      }
      return 0;
    case stream_internal::Refill::end:
      *byte = 11;
      r.state = k_state_eof;
      return 0;
    case stream_internal::Refill::failed:
      break;
  }
  r.state = 22;
  return 22;
}

std::uint32_t stream_status(Stream s) {
  if (s == k_no_stream) return 0;
  if (s == k_console) {
    return g_console_input != 0 ? static_cast<std::uint32_t>(g_console_input) : k_state_direct;
  }
  StreamRecord& r = *stream_record(s);
  if (r.state == 0) {
    switch (stream_internal::refill(r)) {
      case stream_internal::Refill::bytes:
        r.state = static_cast<std::int16_t>(-r.count);
        r.next = r.buffer;
        break;
      case stream_internal::Refill::end:
        r.state = k_state_eof;
        return k_state_eof;
      case stream_internal::Refill::failed:
        r.state = 22;
        stream_internal::raise_standard(0);
    }
  }
  if (r.state < 0) return *r.next == 10 || *r.next == 13 ? 10 : 13;
  return static_cast<std::uint32_t>(r.state);
}

std::uint32_t read_line(Cell* line, Stream s) {
  if (s == k_no_stream) return 22;
  if (is_hunk(*line)) varno_run::free_long(hunk_address(*line));
  *line = 0;
  std::lock_guard<platform::ReentrantLock> guard(platform::stream_lock());
  LineCollector collected;
  std::uint32_t answer = s == k_console ? console_line(collected) : record_line(collected, s);
  *line = collected.result();
  return answer;
}

// Trace module ----------------------------------------------------------------------------------
// Kept in this file, which every program links (write_cell), so that the module body is always
// the one the elaboration calls.

namespace {
TraceState g_trace{};
}  // namespace

TraceState& trace_state() {
  return g_trace;
}

}  // namespace varno

namespace varno_run {
using namespace varno;  // NOLINT(google-build-using-namespace)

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
