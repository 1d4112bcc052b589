// fault_filter on made-up exception records: the dump, the classification table and the redirect
// of the context into the fault raise.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/process/internal/fault_filter.h"

using namespace varno;

namespace {

struct Filtered {
  int answer;
  std::string out;
};

// A stack for the redirect to push its return address on.
struct FakeStack {
  alignas(16) unsigned char bytes[4096] = {};
  std::uint64_t top() const { return reinterpret_cast<std::uintptr_t>(bytes + sizeof bytes); }
};

platform::ContextRecord registers(const FakeStack& stack) {
  platform::ContextRecord c;
  c.rdi = 0x11111111aaaaaaa1ull;
  c.rsi = 0x22222222aaaaaaa2ull;
  c.rax = 0x33333333aaaaaaa3ull;
  c.rbx = 0x44444444aaaaaaa4ull;
  c.rcx = 0x55555555aaaaaaa5ull;
  c.rdx = 0x66666666aaaaaaa6ull;
  c.rbp = 0x77777777aaaaaaa7ull;
  c.rip = 0x88888888aaaaaaa8ull;
  c.rsp = stack.top() - 0x203;  // deliberately misaligned
  c.eflags = 0x646;             // direction flag set
  return c;
}

Filtered filter(platform::ExceptionRecord& record, platform::ContextRecord& context) {
  platform::ExceptionPointers pointers{&record, &context};
  testing::internal::CaptureStdout();
  int answer = fault_filter(&pointers);
  return {answer, testing::internal::GetCapturedStdout()};
}

std::string dump_of(const platform::ExceptionRecord& r, const platform::ContextRecord& c) {
  char text[1024];
  std::snprintf(
      text, sizeof text,
      "ExceptionCode    = %08x\nExceptionFlags   = %08x\nExceptionAddress = %08x\n"
      "NumberParameters = %08x\n\nEdi = %08x\nEsi = %08x\nEax = %08x\nEbx = %08x\n"
      "Ecx = %08x\nEdx = %08x\n\nEbp = %08x\nEip = %08x\nEsp = %08x\n\n",
      r.code, r.flags, static_cast<unsigned>(r.address), r.parameter_count,
      static_cast<unsigned>(c.rdi), static_cast<unsigned>(c.rsi), static_cast<unsigned>(c.rax),
      static_cast<unsigned>(c.rbx), static_cast<unsigned>(c.rcx), static_cast<unsigned>(c.rdx),
      static_cast<unsigned>(c.rbp), static_cast<unsigned>(c.rip), static_cast<unsigned>(c.rsp));
  return text;
}

// The thread resumes in the raise with (fault, address) as the platform's calling convention
// passes them, on an aligned stack below the red zone, the faulting rip as the return address of
// the call: on x86-64 in the first two argument registers (rdi, rsi; on Windows rcx, rdx) with the
// return address pushed on that stack; on x86 (32-bit) all three on the stack, the return
// address, then the fault, then the address's two words; on aarch64 in x0, x1 and the link
// register (machine[0]). x86 and x86-64 clear the direction flag.
void expect_redirected(const platform::ContextRecord& before, const platform::ContextRecord& after,
                       std::uint32_t fault, std::uintptr_t address) {
#if defined(__EMSCRIPTEN__)
  // WebAssembly has no registers to edit: the web guard runs the routine itself once the filter
  // answered (platform/web/guard.cpp), and the record stays as it was. The fault probe's table
  // shows the routine's report.
  (void)fault;
  (void)address;
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  return;
#endif
#if defined(__i386__)
  struct {
    std::uint32_t return_address;
    std::uint32_t fault;
    std::uint64_t address;
  } frame;
  std::memcpy(&frame, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(after.rsp)),
              sizeof frame);
  EXPECT_EQ(frame.fault, fault);
  EXPECT_EQ(frame.address, address);
  EXPECT_EQ(frame.return_address, static_cast<std::uint32_t>(before.rip));
  EXPECT_EQ(after.rsp % 16, 12u) << "the arguments start at a 16-byte boundary";
  EXPECT_LE(after.rsp + sizeof frame, before.rsp - 128);
  EXPECT_EQ(after.rcx, before.rcx);
  EXPECT_EQ(after.rdx, before.rdx);
#elif defined(_WIN32)
  EXPECT_EQ(after.rcx, fault);
  EXPECT_EQ(after.rdx, address);
#else
  EXPECT_EQ(after.rdi, fault);
  EXPECT_EQ(after.rsi, address);
#endif
  EXPECT_NE(after.rip, before.rip);
  EXPECT_NE(after.rip, 0u);
#if defined(__aarch64__)
  EXPECT_EQ(after.rsp % 16, 0u);
  EXPECT_LE(after.rsp, before.rsp - 128);
  EXPECT_EQ(after.machine[0], before.rip);
  EXPECT_EQ(after.eflags, before.eflags);
#else
#if !defined(__i386__)
  EXPECT_EQ(after.rsp % 16, 8u);
  EXPECT_LE(after.rsp + 8, before.rsp - 128);
  std::uint64_t pushed;
  std::memcpy(&pushed, reinterpret_cast<const void*>(after.rsp), sizeof pushed);
  EXPECT_EQ(pushed, before.rip);
#endif
  EXPECT_EQ(after.eflags & 0x400, 0u);
  EXPECT_EQ(after.eflags, before.eflags & ~std::uint64_t{0x400});
#endif
  EXPECT_EQ(after.rax, before.rax);
  EXPECT_EQ(after.rbp, before.rbp);
}

constexpr std::uint32_t k_handler = 0xFFFFFFFFu;  // the row asks for the guard's handler

struct Row {
  std::uint32_t code;
  const char* line;
  std::uint32_t fault;  // or k_handler
};

// Every row of the classification, in its order, and a few codes that no row names.
const Row k_rows[] = {
    {0x00000000u, "STATUS_WAIT_0\n", 21},
    {0x00000080u, "STATUS_ABANDONED_WAIT_0\n", 21},
    {0x000000C0u, "STATUS_USER_APC\n", 21},
    {0x00000102u, "STATUS_TIMEOUT\n", 21},
    {0x00000103u, "STATUS_PENDING\n", 21},
    {0x40000005u, "STATUS_SEGMENT_NOTIFICATION\n", 21},
    {0x80000001u, "STATUS_GUARD_PAGE_VIOLATION\n", 10},
    {0x80000002u, "STATUS_DATATYPE_MISALIGNMENT\n", 21},
    {0x80000003u, "STATUS_BREAKPOINT\n", 21},
    {0x80000004u, "STATUS_SINGLE_STEP\n", 21},
    {0xC0000006u, "STATUS_IN_PAGE_ERROR\n", 21},
    {0xC0000008u, "STATUS_INVALID_HANDLE\n", 21},
    {0xC0000017u, "STATUS_NO_MEMORY\n", 4},
    {0xC000001Du, "STATUS_ILLEGAL_INSTRUCTION\n", 21},
    {0xC0000025u, "STATUS_NONCONTINUABLE_EXCEPTION\n", k_handler},
    {0xC0000026u, "STATUS_INVALID_DISPOSITION\n", 21},
    {0xC000008Cu, "STATUS_ARRAY_BOUNDS_EXCEEDED\n", 21},
    {0xC000008Du, "STATUS_FLOAT_DENORMAL_OPERAND\n", 17},
    {0xC000008Eu, "STATUS_FLOAT_DIVIDE_BY_ZERO\n", 13},
    {0xC000008Fu, "STATUS_FLOAT_INEXACT_RESULT\n", 16},
    {0xC0000090u, "STATUS_FLOAT_INVALID_OPERATION\n", 17},
    {0xC0000091u, "STATUS_FLOAT_OVERFLOW\n", 15},
    {0xC0000092u, "STATUS_FLOAT_STACK_CHECK\n", 17},
    {0xC0000093u, "STATUS_FLOAT_UNDERFLOW\n", 14},
    {0xC0000094u, "STATUS_INTEGER_DIVIDE_BY_ZERO\n", 12},
    {0xC0000095u, "STATUS_INTEGER_OVERFLOW\n", 21},
    {0xC0000096u, "STATUS_PRIVILEGED_INSTRUCTION\n", 21},
    {0xC00000FDu, "STATUS_STACK_OVERFLOW\n", 5},
    {0xC000013Au, "STATUS_CONTROL_C_EXIT\n", 21},
    {0xC00002B4u, "STATUS_FLOAT_MULTIPLE_FAULTS\n", 17},
    {0xC00002B5u, "STATUS_FLOAT_MULTIPLE_TRAPS\n", 17},
    {0xE06D7363u, "msc:  Unhandled exception.\n", k_handler},
    {0x00000001u, "Unknown machine check.\n", 21},
    {0xC0000004u, "Unknown machine check.\n", 21},
    {0xE06D7364u, "Unknown machine check.\n", 21},
    {0xFFFFFFFFu, "Unknown machine check.\n", 21},
};

TEST(FaultFilter, ClassifiesEveryCodeAndPrintsTheDump) {
  for (const Row& row : k_rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.code);
    FakeStack stack;
    platform::ExceptionRecord r;
    r.code = row.code;
    r.flags = 1;
    r.address = static_cast<std::uintptr_t>(0x99999999abcdef01ull);  // 32 bits on x86
    r.parameter_count = 2;
    r.information[0] = static_cast<std::uintptr_t>(0x1234567800000001ull);
    r.information[1] = 0xfedcba98;
    platform::ContextRecord c = registers(stack);
    const platform::ContextRecord before = c;
    Filtered f = filter(r, c);
    EXPECT_EQ(f.out, dump_of(r, before) + row.line +
                         "ExceptionInformation[0] = 00000001\n"
                         "ExceptionInformation[1] = fedcba98\n");
    if (row.fault == k_handler) {
      EXPECT_EQ(f.answer, platform::k_exception_execute_handler);
      EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0) << "the context stays as it was";
    } else {
      EXPECT_EQ(f.answer, platform::k_exception_continue_execution);
      // Only an access violation names an address for the raise.
      expect_redirected(before, c, row.fault, 0);
    }
  }
}

TEST(FaultFilter, AccessViolationPrintsNothingAndClassifiesTheAddress) {
  // The lowest address above 4 GiB, where there is one (not on x86).
  constexpr std::uintptr_t k_above_4gib = sizeof(std::uintptr_t) > 4
                                              ? static_cast<std::uintptr_t>(std::uint64_t{1} << 32)
                                              : ~std::uintptr_t{0} - 1;
  const struct {
    std::uintptr_t address;
    std::uint32_t fault;
  } cases[] = {{0, 8},
               {1, 9},
               {0xFFFF, 9},
               {0x10000, 10},
               {0x7ffd1234, 10},
               {~std::uintptr_t{0}, 10},
               {k_above_4gib, 10}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.address);
    FakeStack stack;
    platform::ExceptionRecord r;
    r.code = platform::k_status_access_violation;
    r.parameter_count = 2;
    r.information[0] = 1;
    r.information[1] = k.address;
    platform::ContextRecord c = registers(stack);
    const platform::ContextRecord before = c;
    Filtered f = filter(r, c);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.answer, platform::k_exception_continue_execution);
    expect_redirected(before, c, k.fault, k.address);
  }
}

TEST(FaultFilter, InformationLinesFollowTheParameterCount) {
  FakeStack stack;
  platform::ExceptionRecord r;
  r.code = platform::k_status_integer_divide_by_zero;
  for (int i = 0; i < platform::k_exception_maximum_parameters; ++i)
    r.information[i] = 0x100u + static_cast<unsigned>(i);

  r.parameter_count = 0;
  platform::ContextRecord c = registers(stack);
  Filtered none = filter(r, c);
  EXPECT_TRUE(none.out.ends_with("STATUS_INTEGER_DIVIDE_BY_ZERO\n")) << none.out;

  r.parameter_count = 3;
  c = registers(stack);
  Filtered three = filter(r, c);
  EXPECT_TRUE(
      three.out.ends_with("STATUS_INTEGER_DIVIDE_BY_ZERO\n"
                          "ExceptionInformation[0] = 00000100\n"
                          "ExceptionInformation[1] = 00000101\n"
                          "ExceptionInformation[2] = 00000102\n"))
      << three.out;

  // A count beyond the record's 15 words prints as it stands but reads no further than the record.
  r.parameter_count = 40;
  c = registers(stack);
  Filtered many = filter(r, c);
  EXPECT_NE(many.out.find("NumberParameters = 00000028\n"), std::string::npos);
  EXPECT_TRUE(many.out.ends_with("ExceptionInformation[14] = 0000010e\n")) << many.out;
  EXPECT_EQ(many.out.find("ExceptionInformation[15]"), std::string::npos);
}

}  // namespace
