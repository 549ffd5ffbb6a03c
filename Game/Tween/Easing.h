#pragma once

#include "Game/Tween/EaseType.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/Object.h"

namespace TweenEngine
{
// (float t, float b, float c, float d) -> float: an ease function object.
// Made from static thunks only; a combined one answers like its last member.
class EaseFunction : public System::MulticastDelegate
{
    NAKRI_CLASS(EaseFunction, System::MulticastDelegate)

public:
    using Function = float (*)(System::Object* target, float t, float b, float c, float d);

    // Null when the allocation fails (reported).
    static EaseFunction* New(Function function);

    float Invoke(float t, float b, float c, float d) const
    {
        return reinterpret_cast<Function>(GetFunction())(GetTarget(), t, b, c, d);
    }
};

// The easing equations: t the elapsed time (0 to d), b the start value, c the
// change and d the duration. Evaluated exactly as written (the unit is built
// without floating contraction), so every platform gets the same bits.
class Easing : public System::Object
{
    NAKRI_CLASS(Easing, System::Object)

public:
    static float Linear(float t, float b, float c, float d);
    static float SineIn(float t, float b, float c, float d);
    static float SineOut(float t, float b, float c, float d);
    static float SineInOut(float t, float b, float c, float d);
    static float QuadIn(float t, float b, float c, float d);
    static float QuadOut(float t, float b, float c, float d);
    static float QuadInOut(float t, float b, float c, float d);
    static float CubicIn(float t, float b, float c, float d);
    static float CubicOut(float t, float b, float c, float d);
    static float CubicInOut(float t, float b, float c, float d);
    static float QuartIn(float t, float b, float c, float d);
    static float QuartOut(float t, float b, float c, float d);
    static float QuartInOut(float t, float b, float c, float d);
    static float QuintIn(float t, float b, float c, float d);
    static float QuintOut(float t, float b, float c, float d);
    static float QuintInOut(float t, float b, float c, float d);
    static float ExpoIn(float t, float b, float c, float d);
    static float ExpoOut(float t, float b, float c, float d);
    static float ExpoInOut(float t, float b, float c, float d);
    static float CircIn(float t, float b, float c, float d);
    static float CircOut(float t, float b, float c, float d);
    static float CircInOut(float t, float b, float c, float d);
    static float ElasticIn(float t, float b, float c, float d);
    static float ElasticOut(float t, float b, float c, float d);
    static float ElasticInOut(float t, float b, float c, float d);
    // Swings around 0 and returns to it: b is not added.
    static float Punch(float t, float b, float c, float d);
    static float BackIn(float t, float b, float c, float d);
    static float BackOut(float t, float b, float c, float d);
    static float BackInOut(float t, float b, float c, float d);
    static float BounceIn(float t, float b, float c, float d);
    static float BounceOut(float t, float b, float c, float d);
    static float BounceInOut(float t, float b, float c, float d);

    // The shared function object of the ease type, made on first request and
    // kept for the run; every value outside 0 to 31 shares one linear object.
    // Null only when the first allocation fails (reported).
    static EaseFunction* lookupEaseFunction(EaseType easeType);
};
} // namespace TweenEngine
