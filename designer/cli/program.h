// zeltra-design's run under the process entry: the root procedure "DESIGN.ROOT" reads the command
// line through the core (designer/core/entry.h), writes the plot's file when one is asked for,
// then the output to standard output, and sets the exit status:
//   0  done (also --help and --version)
//   1  the plot's file or standard output could not be written (one line on standard error)
//   2  a command line that cannot be run (one line on standard error, nothing on standard output)
// The output goes through the runtime's console stream, the plot through a file stream of it that
// write_whole_file (file_output.h) renames over the plot's file only when it is whole; a failed
// write counts whichever way the stream reports it, and never ends in a last-chance report. The
// bytes are the same on every system (lines end in a line feed). main asks for the buffered console
// (buffer_console, runtime/streams/streams.h), so a long output (a sweep of many points) goes out
// a buffer at a time; root writes the last of it before it returns, so that a failure of that write
// is a failed write of standard output too. Standard error is the C library's, whose text stream
// ends a line in CR LF on Windows.
#pragma once

#include <cstdint>

namespace design_cli {

// DESIGN.ROOT, as process_main calls it.
void root(std::int32_t argc, char** argv, char** envp);

}  // namespace design_cli
