#pragma once

#include "Runtime/Animation/AnimatorScriptingRecords.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/PPtr.h"

#include <cstdint>

class AnimationClip;
class AnimationState;

namespace Corva
{
class Component;
}

namespace System
{
class Object;
}

// One event of a clip: a script method called by name when playback passes
// the time. The first seven fields are stored; the last three are set only
// while the event is being sent.
struct AnimationEvent
{
    float time = 0.0f;
    core::string functionName;
    core::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    // Carried to the script side unchanged.
    int32_t messageOptions = 0;

    AnimationState* m_StateSender = nullptr;
    const AnimatorStateInfo* m_AnimatorStateInfo = nullptr;
    const AnimatorClipInfo* m_AnimatorClipInfo = nullptr;

    // The fewest stored bytes, against which a stored count is checked.
    static constexpr uint64_t kMinimumStreamSize = 36;
    static const char* GetTypeString() { return "AnimationEvent"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// What the animator hands the clip event pass for one clip it evaluated.
struct AnimationClipEventInfo
{
    AnimationClip* clip = nullptr;
    // Clip seconds; the current time may exceed the clip's length by whole cycles.
    float currentTime = 0.0f;
    float previousTime = 0.0f;
    AnimatorStateInfo stateInfo;
    AnimatorClipInfo clipInfo;
    // Only the sign is read.
    float direction = 0.0f;
    // True unless the interval ends exactly on a cycle boundary.
    bool m_FireZeroTimeOnLastLoop = true;
};

// Sends the event to every script on the component's game object that has a
// method of its name, in component order, with the argument the method's one
// parameter asks for. False when the game object is not active in the
// hierarchy (nothing is sent). A handler may add or destroy components,
// destroy the game object or change the clip: the components are visited as
// they were before the first call and the event as it was then.
bool FireEvent(const AnimationEvent& event, Corva::Component& component, AnimationState* stateSender,
               const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo);

// The events between the info's previous and current time, through whole
// loop cycles, forward or backward, sent to the animator's game object.
void FireClipEvents(AnimationClip& clip, const AnimationClipEventInfo& info, Corva::Component& animator);

// The managed AnimationState object of a legacy state, installed by the
// legacy animation bindings; without it an event's sender reads as null.
typedef System::Object* (*AnimationStateScriptingObjectFunction)(AnimationState* state);
void SetAnimationStateScriptingObjectFunction(AnimationStateScriptingObjectFunction function);
AnimationStateScriptingObjectFunction GetAnimationStateScriptingObjectFunction();
