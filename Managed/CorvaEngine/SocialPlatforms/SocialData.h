/*
 * Defines two layers of the same data: managed objects that scripts keep, and flat Gc structs that
 * each build one such object with a To function. The objects share a pattern in which New
 * allocates and then fills the fields, and the getters return the stored references without
 * copying. Interfaces and value types carry only class information in C++, and their place in the
 * managed type system is settled by RegisterSocialData. The value type declarations at the end
 * must follow the types they name.
 */
#pragma once

// What the social platform hands to scripts (players, achievements and
// their descriptions, scores, leaderboards) and the flat records in which
// GameCenter delivers the same data, each with its conversion.

#include "Managed/CorvaEngine/ListenerCallback.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}
namespace System
{
class String;
}
namespace CorvaEngine
{
class Texture2D;
}

namespace CorvaEngine::SocialPlatforms
{
// The numbers serve as indexes into the name table in Leaderboard::ToString, so reordering them
// would change the printed names.
enum class UserScope : int32_t
{
    Global = 0,
    FriendsOnly = 1,
};

enum class TimeScope : int32_t
{
    Today = 0,
    Week = 1,
    AllTime = 2,
};

// StateText uses these values as table positions. Zero is Online, so a profile whose state was
// never set would appear online.
enum class UserState : int32_t
{
    Online = 0,
    OnlineAndAway = 1,
    OnlineAndBusy = 2,
    Offline = 3,
    Playing = 4,
};

// Two plain ints, copied by value. Leaderboard::get_range therefore returns a copy, and changing
// it has no effect on the board until set_range is called.
struct Range
{
    int32_t from = 0;
    int32_t count = 0;
    // An ordinary method, so that it can be registered as the script constructor and called on a
    // Range that already exists, as Leaderboard::Construct does.
    void Construct(int32_t fromValue, int32_t countValue)
    {
        from = fromValue;
        count = countValue;
    }
};

// The interface structs have no virtual functions and nothing derives from them in C++. They exist
// to give the runtime a class description, so a cast to one needs the runtime's type information.
struct ISocialPlatform
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};
struct ILocalUser
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};
struct ILeaderboard
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

namespace Impl
{
// The identifier every profile and score starts with, until real data
// arrives; the platform tests for it.
inline constexpr const char* kPlaceholderID = "0";
inline constexpr const char* kDefaultUserName = "Uninitialized";
// The same word as the leaderboard default below but a separate constant, so either can change
// alone.
inline constexpr const char* kDefaultAchievementID = "unknown";
inline constexpr const char* kDefaultLeaderboardText = "unknown";

// Holds one player. The Set functions replace single references, which lets a name, id or image
// arrive after the profile was made.
class UserProfile : public System::Object
{
    NAKRI_CLASS(UserProfile, System::Object)

public:
    // The defaults, with a new 32 x 32 placeholder image.
    static UserProfile* New();
    static UserProfile* New(System::String* name, System::String* id, bool isFriend, UserState state, Texture2D* image);
    // Separate from New so that a script's own new, and LocalUser::Construct, can run it on memory
    // already allocated.
    void Construct();
    void ConstructWith(System::String* name, System::String* id, bool isFriend, UserState state, Texture2D* image);

    System::String* get_userName() const { return m_UserName; }
    System::String* get_id() const { return m_ID; }
    bool get_isFriend() const { return m_IsFriend; }
    UserState get_state() const { return m_State; }
    Texture2D* get_image() const { return m_Image; }
    void SetUserName(System::String* name) { m_UserName = name; }
    void SetUserID(System::String* id) { m_ID = id; }
    void SetImage(Texture2D* image) { m_Image = image; }
    System::String* ToString();

    System::String* m_UserName = nullptr;
    System::String* m_ID = nullptr;
    bool m_IsFriend = false;
    // Only the value before construction; Construct makes it Offline.
    UserState m_State = UserState::Online;
    Texture2D* m_Image = nullptr;
};

// The signed-in player: a profile with friends and sign-in flags added. Setting one of these does
// not touch the others, so a change of account has to update each of them.
class LocalUser : public UserProfile
{
    NAKRI_CLASS(LocalUser, UserProfile)

public:
    static LocalUser* New();
    void Construct();

    bool get_authenticated() const { return m_Authenticated; }
    bool get_underage() const { return m_Underage; }
    // Returns the array itself, so writing to its elements changes this user's friends.
    Nakri::Array<UserProfile*>* get_friends() const { return m_Friends; }
    void SetFriends(Nakri::Array<UserProfile*>* friends) { m_Friends = friends; }
    void SetAuthenticated(bool value) { m_Authenticated = value; }
    void SetUnderage(bool value) { m_Underage = value; }
    // Signs in through Social.Active; the callback gets the answer.
    void Authenticate(Events::ListenerCallbackOf<bool>* callback);

