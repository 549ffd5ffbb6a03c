/*
 * Turns nested value descriptions into linked constant records, working from the outside in: the
 * machine first, then its lists, then each state or selector with its transitions and their
 * conditions. Lists of records are made in two steps, a slot array of fixed length and then one
 * record per slot, so the slots must exist before a record is added. A failed allocation travels
 * up as false or null and ends the whole build. Numbers such as destinations and parameter
 * identifiers are copied as given, without being checked against the rest of the machine.
 */
#pragma once

// Lays state-machine constants into any Kinova allocator from plain
// descriptions, as a controller asset holds them. Blend trees are passed in
// already built (they are the blend-tree services' records). Nothing here
// needs the test framework; a builder returns null when the allocator runs
// out.
#include "Runtime/Animation/Kinova/StateMachine.h"
#include "tests/Runtime/Animation/Kinova/KinovaBlobBuilder.h"

#include <cstdint>
#include <vector>

namespace kinova_test
{
struct ConditionShape
{
    uint32_t mode = 0;
    uint32_t parameter = 0;
    float threshold = 0.0f;
};

// The exitTime value is written to the record even while hasExitTime is false, so setting the time
// alone does not turn the flag on.
struct TransitionShape
{
    uint32_t destination = 0;
    std::vector<ConditionShape> conditions;
    float duration = 0.0f;
    float offset = 0.0f;
    float exitTime = 0.0f;
    bool hasExitTime = false;
    bool fixedDuration = false;
    uint32_t interruptionSource = kinova::kInterruptionNone;
    bool orderedInterruption = false;
    bool canTransitionToSelf = false;
};

// Unlike a state's transition this one has no timing or interruption settings, only where it leads
// and under which conditions.
struct SelectorTransitionShape
{
    uint32_t destination = 0;
    std::vector<ConditionShape> conditions;
};

struct SelectorShape
{
    uint32_t id = 0;
    bool entry = true;
    std::vector<SelectorTransitionShape> transitions;
};

// Each entry of blendTreeIndices is a position in blendTrees. With two trees and three motion
// sets, {0, 1, -1} gives the first two sets a tree each and the third none. The builder compares
// neither list with motionSetCount, so the caller keeps them in step.
struct StateShape
{
    // Name, path, full path and tag identifiers.
    uint32_t ids[4] = {};
    std::vector<TransitionShape> transitions;
    // One per motion set, -1 for none.
    std::vector<int32_t> blendTreeIndices;
    // Slots may be null.
    std::vector<const kinova::BlendTreeConstant*> blendTrees;
    uint32_t speedParameter = 0;
    uint32_t mirrorParameter = 0;
    uint32_t cycleOffsetParameter = 0;
    float speed = 1.0f;
    float cycleOffset = 0.0f;
    bool footIK = false;
    bool noFallback = false;
    bool loop = false;
    bool mirror = false;
};

struct StateMachineShape
{
    std::vector<StateShape> states;
    std::vector<TransitionShape> anyState;
    std::vector<SelectorShape> selectors;
    uint32_t defaultState = 0;
    uint32_t motionSetCount = 1;
};

// A state answering to id, id + 1 and id + 2, tagged id + 3, playing the
// tree in its one motion set (none without a tree).
inline StateShape NumberedState(uint32_t id, const kinova::BlendTreeConstant* tree = nullptr)
{
    // With id 10 the name is 10, the path 11, the full path 12 and the tag 13, so numbered states
    // in one machine need ids at least four apart to share no identifier.
    StateShape state;
    for (uint32_t i = 0; i < 4; ++i)
        state.ids[i] = id + i;
    if (tree != nullptr)
        state.blendTrees = {tree};
    // The single entry matches the default motionSetCount of 1; a machine with more motion sets
    // needs the list extended.
    state.blendTreeIndices = {tree != nullptr ? 0 : -1};
    return state;
}

// Reserves one pointer slot per record; the records themselves come later through AddToList. The
// count is written before the allocation, so after a false return the list must not be read.
template <class T> bool BuildList(kinova::memory::Allocator& allocator, kinova::BlobList<T>& list, size_t count)
{
    list.m_Count = uint32_t(count);
    // An empty list needs no memory, so it succeeds even when the allocator has run out, and
    // m_Data is left untouched.
    if (count == 0)
        return true;
    OffsetPtr<T>* slots = NewIn<OffsetPtr<T>>(allocator, count);
    if (slots == nullptr)
        return false;
    list.m_Data.Set(slots);
    return true;
}

// Allocates one record and links it into its slot. BuildList must have succeeded for this list
// with a count above index, since the slot is written without a range check. The caller fills in
// the returned record's fields.
template <class T> T* AddToList(kinova::memory::Allocator& allocator, kinova::BlobList<T>& list, size_t index)
{
    T* record = NewIn<T>(allocator);
    if (record != nullptr)
        list.m_Data.Get()[index].Set(record);
    return record;
}

inline bool BuildConditions(kinova::memory::Allocator& allocator, kinova::BlobList<kinova::ConditionConstant>& list,
                            const std::vector<ConditionShape>& shapes)
{
    if (!BuildList(allocator, list, shapes.size()))
        return false;
    for (size_t i = 0; i < shapes.size(); ++i)
    {
        kinova::ConditionConstant* condition = AddToList(allocator, list, i);
        if (condition == nullptr)
            return false;
        condition->m_Mode = shapes[i].mode;
        condition->m_ParameterID = shapes[i].parameter;
        condition->m_Threshold = shapes[i].threshold;
    }
    return true;
}

// Serves both a state's own transitions and the machine's any-state list, which share one record
// type.
inline bool BuildTransitions(kinova::memory::Allocator& allocator, kinova::BlobList<kinova::TransitionConstant>& list,
                             const std::vector<TransitionShape>& shapes)
{
    if (!BuildList(allocator, list, shapes.size()))
        return false;
    for (size_t i = 0; i < shapes.size(); ++i)
    {
        const TransitionShape& shape = shapes[i];
        kinova::TransitionConstant* transition = AddToList(allocator, list, i);
        // The null test comes first because the conditions are built inside the new record.
        if (transition == nullptr || !BuildConditions(allocator, transition->m_Conditions, shape.conditions))
            return false;
        transition->m_Destination = shape.destination;
        transition->m_Duration = shape.duration;
        transition->m_Offset = shape.offset;
        transition->m_ExitTime = shape.exitTime;
        transition->m_HasExitTime = shape.hasExitTime;
        transition->m_HasFixedDuration = shape.fixedDuration;
        transition->m_InterruptionSource = shape.interruptionSource;
        transition->m_OrderedInterruption = shape.orderedInterruption;
        transition->m_CanTransitionToSelf = shape.canTransitionToSelf;
    }
    return true;
}

// Fills a state record that is already linked into its machine. The lists are built before the
// plain fields, so a false return leaves those fields unset.
inline bool BuildState(kinova::memory::Allocator& allocator, kinova::StateConstant& state, const StateShape& shape)
{
    if (!BuildTransitions(allocator, state.m_TransitionConstantArray, shape.transitions) ||
        !BuildList(allocator, state.m_BlendTreeConstantArray, shape.blendTrees.size()))
        return false;
    // The trees are linked, not copied, so they must stay alive as long as the constant does. The
    // cast is needed because the slot takes a pointer to non-const; nothing is written to the tree
    // here.
    for (size_t i = 0; i < shape.blendTrees.size(); ++i)
        state.m_BlendTreeConstantArray.m_Data.Get()[i].Set(const_cast<kinova::BlendTreeConstant*>(shape.blendTrees[i]));
    state.m_BlendTreeConstantIndexArray.m_Count = uint32_t(shape.blendTreeIndices.size());
    if (!shape.blendTreeIndices.empty())
    {
        // These are plain integers in one block, not pointer slots with a record each, so
        // BuildList does not fit and the count and data are set by hand.
        int32_t* indices = NewIn<int32_t>(allocator, shape.blendTreeIndices.size());
        if (indices == nullptr)
            return false;
        for (size_t i = 0; i < shape.blendTreeIndices.size(); ++i)
            indices[i] = shape.blendTreeIndices[i];
        state.m_BlendTreeConstantIndexArray.m_Data.Set(indices);
    }
    state.m_NameID = shape.ids[0];
    state.m_PathID = shape.ids[1];
    state.m_FullPathID = shape.ids[2];
    state.m_TagID = shape.ids[3];
    state.m_SpeedParamID = shape.speedParameter;
    state.m_MirrorParamID = shape.mirrorParameter;
    state.m_CycleOffsetParamID = shape.cycleOffsetParameter;
    state.m_Speed = shape.speed;
    state.m_CycleOffset = shape.cycleOffset;
    state.m_IKOnFeet = shape.footIK;
    state.m_NoFallback = shape.noFallback;
    state.m_Loop = shape.loop;
    state.m_Mirror = shape.mirror;
    return true;
}

inline kinova::StateMachineConstant* BuildStateMachine(kinova::memory::Allocator& allocator,
                                                       const StateMachineShape& shape)
{
    kinova::StateMachineConstant* constant = NewIn<kinova::StateMachineConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_DefaultState = shape.defaultState;
    constant->m_MotionSetCount = shape.motionSetCount;
    // All three top-level lists are set up first; the any-state transitions are complete after
    // this, while states and selectors only have empty slots that the loops below fill.
    if (!BuildList(allocator, constant->m_StateConstantArray, shape.states.size()) ||
        !BuildTransitions(allocator, constant->m_AnyStateTransitionConstantArray, shape.anyState) ||
        !BuildList(allocator, constant->m_SelectorStateConstantArray, shape.selectors.size()))
        return nullptr;
    for (size_t i = 0; i < shape.states.size(); ++i)
    {
        kinova::StateConstant* state = AddToList(allocator, constant->m_StateConstantArray, i);
        if (state == nullptr || !BuildState(allocator, *state, shape.states[i]))
            return nullptr;
    }
    for (size_t i = 0; i < shape.selectors.size(); ++i)
    {
        const SelectorShape& selectorShape = shape.selectors[i];
        kinova::SelectorStateConstant* selector = AddToList(allocator, constant->m_SelectorStateConstantArray, i);
        if (selector == nullptr || !BuildList(allocator, selector->m_Transitions, selectorShape.transitions.size()))
            return nullptr;
        selector->m_StateMachineID = selectorShape.id;
        selector->m_IsEntry = selectorShape.entry;
        for (size_t t = 0; t < selectorShape.transitions.size(); ++t)
        {
            // The same two steps one level down: the selector's slots were reserved above, and
            // each transition is linked before its conditions are built.
            kinova::SelectorTransitionConstant* transition = AddToList(allocator, selector->m_Transitions, t);
            if (transition == nullptr ||
                !BuildConditions(allocator, transition->m_Conditions, selectorShape.transitions[t].conditions))
                return nullptr;
            transition->m_Destination = selectorShape.transitions[t].destination;
        }
    }
    return constant;
}
} // namespace kinova_test
