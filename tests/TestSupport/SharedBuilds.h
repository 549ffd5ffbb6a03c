#pragma once

// Data builds that the test programs of one ctest run read and never change
// (the game's data, the main job's data): ctest names a folder in
// CORVA_SHARED_BUILDS, emptied at the start of every run, and each build is
// made there once, by the first program that asks for it, while the others
// wait on its lock; they all read it then. A program run without the
// setting builds its own, as the callers did before.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

extern char** environ;

// The run's folder of shared builds, or an empty path when it shares none.
inline std::filesystem::path SharedBuildsFolder()
{
    const char* folder = std::getenv("CORVA_SHARED_BUILDS");
    return folder != nullptr && *folder != '\0' ? std::filesystem::path(folder) : std::filesystem::path();
}

// The folder of the shared build named `name` (a plain file name): made by
// `build` into an empty folder when no program of the run made it yet (true
// when it succeeded). An empty path when there are no shared builds or this
// build failed. Each build is made in a folder of its own and renamed into
// place once whole, so that a failed or cut build is never read, and the
// next program that asks tries again and reports its own failure; a data
// builder that outlives a program killed mid-build writes only into that
// program's folder.
inline std::filesystem::path SharedBuild(const std::string& name,
                                         const std::function<bool(const std::filesystem::path&)>& build)
{
    namespace fs = std::filesystem;
    const fs::path shared = SharedBuildsFolder();
    if (shared.empty())
        return fs::path();
    std::error_code error;
    fs::create_directories(shared, error);
    const fs::path lockFile = shared / (name + ".lock");
    const int lock = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0)
    {
        ADD_FAILURE() << "cannot open " << lockFile << ": " << std::strerror(errno);
        return fs::path();
    }
    int locked;
    while ((locked = flock(lock, LOCK_EX)) != 0 && errno == EINTR)
    {
    }
    if (locked != 0)
    {
        ADD_FAILURE() << "cannot lock " << lockFile << ": " << std::strerror(errno);
        close(lock);
        return fs::path();
    }
    const fs::path folder = shared / name;
    fs::path result;
    if (fs::is_directory(folder, error))
        result = folder;
    else
    {
        std::string making = (shared / (name + ".making-XXXXXX")).string();
        if (mkdtemp(making.data()) == nullptr)
            ADD_FAILURE() << "cannot make a folder in " << shared << ": " << std::strerror(errno);
        else if (!build(making))
            fs::remove_all(making, error);
        else if (rename(making.c_str(), folder.c_str()) != 0)
        {
            ADD_FAILURE() << "cannot rename " << making << " to " << folder << ": " << std::strerror(errno);
            fs::remove_all(making, error);
        }
        else
            result = folder;
    }
    flock(lock, LOCK_UN);
    close(lock);
    return result;
}

// Writes the game's data with corva-databuild into bundle + "/Data"; the
// data builder's exit status (-1 when it did not run to its end).
inline int BuildDataBundle(const char* dataBuildProgram, const std::string& bundle)
{
    const std::string data = bundle + "/Data";
    char* const argv[] = {const_cast<char*>(dataBuildProgram), const_cast<char*>(data.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, dataBuildProgram, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The main job's data as BuildDataBundle writes it, built once for the
// programs of a ctest run (SharedBuild above); an empty path when it did not
// build. Only for runs that share builds (SharedBuildsFolder()).
inline std::string SharedDataBundle(const char* dataBuildProgram)
{
    return SharedBuild("main-job-data", [dataBuildProgram](const std::filesystem::path& folder)
                       { return BuildDataBundle(dataBuildProgram, folder.string()) == 0; })
        .string();
}

// Writes the main job's data into bundle + "/Data" as BuildDataBundle does;
// in a run that shares builds, as a copy of the run's one build, which the
// caller may change. The data builder's exit status; -1 also when the shared
// build failed or could not be copied.
inline int BuildOrCopyDataBundle(const char* dataBuildProgram, const std::string& bundle)
{
    namespace fs = std::filesystem;
    if (SharedBuildsFolder().empty())
        return BuildDataBundle(dataBuildProgram, bundle);
    const std::string shared = SharedDataBundle(dataBuildProgram);
    if (shared.empty())
        return -1;
    std::error_code error;
    fs::create_directories(bundle, error);
    fs::copy(fs::path(shared) / "Data", fs::path(bundle) / "Data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error)
    {
        ADD_FAILURE() << "cannot copy " << shared << "/Data into " << bundle << ": " << error.message();
        return -1;
    }
    return 0;
}
