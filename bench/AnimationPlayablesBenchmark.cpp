// Both passes of an animation mixer of eight clip inputs over 120 bound
// values (40 positions, 40 rotations, 40 floats) beside a hand-written
// weighted sum with sign alignment and default fill over the same sampled
// curves; and a three-layer mixer (a base, a masked override at 0.5 and an
// additive layer at 0.5) beside hand-written layer blends. The heap
// allocations of one frame of each graph are counted over the whole
// process heap, the engine's own included (the job-temporary allocator's
// blocks are reserved up front and never reach it).
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationMixerPlayable.h"
#include "Runtime/Animation/Kinova/AnimationSetBindings.h"
#include "Runtime/Animation/Kinova/ClipSampling.h"
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/PlayableConnections.h"
#include "bench/BenchmarkSupport.h"
#include "bench/HeapAllocationCount.h"
#include "tools/DataBuilder/MuscleClipBuilder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using namespace kinova;

constexpr uint32_t kValuesPerKind = 40;
// A position takes three curves, a rotation four and a float one, so 40 of each kind make 40 * 8 =
// 320 curves per clip.
constexpr uint32_t kCurves = kValuesPerKind * (3 + 4 + 1);
constexpr uint32_t kMixerInputs = 8;
// Lies between the clips' two frames, at 0 s and 1 s, so that sampling has to interpolate.
constexpr float kTime = 0.375f;

uint32_t PathOf(uint32_t i)
{
    // The multiplier is odd, so distinct indices give distinct 32-bit results even after the
    // product wraps, and i + 1 keeps index 0 from giving 0.
    return 0x9E3779B9u * (i + 1);
}

// A clip of one second, every curve dense and linear; the rotations turn
// about y, those of odd clips on the other hemisphere.
AnimationClip* MakeBenchClip(uint32_t c)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
    // The constant is placed in the clip's own allocator, the same one that BuildMuscleClip fills
    // it from below, so that all of its arrays live where the constant does.
    void* memory = clip->GetClipAllocator().Allocate(sizeof(ClipMuscleConstant), 16);
    ClipMuscleConstant* constant = new (memory) ClipMuscleConstant();
    clip->SetMuscleClip(constant, sizeof(ClipMuscleConstant));
    MuscleClipDescription description;
    description.denseCurveCount = kCurves;
    description.sampleRate = 1.0f;
    // The first and last frame, one entry per curve. Entries are appended in the same order as the
    // bindings, and that order is what ties a binding to its curves: a position covers the next
    // three entries, a rotation four, a float one.
    std::vector<float> start, stop;
    dynamic_array<GenericBinding>& bindings = clip->GetBindingConstant().genericBindings;
    // q and -q are the same rotation. Negating the odd clips makes their dot product with the even
    // ones negative, so both mixers have to do the sign alignment instead of passing over it.
    const float sign = c % 2 == 0 ? 1.0f : -1.0f;
    // Positions and rotations alternate, so path i starts at curve 7 * i: for i = 2 the position
    // is curves 14 to 16 and the rotation 17 to 20. The floats follow from curve 280.
    for (uint32_t i = 0; i < kValuesPerKind; ++i)
    {
        GenericBinding position;
        position.path = PathOf(i);
        position.attribute = kBindPosition;
        position.typeID = TypeRecords::Transform.persistentTypeID;
        bindings.push_back(position);
        for (uint32_t k = 0; k < 3; ++k)
        {
            start.push_back(float(c + k));
            stop.push_back(float(c + k + i));
        }
        GenericBinding rotation = position;
        rotation.attribute = kBindQuaternion;
        bindings.push_back(rotation);
        const float a0 = 0.05f * float(c + i), a1 = a0 + 0.3f;
        for (float a : {a0, a1})
        {
            // a1 is a0 + 0.3, so the two never compare equal and the test picks the right frame.
            std::vector<float>& row = a == a0 ? start : stop;
            row.insert(row.end(), {0.0f, sign * std::sin(a), 0.0f, sign * std::cos(a)});
        }
    }
    for (uint32_t i = 0; i < kValuesPerKind; ++i)
    {
        GenericBinding value;
        value.attribute = 0x85EBCA6Bu * (i + 1);
        // A type other than Transform sets these bindings apart from the positions and rotations
        // above; their path stays at its default and the attribute alone tells them apart.
        value.typeID = TypeRecords::AnimationClip.persistentTypeID;
        bindings.push_back(value);
        start.push_back(float(i));
        stop.push_back(float(2 * i + c));
    }
    // The samples are stored frame after frame: 320 values of the first, then 320 of the last, 640
    // in all.
    description.denseSamples = start;
    description.denseSamples.insert(description.denseSamples.end(), stop.begin(), stop.end());
    // Each curve's start and stop. HandLayers takes the start as the reference pose of the
    // additive layer, so these must match the first frame.
    for (uint32_t i = 0; i < kCurves; ++i)
        description.deltas.push_back(ValueDelta{start[i], stop[i]});
    if (!BuildMuscleClip(*constant, description, clip->GetClipAllocator()))
        std::abort();
    return clip;
}

