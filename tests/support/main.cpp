// The unit tests' main: the runtime's start, as process_main gives every program, then the tests.
#include <gtest/gtest.h>

#include "runtime/process/process.h"

using namespace varno;

int main(int argc, char** argv) {
  start_runtime();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
