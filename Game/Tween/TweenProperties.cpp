/*
 * Reads starting values from a tween's target and writes interpolated ones back, for position,
 * scale, rotation, material colour and random shake. New stores the configuration, PrepareForUse
 * captures the current state and derives the working values, and Tick turns a time into a value
 * and applies it. Tick relies on what PrepareForUse stored, so that call has to come first.
 * Transform properties look up their target through the owning tween at each call, while the
 * colour property reaches its material through a table of calls. The Equals overrides compare
 * kinds and some settings, never end values.
 */
#include "Game/Tween/TweenProperties.h"

#include "Game/Tween/PathTweenProperties.h"

#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenUtils.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ManagedException.h"

// Defined outside TweenEngine because a specialization of a Nakri template cannot be defined from
// inside an unrelated namespace.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<TweenEngine::ShakeType>::s_Class{
    Nakri::DescribeEnum<TweenEngine::ShakeType>("", "ShakeType")};

namespace TweenEngine
{
using CorvaEngine::Color;
using CorvaEngine::Quaternion;
using CorvaEngine::Transform;
using CorvaEngine::Vector3;

// With constinit these descriptions must be constant-initialized, so dynamic initializers
// elsewhere find them ready whatever the order of translation units.
constinit Nakri::ClassInfo PositionTweenProperty::s_Class{
    Nakri::DescribeClass<PositionTweenProperty>("", "PositionTweenProperty")};
constinit Nakri::ClassInfo ScaleTweenProperty::s_Class{
    Nakri::DescribeClass<ScaleTweenProperty>("", "ScaleTweenProperty")};
constinit Nakri::ClassInfo EulerAnglesTweenProperty::s_Class{
    Nakri::DescribeClass<EulerAnglesTweenProperty>("", "EulerAnglesTweenProperty")};
constinit Nakri::ClassInfo RotationTweenProperty::s_Class{
    Nakri::DescribeClass<RotationTweenProperty>("", "RotationTweenProperty")};
constinit Nakri::ClassInfo QuaternionRotationTweenProperty::s_Class{
    Nakri::DescribeClass<QuaternionRotationTweenProperty>("", "QuaternionRotationTweenProperty")};
constinit Nakri::ClassInfo MaterialColorTweenProperty::s_Class{
    Nakri::DescribeClass<MaterialColorTweenProperty>("", "MaterialColorTweenProperty")};
constinit Nakri::ClassInfo ShakeTweenProperty::s_Class{
    Nakri::DescribeClass<ShakeTweenProperty>("", "ShakeTweenProperty")};

namespace
{
// Needs ownerTween to be set, since it is dereferenced at once. A missing target raises a managed
// null reference exception here, because the callers use the result unchecked.
Transform* TransformOf(const CorvaEngine::Ref<Tween>& owner)
{
    Transform* transform = Nakri::Cast<Transform>(owner->target);
    if (transform == nullptr)
        Nakri::RaiseNullReferenceException();
    return transform;
}
} // namespace

PositionTweenProperty* PositionTweenProperty::New(Vector3 endValue, bool isRelative, bool useLocalPosition)
{
    PositionTweenProperty* made = NewTweenProperty<PositionTweenProperty>();
    made->Configure(endValue, isRelative);
    made->useLocalPosition = useLocalPosition;
    return made;
}

void PositionTweenProperty::PrepareForUse()
{
    Transform* transform = TransformOf(ownerTween);
    const Vector3 current = useLocalPosition ? transform->get_localPosition() : transform->get_position();
    PrepareFrom(current);
    // A relative from-tween starts at the offset and comes back.
    if (isRelative && ownerTween->isFrom)
    {
        // Replaces what PrepareFrom stored, so it has to come after that call. With the current x
        // at 1 and a configured 5, the start is 6, the end 1 and the difference -5.
        startValue = current + configuredEndValue;
        endValue = current;
        diffValue = endValue - startValue;
    }
}

void PositionTweenProperty::Tick(float t)
{
    Transform* transform = TransformOf(ownerTween);
    const Vector3 value = ValueAt(t);
    if (useLocalPosition)
        transform->set_localPosition(value);
    else
        transform->set_position(value);
}

// Two moves in the same space match whatever their end points; a local and a world move do not.
// Position paths are held to the same test.
bool PositionTweenProperty::Equals(System::Object* other)
{
    const auto* position = Nakri::TryCast<PositionTweenProperty>(other);
    if (position != nullptr)
        return position->useLocalPosition == useLocalPosition;
    if (const auto* path = Nakri::TryCast<PositionPathTweenProperty>(other))
        return path->useLocalPosition == useLocalPosition;
    return TweenProperty::Equals(other);
}

ScaleTweenProperty* ScaleTweenProperty::New(Vector3 endValue, bool isRelative)
{
    ScaleTweenProperty* made = NewTweenProperty<ScaleTweenProperty>();
    made->Configure(endValue, isRelative);
    return made;
}

void ScaleTweenProperty::PrepareForUse()
{
    PrepareFrom(TransformOf(ownerTween)->get_localScale());
}

void ScaleTweenProperty::Tick(float t)
{
    TransformOf(ownerTween)->set_localScale(ValueAt(t));
}

bool ScaleTweenProperty::Equals(System::Object* other)
{
    // Scale has no choice of space to compare, so a scale path matches outright.
    if (Nakri::TryCast<ScalePathTweenProperty>(other) != nullptr)
        return true;
    return TweenProperty::Equals(other);
}

EulerAnglesTweenProperty* EulerAnglesTweenProperty::New(Vector3 endValue, bool isRelative, bool useLocalEulers)
{
    EulerAnglesTweenProperty* made = NewTweenProperty<EulerAnglesTweenProperty>();
    made->Configure(endValue, isRelative);
    made->useLocalEulers = useLocalEulers;
    return made;
}

void EulerAnglesTweenProperty::PrepareForUse()
{
    Transform* transform = TransformOf(ownerTween);
    // The angles go in as read, without the DeltaAngle step of RotationTweenProperty: going from
    // 350 to 10 counts as -340 degrees, not 20.
    PrepareFrom(useLocalEulers ? transform->get_localEulerAngles() : transform->get_eulerAngles());
}

void EulerAnglesTweenProperty::Tick(float t)
{
    Transform* transform = TransformOf(ownerTween);
    if (useLocalEulers)
        transform->set_localEulerAngles(ValueAt(t));
    else
        transform->set_eulerAngles(ValueAt(t));
}

namespace
{
// Euler angles and rotations of one space animate the same thing.
bool SameRotation(System::Object* other, bool local, bool* decided)
{
    *decided = true;
    // Either kind may be on the other side, so useLocalEulers and useLocalRotation are compared
    // with each other. Once a cast succeeds the answer is final, even when it is false.
    if (const auto* eulers = Nakri::TryCast<EulerAnglesTweenProperty>(other))
        return eulers->useLocalEulers == local;
    if (const auto* rotation = Nakri::TryCast<RotationTweenProperty>(other))
        return rotation->useLocalRotation == local;
    *decided = false;
    // With decided cleared, this false means "no answer", and the caller asks the base comparison
    // instead.
    return false;
}
} // namespace

bool EulerAnglesTweenProperty::Equals(System::Object* other)
{
    bool decided = false;
    const bool equal = SameRotation(other, useLocalEulers, &decided);
    return decided ? equal : TweenProperty::Equals(other);
}

RotationTweenProperty* RotationTweenProperty::New(Vector3 endValue, bool isRelative, bool useLocalRotation)
{
    RotationTweenProperty* made = NewTweenProperty<RotationTweenProperty>();
    made->Configure(endValue, isRelative);
    made->useLocalRotation = useLocalRotation;
    return made;
}

void RotationTweenProperty::PrepareForUse()
{
    Transform* transform = TransformOf(ownerTween);
    PrepareFrom((useLocalRotation ? transform->get_localRotation() : transform->get_rotation()).get_eulerAngles());
    // Corrects the difference once PrepareFrom has set both ends: from 350 to 10 it becomes 20
    // instead of -340. A relative offset is left alone, as wrapping would reduce a turn of 720
    // degrees to nothing.
    if (!isRelative)
        diffValue = Vector3(CorvaEngine::Mathf::DeltaAngle(startValue.x, endValue.x),
                            CorvaEngine::Mathf::DeltaAngle(startValue.y, endValue.y),
                            CorvaEngine::Mathf::DeltaAngle(startValue.z, endValue.z));
}

void RotationTweenProperty::Tick(float t)
{
    Transform* transform = TransformOf(ownerTween);
    const Quaternion rotation = Quaternion::Euler(ValueAt(t));
    if (useLocalRotation)
        transform->set_localRotation(rotation);
    else
        transform->set_rotation(rotation);
}

bool RotationTweenProperty::Equals(System::Object* other)
{
    bool decided = false;
    const bool equal = SameRotation(other, useLocalRotation, &decided);
    return decided ? equal : TweenProperty::Equals(other);
}

QuaternionRotationTweenProperty* QuaternionRotationTweenProperty::New(Quaternion endValue, bool isRelative,
                                                                      bool useLocalRotation)
{
    QuaternionRotationTweenProperty* made = NewTweenProperty<QuaternionRotationTweenProperty>();
    made->configuredEndValue = endValue;
    made->isRelative = isRelative;
    made->useLocalRotation = useLocalRotation;
    return made;
}

void QuaternionRotationTweenProperty::PrepareForUse()
{
    Transform* transform = TransformOf(ownerTween);
    const Quaternion current = useLocalRotation ? transform->get_localRotation() : transform->get_rotation();
    endValue = configuredEndValue;
    if (ownerTween->isFrom)
    {
        startValue = configuredEndValue;
        endValue = current;
    }
    else
    {
        startValue = current;
        // Quaternion products depend on order: with the start on the left, the configured turn is
        // taken about the axes of the starting rotation.
        if (isRelative)
            endValue = startValue * configuredEndValue;
    }
}

void QuaternionRotationTweenProperty::Tick(float t)
{
    Transform* transform = TransformOf(ownerTween);
    const Quaternion rotation = Quaternion::Slerp(startValue, endValue, EasedFraction(t));
    if (useLocalRotation)
        transform->set_localRotation(rotation);
    else
        transform->set_rotation(rotation);
}

bool QuaternionRotationTweenProperty::Equals(System::Object* other)
{
    if (const auto* rotation = Nakri::TryCast<QuaternionRotationTweenProperty>(other))
        return rotation->useLocalRotation == useLocalRotation;
    return TweenProperty::Equals(other);
}

MaterialColorTweenProperty* MaterialColorTweenProperty::New(Color endValue, System::String* propertyName,
                                                            bool isRelative)
{
    // The material is not set here; PrepareForUse and Tick raise a null reference exception as
    // long as it is null.
    MaterialColorTweenProperty* made = NewTweenProperty<MaterialColorTweenProperty>();
    made->configuredEndValue = endValue;
    made->propertyName = propertyName;
    made->isRelative = isRelative;
    return made;
}

void MaterialColorTweenProperty::PrepareForUse()
{
    const TweenMaterialCalls* calls = GetMaterialCalls();
    if (calls == nullptr || material == nullptr)
        Nakri::RaiseNullReferenceException();
    const Color current = calls->getColor(material, propertyName);
    endValue = configuredEndValue;
    if (ownerTween->isFrom)
    {
        startValue = configuredEndValue;
        endValue = current;
    }
    else
        startValue = current;
    // Tick works from the start and this difference, not from endValue. For a channel at 0.2 with
    // 0.5 configured, a relative tween gets 0.5, an absolute one 0.3, and a from-tween -0.3, which
    // leads back to the current colour.
    diffValue = isRelative && !ownerTween->isFrom ? configuredEndValue : endValue - startValue;
}

void MaterialColorTweenProperty::Tick(float t)
{
    const TweenMaterialCalls* calls = GetMaterialCalls();
    if (calls == nullptr || material == nullptr)
        Nakri::RaiseNullReferenceException();
    calls->setColor(material, propertyName, TweenUtils::UnclampedLerp(startValue, diffValue, EasedFraction(t)));
}

ShakeTweenProperty* ShakeTweenProperty::New(Vector3 magnitude, int32_t shakeType, int32_t frameMod, bool useLocal)
{
    ShakeTweenProperty* made = NewTweenProperty<ShakeTweenProperty>();
    made->magnitude = magnitude;
    made->shakeType = shakeType;
    made->frameMod = frameMod;
    made->useLocal = useLocal;
    return made;
}

bool ShakeTweenProperty::ValidateTarget(System::Object* target)
{
    // The other methods reach the target through TransformOf, so nothing but a Transform is
    // accepted.
    return Nakri::TryCast<Transform>(target) != nullptr;
}

void ShakeTweenProperty::PrepareForUse()
{
    Transform* transform = TransformOf(ownerTween);
    // Starting again from zero makes the frameMod rhythm the same after each preparation.
    frameCount = 0;
    // Only the selected parts are captured. A shakeType of 5 reads position and angles and leaves
    // startScale as it was.
    if ((shakeType & int32_t(ShakeType::Position)) != 0)
        startPosition = useLocal ? transform->get_localPosition() : transform->get_position();
    if ((shakeType & int32_t(ShakeType::Eulers)) != 0)
        startEulers = useLocal ? transform->get_localEulerAngles() : transform->get_eulerAngles();
    if ((shakeType & int32_t(ShakeType::Scale)) != 0)
        startScale = transform->get_localScale();
}

namespace
{
// Draws each axis on its own: a magnitude of 2 at strength 0.25 stays within 0.5 either way, and
// zero strength gives no offset.
Vector3 Offset(Vector3 magnitude, float strength)
{
    // Separate statements fix the order of the draws. As constructor arguments their evaluation
    // order would be unspecified, and the same random sequence could land on different axes.
    const float x = CorvaEngine::Random::Range(-magnitude.x, magnitude.x) * strength;
    const float y = CorvaEngine::Random::Range(-magnitude.y, magnitude.y) * strength;
    const float z = CorvaEngine::Random::Range(-magnitude.z, magnitude.z) * strength;
    return Vector3(x, y, z);
}
} // namespace

void ShakeTweenProperty::Tick(float t)
{
    // Values of 1 or less write on every tick and never reach the remainder below, which would
    // divide by zero for 0. With 3, ticks 3, 6 and 9 write and those between leave the target
    // untouched.
    if (frameMod > 1)
    {
        ++frameCount;
        // The last tick always writes, so that the target ends at rest.
        if (frameCount % frameMod != 0 && ownerTween->state != TweenState::Complete)
            return;
    }
    Transform* transform = TransformOf(ownerTween);
    // An eased fraction of 0.75 leaves a quarter of the magnitude; 1 leaves none, which puts the
    // target back on its captured values.
    const float strength = 1.0f - EasedFraction(t);
    if ((shakeType & int32_t(ShakeType::Position)) != 0)
    {
        // Adds to the captured start, not to the current position, so offsets do not pile up from
        // tick to tick.
        const Vector3 position = startPosition + Offset(magnitude, strength);
        if (useLocal)
            transform->set_localPosition(position);
        else
            transform->set_position(position);
    }
    if ((shakeType & int32_t(ShakeType::Eulers)) != 0)
    {
        const Vector3 eulers = startEulers + Offset(magnitude, strength);
        if (useLocal)
            transform->set_localEulerAngles(eulers);
        else
            transform->set_eulerAngles(eulers);
    }
    if ((shakeType & int32_t(ShakeType::Scale)) != 0)
        transform->set_localScale(startScale + Offset(magnitude, strength));
}

bool ShakeTweenProperty::Equals(System::Object* other)
{
    // Whole masks are compared: 1 and 3 do not match, though both shake the position.
    if (const auto* shake = Nakri::TryCast<ShakeTweenProperty>(other))
        return shake->shakeType == shakeType;
    return TweenProperty::Equals(other);
}
} // namespace TweenEngine