// Scratch storage for sampling one clip by hand. Scene allocates it once per clip and SampleFor
// reuses it, so the hand-written loops create no storage of their own in a frame.
struct Sampled
{
    ClipMemory* memory = nullptr;
    ClipOutput* output = nullptr;
};

// Everything both sides of the comparison work on: the clips, their bindings, the two playable
// graphs and the hand-written code's arrays. Both mixers write to the one output and both hand
// loops to the one handValues, so a result holds only until the next evaluation on the same side.
class Scene
{
public:
    Scene() : m_Allocator(kMemAnimation)
    {
        CreateDirectorRuntime();
        graph = CreatePlayableGraph(*GetDirectorRuntime());
        for (uint32_t c = 0; c < kMixerInputs; ++c)
            clips.push_back(MakeBenchClip(c));
        // One binding set over all eight clips gives them a common value layout. Its per-clip
        // curve maps are what the hand-written loops use to find a value's curves.
        set = CreateAnimationSetBindings(clips.data(), clips.size(), m_Allocator);
        constant.valueConstant = set->animationSet->valueArrayConstant;
        defaults = CreateValueArray(constant.valueConstant, m_Allocator);
        // The input weights fall short of 1, so the defaults enter the result. Setting the floats
        // to 1 makes that share visible to MixesAgree.
        for (uint32_t i = 0; i < defaults->m_FloatCount; ++i)
            defaults->m_FloatValues.Get()[i] = 1.0f;
        constant.defaultValues = defaults;
        constant.bindings = set;
        output = CreateAnimationEvaluationOutput(constant.valueConstant, false, false, false, m_Allocator);
        input.evaluateValues = true;
        handValues = CreateValueArray(constant.valueConstant, m_Allocator);
        for (AnimationClip* clip : clips)
        {
            const Clip& data = *clip->GetMuscleClip()->m_Clip.Get();
            sampled.push_back(Sampled{CreateClipMemory(data, ClipCurveCount(data), m_Allocator),
                                      CreateClipOutput(data, m_Allocator)});
        }

        mixer = CreateAnimationMixerPlayable(*graph, 0);
        for (uint32_t c = 0; c < kMixerInputs; ++c)
        {
            AnimationClipPlayable* node = CreateAnimationClipPlayable(*graph, clips[c]);
            node->SetTime(kTime);
            Connect(node, mixer, -1, -1);
            // The weight goes to input c, so the clips must be connected in order: HandMix pairs
            // weights[c] with clip c.
            mixer->SetInputWeight(int32_t(c), weights[c]);
        }
        // Rebinding and then preparing come after the inputs are connected and before the first
        // Evaluate; the layer mixer below follows the same order.
        RebindAnimationSubgraph(*mixer, constant);
        mixer->PrepareEvaluation(constant, nullptr);

        layers = CreateAnimationLayerMixerPlayable(*graph);
        for (uint32_t l = 0; l < 3; ++l)
        {
            // The layer mixer gets clip nodes of its own, over the first three clips, so the two
            // graphs share clips but no nodes.
            AnimationClipPlayable* node = CreateAnimationClipPlayable(*graph, clips[l]);
            node->SetTime(kTime);
            Connect(node, layers, -1, -1);
            layers->SetInputWeight(int32_t(l), l == 0 ? 1.0f : 0.5f);
        }
        std::vector<SkeletonMaskElement> elements;
        // Every second path is in the mask: 0, 2 and so on to 38, 20 elements in all.
        for (uint32_t i = 0; i < kValuesPerKind; i += 2)
            elements.push_back(SkeletonMaskElement{PathOf(i), 1.0f});
        mask = CreateSkeletonMask(uint32_t(elements.size()), elements.data(), m_Allocator);
        layers->SetLayerMask(1, FullHumanPoseMask(), mask);
        layers->SetLayerAdditive(2, true);
        RebindAnimationSubgraph(*layers, constant);
        layers->PrepareEvaluation(constant, nullptr);
        // The same mask for HandLayers, which looks it up by value index. It therefore relies on
        // value i belonging to PathOf(i), the order in which the clips bind them.
        allowed = std::vector<bool>(kValuesPerKind);
        for (uint32_t i = 0; i < kValuesPerKind; ++i)
            allowed[i] = i % 2 == 0;
    }

