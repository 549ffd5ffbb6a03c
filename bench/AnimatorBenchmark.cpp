// One frame of 200 generic animators of 24 transforms, each played by one
// clip playable whose position, rotation and scale curves are dense: both
// passes and the write-back, as jobs on 4 workers and on 1, beside a
// hand-written single-threaded loop that samples the same dense data into
// the same local transforms. Then the heap allocations of 600 frames of 20
// humanoid animators are counted (target 0).
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationPlayableOutput.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AnimatorUpdate.h"
#include "Runtime/Animation/Kinova/AnimationSetBindings.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "bench/BenchmarkSupport.h"
#include "bench/HeapAllocationCount.h"
#include "tests/Runtime/Animation/Kinova/KinovaBlobBuilder.h"
#include "tools/DataBuilder/MuscleClipBuilder.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace kinova;

// Compares the animation system with a plain loop over the same data, then counts the heap
// allocations of humanoid animators. Scene builds the rigs, clips and outputs once and keeps each
// clip's samples, so that Frame and HandWritten write the same values into the same transforms.
// Scene's constructor also creates the Director runtime that Humans takes its graph from, so the
// scene must exist before a Humans does. main checks that both ways agree, counts the allocations,
// and only then runs the timed benchmarks, which share the one static scene. A job queue lives
// only for the stretch that needs it, since each stretch creates its own.
constexpr uint32_t kAnimators = 200;
// The animator's own transform and 23 animated children.
constexpr uint32_t kBones = 23;
// Position, rotation and scale, in that order: values 0 to 2, 3 to 6 and 7 to 9 of a bone's
// samples. With 23 bones a clip has 230 curves, so a frame samples 46,000 of them over the 200
// animators.
constexpr uint32_t kCurvesPerBone = 3 + 4 + 3;
// Clips have one sample per second and start at 0, so this time is also the weight between their
// two samples. 0.375 is exact in binary, so the cast to float in HandWritten loses nothing.
constexpr double kTime = 0.375;

// Names the game object and, hashed, the path in the clip's bindings. The two agree because each
// bone is a direct child of the animator's object, where the path is the bare name.
std::string BoneName(uint32_t i)
{
    return "Bone" + std::to_string(i);
}

// The values of one bone's curves at 0 s and at 1 s, kept beside the clip so that the hand-written
// loop reads the same numbers.
struct BoneSamples
{
    float start[kCurvesPerBone];
    float stop[kCurvesPerBone];
};

// A clip of one second, every curve dense and linear.
AnimationClip* MakeClip(uint32_t a, std::vector<BoneSamples>& samples)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
    // The constant is placed in the clip's own allocator, the one BuildMuscleClip is given below
    // for the rest of the data.
    void* memory = clip->GetClipAllocator().Allocate(sizeof(ClipMuscleConstant), 16);
    ClipMuscleConstant* constant = new (memory) ClipMuscleConstant();
    clip->SetMuscleClip(constant, sizeof(ClipMuscleConstant));
    MuscleClipDescription description;
    description.denseCurveCount = kBones * kCurvesPerBone;
    description.sampleRate = 1.0f;
    std::vector<float> start, stop;
    dynamic_array<GenericBinding>& bindings = clip->GetBindingConstant().genericBindings;
    samples.resize(kBones);
    for (uint32_t i = 0; i < kBones; ++i)
    {
        GenericBinding binding;
        binding.path = ComputeCrc32(BoneName(i).c_str());
        binding.typeID = TypeRecords::Transform.persistentTypeID;
        // The bindings carry no curve index, so their order has to follow the order of the
        // samples: bone by bone, and within a bone 3 position, 4 rotation and 3 scale values.
        for (uint32_t attribute : {uint32_t(kBindPosition), uint32_t(kBindQuaternion), uint32_t(kBindScale)})
        {
            binding.attribute = attribute;
            bindings.push_back(binding);
        }
        // Half angles of a turn about y: sine in y and cosine in w make a unit quaternion at both
        // ends. The ends lie 0.4 apart in half angle, which is 0.8 radians of rotation.
        const float a0 = 0.01f * float(a + i), a1 = a0 + 0.4f;
        BoneSamples& s = samples[i];
        // For animator 8 and bone 2 the position goes from (2, 1, 0.5) to (3, 3, -0.5), which at
        // 0.375 gives (2.375, 1.75, 0.125).
        const float first[kCurvesPerBone] = {float(i), float(a % 7), 0.5f, 0.0f, std::sin(a0), 0.0f, std::cos(a0),
                                             1.0f, 1.0f, 1.0f};
        const float last[kCurvesPerBone] = {float(i) + 1.0f, float(a % 5), -0.5f, 0.0f, std::sin(a1), 0.0f,
                                            std::cos(a1), 2.0f, 1.5f, 1.0f};
        for (uint32_t k = 0; k < kCurvesPerBone; ++k)
        {
            s.start[k] = first[k];
            s.stop[k] = last[k];
            start.push_back(first[k]);
            stop.push_back(last[k]);
        }
    }
    // The samples are laid out frame by frame: the 230 values at 0 s, then the 230 values at 1 s.
    // Interleaving them per curve would give the curves each other's values.
    description.denseSamples = start;
    description.denseSamples.insert(description.denseSamples.end(), stop.begin(), stop.end());
    // One delta for each curve, holding its first and last value, in the same order as the
    // samples.
    for (size_t i = 0; i < start.size(); ++i)
        description.deltas.push_back(ValueDelta{start[i], stop[i]});
    if (!BuildMuscleClip(*constant, description, clip->GetClipAllocator()))
        std::abort();
    return clip;
}