    // Null until Construct puts an empty array here.
    Nakri::Array<UserProfile*>* m_Friends = nullptr;
    bool m_Authenticated = false;
    bool m_Underage = false;
};

// One achievement's progress. Only the id and the percentage have setters, and
// set_percentCompleted leaves the completed flag alone: setting 100.0 does not mark the
// achievement as completed.
class Achievement : public System::Object
{
    NAKRI_CLASS(Achievement, System::Object)

public:
    static Achievement* New();
    static Achievement* New(System::String* id, double percentCompleted);
    static Achievement* New(System::String* id, double percentCompleted, bool completed, bool hidden,
                            System::DateTime lastReportedDate);
    void Construct();
    void ConstructWithProgress(System::String* id, double percentCompleted);
    // The other two Construct functions end here, which makes it the place to set any field added
    // later.
    void ConstructWithAll(System::String* id, double percentCompleted, bool completed, bool hidden,
                          System::DateTime lastReportedDate);

    System::String* get_id() const { return m_Id; }
    void set_id(System::String* value) { m_Id = value; }
    double get_percentCompleted() const { return m_PercentCompleted; }
    void set_percentCompleted(double value) { m_PercentCompleted = value; }
    bool get_completed() const { return m_Completed; }
    bool get_hidden() const { return m_Hidden; }
    System::DateTime get_lastReportedDate() const { return m_LastReportedDate; }
    System::String* ToString();

    bool m_Completed = false;
    bool m_Hidden = false;
    System::DateTime m_LastReportedDate{};
    System::String* m_Id = nullptr;
    double m_PercentCompleted = 0.0;
};

// The fixed texts and points of an achievement, as opposed to a player's progress, which
// Achievement holds. The two are matched by id.
class AchievementDescription : public System::Object
{
    NAKRI_CLASS(AchievementDescription, System::Object)

public:
    static AchievementDescription* New(System::String* id, System::String* title, Texture2D* image,
                                       System::String* achievedDescription, System::String* unachievedDescription,
                                       bool hidden, int32_t points);

    System::String* get_id() const { return m_Id; }
    void set_id(System::String* value) { m_Id = value; }
    System::String* get_title() const { return m_Title; }
    Texture2D* get_image() const { return m_Image; }
    System::String* get_achievedDescription() const { return m_AchievedDescription; }
    System::String* get_unachievedDescription() const { return m_UnachievedDescription; }
    bool get_hidden() const { return m_Hidden; }
    int32_t get_points() const { return m_Points; }
    // Needed because the platform delivers images through a call of their own, by index, apart
    // from the description's record.
    void SetImage(Texture2D* image) { m_Image = image; }
    System::String* ToString();

    System::String* m_Title = nullptr;
    Texture2D* m_Image = nullptr;
    System::String* m_AchievedDescription = nullptr;
    System::String* m_UnachievedDescription = nullptr;
    bool m_Hidden = false;
    int32_t m_Points = 0;
    System::String* m_Id = nullptr;
};

// One entry of a leaderboard. The value is a 64-bit integer; its display text is stored beside it
// and is not updated by set_value.
class Score : public System::Object
{
    NAKRI_CLASS(Score, System::Object)

public:
    // The placeholder user, now, no text and rank -1.
    static Score* New(System::String* leaderboardID, int64_t value);
    // Stores its arguments unchanged, and the short form above ends here too.
    static Score* New(System::String* leaderboardID, int64_t value, System::String* userID, System::DateTime date,
                      System::String* formattedValue, int32_t rank);

    System::String* get_leaderboardID() const { return m_LeaderboardID; }
    void set_leaderboardID(System::String* value) { m_LeaderboardID = value; }
    int64_t get_value() const { return m_Value; }
    void set_value(int64_t value) { m_Value = value; }
    System::String* ToString();

    System::DateTime m_Date{};
    System::String* m_FormattedValue = nullptr;
    System::String* m_UserID = nullptr;
    int32_t m_Rank = 0;
    System::String* m_LeaderboardID = nullptr;
    int64_t m_Value = 0;
};

// Holds both the settings of a query (id, scopes, range, user filter) and its results (title,
// scores, local score, maximum range). The setters only store, so changing a setting does not
// refresh the results.
class Leaderboard : public System::Object
{
    NAKRI_CLASS(Leaderboard, System::Object)

public:
    static Leaderboard* New();
    void Construct();

