// One frame of 100 animators, each running a controller of two layers: the
// base layer a state playing a 1-D blend tree of three clips, the upper one
// a two-state machine held half-way through a 0.25 s cross-fade; on 4
// workers, beside the same animation built by hand from the same nodes (a
// layer mixer over a mixer of three clip playables and a mixer of two, one
// graph per rig) whose weights a hand-written loop sets from the same blend
// and fade arithmetic. The row's frame is the player's: the Director
// prepares the playing graphs of the stage on jobs, then runs the animators'
// passes for their outputs; only one side's graphs play at a time. The older
// frame, each graph prepared on the main thread and the passes called
// directly, is kept beside it. The heap allocations of one frame are counted
// (target: no more than by hand).
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayableOutput.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimatorUpdate.h"
#include "Runtime/Animation/Kinova/AnimationSetBindings.h"
#include "Runtime/Animation/Kinova/ControllerConstant.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/GraphEvaluation.h"
#include "Runtime/Director/PlayableConnections.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "bench/BenchmarkSupport.h"
#include "bench/HeapAllocationCount.h"
#include "tools/DataBuilder/MuscleClipBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr uint32_t kAnimators = 100;
constexpr float kUpperWeight = 0.5f;

// A clip whose one position curve on the path holds x.
AnimationClip* PositionClip(const char* path, float x)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
    void* memory = clip->GetClipAllocator().Allocate(sizeof(ClipMuscleConstant), 16);
    ClipMuscleConstant* constant = new (memory) ClipMuscleConstant();
    clip->SetMuscleClip(constant, sizeof(ClipMuscleConstant));
    MuscleClipDescription description;
    description.constants = {x, 0.0f, 0.0f};
    for (float value : description.constants)
        description.deltas.push_back(kinova::ValueDelta{value, value});
    if (!BuildMuscleClip(*constant, description, clip->GetClipAllocator()))
        std::abort();
    GenericBinding binding;
    binding.path = ComputeCrc32(path);
    binding.attribute = kinova::kBindPosition;
    binding.typeID = TypeRecords::Transform.persistentTypeID;
    clip->GetBindingConstant().genericBindings.push_back(binding);
    return clip;
}

constexpr float kBlendThresholds[3] = {0.0f, 0.5f, 1.0f};
constexpr float kBlendValue = 0.75f;

