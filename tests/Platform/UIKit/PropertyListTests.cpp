/*
 * Exercises the property list reader and the bundle that loads its Info.plist through it. The
 * reader tests feed text straight from memory and check the resulting Value, or the error text
 * when the input is refused. The bundle tests work on a temporary folder made for the running
 * test, writing files there before constructing a Bundle on it. They cover key lookup, logging of
 * a bad Info.plist, resource paths and framework availability, the last of which also depends on
 * an environment variable.
 */
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/PropertyList.h"

#include "fuzz/PropertyListExercise.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace uikit;

namespace
{
// Wraps a body in the usual prolog. That puts the plist element on the third line, so tests that
// check line numbers pass raw text instead.
std::string Plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           body + "</plist>\n";
}

// Passes the length explicitly; value and error are both outputs.
bool Read(const std::string& text, Value& value, std::string& error)
{
    return ReadPropertyList(text.data(), text.size(), value, error);
}
} // namespace

TEST(PropertyList, ReadsEveryKind)
{
    const std::string text = Plist(R"(
<dict>
  <key>CFBundleName</key><string>Corva &amp; Echo</string>
  <key>UIStatusBarHidden</key><true/>
  <key>Shown</key><false/>
  <key>Corva_LoadingActivityIndicatorStyle</key><integer>-2</integer>
  <key>Hex</key><integer>0x1F</integer>
  <key>Scale</key><real>1.5</real>
  <key>Epoch</key><date>2001-01-01T00:01:40Z</date>
  <key>Later</key><date>2024-02-29T12:00:00Z</date>
  <key>Bytes</key><data>AAEC
    /w==</data>
  <key>UISupportedInterfaceOrientations</key>
  <array><string>UIInterfaceOrientationPortrait</string><array/><dict/></array>
  <key>Empty</key><string/>
</dict>)");
    Value value;
    std::string error;
    // Fatal on failure, since the lookups below dereference what Find returns without a null
    // check.
    ASSERT_TRUE(Read(text, value, error)) << error;
    ASSERT_TRUE(value.IsDictionary());
    EXPECT_EQ(value.Count(), 11u);
    EXPECT_EQ(value.Find("CFBundleName")->Text(), "Corva & Echo");
    // Booleans are numbers too, told apart by their type code: "c" here, against "q" for an
    // integer and "d" for a real.
    EXPECT_STREQ(value.Find("UIStatusBarHidden")->NumberType(), "c");
    EXPECT_TRUE(value.Find("UIStatusBarHidden")->BoolValue());
    EXPECT_FALSE(value.Find("Shown")->BoolValue());
    EXPECT_STREQ(value.Find("Corva_LoadingActivityIndicatorStyle")->NumberType(), "q");
    EXPECT_EQ(value.Find("Corva_LoadingActivityIndicatorStyle")->IntegerValue(), -2);
    // The 0x prefix selects hexadecimal: 1 * 16 + 15 = 31.
    EXPECT_EQ(value.Find("Hex")->IntegerValue(), 31);
    EXPECT_STREQ(value.Find("Scale")->NumberType(), "d");
    EXPECT_DOUBLE_EQ(value.Find("Scale")->DoubleValue(), 1.5);
    // Dates count seconds from the start of 2001 in UTC, so one minute and 40 seconds past it
    // gives 100.
    EXPECT_DOUBLE_EQ(value.Find("Epoch")->DateSeconds(), 100.0);
    // 23 years with 5 leap days, then 59 days and a half.
    EXPECT_DOUBLE_EQ(value.Find("Later")->DateSeconds(), (23.0 * 365 + 5 + 59) * 86400 + 43200);
    // The line break and indentation inside the data are skipped: AAEC decodes to 0, 1, 2 and /w==
    // to the single byte 255.
    EXPECT_EQ(value.Find("Bytes")->Bytes(), (std::vector<uint8_t>{0, 1, 2, 255}));
    // Elements keep document order, and self-closed containers come out as empty values of their
    // own kind.
    const Value* orientations = value.Find("UISupportedInterfaceOrientations");
    ASSERT_TRUE(orientations->IsArray());
    ASSERT_EQ(orientations->Count(), 3u);
    EXPECT_EQ(orientations->Elements()[0].Text(), "UIInterfaceOrientationPortrait");
    EXPECT_TRUE(orientations->Elements()[1].IsArray());
    EXPECT_TRUE(orientations->Elements()[2].IsDictionary());
    // A self-closed string is still a string, unlike a missing key, for which Find gives null.
    EXPECT_TRUE(value.Find("Empty")->IsString());
    EXPECT_EQ(value.Find("Missing"), nullptr);
}

