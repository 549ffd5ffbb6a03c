/*
 * Checks the making of UUID strings and the identifier that is kept in a file so that it stays the
 * same between calls. Each fixture test works in a temporary folder of its own and compares what
 * VendorIdentifierIn returns with the bytes in the file. The tests of bad or unusable storage also
 * read the captured log, since a new identifier is returned in those cases and only the log tells
 * that something went wrong.
 */
#include "Platform/UIKit/VendorIdentifier.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace
{
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, which then fails the caller's comparison.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class VendorIdentifierTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "corva-vendor-XXXXXX").string();
        // mkdtemp writes the unique name over the X's in place, which is why the pattern is a
        // mutable string and afterwards holds the folder's path.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
    }
    void TearDown() override
    {
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }
    std::string File() const { return m_Folder + "/VendorIdentifier"; }

    std::string m_Folder;
};

TEST(VendorIdentifier, UUIDsAreUpperCaseRandomVersion4)
{
    std::set<std::string> made;
    for (int i = 0; i < 64; ++i)
    {
        const std::string uuid = uikit::MakeUUIDString();
        ASSERT_TRUE(uikit::IsUUIDString(uuid)) << uuid;
        // The groups are 8-4-4-4-12 characters long, so index 14 starts the third group, where the
        // version digit is, and index 19 starts the fourth, whose first digit holds the variant.
        EXPECT_EQ('4', uuid[14]) << uuid;
        EXPECT_NE(std::string::npos, std::string("89AB").find(uuid[19])) << uuid;
        made.insert(uuid);
    }
    // The set drops duplicates, so 64 entries mean that no two were the same.
    EXPECT_EQ(64u, made.size());
    // Among the rejected texts are one of the right length without hyphens, one with a lower-case
    // group, one a digit too long and one with a plus sign for a hyphen.
    for (const char* text : {"", "0123456789ABCDEF0123456789ABCDEF0123", "01234567-89ab-4DEF-8123-456789ABCDEF",
                             "01234567-89AB-4DEF-8123-456789ABCDEF0", "01234567+89AB-4DEF-8123-456789ABCDEF"})
        EXPECT_FALSE(uikit::IsUUIDString(text)) << text;
    EXPECT_TRUE(uikit::IsUUIDString("01234567-89AB-4DEF-8123-456789ABCDEF"));
}

TEST_F(VendorIdentifierTest, MadeOnceThenReadBack)
{
    const std::string first = uikit::VendorIdentifierIn(m_Folder);
    ASSERT_TRUE(uikit::IsUUIDString(first)) << first;
    // The file holds the identifier and a newline; the value returned comes without the newline.
    EXPECT_EQ(first + "\n", ReadWhole(File()));
    EXPECT_EQ(first, uikit::VendorIdentifierIn(m_Folder));
    // Nothing else is left in the folder.
    size_t files = 0;
    // A temporary file left behind by the write would be counted here and fail the test.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_Folder))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(1u, files);
}

TEST_F(VendorIdentifierTest, AFileThatHoldsNoIdentifierIsReplaced)
{
    // The last text has the shape of a UUID but is in lower case, so it is replaced as well.
    for (const char* stored : {"", "not a uuid\n", "01234567-89ab-4def-8123-456789abcdef\n"})
    {
        SCOPED_TRACE(stored);
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before it is read. Opening it also wipes the identifier that the case before stored.
        std::ofstream(File(), std::ios::binary) << stored;
        // A new capture for each case, so the message found must come from this call.
        LogCapture log;
        const std::string identifier = uikit::VendorIdentifierIn(m_Folder);
        ASSERT_TRUE(uikit::IsUUIDString(identifier)) << identifier;
        EXPECT_NE(std::string::npos, log.Text().find("held no identifier")) << log.Text();
        EXPECT_EQ(identifier + "\n", ReadWhole(File()));
    }
}

TEST_F(VendorIdentifierTest, AnIdentifierThatCannotBeKeptIsStillGivenWithAWarning)
{
    // A "folder" that is a file: nothing can be stored in it, for root too.
    const std::string notAFolder = m_Folder + "/file";
    std::ofstream(notAFolder) << "x";
    LogCapture log;
    // The caller still gets a valid identifier, but one that cannot be read back later, which is
    // what the warning says.
    EXPECT_TRUE(uikit::IsUUIDString(uikit::VendorIdentifierIn(notAFolder)));
    EXPECT_NE(std::string::npos, log.Text().find("differ on the next run")) << log.Text();
    // A second capture, so that the text looked for must come from the call below.
    LogCapture none;
    EXPECT_TRUE(uikit::IsUUIDString(uikit::VendorIdentifierIn("")));
    EXPECT_NE(std::string::npos, none.Text().find("no Library folder")) << none.Text();
}
} // namespace
