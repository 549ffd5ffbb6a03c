#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

// The test programs run in the engine's normal state: the main thread is
// recorded and the memory manager started before the first test, as the
// player's first start-up step does, so labels route to their allocators and
// the main thread has its stack allocator. The manager is not stopped at the
// end: GoogleTest's static objects still free their blocks after main
// returns, and the allocators that handed them out must still own them then.
// A test that has to see the manager before set-up re-runs its own test in a
// child process with the argument -memoryManagerStopped (see
// tests/Runtime/Core/Memory/ChildProcess.h).
//
// Out-of-memory paths are part of what the tests check: under the address
// and thread sanitizers a huge request must give null, as the platform heap
// does, instead of ending the process. Locals are checked for use after
// their function returned as well.
//
// The runtime's watch over __tls_get_addr stays off: GCC 12's takes a dynamic
// TLS block (Mesa's drivers have them, one per GL thread) that lands 16 bytes
// past a page for an old glibc's block header, reads the heap chunk's header
// there as its range, and the leak checker's tracer then faults scanning it
// at exit ("Tracer caught signal 11"), now and then, after every case passed.
// Those blocks come from malloc and stay reachable through the thread's
// vector of them, so the leak check still sees what they point to.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0";
}

extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace
{
// ctest runs a group of cases in one process, so a process that dies names
// the case it died in, and a case that runs past its limit is stopped and
// named (CORVA_TEST_CASE_TIMEOUT, in seconds, set by the ctest
// registration). The texts are made when the case starts: the handlers
// only write them.
char s_CrashedText[640];
char s_TimeoutText[700];
unsigned s_CaseTimeoutSeconds = 0;

void WriteToStderr(const char* text)
{
    size_t left = strlen(text);
    while (left > 0)
    {
        const ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

void ReportDeathInRunningCase()
{
    if (s_CrashedText[0] != '\0')
        WriteToStderr(s_CrashedText);
}

void OnFatalSignal(int signal)
{
    ReportDeathInRunningCase();
    // The handler was reset on entry: the signal now ends the process as it
    // would have without it.
    raise(signal);
}

void OnCaseTimeout(int)
{
    WriteToStderr(s_TimeoutText);
    _exit(EXIT_FAILURE);
}

class RunningCaseRecorder final : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo& info) override
    {
        snprintf(s_CrashedText, sizeof(s_CrashedText), "\n[  CRASHED ] %s.%s\n", info.test_suite_name(), info.name());
        if (s_CaseTimeoutSeconds == 0)
            return;
        snprintf(s_TimeoutText, sizeof(s_TimeoutText), "\n[  TIMEOUT ] %s.%s ran longer than %u s\n",
                 info.test_suite_name(), info.name(), s_CaseTimeoutSeconds);
        alarm(s_CaseTimeoutSeconds);
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        if (s_CaseTimeoutSeconds != 0)
            alarm(0);
        s_CrashedText[0] = '\0';
    }
};

void InstallCrashReports()
{
#if defined(__SANITIZE_ADDRESS__)
    // g++ links UBSan's runtime into the program and AddressSanitizer's as a
    // library: each keeps its own death callback.
    __asan_set_death_callback(&ReportDeathInRunningCase);
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    __sanitizer_set_death_callback(&ReportDeathInRunningCase);
#endif
    // Signals a sanitizer handles already end in its report and the callback;
    // the others (abort() from a failed assertion, traps) get a handler.
    for (const int fatal : {SIGABRT, SIGILL, SIGSEGV, SIGBUS, SIGFPE})
    {
        struct sigaction current = {};
        if (sigaction(fatal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            continue;
        struct sigaction action = {};
        action.sa_handler = &OnFatalSignal;
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(fatal, &action, nullptr);
    }

    if (const char* limit = std::getenv("CORVA_TEST_CASE_TIMEOUT"))
    {
        s_CaseTimeoutSeconds = static_cast<unsigned>(strtoul(limit, nullptr, 10));
        if (s_CaseTimeoutSeconds != 0)
            signal(SIGALRM, &OnCaseTimeout);
    }
    testing::UnitTest::GetInstance()->listeners().Append(new RunningCaseRecorder);
}
} // namespace

// Preferences that engine code saves during a test program (the session
// tracker's at every start and stop of the player) go to a config folder of
// this run, never the user's. Child processes inherit it.
static void UsePrivateConfigFolder()
{
    if (std::getenv("CORVA_TEST_CONFIG_HOME") != nullptr)
        return;
    static std::string folder;
    const char* temp = std::getenv("TMPDIR");
    folder = std::string(temp != nullptr && *temp != 0 ? temp : "/tmp") + "/corva-test-config-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr)
        return;
    setenv("CORVA_TEST_CONFIG_HOME", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
}

int main(int argc, char** argv)
{
    UsePrivateConfigFolder();
    // Videos' audio plays through SDL2: never on the machine's own device.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::InitGoogleTest(&argc, argv);
    InstallCrashReports();
    // Death tests fork a fresh process that re-runs the test from the start,
    // which keeps the engine's process-wide state sound in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetupArgv(argc, const_cast<const char**>(argv));
    SetCurrentThreadAsMainThread();
    if (!HasCommandLineArgument("memoryManagerStopped"))
        StartMemoryManager();
    // As the player's start-up does first: the names that static
    // initialisers queued get their identifiers.
    InitializeShaderPropertyNames();
    return RUN_ALL_TESTS();
}