    System::String* get_id() const { return m_Id; }
    void set_id(System::String* value) { m_Id = value; }
    UserScope get_userScope() const { return m_UserScope; }
    void set_userScope(UserScope value) { m_UserScope = value; }
    Range get_range() const { return m_Range; }
    void set_range(Range value) { m_Range = value; }
    TimeScope get_timeScope() const { return m_TimeScope; }
    void set_timeScope(TimeScope value) { m_TimeScope = value; }
    // Gives out the stored array, not a copy.
    Nakri::Array<System::String*>* GetUserFilter() const { return m_UserIDs; }
    void SetLocalUserScore(Score* score) { m_LocalUserScore = score; }
    void SetMaxRange(uint32_t value) { m_MaxRange = value; }
    // Accepts null without complaint; the exception comes only when ToString reads the length.
    void SetScores(Nakri::Array<Score*>* scores) { m_Scores = scores; }
    void SetTitle(System::String* title) { m_Title = title; }
    // A null score or identifier array raises NullReferenceException.
    System::String* ToString();

    bool m_Loading = false;
    Score* m_LocalUserScore = nullptr;
    uint32_t m_MaxRange = 0;
    Nakri::Array<Score*>* m_Scores = nullptr;
    System::String* m_Title = nullptr;
    Nakri::Array<System::String*>* m_UserIDs = nullptr;
    System::String* m_Id = nullptr;
    UserScope m_UserScope = UserScope::Global;
    Range m_Range{};
    // Today is just the zero value before construction; Construct switches to AllTime.
    TimeScope m_TimeScope = TimeScope::Today;
};

// 1970-01-01 00:00:00 of unspecified kind plus whole seconds.
System::DateTime RecordDate(int32_t seconds);
// The class library's text of a date: "M/d/yyyy h:mm:ss AM".
System::String* DateText(System::DateTime date);
} // namespace Impl

namespace GameCenter
{
// The fields have no initializers, so a record declared without braces holds indeterminate values,
// its pointers included. Use empty braces or set every field before converting. This holds for all
// four records.
struct GcUserProfileData
{
    System::String* userName;
    System::String* userID;
    int32_t isFriend;
    Texture2D* image;

    // Only 1 is a friend.
    Impl::UserProfile* ToUserProfile() const;
    // An index outside the array is logged and stores nothing; a null array
    // raises NullReferenceException.
    void AddToArray(Nakri::Array<Impl::UserProfile*>** array, int32_t index) const;
};

// Each conversion makes a new Achievement, so converting a record twice gives two separate
// objects.
struct GcAchievementData
{
    System::String* m_Identifier;
    double m_PercentCompleted;
    int32_t m_Completed;
    int32_t m_Hidden;
    // Whole seconds since 1970, which RecordDate turns into a DateTime.
    int32_t m_LastReportedDate;

    Impl::Achievement* ToAchievement() const;
};

// Carries no date, as it describes the achievement itself and not a player's progress.
struct GcAchievementDescriptionData
{
    System::String* m_Identifier;
    System::String* m_Title;
    Texture2D* m_Image;
    System::String* m_AchievedDescription;
    System::String* m_UnachievedDescription;
    int32_t m_Hidden;
    int32_t m_Points;

    Impl::AchievementDescription* ToAchievementDescription() const;
};

// The category is the leaderboard's id, and m_Date counts seconds since 1970 as in
// GcAchievementData.
struct GcScoreData
{
    System::String* m_Category;
    int64_t m_Value;
    int32_t m_Date;
    System::String* m_FormattedValue;
    System::String* m_PlayerID;
    int32_t m_Rank;

    Impl::Score* ToScore() const;
};
} // namespace GameCenter

// Covers every enum, struct, interface and class defined in this header. A type added above needs
// its own entry in that function as well.
void RegisterSocialData(Nakri::ImageBuilder& image);
} // namespace CorvaEngine::SocialPlatforms

// Written at global scope with full names. Each type listed here has a matching ValueTypeClass
// description in SocialData.cpp, so a new value type needs both.
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::SocialPlatforms::UserScope);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::SocialPlatforms::TimeScope);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::SocialPlatforms::UserState);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::SocialPlatforms::Range);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::SocialPlatforms::GameCenter::GcUserProfileData);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::SocialPlatforms::GameCenter::GcAchievementData);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::SocialPlatforms::GameCenter::GcAchievementDescriptionData);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::SocialPlatforms::GameCenter::GcScoreData);
