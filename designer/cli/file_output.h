// The files that zeltra-design writes (the plot's SVG, and any other file output): each is written
// whole or not at all.
//
//   if (!write_whole_file("bode.svg", svg)) { ...the documented line, status 1... }
//
// The text goes into a new file beside the target, in the same folder, named
// "<name>.<16 hexadecimal digits>.tmp" from the system's random source (made only where no file
// of that name exists, so nothing else is ever written through; a last part of the name beyond 200
// bytes is cut), with the old file's permissions. Only when every byte was taken, committed to
// storage and the file closed is it renamed over the target, in one step: a reader of the target
// finds the old file or the new one, never a part. A replaced file's other hard links keep the old
// text, and its owner becomes the writer. A failed write (a full disk, a folder that is missing
// or read-only, a rename that the system refuses) removes the new file and leaves the old one as
// it was.
//
// The stream's failures count whichever way it reports them: a write that answers 23, a close
// that answers 23 or 25, and a write of a long text (a hunk string) that raises standard code 0,
// which this module's handler procedure "DESIGN.WRITE.FILE" takes.
//
// A name that reaches its file through symbolic links is replaced where the links lead, so the
// links stay. A name that exists and is no regular file (a device such as /dev/full, a FIFO, a
// folder) has nothing to replace: it is written in place, and its failures count the same way.
// The runtime must be started (the text goes through its streams).
#pragma once

#include <string>
#include <string_view>

#include "runtime/streams/streams.h"

namespace design_cli {

// Writes `text` to the stream `s` in pieces of up to 64 KiB, each a cell: true when every piece
// was taken, false whichever way the stream tells a failure (an answer of 23, after which the
// other pieces are still written; or a raise, which the handler procedure takes and which ends
// the writing). The stream stays open.
bool write_all(std::string_view text, varno::Stream s);

// Writes `text` as the whole of the file `name`: true when it is there whole, false when nothing
// of it was left (see above).
bool write_whole_file(const std::string& name, std::string_view text);

}  // namespace design_cli
