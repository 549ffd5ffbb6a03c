/*
 * Checks how an install mode is derived from a provisioning profile: the property list is cut out
 * of the surrounding bytes, parsed into a uikit::Value and ranked by a few of its keys, with the
 * store mode as the answer when no profile can be read. The first tests call the reading and
 * ranking steps directly, on corpus files and on inline text. The later ones go through the bundle
 * of the running program. CorvaGetInstallMode keeps its first answer for the life of the process,
 * so tests that need a certain bundle write the profile first and then run in a child process.
 */
#include "Runtime/Platform/iOS/CorvaInstallMode.h"
#include "fuzz/ProvisioningProfileExercise.h"
#include "tests/Runtime/Platform/iOS/ChildBundleTest.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/CorpusReplay.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{
std::string Fixture(const char* name)
{
    return (std::filesystem::path(CORVA_TEST_DATA_DIR) / "provisioning-profile-corpus" / name).string();
}

// Binary mode and the unformatted iterators keep each byte, white space and zeros included. A file
// that can't be opened gives an empty string, not a failure.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(InstallMode, FixtureProfilesGiveTheirModes)
{
    // Whether the profile was read is listed apart from the mode, because the store mode has two
    // sources: a profile that can't be read, and one that reads well but has an empty device list.
    const struct
    {
        const char* fixture;
        bool read;
        int32_t mode;
    } cases[] = {
        {"enterprise.mobileprovision", true, kInstallModeEnterprise},
        {"development.mobileprovision", true, kInstallModeDevelopment},
        {"adhoc.mobileprovision", true, kInstallModeAdHoc},
        {"adhoc-no-task-allow.mobileprovision", true, kInstallModeAdHoc},
        {"empty-device-list.mobileprovision", true, kInstallModeStore},
        {"no-opening-marker.mobileprovision", false, kInstallModeStore},
        {"no-closing-marker.mobileprovision", false, kInstallModeStore},
        {"truncated.mobileprovision", false, kInstallModeStore},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        LogCapture log;
        const std::optional<uikit::Value> profile = ReadProvisioningProfileFile(Fixture(c.fixture));
        EXPECT_EQ(c.read, profile.has_value());
        // An unread profile is handed on as a null pointer, which ranks as the store.
        EXPECT_EQ(c.mode, InstallModeOfProfile(profile ? &*profile : nullptr));
        if (!c.read)
        {
            EXPECT_NE(log.Text().find("holds no property list"), std::string::npos) << log.Text();
        }
    }
    // The text of the profile, with its non-ASCII name, reads back as it was.
    const std::optional<uikit::Value> profile = ReadProvisioningProfileFile(Fixture("adhoc.mobileprovision"));
    ASSERT_TRUE(profile.has_value());
    ASSERT_NE(nullptr, profile->Find("Name"));
    // The comparison is on UTF-8 bytes. The space after the second escape matters: a hex escape
    // runs on for as long as hex digits follow it.
    EXPECT_EQ("Zo\xc3\xab team", profile->Find("Name")->Text());
}

