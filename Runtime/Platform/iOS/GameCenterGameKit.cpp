/*
 * Answers the script layer's social requests by calling GameKit classes whose methods are looked
 * up at run time by selector name, usually a newer selector first and an older one when it is
 * absent. A request typically wraps its script callback in a strong handle, starts an asynchronous
 * load, and the handler checks for the main thread, converts the objects to records and invokes or
 * queues a named script method. The login flag, the achievement cache, the local user's image and
 * the owners of open screens live in one unlocked state object. Progress reports depend on the
 * cache, so it is loaded before the first one is sent. A script leaderboard shares a counted
 * record with its pending load, which lets a later load or a dispose cut the earlier one off.
 */
#include "Runtime/Platform/iOS/GameCenterGameKit.h"

#include "Managed/CorvaEngine/SocialPlatforms/GameCenterPlatform.h"
#include "Managed/CorvaEngine/SocialPlatforms/SocialData.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Platform/GameKit/GameKit.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/UIKit/AppFolders.h"
#include "Platform/UIKit/Bundle.h"
#include "Runtime/Graphics/Image/ImageLoading.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Platform/iOS/CorvaDeviceInfo.h"
#include "Runtime/Platform/iOS/GameCenter.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <unistd.h>

using CorvaEngine::SocialPlatforms::GameCenter::GcAchievementData;
using CorvaEngine::SocialPlatforms::GameCenter::GcAchievementDescriptionData;
using CorvaEngine::SocialPlatforms::GameCenter::GcScoreData;
using CorvaEngine::SocialPlatforms::GameCenter::GcUserProfileData;
using gamekit::FindClassMethod;
using gamekit::FindInstanceMethod;
namespace sig = gamekit::sig;

