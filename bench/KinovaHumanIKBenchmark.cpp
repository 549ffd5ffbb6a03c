// The humanoid IK pass and the limb twist distribution of one avatar
// evaluation on a 60-node rig. SolveHumanIK with the look-at and all four
// goals at work beside the same pass written to recompute the whole global
// pose wherever the pass recomputes a chain; DistributeLimbTwist beside
// eight whole-pose recomputations (one per twist row).
#include "Runtime/Animation/Kinova/Human.h"
#include "Runtime/Animation/Kinova/HumanIK.h"
#include "Runtime/Animation/Kinova/JointAxes.h"
#include "bench/BenchmarkSupport.h"
#include "tests/Runtime/Animation/Kinova/KinovaBlobBuilder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
using namespace kinova;
using namespace kinova::math;
using namespace kinova::human;

// The test humanoid with four twist nodes: 60 nodes, 30 of them fingers.
struct Avatar
{
    // Members are initialised in declaration order, so block must stay declared ahead of the
    // allocator built over it. The rig and the poses are carved from this one block and live as
    // long as it does. Its 65536 bytes are a multiple of the 64-byte alignment, as aligned_alloc
    // asks.
    Avatar() : block(static_cast<unsigned char*>(std::aligned_alloc(64, kBlockSize))), allocator(block, kBlockSize)
    {
        kinova_test::HumanoidOptions options;
        options.extraNodes = 4;
        rig = kinova_test::BuildHumanRig(allocator, kinova_test::TestHumanoidShape(options));
        if (rig == nullptr || !IsHumanRigComplete(rig))
            std::abort();
        skeleton = rig->m_RigSkeleton.Get();
        // The start pair keeps the pose that Restart copies back; local and global are what the
        // solvers change, and scratch is handed to library calls as working space.
        SkeletonPose** poses[] = {&startLocal, &startGlobal, &local, &global, &scratch};
        for (SkeletonPose** p : poses)
            if ((*p = CreateSkeletonPose(skeleton, allocator)) == nullptr)
                std::abort();

        HumanPose muscles;
        for (size_t i = 0; i < HumanPose::kDoFCount; ++i)
            muscles.m_DoFArray[i] = 0.4f * std::sin(0.37f * float(i) + 0.4f);
        HumanPose output;
        HumanPoseToSkeletonPose(rig, muscles, nullptr, xform(), output, startLocal, startGlobal);
        // Derives startGlobal from startLocal, so the two agree before the goals are measured from
        // it.
        PoseLocalToGlobal(skeleton, startLocal, startGlobal);

        // Goals near each end, turned about the end bone, hints in front of
        // the middle joints; the target beside the head.
        pose.m_LookAtPosition = float4(-1.5f, 1.9f, 0.4f, 0.0f);
        pose.m_LookAtWeight = float4(0.5f, 0.6f, 0.8f, 1.0f);
        const xform* g = startGlobal->m_X.Get();
        for (int32_t i = 0; i < kGoalCount; ++i)
        {
            const int32_t middle = rig->m_BoneNodeIndex[kGoalBones[i][2]];
            const int32_t end = rig->m_BoneNodeIndex[kGoalBones[i][3]];
            HumanGoal& goal = pose.m_GoalArray[i];
            // The z offset shrinks by 0.04 per goal: 0.08, 0.04, 0 and -0.04, so the four limbs
            // get different targets.
            goal.m_X.t = g[end].t + float4(0.05f, 0.1f, 0.08f - 0.04f * float(i), 0.0f);
            // The goal rotation is expressed in the bone's axes frame, its global rotation times
            // m_PostRotation, which is also the frame PassesWork compares in. The last factor is
            // not unit length; the outer normalize turns it into about 28 degrees (twice the
            // arctangent of 0.25) around that frame's x axis.
            goal.m_X.q = normalize(qmul(qmul(g[end].q, AxesOf(end).m_PostRotation), float4(0.25f, 0.0f, 0.0f, 1.0f)));
            goal.m_HintT = g[middle].t + float4(0.0f, 0.1f, 0.5f, 0.0f);
            // WholePoseSolve writes its goal weights as the constant 1.0f, and PassesWork expects
            // the goal rotation to be met in full. Lowering a weight here means changing both.
            goal.m_WeightT = 1.0f;
            goal.m_WeightR = 1.0f;
            goal.m_HintWeightT = 1.0f;
        }
    }
    ~Avatar() { std::free(block); }
    // A copy would free the same block a second time.
    Avatar(const Avatar&) = delete;
    Avatar& operator=(const Avatar&) = delete;

