#pragma once

#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// The scripts' random numbers, all drawn from the engine's one generator.
class Random : public System::Object
{
    NAKRI_CLASS(Random, System::Object)

public:
    // f * min + (1 - f) * max for a draw f in [0, 1]; either order.
    static float Range(float min, float max);
    // In [min, max) or (max, min]: never max unless the two are equal, which
    // draws nothing.
    static int32_t Range(int32_t min, int32_t max);
    static int32_t RandomRangeInt(int32_t min, int32_t max);
    // A draw in [0, 1], both ends included.
    static float get_value();
    // A point in the unit disc.
    static Vector2 get_insideUnitCircle();
    static void GetRandomUnitCircle(Vector2* output);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine
