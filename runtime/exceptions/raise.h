// Raising exceptions and the per-thread exception state.
//
// raise_exception(identity, subject, line) is the one way to report an error. It never returns:
// the exception ends the thread (fault, or no handler on the stack: last-chance report) or is
// taken by the nearest handler procedure after the frames in between drained. The subject is
// borrowed; the raise keeps its own copy.
#pragma once

#include <cstdint>

#include "runtime/cells/cell.h"
#include "runtime/exceptions/messages.h"

// The per-thread exception state, zero in every new thread.
struct ExceptionState {
  std::uint32_t previous_kind;
  std::int32_t previous_line;
  Cell previous_name;
  Cell previous_subject;
  Cell previous_message;
  std::uint32_t raise_frame;
  void* saved_stack;  // newest saved-exception record
  std::uint32_t flag_bit;
  std::uint32_t in_handler;
  std::uint32_t free_word;
  std::uintptr_t handler_found;
  Cell current_subject;  // owned by the state once copied
  Cell current_message;  // borrowed constant
  Cell current_name;     // borrowed constant
  std::uintptr_t raise_point;
  std::uintptr_t patched_slot;
  std::uintptr_t patched_value;
  std::int32_t argument_size;
  std::uint32_t pass_through;
  std::uint32_t current_kind;
  const void* draining;
  const void* previously_drained;
  std::int32_t current_line;
  std::uint32_t current_identity;
  const void* raising;
};

ExceptionState& exception_state();

[[noreturn]] void raise_exception(std::uint32_t identity, Cell subject, std::int32_t line);
