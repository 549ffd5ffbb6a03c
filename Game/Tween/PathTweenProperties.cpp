/*
 * Moves a transform's position or scale, or a named Vector3 property, along a spline while a tween
 * runs. ValidateTarget refuses a property that has no spline, PrepareForUse orders the nodes,
 * builds the path and records the start value, and Tick samples the path at the eased fraction and
 * writes the point to the target. Preparation must come before the first tick, because the built
 * path and startValue are used there. The spline is held by reference, so putting its nodes in
 * order also changes what other holders of it see.
 */
#include "Game/Tween/PathTweenProperties.h"

#include "Game/Tween/Spline.h"
#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenProperties.h"
#include "Game/Tween/TweenUtils.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/String.h"

#include <string>

namespace TweenEngine
{
using CorvaEngine::Quaternion;
using CorvaEngine::Transform;
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo PositionPathTweenProperty::s_Class{
    Nakri::DescribeClass<PositionPathTweenProperty>("", "PositionPathTweenProperty")};
constinit Nakri::ClassInfo ScalePathTweenProperty::s_Class{
    Nakri::DescribeClass<ScalePathTweenProperty>("", "ScalePathTweenProperty")};
constinit Nakri::ClassInfo Vector3PathMemberTweenProperty::s_Class{
    Nakri::DescribeClass<Vector3PathMemberTweenProperty>("", "Vector3PathMemberTweenProperty")};

namespace
{
bool HasSpline(const Spline* spline, const char* className)
{
    if (spline != nullptr)
        return true;
    CorvaEngine::Debug::LogError(System::String::New((std::string(className) + ": no path to follow").c_str()));
    return false;
}

using SplineRef = CorvaEngine::Ref<Spline>;
using TweenRef = CorvaEngine::Ref<Tween>;

// Puts the nodes in the order the tween runs them and builds the length
// table; a from-tween starts at the last node.
void PrepareSpline(const SplineRef& spline, const TweenRef& owner, Vector3 current, Vector3* startValue)
{
    // Both directions are set explicitly, since an earlier tween may have left a shared spline
    // reversed. Each call does nothing when the nodes are already in that order.
    if (owner->isFrom)
        spline->ReverseNodes();
    else
        spline->UnreverseNodes();
    // Built only after the nodes are in order, as the table depends on it. For a from-tween over
    // A, B, C the list is now C, B, A, so get_LastNode gives A, the first node as authored.
    spline->BuildPath();
    *startValue = owner->isFrom ? spline->get_LastNode() : current;
}

Vector3 PointAt(const SplineRef& spline, float fraction, bool isRelative, Vector3 startValue)
{
    // An eased fraction may fall outside 0 to 1; GetPointOnPath clamps it on an open spline and
    // wraps it on a closed one. At 1.1 the open path stays at its end, the closed one is at 0.1.
    Vector3 point = spline->GetPointOnPath(fraction);
    // Relative nodes are offsets: a point (1, 0, 0) with startValue (5, 2, 0) becomes (6, 2, 0).
    if (isRelative)
        point = point + startValue;
    return point;
}
} // namespace

PositionPathTweenProperty* PositionPathTweenProperty::New(Spline* path, bool isRelative, bool useLocalPosition,
                                                          int32_t lookAtType, Transform* lookTarget)
{
    PositionPathTweenProperty* made = NewTweenProperty<PositionPathTweenProperty>();
    made->spline = path;
    made->isRelative = isRelative;
    made->useLocalPosition = useLocalPosition;
    made->lookAtType = lookAtType;
    made->lookTarget = lookTarget;
    return made;
}

bool PositionPathTweenProperty::ValidateTarget(System::Object*)
{
    return HasSpline(spline.Get(), "PositionPathTweenProperty");
}

void PositionPathTweenProperty::PrepareForUse()
{
    Transform* transform = Nakri::TryCast<Transform>(ownerTween->target);
    Vector3 current;
    if (transform != nullptr)
    {
        // Read in the same space that Tick writes, or a relative path would be offset from the
        // wrong origin.
        current = useLocalPosition ? transform->get_localPosition() : transform->get_position();
        // A new glide from the present rotation, so looking along the path does not begin with a
        // jump. It also puts the smoothing type and duration back to their defaults.
        smoothedRotation = SmoothedQuaternion(transform->get_rotation());
    }
    PrepareSpline(spline, ownerTween, current, &startValue);
    // Tick passes lookTarget to LookAt without a test of its own, so the mode is switched off here
    // when there is no target. The change stays in lookAtType.
    if (lookAtType == 2 && lookTarget == nullptr)
        lookAtType = 0;
}

void PositionPathTweenProperty::Tick(float t)
{
    const Vector3 point = PointAt(spline, EasedFraction(t), isRelative, startValue);
    Transform* transform = Nakri::TryCast<Transform>(ownerTween->target);
    if (transform == nullptr)
        return;
    // Turning comes before moving: the transform still stands at its previous place, so point
    // minus position is the direction of travel.
    if (lookAtType == 1)
    {
        const Vector3 position = transform->get_position();
        // With no distance to cover there is no direction to look in, so identity is used instead
        // of LookRotation of a zero vector.
        const bool there = point.x == position.x && point.y == position.y && point.z == position.z;
        smoothedRotation.set_Value(there ? Quaternion::identityQuaternion
                                         : Quaternion::LookRotation(point - position));
        // set_Value first advances the old glide, then starts a new one from there, so this read
        // shows progress towards the previous tick's target. With ticks 0.05 s apart and a
        // duration of 0.2 s, each covers a quarter of the remaining turn.
        transform->set_rotation(smoothedRotation.get_Value());
    }
    else if (lookAtType == 2)
        transform->LookAt(lookTarget, Vector3::get_up());
    if (useLocalPosition)
        transform->set_localPosition(point);
    else
        transform->set_position(point);
}

bool PositionPathTweenProperty::Equals(System::Object* other)
{
    // Path and plain position properties match when they write the same space; spline, look mode
    // and relative flag play no part.
    if (const auto* path = Nakri::TryCast<PositionPathTweenProperty>(other))
        return path->useLocalPosition == useLocalPosition;
    if (const auto* position = Nakri::TryCast<PositionTweenProperty>(other))
        return position->useLocalPosition == useLocalPosition;
    return TweenProperty::Equals(other);
}

ScalePathTweenProperty* ScalePathTweenProperty::New(Spline* path, bool isRelative)
{
    ScalePathTweenProperty* made = NewTweenProperty<ScalePathTweenProperty>();
    made->spline = path;
    made->isRelative = isRelative;
    return made;
}

bool ScalePathTweenProperty::ValidateTarget(System::Object*)
{
    return HasSpline(spline.Get(), "ScalePathTweenProperty");
}

void ScalePathTweenProperty::PrepareForUse()
{
    Transform* transform = Nakri::TryCast<Transform>(ownerTween->target);
    // A target that is not a transform gives a zero start value, which has no effect because Tick
    // then writes nothing.
    PrepareSpline(spline, ownerTween, transform != nullptr ? transform->get_localScale() : Vector3(), &startValue);
}

void ScalePathTweenProperty::Tick(float t)
{
    const Vector3 point = PointAt(spline, EasedFraction(t), isRelative, startValue);
    if (Transform* transform = Nakri::TryCast<Transform>(ownerTween->target))
        transform->set_localScale(point);
}

bool ScalePathTweenProperty::Equals(System::Object* other)
{
    // Scale has no second space to compare, so the type alone decides.
    if (Nakri::TryCast<ScaleTweenProperty>(other) != nullptr)
        return true;
    return TweenProperty::Equals(other);
}

Vector3PathMemberTweenProperty* Vector3PathMemberTweenProperty::New(System::String* propertyName, Spline* path,
                                                                    bool isRelative)
{
    Vector3PathMemberTweenProperty* made = NewTweenProperty<Vector3PathMemberTweenProperty>();
    made->propertyName = propertyName;
    made->spline = path;
    made->isRelative = isRelative;
    return made;
}

bool Vector3PathMemberTweenProperty::ValidateTarget(System::Object* target)
{
    if (!HasSpline(spline.Get(), "Vector3PathMemberTweenProperty"))
        return false;
    // The setter is made during validation because getting one is the test of the target; Tick
    // then reuses it.
    setter = TweenUtils::CreatePropertySetter<PropertySetter<Vector3>>(target, propertyName);
    return setter != nullptr;
}

void Vector3PathMemberTweenProperty::PrepareForUse()
{
    getter = TweenUtils::CreatePropertyGetter<PropertyGetter<Vector3>>(ownerTween->target, propertyName);
    // The getter is invoked for a from-tween too, although PrepareSpline then takes the start
    // value from the nodes.
    PrepareSpline(spline, ownerTween, getter->Invoke(), &startValue);
}

void Vector3PathMemberTweenProperty::Tick(float t)
{
    // The point first: a delegate call reads its delegate after its argument.
    const Vector3 point = PointAt(spline, EasedFraction(t), isRelative, startValue);
    setter->Invoke(point);
}
} // namespace TweenEngine
