/*
 * Checks how the bundle path and the per-user folders are worked out. The first two tests pass
 * setting, executable, XDG value and home as arguments, so they need no change to the environment.
 * The last one compares the process-wide getters with the same rules, fed from the real executable
 * link and environment.
 */
#include "Platform/UIKit/AppFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(AppFolders, BundleIsTheSettingOrTheExecutablesFolder)
{
    // A set, non-empty setting wins. Otherwise the executable's last slash decides: "/player"
    // gives the root "/", while "player" has no folder and gives "".
    struct Case
    {
        const char* setting;
        const char* executable;
        const char* expected;
    } cases[] = {
        {"/opt/corva", "/usr/bin/player", "/opt/corva"},
        {"", "/usr/bin/player", "/usr/bin"},
        {nullptr, "/usr/bin/player", "/usr/bin"},
        {nullptr, "/player", "/"},
        {nullptr, "player", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, BundlePathFrom(c.setting, c.executable));
}

TEST(AppFolders, UserFoldersFollowTheXdgRules)
{
    struct Case
    {
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/data", "/home/u", "/data"},
        {"relative/data", "/home/u", "/home/u/.local/share"},
        {"", "/home/u/", "/home/u/.local/share"},
        {nullptr, "/home/u", "/home/u/.local/share"},
        {nullptr, "", ""},
        {nullptr, nullptr, ""},
    };
    // A relative XDG value falls back to the home folder, and the trailing slash of "/home/u/" is
    // not doubled.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, UserFolderFrom(c.xdg, c.home, ".local/share"));
}

TEST(AppFolders, FoldersAreFoundOnceAndExist)
{
    char executable[4096] = {};
    // readlink() writes no terminator; the zeroed array and the size less one guarantee it.
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof(executable) - 1), 0);
    const char* setting = std::getenv("CORVA_BUNDLE_PATH");
    EXPECT_EQ(BundlePathFrom(setting, executable), GetBundlePath());
    EXPECT_EQ(GetBundlePath(), GetBundlePath());

    for (const char* folder : {GetLibraryFolder(), GetCachesFolder()})
    {
        // An empty string means that no folder could be had, so there is nothing to check.
        if (folder[0] == '\0')
            continue;
        EXPECT_EQ("corva3d", std::filesystem::path(folder).filename().string());
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    }
    // Both sides are plain pointers, so this compares addresses: the second call must return the
    // same buffer, not an equal string.
    EXPECT_EQ(GetLibraryFolder(), GetLibraryFolder());
}
