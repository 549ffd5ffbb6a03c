/*
 * Gives the layer mask its runtime class and resolves layer names through an internal call. The
 * conversions to and from raw bits are defined in the header and only registered here.
 */
#include "Managed/CorvaEngine/LayerMask.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::LayerMask>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::LayerMask>("CorvaEngine", "LayerMask", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
int32_t LayerMask::NameToLayer(System::String* layerName)
{
    static constinit InternalCall<int32_t(System::String*)> call("CorvaEngine.LayerMask::NameToLayer");
    return call(layerName);
}

// The two conversions share the name op_Implicit, so each cast selects the overload whose address
// is taken. m_Mask is registered as private although the C++ struct leaves it public.
void LayerMask::Register(Nakri::ImageBuilder& image)
{
    using ToBits = int32_t (*)(LayerMask);
    using FromBits = LayerMask (*)(int32_t);
    image.Class<LayerMask>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("m_Mask", &LayerMask::m_Mask, Nakri::kFieldPrivate)
        .Method<static_cast<ToBits>(&LayerMask::op_Implicit)>("op_Implicit")
        .Method<static_cast<FromBits>(&LayerMask::op_Implicit)>("op_Implicit")
        .Method<&LayerMask::NameToLayer>("NameToLayer");
}
} // namespace CorvaEngine
