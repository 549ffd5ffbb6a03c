#include "Classes/CorvaAppController.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Platform/UIKit/SystemLog.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"

#include <csignal>
#include <cstdio>

namespace
{
// Its address is what the registration line names.
const char s_RegisteredModulesMarker = 0;

// The engine's own image is added by the scripting runtime's start; the
// game's assembly, linked into the program, is added here so that the
// scenes' scripts find their classes.
void RegisterMonoModules()
{
    if (!AddGameScriptsImage())
        uikit::SystemLog("-> the game's scripts could not be registered\n");
}

// Where standard output is a terminal or a pipe the engine's console text
// goes to the system log instead.
int LogToSystemLog(int32_t, const char* format, va_list args)
{
    uikit::SystemLogV(format, args);
    return 1;
}
} // namespace

int CorvaMain(int argc, const char** argv)
{
    CorvaInitStartupTime();
    CorvaInstallUncaughtExceptionHandler();
    CorvaFillOSVersionFlags();
    std::fputs("\n", stdout);
    std::fflush(stdout);
    if (std::ftell(stdout) < 0)
        CorvaSetLogEntryHandler(&LogToSystemLog);
    CorvaInitRuntime(argc, argv);
    RegisterMonoModules();
    uikit::SystemLog("-> registered mono modules %p\n", static_cast<const void*>(&s_RegisteredModulesMarker));
    CorvaSetGyroscopeAndMotionEnabled(false);
    CorvaSetPreciseTouchEnabled(false);
    std::signal(SIGPIPE, SIG_IGN);
    InstallCorvaShellParts();
    return ApplicationMainWithDelegateClass(argc, argv, "CorvaAppController");
}
