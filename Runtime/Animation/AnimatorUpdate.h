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

// An animator's outputs in a batch: nearly always one or two, held in the
// record; more go to the job-temporary allocator.
class AnimatorOutputList
{
public:
    static constexpr uint32_t kInlineCount = 2;

    uint32_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    const AnimatorOutputEntry* begin() const { return m_Spill.empty() ? m_Inline : m_Spill.data(); }
    const AnimatorOutputEntry* end() const { return begin() + m_Count; }
    const AnimatorOutputEntry& operator[](uint32_t i) const { return begin()[i]; }

    void push_back(const AnimatorOutputEntry& entry) { Insert(m_Count, entry); }
    void push_front(const AnimatorOutputEntry& entry) { Insert(0, entry); }

private:
    void Insert(uint32_t at, const AnimatorOutputEntry& entry)
    {
        if (m_Spill.empty() && m_Count < kInlineCount)
        {
            for (uint32_t i = m_Count; i > at; --i)
                m_Inline[i] = m_Inline[i - 1];
            m_Inline[at] = entry;
            ++m_Count;
            return;
        }
        if (m_Spill.empty())
            m_Spill.assign(m_Inline, m_Inline + m_Count);
        m_Spill.insert(m_Spill.begin() + at, entry);
        ++m_Count;
    }

    AnimatorOutputEntry m_Inline[kInlineCount];
    uint32_t m_Count = 0;
    dynamic_array<AnimatorOutputEntry> m_Spill{kMemTempJobAlloc};
};

// One animator's work in a batch. The animator is found again by its
// instance ID after every main-thread step: a script may have destroyed it.
struct AnimatorJobRecord
{
    TransformAccess access{nullptr, 0};
    Animator* animator = nullptr;
    int32_t instanceID = 0;
    // The object table's erase count when animator was last looked up: while
    // it stands, the pointer is still the object of that ID.
    uint64_t resolvedAt = 0;
    AnimatorOutputList outputs;
    dynamic_array<AnimationClipEventInfo> events{kMemTempJobAlloc};
    // Set by a job that met a value that is not finite; reported once on the
    // main thread.
    bool skippedNonFinite = false;
    // Alone in its hierarchy in a batch without humanoids: the evaluation job
    // writes the transforms itself, while the values are in its cache.
    bool writesInEvaluation = false;
};

// The two stage functions every animation output registers.
void AnimatorStateMachinePass(const dynamic_array<PlayableOutput*>& outputs);
void AnimatorEvaluationPass(const dynamic_array<PlayableOutput*>& outputs);
// One batch over the outputs: the state-machine pass, the evaluation pass or
// both; forced takes disabled animators too.
void UpdateAnimators(const dynamic_array<PlayableOutput*>& outputs, bool stateMachine, bool evaluation, bool forced);

