/*
 * Carries Game Center answers to the scripts' static callbacks and resolves the GameKit classes by
 * name. The queueing calls copy their arguments into a record, root the managed objects with
 * strong handles and append the record to one locked FIFO. The pump, which the initialize hook
 * puts into the player loop, takes records off the front, invokes them and frees their handles,
 * stopping after a completion. Script methods are looked up by name in a cached table. The GameKit
 * class table is filled on first use under a lock of its own and also decides the state's
 * supported flag.
 */
#include "Runtime/Platform/iOS/GameCenter.h"

#include "Runtime/Platform/iOS/GameCenterGameKit.h"

#include "Classes/Corva/ShellClassRegistry.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/SocialPlatforms/GameCenterPlatform.h"
#include "Platform/UIKit/Bundle.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

namespace
{
constexpr const char* kGameCenterNamespace = "CorvaEngine.SocialPlatforms.GameCenter";

// One queued call. It owns the handles in callback and roots but has no destructor that frees
// them, so a record taken off the queue has to go through ReleaseRecord.
struct PendingGameCenterCallback
{
    // Kept as a bare pointer, so the text must outlive the record, as a string literal does.
    const char* methodName = nullptr;
    Nakri::GCHandle callback = Nakri::kNullGCHandle;
    ScriptingArguments arguments;
    // Strong handles on the object arguments and the value boxes.
    std::vector<Nakri::GCHandle> roots;
    // True for a record that counts in the queue's completions and ends the pump's turn; false for
    // a record-filling call.
    bool completion = false;
};

struct GameCenterCallbackQueue
{
    std::recursive_mutex mutex;
    std::deque<PendingGameCenterCallback> records;
    // The number of waiting records whose completion flag is set. It changes under the same lock
    // as the deque, so the two agree whenever the mutex is free.
    int32_t completions = 0;
};

GameCenterCallbackQueue& GetQueue()
{
    // Never destroyed: records still waiting at exit are dropped without a
    // call into the runtime.
    static GameCenterCallbackQueue* queue = new GameCenterCallbackQueue();
    return *queue;
}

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
    // Slot i holds the method named kCallbackNames[i]; InvokeGameCenterCallback relies on the
    // shared index.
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

// The address means two things, by kind. For the scalar kinds it points at the stored value, which
// is read and added by value; for strings, arrays and objects it is the managed object itself.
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
    // The value behind the pointer is not copied, and Enqueue makes no root for this kind, so the
    // box that holds it has to be in keepAlive.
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

// Arguments go after those the record already has, so a callback target added earlier stays first.
// A string, an int and a null array with one box in keepAlive give two roots: the string's and the
// box's.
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
    // Counted under the same lock as the push, so the pump never sees a completion without its
    // record.
    if (record.completion)
        ++queue.completions;
    queue.records.push_back(std::move(record));
}

// Frees the handles without clearing them, so it may run once per record, and only after the call
// whose arguments they keep alive.
void ReleaseRecord(PendingGameCenterCallback& record)
{
    if (record.callback != Nakri::kNullGCHandle)
        Nakri::FreeGCHandle(record.callback);
    for (Nakri::GCHandle root : record.roots)
        Nakri::FreeGCHandle(root);
}

// In the order of GameKitClass.
constexpr const char* kGameKitClassNames[] = {
    "GKLeaderboardViewController",
    "GKScore",
    "GKAchievement",
    "GKAchievementDescription",
    "GKLeaderboard",
    "GKPlayer",
    "GKAchievementViewController",
    "GKGameCenterViewController",
    "GKLocalPlayer",
};
// Catches a name added or dropped, but not two that are swapped; the order has to be kept by hand.
static_assert(sizeof(kGameKitClassNames) / sizeof(kGameKitClassNames[0]) == size_t(GameKitClass::kCount));

struct GameKitClassTable
{
    std::mutex mutex;
    bool loaded = false;
    const shell::ShellClass* classes[size_t(GameKitClass::kCount)] = {};
    GameCenterState state;
};

// Never freed, so the reference that GetGameCenterState hands out stays valid until the process
// ends.
GameKitClassTable& GetClassTable()
{
    static GameKitClassTable* table = new GameKitClassTable();
    return *table;
}

// At most once (until a test resets it), whether or not GameKit is there.
GameKitClassTable& LoadGameKitClasses()
{
    GameKitClassTable& table = GetClassTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (table.loaded)
        return table;
    if (uikit::Bundle::IsFrameworkAvailable("GameKit"))
        for (size_t i = 0; i < size_t(GameKitClass::kCount); ++i)
            table.classes[i] = shell::ShellClassFromName(kGameKitClassNames[i]);
    // False both when the framework is absent, which leaves the slots null, and when only this
    // class is not registered.
    table.state.supported = table.classes[size_t(GameKitClass::kLocalPlayer)] != nullptr;
    table.loaded = true;
    return table;
}

void GameCenterModuleNothing() {}

void GameCenterModuleLoad()
{
    GetPlayerLoopTable().slots[kPlayerLoopGameCenterSlot] = &ProcessGameCenterCallbacks;
}
} // namespace