    // Neither the node nor its axesIndex is checked, so pass only nodes that have an entry in the
    // axes array.
    const JointAxes& AxesOf(int32_t node) const
    {
        return skeleton->m_AxesArray.Get()[skeleton->m_Node.Get()[node].axesIndex];
    }
    int32_t Node(int32_t bone) const { return rig->m_BoneNodeIndex[bone]; }

    static constexpr size_t kBlockSize = 64 * 1024;
    unsigned char* block;
    memory::InPlaceAllocator allocator;
    HumanRig* rig = nullptr;
    const Skeleton* skeleton = nullptr;
    SkeletonPose* startLocal = nullptr;
    SkeletonPose* startGlobal = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    SkeletonPose* scratch = nullptr;
    HumanPose pose;
};

// Built on the first call, which main makes through PassesWork before the benchmarks run, so
// construction stays out of the timed loops. All callers share the one object, and each must
// restore the poses it depends on.
Avatar& TheAvatar()
{
    static Avatar avatar;
    return avatar;
}

// Both poses are restored because the solvers read and write both. The goals in pose are left
// alone, so each run solves the same problem.
void Restart(Avatar& a)
{
    PoseCopy(a.startLocal, a.local);
    PoseCopy(a.startGlobal, a.global);
}

// ---- The pass with whole-pose recomputations ----

float4 Frame(const Avatar& a, int32_t node)
{
    return normalize(qmul(a.global->m_X.Get()[node].q, a.AxesOf(node).m_PostRotation));
}

// Takes the midpoint of the eyes' default-pose translations as an offset in the head's space, then
// scales, turns and moves it with the head's current global transform. Turning the eye nodes
// therefore does not move this point, but turning the head does.
float4 EyePoint(const Avatar& a)
{
    const xform& head = a.global->m_X.Get()[a.Node(kHead)];
    const xform* rest = a.rig->m_RigDefaultPose.Get()->m_X.Get();
    return head.t + rotate(head.q, head.s * ((rest[a.Node(kLeftEye)].t + rest[a.Node(kRightEye)].t) * 0.5f));
}

// The look-at rotation multiplies from the left, so it acts in global space on top of the current
// rotation. Only this node is written; globals below it stay as they were until the caller runs
// PoseLocalToGlobal.
void Turn(Avatar& a, int32_t node, const float4& eye, const float4& frame, const float4& axis, const float4& target,
          float weight)
{
    xform& x = a.global->m_X.Get()[node];
    const float4 w(weight, weight, weight, weight);
    x.q = normalize(qmul(LookAtRotation(&x.t, &eye, &frame, &axis, &target, &w), x.q));
    PoseGlobalToLocalRotationChain(a.skeleton, a.global, a.local, node, node);
}

// Builds the rotation from a to b without trigonometry: adding the product of the lengths to the
// dot product yields the half angle once normalised. For a = (1,0,0) and b = (0,1,0) the sum is
// (0,0,1,1), which normalises to 90 degrees about z. The inputs need not be unit length.
float4 Arc(const float4& a, const float4& b)
{
    const float4 axis = cross(a, b);
    return normalize(float4(axis.x, axis.y, axis.z, dot(a, b) + std::sqrt(dot(a, a) * dot(b, b))));
}

