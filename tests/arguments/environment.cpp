// The hexadecimal quote sequences are read by the integer reader, which consults the class
// tables that the module bodies fill at start-up.
#include "tests/support/class_tables.h"

using namespace varno;
