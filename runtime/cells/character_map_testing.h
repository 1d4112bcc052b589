// Test seam of the character class tables (runtime/cells/character_map.h).
#pragma once

namespace varno {

// Puts both tables back to all zero, as they are before the start's elaboration, so that a test
// (in a child process) can see who fills them.
void clear_character_tables_for_testing();

}  // namespace varno
