/*
 * Checks the device answers given as C strings, numbers and tables, and the backup mark kept as a
 * file attribute. Many answers are found once and then kept for the whole run, so the tests
 * compare pointers to see that a second call gives the same copy. Answers that depend on the
 * environment or the bundle are checked in child processes, which start with nothing kept. The
 * attribute tests work on a file in a temporary folder and read the attribute with system calls,
 * so they do not rely on the functions under test.
 */
#include "Runtime/Platform/iOS/CorvaDeviceInfo.h"

#include "Platform/UIKit/AppFolders.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/DocumentsFolder.h"
#include "Platform/UIKit/SystemInfo.h"
#include "Platform/UIKit/VendorIdentifier.h"
#include "tests/Runtime/Platform/iOS/ChildBundleTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace
{
TEST(KeptCString, TheFirstAnswerIsDuplicatedAndKeptAndANullOneIsAskedAgain)
{
    // Kept answers are never freed: the keepers live as long as the program.
    static KeptCString kept;
    // Two null answers are passed on but not kept, so the third call gets "found" and keeps it.
    // "later" would turn up only if the keeper asked a fourth time.
    std::vector<const char*> answers = {nullptr, nullptr, "found", "later"};
    // Both the index of the next answer and the number of calls made.
    size_t asked = 0;
    auto find = [&] { return answers[asked++]; };
    EXPECT_EQ(nullptr, kept.Get(find));
    EXPECT_EQ(nullptr, kept.Get(find));
    const char* first = kept.Get(find);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("found", first);
    EXPECT_NE(answers[2], first) << "a copy, not the answer itself";
    EXPECT_EQ(first, kept.Get(find));
    EXPECT_EQ(3u, asked) << "a kept answer is not asked for again";

    // An empty text counts as no answer.
    static KeptCString text;
    // The first call gives an empty text and the next one "second", so the second Get succeeds
    // only if the empty text was not kept.
    int calls = 0;
    EXPECT_EQ(nullptr, text.Get([&] { return std::string(calls++ == 0 ? "" : "second"); }));
    EXPECT_STREQ("second", text.Get([&] { return std::string(calls++ == 0 ? "" : "second"); }));
}

TEST(CorvaDeviceInfo, FoldersAreTheLayersFoldersDuplicatedOnceAndKept)
{
    const struct
    {
        const char* name;
        const char* (*entry)();
        // The folder text held by the layer below, to be compared with the answer by content and
        // by address.
        const char* folder;
    } cases[] = {
        {"contents", &CorvaGetAppContentsPath, GetBundlePath()},
        {"documents", &CorvaGetDocumentsPath, GetDocumentsFolder()},
        {"library", &CorvaGetLibraryPath, GetLibraryFolder()},
        {"caches", &CorvaGetCachesPath, GetCachesFolder()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.folder);
        ASSERT_NE('\0', c.folder[0]) << "the test's user has no such folder";
        const char* answer = c.entry();
        ASSERT_NE(nullptr, answer);
        EXPECT_STREQ(c.folder, answer);
        // Equal text at another address shows a copy, and the same address on the next call shows
        // that the copy is made only once.
        EXPECT_NE(c.folder, answer);
        EXPECT_EQ(answer, c.entry());
    }
}

TEST(CorvaDeviceInfo, NoAdvertisingHereAndTheDeviceIsTheHost)
{
    EXPECT_EQ(nullptr, CorvaGetAdvertisingIdentifier());
    EXPECT_FALSE(CorvaIsAdvertisingTrackingEnabled());
    char host[256] = {};
    // One byte less than the array is offered, so the last zero stays even if a long name is cut
    // without a terminator.
    ASSERT_EQ(0, gethostname(host, sizeof(host) - 1));
    ASSERT_NE(nullptr, CorvaGetDeviceName());
    EXPECT_STREQ(host, CorvaGetDeviceName());
    // Compares addresses, not text: the name is kept after the first call.
    EXPECT_EQ(CorvaGetDeviceName(), CorvaGetDeviceName());
    // The host's machine ("x86_64") is no phone and takes no stylus.
    EXPECT_FALSE(CorvaIsIPhone());
    EXPECT_FALSE(CorvaIsStylusCapableGeneration());
    EXPECT_EQ(systeminfo::GetProcessorCount(), CorvaGetProcessorCount());
    EXPECT_GT(CorvaGetProcessorCount(), 0);
}

TEST(CorvaDeviceInfo, PhonesAndStylusGenerationsByTheirTables)
{
    const struct
    {
        const char* machine;
        // True for a name that starts with "iPhone" in exactly that case. The bare word is enough,
        // and a null or empty name is no phone.
        bool phone;
    } machines[] = {{"iPhone9,1", true}, {"iPhone", true}, {"iphone9,1", false}, {"iPad7,3", false},
                    {"x86_64", false},   {"", false},      {nullptr, false}};
    for (const auto& c : machines)
        EXPECT_EQ(c.phone, IsIPhoneMachine(c.machine)) << (c.machine ? c.machine : "null");

    // The range goes past the listed generations on both sides, starting below zero, so a
    // neighbour taken in by mistake would show.
    for (int32_t generation = -1; generation <= 40; ++generation)
    {
        const bool stylus = generation == 27 || generation == 30 || generation == 35 || generation == 36;
        EXPECT_EQ(stylus, IsStylusCapableGeneration(generation)) << generation;
    }
    // Through the machine table: the 9.7- and 12.9-inch Pro tablets.
    for (const char* machine : {"iPad6,3", "iPad6,8", "iPad7,1", "iPad7,4"})
        EXPECT_TRUE(IsStylusCapableGeneration(DeviceGenerationFromMachine(machine))) << machine;
    // A generation far above the listed ones is refused too.
    EXPECT_FALSE(IsStylusCapableGeneration(10002));
}

TEST(CorvaDeviceInfo, FallbackFontsInTheirOrderFirstForKoreanAndChinese)
{
    // These twelve follow in the same order for every language; only the four names before them
    // change places.
    const std::vector<std::string> rest = {
        ".Sukhumvit Set UI",   "AppleGothic",     "Noto Sans Yi",    "Helvetica",     "Helvetica Neue", "Arial Hebrew",
        "Kohinoor Devanagari", "Kohinoor Bangla", "Kohinoor Telugu", "Lao Sangam MN", "Geeza Pro",      ".LastResort"};
    // The order for every language that is neither Korean nor Chinese, and for none at all.
    const std::vector<std::string> standard = {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC",
                                               "Apple SD Gothic Neo"};
    const std::vector<std::string> korean = {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC",
                                             "Heiti SC"};
    const std::vector<std::string> chinese = {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN",
                                              "Apple SD Gothic Neo"};
    const struct
    {
        // Only the first two letters decide, with their case: "ko-KR" counts as Korean, while
        // "KO-KR" and the single letter "k" get the standard order.
        const char* language;
        // Refers to the lists above, which must outlive the table.
        const std::vector<std::string>& first;
    } cases[] = {{nullptr, standard},     {"en-US", standard}, {"ja", standard}, {"ko", korean},      {"ko-KR", korean},
                 {"zh-Hant-TW", chinese}, {"zh", chinese},     {"k", standard},  {"KO-KR", standard}, {"", standard}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.language ? c.language : "null");
        // One slot more than there are names, for the null that ends the list.
        const char* names[kFallbackFontNameCount + 1];
        // Fills the slots with pointers that are not null, so the closing null has to be written
        // by the call.
        std::memset(names, 0xff, sizeof(names));
        FallbackFontNamesForLanguage(c.language, names);
        std::vector<std::string> expected = c.first;
        expected.insert(expected.end(), rest.begin(), rest.end());
        // Four names for the language and twelve for all make 16.
        ASSERT_EQ(16u, expected.size());
        for (int i = 0; i < kFallbackFontNameCount; ++i)
        {
            ASSERT_NE(nullptr, names[i]) << i;
            EXPECT_EQ(expected[size_t(i)], names[i]) << i;
        }
        EXPECT_EQ(nullptr, names[kFallbackFontNameCount]);
    }
}