const char* GetGameKitClassName(GameKitClass gameKitClass)
{
    // The last class, kLocalPlayer, has index 8; kCount, which is 9, has no name and gives null
    // instead of reading past the array.
    return gameKitClass < GameKitClass::kCount ? kGameKitClassNames[size_t(gameKitClass)] : nullptr;
}

const shell::ShellClass* GetGameKitClass(GameKitClass gameKitClass)
{
    if (gameKitClass >= GameKitClass::kCount)
        return nullptr;
    GameKitClassTable& table = LoadGameKitClasses();
    // LoadGameKitClasses has released this mutex by now. It is not recursive, so taking it before
    // that call would deadlock.
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.classes[size_t(gameKitClass)];
}

void ResetGameKitClassesForTesting()
{
    GameKitClassTable& table = GetClassTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.loaded = false;
    for (const shell::ShellClass*& gameKitClass : table.classes)
        gameKitClass = nullptr;
    table.state = GameCenterState();
    // Runs with the table's mutex still held, so the module's reset must not ask for a GameKit
    // class.
    ResetGameCenterModuleState();
}

const GameCenterState& GetGameCenterState()
{
    return LoadGameKitClasses().state;
}

bool GetShowDefaultAchievementBanner()
{
    return s_ShowDefaultAchievementBanner;
}

void InvokeGameCenterCallback(const char* methodName, const ScriptingArguments& arguments)
{
    const GameCenterScriptingClasses* classes = GameCenterScriptingCache::Get();
    const Nakri::MethodInfo* method = nullptr;
    // Names are compared as text, so the caller's pointer need not come from the table. A name
    // that is not listed leaves method null, like a failed lookup.
    for (int32_t i = 0; i < kCallbackCount && method == nullptr; ++i)
        if (std::strcmp(kCallbackNames[i], methodName) == 0)
            method = classes->callbacks[i];
    // A callback the class lacks was logged by the lookup; its deliveries are skipped.
    if (method == nullptr)
        return;
    // A thread that was not attached is attached for the call only; one
    // that was (the main thread) stays so.
    const bool attached = Nakri::GetCurrentThread() == nullptr;
    if (attached)
        Nakri::AttachCurrentThread(Nakri::GetRootDomain());
    {
        // The inner scope ends the invocation before the thread is detached below.
        ScriptingInvocation invocation(method);
        invocation.Arguments() = arguments;
        System::Exception* exception = nullptr;
        invocation.Invoke(&exception);
    }
    if (attached)
        Nakri::DetachCurrentThread();
}

void QueueGameCenterCallback(const char* methodName, Nakri::GCHandle callback, const ScriptingArguments& arguments,
                             std::initializer_list<System::Object*> keepAlive)
{
    PendingGameCenterCallback record;
    record.methodName = methodName;
    record.callback = callback;
    record.completion = true;
    // Enqueue roots only the arguments passed to it, not this target, so the callback handle
    // itself has to keep the target alive until delivery. With one array in arguments, the script
    // method receives the target and then the array.
    if (callback != Nakri::kNullGCHandle)
        record.arguments.AddObject(Nakri::GetGCHandleTarget(callback));
    Enqueue(std::move(record), arguments, keepAlive);
}

// Leaves completion false, so the count does not rise; a fill with no completion queued after it
// stays in the deque.
void QueueGameCenterRecordCall(const char* methodName, const ScriptingArguments& arguments,
                               std::initializer_list<System::Object*> keepAlive)
{
    PendingGameCenterCallback record;
    record.methodName = methodName;
    Enqueue(std::move(record), arguments, keepAlive);
}

// With fill A, fill B, completion C, fill D and completion E queued, the count is 2. The first
// call delivers A, B and C and leaves the count at 1; the next delivers D and E. With fills alone
// the count is 0 and nothing runs.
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
        // The record leaves the deque before its script runs, so a nested call of the pump cannot
        // deliver it twice, and anything the script queues goes behind the records still waiting.
        PendingGameCenterCallback record = std::move(queue.records.front());
        queue.records.pop_front();
        if (record.completion)
        {
            --queue.completions;
            delivered = true;
        }
        InvokeGameCenterCallback(record.methodName, record.arguments);
        // Comes after the call because the handles keep the arguments alive while the script runs.
        ReleaseRecord(record);
    }
}

// Record-filling calls are not counted, so zero does not mean that the deque is empty.
int32_t GetPendingGameCenterCallbackCount()
{
    GameCenterCallbackQueue& queue = GetQueue();
    std::lock_guard<std::recursive_mutex> lock(queue.mutex);
    return queue.completions;
}

// Only the initialize hook does any work; the cleanup hook is empty, so the pump stays in its slot
// and waiting records stay queued.
void RegisterGameCenterModule(GlobalCallbacks& callbacks)
{
    callbacks.moduleExtraHooks.Register(&GameCenterModuleNothing);
    callbacks.moduleInitializeHooks.Register(&GameCenterModuleLoad);
    callbacks.moduleCleanupHooks.Register(&GameCenterModuleNothing);
}

void GameCenterPlatform_Internal_ShowDefaultAchievementBanner(ScriptingBool value)
{
    // A plain bool stored without a lock, so this call and GetShowDefaultAchievementBanner belong
    // on the same thread.
    s_ShowDefaultAchievementBanner = value.IsTrue();
}
