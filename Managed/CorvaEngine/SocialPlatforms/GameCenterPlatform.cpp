/*
 * Carries Game Center requests from scripts to native code and brings the answers back to script
 * callbacks. Social and LocalUser reach one shared platform object through ActivePlatform, while
 * the state itself lies in statics that are registered as managed fields. Requests that need a
 * sign-in pass VerifyAuthentication first. Descriptions, friends and users build up in caches: a
 * Clear method sizes the array, setters fill it by index, images follow, and a Trigger method
 * delivers it. Achievements and scores arrive as whole arrays of records. A load into a script's
 * own leaderboard goes through a GcLeaderboard, which passes the results on to that board.
 */
#include "Managed/CorvaEngine/SocialPlatforms/GameCenterPlatform.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/FinalizerChain.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine::SocialPlatforms
{
namespace
{
constexpr const char* kSocialPlatforms = "CorvaEngine.SocialPlatforms";
constexpr const char* kGameCenter = "CorvaEngine.SocialPlatforms.GameCenter";
} // namespace

constinit Nakri::ClassInfo ActivePlatform::s_Class{
    Nakri::DescribeClass<ActivePlatform>(kSocialPlatforms, "ActivePlatform")};
} // namespace CorvaEngine::SocialPlatforms

namespace CorvaEngine::SocialPlatforms::GameCenter
{
constinit Nakri::ClassInfo GameCenterPlatform::s_Class{
    Nakri::DescribeClass<GameCenterPlatform>(kGameCenter, "GameCenterPlatform")};
// The finaliser is named here, so a loader that the collector drops still has its Dispose run.
constinit Nakri::ClassInfo GcLeaderboard::s_Class{
    Nakri::DescribeClass<GcLeaderboard>(kGameCenter, "GcLeaderboard", Nakri::kClassNoFlags, &GcLeaderboard::Finalize)};

namespace
{
using Impl::Achievement;
using Impl::AchievementDescription;
using Impl::Leaderboard;
using Impl::LocalUser;
using Impl::Score;
using Impl::UserProfile;
using LeaderboardList = System::Collections::Generic::List<System::Object*>;
using ProfileArray = Nakri::Array<UserProfile*>;

// Managed statics: in the program's data, so the collector sees them.
AuthenticateCallback* s_AuthenticateCallback = nullptr;
// The description, friend and user arrays are reused from one load to the next as long as the size
// stays the same.
Nakri::Array<AchievementDescription*>* s_AchievementDescriptions = nullptr;
ProfileArray* s_Friends = nullptr;
ProfileArray* s_Users = nullptr;
// Holds the callback between ResetAllAchievements and the answer, because the native call takes no
// callback argument.
BoolCallback* s_ResetAchievementsCallback = nullptr;
// Made on first need by get_localUser or by the sign-in answer, not by EnsureStatics, so code that
// reads it directly has to allow for null.
LocalUser* s_LocalUser = nullptr;
// One entry for each board load started. The list keeps the loaders reachable and is what
// GetLoading searches.
LeaderboardList* s_Leaderboards = nullptr;
// Covers the three arrays and the list alone. The callbacks, the local user and the active
// platform have their own null tests.
bool s_StaticsMade = false;
// Belongs to ActivePlatform, but sits here with the rest so that ResetStatics can clear it.
GameCenterPlatform* s_Active = nullptr;

// What the class's static initialiser does, on first use.
void EnsureStatics()
{
    // Methods that touch the caches call this first, since native code or a script may arrive
    // before any platform object has been made.
    if (s_StaticsMade)
        return;
    s_AchievementDescriptions = Nakri::Array<AchievementDescription*>::New(0);
    s_Friends = ProfileArray::New(0);
    s_Users = ProfileArray::New(0);
    s_Leaderboards = LeaderboardList::New();
    // Set last, so an allocation that raises leaves the flag false and the next call starts over.
    s_StaticsMade = true;
}

void Log(const char* text)
{
    Debug::Log(System::String::New(text));
}

// Call serves static entry points. MethodCall serves those whose first argument is the object
// itself, as in GcLeaderboard below.
template <class Signature> using Call = InternalCall<Signature>;
template <class Signature> using MethodCall = InternalMethodCall<Signature>;
// Adjacent literals are joined at compile time, so this prefix followed by Internal_UserID gives
// CorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID. It has to stay a
// macro, because a constexpr pointer can't be joined that way.
#define GC_PLATFORM_CALL "CorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::"

// This wrapper and those that follow each own one static call object. The signature in the
// template argument must agree with what native code expects, as the compiler can't check it
// against a name in a string.
void Internal_Authenticate()
{
    static constinit Call<void()> call(GC_PLATFORM_CALL "Internal_Authenticate");
    call();
}
// Truth values cross the boundary as ScriptingBool. Results are read with IsTrue, and arguments
// are wrapped, as in Internal_ShowDefaultAchievementBanner.
bool Internal_Authenticated()
{
    static constinit Call<ScriptingBool()> call(GC_PLATFORM_CALL "Internal_Authenticated");
    return call().IsTrue();
}
System::String* Internal_UserName()
{
    static constinit Call<System::String*()> call(GC_PLATFORM_CALL "Internal_UserName");
    return call();
}
System::String* Internal_UserID()
{
    static constinit Call<System::String*()> call(GC_PLATFORM_CALL "Internal_UserID");
    return call();
}
bool Internal_Underage()
{
    static constinit Call<ScriptingBool()> call(GC_PLATFORM_CALL "Internal_Underage");
    return call().IsTrue();
}
Texture2D* Internal_UserImage()
{
    static constinit Call<Texture2D*()> call(GC_PLATFORM_CALL "Internal_UserImage");
    return call();
}
// The callback travels as a plain System::Object, here and in the wrappers below, so the call
// signature doesn't depend on the callback's type.
void Internal_LoadFriends(System::Object* callback)
{
    static constinit Call<void(System::Object*)> call(GC_PLATFORM_CALL "Internal_LoadFriends");
    call(callback);
}
void Internal_LoadAchievementDescriptions(System::Object* callback)
{
    static constinit Call<void(System::Object*)> call(GC_PLATFORM_CALL "Internal_LoadAchievementDescriptions");
    call(callback);
}
void Internal_LoadAchievements(System::Object* callback)
{
    static constinit Call<void(System::Object*)> call(GC_PLATFORM_CALL "Internal_LoadAchievements");
    call(callback);
}
void Internal_ReportProgress(System::String* id, double progress, System::Object* callback)
{
    static constinit Call<void(System::String*, double, System::Object*)> call(GC_PLATFORM_CALL
                                                                               "Internal_ReportProgress");
    call(id, progress, callback);
}
void Internal_ReportScore(int64_t score, System::String* board, System::Object* callback)
{
    static constinit Call<void(int64_t, System::String*, System::Object*)> call(GC_PLATFORM_CALL
                                                                                "Internal_ReportScore");
    call(score, board, callback);
}
void Internal_LoadScores(System::String* category, System::Object* callback)
{
    static constinit Call<void(System::String*, System::Object*)> call(GC_PLATFORM_CALL "Internal_LoadScores");
    call(category, callback);
}
void Internal_ShowAchievementsUI()
{
    static constinit Call<void()> call(GC_PLATFORM_CALL "Internal_ShowAchievementsUI");
    call();
}
void Internal_ShowLeaderboardUI()
{
    static constinit Call<void()> call(GC_PLATFORM_CALL "Internal_ShowLeaderboardUI");
    call();
}
void Internal_LoadUsers(Nakri::Array<System::String*>* userIDs, System::Object* callback)
{
    static constinit Call<void(Nakri::Array<System::String*>*, System::Object*)> call(GC_PLATFORM_CALL
                                                                                      "Internal_LoadUsers");
    call(userIDs, callback);
}
void Internal_ResetAllAchievements()
{
    static constinit Call<void()> call(GC_PLATFORM_CALL "Internal_ResetAllAchievements");
    call();
}
void Internal_ShowDefaultAchievementBanner(bool value)
{
    static constinit Call<void(ScriptingBool)> call(GC_PLATFORM_CALL "Internal_ShowDefaultAchievementBanner");
    call(ScriptingBool(value));
}
// The time scope crosses as a plain integer, so the numbers behind the TimeScope enum are part of
// the contract with native code.
void Internal_ShowSpecificLeaderboardUI(System::String* board, int32_t timeScope)
{
    static constinit Call<void(System::String*, int32_t)> call(GC_PLATFORM_CALL "Internal_ShowSpecificLeaderboardUI");
    call(board, timeScope);
}
#undef GC_PLATFORM_CALL

// The closure of the one-argument sign-in: passes the success on alone.
void ForwardSuccess(System::Object* target, bool success, System::Object* /*error*/)
{
    // The target is the script's own callback, or null when the script gave none. The sign-in then
    // ends without calling anyone.
    if (target != nullptr)
        static_cast<BoolCallback*>(target)->Invoke(success);
}

// Refused array requests get a list of length 0 rather than null, so a callback can loop over the
// result without a test.
template <class T> Nakri::Array<T*>* EmptyArray()
{
    return Nakri::Array<T*>::New(0);
}

// A request made before sign-in never reaches native code: its callback,
// when there is one, gets the refusal at once.
template <class Callback, class Refusal, class Send>
void Request(bool verified, Callback* callback, Refusal refusal, Send send)
{
    // A verified request is sent even when the callback is null; the null test guards the refusal
    // alone. The refusal is built by the caller as an argument, so it exists on both paths and is
    // simply dropped when the request goes out.
    if (verified)
        send();
    else if (callback != nullptr)
        callback->Invoke(refusal);
}

void SetProfileImage(ProfileArray** array, Texture2D* texture, int32_t index)
{
    GameCenterPlatform::SafeSetUserImage(array, texture, index);
}
} // namespace

// Prepares the caches before the object exists. The object carries none of the state in this file,
// so two platform objects would share one user and one set of caches.
GameCenterPlatform* GameCenterPlatform::New()
{
    EnsureStatics();
    return static_cast<GameCenterPlatform*>(s_Class.New());
}

// Makes the shared user on first use and fills it on demand. While native code reports a sign-in
// and the id is still the placeholder, PopulateLocalUser runs. Once another id has been stored,
// later calls return the user unchanged.
LocalUser* GameCenterPlatform::get_localUser()
{
    if (s_LocalUser == nullptr)
        s_LocalUser = LocalUser::New();
    // The native question comes first, so a signed-out call skips the string conversion.
    if (Internal_Authenticated() && System::String::ToUtf8(s_LocalUser->get_id()) == Impl::kPlaceholderID)
        PopulateLocalUser();
    return s_LocalUser;
}

// Stores the callback before the native call, so that an answer arriving during the call already
// finds it. There is a single slot: a second sign-in started before the first is answered replaces
// the earlier callback, which then gets no answer.
void GameCenterPlatform::Authenticate(LocalUser* /*user*/, AuthenticateCallback* callback)
{
    s_AuthenticateCallback = callback;
    Internal_Authenticate();
}

// Makes the script's callback the target of a new two-argument closure, so both kinds of sign-in
// share one slot and one answer path. A null callback is wrapped too, which is why ForwardSuccess
// tests its target.
void GameCenterPlatform::Authenticate(LocalUser* user, BoolCallback* callback)
{
    Authenticate(user, AuthenticateCallback::New(callback, &ForwardSuccess));
}

// Judges by the flag on the shared user, not by a fresh native answer, though get_localUser may
// refresh that user first. Each refusal writes a log line.
bool GameCenterPlatform::VerifyAuthentication()
{
    if (get_localUser()->get_authenticated())
        return true;
    Log(kNotAuthenticatedText);
    return false;
}

// The lambda runs, if at all, before Request returns, so capturing the parameters by reference is
// enough here and in the methods below.
void GameCenterPlatform::LoadFriends(LocalUser* /*user*/, BoolCallback* callback)
{
    Request(VerifyAuthentication(), callback, false, [&] { Internal_LoadFriends(callback); });
}

void GameCenterPlatform::LoadAchievementDescriptions(ArrayCallback* callback)
{
    Request(VerifyAuthentication(), callback, EmptyArray<AchievementDescription>(),
            [&] { Internal_LoadAchievementDescriptions(callback); });
}

// The progress value goes to native code exactly as given; no range is applied here.
void GameCenterPlatform::ReportProgress(System::String* id, double progress, BoolCallback* callback)
{
    Request(VerifyAuthentication(), callback, false, [&] { Internal_ReportProgress(id, progress, callback); });
}

void GameCenterPlatform::LoadAchievements(ArrayCallback* callback)
{
    Request(VerifyAuthentication(), callback, EmptyArray<Achievement>(), [&] { Internal_LoadAchievements(callback); });
}

void GameCenterPlatform::ReportScore(int64_t score, System::String* board, BoolCallback* callback)
{
    Request(VerifyAuthentication(), callback, false, [&] { Internal_ReportScore(score, board, callback); });
}

// This form hands the scores to the callback as an array. The overload below stores them in a
// board the script owns and reports just success or failure.
void GameCenterPlatform::LoadScores(System::String* category, ArrayCallback* callback)
{
    Request(VerifyAuthentication(), callback, EmptyArray<Score>(), [&] { Internal_LoadScores(category, callback); });
}

// Starts a load whose results end up in the given board. A new GcLeaderboard links that board to
// the native side, and every accepted call adds another one, even for a board that was loaded
// before. Range and scopes are read at this moment, so changing them on the board later doesn't
// alter a load already started.
void GameCenterPlatform::LoadScores(System::Object* board, BoolCallback* callback)
{
    if (!VerifyAuthentication())
    {
        // The refusal comes before the board is looked at, so a signed-out call with a null board
        // answers false instead of raising.
        if (callback != nullptr)
            callback->Invoke(false);
        return;
    }
    // A null board raises before anything is appended: an entry for nothing
    // would stay in the list for the rest of the run.
    if (board == nullptr)
        Nakri::RaiseNullReferenceException();
    Leaderboard* generic = Nakri::Cast<Leaderboard>(board);
    EnsureStatics();
    GcLeaderboard* loader = GcLeaderboard::New(generic);
    // Added before the native call, so GetLoading can find the loader from the start and the
    // collector can't take it during the load.
    s_Leaderboards->Add(loader);
    Nakri::Array<System::String*>* userIDs = generic->GetUserFilter();
    const Range range = generic->get_range();
    // An empty user filter is sent as null, so native code sees one form of no filter. Null and
    // length 0 both go over as null, while an array of two ids goes over as it is.
    loader->Internal_LoadScores(generic->get_id(), range.from, range.count,
                                userIDs != nullptr && userIDs->GetLength() > 0 ? userIDs : nullptr,
                                int32_t(generic->get_userScope()), int32_t(generic->get_timeScope()), callback);
}

// Walks the loaders in the order they were added and answers for the first one that contains the
// board. If a board was loaded twice, the older entry decides. A signed-out caller or a board
// without an entry gets false.
bool GameCenterPlatform::GetLoading(System::Object* board)
{
    if (!VerifyAuthentication())
        return false;
    EnsureStatics();
    auto* walk = s_Leaderboards->GetEnumerator();
    System::Exception* raised = nullptr;
    bool answer = false;
    // RunGuarded returns a raised managed exception instead of letting it pass, so the enumerator
    // is disposed on each path, as a finally block would do. The exception is raised again after
    // that.
    raised = Nakri::RunGuarded(
        [&]
        {
            while (walk->MoveNext())
            {
                // The cast stands inside the loop, so with an empty list the board isn't examined
                // and the answer is false.
                Leaderboard* generic = Nakri::Cast<Leaderboard>(board);
                auto* entry = static_cast<GcLeaderboard*>(walk->GetCurrent());
                if (entry->Contains(generic))
                {
                    answer = entry->Loading();
                    // Leaves the lambda alone; Dispose below still runs.
                    return;
                }
            }
        });
    walk->Dispose();
    if (raised != nullptr)
        Nakri::Raise(raised);
    return answer;
}

void GameCenterPlatform::ShowAchievementsUI()
{
    if (VerifyAuthentication())
        Internal_ShowAchievementsUI();
}

void GameCenterPlatform::ShowLeaderboardUI()
{
    if (VerifyAuthentication())
        Internal_ShowLeaderboardUI();
}

// Goes straight to native code, without the sign-in check that the overload above makes.
void GameCenterPlatform::ShowLeaderboardUI(System::String* leaderboardID, TimeScope timeScope)
{
    Internal_ShowSpecificLeaderboardUI(leaderboardID, int32_t(timeScope));
}

// The id array is passed on as it is, null or empty included, unlike the user filter in
// LoadScores.
void GameCenterPlatform::LoadUsers(Nakri::Array<System::String*>* userIDs, ArrayCallback* callback)
{
    Request(VerifyAuthentication(), callback, EmptyArray<UserProfile>(),
            [&] { Internal_LoadUsers(userIDs, callback); });
}

// The new board isn't recorded here. It gains an entry in s_Leaderboards once it is passed to
// LoadScores.
Leaderboard* GameCenterPlatform::CreateLeaderboard()
{
    return Leaderboard::New();
}

Achievement* GameCenterPlatform::CreateAchievement()
{
    return Achievement::New();
}

// Stores the callback before the native call, where TriggerResetAchievementCallback will look for
// it. Passing null removes an earlier callback. No sign-in check is made.
void GameCenterPlatform::ResetAllAchievements(BoolCallback* callback)
{
    s_ResetAchievementsCallback = callback;
    Internal_ResetAllAchievements();
}

void GameCenterPlatform::ShowDefaultAchievementCompletionBanner(bool value)
{
    Internal_ShowDefaultAchievementBanner(value);
}

// Takes the answer to a sign-in. Only result 1 counts as success, so 0 and 2 both give false. The
// user is refreshed before the callback runs, so the script already sees the new name, id and
// flag.
void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result, System::String* error)
{
    // The answer may come before any script asked for the local user.
    if (s_LocalUser == nullptr)
        s_LocalUser = LocalUser::New();
    PopulateLocalUser();
    if (AuthenticateCallback* callback = s_AuthenticateCallback)
    {
        // Emptied before the call, so the callback is used once. If it starts another sign-in
        // itself, the entry stored by that sign-in is not wiped afterwards.
        s_AuthenticateCallback = nullptr;
        callback->Invoke(result == 1, error);
    }
}