// --- Backup exclusion ---------------------------------------------------------------------------

const char kBackupAttribute[] = "user.com.apple.MobileBackup";

// Gives each test a file of its own in a new temporary folder, and skips the test where attributes
// cannot be set.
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
        const unsigned char probe = 1;
        // Tried on the test's own file, since support depends on the file system behind the
        // temporary folder. Skipping here keeps the test body from running, but the folder is
        // still removed.
        if (setxattr(m_File.c_str(), "user.corva-probe", &probe, 1, 0) != 0)
            GTEST_SKIP() << "this file system keeps no user attributes";
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // The attribute's value bytes, or -1 when the file has none.
    int AttributeValue() const
    {
        unsigned char value[4] = {};
        const ssize_t size = getxattr(m_File.c_str(), kBackupAttribute, value, sizeof(value));
        // Only a value of exactly one byte is returned as it is. Another length gives 1000 plus
        // the length, so four bytes give 1004 and cannot pass for the expected 1.
        return size == 1 ? value[0] : size < 0 ? -1 : 1000 + int(size);
    }
    // How many backup attributes the file carries.
    int AttributeCount() const
    {
        char names[1024];
        const ssize_t size = listxattr(m_File.c_str(), names, sizeof(names));
        int count = 0;
        // The names lie one after another, each ended by a zero, so a step is the name's length
        // plus one. When the call fails the size is negative and the count stays 0.
        for (ssize_t at = 0; at < size; at += ssize_t(std::strlen(names + at)) + 1)
            count += std::strcmp(names + at, kBackupAttribute) == 0 ? 1 : 0;
        return count;
    }

    std::string m_Folder;
    std::string m_File;
};

