/*
 * Passes the scripts' random draws to the engine by internal call, holding no generator state or
 * seed on this side. The integer Range and get_insideUnitCircle are thin layers over private
 * calls, and the others go to the engine directly.
 */
#include "Managed/CorvaEngine/Random.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo Random::s_Class{Nakri::DescribeClass<Random>("CorvaEngine", "Random")};

float Random::Range(float min, float max)
{
    static constinit InternalCall<float(float, float)> call("CorvaEngine.Random::Range");
    return call(min, max);
}

// The float overload already uses the internal call name ending in Range, and that string carries
// no parameter types, so the integer version goes through a separately named call.
int32_t Random::Range(int32_t min, int32_t max)
{
    return RandomRangeInt(min, max);
}

int32_t Random::RandomRangeInt(int32_t min, int32_t max)
{
    static constinit InternalCall<int32_t(int32_t, int32_t)> call("CorvaEngine.Random::RandomRangeInt");
    return call(min, max);
}

float Random::get_value()
{
    static constinit InternalCall<float()> call("CorvaEngine.Random::get_value");
    return call();
}

Vector2 Random::get_insideUnitCircle()
{
    // The engine writes the vector through a pointer, so a local receives it before it is returned
    // by value.
    Vector2 point;
    GetRandomUnitCircle(&point);
    return point;
}

void Random::GetRandomUnitCircle(Vector2* output)
{
    static constinit InternalCall<void(Vector2*)> call("CorvaEngine.Random::GetRandomUnitCircle");
    call(output);
}

void Random::Register(Nakri::ImageBuilder& image)
{
    // The casts select which Range each entry registers.
    image.Class<Random>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<static_cast<float (*)(float, float)>(&Random::Range)>("Range")
        .Method<static_cast<int32_t (*)(int32_t, int32_t)>(&Random::Range)>("Range")
        .Method<&Random::RandomRangeInt>("RandomRangeInt", Nakri::kMethodPrivate)
        .Method<&Random::get_value>("get_value")
        .Method<&Random::get_insideUnitCircle>("get_insideUnitCircle")
        .Method<&Random::GetRandomUnitCircle>("GetRandomUnitCircle", Nakri::kMethodPrivate);
}
} // namespace CorvaEngine
