#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/TrackedReference.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/String.h"

#include <climits>
#include <cstdint>

namespace CorvaEngine
{
// How a state's time maps into its clip.
enum class WrapMode : int32_t
{
    Default = 0,
    Once = 1,
    Clamp = 1,
    Loop = 2,
    PingPong = 4,
    ClampForever = 8,
};

// Which states a play stops.
enum class PlayMode : int32_t
{
    StopSameLayer = 0,
    StopAll = 4,
};

// An animation asset, played by name through an Animation.
class AnimationClip : public Object
{
    NAKRI_CLASS(AnimationClip, Object)

public:
    static void Register(Nakri::ImageBuilder& image);
};

// One clip's playback in an Animation, known by the address of its native
// state; after its component rebuilt the states the members raise
// NullReferenceException "GetRef".
class AnimationState : public TrackedReference
{
    NAKRI_CLASS(AnimationState, TrackedReference)

public:
    void set_wrapMode(WrapMode value);
    float get_normalizedTime();
    void set_normalizedTime(float value);

    static void Register(Nakri::ImageBuilder& image);
};

// The legacy animation component. A null or destroyed component, clip or
// null name raises NullReferenceException.
class Animation : public Behaviour
{
    NAKRI_CLASS(Animation, Behaviour)

public:
    AnimationClip* get_clip();
    void set_clip(AnimationClip* value);
    void Stop() { INTERNAL_CALL_Stop(this); }
    // The state of that name, or null.
    AnimationState* get_Item(System::String* name) { return GetState(name); }
    bool Play(System::String* animation, PlayMode mode);
    bool Play(System::String* animation) { return Play(animation, PlayMode::StopSameLayer); }
    // The whole clip under the new name.
    void AddClip(AnimationClip* clip, System::String* newName) { AddClip(clip, newName, INT_MIN, INT_MAX, false); }
    void AddClip(AnimationClip* clip, System::String* newName, int32_t firstFrame, int32_t lastFrame)
    {
        AddClip(clip, newName, firstFrame, lastFrame, false);
    }
    void AddClip(AnimationClip* clip, System::String* newName, int32_t firstFrame, int32_t lastFrame,
                 bool addLoopFrame);
    void RemoveClip(AnimationClip* clip);

    class StateEnumerator;
    // The states one by one; the count is read afresh at every step.
    StateEnumerator* GetEnumerator();

    AnimationState* GetState(System::String* name);
    // CorvaException "Animation State out of bounds!" outside the states.
    AnimationState* GetStateAtIndex(int32_t index);
    int32_t GetStateCount();

    static void Register(Nakri::ImageBuilder& image);

private:
    static void INTERNAL_CALL_Stop(Animation* self);
};

class Animation::StateEnumerator : public System::Collections::IEnumerator
{
    NAKRI_CLASS(StateEnumerator, System::Collections::IEnumerator)

public:
    // Without an owner both raise NullReferenceException.
    bool MoveNext() override;
    System::Object* get_Current() override;
    void Reset() { index = -1; }

    static void Register(Nakri::ClassBuilder<StateEnumerator> c);

    Animation* owner = nullptr;
    int32_t index = -1;
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::WrapMode);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::PlayMode);
