#pragma once

#include "Runtime/Core/Utilities/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Puts the test program's own arguments back as the engine's command line, so
// that a test which set one of its own leaves no pointers into its frame.
inline void RestoreProgramCommandLine()
{
    static const std::vector<std::string> s_ProgramArguments = testing::internal::GetArgvs();
    static std::vector<const char*> s_ProgramPointers;
    s_ProgramPointers.clear();
    for (const std::string& argument : s_ProgramArguments)
        s_ProgramPointers.push_back(argument.c_str());
    SetupCommandLineArguments(int(s_ProgramPointers.size()), s_ProgramPointers.data());
}
