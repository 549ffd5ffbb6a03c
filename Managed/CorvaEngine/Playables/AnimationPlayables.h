/*
 * Wraps native playable and output handles in one small value type per kind, so that a method can
 * be called only on the kind it belongs to. Handles come in through Create or the explicit
 * constructor and go out through GetHandle or op_Implicit. A general Playable becomes a specific
 * one through op_Explicit, which goes through the constructor and its type test. The wrappers own
 * nothing: copying one copies the handle, and no destructor releases the node.
 */
#pragma once

// The animation playables and the animation output as scripts hold them:
// one handle each. A valid handle of another kind is refused when the value
// is built (InvalidCastException); an invalid one is kept as it is.

#include "Managed/CorvaEngine/PlayableHandle.h"
#include "Managed/CorvaEngine/Playables/Playable.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector3.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
// Only pointers to these types appear here, so declarations are enough; code that uses their
// members needs the full headers.
class AnimationClip;
class Animator;
class AvatarMask;

namespace Animations
{
using Playables::Playable;
using Playables::PlayableGraph;
using Playables::PlayableHandle;
using Playables::PlayableOutput;
using Playables::PlayableOutputHandle;

// Plays one clip.
struct AnimationClipPlayable
{
    // The sole data member, so the wrapper has the handle's own size and layout, 16 bytes, and its
    // address is the handle's address.
    PlayableHandle m_Handle;

    // Has to be asked for, since declaring the other constructor removes the implicit one. It
    // leaves a null address with version 0, which runs no type test.
    AnimationClipPlayable() = default;
    // explicit because it can raise: a bare handle should not turn into a clip playable unseen.
    explicit AnimationClipPlayable(PlayableHandle handle);

    static AnimationClipPlayable Create(PlayableGraph graph, AnimationClip* clip);

    PlayableHandle GetHandle() const { return m_Handle; }
    // C++ sees an ordinary static function, so the conversion happens only where it is called by
    // name. No test of the clip type is needed in this direction.
    static Playable op_Implicit(AnimationClipPlayable playable) { return Playable(playable.m_Handle); }
    // Goes through the checking constructor, so a valid Playable of another kind raises and an
    // invalid one converts.
    static AnimationClipPlayable op_Explicit(Playable playable) { return AnimationClipPlayable(playable.GetHandle()); }
    // Equal means the same address and version, not the same clip or settings; two playables of
    // one clip are unequal if they are separate nodes.
    bool Equals(AnimationClipPlayable other) const { return PlayableHandle::op_Equality(m_Handle, other.m_Handle); }

    AnimationClip* GetAnimationClip();
    bool GetApplyFootIK();
    void SetApplyFootIK(bool value);
    bool GetRemoveStartOffset();
    void SetRemoveStartOffset(bool value);

    static void Register(Nakri::ImageBuilder& image);

private:
    // Returns a bare handle so that Create remains the one place where a new node becomes a typed
    // value.
    static PlayableHandle CreateHandle(PlayableGraph graph, AnimationClip* clip);
};

// Stacks its inputs as layers; layer indexes are below the input count.
struct AnimationLayerMixerPlayable
{
    PlayableHandle m_Handle;

    AnimationLayerMixerPlayable() = default;
    explicit AnimationLayerMixerPlayable(PlayableHandle handle);

    // The handle has version 10, so Equals tells this value from a default-constructed one with
    // version 0, though both are invalid.
    static AnimationLayerMixerPlayable get_Null();
    static AnimationLayerMixerPlayable Create(PlayableGraph graph, int32_t inputCount);

    PlayableHandle GetHandle() const { return m_Handle; }
    static Playable op_Implicit(AnimationLayerMixerPlayable playable) { return Playable(playable.m_Handle); }
    static AnimationLayerMixerPlayable op_Explicit(Playable playable)
    {
        return AnimationLayerMixerPlayable(playable.GetHandle());
    }
    bool Equals(AnimationLayerMixerPlayable other) const
    {
        return PlayableHandle::op_Equality(m_Handle, other.m_Handle);
    }

    // ArgumentOutOfRangeException for a layer not below the input count;
    // ArgumentNullException for a null or destroyed mask.
    bool IsLayerAdditive(uint32_t layerIndex);
    void SetLayerAdditive(uint32_t layerIndex, bool value);
    void SetLayerMaskFromAvatarMask(uint32_t layerIndex, AvatarMask* mask);

