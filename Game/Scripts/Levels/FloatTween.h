#pragma once

// A tween of one float that hands every new value to a callback.

#include "Game/Tween/EaseType.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace TweenEngine
{
class Tween;
class TweenBase;
} // namespace TweenEngine

namespace Game
{
// A callback with the tweened value.
class FloatCallback : public System::MulticastDelegate
{
    NAKRI_CLASS(FloatCallback, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, float value);
    static FloatCallback* New(System::Object* target, Function function);
    void Invoke(float value) const;
};

// What a float tween runs on: the running tween and the tweened value.
class FloatTweenHolder : public System::Object
{
    NAKRI_CLASS(FloatTweenHolder, System::Object)

public:
    static FloatTweenHolder* New();

    float get_Value() const { return value; }
    void set_Value(float v) { value = v; }

    static void Register(Nakri::ImageBuilder& image);

    TweenEngine::Tween* tween = nullptr;
    float value = 0.0f;
};

class FloatTween : public System::Object
{
    NAKRI_CLASS(FloatTween, System::Object)

public:
    // Tweens the holder's value from start to end over duration (after the
    // delay, when positive), calling onUpdate with each value; the tween is
    // kept in the holder too.
    static TweenEngine::Tween* Start(FloatTweenHolder* holder, FloatCallback* onUpdate, TweenEngine::EaseType ease,
                                     float duration, float delay, float start, float end);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game
