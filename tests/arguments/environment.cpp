// The hexadecimal quote sequences are read by the integer reader, which consults the class
// tables that the module bodies fill at start-up.
#include <gtest/gtest.h>

#include "runtime/cells/character_map.h"

namespace {

class ClassTables : public ::testing::Environment {
 public:
  void SetUp() override {
    varno::character_map(0);
    varno_run::character_map(0);
  }
};

[[maybe_unused]] ::testing::Environment* const k_class_tables =
    ::testing::AddGlobalTestEnvironment(new ClassTables);

}  // namespace
