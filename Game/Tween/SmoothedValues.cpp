#include "Game/Tween/SmoothedValues.h"

#include "Managed/CorvaEngine/Time.h"

namespace TweenEngine
{
template <class T>
SmoothedValue<T>::SmoothedValue(T value)
    : currentValue(value), target(value), start(value), startTime(CorvaEngine::Time::get_time())
{
}

template <class T> T SmoothedValue<T>::get_Value()
{
    // The engine's interpolations clamp the fraction.
    const float f = (CorvaEngine::Time::get_time() - startTime) / duration;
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
