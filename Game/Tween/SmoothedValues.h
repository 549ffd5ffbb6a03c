#pragma once

#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector3.h"

#include <cstdint>

namespace TweenEngine
{
// A rotation that glides to each new target over `duration` seconds of game
// time instead of jumping. Reading the value advances it.
struct SmoothedQuaternion
{
    // 0 normalised linear, 1 spherical; anything else holds the value still.
    int32_t smoothingType = 0;
    float duration = 0.2f;
    CorvaEngine::Quaternion currentValue;
    CorvaEngine::Quaternion target;
    CorvaEngine::Quaternion start;
    float startTime = 0.0f;

    SmoothedQuaternion(CorvaEngine::Quaternion value);

    CorvaEngine::Quaternion get_Value();
    // The next glide starts from where the value is now.
    void set_Value(CorvaEngine::Quaternion value);

    float get_x() const { return target.x; }
    float get_y() const { return target.y; }
    float get_z() const { return target.z; }
    float get_w() const { return target.w; }
    void set_x(float value);
    void set_y(float value);
    void set_z(float value);
    void set_w(float value);
};

// The same for vectors: 0 linear, 1 spherical interpolation.
struct SmoothedVector3
{
    int32_t smoothingType = 0;
    float duration = 0.2f;
    CorvaEngine::Vector3 currentValue;
    CorvaEngine::Vector3 target;
    CorvaEngine::Vector3 start;
    float startTime = 0.0f;

    SmoothedVector3(CorvaEngine::Vector3 value);

    CorvaEngine::Vector3 get_Value();
    void set_Value(CorvaEngine::Vector3 value);

    float get_x() const { return target.x; }
    float get_y() const { return target.y; }
    float get_z() const { return target.z; }
    void set_x(float value);
    void set_y(float value);
    void set_z(float value);
};
} // namespace TweenEngine
