/*
 * Builds the configurations from which tweens, chains and flows are made. A factory allocates the
 * object and copies the manager's current defaults into it; the setters store what they are given
 * and return the same object, so that calls chain. The property methods wrap their arguments in a
 * new TweenProperty and pass it to AddTweenProperty, which appends it to the list. Nothing is
 * animated or range-checked here: the target comes in only when TweenManager::To or From hands the
 * configuration to Tween::New.
 */
#include "Game/Tween/TweenConfig.h"

#include "Game/Tween/MemberTweenProperties.h"
#include "Game/Tween/PathTweenProperties.h"
#include "Game/Tween/TweenManager.h"
#include "Game/Tween/TweenProperties.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace TweenEngine
{
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo TweenConfig::s_Class{Nakri::DescribeClass<TweenConfig>("", "TweenConfig")};
constinit Nakri::ClassInfo TweenCollectionConfig::s_Class{
    Nakri::DescribeClass<TweenCollectionConfig>("", "TweenCollectionConfig")};

// Raises when the allocation yields null, so a caller can chain straight on the result without a
// test.
TweenConfig* TweenConfig::New()
{
    auto* config = static_cast<TweenConfig*>(s_Class.New());
    if (config == nullptr)
        Nakri::Raise(nullptr);
    config->Construct();
    return config;
}

void TweenConfig::Construct()
{
    // Created before any property method can run, since AddTweenProperty and ClearProperties both
    // go through this list.
    properties = System::Collections::Generic::List<TweenProperty*>::New();
    if (properties == nullptr)
        Nakri::Raise(nullptr);
    // Copied, not looked up later: a manager default changed after this point leaves this
    // configuration as it is.
    loopType = TweenManager::defaultLoopType;
    easeType = TweenManager::defaultEaseType;
    updateType = TweenManager::defaultUpdateType;
}

TweenConfig* TweenConfig::SetId(int32_t value)
{
    id = value;
    return this;
}

TweenConfig* TweenConfig::SetDelay(float seconds)
{
    delay = seconds;
    return this;
}

// Leaves the loop type alone: SetIterations(2, loop) followed by SetIterations(5) gives five
// iterations that still use that loop.
TweenConfig* TweenConfig::SetIterations(int32_t count)
{
    iterations = count;
    return this;
}

TweenConfig* TweenConfig::SetIterations(int32_t count, LoopType loop)
{
    iterations = count;
    loopType = loop;
    return this;
}

// The manager's walk multiplies the frame time by a tween's scale, so a frame of 0.02 at scale 2
// counts as 0.04. As the value is an integer, half speed cannot be asked for here.
TweenConfig* TweenConfig::SetTimeScale(int32_t value)
{
    timeScale = value;
    return this;
}

TweenConfig* TweenConfig::SetEaseType(EaseType value)
{
    easeType = value;
    return this;
}

// One way only: no method turns it off again, though the field is public.
TweenConfig* TweenConfig::StartPaused()
{
    startPaused = true;
    return this;
}

TweenConfig* TweenConfig::SetUpdateType(UpdateType value)
{
    updateType = value;
    return this;
}

// TweenManager::To and From overwrite this field on the configuration they receive, so the choice
// made here or in SetIsTo lasts only for a tween created without those two.
TweenConfig* TweenConfig::SetIsFrom()
{
    isFrom = true;
    return this;
}

TweenConfig* TweenConfig::SetIsTo()
{
    isFrom = false;
    return this;
}

// The callback setters assign and do not combine: a second call for the same event drops the first
// callback, and null clears it.
TweenConfig* TweenConfig::OnInit(TweenCallback* callback)
{
    onInit = callback;
    return this;
}

TweenConfig* TweenConfig::OnBegin(TweenCallback* callback)
{
    onBegin = callback;
    return this;
}

TweenConfig* TweenConfig::OnIterationStart(TweenCallback* callback)
{
    onIterationStart = callback;
    return this;
}

TweenConfig* TweenConfig::OnUpdate(TweenCallback* callback)
{
    onUpdate = callback;
    return this;
}

TweenConfig* TweenConfig::OnIterationEnd(TweenCallback* callback)
{
    onIterationEnd = callback;
    return this;
}

TweenConfig* TweenConfig::OnComplete(TweenCallback* callback)
{
    onComplete = callback;
    return this;
}

// Appends in call order without looking for a property of the same kind. The manager's duplicate
// rule does not cover that case either: it compares a new tween with the tweens already listed for
// its target.
TweenConfig* TweenConfig::AddTweenProperty(TweenProperty* property)
{
    properties->Add(property);
    return this;
}

// Empties the list in place. The list object stays the same, so other holders of it see it empty
// too.
TweenConfig* TweenConfig::ClearProperties()
{
    properties->Clear();
    return this;
}

// Drops the callbacks only. Reusing a configuration for another animation also takes
// ClearProperties, and even then the id, delay, iterations and types carry over.
TweenConfig* TweenConfig::ClearEvents()
{
    onInit = nullptr;
    onBegin = nullptr;
    onIterationStart = nullptr;
    onUpdate = nullptr;
    onIterationEnd = nullptr;
    onComplete = nullptr;
    return this;
}

// The last argument separates the world and local variants that share a property class: false
// here, true in LocalPosition. The Euler angle and rotation pairs below follow the same pattern.
TweenConfig* TweenConfig::Position(Vector3 endValue, bool isRelative)
{
    return AddTweenProperty(PositionTweenProperty::New(endValue, isRelative, false));
}

TweenConfig* TweenConfig::LocalPosition(Vector3 endValue, bool isRelative)
{
    return AddTweenProperty(PositionTweenProperty::New(endValue, isRelative, true));
}

// One factor for all three axes: 2 becomes the end value (2, 2, 2).
TweenConfig* TweenConfig::Scale(float endValue, bool isRelative)
{
    return AddTweenProperty(ScaleTweenProperty::New(Vector3(endValue, endValue, endValue), isRelative));
}

TweenConfig* TweenConfig::Scale(Vector3 endValue, bool isRelative)
{
    return AddTweenProperty(ScaleTweenProperty::New(endValue, isRelative));
}

// The look-at type and target are passed on as given, so a caller who picks type 2 has to supply
// lookTarget itself; it defaults to null.
TweenConfig* TweenConfig::PositionPath(Spline* path, bool isRelative, int32_t lookAtType,
                                       CorvaEngine::Transform* lookTarget)
{
    return AddTweenProperty(PositionPathTweenProperty::New(path, isRelative, false, lookAtType, lookTarget));
}

TweenConfig* TweenConfig::ScalePath(Spline* path, bool isRelative)
{
    return AddTweenProperty(ScalePathTweenProperty::New(path, isRelative));
}

TweenConfig* TweenConfig::EulerAngles(Vector3 endValue, bool isRelative)
{
    return AddTweenProperty(EulerAnglesTweenProperty::New(endValue, isRelative, false));
}

TweenConfig* TweenConfig::LocalEulerAngles(Vector3 endValue, bool isRelative)
{
    return AddTweenProperty(EulerAnglesTweenProperty::New(endValue, isRelative, true));
}

TweenConfig* TweenConfig::Rotation(Vector3 endValue, bool isRelative)
{
    return AddTweenProperty(RotationTweenProperty::New(endValue, isRelative, false));
}

TweenConfig* TweenConfig::LocalRotation(Vector3 endValue, bool isRelative)
{
    return AddTweenProperty(RotationTweenProperty::New(endValue, isRelative, true));
}

// The argument type picks the class: a Quaternion makes a QuaternionRotationTweenProperty, a
// Vector3 a RotationTweenProperty. EulerAngles takes a Vector3 as well but makes a third class.
TweenConfig* TweenConfig::Rotation(CorvaEngine::Quaternion endValue, bool isRelative)
{
    return AddTweenProperty(QuaternionRotationTweenProperty::New(endValue, isRelative, false));
}

TweenConfig* TweenConfig::LocalRotation(CorvaEngine::Quaternion endValue, bool isRelative)
{
    return AddTweenProperty(QuaternionRotationTweenProperty::New(endValue, isRelative, true));
}

// The end value comes before the name here, the reverse of the member methods below.
TweenConfig* TweenConfig::MaterialColor(CorvaEngine::Color endValue, System::String* propertyName, bool isRelative)
{
    return AddTweenProperty(MaterialColorTweenProperty::New(endValue, propertyName, isRelative));
}

TweenConfig* TweenConfig::Shake(Vector3 magnitude, int32_t shakeType, int32_t frameMod, bool useLocal)
{
    return AddTweenProperty(ShakeTweenProperty::New(magnitude, shakeType, frameMod, useLocal));
}

// The member is given as text and the target is not known yet, so a name or type that does not
// suit the target cannot be noticed at this point.
TweenConfig* TweenConfig::FloatMember(System::String* name, float endValue, bool isRelative)
{
    return AddTweenProperty(FloatMemberTweenProperty::New(name, endValue, isRelative));
}

TweenConfig* TweenConfig::IntMember(System::String* name, int32_t endValue, bool isRelative)
{
    return AddTweenProperty(IntMemberTweenProperty::New(name, endValue, isRelative));
}

TweenConfig* TweenConfig::Vector2Member(System::String* name, CorvaEngine::Vector2 endValue, bool isRelative)
{
    return AddTweenProperty(Vector2MemberTweenProperty::New(name, endValue, isRelative));
}

TweenConfig* TweenConfig::Vector3Member(System::String* name, Vector3 endValue, bool isRelative)
{
    return AddTweenProperty(Vector3MemberTweenProperty::New(name, endValue, isRelative));
}

// Takes a float for one axis of a Vector3 member; animating two axes this way means adding two
// properties.
TweenConfig* TweenConfig::Vector3XMember(System::String* name, float endValue, bool isRelative)
{
    return AddTweenProperty(Vector3XMemberTweenProperty::New(name, endValue, isRelative));
}

TweenConfig* TweenConfig::Vector3YMember(System::String* name, float endValue, bool isRelative)
{
    return AddTweenProperty(Vector3YMemberTweenProperty::New(name, endValue, isRelative));
}

TweenConfig* TweenConfig::Vector3ZMember(System::String* name, float endValue, bool isRelative)
{
    return AddTweenProperty(Vector3ZMemberTweenProperty::New(name, endValue, isRelative));
}

TweenConfig* TweenConfig::Vector4Member(System::String* name, CorvaEngine::Vector4 endValue, bool isRelative)
{
    return AddTweenProperty(Vector4MemberTweenProperty::New(name, endValue, isRelative));
}

TweenConfig* TweenConfig::Vector3PathMember(System::String* name, Spline* path, bool isRelative)
{
    return AddTweenProperty(Vector3PathMemberTweenProperty::New(name, path, isRelative));
}

TweenConfig* TweenConfig::ColorMember(System::String* name, CorvaEngine::Color endValue, bool isRelative)
{
    return AddTweenProperty(ColorMemberTweenProperty::New(name, endValue, isRelative));
}

// Needs no Construct step: there is no property list to create and no ease type to copy.
TweenCollectionConfig* TweenCollectionConfig::New()
{
    auto* config = static_cast<TweenCollectionConfig*>(s_Class.New());
    if (config == nullptr)
        Nakri::Raise(nullptr);
    config->loopType = TweenManager::defaultLoopType;
    config->updateType = TweenManager::defaultUpdateType;
    return config;
}

TweenCollectionConfig* TweenCollectionConfig::SetId(int32_t value)
{
    id = value;
    return this;
}

TweenCollectionConfig* TweenCollectionConfig::SetIterations(int32_t count)
{
    iterations = count;
    return this;
}

TweenCollectionConfig* TweenCollectionConfig::SetIterations(int32_t count, LoopType loop)
{
    iterations = count;
    loopType = loop;
    return this;
}

// Decides for the whole collection: its children are off the manager's list and move only when the
// collection itself is updated.
TweenCollectionConfig* TweenCollectionConfig::SetUpdateType(UpdateType value)
{
    updateType = value;
    return this;
}

// These callbacks are the collection's own and leave those of its child tweens untouched. There is
// no ClearEvents here; passing null clears a single one.
TweenCollectionConfig* TweenCollectionConfig::OnInit(TweenCallback* callback)
{
    onInit = callback;
    return this;
}

TweenCollectionConfig* TweenCollectionConfig::OnBegin(TweenCallback* callback)
{
    onBegin = callback;
    return this;
}

TweenCollectionConfig* TweenCollectionConfig::OnIterationStart(TweenCallback* callback)
{
    onIterationStart = callback;
    return this;
}

TweenCollectionConfig* TweenCollectionConfig::OnUpdate(TweenCallback* callback)
{
    onUpdate = callback;
    return this;
}

TweenCollectionConfig* TweenCollectionConfig::OnIterationEnd(TweenCallback* callback)
{
    onIterationEnd = callback;
    return this;
}

TweenCollectionConfig* TweenCollectionConfig::OnComplete(TweenCallback* callback)
{
    onComplete = callback;
    return this;
}
} // namespace TweenEngine
