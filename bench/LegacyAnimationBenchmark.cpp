// Legacy animation's frame: 100 components of 30 transforms each, every
// transform with looping position, rotation and scale curves and the root's
// script with four float-field curves, advanced by one pass over
// the update list per frame. Beside it a hand-written loop evaluates the same
// curves at the same wrapped times into the same transforms and fields, with
// one change notice per root. A second pair cross-fades two states against a
// hand-written sign-aligned blend of the two curves. The ratios are printed
// after the run (targets 1.25 and 1.5), then the allocations of 600 frames
// after warm-up (target 0).
#include "bench/BenchmarkSupport.h"
#include "bench/HeapAllocationCount.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Each rig's 30 transforms include the root, so BuildScene makes 29 bones. A frame covers 3,000
// transforms, 9,000 transform curves and 400 script fields per playing clip.
constexpr int kComponents = 100;
constexpr int kTransforms = 30;
constexpr double kFrame = 1.0 / 60.0;
// Used both to start scripting and in MonoManager's assembly list, so the two stay in agreement.
constexpr const char* kBenchImageName = "LegacyAnimationScripts.dll";
const char* const kScriptFields[] = {"red", "green", "blue", "alpha"};

// The root's script; its four fields are what the clips animate.
class RigScript : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(RigScript, CorvaEngine::MonoBehaviour)

public:
    float red;
    float green;
    float blue;
    float alpha;
};
// Must keep the order of kScriptFields: MakeClip pushes one float curve per name in that order,
// and HandWrittenFrame writes curve n into member n.
constexpr float RigScript::*kFieldMembers[] = {&RigScript::red, &RigScript::green, &RigScript::blue, &RigScript::alpha};

void RegisterBenchImage(Nakri::ImageBuilder& image)
{
    image.Class<RigScript>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field(kScriptFields[0], &RigScript::red)
        .Field(kScriptFields[1], &RigScript::green)
        .Field(kScriptFields[2], &RigScript::blue)
        .Field(kScriptFields[3], &RigScript::alpha);
}

using Key3 = KeyframeTpl<Vector3f>;
using KeyQ = KeyframeTpl<Quaternionf>;

// Non-owning pointers into one rig. transforms[0] is the root and transforms[n] is the bone named
// by PathOf(n), the same order in which MakeClip pushes its curves. script is the instance behind
// behaviour.
struct Rig
{
    GameObject* root;
    Animation* animation;
    MonoBehaviour* behaviour;
    RigScript* script;
    std::vector<Transform*> transforms;
};

struct Scene
{
    std::vector<AnimationClip*> clips;
    std::vector<Rig> rigs;
    double now = 0.0;
};

// Supplies both the curve paths and the bones' object names, which is how a curve finds its
// transform. Child 0, the root, has the empty path; child 3 is "Bone3".
std::string PathOf(int child)
{
    return child == 0 ? std::string() : "Bone" + std::to_string(child);
}