    // As the animator runs a graph without root motion or parameter
    // curves: the root-motion pass (which samples the clips) evaluates no
    // values, the animation pass all of them.
    void Evaluate(AnimationPlayable& root)
    {
        AnimationOutputRef ref{output, false};
        root.ProcessRootMotion(constant, rootMotionInput, ref);
        root.ProcessAnimation(constant, input, ref);
    }

    memory::KinovaAllocator m_Allocator;
    PlayableGraph* graph = nullptr;
    std::vector<AnimationClip*> clips;
    AnimationSetBindings* set = nullptr;
    AnimationEvaluationConstant constant;
    AnimationEvaluationInput rootMotionInput;
    AnimationEvaluationInput input;
    ValueArray* defaults = nullptr;
    AnimationEvaluationOutput* output = nullptr;
    AnimationMixerPlayable* mixer = nullptr;
    AnimationLayerMixerPlayable* layers = nullptr;
    SkeletonMask* mask = nullptr;
    std::vector<bool> allowed;
    ValueArray* handValues = nullptr;
    std::vector<Sampled> sampled;
    // These add up to 0.9, which leaves 0.1 for the default values.
    const float weights[kMixerInputs] = {0.2f, 0.1f, 0.15f, 0.05f, 0.1f, 0.1f, 0.1f, 0.1f};
};

// The scene is built on the first call. main makes that call before any benchmark runs, so the
// construction is never timed.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// The clip's sample at the scene's time.
const float* SampleFor(Scene& scene, uint32_t c)
{
    // Samples clip c afresh on each call. The returned pointer leads into that clip's own output,
    // so it stays good while other clips are sampled but is overwritten by the next sample of the
    // same one.
    const ClipMuscleConstant& constant = *scene.clips[c]->GetMuscleClip();
    float normalized = 0.0f, cycles = 0.0f;
    // normalized and cycles are only there to receive results; the sampling needs just the
    // returned time.
    const float time = ComputeClipTime(constant.m_LoopTime, normalized, cycles, false, kTime, constant.m_StartTime,
                                       constant.m_StopTime, constant.m_CycleOffset, 1.0f);
    SampleClip(*constant.m_Clip.Get(), time, *scene.sampled[c].memory, *scene.sampled[c].output);
    return scene.sampled[c].output->m_Values.Get();
}

math::float4 CurveQuaternion(const float* curves, int32_t first)
{
    // The curves are interpolated one by one, and a blend of two unit quaternions is shorter than
    // unit length, hence the normalization. first is the x curve, with y, z and w right after it.
    return math::normalize(math::float4(curves[first], curves[first + 1], curves[first + 2], curves[first + 3]));
}

