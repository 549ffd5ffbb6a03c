#pragma once

// The GameCenter module: the scripts' GameCenterPlatform and GcLeaderboard
// internal calls, answered by a backend, and the delivery of the answers as
// calls, by method name, into GameCenterPlatform's static callbacks.
//
// Every answer reaches scripts on the main thread. A completion (the Trigger
// family, the boolean wrappers, a later sign-in answer) waits in a FIFO; the
// pump in the player loop's GameCenter phase delivers at most one completion
// per frame, together with the record-filling calls queued before it, which
// run just before it. The scripts' caches are unlocked, so no fill may run on
// a backend's own thread.

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Mono/ScriptingInvocation.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

struct GlobalCallbacks;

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
    std::atomic<bool> loading{false};
    std::atomic<bool> detached{false};
};
typedef std::shared_ptr<GameCenterLeaderboardRecord> GameCenterLeaderboardRef;
// The record in the leaderboard object's field; null for none.
GameCenterLeaderboardRef GetGameCenterLeaderboardRecord(System::Object* leaderboard);

// What the platform does with the requests. The defaults answer as a device
// without GameCenter: sign-in fails at once with "GameCenter is not
// supported", the queries give false, "" or null, other requests never
// answer. A backend that answers later keeps the callback object alive with
// a strong handle and hands it to QueueGameCenterCallback.
class GameCenterBackend
{
public:
    virtual ~GameCenterBackend() = default;

    // Calls "AuthenticateCallbackWrapper" before it returns when it knows the
    // answer; queues it otherwise.
    virtual void Authenticate();
    virtual bool IsAuthenticated() { return false; }
    virtual std::string UserName() { return std::string(); }
    virtual std::string UserID() { return std::string(); }
    virtual bool IsUnderage() { return false; }
    virtual CorvaEngine::Texture2D* UserImage() { return nullptr; }

    virtual void LoadFriends(System::Object* /*callback*/) {}
    virtual void LoadAchievementDescriptions(System::Object* /*callback*/) {}
    virtual void LoadAchievements(System::Object* /*callback*/) {}
    virtual void ReportProgress(const std::string& /*id*/, double /*progress*/, System::Object* /*callback*/) {}
    virtual void ReportScore(int64_t /*score*/, const std::string& /*board*/, System::Object* /*callback*/) {}
    virtual void LoadScores(const std::string& /*category*/, System::Object* /*callback*/) {}
    virtual void ShowAchievementsUI() {}
    virtual void ShowLeaderboardUI() {}
    // An empty list arrives as an empty vector.
    virtual void LoadUsers(const std::vector<std::string>& /*userIDs*/, System::Object* /*callback*/) {}
    virtual void ResetAllAchievements() {}
    virtual void ShowSpecificLeaderboardUI(const std::string& /*board*/, int32_t /*timeScope*/) {}

    // The leaderboard object is the scripts' GcLeaderboard, record the one
    // the module has just given it; userIDs is null for "no filter". The
    // load keeps record (counted) and sets its loading flag while it runs;
    // a record detached meanwhile gets no calls on the leaderboard object.
    virtual void LoadLeaderboardScores(System::Object* /*leaderboard*/, const GameCenterLeaderboardRef& /*record*/,
                                       const std::string& /*board*/, int32_t /*from*/, int32_t /*count*/,
                                       const std::vector<std::string>* /*userIDs*/, int32_t /*userScope*/,
                                       int32_t /*timeScope*/, System::Object* /*callback*/)
    {
    }
};

// Null restores the default. The backend stays the caller's.
void SetGameCenterBackend(GameCenterBackend* backend);
GameCenterBackend& GetGameCenterBackend();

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