struct Rig
{
    Transform* root = nullptr;
    // Parallel to samples: entry i of both belongs to the bone named BoneName(i).
    std::vector<Transform*> bones;
    std::vector<BoneSamples> samples;
};

class Scene
{
public:
    Scene()
    {
        SetGamePlaying(true);
        CreateDirectorRuntime();
        graph = CreatePlayableGraph(*GetDirectorRuntime());
        outputs = dynamic_array<PlayableOutput*>(kMemDynamicArray);
        rigs.resize(kAnimators);
        for (uint32_t a = 0; a < kAnimators; ++a)
        {
            GameObject* root = CreateGameObject("Rig", "Transform", nullptr);
            rigs[a].root = root->GetTransformPtr();
            for (uint32_t i = 0; i < kBones; ++i)
            {
                GameObject* bone = CreateGameObject(BoneName(i).c_str(), "Transform", nullptr);
                bone->GetTransformPtr()->SetParent(root->GetTransformPtr(), false);
                rigs[a].bones.push_back(bone->GetTransformPtr());
            }
            Animator* animator = static_cast<Animator*>(AddComponent(*root, &TypeRecords::Animator));
            // MakeClip also fills the rig's samples, which HandWritten reads later. The clips
            // differ by a, so no two neighbouring animators play the same values.
            AnimationClipPlayable* node = CreateAnimationClipPlayable(*graph, MakeClip(a, rigs[a].samples));
            // The time is set once. Frame does not step the graph, so the same moment is sampled
            // in every frame and matches the loop's fixed weight.
            node->SetTime(kTime);
            AnimationPlayableOutput* output = CreateAnimationOutput(*graph, "Bench");
            output->SetTarget(animator);
            output->SetSourcePlayable(node);
            outputs.push_back(output);
        }
        Frame();
    }

    // The first call runs one pass for the whole list of outputs and the second call the other, so
    // no animator's second pass is asked for before the first pass has been requested for all 200.
    void Frame()
    {
        UpdateAnimators(outputs, true, false, false);
        UpdateAnimators(outputs, false, true, false);
    }

    // The same dense samples at the same time into the same transforms,
    // made known to the systems that follow transforms as the animators'
    // are (the setters only mark).
    void HandWritten()
    {
        const float w = float(kTime);
        for (Rig& rig : rigs)
        {
            for (uint32_t i = 0; i < kBones; ++i)
            {
                const BoneSamples& s = rig.samples[i];
                float v[kCurvesPerBone];
                for (uint32_t k = 0; k < kCurvesPerBone; ++k)
                    v[k] = s.start[k] + (s.stop[k] - s.start[k]) * w;
                // A linear blend of two unit quaternions is shorter than one and must be scaled
                // back. With ends 0.4 apart and a weight of 0.375 the length is about 0.981.
                const float n = 1.0f / std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5] + v[6] * v[6]);
                Transform& t = *rig.bones[i];
                t.SetLocalPosition(Vector3f(v[0], v[1], v[2]));
                t.SetLocalRotation(Quaternionf(v[3] * n, v[4] * n, v[5] * n, v[6] * n));
                t.SetLocalScale(Vector3f(v[7], v[8], v[9]));
            }
            // Called once per rig after its 23 bones are set, so that the marks left by the
            // setters are handled within the measured time.
            rig.root->FlushPendingChanges(0);
        }
    }

    bool Agrees()
    {
        Frame();
        // The animated positions are copied out first, because HandWritten overwrites the very
        // transforms they are read from.
        std::vector<Vector3f> animated;
        for (Rig& rig : rigs)
            for (Transform* t : rig.bones)
                animated.push_back(t->GetLocalPosition());
        HandWritten();
        size_t k = 0;
        for (Rig& rig : rigs)
            for (Transform* t : rig.bones)
            {
                // k steps once per bone, so this loop must visit rigs and bones in the same order
                // as the one that filled the list.
                const Vector3f a = animated[k++], b = t->GetLocalPosition();
                if (std::fabs(a.x - b.x) > 1e-4f || std::fabs(a.y - b.y) > 1e-4f || std::fabs(a.z - b.z) > 1e-4f)
                    return false;
            }
        return true;
    }

    PlayableGraph* graph = nullptr;
    dynamic_array<PlayableOutput*> outputs{kMemDynamicArray};
    std::vector<Rig> rigs;
};

