// The player program end to end on the game's data: headless frames, a real
// window under Xvfb, and SIGINT.

#include "tests/TestSupport/RecordingEngineSeams.h"
#include "tests/TestSupport/TestPaths.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Runs the player program as a child process and judges it by its exit status and the text it
// prints. RunProgram forks, applies the environment settings and gathers both output streams until
// they close; the tests then search that text for expected lines. Bundle supplies the game's data
// on first use and keeps its path for later tests in the same process, and BundleSetting hands
// that path to the child. Tests that need the data first assert that the path is not empty.
struct ProgramRun
{
    // Stays -1 when the pipe cannot be made, a value no finished child can give: exit codes are 0
    // to 255 and signal deaths 128 plus the signal.
    int status = -1;
    std::string output;
};

// Runs the program with its output (both streams) read through a pipe and
// the given "NAME=value" settings ("NAME=" unsets). When interruptAfter is
// given, the signal (SIGINT unless told) goes to the program once that text
// has appeared.
ProgramRun RunProgram(const std::vector<std::string>& arguments, const char* interruptAfter = nullptr,
                      const std::vector<std::string>& environment = {}, int interruption = SIGINT)
{
    ProgramRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return run;
    const pid_t child = fork();
    if (child == 0)
    {
        // A shell's background job ignores interrupts, and the child would
        // inherit that: the interrupt case needs the default action back.
        signal(SIGINT, SIG_DFL);
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        for (const std::string& setting : environment)
        {
            const size_t equals = setting.find('=');
            const std::string name = setting.substr(0, equals);
            // A trailing equals sign means unset, not set to empty: in "WAYLAND_DISPLAY=" the sign
            // is at 15 and the size is 16, so the variable is removed.
            if (equals + 1 == setting.size())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), setting.c_str() + equals + 1, 1);
        }
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Searches PATH, so "xvfb-run" works as a bare name, and returns only on failure.
        execvp(argv[0], argv.data());
        // _exit skips the exit handlers and static destructors inherited from the parent. A plain
        // exit would run the bundle's destructor here and delete data the parent still uses.
        _exit(127);
    }
    // The parent's copy of the write end must go, or read would never report the end of the
    // output.
    close(pipeEnds[1]);
    char buffer[4096];
    bool interrupted = false;
    for (;;)
    {
        const ssize_t n = read(pipeEnds[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        run.output.append(buffer, size_t(n));
        // Searching all the text so far finds a marker split between two reads, such as "GL_VER"
        // then "SION". The flag keeps the signal to one.
        if (interruptAfter != nullptr && !interrupted && run.output.find(interruptAfter) != std::string::npos)
        {
            kill(child, interruption);
            interrupted = true;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    // Waiting comes after the output is drained, since a child blocked on a full pipe would never
    // exit.
    waitpid(child, &status, 0);
    // A child killed by SIGTERM (15) gives 143, so status 0 after a signal means that the program
    // ended by a normal exit.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The game's data, built once for the program's tests and removed at exit;
// under ctest, the run's shared build.
struct PlayerBundle
{
    std::string path;
    bool owned = false;
    // Only a bundle built by this process is deleted; the shared build has owned false and stays
    // for other users.
    ~PlayerBundle()
    {
        if (owned && !path.empty())
            std::filesystem::remove_all(path);
    }
};

const std::string& Bundle()
{
    // The lambda runs once per process, so a failed build is not retried and leaves the path empty
    // for every later caller.
    static const PlayerBundle s_Bundle = []
    {
        PlayerBundle bundle;
        if (!SharedBuildsFolder().empty())
        {
            bundle.path = SharedDataBundle(CORVA_DATABUILD_PROGRAM);
            return bundle;
        }
        bundle.owned = true;
        // The process id keeps test processes running at the same time out of each other's folder.
        const std::string path =
            (std::filesystem::temp_directory_path() / ("corva-player-" + std::to_string(getpid()))).string();
        std::filesystem::remove_all(path);
        if (BuildDataBundle(CORVA_DATABUILD_PROGRAM, path) == 0)
            bundle.path = path;
        else
            std::filesystem::remove_all(path);
        return bundle;
    }();
    return s_Bundle.path;
}

std::string BundleSetting()
{
    return "CORVA_BUNDLE_PATH=" + Bundle();
}

bool HaveProgram(const char* name)
{
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}
} // namespace

TEST(CorvaPlayer, HeadlessRunsTheGameForTheFramesAndQuits)
{
    ASSERT_FALSE(Bundle().empty()) << "corva-databuild failed";
    const ProgramRun run = RunProgram({CORVA_PLAYER_PROGRAM, "-headless", "-frames", "30"}, nullptr, {BundleSetting()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("UIKit: headless through SDL's offscreen video driver"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("GL_VERSION: OpenGL ES "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("-> applicationDidBecomeActive()"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("corva-player: 30 frames\n"), std::string::npos) << run.output;
}

TEST(CorvaPlayer, WithoutTheGamesDataTheStartFails)
{
    const ProgramRun run = RunProgram({CORVA_PLAYER_PROGRAM, "-headless", "-frames", "3"}, nullptr,
                                      {"CORVA_BUNDLE_PATH=/nonexistent-corva-bundle"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output.find("corva-player: 3 frames"), std::string::npos) << run.output;
}

TEST(CorvaPlayer, ADisplayThatCannotBeOpenedIsLoggedAndTheRunGoesOnHeadless)
{
    ASSERT_FALSE(Bundle().empty()) << "corva-databuild failed";
    // With Wayland unset and x11 forced, a desktop session on the machine cannot supply a display
    // in place of the unreachable one.
    const ProgramRun run = RunProgram({CORVA_PLAYER_PROGRAM, "-frames", "3"}, nullptr,
                                      {"DISPLAY=:4095", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11", BundleSetting()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("SDL_Init failed: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("; going on headless"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("UIKit: headless through SDL's offscreen video driver"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("corva-player: 3 frames\n"), std::string::npos) << run.output;
}

TEST(CorvaPlayer, AnInterruptEndsItWithStatusZero)
{
    ASSERT_FALSE(Bundle().empty()) << "corva-databuild failed";
    // Without -frames the run has no frame limit on its command line; the interrupt goes out once
    // GL_VERSION appears.
    const ProgramRun run = RunProgram({CORVA_PLAYER_PROGRAM, "-headless"}, "GL_VERSION", {BundleSetting()});
    EXPECT_EQ(run.status, 0) << run.output;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // Resumes past the whole match, so overlaps are not counted: "aa" occurs once in "aaa". The
    // part must not be empty, or the search would not advance.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Whichever way the run ends, the application's will-terminate step runs
// once: the end of a headless run, an interrupt and a termination signal.
TEST(CorvaPlayer, EveryWayOutRunsWillTerminateOnce)
{
    ASSERT_FALSE(Bundle().empty()) << "corva-databuild failed";
    const struct
    {
        const char* route;
        std::vector<std::string> arguments;
        // Null for the route that ends by itself; no signal is then sent and the 0 beside it goes
        // unused.
        const char* signalAfter;
        int signal;
    } routes[] = {
        {"the end of a headless run", {CORVA_PLAYER_PROGRAM, "-headless", "-frames", "20"}, nullptr, 0},
        {"an interrupt", {CORVA_PLAYER_PROGRAM, "-headless"}, "GL_VERSION", SIGINT},
        {"a termination signal", {CORVA_PLAYER_PROGRAM, "-headless"}, "GL_VERSION", SIGTERM},
    };
    for (const auto& route : routes)
    {
        SCOPED_TRACE(route.route);
        const ProgramRun run = RunProgram(route.arguments, route.signalAfter, {BundleSetting()}, route.signal);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Count(run.output, "-> applicationWillTerminate()"), 1u) << run.output;
    }
}

TEST(CorvaPlayer, RunsTheGameInARealWindowUnderXvfb)
{
    if (!HaveProgram("Xvfb") || !HaveProgram("xvfb-run"))
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(Bundle().empty()) << "corva-databuild failed";
    // The -a option picks a free display number, and -s passes the next argument to the Xvfb
    // server as its options.
    const ProgramRun run =
        RunProgram({"xvfb-run", "-a", "-s", "-screen 0 1280x800x24", CORVA_PLAYER_PROGRAM, "-frames", "30"}, nullptr,
                   {BundleSetting()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("UIKit: windowed through SDL's x11 video driver"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("corva-player: 30 frames\n"), std::string::npos) << run.output;
    EXPECT_EQ(Count(run.output, "-> applicationWillTerminate()"), 1u) << run.output;
}