// Copies the native sign-in state onto the shared user, which must already exist; a null one
// raises. It also runs after a failed sign-in, so the flag on the user follows what native code
// reports at that moment.
void GameCenterPlatform::PopulateLocalUser()
{
    if (s_LocalUser == nullptr)
        Nakri::RaiseNullReferenceException();
    s_LocalUser->SetAuthenticated(Internal_Authenticated());
    s_LocalUser->SetUserName(Internal_UserName());
    s_LocalUser->SetUserID(Internal_UserID());
    s_LocalUser->SetUnderage(Internal_Underage());
    s_LocalUser->SetImage(Internal_UserImage());
}

// First step of a description load. An array that already has the right length is kept along with
// its old entries, which the setter then overwrites; another length brings a new array. With 10
// entries held, size 10 keeps the array and size 12 replaces it.
void GameCenterPlatform::ClearAchievementDescriptions(int32_t size)
{
    EnsureStatics();
    if (s_AchievementDescriptions == nullptr || s_AchievementDescriptions->GetLength() != size)
        s_AchievementDescriptions = Nakri::Array<AchievementDescription*>::New(size);
}

// The index must lie within the size last given to ClearAchievementDescriptions.
void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData data, int32_t index)
{
    EnsureStatics();
    (*s_AchievementDescriptions)[index] = data.ToAchievementDescription();
}

