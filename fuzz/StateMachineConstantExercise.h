/*
 * Builds a state-machine constant from a byte string, damages it and, if the validity check
 * accepts it, runs it. One cursor feeds the layout, the patches and the run in turn, so adding or
 * removing a read changes what all later bytes mean. The helpers draw destinations, conditions and
 * transitions from ranges that reach slightly past what exists, which gives both sound and broken
 * references. During the run, state indices are checked after each step.
 */
#pragma once

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinova/StateMachine.h"
#include "Runtime/Core/Object.h"
#include "tests/Runtime/Animation/Kinova/StateMachineBlobBuilder.h"
#include "tests/Runtime/Animation/Kinova/StateMachineFake.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

// Outside bytes as a state-machine constant: a description in the test
// builder's grammar (states, transitions, conditions, selectors, blend-tree
// slots), laid into one block, then a few bytes of that block overwritten.
// Whatever the bytes, the check answers; a constant that passes it starts
// and takes 16 steps of fuzzed delta times, parameter values, jump requests
// and host behaviour over the recording fake without reading outside what
// it was given.
namespace statemachinefuzz
{
// Does not depend on NDEBUG, unlike assert, so the checks also hold in optimized builds.
inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A forward-only cursor over memory it does not own. Past the end it yields zeros, so no input is
// too short: later counts come out as 0 and flags as false.
class Bytes
{
public:
    Bytes(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    uint8_t Byte() { return m_At < m_Size ? m_Data[m_At++] : 0; }
    // A bound of 0 gives 0 without using up a byte. Otherwise one byte is reduced by remainder, so
    // 7 with a bound of 3 gives 1, and no result exceeds 255.
    uint32_t Below(uint32_t bound) { return bound != 0 ? Byte() % bound : 0; }
    bool Flag() { return (Byte() & 1) != 0; }
    uint32_t U16() { return uint32_t(Byte()) | uint32_t(Byte()) << 8; }
    // A float that is sometimes not finite or far out of range.
    float Value()
    {
        // An exhausted input gives kind 0 and therefore NaN, not zero. Kinds 4 to 15 take a second
        // byte and map it to -4 up to about 3.97: 128 gives 0 and 160 gives 1.
        const uint8_t kind = Byte();
        switch (kind % 16)
        {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return std::numeric_limits<float>::infinity();
        case 2:
            return -std::numeric_limits<float>::infinity();
        case 3:
            return 1e30f;
        default:
            return (float(Byte()) - 128.0f) / 32.0f;
        }
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

// Parameters of the layout, and identifiers that name none.
constexpr uint32_t kParameterIds[] = {1, 2, 3, 4, 5, 6, 99};
inline const std::vector<kinova_test::LayoutValue>& Parameters()
{
    // The run picks identifiers by position in the table above, so the types must keep this order:
    // positions 0 and 1 are floats, 3 is the bool and 4 the trigger.
    static const std::vector<kinova_test::LayoutValue> parameters = {
        {1, kinova::kValueFloat}, {2, kinova::kValueFloat},   {3, kinova::kValueInt},
        {4, kinova::kValueBool},  {5, kinova::kValueTrigger}, {6, kinova::kValuePosition}};
    return parameters;
}

// Clips of lengths 0, 1 and 2.5, made once for the process.
inline kinova::ClipCurveMapSet& Bindings()
{
    static std::vector<kinova::ClipCurveMap> maps;
    static kinova::ClipCurveMapSet bindings;
    if (maps.empty())
    {
        for (float length : {0.0f, 1.0f, 2.5f})
        {
            AnimationClip* clip = static_cast<AnimationClip*>(
                CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
            // The clip of length 0 is one without any muscle constant; the others place theirs in
            // memory from the clip's own allocator.
            if (length > 0.0f)
            {
                void* memory = clip->GetClipAllocator().Allocate(sizeof(ClipMuscleConstant), 16);
                ClipMuscleConstant* constant = new (memory) ClipMuscleConstant();
                constant->m_StopTime = length;
                clip->SetMuscleClip(constant, sizeof(ClipMuscleConstant));
            }
            maps.push_back(kinova::ClipCurveMap());
            maps.back().clip = clip;
        }
        // The pointer is taken after the last push_back, since a growing vector moves its elements
        // and would leave an earlier pointer dangling.
        bindings.clipCount = uint32_t(maps.size());
        bindings.clips = maps.data();
    }
    return bindings;
}

// Of every eight byte values one gives no destination, two a selector and five a state: 8 gives
// none, 9 a selector, 4 a state. The index may be one past the last, so with three selectors 3 can
// be drawn and names none. An exhausted input gives no destination.
inline uint32_t Destination(Bytes& bytes, uint32_t states, uint32_t selectors)
{
    const uint8_t kind = bytes.Byte();
    if (kind % 8 == 0)
        return kinova::kNoDestination;
    if (kind % 4 == 1)
        return kinova::kSelectorDestinationBase + bytes.Below(selectors + 1);
    return bytes.Below(states + 1);
}

// Draws up to two conditions. The parameter may be the identifier that the layout lacks, and the
// threshold may be NaN or infinite.
inline std::vector<kinova_test::ConditionShape> Conditions(Bytes& bytes)
{
    std::vector<kinova_test::ConditionShape> conditions(bytes.Below(3));
    for (kinova_test::ConditionShape& condition : conditions)
    {
        condition.mode = bytes.Below(9);
        condition.parameter = kParameterIds[bytes.Below(7)];
        condition.threshold = bytes.Value();
    }
    return conditions;
}

inline kinova_test::TransitionShape Transition(Bytes& bytes, uint32_t states, uint32_t selectors)
{
    kinova_test::TransitionShape transition;
    transition.destination = Destination(bytes, states, selectors);
    transition.conditions = Conditions(bytes);
    const uint8_t flags = bytes.Byte();
    transition.hasExitTime = (flags & 1) != 0;
    transition.fixedDuration = (flags & 2) != 0;
    transition.orderedInterruption = (flags & 4) != 0;
    transition.canTransitionToSelf = (flags & 8) != 0;
    transition.interruptionSource = bytes.Below(6);
    transition.duration = bytes.Value();
    // The offset covers 0 to 1 inclusive. The exit time goes up to 255/64, about 3.98, so it can
    // lie beyond 1: byte 96 gives 1.5.
    transition.offset = float(bytes.Byte()) / 255.0f;
    transition.exitTime = float(bytes.Byte()) / 64.0f;
    return transition;
}

// Three outcomes end a run early without counting as failures: the builder returns no constant,
// the validity check refuses it, or a tree slot refers to something other than the two trees built
// here. The block is static and shared by all calls, so calls must not overlap.
inline void ExerciseStateMachineConstant(const uint8_t* data, size_t size)
{
    Bytes bytes(data, size);
    kinova_test::ScopedFakeBlendTreeServices services;

    // Blend trees first, so that the records after them are what the patches
    // below may hit.
    alignas(64) static uint8_t block[16384];
    // Clears what the previous input left, so that a result depends on the current bytes alone.
    std::memset(block, 0, sizeof(block));
    kinova::memory::InPlaceAllocator allocator(block, sizeof(block));
    const kinova::BlendTreeConstant* trees[2] = {};
    for (int t = 0; t < 2; ++t)
    {
        kinova_test::FakeBlendTreeShape tree;
        // Up to four nodes, each -1 to 3, and up to three leaves. The values are drawn without
        // regard to either count.
        tree.nodes.resize(bytes.Below(5));
        for (int32_t& node : tree.nodes)
            node = int32_t(bytes.Below(5)) - 1;
        tree.leaves.resize(bytes.Below(4));
        for (kinova::BlendTreeLeaf& leaf : tree.leaves)
            leaf = kinova::BlendTreeLeaf{bytes.Value(), int32_t(bytes.Below(4)) - 1, bytes.Value(), bytes.Flag(),
                                         bytes.Value(), int32_t(bytes.Below(5)) - 1};
        tree.duration = bytes.Value();
        tree.weightParameter = kParameterIds[bytes.Below(7)];
        trees[t] = kinova_test::BuildFakeBlendTree(allocator, tree);
        Check(trees[t] != nullptr);
    }
    const uintptr_t recordsStart = allocator.GetCursor();

    kinova_test::StateMachineShape shape;
    // Both counts are needed before any record is drawn, because a transition may name a state or
    // selector that comes later.
    const uint32_t states = bytes.Below(6);
    const uint32_t selectors = bytes.Below(4);
    shape.motionSetCount = 1 + bytes.Below(3);
    // May be one or two past the last state: with three states, 3 and 4 can be drawn. With no
    // states, any value is out of range.
    shape.defaultState = bytes.Below(states + 2);
    for (uint32_t s = 0; s < states; ++s)
    {
        kinova_test::StateShape state;
        // Only eight values, so states can share an identifier, and a jump, which draws from ten,
        // can name one of them.
        for (uint32_t& id : state.ids)
            id = bytes.Below(8);
        const uint8_t flags = bytes.Byte();
        state.footIK = (flags & 1) != 0;
        state.noFallback = (flags & 2) != 0;
        state.loop = (flags & 4) != 0;
        state.mirror = (flags & 8) != 0;
        // A clear flag reads no further byte and leaves 0, which is not an identifier of the
        // layout.
        state.speedParameter = (flags & 16) != 0 ? kParameterIds[bytes.Below(7)] : 0;
        state.mirrorParameter = (flags & 32) != 0 ? kParameterIds[bytes.Below(7)] : 0;
        state.cycleOffsetParameter = (flags & 64) != 0 ? kParameterIds[bytes.Below(7)] : 0;
        state.speed = bytes.Value();
        state.cycleOffset = bytes.Value();
        const uint32_t slots = bytes.Below(3);
        for (uint32_t i = 0; i < slots; ++i)
            state.blendTrees.push_back(bytes.Flag() ? trees[bytes.Below(2)] : nullptr);
        // Usually one index per motion set, each -1 or a slot; sometimes not.
        const uint32_t indices = bytes.Below(8) == 0 ? bytes.Below(4) : shape.motionSetCount;
        // Values run from -1 to the slot count: with two slots, 2 is possible and is one past the
        // last slot.
        for (uint32_t i = 0; i < indices; ++i)
            state.blendTreeIndices.push_back(int32_t(bytes.Below(slots + 2)) - 1);
        const uint32_t transitions = bytes.Below(4);
        for (uint32_t i = 0; i < transitions; ++i)
            state.transitions.push_back(Transition(bytes, states, selectors));
        shape.states.push_back(state);
    }
    const uint32_t anyState = bytes.Below(3);
    for (uint32_t i = 0; i < anyState; ++i)
        shape.anyState.push_back(Transition(bytes, states, selectors));
    for (uint32_t i = 0; i < selectors; ++i)
    {
        kinova_test::SelectorShape selector;
        selector.id = bytes.Byte();
        selector.entry = bytes.Flag();
        const uint32_t transitions = bytes.Below(3);
        // Braces evaluate their elements from left to right, so the destination's bytes are read
        // before those of the conditions.
        for (uint32_t t = 0; t < transitions; ++t)
            selector.transitions.push_back({Destination(bytes, states, selectors), Conditions(bytes)});
        shape.selectors.push_back(selector);
    }
    kinova::StateMachineConstant* constant = kinova_test::BuildStateMachine(allocator, shape);
    if (constant == nullptr)
        return;

    // A few bytes of the records overwritten, as a damaged asset would hold.
    const size_t recordsSize = size_t(allocator.GetCursor() - recordsStart);
    const uint32_t patches = bytes.Below(4);
    for (uint32_t i = 0; i < patches && recordsSize != 0; ++i)
    {
        // Two bytes reach 65535, beyond the whole block, so the remainder can hit any record byte
        // and never leaves the records. With 1000 bytes of records, 2500 lands on 500. The loop
        // condition keeps the divisor from being zero.
        const size_t at = bytes.U16() % recordsSize;
        reinterpret_cast<uint8_t*>(recordsStart)[at] = bytes.Byte();
    }

    // Counts only the part laid out so far, trees included, so the check is not told of the zeroed
    // rest of the block.
    const size_t used = size_t(allocator.GetCursor() - allocator.GetBase());
    if (!kinova::IsStateMachineConstantValid(*constant, block, used))
        return;
    // The blend trees themselves are checked with the controller's constant;
    // here only the ones built above are stepped.
    for (uint32_t s = 0; s < constant->m_StateConstantArray.m_Count; ++s)
    {
        const kinova::StateConstant& state = *kinova::ListAt(constant->m_StateConstantArray, s);
        for (uint32_t slot = 0; slot < state.m_BlendTreeConstantArray.m_Count; ++slot)
        {
            const kinova::BlendTreeConstant* tree = kinova::ListAt(state.m_BlendTreeConstantArray, slot);
            if (tree != nullptr && tree != trees[0] && tree != trees[1])
                return;
        }
    }

    kinova_test::FakeStateMachineLayer layer(*constant, Parameters(), bytes.Below(4));
    Check(layer.IsComplete());
    layer.input.m_Bindings = &Bindings();
    layer.input.m_Speed = bytes.Value();
    layer.input.m_FirstEvaluation = int32_t(bytes.Below(3));
    layer.host.hasBehaviours = bytes.Flag();
    layer.host.suppressed = bytes.Flag();
    layer.host.loseAfterMessages = int32_t(bytes.Below(6)) - 1;
    // An exhausted input also lands here, so short inputs run without a host. The loop below still
    // reads the fake's own host object.
    if (bytes.Below(8) == 0)
        layer.input.m_BehaviourHost = nullptr;
    for (float& weight : layer.layerWeights)
        weight = bytes.Value();
    layer.Start();
    // A step that leaves the host invalid is still checked before the loop ends.
    for (int step = 0; step < 16 && layer.host.valid; ++step)
    {
        // Arguments are read one by one, in this order.
        const uint8_t action = bytes.Byte();
        if ((action & 1) != 0)
        {
            const uint32_t id = kParameterIds[bytes.Below(2)];
            layer.SetFloat(id, bytes.Value());
        }
        if ((action & 2) != 0)
            layer.SetInt(3, int32_t(bytes.Byte()) - 128);
        if ((action & 4) != 0)
        {
            const uint32_t id = kParameterIds[3 + bytes.Below(2)];
            layer.SetBool(id, bytes.Flag());
        }
        if ((action & 8) != 0)
        {
            const uint32_t id = bytes.Below(10);
            const float time = bytes.Value();
            const float duration = bytes.Value();
            const float elapsed = bytes.Value();
            layer.Jump(id, time, duration, elapsed, bytes.Flag());
        }
        // Runs from about -0.027 to 0.398: byte 16 gives no time at all and 26 a sixtieth of a
        // second. Once the input is exhausted, the remaining steps go backwards.
        layer.Step((float(bytes.Byte()) - 16.0f) / 600.0f);
        // Not done on every step, so consumed triggers may also stay uncleared into the next one.
        if ((action & 16) != 0)
            layer.ClearConsumedTriggers();
        const kinova::StateMachineMemory& memory = *layer.memory;
        const uint32_t count = constant->m_StateConstantArray.m_Count;
        // With no states there is no index that could be in range. The next state's index is
        // checked only during a transition.
        Check(count == 0 || memory.m_CurrentStateIndex < count);
        Check(count == 0 || !memory.m_InTransition || memory.m_NextStateIndex < count);
    }
}
} // namespace statemachinefuzz
