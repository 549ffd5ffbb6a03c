#pragma once

// The GameCenter module: the scripts' GameCenterPlatform and GcLeaderboard
// internal calls, answered by the GameKit classes registered under their
// names (their selector tables, the newer selector of a pair tried first),
// and the delivery of the answers as calls, by method name, into
// GameCenterPlatform's static callbacks.
//
// Every answer reaches scripts on the main thread. A completion (the Trigger
// family, the boolean wrappers, a later sign-in answer) waits in a FIFO; the
// pump in the player loop's GameCenter phase delivers at most one completion
// per frame, together with the record-filling calls queued before it, which
// run just before it. GameKit's handlers run on the main queue; the scripts'
// caches and the module's own are unlocked, so each handler asserts that.

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Mono/ScriptingInvocation.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct GlobalCallbacks;
namespace shell
{
struct ShellClass;
}
namespace gamekit
{
struct Object;
}

namespace System
{
class Object;
class String;
} // namespace System
namespace Nakri
{
template <class T> class Array;
}
namespace CorvaEngine
{
class Texture2D;
}

// The native record of a script GcLeaderboard that has loaded. The script
// object holds one counted reference (its native-pointer field); every load
// in flight holds another. A new load or Dispose detaches the object's record,
// so a late completion of that load leaves the object alone.
struct GameCenterLeaderboardRecord
{
    // The GameKit leaderboard, once built (main thread).
    std::shared_ptr<gamekit::Object> leaderboard;
    std::atomic<bool> detached{false};
};
typedef std::shared_ptr<GameCenterLeaderboardRecord> GameCenterLeaderboardRef;
// The record in the leaderboard object's field; null for none.
GameCenterLeaderboardRef GetGameCenterLeaderboardRecord(System::Object* leaderboard);

// The GameKit classes, resolved by name through the shell's class registry
// the first time one is asked for, and only when the GameKit framework is
// present; a class that is not registered then stays null for the process.
enum class GameKitClass
{
    kLeaderboardViewController,
    kScore,
    kAchievement,
    kAchievementDescription,
    kLeaderboard,
    kPlayer,
    kAchievementViewController,
    kGameCenterViewController,
    kLocalPlayer,
    kCount,
};
const char* GetGameKitClassName(GameKitClass gameKitClass);
const shell::ShellClass* GetGameKitClass(GameKitClass gameKitClass);
// Forgets the resolved classes, the state's "supported" and what the module
// kept of GameKit's answers (the achievement cache, the local user's image,
// the presented-login flag), so that the next getter resolves the classes
// again: for tests that register or remove classes.
void ResetGameKitClassesForTesting();

struct GameCenterState
{
    // The "GKLocalPlayer" class resolved. Without it sign-in is refused at
    // once, the queries answer false or "", and requests never answer.
    bool supported = false;
};
const GameCenterState& GetGameCenterState();

// Where the module reports focus lost and regained around GameKit's screens;
// null restores the player's application focus.
void SetGameCenterFocusReporter(std::function<void(bool)> reporter);
// The achievement cache: percent by identifier (empty before any load).
std::map<std::string, double> GetGameCenterCachedProgress();

// Set by "Internal_ShowDefaultAchievementBanner"; false at start.
bool GetShowDefaultAchievementBanner();

// Calls the static callback of GameCenterPlatform by name, on the calling
// thread (the main thread); a managed exception is logged and swallowed. A
// method the class lacks is skipped.
void InvokeGameCenterCallback(const char* methodName, const ScriptingArguments& arguments);

// A completion: the record takes over the callback handle (kNullGCHandle for
// a call without a callback object), whose target goes first in the call's
// arguments. Object arguments, and the objects in keepAlive (the boxes that
// hold value records passed by pointer), stay alive until the delivery. Any
// thread may queue.
void QueueGameCenterCallback(const char* methodName, Nakri::GCHandle callback, const ScriptingArguments& arguments,
                             std::initializer_list<System::Object*> keepAlive = {});
// A record-filling call: delivered by the pump just before the next
// completion queued after it.
void QueueGameCenterRecordCall(const char* methodName, const ScriptingArguments& arguments,
                               std::initializer_list<System::Object*> keepAlive = {});

// The player-loop step: one completion and the fills before it.
void ProcessGameCenterCallbacks();
// Completions still waiting.
int32_t GetPendingGameCenterCallbackCount();

// The module registrar, the last of the statically linked modules: its load
// hook puts the pump into the GameCenter phase.
constexpr int32_t kPlayerLoopGameCenterSlot = 109;
void RegisterGameCenterModule(GlobalCallbacks& callbacks);

// The internal calls.
void GameCenterPlatform_Internal_Authenticate();
ScriptingBool GameCenterPlatform_Internal_Authenticated();
System::String* GameCenterPlatform_Internal_UserName();
System::String* GameCenterPlatform_Internal_UserID();
ScriptingBool GameCenterPlatform_Internal_Underage();
CorvaEngine::Texture2D* GameCenterPlatform_Internal_UserImage();
void GameCenterPlatform_Internal_LoadFriends(System::Object* callback);
void GameCenterPlatform_Internal_LoadAchievementDescriptions(System::Object* callback);
void GameCenterPlatform_Internal_LoadAchievements(System::Object* callback);
void GameCenterPlatform_Internal_ReportProgress(System::String* id, double progress, System::Object* callback);
void GameCenterPlatform_Internal_ReportScore(int64_t score, System::String* board, System::Object* callback);
void GameCenterPlatform_Internal_LoadScores(System::String* category, System::Object* callback);
void GameCenterPlatform_Internal_ShowAchievementsUI();
void GameCenterPlatform_Internal_ShowLeaderboardUI();
void GameCenterPlatform_Internal_LoadUsers(Nakri::Array<System::String*>* userIDs, System::Object* callback);
void GameCenterPlatform_Internal_ResetAllAchievements();
void GameCenterPlatform_Internal_ShowDefaultAchievementBanner(ScriptingBool value);
void GameCenterPlatform_Internal_ShowSpecificLeaderboardUI(System::String* board, int32_t timeScope);
void GcLeaderboard_Internal_LoadScores(System::Object* self, System::String* board, int32_t from, int32_t count,
                                       Nakri::Array<System::String*>* userIDs, int32_t userScope, int32_t timeScope,
                                       System::Object* callback);
ScriptingBool GcLeaderboard_Loading(System::Object* self);
void GcLeaderboard_Dispose(System::Object* self);
