/*
 * Builds the social objects, turns native records into them, writes their text forms and registers
 * every type with the managed runtime. Data enters as a Gc record, whose To function passes the
 * fields to the matching New; flags become bools and seconds become a DateTime on the way. New
 * allocates through the class description and then fills the fields, for several classes through
 * the same Construct functions that are registered as script constructors. The ToString methods
 * share the small text helpers, so bools, dates and enums read alike everywhere.
 */
#include "Managed/CorvaEngine/SocialPlatforms/SocialData.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdio>
#include <string>

namespace CorvaEngine::SocialPlatforms
{
namespace
{
constexpr const char* kImpl = "CorvaEngine.SocialPlatforms.Impl";
constexpr const char* kGameCenter = "CorvaEngine.SocialPlatforms.GameCenter";
// Between the values of the first three text forms.
constexpr const char* kSeparator = " - ";
} // namespace
} // namespace CorvaEngine::SocialPlatforms

using namespace CorvaEngine::SocialPlatforms;

// These descriptions are constinit, so they are complete before any dynamic initializer runs and
// other static setup can refer to them. As specializations of a Nakri template they have to stand
// outside the CorvaEngine namespaces, hence the using directive above.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<UserScope>::s_Class{
    Nakri::DescribeEnum<UserScope>("CorvaEngine.SocialPlatforms", "UserScope")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<TimeScope>::s_Class{
    Nakri::DescribeEnum<TimeScope>("CorvaEngine.SocialPlatforms", "TimeScope")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<UserState>::s_Class{
    Nakri::DescribeEnum<UserState>("CorvaEngine.SocialPlatforms", "UserState")};
// Range holds two ints and no object pointers, which is what lets it carry kClassReferenceFree.
// The Gc records below contain strings, some also a texture, and go without the flag. A reference
// added to Range would make the flag untrue.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<Range>::s_Class{
    Nakri::DescribeValueType<Range>("CorvaEngine.SocialPlatforms", "Range", Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<GameCenter::GcUserProfileData>::s_Class{
    Nakri::DescribeValueType<GameCenter::GcUserProfileData>(kGameCenter, "GcUserProfileData")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<GameCenter::GcAchievementData>::s_Class{
    Nakri::DescribeValueType<GameCenter::GcAchievementData>(kGameCenter, "GcAchievementData")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<GameCenter::GcAchievementDescriptionData>::s_Class{
    Nakri::DescribeValueType<GameCenter::GcAchievementDescriptionData>(kGameCenter, "GcAchievementDescriptionData")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<GameCenter::GcScoreData>::s_Class{
    Nakri::DescribeValueType<GameCenter::GcScoreData>(kGameCenter, "GcScoreData")};

namespace CorvaEngine::SocialPlatforms
{
// The interfaces have only a name and namespace here. Which class implements one is stated in
// RegisterSocialData with Interface.
constinit Nakri::ClassInfo ISocialPlatform::s_Class{
    Nakri::DescribeInterface("CorvaEngine.SocialPlatforms", "ISocialPlatform")};
constinit Nakri::ClassInfo ILocalUser::s_Class{Nakri::DescribeInterface("CorvaEngine.SocialPlatforms", "ILocalUser")};
constinit Nakri::ClassInfo ILeaderboard::s_Class{
    Nakri::DescribeInterface("CorvaEngine.SocialPlatforms", "ILeaderboard")};
} // namespace CorvaEngine::SocialPlatforms

namespace CorvaEngine::SocialPlatforms::Impl
{
// The class descriptions through which the New functions below allocate. LocalUser takes its base,
// UserProfile, from its NAKRI_CLASS line.
constinit Nakri::ClassInfo UserProfile::s_Class{Nakri::DescribeClass<UserProfile>(kImpl, "UserProfile")};
constinit Nakri::ClassInfo LocalUser::s_Class{Nakri::DescribeClass<LocalUser>(kImpl, "LocalUser")};
constinit Nakri::ClassInfo Achievement::s_Class{Nakri::DescribeClass<Achievement>(kImpl, "Achievement")};
constinit Nakri::ClassInfo AchievementDescription::s_Class{
    Nakri::DescribeClass<AchievementDescription>(kImpl, "AchievementDescription")};
constinit Nakri::ClassInfo Score::s_Class{Nakri::DescribeClass<Score>(kImpl, "Score")};
constinit Nakri::ClassInfo Leaderboard::s_Class{Nakri::DescribeClass<Leaderboard>(kImpl, "Leaderboard")};

namespace
{
using System::String;

// Makes a new managed string at each call, so two defaults with equal text need not be the same
// object.
String* Text(const char* text)
{
    return String::New(text);
}

std::string Utf8(const String* text)
{
    return String::ToUtf8(text);
}

// Capitalized as .NET writes a Boolean, not as C++ streams do.
std::string BoolText(bool value)
{
    return value ? "True" : "False";
}

// Boxes the number so that the class library's formatter can write it. std::to_string would always
// give six decimals, turning 50 into 50.000000. The UTF-16 result passes through a managed string
// to become the UTF-8 that Joined works with.
std::string NumberText(double value)
{
    const std::u16string text = Nakri::StringFormatter::ToString(Nakri::Box<double>::New(value));
    return String::ToUtf8(String::NewUtf16(text.data(), int32_t(text.size())));
}

// A value outside the enum gives an empty text here, whereas EnumNumber gives the number. State 3
// reads "Offline"; state 7 reads as nothing, though Joined still writes its separator.
const char* StateText(UserState state)
{
    // The position in the table is the enum's value, so the names must keep the order of
    // UserState. A new state needs a name here and a higher limit in the next test.
    static constexpr const char* kNames[] = {"Online", "OnlineAndAway", "OnlineAndBusy", "Offline", "Playing"};
    const int32_t index = int32_t(state);
    return index >= 0 && index < 5 ? kNames[index] : "";
}

// Follows .NET, where an enum value without a name prints as its number. With the three time
// scopes, 2 gives "AllTime" and 5 gives "5".
std::string EnumNumber(int32_t value, const char* const* names, int32_t count)
{
    return value >= 0 && value < count ? names[value] : std::to_string(value);
}

// Each call makes its own texture, so drawing into one profile's placeholder does not change
// another's. Allocation and Construct are separate steps, and the size is set only by the second.
Texture2D* NewPlaceholderImage()
{
    auto* image = static_cast<Texture2D*>(Texture2D::StaticClass()->New());
    image->Construct(32, 32);
    return image;
}

// Joins the parts with the separator between them and none at either end. Empty parts are kept, so
// a reader can still count positions: "a", "" and "b" give two separators in a row.
String* Joined(std::initializer_list<std::string> parts)
{
    std::string text;
    bool first = true;
    for (const std::string& part : parts)
    {
        // The flag, not the length of the text so far, decides about the separator; an empty first
        // part would otherwise lose the one that follows it.
        if (!first)
            text += kSeparator;
        text += part;
        first = false;
    }
    // The length is passed along, so the text does not depend on a terminating zero.
    return String::New(text.data(), text.size());
}
} // namespace

// The seconds are widened to 64 bits before the multiplication, because ticks are 100 ns units and
// a 32-bit product would overflow after a few minutes. 86400 gives 1970-01-02 00:00:00, and
// negative seconds give dates before 1970. The int32_t input ends in January 2038.
System::DateTime RecordDate(int32_t seconds)
{
    return System::DateTime::FromTicks(System::DateTime::kUnixEpochTicks +
                                       int64_t(seconds) * System::DateTime::kTicksPerSecond);
}

// Works the calendar out in integers, with no culture or time zone involved. For 1970-01-01, days
// is 719162 and becomes 719468 after the shift; era is 4, dayOfEra 135080, yearOfEra 369,
// dayOfYear 306 and monthIndex 10. That yields day 1, month 1 and year 1969, which the January and
// February step raises to 1970.
String* DateText(System::DateTime date)
{
    const int64_t ticks = date.GetTicks();
    int64_t days = ticks / System::DateTime::kTicksPerDay;
    // Fractions of a second are cut off, not rounded, so the text never runs ahead of the date.
    const int64_t secondsOfDay = (ticks % System::DateTime::kTicksPerDay) / System::DateTime::kTicksPerSecond;
    // Civil date from days since 0001-01-01 (proleptic Gregorian).
    days += 306; // shift to a March-based year starting 0000-03-01
    // The Gregorian calendar repeats every 400 years, which is 146097 days. Ticks count up from
    // year 1, so days is not negative and the division rounds down as needed.
    const int64_t era = days / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365: one in each four years, except at century
    // ends, and one more at the end of the era. On the last day, 146096, the sum is 145999 and the
    // year 399; without the final term it would be 146000 and give 400, a year too many.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t year = yearOfEra + era * 400;
    // Day 0 is 1 March. Starting the year there puts the leap day last, as day 365, so it shifts
    // no other month.
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, month lengths repeat as 31, 30, 31, 30, 31, which is 153 days in five months.
    // Day 30 gives month 0 and day 31 gives month 1, that is 31 March and 1 April.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    // Subtracts the first day of the month found above. For day 31, month 1 starts at (153 + 2) /
    // 5 = 31, which leaves day 1.
    const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Turns March-based 0 to 11 into calendar months: 0 to 9 become 3 to 12, and 10 and 11 become
    // 1 and 2.
    const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February close the March-based year but belong to the next calendar year.
    if (month <= 2)
        ++year;
    const int64_t hour = secondsOfDay / 3600;
    char text[48];
    // The twelve-hour clock has no hour 0: hour 0 prints as 12 AM, 12 as 12 PM and 13 as 1 PM.
    // Minutes and seconds are padded to two digits; month, day and hour are not. The longest text
    // for a four-digit year has 22 characters, well within the buffer.
    std::snprintf(text, sizeof(text), "%d/%d/%d %d:%02d:%02d %s", int(month), int(day), int(year),
                  int(hour % 12 == 0 ? 12 : hour % 12), int(secondsOfDay / 60 % 60), int(secondsOfDay % 60),
                  hour < 12 ? "AM" : "PM");
    return String::New(text);
}

// Construct is also the registered script constructor, so a profile made here and one made by a
// script start out the same.
UserProfile* UserProfile::New()
{
    auto* profile = static_cast<UserProfile*>(s_Class.New());
    profile->Construct();
    return profile;
}

// Keeps the given pointers as they are and makes no placeholder image; a null image stays null.
UserProfile* UserProfile::New(String* name, String* id, bool isFriend, UserState state, Texture2D* image)
{
    auto* profile = static_cast<UserProfile*>(s_Class.New());
    profile->ConstructWith(name, id, isFriend, state, image);
    return profile;
}

// Offline has to be written explicitly, because zero, the first enum value, means Online.
void UserProfile::Construct()
{
    m_UserName = Text(kDefaultUserName);
    m_ID = Text(kPlaceholderID);
    m_IsFriend = false;
    m_State = UserState::Offline;
    m_Image = NewPlaceholderImage();
}

void UserProfile::ConstructWith(String* name, String* id, bool isFriend, UserState state, Texture2D* image)
{
    m_UserName = name;
    m_ID = id;
    m_IsFriend = isFriend;
    m_State = state;
    m_Image = image;
}

// The id comes before the name, the reverse of the constructor's order, and the image is left out.
// A profile fresh from Construct reads "0 - Uninitialized - False - Offline".
String* UserProfile::ToString()
{
    return Joined({Utf8(m_ID), Utf8(m_UserName), BoolText(m_IsFriend), StateText(m_State)});
}

LocalUser* LocalUser::New()
{
    auto* user = static_cast<LocalUser*>(s_Class.New());
    user->Construct();
    return user;
}

// The base part comes first, since it sets the name, id, state and image that a local user shares
// with other profiles. The friends array is empty, not null, so code can loop over it before
// friends have been loaded.
void LocalUser::Construct()
{
    UserProfile::Construct();
    m_Friends = Nakri::Array<UserProfile*>::New(0);
    m_Authenticated = false;
    m_Underage = false;
}

Achievement* Achievement::New()
{
    auto* achievement = static_cast<Achievement*>(s_Class.New());
    achievement->Construct();
    return achievement;
}

Achievement* Achievement::New(String* id, double percentCompleted)
{
    auto* achievement = static_cast<Achievement*>(s_Class.New());
    achievement->ConstructWithProgress(id, percentCompleted);
    return achievement;
}

Achievement* Achievement::New(String* id, double percentCompleted, bool completed, bool hidden,
                              System::DateTime lastReportedDate)
{
    auto* achievement = static_cast<Achievement*>(s_Class.New());
    achievement->ConstructWithAll(id, percentCompleted, completed, hidden, lastReportedDate);
    return achievement;
}

// The three constructors form a chain, each filling in defaults for the next, so ConstructWithAll
// is the one place that writes the fields.
void Achievement::Construct()
{
    ConstructWithProgress(Text(kDefaultAchievementID), 0.0);
}

// The completed flag is not worked out from the percentage: passing 100.0 here still leaves it
// false. The date is tick 0, the earliest a DateTime can hold.
void Achievement::ConstructWithProgress(String* id, double percentCompleted)
{
    ConstructWithAll(id, percentCompleted, false, false, System::DateTime::FromTicks(0));
}

void Achievement::ConstructWithAll(String* id, double percentCompleted, bool completed, bool hidden,
                                   System::DateTime lastReportedDate)
{
    m_Id = id;
    m_PercentCompleted = percentCompleted;
    m_Completed = completed;
    m_Hidden = hidden;
    m_LastReportedDate = lastReportedDate;
}

// The order is id, percentage, completed, hidden and date. A record's date of 86400 seconds shows
// as 1/2/1970 12:00:00 AM.
String* Achievement::ToString()
{
    return Joined({Utf8(m_Id), NumberText(m_PercentCompleted), BoolText(m_Completed), BoolText(m_Hidden),
                   Utf8(DateText(m_LastReportedDate))});
}

// Writes the fields directly, since this class has no Construct and no script constructor is
// registered for it. A field added to the class must be set here too.
AchievementDescription* AchievementDescription::New(String* id, String* title, Texture2D* image,
                                                    String* achievedDescription, String* unachievedDescription,
                                                    bool hidden, int32_t points)
{
    auto* description = static_cast<AchievementDescription*>(s_Class.New());
    description->m_Id = id;
    description->m_Title = title;
    description->m_Image = image;
    description->m_AchievedDescription = achievedDescription;
    description->m_UnachievedDescription = unachievedDescription;
    description->m_Hidden = hidden;
    description->m_Points = points;
    return description;
}

// Points come before the hidden flag here, although New takes them the other way round.
String* AchievementDescription::ToString()
{
    return Joined({Utf8(m_Id), Utf8(m_Title), Utf8(m_AchievedDescription), Utf8(m_UnachievedDescription),
                   std::to_string(m_Points), BoolText(m_Hidden)});
}

// The clock is read at each call, so placeholder scores made at different moments carry different
// dates. The remaining values go through the full form below, which writes every field.
Score* Score::New(String* leaderboardID, int64_t value)
{
    return New(leaderboardID, value, Text(kPlaceholderID), System::DateTime::Now(), Text(""), -1);
}

Score* Score::New(String* leaderboardID, int64_t value, String* userID, System::DateTime date, String* formattedValue,
                  int32_t rank)
{
    auto* score = static_cast<Score*>(s_Class.New());
    score->m_LeaderboardID = leaderboardID;
    score->m_Value = value;
    score->m_UserID = userID;
    score->m_Date = date;
    score->m_FormattedValue = formattedValue;
    score->m_Rank = rank;
    return score;
}

// Uses labels and quotes in place of the separator form. It shows the raw value, not
// m_FormattedValue: rank 3 with value 1500 begins "Rank: '3' Value: '1500'".
String* Score::ToString()
{
    const std::string text = "Rank: '" + std::to_string(m_Rank) + "' Value: '" + std::to_string(m_Value) +
                             "' Category: '" + Utf8(m_LeaderboardID) + "' PlayerID: '" + Utf8(m_UserID) + "' Date: '" +
                             Utf8(DateText(m_Date)) + "'";
    return String::New(text.data(), text.size());
}

Leaderboard* Leaderboard::New()
{
    auto* board = static_cast<Leaderboard*>(s_Class.New());
    board->Construct();
    return board;
}

// Both arrays start empty, not null, which ToString depends on. The range starts at 1, so ranks
// are requested from the first place on, ten at a time.
void Leaderboard::Construct()
{
    m_Id = Text(kDefaultLeaderboardText);
    m_Title = Text(kDefaultLeaderboardText);
    m_Range.Construct(1, 10);
    m_UserScope = UserScope::Global;
    m_TimeScope = TimeScope::AllTime;
    m_Loading = false;
    // A real Score, not null, with value 0 and the rank -1 that the short form of Score::New
    // gives.
    m_LocalUserScore = Score::New(Text(kDefaultLeaderboardText), 0);
    m_MaxRange = 0;
    m_Scores = Nakri::Array<Score*>::New(0);
    m_UserIDs = Nakri::Array<String*>::New(0);
}

// Both arrays are tested before any text is built, because their lengths are read further down.
// Only the lengths are printed, not the scores or user ids.
String* Leaderboard::ToString()
{
    if (m_Scores == nullptr || m_UserIDs == nullptr)
        Nakri::RaiseNullReferenceException();
    // The tables are indexed by enum value, and the counts 2 and 3 passed to EnumNumber below must
    // match their sizes.
    static constexpr const char* kScopes[] = {"Global", "FriendsOnly"};
    static constexpr const char* kTimes[] = {"Today", "Week", "AllTime"};
    // A board fresh from Construct gives ID and Title 'unknown', Loading 'False', Range: [1,10],
    // MaxRange '0', Scores '0', UserScope 'Global', TimeScope 'AllTime' and UserFilter '0'.
    const std::string text =
        "ID: '" + Utf8(m_Id) + "' Title: '" + Utf8(m_Title) + "' Loading: '" + BoolText(m_Loading) + "' Range: [" +
        std::to_string(m_Range.from) + "," + std::to_string(m_Range.count) + "] MaxRange: '" +
        std::to_string(m_MaxRange) + "' Scores: '" + std::to_string(m_Scores->GetLength()) + "' UserScope: '" +
        EnumNumber(int32_t(m_UserScope), kScopes, 2) + "' TimeScope: '" + EnumNumber(int32_t(m_TimeScope), kTimes, 3) +
        "' UserFilter: '" + std::to_string(m_UserIDs->GetLength()) + "'";
    return String::New(text.data(), text.size());
}
} // namespace CorvaEngine::SocialPlatforms::Impl

namespace CorvaEngine::SocialPlatforms::GameCenter
{
// The record has no presence information, so the state is always Offline. The friend flag must
// equal 1, while the achievement flags below take any nonzero value as true.
Impl::UserProfile* GcUserProfileData::ToUserProfile() const
{
    return Impl::UserProfile::New(userName, userID, isFriend == 1, UserState::Offline, image);
}

// Takes the address of the array pointer, and both levels are tested before the length is read.
void GcUserProfileData::AddToArray(Nakri::Array<Impl::UserProfile*>** array, int32_t index) const
{
    if (array == nullptr || *array == nullptr)
        Nakri::RaiseNullReferenceException();
    // With three slots, indexes 0 to 2 are stored, while 3 and -1 are logged. Returning before the
    // conversion means that no profile is allocated for a rejected index, and the caller carries
    // on with its next record.
    if (index < 0 || index >= (*array)->GetLength())
    {
        Debug::Log(System::String::New("Failed to add user profile: the index is outside the array"));
        return;
    }
    (*array)->GetData()[index] = ToUserProfile();
}

// The flags arrive as ints, and any nonzero value counts as true. The date arrives as seconds
// since 1970.
Impl::Achievement* GcAchievementData::ToAchievement() const
{
    return Impl::Achievement::New(m_Identifier, m_PercentCompleted, m_Completed != 0, m_Hidden != 0,
                                  Impl::RecordDate(m_LastReportedDate));
}

// The image is taken over as it stands in the record, even when null; SetImage can supply one
// later.
Impl::AchievementDescription* GcAchievementDescriptionData::ToAchievementDescription() const
{
    return Impl::AchievementDescription::New(m_Identifier, m_Title, m_Image, m_AchievedDescription,
                                             m_UnachievedDescription, m_Hidden != 0, m_Points);
}

// Reorders the fields for Score::New, which takes the player id and date ahead of the formatted
// value. Category becomes the leaderboard id.
Impl::Score* GcScoreData::ToScore() const
{
    return Impl::Score::New(m_Category, m_Value, m_PlayerID, Impl::RecordDate(m_Date), m_FormattedValue, m_Rank);
}
} // namespace CorvaEngine::SocialPlatforms::GameCenter

namespace CorvaEngine::SocialPlatforms
{
// Gives the runtime each type's managed names and the C++ members behind them. The strings are the
// names managed code and reflection look up, so renaming a C++ member must not change its string.
// Names such as <id>k__BackingField are the fields behind C# auto-properties.
void RegisterSocialData(Nakri::ImageBuilder& image)
{
    using namespace Impl;
    using namespace GameCenter;
    using Nakri::kFieldPrivate;
    // The constants are registered one by one, so a new enumerator stays unknown to the runtime
    // until it gets a line here. The same goes for the next two enums.
    image.Class<UserScope>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Global", &ValueRules::kEnumConstant<UserScope::Global>)
        .StaticField("FriendsOnly", &ValueRules::kEnumConstant<UserScope::FriendsOnly>);
    image.Class<TimeScope>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Today", &ValueRules::kEnumConstant<TimeScope::Today>)
        .StaticField("Week", &ValueRules::kEnumConstant<TimeScope::Week>)
        .StaticField("AllTime", &ValueRules::kEnumConstant<TimeScope::AllTime>);
    image.Class<UserState>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Online", &ValueRules::kEnumConstant<UserState::Online>)
        .StaticField("OnlineAndAway", &ValueRules::kEnumConstant<UserState::OnlineAndAway>)
        .StaticField("OnlineAndBusy", &ValueRules::kEnumConstant<UserState::OnlineAndBusy>)
        .StaticField("Offline", &ValueRules::kEnumConstant<UserState::Offline>)
        .StaticField("Playing", &ValueRules::kEnumConstant<UserState::Playing>);
    // Unlike the fields of the classes below, these are registered without kFieldPrivate, so
    // scripts may read and write them directly.
    image.Class<Range>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("from", &Range::from)
        .Field("count", &Range::count)
        .Constructor<&Range::Construct>();
    image.Class<ISocialPlatform>().TypeAttributes(Nakri::kTypePublic);
    image.Class<ILocalUser>().TypeAttributes(Nakri::kTypePublic);
    image.Class<ILeaderboard>().TypeAttributes(Nakri::kTypePublic);
    // Two constructors are registered, the default and the full one; the runtime has to tell them
    // apart by their parameters.
    image.Class<UserProfile>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_UserName", &UserProfile::m_UserName, kFieldPrivate)
        .Field("m_ID", &UserProfile::m_ID, kFieldPrivate)
        .Field("m_IsFriend", &UserProfile::m_IsFriend, kFieldPrivate)
        .Field("m_State", &UserProfile::m_State, kFieldPrivate)
        .Field("m_Image", &UserProfile::m_Image, kFieldPrivate)
        .Constructor<&UserProfile::Construct>()
        .Constructor<&UserProfile::ConstructWith>()
        .Method<&UserProfile::ToString>("ToString");
    // Lists only what LocalUser adds, since name, id, state and image belong to UserProfile.
    // Interface is what makes a LocalUser count as an ILocalUser; the C++ class does not derive
    // from it.
    image.Class<LocalUser>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Friends", &LocalUser::m_Friends, kFieldPrivate)
        .Field("m_Authenticated", &LocalUser::m_Authenticated, kFieldPrivate)
        .Field("m_Underage", &LocalUser::m_Underage, kFieldPrivate)
        .Interface<ILocalUser>()
        .Method<&LocalUser::Authenticate>("Authenticate")
        .Constructor<&LocalUser::Construct>();
    image.Class<Achievement>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Completed", &Achievement::m_Completed, kFieldPrivate)
        .Field("m_Hidden", &Achievement::m_Hidden, kFieldPrivate)
        .Field("m_LastReportedDate", &Achievement::m_LastReportedDate, kFieldPrivate)
        .Field("<id>k__BackingField", &Achievement::m_Id, kFieldPrivate)
        .Field("<percentCompleted>k__BackingField", &Achievement::m_PercentCompleted, kFieldPrivate)
        .Constructor<&Achievement::Construct>()
        .Constructor<&Achievement::ConstructWithProgress>()
        .Constructor<&Achievement::ConstructWithAll>()
        .Method<&Achievement::ToString>("ToString");
    // No constructor is registered for this class or for Score, whose objects are made by their
    // New functions.
    image.Class<AchievementDescription>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Title", &AchievementDescription::m_Title, kFieldPrivate)
        .Field("m_Image", &AchievementDescription::m_Image, kFieldPrivate)
        .Field("m_AchievedDescription", &AchievementDescription::m_AchievedDescription, kFieldPrivate)
        .Field("m_UnachievedDescription", &AchievementDescription::m_UnachievedDescription, kFieldPrivate)
        .Field("m_Hidden", &AchievementDescription::m_Hidden, kFieldPrivate)
        .Field("m_Points", &AchievementDescription::m_Points, kFieldPrivate)
        .Field("<id>k__BackingField", &AchievementDescription::m_Id, kFieldPrivate)
        .Method<&AchievementDescription::ToString>("ToString");
    image.Class<Score>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Date", &Score::m_Date, kFieldPrivate)
        .Field("m_FormattedValue", &Score::m_FormattedValue, kFieldPrivate)
        .Field("m_UserID", &Score::m_UserID, kFieldPrivate)
        .Field("m_Rank", &Score::m_Rank, kFieldPrivate)
        .Field("<leaderboardID>k__BackingField", &Score::m_LeaderboardID, kFieldPrivate)
        .Field("<value>k__BackingField", &Score::m_Value, kFieldPrivate)
        .Method<&Score::ToString>("ToString");
    // The range is a value type, so the board holds the two ints themselves and not a reference to
    // a Range object.
    image.Class<Leaderboard>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<ILeaderboard>()
        .Field("m_Loading", &Leaderboard::m_Loading, kFieldPrivate)
        .Field("m_LocalUserScore", &Leaderboard::m_LocalUserScore, kFieldPrivate)
        .Field("m_MaxRange", &Leaderboard::m_MaxRange, kFieldPrivate)
        .Field("m_Scores", &Leaderboard::m_Scores, kFieldPrivate)
        .Field("m_Title", &Leaderboard::m_Title, kFieldPrivate)
        .Field("m_UserIDs", &Leaderboard::m_UserIDs, kFieldPrivate)
        .Field("<id>k__BackingField", &Leaderboard::m_Id, kFieldPrivate)
        .Field("<userScope>k__BackingField", &Leaderboard::m_UserScope, kFieldPrivate)
        .Field("<range>k__BackingField", &Leaderboard::m_Range, kFieldPrivate)
        .Field("<timeScope>k__BackingField", &Leaderboard::m_TimeScope, kFieldPrivate)
        .Constructor<&Leaderboard::Construct>()
        .Method<&Leaderboard::ToString>("ToString");
    // The four records have public fields and no registered methods; their conversions are C++
    // only.
    image.Class<GcUserProfileData>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("userName", &GcUserProfileData::userName)
        .Field("userID", &GcUserProfileData::userID)
        .Field("isFriend", &GcUserProfileData::isFriend)
        .Field("image", &GcUserProfileData::image);
    image.Class<GcAchievementData>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Identifier", &GcAchievementData::m_Identifier)
        .Field("m_PercentCompleted", &GcAchievementData::m_PercentCompleted)
        .Field("m_Completed", &GcAchievementData::m_Completed)
        .Field("m_Hidden", &GcAchievementData::m_Hidden)
        .Field("m_LastReportedDate", &GcAchievementData::m_LastReportedDate);
    image.Class<GcAchievementDescriptionData>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Identifier", &GcAchievementDescriptionData::m_Identifier)
        .Field("m_Title", &GcAchievementDescriptionData::m_Title)
        .Field("m_Image", &GcAchievementDescriptionData::m_Image)
        .Field("m_AchievedDescription", &GcAchievementDescriptionData::m_AchievedDescription)
        .Field("m_UnachievedDescription", &GcAchievementDescriptionData::m_UnachievedDescription)
        .Field("m_Hidden", &GcAchievementDescriptionData::m_Hidden)
        .Field("m_Points", &GcAchievementDescriptionData::m_Points);
    image.Class<GcScoreData>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Category", &GcScoreData::m_Category)
        .Field("m_Value", &GcScoreData::m_Value)
        .Field("m_Date", &GcScoreData::m_Date)
        .Field("m_FormattedValue", &GcScoreData::m_FormattedValue)
        .Field("m_PlayerID", &GcScoreData::m_PlayerID)
        .Field("m_Rank", &GcScoreData::m_Rank);
}
} // namespace CorvaEngine::SocialPlatforms
