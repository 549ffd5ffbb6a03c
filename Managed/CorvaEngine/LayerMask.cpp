#include "Managed/CorvaEngine/LayerMask.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::LayerMask>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::LayerMask>("CorvaEngine", "LayerMask", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
void LayerMask::Register(Nakri::ImageBuilder& image)
{
    image.Class<LayerMask>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("m_Mask", &LayerMask::m_Mask, Nakri::kFieldPrivate);
}
} // namespace CorvaEngine
