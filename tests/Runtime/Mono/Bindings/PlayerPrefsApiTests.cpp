/*
 * Runs scripts' PlayerPrefs calls against the native store, kept in a temporary folder made for
 * each test. Reopen sets the same folder again, so later reads must come from what Save wrote. The
 * folder setting is static, so tear-down resets it before deleting the folder.
 */
#include "Managed/CorvaEngine/PlayerPrefs.h"
#include "Platform/UIKit/PlayerPrefs.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ScriptingTests
{
namespace
{
using Prefs = CorvaEngine::PlayerPrefs;

System::String* S(const char* text)
{
    return System::String::New(text);
}
// Shows null as a text of its own, so it can't pass for the empty string that a missing key gives.
std::string Utf8(System::String* text)
{
    return text != nullptr ? System::String::ToUtf8(text) : "<null>";
}

// The store in a folder of its own, read afresh by a new store on demand.
class PlayerPrefsApiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so they must end the pattern and the string
        // must be writable.
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-prefs-api-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        ::PlayerPrefs::SetFolderForTesting(m_Folder);
    }
    void TearDown() override
    {
        ::PlayerPrefs::SetFolderForTesting("");
        std::filesystem::remove_all(m_Folder);
    }
    void Reopen() { ::PlayerPrefs::SetFolderForTesting(m_Folder); }

    std::string m_Folder;
};

TEST_F(PlayerPrefsApiTest, KeysKindsAndDefaultsFollowTheStore)
{
    // Both spellings reach one entry: 12 written with '@' is read with '_', and 13 goes back the
    // other way.
    Prefs::SetInt(S("best@level"), 12);
    EXPECT_EQ(Prefs::GetInt(S("best_level"), -1), 12);
    Prefs::SetInt(S("best_level"), 13);
    EXPECT_EQ(Prefs::GetInt(S("best@level"), -1), 13);

    Prefs::SetString(S("k"), S("5"));
    // The text "5" is not parsed as a number, so the default 7 comes back.
    EXPECT_EQ(Prefs::GetInt(S("k"), 7), 7);
    EXPECT_TRUE(Prefs::HasKey(S("k")));
    EXPECT_EQ(Utf8(Prefs::GetString(S("k"))), "5");
    // An integer is not a string either.
    EXPECT_EQ(Utf8(Prefs::GetString(S("best_level"), S("none"))), "none");

    EXPECT_EQ(Utf8(Prefs::GetString(S("missing"))), "");
    EXPECT_FALSE(Prefs::HasKey(S("missing")));
    // Deleting a missing key leaves the others alone.
    Prefs::DeleteKey(S("missing"));
    EXPECT_TRUE(Prefs::HasKey(S("k")));
    Prefs::DeleteKey(S("k"));
    EXPECT_FALSE(Prefs::HasKey(S("k")));

    // A lone surrogate becomes a replacement character, in keys and values.
    const char16_t lone[] = {u'k', char16_t(0xd800)};
    Prefs::SetString(System::String::NewUtf16(lone, 2), System::String::NewUtf16(lone, 2));
    EXPECT_EQ(Utf8(Prefs::GetString(S("k\xef\xbf\xbd"))), "k\xef\xbf\xbd");
}

TEST_F(PlayerPrefsApiTest, SavedValuesSurviveANewStore)
{
    Prefs::SetInt(S("volume"), 8);
    Prefs::SetString(S("name"), S("Nell"));
    Prefs::Save();
    Reopen();
    EXPECT_EQ(Prefs::GetInt(S("volume"), 0), 8);
    EXPECT_EQ(Utf8(Prefs::GetString(S("name"))), "Nell");
}
} // namespace
} // namespace ScriptingTests