// Looping curves per transform; the phase makes the two clips differ.
// Script curves name the script by its instance ID: one clip per rig's
// script would not share bindings, so every rig runs the one script asset.
AnimationClip* MakeClip(const char* name, float phase, int32_t scriptInstanceID)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(name);
    clip->m_Legacy = true;
    clip->m_WrapMode = AnimationClip::kWrapLoop;
    for (int child = 0; child < kTransforms; ++child)
    {
        const float f = phase + 0.1f * float(child);
        const std::string path = PathOf(child);
        Vector3Curve position;
        position.path = path.c_str();
        // The first and last keys are equal, so the position loops without a jump: x goes from f
        // to f + 1 and back within one second.
        const Key3 positions[] = {Key3(0.0f, Vector3f(f, 0, 0)), Key3(0.5f, Vector3f(f + 1, 1, 0)),
                                  Key3(1.0f, Vector3f(f, 0, 0))};
        position.curve.AssignKeys(std::begin(positions), std::end(positions));
        clip->m_PositionCurves.push_back(position);
        // Copied to take over the path; the keys are then replaced by the scale's own.
        Vector3Curve scale = position;
        const Key3 scales[] = {Key3(0.0f, Vector3f(1, 1, 1)), Key3(1.0f, Vector3f(1 + f, 1, 1))};
        scale.curve.AssignKeys(std::begin(scales), std::end(scales));
        clip->m_ScaleCurves.push_back(scale);
        QuaternionCurve rotation;
        rotation.path = path.c_str();
        // The middle key is a turn of 2f radians about Y, between two identity keys, so every
        // transform with a nonzero f swings by its own angle and returns.
        const KeyQ rotations[] = {KeyQ(0.0f, Quaternionf(0, 0, 0, 1)),
                                  KeyQ(0.5f, Normalize(Quaternionf(0, std::sin(f), 0, std::cos(f)))),
                                  KeyQ(1.0f, Quaternionf(0, 0, 0, 1))};
        rotation.curve.AssignKeys(std::begin(rotations), std::end(rotations));
        clip->m_RotationCurves.push_back(rotation);
    }
    for (const char* field : kScriptFields)
    {
        FloatCurve curve;
        curve.attribute = field;
        curve.classID = &TypeRecords::MonoBehaviour;
        curve.script.SetInstanceID(scriptInstanceID);
        // Sway's fields run from 0 to 1 and Bob's from 0.3 to 0.7, so an equal mix at time 0 gives
        // 0.15.
        const KeyframeFloat keys[] = {KeyframeFloat(0.0f, phase), KeyframeFloat(1.0f, 1.0f - phase)};
        curve.curve.AssignKeys(std::begin(keys), std::end(keys));
        clip->m_FloatCurves.push_back(curve);
    }
    for (auto* list : {&clip->m_PositionCurves, &clip->m_ScaleCurves})
        for (Vector3Curve& curve : *list)
        {
            curve.curve.SetPreInfinity(AnimationClip::kWrapLoop);
            curve.curve.SetPostInfinity(AnimationClip::kWrapLoop);
        }
    // Comes last, once the curves, wrap modes and legacy flag are in place, because they are
    // written straight into the members.
    clip->AfterLoad(0);
    return clip;
}

// Holds one scene at a time. BuildScene appends to rigs without clearing them, so each build must
// be paired with DestroyScene before the next.
Scene g_Scene;

ScriptingClassPtr RigScriptClass()
{
    return reinterpret_cast<ScriptingClassPtr>(&RigScript::s_Class);
}

MonoBehaviour* AddRigScript(GameObject& root)
{
    core::string error;
    Corva::Component* added = AddComponent(root, &TypeRecords::MonoBehaviour, RigScriptClass(), &error);
    if (added == nullptr)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return static_cast<MonoBehaviour*>(added);
}

// Works in two passes because the clips need the script's instance ID, which exists only after a
// script has been added to a root. The first pass makes the roots and scripts, then the two clips
// are made, and the second pass adds bones and Animation components.
void BuildScene(bool crossFade)
{
    std::vector<GameObject*> roots;
    std::vector<MonoBehaviour*> behaviours;
    for (int i = 0; i < kComponents; ++i)
    {
        roots.push_back(CreateGameObject(("Rig" + std::to_string(i)).c_str(), "Transform", nullptr));
        roots.back()->SetActive(true);
        behaviours.push_back(AddRigScript(*roots.back()));
        // Both clips carry only the first rig's script ID in their float curves, so a rig with
        // another ID would not match them.
        if (behaviours.back()->GetScriptInstanceID() != behaviours[0]->GetScriptInstanceID())
        {
            std::fprintf(stderr, "the rigs' scripts differ\n");
            std::exit(1);
        }
    }
    const int32_t script = behaviours[0]->GetScriptInstanceID();
    g_Scene.clips = {MakeClip("Sway", 0.0f, script), MakeClip("Bob", 0.3f, script)};
    for (int i = 0; i < kComponents; ++i)
    {
        Rig rig;
        rig.root = roots[size_t(i)];
        rig.behaviour = behaviours[size_t(i)];
        rig.script = static_cast<RigScript*>(rig.behaviour->GetInstance());
        rig.transforms.push_back(rig.root->GetTransformPtr());
        for (int child = 1; child < kTransforms; ++child)
        {
            GameObject* bone = CreateGameObject(PathOf(child).c_str(), "Transform", nullptr);
            // Bones hang directly under the root, which is why a path is a bare name with no
            // parent part.
            bone->GetTransformPtr()->SetParent(rig.root->GetTransformPtr(), false);
            rig.transforms.push_back(bone->GetTransformPtr());
        }
        rig.animation = static_cast<Animation*>(AddComponent(*rig.root, &TypeRecords::Animation));
        for (AnimationClip* clip : g_Scene.clips)
            rig.animation->m_Animations.push_back(PPtr<AnimationClip>(clip));
        // Play looks the state up by name, so the clips have to be in m_Animations first.
        rig.animation->Play(core::string("Sway"), Animation::kPlayStopSameLayer);
        if (crossFade)
        {
            // The cross-fade is set up as two enabled states with fixed weights of 0.5 rather than
            // as a timed fade. It therefore never finishes, and each frame does the same blend as
            // the 0.5 factors in HandWrittenFrame.
            AnimationState& bob = *rig.animation->GetState(core::string("Bob"));
            bob.SetEnabled(true);
            rig.animation->GetState(core::string("Sway"))->weight = 0.5f;
            bob.weight = 0.5f;
        }
        rig.animation->AddToManager();
        g_Scene.rigs.push_back(rig);
    }
    g_Scene.now = 0.0;
}

