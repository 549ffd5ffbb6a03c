#include "Classes/CorvaAppController.h"
#include "Platform/UIKit/SystemLog.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"

#include <csignal>
#include <cstdio>

namespace
{
// Its address is what the registration line names.
const char s_RegisteredModulesMarker = 0;

// The managed modules are linked into the program: there is nothing to register.
void RegisterMonoModules() {}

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
