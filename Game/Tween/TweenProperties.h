/*
 * Declares the concrete properties a tween can animate on a transform or a material, and the bits
 * that select what a shake moves. Objects come from New, which fills in the settings;
 * PrepareForUse sets the working values and must precede Tick. The flags for local space govern
 * both reading and writing, so changing one between those two calls would mix local and world
 * values.
 */
#pragma once

#include "Game/Tween/TweenProperty.h"

namespace CorvaEngine
{
class Transform;
}

namespace TweenEngine
{
// position, or localPosition.
class PositionTweenProperty : public Vector3TweenPropertyBase
{
    NAKRI_CLASS(PositionTweenProperty, Vector3TweenPropertyBase)

public:
    // Stores settings only. The target is not read until PrepareForUse, so the tween works from
    // the position at that moment.
    static PositionTweenProperty* New(CorvaEngine::Vector3 endValue, bool isRelative, bool useLocalPosition);

    bool useLocalPosition = false;

    void PrepareForUse() override;
    void Tick(float t) override;
    bool Equals(System::Object* other) override;
};

// localScale.
class ScaleTweenProperty : public Vector3TweenPropertyBase
{
    NAKRI_CLASS(ScaleTweenProperty, Vector3TweenPropertyBase)

public:
    static ScaleTweenProperty* New(CorvaEngine::Vector3 endValue, bool isRelative);

    void PrepareForUse() override;
    void Tick(float t) override;
    bool Equals(System::Object* other) override;
};

// eulerAngles or localEulerAngles, as plain numbers (no wrap).
class EulerAnglesTweenProperty : public Vector3TweenPropertyBase
{
    NAKRI_CLASS(EulerAnglesTweenProperty, Vector3TweenPropertyBase)

public:
    static EulerAnglesTweenProperty* New(CorvaEngine::Vector3 endValue, bool isRelative, bool useLocalEulers);

    // Equals also compares this with RotationTweenProperty::useLocalRotation, as both kinds turn
    // the same transform.
    bool useLocalEulers = false;

    void PrepareForUse() override;
    void Tick(float t) override;
    bool Equals(System::Object* other) override;
};

// rotation or localRotation through Euler angles, each axis the shortest
// way round.
class RotationTweenProperty : public Vector3TweenPropertyBase
{
    NAKRI_CLASS(RotationTweenProperty, Vector3TweenPropertyBase)

public:
    static RotationTweenProperty* New(CorvaEngine::Vector3 endValue, bool isRelative, bool useLocalRotation);

    bool useLocalRotation = false;

    void PrepareForUse() override;
    void Tick(float t) override;
    bool Equals(System::Object* other) override;
};

// rotation or localRotation by spherical interpolation.
class QuaternionRotationTweenProperty : public QuaternionTweenPropertyBase
{
    NAKRI_CLASS(QuaternionRotationTweenProperty, QuaternionTweenPropertyBase)

public:
    // For a relative tween that is not a from-tween, endValue is a turn multiplied onto the
    // starting rotation, not a final orientation.
    static QuaternionRotationTweenProperty* New(CorvaEngine::Quaternion endValue, bool isRelative,
                                                bool useLocalRotation);

    bool useLocalRotation = false;

    void PrepareForUse() override;
    void Tick(float t) override;
    bool Equals(System::Object* other) override;
};

// A material's colour under a shader property name.
class MaterialColorTweenProperty : public ColorTweenPropertyBase
{
    NAKRI_CLASS(MaterialColorTweenProperty, ColorTweenPropertyBase)

public:
    static MaterialColorTweenProperty* New(CorvaEngine::Color endValue, System::String* propertyName, bool isRelative);

    // The shader property's name; colours of one name are duplicates.
    System::String* propertyName = nullptr;

    void PrepareForUse() override;
    void Tick(float t) override;
    // True even while propertyName is null, so callers of GetPropertyName still have to allow for
    // a null name.
    bool HasPropertyName() const override { return true; }
    System::String* GetPropertyName() const override { return propertyName; }
};

// Bits of ShakeTweenProperty::shakeType.
enum class ShakeType : int32_t
{
    // Single bits, to be combined: 3 shakes position and scale, 5 position and Euler angles.
    Position = 1,
    Scale = 2,
    Eulers = 4,
};

// Random offsets around the starting values, decaying as the ease reaches 1.
class ShakeTweenProperty : public TweenProperty
{
    NAKRI_CLASS(ShakeTweenProperty, TweenProperty)

public:
    static ShakeTweenProperty* New(CorvaEngine::Vector3 magnitude, int32_t shakeType, int32_t frameMod, bool useLocal);

    // Largest offset per axis at full strength, used for position, angles and scale alike.
    CorvaEngine::Vector3 magnitude;
    int32_t shakeType = 0;
    // At 2 or more, only every so many ticks write, besides the completing one.
    int32_t frameMod = 1;
    // Has no bearing on scale, which is read and written as local.
    bool useLocal = false;
    // Ticks since PrepareForUse, counted only while frameMod is above 1.
    int32_t frameCount = 0;
    // Each starting value is captured only if its bit is set in shakeType.
    CorvaEngine::Vector3 startPosition;
    CorvaEngine::Vector3 startEulers;
    CorvaEngine::Vector3 startScale;

    bool ValidateTarget(System::Object* target) override;
    void PrepareForUse() override;
    void Tick(float t) override;
    bool Equals(System::Object* other) override;
};
} // namespace TweenEngine

NAKRI_DECLARE_VALUE_TYPE(TweenEngine::ShakeType);