// Puts the image on the description already in the slot, so SetAchievementDescription must have
// run for that index. With a length of 3, indexes 0 to 2 are accepted, while -1 and 3 are logged
// and dropped.
void GameCenterPlatform::SetAchievementDescriptionImage(Texture2D* texture, int32_t index)
{
    EnsureStatics();
    if (index < 0 || index >= s_AchievementDescriptions->GetLength())
    {
        Log(kDescriptionImageIndexText);
        return;
    }
    (*s_AchievementDescriptions)[index]->SetImage(texture);
}

// An empty cache is logged but still delivered, so the script gets its answer. What it receives is
// the cache array itself, not a copy.
void GameCenterPlatform::TriggerAchievementDescriptionCallback(ArrayCallback* callback)
{
    EnsureStatics();
    if (callback == nullptr || s_AchievementDescriptions == nullptr)
        return;
    if (s_AchievementDescriptions->GetLength() == 0)
        Log(kNoDescriptionsText);
    callback->Invoke(s_AchievementDescriptions);
}

// Takes the address of the static so that it can put a new array there, which lets friends and
// users share the code. The array is replaced only when it is null or its length differs.
void GameCenterPlatform::SafeClearArray(ProfileArray** array, int32_t size)
{
    if (*array == nullptr || (*array)->GetLength() != size)
        *array = ProfileArray::New(size);
}

