#pragma once

// Runs the current test again in a fresh process of the same program, with
// extra command-line arguments, for state that only a process start gives
// (the memory manager before its set-up, the debug allocator).

#include "Runtime/Core/Utilities/CommandLine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_child
{
struct ChildResult
{
    int exitCode = -1;
    std::string output;
};

// True inside the child that RunCurrentTestInChild started.
inline bool InChild()
{
    return HasCommandLineArgument("testChild");
}

inline ChildResult RunCurrentTestInChild(const std::vector<std::string>& extraArguments, int timeoutSeconds = 60)
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::vector<std::string> arguments = {"/proc/self/exe", filter, "-testChild"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    ChildResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0)
    {
        close(pipeFds[0]);
        return result;
    }

    char buffer[4096];
    pollfd readable = {pipeFds[0], POLLIN, 0};
    for (;;)
    {
        const int ready = poll(&readable, 1, timeoutSeconds * 1000);
        if (ready == 0)
        {
            kill(pid, SIGKILL);
            result.output += "\n[child timed out]\n";
            break;
        }
        if (ready < 0 && errno == EINTR)
            continue;
        const ssize_t count = read(pipeFds[0], buffer, sizeof(buffer));
        if (count <= 0)
            break;
        result.output.append(buffer, static_cast<size_t>(count));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// In the parent: runs the test in a child with the arguments, expects it to
// pass, and returns true. In the child: returns false, so that the test
// body goes on with the real checks.
inline bool DelegateToChild(const std::vector<std::string>& extraArguments)
{
    if (InChild())
        return false;
    const ChildResult child = RunCurrentTestInChild(extraArguments);
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    return true;
}
} // namespace testing_child
