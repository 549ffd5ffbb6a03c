#pragma once

// Runs one of the build's programs as a process of its own, for tests of
// the main job and the data builder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

struct ProgramRun
{
    // The exit status, or -1 when the program did not exit normally.
    int status = -1;
    std::string output;
    // Standard error when it went to a file of its own.
    std::string errors;
};

// Runs the program with its standard output in a pipe, and standard error
// in the same pipe or, when errorFile is given, in that file; a program
// still running after the time-out is killed and fails the test.
inline ProgramRun RunProgram(const std::vector<std::string>& command, const std::string& errorFile = std::string(),
                             std::chrono::minutes timeOut = std::chrono::minutes(1))
{
    ProgramRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
    {
        ADD_FAILURE() << "no pipe";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (errorFile.empty())
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0)
    {
        close(pipeEnds[0]);
        ADD_FAILURE() << "cannot start " << command[0];
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeOut;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{pipeEnds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, int(left.count())) == 0)
        {
            kill(pid, SIGKILL);
            ADD_FAILURE() << command[0] << " did not finish in time";
            break;
        }
        char buffer[4096];
        const ssize_t count = read(pipeEnds[0], buffer, sizeof(buffer));
        if (count <= 0)
            break;
        run.output.append(buffer, size_t(count));
    }
    close(pipeEnds[0]);
    int waitStatus = 0;
    if (waitpid(pid, &waitStatus, 0) == pid && WIFEXITED(waitStatus))
        run.status = WEXITSTATUS(waitStatus);
    if (!errorFile.empty())
    {
        std::ifstream file(errorFile, std::ios::binary);
        run.errors.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return run;
}
