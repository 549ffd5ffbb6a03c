/*
 * Checks the managed social data types: the values new objects start with, the conversion of
 * native records into them, their text forms and the refusal to copy texture-holding records to
 * native memory. The tests build records or objects directly and compare fields, tick counts and
 * exact strings. Expected exceptions are caught with RunGuarded, which returns the raised
 * exception for inspection. Placeholder images are backed by native textures, so the tests that
 * read them hand them to the fixture for clean-up.
 */
#include "Managed/CorvaEngine/SocialPlatforms/SocialData.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "tests/Runtime/Mono/Bindings/RenderingApiTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include "Platform/ManagedRuntime/ClassLibrary/Marshal.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <string>

namespace BindingTests
{
namespace
{
using namespace CorvaEngine::SocialPlatforms;
using namespace CorvaEngine::SocialPlatforms::Impl;
using namespace CorvaEngine::SocialPlatforms::GameCenter;
using System::DateTime;

std::string Utf8(System::String* text)
{
    return System::String::ToUtf8(text);
}

class SocialDataTest : public RenderingApiTest
{
protected:
    // The placeholder images are engine textures: gone with the fixture.
    void TrackImage(CorvaEngine::Texture2D* image)
    {
        // A null image and a wrapper without a native texture are both skipped, as there is
        // nothing to destroy.
        if (image != nullptr)
            if (Object* native = GetCachedNativePointer(image))
                Track(native);
    }
    UserProfile* NewProfile()
    {
        UserProfile* profile = UserProfile::New();
        TrackImage(profile->get_image());
        return profile;
    }
};

TEST_F(SocialDataTest, DefaultsShareOnePlaceholderIdentifier)
{
    UserProfile* profile = NewProfile();
    LocalUser* user = LocalUser::New();
    // This user isn't made through NewProfile, so its image has to be tracked here.
    TrackImage(user->get_image());
    Leaderboard* board = Leaderboard::New();
    Achievement* achievement = Achievement::New();
    Score* score = Score::New(System::String::New("board"), 5);

    EXPECT_EQ(kPlaceholderID, Utf8(profile->get_id()));
    EXPECT_EQ(kPlaceholderID, Utf8(user->get_id()));
    EXPECT_EQ(kPlaceholderID, Utf8(score->m_UserID));
    EXPECT_EQ(UserState::Offline, profile->get_state());
    EXPECT_FALSE(profile->get_isFriend());
    // A new local user owns a 32 x 32 placeholder, has no friends and is
    // not signed in.
    ASSERT_NE(nullptr, user->get_image());
    const ::Texture2D* image = static_cast<const ::Texture2D*>(GetCachedNativePointer(user->get_image()));
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(32, image->GetDataWidth());
    EXPECT_EQ(32, image->GetDataHeight());
    EXPECT_FALSE(user->get_authenticated());
    EXPECT_FALSE(user->get_underage());
    ASSERT_NE(nullptr, user->get_friends());
    EXPECT_EQ(0, user->get_friends()->GetLength());
    // A new leaderboard asks for ranks 1 to 10 of every player, all time.
    EXPECT_EQ(1, board->get_range().from);
    // A range is a start and a count, not a start and an end: from 5, a count of 10 would finish
    // at rank 14.
    EXPECT_EQ(10, board->get_range().count);
    EXPECT_EQ(UserScope::Global, board->get_userScope());
    EXPECT_EQ(TimeScope::AllTime, board->get_timeScope());
    EXPECT_FALSE(board->m_Loading);
    EXPECT_EQ(0u, board->m_MaxRange);
    EXPECT_EQ(0, board->m_Scores->GetLength());
    EXPECT_EQ(0, board->GetUserFilter()->GetLength());
    // The local user's score is filed under the board's own identifier.
    EXPECT_EQ(Utf8(board->get_id()), Utf8(board->m_LocalUserScore->get_leaderboardID()));
    EXPECT_EQ(0, board->m_LocalUserScore->get_value());
    // The default achievement is at 0 %, never reported: tick 0.
    EXPECT_EQ(kDefaultAchievementID, Utf8(achievement->get_id()));
    EXPECT_EQ(0.0, achievement->get_percentCompleted());
    EXPECT_FALSE(achievement->get_completed());
    EXPECT_EQ(0, achievement->get_lastReportedDate().GetTicks());
    EXPECT_EQ(-1, score->m_Rank);
    EXPECT_EQ("", Utf8(score->m_FormattedValue));
}

// Completed and hidden are true for nonzero values, so 2 and -1 count, while the friend flag needs
// exactly 1. Dates are seconds from the start of 1970: 86400 + 61 is one day, one minute and one
// second later, and -1 is the last second of 1969.
TEST_F(SocialDataTest, RecordsConvertWithTheirOwnFlagRulesAndThe1970Epoch)
{
    struct AchievementCase
    {
        int32_t completed;
        int32_t hidden;
        int32_t date;
        bool isCompleted;
        bool isHidden;
        DateTime expected;
    };
    const AchievementCase cases[] = {
        {2, 0, 0, true, false, DateTime::FromDate(1970, 1, 1, 0, 0, 0)},
        {0, -1, 86400 + 61, false, true, DateTime::FromDate(1970, 1, 2, 0, 1, 1)},
        {1, 1, -1, true, true, DateTime::FromDate(1969, 12, 31, 23, 59, 59)},
    };
    for (const AchievementCase& c : cases)
    {
        const GcAchievementData record{System::String::New("a"), 50.0, c.completed, c.hidden, c.date};
        Achievement* achievement = record.ToAchievement();
        EXPECT_EQ(c.isCompleted, achievement->get_completed());
        EXPECT_EQ(c.isHidden, achievement->get_hidden());
        EXPECT_EQ(c.expected.GetTicks(), achievement->get_lastReportedDate().GetTicks());
        // The converted date carries no claim to be local time or UTC.
        EXPECT_EQ(System::DateTimeKind::Unspecified, achievement->get_lastReportedDate().GetKind());
    }
    // Only 1 makes a friend.
    for (const auto& [flag, isFriend] : {std::pair{1, true}, std::pair{2, false}, std::pair{0, false}})
    {
        const GcUserProfileData record{System::String::New("n"), System::String::New("id"), flag, nullptr};
        EXPECT_EQ(isFriend, record.ToUserProfile()->get_isFriend()) << flag;
    }
    const GcScoreData score{System::String::New("board"), 42, 0, System::String::New("42 pts"),
                            System::String::New("p"),     3};
    Score* converted = score.ToScore();
    EXPECT_EQ(DateTime::FromDate(1970, 1, 1, 0, 0, 0).GetTicks(), converted->m_Date.GetTicks());
    EXPECT_EQ(3, converted->m_Rank);
    // The text uses the number 42 and not the formatted value 42 pts. Midnight is written as
    // 12:00:00 AM on the 12-hour clock.
    EXPECT_EQ("Rank: '3' Value: '42' Category: 'board' PlayerID: 'p' Date: '1/1/1970 12:00:00 AM'",
              Utf8(converted->ToString()));
}

TEST_F(SocialDataTest, AddToArrayLogsAnIndexOutsideTheArray)
{
    auto* profiles = Nakri::Array<UserProfile*>::New(2);
    const GcUserProfileData record{System::String::New("n"), System::String::New("id"), 1, nullptr};
    // The nearest indices outside a two-element array, one at each end.
    for (int32_t index : {-1, 2})
    {
        // A fresh capture for each index, so the message for -1 can't satisfy the check for 2.
        LogCapture log;
        record.AddToArray(&profiles, index);
        EXPECT_NE(std::string::npos, log.Text().find("Failed to add user profile")) << index;
    }
    // The refused calls must leave both elements untouched.
    EXPECT_EQ(nullptr, profiles->GetData()[0]);
    EXPECT_EQ(nullptr, profiles->GetData()[1]);
    record.AddToArray(&profiles, 1);
    ASSERT_NE(nullptr, profiles->GetData()[1]);
    EXPECT_EQ("id", Utf8(profiles->GetData()[1]->get_id()));
    // A missing array is not treated as a bad index: the call raises instead of logging.
    Nakri::Array<UserProfile*>* none = nullptr;
    System::Exception* raised = Nakri::RunGuarded([&] { record.AddToArray(&none, 0); });
    ASSERT_NE(nullptr, raised);
    EXPECT_EQ(&System::NullReferenceException::s_Class, raised->GetClass());
}

TEST_F(SocialDataTest, TextFormsAndTheTextureRecordsRefusal)
{
    UserProfile* profile =
        UserProfile::New(System::String::New("Ann"), System::String::New("G:1"), true, UserState::Online, nullptr);
    EXPECT_EQ("G:1 - Ann - True - Online", Utf8(profile->ToString()));
    Achievement* achievement =
        Achievement::New(System::String::New("win"), 12.5, true, false, DateTime::FromDate(2020, 2, 29, 13, 5, 9));
    // 13:05:09 comes out as 1:05:09 PM, with the month first and no leading zero on month or hour.
    EXPECT_EQ("win - 12.5 - True - False - 2/29/2020 1:05:09 PM", Utf8(achievement->ToString()));
    Leaderboard* board = Leaderboard::New();
    EXPECT_EQ("ID: 'unknown' Title: 'unknown' Loading: 'False' Range: [1,10] MaxRange: '0' Scores: '0' UserScope: "
              "'Global' TimeScope: 'AllTime' UserFilter: '0'",
              Utf8(board->ToString()));
    // ToString writes the number of scores, so with a null array it has no length to read and
    // raises.
    board->SetScores(nullptr);
    System::Exception* raised = Nakri::RunGuarded([&] { board->ToString(); });
    ASSERT_NE(nullptr, raised);
    EXPECT_EQ(&System::NullReferenceException::s_Class, raised->GetClass());

    // The two records that hold a texture cannot be copied to native code.
    const GcUserProfileData user{nullptr, nullptr, 0, nullptr};
    const GcAchievementDescriptionData description{};
    alignas(16) unsigned char destination[128] = {};
    // The lambdas capture the records and the buffer by reference, so those have to be declared
    // before this table and outlive it.
    const std::pair<std::function<void()>, const char*> refusals[] = {
        {[&] { Nakri::CopyValueToNative(Nakri::ClassOf<GcUserProfileData>::Get(), &user, destination); },
         "Cannot marshal field 'image' of type 'GcUserProfileData': Reference type field marshaling is not "
         "supported."},
        {[&]
         { Nakri::CopyValueToNative(Nakri::ClassOf<GcAchievementDescriptionData>::Get(), &description, destination); },
         "Cannot marshal field 'm_Image' of type 'GcAchievementDescriptionData': Reference type field marshaling is "
         "not supported."},
    };
    for (const auto& [copy, text] : refusals)
    {
        System::Exception* refused = Nakri::RunGuarded(copy);
        ASSERT_NE(nullptr, refused);
        // One side is a C string and the other a std::string, so this compares the contents and
        // not the pointers.
        EXPECT_EQ(text, Utf8(refused->GetMessage()));
    }
}
} // namespace
} // namespace BindingTests
