// The process's arguments on POSIX (platform/arguments.h): the bytes the system handed over.
#include "platform/arguments.h"

namespace varno::platform {

void command_line(int*, char***) {}

}  // namespace varno::platform
