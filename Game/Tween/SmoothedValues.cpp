#include "Game/Tween/SmoothedValues.h"

#include "Managed/CorvaEngine/Time.h"

namespace TweenEngine
{
using CorvaEngine::Quaternion;
using CorvaEngine::Vector3;

SmoothedQuaternion::SmoothedQuaternion(Quaternion value)
    : currentValue(value), target(value), start(value), startTime(CorvaEngine::Time::get_time())
{
}

Quaternion SmoothedQuaternion::get_Value()
{
    // The engine's interpolations clamp the fraction.
    const float f = (CorvaEngine::Time::get_time() - startTime) / duration;
    if (smoothingType == 0)
        currentValue = Quaternion::Lerp(start, target, f);
    else if (smoothingType == 1)
        currentValue = Quaternion::Slerp(start, target, f);
    return currentValue;
}

void SmoothedQuaternion::set_Value(Quaternion value)
{
    start = get_Value();
    startTime = CorvaEngine::Time::get_time();
    target = value;
}

void SmoothedQuaternion::set_x(float value)
{
    Quaternion next = target;
    next.x = value;
    set_Value(next);
}

void SmoothedQuaternion::set_y(float value)
{
    Quaternion next = target;
    next.y = value;
    set_Value(next);
}

void SmoothedQuaternion::set_z(float value)
{
    Quaternion next = target;
    next.z = value;
    set_Value(next);
}

void SmoothedQuaternion::set_w(float value)
{
    Quaternion next = target;
    next.w = value;
    set_Value(next);
}

SmoothedVector3::SmoothedVector3(Vector3 value)
    : currentValue(value), target(value), start(value), startTime(CorvaEngine::Time::get_time())
{
}

Vector3 SmoothedVector3::get_Value()
{
    const float f = (CorvaEngine::Time::get_time() - startTime) / duration;
    if (smoothingType == 0)
        currentValue = Vector3::Lerp(start, target, f);
    else if (smoothingType == 1)
        currentValue = Vector3::Slerp(start, target, f);
    return currentValue;
}

void SmoothedVector3::set_Value(Vector3 value)
{
    start = get_Value();
    startTime = CorvaEngine::Time::get_time();
    target = value;
}

void SmoothedVector3::set_x(float value)
{
    Vector3 next = target;
    next.x = value;
    set_Value(next);
}

void SmoothedVector3::set_y(float value)
{
    Vector3 next = target;
    next.y = value;
    set_Value(next);
}

void SmoothedVector3::set_z(float value)
{
    Vector3 next = target;
    next.z = value;
    set_Value(next);
}
} // namespace TweenEngine
