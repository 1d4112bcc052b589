// The processor's state that the runtime sets itself (platform/processor.h): on x86 and x86-64 the
// x87 control word is loaded as given and governs the x87 unit's arithmetic (on Windows x86 too,
// whose doubles go through SSE2), and clear_fault_state clears the x87 exception flags.
#include "platform/processor.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace varno;

namespace {

#if defined(__x86_64__) || defined(__i386__)
std::uint16_t control_word() {
  std::uint16_t control = 0;
  asm volatile("fnstcw %0" : "=m"(control));
  return control;
}

std::uint16_t status_word() {
  std::uint16_t status = 0;
  asm volatile("fnstsw %0" : "=m"(status));
  return status;
}

// 1/3 by the x87 unit, kept in its register format until the end.
long double third() {
  long double q;
  asm volatile("fld1\n\tfld1\n\tfadd %%st(0), %%st(0)\n\tfadd %%st(1), %%st(0)\n\tfdivrp"
               : "=t"(q));
  return q;
}

TEST(Processor, TheX87ControlWordIsLoadedAndGovernsTheX87Unit) {
  const std::uint16_t before = control_word();
  constexpr std::uint16_t k_extended = 0x037F;  // 64-bit significands, every exception masked
  constexpr std::uint16_t k_single = 0x007F;    // 24-bit significands
  platform::set_float_control(k_extended);
  EXPECT_EQ(control_word(), k_extended);
  const long double extended = third();
  platform::set_float_control(k_single);
  EXPECT_EQ(control_word(), k_single);
  const long double single = third();
  platform::set_float_control(before);
  EXPECT_EQ(single, static_cast<long double>(1.0f / 3.0f)) << "rounded to a float's 24 bits";
  EXPECT_NE(extended, single);
}

TEST(Processor, ClearingTheFaultStateClearsTheX87Flags) {
  const std::uint16_t before = control_word();
  platform::set_float_control(0x037F);
  volatile long double zero = 0.0L;
  volatile long double q = 1.0L / zero;  // masked: sets the zero-divide flag (bit 2)
  (void)q;
  EXPECT_NE(status_word() & 0x3F, 0);
  platform::clear_fault_state();
  EXPECT_EQ(status_word() & 0x3F, 0);
  platform::set_float_control(before);
}
#endif

}  // namespace
