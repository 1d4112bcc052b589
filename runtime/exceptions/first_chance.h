// The first-chance step of every raise, the end of every fatal exception, and the argument
// library's exception records that a handler reads (a program's handler prints the current
// record's message, for instance).
#pragma once

#include <cstdint>

#include "runtime/cells/cell.h"

namespace varno {

// The argument library's current- and previous-exception records, one pair per thread (the
// calling thread's). All cells are owned by the record (assignment with copy); all fields start
// empty or 0. A thread that raised gives their cells, and those of its exception state, back to
// the store when it ends.
struct ExceptionRecord {
  Cell message;
  Cell subject_form;  // the subject as VARNO$FORM.METHOD.NAME forms it
  Cell spare;         // set to the empty string by the first-chance step
  Cell name;          // the raising procedure's recorded name
  std::int32_t line;
  std::uint8_t kind;  // the exception kind in the low 5 bits; the upper 3 bits are kept
};
ExceptionRecord& current_exception();
ExceptionRecord& previous_exception();

// VARNO$FIRST.FAULT: the end of every fatal exception: the last-chance report with the method-name
// form of the procedure name, then the thread ends with -1. All cells borrowed.
[[noreturn]] void first_fault(Cell message, Cell subject, Cell name, std::int32_t line,
                              std::uint32_t kind);

// VARNO$ASSERTION: has no effect, whatever the condition.
void assertion(std::uint8_t condition);

// Tests only: empties both records of the calling thread (releasing their cells).
void reset_exception_records();

}  // namespace varno

namespace varno_run {
// VARNO_RUN$FIRST_HANDLER: fills the records; for a nonzero kind it ends the thread through
// VARNO$FIRST.FAULT. `kind` is also an output: it holds 0 whenever the call returns (the raise
// takes it as the pass-through flag). All cells borrowed.
void first_handler(varno::Cell message, varno::Cell subject, varno::Cell name, std::int32_t line,
                   std::uint32_t& kind);
}  // namespace varno_run