// The rigs go before the clips their Animation components refer to. Assigning a fresh Scene then
// drops the stale pointers and sets the time back to 0.
void DestroyScene()
{
    for (Rig& rig : g_Scene.rigs)
        DestroyObjectChecked(rig.root);
    for (AnimationClip* clip : g_Scene.clips)
        DestroySingleObject(clip);
    g_Scene = Scene();
}

void LegacyFrame()
{
    g_Scene.now += kFrame;
    UpdateAnimationList(g_Scene.now);
}

float Wrapped(double t)
{
    // Subtracts in double before narrowing, so the fraction keeps its precision as time grows.
    // 2.75 gives 0.75.
    return float(t - std::floor(t));
}

Quaternionf Aligned(const Quaternionf& q, const Quaternionf& to)
{
    // q and -q are the same rotation, but averaging opposite signs cancels them: half of (0, 0, 0,
    // 1) plus half of (0, 0, 0, -1) is zero and can't be normalized. Flipping q when the dot
    // product is negative keeps the sum away from that.
    return Dot(q, to) < 0.0f ? Quaternionf(-q.x, -q.y, -q.z, -q.w) : q;
}

// The same curves at the same wrapped times, blended by hand when two play.
void HandWrittenFrame(bool crossFade)
{
    g_Scene.now += kFrame;
    const float t = Wrapped(g_Scene.now);
    // Index 0 is Sway and index 1 is Bob, as BuildScene lists them. The curve lists are indexed by
    // child, relying on MakeClip pushing one curve of each kind per child in order.
    const AnimationClip& a = *g_Scene.clips[0];
    const AnimationClip& b = *g_Scene.clips[1];
    for (Rig& rig : g_Scene.rigs)
    {
        for (int child = 0; child < kTransforms; ++child)
        {
            Transform& transform = *rig.transforms[size_t(child)];
            Vector3f position = a.m_PositionCurves[size_t(child)].curve.EvaluateClamped(t);
            Vector3f scale = a.m_ScaleCurves[size_t(child)].curve.EvaluateClamped(t);
            Quaternionf rotation = a.m_RotationCurves[size_t(child)].curve.EvaluateClamped(t);
            if (crossFade)
            {
                position = position * 0.5f + b.m_PositionCurves[size_t(child)].curve.EvaluateClamped(t) * 0.5f;
                scale = scale * 0.5f + b.m_ScaleCurves[size_t(child)].curve.EvaluateClamped(t) * 0.5f;
                const Quaternionf other = Aligned(b.m_RotationCurves[size_t(child)].curve.EvaluateClamped(t), rotation);
                // The average of two different unit quaternions is shorter than one, so it is
                // normalized before it reaches the transform.
                rotation = Normalize(rotation * 0.5f + other * 0.5f);
            }
            transform.SetLocalPosition(position);
            transform.SetLocalRotation(rotation);
            transform.SetLocalScale(scale);
        }
        // The fields in place, as the binding writes them, and the script told.
        for (size_t field = 0; field < 4; ++field)
        {
            float value = a.m_FloatCurves[field].curve.Evaluate(t);
            if (crossFade)
                value = 0.5f * value + 0.5f * b.m_FloatCurves[field].curve.Evaluate(t);
            rig.script->*kFieldMembers[field] = value;
        }
        rig.behaviour->AfterLoad(16);
        rig.root->GetTransformPtr()->NotifyChanged(1 | 2 | 8);
    }
}

