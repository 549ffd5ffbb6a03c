#pragma once

// Runs a program of the build as a child process and collects what it
// prints.

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct ProgramRun
{
    int status = -1;
    std::string output;
};

// Runs the program with its output (both streams) read through a pipe and
// the given "NAME=value" settings ("NAME=" unsets). When interruptAfter is
// given, SIGINT goes to the program once that text has appeared.
inline ProgramRun RunProgram(const std::vector<std::string>& arguments, const char* interruptAfter = nullptr,
                             const std::vector<std::string>& environment = {})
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
            if (equals + 1 == setting.size())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), setting.c_str() + equals + 1, 1);
        }
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    char buffer[4096];
    bool interrupted = false;
    for (;;)
    {
        const ssize_t n = read(pipeEnds[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        run.output.append(buffer, size_t(n));
        if (interruptAfter != nullptr && !interrupted && run.output.find(interruptAfter) != std::string::npos)
        {
            kill(child, SIGINT);
            interrupted = true;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}
