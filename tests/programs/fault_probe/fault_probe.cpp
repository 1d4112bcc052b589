// fault_probe: a test-only program whose procedures fault on purpose under the process entry.
//
//   fault_probe <case>
//
// Cases: ok (returns normally), read-null (reads address 0), read-low (reads 0x1234), read-high
// (reads 0xFFFFFFF0), write-readonly (writes a read-only page above 64 KiB),
// raise-then-write-readonly (the same after a raise that a handler took), divide (integer division
// by zero), recurse (recursion without end), throw (a std::runtime_error("probe") escapes ROOT; an
// exit handler then prints "exit processing" to show that the process ended through its normal
// ending), throw-other (the same with an int, which is no standard exception), illegal
// (an undefined instruction), breakpoint (the processor's trap instruction), bus (reads a page of a
// file that has shrunk), and the floating point traps float-divide, float-overflow,
// float-underflow, float-inexact, float-invalid (each with its trap unmasked), x87-divide (the x87
// unit's division by zero with its trap unmasked by the runtime's control-word step), read-input
// (reads a byte of the console and prints the answer, then writes a line to the console and ends
// with that write's answer), on Windows raise-unknown and raise-noncontinuable (RaiseException
// with a code that the filter's table does not name, and with STATUS_NONCONTINUABLE_EXCEPTION,
// neither handled), raise (raises standard code 7 that no handler takes), raise-generic (raises
// standard code 0 that no handler takes), stdio-then-raise (prints a line through stdio, which
// waits in its buffer, then raises standard code 7), raise-to-standard-error (the same raise with
// the report writer for standard error), processor (prints the processor it was built for: x86_64,
// x86, aarch64 or wasm32), and nested-unwind (no fault: two clean-ups that each open a handler
// procedure whose body raises while an unwind passes them; it prints both inner handlers, then
// ZELTRA's, and ends normally).
//
//   fault_probe <case> buffered
//
// runs the case on the buffered console (buffer_console) after writing "before the ending\r\n" to
// it: the line must come out first, before the case's own output and its report, whichever way
// the process ends.
//
// The faults are made with inline assembly so that no compiler check stands in front of the
// processor's.
//
// arm64 differs where its processor does: its integer division by zero gives 0 and does not
// trap, so divide prints the quotient and the remainder and returns; a processor without
// floating point traps (as qemu-aarch64 emulates) refuses to unmask them, and the float cases
// print "untrapped" and the quotient.
//
// On Windows, where a mapped file cannot shrink, the bus case raises the in-page error that such a
// read would give as a software exception of that code (the guard takes it like the processor's).
//
// WebAssembly (make web) traps only where its engine does: an access beyond the memory (read-high;
// addresses 0 and 0x1234 and a page that was meant to be read-only are memory like any other), an
// integer division by zero, an unreachable instruction (illegal) and an exhausted stack (recurse).
// It has no floating point traps, no breakpoint and no mapped file that can shrink: those cases
// say so and end normally.
#include <fenv.h>
#if defined(_WIN32)
#include <windows.h>
#elif defined(__EMSCRIPTEN__)
#include <unistd.h>
#else
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/pages.h"
#include "platform/processor.h"
#include "runtime/exceptions/last_handler.h"
#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/process/process.h"
#include "runtime/streams/streams.h"
#include "tests/programs/fault_probe/nested_unwind.h"

using namespace varno;

