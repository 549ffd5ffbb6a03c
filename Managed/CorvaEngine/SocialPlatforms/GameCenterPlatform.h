/*
 * Declares the script-facing entry points for sign-in, friends, achievements, scores and
 * leaderboards, together with the static functions that carry the native answers back. Some
 * answers arrive piecemeal: a Clear function takes a size, Set functions take one record or
 * texture with its index, and a Trigger function takes the script's callback. Others bring a whole
 * array of records in a single call. Social and ActivePlatform give static access to the platform
 * object, and GcLeaderboard ties a script's Leaderboard to its native counterpart.
 */
#pragma once

// The social platform: the Social facade over the active platform, which on
// this system is always GameCenterPlatform. Requests go to the native
// GameCenter module through internal calls; answers come back as calls, by
// method name, into GameCenterPlatform's static callbacks, which fill the
// static caches and then hand them to the script's callback. The caches are
// touched on the main thread only.

#include "Managed/CorvaEngine/ListenerCallback.h"
#include "Managed/CorvaEngine/SocialPlatforms/SocialData.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

#include <cstdint>

namespace CorvaEngine::SocialPlatforms
{
using BoolCallback = Events::ListenerCallbackOf<bool>;
// (success, error text).
using AuthenticateCallback = Events::ListenerCallbackOf<bool, System::Object*>;
// An array of the request's records.
using ArrayCallback = Events::ListenerCallbackOf<System::Object*>;

namespace GameCenter
{
class GcLeaderboard;

// Requests are instance methods, but the answer functions are static and have no instance to look
// at. State that has to last from a request to its answer therefore cannot be a plain member
// reached through this.
class GameCenterPlatform : public System::Object
{
    NAKRI_CLASS(GameCenterPlatform, System::Object)

public:
    static constexpr const char* kNotAuthenticatedText = "Not signed in to GameCenter: the request was not sent";
    static constexpr const char* kNoDescriptionsText = "No achievement descriptions returned";
    // The two index texts belong to functions that take a texture and an index. The index comes
    // with the call, so it has to be checked against the array's length before anything is stored.
    static constexpr const char* kDescriptionImageIndexText =
        "Failed to set achievement description image: the index is outside the array";
    static constexpr const char* kUserImageIndexText = "Failed to set user image: the index is outside the array";
    static constexpr const char* kUserImageIndexDetailText = "The image was not stored";
    static constexpr const char* kNoAchievementsText = "No achievements returned";

    static GameCenterPlatform* New();

    Impl::LocalUser* get_localUser();
    // The two Authenticate overloads differ only in what the script hears: this one's callback has
    // room for an error text, the next one's carries success alone.
    void Authenticate(Impl::LocalUser* user, AuthenticateCallback* callback);
    void Authenticate(Impl::LocalUser* user, BoolCallback* callback);
    void LoadFriends(Impl::LocalUser* user, BoolCallback* callback);
    void LoadAchievementDescriptions(ArrayCallback* callback);
    void ReportProgress(System::String* id, double progress, BoolCallback* callback);
    void LoadAchievements(ArrayCallback* callback);
    void ReportScore(int64_t score, System::String* board, BoolCallback* callback);
    void LoadScores(System::String* category, ArrayCallback* callback);
    // Here the callback carries only a bool, so scores cannot travel through it as they do in the
    // overload above. The board is typed as a plain object because ILeaderboard holds nothing but
    // class information; its real class must be known before it is used as an Impl::Leaderboard.
    void LoadScores(System::Object* board, BoolCallback* callback);
    bool GetLoading(System::Object* board);
    void ShowAchievementsUI();
    void ShowLeaderboardUI();
    void ShowLeaderboardUI(System::String* leaderboardID, TimeScope timeScope);
    void LoadUsers(Nakri::Array<System::String*>* userIDs, ArrayCallback* callback);
    Impl::Leaderboard* CreateLeaderboard();
    Impl::Achievement* CreateAchievement();
    void ResetAllAchievements(BoolCallback* callback);
    void ShowDefaultAchievementCompletionBanner(bool value);
    bool VerifyAuthentication();

