#pragma once

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingGCHandle.h"

#include <cstdint>

class AnimationClip;

// Maps a play time into [start, end] by the wrap mode, in single precision.
// Modes 0, 3, 5, 6, 7 and anything above 8 leave the time as it is; loop
// and ping-pong over an empty range answer start.
float WrapTime(float start, float end, int32_t mode, float t);

// One playable instance of a clip inside an Animation component: its own
// time, speed, weight, layer and wrap mode, and the fade moving its weight.
// A plain record owned by the component, linked into its clip's state list
// so that the clip can tell it of changes.
class AnimationState
{
public:
    enum Flags : uint16_t
    {
        kFading = 0x0001,
        kEnabled = 0x0002,
        kStopWhenFaded = 0x0004,
        kQueuedClone = 0x0008,
        kOwnsCurveTable = 0x0010,
        kAutoFadeStarted = 0x0020,
        kDestroyPending = 0x0040,
        kClipHasEvents = 0x0080,
        kTimeWasSet = 0x0200,
        kNoEventInDirection = 0x0400,
    };

    // pendingDirty bits, ORed into the component's dirty set.
    static constexpr uint32_t kDirtyRebind = 1;
    static constexpr uint32_t kDirtyResort = 2;

    AnimationState();
    // Unlinks from the clip and detaches the managed wrapper from this state.
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const core::string& name, AnimationClip* clip, int32_t wrapMode, double now);

    void SetWrapMode(int32_t mode);
    int32_t GetWrapMode() const { return wrapMode; }
    void SetTime(double t);
    // time / rangeEnd; 0 for a clip whose range ends at 0, so that a script
    // waiting for 1 does not wait on NaN forever.
    float GetNormalizedTime() const;
    void SetNormalizedTime(float value);
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return (flags & kEnabled) != 0; }
    bool IsFading() const { return (flags & kFading) != 0; }
    bool IsQueuedClone() const { return (flags & kQueuedClone) != 0; }
    bool HasFlag(uint16_t flag) const { return (flags & flag) != 0; }
    void SetFlag(uint16_t flag, bool on) { flags = on ? uint16_t(flags | flag) : uint16_t(flags & ~flag); }
    // Disabled, time 0; the weight stays.
    void Stop();

    void FadeTo(float target, float fadeLength, bool stopWhenDone);
    // Both answer whether the state stopped because its fade ended.
    bool UpdateFade(bool snap, float deltaTime);
    bool UpdateAutoFade(float deltaTime);

    const core::string& GetName() const { return name; }
    AnimationClip* GetClip() const { return clip; }
    ListNode<AnimationState>& GetClipNode() { return clipNode; }
    // Called by the clip's state hook.
    void OnClipChanged(AnimationClip* changed);

    // The curve table is shared by queued clones (not owned then).
    void ShareCurveTable(const AnimationState& source);
    // A fresh owned table of null slots.
    void ResetCurveTable(size_t count);

    enum EventWalk
    {
        kEventsDone,
        // A handler set the time or stopped the state.
        kEventsInterrupted,
        // A handler destroyed the sender: nothing of it may be touched.
        kEventsSenderGone,
    };
    // Advances by the time since the last advance and sends the events the
    // step crosses, with the component as sender; true when the fade ended
    // and stopped the state. gone is set when a handler destroyed the sender.
    bool Advance(double now, class Animation& sender, bool& gone);
    EventWalk SendEvents(class Animation& sender, bool forward, float toTime);

    ScriptingGCHandle managedWrapper;
    // One slot per bound property of the component: the clip curve that
    // animates it, or null. Filled by the curve binding.
    void** curveTable = nullptr;
    float weight = 0.0f;
    float wrappedTime = 0.0f;
    double time = 0.0;
    double lastUpdateTime = 0.0;
    int32_t layer = 0;
    float speed = 1.0f;
    float stopTime = 0.0f;
    float fadeLength = 0.0f;
    float fadeTarget = 0.0f;
    uint16_t flags = 0;
    int32_t eventCursor = -1;
    uint32_t pendingDirty = kDirtyRebind | kDirtyResort;
    int32_t blendMode = 0;
    float fadeSpeed = 0.0f;
    float finalWrappedTime = 0.0f;
    float savedWeight = 0.0f;
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
    core::string parentName;

private:
    void UpdateStopTime();
    void ReleaseCurveTable();

    int32_t wrapMode = 0;
    AnimationClip* clip = nullptr;
    ListNode<AnimationState> clipNode;
    core::string name;
};

// The clip's state hook of the legacy module: the states of a clip that
// changed take its range and event flag and rebind; the states of a clip
// that goes forget it.
void AnimationStatesClipChanged(AnimationClip* clip, List<AnimationState>& states);
