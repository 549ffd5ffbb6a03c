// The data builds a ctest run shares between its programs: made once, by
// the first program that asks, while the others wait for it; a build that
// failed or was cut short is never read, and the next program makes it.
#include "tests/Game/Play/GamePlaySupport.h"
#include "tests/TestSupport/SharedBuilds.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace
{
using namespace gameplay;

// The run's folder of shared builds set to a folder of the test's own while
// it lives, the setting the program had put back after.
class SharedBuildsSetting
{
public:
    explicit SharedBuildsSetting(const fs::path& folder)
    {
        const char* before = std::getenv("CORVA_SHARED_BUILDS");
        m_Had = before != nullptr;
        if (m_Had)
            m_Before = before;
        if (folder.empty())
            unsetenv("CORVA_SHARED_BUILDS");
        else
            setenv("CORVA_SHARED_BUILDS", folder.c_str(), 1);
    }
    ~SharedBuildsSetting()
    {
        if (m_Had)
            setenv("CORVA_SHARED_BUILDS", m_Before.c_str(), 1);
        else
            unsetenv("CORVA_SHARED_BUILDS");
    }

private:
    bool m_Had = false;
    std::string m_Before;
};

std::string ReadSharedBuildFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct SharedBuildCase
{
    const char* what;
    // What the folder of shared builds holds before: nothing, what a cut
    // build left (the folder it was being made in) or a whole build.
    enum class Before
    {
        Nothing,
        CutBuild,
        WholeBuild,
    } before;
    bool buildSucceeds;
    bool expectBuilt;
    // The data the build's folder holds after ("" when there is none).
    const char* expectData;
};

TEST(SharedBuilds, ABuildIsMadeWhenNoWholeOneIsThereAndAFailedOneLeavesNothing)
{
    const SharedBuildCase cases[] = {
        {"nothing there", SharedBuildCase::Before::Nothing, true, true, "new"},
        {"a build cut short", SharedBuildCase::Before::CutBuild, true, true, "new"},
        {"a whole build", SharedBuildCase::Before::WholeBuild, true, false, "old"},
        {"a build that fails", SharedBuildCase::Before::Nothing, false, true, ""},
        {"a cut build made again and failing", SharedBuildCase::Before::CutBuild, false, true, ""},
    };
    for (const SharedBuildCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder shared;
        ASSERT_FALSE(shared.path.empty());
        const SharedBuildsSetting setting(shared.path);
        const fs::path cut = shared.path / "data.making-cut123";
        if (c.before != SharedBuildCase::Before::Nothing)
        {
            const fs::path before = c.before == SharedBuildCase::Before::WholeBuild ? shared.path / "data" : cut;
            fs::create_directories(before);
            std::ofstream(before / "file") << "old";
            std::ofstream(before / "left over") << "old";
        }
        int builds = 0;
        auto build = [&](const fs::path& folder)
        {
            ++builds;
            // It is given an empty folder.
            EXPECT_TRUE(fs::is_directory(folder));
            EXPECT_TRUE(fs::is_empty(folder));
            std::ofstream(folder / "file") << "new";
            return c.buildSucceeds;
        };
        const fs::path folder = SharedBuild("data", build);
        EXPECT_EQ(c.expectBuilt ? 1 : 0, builds);
        if (*c.expectData == '\0')
        {
            EXPECT_TRUE(folder.empty());
            EXPECT_FALSE(fs::exists(shared.path / "data"));
            // The next program that asks makes it.
            EXPECT_EQ(shared.path / "data", SharedBuild("data", [](const fs::path&) { return true; }));
        }
        else
        {
            ASSERT_EQ(shared.path / "data", folder);
            EXPECT_EQ(c.expectData, ReadSharedBuildFile(folder / "file"));
            EXPECT_EQ(!c.expectBuilt, fs::exists(folder / "left over"));
            // What a cut build left is never read nor written.
            if (c.before == SharedBuildCase::Before::CutBuild)
                EXPECT_EQ("old", ReadSharedBuildFile(cut / "file"));
            // Asked again, it is there.
            EXPECT_EQ(folder, SharedBuild("data",
                                          [&](const fs::path&)
                                          {
                                              ++builds;
                                              return true;
                                          }));
            EXPECT_EQ(c.expectBuilt ? 1 : 0, builds);
        }
    }

    // A run that shares no builds gets none and builds nothing here.
    const SharedBuildsSetting none{fs::path()};
    bool built = false;
    EXPECT_TRUE(SharedBuild("data", [&](const fs::path&) { return built = true; }).empty());
    EXPECT_FALSE(built);
}

// Whether some process waits for the lock on this file.
bool SomeoneWaitsOnLock(const fs::path& lockFile)
{
    struct stat info;
    if (stat(lockFile.c_str(), &info) != 0)
        return false;
    // /proc/locks: "1: FLOCK  ADVISORY  WRITE 123 00:2a:456 0 EOF", a
    // waiter's line starting "1: -> FLOCK ...".
    std::ostringstream inode;
    inode << ":" << info.st_ino << " ";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(inode.str()) != std::string::npos)
            return true;
    return false;
}

