#pragma once

// The playable handles as values, and the audio playable types that hold
// them. Only their layout is here; the engine's handles
// (Runtime/Director/PlayableHandle.h) have the same.

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstddef>
#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
namespace Playables
{
// A native playable's address and the version it was handed out with.
struct PlayableHandle
{
    System::IntPtr m_Handle = {};
    int32_t m_Version = 0;

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(PlayableHandle) == 16 && offsetof(PlayableHandle, m_Version) == 8,
              "an address and a version, padded, as the engine's handles");

// The same for a playable output.
struct PlayableOutputHandle
{
    System::IntPtr m_Handle = {};
    int32_t m_Version = 0;

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(PlayableOutputHandle) == 16 && offsetof(PlayableOutputHandle, m_Version) == 8,
              "an address and a version, padded, as the engine's handles");
} // namespace Playables

namespace Audio
{
struct AudioClipPlayable
{
    Playables::PlayableHandle m_Handle;
};
struct AudioMixerPlayable
{
    Playables::PlayableHandle m_Handle;
};
struct AudioPlayableOutput
{
    Playables::PlayableOutputHandle m_Handle;
};

// The three audio playable types.
void RegisterAudioPlayables(Nakri::ImageBuilder& image);
} // namespace Audio
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Playables::PlayableHandle);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Playables::PlayableOutputHandle);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Audio::AudioClipPlayable);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Audio::AudioMixerPlayable);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Audio::AudioPlayableOutput);