// Clips 0-2 move A (layer "Base", a state blending them by "Blend"), 3 and 4
// move B (layer "Upper", which goes from its first state to its second on
// "Go").
RuntimeAnimatorController* TwoLayerController(const std::vector<AnimationClip*>& clipList)
{
    auto* controller = static_cast<RuntimeAnimatorController*>(
        CreateObjectFromType(RuntimeAnimatorController::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    controller->Reset();
    dynamic_array<AnimatorParameterRecord> parameters(kMemTempAlloc);
    AnimatorParameterRecord go;
    go.m_Name = "Go";
    go.m_Type = kinova::kValueTrigger;
    parameters.push_back(go);
    AnimatorParameterRecord blend;
    blend.m_Name = "Blend";
    blend.m_Type = kinova::kValueFloat;
    blend.m_DefaultFloat = kBlendValue;
    parameters.push_back(blend);
    dynamic_array<AnimatorLayerRecord> layers(kMemTempAlloc);
    dynamic_array<AnimatorStateMachineRecord> machines(kMemTempAlloc);
    for (uint32_t i = 0; i < 2; ++i)
    {
        AnimatorLayerRecord layer;
        layer.m_Name = i == 0 ? "Base" : "Upper";
        layer.m_StateMachineIndex = i;
        layer.m_DefaultWeight = i == 0 ? 1.0f : kUpperWeight;
        layers.push_back(layer);
    }
    AnimatorStateMachineRecord base;
    base.m_Name = "Base";
    AnimatorStateRecord blended;
    blended.m_Name = "Blended";
    blended.m_BlendParameter = "Blend";
    for (int32_t clip = 0; clip < 3; ++clip)
    {
        blended.m_BlendMotions.push_back(clip);
        blended.m_BlendThresholds.push_back(kBlendThresholds[clip]);
    }
    base.m_States.push_back(blended);
    machines.push_back(base);
    AnimatorStateMachineRecord upper;
    upper.m_Name = "Upper";
    AnimatorStateRecord from;
    from.m_Name = "From";
    from.m_Motion = 3;
    AnimatorTransitionRecord transition;
    transition.m_Destination = 1;
    transition.m_Duration = 0.25f;
    transition.m_HasFixedDuration = true;
    AnimatorConditionRecord condition;
    condition.m_Mode = kinova::kConditionIf;
    condition.m_Parameter = "Go";
    transition.m_Conditions.push_back(condition);
    from.m_Transitions.push_back(transition);
    AnimatorStateRecord to;
    to.m_Name = "To";
    to.m_Motion = 4;
    upper.m_States.push_back(from);
    upper.m_States.push_back(to);
    machines.push_back(upper);
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    for (AnimationClip* clip : clipList)
        clips.push_back(PPtr<AnimationClip>(clip));
    controller->SetDescription(parameters, layers, machines, clips);
    if (!controller->IsValid())
        std::abort();
    return controller;
}

struct Rig
{
    Animator* animator = nullptr;
    Transform* a = nullptr;
    Transform* b = nullptr;
};

Rig NewRig()
{
    Rig rig;
    GameObject* root = CreateGameObject("Rig", "Transform", nullptr);
    GameObject* a = CreateGameObject("A", "Transform", nullptr);
    GameObject* b = CreateGameObject("B", "Transform", nullptr);
    a->GetTransformPtr()->SetParent(root->GetTransformPtr(), false);
    b->GetTransformPtr()->SetParent(root->GetTransformPtr(), false);
    rig.animator = static_cast<Animator*>(AddComponent(*root, &TypeRecords::Animator));
    rig.a = a->GetTransformPtr();
    rig.b = b->GetTransformPtr();
    return rig;
}

class Scene
{
public:
    Scene()
    {
        SetGamePlaying(true);
        CreateDirectorRuntime();
        clips = {PositionClip("A", 0.0f), PositionClip("A", 2.0f), PositionClip("A", 4.0f), PositionClip("B", 0.0f),
                 PositionClip("B", 2.0f)};
        controller = TwoLayerController(clips);
        // The controllers' animators, each on its own graph, held half-way
        // through the fade: frames of zero time leave the weights alone.
        for (uint32_t i = 0; i < kAnimators; ++i)
        {
            Rig rig = NewRig();
            rig.animator->SetControllerReference(controller->GetInstanceID());
            MessageData data;
            rig.animator->SendMessageToSelf(kOnDidModifyAnimatorController, data);
            if (!rig.animator->EnsureInitialised())
                std::abort();
            auto* node = dynamic_cast<AnimatorControllerPlayable*>(rig.animator->GetControllerPlayable());
            if (node == nullptr)
                std::abort();
            controlled.push_back(rig);
            controllerOutputs.push_back(rig.animator->GetGraphOutput().Get());
            Step(*rig.animator, 0.1);
            node->SetTrigger(ComputeCrc32("Go"));
            Step(*rig.animator, 0.1);
            Step(*rig.animator, 0.125);
        }
        // The same nodes by hand, each rig on a graph of its own as the
        // animators' are.
        for (uint32_t i = 0; i < kAnimators; ++i)
        {
            Rig rig = NewRig();
            PlayableGraph* handGraph = CreatePlayableGraph(*GetDirectorRuntime());
            handGraphs.push_back(handGraph);
            AnimationLayerMixerPlayable* layers = CreateAnimationLayerMixerPlayable(*handGraph);
            for (uint32_t layer = 0; layer < 2; ++layer)
            {
                AnimationMixerPlayable* states = CreateAnimationMixerPlayable(*handGraph, 0);
                const uint32_t first = layer == 0 ? 0 : 3, count = layer == 0 ? 3 : 2;
                for (uint32_t clip = first; clip < first + count; ++clip)
                    Connect(CreateAnimationClipPlayable(*handGraph, clips[clip]), states, -1, -1);
                Connect(states, layers, -1, -1);
                mixers.push_back(states);
            }
            layerMixers.push_back(layers);
            AnimationPlayableOutput* output = CreateAnimationOutput(*handGraph, "Hand");
            output->SetTarget(rig.animator);
            output->SetSourcePlayable(layers);
            handOutputs.push_back(output);
            // Where an animator's own graph runs: the stage after the
            // scripts' update, on scaled time.
            handGraph->SetTimeSource(kGraphScaledTime);
            handGraph->SetUpdateStage(3);
            built.push_back(rig);
        }
        HandFrame();
    }

    // The Director runs every playing graph: the measured side plays, the
    // other stops. The hand-built rigs' animators have no controller; their
    // own empty graphs stay stopped, as the old frame never prepared them.
    void PlayOnly(bool controllers)
    {
        for (const Rig& rig : controlled)
        {
            PlayableGraph* own = rig.animator->GetGraph().Get();
            if (controllers)
                own->Play();
            else
                own->Stop();
        }
        for (const Rig& rig : built)
            rig.animator->GetGraph().Get()->Stop();
        for (PlayableGraph* handGraph : handGraphs)
        {
            if (controllers)
                handGraph->Stop();
            else
                handGraph->Play();
        }
        GetDirectorRuntime()->ProcessGraphCommands();
    }

    // The player's frame for the animators' stages; no time passes (no time
    // manager runs here), so the fade stays where it is.
    static void DirectorFrame()
    {
        DirectorRuntime& runtime = *GetDirectorRuntime();
        runtime.FrameStart();
        runtime.RunStageWithCommands(3);
        runtime.RunStageWithCommands(4);
    }

    void DirectorControllerFrame() { DirectorFrame(); }

    // The hand loop sets the weights where a script's update would, before
    // the Director's stages.
    void DirectorHandFrame()
    {
        SetHandWeights();
        DirectorFrame();
    }

    static void Step(Animator& animator, double deltaTime)
    {
        PlayableGraph* own = animator.GetGraph().Get();
        own->StepFrameId();
        EvaluateGraphPass(*own, kEvaluatePass, 0, 0, deltaTime);
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        outputs.push_back(animator.GetGraphOutput().Get());
        UpdateAnimators(outputs, true, false, false);
        UpdateAnimators(outputs, false, true, false);
    }

    void ControllerFrame()
    {
        for (const Rig& rig : controlled)
        {
            PlayableGraph* own = rig.animator->GetGraph().Get();
            own->StepFrameId();
            EvaluateGraphPass(*own, kEvaluatePass, 0, 0, 0.0);
        }
        UpdateAnimators(controllerOutputs, true, false, false);
        UpdateAnimators(controllerOutputs, false, true, false);
    }

    // The blend and fade arithmetic as the controller does it: the blend
    // value's segment between two thresholds, the elapsed part of the fixed
    // duration, each layer's weight, the layer 0 weight always 1.
    void HandFrame()
    {
        for (PlayableGraph* handGraph : handGraphs)
        {
            handGraph->StepFrameId();
            EvaluateGraphPass(*handGraph, kEvaluatePass, 0, 0, 0.0);
        }
        SetHandWeights();
        UpdateAnimators(handOutputs, true, false, false);
        UpdateAnimators(handOutputs, false, true, false);
    }

    void SetHandWeights()
    {
        const float fade = std::fmin(std::fmax(kElapsed / 0.25f, 0.0f), 1.0f);
        for (uint32_t i = 0; i < kAnimators; ++i)
        {
            // Each animator's own parameter, as the controller reads it.
            const float value = blendValues[i];
            float weights[3] = {0.0f, 0.0f, 0.0f};
            if (value <= kBlendThresholds[0])
                weights[0] = 1.0f;
            else if (value >= kBlendThresholds[2])
                weights[2] = 1.0f;
            else
                for (uint32_t k = 0; k < 2; ++k)
                    if (value <= kBlendThresholds[k + 1])
                    {
                        const float t = (value - kBlendThresholds[k]) / (kBlendThresholds[k + 1] - kBlendThresholds[k]);
                        weights[k] = 1.0f - t;
                        weights[k + 1] = t;
                        break;
                    }
            layerMixers[i]->SetInputWeight(0, 1.0f);
            layerMixers[i]->SetInputWeight(1, kUpperWeight);
            for (uint32_t k = 0; k < 3; ++k)
                mixers[2 * i]->SetInputWeight(int32_t(k), weights[k]);
            mixers[2 * i + 1]->SetInputWeight(0, 1.0f - fade);
            mixers[2 * i + 1]->SetInputWeight(1, fade);
        }
    }

    // Each side's frame writes every pose again: the transforms are moved
    // away first.
    bool Agrees(bool onTheDirector)
    {
        for (std::vector<Rig>* rigs : {&controlled, &built})
            for (const Rig& rig : *rigs)
            {
                rig.a->SetLocalPosition(Vector3f(-100.0f, 0.0f, 0.0f));
                rig.b->SetLocalPosition(Vector3f(-100.0f, 0.0f, 0.0f));
            }
        if (onTheDirector)
        {
            PlayOnly(true);
            DirectorControllerFrame();
            PlayOnly(false);
            DirectorHandFrame();
        }
        else
        {
            ControllerFrame();
            HandFrame();
        }
        for (uint32_t i = 0; i < kAnimators; ++i)
        {
            const float ax = controlled[i].a->GetLocalPosition().x, bx = built[i].a->GetLocalPosition().x;
            const float ay = controlled[i].b->GetLocalPosition().x, by = built[i].b->GetLocalPosition().x;
            if (std::fabs(ax - bx) > 1e-3f || std::fabs(ay - by) > 1e-3f || bx == -100.0f || by == -100.0f)
            {
                std::fprintf(stderr, "animator %u: A %g against %g, B %g against %g\n", i, ax, bx, ay, by);
                return false;
            }
        }
        return true;
    }

    // The controllers' fade stands 0.125 s in: it began advancing on the
    // frame after the trigger.
    static constexpr float kElapsed = 0.125f;

    std::vector<AnimationClip*> clips;
    RuntimeAnimatorController* controller = nullptr;
    std::vector<Rig> controlled;
    std::vector<Rig> built;
    dynamic_array<PlayableOutput*> controllerOutputs{kMemDynamicArray};
    dynamic_array<PlayableOutput*> handOutputs{kMemDynamicArray};
    std::vector<PlayableGraph*> handGraphs;
    std::vector<AnimationLayerMixerPlayable*> layerMixers;
    std::vector<AnimationMixerPlayable*> mixers;
    std::vector<float> blendValues = std::vector<float>(kAnimators, kBlendValue);
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// The scene's frame on 4 workers, its side's graphs playing.
template <void (Scene::*Frame)(), bool Controllers> void RunFrames(benchmark::State& state)
{
    CreateJobQueue("Corva Job System", "Worker Thread", 4);
    Scene& scene = TheScene();
    scene.PlayOnly(Controllers);
    for (auto _ : state)
        (scene.*Frame)();
    DestroyJobQueue();
}

void BM_ControllerFrame(benchmark::State& state)
{
    RunFrames<&Scene::DirectorControllerFrame, true>(state);
}
BENCHMARK(BM_ControllerFrame)->UseRealTime();

void BM_HandBuiltFrame(benchmark::State& state)
{
    RunFrames<&Scene::DirectorHandFrame, false>(state);
}
BENCHMARK(BM_HandBuiltFrame)->UseRealTime();

void BM_ControllerFramePreparedOnMain(benchmark::State& state)
{
    RunFrames<&Scene::ControllerFrame, true>(state);
}
BENCHMARK(BM_ControllerFramePreparedOnMain)->UseRealTime();

void BM_HandBuiltFramePreparedOnMain(benchmark::State& state)
{
    RunFrames<&Scene::HandFrame, false>(state);
}
BENCHMARK(BM_HandBuiltFramePreparedOnMain)->UseRealTime();

// The heap allocations of a frame in the steady state: the fewest of five
// after a first one. The workers set up their own allocators when their
// threads start, which on a loaded machine may fall in any early frame; an
// allocation the frame itself makes shows in all five.
template <void (Scene::*Frame)()> size_t FrameAllocations(Scene& scene)
{
    (scene.*Frame)();
    size_t fewest = ~size_t(0);
    for (int i = 0; i < 5; ++i)
    {
        const size_t before = bench::HeapAllocationCount();
        (scene.*Frame)();
        fewest = std::min(fewest, bench::HeapAllocationCount() - before);
    }
    return fewest;
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    for (bool onTheDirector : {false, true})
        if (!TheScene().Agrees(onTheDirector))
        {
            std::fprintf(stderr, "the hand-built graphs do not match the controllers\n");
            return 1;
        }
    {
        CreateJobQueue("Corva Job System", "Worker Thread", 4);
        Scene& scene = TheScene();
        scene.PlayOnly(true);
        const size_t allocations = FrameAllocations<&Scene::DirectorControllerFrame>(scene);
        const size_t onMain = FrameAllocations<&Scene::ControllerFrame>(scene);
        scene.PlayOnly(false);
        const size_t handAllocations = FrameAllocations<&Scene::DirectorHandFrame>(scene);
        const size_t handOnMain = FrameAllocations<&Scene::HandFrame>(scene);
        DestroyJobQueue();
        std::printf("Heap allocations in one frame: controllers %zu, by hand %zu; prepared on the main thread %zu, "
                    "%zu (target: no more than by hand)\n",
                    allocations, handAllocations, onMain, handOnMain);
    }
    bench::RatioReporter reporter(
        [](const bench::RunTimes& times)
        {
            std::printf("\nControllers / the same nodes weighted by hand:\n");
            bench::PrintRatio(times, "100 animators, a 1-D blend layer and a layer mid-fade, 4 workers (<= 1.3)",
                              "BM_ControllerFrame/real_time", "BM_HandBuiltFrame/real_time");
            bench::PrintRatio(times, "the same, each graph prepared on the main thread",
                              "BM_ControllerFramePreparedOnMain/real_time",
                              "BM_HandBuiltFramePreparedOnMain/real_time");
        });
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    // The sides stopped and played again between the runs: the controllers
    // still stand where they stood.
    if (!TheScene().Agrees(true))
    {
        std::fprintf(stderr, "the controllers moved while their graphs stopped and played again\n");
        return 1;
    }
    return result;
}