// Weighted sums with sign alignment, then the defaults for what weight is
// missing.
void HandMix(Scene& scene)
{
    // The sums are built up in place, so last frame's values must be cleared first. Clips are
    // taken one at a time, and the defaults can only be added at the end, when the total weight is
    // known.
    ValueArray& out = *scene.handValues;
    math::float4* positions = out.m_PositionValues.Get();
    math::float4* rotations = out.m_QuaternionValues.Get();
    float* floats = out.m_FloatValues.Get();
    for (uint32_t i = 0; i < out.m_PositionCount; ++i)
        positions[i] = math::float4();
    for (uint32_t i = 0; i < out.m_QuaternionCount; ++i)
        rotations[i] = math::float4();
    for (uint32_t i = 0; i < out.m_FloatCount; ++i)
        floats[i] = 0.0f;
    float sum = 0.0f;
    for (uint32_t c = 0; c < kMixerInputs; ++c)
    {
        const float* curves = SampleFor(scene, c);
        const ClipCurveMap& map = scene.set->animationSet->clips[c];
        const float w = scene.weights[c];
        for (uint32_t i = 0; i < out.m_PositionCount; ++i)
        {
            // k is the first of three neighbouring curves. Every clip binds every value here, so
            // the index is used without a test for a missing curve.
            const int32_t k = map.positionIndices[i];
            positions[i] += math::float4(curves[k], curves[k + 1], curves[k + 2], 0.0f) * w;
        }
        for (uint32_t i = 0; i < out.m_QuaternionCount; ++i)
        {
            const math::float4 q = CurveQuaternion(curves, map.quaternionIndices[i]);
            // For the first clip the sum is still zero, so the dot product is 0 and q is taken as
            // it is; later clips are flipped towards the sum. Without the flip, opposite signs
            // would cancel: equal rotations at weights 0.2 and 0.1 would leave a length of 0.1
            // instead of 0.3.
            rotations[i] += (math::dot4(rotations[i], q) < 0.0f ? -q : q) * w;
        }
        for (uint32_t i = 0; i < out.m_FloatCount; ++i)
            floats[i] += curves[map.floatIndices[i]] * w;
        sum += w;
    }
    const ValueArray& defaults = *scene.defaults;
    // About 0.1 with the scene's weights. A float that is 2 in every clip ends as 2 * 0.9 + 1 *
    // 0.1 = 1.9.
    const float rest = 1.0f - sum;
    for (uint32_t i = 0; i < out.m_PositionCount; ++i)
        positions[i] += defaults.m_PositionValues.Get()[i] * rest;
    for (uint32_t i = 0; i < out.m_QuaternionCount; ++i)
    {
        const math::float4 d = defaults.m_QuaternionValues.Get()[i];
        // The default is aligned with the sum like any other input. Normalizing once here is
        // enough, since only the direction of the sum matters until then.
        rotations[i] = math::normalize(rotations[i] + (math::dot4(rotations[i], d) < 0.0f ? -d : d) * rest);
    }
    for (uint32_t i = 0; i < out.m_FloatCount; ++i)
        floats[i] += defaults.m_FloatValues.Get()[i] * rest;
}

// A base layer, a masked override at w and an additive layer at w over the
// additive clip's first frame.
void HandLayers(Scene& scene)
{
    ValueArray& out = *scene.handValues;
    math::float4* positions = out.m_PositionValues.Get();
    math::float4* rotations = out.m_QuaternionValues.Get();
    float* floats = out.m_FloatValues.Get();
    // Must equal the weight Scene gives layers 1 and 2, or the two sides blend different things.
    const float w = 0.5f;
    // Layers run in order because each works on what the one before left. Layer 0 overwrites every
    // value, so nothing has to be cleared first.
    for (uint32_t l = 0; l < 3; ++l)
    {
        const float* curves = SampleFor(scene, l);
        const ClipCurveMap& map = scene.set->animationSet->clips[l];
        // Indexed by curve, just like the samples, so one k serves both.
        const ValueDelta* deltas = scene.clips[l]->GetMuscleClip()->m_ValueArrayDelta.begin();
        for (uint32_t i = 0; i < out.m_PositionCount; ++i)
        {
            const int32_t k = map.positionIndices[i];
            const math::float4 p(curves[k], curves[k + 1], curves[k + 2], 0.0f);
            if (l == 0)
                positions[i] = p;
            else if (l == 1 && scene.allowed[i])
                positions[i] = positions[i] * (1.0f - w) + p * w;
            else if (l == 2)
                positions[i] +=
                    (p - math::float4(deltas[k].m_Start, deltas[k + 1].m_Start, deltas[k + 2].m_Start, 0.0f)) * w;
        }
        for (uint32_t i = 0; i < out.m_QuaternionCount; ++i)
        {
            const int32_t k = map.quaternionIndices[i];
            const math::float4 q = CurveQuaternion(curves, k);
            if (l == 0)
                rotations[i] = q;
            else if (l == 1 && scene.allowed[i])
                rotations[i] = math::normalize(rotations[i] * (1.0f - w) +
                                               (math::dot4(rotations[i], q) < 0.0f ? -q : q) * w);
            else if (l == 2)
            {
                // The first frame's rotation. conj(reference) * q is the turn from it to q, which
                // is scaled by the weight and applied on the right of the rotation so far.
                const math::float4 reference = math::normalize(math::float4(
                    deltas[k].m_Start, deltas[k + 1].m_Start, deltas[k + 2].m_Start, deltas[k + 3].m_Start));
                const math::float4 delta = math::normalize(math::qmul(math::conj(reference), q));
                rotations[i] = math::normalize(math::qmul(rotations[i], math::weighted(delta, w)));
            }
        }
        for (uint32_t i = 0; i < out.m_FloatCount; ++i)
        {
            const int32_t k = map.floatIndices[i];
            if (l == 0)
                floats[i] = curves[k];
            else if (l == 1)
                floats[i] = floats[i] * (1.0f - w) + curves[k] * w;
            else
                floats[i] += (curves[k] - deltas[k].m_Start) * w;
        }
    }
}

