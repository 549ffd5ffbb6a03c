// Skeleton pose work of one avatar evaluation on a 64-node humanoid-shaped
// skeleton (spine, head, two arms with five three-bone fingers, two legs).
// PoseLocalToGlobal is compared with a hand-written loop doing the same
// composition with the engine's Quaternionf and Vector3f; SolveTwoBoneLimb
// on the left arm with the same steps written to recompute the whole global
// pose where the solver recomputes only the limb's chain.
#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/JointAxes.h"
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "bench/BenchmarkSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
using namespace kinova;
using namespace kinova::math;

// These indices follow from the order in which HumanoidParents appends bones: ten bones come
// first, so the left shoulder is 10, its twist bone 11, and the limb solved here is 12, 13, 14.
// Reordering that list means changing these constants too.
constexpr int32_t kLeftUpperArm = 12;
constexpr int32_t kLeftLowerArm = 13;
constexpr int32_t kLeftHand = 14;

// Root, hips, three spine bones, neck, head, eyes and jaw; each arm a
// shoulder, a twist bone, upper and lower arm, hand and fifteen finger bones;
// each leg upper and lower leg, foot and toes; 64 in all.
std::vector<int32_t> HumanoidParents()
{
    // An entry's position is the bone's own index and its value the parent's index. Every parent
    // stands before its children, which the single forward pass in BM_CoreMathLocalToGlobal
    // depends on.
    std::vector<int32_t> parents = {-1, 0, 1, 2, 3, 4, 5, 6, 6, 6};
    for (int side = 0; side < 2; ++side)
    {
        const int32_t shoulder = int32_t(parents.size());
        parents.push_back(4);            // shoulder under the upper chest
        parents.push_back(shoulder);     // twist bone
        // The upper arm hangs from the shoulder beside the twist bone, not below it, so the chain
        // to the hand is 10, 12, 13, 14.
        parents.push_back(shoulder);     // upper arm
        parents.push_back(shoulder + 2); // lower arm
        parents.push_back(shoulder + 3); // hand
        for (int finger = 0; finger < 5; ++finger)
        {
            parents.push_back(shoulder + 4);
            // The size is read before the push, so it equals the new bone's own index and minus
            // one names the bone just added: the first left finger is 15 under hand 14, then 16
            // under 15 and 17 under 16.
            parents.push_back(int32_t(parents.size()) - 1);
            parents.push_back(int32_t(parents.size()) - 1);
        }
    }
    for (int side = 0; side < 2; ++side)
    {
        const int32_t upper = int32_t(parents.size());
        parents.push_back(1);
        parents.push_back(upper);
        parents.push_back(upper + 1);
        parents.push_back(upper + 2);
    }
    // The bones above come to 10 + 2 * 20 + 2 * 4 = 58; the resize adds six more directly under
    // the hips.
    parents.resize(64, 1);
    return parents;
}