TEST_F(BackupExclusionTest, SettingTwiceLeavesOneAttributeAndRemovingAnAbsentOneFails)
{
    EXPECT_TRUE(CorvaSetExcludeFromBackup(m_File.c_str(), true));
    // Setting the mark again is a success and leaves the single attribute with its value 1.
    EXPECT_TRUE(CorvaSetExcludeFromBackup(m_File.c_str(), true));
    EXPECT_EQ(1, AttributeCount());
    EXPECT_EQ(1, AttributeValue());
    EXPECT_TRUE(CorvaSetExcludeFromBackup(m_File.c_str(), false));
    EXPECT_EQ(-1, AttributeValue());
    // The mark is already gone, and this function reports that as a failure. CorvaSetFileFlags
    // treats the same case as a success.
    EXPECT_FALSE(CorvaSetExcludeFromBackup(m_File.c_str(), false));
}

TEST_F(BackupExclusionTest, TheFlagSetterFollowsTheSelectedFlags)
{
    const struct
    {
        // Selects the flags to act on; only 1 and 8 have an effect here.
        uint32_t mask;
        // The values of the selected flags. With mask 9 and flags 8, 8 is left after masking and
        // the file is excluded. With mask 1 and flags 8 nothing is left, so the exclusion is
        // cleared.
        uint32_t flags;
        bool excludedBefore;
        bool excludedAfter;
    } cases[] = {
        // Flag 1 or 8 selected and set: excluded.
        {8, 8, false, true},
        {1, 1, false, true},
        {9, 1, false, true},
        {9, 8, false, true},
        {8 | 4, 8 | 4, false, true},
        // Selected and clear: no longer excluded, also for flag 1 alone.
        {1, 0, true, false},
        {8, 0, true, false},
        {9, 0, true, false},
        // Set but not selected: that is a clear.
        {8, 1, true, false},
        {1, 8, true, false},
        // Clearing what is not there is what was asked for.
        {1, 0, false, false},
        {8, 0, false, false},
        // Neither selected: nothing happens.
        {2, 2, true, true},
        {0, 9, false, false},
        {4, 0, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " flags " << c.flags << " excluded before "
                                        << c.excludedBefore);
        // The starting state is made with system calls, so each row is independent of the function
        // under test and of the row before.
        if (c.excludedBefore)
            ASSERT_EQ(0, setxattr(m_File.c_str(), kBackupAttribute, "\x01", 1, 0));
        else
            removexattr(m_File.c_str(), kBackupAttribute);
        // Every row expects success, including those that clear an absent attribute or select
        // neither flag.
        EXPECT_TRUE(CorvaSetFileFlags(m_File.c_str(), c.mask, c.flags));
        EXPECT_EQ(c.excludedAfter ? 1 : -1, AttributeValue());
    }
}