    // The callbacks the native module calls by name.
    static void AuthenticateCallbackWrapper(int32_t result, System::String* error);
    static void ClearAchievementDescriptions(int32_t size);
    static void SetAchievementDescription(GcAchievementDescriptionData data, int32_t index);
    static void SetAchievementDescriptionImage(Texture2D* texture, int32_t index);
    static void TriggerAchievementDescriptionCallback(ArrayCallback* callback);
    static void ClearFriends(int32_t size);
    static void ClearUsers(int32_t size);
    // Friends and users have parallel functions with the same record type but separate caches, so
    // an index is meaningful only within its own family.
    static void SetFriends(GcUserProfileData data, int32_t index);
    static void SetUser(GcUserProfileData data, int32_t index);
    static void SetFriendImage(Texture2D* texture, int32_t index);
    static void SetUserImage(Texture2D* texture, int32_t index);
    // A BoolCallback has no room for profiles: the script learns the outcome only, while LocalUser
    // keeps its friends in m_Friends.
    static void TriggerFriendsCallbackWrapper(BoolCallback* callback, int32_t result);
    static void TriggerUsersCallbackWrapper(ArrayCallback* callback);
    // The records come together in one array here, so this answer needs no size or index calls
    // before it.
    static void AchievementCallbackWrapper(ArrayCallback* callback, Nakri::Array<GcAchievementData>* records);
    static void ScoreLoaderCallbackWrapper(ArrayCallback* callback, Nakri::Array<GcScoreData>* records);
    static void ProgressCallbackWrapper(BoolCallback* callback, bool success);
    static void ScoreCallbackWrapper(BoolCallback* callback, bool success);
    static void LeaderboardCallbackWrapper(BoolCallback* callback, bool success);
    // Unlike the progress and score wrappers, this one receives no callback, so the one given to
    // ResetAllAchievements is not part of the answer.
    static void TriggerResetAchievementCallback(bool result);
    static void PopulateLocalUser();
    // Takes the address of the cache pointer, not the array, so that the array itself can be
    // replaced.
    static void SafeClearArray(Nakri::Array<Impl::UserProfile*>** array, int32_t size);
    static void SafeSetUserImage(Nakri::Array<Impl::UserProfile*>** array, Texture2D* texture, int32_t index);

    // The statics, for the tests' eyes.
    static Nakri::Array<Impl::AchievementDescription*>* GetAchievementDescriptionCache();
    static Nakri::Array<Impl::UserProfile*>* GetFriendCache();
    static Nakri::Array<Impl::UserProfile*>* GetUserCache();
    static System::Collections::Generic::List<System::Object*>* GetLeaderboards();
    // Forgets every static, as a new run starts.
    static void ResetStatics();

    static void Register(Nakri::ImageBuilder& image);
};

// Joins a native leaderboard, held as a bare handle, to the Leaderboard object that the script
// sees.
class GcLeaderboard : public System::Object
{
    NAKRI_CLASS(GcLeaderboard, System::Object)

public:
    static GcLeaderboard* New(Impl::Leaderboard* board);
    // Compares identity, not id text: two boards with the same id are still different boards here.
    bool Contains(Impl::Leaderboard* board) const { return m_GenericLeaderboard == board; }
    // The records are flat GcScoreData, while Leaderboard::SetScores wants Score objects, so each
    // one has to pass through GcScoreData::ToScore on the way.
    void SetScores(Nakri::Array<GcScoreData>* records);
    void SetLocalScore(GcScoreData record);
    void SetMaxRange(uint32_t value);
    void SetTitle(System::String* title);

    // The board's settings are passed as separate plain values: from and count are the two halves
    // of a Range, and both scopes travel as the int32_t values of their enums.
    void Internal_LoadScores(System::String* board, int32_t from, int32_t count, Nakri::Array<System::String*>* userIDs,
                             int32_t userScope, int32_t timeScope, System::Object* callback);
    bool Loading();
    void Dispose();
    // In .NET a finalizer runs at a time the collector chooses, whereas Dispose runs when it is
    // called. Finalize is static and gets its object as an argument.
    static void Finalize(System::Object* object);

    // An IntPtr is only a number to the garbage collector, which neither follows it nor keeps the
    // native object alive through it. It starts at zero.
    System::IntPtr nativeLeaderboard{};
    Impl::Leaderboard* m_GenericLeaderboard = nullptr;
};
} // namespace GameCenter

// get_Instance returns the concrete GameCenterPlatform, so C++ callers need no cast or interface
// lookup.
class ActivePlatform : public System::Object
{
    NAKRI_CLASS(ActivePlatform, System::Object)

public:
    static GameCenter::GameCenterPlatform* get_Instance();
    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine::SocialPlatforms

namespace CorvaEngine
{
// The arguments of ReportProgress have the same order and types as in
// GameCenterPlatform::ReportProgress.
class Social : public System::Object
{
    NAKRI_CLASS(Social, System::Object)

public:
    static SocialPlatforms::GameCenter::GameCenterPlatform* get_Active();
    static SocialPlatforms::Impl::LocalUser* get_localUser();
    static void ReportProgress(System::String* achievementID, double progress, SocialPlatforms::BoolCallback* callback);
    static void ShowAchievementsUI();
    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine
