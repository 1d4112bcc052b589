// The readers consult the class tables, which the module bodies fill at start-up.
#include "tests/support/class_tables.h"

using namespace varno;
