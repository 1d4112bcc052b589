// The integer readers the forms call consult the class tables, which the module bodies fill.
#include "tests/support/class_tables.h"

using namespace varno;
