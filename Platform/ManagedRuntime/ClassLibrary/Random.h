#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
// The class library's pseudo-random generator: Knuth's subtractive method
// over 55 seeds. One seed always gives the same sequence; the default
// constructor seeds from the clock, so every run differs.
class Random : public Object
{
    NAKRI_CLASS(Random, Object)

public:
    static Random* New();
    static Random* New(int32_t seed);
    // The managed constructors, on an object made elsewhere.
    void Construct();
    void ConstructWithSeed(int32_t seed);

    // In [0, 2147483647).
    int32_t Next();
    // In [0, maxValue); 0 for maxValue 0. A negative bound raises
    // ArgumentOutOfRangeException.
    int32_t Next(int32_t maxValue);
    // In [minValue, maxValue); minValue when the two are equal. minValue
    // above maxValue raises ArgumentOutOfRangeException.
    int32_t Next(int32_t minValue, int32_t maxValue);
    // In [0, 1).
    double NextDouble();

    static void Register(Nakri::ImageBuilder& image);

private:
    double Sample();
    int32_t InternalSample();

    Nakri::Array<int32_t>* m_SeedArray = nullptr;
    int32_t m_Next = 0;
    int32_t m_NextPrevious = 0;
};
} // namespace System
