#pragma once

#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector3.h"

#include <cstdint>

namespace TweenEngine
{
// A value that glides to each new target over `duration` seconds of game
// time instead of jumping. Reading the value advances it.
template <class T> struct SmoothedValue
{
    // 0 (normalised) linear, 1 spherical; anything else holds the value still.
    int32_t smoothingType = 0;
    float duration = 0.2f;
    T currentValue;
    T target;
    T start;
    float startTime = 0.0f;

    SmoothedValue(T value);

    T get_Value();
    // The next glide starts from where the value is now.
    void set_Value(T value);

protected:
    // A new target differing from the current one in one component.
    void SetTargetComponent(float T::*component, float value)
    {
        T next = target;
        next.*component = value;
        set_Value(next);
    }
};

struct SmoothedQuaternion : SmoothedValue<CorvaEngine::Quaternion>
{
    using SmoothedValue::SmoothedValue;

    float get_x() const { return target.x; }
    float get_y() const { return target.y; }
    float get_z() const { return target.z; }
    float get_w() const { return target.w; }
    void set_x(float value) { SetTargetComponent(&CorvaEngine::Quaternion::x, value); }
    void set_y(float value) { SetTargetComponent(&CorvaEngine::Quaternion::y, value); }
    void set_z(float value) { SetTargetComponent(&CorvaEngine::Quaternion::z, value); }
    void set_w(float value) { SetTargetComponent(&CorvaEngine::Quaternion::w, value); }
};

struct SmoothedVector3 : SmoothedValue<CorvaEngine::Vector3>
{
    using SmoothedValue::SmoothedValue;

    float get_x() const { return target.x; }
    float get_y() const { return target.y; }
    float get_z() const { return target.z; }
    void set_x(float value) { SetTargetComponent(&CorvaEngine::Vector3::x, value); }
    void set_y(float value) { SetTargetComponent(&CorvaEngine::Vector3::y, value); }
    void set_z(float value) { SetTargetComponent(&CorvaEngine::Vector3::z, value); }
};

extern template struct SmoothedValue<CorvaEngine::Quaternion>;
extern template struct SmoothedValue<CorvaEngine::Vector3>;
} // namespace TweenEngine
