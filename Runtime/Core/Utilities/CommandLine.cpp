/*
 * Answers option queries by scanning the process's argument array again on each call.
 * SetupCommandLineArguments has to run first: until then the count is zero, so no option is found
 * and the session counts as interactive. The mode flags are computed there once, and batch mode
 * alone has a separate setter.
 */
#include "Runtime/Core/Utilities/CommandLine.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>

namespace
{
constinit int s_Argc = 0;
constinit const char** s_Argv = nullptr;
constinit bool s_BatchMode = false;
constinit bool s_TestRun = false;
constinit bool s_Automated = false;

// One dash is skipped before the comparison, so "--batchmode" does not match "batchmode".
bool MatchesOption(const char* argument, const char* name)
{
    return argument != nullptr && argument[0] == '-' && StrICmp(argument + 1, name) == 0;
}

bool IsValue(const char* argument)
{
    if (argument == nullptr || argument[0] == '\0')
        return false;
    if (argument[0] != '-')
        return true;
    // A lone "-" and a negative number such as "-5" are values, while "-.5" is taken for an
    // option.
    char next = argument[1];
    return next == '\0' || (next >= '0' && next <= '9');
}
} // namespace

void SetupCommandLineArguments(int argc, const char** argv)
{
    // Stored before the queries below, which scan these two variables.
    s_Argc = argc;
    s_Argv = argv;
    s_BatchMode = HasCommandLineArgument("batchmode");
    s_TestRun = HasCommandLineArgument("runTests") || HasCommandLineArgument("runEditorTests");
    s_Automated = HasCommandLineArgument("automated");

    if (HasCommandLineArgument("stackTraceLogType"))
    {
        core::string value = GetFirstCommandLineValue("stackTraceLogType");
        if (value == "None")
            SetStackTraceLogTypeForAll(kStackTraceLogNone);
        else if (value == "ScriptOnly")
            SetStackTraceLogTypeForAll(kStackTraceLogScriptOnly);
        else if (value == "Full")
            SetStackTraceLogTypeForAll(kStackTraceLogFull);
    }
}

bool HasCommandLineArgument(const char* name)
{
    for (int i = 0; i < s_Argc; ++i)
        if (MatchesOption(s_Argv[i], name))
            return true;
    return false;
}

std::vector<core::string> GetCommandLineValues(const char* name)
{
    std::vector<core::string> values;
    for (int i = 0; i < s_Argc; ++i)
    {
        if (!MatchesOption(s_Argv[i], name))
            continue;
        // For "-x 1 -2 -y 3", asking for "x" collects "1" and "-2" and stops at "-y".
        for (int j = i + 1; j < s_Argc && IsValue(s_Argv[j]); ++j)
            values.push_back(core::string(s_Argv[j]));
        // A later repeat of the option is ignored, even when the first one had no values.
        break;
    }
    return values;
}

core::string GetFirstCommandLineValue(const char* name)
{
    for (int i = 0; i < s_Argc; ++i)
    {
        if (!MatchesOption(s_Argv[i], name))
            continue;
        if (i + 1 < s_Argc && IsValue(s_Argv[i + 1]))
            return core::string(s_Argv[i + 1]);
        break;
    }
    return core::string();
}

bool IsBatchMode()
{
    return s_BatchMode;
}

void SetIsBatchMode(bool batchMode)
{
    s_BatchMode = batchMode;
}

bool IsTestRun()
{
    return s_TestRun;
}

bool IsInteractiveSession()
{
    return !(s_BatchMode || s_Automated || s_TestRun);
}
