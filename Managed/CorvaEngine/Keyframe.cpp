/*
 * Describes the curve key to the runtime as a value type without references, and checks at compile
 * time that its layout agrees with the native float key. Registration publishes the four fields by
 * name.
 */
#include "Managed/CorvaEngine/Keyframe.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Runtime/Services/Curves/AnimationCurve.h"

#include <cstddef>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Keyframe>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Keyframe>("CorvaEngine", "Keyframe", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
// Key arrays are copied into native curves as they are.
static_assert(sizeof(Keyframe) == sizeof(KeyframeFloat));
// Equal size alone would let two swapped fields through, such as inSlope and outSlope, because all
// four are floats. Comparing the offsets rules that out.
static_assert(offsetof(Keyframe, time) == offsetof(KeyframeFloat, time) &&
              offsetof(Keyframe, value) == offsetof(KeyframeFloat, value) &&
              offsetof(Keyframe, inSlope) == offsetof(KeyframeFloat, inSlope) &&
              offsetof(Keyframe, outSlope) == offsetof(KeyframeFloat, outSlope));

void Keyframe::Register(Nakri::ImageBuilder& image)
{
    image.Class<Keyframe>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("time", &Keyframe::time)
        .Field("value", &Keyframe::value)
        .Field("inSlope", &Keyframe::inSlope)
        .Field("outSlope", &Keyframe::outSlope);
}
} // namespace CorvaEngine