// Image setter for both friends and users. A null array or an index outside it is logged in two
// lines and dropped. Otherwise the profile must already be in its slot, since the image is set on
// that object.
void GameCenterPlatform::SafeSetUserImage(ProfileArray** array, Texture2D* texture, int32_t index)
{
    if (*array == nullptr || index < 0 || index >= (*array)->GetLength())
    {
        Log(kUserImageIndexText);
        Log(kUserImageIndexDetailText);
        return;
    }
    (**array)[index]->SetImage(texture);
}

void GameCenterPlatform::ClearFriends(int32_t size)
{
    EnsureStatics();
    SafeClearArray(&s_Friends, size);
}

void GameCenterPlatform::ClearUsers(int32_t size)
{
    EnsureStatics();
    SafeClearArray(&s_Users, size);
}

// Expects ClearFriends to have sized the array. The record is given the address of the static, not
// the array.
void GameCenterPlatform::SetFriends(GcUserProfileData data, int32_t index)
{
    EnsureStatics();
    data.AddToArray(&s_Friends, index);
}

void GameCenterPlatform::SetUser(GcUserProfileData data, int32_t index)
{
    EnsureStatics();
    data.AddToArray(&s_Users, index);
}

void GameCenterPlatform::SetFriendImage(Texture2D* texture, int32_t index)
{
    EnsureStatics();
    SetProfileImage(&s_Friends, texture, index);
}

