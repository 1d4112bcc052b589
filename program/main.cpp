#include "program/zeltra.h"
#include "support/process.h"

int main(int argc, char** argv, char** envp) { process_main(argc, argv, envp, root); }
