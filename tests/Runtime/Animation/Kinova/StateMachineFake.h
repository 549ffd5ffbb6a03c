/*
 * Runs a real state machine against fakes that record what it does, with one layer object owning
 * the memory, the parameter values and the playables. The layer wires its own members into the
 * step's input, output and workspace by pointer, so a change made through a setter between steps
 * is there for the next one. Blend trees go through a process-wide services table, and the fakes
 * behind it report into one shared log. Install the scoped table before building a layer and let
 * it outlive the layer, so that whatever is created through the table is also destroyed through
 * it.
 */
#pragma once

// A recording stand-in for everything a state machine step drives: the
// layer's motion-set mixers, their state mixers and clip playables, the
// behaviour host and a blend-tree services table over small fixed trees.
// Each fake keeps what was last handed to it and counts the calls, cheaply
// enough for benchmarks. Nothing here needs the test framework.
#include "Runtime/Animation/Kinova/StateMachine.h"
#include "Runtime/Animation/Kinova/StateMachinePlayables.h"
#include "Runtime/Animation/Kinova/ValueArray.h"
#include "tests/Runtime/Animation/Kinova/KinovaBlobBuilder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kinova_test
{
// A blend tree as the fake services read it: fixed nodes and leaves.
struct FakeBlendTree
{
    // Caps the nodes and the leaves alike, and is also the default output capacity of a layer.
    static constexpr uint32_t kMaxNodes = 16;

    uint32_t nodeCount = 0;
    // -1 for a node that is not a leaf.
    int32_t clipIndex[kMaxNodes] = {};
    uint32_t leafCount = 0;
    kinova::BlendTreeLeaf leaves[kMaxNodes];
    float duration = 1.0f;
    // When set, leaf 0 weighs this float parameter's value.
    uint32_t weightParameter = 0;
};

struct FakeBlendTreeShape
{
    std::vector<int32_t> nodes;
    std::vector<kinova::BlendTreeLeaf> leaves;
    float duration = 1.0f;
    uint32_t weightParameter = 0;
};

// Lays down a FakeBlendTree and hands it out under the constant's type, so that it can sit in a
// state's tree slots. Only the fake services may read the result. Entries past kMaxNodes are
// dropped without notice: 20 nodes give a nodeCount of 16.
inline const kinova::BlendTreeConstant* BuildFakeBlendTree(kinova::memory::Allocator& allocator,
                                                           const FakeBlendTreeShape& shape)
{
    FakeBlendTree* tree = NewIn<FakeBlendTree>(allocator);
    if (tree == nullptr)
        return nullptr;
    tree->nodeCount = uint32_t(std::min<size_t>(shape.nodes.size(), FakeBlendTree::kMaxNodes));
    for (uint32_t i = 0; i < tree->nodeCount; ++i)
        tree->clipIndex[i] = shape.nodes[i];
    tree->leafCount = uint32_t(std::min<size_t>(shape.leaves.size(), FakeBlendTree::kMaxNodes));
    for (uint32_t i = 0; i < tree->leafCount; ++i)
        tree->leaves[i] = shape.leaves[i];
    tree->duration = shape.duration;
    tree->weightParameter = shape.weightParameter;
    return reinterpret_cast<const kinova::BlendTreeConstant*>(tree);
}

// One leaf of full weight playing clip index clip at input 0.
inline const kinova::BlendTreeConstant* BuildFakeClipTree(kinova::memory::Allocator& allocator, int32_t clip,
                                                          float duration = 1.0f)
{
    FakeBlendTreeShape shape;
    // Node 0 holds the clip index, so NodeClipIndex answers clip for node 0 and -1 for any other.
    shape.nodes = {clip};
    shape.leaves = {kinova::BlendTreeLeaf{1.0f, clip, 1.0f, false, 0.0f, 0}};
    shape.duration = duration;
    return BuildFakeBlendTree(allocator, shape);
}

// Holds what the latest calls saw, apart from evaluations, which adds up. The pointers are
// borrowed, so compare them but follow them only while their owner lives.
struct FakeBlendTreeLog
{
    uint32_t evaluations = 0;
    const kinova::ValueArrayConstant* valueConstant = nullptr;
    const kinova::ValueArray* values = nullptr;
    const kinova::ClipCurveMapSet* bindings = nullptr;
    uint32_t lastScratchCapacity = 0;
    uint32_t lastOutputCapacity = 0;
};

// A static inside an inline function is one object across all translation units, so the services
// and the tests see the same log.
inline FakeBlendTreeLog& GetFakeBlendTreeLog()
{
    static FakeBlendTreeLog log;
    return log;
}

// Stands in for the evaluation workspace. Evaluate does not use it, so the capacity is kept only
// as a record of what was asked for.
struct FakeBlendTreeScratch
{
    uint32_t capacity = 0;
};

namespace fakeblendtree
{
// Undoes the cast made by BuildFakeBlendTree; a constant built any other way must not reach it.
inline const FakeBlendTree& Tree(const kinova::BlendTreeConstant& tree)
{
    return reinterpret_cast<const FakeBlendTree&>(tree);
}
inline uint32_t NodeCount(const kinova::BlendTreeConstant& tree)
{
    return Tree(tree).nodeCount;
}
inline int32_t NodeClipIndex(const kinova::BlendTreeConstant& tree, uint32_t node)
{
    // A node out of range gives the same -1 as a node that is not a leaf.
    return node < Tree(tree).nodeCount ? Tree(tree).clipIndex[node] : -1;
}
inline kinova::BlendTreeInput* CreateInput(kinova::memory::Allocator& allocator)
{
    return NewIn<kinova::BlendTreeInput>(allocator);
}
inline void DestroyInput(kinova::BlendTreeInput* input, kinova::memory::Allocator& allocator)
{
    if (input != nullptr)
        allocator.Deallocate(input);
}
inline kinova::BlendTreeOutput* CreateOutput(uint32_t capacity, kinova::memory::Allocator& allocator)
{
    kinova::BlendTreeOutput* output = NewIn<kinova::BlendTreeOutput>(allocator);
    // Covers two cases: null when the allocation failed, and a usable output without leaves when
    // the capacity is zero. Neither one touches the log.
    if (output == nullptr || capacity == 0)
        return output;
    output->m_Leaves = NewIn<kinova::BlendTreeLeaf>(allocator, capacity);
    // The half-built output is given back, so a null result means the caller has nothing to
    // destroy.
    if (output->m_Leaves == nullptr)
    {
        allocator.Deallocate(output);
        return nullptr;
    }
    output->m_Capacity = capacity;
    GetFakeBlendTreeLog().lastOutputCapacity = capacity;
    return output;
}
inline void DestroyOutput(kinova::BlendTreeOutput* output, kinova::memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    // The leaves go first because their pointer is stored in the output.
    if (output->m_Leaves != nullptr)
        allocator.Deallocate(output->m_Leaves);
    allocator.Deallocate(output);
}
inline kinova::BlendTreeWorkspace* CreateScratch(uint32_t capacity, kinova::memory::Allocator& allocator)
{
    FakeBlendTreeScratch* scratch = NewIn<FakeBlendTreeScratch>(allocator);
    if (scratch != nullptr)
        scratch->capacity = capacity;
    // Logged even when the allocation failed, unlike the output capacity, which is logged only on
    // success.
    GetFakeBlendTreeLog().lastScratchCapacity = capacity;
    return reinterpret_cast<kinova::BlendTreeWorkspace*>(scratch);
}
inline void DestroyScratch(kinova::BlendTreeWorkspace* scratch, kinova::memory::Allocator& allocator)
{
    if (scratch != nullptr)
        allocator.Deallocate(scratch);
}
// Copies the tree's fixed leaves into the output, with an optional parameter-driven weight for the
// first one. Nothing is blended or normalised, so the weights come out just as the test set them.
inline void Evaluate(const kinova::BlendTreeConstant& constant, const kinova::BlendTreeInput& input,
                     kinova::BlendTreeOutput& output, kinova::BlendTreeWorkspace&,
                     const kinova::ClipCurveMapSet* bindings)
{
    const FakeBlendTree& tree = Tree(constant);
    FakeBlendTreeLog& log = GetFakeBlendTreeLog();
    ++log.evaluations;
    log.valueConstant = input.m_ValueConstant;
    log.values = input.m_Values;
    log.bindings = bindings;
    // Clears every slot first, since the output may still hold leaves of a larger tree. With a
    // capacity of 4 and one leaf, slots 1 to 3 end with a leaf id of -1.
    for (uint32_t i = 0; i < output.m_Capacity; ++i)
        output.m_Leaves[i].m_LeafID = -1;
    for (uint32_t i = 0; i < tree.leafCount && i < output.m_Capacity; ++i)
    {
        output.m_Leaves[i] = tree.leaves[i];
        // A weightParameter of 0 means none. If it names a float that now holds 0.25, leaf 0 gets
        // weight 0.25 whatever its own weight was; the other leaves keep theirs.
        const int32_t index = i == 0 && tree.weightParameter != 0
                                  ? kinova::FindValueIndex(input.m_ValueConstant, tree.weightParameter)
                                  : -1;
        if (index >= 0 && input.m_Values != nullptr)
        {
            // Two indices are at work: index is the position in the layout, while m_Index is the
            // position among the float values. A parameter of another type leaves the leaf's own
            // weight in place.
            const kinova::ValueConstant& value = input.m_ValueConstant->m_ValueArray.begin()[index];
            if (value.m_Type == kinova::kValueFloat && value.m_Index < input.m_Values->m_FloatCount)
                output.m_Leaves[i].m_Weight = input.m_Values->m_FloatValues.Get()[value.m_Index];
        }
    }
    // A tree without nodes reports one second, whatever duration its shape asked for.
    output.m_Duration = tree.nodeCount == 0 ? 1.0f : tree.duration;
}
} // namespace fakeblendtree

inline const kinova::BlendTreeServices& FakeBlendTreeServices()
{
    // The entries are matched by position, so their order must follow the member order of
    // BlendTreeServices.
    static const kinova::BlendTreeServices services = {
        &fakeblendtree::NodeCount,     &fakeblendtree::NodeClipIndex,  &fakeblendtree::CreateInput,
        &fakeblendtree::DestroyInput,  &fakeblendtree::CreateOutput,   &fakeblendtree::DestroyOutput,
        &fakeblendtree::CreateScratch, &fakeblendtree::DestroyScratch, &fakeblendtree::Evaluate};
    return services;
}

// Installs the fake table for its lifetime and puts back what was there.
class ScopedFakeBlendTreeServices
{
public:
    // The previous table is saved by the initializer, before the body replaces it. The log is
    // cleared here and not on destruction, so it can still be read after the scope ends. Nested
    // scopes must end in reverse order, and an inner one wipes the counts of the outer.
    ScopedFakeBlendTreeServices() : m_Previous(kinova::GetBlendTreeServices())
    {
        kinova::SetBlendTreeServices(&FakeBlendTreeServices());
        GetFakeBlendTreeLog() = FakeBlendTreeLog();
    }
    ~ScopedFakeBlendTreeServices() { kinova::SetBlendTreeServices(m_Previous); }
    ScopedFakeBlendTreeServices(const ScopedFakeBlendTreeServices&) = delete;
    ScopedFakeBlendTreeServices& operator=(const ScopedFakeBlendTreeServices&) = delete;

private:
    const kinova::BlendTreeServices* m_Previous;
};

class FakePose : public kinova::IStatePlayable
{
public:
    void SetMark() override { ++marks; }
    uint32_t marks = 0;
};

class FakeClipPlayable : public kinova::IStateClipPlayable
{
public:
    AnimationClip* GetClip() const override { return clip; }
    void SetClip(AnimationClip* inClip) override
    {
        // Counts changes, not calls: going from null to A, A again and back to null makes two
        // rebinds.
        if (inClip != clip)
            ++rebinds;
        clip = inClip;
    }
    void SetTime(double seconds) override
    {
        // The old time becomes the previous time, as playback would have it: SetTime(0.5) and then
        // SetTime(0.75) leaves 0.5 and 0.75.
        previousTime = float(time);
        time = seconds;
        ++timeSets;
    }
    // Overrides what SetTime derived, so it has to be called after SetTime to last.
    void SetPreviousTime(float seconds) override { previousTime = seconds; }
    uint32_t GetPhase() const override { return phase; }
    void SetPhase(uint32_t inPhase) override
    {
        phase = inPhase;
        ++phaseSets;
    }
    void SetLeafFields(const kinova::StateClipLeafFields& fields) override
    {
        leaf = fields;
        ++leafSets;
    }
    void SetStateFields(const kinova::StateClipStateFields& fields) override
    {
        state = fields;
        ++stateSets;
    }

    AnimationClip* clip = nullptr;
    double time = 0.0;
    float previousTime = 0.0f;
    uint32_t phase = kinova::kStatePhaseNone;
    kinova::StateClipLeafFields leaf;
    kinova::StateClipStateFields state;
    uint32_t rebinds = 0;
    uint32_t timeSets = 0;
    uint32_t phaseSets = 0;
    uint32_t leafSets = 0;
    uint32_t stateSets = 0;
};

// Clip inputs, then the fallback pose as the last input.
class FakeStateMixer : public kinova::IStateMixer
{
public:
    // One weight more than there are clips: with 3 clip inputs the weights run from 0 to 3, and
    // index 3 belongs to the fallback pose.
    explicit FakeStateMixer(uint32_t clipInputs) : clips(clipInputs), weights(clipInputs + 1, 0.0f) {}

    uint32_t GetInputCount() const override { return uint32_t(weights.size()); }
    float GetInputWeight(int32_t index) const override
    {
        // Stored weights cannot be negative through the setter, so -1 marks a bad index without
        // doubt.
        return index >= 0 && size_t(index) < weights.size() ? weights[size_t(index)] : -1.0f;
    }
    void SetInputWeight(int32_t index, float weight) override
    {
        // The comparison also turns away NaN, so a bad weight leaves the old one standing.
        if (index >= 0 && size_t(index) < weights.size() && weight >= 0.0f)
            weights[size_t(index)] = weight;
    }
    // Answers for clip inputs only and gives null for the fallback, while GetInput does the
    // reverse. The casts are there because the interface hands out mutable playables from const
    // methods.
    kinova::IStateClipPlayable* GetClipPlayable(int32_t index) const override
    {
        return index >= 0 && size_t(index) < clips.size() ? const_cast<FakeClipPlayable*>(&clips[size_t(index)])
                                                          : nullptr;
    }
    kinova::IStatePlayable* GetInput(int32_t index) const override
    {
        return index >= 0 && size_t(index) == clips.size() ? const_cast<FakePose*>(&fallback) : nullptr;
    }

    float Fallback() const { return weights.back(); }

    std::vector<FakeClipPlayable> clips;
    std::vector<float> weights;
    FakePose fallback;
};

// Two state mixers and the spare pose in three inputs, rearranged as the
// real mixer does.
class FakeMotionSetMixer : public kinova::IMotionSetMixer
{
public:
    // The inputs point at this object's own members, so it must not be copied or moved; the layer
    // keeps each mixer behind a unique_ptr for that reason.
    explicit FakeMotionSetMixer(uint32_t clipInputs) : first(clipInputs), second(clipInputs)
    {
        inputs = {&first, &second, nullptr};
    }

    // Slot 0 is the current state and slot 1 the next one. The result is null for a slot that the
    // spare pose holds, which is the case for the current state after Interrupt.
    kinova::IStateMixer* GetStateMixer(bool current) const override { return inputs[current ? 0 : 1]; }
    float GetInputWeight(int32_t index) const override
    {
        return index >= 0 && index < 3 ? weights[size_t(index)] : -1.0f;
    }
    void SetInputWeight(int32_t index, float weight) override
    {
        if (index >= 0 && index < 3 && weight >= 0.0f)
            weights[size_t(index)] = weight;
    }
    int32_t GetSpareIndex() const override { return spareIndex; }
    // A null entry in inputs is how the spare pose's place is marked.
    kinova::IStatePlayable* GetSpareInput() const override
    {
        return inputs[size_t(spareIndex)] == nullptr ? const_cast<FakePose*>(&spare) : nullptr;
    }
    // Makes the next state current and empties the mixer that was left. In the usual order {A, B,
    // null} the first two swap to {B, A, null}. After an interruption the order is {null, B, A},
    // and shifting everything down one place gives the same {B, A, null}.
    void ResetAfterTransition() override
    {
        ++resets;
        if (spareIndex == 0)
            inputs = {inputs[1], inputs[2], nullptr};
        else
            std::swap(inputs[0], inputs[1]);
        spareIndex = 2;
        // The mixer now free loses its weights, the fallback's included, and its clips, so no clip
        // of the old state lingers. Each clip it still held adds one to that playable's rebinds;
        // times and phases stay.
        if (FakeStateMixer* free = inputs[1])
        {
            for (float& weight : free->weights)
                weight = 0.0f;
            for (FakeClipPlayable& clip : free->clips)
                clip.SetClip(nullptr);
        }
        // The weight of input 0 is not touched here, so the caller sets it for the new current
        // state.
        weights[1] = 0.0f;
        weights[2] = 0.0f;
    }
    void Interrupt(bool footIK) override
    {
        ++interrupts;
        lastInterruptFootIK = footIK;
        // Starting from {A, B, null} this gives {null, B, A}: the spare pose takes the current
        // place and B remains the next mixer. The right side is built in full before the
        // assignment, so it reads the old order.
        inputs = {nullptr, inputs[1], inputs[0]};
        weights[2] = 0.0f;
        spareIndex = 0;
    }

    // Must not be called between Interrupt and ResetAfterTransition, when slot 0 is null. Next
    // stays usable throughout.
    FakeStateMixer& Current() const { return *inputs[0]; }
    FakeStateMixer& Next() const { return *inputs[1]; }

    FakeStateMixer first;
    FakeStateMixer second;
    std::array<FakeStateMixer*, 3> inputs;
    float weights[3] = {1.0f, 0.0f, 0.0f};
    int32_t spareIndex = 2;
    FakePose spare;
    uint32_t resets = 0;
    uint32_t interrupts = 0;
    bool lastInterruptFootIK = false;
};

class FakeBehaviourHost : public kinova::IStateMachineBehaviourHost
{
public:
    struct Message
    {
        uint32_t id;
        bool entry;
        int32_t layer;
        uint32_t mask;
    };

    bool IsValid() const override { return valid; }
    bool HasStateMachineBehaviours() const override { return hasBehaviours; }
    bool IsSuppressed() const override { return suppressed; }
    void SendStateMachineMessage(uint32_t id, bool entry, int32_t layer, uint32_t mask) override
    {
        messages.push_back(Message{id, entry, layer, mask});
        // The message is stored before the count is tested, so with a limit of 2 the second
        // message is kept and the host is invalid from then on. Messages sent later are still
        // recorded.
        if (loseAfterMessages >= 0 && messages.size() >= size_t(loseAfterMessages))
            valid = false;
    }

    bool valid = true;
    bool hasBehaviours = true;
    bool suppressed = false;
    // The host turns invalid once it has delivered this many; -1 never.
    int32_t loseAfterMessages = -1;
    std::vector<Message> messages;
};

// One layer's state machine with its records, values and playables, all on
// the heap under one label.
class FakeStateMachineLayer
{
public:
    // Creates every part and wires it up, letting a failed allocation pass so that IsComplete can
    // report it. The constant is held by reference and must outlive the layer.
    FakeStateMachineLayer(const kinova::StateMachineConstant& inConstant, const std::vector<LayoutValue>& parameters,
                          uint32_t clipInputs, uint32_t outputCapacity = FakeBlendTree::kMaxNodes)
        : constant(inConstant), allocator(kMemAnimation)
    {
        valueConstant = BuildValueLayout(allocator, parameters);
        values = kinova::CreateValueArray(valueConstant, allocator);
        consumptionCount = values != nullptr ? values->m_BoolCount : 0;
        // The extra element gives a valid array even without any bool parameter. All flags start
        // false because make_unique clears the array.
        consumption = std::make_unique<bool[]>(consumptionCount + 1);
        consumptionData = consumption.get();
        for (uint32_t i = 0; i < constant.m_MotionSetCount; ++i)
        {
            mixers.push_back(std::make_unique<FakeMotionSetMixer>(clipInputs));
            mixerPointers.push_back(mixers.back().get());
        }
        // Taken only after the loop, since push_back may move the pointer array. The list must not
        // grow afterwards.
        playables.m_MotionSetMixers = mixerPointers.data();
        layerWeights.assign(constant.m_MotionSetCount, 1.0f);
        memory = kinova::CreateStateMachineMemory(constant, allocator);
        output = kinova::CreateStateMachineOutput(allocator);
        workspace = kinova::CreateStateMachineWorkspace(constant, outputCapacity, allocator);
        if (output != nullptr)
            output->m_Playables = &playables;
        if (workspace != nullptr)
        {
            workspace->m_ValueConstant = valueConstant;
            // The workspace receives the address of the pointer member, one more reason why the
            // layer cannot be copied.
            workspace->m_TriggerConsumption = &consumptionData;
        }
        input.m_Values = values;
        input.m_MotionSetLayerWeights = layerWeights.data();
        input.m_GotoStateInfo = &request;
        input.m_BehaviourHost = &host;
    }
    // The body runs before any member is destroyed, so the allocator and the playables that the
    // records point to are still there. The layout goes last.
    ~FakeStateMachineLayer()
    {
        kinova::DestroyStateMachineWorkspace(workspace, allocator);
        kinova::DestroyStateMachineOutput(output, allocator);
        kinova::DestroyStateMachineMemory(memory, allocator);
        kinova::DestroyValueArray(values, allocator);
        if (valueConstant != nullptr)
        {
            // A layout without parameters is taken to have no value array to give back.
            if (valueConstant->m_ValueArray.m_Count != 0)
                allocator.Deallocate(valueConstant->m_ValueArray.m_Data.Get());
            allocator.Deallocate(valueConstant);
        }
    }
    FakeStateMachineLayer(const FakeStateMachineLayer&) = delete;
    FakeStateMachineLayer& operator=(const FakeStateMachineLayer&) = delete;

    // Ask this before Start or Step, which dereference the output, memory and workspace unchecked.
    bool IsComplete() const
    {
        return valueConstant != nullptr && memory != nullptr && output != nullptr && workspace != nullptr;
    }

    void Start()
    {
        // Clears the time left by an earlier Step, so starting takes no time.
        input.m_DeltaTime = 0.0f;
        kinova::StartStateMachine(constant, input, *output, *memory, *workspace);
    }
    void Step(float deltaTime)
    {
        input.m_DeltaTime = deltaTime;
        kinova::StepStateMachine(constant, input, *output, *memory, *workspace);
    }

    // Finds a parameter's layout entry, or null for an unknown id, which the setters then ignore.
    // They do not check the type, so each must be given an id of its own kind.
    const kinova::ValueConstant* Parameter(uint32_t id) const
    {
        const int32_t index = kinova::FindValueIndex(valueConstant, id);
        return index >= 0 ? valueConstant->m_ValueArray.begin() + index : nullptr;
    }
    void SetFloat(uint32_t id, float value)
    {
        if (const kinova::ValueConstant* parameter = Parameter(id))
            values->m_FloatValues.Get()[parameter->m_Index] = value;
    }
    void SetInt(uint32_t id, int32_t value)
    {
        if (const kinova::ValueConstant* parameter = Parameter(id))
            values->m_IntValues.Get()[parameter->m_Index] = value;
    }
    void SetBool(uint32_t id, bool value)
    {
        if (const kinova::ValueConstant* parameter = Parameter(id))
            values->m_BoolValues.Get()[parameter->m_Index] = value;
    }
    bool Consumed(uint32_t id) const
    {
        const kinova::ValueConstant* parameter = Parameter(id);
        // The flags share their index with the bool values, hence the bound against the bool
        // count.
        return parameter != nullptr && parameter->m_Index < consumptionCount && consumption[parameter->m_Index];
    }
    // What the controller does after all layers: consumed triggers clear.
    void ClearConsumedTriggers()
    {
        // Clears the values first, while the flags still tell which were consumed; other bools
        // keep their value. Call Consumed before this, as it reads false afterwards.
        for (uint32_t i = 0; values != nullptr && i < values->m_BoolCount; ++i)
            if (consumption[i])
                values->m_BoolValues.Get()[i] = false;
        std::fill_n(consumption.get(), consumptionCount, false);
    }
    void Jump(uint32_t stateId, float normalizedTime = 0.0f, float duration = 0.0f, float elapsed = 0.0f,
              bool fixed = false)
    {
        // The input already points at this request, so overwriting it is enough, and a second jump
        // before the next step replaces the first. The flag in memory marks it as pending, so the
        // memory must exist.
        request = kinova::GotoStateInfo{stateId, normalizedTime, duration, elapsed, 0.0f, fixed};
        memory->m_ActiveGotoState = true;
    }

    // The motion set must be below the constant's m_MotionSetCount; it is not checked.
    FakeMotionSetMixer& Mixer(uint32_t motionSet = 0) { return *mixers[motionSet]; }

    const kinova::StateMachineConstant& constant;
    kinova::memory::KinovaAllocator allocator;
    kinova::ValueArrayConstant* valueConstant = nullptr;
    kinova::ValueArray* values = nullptr;
    // One per bool value.
    std::unique_ptr<bool[]> consumption;
    uint32_t consumptionCount = 0;
    bool* consumptionData = nullptr;
    std::vector<std::unique_ptr<FakeMotionSetMixer>> mixers;
    std::vector<kinova::IMotionSetMixer*> mixerPointers;
    kinova::StateMachinePlayables playables;
    std::vector<float> layerWeights;
    kinova::GotoStateInfo request;
    FakeBehaviourHost host;
    kinova::StateMachineInput input;
    kinova::StateMachineMemory* memory = nullptr;
    kinova::StateMachineOutput* output = nullptr;
    kinova::StateMachineWorkspace* workspace = nullptr;
};
} // namespace kinova_test
