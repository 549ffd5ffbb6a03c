/*
 * Declares the two configuration objects that callers fill in before creating something that
 * plays. A TweenConfig goes with a target and a duration to TweenManager::To or From, and a
 * TweenCollectionConfig goes to the New of a chain or a flow. The classes are unrelated by
 * inheritance, which lets each setter return its own type and keep a chain of calls going. The
 * fields are public and the simple setters only assign them, so writing a field directly has the
 * same effect.
 */
#pragma once

#include "Game/Tween/EaseType.h"
#include "Game/Tween/TweenBase.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Managed/CorvaEngine/Vector4.h"

namespace System
{
class String;
}

namespace CorvaEngine
{
class Transform;
}

namespace TweenEngine
{
class Spline;

// What a tween animates and how, built fluently: every method returns the
// configuration. The ease, loop and update types start as the manager's
// defaults at the time of construction.
class TweenConfig : public System::Object
{
    NAKRI_CLASS(TweenConfig, System::Object)

public:
    // Use this to get a configuration: it also runs Construct, without which there is no property
    // list to add to.
    static TweenConfig* New();
    // Running it again swaps in a new, empty list and reads the three manager defaults afresh, but
    // keeps the id, delay, iterations and callbacks.
    void Construct();

    // As scripts hold it: -> on null raises NullReferenceException.
    CorvaEngine::Ref<System::Collections::Generic::List<TweenProperty*>> properties;
    // Zero until set, and not unique: TweenManager::TweensWithId returns a list of matches.
    int32_t id = 0;
    // In seconds. A tween's frame runs its init and begin steps before it counts the delay, and
    // the iteration start after it. With a delay of 1.5, begin therefore comes on the first frame
    // and the iteration start only once the delay is over.
    float delay = 0.0f;
    int32_t iterations = 1;
    int32_t timeScale = 1;
    // For the loop, ease and update types the values written here are placeholders: Construct
    // replaces them with the manager's defaults, so a new default belongs in TweenManager.
    LoopType loopType = LoopType::Restart;
    EaseType easeType = EaseType::Linear;
    bool startPaused = false;
    UpdateType updateType = UpdateType::Update;
    // False animates towards the end values, true starts from them. TweenManager::AddTween steps a
    // from tween at once with zero time, unless it is paused, so that it does not wait for the
    // next walk.
    bool isFrom = false;
    // The callbacks are null until set and are listed in the order in which a tween's frame
    // reaches their events.
    TweenCallback* onInit = nullptr;
    TweenCallback* onBegin = nullptr;
    TweenCallback* onIterationStart = nullptr;
    // A tween ticks its properties before its update event, so the callback finds the frame's
    // values already applied.
    TweenCallback* onUpdate = nullptr;
    TweenCallback* onIterationEnd = nullptr;
    TweenCallback* onComplete = nullptr;

    TweenConfig* SetId(int32_t value);
    TweenConfig* SetDelay(float seconds);
    TweenConfig* SetIterations(int32_t count);
    TweenConfig* SetIterations(int32_t count, LoopType loop);
    TweenConfig* SetTimeScale(int32_t value);
    TweenConfig* SetEaseType(EaseType value);
    TweenConfig* StartPaused();
    TweenConfig* SetUpdateType(UpdateType value);
    TweenConfig* SetIsFrom();
    TweenConfig* SetIsTo();
    TweenConfig* OnInit(TweenCallback* callback);
    TweenConfig* OnBegin(TweenCallback* callback);
    TweenConfig* OnIterationStart(TweenCallback* callback);
    TweenConfig* OnUpdate(TweenCallback* callback);
    TweenConfig* OnIterationEnd(TweenCallback* callback);
    TweenConfig* OnComplete(TweenCallback* callback);
    // Also the way in for a property class that has no method of its own below.
    TweenConfig* AddTweenProperty(TweenProperty* property);
    TweenConfig* ClearProperties();
    TweenConfig* ClearEvents();

