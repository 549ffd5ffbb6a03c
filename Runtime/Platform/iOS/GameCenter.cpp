#include "Runtime/Platform/iOS/GameCenter.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/SocialPlatforms/GameCenterPlatform.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

namespace
{
constexpr const char* kGameCenterNamespace = "CorvaEngine.SocialPlatforms.GameCenter";

struct PendingGameCenterCallback
{
    const char* methodName = nullptr;
    Nakri::GCHandle callback = Nakri::kNullGCHandle;
    ScriptingArguments arguments;
    // Strong handles on the object arguments and the value boxes.
    std::vector<Nakri::GCHandle> roots;
    bool completion = false;
};

struct GameCenterCallbackQueue
{
    std::recursive_mutex mutex;
    std::deque<PendingGameCenterCallback> records;
    int32_t completions = 0;
};

GameCenterCallbackQueue& GetQueue()
{
    // Never destroyed: records still waiting at exit are dropped without a
    // call into the runtime.
    static GameCenterCallbackQueue* queue = new GameCenterCallbackQueue();
    return *queue;
}

GameCenterBackend s_DefaultBackend;
// Read on the finalizer thread too (a leaderboard's release).
std::atomic<GameCenterBackend*> s_Backend{nullptr};
bool s_ShowDefaultAchievementBanner = false;

// The callbacks the module calls, in the order they are looked up.
constexpr const char* kCallbackNames[] = {
    "AchievementCallbackWrapper",
    "AuthenticateCallbackWrapper",
    "ClearAchievementDescriptions",
    "ClearFriends",
    "ClearUsers",
    "LeaderboardCallbackWrapper",
    "PopulateLocalUser",
    "ProgressCallbackWrapper",
    "SafeSetUserImage",
    "ScoreCallbackWrapper",
    "ScoreLoaderCallbackWrapper",
    "SetAchievementDescription",
    "SetAchievementDescriptionImage",
    "SetFriendImage",
    "SetFriends",
    "SetUser",
    "SetUserImage",
    "TriggerAchievementDescriptionCallback",
    "TriggerFriendsCallbackWrapper",
    "TriggerResetAchievementCallback",
    "TriggerUsersCallbackWrapper",
};
constexpr int32_t kCallbackCount = int32_t(sizeof(kCallbackNames) / sizeof(kCallbackNames[0]));

struct alignas(16) GameCenterScriptingClasses
{
    const Nakri::ClassInfo* gameCenterPlatform;
    const Nakri::MethodInfo* callbacks[kCallbackCount];
    const Nakri::ClassInfo* achievementData;
    const Nakri::ClassInfo* achievementDescriptionData;
    const Nakri::ClassInfo* scoreData;
    const Nakri::ClassInfo* userProfileData;
};

// A missing class or method is logged once here; its slot stays null.
void FillGameCenterScriptingClasses(GameCenterScriptingClasses& classes)
{
    classes.gameCenterPlatform =
        FindScriptingClassOrLog(kCorvaEngineImageName, kGameCenterNamespace, "GameCenterPlatform");
    for (int32_t i = 0; i < kCallbackCount; ++i)
        classes.callbacks[i] = FindScriptingMethodOrLog(kCorvaEngineImageName, kGameCenterNamespace,
                                                        "GameCenterPlatform", kCallbackNames[i]);
    classes.achievementData = FindScriptingClassOrLog(kCorvaEngineImageName, kGameCenterNamespace, "GcAchievementData");
    classes.achievementDescriptionData =
        FindScriptingClassOrLog(kCorvaEngineImageName, kGameCenterNamespace, "GcAchievementDescriptionData");
    classes.scoreData = FindScriptingClassOrLog(kCorvaEngineImageName, kGameCenterNamespace, "GcScoreData");
    classes.userProfileData = FindScriptingClassOrLog(kCorvaEngineImageName, kGameCenterNamespace, "GcUserProfileData");
}

typedef ScriptingClassCache<GameCenterScriptingClasses, &FillGameCenterScriptingClasses> GameCenterScriptingCache;

void AppendArgument(ScriptingArguments& to, const ScriptingArguments& from, int32_t index)
{
    void* address = from.GetAddresses()[index];
    switch (from.GetKind(index))
    {
    case ScriptingArguments::kBoolean:
        to.AddBoolean(*static_cast<const uint8_t*>(address) != 0);
        break;
    case ScriptingArguments::kInt:
        to.AddInt(*static_cast<const int32_t*>(address));
        break;
    case ScriptingArguments::kEnum:
        to.AddEnum(*static_cast<const int32_t*>(address));
        break;
    case ScriptingArguments::kFloat:
        to.AddFloat(*static_cast<const float*>(address));
        break;
    case ScriptingArguments::kInt64:
        to.AddInt64(*static_cast<const int64_t*>(address));
        break;
    case ScriptingArguments::kIntPtr:
        to.AddIntPtr(*static_cast<void* const*>(address));
        break;
    case ScriptingArguments::kString:
        to.AddScriptingString(static_cast<System::String*>(address));
        break;
    case ScriptingArguments::kArray:
        to.AddArray(static_cast<System::Array*>(address));
        break;
    case ScriptingArguments::kValuePointer:
        to.AddValuePointer(address);
        break;
    case ScriptingArguments::kObject:
    case ScriptingArguments::kOutReference:
        to.AddObject(static_cast<System::Object*>(address));
        break;
    }
}

bool IsObjectKind(ScriptingArguments::Kind kind)
{
    return kind == ScriptingArguments::kString || kind == ScriptingArguments::kArray ||
           kind == ScriptingArguments::kObject;
}

void Enqueue(PendingGameCenterCallback&& record, const ScriptingArguments& arguments,
             std::initializer_list<System::Object*> keepAlive)
{
    for (int32_t i = 0; i < arguments.GetCount(); ++i)
    {
        AppendArgument(record.arguments, arguments, i);
        if (IsObjectKind(arguments.GetKind(i)) && arguments.GetAddresses()[i] != nullptr)
            record.roots.push_back(Nakri::NewStrongGCHandle(static_cast<System::Object*>(arguments.GetAddresses()[i])));
    }
    for (System::Object* object : keepAlive)
        if (object != nullptr)
            record.roots.push_back(Nakri::NewStrongGCHandle(object));
    GameCenterCallbackQueue& queue = GetQueue();
    std::lock_guard<std::recursive_mutex> lock(queue.mutex);
    if (record.completion)
        ++queue.completions;
    queue.records.push_back(std::move(record));
}

void ReleaseRecord(PendingGameCenterCallback& record)
{
    if (record.callback != Nakri::kNullGCHandle)
        Nakri::FreeGCHandle(record.callback);
    for (Nakri::GCHandle root : record.roots)
        Nakri::FreeGCHandle(root);
}

std::string Utf8(System::String* text)
{
    return text != nullptr ? System::String::ToUtf8(text) : std::string();
}

std::vector<std::string> Utf8List(Nakri::Array<System::String*>* list)
{
    std::vector<std::string> result;
    if (list == nullptr)
        return result;
    result.reserve(list->GetLength());
    for (int32_t i = 0; i < list->GetLength(); ++i)
        result.push_back(Utf8(list->GetData()[i]));
    return result;
}

CorvaEngine::SocialPlatforms::GameCenter::GcLeaderboard* LeaderboardObject(System::Object* self)
{
    return static_cast<CorvaEngine::SocialPlatforms::GameCenter::GcLeaderboard*>(self);
}

GameCenterLeaderboardRef* RecordSlot(System::Object* self)
{
    return self != nullptr ? static_cast<GameCenterLeaderboardRef*>(LeaderboardObject(self)->nativeLeaderboard.value)
                           : nullptr;
}

void DetachRecord(System::Object* self)
{
    GameCenterLeaderboardRef* slot = RecordSlot(self);
    if (slot == nullptr)
        return;
    (*slot)->detached = true;
    LeaderboardObject(self)->nativeLeaderboard.value = nullptr;
    delete slot;
}

void GameCenterModuleNothing() {}

void GameCenterModuleLoad()
{
    GetPlayerLoopTable().slots[kPlayerLoopGameCenterSlot] = &ProcessGameCenterCallbacks;
}
} // namespace

