#pragma once

#include "Runtime/Core/Containers/String.h"

#include <vector>

// The command line as the process received it (the vector is not copied).
// Reads "batchmode", "runTests", "runEditorTests", "automated" and
// "stackTraceLogType"; other options are asked for by name.
void SetupCommandLineArguments(int argc, const char** argv);
inline void SetupArgv(int argc, const char** argv)
{
    SetupCommandLineArguments(argc, argv);
}

// An argument equal to "-" + name, ignoring ASCII case (the program name counts too).
bool HasCommandLineArgument(const char* name);
// The values that follow the first "-" + name: arguments up to the first one
// that is empty or starts with "-" and a character other than a digit.
std::vector<core::string> GetCommandLineValues(const char* name);
core::string GetFirstCommandLineValue(const char* name);

bool IsBatchMode();
void SetIsBatchMode(bool batchMode);
bool IsTestRun();
bool IsInteractiveSession();
