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

    Playable() = default;
    explicit Playable(PlayableHandle handle) : m_Handle(handle) {}

    // A new playable of the graph with that many inputs.
    static Playable Create(PlayableGraph graph, int32_t inputCount);
    // The null handle's playable.
    static Playable get_Null();

    PlayableHandle GetHandle() const { return m_Handle; }
    System::Type* GetPlayableType();
    template <class T> bool IsPlayableOfType() { return m_Handle.IsPlayableOfType<T>(); }
    bool Equals(Playable other) const { return PlayableHandle::op_Equality(m_Handle, other.m_Handle); }

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(Playable) == sizeof(PlayableHandle), "a playable is its handle");

// A graph output as scripts hold it.
struct PlayableOutput
{
    PlayableOutputHandle m_Handle;

    PlayableOutput() = default;
    explicit PlayableOutput(PlayableOutputHandle handle) : m_Handle(handle) {}

    static PlayableOutput get_Null();

    PlayableOutputHandle GetHandle() const { return m_Handle; }
    System::Type* GetPlayableOutputType();
    template <class T> bool IsPlayableOutputOfType() { return m_Handle.IsPlayableOutputOfType<T>(); }
    bool Equals(PlayableOutput other) const { return PlayableOutputHandle::op_Equality(m_Handle, other.m_Handle); }

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(PlayableOutput) == sizeof(PlayableOutputHandle), "an output is its handle");

// An output whose stage delivers ProcessFrame to the script playables below
// it. Holds the null handle or one of a script output.
struct ScriptPlayableOutput
{
    PlayableOutputHandle m_Handle;

    ScriptPlayableOutput() = default;
    // InvalidCastException for a valid handle of another kind of output.
    explicit ScriptPlayableOutput(PlayableOutputHandle handle);

    // The null output when the graph made none.
    static ScriptPlayableOutput Create(PlayableGraph graph, System::String* name);
    static ScriptPlayableOutput get_Null();

    PlayableOutputHandle GetHandle() const { return m_Handle; }
    static PlayableOutput op_Implicit(ScriptPlayableOutput output) { return PlayableOutput(output.m_Handle); }
    static ScriptPlayableOutput op_Explicit(PlayableOutput output) { return ScriptPlayableOutput(output.GetHandle()); }

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(ScriptPlayableOutput) == sizeof(PlayableOutputHandle), "an output is its handle");

// The setters every playable value has through its handle.
struct PlayableExtensions
{
    template <class U> static void SetDuration(U playable, double value) { playable.GetHandle().SetDuration(value); }
    template <class U> static void SetInputCount(U playable, int32_t value)
    {
        playable.GetHandle().SetInputCount(value);
    }
};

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
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Playables::PlayableOutput);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Playables::ScriptPlayableOutput);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Playables::FrameData);