// An iteration is a whole frame with both passes, clip sampling included. HandMix samples the same
// eight clips itself, so the ratio compares equal work.
void BM_MixerOfEightClips(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        scene.Evaluate(*scene.mixer);
        benchmark::DoNotOptimize(scene.output->m_Values);
    }
}
BENCHMARK(BM_MixerOfEightClips);

void BM_HandWrittenMix(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        HandMix(scene);
        benchmark::DoNotOptimize(scene.handValues);
    }
}
BENCHMARK(BM_HandWrittenMix);

void BM_ThreeLayerMixer(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        scene.Evaluate(*scene.layers);
        benchmark::DoNotOptimize(scene.output->m_Values);
    }
}
BENCHMARK(BM_ThreeLayerMixer);

// Samples three clips per iteration, one per layer, as the layer mixer has three clip inputs.
void BM_HandWrittenLayers(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        HandLayers(scene);
        benchmark::DoNotOptimize(scene.handValues);
    }
}
BENCHMARK(BM_HandWrittenLayers);

// The mixer's floats against the hand-written sum: the two measure the same
// work.
bool MixesAgree(Scene& scene)
{
    // Each side writes to its own array, so both results are still there to compare. The tolerance
    // is absolute and leaves room for rounding, as the two may add in a different order.
    scene.Evaluate(*scene.mixer);
    HandMix(scene);
    for (uint32_t i = 0; i < scene.handValues->m_FloatCount; ++i)
        if (std::fabs(scene.handValues->m_FloatValues.Get()[i] - scene.output->m_Values->m_FloatValues.Get()[i]) >
            1e-3f)
            return false;
    return true;
}

uint64_t AllocationsOfOneFrame(Scene& scene, AnimationPlayable& root)
{
    // A first frame is run uncounted, so that storage set up once on first use does not show up;
    // the difference covers the second frame alone.
    scene.Evaluate(root);
    const size_t before = bench::HeapAllocationCount();
    scene.Evaluate(root);
    return bench::HeapAllocationCount() - before;
}
} // namespace

int main(int argc, char** argv)
{
    // The clips are created through the type records, so the object model and the class hooks come
    // before the scene.
    bench::StartObjectModel();
    bench::RunClassHooks();
    Scene& scene = TheScene();
    // Timings of two different results would mean nothing, so a mismatch ends the run with exit
    // code 1 before any benchmark starts.
    if (!MixesAgree(scene))
    {
        std::fprintf(stderr, "the hand-written sum does not match the mixer\n");
        return 1;
    }
    // Counted before the benchmarks run and copied into the reporter's callback, which prints them
    // after the ratios.
    const uint64_t mixerAllocations = AllocationsOfOneFrame(scene, *scene.mixer);
    const uint64_t layerAllocations = AllocationsOfOneFrame(scene, *scene.layers);
    bench::RatioReporter reporter(
        [=](const bench::RunTimes& times)
        {
            std::printf("\nAnimation playables / hand-written blends (target at most 1.5):\n");
            // The times are looked up by name, so these strings must match the registered
            // benchmark functions.
            bench::PrintRatio(times, "mixer of 8 clips, 120 values, both passes", "BM_MixerOfEightClips",
                              "BM_HandWrittenMix");
            bench::PrintRatio(times, "3 layers (masked, additive), both passes", "BM_ThreeLayerMixer",
                              "BM_HandWrittenLayers");
            std::printf("\nHeap allocations in one frame outside the job-temporary allocator (target 0):\n");
            std::printf("%-40s %6llu\n", "mixer", static_cast<unsigned long long>(mixerAllocations));
            std::printf("%-40s %6llu\n", "layer mixer", static_cast<unsigned long long>(layerAllocations));
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
