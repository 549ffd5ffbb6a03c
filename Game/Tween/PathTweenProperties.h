#pragma once

#include "Game/Tween/MemberTweenProperties.h"
#include "Game/Tween/SmoothedValues.h"
#include "Game/Tween/TweenProperty.h"
#include "Managed/CorvaEngine/Ref.h"

#include <cstdint>

namespace CorvaEngine
{
class Transform;
}

namespace TweenEngine
{
class Spline;

// position or localPosition along a spline, optionally turning to look along
// the path or at a target. Accepts any target; one that is not a transform
// is left alone.
class PositionPathTweenProperty : public TweenProperty
{
    NAKRI_CLASS(PositionPathTweenProperty, TweenProperty)

public:
    static PositionPathTweenProperty* New(Spline* path, bool isRelative, bool useLocalPosition, int32_t lookAtType,
                                          CorvaEngine::Transform* lookTarget);

    // The spline of each path class is held as scripts hold it: -> on null
    // raises NullReferenceException.
    CorvaEngine::Ref<Spline> spline;
    bool useLocalPosition = false;
    // 0 none, 1 along the path, 2 at lookTarget.
    int32_t lookAtType = 0;
    CorvaEngine::Transform* lookTarget = nullptr;
    SmoothedQuaternion smoothedRotation{CorvaEngine::Quaternion::identityQuaternion};
    CorvaEngine::Vector3 startValue;

    // Without a spline there is nothing to follow.
    bool ValidateTarget(System::Object* target) override;
    void PrepareForUse() override;
    void Tick(float t) override;
    bool Equals(System::Object* other) override;
};

// localScale along a spline. Accepts any target; one that is not a
// transform is left alone.
class ScalePathTweenProperty : public TweenProperty
{
    NAKRI_CLASS(ScalePathTweenProperty, TweenProperty)

public:
    static ScalePathTweenProperty* New(Spline* path, bool isRelative);

    CorvaEngine::Ref<Spline> spline;
    CorvaEngine::Vector3 startValue;

    bool ValidateTarget(System::Object* target) override;
    void PrepareForUse() override;
    void Tick(float t) override;
    bool Equals(System::Object* other) override;
};

// A Vector3 property of any object, found by name, along a spline.
class Vector3PathMemberTweenProperty : public TweenProperty
{
    NAKRI_CLASS(Vector3PathMemberTweenProperty, TweenProperty)

public:
    static Vector3PathMemberTweenProperty* New(System::String* propertyName, Spline* path, bool isRelative);

    System::String* propertyName = nullptr;
    CorvaEngine::Ref<Spline> spline;
    CorvaEngine::Vector3 startValue;
    CorvaEngine::Ref<PropertySetter<CorvaEngine::Vector3>> setter;
    CorvaEngine::Ref<PropertyGetter<CorvaEngine::Vector3>> getter;

    // Needs a spline and a settable Vector3 property of that name.
    bool ValidateTarget(System::Object* target) override;
    void PrepareForUse() override;
    void Tick(float t) override;
    bool HasPropertyName() const override { return true; }
    System::String* GetPropertyName() const override { return propertyName; }
};
} // namespace TweenEngine
