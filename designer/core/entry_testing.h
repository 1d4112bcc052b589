// Test-only hook of the core's entry: a step that runs inside the handler procedure
// "DESIGN.COMMAND.LINE" after the command line was read and before the design, so that a test can
// raise there as the runtime would.
#pragma once

namespace design {

// Null: no step (the default).
using EntryStep = void (*)();
void set_entry_step_for_testing(EntryStep step);

}  // namespace design