TEST(PropertyList, ALaterKeyReplacesAnEarlierOne)
{
    Value value;
    std::string error;
    ASSERT_TRUE(
        Read(Plist("<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>"), value, error));
    // The duplicate overwrites in place, so the count stays at one and the later value 2 wins.
    EXPECT_EQ(value.Count(), 1u);
    EXPECT_EQ(value.Find("a")->IntegerValue(), 2);
}

TEST(PropertyList, MalformedDocumentsAreRefusedWithTheLineAndReason)
{
    struct Case
    {
        std::string text;
        // A fragment to be found somewhere in the error, not the whole message.
        const char* reason;
    };
    // Each text breaks one rule. The large integer is 2^63, one more than a signed 64-bit value
    // can hold; "AB=C" has padding before its last character; the last case closes a string with
    // the wrong tag on its fourth line.
    const Case cases[] = {
        {"", "no element found"},
        {"<plist><dict>", "no element found"},
        {"<html/>", "not a property list"},
        {"<plist></plist>", "empty property list"},
        {"<plist><string>a</string><string>b</string></plist>", "more than one value"},
        {"<plist><dict><string>a</string></dict></plist>", "a value without a key"},
        {"<plist><dict><key>a</key></dict></plist>", "a key without a value"},
        {"<plist><dict><key>a</key><key>b</key></dict></plist>", "a key without a value"},
        {"<plist><array><key>a</key></array></plist>", "a key outside a dictionary"},
        {"<plist><integer>12x</integer></plist>", "malformed integer"},
        {"<plist><integer>9223372036854775808</integer></plist>", "malformed integer"},
        {"<plist><integer></integer></plist>", "malformed integer"},
        {"<plist><real>1.5.2</real></plist>", "malformed real"},
        {"<plist><date>2001-13-01T00:00:00Z</date></plist>", "malformed date"},
        {"<plist><date>2001-01-01 00:00:00</date></plist>", "malformed date"},
        {"<plist><data>A</data></plist>", "malformed base64"},
        {"<plist><data>AB=C</data></plist>", "malformed base64"},
        {"<plist><true>yes</true></plist>", "text inside a boolean"},
        {"<plist><string><b/></string></plist>", "an element inside a text element"},
        {"<plist><dict>stray</dict></plist>", "text outside a text element"},
        {"<plist><set/></plist>", "an unknown element"},
        {"<plist><plist/></plist>", "a property list inside"},
        {"<plist>\n<dict>\n<key>a</key>\n<string>a</b>\n</dict></plist>", "line 4"},
    };
    for (const Case& c : cases)
    {
        // Starts out holding something, so that the null check below proves a failed read clears
        // the output and leaves no old value behind.
        Value value = Value::String("stale");
        std::string error;
        EXPECT_FALSE(Read(c.text, value, error)) << c.text;
        EXPECT_TRUE(value.IsNull()) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave " << error;
        // Searching backwards from position 0 can match only at the very start, so this demands
        // that the message begins with the line number.
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
}

TEST(PropertyList, NestingIsBounded)
{
    // Depth counts the arrays alone; the enclosing plist element is not included.
    auto nested = [](int depth)
    {
        std::string text = "<plist>";
        for (int i = 0; i < depth; ++i)
            text += "<array>";
        for (int i = 0; i < depth; ++i)
            text += "</array>";
        return text + "</plist>";
    };
    Value value;
    std::string error;
    // The limit is inclusive: exactly the maximum is read, and one level more is refused.
    EXPECT_TRUE(Read(nested(kPropertyListMaxDepth), value, error)) << error;
    EXPECT_FALSE(Read(nested(kPropertyListMaxDepth + 1), value, error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
    // Far beyond the limit the answer must still be an ordinary refusal, however deep the input
    // goes.
    EXPECT_FALSE(Read(nested(100000), value, error));
}

TEST(PropertyList, TheFuzzCorpusReplays)
{
    // Demands a result above zero, so that a replay which found no inputs does not pass.
    EXPECT_GT(ReplayCorpus("property-list-corpus", ExercisePropertyList), 0u);
}

namespace
{
class BundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and test name keep the folders of tests running in parallel apart.
        m_Folder =
            std::filesystem::temp_directory_path() / ("corva-bundle-" + std::to_string(getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }
    // The temporary stream closes at the end of the statement, so the contents are on disk before
    // the next line runs. An existing file is replaced.
    void Write(const char* name, const std::string& text) { std::ofstream(m_Folder / name, std::ios::binary) << text; }
    std::filesystem::path m_Folder;
};
} // namespace

TEST_F(BundleTest, ReadsInfoPlistOnceAndAnswersKeys)
{
    Write("Info.plist", Plist("<dict><key>UILaunchStoryboardName</key><string>LaunchScreen-iPad</string></dict>"));
    Bundle bundle(m_Folder.string());
    EXPECT_EQ(bundle.Path(), m_Folder.string());
    ASSERT_NE(bundle.ObjectForInfoDictionaryKey("UILaunchStoryboardName"), nullptr);
    EXPECT_EQ(bundle.ObjectForInfoDictionaryKey("UILaunchStoryboardName")->Text(), "LaunchScreen-iPad");
    EXPECT_EQ(bundle.ObjectForInfoDictionaryKey("UIStatusBarStyle"), nullptr);
    // A null key is answered with null, the same as an unknown one.
    EXPECT_EQ(bundle.ObjectForInfoDictionaryKey(nullptr), nullptr);
    // Read once: a later change of the file is not seen.
    Write("Info.plist", Plist("<dict/>"));
    // The rewritten file holds an empty dictionary, so a second read would have made this null.
    EXPECT_NE(bundle.ObjectForInfoDictionaryKey("UILaunchStoryboardName"), nullptr);
}

TEST_F(BundleTest, AMissingOrMalformedInfoPlistIsLoggedAndEmpty)
{
    struct Case
    {
        const char* contents; // null: no file
        const char* logged;
    };
    // The last case is a well-formed list whose root is an array, so it gets past the reader and
    // is turned down by the bundle.
    const Case cases[] = {
        {nullptr, "is missing"},
        {"<plist><dict><key>a</key></dict></plist>", "is malformed (line 1: a key without a value)"},
        {"<plist><array/></plist>", "holds no dictionary"},
    };
    for (const Case& c : cases)
    {
        // Clears away the previous case's file; removing one that does not exist is no error.
        std::filesystem::remove(m_Folder / "Info.plist");
        if (c.contents != nullptr)
            Write("Info.plist", c.contents);
        // Capture has to begin before the bundle exists, so that a message is caught whether it is
        // logged on construction or on first use.
        LogCapture log;
        Bundle bundle(m_Folder.string());
        // Callers get an empty dictionary instead of a null value, so lookups still work after a
        // failed load.
        EXPECT_TRUE(bundle.InfoDictionary().IsDictionary());
        EXPECT_EQ(bundle.InfoDictionary().Count(), 0u);
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find("Info.plist"), std::string::npos);
    }
}

TEST_F(BundleTest, ResourcesAndFrameworks)
{
    Write("LaunchImage.png", "png");
    Bundle bundle(m_Folder.string());
    // The extension may be given apart or as part of the name with a null type; both lead to the
    // same path.
    EXPECT_EQ(bundle.PathForResource("LaunchImage", "png"), (m_Folder / "LaunchImage.png").string());
    EXPECT_EQ(bundle.PathForResource("LaunchImage.png", nullptr), (m_Folder / "LaunchImage.png").string());
    // A file that is not there gives an empty path, and so do a name that climbs out of the folder
    // and an empty name.
    EXPECT_EQ(bundle.PathForResource("LaunchScreen-iPad", "nib"), "");
    EXPECT_EQ(bundle.PathForResource("../LaunchImage", "png"), "");
    EXPECT_EQ(bundle.PathForResource("", "png"), "");

    struct Framework
    {
        const char* name;
        bool present;
    };
    const Framework frameworks[] = {{"GameController", true}, {"QuartzCore", true}, {"Metal", false},
                                    {"AVKit", true},          {"AdSupport", false}, {nullptr, false}};
    // The null entry must answer false too. It is printed as "null" because a null char pointer
    // must not be streamed.
    for (const Framework& f : frameworks)
        EXPECT_EQ(Bundle::IsFrameworkAvailable(f.name), f.present) << (f.name ? f.name : "null");

    // GameKit unless the setting turns it off.
    const char* before = std::getenv("CORVA_GAMEKIT");
    // Copied because the setenv calls below may invalidate the pointer getenv returned. After
    // that, the pointer serves only to tell whether the variable was set.
    const std::string kept = before != nullptr ? before : "";
    // Spelling out std::pair in the first entry lets the list's type be deduced; the others can
    // then be plain braces.
    for (const auto& [setting, present] : {std::pair{"off", false}, {"on", true}, {"", true}})
    {
        // The answer changes between passes within one process, so the setting must be consulted
        // on each call and not cached.
        setenv("CORVA_GAMEKIT", setting, 1);
        EXPECT_EQ(Bundle::IsFrameworkAvailable("GameKit"), present) << setting;
    }
    // With the variable absent the framework counts as present.
    unsetenv("CORVA_GAMEKIT");
    EXPECT_TRUE(Bundle::IsFrameworkAvailable("GameKit"));
    // The environment belongs to the whole process, so an earlier value is put back for later
    // tests; if there was none, the variable stays unset.
    if (before != nullptr)
        setenv("CORVA_GAMEKIT", kept.c_str(), 1);
}