// Index 0 is the single state and index 1 the cross-fade. The largest size_t value stays in place,
// and gets printed, when that benchmark was filtered out or stopped early.
size_t g_SteadyAllocations[2] = {size_t(-1), size_t(-1)};

template <bool kCrossFade> void BM_LegacyUpdate(benchmark::State& state)
{
    BuildScene(kCrossFade);
    // Sixty frames are one second, a full loop of both clips, so work done only on first use or on
    // the first wrap falls before the counting.
    for (int i = 0; i < 60; ++i)
        LegacyFrame();
    // Three curves per transform and the four script fields, all bound.
    const size_t bound = g_Scene.rigs[0].animation->GetBoundProperties().size();
    // The expected count is 30 * 3 + 4 = 94. With fewer bound, the engine would be timed doing
    // less work than the hand-written loop, so the run ends with an error instead.
    if (bound != size_t(kTransforms * 3 + 4))
    {
        state.SkipWithError(("bound properties: " + std::to_string(bound)).c_str());
        // Needed on this early exit too, or the next BuildScene would add its rigs to these.
        DestroyScene();
        return;
    }
    const size_t before = bench::HeapAllocationCount();
    // Ten seconds of animation, counted outside the timed loop so that the frame count is fixed at
    // 600 however many iterations the library picks.
    for (int i = 0; i < 600; ++i)
        LegacyFrame();
    g_SteadyAllocations[kCrossFade ? 1 : 0] = bench::HeapAllocationCount() - before;
    for (auto _ : state)
        LegacyFrame();
    DestroyScene();
}
// The explicit names replace the default ones, which would contain the template argument;
// PrintRatios looks the results up by these strings.
BENCHMARK_TEMPLATE(BM_LegacyUpdate, false)->Name("BM_LegacyUpdate")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_LegacyUpdate, true)->Name("BM_LegacyCrossFade")->Unit(benchmark::kMicrosecond);

template <bool kCrossFade> void BM_HandWritten(benchmark::State& state)
{
    // Builds the same scene as BM_LegacyUpdate, Animation components included, but never calls
    // UpdateAnimationList, so only the hand loop's work is timed.
    BuildScene(kCrossFade);
    for (auto _ : state)
        HandWrittenFrame(kCrossFade);
    DestroyScene();
}
BENCHMARK_TEMPLATE(BM_HandWritten, false)->Name("BM_HandWrittenUpdate")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_HandWritten, true)->Name("BM_HandWrittenCrossFade")->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nLegacy animation / hand-written loop:\n");
    bench::PrintRatio(times, "100 x 30 transforms, one state (1.25)", "BM_LegacyUpdate", "BM_HandWrittenUpdate");
    bench::PrintRatio(times, "the same cross-fading two states (1.5)", "BM_LegacyCrossFade", "BM_HandWrittenCrossFade");
    std::printf("allocations over 600 steady frames: %zu (one state), %zu (cross-fade)\n", g_SteadyAllocations[0],
                g_SteadyAllocations[1]);
}
} // namespace

// constinit makes the compiler reject any initializer that needs run-time code, so the class
// description is ready before main and before any dynamic initialization that might use it.
constinit Nakri::ClassInfo RigScript::s_Class{Nakri::DescribeClass<RigScript>("Bench", "RigScript")};

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return 1;
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    // Both names must be in the list before AfterLoad is called below. The engine image goes
    // first, as RigScript derives from its MonoBehaviour.
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kBenchImageName));
    mono->AfterLoad(0);
    StartAnimationModule();
    bench::RatioReporter reporter(PrintRatios);
    // The result is kept so the animation module can be shut down before returning. By then each
    // benchmark has destroyed its own scene.
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    ShutdownAnimationModule();
    return result;
}