// 20 humanoids of the Kinova test shape, each node the game object
// "N<i>" under its parent's, with an avatar whose human description is made
// in memory, each played by a clip moving its hips.
class Humans
{
public:
    static constexpr uint32_t kCount = 20;

    Humans()
    {
        kinova_test::HumanRigShape shape = kinova_test::TestHumanoidShape();
        const size_t count = shape.skeleton.parents.size();
        std::vector<std::string> paths;
        dynamic_array<AvatarNode> nodes(kMemDynamicArray);
        shape.skeleton.ids.clear();
        // Parents must come before their children in the shape: the path here and the game object
        // further down are both looked up by the parent's index.
        for (size_t i = 0; i < count; ++i)
        {
            const int32_t parent = shape.skeleton.parents[i];
            const std::string name = "N" + std::to_string(i);
            // The root's path is empty and its children's paths are bare names, without a leading
            // slash. A node 2 under node 1, itself under the root, gets "N1/N2".
            const std::string path =
                parent < 0 ? std::string() : (paths[size_t(parent)].empty() ? name : paths[size_t(parent)] + "/" + name);
            paths.push_back(path);
            // The ids are replaced by hashes of these paths, so the skeleton, the avatar's nodes
            // and the game objects describe one hierarchy.
            shape.skeleton.ids.push_back(ComputeCrc32(path.c_str()));
            AvatarNode node;
            node.m_Path = path.c_str();
            node.m_ParentIndex = parent;
            const kinova::math::float4& t = shape.defaultPose[i].t;
            if (parent >= 0)
                node.m_Position = Vector3f(t.x, t.y, t.z);
            nodes.push_back(node);
        }
        // 2^18 chunks of 64 bytes make 16 MiB for the rig. The block is a member, so the rig stays
        // in memory as long as this object does.
        m_Block.resize(size_t(1) << 18);
        m_Allocator = std::make_unique<memory::InPlaceAllocator>(m_Block.data(), m_Block.size() * sizeof(Chunk));
        const HumanRig* rig = kinova_test::BuildHumanRig(*m_Allocator, shape);
        if (rig == nullptr)
            std::abort();
        avatar = static_cast<Avatar*>(
            CreateObjectFromType(Avatar::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        avatar->Reset();
        avatar->SetNodes(nodes, 1);
        avatar->SetHuman(rig);
        if (!avatar->IsHuman())
            std::abort();

        std::vector<BoneSamples> unused;
        graph = CreatePlayableGraph(*GetDirectorRuntime());
        for (uint32_t a = 0; a < kCount; ++a)
        {
            std::vector<GameObject*> objects;
            for (size_t i = 0; i < count; ++i)
            {
                GameObject* object = CreateGameObject(i == 0 ? "Human" : ("N" + std::to_string(i)).c_str(),
                                                      "Transform", nullptr);
                const int32_t parent = shape.skeleton.parents[i];
                // Only nodes with a parent are placed. The root keeps its default position here,
                // as it does in the avatar's nodes above.
                if (parent >= 0)
                {
                    object->GetTransformPtr()->SetParent(objects[size_t(parent)]->GetTransformPtr(), false);
                    const kinova::math::float4& t = shape.defaultPose[i].t;
                    object->GetTransformPtr()->SetLocalPosition(Vector3f(t.x, t.y, t.z));
                }
                objects.push_back(object);
            }
            Animator* animator = static_cast<Animator*>(AddComponent(*objects[0], &TypeRecords::Animator));
            animator->SetAvatarReference(avatar->GetInstanceID());
            AnimationClipPlayable* node = CreateAnimationClipPlayable(*graph, HipsClip());
            node->SetTime(kTime);
            AnimationPlayableOutput* output = CreateAnimationOutput(*graph, "Humans");
            output->SetTarget(animator);
            output->SetSourcePlayable(node);
            outputs.push_back(output);
        }
    }

    // One second moving the hips up by 0.1.
    static AnimationClip* HipsClip()
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
        void* memory = clip->GetClipAllocator().Allocate(sizeof(ClipMuscleConstant), 16);
        ClipMuscleConstant* constant = new (memory) ClipMuscleConstant();
        clip->SetMuscleClip(constant, sizeof(ClipMuscleConstant));
        MuscleClipDescription description;
        description.denseCurveCount = 3;
        description.sampleRate = 1.0f;
        // Two frames of x, y, z. At the benchmark's time y is 1 + 0.1 * 0.375 = 1.0375.
        description.denseSamples = {0.0f, 1.0f, 0.0f, 0.0f, 1.1f, 0.0f};
        description.deltas = {{0.0f, 0.0f}, {1.0f, 1.1f}, {0.0f, 0.0f}};
        if (!BuildMuscleClip(*constant, description, clip->GetClipAllocator()))
            std::abort();
        GenericBinding binding;
        // The path of node 1 as the constructor builds it, which holds only while that node sits
        // directly under the root.
        binding.path = ComputeCrc32("N1");
        binding.attribute = kBindPosition;
        binding.typeID = TypeRecords::Transform.persistentTypeID;
        clip->GetBindingConstant().genericBindings.push_back(binding);
        return clip;
    }

    void Frame()
    {
        UpdateAnimators(outputs, true, false, false);
        UpdateAnimators(outputs, false, true, false);
    }

    Avatar* avatar = nullptr;
    PlayableGraph* graph = nullptr;
    dynamic_array<PlayableOutput*> outputs{kMemDynamicArray};

private:
    // The alignment carries over to the vector's storage, so the in-place allocator starts on a
    // 64-byte boundary.
    struct alignas(64) Chunk
    {
        unsigned char bytes[64];
    };
    // Declared before the allocator that works inside it. Members are destroyed in reverse order,
    // so the allocator goes first.
    std::vector<Chunk> m_Block;
    std::unique_ptr<memory::InPlaceAllocator> m_Allocator;
};

// Built on the first call, which main makes after starting the object model. That keeps the setup
// out of the benchmarks' timings.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// The argument is the number of workers. The queue is created and destroyed outside the state
// loop, so starting and stopping threads is not timed.
void BM_AnimatorFrame(benchmark::State& state)
{
    CreateJobQueue("Corva Job System", "Worker Thread", int32_t(state.range(0)));
    Scene& scene = TheScene();
    for (auto _ : state)
        scene.Frame();
    DestroyJobQueue();
}
// Wall time is needed because the work runs on worker threads, which the main thread's CPU time
// leaves out. It also adds "/real_time" to the name that main looks up.
BENCHMARK(BM_AnimatorFrame)->Arg(4)->Arg(1)->UseRealTime();

void BM_HandWrittenFrame(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
        scene.HandWritten();
}
BENCHMARK(BM_HandWrittenFrame)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    if (!TheScene().Agrees())
    {
        std::fprintf(stderr, "the hand-written loop does not match the animators\n");
        return 1;
    }
    {
        CreateJobQueue("Corva Job System", "Worker Thread", 4);
        Humans humans;
        // Ten frames run before the count starts, so that allocations made only in the first
        // frames stay out of it.
        for (int frame = 0; frame < 10; ++frame)
            humans.Frame();
        const size_t before = bench::HeapAllocationCount();
        for (int frame = 0; frame < 600; ++frame)
            humans.Frame();
        // Read before the queue is destroyed and the result is printed, so neither can add to the
        // count.
        const size_t allocations = bench::HeapAllocationCount() - before;
        DestroyJobQueue();
        // The job-temporary allocator takes a new block from the heap now and
        // then: those are counted here too.
        std::printf("Heap allocations over 600 frames of %u humanoid animators: %zu (target 0 outside the "
                    "job-temporary allocator's blocks)\n",
                    Humans::kCount, allocations);
    }
    bench::RatioReporter reporter(
        [](const bench::RunTimes& times)
        {
            std::printf("\nAnimators / hand-written single-threaded loop:\n");
            // The names must match the registered ones exactly, with argument and time suffix. The
            // bounds are part of the printed label.
            bench::PrintRatio(times, "200 x 24 transforms, 4 workers (<= 1.0)", "BM_AnimatorFrame/4/real_time",
                              "BM_HandWrittenFrame/real_time");
            bench::PrintRatio(times, "200 x 24 transforms, 1 worker (<= 2.0)", "BM_AnimatorFrame/1/real_time",
                              "BM_HandWrittenFrame/real_time");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