namespace
{
constexpr int32_t kPlaceholderSize = 76;

// What the module keeps of GameKit's answers; main thread only.
struct ModuleState
{
    // The local user's photo or placeholder, held by a strong handle.
    Nakri::GCHandle localUserImage = Nakri::kNullGCHandle;
    // Set when a sign-in answer brings a login sheet and cleared by the next answer without one,
    // so focus is handed back once and only if it was taken.
    bool presentedLogin = false;
    // Null until the first successful load of achievements.
    bool cacheLoaded = false;
    // Keyed by achievement identifier. The objects are shared with the handlers of pending
    // reports, and percentComplete already holds the progress of a report that has been sent but
    // not yet answered.
    std::map<std::string, std::shared_ptr<gamekit::Achievement>> cache;
    // The screens' owners, from show to finish.
    gamekit::Id achievementWrapper;
    gamekit::Id leaderboardWrapper;
    // Replaces the player's own focus call when set; empty means PlayerSetApplicationFocus is
    // used.
    std::function<void(bool)> focus;
};

// The state is built on first use and never deleted, so no destructor releases its handles or
// GameKit objects while the process exits. Whoever wants it emptied calls
// ResetGameCenterModuleState.
ModuleState& Module()
{
    static ModuleState* state = new ModuleState();
    return *state;
}

// The handlers touch the unlocked caches: the main thread only.
bool OnMainThread(const char* what)
{
    // A false result makes the calling handler return before it touches the state or the script
    // objects.
    if (CurrentThreadIsMainThread())
        return true;
    LogReportFormat(kLogModeAssert, 0, "GameCenter: %s answered off the main thread", what);
    return false;
}

// Calls come in pairs: false when a login sheet or a screen goes up, true when it is gone. A new
// caller has to keep that balance, or the game stays without focus.
void ReportFocus(bool focused)
{
    if (Module().focus)
        Module().focus(focused);
    else
        PlayerSetApplicationFocus(focused);
}

// Seconds since 1970 as the records' 32-bit field: saturated, since an
// out-of-range conversion is undefined.
int32_t SaturatedSeconds(int64_t seconds)
{
    // For example 3000000000 becomes 2147483647, while 1700000000 passes unchanged.
    return int32_t(std::clamp<int64_t>(seconds, INT32_MIN, INT32_MAX));
}

// The form a date's description takes: "2023-11-14 22:13:20 +0000".
std::string DateDescription(int64_t seconds)
{
    // gmtime_r breaks the time down in UTC, which is why the offset can be written as a fixed
    // +0000. It gives null when the year does not fit its field, and the text then stays empty.
    // The usual form takes 25 characters, well within the 64.
    const time_t time = time_t(seconds);
    struct tm parts;
    char text[64] = "";
    if (gmtime_r(&time, &parts) != nullptr)
        strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// The text crosses as a C string, so it would end at an embedded zero byte.
System::String* ManagedString(const std::string& text)
{
    return System::String::New(text.c_str());
}

// Null and the empty string both come out empty, so a caller that must tell them apart has to test
// the pointer itself.
std::string Utf8(System::String* text)
{
    return text != nullptr ? System::String::ToUtf8(text) : std::string();
}

// Null elements are skipped.
std::vector<std::string> Utf8List(Nakri::Array<System::String*>* list)
{
    std::vector<std::string> result;
    if (list == nullptr)
        return result;
    result.reserve(size_t(list->GetLength()));
    for (int32_t i = 0; i < list->GetLength(); ++i)
        if (list->GetData()[i] != nullptr)
            result.push_back(Utf8(list->GetData()[i]));
    return result;
}

// The strong handle keeps the script callback from being collected while a request is pending. The
// handle travels with the request: InvokeWithArray frees it after its call, the other paths pass
// it on to QueueGameCenterCallback. A null callback gives the null handle, which both paths accept
// as a value.
Nakri::GCHandle HoldCallback(System::Object* callback)
{
    return callback != nullptr ? Nakri::NewStrongGCHandle(callback) : Nakri::kNullGCHandle;
}

// Used for plain success or failure answers; the callback handle goes along with the queued call
// instead of being resolved here.
void QueueBool(const char* method, Nakri::GCHandle callback, bool value)
{
    ScriptingArguments arguments;
    arguments.AddBoolean(value);
    QueueGameCenterCallback(method, callback, arguments);
}

void InvokeInt(const char* method, int32_t value)
{
    ScriptingArguments arguments;
    arguments.AddInt(value);
    InvokeGameCenterCallback(method, arguments);
}

// Calls method (callback object, array) at once and lets the callback go.
void InvokeWithArray(const char* method, Nakri::GCHandle callback, System::Array* array)
{
    ScriptingArguments arguments;
    // The target is fetched before the call and the handle freed only after it, so the callback
    // object stays held for as long as the script method runs.
    arguments.AddObject(callback != Nakri::kNullGCHandle ? Nakri::GetGCHandleTarget(callback) : nullptr);
    arguments.AddArray(array);
    InvokeGameCenterCallback(method, arguments);
    if (callback != Nakri::kNullGCHandle)
        Nakri::FreeGCHandle(callback);
}

// Calls method (record by pointer, index) at once.
template <class Record> void InvokeWithRecord(const char* method, const Record& record, int32_t index)
{
    // The script method takes the record by pointer, so the record is boxed first and the pointer
    // handed over leads to the value inside that managed object.
    System::Object* box = Nakri::Box<Record>::New(record);
    ScriptingArguments arguments;
    arguments.AddValuePointer(Nakri::UnboxValue(box));
    arguments.AddInt(index);
    InvokeGameCenterCallback(method, arguments);
}

// Calls method (texture, index) at once.
void InvokeWithImage(const char* method, CorvaEngine::Texture2D* image, int32_t index)
{
    ScriptingArguments arguments;
    arguments.AddObject(image);
    arguments.AddInt(index);
    InvokeGameCenterCallback(method, arguments);
}

// A call on the script leaderboard object itself, by name; only when the
// method takes as many parameters as given. Exceptions are logged.
void CallLeaderboard(System::Object* leaderboard, const char* method, const ScriptingArguments& arguments)
{
    ScriptingInvocation invocation(leaderboard, method);
    // A script class without the method is passed over silently, so the remaining setters of a
    // score load still run.
    if (invocation.GetMethod() == nullptr)
        return;
    invocation.Arguments() = arguments;
    System::Exception* exception = nullptr;
    invocation.InvokeIfArgumentsMatch(&exception);
}

// The 76 x 76 image (format 5) that stands for a missing photo.
CorvaEngine::Texture2D* MakePlaceholderTexture()
{
    auto* placeholder = static_cast<CorvaEngine::Texture2D*>(CorvaEngine::Texture2D::StaticClass()->New());
    placeholder->Construct(kPlaceholderSize, kPlaceholderSize, CorvaEngine::TextureFormat::ARGB32, false);
    return placeholder;
}

// A texture of an image's PNG bytes, readable; a texture still when they do
// not decode.
CorvaEngine::Texture2D* MakeTextureFromImage(const gamekit::Image& image)
{
    auto* texture = static_cast<CorvaEngine::Texture2D*>(CorvaEngine::Texture2D::StaticClass()->New());
    texture->Construct(2, 2, CorvaEngine::TextureFormat::ARGB32, false);
    // Without a native texture behind the object the decode is skipped and the 2 x 2 texture is
    // returned as constructed, so callers get a texture object in either case.
    if (auto* native = static_cast<::Texture2D*>(GetCachedNativePointer(texture)))
        LoadImageIntoTexture(*native, reinterpret_cast<const uint8_t*>(image.png.data()), image.png.size(), 0, false);
    return texture;
}

// A photo answer: the photo's texture when there is a photo, error or not;
// the placeholder otherwise.
CorvaEngine::Texture2D* TextureForPhotoAnswer(const std::shared_ptr<const gamekit::Image>& photo, const gamekit::Error*)
{
    return photo ? MakeTextureFromImage(*photo) : MakePlaceholderTexture();
}

// Null only releases what is kept, which is how the reset and the shutdown use it. The handle is
// strong, so the texture stays alive until it is replaced even if no script refers to it.
void SetLocalUserImage(CorvaEngine::Texture2D* image)
{
    ModuleState& module = Module();
    // The one kept is released when replaced.
    if (module.localUserImage != Nakri::kNullGCHandle)
        Nakri::FreeGCHandle(module.localUserImage);
    module.localUserImage = image != nullptr ? Nakri::NewStrongGCHandle(image) : Nakri::kNullGCHandle;
}

bool Supported()
{
    return GetGameCenterState().supported;
}

bool HasClass(GameKitClass gameKitClass)
{
    return GetGameKitClass(gameKitClass) != nullptr;
}

// Null when the class method cannot be found or when it answers null itself; callers test for it
// before using the player.
std::shared_ptr<gamekit::LocalPlayer> GetLocalPlayer()
{
    const shell::ShellClass* localPlayerClass = GetGameKitClass(GameKitClass::kLocalPlayer);
    sig::LocalPlayerGetter get = FindClassMethod<sig::LocalPlayerGetter>(localPlayerClass, "localPlayer");
    return get != nullptr ? get(localPlayerClass) : nullptr;
}

// The callback's arguments are a number, 1 for signed in and 0 for not, and a message that may be
// null. This refusal is invoked at once and not queued, so the script hears it before its sign-in
// call returns.
void RefuseSignIn()
{
    ScriptingArguments arguments;
    arguments.AddInt(0);
    arguments.AddString("GameCenter is not supported");
    InvokeGameCenterCallback("AuthenticateCallbackWrapper", arguments);
}

// Sign-in

void AuthenticationAnswer(gamekit::LocalPlayer& player, const gamekit::Id& viewController, const gamekit::Error* error)
{
    // One sign-in may come through here more than once. With a login sheet, the first answer
    // carries the controller and takes focus away; the next has none, gives focus back and goes on
    // to the result. The script is told nothing while the sheet is up.
    if (!OnMainThread("the sign-in"))
        return;
    ModuleState& module = Module();
    if (viewController)
    {
        // GameKit's login sheet is up: the game loses focus until the next answer.
        module.presentedLogin = true;
        ReportFocus(false);
        return;
    }
    // Focus is returned for a failed or cancelled sign-in as well, since this comes before the
    // result is looked at. Without the flag, a sign-in that showed no sheet would report a focus
    // gain that had no loss before it.
    if (module.presentedLogin)
    {
        ReportFocus(true);
        module.presentedLogin = false;
    }
    // Success reaches the script only after the photo request has answered, so the image is in
    // place when the callback runs. A failed photo does not fail the sign-in: the placeholder is
    // stored and 1 is still sent.
    if (player.isAuthenticated)
    {
        auto answer = [](std::shared_ptr<const gamekit::Image> photo, const gamekit::Error* photoError)
        {
            if (!OnMainThread("the local player's photo"))
                return;
            // Stored before the callback is queued, because the script may ask for the user's
            // image from within it.
            SetLocalUserImage(TextureForPhotoAnswer(photo, photoError));
            ScriptingArguments arguments;
            arguments.AddInt(1);
            arguments.AddScriptingString(nullptr);
            QueueGameCenterCallback("AuthenticateCallbackWrapper", Nakri::kNullGCHandle, arguments);
        };
        // When the player has no photo selector, the same handler is run directly with no photo,
        // so both ways end in one callback.
        if (sig::LoadPhotoForSize load =
                FindInstanceMethod<sig::LoadPhotoForSize>(player, "loadPhotoForSize:withCompletionHandler:"))
            load(player, 0, answer);
        else
            answer(nullptr, nullptr);
        return;
    }
    ScriptingArguments arguments;
    arguments.AddInt(0);
    // An absent error and an error without text both reach the script as a null message.
    if (error != nullptr && !error->text.empty())
        arguments.AddString(error->text.c_str());
    else
        arguments.AddScriptingString(nullptr);
    QueueGameCenterCallback("AuthenticateCallbackWrapper", Nakri::kNullGCHandle, arguments);
}

// Players

typedef std::function<void()> Completion;
// Decides the friend flag written into each user record: always true for the friends' own list, a
// search among identifiers, or the player's own isFriend.
typedef std::function<bool(const gamekit::Player&)> FriendTest;

// The photo answers of one load, counted in the load's own context.
struct PhotoCount
{
    // Shared by the photo handlers of one load and compared with the number of players. Two loads
    // running at once each have their own, so neither can finish the other.
    int32_t answered = 0;
};

// Requests one player's photo and sends it to the script under the player's index. Answers may
// arrive in any order: with a total of 3, if players 2, 0 and 1 answer in that order, the images
// go to those indices and completion runs on the third answer.
void LoadUserPhoto(const std::shared_ptr<gamekit::Player>& player, bool friends, int32_t index, int32_t total,
                   const Completion& completion, const std::shared_ptr<PhotoCount>& count)
{
    auto answer = [friends, index, total, completion, count](std::shared_ptr<const gamekit::Image> photo,
                                                             const gamekit::Error* error)
    {
        if (!OnMainThread("a player's photo"))
            return;
        InvokeWithImage(friends ? "SetFriendImage" : "SetUserImage", TextureForPhotoAnswer(photo, error), index);
        // A failed photo counts too, since it has been answered with a placeholder; otherwise one
        // error would keep the load from ending.
        if (++count->answered == total)
            completion();
    };
    // Without the selector the handler runs before this function returns, so callers must have
    // sent the player's record already.
    if (sig::LoadPhotoForSize load =
            FindInstanceMethod<sig::LoadPhotoForSize>(*player, "loadPhotoForSize:withCompletionHandler:"))
        load(*player, 0, answer);
    else
        answer(nullptr, nullptr);
}

// Fills one of two script tables, friends or users. It sends the size first, then each record with
// its index, and asks for that player's photo straight after. Completion is left to the last photo
// answer.
void ProcessUsers(const std::vector<std::shared_ptr<gamekit::Player>>& players, bool friends,
                  const Completion& completion, const FriendTest& isFriend)
{
    const int32_t count = int32_t(players.size());
    InvokeInt(friends ? "ClearFriends" : "ClearUsers", count);
    // The total given to LoadUserPhoto is the full count, fixed before the loop. An immediate
    // answer for the first of 3 players therefore makes 1 of 3 and does not end the load early.
    auto photos = std::make_shared<PhotoCount>();
    for (int32_t i = 0; i < count; ++i)
    {
        const gamekit::Player& player = *players[size_t(i)];
        // The record starts with a placeholder image, so the script has something to show until
        // the photo arrives and replaces it by index.
        GcUserProfileData record{ManagedString(player.alias), ManagedString(player.playerID), isFriend(player) ? 1 : 0,
                                 MakePlaceholderTexture()};
        InvokeWithRecord(friends ? "SetFriends" : "SetUser", record, i);
        LoadUserPhoto(players[size_t(i)], friends, i, count, completion, photos);
    }
    // With no players there is no photo answer to run completion, so it has to be run here or the
    // script would wait without end.
    if (count == 0)
        completion();
}

// Fills the users table and marks those who are also among the local player's friends. Null
// friends means none is known, and the search then marks nobody.
void ProcessNonFriendUsers(const std::vector<std::shared_ptr<gamekit::Player>>& players, const Completion& completion,
                           const std::vector<std::shared_ptr<gamekit::Player>>* friends)
{
    // Sorted byte-wise, one copy of each.
    std::vector<std::string> friendIDs;
    if (friends != nullptr)
    {
        friendIDs.reserve(friends->size());
        // Empty identifiers are left out here and refused again in the test below, so two players
        // without an identifier are not taken for the same person.
        for (const std::shared_ptr<gamekit::Player>& friendPlayer : *friends)
            if (friendPlayer && !friendPlayer->playerID.empty())
            {
                // Inserting at the lower bound keeps the list sorted as it grows, which the binary
                // search depends on. Identifiers "b", "a", "b" give {"b"}, then {"a", "b"}, and
                // the last finds itself present and is dropped.
                auto at = std::lower_bound(friendIDs.begin(), friendIDs.end(), friendPlayer->playerID);
                if (at == friendIDs.end() || *at != friendPlayer->playerID)
                    friendIDs.insert(at, friendPlayer->playerID);
            }
    }
    ProcessUsers(players, false, completion,
                 [friendIDs](const gamekit::Player& player) {
                     return !player.playerID.empty() &&
                            std::binary_search(friendIDs.begin(), friendIDs.end(), player.playerID);
                 });
}

// For lists that GameKit returned as the local player's friends, where no further check is needed.
bool AlwaysFriend(const gamekit::Player&)
{
    return true;
}

// Turns identifiers into players and passes them to ProcessUsers. The friends flag says that the
// identifiers are already known to be friends; otherwise the local player's friends are looked up
// second, to set the flag in each user record.
void LoadUserIds(const std::vector<std::string>& identifiers, bool friends, const Completion& completion)
{
    // An empty list completes at once without sending a new table size, so the script's table is
    // left as it was. A lookup error below ends in the same way.
    if (identifiers.empty())
    {
        completion();
        return;
    }
    const shell::ShellClass* playerClass = GetGameKitClass(GameKitClass::kPlayer);
    sig::LoadPlayersForIdentifiers load = FindClassMethod<sig::LoadPlayersForIdentifiers>(
        playerClass, "loadPlayersForIdentifiers:withCompletionHandler:");
    // Players cannot be looked up: the load ends as on an error.
    if (load == nullptr)
    {
        completion();
        return;
    }
    load(
        playerClass, identifiers,
        [friends, completion](const std::vector<std::shared_ptr<gamekit::Player>>& players, const gamekit::Error* error)
        {
            if (!OnMainThread("the players' lookup"))
                return;
            if (error != nullptr)
            {
                completion();
                return;
            }
            // Friends need no second lookup, so their table is filled directly from the first
            // answer.
            if (friends)
            {
                ProcessUsers(players, true, completion, &AlwaysFriend);
                return;
            }
            std::shared_ptr<gamekit::LocalPlayer> local = GetLocalPlayer();
            sig::LoadFriendPlayers loadFriends =
                local ? FindInstanceMethod<sig::LoadFriendPlayers>(*local, "loadFriendPlayersWithCompletionHandler:")
                      : nullptr;
            if (loadFriends != nullptr)
            {
                // The players found first are captured by value because this second answer may
                // come after the outer handler has returned. Its error is not examined: an empty
                // list simply means that nobody is marked as a friend.
                loadFriends(*local,
                            [players, completion](const std::vector<std::shared_ptr<gamekit::Player>>& friendPlayers,
                                                  const gamekit::Error*)
                            {
                                if (OnMainThread("the friends' lookup"))
                                    ProcessNonFriendUsers(players, completion,
                                                          friendPlayers.empty() ? nullptr : &friendPlayers);
                            });
                return;
            }
            // Without the friends selector, the flag is taken from each player object itself.
            ProcessUsers(players, false, completion, [](const gamekit::Player& player) { return player.isFriend; });
        });
}

// Prefers the selector that returns player objects. The older one returns identifiers only, so its
// answer goes through LoadUserIds for a second lookup before the friends table can be filled.
void LoadFriends(const Completion& completion)
{
    std::shared_ptr<gamekit::LocalPlayer> local = GetLocalPlayer();
    if (!local)
        return;
    if (sig::LoadFriendPlayers load =
            FindInstanceMethod<sig::LoadFriendPlayers>(*local, "loadFriendPlayersWithCompletionHandler:"))
    {
        load(*local,
             [completion](const std::vector<std::shared_ptr<gamekit::Player>>& players, const gamekit::Error*)
             {
                 // An error is not told apart from having no friends: with an empty list,
                 // ProcessUsers sends a size of 0 and completes immediately.
                 if (OnMainThread("the friends"))
                     ProcessUsers(players, true, completion, &AlwaysFriend);
             });
        return;
    }
    if (sig::LoadFriends load = FindInstanceMethod<sig::LoadFriends>(*local, "loadFriendsWithCompletionHandler:"))
        load(*local,
             [completion](const std::vector<std::string>& identifiers, const gamekit::Error*)
             {
                 if (OnMainThread("the friends' identifiers"))
                     LoadUserIds(identifiers, true, completion);
             });
}

// Achievements

typedef std::function<void(bool)> ProgressCompletion;

// Tries the class method that takes a list, then the object's own method, and last answers with an
// error made here. The handler may thus run before this returns, so callers must have their cache
// changes in place beforehand.
void ReportSingleAchievement(const std::shared_ptr<gamekit::Achievement>& achievement, gamekit::ErrorHandler handler)
{
    const shell::ShellClass* achievementClass = GetGameKitClass(GameKitClass::kAchievement);
    if (sig::ReportAchievements report =
            FindClassMethod<sig::ReportAchievements>(achievementClass, "reportAchievements:withCompletionHandler:"))
    {
        // The handler is moved only inside the branch that uses it, so the later ways still have
        // it when this one is not available.
        report(achievementClass, {achievement}, std::move(handler));
        return;
    }
    if (sig::WithErrorHandler report =
            FindInstanceMethod<sig::WithErrorHandler>(*achievement, "reportAchievementWithCompletionHandler:"))
    {
        report(*achievement, std::move(handler));
        return;
    }
    // The error is a local that lives only for this call; a handler may read it but must not keep
    // the pointer. Going through the handler gives the same rollback as a refusal by GameKit.
    const gamekit::Error error{gamekit::kErrorUnknownAchievement, "The achievement cannot be reported"};
    handler(&error);
}

// Sends progress only when it exceeds what the cache holds. With 40 cached, a report of 60 is
// sent, while 40 or 30 completes with false and no request. The caller makes sure that the cache
// is loaded and that progress is a number.
void ReportProgressWithCache(double progress, const std::string& identifier, const ProgressCompletion& completion)
{
    ModuleState& module = Module();
    const bool banner = GetShowDefaultAchievementBanner();
    const auto cached = module.cache.find(identifier);
    if (cached != module.cache.end())
    {
        // A counted copy, so the handler below can still adjust the object if a reset or a new
        // load empties the cache before the answer.
        std::shared_ptr<gamekit::Achievement> achievement = cached->second;
        // At 100 the achievement is finished, so even a report of 150 is not sent. The second test
        // also stops equal progress.
        if (achievement->percentComplete >= 100.0 || !(achievement->percentComplete < progress))
        {
            // Nothing to report.
            completion(false);
            return;
        }
        const double previous = achievement->percentComplete;
        achievement->showsCompletionBanner = banner;
        // Raised before the answer is known, so a repeat made while the report is pending is not
        // sent twice. If 60 is sent over 40 and then refused, the value returns to 40; if 80 was
        // reported in between, it stays at 80.
        achievement->percentComplete = progress;
        ReportSingleAchievement(achievement,
                                [achievement, previous, progress, completion](const gamekit::Error* error)
                                {
                                    if (!OnMainThread("an achievement's report"))
                                        return;
                                    // Refused: the percentage goes back (unless a later report raised it
                                    // meanwhile), so the same report is sent again.
                                    if (error != nullptr && achievement->percentComplete == progress)
                                        achievement->percentComplete = previous;
                                    completion(error == nullptr);
                                });
        return;
    }
    // An achievement absent from the cache has no progress to compare with, so its first report is
    // sent whatever the value, even 0.
    const shell::ShellClass* achievementClass = GetGameKitClass(GameKitClass::kAchievement);
    auto achievement = std::dynamic_pointer_cast<gamekit::Achievement>(
        gamekit::AllocInit<sig::InitWithString>(achievementClass, "initWithIdentifier:", identifier));
    if (!achievement)
    {
        completion(false);
        return;
    }
    achievement->percentComplete = progress;
    achievement->showsCompletionBanner = banner;
    // Stored before the report goes out: the handler may run inside the next call and has to find
    // the entry in order to remove it.
    module.cache[identifier] = achievement;
    ReportSingleAchievement(achievement,
                            [identifier, achievement, completion](const gamekit::Error* error)
                            {
                                if (!OnMainThread("an achievement's report"))
                                    return;
                                // Refused: the entry this report made goes, so the same report is sent again.
                                if (error != nullptr)
                                {
                                    ModuleState& state = Module();
                                    const auto found = state.cache.find(identifier);
                                    // The object is compared as well as the key, because the cache
                                    // may have been cleared or refilled since and the entry found
                                    // may belong to another report or load.
                                    if (found != state.cache.end() && found->second == achievement)
                                        state.cache.erase(found);
                                }
                                completion(error == nullptr);
                            });
}

// Replaces the whole cache, so entries that reports added since the last load are dropped unless
// they are in the new list. If an identifier occurs twice, the later one stays.
void FillCache(const std::vector<std::shared_ptr<gamekit::Achievement>>& achievements)
{
    ModuleState& module = Module();
    module.cache.clear();
    for (const std::shared_ptr<gamekit::Achievement>& achievement : achievements)
        if (achievement)
            module.cache[achievement->identifier] = achievement;
    // Set for an empty list too, so a player without achievements does not cause a new load before
    // each report.
    module.cacheLoaded = true;
}

// Leaderboards

GcScoreData ScoreRecord(gamekit::Score& score)
{
    // Starts zeroed, so a string for which no getter or owner is found stays null and the script
    // sees that it is missing.
    GcScoreData record{};
    // The board's name is read through whichever of the two getters the score object has, the
    // newer one first.
    if (sig::StringGetter board = FindInstanceMethod<sig::StringGetter>(score, "leaderboardIdentifier"))
        record.m_Category = ManagedString(board(score));
    else if (sig::StringGetter category = FindInstanceMethod<sig::StringGetter>(score, "category"))
        record.m_Category = ManagedString(category(score));
    // The value crosses as its two 32-bit words, low first.
    const uint64_t bits = uint64_t(score.value);
    // For example 5000000000 gives the low word 705032704 and the high word 1, since 4294967296 +
    // 705032704 makes the value. The unsigned conversion keeps negative scores intact: -1 becomes
    // two words with all bits set.
    const uint32_t words[2] = {uint32_t(bits & 0xFFFFFFFFu), uint32_t(bits >> 32)};
    std::memcpy(&record.m_Value, words, sizeof(words));
    record.m_Date = SaturatedSeconds(score.date);
    record.m_FormattedValue = ManagedString(score.formattedValue);
    // When the score can name its player, the playerID getter is not tried, even if the player
    // turns out to be null.
    if (sig::PlayerGetter player = FindInstanceMethod<sig::PlayerGetter>(score, "player"))
    {
        std::shared_ptr<gamekit::Player> owner = player(score);
        if (owner)
            record.m_PlayerID = ManagedString(owner->playerID);
    }
    else if (sig::StringGetter playerID = FindInstanceMethod<sig::StringGetter>(score, "playerID"))
        record.m_PlayerID = ManagedString(playerID(score));
    record.m_Rank = score.rank;
    return record;
}

// The presence of the identifier getter tells which of the two setters the object understands. If
// that setter is not found either, the board stays unset.
void SetBoard(gamekit::Object& leaderboard, const std::string& board)
{
    const char* setter = gamekit::RespondsToSelector(leaderboard, "identifier") ? "setIdentifier:" : "setCategory:";
    if (sig::StringSetter set = FindInstanceMethod<sig::StringSetter>(leaderboard, setter))
        set(leaderboard, board);
}

// A load into a script GcLeaderboard: its record (counted) and the object
// (by a strong handle) until the answer.
struct LeaderboardLoad
{
    // The script object refers to the same record, so marking it detached there is seen by this
    // load's handler when the answer comes.
    GameCenterLeaderboardRef record;
    // Keeps the script board from being collected during the load. Each way out of the load has to
    // free it exactly once.
    Nakri::GCHandle object = Nakri::kNullGCHandle;
};

void LoadScores(const std::shared_ptr<gamekit::Leaderboard>& leaderboard, const std::shared_ptr<LeaderboardLoad>& load,
                Nakri::GCHandle callback)
{
    // Two kinds of caller share this function. With a load the answer is written into the script
    // board and the callback gets a flag; without one the callback receives the scores as an
    // array.
    const bool leaderboardMode = load != nullptr;
    sig::LoadScores loadScores = FindInstanceMethod<sig::LoadScores>(*leaderboard, "loadScoresWithCompletionHandler:");
    // Never answers; the script board is not kept alive for it.
    if (loadScores == nullptr)
    {
        if (leaderboardMode)
            Nakri::FreeGCHandle(load->object);
        return;
    }
    // The handler holds the leaderboard itself, so it stays alive until the answer even if the
    // script board is given another record.
    loadScores(*leaderboard,
               [leaderboard, load, leaderboardMode,
                callback](const std::vector<std::shared_ptr<gamekit::Score>>& scores, const gamekit::Error* error)
               {
                   if (!OnMainThread("a score load"))
                       return;
                   // Made on an error too, with no elements, because the score loader's callback
                   // is still handed an array then.
                   auto* array = Nakri::Array<GcScoreData>::New(error != nullptr ? 0 : int32_t(scores.size()));
                   if (error != nullptr)
                   {
                       // A script board keeps the scores it had.
                       LogReportFormat(kLogModeLog, 0, "Failed to load scores %s\n", error->text.c_str());
                       if (leaderboardMode)
                           QueueBool("LeaderboardCallbackWrapper", callback, false);
                   }
                   else
                   {
                       // Records are written in the order GameKit returned them, and the script
                       // gets them in that order.
                       for (size_t i = 0; i < scores.size(); ++i)
                       {
                           GcScoreData record = ScoreRecord(*scores[i]);
                           LogReportFormat(kLogModeLog, 0, "Nr %d: %s - %s - %s\n", int32_t(i),
                                           Utf8(record.m_PlayerID).c_str(), scores[i]->formattedValue.c_str(),
                                           DateDescription(scores[i]->date).c_str());
                           (*array)[int32_t(i)] = record;
                       }
                       // A load or Dispose since detached the record: the object is left alone.
                       if (leaderboardMode && !load->record->detached)
                       {
                           // The strong handle has kept the object alive, so the target is still
                           // there to receive the calls.
                           System::Object* target = Nakri::GetGCHandleTarget(load->object);
                           ScriptingArguments setScores;
                           setScores.AddArray(array);
                           CallLeaderboard(target, "SetScores", setScores);
                           // Without a score of the local player no call is made, so the script
                           // board keeps the local score it had before.
                           if (leaderboard->localPlayerScore)
                           {
                               System::Object* box =
                                   Nakri::Box<GcScoreData>::New(ScoreRecord(*leaderboard->localPlayerScore));
                               ScriptingArguments setLocal;
                               setLocal.AddValuePointer(Nakri::UnboxValue(box));
                               CallLeaderboard(target, "SetLocalScore", setLocal);
                           }
                           ScriptingArguments setMaxRange;
                           setMaxRange.AddInt(int32_t(leaderboard->maxRange));
                           CallLeaderboard(target, "SetMaxRange", setMaxRange);
                           ScriptingArguments setTitle;
                           setTitle.AddString(leaderboard->title.c_str());
                           CallLeaderboard(target, "SetTitle", setTitle);
                       }
                       // The callback is queued with true even if the record was detached
                       // meanwhile: the caller of that load still gets an answer, only the board
                       // is not written.
                       if (leaderboardMode)
                           QueueBool("LeaderboardCallbackWrapper", callback, true);
                   }
                   // Freed last, after the final use of the target. The score loader has no board
                   // handle, and its callback handle is freed by InvokeWithArray.
                   if (leaderboardMode)
                       Nakri::FreeGCHandle(load->object);
                   else
                       InvokeWithArray("ScoreLoaderCallbackWrapper", callback, array);
               });
}

// Receives the finished leaderboard, or null if it could not be made, so an implementation has to
// test the pointer.
typedef std::function<void(const std::shared_ptr<gamekit::Leaderboard>&)> LeaderboardBlock;

std::shared_ptr<gamekit::Leaderboard> PlainLeaderboard()
{
    return std::dynamic_pointer_cast<gamekit::Leaderboard>(
        gamekit::AllocInit<sig::Init>(GetGameKitClass(GameKitClass::kLeaderboard), "init"));
}

// Null identifiers mean the board for everyone; a list limits it to those players. The block may
// run before this returns or later, after the player lookup, so it must own what it captures.
void CreateLeaderboard(const std::vector<std::string>* identifiers, const LeaderboardBlock& block)
{
    const shell::ShellClass* leaderboardClass = GetGameKitClass(GameKitClass::kLeaderboard);
    if (identifiers == nullptr)
    {
        block(PlainLeaderboard());
        return;
    }
    const shell::ShellClass* playerClass = GetGameKitClass(GameKitClass::kPlayer);
    if (sig::LoadPlayersForIdentifiers load = FindClassMethod<sig::LoadPlayersForIdentifiers>(
            playerClass, "loadPlayersForIdentifiers:withCompletionHandler:"))
    {
        // Newer leaderboards are made from player objects, so the identifiers are resolved first.
        // The handler captures only the class and the block, not the identifiers pointer, which
        // belongs to the caller.
        load(playerClass, *identifiers,
             [leaderboardClass, block](const std::vector<std::shared_ptr<gamekit::Player>>& players,
                                       const gamekit::Error* error)
             {
                 if (!OnMainThread("the leaderboard's players"))
                     return;
                 if (error != nullptr)
                 {
                     // The board for all players.
                     LogReportFormat(kLogModeLog, 0, "Failed to init leaderboard with player ids %s\n",
                                     error->text.c_str());
                     block(PlainLeaderboard());
                     return;
                 }
                 block(std::dynamic_pointer_cast<gamekit::Leaderboard>(
                     gamekit::AllocInit<sig::InitWithPlayers>(leaderboardClass, "initWithPlayers:", players)));
             });
        return;
    }
    // Without the lookup selector the board is made from the identifiers directly, and the block
    // runs at once.
    block(std::dynamic_pointer_cast<gamekit::Leaderboard>(
        gamekit::AllocInit<sig::InitWithPlayerIDs>(leaderboardClass, "initWithPlayerIDs:", *identifiers)));
}

// Screens

// The owner of a GameKit screen: told when it finishes.
void GameCenterViewControllerDidFinish(gamekit::Object& wrapper, gamekit::Object&)
{
    if (!OnMainThread("a GameCenter screen"))
        return;
    ModuleState& module = Module();
    // The owner is recognised by address. If a slot was given a new owner meanwhile, the finish of
    // the older screen does not clear it. Only the address is used from here on, since the reset
    // may destroy the wrapper.
    if (module.achievementWrapper.get() == &wrapper)
        module.achievementWrapper.reset();
    if (module.leaderboardWrapper.get() == &wrapper)
        module.leaderboardWrapper.reset();
    ReportFocus(true);
}

// Shared by both wrapper classes; the handler finds out by itself which screen has ended. The
// table has to end with kEndOfMethods, as the protocol list below ends with null.
const shell::ShellMethod kWrapperMethods[] = {
    gamekit::InstanceMethod<sig::DidFinish>("gameCenterViewControllerDidFinish:", &GameCenterViewControllerDidFinish),
    gamekit::kEndOfMethods,
};
const char* const kWrapperProtocols[] = {"GKGameCenterControllerDelegate", nullptr};
const shell::ShellClass kAchievementWrapperClass = {"AchievementWrapper", nullptr, kWrapperProtocols, nullptr,
                                                    kWrapperMethods};
const shell::ShellClass kLeaderboardWrapperClass = {"LeaderboardWrapper", nullptr, kWrapperProtocols, nullptr,
                                                    kWrapperMethods};

// Presents the GameKit screen with wrapper as its delegate: the screen
// appears, and the game loses focus until it finishes.
void ShowScreen(gamekit::Id& wrapperSlot, const shell::ShellClass& wrapperClass, int32_t viewState,
                const std::string& board, int32_t timeScope)
{
    // The owner is stored in the module's slot first, so it lives as long as the screen that
    // reports to it. A second show puts a new owner in the same slot.
    wrapperSlot = std::make_shared<gamekit::Object>(&wrapperClass);
    auto controller = std::dynamic_pointer_cast<gamekit::GameCenterViewController>(
        gamekit::AllocInit<sig::Init>(GetGameKitClass(GameKitClass::kGameCenterViewController), "init"));
    // Without a controller nothing appears, so the slot is emptied and focus is left alone; no
    // finish would come to restore it.
    if (!controller)
    {
        wrapperSlot.reset();
        return;
    }
    controller->gameCenterDelegate = wrapperSlot;
    controller->viewState = viewState;
    // An empty board leaves both the board and the time scope of the controller untouched, so the
    // time scope passed in has no effect then.
    if (!board.empty())
    {
        // As in SetBoard, the getter that the controller responds to decides which name the setter
        // has.
        const char* setter = gamekit::RespondsToSelector(*controller, "leaderboardIdentifier")
                                 ? "setLeaderboardIdentifier:"
                                 : "setLeaderboardCategory:";
        if (sig::StringSetter set = FindInstanceMethod<sig::StringSetter>(*controller, setter))
            set(*controller, board);
        controller->leaderboardTimeScope = timeScope;
    }
    if (sig::ViewDidAppear appear = FindInstanceMethod<sig::ViewDidAppear>(*controller, "viewDidAppear:"))
        appear(*controller, true);
    ReportFocus(false);
}

void ShowLeaderboards(const std::string& board, int32_t timeScope)
{
    ShowScreen(Module().leaderboardWrapper, kLeaderboardWrapperClass, gamekit::kViewStateLeaderboards, board,
               timeScope);
}

CorvaEngine::SocialPlatforms::GameCenter::GcLeaderboard* LeaderboardObject(System::Object* self)
{
    return static_cast<CorvaEngine::SocialPlatforms::GameCenter::GcLeaderboard*>(self);
}

// The script object's native field holds a pointer to a counted reference on the heap, so the
// object owns one share of its record. Null for a null object or one that has no record at the
// moment.
GameCenterLeaderboardRef* RecordSlot(System::Object* self)
{
    return self != nullptr ? static_cast<GameCenterLeaderboardRef*>(LeaderboardObject(self)->nativeLeaderboard.value)
                           : nullptr;
}

// Gives up the script object's share of its record. A pending load still holds its own share and
// reads the detached mark when it is answered, so the mark has to be set before the share goes.
// Calling it again does nothing.
void DetachRecord(System::Object* self)
{
    GameCenterLeaderboardRef* slot = RecordSlot(self);
    if (slot == nullptr)
        return;
    (*slot)->detached = true;
    // Cleared before the delete, so the field does not point at freed memory at any time.
    LeaderboardObject(self)->nativeLeaderboard.value = nullptr;
    delete slot;
}
} // namespace

// An empty function brings back the default, since ReportFocus falls through to the player's own
// focus call.
void SetGameCenterFocusReporter(std::function<void(bool)> reporter)
{
    Module().focus = std::move(reporter);
}

// A copy, so changing it does not affect the cache. It includes progress that has been sent but
// not yet confirmed, and is empty until something has filled the cache.
std::map<std::string, double> GetGameCenterCachedProgress()
{
    std::map<std::string, double> progress;
    for (const auto& [id, achievement] : Module().cache)
        progress[id] = achievement->percentComplete;
    return progress;
}

// The focus reporter is kept. Emptying the cache together with its flag makes the next progress
// report load the achievements again.
void ResetGameCenterModuleState()
{
    ModuleState& module = Module();
    SetLocalUserImage(nullptr);
    module.presentedLogin = false;
    module.cacheLoaded = false;
    module.cache.clear();
    module.achievementWrapper.reset();
    module.leaderboardWrapper.reset();
}

// Ends in one of three ways: an immediate refusal without support, an immediate success if the
// player is already signed in, or a handler that leads to AuthenticationAnswer. The immediate
// success does not request the photo.
void GameCenterPlatform_Internal_Authenticate()
{
    if (!Supported())
    {
        RefuseSignIn();
        return;
    }
    std::shared_ptr<gamekit::LocalPlayer> player = GetLocalPlayer();
    if (!player)
        return;
    if (player->isAuthenticated)
    {
        ScriptingArguments arguments;
        arguments.AddInt(1);
        arguments.AddScriptingString(nullptr);
        InvokeGameCenterCallback("AuthenticateCallbackWrapper", arguments);
        return;
    }
    // The handler holds the player weakly.
    std::weak_ptr<gamekit::LocalPlayer> weak = player;
    // If the player is gone when the answer comes, the answer is dropped. A strong reference
    // inside a handler that the player itself stores would keep the player alive through itself.
    if (sig::SetAuthenticateHandler set =
            FindInstanceMethod<sig::SetAuthenticateHandler>(*player, "setAuthenticateHandler:"))
    {
        set(*player,
            [weak](gamekit::Id viewController, const gamekit::Error* error)
            {
                if (std::shared_ptr<gamekit::LocalPlayer> local = weak.lock())
                    AuthenticationAnswer(*local, viewController, error);
            });
        return;
    }
    // The older method reports only an error, so the shared answer gets no view controller, and
    // the branch for a login sheet is not entered on this way.
    if (sig::WithErrorHandler authenticate =
            FindInstanceMethod<sig::WithErrorHandler>(*player, "authenticateWithCompletionHandler:"))
        authenticate(*player,
                     [weak](const gamekit::Error* error)
                     {
                         if (std::shared_ptr<gamekit::LocalPlayer> local = weak.lock())
                             AuthenticationAnswer(*local, nullptr, error);
                     });
}

// False also stands for missing support or a missing player, so the script cannot tell these from
// a player who is signed out.
ScriptingBool GameCenterPlatform_Internal_Authenticated()
{
    if (!Supported())
        return ScriptingBool(false);
    std::shared_ptr<gamekit::LocalPlayer> player = GetLocalPlayer();
    return ScriptingBool(player && player->isAuthenticated);
}

// Without a player the script gets an empty string and not null; the identifier below follows the
// same rule.
System::String* GameCenterPlatform_Internal_UserName()
{
    std::shared_ptr<gamekit::LocalPlayer> player = Supported() ? GetLocalPlayer() : nullptr;
    return ManagedString(player ? player->alias : std::string());
}

System::String* GameCenterPlatform_Internal_UserID()
{
    std::shared_ptr<gamekit::LocalPlayer> player = Supported() ? GetLocalPlayer() : nullptr;
    return ManagedString(player ? player->playerID : std::string());
}

ScriptingBool GameCenterPlatform_Internal_Underage()
{
    std::shared_ptr<gamekit::LocalPlayer> player = Supported() ? GetLocalPlayer() : nullptr;
    return ScriptingBool(player && player->isUnderage);
}

// While no signed-in player with a kept image exists, each call makes a new placeholder and puts
// it in place of the kept one. Once signed in, repeated calls return the same texture until the
// photo answer replaces it.
CorvaEngine::Texture2D* GameCenterPlatform_Internal_UserImage()
{
    ModuleState& module = Module();
    std::shared_ptr<gamekit::LocalPlayer> player = Supported() ? GetLocalPlayer() : nullptr;
    if (player && player->isAuthenticated && module.localUserImage != Nakri::kNullGCHandle)
        return static_cast<CorvaEngine::Texture2D*>(Nakri::GetGCHandleTarget(module.localUserImage));
    CorvaEngine::Texture2D* placeholder = MakePlaceholderTexture();
    SetLocalUserImage(placeholder);
    return placeholder;
}

void GameCenterPlatform_Internal_LoadFriends(System::Object* callback)
{
    // A request to a class that is not there never answers.
    if (!HasClass(GameKitClass::kLocalPlayer))
        return;
    // Made after the class check, so the early return leaves no handle behind.
    const Nakri::GCHandle handle = HoldCallback(callback);
    LoadFriends(
        [handle]()
        {
            ScriptingArguments result;
            // The same 1 is sent whichever way the load ended; a failed lookup looks like a
            // finished one to the script.
            result.AddInt(1);
            QueueGameCenterCallback("TriggerFriendsCallbackWrapper", handle, result);
        });
}

void GameCenterPlatform_Internal_LoadUsers(Nakri::Array<System::String*>* userIDs, System::Object* callback)
{
    if (!HasClass(GameKitClass::kPlayer))
        return;
    const Nakri::GCHandle handle = HoldCallback(callback);
    // A null array and an empty one both complete at once, through the empty-list case of
    // LoadUserIds.
    LoadUserIds(Utf8List(userIDs), false,
                [handle]() { QueueGameCenterCallback("TriggerUsersCallbackWrapper", handle, ScriptingArguments()); });
}

// Fills a script table in steps: its size, one record per index, then images by index as they
// arrive. The final callback is queued only after the last image request has been answered, so the
// script finds the table finished.
void GameCenterPlatform_Internal_LoadAchievementDescriptions(System::Object* callback)
{
    const shell::ShellClass* descriptionClass = GetGameKitClass(GameKitClass::kAchievementDescription);
    sig::LoadDescriptions load =
        FindClassMethod<sig::LoadDescriptions>(descriptionClass, "loadAchievementDescriptionsWithCompletionHandler:");
    if (load == nullptr)
        return;
    const Nakri::GCHandle handle = HoldCallback(callback);
    load(descriptionClass,
         [handle](const std::vector<std::shared_ptr<gamekit::DescriptionObject>>& descriptions,
                  const gamekit::Error* error)
         {
             if (!OnMainThread("the achievement descriptions"))
                 return;
             if (error != nullptr)
             {
                 LogReportFormat(kLogModeLog, 0, "Failed to load achievement descriptions %s\n", error->text.c_str());
                 ScriptingArguments none;
                 none.AddInt(0);
                 // On an error the table is emptied through the queue, ahead of the callback, so
                 // the script finds no descriptions from an earlier load when it is called.
                 QueueGameCenterRecordCall("ClearAchievementDescriptions", none);
                 QueueGameCenterCallback("TriggerAchievementDescriptionCallback", handle, ScriptingArguments());
                 return;
             }
             const int32_t count = int32_t(descriptions.size());
             InvokeInt("ClearAchievementDescriptions", count);
             // The image answers of this load, counted apart from other loads'.
             auto answered = std::make_shared<int32_t>(0);
             // Image answers from both ways below end here. The counter is shared through a
             // pointer because each request's handler holds its own copy of this function object.
             auto imageAnswer = [handle, answered, count](int32_t index, std::shared_ptr<const gamekit::Image> image,
                                                          const gamekit::Error* imageError)
             {
                 if (!OnMainThread("an achievement's image"))
                     return;
                 // Counted before the image is examined, so a missing or failed image moves the
                 // load towards its end as well. With 3 descriptions and one failure, two images
                 // are set and the third answer still queues the callback.
                 ++*answered;
                 if (imageError == nullptr && image)
                     InvokeWithImage("SetAchievementDescriptionImage", MakeTextureFromImage(*image), index);
                 if (*answered == count)
                     QueueGameCenterCallback("TriggerAchievementDescriptionCallback", handle, ScriptingArguments());
             };
             for (int32_t i = 0; i < count; ++i)
             {
                 gamekit::DescriptionObject& description = *descriptions[size_t(i)];
                 GcAchievementDescriptionData record{ManagedString(description.identifier),
                                                     ManagedString(description.title),
                                                     nullptr,
                                                     ManagedString(description.achievedDescription),
                                                     ManagedString(description.unachievedDescription),
                                                     description.hidden ? 1 : 0,
                                                     description.maximumPoints};
                 // The record goes out before its image is requested, because the image answer may
                 // come immediately and refers to the index just filled.
                 InvokeWithRecord("SetAchievementDescription", record, i);
                 if (sig::LoadImage loadImage =
                         FindInstanceMethod<sig::LoadImage>(description, "loadImageWithCompletionHandler:"))
                     loadImage(description, [imageAnswer, i](std::shared_ptr<const gamekit::Image> image,
                                                             const gamekit::Error* imageError)
                               { imageAnswer(i, image, imageError); });
                 else
                 {
                     // Answers in place of the missing selector, so that this description is
                     // counted like the others.
                     const gamekit::Error none{gamekit::kErrorNoImage, "The achievement has no image"};
                     imageAnswer(i, nullptr, &none);
                 }
             }
             // No description means no image answer, so the callback has to be queued here.
             if (count == 0)
                 QueueGameCenterCallback("TriggerAchievementDescriptionCallback", handle, ScriptingArguments());
         });
}

// Delivers the achievements to the script and renews the cache that progress reports are compared
// with.
void GameCenterPlatform_Internal_LoadAchievements(System::Object* callback)
{
    const shell::ShellClass* achievementClass = GetGameKitClass(GameKitClass::kAchievement);
    sig::LoadAchievements load =
        FindClassMethod<sig::LoadAchievements>(achievementClass, "loadAchievementsWithCompletionHandler:");
    if (load == nullptr)
        return;
    const Nakri::GCHandle handle = HoldCallback(callback);
    load(achievementClass,
         [handle](const std::vector<std::shared_ptr<gamekit::Achievement>>& achievements, const gamekit::Error* error)
         {
             if (!OnMainThread("the achievements"))
                 return;
             if (error != nullptr)
             {
                 LogReportFormat(kLogModeLog, 0, "Failed to load achievements %s\n", error->text.c_str());
                 // The script gets an empty array and the cache is left unchanged, so a failed
                 // refresh does not lose known progress.
                 InvokeWithArray("AchievementCallbackWrapper", handle, Nakri::Array<GcAchievementData>::New(0));
                 return;
             }
             auto* array = Nakri::Array<GcAchievementData>::New(int32_t(achievements.size()));
             for (size_t i = 0; i < achievements.size(); ++i)
             {
                 const gamekit::Achievement& achievement = *achievements[i];
                 LogReportFormat(kLogModeLog, 0, "Nr %d: %s - %d - %s\n", int32_t(i), achievement.identifier.c_str(),
                                 achievement.IsCompleted() ? 1 : 0,
                                 DateDescription(achievement.lastReportedDate).c_str());
                 (*array)[int32_t(i)] =
                     GcAchievementData{ManagedString(achievement.identifier), achievement.percentComplete,
                                       achievement.IsCompleted() ? 1 : 0, achievement.hidden ? 1 : 0,
                                       SaturatedSeconds(achievement.lastReportedDate)};
             }
             // The cache is filled before the script is called, because that call runs at once and
             // may itself report progress.
             FillCache(achievements);
             InvokeWithArray("AchievementCallbackWrapper", handle, array);
         });
}

// Turns a report away for a missing identifier or a value that is not a number, then makes sure
// the cache is loaded and leaves the rest to ReportProgressWithCache. The completion wraps the
// callback handle and passes success or failure to the script.
void GameCenterPlatform_Internal_ReportProgress(System::String* id, double progress, System::Object* callback)
{
    const shell::ShellClass* achievementClass = GetGameKitClass(GameKitClass::kAchievement);
    if (achievementClass == nullptr)
        return;
    const Nakri::GCHandle handle = HoldCallback(callback);
    const ProgressCompletion completion = [handle](bool success)
    { QueueBool("ProgressCallbackWrapper", handle, success); };
    const std::string identifier = Utf8(id);
    // Null or empty: no achievement has it.
    if (identifier.empty())
    {
        completion(false);
        return;
    }
    // NaN compares false with every number, so neither the test against the cached percentage nor
    // the rollback comparison could handle it.
    if (std::isnan(progress))
    {
        LogReportFormat(kLogModeWarning, 0, "GameCenter: the progress reported for \"%s\" is not a number",
                        identifier.c_str());
        completion(false);
        return;
    }
    // The comparison needs what GameKit already knows. Without the loaded cache, a report of 20
    // for an achievement at 50 would be taken for a first report and sent.
    if (Module().cacheLoaded)
    {
        ReportProgressWithCache(progress, identifier, completion);
        return;
    }
    sig::LoadAchievements load =
        FindClassMethod<sig::LoadAchievements>(achievementClass, "loadAchievementsWithCompletionHandler:");
    if (load == nullptr)
    {
        completion(false);
        return;
    }
    load(achievementClass,
         [progress, identifier, completion](const std::vector<std::shared_ptr<gamekit::Achievement>>& achievements,
                                            const gamekit::Error* error)
         {
             if (!OnMainThread("the achievements"))
                 return;
             if (error != nullptr)
             {
                 completion(false);
                 return;
             }
             // Two reports made before the first load each start one. The first answer fills the
             // cache and may add an entry; filling it again on the second answer would drop that
             // entry, so it is skipped.
             if (!Module().cacheLoaded)
                 FillCache(achievements);
             ReportProgressWithCache(progress, identifier, completion);
         });
}

void GameCenterPlatform_Internal_ResetAllAchievements()
{
    const shell::ShellClass* achievementClass = GetGameKitClass(GameKitClass::kAchievement);
    sig::ClassWithErrorHandler reset =
        FindClassMethod<sig::ClassWithErrorHandler>(achievementClass, "resetAchievementsWithCompletionHandler:");
    if (reset == nullptr)
        return;
    // Only the entries go, and cacheLoaded stays as it was. If it was set, the next report finds
    // no entry and is sent as a first one: after a reset from 100, a report of 10 goes out. A
    // failed reset keeps the cache.
    reset(achievementClass,
          [](const gamekit::Error* error)
          {
              if (!OnMainThread("the achievements' reset"))
                  return;
              // Cleared, so that lower progress is sent again.
              if (error == nullptr)
                  Module().cache.clear();
              QueueBool("TriggerResetAchievementCallback", Nakri::kNullGCHandle, error == nullptr);
          });
}

void GameCenterPlatform_Internal_ShowAchievementsUI()
{
    if (!HasClass(GameKitClass::kGameCenterViewController))
        return;
    // The empty board makes ShowScreen skip the board and the time scope, which have no part in
    // this view.
    ShowScreen(Module().achievementWrapper, kAchievementWrapperClass, gamekit::kViewStateAchievements, std::string(),
               gamekit::kTimeScopeAllTime);
}

// Allocation and initialisation are separate steps because the choice of initialiser depends on
// which selector the allocated object responds to.
void GameCenterPlatform_Internal_ReportScore(int64_t score, System::String* board, System::Object* callback)
{
    const shell::ShellClass* scoreClass = GetGameKitClass(GameKitClass::kScore);
    sig::Alloc alloc = FindClassMethod<sig::Alloc>(scoreClass, "alloc");
    if (alloc == nullptr)
        return;
    gamekit::Id allocated = alloc(scoreClass);
    if (!allocated)
        return;
    const char* initialiser = gamekit::RespondsToSelector(*allocated, "initWithLeaderboardIdentifier:")
                                  ? "initWithLeaderboardIdentifier:"
                                  : "initWithCategory:";
    sig::InitWithString init = FindInstanceMethod<sig::InitWithString>(*allocated, initialiser);
    auto made = std::dynamic_pointer_cast<gamekit::Score>(init != nullptr ? init(*allocated, Utf8(board)) : nullptr);
    if (!made)
        return;
    made->value = score;
    // Made only once the score object exists, so none of the returns above has a handle to
    // release.
    const Nakri::GCHandle handle = HoldCallback(callback);
    gamekit::ErrorHandler completion = [handle](const gamekit::Error* error)
    {
        if (OnMainThread("a score's report"))
            QueueBool("ScoreCallbackWrapper", handle, error == nullptr);
    };
    // The list form on the class is preferred to the score's own method. The handler is passed by
    // copy, and only one of the two is used.
    if (sig::ReportScores report =
            FindClassMethod<sig::ReportScores>(scoreClass, "reportScores:withCompletionHandler:"))
        report(scoreClass, {made}, completion);
    else if (sig::WithErrorHandler reportOne =
                 FindInstanceMethod<sig::WithErrorHandler>(*made, "reportScoreWithCompletionHandler:"))
        reportOne(*made, completion);
}

void GameCenterPlatform_Internal_LoadScores(System::String* category, System::Object* callback)
{
    if (!HasClass(GameKitClass::kLeaderboard))
        return;
    std::shared_ptr<gamekit::Leaderboard> leaderboard = PlainLeaderboard();
    if (!leaderboard)
        return;
    SetBoard(*leaderboard, Utf8(category));
    leaderboard->timeScope = gamekit::kTimeScopeAllTime;
    // The first number is the starting rank and the second the count, so only the top score is
    // requested.
    leaderboard->range = gamekit::Range{1, 1};
    // The null load selects the form that hands the scores to the callback as an array, with no
    // script board involved.
    LoadScores(leaderboard, nullptr, HoldCallback(callback));
}

void GameCenterPlatform_Internal_ShowLeaderboardUI()
{
    if (HasClass(GameKitClass::kGameCenterViewController))
        ShowLeaderboards(std::string(), gamekit::kTimeScopeAllTime);
}

void GameCenterPlatform_Internal_ShowSpecificLeaderboardUI(System::String* board, int32_t timeScope)
{
    // A null or empty board opens the same view as the general request, and the time scope is then
    // not applied.
    if (HasClass(GameKitClass::kGameCenterViewController))
        ShowLeaderboards(Utf8(board), timeScope);
}

// Returns a share of its own, so the record stays valid for the caller even if the script object
// is disposed of afterwards. Empty when there is no record.
GameCenterLeaderboardRef GetGameCenterLeaderboardRecord(System::Object* leaderboard)
{
    GameCenterLeaderboardRef* slot = RecordSlot(leaderboard);
    return slot != nullptr ? *slot : GameCenterLeaderboardRef();
}

// Checks the request, creates the board and fills it in, then loads the scores into this script
// object. Starting a load detaches the one before it, whose answer then no longer writes to the
// object but still reaches its own callback.
void GcLeaderboard_Internal_LoadScores(System::Object* self, System::String* board, int32_t from, int32_t count,
                                       Nakri::Array<System::String*>* userIDs, int32_t userScope, int32_t timeScope,
                                       System::Object* callback)
{
    if (self == nullptr)
        Nakri::RaiseNullReferenceException();
    // Each load makes a fresh record; the earlier one goes with its own load.
    DetachRecord(self);
    auto record = std::make_shared<GameCenterLeaderboardRecord>();
    // Installed before the arguments are checked, so a refused request also leaves the object with
    // a fresh record and the previous load cut off.
    LeaderboardObject(self)->nativeLeaderboard.value = new GameCenterLeaderboardRef(record);
    if (!HasClass(GameKitClass::kLeaderboard))
        return;
    const std::string id = Utf8(board);
    const Nakri::GCHandle handle = HoldCallback(callback);
    // From 1 for 100 is accepted; from 0, or for 101, is answered with false. Unknown scopes below
    // are replaced by a default instead of being refused.
    if (from < 1 || count < 1 || count > 100)
    {
        LogReportFormat(kLogModeWarning, 0, "GameCenter: the range from %d for %d of \"%s\" is refused", from, count,
                        id.c_str());
        QueueBool("LeaderboardCallbackWrapper", handle, false);
        return;
    }
    if (userScope != 0 && userScope != 1)
    {
        LogReportFormat(kLogModeWarning, 0, "GameCenter: user scope %d is unknown; global is used", userScope);
        userScope = 0;
    }
    if (timeScope < gamekit::kTimeScopeToday || timeScope > gamekit::kTimeScopeAllTime)
    {
        LogReportFormat(kLogModeWarning, 0, "GameCenter: time scope %d is unknown; all time is used", timeScope);
        timeScope = gamekit::kTimeScopeAllTime;
    }
    auto load = std::make_shared<LeaderboardLoad>();
    load->record = record;
    // Made after the refusals, so those have nothing to free. From here on it is freed when the
    // board cannot be made, when the scores cannot be requested, or at the end of the answer.
    load->object = Nakri::NewStrongGCHandle(self);
    // Null and an empty list differ here: null asks for everyone, while an empty list still asks
    // for a board of chosen players. That is why the script pointer is tested again below and not
    // the converted list.
    const std::vector<std::string> ids = Utf8List(userIDs);
    CreateLeaderboard(
        userIDs != nullptr ? &ids : nullptr,
        [load, id, from, count, userScope, timeScope, handle](const std::shared_ptr<gamekit::Leaderboard>& leaderboard)
        {
            if (!leaderboard)
            {
                Nakri::FreeGCHandle(load->object);
                QueueBool("LeaderboardCallbackWrapper", handle, false);
                return;
            }
            // From now on GcLeaderboard_Loading can ask the board. While the players are still
            // being looked up there is no board, and it reports false.
            load->record->leaderboard = leaderboard;
            // Board, scopes and range all have to be set before the request below, which sends the
            // board as it stands.
            SetBoard(*leaderboard, id);
            leaderboard->timeScope = timeScope;
            leaderboard->playerScope = userScope;
            leaderboard->range = gamekit::Range{from, count};
            LoadScores(leaderboard, load, handle);
        });
}

// Asks the GameKit board of the current record only; after a dispose there is no record and the
// answer is false, even if the old load is still running.
ScriptingBool GcLeaderboard_Loading(System::Object* self)
{
    const GameCenterLeaderboardRef record = GetGameCenterLeaderboardRecord(self);
    if (!record || !record->leaderboard)
        return ScriptingBool(false);
    sig::BoolGetter loading = FindInstanceMethod<sig::BoolGetter>(*record->leaderboard, "isLoading");
    return ScriptingBool(loading != nullptr && loading(*record->leaderboard));
}

// Also the finalizer's: then on the finalizer thread, when no load holds the
// object any more.
void GcLeaderboard_Dispose(System::Object* self)
{
    // Releases only this object's share of the record. A load that still holds it sees the mark
    // and leaves the script object alone.
    DetachRecord(self);
}

// Takes the full name from the user database, then the login name, then a fixed word, so the
// result is not empty.
std::string SystemUserAlias()
{
    struct passwd entry;
    struct passwd* found = nullptr;
    // sysconf gives -1 when the system names no size, and 16384 bytes are used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size_t(size > 0 ? size : 16384), '\0');
    // A result of 0 alone does not mean success: for an unknown user the call returns 0 and leaves
    // found null. The entry's strings point into the buffer, so they are copied into the result
    // before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    {
        if (found->pw_gecos != nullptr)
        {
            // The field may hold more parts after commas: "Full Name,Room 12" gives "Full Name". A
            // field that begins with a comma gives an empty name, and the login name is tried.
            const std::string fullName(found->pw_gecos, std::strcspn(found->pw_gecos, ","));
            if (!fullName.empty())
                return fullName;
        }
        if (found->pw_name != nullptr && found->pw_name[0] != '\0')
            return found->pw_name;
    }
    return "Player";
}

// A missing library folder or language leaves the corresponding setting at its own default instead
// of building a path or a language from nothing.
gamekit::StandInSettings DefaultStandInSettings()
{
    gamekit::StandInSettings settings;
    const char* library = GetLibraryFolder();
    if (library != nullptr && library[0] != '\0')
        settings.storeFolder = std::string(library) + "/" + gamekit::kStoreFolderName;
    settings.descriptionsPath = std::string(GetBundlePath()) + "/" + gamekit::kDescriptionsBundlePath;
    settings.alias = SystemUserAlias();
    const char* language = CorvaGetPreferredLanguage();
    if (language != nullptr && language[0] != '\0')
        settings.language = language;
    return settings;
}

void InstallGameKitGameCenter()
{
    // Without the framework the device has no GameCenter: nothing is registered.
    if (!uikit::Bundle::IsFrameworkAvailable("GameKit"))
        return;
    gamekit::StartStandIn(DefaultStandInSettings());
}

void ShutdownGameKitGameCenter()
{
    // Stopped before the image is released. Only the image handle goes here; the cache, the login
    // flag and the screens' owners are cleared by ResetGameCenterModuleState.
    gamekit::StopStandIn();
    SetLocalUserImage(nullptr);
}