void WholePoseLookAt(Avatar& a)
{
    const float4 weights = a.pose.m_LookAtWeight;
    const float4 headAxis(0.0f, 1.0f, 0.0f, 0.0f);
    const int32_t head = a.Node(kHead);
    float4 target = a.pose.m_LookAtPosition;
    target.w = 0.0f;
    {
        const float4 eye = EyePoint(a);
        const float4 toTarget = target - eye;
        // The view vector is the head frame's negative y axis, stretched to the target's distance,
        // so turning it by r below gives a target about equally far from the eye.
        const float4 view = rotate(Frame(a, head), float4(0.0f, -std::sqrt(dot(toTarget, toTarget)), 0.0f, 0.0f));
        const float4 q = Arc(view, toTarget);
        const float4 positive = q.w < 0.0f ? -q : q;
        // The cosine of half the allowed angle, comparable with a quaternion's w. With weights.x
        // at 0.5 the limit is 90 degrees and c about 0.707; at 0 it is 180 degrees and c about 0,
        // which leaves the target free.
        const float c = polyCos(((1.0f - weights.x) * 180.0f) * (kPi / 180.0f) * 0.5f);
        float4 r = q;
        if (c > positive.w)
        {
            // positive.w is not negative, so c is above zero here and the division is defined.
            // With c = 0.707 and w = 0.5, k is about 0.293: the vector part shrinks to 0.707 of
            // itself and w rises to about 0.793. At the limit itself k is 0, so the result joins
            // the unclamped case without a jump.
            const float k = (c - positive.w) / c;
            r = float4((1.0f - k) * positive.x, (1.0f - k) * positive.y, (1.0f - k) * positive.z, c + (1.0f - c) * k);
        }
        target = eye + rotate(r, view);
    }
    const xform* g = a.global->m_X.Get();
    // Works from the spine upwards, recomputing after each turn because it carries the head along
    // and the next turn is measured from the head's new place. With weights.y at 0.6 the three
    // turns get 0.3, 0.3 and 0.6.
    Turn(a, a.Node(kSpine), g[head].t, Frame(a, head), headAxis, target, 0.5f * weights.y);
    PoseLocalToGlobal(a.skeleton, a.local, a.global);
    Turn(a, a.Node(kChest), g[head].t, Frame(a, head), headAxis, target, 0.5f * weights.y);
    PoseLocalToGlobal(a.skeleton, a.local, a.global);
    Turn(a, a.Node(kUpperChest), g[head].t, Frame(a, head), headAxis, target, weights.y);

    PoseLocalToGlobal(a.skeleton, a.local, a.global);
    Turn(a, a.Node(kNeck), EyePoint(a), Frame(a, head), headAxis, target, 0.5f * weights.z);
    // The eye point sits off the head's origin and shifts whenever the head turns, so the aim is
    // repeated from the new point, at weight 0.64 each time for weights.z = 0.8.
    for (int i = 0; i < 3; ++i)
    {
        Turn(a, head, EyePoint(a), Frame(a, head), headAxis, target, weights.z * weights.z);
        PoseLocalToGlobal(a.skeleton, a.local, a.global);
    }

    for (int32_t bone : {kLeftEye, kRightEye})
    {
        const int32_t eye = a.Node(bone);
        PoseLocalToGlobal(a.skeleton, a.local, a.global);
        Turn(a, eye, g[eye].t, Frame(a, eye), float4(-1.0f, 0.0f, 0.0f, 0.0f), target, weights.w);
    }
}

__attribute__((noinline)) void WholePoseSolve(Avatar& a)
{
    WholePoseLookAt(a);
    const xform* g = a.global->m_X.Get();
    // Each of the three limb steps reads global positions that the step before it has changed,
    // hence a recomputation ahead of each.
    for (int32_t i = 0; i < kGoalCount; ++i)
    {
        const HumanGoal& goal = a.pose.m_GoalArray[i];
        const int32_t top = a.Node(kGoalBones[i][1]), middle = a.Node(kGoalBones[i][2]), end = a.Node(kGoalBones[i][3]);
        PoseLocalToGlobal(a.skeleton, a.local, a.global);
        const float4 target = g[end].t + (goal.m_X.t - g[end].t) * 1.0f;
        const float amount = i < 2 ? a.rig->m_LegStretchLimit : a.rig->m_ArmStretchLimit;
        const float4 stretch(amount, amount, amount, amount);
        StretchLimb(a.skeleton, top, middle, end, &target, &stretch, a.local, a.global);
        PoseLocalToGlobal(a.skeleton, a.local, a.global);
        SolveTwoBoneLimb(a.skeleton, top, middle, end, &goal.m_X.t, a.local, a.global, 1.0f);
        PoseLocalToGlobal(a.skeleton, a.local, a.global);
        RotateLimbToHint(a.skeleton, top, middle, end, &goal.m_HintT, a.local, a.global, 1.0f, 0.05f);
    }
    // End rotations wait until all limbs are placed, because bending a limb or swinging it to its
    // hint also turns the bone at its end.
    for (int32_t i = 0; i < kGoalCount; ++i)
    {
        const HumanGoal& goal = a.pose.m_GoalArray[i];
        const int32_t end = a.Node(kGoalBones[i][3]);
        PoseLocalToGlobal(a.skeleton, a.local, a.global);
        const float4 post = a.AxesOf(end).m_PostRotation;
        const float4 current = normalize(qmul(g[end].q, post));
        // q and -q are the same rotation; this picks the one on the current frame's side.
        const float4 wanted = std::signbit(dot4(goal.m_X.q, current)) ? -goal.m_X.q : goal.m_X.q;
        // Takes the post rotation off again, turning a rotation of the axes frame into one of the
        // node: if node times post equals wanted, node equals wanted times conj(post).
        const float4 rotation = normalize(qmul(normalize(wanted), conj(post)));
        ApplyGoalRotation(a.rig, &rotation, i, a.local, a.global, a.scratch);
    }
}

