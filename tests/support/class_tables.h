// Include in one source of a test binary whose code reads the character class tables (the number
// readers and what calls them): the tables are filled before the first test, as the module bodies
// fill them at start-up.
#pragma once

#include <gtest/gtest.h>

#include "runtime/cells/character_map.h"

class ClassTablesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    varno::character_map(0);
    varno_run::character_map(0);
  }
};

inline ::testing::Environment* const k_class_tables_environment =
    ::testing::AddGlobalTestEnvironment(new ClassTablesEnvironment);
