#pragma once

#include <string>

// Stores the process's arguments (not copied: they live as long as the
// process).
void SetupArgv(int argc, const char** argv);

// Some argument, the program name included, equals "-" + name, without
// regard to ASCII case.
bool HasCommandLineArgument(const char* name);

// The first value after the first argument "-" + name, or the empty string.
std::string GetFirstCommandLineValue(const char* name);
