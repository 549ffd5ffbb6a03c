#pragma once

#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"
#include "Runtime/Director/PlayableHandle.h"

#include <cstdint>

class AnimationPlayable;
class Animator;
class PlayableOutput;

struct AnimatorOutputEntry
{
    float weight = 1.0f;
    PlayableHandle source;
    // The animation node behind source, found once by the gather; read only
    // while source still answers (Root).
    AnimationPlayable* node = nullptr;

    AnimationPlayable* Root() const { return source.Get() != nullptr ? node : nullptr; }
};

// One animator's work in a batch. The animator is found again by its
// instance ID after every main-thread step: a script may have destroyed it.
struct AnimatorJobRecord
{
    TransformAccess access{nullptr, 0};
    Animator* animator = nullptr;
    int32_t instanceID = 0;
    dynamic_array<AnimatorOutputEntry> outputs{kMemTempJobAlloc};
    dynamic_array<AnimationClipEventInfo> events{kMemTempJobAlloc};
    // Set by a job that met a value that is not finite; reported once on the
    // main thread.
    bool skippedNonFinite = false;
};

// The two stage functions every animation output registers.
void AnimatorStateMachinePass(const dynamic_array<PlayableOutput*>& outputs);
void AnimatorEvaluationPass(const dynamic_array<PlayableOutput*>& outputs);
// One batch over the outputs: the state-machine pass, the evaluation pass or
// both; forced takes disabled animators too.
void UpdateAnimators(const dynamic_array<PlayableOutput*>& outputs, bool stateMachine, bool evaluation, bool forced);

