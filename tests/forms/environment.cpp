// The integer readers the forms call consult the class tables, which the module bodies fill.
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
