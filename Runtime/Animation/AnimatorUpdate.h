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

// An animator's outputs in a batch: nearly always one, held in the record;
// more go to the job-temporary allocator.
class AnimatorOutputList
{
public:
    AnimatorOutputList() = default;
    AnimatorOutputList(const AnimatorOutputList&) = delete;
    AnimatorOutputList& operator=(const AnimatorOutputList&) = delete;
    ~AnimatorOutputList();

    uint32_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    const AnimatorOutputEntry* begin() const { return m_Spill != nullptr ? m_Spill->data() : &m_First; }
    const AnimatorOutputEntry* end() const { return begin() + m_Count; }
    const AnimatorOutputEntry& operator[](uint32_t i) const { return begin()[i]; }

    void push_back(const AnimatorOutputEntry& entry) { Insert(m_Count, entry); }
    void push_front(const AnimatorOutputEntry& entry) { Insert(0, entry); }

private:
    void Insert(uint32_t at, const AnimatorOutputEntry& entry);

    AnimatorOutputEntry m_First;
    uint32_t m_Count = 0;
    dynamic_array<AnimatorOutputEntry>* m_Spill = nullptr;
};

// One animator's work in a batch. The animator is found again by its
// instance ID after every main-thread step: a script may have destroyed it.
// Kept small: the gather writes one per animator and pass.
struct AnimatorJobRecord
{
    AnimatorJobRecord() = default;
    AnimatorJobRecord(const AnimatorJobRecord&) = delete;
    AnimatorJobRecord& operator=(const AnimatorJobRecord&) = delete;
    ~AnimatorJobRecord();

    TransformAccess access{nullptr, 0};
    Animator* animator = nullptr;
    // The object table's erase count when animator was last looked up: while
    // it stands, the pointer is still the object of that ID.
    uint64_t resolvedAt = 0;
    int32_t instanceID = 0;
    // Set by a job that met a value that is not finite; reported once on the
    // main thread.
    bool skippedNonFinite = false;
    // Alone in its hierarchy in a batch without humanoids: the evaluation job
    // writes the transforms itself, while the values are in its cache.
    bool writesInEvaluation = false;
    // With writesInEvaluation: the job also cleared the subtree's pending
    // changes, there being no receivers for them. Set before the job and
    // cleared by it when it could not, so the job leaves the line alone.
    bool subtreeFlushed = false;
    // The state-machine job collects events: the animator was not firing
    // events at the gather (its state flags are not read by the jobs).
    bool collectEvents = false;
    // State-machine pass: the animator needs no main-thread step after its
    // job (no controller, visible, ApplyRootMotionIsIdle). Set before the job
    // and cleared by it when not, so the job leaves the line alone.
    bool mainThreadIdle = true;
    AnimatorOutputList outputs;
    // The animation events the state-machine job collected; null when none
    // (job-temporary memory).
    dynamic_array<AnimationClipEventInfo>* events = nullptr;
};

// The two stage functions every animation output registers.
void AnimatorStateMachinePass(const dynamic_array<PlayableOutput*>& outputs);
void AnimatorEvaluationPass(const dynamic_array<PlayableOutput*>& outputs);
// One batch over the outputs: the state-machine pass, the evaluation pass or
// both; forced takes disabled animators too.
void UpdateAnimators(const dynamic_array<PlayableOutput*>& outputs, bool stateMachine, bool evaluation, bool forced);

