#include "Managed/CorvaEngine/Playables/Playable.h"

#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Playables::PlayState>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::Playables::PlayState>("CorvaEngine.Playables", "PlayState")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Playables::Playable>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Playables::Playable>("CorvaEngine.Playables", "Playable",
                                                               Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Playables::FrameData>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Playables::FrameData>("CorvaEngine.Playables", "FrameData",
                                                                Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
namespace Playables
{
void Playable::Register(Nakri::ImageBuilder& image)
{
    image.Class<PlayState>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Paused", &ValueRules::kEnumConstant<PlayState::Paused>)
        .StaticField("Playing", &ValueRules::kEnumConstant<PlayState::Playing>);
    image.Class<Playable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &Playable::m_Handle, Nakri::kFieldPrivate)
        .Method<&Playable::GetHandle>("GetHandle");
}

void FrameData::Register(Nakri::ImageBuilder& image)
{
    image.Class<FrameData>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_FrameID", &FrameData::m_FrameID, Nakri::kFieldPrivate)
        .Field("m_DeltaTime", &FrameData::m_DeltaTime, Nakri::kFieldPrivate)
        .Field("m_Weight", &FrameData::m_Weight, Nakri::kFieldPrivate)
        .Field("m_EffectiveWeight", &FrameData::m_EffectiveWeight, Nakri::kFieldPrivate)
        .Field("m_EffectiveSpeed", &FrameData::m_EffectiveSpeed, Nakri::kFieldPrivate)
        .Field("m_Flags", &FrameData::m_Flags, Nakri::kFieldPrivate);
}
} // namespace Playables
} // namespace CorvaEngine
