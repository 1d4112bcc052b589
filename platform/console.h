// The console: the standard handles of the process, and broken pipes.
#pragma once

#include "platform/files.h"

FileHandle standard_input();
FileHandle standard_output();
FileHandle standard_error();

// Makes a write to a closed pipe fail (FileError::broken_pipe) instead of ending the process.
void ignore_broken_pipe();
