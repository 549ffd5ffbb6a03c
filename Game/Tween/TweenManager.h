#pragma once

#include "Game/Tween/EaseType.h"
#include "Game/Tween/TweenBase.h"
#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

namespace TweenEngine
{
class Tween;
class TweenConfig;

// Owns every running tween and advances it from its frame messages. One
// component, on a game object of its own that survives scene loads.
class TweenManager : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(TweenManager, CorvaEngine::MonoBehaviour)

public:
    static void Register(Nakri::ClassBuilder<TweenManager> c);

    // The name of the manager's game object.
    static constexpr const char* kGameObjectName = "TweenManager";

    static EaseType defaultEaseType;
    static LoopType defaultLoopType;
    static UpdateType defaultUpdateType;
    static DuplicatePropertyRule duplicatePropertyRule;
    static TweenLogLevel logLevel;
    static bool validateTargetsEachTick;
    static bool applicationIsQuitting;
    // The running list, in order of addition; made on first use.
    static System::Collections::Generic::List<TweenBase*>* get_tweens();

    bool realtimeUpdateRunning = false;

    // Found in the scene or made on first request; none once the
    // application quits.
    static TweenManager* get_Instance();

    // From the target's current values to the configured ones.
    static Tween* To(System::Object* target, float duration, TweenConfig* config);
    // From the configured values to the current ones, applied at once.
    static Tween* From(System::Object* target, float duration, TweenConfig* config);
    static void AddTween(TweenBase* tween);
    static bool RemoveTween(TweenBase* tween);
    // None (not an empty list) when no running tween has the id.
    static System::Collections::Generic::List<TweenBase*>* TweensWithId(int32_t id);
    static System::Collections::Generic::List<Tween*>* TweensWithTarget(System::Object* target,
                                                                        bool includeCollections);
    static void KillAllTweensWithTarget(System::Object* target);

    // A string message is formatted with the arguments; always printed.
    static void Log(System::Object* message, Nakri::Array<System::Object*>* arguments = nullptr);
    // Printed unless the log level is 0 or 1.
    static void Warn(System::Object* message, Nakri::Array<System::Object*>* arguments = nullptr);
    // Printed from log level 3.
    static void Error(System::Object* message, Nakri::Array<System::Object*>* arguments = nullptr);

    void Update();
    void LateUpdate();
    void FixedUpdate();
    void OnApplicationQuit();

    // Walks the list from its end, so that removal on the way is safe.
    static void UpdateTweensOfKind(UpdateType kind, float deltaTime);

private:
    static TweenManager* instance;

    Nakri::ScriptCoroutine RealtimeUpdate();
    static bool ResolveDuplicateProperties(Tween* tween);
};
} // namespace TweenEngine