void GameCenterPlatform::SetUserImage(Texture2D* texture, int32_t index)
{
    EnsureStatics();
    SetProfileImage(&s_Users, texture, index);
}

// Gives the friends to the local user before calling back, so a script can read them from there.
// That happens whatever the result is; result 1 decides only the value the callback gets. Without
// a local user this raises, and the callback isn't reached.
void GameCenterPlatform::TriggerFriendsCallbackWrapper(BoolCallback* callback, int32_t result)
{
    EnsureStatics();
    if (s_Friends != nullptr)
    {
        if (s_LocalUser == nullptr)
            Nakri::RaiseNullReferenceException();
        s_LocalUser->SetFriends(s_Friends);
    }
    if (callback != nullptr)
        callback->Invoke(result == 1);
}

// The script receives the live cache. A later ClearUsers of the same size keeps this array, so the
// next load writes into what the script holds.
void GameCenterPlatform::TriggerUsersCallbackWrapper(ArrayCallback* callback)
{
    EnsureStatics();
    if (callback != nullptr)
        callback->Invoke(s_Users);
}

// A null callback ends the call before the records are looked at, so null records raise only when
// there is someone to answer. Each record is turned into an Achievement at the same index. Zero
// records give a log line and an empty array.
void GameCenterPlatform::AchievementCallbackWrapper(ArrayCallback* callback, Nakri::Array<GcAchievementData>* records)
{
    if (callback == nullptr)
        return;
    if (records == nullptr)
        Nakri::RaiseNullReferenceException();
    if (records->GetLength() == 0)
        Log(kNoAchievementsText);
    auto* achievements = Nakri::Array<Achievement*>::New(records->GetLength());
    for (int32_t i = 0; i < records->GetLength(); ++i)
        (*achievements)[i] = (*records)[i].ToAchievement();
    callback->Invoke(achievements);
}

// Follows the same steps as AchievementCallbackWrapper, except that an empty result isn't logged.
void GameCenterPlatform::ScoreLoaderCallbackWrapper(ArrayCallback* callback, Nakri::Array<GcScoreData>* records)
{
    if (callback == nullptr)
        return;
    if (records == nullptr)
        Nakri::RaiseNullReferenceException();
    auto* scores = Nakri::Array<Score*>::New(records->GetLength());
    for (int32_t i = 0; i < records->GetLength(); ++i)
        (*scores)[i] = (*records)[i].ToScore();
    callback->Invoke(scores);
}

