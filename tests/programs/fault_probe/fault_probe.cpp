// fault_probe: a test-only program whose procedures fault on purpose under the process entry.
//
//   fault_probe <case>
//
// Cases: ok (returns normally), read-null (reads address 0), read-low (reads 0x1234),
// write-readonly (writes a read-only page above 64 KiB), raise-then-write-readonly (the same after
// a raise that a handler took), divide (integer division by zero),
// recurse (recursion without end), throw (a C++ exception escapes ROOT), illegal (an undefined
// instruction), breakpoint (int3), bus (reads a page of a file that has shrunk), and the floating
// point traps float-divide, float-overflow, float-underflow, float-inexact, float-invalid (each
// with its trap unmasked). The faults are made with inline assembly so that no compiler
// check stands in front of the processor's.
#include <fenv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "runtime/exceptions/procedure.h"
#include "runtime/exceptions/raise.h"
#include "runtime/process/process.h"

namespace {

std::uint32_t read_word(std::uintptr_t address) {
  std::uint32_t value;
  asm volatile("movl (%1), %0" : "=r"(value) : "r"(address) : "memory");
  return value;
}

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

void write_readonly() {
  static const Procedure k_proc{"FAULT_PROBE$WRITE.READONLY", 0};
  Frame frame(k_proc);
  // Below 4 GiB, so that the subject (the address's 32 bits) names the page exactly.
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (page == MAP_FAILED) std::abort();
  std::uintptr_t address = reinterpret_cast<std::uintptr_t>(page) + 0x10;
  std::printf("page %08x\n", static_cast<unsigned>(address));
  std::fflush(stdout);
  asm volatile("movl $1, (%0)" : : "r"(address) : "memory");
}

void raiser() {
  static const Procedure k_proc{"FAULT_PROBE$RAISER", 0};
  Frame frame(k_proc);
  raise_exception(0, 0, 7);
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
  asm volatile("divl %4" : "=a"(quotient), "=d"(remainder) : "a"(7u), "d"(0u), "r"(0u));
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
  throw std::runtime_error("probe");
}

void illegal() {
  static const Procedure k_proc{"FAULT_PROBE$ILLEGAL", 0};
  Frame frame(k_proc);
  asm volatile("ud2");
}

void breakpoint() {
  static const Procedure k_proc{"FAULT_PROBE$BREAKPOINT", 0};
  Frame frame(k_proc);
  asm volatile("int3");
}

void bus() {
  static const Procedure k_proc{"FAULT_PROBE$BUS", 0};
  Frame frame(k_proc);
  std::FILE* file = std::tmpfile();
  if (file == nullptr || ftruncate(fileno(file), 4096) != 0) std::abort();
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(file), 0);
  if (page == MAP_FAILED || ftruncate(fileno(file), 0) != 0) std::abort();
  read_word(reinterpret_cast<std::uintptr_t>(page));
}

// Divides a by b with the SSE unit after unmasking the trap `except`.
void float_trap(const char* name, int except, double a, double b) {
  const Procedure proc{name, 0};
  Frame frame(proc);
  feenableexcept(except);
  double q = a;
  asm volatile("divsd %1, %0" : "+x"(q) : "x"(b));
  std::printf("%g\n", q);
}

void root(std::int32_t argc, char** argv, char**) {
  static const Procedure k_proc{"ROOT", 2};
  Frame frame(k_proc);
  const char* which = argc > 1 ? argv[1] : "ok";
  struct Case {
    const char* name;
    void (*run)();
  };
  static const Case cases[] = {
      {"ok", [] {}},
      {"read-null", read_null},
      {"read-low", read_low},
      {"write-readonly", write_readonly},
      {"raise-then-write-readonly", raise_then_write_readonly},
      {"divide", divide},
      {"recurse", [] { std::printf("%d\n", recurse(0)); }},
      {"throw", throw_out},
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
  // A bounded stack, so that the recursion ends in the stack's guard area soon.
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur > (8u << 20)) {
    limit.rlim_cur = 8u << 20;
    setrlimit(RLIMIT_STACK, &limit);
  }
  process_main(argc, argv, envp, root);
}
