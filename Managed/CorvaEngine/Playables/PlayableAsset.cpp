#include "Managed/CorvaEngine/Playables/PlayableAsset.h"

#include "Managed/CorvaEngine/GameObject.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Playables::PlayableBinding>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Playables::PlayableBinding>("CorvaEngine.Playables", "PlayableBinding")};

namespace CorvaEngine
{
namespace Playables
{
constinit Nakri::ClassInfo PlayableAsset::s_Class{
    Nakri::DescribeClass<PlayableAsset>("CorvaEngine.Playables", "PlayableAsset")};

Playable PlayableAsset::CreatePlayable(PlayableGraph, GameObject*)
{
    return Playable::get_Null();
}

double PlayableAsset::get_duration()
{
    return PlayableBinding::kDefaultDuration;
}

void PlayableAsset::Internal_CreatePlayable(PlayableAsset* asset, PlayableGraph graph, GameObject* owner,
                                            System::IntPtr result)
{
    const Playable playable =
        Object::op_Equality(asset, nullptr) ? Playable::get_Null() : asset->CreatePlayable(graph, owner);
    *static_cast<Playable*>(result.value) = playable;
}

void PlayableAsset::Internal_GetPlayableAssetDuration(PlayableAsset* asset, System::IntPtr result)
{
    if (asset == nullptr)
        Nakri::RaiseNullReferenceException();
    *static_cast<double*>(result.value) = asset->get_duration();
}

void PlayableAsset::Register(Nakri::ImageBuilder& image)
{
    image.Class<PlayableAsset>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSerializable)
        .Method<&PlayableAsset::CreatePlayable>("CreatePlayable", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PlayableAsset::get_duration>("get_duration", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PlayableAsset::Internal_CreatePlayable>("Internal_CreatePlayable", Nakri::kMethodPrivate)
        .Method<&PlayableAsset::Internal_GetPlayableAssetDuration>("Internal_GetPlayableAssetDuration",
                                                                   Nakri::kMethodPrivate);
}

Nakri::Array<PlayableBinding>* PlayableBinding::get_None()
{
    static Nakri::Array<PlayableBinding>* s_None = Nakri::Array<PlayableBinding>::New(0);
    return s_None;
}

void PlayableBinding::Register(Nakri::ImageBuilder& image)
{
    image.Class<PlayableBinding>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("<streamName>k__BackingField", &PlayableBinding::m_StreamName, Nakri::kFieldPrivate)
        .Field("<sourceBindingType>k__BackingField", &PlayableBinding::m_SourceBindingType, Nakri::kFieldPrivate)
        .Method<&PlayableBinding::get_None>("get_None")
        .Method<&PlayableBinding::get_DefaultDuration>("get_DefaultDuration")
        .Method<&PlayableBinding::get_streamName>("get_streamName")
        .Method<&PlayableBinding::set_streamName>("set_streamName")
        .Method<&PlayableBinding::get_sourceBindingType>("get_sourceBindingType")
        .Method<&PlayableBinding::set_sourceBindingType>("set_sourceBindingType");
}
} // namespace Playables
} // namespace CorvaEngine
