/*
 * Exercises SetExcludedFromBackup() on real files and reads the extended attribute back to see the
 * effect. The fixture gives each test its own folder with one file and probes whether user
 * attributes work there, so the test that depends on them can skip itself.
 */
#include "Platform/UIKit/BackupExclusion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/xattr.h>

namespace
{
using uikit::BackupExclusionResult;
using uikit::SetExcludedFromBackup;

const char* kAttribute = "user.com.apple.MobileBackup";

// The attribute's one byte, or -1 without it.
int AttributeValue(const std::string& path)
{
    // Room for two bytes shows up a longer value: getxattr() then returns 2 or fails, and either
    // way the result is -1.
    unsigned char value[2] = {};
    return getxattr(path.c_str(), kAttribute, value, sizeof(value)) == 1 ? value[0] : -1;
}

class BackupExclusionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-backup-XXXXXX").string();
        // mkdtemp() replaces the X's in place, so it needs the writable buffer; afterwards the
        // pattern holds the real folder name.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
        m_File = m_Folder + "/file";
        std::ofstream(m_File) << "x";
        // Whether this file system keeps user attributes at all.
        const unsigned char probe = 1;
        // The probe uses another attribute name, so the file still starts without the one under
        // test.
        m_Supported = setxattr(m_File.c_str(), "user.corva-probe", &probe, 1, 0) == 0;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    std::string m_Folder;
    std::string m_File;
    bool m_Supported = false;
};
} // namespace

TEST_F(BackupExclusionTest, SetsTheOneByteAndRemovesIt)
{
    if (!m_Supported)
        GTEST_SKIP() << "no user attributes here";
    EXPECT_EQ(BackupExclusionResult::kDone, SetExcludedFromBackup(m_File.c_str(), true));
    // Setting it again is also kDone; only a second removal is told apart, as kNothingToRemove.
    EXPECT_EQ(BackupExclusionResult::kDone, SetExcludedFromBackup(m_File.c_str(), true));
    EXPECT_EQ(1, AttributeValue(m_File));
    EXPECT_EQ(BackupExclusionResult::kDone, SetExcludedFromBackup(m_File.c_str(), false));
    EXPECT_EQ(-1, AttributeValue(m_File));
    EXPECT_EQ(BackupExclusionResult::kNothingToRemove, SetExcludedFromBackup(m_File.c_str(), false));
}

TEST_F(BackupExclusionTest, MissingFileFails)
{
    const std::string missing = m_Folder + "/missing";
    EXPECT_EQ(BackupExclusionResult::kFailed, SetExcludedFromBackup(missing.c_str(), true));
    EXPECT_EQ(BackupExclusionResult::kFailed, SetExcludedFromBackup(missing.c_str(), false));
    EXPECT_EQ(BackupExclusionResult::kFailed, SetExcludedFromBackup(nullptr, true));
}

TEST_F(BackupExclusionTest, FileSystemWithoutUserAttributesFails)
{
    const char* procFile = "/proc/self/stat";
    if (!std::filesystem::exists(procFile))
        GTEST_SKIP() << "no /proc";
    EXPECT_EQ(BackupExclusionResult::kFailed, SetExcludedFromBackup(procFile, true));
    // Even a removal must be kFailed here: "not supported" may not be taken for "nothing to
    // remove".
    EXPECT_EQ(BackupExclusionResult::kFailed, SetExcludedFromBackup(procFile, false));
}
