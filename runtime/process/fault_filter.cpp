// The fault filter: the dump, the classification of exception codes into fault numbers, and the
// resume into the fault raise.
#include "runtime/process/internal/fault_filter.h"

#include <cstdio>

#include "platform/guard.h"
#include "platform/processor.h"
#include "runtime/cells/cell.h"
#include "runtime/exceptions/raise.h"
#include "runtime/forms/forms.h"
#include "runtime/streams/streams.h"

namespace varno {

namespace {

// The faulting address in hexadecimal through the form "H#". An address beyond 32 bits (this is
// a 64-bit process) goes through the 64-bit entry so that no digit is lost.
Cell address_text(std::uint64_t address) {
  const Cell form = immediate_cell("H#");
  // The two casts keep the bit pattern, so an address in the upper half of the 32-bit range goes
  // in as a negative number: 0xFFFFFFFF is passed as -1.
  if (address <= 0xFFFFFFFFu)
    return varno_run::form_word(static_cast<std::int32_t>(static_cast<std::uint32_t>(address)),
                                form);
  return varno_run::form_cell(static_cast<std::int64_t>(address), form);
}

// Shared by the stack overflow row and by the choice of stack at the resume, which must agree on
// the number.
constexpr std::uint32_t k_stack_overflow_fault = 5;

// How a row steers the filter: none leaves the default fault, fault takes the number in the row,
// address derives it from the accessed address, and handler asks for the guard's handler instead
// of a resume.
enum class Effect : std::uint8_t { none, fault, address, handler };
struct Row {
  std::uint32_t code;
  // Null where nothing is to be printed, as for the access violation row.
  const char* line;
  Effect effect;
  // Read only when the effect is fault; the other rows hold 0 as a filler.
  std::uint32_t fault;
};

// Tested in this order; the first matching row decides.
constexpr Row k_rows[] = {
    {0x00000000u, "STATUS_WAIT_0\n", Effect::none, 0},
    {0x00000080u, "STATUS_ABANDONED_WAIT_0\n", Effect::none, 0},
    {0x000000C0u, "STATUS_USER_APC\n", Effect::none, 0},
    {0x00000102u, "STATUS_TIMEOUT\n", Effect::none, 0},
    {0x00000103u, "STATUS_PENDING\n", Effect::none, 0},
    {0x40000005u, "STATUS_SEGMENT_NOTIFICATION\n", Effect::none, 0},
    {0x80000001u, "STATUS_GUARD_PAGE_VIOLATION\n", Effect::fault, 10},
    {0x80000002u, "STATUS_DATATYPE_MISALIGNMENT\n", Effect::none, 0},
    {0x80000003u, "STATUS_BREAKPOINT\n", Effect::none, 0},
    {0x80000004u, "STATUS_SINGLE_STEP\n", Effect::none, 0},
    {0xC0000005u, nullptr, Effect::address, 0},
    {0xC0000006u, "STATUS_IN_PAGE_ERROR\n", Effect::none, 0},
    {0xC0000008u, "STATUS_INVALID_HANDLE\n", Effect::none, 0},
    {0xC0000017u, "STATUS_NO_MEMORY\n", Effect::fault, 4},
    {0xC000001Du, "STATUS_ILLEGAL_INSTRUCTION\n", Effect::none, 0},
    {0xC0000025u, "STATUS_NONCONTINUABLE_EXCEPTION\n", Effect::handler, 0},
    {0xC0000026u, "STATUS_INVALID_DISPOSITION\n", Effect::none, 0},
    {0xC000008Cu, "STATUS_ARRAY_BOUNDS_EXCEEDED\n", Effect::none, 0},
    {0xC000008Du, "STATUS_FLOAT_DENORMAL_OPERAND\n", Effect::fault, 17},
    {0xC000008Eu, "STATUS_FLOAT_DIVIDE_BY_ZERO\n", Effect::fault, 13},
    {0xC000008Fu, "STATUS_FLOAT_INEXACT_RESULT\n", Effect::fault, 16},
    {0xC0000090u, "STATUS_FLOAT_INVALID_OPERATION\n", Effect::fault, 17},
    {0xC0000091u, "STATUS_FLOAT_OVERFLOW\n", Effect::fault, 15},
    {0xC0000092u, "STATUS_FLOAT_STACK_CHECK\n", Effect::fault, 17},
    {0xC0000093u, "STATUS_FLOAT_UNDERFLOW\n", Effect::fault, 14},
    {0xC0000094u, "STATUS_INTEGER_DIVIDE_BY_ZERO\n", Effect::fault, 12},
    {0xC0000095u, "STATUS_INTEGER_OVERFLOW\n", Effect::none, 0},
    {0xC0000096u, "STATUS_PRIVILEGED_INSTRUCTION\n", Effect::none, 0},
    {0xC00000FDu, "STATUS_STACK_OVERFLOW\n", Effect::fault, k_stack_overflow_fault},
    {0xC000013Au, "STATUS_CONTROL_C_EXIT\n", Effect::none, 0},
    {0xC00002B4u, "STATUS_FLOAT_MULTIPLE_FAULTS\n", Effect::fault, 17},
    {0xC00002B5u, "STATUS_FLOAT_MULTIPLE_TRAPS\n", Effect::fault, 17},
    {0xE06D7363u, "msc:  Unhandled exception.\n", Effect::handler, 0},
};

// Cuts a 64-bit register or address to the unsigned int that %08x expects: 0x00007FF612345678
// prints as 12345678.
unsigned low32(std::uint64_t v) {
  return static_cast<unsigned>(v);
}

}  // namespace

int fault_filter(const platform::ExceptionPointers* pointers) {
  platform::ExceptionRecord& r = *pointers->record;
  platform::ContextRecord& c = *pointers->context;
  // Stays 21 for codes that are not in the table and for rows with the effect none, so these too
  // end in a raise.
  std::uint32_t fault = 21;
  // Zero means that no row has asked for the handler, and the test near the end then resumes the
  // thread.
  int answer = 0;
  // Set only for an access violation; any other fault passes 0 on, which gives the report an empty
  // subject.
  std::uintptr_t accessed = 0;
  bool access_violation = r.code == platform::k_status_access_violation;
  // Bounds the reads of the information array below; the dump still shows the count as the record
  // gives it.
  unsigned count = r.parameter_count < platform::k_exception_maximum_parameters
                       ? r.parameter_count
                       : static_cast<unsigned>(platform::k_exception_maximum_parameters);

  // The output a program wrote to a buffered console comes before the dump and the report.
  flush_console();
  if (!access_violation) {
    std::printf("ExceptionCode    = %08x\n", r.code);
    std::printf("ExceptionFlags   = %08x\n", r.flags);
    std::printf("ExceptionAddress = %08x\n", low32(r.address));
    std::printf("NumberParameters = %08x\n", r.parameter_count);
    std::printf("\n");
    std::printf("Edi = %08x\n", low32(c.rdi));
    std::printf("Esi = %08x\n", low32(c.rsi));
    std::printf("Eax = %08x\n", low32(c.rax));
    std::printf("Ebx = %08x\n", low32(c.rbx));
    std::printf("Ecx = %08x\n", low32(c.rcx));
    std::printf("Edx = %08x\n", low32(c.rdx));
    std::printf("\n");
    std::printf("Ebp = %08x\n", low32(c.rbp));
    std::printf("Eip = %08x\n", low32(c.rip));
    std::printf("Esp = %08x\n", low32(c.rsp));
    std::printf("\n");
  }

  const Row* row = nullptr;
  for (const Row& candidate : k_rows) {
    if (candidate.code == r.code) {
      row = &candidate;
      break;
    }
  }
  // An unlisted code is still raised, as fault 21.
  if (row == nullptr) {
    std::printf("Unknown machine check.\n");
  } else {
    if (row->line != nullptr) std::printf("%s", row->line);
    switch (row->effect) {
      case Effect::none:
        break;
      case Effect::fault:
        fault = row->fault;
        break;
      case Effect::address:
        // For an access violation, entry 0 tells the kind of access and entry 1 holds the address.
        accessed = r.information[1];
        // Address 0 gives 8, addresses 1 to 65535 give 9 and higher ones 10: 0x10 gives 9, 0x10000
        // gives 10.
        fault = accessed == 0 ? 8 : accessed < 65536 ? 9 : 10;
        break;
      case Effect::handler:
        answer = platform::k_exception_execute_handler;
        break;
    }
  }

  // An access violation has printed nothing of its own by now, so it has nothing to flush here.
  if (!access_violation) {
    for (unsigned i = 0; i < count; ++i)
      std::printf("ExceptionInformation[%d] = %08x\n", static_cast<int>(i),
                  low32(r.information[i]));
    std::fflush(stdout);
  }

  if (answer == 0) {
    // Changes the context in place, so continuing execution enters raise_hardware_fault rather
    // than retrying the faulting instruction. An overflowed stack has no room for the raise, hence
    // the emergency one; only the stack overflow row yields that fault number.
    platform::resume_in(c, raise_hardware_fault, static_cast<std::int32_t>(fault), accessed,
                        fault == k_stack_overflow_fault ? platform::ResumeStack::emergency
                                                        : platform::ResumeStack::own);
    answer = platform::k_exception_continue_execution;
  }
  return answer;
}

// The outcome goes back unchanged; process.cpp reads handler_ran from it to tell an abandoned body
// from one that returned.
platform::GuardOutcome guarded(void (*body)(void*), void* context) {
  return platform::run_guarded(body, context, fault_filter);
}

void raise_hardware_fault(std::int32_t fault, std::uint64_t address) {
  // Comes first, so that formatting the address and raising do not run with the state the fault
  // left behind.
  platform::clear_fault_state();
  // A null access and a fault without an address both arrive as 0 and get no subject; the fault
  // number, 8 for the null access, tells them apart.
  raise_fault(fault, address == 0 ? 0 : address_text(address));
}

}  // namespace varno