void GameCenterBackend::Authenticate()
{
    ScriptingArguments arguments;
    arguments.AddInt(0);
    arguments.AddString("GameCenter is not supported");
    InvokeGameCenterCallback("AuthenticateCallbackWrapper", arguments);
}

void SetGameCenterBackend(GameCenterBackend* backend)
{
    s_Backend.store(backend);
}

GameCenterBackend& GetGameCenterBackend()
{
    GameCenterBackend* backend = s_Backend.load();
    return backend != nullptr ? *backend : s_DefaultBackend;
}

bool GetShowDefaultAchievementBanner()
{
    return s_ShowDefaultAchievementBanner;
}

void InvokeGameCenterCallback(const char* methodName, const ScriptingArguments& arguments)
{
    const GameCenterScriptingClasses* classes = GameCenterScriptingCache::Get();
    const Nakri::MethodInfo* method = nullptr;
    for (int32_t i = 0; i < kCallbackCount && method == nullptr; ++i)
        if (std::strcmp(kCallbackNames[i], methodName) == 0)
            method = classes->callbacks[i];
    // A callback the class lacks was logged by the lookup; its deliveries are skipped.
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments() = arguments;
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
}

void QueueGameCenterCallback(const char* methodName, Nakri::GCHandle callback, const ScriptingArguments& arguments,
                             std::initializer_list<System::Object*> keepAlive)
{
    PendingGameCenterCallback record;
    record.methodName = methodName;
    record.callback = callback;
    record.completion = true;
    if (callback != Nakri::kNullGCHandle)
        record.arguments.AddObject(Nakri::GetGCHandleTarget(callback));
    Enqueue(std::move(record), arguments, keepAlive);
}

