/*
 * Declares static functions that each start one tween on a target and return it, so callers need
 * not build a configuration themselves. Where a property has both a To and a From function with a
 * vector or colour value, the two take the same arguments. There is no instance state behind them.
 */
#pragma once

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace System
{
class String;
}

namespace TweenEngine
{
// A forward declaration is enough because only pointers are passed here; code that uses the
// returned tween has to include Tween.h.
class Tween;

// One-call starts of the common one-property tweens: each builds a fresh
// configuration with one property and hands it to the manager.
class TweenShortcuts : public System::Object
{
    NAKRI_CLASS(TweenShortcuts, System::Object)

public:
    using Vector3 = CorvaEngine::Vector3;
    using Color = CorvaEngine::Color;

    static Tween* PositionTo(System::Object* target, float duration, Vector3 endValue, bool isRelative);
    static Tween* LocalPositionTo(System::Object* target, float duration, Vector3 endValue, bool isRelative);
    static Tween* EulerAnglesTo(System::Object* target, float duration, Vector3 endValue, bool isRelative);
    static Tween* LocalEulerAnglesTo(System::Object* target, float duration, Vector3 endValue, bool isRelative);
    // The float on all three axes.
    static Tween* ScaleTo(System::Object* target, float duration, float endValue, bool isRelative);
    static Tween* ScaleTo(System::Object* target, float duration, Vector3 endValue, bool isRelative);
    // shakeType and frameMod are neighbours of the same type, so swapped arguments still compile.
    static Tween* Shake(System::Object* target, float duration, Vector3 magnitude, int32_t shakeType, int32_t frameMod,
                        bool useLocal);

    static Tween* PositionFrom(System::Object* target, float duration, Vector3 endValue, bool isRelative);
    static Tween* LocalPositionFrom(System::Object* target, float duration, Vector3 endValue, bool isRelative);
    static Tween* EulerAnglesFrom(System::Object* target, float duration, Vector3 endValue, bool isRelative);
    static Tween* LocalEulerAnglesFrom(System::Object* target, float duration, Vector3 endValue, bool isRelative);
    // This direction has no single-float form; a uniform scale needs three equal components in
    // endValue.
    static Tween* ScaleFrom(System::Object* target, float duration, Vector3 endValue, bool isRelative);

    // Never relative.
    static Tween* ColorTo(System::Object* target, float duration, Color endValue, System::String* propertyName);
    static Tween* ColorFrom(System::Object* target, float duration, Color endValue, System::String* propertyName);
};
} // namespace TweenEngine