// Also serves the score and leaderboard wrappers below, which have the same signature and differ
// in name alone.
void GameCenterPlatform::ProgressCallbackWrapper(BoolCallback* callback, bool success)
{
    if (callback != nullptr)
        callback->Invoke(success);
}

void GameCenterPlatform::ScoreCallbackWrapper(BoolCallback* callback, bool success)
{
    ProgressCallbackWrapper(callback, success);
}

void GameCenterPlatform::LeaderboardCallbackWrapper(BoolCallback* callback, bool success)
{
    ProgressCallbackWrapper(callback, success);
}

// Unlike the sign-in callback, this one stays stored after the call, until ResetAllAchievements
// replaces it or ResetStatics clears it.
void GameCenterPlatform::TriggerResetAchievementCallback(bool result)
{
    if (s_ResetAchievementsCallback != nullptr)
        s_ResetAchievementsCallback->Invoke(result);
}

// This getter and the three after it return the live object. A caller that keeps an array across a
// Clear of another size is left holding the old one.
Nakri::Array<AchievementDescription*>* GameCenterPlatform::GetAchievementDescriptionCache()
{
    EnsureStatics();
    return s_AchievementDescriptions;
}

ProfileArray* GameCenterPlatform::GetFriendCache()
{
    EnsureStatics();
    return s_Friends;
}

ProfileArray* GameCenterPlatform::GetUserCache()
{
    EnsureStatics();
    return s_Users;
}

LeaderboardList* GameCenterPlatform::GetLeaderboards()
{
    EnsureStatics();
    return s_Leaderboards;
}

// Returns the class to its first-use state. A sign-in or reset still waiting for its answer loses
// its callback, and the next get_Instance makes a new platform object.
void GameCenterPlatform::ResetStatics()
{
    s_AuthenticateCallback = nullptr;
    s_ResetAchievementsCallback = nullptr;
    s_LocalUser = nullptr;
    s_Active = nullptr;
    // Has to be false before EnsureStatics, which would otherwise return at once and leave the old
    // arrays and loaders in place.
    s_StaticsMade = false;
    EnsureStatics();
}

// Ties a loader to the script's board. The setters below pass what they are given on to that board
// and do nothing when there is none.
GcLeaderboard* GcLeaderboard::New(Leaderboard* board)
{
    auto* leaderboard = static_cast<GcLeaderboard*>(s_Class.New());
    leaderboard->m_GenericLeaderboard = board;
    return leaderboard;
}

void GcLeaderboard::SetScores(Nakri::Array<GcScoreData>* records)
{
    // Tested ahead of the records, so null records raise only when there is a board to fill.
    if (m_GenericLeaderboard == nullptr)
        return;
    if (records == nullptr)
        Nakri::RaiseNullReferenceException();
    auto* scores = Nakri::Array<Score*>::New(records->GetLength());
    for (int32_t i = 0; i < records->GetLength(); ++i)
        (*scores)[i] = (*records)[i].ToScore();
    m_GenericLeaderboard->SetScores(scores);
}

void GcLeaderboard::SetLocalScore(GcScoreData record)
{
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetLocalUserScore(record.ToScore());
}

void GcLeaderboard::SetMaxRange(uint32_t value)
{
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetMaxRange(value);
}

void GcLeaderboard::SetTitle(System::String* title)
{
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetTitle(title);
}

// The loader itself goes first, ahead of the declared parameters, so native code knows which
// object the load belongs to.
void GcLeaderboard::Internal_LoadScores(System::String* board, int32_t from, int32_t count,
                                        Nakri::Array<System::String*>* userIDs, int32_t userScope, int32_t timeScope,
                                        System::Object* callback)
{
    static constinit MethodCall<void(GcLeaderboard*, System::String*, int32_t, int32_t, Nakri::Array<System::String*>*,
                                     int32_t, int32_t, System::Object*)>
        call("CorvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores");
    call(this, board, from, count, userIDs, userScope, timeScope, callback);
}

bool GcLeaderboard::Loading()
{
    static constinit MethodCall<ScriptingBool(GcLeaderboard*)> call(
        "CorvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading");
    return call(this).IsTrue();
}

// Runs on an explicit call or from Finalize, so native code can receive it from either path.
void GcLeaderboard::Dispose()
{
    static constinit MethodCall<void(GcLeaderboard*)> call(
        "CorvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose");
    call(this);
}

// The collector hands over a plain object, which the lambda casts back to reach Dispose. While
// s_Leaderboards still lists a loader, it stays reachable and isn't collected.
void GcLeaderboard::Finalize(System::Object* object)
{
    Nakri::RunFinalizerChain(object, System::Object::StaticClass(),
                             [](System::Object* self) { static_cast<GcLeaderboard*>(self)->Dispose(); });
}
} // namespace CorvaEngine::SocialPlatforms::GameCenter

