// How the guard reads a signal's saved context: the kind of a faulting memory access, from what
// the processor saved with the signal.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/posix/machine.h"

#if defined(__aarch64__)
#include <asm/sigcontext.h>
#endif

using namespace varno;

namespace {

#if defined(__aarch64__)
// A context whose saved records hold only the fault's syndrome (ESR), as the kernel saves it with
// a memory fault; qemu-user saves none, so the guard's own tests never see one.
ucontext_t with_syndrome(std::uint64_t esr) {
  ucontext_t uc{};
  esr_context record{};
  record.head.magic = ESR_MAGIC;
  record.head.size = sizeof record;
  record.esr = esr;
  std::memcpy(uc.uc_mcontext.__reserved, &record, sizeof record);
  return uc;  // the zeroed header after it ends the records
}

constexpr std::uint64_t k_data_abort_lower = std::uint64_t{0x24} << 26;
constexpr std::uint64_t k_instruction_abort_lower = std::uint64_t{0x20} << 26;
constexpr std::uint64_t k_breakpoint_class = std::uint64_t{0x3C} << 26;
constexpr std::uint64_t k_write = std::uint64_t{1} << 6;

TEST(MachineContext, AccessKindFromTheFaultSyndrome) {
  EXPECT_EQ(platform::machine::access_kind(with_syndrome(k_data_abort_lower)), 0u);
  EXPECT_EQ(platform::machine::access_kind(with_syndrome(k_data_abort_lower | k_write)), 1u);
  EXPECT_EQ(platform::machine::access_kind(with_syndrome(k_instruction_abort_lower)), 8u);
  // A syndrome of another class, or none at all, does not tell.
  EXPECT_EQ(platform::machine::access_kind(with_syndrome(k_breakpoint_class)),
            platform::machine::k_access_unknown);
  ucontext_t none{};
  EXPECT_EQ(platform::machine::access_kind(none), platform::machine::k_access_unknown);
}

TEST(MachineContext, ABreakpointNamesItsOwnInstruction) {
  EXPECT_EQ(platform::machine::breakpoint_address(0x401000), 0x401000u);
}
#else
ucontext_t with_error_code(std::uint64_t error) {
  ucontext_t uc{};
  uc.uc_mcontext.gregs[REG_ERR] = static_cast<greg_t>(error);
  return uc;
}

TEST(MachineContext, AccessKindFromThePageFaultErrorCode) {
  EXPECT_EQ(platform::machine::access_kind(with_error_code(0x4)), 0u);   // a user-mode read
  EXPECT_EQ(platform::machine::access_kind(with_error_code(0x6)), 1u);   // a write
  EXPECT_EQ(platform::machine::access_kind(with_error_code(0x14)), 8u);  // an instruction fetch
}

TEST(MachineContext, ABreakpointNamesTheTrapBeforeTheReportedInstruction) {
  EXPECT_EQ(platform::machine::breakpoint_address(0x401001), 0x401000u);
}
#endif

}  // namespace