// Another program's build under way: a program that asks for it waits until
// it is whole and reads it, building nothing itself.
TEST(SharedBuilds, AProgramAskingWhileAnotherBuildsWaitsAndReadsThatBuild)
{
    TempFolder shared;
    ASSERT_FALSE(shared.path.empty());
    const SharedBuildsSetting setting(shared.path);
    const fs::path lockFile = shared.path / "data.lock";
    const int lock = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(0, flock(lock, LOCK_EX));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The parent's lock is not the child's to hold.
        close(lock);
        bool built = false;
        const fs::path folder = SharedBuild("data", [&](const fs::path&) { return built = true; });
        // 0: read the other's build; 1: built it itself; 2: got none.
        _exit(built ? 1 : folder == shared.path / "data" && ReadSharedBuildFile(folder / "file") == "other" ? 0 : 2);
    }
    // The build is made only once the child waits for it (a minute at most:
    // a child that never shows as waiting is a failure, not a hang).
    for (int polls = 0; !SomeoneWaitsOnLock(lockFile); ++polls)
    {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
        {
            ADD_FAILURE() << "the child did not wait for the build (status " << status << ")";
            close(lock);
            return;
        }
        if (polls == 60000)
        {
            ADD_FAILURE() << "the child was never seen waiting for the lock";
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            close(lock);
            return;
        }
        usleep(1000);
    }
    fs::create_directories(shared.path / "data.making-other");
    std::ofstream(shared.path / "data.making-other" / "file") << "other";
    fs::rename(shared.path / "data.making-other", shared.path / "data");
    flock(lock, LOCK_UN);
    close(lock);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1: the child built it itself; 2: it got no build";
}

// A stand-in for the data builder: a script that writes <argv 1>/file,
// notes each run in `runs` and exits with `status`.
fs::path WriteStandInBuilder(const fs::path& folder, int status)
{
    const fs::path program = folder / "builder";
    std::ofstream(program) << "#!/bin/sh\nmkdir -p \"$1\" && echo built > \"$1/file\" && echo run >> '"
                           << (folder / "runs").string() << "'\nexit " << status << "\n";
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

int StandInRuns(const fs::path& folder)
{
    std::ifstream runs(folder / "runs");
    int count = 0;
    for (std::string line; std::getline(runs, line);)
        ++count;
    return count;
}

struct DataBundleCase
{
    const char* what;
    bool shared;
    int builderStatus;
    int expectStatus;
    // Builder runs for the two bundles.
    int expectRuns;
};

// Each caller gets a Data folder of its own: in a run that shares builds a
// copy of one build, which it may change without changing the other
// callers' data; without the setting the builder runs for each.
TEST(SharedBuilds, EachBundleGetsItsOwnDataFromOneSharedBuild)
{
    const DataBundleCase cases[] = {
        {"shared", true, 0, 0, 1},
        {"not shared", false, 0, 0, 2},
        // A failed shared build is not copied and is made again by the next.
        {"shared, failing", true, 3, -1, 2},
        {"not shared, failing", false, 3, 3, 2},
    };
    for (const DataBundleCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        ASSERT_FALSE(folder.path.empty());
        const SharedBuildsSetting setting(c.shared ? folder.path / "shared" : fs::path());
        const fs::path builder = WriteStandInBuilder(folder.path, c.builderStatus);
        const fs::path first = folder.path / "first";
        const fs::path second = folder.path / "second";
        EXPECT_EQ(c.expectStatus, BuildOrCopyDataBundle(builder.c_str(), first.string()));
        if (c.expectStatus == 0)
            std::ofstream(first / "Data" / "file") << "changed";
        EXPECT_EQ(c.expectStatus, BuildOrCopyDataBundle(builder.c_str(), second.string()));
        EXPECT_EQ(c.expectRuns, StandInRuns(folder.path));
        if (c.expectStatus == 0)
        {
            EXPECT_EQ("changed", ReadSharedBuildFile(first / "Data" / "file"));
            EXPECT_EQ("built\n", ReadSharedBuildFile(second / "Data" / "file"));
        }
        if (c.shared)
            EXPECT_EQ(c.expectStatus == 0, fs::is_directory(folder.path / "shared" / "main-job-data"));
    }
}
} // namespace