TEST(CorvaBackupExclusion, MissingFilesAndFileSystemsWithoutUserAttributesFail)
{
    const std::string missing = (std::filesystem::temp_directory_path() / "corva-backup-missing-file").string();
    EXPECT_FALSE(CorvaSetExcludeFromBackup(missing.c_str(), true));
    EXPECT_FALSE(CorvaSetExcludeFromBackup(missing.c_str(), false));
    EXPECT_FALSE(CorvaSetExcludeFromBackup(nullptr, true));
    EXPECT_FALSE(CorvaSetFileFlags(missing.c_str(), 8, 8));
    // Clearing is forgiven for an absent attribute but not for an absent file.
    EXPECT_FALSE(CorvaSetFileFlags(missing.c_str(), 1, 0));
    EXPECT_FALSE(CorvaSetFileFlags(nullptr, 8, 8));
    // A mask that selects neither flag touches nothing.
    EXPECT_TRUE(CorvaSetFileFlags(missing.c_str(), 2, 2));

    // A file that exists but takes no user attributes, so the failure comes from the attribute
    // call and not from a missing path.
    const char* procFile = "/proc/self/stat";
    if (!std::filesystem::exists(procFile))
        GTEST_SKIP() << "no /proc";
    EXPECT_FALSE(CorvaSetExcludeFromBackup(procFile, true));
    EXPECT_FALSE(CorvaSetFileFlags(procFile, 8, 8));
    // A clear fails here as well: a file system without user attributes is not treated like a file
    // that merely lacks this one.
    EXPECT_FALSE(CorvaSetFileFlags(procFile, 1, 0));
}

// --- Answers of a fresh run -----------------------------------------------------------------------

class CorvaDeviceInfoRun : public ChildBundleTest
{
};

TEST_F(CorvaDeviceInfoRun, TheVendorIdentifierIsMadeOnceAndTheSameOnTheNextRun)
{
    // The child's part: it checks the identifier and prints it, and the parent compares what two
    // runs printed.
    if (testing_child::InChild())
    {
        const char* identifier = CorvaGetVendorIdentifier();
        ASSERT_NE(nullptr, identifier);
        EXPECT_TRUE(uikit::IsUUIDString(identifier)) << identifier;
        // The same address, so the identifier is kept within a run.
        EXPECT_EQ(identifier, CorvaGetVendorIdentifier());
        EXPECT_STREQ(identifier, CorvaGetDeviceUniqueIdentifier());
        std::printf("vendor=%s\n", identifier);
        return;
    }
    std::vector<std::string> identifiers;
    for (int run = 0; run < 2; ++run)
    {
        // Both children get the same folders, so the second can find what the first stored.
        // RunChild is used because the parent needs the output.
        const testing_child::ChildResult child = RunChild();
        ASSERT_EQ(0, child.exitCode) << child.output;
        const size_t at = child.output.find("vendor=");
        ASSERT_NE(std::string::npos, at) << child.output;
        // Skips the 7 characters of "vendor=" and takes the 36 of a UUID in text form.
        identifiers.push_back(child.output.substr(at + 7, 36));
    }
    EXPECT_EQ(identifiers[0], identifiers[1]);
    // The first line of the stored file has to be the identifier that both runs reported.
    std::ifstream stored(Library() + "/VendorIdentifier");
    std::string line;
    std::getline(stored, line);
    EXPECT_EQ(identifiers[0], line);
}