TEST(InstallMode, TheRulesReadOnlyTheKindsTheyExpect)
{
    // ProvisionsAllDevices decides alone when it is true (4). When it is false the device list is
    // looked at, and one entry in it gives 3. A value of the wrong kind counts as absent: a string
    // in place of the device array falls to 1, and a get-task-allow of "YES" is not a true
    // boolean, so the answer stays 3.
    const struct
    {
        const char* name;
        const char* body;
        int32_t mode;
    } cases[] = {
        {"all devices without a list", "<key>ProvisionsAllDevices</key><true/>", 4},
        {"all devices false, a list",
         "<key>ProvisionsAllDevices</key><false/><key>ProvisionedDevices</key>"
         "<array><string>d</string></array>",
         3},
        {"a list that is no array", "<key>ProvisionedDevices</key><string>d</string>", 1},
        {"entitlements that are no dictionary",
         "<key>ProvisionedDevices</key><array><string>d</string></array>"
         "<key>Entitlements</key><true/>",
         3},
        {"task-allow as a string",
         "<key>ProvisionedDevices</key><array><string>d</string></array>"
         "<key>Entitlements</key><dict><key>get-task-allow</key><string>YES</string></dict>",
         3},
        {"nothing", "", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The junk on both sides makes the reader find the markers instead of parsing from the
        // first byte, and the version attribute shows that the opening marker may carry more than
        // its bare name.
        const std::string text = std::string("junk<plist version=\"1.0\"><dict>") + c.body + "</dict></plist>junk";
        uikit::Value profile;
        std::string error;
        ASSERT_TRUE(ReadProvisioningProfileText(text.data(), text.size(), profile, error)) << error;
        EXPECT_EQ(c.mode, InstallModeOfProfile(&profile));
    }
    // A top-level array is a property list, and stands for the store.
    const std::string array = "<plist><array><true/></array></plist>";
    uikit::Value profile;
    std::string error;
    ASSERT_TRUE(ReadProvisioningProfileText(array.data(), array.size(), profile, error)) << error;
    EXPECT_EQ(kInstallModeStore, InstallModeOfProfile(&profile));
}

TEST(InstallMode, TheTextIsTakenFromTheFirstOpeningToTheFirstClosingAfterIt)
{
    // In the first case the search for the closing marker begins behind the opening one, so the
    // leading </plist> is passed over and the spare one at the end is never reached. In the case
    // with two documents, the broken second one does no harm for the same reason.
    const struct
    {
        const char* name;
        std::string text;
        bool read;
    } cases[] = {
        {"a closing marker before the opening one is skipped",
         "</plist><plist><dict><key>ProvisionsAllDevices</key><true/></dict></plist></plist>", true},
        {"no opening marker", "<dict></dict></plist>", false},
        {"no closing marker after the opening one", "</plist><plist><dict></dict>", false},
        {"a second document after the first is not read", "<plist><dict/></plist><plist><oops", true},
        {"an external entity is not loaded",
         "<!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><plist><string>&e;</string></plist>", false},
        {"empty", "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        uikit::Value profile;
        std::string error;
        EXPECT_EQ(c.read, ReadProvisioningProfileText(c.text.data(), c.text.size(), profile, error)) << error;
        // The error text is empty exactly when the read succeeds, so each refusal, even of empty
        // input, has to explain itself.
        EXPECT_EQ(c.read, error.empty()) << error;
    }
}

TEST(InstallMode, AProfileLargerThanTheLimitIsNotRead)
{
    const std::string path = (std::filesystem::temp_directory_path() / "corva-huge-profile").string();
    {
        // The inner scope closes the stream, so its buffered bytes are on disk before the file is
        // resized.
        std::ofstream out(path, std::ios::binary);
        out << ReadWhole(Fixture("enterprise.mobileprovision"));
    }
    // Growing the file pads it with zeros behind a complete document, so size is the only ground
    // for refusing it. Cutting one padding byte off then brings it to the limit, which is still
    // allowed.
    std::filesystem::resize_file(path, kProvisioningProfileMaxBytes + 1);
    LogCapture log;
    EXPECT_FALSE(ReadProvisioningProfileFile(path).has_value());
    EXPECT_NE(log.Text().find("at most"), std::string::npos) << log.Text();
    std::filesystem::resize_file(path, kProvisioningProfileMaxBytes);
    EXPECT_TRUE(ReadProvisioningProfileFile(path).has_value()) << log.Text();
    std::filesystem::remove(path);
    EXPECT_FALSE(ReadProvisioningProfileFile(path).has_value());
}

TEST(InstallMode, WithoutAProfileTheStore)
{
    // The test program's folder is its bundle, and it carries no profile.
    EXPECT_FALSE(CorvaReadProvisioningProfile().has_value());
    // This settles the mode for the whole test process, which is why the bundle tests below can't
    // run in it.
    EXPECT_EQ(kInstallModeStore, CorvaGetInstallMode());
}

TEST(InstallModeCorpus, EveryInputReadsSoundly)
{
    // The count must be above zero, or an empty corpus would pass unnoticed.
    EXPECT_GT(ReplayCorpus("provisioning-profile-corpus", ExerciseProvisioningProfile), 0u);
}

class InstallModeOfBundle : public ChildBundleTest
{
};

TEST_F(InstallModeOfBundle, CallersOnTwoThreadsGetTheOneModeOfTheBundlesProfile)
{
    // The profile has to be in the bundle before the first request for the mode, since that
    // request fixes the answer.
    WriteBundleFile("embedded.mobileprovision", ReadWhole(Fixture("development.mobileprovision")));
    if (DelegateToChild())
        return;
    int32_t first = 0, second = 0;
    // Both threads may be the first to ask. Each writes its own variable, and the joins come
    // before the reads, so the variables need no lock.
    std::thread a([&] { first = CorvaGetInstallMode(); });
    std::thread b([&] { second = CorvaGetInstallMode(); });
    a.join();
    b.join();
    EXPECT_EQ(kInstallModeDevelopment, first);
    EXPECT_EQ(kInstallModeDevelopment, second);
    // Later callers get it unchanged, whatever the bundle holds now.
    std::filesystem::remove(Bundle() + "/embedded.mobileprovision");
    EXPECT_EQ(kInstallModeDevelopment, CorvaGetInstallMode());
    // Only the mode is kept. Reading the profile goes back to the bundle and so notices that the
    // file is gone.
    EXPECT_FALSE(CorvaReadProvisioningProfile().has_value());
}

TEST_F(InstallModeOfBundle, AMalformedProfileIsTheStore)
{
    // The text breaks off inside the true tag, so there is an opening marker and no closing one.
    // The key that would otherwise decide the mode must not count.
    WriteBundleFile("embedded.mobileprovision", "\x30\x82<plist><dict><key>ProvisionsAllDevices</key><tru");
    if (DelegateToChild())
        return;
    // The capture has to exist before the first request, because the message is expected while
    // that request reads the profile.
    LogCapture log;
    EXPECT_EQ(kInstallModeStore, CorvaGetInstallMode());
    EXPECT_NE(log.Text().find("embedded.mobileprovision"), std::string::npos) << log.Text();
}
} // namespace