namespace {

// The instructions the cases fault with, one set per processor (x86 shares x86-64's: they are the
// same instructions in both modes).
#if defined(__x86_64__) || defined(__i386__)
#if defined(__x86_64__)
constexpr const char* k_processor = "x86_64";
#else
constexpr const char* k_processor = "x86";
#endif

std::uint32_t read_word(std::uintptr_t address) {
  std::uint32_t value;
  asm volatile("movl (%1), %0" : "=r"(value) : "r"(address) : "memory");
  return value;
}

void write_one(std::uintptr_t address) {
  asm volatile("movl $1, (%0)" : : "r"(address) : "memory");
}

void divide_words(std::uint32_t dividend, std::uint32_t divisor, std::uint32_t& quotient,
                  std::uint32_t& remainder) {
  asm volatile("divl %4" : "=a"(quotient), "=d"(remainder) : "a"(dividend), "d"(0u), "r"(divisor));
}

void undefined_instruction() {
  asm volatile("ud2");
}

void trap_instruction() {
  asm volatile("int3");
}

double divide_reals(double a, double b) {
  asm volatile("divsd %1, %0" : "+x"(a) : "x"(b));
  return a;
}

// The x87 unit's division; its exception shows at the next waiting instruction.
constexpr bool k_has_x87 = true;
double divide_reals_x87(double a, double b) {
  double q;
  asm volatile("fldl %1\n\tfdivl %2\n\tfstpl %0\n\tfwait" : "=m"(q) : "m"(a), "m"(b));
  return q;
}
#elif defined(__aarch64__)
constexpr const char* k_processor = "aarch64";

std::uint32_t read_word(std::uintptr_t address) {
  std::uint32_t value;
  asm volatile("ldr %w0, [%1]" : "=r"(value) : "r"(address) : "memory");
  return value;
}

void write_one(std::uintptr_t address) {
  asm volatile("str %w1, [%0]" : : "r"(address), "r"(1u) : "memory");
}

void divide_words(std::uint32_t dividend, std::uint32_t divisor, std::uint32_t& quotient,
                  std::uint32_t& remainder) {
  asm volatile("udiv %w0, %w2, %w3\n\tmsub %w1, %w0, %w3, %w2"
               : "=&r"(quotient), "=&r"(remainder)
               : "r"(dividend), "r"(divisor));
}

void undefined_instruction() {
  asm volatile("udf #0");
}

void trap_instruction() {
  asm volatile("brk #0");
}

double divide_reals(double a, double b) {
  asm volatile("fdiv %d0, %d0, %d1" : "+w"(a) : "w"(b));
  return a;
}

constexpr bool k_has_x87 = false;
double divide_reals_x87(double a, double b) {
  return divide_reals(a, b);
}
#elif defined(__EMSCRIPTEN__)
// WebAssembly: memory from address 0 to its size is all readable and writable (there is no
// protection), so only an access beyond its end traps; an integer division by zero traps; there
// are no floating point traps and no breakpoint instruction. The accesses and the division go
// through volatile operands, so that no compiler check stands in front of the engine's.
constexpr const char* k_processor = "wasm32";

std::uint32_t read_word(std::uintptr_t address) {
  return *reinterpret_cast<volatile std::uint32_t*>(address);
}

void write_one(std::uintptr_t address) {
  *reinterpret_cast<volatile std::uint32_t*>(address) = 1;
}

void divide_words(std::uint32_t dividend, std::uint32_t divisor, std::uint32_t& quotient,
                  std::uint32_t& remainder) {
  volatile std::uint32_t d = divisor;
  quotient = dividend / d;
  remainder = dividend % d;
}

void undefined_instruction() {
  __builtin_trap();  // unreachable
}

void trap_instruction() {
  std::printf("no breakpoint instruction\n");
}

double divide_reals(double a, double b) {
  volatile double d = b;
  return a / d;
}

constexpr bool k_has_x87 = false;
double divide_reals_x87(double a, double b) {
  return divide_reals(a, b);
}

// Its C library names no floating point exception: the float cases pass 0.
#define FE_DIVBYZERO 0
#define FE_OVERFLOW 0
#define FE_UNDERFLOW 0
#define FE_INEXACT 0
#define FE_INVALID 0
#else
#error "fault_probe: no fault instructions for this processor"
#endif

void read_null() {
  static const Procedure k_proc{"FAULT_PROBE$READ.NULL", 0};
  Frame frame(k_proc);
  read_word(0);
}

void read_low() {
  static const Procedure k_proc{"FAULT_PROBE$READ.LOW", 0};
  Frame frame(k_proc);
  read_word(0x1234);
}

// Far above anything the program maps (and beyond a WebAssembly memory of less than 4 GiB).
void read_high() {
  static const Procedure k_proc{"FAULT_PROBE$READ.HIGH", 0};
  Frame frame(k_proc);
  read_word(0xFFFFFFF0u);
}

void write_readonly() {
  static const Procedure k_proc{"FAULT_PROBE$WRITE.READONLY", 0};
  Frame frame(k_proc);
  // Below 4 GiB, so that the subject (the address's 32 bits) names the page exactly.
  void* page = platform::map_low(4096);
#if defined(_WIN32)
  DWORD old = 0;
  if (page == nullptr || !VirtualProtect(page, 4096, PAGE_READONLY, &old)) std::abort();
#elif defined(__EMSCRIPTEN__)
  if (page == nullptr) std::abort();  // no page can be made read-only: the write succeeds
#else
  if (page == nullptr || mprotect(page, 4096, PROT_READ) != 0) std::abort();
#endif
  std::uintptr_t address = reinterpret_cast<std::uintptr_t>(page) + 0x10;
  std::printf("page %08x\n", static_cast<unsigned>(address));
  std::fflush(stdout);
  write_one(address);
}

void raiser() {
  static const Procedure k_proc{"FAULT_PROBE$RAISER", 0};
  Frame frame(k_proc);
  raise_exception(0, 0, 7);
}

// Standard code 0 (the generic error) with no handler: the report, then the status of a fault,
// never that of success.
void raise_generic() {
  static const Procedure k_proc{"FAULT_PROBE$RAISE.GENERIC", 0};
  Frame frame(k_proc);
  raise_exception(0, 0, 9);
}

// A raise that a handler takes, then the write to a read-only page: the protected-memory report
// names the procedure of that earlier raise.
void raise_then_write_readonly() {
  static const Procedure k_catcher{"FAULT_PROBE$CATCHER", 0, CleanUp::handler, 5};
  run_handler(
      k_catcher, [] { raiser(); }, [] {});
  write_readonly();
}

void divide() {
  static const Procedure k_proc{"FAULT_PROBE$DIVIDE", 0};
  Frame frame(k_proc);
  std::uint32_t quotient, remainder;
  divide_words(7u, 0u, quotient, remainder);
  std::printf("%u %u\n", quotient, remainder);
}

volatile bool g_deeper = true;  // never cleared: the recursion has no end

int recurse(int depth) {
  static const Procedure k_proc{"FAULT_PROBE$RECURSE", 1};
  Frame frame(k_proc);
  volatile char room[256];
  room[0] = static_cast<char>(depth);
  return (g_deeper ? recurse(depth + 1) : 0) + room[0];
}

void throw_out() {
  static const Procedure k_proc{"FAULT_PROBE$THROW", 0};
  Frame frame(k_proc);
  std::atexit([] { std::printf("exit processing\n"); });
  throw std::runtime_error("probe");
}

void throw_other() {
  static const Procedure k_proc{"FAULT_PROBE$THROW.OTHER", 0};
  Frame frame(k_proc);
  std::atexit([] { std::printf("exit processing\n"); });
  throw 7;
}

void illegal() {
  static const Procedure k_proc{"FAULT_PROBE$ILLEGAL", 0};
  Frame frame(k_proc);
  undefined_instruction();
}

void breakpoint() {
  static const Procedure k_proc{"FAULT_PROBE$BREAKPOINT", 0};
  Frame frame(k_proc);
  trap_instruction();
}

void bus() {
  static const Procedure k_proc{"FAULT_PROBE$BUS", 0};
  Frame frame(k_proc);
#if defined(_WIN32)
  static std::uint8_t page[4096];
  const ULONG_PTR information[2] = {0, reinterpret_cast<ULONG_PTR>(page)};
  RaiseException(EXCEPTION_IN_PAGE_ERROR, 0, 2, information);
#elif defined(__EMSCRIPTEN__)
  std::printf("no mapped files\n");   // a mapped file is a copy in memory: no page can vanish
#else
  std::FILE* file = std::tmpfile();
  if (file == nullptr || ftruncate(fileno(file), 4096) != 0) std::abort();
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(file), 0);
  if (page == MAP_FAILED || ftruncate(fileno(file), 0) != 0) std::abort();
  read_word(reinterpret_cast<std::uintptr_t>(page));
#endif
}

