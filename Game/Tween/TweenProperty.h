#pragma once

#include "Game/Tween/EaseType.h"
#include "Game/Tween/Easing.h"
#include "Game/Tween/Tween.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace System
{
class String;
}

namespace TweenEngine
{
// Ordinal equality; two nulls are equal.
bool SameText(const System::String* a, const System::String* b);

// One animated value of a tween's target: reads its start and end when the
// tween first runs and writes the eased value on every tick.
class TweenProperty : public System::Object
{
    NAKRI_CLASS(TweenProperty, System::Object)

public:
    bool isInitialized = false;
    bool isRelative = false;
    // Held as scripts hold them: -> on null raises NullReferenceException.
    CorvaEngine::Ref<Tween> ownerTween;
    CorvaEngine::Ref<EaseFunction> easeFunction;

    virtual void Init(Tween* owner);
    virtual bool ValidateTarget(System::Object* target);
    // t: the time inside the owner's current iteration.
    virtual void Tick(float t) = 0;
    virtual void PrepareForUse() = 0;

    void SetEaseType(EaseType easeType);
    // A member-wise copy, not initialised, without owner and ease.
    TweenProperty* Clone();

    // Which properties animate the same thing: the duplicate rules use it.
    virtual bool Equals(System::Object* other);
    // The identity hash.
    int32_t GetHashCode();

    // Member properties (found by name) answer with their name; the others
    // have no name.
    virtual bool HasPropertyName() const { return false; }
    virtual System::String* GetPropertyName() const { return nullptr; }

protected:
    // The eased fraction at t: 0 at the start, 1 at the end for most eases.
    float EasedFraction(float t) const { return Ease(t, 0.0f, 1.0f); }
    // The ease over the owner's duration. Without a positive duration, the
    // value at the end (the start when the owner runs backwards).
    float Ease(float t, float start, float change) const
    {
        float duration = ownerTween->duration;
        if (!(duration > 0.0f)) [[unlikely]]
        {
            duration = 1.0f;
            t = ownerTween->isReversed ? 0.0f : 1.0f;
        }
        return easeFunction->Invoke(t, start, change, duration);
    }
    // The rule shared by the value classes: same class, or the same name
    // for member properties.
    bool BaseEquals(const TweenProperty* other) const;
};

// A transform's vector value.
class Vector3TweenPropertyBase : public TweenProperty
{
    NAKRI_CLASS(Vector3TweenPropertyBase, TweenProperty)

public:
    CorvaEngine::Vector3 configuredEndValue;
    CorvaEngine::Vector3 startValue;
    CorvaEngine::Vector3 endValue;
    CorvaEngine::Vector3 diffValue;

    bool ValidateTarget(System::Object* target) override;
    // Heads for v from the current value.
    void ResetWithNewEndValue(CorvaEngine::Vector3 v);

protected:
    void Configure(CorvaEngine::Vector3 value, bool relative);
    // Start, end and change from the target's current value.
    void PrepareFrom(CorvaEngine::Vector3 current);
    CorvaEngine::Vector3 ValueAt(float t) const;
};

// What the colour properties need of the engine's materials, installed by
// the module that gives scripts renderers and materials.
struct TweenMaterialCalls
{
    // The material of a target (a material itself, a renderer's, or that of
    // the renderer of a game object or transform); null when there is none.
    System::Object* (*materialOf)(System::Object* target);
    CorvaEngine::Color (*getColor)(System::Object* material, System::String* propertyName);
    void (*setColor)(System::Object* material, System::String* propertyName, CorvaEngine::Color color);
};

// A material's colour.
class ColorTweenPropertyBase : public TweenProperty
{
    NAKRI_CLASS(ColorTweenPropertyBase, TweenProperty)

public:
    System::Object* material = nullptr;
    CorvaEngine::Color configuredEndValue;
    CorvaEngine::Color startValue;
    CorvaEngine::Color endValue;
    CorvaEngine::Color diffValue;

    // Null: no target has a material.
    static void SetMaterialCalls(const TweenMaterialCalls* calls);
    static const TweenMaterialCalls* GetMaterialCalls();

    void Init(Tween* owner) override;
    // Only a target with a material.
    bool ValidateTarget(System::Object* target) override;

protected:
    static System::Object* MaterialOf(System::Object* target);
};

// A transform's rotation as a quaternion.
class QuaternionTweenPropertyBase : public TweenProperty
{
    NAKRI_CLASS(QuaternionTweenPropertyBase, TweenProperty)

public:
    CorvaEngine::Quaternion configuredEndValue;
    CorvaEngine::Quaternion startValue;
    CorvaEngine::Quaternion endValue;

    bool ValidateTarget(System::Object* target) override;
};
// A fresh property object of class T; raises when none can be made.
template <class T> T* NewTweenProperty()
{
    T* made = static_cast<T*>(T::s_Class.New());
    if (made == nullptr)
        Nakri::Raise(nullptr);
    return made;
}
} // namespace TweenEngine