namespace CorvaEngine::SocialPlatforms
{
// Returns the same platform until ResetStatics clears the slot, then makes another on the next
// call.
GameCenter::GameCenterPlatform* ActivePlatform::get_Instance()
{
    if (GameCenter::s_Active == nullptr)
        GameCenter::s_Active = GameCenter::GameCenterPlatform::New();
    return GameCenter::s_Active;
}

// A callback taking one bool selects the overload that wraps it in ForwardSuccess, so the error
// text doesn't reach it.
void Impl::LocalUser::Authenticate(Events::ListenerCallbackOf<bool>* callback)
{
    ActivePlatform::get_Instance()->Authenticate(this, callback);
}
} // namespace CorvaEngine::SocialPlatforms

namespace CorvaEngine
{
constinit Nakri::ClassInfo Social::s_Class{Nakri::DescribeClass<Social>("CorvaEngine", "Social")};

// The other Social methods go through here, so any of them may create the platform. Sign-in checks
// and refusals are left to GameCenterPlatform.
SocialPlatforms::GameCenter::GameCenterPlatform* Social::get_Active()
{
    return SocialPlatforms::ActivePlatform::get_Instance();
}

SocialPlatforms::Impl::LocalUser* Social::get_localUser()
{
    return get_Active()->get_localUser();
}

void Social::ReportProgress(System::String* achievementID, double progress, SocialPlatforms::BoolCallback* callback)
{
    get_Active()->ReportProgress(achievementID, progress, callback);
}

void Social::ShowAchievementsUI()
{
    get_Active()->ShowAchievementsUI();
}

void Social::Register(Nakri::ImageBuilder& image)
{
    image.Class<Social>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&Social::get_Active>("get_Active")
        .Method<&Social::get_localUser>("get_localUser")
        .Method<&Social::ReportProgress>("ReportProgress")
        .Method<&Social::ShowAchievementsUI>("ShowAchievementsUI");
}
} // namespace CorvaEngine