void QueueGameCenterRecordCall(const char* methodName, const ScriptingArguments& arguments,
                               std::initializer_list<System::Object*> keepAlive)
{
    PendingGameCenterCallback record;
    record.methodName = methodName;
    Enqueue(std::move(record), arguments, keepAlive);
}

void ProcessGameCenterCallbacks()
{
    GameCenterCallbackQueue& queue = GetQueue();
    // Held while scripts run; recursive, so a callback that queues again on
    // this thread proceeds.
    std::lock_guard<std::recursive_mutex> lock(queue.mutex);
    if (queue.completions == 0)
        return;
    bool delivered = false;
    while (!delivered && !queue.records.empty())
    {
        PendingGameCenterCallback record = std::move(queue.records.front());
        queue.records.pop_front();
        if (record.completion)
        {
            --queue.completions;
            delivered = true;
        }
        InvokeGameCenterCallback(record.methodName, record.arguments);
        ReleaseRecord(record);
    }
}

int32_t GetPendingGameCenterCallbackCount()
{
    GameCenterCallbackQueue& queue = GetQueue();
    std::lock_guard<std::recursive_mutex> lock(queue.mutex);
    return queue.completions;
}

void RegisterGameCenterModule(GlobalCallbacks& callbacks)
{
    callbacks.moduleExtraHooks.Register(&GameCenterModuleNothing);
    callbacks.moduleInitializeHooks.Register(&GameCenterModuleLoad);
    callbacks.moduleCleanupHooks.Register(&GameCenterModuleNothing);
}

void GameCenterPlatform_Internal_Authenticate()
{
    GetGameCenterBackend().Authenticate();
}

ScriptingBool GameCenterPlatform_Internal_Authenticated()
{
    return ScriptingBool(GetGameCenterBackend().IsAuthenticated());
}

System::String* GameCenterPlatform_Internal_UserName()
{
    return System::String::New(GetGameCenterBackend().UserName().c_str());
}

