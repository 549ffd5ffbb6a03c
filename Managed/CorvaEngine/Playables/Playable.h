#pragma once

// The script-facing playable values: the play state, a playable (one
// handle) and what a playable's frame callbacks receive. The engine hands
// them over by address in these layouts.

#include "Managed/CorvaEngine/PlayableHandle.h"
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
// Passed to the native side unchanged.
enum class PlayState : int32_t
{
    Paused = 0,
    Playing = 1,
};

struct Playable
{
    PlayableHandle m_Handle;

    PlayableHandle GetHandle() const { return m_Handle; }

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(Playable) == sizeof(PlayableHandle), "a playable is its handle");

// A frame as the graph gave it to one playable.
struct FrameData
{
    // Bits of m_Flags.
    static constexpr int32_t kEvaluate = 1;
    static constexpr int32_t kSeekOccured = 2;
    static constexpr int32_t kLoop = 4;
    static constexpr int32_t kHold = 8;

    uint64_t m_FrameID = 0;
    double m_DeltaTime = 0.0;
    float m_Weight = 0.0f;
    float m_EffectiveWeight = 0.0f;
    float m_EffectiveSpeed = 0.0f;
    int32_t m_Flags = 0;

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(FrameData) == 32 && offsetof(FrameData, m_Weight) == 16 && offsetof(FrameData, m_Flags) == 28,
              "the engine's script frame record");
} // namespace Playables
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Playables::PlayState);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Playables::Playable);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Playables::FrameData);