// Gives the library call the same signature as WholePoseSolve, so PassesWork can loop over both.
__attribute__((noinline)) void ChainSolve(Avatar& a)
{
    SolveHumanIK(a.rig, a.pose, a.local, a.global, a.scratch);
}

void BM_SolveHumanIK(benchmark::State& state)
{
    Avatar& a = TheAvatar();
    for (auto _ : state)
    {
        // The solve works in place, so without this each iteration would start from an already
        // solved pose. Both solver benchmarks pay for the copy inside the timed loop.
        Restart(a);
        ChainSolve(a);
        benchmark::DoNotOptimize(a.local->m_X.Get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SolveHumanIK);

void BM_SolveHumanIKWithWholePoses(benchmark::State& state)
{
    Avatar& a = TheAvatar();
    for (auto _ : state)
    {
        Restart(a);
        WholePoseSolve(a);
        benchmark::DoNotOptimize(a.local->m_X.Get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SolveHumanIKWithWholePoses);

void BM_DistributeLimbTwist(benchmark::State& state)
{
    Avatar& a = TheAvatar();
    for (auto _ : state)
    {
        PoseCopy(a.startLocal, a.local);
        DistributeLimbTwist(a.rig, a.local, a.scratch);
        benchmark::DoNotOptimize(a.local->m_X.Get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DistributeLimbTwist);

void BM_EightWholePoses(benchmark::State& state)
{
    Avatar& a = TheAvatar();
    for (auto _ : state)
    {
        PoseCopy(a.startLocal, a.local);
        for (int row = 0; row < 8; ++row)
            PoseLocalToGlobal(a.skeleton, a.local, a.scratch);
        benchmark::DoNotOptimize(a.scratch->m_X.Get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EightWholePoses);

// Both passes do the whole job: every end meets its goal rotation.
bool PassesWork()
{
    Avatar& a = TheAvatar();
    for (void (*solve)(Avatar&) : {ChainSolve, WholePoseSolve})
    {
        Restart(a);
        solve(a);
        // Rebuilds the globals from the locals, so the check judges the local pose a solver leaves
        // behind and not globals that may lag behind it.
        PoseLocalToGlobal(a.skeleton, a.local, a.global);
        for (int32_t i = 0; i < kGoalCount; ++i)
        {
            const int32_t end = a.Node(kGoalBones[i][3]);
            const float4 frame = normalize(qmul(a.global->m_X.Get()[end].q, a.AxesOf(end).m_PostRotation));
            // The absolute value accepts either sign of the quaternion. A dot product of 0.9999
            // corresponds to about 1.6 degrees of difference.
            if (std::fabs(dot4(frame, a.pose.m_GoalArray[i].m_X.q)) < 0.9999f)
                return false;
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (!PassesWork())
    {
        std::fprintf(stderr, "an IK pass did not reach its goal rotations\n");
        return 1;
    }
    bench::RatioReporter reporter(
        [](const bench::RunTimes& times)
        {
            std::printf("\nSolveHumanIK / the same pass with whole-pose recomputations (target at most 0.5):\n");
            // The strings must match the registered benchmark function names; rename them
            // together.
            bench::PrintRatio(times, "look-at and four goals, 60-node rig", "BM_SolveHumanIK",
                              "BM_SolveHumanIKWithWholePoses");
            std::printf("\nDistributeLimbTwist / eight PoseLocalToGlobal (target at most 0.5):\n");
            bench::PrintRatio(times, "60-node rig", "BM_DistributeLimbTwist", "BM_EightWholePoses");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