// The skeleton and its poses in one block.
struct Humanoid
{
    // aligned_alloc needs a size that is a multiple of the alignment, and 64 KiB is 1024 * 64. The
    // block must stay declared ahead of the allocator, because members are initialised in
    // declaration order.
    Humanoid() : block(static_cast<unsigned char*>(std::aligned_alloc(64, kBlockSize))), allocator(block, kBlockSize)
    {
        const std::vector<int32_t> parents = HumanoidParents();
        const uint32_t count = uint32_t(parents.size());
        // Everything is placed inside the block, and the destructor frees the block as a whole
        // without running destructors, so nothing put here may rely on its own destructor.
        skeleton = new (allocator.Allocate(sizeof(Skeleton), alignof(Skeleton))) Skeleton();
        auto* nodes = static_cast<SkeletonNode*>(allocator.Allocate(count * sizeof(SkeletonNode), 4));
        auto* ids = static_cast<uint32_t*>(allocator.Allocate(count * sizeof(uint32_t), 4));
        auto* axes = new (allocator.Allocate(sizeof(JointAxes), alignof(JointAxes))) JointAxes();
        axes->m_Type = kAxesTwistFirst;
        axes->m_LimitMin = float4(-1.5f, -1.5f, -2.5f, 0);
        axes->m_LimitMax = float4(1.5f, 1.5f, 2.5f, 0);
        for (uint32_t i = 0; i < count; ++i)
        {
            nodes[i].parentIndex = parents[i];
            // Only the elbow gets joint axes, entry 0 of an array of one, because the limb solve
            // converts just that joint's rotation to axis values and back. The other nodes carry
            // -1.
            nodes[i].axesIndex = int32_t(i) == kLeftLowerArm ? 0 : -1;
            ids[i] = 7000 + i;
        }
        skeleton->m_Count = count;
        skeleton->m_Node.Set(nodes);
        skeleton->m_ID.Set(ids);
        skeleton->m_AxesCount = 1;
        skeleton->m_AxesArray.Set(axes);

        local = CreateSkeletonPose(skeleton, allocator);
        global = CreateSkeletonPose(skeleton, allocator);
        // The fixed seed gives the same pose on each run, so the timings of separate runs are
        // comparable.
        std::mt19937 random(64);
        std::uniform_real_distribution<float> offset(-0.2f, 0.2f);
        std::normal_distribution<float> normal;
        for (uint32_t i = 0; i < count; ++i)
        {
            xform& x = local->m_X.Get()[i];
            x.t = float4(offset(random), 0.1f + offset(random), offset(random), 0);
            // A w of 1 beside components with a spread of 0.2 favours moderate rotations and keeps
            // the length above zero for normalize.
            x.q = normalize(float4(0.2f * normal(random), 0.2f * normal(random), 0.2f * normal(random), 1));
        }
        // A bent elbow, so that the arm has a bending plane.
        local->m_X.Get()[kLeftLowerArm].t = float4(0.3f, 0, 0, 0);
        local->m_X.Get()[kLeftHand].t = float4(0.28f, 0, 0, 0);
        // The half angle is atan(0.4), about 21.8 degrees, so the elbow turns about 43.6 degrees
        // around z.
        local->m_X.Get()[kLeftLowerArm].q = normalize(float4(0, 0, 0.4f, 1));
        // The goal is placed relative to the global shoulder position, so the global pose has to
        // exist first.
        PoseLocalToGlobal(skeleton, local, global);
        const float4 shoulder = global->m_X.Get()[kLeftUpperArm].t;
        // The goal lies about 0.44 from the shoulder, less than the 0.3 + 0.28 = 0.58 of the two
        // bone offsets laid end to end. With unit scales the arm can therefore reach it while
        // staying bent.
        goal = shoulder + float4(0.25f, -0.3f, 0.2f, 0);
    }
    ~Humanoid() { std::free(block); }
    Humanoid(const Humanoid&) = delete;
    Humanoid& operator=(const Humanoid&) = delete;

    static constexpr size_t kBlockSize = 64 * 1024;
    unsigned char* block;
    memory::InPlaceAllocator allocator;
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    float4 goal;
};

Humanoid& TheHumanoid()
{
    // Built on first use and shared by all the benchmarks of this program, so one that changes the
    // arm must put it back before it returns.
    static Humanoid humanoid;
    return humanoid;
}

