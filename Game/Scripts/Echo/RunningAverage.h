#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace Game
{
// The last few values of a float in a ring, and their mean over the whole
// ring (slots never written count as 0).
class RunningAverage : public System::Object
{
    NAKRI_CLASS(RunningAverage, System::Object)

public:
    // A ring of length zeros. A negative length raises OverflowException.
    // A ring of length 0 refuses adds with IndexOutOfRangeException and
    // averages to NaN.
    static RunningAverage* New(int32_t length);
    // The managed constructor (length).
    void Construct(int32_t length);
    // The static factory: the same as New.
    static RunningAverage* Create(int32_t length) { return New(length); }

    void Add(float value);
    // Every value 0; next is kept.
    void Clear();
    float Average() const;

    static void Register(Nakri::ImageBuilder& image);

    Nakri::Array<float>* values = nullptr;
    // Counts every value ever added.
    int32_t next = 0;
};
} // namespace Game
