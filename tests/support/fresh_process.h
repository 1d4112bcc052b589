// Death tests that need a process no other test has touched yet.
#pragma once

#include <gtest/gtest.h>

// Makes the death tests that follow run in a fresh process: the test program runs itself again
// ("threadsafe" style). A cross-built target's tests run under a user-mode emulator, where a
// program cannot start itself again (the system does not know its format); ctest runs each of
// their cases in a process of its own, which is as fresh, and the death test forks.
inline void use_a_fresh_process_for_death_tests() {
#if !defined(VARNO_TESTS_UNDER_EMULATOR)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
}