System::String* GameCenterPlatform_Internal_UserID()
{
    return System::String::New(GetGameCenterBackend().UserID().c_str());
}

ScriptingBool GameCenterPlatform_Internal_Underage()
{
    return ScriptingBool(GetGameCenterBackend().IsUnderage());
}

CorvaEngine::Texture2D* GameCenterPlatform_Internal_UserImage()
{
    return GetGameCenterBackend().UserImage();
}

void GameCenterPlatform_Internal_LoadFriends(System::Object* callback)
{
    GetGameCenterBackend().LoadFriends(callback);
}

void GameCenterPlatform_Internal_LoadAchievementDescriptions(System::Object* callback)
{
    GetGameCenterBackend().LoadAchievementDescriptions(callback);
}

void GameCenterPlatform_Internal_LoadAchievements(System::Object* callback)
{
    GetGameCenterBackend().LoadAchievements(callback);
}

void GameCenterPlatform_Internal_ReportProgress(System::String* id, double progress, System::Object* callback)
{
    GetGameCenterBackend().ReportProgress(Utf8(id), progress, callback);
}

void GameCenterPlatform_Internal_ReportScore(int64_t score, System::String* board, System::Object* callback)
{
    GetGameCenterBackend().ReportScore(score, Utf8(board), callback);
}

void GameCenterPlatform_Internal_LoadScores(System::String* category, System::Object* callback)
{
    GetGameCenterBackend().LoadScores(Utf8(category), callback);
}

void GameCenterPlatform_Internal_ShowAchievementsUI()
{
    GetGameCenterBackend().ShowAchievementsUI();
}

void GameCenterPlatform_Internal_ShowLeaderboardUI()
{
    GetGameCenterBackend().ShowLeaderboardUI();
}

void GameCenterPlatform_Internal_LoadUsers(Nakri::Array<System::String*>* userIDs, System::Object* callback)
{
    GetGameCenterBackend().LoadUsers(Utf8List(userIDs), callback);
}

void GameCenterPlatform_Internal_ResetAllAchievements()
{
    GetGameCenterBackend().ResetAllAchievements();
}

void GameCenterPlatform_Internal_ShowDefaultAchievementBanner(ScriptingBool value)
{
    s_ShowDefaultAchievementBanner = value.IsTrue();
}

void GameCenterPlatform_Internal_ShowSpecificLeaderboardUI(System::String* board, int32_t timeScope)
{
    GetGameCenterBackend().ShowSpecificLeaderboardUI(Utf8(board), timeScope);
}

GameCenterLeaderboardRef GetGameCenterLeaderboardRecord(System::Object* leaderboard)
{
    GameCenterLeaderboardRef* slot = RecordSlot(leaderboard);
    return slot != nullptr ? *slot : GameCenterLeaderboardRef();
}

void GcLeaderboard_Internal_LoadScores(System::Object* self, System::String* board, int32_t from, int32_t count,
                                       Nakri::Array<System::String*>* userIDs, int32_t userScope, int32_t timeScope,
                                       System::Object* callback)
{
    if (self == nullptr)
        Nakri::RaiseNullReferenceException();
    // Each load makes a fresh record; the earlier one goes with its own load.
    DetachRecord(self);
    auto record = std::make_shared<GameCenterLeaderboardRecord>();
    LeaderboardObject(self)->nativeLeaderboard.value = new GameCenterLeaderboardRef(record);
    const std::vector<std::string> ids = Utf8List(userIDs);
    GetGameCenterBackend().LoadLeaderboardScores(self, record, Utf8(board), from, count,
                                                 userIDs != nullptr ? &ids : nullptr, userScope, timeScope, callback);
}

ScriptingBool GcLeaderboard_Loading(System::Object* self)
{
    const GameCenterLeaderboardRef record = GetGameCenterLeaderboardRecord(self);
    return ScriptingBool(record && record->loading.load());
}

// Also the finalizer's: then on the finalizer thread, when no load holds the
// object any more.
void GcLeaderboard_Dispose(System::Object* self)
{
    DetachRecord(self);
}
