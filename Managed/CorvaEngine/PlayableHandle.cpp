#include "Managed/CorvaEngine/PlayableHandle.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

// The address is not a managed reference: the values hold none.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Playables::PlayableHandle>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Playables::PlayableHandle>("CorvaEngine.Playables", "PlayableHandle",
                                                                     Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Playables::PlayableOutputHandle>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Playables::PlayableOutputHandle>(
        "CorvaEngine.Playables", "PlayableOutputHandle", Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Audio::AudioClipPlayable>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Audio::AudioClipPlayable>("CorvaEngine.Audio", "AudioClipPlayable",
                                                                    Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Audio::AudioMixerPlayable>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Audio::AudioMixerPlayable>("CorvaEngine.Audio", "AudioMixerPlayable",
                                                                     Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Audio::AudioPlayableOutput>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Audio::AudioPlayableOutput>("CorvaEngine.Audio", "AudioPlayableOutput",
                                                                      Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
namespace Playables
{
void PlayableHandle::Register(Nakri::ImageBuilder& image)
{
    image.Class<PlayableHandle>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &PlayableHandle::m_Handle, Nakri::kFieldPrivate)
        .Field("m_Version", &PlayableHandle::m_Version, Nakri::kFieldPrivate);
}

void PlayableOutputHandle::Register(Nakri::ImageBuilder& image)
{
    image.Class<PlayableOutputHandle>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &PlayableOutputHandle::m_Handle, Nakri::kFieldPrivate)
        .Field("m_Version", &PlayableOutputHandle::m_Version, Nakri::kFieldPrivate);
}
} // namespace Playables

namespace Audio
{
void RegisterAudioPlayables(Nakri::ImageBuilder& image)
{
    image.Class<AudioClipPlayable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &AudioClipPlayable::m_Handle, Nakri::kFieldPrivate);
    image.Class<AudioMixerPlayable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &AudioMixerPlayable::m_Handle, Nakri::kFieldPrivate);
    image.Class<AudioPlayableOutput>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &AudioPlayableOutput::m_Handle, Nakri::kFieldPrivate);
}
} // namespace Audio
} // namespace CorvaEngine
