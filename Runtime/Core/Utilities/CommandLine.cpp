#include "Runtime/Core/Utilities/CommandLine.h"

#include <strings.h>

namespace
{
int s_Argc = 0;
const char** s_Argv = nullptr;

bool IsOption(const char* argument, const char* name)
{
    return argument[0] == '-' && strcasecmp(argument + 1, name) == 0;
}

// An argument is a value unless it is empty or "-" followed by something
// other than a digit (so "-", "-5" and "-0.5" are values).
bool IsValue(const char* argument)
{
    if (argument[0] == '\0')
        return false;
    if (argument[0] != '-')
        return true;
    return argument[1] == '\0' || (argument[1] >= '0' && argument[1] <= '9');
}

int FindOption(const char* name)
{
    for (int i = 0; i < s_Argc; ++i)
    {
        if (s_Argv[i] != nullptr && IsOption(s_Argv[i], name))
            return i;
    }
    return -1;
}
} // namespace

void SetupArgv(int argc, const char** argv)
{
    s_Argc = argc;
    s_Argv = argv;
}

bool HasCommandLineArgument(const char* name)
{
    return FindOption(name) >= 0;
}

std::string GetFirstCommandLineValue(const char* name)
{
    const int option = FindOption(name);
    if (option < 0 || option + 1 >= s_Argc || s_Argv[option + 1] == nullptr || !IsValue(s_Argv[option + 1]))
        return std::string();
    return std::string(s_Argv[option + 1]);
}
