/*
 * Holds a curve key as four plain floats with simple accessors over them, so whole arrays of keys
 * can be copied without converting each one.
 */
#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// One key of an animation curve, laid out as the engine's float key.
struct Keyframe
{
    // The order of these fields is part of the layout contract: the assertions in Keyframe.cpp
    // stop the build if one is moved or another is added.
    float time = 0.0f;
    float value = 0.0f;
    float inSlope = 0.0f;
    float outSlope = 0.0f;

    constexpr Keyframe() = default;
    // Both slopes keep their default of 0, so the key is flat.
    constexpr Keyframe(float inTime, float inValue) : time(inTime), value(inValue) {}
    constexpr Keyframe(float inTime, float inValue, float inInSlope, float inOutSlope)
        : time(inTime), value(inValue), inSlope(inInSlope), outSlope(inOutSlope)
    {
    }

    float get_time() const { return time; }
    void set_time(float newTime) { time = newTime; }
    float get_value() const { return value; }
    void set_value(float newValue) { value = newValue; }
    float get_inSlope() const { return inSlope; }
    void set_inSlope(float slope) { inSlope = slope; }
    float get_outSlope() const { return outSlope; }
    void set_outSlope(float slope) { outSlope = slope; }
    // Obsolete: keys carry no tangent mode any more.
    int32_t get_tangentMode() const { return 0; }
    // The argument is dropped: after setting 2, get_tangentMode still gives 0.
    void set_tangentMode(int32_t) {}

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Keyframe);
