// Test seam of the streams (runtime/streams/streams.h).
#pragma once

namespace varno {

// Returns the console to a system write per byte, dropping what waits in its buffer, and takes
// back its flush from exit_thread, so that a test of the buffered console leaves the process's
// console as it found it. A program has no way back: it asks for the buffered console once.
void unbuffer_console();

}  // namespace varno
