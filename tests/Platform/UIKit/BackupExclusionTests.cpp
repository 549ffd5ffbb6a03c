#include "Platform/UIKit/BackupExclusion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/xattr.h>

namespace
{
const char* kAttribute = "user.com.apple.MobileBackup";

bool HasAttribute(const std::string& path)
{
    unsigned char value = 0;
    return getxattr(path.c_str(), kAttribute, &value, 1) == 1 && value == 1;
}

class BackupExclusionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-backup-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
        m_File = m_Folder + "/file";
        std::ofstream(m_File) << "x";
        // Whether this file system keeps user attributes at all.
        const unsigned char probe = 1;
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

TEST_F(BackupExclusionTest, SetsAndRemovesTheAttribute)
{
    struct Case
    {
        uint32_t mask;
        uint32_t value;
        bool acts;
        bool excludedAfter;
    } cases[] = {
        {8, 8, true, true},  {8, 0, true, false},  {1, 1, true, true},   {1, 0, false, true},    {9, 1, true, true},
        {9, 0, true, false}, {2, 2, false, false}, {0, 8, false, false}, {8 | 4, 8, true, true}, {8, 0, true, false},
    };
    for (const Case& c : cases)
    {
        const bool answer = SetFileFlagsIOS(m_File.c_str(), c.mask, c.value);
        if (!c.acts || m_Supported)
        {
            EXPECT_TRUE(answer) << c.mask << "/" << c.value;
            if (m_Supported)
            {
                EXPECT_EQ(c.excludedAfter, HasAttribute(m_File)) << c.mask << "/" << c.value;
            }
        }
        else
        {
            EXPECT_FALSE(answer) << c.mask << "/" << c.value;
        }
    }
}

TEST_F(BackupExclusionTest, RemovingAnAbsentAttributeSucceeds)
{
    if (!m_Supported)
        GTEST_SKIP() << "no user attributes here";
    EXPECT_TRUE(SetFileFlagsIOS(m_File.c_str(), 8, 0));
    EXPECT_FALSE(HasAttribute(m_File));
}

TEST_F(BackupExclusionTest, MissingFileFails)
{
    const std::string missing = m_Folder + "/missing";
    EXPECT_FALSE(SetFileFlagsIOS(missing.c_str(), 8, 8));
    EXPECT_FALSE(SetFileFlagsIOS(missing.c_str(), 8, 0));
    EXPECT_TRUE(SetFileFlagsIOS(missing.c_str(), 2, 2));
    EXPECT_FALSE(SetFileFlagsIOS(nullptr, 8, 8));
}

TEST_F(BackupExclusionTest, FileSystemWithoutUserAttributesAnswersFalse)
{
    const char* procFile = "/proc/self/stat";
    if (!std::filesystem::exists(procFile))
        GTEST_SKIP() << "no /proc";
    EXPECT_FALSE(SetFileFlagsIOS(procFile, 8, 8));
    EXPECT_FALSE(SetFileFlagsIOS(procFile, 8, 0));
}
