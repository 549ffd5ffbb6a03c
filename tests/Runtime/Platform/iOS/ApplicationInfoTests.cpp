/*
 * Checks how the application's identifier, version and installer name are looked up from the files
 * of its bundle. Each test writes the bundle's files first and then calls DelegateToChild; where
 * that returns true the test ends, and otherwise the checks run against that bundle. Every getter
 * takes a cache string owned by the caller, fills it when it finds an answer and returns what is
 * there on later calls.
 */
#include "Runtime/Platform/iOS/ApplicationInfo.h"
#include "tests/Runtime/Platform/iOS/ChildBundleTest.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace
{
// The entries go in as raw XML without escaping, so callers pass complete key and value elements.
std::string InfoPlist(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
}

// Copies by length, so a zero byte inside the text would survive into the comparison.
std::string Text(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

class ApplicationInfo : public ChildBundleTest
{
};

TEST_F(ApplicationInfo, IdentifierAndShortVersionComeFromInfoPlistAndAreCached)
{
    // Both version keys are present, so the answer 1.4 shows that the short version is preferred
    // to the build version.
    WriteBundleFile("Info.plist", InfoPlist("<key>CFBundleIdentifier</key><string>com.corva.echo</string>"
                                            "<key>CFBundleShortVersionString</key><string>1.4</string>"
                                            "<key>CFBundleVersion</key><string>212</string>"));
    if (DelegateToChild())
        return;
    core::string identifierCache;
    EXPECT_EQ("com.corva.echo", Text(GetApplicationIdentifier(identifierCache)));
    EXPECT_EQ("com.corva.echo", Text(identifierCache));
    core::string versionCache;
    EXPECT_EQ("1.4", Text(GetApplicationVersion(versionCache)));
    // A value in the cache is not looked up again.
    core::string kept("kept");
    EXPECT_EQ("kept", Text(GetApplicationIdentifier(kept)));
    EXPECT_EQ("kept", Text(GetApplicationVersion(kept)));
    // Without a profile the application came from the store.
    core::string installerCache;
    EXPECT_EQ("Apple Store", Text(GetInstallerName(installerCache)));
    EXPECT_EQ("Apple Store", Text(installerCache));
}

TEST_F(ApplicationInfo, WithoutAShortVersionTheBuildVersion)
{
    // The short version is an integer element here. It doesn't count as text, so the lookup falls
    // back to 212.
    WriteBundleFile("Info.plist", InfoPlist("<key>CFBundleIdentifier</key><string>com.corva.echo</string>"
                                            "<key>CFBundleShortVersionString</key><integer>3</integer>"
                                            "<key>CFBundleVersion</key><string>212</string>"));
    if (DelegateToChild())
        return;
    core::string cache;
    EXPECT_EQ("212", Text(GetApplicationVersion(cache)));
}

TEST_F(ApplicationInfo, ACorruptInfoPlistGivesEmptyAnswersThatAreAskedAgain)
{
    // The text breaks off in the middle of a value, so parsing fails as a whole and even the
    // identifier is not recovered.
    WriteBundleFile("Info.plist", "<plist><dict><key>CFBundleIdentifier</key><string>com.corva.ec");
    if (DelegateToChild())
        return;
    LogCapture log;
    core::string identifier, version;
    EXPECT_EQ("", Text(GetApplicationIdentifier(identifier)));
    EXPECT_EQ("", Text(GetApplicationVersion(version)));
    // An empty answer leaves the cache empty, and an empty cache means "not looked up yet", so the
    // next call tries again.
    EXPECT_TRUE(identifier.empty());
    EXPECT_TRUE(version.empty());
    EXPECT_NE(log.Text().find("malformed"), std::string::npos) << log.Text();
}

TEST_F(ApplicationInfo, AnotherInstallModeGivesNoInstallerAndIsAskedAgain)
{
    const std::string profile =
        (std::filesystem::path(CORVA_TEST_DATA_DIR) / "provisioning-profile-corpus" / "adhoc.mobileprovision").string();
    // The profile is binary data, so it is read without newline translation and through iterators
    // that don't skip whitespace.
    std::ifstream in(profile, std::ios::binary);
    WriteBundleFile("embedded.mobileprovision",
                    std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    if (DelegateToChild())
        return;
    core::string cache;
    // The second call meets a cache that is still empty and must reach the same answer by looking
    // again.
    for (int call = 0; call < 2; ++call)
    {
        EXPECT_EQ("", Text(GetInstallerName(cache)));
        EXPECT_TRUE(cache.empty());
    }
}
} // namespace
