/*
 * Keeps float samples in a fixed-length ring and averages the whole ring on request. Add picks its
 * slot from a running counter, so once the ring is full each new value replaces the oldest.
 */
#include "Game/Scripts/Echo/RunningAverage.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace Game
{
constinit Nakri::ClassInfo RunningAverage::s_Class{Nakri::DescribeClass<RunningAverage>("", "RunningAverage")};

RunningAverage* RunningAverage::New(int32_t length)
{
    // Allocation and Construct are separate steps because the managed side registers Construct as
    // the constructor and can run it by itself.
    auto* average = static_cast<RunningAverage*>(s_Class.New());
    if (average == nullptr)
        Nakri::Raise(nullptr);
    average->Construct(length);
    return average;
}

void RunningAverage::Construct(int32_t length)
{
    values = Nakri::NewArrayOrRaise<float>(length);
    next = 0;
}

void RunningAverage::Add(float value)
{
    const int32_t length = values->GetLength();
    // Tested before the remainder below, since an integer remainder by zero is undefined in C++.
    if (length == 0)
        Nakri::RaiseIndexOutOfRangeException();
    // next counts on past 2^31 as the managed int does: wrap, not overflow.
    values->GetData()[uint32_t(next) % uint32_t(length)] = value;
    next = int32_t(uint32_t(next) + 1u);
}

void RunningAverage::Clear()
{
    for (int32_t i = 0; i < values->GetLength(); ++i)
        values->GetData()[i] = 0.0f;
}

// Divides by the ring's length, not by the number of values added: two values of 6 in a fresh ring
// of 4 average to 3.
float RunningAverage::Average() const
{
    float sum = 0.0f;
    for (int32_t i = 0; i < values->GetLength(); ++i)
        sum += values->GetData()[i];
    return sum / float(values->GetLength());
}

void RunningAverage::Register(Nakri::ImageBuilder& image)
{
    image.Class<RunningAverage>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("values", &RunningAverage::values, Nakri::kFieldPrivate)
        .Field("next", &RunningAverage::next, Nakri::kFieldPrivate)
        .Constructor<&RunningAverage::Construct>()
        .Method<&RunningAverage::Create>("Create")
        .Method<&RunningAverage::Add>("Add")
        .Method<&RunningAverage::Clear>("Clear")
        .Method<&RunningAverage::Average>("get_Average");
}
} // namespace Game