void BM_PoseLocalToGlobal(benchmark::State& state)
{
    Humanoid& h = TheHumanoid();
    for (auto _ : state)
    {
        PoseLocalToGlobal(h.skeleton, h.local, h.global);
        benchmark::DoNotOptimize(h.global->m_X.Get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PoseLocalToGlobal);

struct CoreTransform
{
    Vector3f t;
    Quaternionf q;
    Vector3f s;
};

void BM_CoreMathLocalToGlobal(benchmark::State& state)
{
    // The pose is converted to the engine's types before the timed loop, so only the composition
    // is measured.
    Humanoid& h = TheHumanoid();
    const uint32_t count = h.skeleton->m_Count;
    std::vector<CoreTransform> local(count), global(count);
    std::vector<int32_t> parents(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const xform& x = h.local->m_X.Get()[i];
        local[i] = CoreTransform{Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w),
                                 Vector3f(x.s.x, x.s.y, x.s.z)};
        parents[i] = h.skeleton->m_Node.Get()[i].parentIndex;
    }
    for (auto _ : state)
    {
        // The root has parent -1 and is copied instead of composed. From index 1 on, each parent's
        // global transform is already finished when a child reads it.
        global[0] = local[0];
        for (uint32_t i = 1; i < count; ++i)
        {
            const CoreTransform& p = global[parents[i]];
            const CoreTransform& l = local[i];
            // The child's offset is scaled by the parent, then rotated, then moved. Rotations
            // multiply with the parent on the left, and scales combine per component.
            global[i].t = p.t + RotateVectorByQuat(p.q, Scale(p.s, l.t));
            global[i].q = p.q * l.q;
            global[i].s = Scale(p.s, l.s);
        }
        benchmark::DoNotOptimize(global.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CoreMathLocalToGlobal);

// The solver's steps with every local-to-global chain replaced by the whole
// pose.
void SolveRecomputingWholePose(const Skeleton* skeleton, int32_t a, int32_t b, int32_t c, const float4& goal,
                               SkeletonPose* local, SkeletonPose* global, float weight)
{
    xform* l = local->m_X.Get();
    xform* w = global->m_X.Get();
    // The starting local rotations are kept because both joints are blended against them at the
    // end, after their entries in the pose have been overwritten.
    const float4 qa0 = l[a].q;
    const float4 qb0 = l[b].q;
    const float4 v = RotationToAxes(skeleton, local, b);
    // The elbow's y value is dropped and its z value shrunk by a tenth, then written back as the
    // local rotation. This happens before any distance is measured, so the global pose has to be
    // rebuilt next.
    const float4 bent(v.x, 0.0f, 0.9f * v.z, 0.0f);
    AxesToRotation(skeleton, local, &bent, b);
    PoseLocalToGlobal(skeleton, local, global);
    const float4 A = w[a].t, B = w[b].t, C = w[c].t;
    const float ab = length(B - A), bc = length(C - B), ac = length(C - A), ag = length(goal - A);
    const float d = 2.0f * ab * bc;
    // Law of cosines for the angle at the elbow, once with the present shoulder-hand distance and
    // once with the shoulder-goal distance. For bones 0.3 and 0.28 and a goal at 0.44 the wanted
    // angle is about 98 degrees. The clamp turns a goal beyond reach into a straight arm, 180
    // degrees. Both bones need a length, since d is the divisor.
    const float current = polyAcos(std::clamp((ab * ab + bc * bc - ac * ac) / d, -1.0f, 1.0f));
    const float wanted = polyAcos(std::clamp((ab * ab + bc * bc - ag * ag) / d, -1.0f, 1.0f));
    const float4 n = cross(B - A, C - B);
    // Turning about the plane normal n by current - wanted closes the elbow when the difference is
    // positive: from 136 to 98 degrees is a turn of 38, so half is 19. The rsqrt brings n to unit
    // length, which needs a bent arm, because a straight one has no normal.
    const float half = 0.5f * (current - wanted);
    const float s = polySin(half) * rsqrt(dot(n, n));
    // The correction multiplies from the left because it is expressed in global space. Only joint
    // b is then converted back to a local rotation, as its parent has not moved.
    w[b].q = normalize(qmul(float4(n.x * s, n.y * s, n.z * s, polyCos(half)), w[b].q));
    PoseGlobalToLocalChain(skeleton, global, local, b, b);
    // q and -q are the same rotation. Picking the sign on the side of qb0 makes the weighted blend
    // take the short way round.
    const float4 target = dot4(qb0, l[b].q) < 0.0f ? -l[b].q : l[b].q;
    l[b].q = normalize(qb0 + (target - qb0) * weight);
    // The hand has moved with the elbow, so its global position must be refreshed before the arm
    // is aimed. A remains valid, as neither joint's rotation moves the shoulder end of the limb.
    PoseLocalToGlobal(skeleton, local, global);
    const float4 e = w[c].t - A, g = goal - A;
    const float4 axis = cross(e, g);
    // Shortest-arc quaternion from the present hand direction to the goal direction: the cross
    // product with dot plus the product of the lengths, then normalised. For perpendicular unit
    // vectors this gives w = 1 and an axis of length 1, a half angle of 45 degrees.
    const float4 arc(axis.x, axis.y, axis.z, dot(e, g) + std::sqrt(dot(e, e) * dot(g, g)));
    w[a].q = normalize(qmul(normalize(arc), w[a].q));
    PoseGlobalToLocalChain(skeleton, global, local, a, a);
    // This is about (1 - weight) to the fourth power, the share of the original upper arm rotation
    // that stays: 1/16 at weight 0.5, all of it at weight 0. The global pose is not rebuilt after
    // this blend, so the result is to be read from the local pose.
    const float rest = polyExp2(4.0f * polyLog2(1.0f - weight));
    const float4 back = dot4(l[a].q, qa0) < 0.0f ? -qa0 : qa0;
    l[a].q = normalize(l[a].q + (back - l[a].q) * rest);
}

// Each iteration starts the arm from the same pose.
struct ArmReset
{
    explicit ArmReset(const Humanoid& h)
    {
        // Capture and Apply must walk the same bones in the same order, since the saved transforms
        // are matched by position alone.
        for (int32_t i : {kLeftUpperArm, kLeftLowerArm, kLeftHand})
        {
            local.push_back(h.local->m_X.Get()[i]);
            global.push_back(h.global->m_X.Get()[i]);
        }
    }
    void Apply(Humanoid& h) const
    {
        int k = 0;
        for (int32_t i : {kLeftUpperArm, kLeftLowerArm, kLeftHand})
        {
            h.local->m_X.Get()[i] = local[k];
            h.global->m_X.Get()[i] = global[k];
            ++k;
        }
    }
    std::vector<xform> local, global;
};

void BM_SolveTwoBoneLimb(benchmark::State& state)
{
    Humanoid& h = TheHumanoid();
    // Another run may have left global transforms of a solved arm behind, so the pose is rebuilt
    // before the arm is captured.
    PoseLocalToGlobal(h.skeleton, h.local, h.global);
    const ArmReset reset(h);
    for (auto _ : state)
    {
        // The solve changes its own input, so without this each iteration would start from an arm
        // already at the goal. The copies are timed, but equally in both solve benchmarks.
        reset.Apply(h);
        SolveTwoBoneLimb(h.skeleton, kLeftUpperArm, kLeftLowerArm, kLeftHand, &h.goal, h.local, h.global, 1.0f);
        benchmark::DoNotOptimize(h.local->m_X.Get());
        benchmark::ClobberMemory();
    }
    reset.Apply(h);
}
BENCHMARK(BM_SolveTwoBoneLimb);

void BM_SolveTwoBoneLimbWholePose(benchmark::State& state)
{
    Humanoid& h = TheHumanoid();
    PoseLocalToGlobal(h.skeleton, h.local, h.global);
    const ArmReset reset(h);
    for (auto _ : state)
    {
        reset.Apply(h);
        SolveRecomputingWholePose(h.skeleton, kLeftUpperArm, kLeftLowerArm, kLeftHand, h.goal, h.local, h.global, 1.0f);
        benchmark::DoNotOptimize(h.local->m_X.Get());
        benchmark::ClobberMemory();
    }
    reset.Apply(h);
}
BENCHMARK(BM_SolveTwoBoneLimbWholePose);

// The two solves must do the same work: the same rotations come out.
bool SolvesAgree()
{
    Humanoid& h = TheHumanoid();
    PoseLocalToGlobal(h.skeleton, h.local, h.global);
    const ArmReset reset(h);
    SolveTwoBoneLimb(h.skeleton, kLeftUpperArm, kLeftLowerArm, kLeftHand, &h.goal, h.local, h.global, 1.0f);
    // Copies, because the reset and the second solve overwrite the pose they come from.
    const float4 top = h.local->m_X.Get()[kLeftUpperArm].q;
    const float4 middle = h.local->m_X.Get()[kLeftLowerArm].q;
    reset.Apply(h);
    SolveRecomputingWholePose(h.skeleton, kLeftUpperArm, kLeftLowerArm, kLeftHand, h.goal, h.local, h.global, 1.0f);
    const float4 dt = top - h.local->m_X.Get()[kLeftUpperArm].q;
    const float4 dm = middle - h.local->m_X.Get()[kLeftLowerArm].q;
    reset.Apply(h);
    // The squared length of the difference is compared, so each quaternion may be off by about
    // 1e-5. A result of opposite sign would count as a mismatch.
    return dot4(dt, dt) < 1e-10f && dot4(dm, dm) < 1e-10f;
}
} // namespace

int main(int argc, char** argv)
{
    // A ratio between two solves means nothing unless they give the same result, so a mismatch
    // ends the program before anything is timed.
    if (!SolvesAgree())
    {
        std::fprintf(stderr, "the whole-pose solve does not match SolveTwoBoneLimb\n");
        return 1;
    }
    bench::RatioReporter reporter(
        [](const bench::RunTimes& times)
        {
            std::printf("\nPoseLocalToGlobal / Core maths loop (target at most 1.0):\n");
            // The strings must match the names of the functions registered with BENCHMARK, because
            // the times are looked up by name.
            bench::PrintRatio(times, "64-node humanoid", "BM_PoseLocalToGlobal", "BM_CoreMathLocalToGlobal");
            std::printf("\nSolveTwoBoneLimb / whole-pose recomputation (target at most 0.5):\n");
            bench::PrintRatio(times, "left arm", "BM_SolveTwoBoneLimb", "BM_SolveTwoBoneLimbWholePose");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