namespace CorvaEngine::SocialPlatforms
{
// Registers ActivePlatform, GameCenterPlatform and GcLeaderboard together. The statics sit in an
// unnamed namespace, so their addresses can't be taken from another source file.
void ActivePlatform::Register(Nakri::ImageBuilder& image)
{
    using GameCenter::GameCenterPlatform;
    using GameCenter::GcLeaderboard;
    using Impl::LocalUser;
    using Nakri::kMethodPublic;
    using Nakri::kMethodVirtual;
    image.Class<ActivePlatform>()
        .TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeSealed)
        .StaticField("active", &GameCenter::s_Active, Nakri::kFieldPrivate)
        .Method<&ActivePlatform::get_Instance>("get_Instance");
    // The strings are the managed names and can differ from the C++ ones:
    // s_AchievementDescriptions appears as s_adCache. Overloaded methods need the static_cast,
    // because the bare name doesn't say which overload is meant.
    image.Class<GameCenterPlatform>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<ISocialPlatform>()
        .StaticField("s_AuthenticateCallback", &GameCenter::s_AuthenticateCallback, Nakri::kFieldPrivate)
        .StaticField("s_adCache", &GameCenter::s_AchievementDescriptions, Nakri::kFieldPrivate)
        .StaticField("s_friends", &GameCenter::s_Friends, Nakri::kFieldPrivate)
        .StaticField("s_users", &GameCenter::s_Users, Nakri::kFieldPrivate)
        .StaticField("s_ResetAchievements", &GameCenter::s_ResetAchievementsCallback, Nakri::kFieldPrivate)
        .StaticField("m_LocalUser", &GameCenter::s_LocalUser, Nakri::kFieldPrivate)
        .StaticField("m_GcBoards", &GameCenter::s_Leaderboards, Nakri::kFieldPrivate)
        .Method<&GameCenterPlatform::get_localUser>("get_localUser", kMethodPublic | kMethodVirtual)
        .Method<static_cast<void (GameCenterPlatform::*)(LocalUser*, AuthenticateCallback*)>(
            &GameCenterPlatform::Authenticate)>("Authenticate", kMethodPublic | kMethodVirtual)
        .Method<static_cast<void (GameCenterPlatform::*)(LocalUser*, BoolCallback*)>(
            &GameCenterPlatform::Authenticate)>("Authenticate", kMethodPublic | kMethodVirtual)
        .Method<&GameCenterPlatform::LoadFriends>("LoadFriends", kMethodPublic | kMethodVirtual)
        .Method<&GameCenterPlatform::LoadAchievementDescriptions>("LoadAchievementDescriptions",
                                                                  kMethodPublic | kMethodVirtual)
        .Method<&GameCenterPlatform::ReportProgress>("ReportProgress", kMethodPublic | kMethodVirtual)
        .Method<&GameCenterPlatform::LoadAchievements>("LoadAchievements", kMethodPublic | kMethodVirtual)
        .Method<&GameCenterPlatform::ReportScore>("ReportScore", kMethodPublic | kMethodVirtual)
        .Method<static_cast<void (GameCenterPlatform::*)(System::String*, ArrayCallback*)>(
            &GameCenterPlatform::LoadScores)>("LoadScores", kMethodPublic | kMethodVirtual)
        .Method<static_cast<void (GameCenterPlatform::*)(System::Object*, BoolCallback*)>(
            &GameCenterPlatform::LoadScores)>("LoadScores", kMethodPublic | kMethodVirtual)
        .Method<&GameCenterPlatform::GetLoading>("GetLoading", kMethodPublic | kMethodVirtual)
        .Method<&GameCenterPlatform::ShowAchievementsUI>("ShowAchievementsUI", kMethodPublic | kMethodVirtual)
        .Method<static_cast<void (GameCenterPlatform::*)()>(&GameCenterPlatform::ShowLeaderboardUI)>(
            "ShowLeaderboardUI", kMethodPublic | kMethodVirtual)
        .Method<static_cast<void (GameCenterPlatform::*)(System::String*, TimeScope)>(
            &GameCenterPlatform::ShowLeaderboardUI)>("ShowLeaderboardUI")
        .Method<&GameCenterPlatform::LoadUsers>("LoadUsers", kMethodPublic | kMethodVirtual)
        .Method<&GameCenterPlatform::CreateLeaderboard>("CreateLeaderboard", kMethodPublic | kMethodVirtual)
        .Method<&GameCenterPlatform::CreateAchievement>("CreateAchievement", kMethodPublic | kMethodVirtual)
        .Method<&GameCenterPlatform::ResetAllAchievements>("ResetAllAchievements")
        .Method<&GameCenterPlatform::ShowDefaultAchievementCompletionBanner>("ShowDefaultAchievementCompletionBanner")
        .Method<&GameCenterPlatform::VerifyAuthentication>("VerifyAuthentication", Nakri::kMethodPrivate)
        .Method<&GameCenterPlatform::AchievementCallbackWrapper>("AchievementCallbackWrapper")
        .Method<&GameCenterPlatform::AuthenticateCallbackWrapper>("AuthenticateCallbackWrapper")
        .Method<&GameCenterPlatform::ClearAchievementDescriptions>("ClearAchievementDescriptions")
        .Method<&GameCenterPlatform::ClearFriends>("ClearFriends")
        .Method<&GameCenterPlatform::ClearUsers>("ClearUsers")
        .Method<&GameCenterPlatform::LeaderboardCallbackWrapper>("LeaderboardCallbackWrapper")
        .Method<&GameCenterPlatform::PopulateLocalUser>("PopulateLocalUser")
        .Method<&GameCenterPlatform::ProgressCallbackWrapper>("ProgressCallbackWrapper")
        .Method<&GameCenterPlatform::SafeSetUserImage>("SafeSetUserImage")
        .Method<&GameCenterPlatform::ScoreCallbackWrapper>("ScoreCallbackWrapper")
        .Method<&GameCenterPlatform::ScoreLoaderCallbackWrapper>("ScoreLoaderCallbackWrapper")
        .Method<&GameCenterPlatform::SetAchievementDescription>("SetAchievementDescription")
        .Method<&GameCenterPlatform::SetAchievementDescriptionImage>("SetAchievementDescriptionImage")
        .Method<&GameCenterPlatform::SetFriendImage>("SetFriendImage")
        .Method<&GameCenterPlatform::SetFriends>("SetFriends")
        .Method<&GameCenterPlatform::SetUser>("SetUser")
        .Method<&GameCenterPlatform::SetUserImage>("SetUserImage")
        .Method<&GameCenterPlatform::TriggerAchievementDescriptionCallback>("TriggerAchievementDescriptionCallback")
        .Method<&GameCenterPlatform::TriggerFriendsCallbackWrapper>("TriggerFriendsCallbackWrapper")
        .Method<&GameCenterPlatform::TriggerResetAchievementCallback>("TriggerResetAchievementCallback")
        .Method<&GameCenterPlatform::TriggerUsersCallbackWrapper>("TriggerUsersCallbackWrapper")
        .Method<&GameCenterPlatform::SafeClearArray>("SafeClearArray", Nakri::kMethodPrivate);
    // Here too a field's managed name differs: nativeLeaderboard is known to the runtime as
    // m_InternalLeaderboard.
    image.Class<GcLeaderboard>()
        .TypeAttributes(Nakri::kTypeNotPublic)
        .Field("m_InternalLeaderboard", &GcLeaderboard::nativeLeaderboard, Nakri::kFieldPrivate)
        .Field("m_GenericLeaderboard", &GcLeaderboard::m_GenericLeaderboard, Nakri::kFieldPrivate)
        .Method<&GcLeaderboard::Contains>("Contains")
        .Method<&GcLeaderboard::SetScores>("SetScores")
        .Method<&GcLeaderboard::SetLocalScore>("SetLocalScore")
        .Method<&GcLeaderboard::SetMaxRange>("SetMaxRange")
        .Method<&GcLeaderboard::SetTitle>("SetTitle")
        .Method<&GcLeaderboard::Internal_LoadScores>("Internal_LoadScores", Nakri::kMethodPrivate)
        .Method<&GcLeaderboard::Loading>("Loading")
        .Method<&GcLeaderboard::Dispose>("Dispose");
}
} // namespace CorvaEngine::SocialPlatforms
