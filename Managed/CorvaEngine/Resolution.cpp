#include "Managed/CorvaEngine/Resolution.h"

#include "Managed/CorvaEngine/ValueFormatting.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Resolution>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Resolution>("CorvaEngine", "Resolution", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
System::String* Resolution::ToString() const
{
    const int32_t values[] = {m_Width, m_Height, m_RefreshRate};
    return FormatValues(u"{0} x {1} @ {2}Hz", values);
}

void Resolution::Register(Nakri::ImageBuilder& image)
{
    image.Class<Resolution>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Width", &Resolution::m_Width, Nakri::kFieldPrivate)
        .Field("m_Height", &Resolution::m_Height, Nakri::kFieldPrivate)
        .Field("m_RefreshRate", &Resolution::m_RefreshRate, Nakri::kFieldPrivate)
        .Method<&Resolution::get_width>("get_width")
        .Method<&Resolution::get_height>("get_height")
        .Method<&Resolution::get_refreshRate>("get_refreshRate")
        .Method<&Resolution::ToString>("ToString", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