    static void Register(Nakri::ImageBuilder& image);

private:
    static PlayableHandle CreateHandle(PlayableGraph graph, int32_t inputCount);
    // Not const, because GetInputCount on the handle is not const either.
    void CheckLayerIndex(uint32_t layerIndex);
};

// Blends its inputs by their weights.
struct AnimationMixerPlayable
{
    PlayableHandle m_Handle;

    AnimationMixerPlayable() = default;
    explicit AnimationMixerPlayable(PlayableHandle handle);

    // inputCount sets how many inputs the new node has; normalizeWeights is handed to the engine
    // at creation and has no setter in this type.
    static AnimationMixerPlayable Create(PlayableGraph graph, int32_t inputCount, bool normalizeWeights);

    PlayableHandle GetHandle() const { return m_Handle; }
    static Playable op_Implicit(AnimationMixerPlayable playable) { return Playable(playable.m_Handle); }
    static AnimationMixerPlayable op_Explicit(Playable playable)
    {
        return AnimationMixerPlayable(playable.GetHandle());
    }
    bool Equals(AnimationMixerPlayable other) const { return PlayableHandle::op_Equality(m_Handle, other.m_Handle); }

    static void Register(Nakri::ImageBuilder& image);

private:
    static PlayableHandle CreateHandle(PlayableGraph graph, int32_t inputCount, bool normalizeWeights);
};

// Moves and turns the root motion beneath it.
struct AnimationOffsetPlayable
{
    PlayableHandle m_Handle;

    AnimationOffsetPlayable() = default;
    explicit AnimationOffsetPlayable(PlayableHandle handle);

    static AnimationOffsetPlayable get_Null();
    // The position and rotation given here can be changed later through the setters below.
    static AnimationOffsetPlayable Create(PlayableGraph graph, Vector3 position, Quaternion rotation,
                                          int32_t inputCount);

    PlayableHandle GetHandle() const { return m_Handle; }
    static Playable op_Implicit(AnimationOffsetPlayable playable) { return Playable(playable.m_Handle); }
    static AnimationOffsetPlayable op_Explicit(Playable playable)
    {
        return AnimationOffsetPlayable(playable.GetHandle());
    }
    bool Equals(AnimationOffsetPlayable other) const { return PlayableHandle::op_Equality(m_Handle, other.m_Handle); }

    Vector3 GetPosition();
    void SetPosition(Vector3 value);
    Quaternion GetRotation();
    void SetRotation(Quaternion value);

    static void Register(Nakri::ImageBuilder& image);

private:
    static PlayableHandle CreateHandle(PlayableGraph graph, Vector3 position, Quaternion rotation, int32_t inputCount);
};

// Where a graph's animation leaves it: an animator.
struct AnimationPlayableOutput
{
    // An output handle, not a playable handle: the two are distinct types, so the compiler refuses
    // to mix them up.
    PlayableOutputHandle m_Handle;

    AnimationPlayableOutput() = default;
    explicit AnimationPlayableOutput(PlayableOutputHandle handle);

    // The null output when the graph made none; no target is set then.
    static AnimationPlayableOutput Create(PlayableGraph graph, System::String* name, Animator* target);
    static AnimationPlayableOutput get_Null();

    PlayableOutputHandle GetHandle() const { return m_Handle; }
    // Converts to PlayableOutput, the general form of outputs, and not to Playable.
    static PlayableOutput op_Implicit(AnimationPlayableOutput output) { return PlayableOutput(output.m_Handle); }
    static AnimationPlayableOutput op_Explicit(PlayableOutput output)
    {
        return AnimationPlayableOutput(output.GetHandle());
    }

    // Reads the animator from the engine on each call; no copy of it is kept in this value.
    Animator* GetTarget();
    void SetTarget(Animator* value);

    static void Register(Nakri::ImageBuilder& image);
};

// Holds no data; it groups the native call that makes an output. The graph goes by pointer here,
// while the Create functions take it by value and pass the address of their copy.
struct AnimationPlayableGraphExtensions
{
    static bool InternalCreateAnimationOutput(PlayableGraph* graph, System::String* name, PlayableOutputHandle* handle);
};

void RegisterAnimationPlayables(Nakri::ImageBuilder& image);
} // namespace Animations
} // namespace CorvaEngine

// These stand outside the namespaces and so use full names. Each type listed has its ClassInfo
// defined in AnimationPlayables.cpp; a new value type needs both.
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Animations::AnimationClipPlayable);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Animations::AnimationLayerMixerPlayable);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Animations::AnimationMixerPlayable);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Animations::AnimationOffsetPlayable);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Animations::AnimationPlayableOutput);
