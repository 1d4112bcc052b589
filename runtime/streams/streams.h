// Streams: the console and buffered file streams.
//
// A stream is named by a 32-bit stream value:
//   0  no stream: reads answer 22, writes answer 23;
//   1  the console: reads take standard input (fd 0), writes standard output (fd 1), one system
//      call per byte, nothing buffered (unless the program asked for the buffered console, below);
//   any other value: the address of a stream record. Records live in low memory (one page of the
//      low page source each), so that the value is the record's address below 4 GiB like every
//      other 32-bit word that names memory; a page address is never 0 or 1. A record's buffer is a
//      mapping of its own from the same source, taken after the file opened. A closed record's
//      page is unmapped, so a stale stream value faults instead of reaching another record.
//
// The operations answer 0 or a standard code (22 read, 23 write, 25 short flush, 16-20 open) and
// raise only where noted, with the standard code, an empty subject (the file name for the opens)
// and source line 0. Cell arguments are borrowed; `read_line` fills a cell that the caller owns.
//
// The console's writes check their outcome: a byte that the system does not take answers 23, so
// output lost to a full disk or a closed pipe is a failure, not a silent success. The process entry
// calls ignore_broken_pipe() (platform/console.h) so a closed pipe is a failed write, not a killed
// process.
//
// End of standard input on the console is delivered like a file's end of file: byte 11, then byte
// 12, then standard input is asked again; stream_status(1) answers 11 or 12 while that end is
// pending and 15 otherwise. read_line(1) ends a line at a carriage return (not stored) or at the
// end of input (then the console is in state 12 and the next read_line gives the empty string).
//
// The system calls (write, read, sync, close) are the platform's file calls (platform/files.h),
// which tests replace to simulate short writes and failures (platform/files_testing.h).
// The platform's default write waits (poll) on a non-blocking descriptor that answers EAGAIN and
// tries again: a full pipe is not a failed write. The opens never wait for a FIFO's other end: an
// input open succeeds at once, an output open without a reader fails like any other refused open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cells/cell.h"

