// Test-only hook of zeltra's notes: where the note lines go instead of standard error.
#pragma once

#include <string>

namespace zeltra_notes {

// Receives each note line, "zeltra: note: ..." and its line feed. Null: standard error (the
// default).
using NoteWriter = void (*)(const std::string& line);
void set_note_writer(NoteWriter writer);

}  // namespace zeltra_notes