    // Where a method takes isRelative it defaults to false, which makes the end value absolute.
    TweenConfig* Position(CorvaEngine::Vector3 endValue, bool isRelative = false);
    TweenConfig* LocalPosition(CorvaEngine::Vector3 endValue, bool isRelative = false);
    // World position along the path; lookAtType 0 none, 1 along the path, 2 at lookTarget.
    TweenConfig* PositionPath(Spline* path, bool isRelative = false, int32_t lookAtType = 0,
                              CorvaEngine::Transform* lookTarget = nullptr);
    TweenConfig* Scale(float endValue, bool isRelative = false);
    TweenConfig* Scale(CorvaEngine::Vector3 endValue, bool isRelative = false);
    TweenConfig* ScalePath(Spline* path, bool isRelative = false);
    TweenConfig* EulerAngles(CorvaEngine::Vector3 endValue, bool isRelative = false);
    TweenConfig* LocalEulerAngles(CorvaEngine::Vector3 endValue, bool isRelative = false);
    TweenConfig* Rotation(CorvaEngine::Vector3 endValue, bool isRelative = false);
    TweenConfig* LocalRotation(CorvaEngine::Vector3 endValue, bool isRelative = false);
    TweenConfig* Rotation(CorvaEngine::Quaternion endValue, bool isRelative = false);
    TweenConfig* LocalRotation(CorvaEngine::Quaternion endValue, bool isRelative = false);
    TweenConfig* MaterialColor(CorvaEngine::Color endValue, System::String* propertyName, bool isRelative = false);
    // Has no isRelative: it takes a magnitude instead of an end value.
    TweenConfig* Shake(CorvaEngine::Vector3 magnitude, int32_t shakeType, int32_t frameMod = 1, bool useLocal = false);
    TweenConfig* FloatMember(System::String* name, float endValue, bool isRelative = false);
    TweenConfig* IntMember(System::String* name, int32_t endValue, bool isRelative = false);
    TweenConfig* Vector2Member(System::String* name, CorvaEngine::Vector2 endValue, bool isRelative = false);
    TweenConfig* Vector3Member(System::String* name, CorvaEngine::Vector3 endValue, bool isRelative = false);
    TweenConfig* Vector3XMember(System::String* name, float endValue, bool isRelative = false);
    TweenConfig* Vector3YMember(System::String* name, float endValue, bool isRelative = false);
    TweenConfig* Vector3ZMember(System::String* name, float endValue, bool isRelative = false);
    TweenConfig* Vector4Member(System::String* name, CorvaEngine::Vector4 endValue, bool isRelative = false);
    TweenConfig* Vector3PathMember(System::String* name, Spline* path, bool isRelative = false);
    TweenConfig* ColorMember(System::String* name, CorvaEngine::Color endValue, bool isRelative = false);
};

// The same for chains and flows, which have no delay, ease or time scale.
class TweenCollectionConfig : public System::Object
{
    // Not a base of TweenConfig, so code that sets up both kinds needs a version for each.
    NAKRI_CLASS(TweenCollectionConfig, System::Object)

public:
    static TweenCollectionConfig* New();

    int32_t id = 0;
    int32_t iterations = 1;
    // TweenCollectionConfig::New overwrites this and the update type with the manager's defaults.
    LoopType loopType = LoopType::Restart;
    UpdateType updateType = UpdateType::Update;
    TweenCallback* onInit = nullptr;
    TweenCallback* onBegin = nullptr;
    TweenCallback* onIterationStart = nullptr;
    TweenCallback* onUpdate = nullptr;
    TweenCallback* onIterationEnd = nullptr;
    TweenCallback* onComplete = nullptr;

    // These return the collection type, so TweenConfig's property methods cannot be chained on;
    // what moves is set on the tweens that are added to the collection.
    TweenCollectionConfig* SetId(int32_t value);
    TweenCollectionConfig* SetIterations(int32_t count);
    TweenCollectionConfig* SetIterations(int32_t count, LoopType loop);
    TweenCollectionConfig* SetUpdateType(UpdateType value);
    TweenCollectionConfig* OnInit(TweenCallback* callback);
    TweenCollectionConfig* OnBegin(TweenCallback* callback);
    TweenCollectionConfig* OnIterationStart(TweenCallback* callback);
    TweenCollectionConfig* OnUpdate(TweenCallback* callback);
    TweenCollectionConfig* OnIterationEnd(TweenCallback* callback);
    TweenCollectionConfig* OnComplete(TweenCallback* callback);
};
} // namespace TweenEngine