namespace varno {

using Stream = std::uint32_t;

constexpr Stream k_no_stream = 0;
constexpr Stream k_console = 1;
constexpr std::int32_t k_stream_buffer_size = 6400;
constexpr std::size_t k_console_buffer_size = 65536;

// Stream states (besides a negative state -k: input with k unread bytes of the last refill).
constexpr std::int16_t k_state_empty = 0;       // input, buffer empty: the next read refills
constexpr std::int16_t k_state_eof = 11;        // end of file met: the next read delivers 12
constexpr std::int16_t k_state_eof_twice = 12;  // the next read asks the file again
constexpr std::int16_t k_state_buffered = 14;   // buffered output
constexpr std::int16_t k_state_direct = 15;     // reads refill, writes go straight to the file
// Failure states are the standard codes 16, 18, 19, 20 (open), 22 (read), 23 (write, flush,
// close) and 25 (a flush or close wrote fewer bytes than were waiting).

// A stream record. handle is the platform's file handle (platform/files.h), -1 after a failed open
// or a failed close.
// count: output, bytes waiting in the buffer; input, bytes that the last refill obtained. buffer is
// the start of the 6400-byte buffer (null after a failed open or a close); next is the next unread
// byte in input states and equals buffer otherwise. The record owns its buffer.
struct StreamRecord {
  std::int32_t handle;
  std::int16_t state;
  std::uint16_t count;
  std::uint8_t* buffer;
  std::uint8_t* next;
};

// The 16-bit fields cannot wrap: a refill asks for one buffer at most, so count never passes
// 6400 and an input state (minus the unread bytes) never passes -6400.
static_assert(k_stream_buffer_size <= 32767, "state holds minus the unread bytes in 16 bits");
static_assert(k_stream_buffer_size <= 65535, "count holds a buffer's bytes in 16 bits");

// The record behind a stream value other than 0 and 1 (for tests and diagnostics).
inline StreamRecord* stream_record(Stream s) {
  return reinterpret_cast<StreamRecord*>(static_cast<std::uintptr_t>(s));
}

// The default output stream: 1 (the console) at start.
Stream default_output_stream();
void set_default_output_stream(Stream s);
// Registers the last-chance report's writer (set_report_writer, runtime/exceptions/last_handler.h):
// write_cell to the default output stream. The runtime's start calls it (start_runtime,
// runtime/process/process.h).
void install_report_writer();
// A report writer for standard error, for a program whose standard output is its data: after the
// start, set_report_writer(write_report_to_standard_error) sends the last-chance report there (the
// same bytes, CR LF included). It writes the buffered console's waiting bytes first, and the text
// (borrowed) whole, again for what a short write left: 0, or 23 when a write failed.
std::uint32_t write_report_to_standard_error(Cell text);

// Writing ---------------------------------------------------------------------------------------
// One byte to standard output with one system write: 0, or 23 when the system did not take it.
// On the buffered console the byte waits in its buffer instead (a full buffer goes out: its
// answer).
std::uint32_t console_put(std::uint8_t byte);
// One byte to a stream: 0 or 23. On a buffered record (state 14) the byte waits in the buffer;
// 6400 waiting bytes go out in one system write (count returns to 0 even if that write fails).
std::uint32_t write_character(std::uint8_t byte, Stream s);
// The characters of a cell to a stream: 0 or 23. An immediate string is put byte by byte (a failed
// byte does not stop the others). A hunk string on a buffered record (state 14) is copied into the
// buffer in one piece; a buffer that fills goes out with one system write. A string that does not
// fit fills the buffer, which goes out, and its rest waits in the buffer, or goes out with one
// system write of its own when it is a whole buffer or longer (so does a string of a buffer or
// more with nothing waiting). A buffer or a rest that is not written whole raises standard code 0;
// when the buffer held bytes waiting from before the call, the state becomes 23 too; the buffer
// is empty after its write in every case. On a record in another state a hunk string is one system
// write; one that is not written whole raises standard code 0. On the console a hunk string stops
// at its first failed byte; on the buffered console it is buffered as on a record, and a write that
// fails answers 23 (nothing is raised) and drops the rest of the string.
std::uint32_t write_cell(Cell c, Stream s);
// write_cell to the default output stream; a refused write raises its standard code at once, from
// the caller's frame, with `line`. The cell is borrowed.
void write_or_raise(Cell text, std::int32_t line);

// The buffered console, for the programs that ask for it (the default console stays a system
// write per byte, for programs whose bytes and answers on a full or closed output are fixed). After
// buffer_console(), what is written to the console waits in a buffer of k_console_buffer_size
// bytes, which goes out with one system write when it fills (a string of a buffer or more goes out
// with one write of its own). It goes out also at flush_console() and flush_stream(k_console),
// before standard input is read, with every string of a last-chance report (the report follows
// everything written before it, and a report that cannot be written fails as on the unbuffered
// console), before the report of a processor fault, and before the process ends through
// process_main or exit_thread (platform/thread.h). A write the system takes only in part is made
// again for the rest; one that takes nothing, or fails, drops what was waiting and answers 23.
// A program that cares how its output ended calls flush_console() before it returns from its root
// and takes a nonzero answer as any failed write: otherwise a failure that only the ending's flush
// meets turns an exit status of 0 into 23. The buffered console must not be written by two threads
// at once. Calling buffer_console() again does nothing more.
void buffer_console();
bool console_is_buffered();
// Writes the bytes waiting for the console: 0, or 23 when they did not all go out (they are
// dropped then), or when a flush before a read of standard input failed since the last answer.
// 0 on the unbuffered console.
std::uint32_t flush_console();

// Reading ---------------------------------------------------------------------------------------
// One byte of standard input: 0 (byte stored), 11 (end of input, byte untouched) or 22 (failure).
std::uint32_t console_get(std::uint8_t* byte);
// One byte: 0 or 22. At end of file the byte 11 is delivered (state 11), then the byte 12 (state
// 12), then the file is asked again. A buffered output record (state 14) answers 22 and keeps its
// waiting bytes.
std::uint32_t read_character(std::uint8_t* byte, Stream s);
// Looks ahead without consuming: 0 for stream 0; 15 for the console (11/12 after its end of
// input); for an input record 10 when the next byte is LF or CR, 13 for another byte (refilling an
// empty buffer first: end of file gives 11; another read failure sets state 22 and raises standard
// code 0); otherwise the record's state.
std::uint32_t stream_status(Stream s);
// Reads a line into *line (owned by the caller; a hunk it held is released first): 0 or 22.
// A file line ends at CR, LF, CR LF or LF CR (the end is not stored) or at end of file; at end of
// file the line is empty and stream_status answers 11 or 12. Raises standard code 7 when a console
// line reaches 6400 characters or a file line cannot grow (no memory, or the string limit).
// Holds the stream lock throughout and releases it on every way out.
std::uint32_t read_line(Cell* line, Stream s);
inline std::uint32_t read_line(OwnedCell& line, Stream s) {
  Cell c = line.release();
  std::uint32_t answer = read_line(&c, s);
  line.reset(c);
  return answer;
}

// Opening, positioning, closing -----------------------------------------------------------------
// Each open fills *stream with a record and answers 0, or an open code (16, 18, 19, 20) with the
// record in that failure state (still to be closed). They raise standard code 16 with the name as
// subject when no record or buffer can be had, and (all but open_input) for the empty name.
std::uint32_t open_input(Cell name, Stream* stream);     // read; state 0
std::uint32_t create_output(Cell name, Stream* stream);  // write, truncated; state 14
// Write, created only when no file (nor link) has the name, which then answers 19; state 14.
std::uint32_t create_new_output(Cell name, Stream* stream);
std::uint32_t open_update(Cell name, Stream* stream);    // read and write, created; state 15
std::uint32_t open_append(Cell name, Stream* stream);    // write at the end, created; state 14

// Writes the waiting bytes and commits the file to storage: 0, 23 or 25 (also the new state).
// Stream 0 answers 0; the console answers flush_console().
std::uint32_t flush_stream(Stream s);
// Positions a record at a byte offset from the start (dropping unread input, flushing output):
// 0 or the flush code. Raises standard code 1 on streams 0 and 1 and when the system cannot seek.
std::uint32_t seek_stream(Stream s, std::uint32_t position);
// Closes a record: 0 (record freed, *stream = 0), or 23 / 25 with the record kept in that state
// without handle or buffer, so that a second close frees it. Streams 0 and 1 answer 0.
std::uint32_t close_stream(Stream* stream);
// Size of a file in bytes, or -1 (empty or missing name, device names AUX/COM/PRN/NUL of size 0,
// a directory whose mode is exactly 0777). Another directory is 0. Raises standard code 4 when
// the file cannot be closed.
std::int64_t file_size(Cell name);

// The name as NUL-terminated text in a new block of cell_length(name) + 2 bytes from the hunk
// store, or null for the empty string. Its separators are the system's (convert_file_name). The
// caller owns the block and gives it back with free_file_name_text.
char* file_name_text(Cell name);
void free_file_name_text(Cell name, char* text);

// Trace module ----------------------------------------------------------------------------------
// A circular string buffer: open flag, count (its magnitude is the number of slots in use) and a
// slot array from malloc. The record owns the hunks of its slots and the array.
struct CircularStrings {
  std::uint32_t open;
  std::int32_t count;
  Cell* slots;
};
// The trace module's state: all zero at start, released at finalisation. It owns its two cells,
// its circular buffer and its trace stream.
struct TraceState {
  Cell first;
  CircularStrings buffer;
  Cell second;
  Stream stream;
};
TraceState& trace_state();

}  // namespace varno

namespace varno_run {
// VARNO_RUN$DRAIN..FILE: closes a copy of the stream value (the caller's variable is unchanged);
// a nonzero close code is raised as that standard code with source line 15. 0 does nothing.
void drain_file(varno::Stream stream);
// VARNO_RUN$DRAIN..CIRCULAR..STRING: releases the hunks of the slots in use and frees the slot
// array, when the buffer is open and has one. The record's fields are left as they are.
void drain_circular_string(varno::CircularStrings* buffer);
// VARNO_RUN$VARNO.TRACE: module body of the trace module. Flag 0: nothing. Nonzero (finalisation):
// releases the first cell, drains the circular buffer, releases the second cell, drains the trace
// stream; the state is left zero.
void varno_trace(std::uint8_t flag);
}  // namespace varno_run
