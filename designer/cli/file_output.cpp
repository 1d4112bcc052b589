#include "designer/cli/file_output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <random>

#include "platform/files.h"
#include "runtime/cells/cell.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/streams/streams.h"

using namespace varno;

namespace design_cli {
namespace {

// The handler clause's line.
constexpr std::int32_t k_line_handler = 1;
const Procedure k_write_file{"DESIGN.WRITE.FILE", 2, CleanUp::handler, k_line_handler};

// The largest piece of the text put in one cell.
constexpr std::size_t k_piece = 65536;

// How many new names are tried before the write gives up: another file takes a random name only
// by a rare chance, and a folder that refuses new files refuses every name.
constexpr int k_name_tries = 3;

// The mode bits of a regular file (POSIX's S_IFMT and S_IFREG, which Windows' stat keeps too).
constexpr std::uint32_t k_type_bits = 0xF000;
constexpr std::uint32_t k_regular_file = 0x8000;

// 64 bits that another program cannot foresee: the system's random source, mixed with the clock
// and a count of this process's names (so two names of one run differ even without the source).
std::uint64_t unpredictable_bits() {
  static std::atomic<std::uint64_t> count{0};
  std::uint64_t bits =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  bits = bits * 0x9E3779B97F4A7C15u + count.fetch_add(1) * 0xBF58476D1CE4E5B9u;
  try {
    std::random_device source;
    bits ^= (static_cast<std::uint64_t>(source()) << 32) ^ source();
  } catch (const std::exception&) {
    // No random source: the clock and the count stay.
  }
  return bits;
}

// The longest last part of a name that the temporary name keeps, so that it stays within the
// systems' 255 bytes of a name with its 21 bytes of suffix.
constexpr std::size_t k_longest_kept_name = 200;

// "<target>.<16 hexadecimal digits>.tmp", in the target's folder. The folder ends at the last
// slash or backslash (a backslash in a POSIX name only makes the kept part shorter).
std::string temporary_name_beside(const std::string& target) {
  std::uint64_t bits = unpredictable_bits();
  std::string digits(16, '0');
  for (char& d : digits) {
    d = "0123456789abcdef"[bits >> 60];
    bits <<= 4;
  }
  const std::size_t slash = target.find_last_of("/\\");
  const std::size_t last_part = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t kept = std::min(target.size(), last_part + k_longest_kept_name);
  return target.substr(0, kept) + "." + digits + ".tmp";
}

}  // namespace

bool write_all(std::string_view text, Stream s) {
  bool written = true;
  run_handler(
      k_write_file,
      [&] {
        for (std::size_t at = 0; at < text.size(); at += k_piece) {
          OwnedCell piece = OwnedCell::adopt(new_cell(text.substr(at, k_piece)));
          if (write_cell(piece, s) != 0) written = false;
        }
      },
      [&] {
        const TakenException e = take_exception();
        release_cell(e.message);
        release_cell(e.subject);
        release_cell(e.name);
        written = false;
      });
  return written;
}

namespace {

// Writes `text` to the open file stream `s` and closes it: true when every piece was taken and
// the close answered 0; with `commit`, the file is committed to storage first (before a rename
// puts it in the old one's place). The stream is closed on every way out.
bool write_and_close(std::string_view text, Stream s, bool commit) {
  bool written = write_all(text, s);
  if (written && commit && flush_stream(s) != 0) written = false;
  // A failed close keeps the record for a second close, which frees it.
  if (close_stream(&s) != 0) {
    written = false;
    close_stream(&s);
  }
  return written;
}

// Opens `name` with `open` and writes the text: true when it was all written and closed.
bool write_through(const std::string& name, std::string_view text,
                   std::uint32_t (*open)(Cell, Stream*)) {
  OwnedCell name_cell = OwnedCell::adopt(new_cell(name));
  Stream s = 0;
  if (open(name_cell, &s) != 0) {
    close_stream(&s);
    return false;
  }
  return write_and_close(text, s, false);
}

}  // namespace

bool write_whole_file(const std::string& name, std::string_view text) {
  const std::string target = platform::file_link_target(name.c_str());
  platform::FileStatus status;
  const bool replacing = platform::file_path_status(target.c_str(), &status);
  if (replacing) {
    if ((status.mode & k_type_bits) != k_regular_file)
      return write_through(target, text, create_output);
    // A file that may not be written stays as it is, as it would for a write in place: the
    // rename alone would replace it.
    platform::FileError error = platform::FileError::none;
    const platform::FileHandle file =
        platform::file_open(target.c_str(), platform::OpenWay::append, &error);
    if (file == platform::k_no_file) return false;
    platform::file_close(file);
  }
  for (int i = 0; i < k_name_tries; ++i) {
    const std::string temporary = temporary_name_beside(target);
    OwnedCell temporary_cell = OwnedCell::adopt(new_cell(temporary));
    Stream s = 0;
    if (create_new_output(temporary_cell, &s) != 0) {
      close_stream(&s);
      continue;
    }
    // The new file is as private as the old one before it holds anything. A file system without
    // permissions refuses the change; the file is written all the same.
    if (replacing) platform::file_set_permissions(temporary.c_str(), status.mode);
    if (write_and_close(text, s, true) &&
        platform::file_replace(temporary.c_str(), target.c_str()) == 0)
      return true;
    platform::file_remove(temporary.c_str());
    return false;
  }
  return false;
}

}  // namespace design_cli