TEST_F(CorvaDeviceInfoRun, TheLaunchStoryboardComesFromInfoPlist)
{
    // Written before the child starts, because the bundle's answers are found only once per run.
    // In the child this call does nothing.
    WriteBundleFile("Info.plist", "<plist><dict><key>UILaunchStoryboardName</key><string>LaunchScreen</string>"
                                  "</dict></plist>");
    if (DelegateToChild())
        return;
    const char* name = CorvaGetLaunchStoryboardName();
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("LaunchScreen", name);
    EXPECT_EQ(name, CorvaGetLaunchStoryboardName());
}

TEST_F(CorvaDeviceInfoRun, NoLaunchStoryboardWithoutTheKeyOrWithACorruptInfoPlist)
{
    // The key holds an integer instead of a string, and a second plist element is left open after
    // the first.
    WriteBundleFile("Info.plist", "<plist><dict><key>UILaunchStoryboardName</key><integer>3</integer></dict>"
                                  "</plist><plist>");
    if (DelegateToChild())
        return;
    EXPECT_EQ(nullptr, CorvaGetLaunchStoryboardName());
    // Asked twice, since a null answer is not kept and the second search must end the same way.
    EXPECT_EQ(nullptr, CorvaGetLaunchStoryboardName());
}

TEST_F(CorvaDeviceInfoRun, TheLanguageOfTheLocaleOrdersTheFallbackFontsOfTheRun)
{
    const struct
    {
        // An empty value unsets the variable in the child. When set, it wins over LANG: zh_TW over
        // ko_KR gives "zh-TW", and "C" gives no language even though LANG names one.
        const char* lcAll;
        const char* lang;
        const char* preferred; // null: none
        const char* firstFont;
        // Both rows without a preferred language expect 42.
        int32_t systemLanguage;
    } cases[] = {
        {"", "ko_KR.UTF-8", "ko-KR", "Apple SD Gothic Neo", 23},
        {"zh_TW.UTF-8", "ko_KR.UTF-8", "zh-TW", "Heiti TC", 41},
        {"", "pt_BR.UTF-8", "pt-BR", "Hiragino Kaku Gothic ProN", 28},
        {"C", "ko_KR.UTF-8", nullptr, "Hiragino Kaku Gothic ProN", 42},
        {"", "", nullptr, "Hiragino Kaku Gothic ProN", 42},
    };
    if (testing_child::InChild())
    {
        // The parent passes the row's number in the environment, because the child runs this same
        // test from its start.
        const int index = std::atoi(std::getenv("CORVA_TEST_CASE"));
        const auto& c = cases[index];
        const char* preferred = CorvaGetPreferredLanguage();
        if (c.preferred == nullptr)
            EXPECT_EQ(nullptr, preferred) << preferred;
        else
            EXPECT_STREQ(c.preferred, preferred);
        const char* const* names = CorvaGetFallbackFontNames();
        EXPECT_STREQ(c.firstFont, names[0]);
        EXPECT_EQ(nullptr, names[kFallbackFontNameCount]);
        // The same array on every call: the order is settled once per run.
        EXPECT_EQ(names, CorvaGetFallbackFontNames());
        EXPECT_EQ(c.systemLanguage, CorvaGetSystemLanguage());
        return;
    }
    // One child for each row, because a process keeps the first font list it makes and could not
    // show a second language.
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        // LC_MESSAGES is unset so that a value from the user's own environment cannot win over the
        // row's LANG.
        DelegateToChild(
            {{"CORVA_TEST_CASE", std::to_string(i)}, {"LC_ALL", c.lcAll}, {"LC_MESSAGES", ""}, {"LANG", c.lang}});
    }
}
} // namespace
