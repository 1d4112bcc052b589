// varno: the runtime's forms and number readers on the command line (tool.h, command_line.h).
#include <cstdio>

#include "platform/arguments.h"
#include "runtime/process/process.h"
#include "runtime/streams/streams.h"
#include "tools/varno/command_line.h"
#include "tools/varno/tool.h"

using namespace varno;

int main(int argc, char** argv, char** envp) {
  // The arguments as the user typed them (on Windows in UTF-8, as process_main sees them too).
  platform::command_line(&argc, &argv);
  // The command line is checked before any procedure of the language runs.
  static varno_tool::ParseResult parsed = varno_tool::parse_command_line(argc, argv);
  if (!parsed.ok) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return 2;
  }
  varno_tool::set_command(&parsed.command);
  // The results go out a buffer at a time (the root writes the last of them before it returns).
  buffer_console();
  process_main(argc, argv, envp, varno_tool::root);
}
