// The common part of the fuzz targets: one call of the runtime per input, with its outcome checked.
//
// A raise that no handler takes is an expected outcome. The exit seam turns the end of the thread
// into a C++ throw back into the harness (the frames passed on the way release their cells), so a
// target sees it as a Result with `ended` set. Every call is checked:
//   - a thread end wrote a well-formed last-chance report (an empty line, the message after the
//     subject, the procedure line with its ending) and its code matches the exception (the
//     standard code, -4 for a message, -1 for a fatal kind and for standard code 0, 42 for
//     identity 42), never 0;
//   - after a thread end the heap lock is free (another thread can take it);
//   - nothing else was written to standard output (unless the target says that it writes);
//   - the hunk store holds exactly the bytes it held before the call once the exception state is
//     reset: no hunk leaked, whether the call returned or raised. The store is counted through
//     its own lists and the page source (every region and big block it maps is recorded).
// A failed check prints what was seen and aborts, which libFuzzer reports as a crash with the
// input saved.
//
// Ownership: a target's call must release everything it makes before it returns (OwnedCell
// locals do); Cells passed in and out of the harness are owned as stated at each function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/cells/cell.h"

namespace fuzz {
using namespace varno;  // NOLINT(google-build-using-namespace)

// Once per process, from LLVMFuzzerInitialize (which the harness defines for every target):
// records the page source, starts the store from empty, runs the start list of module bodies,
// installs the exit seam and captures standard output.
void start();

// What a call did.
struct Result {
  bool ended = false;     // a raise ended the thread
  std::int32_t code = 0;  // the thread's exit code when ended
  std::string output;     // bytes written to standard output (the report)
  std::string message;    // texts of the exception state at the end (when ended)
  std::string subject;
  std::int32_t line = 0;
  std::uint32_t kind = 0;
  std::uint32_t identity = 0;
};

// Runs `fn` as one call of the runtime and checks it (see above). With `may_write`, a call that
// returns may have written to standard output (Result::output has it).
Result call(const std::function<void()>& fn, bool may_write = false);

// Prints "fuzz check failed: <what>" with the input's bytes and aborts.
[[noreturn]] void fail(const std::string& what);
// The input of the current run, for fail's dump (set by Input).
void note_input(const std::uint8_t* data, std::size_t size);

// Reads an input from the front: single bytes and words (zero once exhausted), then the rest.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
    note_input(data, size);
  }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint64_t u64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(byte()) << (8 * i);
    return v;
  }
  // The next bytes up to (not including) a 0 byte, which is consumed; or all that is left.
  std::string_view until_zero() {
    std::size_t start = at_;
    while (at_ < size_ && data_[at_] != 0) ++at_;
    std::string_view piece(reinterpret_cast<const char*>(data_) + start, at_ - start);
    if (at_ < size_) ++at_;
    return piece;
  }
  std::string_view rest() {
    std::string_view piece(reinterpret_cast<const char*>(data_) + at_, size_ - at_);
    at_ = size_;
    return piece;
  }
  bool done() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A new cell holding `text` (owned by the returned owner).
inline OwnedCell text_cell(std::string_view text) {
  return OwnedCell::adopt(new_cell(text));
}

// Printable form of bytes for failure messages.
std::string shown(std::string_view bytes);

}  // namespace fuzz
