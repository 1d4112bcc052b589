// The fault probe under the process entry: whole standard output and exit status of each fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/faults/pattern.h"
#include "tests/support/run_process.h"

namespace {

const std::string k_probe = test_program_path("fault_probe");

// Windows describes some faults with more information words than the guard's signal records on
// POSIX: a breakpoint has one (0), a floating-point trap two (0 and the SSE control and status
// register). Everything else is alike.
const bool k_windows = target_is_windows();
std::string breakpoint_parameters() {
  return k_windows ? "00000001" : "00000000";
}
std::string breakpoint_information() {
  return k_windows ? "ExceptionInformation[0] = 00000000\n" : "";
}
std::string float_parameters() {
  return k_windows ? "00000002" : "00000000";
}
std::string float_information() {
  return k_windows ? "ExceptionInformation[0] = 00000000\nExceptionInformation[1] = {x}\n" : "";
}

// The processor the probe was built for: these tables also run against a cross-built target's
// probe (make test-arm64).
const std::string& probe_processor() {
  static const std::string processor = [] {
    std::string out = run_process(k_probe, {"processor"}).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }();
  return processor;
}

// The dump of fault_filter up to its classification line; register values vary from run to run.
std::string dump(const std::string& code, const std::string& parameters,
                 const std::string& flags = "00000000") {
  return "ExceptionCode    = " + code + "\nExceptionFlags   = " + flags +
         "\nExceptionAddress = {x}\nNumberParameters = " + parameters +
         "\n\nEdi = {x}\nEsi = {x}\nEax = {x}\nEbx = {x}\nEcx = {x}\nEdx = {x}\n\n"
         "Ebp = {x}\nEip = {x}\nEsp = {x}\n\n";
}

// The last-chance report of a hardware fault raised in the probe procedure `name`.
std::string report(const std::string& message, const std::string& name) {
  return "\r\n" + message + "\r\n(" + name +
         ")  Terminating after a program fault exception occured.\r\n";
}

// The value of a dump line "<name> = <hex>", or -1.
long long dump_value(const std::string& out, const std::string& name) {
  std::size_t at = out.find(name + " = ");
  if (at == std::string::npos) return -1;
  return std::strtoll(out.c_str() + at + name.size() + 3, nullptr, 16);
}

struct ProbeCase {
  const char* name;
  std::string expected;  // a pattern for matches()
  int status;
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
  *os << c.name;
}

class ProbeOutput : public testing::TestWithParam<ProbeCase> {};

// Where a processor behaves otherwise, the probe follows it. On arm64 an integer division by zero
// gives 0 and does not trap, and floating point traps cannot be unmasked (qemu-aarch64 and most
// arm64 processors have none): those cases print their results and end normally. WebAssembly
// (make web) has none either, no breakpoint and no mapped file that can shrink, and its memory is
// readable and writable from address 0 to its end, so that only an access beyond the end traps
// (read-high, whose address the engine does not tell: all ones).
struct ProcessorCase {
  const char* processor;
  const char* name;
  std::string expected;
  int status;
};
//
// Windows x86 reports every trap of the SSE unit (the arithmetic of the programs, as on x86-64) as
// STATUS_FLOAT_MULTIPLE_TRAPS, whatever its cause, with the SSE control and status register in
// the second information word: the filter's table makes that an invalid operand. The x87 unit's
// traps keep their own codes there.
std::string x86_sse_trap(const std::string& name) {
  return dump("c00002b5", "00000002") +
         "STATUS_FLOAT_MULTIPLE_TRAPS\nExceptionInformation[0] = 00000000\n"
         "ExceptionInformation[1] = {x}\n" +
         report("FAULT:  Floating point invalid operand.", name);
}
const ProcessorCase k_processor_cases[] = {
    {"aarch64", "divide", "0 7\n", 0},
    {"aarch64", "float-divide", "untrapped inf\n", 0},
    {"aarch64", "float-overflow", "untrapped inf\n", 0},
    {"aarch64", "float-underflow", "untrapped 0\n", 0},
    {"aarch64", "float-inexact", "untrapped 0.333333\n", 0},
    {"aarch64", "float-invalid", "untrapped nan\n", 0},
    {"aarch64", "x87-divide", "untrapped inf\n", 0},
    {"x86", "float-divide", x86_sse_trap("Fault_Probe``Float.Divide"), 255},
    {"x86", "float-overflow", x86_sse_trap("Fault_Probe``Float.Overflow"), 255},
    {"x86", "float-underflow", x86_sse_trap("Fault_Probe``Float.Underflow"), 255},
    {"x86", "float-inexact", x86_sse_trap("Fault_Probe``Float.Inexact"), 255},
    {"x86", "float-invalid", x86_sse_trap("Fault_Probe``Float.Invalid"), 255},
    {"wasm32", "read-null", "", 0},
    {"wasm32", "read-low", "", 0},
    {"wasm32", "read-high",
     "\r\nFFFFFFFF) FAULT:  Tried to address protected memory.\r\n"
     "()  Terminating after a program fault exception occured.\r\n",
     42},
    {"wasm32", "write-readonly", "page {x}\n", 0},
    {"wasm32", "raise-then-write-readonly", "page {x}\n", 0},
    {"wasm32", "breakpoint", "no breakpoint instruction\n", 0},
    {"wasm32", "bus", "no mapped files\n", 0},
    {"wasm32", "float-divide", "untrapped inf\n", 0},
    {"wasm32", "float-overflow", "untrapped inf\n", 0},
    {"wasm32", "float-underflow", "untrapped 0\n", 0},
    {"wasm32", "float-inexact", "untrapped 0.333333\n", 0},
    {"wasm32", "float-invalid", "untrapped -nan\n", 0},  // 0/0 is the negative NaN, as on x86
    {"wasm32", "x87-divide", "untrapped inf\n", 0},
};

TEST_P(ProbeOutput, WholeOutputAndStatus) {
  ProbeCase c = GetParam();
  for (const ProcessorCase& p : k_processor_cases) {
    if (probe_processor() == p.processor && std::string(p.name) == c.name) {
      c.expected = p.expected;
      c.status = p.status;
    }
  }
  ProcessResult run = run_process(k_probe, {c.name});
  EXPECT_EQ(run.status, c.status);  // 128 + n when signal n ended it
  EXPECT_TRUE(matches(c.expected, run.out)) << "pattern:\n"
                                            << c.expected << "\noutput:\n"
                                            << run.out;
}

TEST(ProbeProcessor, IsOneTheTablesKnow) {
  EXPECT_TRUE(probe_processor() == "x86_64" || probe_processor() == "x86" ||
              probe_processor() == "aarch64" || probe_processor() == "wasm32")
      << probe_processor();
}

const std::string k_unknown = "FAULT:  An unknown machine check occurred.";

INSTANTIATE_TEST_SUITE_P(
    Faults, ProbeOutput,
    testing::Values(
        ProbeCase{"ok", "", 0},
        // An exception that no handler takes: its report, and the thread ends with its code.
        ProbeCase{"raise",
                  "\r\nERROR:  Input string exceeds 2^24 characters.\r\n(Fault_Probe$Raise @ 3)  "
                  "Terminating after a fatal exception occured.\r\n",
                  7},
        // No fault: a raise inside each of two drains, taken by a handler that the drain opened;
        // then the first exception reaches ZELTRA's handler and the program ends normally.
        ProbeCase{"nested-unwind",
                  "inner handler in the clean-up of TEST$B\n"
                  "inner handler in the clean-up of TEST$A\n"
                  "ZELTRA's handler\nafter ZELTRA\n",
                  0},
        // Standard code 0 with no handler: its report, then the status of a fault, not 0.
        ProbeCase{
            "raise-generic",
            "\r\nERROR:  Generic error.\r\n"
            "(Fault_Probe$Raise.Generic @ 9)  Terminating after a fatal exception occured.\r\n",
            255},
        // Access violations print no dump.
        ProbeCase{"read-null",
                  report("FAULT:  Tried to address location 0.", "Fault_Probe``Read.Null"), 255},
        // Far above anything the program maps.
        ProbeCase{"read-high",
                  "\r\nFFFFFFF0) FAULT:  Tried to address protected memory.\r\n"
                  "()  Terminating after a program fault exception occured.\r\n",
                  42},
        ProbeCase{
            "read-low",
            "\r\n1234) FAULT:  Tried to address below 2^16.\r\n"
            "(Fault_Probe``Read.Low)  Terminating after a program fault exception occured.\r\n",
            255},
        // Protected memory skips the first-chance step: the report names the thread's previous
        // raise, and there was none.
        ProbeCase{"write-readonly",
                  "page {x}\n\r\n{X}) FAULT:  Tried to address protected memory.\r\n"
                  "()  Terminating after a program fault exception occured.\r\n",
                  42},
        ProbeCase{"raise-then-write-readonly",
                  "page {x}\n\r\n{X}) FAULT:  Tried to address protected memory.\r\n"
                  "(Fault_Probe$Raiser)  Terminating after a program fault exception occured.\r\n",
                  42},
        ProbeCase{"divide",
                  dump("c0000094", "00000000") + "STATUS_INTEGER_DIVIDE_BY_ZERO\n" +
                      report("FAULT:  Integer divide by zero.", "Fault_Probe``Divide"),
                  255},
        ProbeCase{"recurse",
                  dump("c00000fd", "00000002") +
                      "STATUS_STACK_OVERFLOW\nExceptionInformation[0] = 00000001\n"
                      "ExceptionInformation[1] = {x}\n" +
                      report("FAULT:  Memory stack overflow.", "Fault_Probe``Recurse"),
                  255},
        // A standard exception escaping ROOT: the report with its what() as the message (its
        // frames are gone, so no procedure and no line), finalisation and the exit processing of
        // the standard library (the probe's exit handler prints its line), and exit status 255:
        // a failure, never 0.
        ProbeCase{"throw",
                  "\r\nprobe\r\n()  Terminating after a fatal exception occured.\r\n"
                  "exit processing\n",
                  255},
        // Another C++ exception escaping ROOT: the guard's handler, its lines, the same ending.
        ProbeCase{"throw-other",
                  dump("e06d7363", "00000001", "00000001") +
                      "msc:  Unhandled exception.\nExceptionInformation[0] = 19930520\n"
                      "Bam:  code=e06d7363\nexit processing\n",
                  255},
        ProbeCase{"illegal",
                  dump("c000001d", "00000000") + "STATUS_ILLEGAL_INSTRUCTION\n" +
                      report(k_unknown, "Fault_Probe``Illegal"),
                  255},
        ProbeCase{"breakpoint",
                  dump("80000003", breakpoint_parameters()) + "STATUS_BREAKPOINT\n" +
                      breakpoint_information() + report(k_unknown, "Fault_Probe``Breakpoint"),
                  255},
        ProbeCase{"bus",
                  dump("c0000006", "00000002") +
                      "STATUS_IN_PAGE_ERROR\nExceptionInformation[0] = 00000000\n"
                      "ExceptionInformation[1] = {x}\n" +
                      report(k_unknown, "Fault_Probe``Bus"),
                  255},
        ProbeCase{"float-divide",
                  dump("c000008e", float_parameters()) + "STATUS_FLOAT_DIVIDE_BY_ZERO\n" +
                      float_information() +
                      report("FAULT:  Floating point divide by zero.", "Fault_Probe``Float.Divide"),
                  255},
        ProbeCase{"float-overflow",
                  dump("c0000091", float_parameters()) + "STATUS_FLOAT_OVERFLOW\n" +
                      float_information() +
                      report("FAULT:  Floating point overflow.", "Fault_Probe``Float.Overflow"),
                  255},
        ProbeCase{"float-underflow",
                  dump("c0000093", float_parameters()) + "STATUS_FLOAT_UNDERFLOW\n" +
                      float_information() +
                      report("FAULT:  Floating point underflow.", "Fault_Probe``Float.Underflow"),
                  255},
        ProbeCase{
            "float-inexact",
            dump("c000008f", float_parameters()) + "STATUS_FLOAT_INEXACT_RESULT\n" +
                float_information() +
                report("FAULT:  Floating point inexact result.", "Fault_Probe``Float.Inexact"),
            255},
        ProbeCase{
            "float-invalid",
            dump("c0000090", float_parameters()) + "STATUS_FLOAT_INVALID_OPERATION\n" +
                float_information() +
                report("FAULT:  Floating point invalid operand.", "Fault_Probe``Float.Invalid"),
            255},
        // The x87 control word loaded by the runtime's own step unmasks the trap.
        ProbeCase{"x87-divide",
                  dump("c000008e", "00000000") + "STATUS_FLOAT_DIVIDE_BY_ZERO\n" +
                      report("FAULT:  Floating point divide by zero.", "Fault_Probe``X87.Divide"),
                  255}),
    [](const testing::TestParamInfo<ProbeCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

// Windows: software exceptions that nothing handles reach the filter. A code that its table does
// not name is an unknown machine check; STATUS_NONCONTINUABLE_EXCEPTION asks for the guard's
// handler, whose line follows, and the process ends with 255, never 0.
TEST(ProbeOutput, UnhandledSoftwareExceptionsEndInAReportOrTheGuardsHandler) {
  if (!k_windows) GTEST_SKIP() << "RaiseException is Windows'";
  const ProbeCase cases[] = {
      {"raise-unknown",
       dump("e0001234", "00000000") + "Unknown machine check.\n" +
           report(k_unknown, "Fault_Probe``Raise.Unknown"),
       255},
      {"raise-noncontinuable",
       dump("c0000025", "00000000", "00000001") +
           "STATUS_NONCONTINUABLE_EXCEPTION\nBam:  code=c0000025\n",
       255},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessResult run = run_process(k_probe, {c.name});
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(matches(c.expected, run.out)) << "pattern:\n"
                                              << c.expected << "\noutput:\n"
                                              << run.out;
  }
}

// Where the report goes: what a host left waiting in stdio comes out before the report of an
// exception that no handler takes (the thread's ending skips the C library's exit processing), and
// the writer for standard error moves the whole report there, the same bytes.
TEST(ProbeOutput, TheReportFollowsStdioAndGoesWhereItsWriterSends) {
  const std::string report =
      "\r\nERROR:  Input string exceeds 2^24 characters.\r\n(Fault_Probe$Raise @ 3)  "
      "Terminating after a fatal exception occured.\r\n";
  const struct {
    const char* name;
    std::string out;
    std::string err;
  } cases[] = {
      {"stdio-then-raise", "through stdio\n" + report, ""},
      {"raise-to-standard-error", "", report},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = run_process(k_probe, {c.name});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 7);
  }
}

// On the buffered console, what was written before the ending comes out before it, whichever way
// the process ends: its root returns, a report of an exception or a fault ends the thread, the
// fault's dump, the guard's line after a C++ exception. The rest is as on the unbuffered console.
TEST(ProbeOutput, TheBufferedConsoleWritesEverythingBeforeTheEnding) {
  const std::string before = "before the ending\r\n";
  for (const char* name :
       {"ok", "raise", "read-null", "read-high", "divide", "throw", "throw-other"}) {
    SCOPED_TRACE(name);
    const ProcessResult plain = run_process(k_probe, {name});
    const ProcessResult buffered = run_process(k_probe, {name, "buffered"});
    EXPECT_EQ(buffered.status, plain.status);
    ASSERT_EQ(buffered.out.substr(0, before.size()), before);
    // A dump's registers differ from run to run: only its lines are compared.
    const bool dumped = plain.out.find("ExceptionCode") != std::string::npos;
    if (dumped) {
      EXPECT_EQ(buffered.out.substr(before.size(), 16), plain.out.substr(0, 16));
    } else {
      EXPECT_EQ(buffered.out.substr(before.size()), plain.out);
    }
  }
}

// A standard handle that the process was started without is the null device, on every target: the
// console's read meets the end of the input (byte 11), its write succeeds.
TEST(ProbeOutput, ClosedStandardHandlesAreTheNullDevice) {
  RunOptions closed_input;
  closed_input.closed_stdin = true;
  ProcessResult run = run_process(k_probe, {"read-input"}, closed_input);
  EXPECT_EQ(run.out, "read 0 11\nwritten\r\n");
  EXPECT_EQ(run.status, 0);
  RunOptions closed_output;
  closed_output.closed_stdout = true;
  run = run_process(k_probe, {"read-input"}, closed_output);
  EXPECT_EQ(run.status, 0) << "the console's write answered this";
}

// The context words are the faulting thread's registers at the fault (WebAssembly has none: its
// dump shows zeros).
bool without_registers() {
  return probe_processor() == "wasm32";
}

TEST(ProbeRegisters, DivideShowsTheDividendAndTheFaultingInstruction) {
  if (probe_processor() == "aarch64") GTEST_SKIP() << "integer division by zero does not trap";
  if (without_registers()) GTEST_SKIP() << "no registers";
  ProcessResult run = run_process(k_probe, {"divide"});
  EXPECT_EQ(dump_value(run.out, "Eax"), 7);  // the dividend in eax
  EXPECT_EQ(dump_value(run.out, "Edx"), 0);
  EXPECT_EQ(dump_value(run.out, "ExceptionAddress"), dump_value(run.out, "Eip"));
}

TEST(ProbeRegisters, StackOverflowFaultsNearTheStackPointer) {
  if (without_registers()) GTEST_SKIP() << "no registers";
  ProcessResult run = run_process(k_probe, {"recurse"});
  long long esp = dump_value(run.out, "Esp");
  long long address = dump_value(run.out, "ExceptionInformation[1]");
  ASSERT_GE(esp, 0);
  ASSERT_GE(address, 0);
  long long distance = (esp - address) & 0xFFFFFFFFll;  // 32-bit words may wrap
  distance = std::min(distance, 0x100000000ll - distance);
  EXPECT_LE(distance, 65536);
}

TEST(ProbeRegisters, ProtectedMemorySubjectIsTheWrittenAddress) {
  if (without_registers()) GTEST_SKIP() << "no protected memory";
  ProcessResult run = run_process(k_probe, {"write-readonly"});
  ASSERT_EQ(run.out.compare(0, 5, "page "), 0) << run.out;
  std::string page = run.out.substr(5, 8);
  for (char& ch : page) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  while (page.size() > 1 && page[0] == '0') page.erase(0, 1);
  EXPECT_NE(run.out.find("\r\n" + page + ") FAULT:  Tried to address protected memory."),
            std::string::npos)
      << run.out;
}

// x86-64 on POSIX reports int3 with the instruction after it in Eip (Windows backs the context up
// to the int3 itself); aarch64 reports brk at brk itself.
TEST(ProbeRegisters, BreakpointAddressIsTheTrapInstruction) {
  if (without_registers()) GTEST_SKIP() << "no breakpoint";
  ProcessResult run = run_process(k_probe, {"breakpoint"});
  long long after_trap = probe_processor() == "x86_64" && !k_windows ? 1 : 0;
  EXPECT_EQ(dump_value(run.out, "ExceptionAddress") + after_trap, dump_value(run.out, "Eip"));
}

}  // namespace
