// The state machine step of 1,000 layers of 8 states, each state with 4
// transitions of two conditions (a float that holds and a bool that does
// not), stepping idle over the recording fake of the playables, beside a
// hand-written loop that reads the same parameters, advances the same times
// and writes the same weights, phases and clip fields into the same fake.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinova/StateMachine.h"
#include "Runtime/Core/Object.h"
#include "bench/BenchmarkSupport.h"
#include "tests/Runtime/Animation/Kinova/StateMachineBlobBuilder.h"
#include "tests/Runtime/Animation/Kinova/StateMachineFake.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace
{
using namespace kinova;
using kinova_test::FakeClipPlayable;
using kinova_test::FakeStateMachineLayer;
using kinova_test::FakeStateMixer;

constexpr uint32_t kLayers = 1000;
constexpr uint32_t kStates = 8;
constexpr uint32_t kTransitions = 4;
constexpr float kDeltaTime = 1.0f / 60.0f;

// Parameter 1 + t is the float of transition t, 11 + t its bool.
uint32_t FloatParameter(uint32_t t)
{
    // Floats take identifiers 1 to 4 and bools 11 to 14; the two ranges stay apart as long as
    // there are no more than ten transitions.
    return 1 + t;
}
uint32_t BoolParameter(uint32_t t)
{
    return 11 + t;
}

float StateDuration(uint32_t state)
{
    // Durations run from 1.0 for state 0 to 1.7 for state 7, so layers in different states advance
    // by different amounts per step.
    return 1.0f + 0.1f * float(state);
}

class Scene
{
public:
    Scene() : m_Allocator(kMemAnimation), m_Services()
    {
        for (uint32_t s = 0; s < kStates; ++s)
        {
            AnimationClip* clip = static_cast<AnimationClip*>(
                CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
            // The constant is placed in memory from the clip's own allocator before it is handed
            // to the clip. The destructor of Scene destroys only the clips and does not touch the
            // constants.
            void* memory = clip->GetClipAllocator().Allocate(sizeof(ClipMuscleConstant), 16);
            ClipMuscleConstant* constant = new (memory) ClipMuscleConstant();
            constant->m_StopTime = 2.0f + float(s);
            clip->SetMuscleClip(constant, sizeof(ClipMuscleConstant));
            m_Maps.push_back(ClipCurveMap());
            m_Maps.back().clip = clip;
        }
        // The bindings keep a raw pointer into m_Maps, so this has to follow the last push_back;
        // growing the vector later would leave the pointer dangling.
        m_Bindings.clipCount = kStates;
        m_Bindings.clips = m_Maps.data();

        kinova_test::StateMachineShape shape;
        for (uint32_t s = 0; s < kStates; ++s)
        {
            kinova_test::StateShape state;
            // State 0 gets identifiers 100 to 103, state 1 gets 200 to 203, so no two states share
            // one.
            for (uint32_t i = 0; i < 4; ++i)
                state.ids[i] = 100 * (s + 1) + i;
            state.blendTrees = {kinova_test::BuildFakeClipTree(m_Allocator, int32_t(s), StateDuration(s))};
            state.blendTreeIndices = {0};
            for (uint32_t t = 0; t < kTransitions; ++t)
            {
                kinova_test::TransitionShape transition;
                // The targets are the next four states in a ring: state 6 leads to 7, 0, 1 and 2.
                // As t + 1 is at most 4 and there are 8 states, none leads to itself.
                transition.destination = (s + t + 1) % kStates;
                transition.duration = 0.25f;
                // The float condition comes first and holds, so the bool condition has to be
                // looked at as well before the transition is turned down. That makes an idle step
                // read both parameters of each transition.
                transition.conditions = {{kConditionGreater, FloatParameter(t), 0.0f},
                                         {kConditionIf, BoolParameter(t), 0.0f}};
                state.transitions.push_back(transition);
            }
            shape.states.push_back(state);
        }
        m_Constant = kinova_test::BuildStateMachine(m_Allocator, shape);
        for (uint32_t t = 0; t < kTransitions; ++t)
        {
            // Floats and bools alternate in the layout, so an entry's place in this list is not
            // its index among the values of its own type; IndexOf deals with the difference.
            m_Parameters.push_back({FloatParameter(t), kValueFloat});
            m_Parameters.push_back({BoolParameter(t), kValueBool});
        }
    }
    ~Scene()
    {
        // The clips were created as engine objects and are destroyed the same way. This body runs
        // before the members are destroyed, so the maps are still there to walk.
        for (ClipCurveMap& map : m_Maps)
            DestroySingleObject(map.clip);
    }
    // A copy would hold bindings that point into the other scene's maps, and both destructors
    // would destroy the same clips.
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Layers started in states spread over the constant.
    std::vector<std::unique_ptr<FakeStateMachineLayer>> MakeLayers()
    {
        std::vector<std::unique_ptr<FakeStateMachineLayer>> layers;
        for (uint32_t i = 0; i < kLayers; ++i)
        {
            auto layer = std::make_unique<FakeStateMachineLayer>(*m_Constant, m_Parameters, 1, 1);
            // The layer keeps a pointer into this scene, so the scene must outlive its layers. The
            // callers declare the scene first, which destroys it last.
            layer->input.m_Bindings = &m_Bindings;
            // 0.5 is above the threshold of 0, so the float conditions hold. The bools are left
            // unset, and that keeps the layers idle.
            for (uint32_t t = 0; t < kTransitions; ++t)
                layer->SetFloat(FloatParameter(t), 0.5f);
            // The index is written before Start so that the layer begins there. With 1,000 layers
            // and 8 states, each state gets 125 layers.
            layer->memory->m_CurrentStateIndex = i % kStates;
            layer->Start();
            layers.push_back(std::move(layer));
        }
        return layers;
    }

    const StateMachineConstant& Constant() const { return *m_Constant; }

private:
    // Blocks of the constant are never given back one by one.
    struct BumpAllocator : memory::Allocator
    {
        explicit BumpAllocator(MemLabel) {}
        // Memory obtained with an explicit alignment must be released with the same one, hence the
        // align_val_t(64) here and in Allocate.
        ~BumpAllocator()
        {
            for (void* block : blocks)
                ::operator delete(block, std::align_val_t(64));
        }
        // The requested alignment is ignored and each block is aligned to 64, which covers
        // requests up to that size.
        void* Allocate(size_t size, size_t) override
        {
            blocks.push_back(::operator new(size, std::align_val_t(64)));
            return blocks.back();
        }
        // Left empty because the destructor releases each block in the list; releasing one here
        // too would free it twice.
        void Deallocate(void*) override {}
        std::vector<void*> blocks;
    };

    // Declared first and therefore destroyed last, so the storage behind m_Constant outlasts the
    // other members.
    BumpAllocator m_Allocator;
    kinova_test::ScopedFakeBlendTreeServices m_Services;
    std::vector<ClipCurveMap> m_Maps;
    ClipCurveMapSet m_Bindings;
    const StateMachineConstant* m_Constant = nullptr;
    std::vector<kinova_test::LayoutValue> m_Parameters;
};

// The idle step written out for this constant: one motion set, each state's
// tree of one clip evaluated through the same services. Parameters are read
// by identifier from the controller's layout, or, with resolved indices,
// through indices found beforehand.
template <bool kResolvedIndices> class HandStepper
{
public:
    explicit HandStepper(FakeStateMachineLayer& layer) : m_Layer(layer)
    {
        // Looked up once per layer, before any timed loop. Both variants fill these arrays, but
        // only the one with resolved indices reads them in Step.
        for (uint32_t t = 0; t < kTransitions; ++t)
        {
            m_FloatIndex[t] = layer.Parameter(FloatParameter(t))->m_Index;
            m_BoolIndex[t] = layer.Parameter(BoolParameter(t))->m_Index;
        }
    }

    void Step(float deltaTime)
    {
        StateMachineMemory& memory = *m_Layer.memory;
        IMotionSetMixer& motionSet = *m_Layer.playables.m_MotionSetMixers[0];
        IStateMixer& mixer = *motionSet.GetStateMixer(true);
        IStateClipPlayable& clip = *mixer.GetClipPlayable(0);
        const StateConstant& state = *ListAt(m_Layer.constant.m_StateConstantArray, memory.m_CurrentStateIndex);

        // The weight left by the previous step decides whether the phase is reset, so it must be
        // read before the weights are cleared below. The phase then returns to update further
        // down, once the time has been computed.
        if (mixer.GetInputWeight(0) > 0.0f)
            clip.SetPhase(kStatePhaseNone);
        motionSet.SetInputWeight(0, 1.0f);
        motionSet.SetInputWeight(1, 0.0f);

        // The state's weights come from its blend tree, through the same
        // services.
        mixer.SetInputWeight(0, 0.0f);
        mixer.SetInputWeight(1, 0.0f);
        const MotionSetWorkspace& workspace = *m_Layer.workspace->m_MotionSetWorkspace;
        BlendTreeInput& treeInput = *workspace.m_BlendTreeInputs[0];
        BlendTreeOutput& treeOutput = *workspace.m_BlendTreeOutputs[0];
        // The tree input is pointed at this layer's layout and values before the evaluation, which
        // takes its parameters from there.
        treeInput.m_ValueConstant = m_Layer.valueConstant;
        treeInput.m_Values = m_Layer.values;
        GetBlendTreeServices()->evaluate(*ListAt(state.m_BlendTreeConstantArray, 0), treeInput, treeOutput,
                                         *workspace.m_BlendTreeScratch[0], m_Layer.input.m_Bindings);
        const BlendTreeLeaf& treeLeaf = treeOutput.m_Leaves[0];
        mixer.SetInputWeight(treeLeaf.m_InputIndex, treeLeaf.m_Weight);
        StateClipLeafFields leaf;
        // The clip speed keeps the sign of the state's speed, while the time step below uses its
        // absolute value.
        leaf.clipSpeed = state.m_Speed * treeLeaf.m_Speed;
        leaf.cycleOffset = treeLeaf.m_CycleOffset + std::clamp(state.m_CycleOffset, 0.0f, 1.0f);
        leaf.stateIds[0] = state.m_NameID;
        leaf.stateIds[1] = state.m_PathID;
        leaf.stateIds[2] = state.m_FullPathID;
        leaf.stateIds[3] = state.m_TagID;
        clip.SetLeafFields(leaf);

        const float duration = treeOutput.m_Duration;
        const float speed = m_Layer.input.m_Speed * std::fabs(state.m_Speed);
        memory.m_CurrentStateSpeedModifier = 1.0f;
        memory.m_CurrentStateDuration = duration / std::fabs(speed);
        const float previous = memory.m_CurrentStatePreviousTime;
        // Time is counted in state lengths, not seconds. At speed 1 a state of 1.0 seconds moves
        // 1/60, about 0.0167, per step, and one of 1.3 seconds about 0.0128. The duration must not
        // be zero. SteppersAgree compares for exact equality, so even the order of these
        // operations matters.
        const float time = previous + speed * deltaTime / duration;
        if (clip.GetPhase() == kStatePhaseNone)
            clip.SetPhase(kStatePhaseUpdate);
        const float length = clip.GetClip()->GetAverageDuration();
        // Multiplying by the clip's length turns normalised time into clip time. The product is
        // formed in float and only then widened; multiplying in double could give a slightly
        // different value.
        clip.SetTime(double(time * length));
        clip.SetPreviousTime(previous * length);
        StateClipStateFields fields;
        fields.memory = &memory;
        fields.normalizedTime = time;
        fields.stateDuration = memory.m_CurrentStateDuration;
        fields.stateSpeed = state.m_Speed;
        clip.SetStateFields(fields);
        mixer.SetInputWeight(1, 0.0f);
        m_Layer.output->m_CurrentStatePhase = kStatePhaseUpdate;
        // Stored last, after the old value has gone into the clip's previous time. It is not
        // wrapped at 1, so it keeps growing over a long run.
        memory.m_CurrentStatePreviousTime = time;
        memory.m_MotionSetAutoWeightArray.Get()[0] = 1.0f;

        const ValueArray& values = *m_Layer.values;
        for (uint32_t t = 0; t < kTransitions; ++t)
        {
            const uint32_t floatIndex = kResolvedIndices ? m_FloatIndex[t] : IndexOf(FloatParameter(t));
            // A float that fails skips the bool, as a list of conditions that must all hold would.
            // The negated comparison also rejects NaN.
            if (!(values.m_FloatValues.Get()[floatIndex] > 0.0f))
                continue;
            const uint32_t boolIndex = kResolvedIndices ? m_BoolIndex[t] : IndexOf(BoolParameter(t));
            // Not reached with true in this scene. If it were, the flag would make SteppersAgree
            // fail, so the loop cannot quietly measure anything but the idle case.
            if (values.m_BoolValues.Get()[boolIndex])
                memory.m_InTransition = true;
        }
    }

private:
    uint32_t IndexOf(uint32_t id) const
    {
        // FindValueIndex gives the entry's place in the layout, and that entry's m_Index is the
        // place in the array of its own type. The identifier must exist, since the result is used
        // without a check.
        return m_Layer.valueConstant->m_ValueArray.begin()[FindValueIndex(m_Layer.valueConstant, id)].m_Index;
    }

    FakeStateMachineLayer& m_Layer;
    uint32_t m_FloatIndex[kTransitions] = {};
    uint32_t m_BoolIndex[kTransitions] = {};
};

void BM_StepStateMachine(benchmark::State& benchmarkState)
{
    Scene scene;
    std::vector<std::unique_ptr<FakeStateMachineLayer>> layers = scene.MakeLayers();
    for (auto& layer : layers)
        layer->input.m_DeltaTime = kDeltaTime;
    for (auto _ : benchmarkState)
    {
        // One iteration steps all the layers, so the time reported per iteration covers 1,000
        // steps; the items processed are counted in single layer steps.
        for (auto& layer : layers)
            StepStateMachine(layer->constant, layer->input, *layer->output, *layer->memory, *layer->workspace);
        benchmark::ClobberMemory();
    }
    benchmarkState.SetItemsProcessed(int64_t(benchmarkState.iterations()) * kLayers);
}
BENCHMARK(BM_StepStateMachine);

template <bool kResolvedIndices> void HandWrittenStep(benchmark::State& benchmarkState)
{
    Scene scene;
    std::vector<std::unique_ptr<FakeStateMachineLayer>> layers = scene.MakeLayers();
    // The steppers hold references to their layers. These stay valid because each layer is a
    // separate heap object that does not move.
    std::vector<HandStepper<kResolvedIndices>> steppers;
    for (auto& layer : layers)
    {
        layer->input.m_DeltaTime = kDeltaTime;
        steppers.emplace_back(*layer);
    }
    for (auto _ : benchmarkState)
    {
        for (HandStepper<kResolvedIndices>& stepper : steppers)
            stepper.Step(kDeltaTime);
        benchmark::ClobberMemory();
    }
    benchmarkState.SetItemsProcessed(int64_t(benchmarkState.iterations()) * kLayers);
}

void BM_HandWrittenStep(benchmark::State& state)
{
    // The plain function gives the template instance a simple registered name, which the reporter
    // in main uses to find its times.
    HandWrittenStep<false>(state);
}
BENCHMARK(BM_HandWrittenStep);

void BM_HandWrittenStepResolvedIndices(benchmark::State& state)
{
    HandWrittenStep<true>(state);
}
BENCHMARK(BM_HandWrittenStepResolvedIndices);

// Both leave the same times, weights, phases and clip fields.
bool SteppersAgree()
{
    // Both sets of layers come from one scene and so share constant, clips and bindings; any
    // difference must come from the stepping.
    Scene scene;
    std::vector<std::unique_ptr<FakeStateMachineLayer>> stepped = scene.MakeLayers();
    std::vector<std::unique_ptr<FakeStateMachineLayer>> handLayers = scene.MakeLayers();
    for (uint32_t i = 0; i < kLayers; ++i)
    {
        HandStepper<false> hand(*handLayers[i]);
        // Ten steps, so that the path with weights and times left by an earlier step is compared
        // and not just the first step.
        for (int step = 0; step < 10; ++step)
        {
            stepped[i]->Step(kDeltaTime);
            hand.Step(kDeltaTime);
        }
        const FakeStateMachineLayer& a = *stepped[i];
        const FakeStateMachineLayer& b = *handLayers[i];
        const FakeStateMixer& mixerA = a.mixers[0]->Current();
        const FakeStateMixer& mixerB = b.mixers[0]->Current();
        const FakeClipPlayable& clipA = mixerA.clips[0];
        const FakeClipPlayable& clipB = mixerB.clips[0];
        // A layer in transition fails the check even if both sides agree, because the benchmark is
        // about the idle step. Times and weights are compared exactly, without a tolerance.
        if (a.memory->m_InTransition || b.memory->m_InTransition ||
            a.memory->m_CurrentStatePreviousTime != b.memory->m_CurrentStatePreviousTime ||
            a.memory->m_CurrentStateDuration != b.memory->m_CurrentStateDuration || mixerA.weights != mixerB.weights ||
            clipA.phase != clipB.phase || clipA.time != clipB.time || clipA.previousTime != clipB.previousTime ||
            clipA.state.normalizedTime != clipB.state.normalizedTime ||
            clipA.leaf.stateIds[2] != clipB.leaf.stateIds[2] || a.mixers[0]->weights[0] != b.mixers[0]->weights[0] ||
            a.output->m_CurrentStatePhase != b.output->m_CurrentStatePhase)
            return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // Scene creates AnimationClip objects, so the object model has to be started before the check
    // and the benchmarks.
    bench::StartObjectModel();
    if (!SteppersAgree())
    {
        std::fprintf(stderr, "the hand-written step does not match the state machine step\n");
        return 1;
    }
    bench::RatioReporter reporter(
        [](const bench::RunTimes& times)
        {
            // The same state machine time is divided by two baselines. The second leaves the
            // lookup by identifier out of the loop, so the gap between the two ratios shows what
            // that lookup costs.
            std::printf("\nState machine step / hand-written loop (target at most 1.5):\n");
            bench::PrintRatio(times, "1,000 idle layers of 8 states", "BM_StepStateMachine", "BM_HandWrittenStep");
            std::printf("\nThe same, the loop's parameter indices resolved beforehand:\n");
            bench::PrintRatio(times, "1,000 idle layers of 8 states", "BM_StepStateMachine",
                              "BM_HandWrittenStepResolvedIndices");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