#if defined(_WIN32)
// Software exceptions that nothing handles: one of a code that the filter's table does not name,
// and STATUS_NONCONTINUABLE_EXCEPTION, for which the filter asks for the guard's handler.
void raise_unknown() {
  static const Procedure k_proc{"FAULT_PROBE$RAISE.UNKNOWN", 0};
  Frame frame(k_proc);
  RaiseException(0xE0001234u, 0, 0, nullptr);
}
void raise_noncontinuable() {
  static const Procedure k_proc{"FAULT_PROBE$RAISE.NONCONTINUABLE", 0};
  Frame frame(k_proc);
  RaiseException(0xC0000025u, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}
#endif

// Divides a by b with the floating point unit after unmasking the trap `except`.
void float_trap(const char* name, int except, double a, double b) {
  const Procedure proc{name, 0};
  Frame frame(proc);
#if defined(_WIN32)
  // The SSE unit's mask bits are the exception flags shifted by 7.
  std::uint32_t control;
  asm volatile("stmxcsr %0" : "=m"(control));
  control &= ~(static_cast<std::uint32_t>(except) << 7);
  asm volatile("ldmxcsr %0" : : "m"(control));
  const bool trapped = true;
#elif defined(__EMSCRIPTEN__)
  (void)except;
  const bool trapped = false;  // WebAssembly has no floating point traps
#else
  bool trapped = feenableexcept(except) != -1;
#endif
  double q = divide_reals(a, b);
  std::printf(trapped ? "%g\n" : "untrapped %g\n", q);
}

// Divides with the x87 unit after loading a control word that unmasks its divide-by-zero trap
// (through the runtime's own step, platform::set_float_control); without an x87 unit the step
// does nothing and the quotient is printed.
void x87_divide() {
  static const Procedure k_proc{"FAULT_PROBE$X87.DIVIDE", 0};
  Frame frame(k_proc);
  // Extended precision, round to nearest, every exception masked but zero divide (bit 2).
  constexpr std::uint16_t k_zero_divide_unmasked = 0x037B;
  platform::set_float_control(k_zero_divide_unmasked);
  double q = divide_reals_x87(1.0, 0.0);
  std::printf(k_has_x87 ? "%g\n" : "untrapped %g\n", q);
}

// Reads one byte from the console and prints the read's answer and the byte (11 at the end of the
// input), then writes a line to the console, whose answer is the status.
void read_input() {
  static const Procedure k_proc{"FAULT_PROBE$READ.INPUT", 0};
  Frame frame(k_proc);
  std::uint8_t byte = 0;
  const std::uint32_t answer = read_character(&byte, k_console);
  std::printf("read %u %u\n", answer, static_cast<unsigned>(byte));
  std::fflush(stdout);
  set_exit_code(static_cast<std::int32_t>(write_cell(constant_cell("written\r\n"), k_console)));
}

void raise_unhandled() {
  static const Procedure k_proc{"FAULT_PROBE$RAISE", 0};
  Frame frame(k_proc);
  raise_exception(7, 0, 3);
}

void stdio_then_raise() {
  std::printf("through stdio\n");
  raise_unhandled();
}

void raise_to_standard_error() {
  set_report_writer(write_report_to_standard_error);
  raise_unhandled();
}

bool buffered_run(int argc, char** argv) {
  return argc > 2 && std::strcmp(argv[2], "buffered") == 0;
}

void root(std::int32_t argc, char** argv, char**) {
  static const Procedure k_proc{"ROOT", 2};
  Frame frame(k_proc);
  const char* which = argc > 1 ? argv[1] : "ok";
  if (buffered_run(argc, argv)) write_cell(constant_cell("before the ending\r\n"), k_console);
  struct Case {
    const char* name;
    void (*run)();
  };
  static const Case cases[] = {
    {"ok", [] {}},
    {"processor", [] { std::printf("%s\n", k_processor); }},
    {"read-null", read_null},
    {"read-low", read_low},
    {"read-high", read_high},
    {"write-readonly", write_readonly},
    {"raise-then-write-readonly", raise_then_write_readonly},
    {"divide", divide},
    {"recurse", [] { std::printf("%d\n", recurse(0)); }},
    {"throw", throw_out},
    {"throw-other", throw_other},
    {"illegal", illegal},
    {"breakpoint", breakpoint},
    {"bus", bus},
    {"float-divide", [] { float_trap("FAULT_PROBE$FLOAT.DIVIDE", FE_DIVBYZERO, 1.0, 0.0); }},
    {"float-overflow",
     [] { float_trap("FAULT_PROBE$FLOAT.OVERFLOW", FE_OVERFLOW, 1e300, 1e-300); }},
    {"float-underflow",
     [] { float_trap("FAULT_PROBE$FLOAT.UNDERFLOW", FE_UNDERFLOW, 1e-300, 1e300); }},
    {"float-inexact", [] { float_trap("FAULT_PROBE$FLOAT.INEXACT", FE_INEXACT, 1.0, 3.0); }},
    {"float-invalid", [] { float_trap("FAULT_PROBE$FLOAT.INVALID", FE_INVALID, 0.0, 0.0); }},
    {"x87-divide", x87_divide},
    {"read-input", read_input},
    {"raise", raise_unhandled},
    {"stdio-then-raise", stdio_then_raise},
    {"raise-to-standard-error", raise_to_standard_error},
    {"raise-generic", raise_generic},
#if defined(_WIN32)
    {"raise-unknown", raise_unknown},
    {"raise-noncontinuable", raise_noncontinuable},
#endif
    {"nested-unwind", nested_unwind::run},
  };
  for (const Case& c : cases) {
    if (std::strcmp(c.name, which) == 0) {
      c.run();
      return;
    }
  }
  std::printf("unknown case %s\n", which);
}

}  // namespace

int main(int argc, char** argv, char** envp) {
// Windows programs have a bounded stack of their own (2 MiB), WebAssembly ones too (the engine's).
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
  // A bounded stack, so that the recursion ends in the stack's guard area soon.
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur > (8u << 20)) {
    limit.rlim_cur = 8u << 20;
    setrlimit(RLIMIT_STACK, &limit);
  }
#endif
  if (buffered_run(argc, argv)) buffer_console();
  process_main(argc, argv, envp, root);
}
