#include "Game/Tween/SmoothedValues.h"

#include "Managed/CorvaEngine/Time.h"

#include <cmath>

namespace TweenEngine
{
template <class T>
SmoothedValue<T>::SmoothedValue(T value)
    : currentValue(value), target(value), start(value), startTime(CorvaEngine::Time::get_time())
{
}

template <class T> T SmoothedValue<T>::get_Value()
{
    // The engine's interpolations clamp the fraction, but not a NaN: a glide
    // of no length (0 / 0) is over at once.
    float f = (CorvaEngine::Time::get_time() - startTime) / duration;
    if (std::isnan(f))
        f = 1.0f;
    if (smoothingType == 0)
        currentValue = T::Lerp(start, target, f);
    else if (smoothingType == 1)
        currentValue = T::Slerp(start, target, f);
    return currentValue;
}

template <class T> void SmoothedValue<T>::set_Value(T value)
{
    start = get_Value();
    startTime = CorvaEngine::Time::get_time();
    target = value;
}

template struct SmoothedValue<CorvaEngine::Quaternion>;
template struct SmoothedValue<CorvaEngine::Vector3>;
} // namespace TweenEngine
