// Human pose work of one avatar evaluation. A mixer's pass over human poses
// (clear, four inputs accumulated, the remainder filled, one masked layer
// blended over the result) beside a hand-written loop over the same fields
// doing the same arithmetic; and HumanPoseToSkeletonPose on a 60-node rig
// beside the part of it that any muscle-space evaluation needs: the same
// AxesToRotation calls over the default pose and one PoseLocalToGlobal.
#include "Runtime/Animation/Kinova/ConstantTables.h"
#include "Runtime/Animation/Kinova/Human.h"
#include "Runtime/Animation/Kinova/HumanPose.h"
#include "Runtime/Animation/Kinova/JointAxes.h"
#include "bench/BenchmarkSupport.h"
#include "tests/Runtime/Animation/Kinova/KinovaBlobBuilder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
using namespace kinova;
using namespace kinova::math;

constexpr int kInputs = 4;
// The weights add up to 0.75 on purpose of the remainder step, which then has 0.25 to fill.
constexpr float kWeights[kInputs] = {0.1f, 0.2f, 0.3f, 0.15f};
constexpr float kLayerWeight = 0.6f;

// For the seeds used here w is at least 1 before normalising, so the quaternion can never be zero
// length.
float4 Rotation(float seed)
{
    return normalize(float4(std::sin(seed), std::cos(seed * 1.3f), std::sin(seed * 0.7f), 1.0f + seed * 0.01f));
}

// The values depend on the seed alone, so two Mixer objects hold identical inputs and their
// outputs can be compared bit by bit. Scales keep whatever the HumanPose constructor gives them.
HumanPose MakePose(float seed)
{
    HumanPose pose;
    auto transform = [&](xform& x, float k)
    {
        x.t = float4(std::sin(seed + k), std::cos(seed * k), 0.3f * k, 0.0f);
        x.q = Rotation(seed * 3.0f + k);
    };
    transform(pose.m_RootX, 0.5f);
    for (int g = 0; g < 4; ++g)
        transform(pose.m_GoalArray[g].m_X, 1.0f + float(g));
    for (int i = 0; i < 55; ++i)
        pose.m_DoFArray[i] = std::sin(seed + 0.37f * float(i));
    for (int i = 0; i < 20; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = std::cos(seed + 0.21f * float(i));
        pose.m_RightHandPose.m_DoFArray[i] = std::sin(seed - 0.19f * float(i));
    }
    for (int i = 0; i < 8; ++i)
        pose.m_TDoFArray[i] = float4(0.01f * std::sin(seed + float(i)), 0.02f, -0.01f * float(i), 0.0f);
    return pose;
}

// A layer's mask as an avatar mask gives it: the root, the body and legs,
// the feet goals, the left hand and the offsets.
HumanPoseMask LayerMask()
{
    HumanPoseMask mask;
    mask.Set(HumanPoseMask::kRootBit, true);
    // Sets muscles 0 to 36 and leaves 37 to 54 out, so the blend meets both masked and unmasked
    // muscles.
    for (uint32_t m = 0; m < 37; ++m)
        mask.Set(HumanPoseMask::kFirstMuscleBit + m, true);
    mask.Set(HumanPoseMask::kFirstGoalBit + 0, true);
    mask.Set(HumanPoseMask::kFirstGoalBit + 1, true);
    mask.Set(HumanPoseMask::kLeftHandBit, true);
    for (uint32_t i = 0; i < 8; ++i)
        mask.Set(HumanPoseMask::kFirstTDoFBit + i, true);
    return mask;
}

// Holds everything one pass reads and writes. A pass starts by clearing output and only reads the
// rest, so the same object can be mixed repeatedly without a reset.
struct Mixer
{
    HumanPose inputs[kInputs] = {MakePose(0.1f), MakePose(0.7f), MakePose(1.3f), MakePose(2.1f)};
    HumanPose layer = MakePose(3.3f);
    HumanPoseMask mask = LayerMask();
    HumanPose output;
};

// The passes compared stand in functions of their own, so that an
// instruction count (callgrind's --toggle-collect) can take them alone.
__attribute__((noinline)) void MixWithOperations(Mixer& m)
{
    // The order matters: accumulation adds to what is already there, so the clear comes first; the
    // remainder needs the total of all inputs; and the layer is blended over the finished base
    // pose.
    HumanPoseClear(m.output);
    float total = 0.0f;
    for (int k = 0; k < kInputs; ++k)
    {
        HumanPoseAccumulate(m.output, m.inputs[k], kWeights[k]);
        total += kWeights[k];
    }
    HumanPoseFillRemainder(m.output, total);
    HumanPoseBlend(m.output, m.layer, m.mask, kLayerWeight);
}

// The same pass written out over the fields.
bool Bit(const HumanPoseMask& mask, uint32_t bit)
{
    // Bits are packed in 32-bit words: bit 60 is bit 28 of word 1, and bit 64 is bit 0 of word 2.
    return ((mask.m_Words[bit >> 5] >> (bit & 31u)) & 1u) != 0;
}

// SidesAgree compares this result with the library's byte by byte, so even regrouping a sum or
// rewriting a blend in an algebraically equal form can make the program stop before measuring.
__attribute__((noinline)) void MixByHand(Mixer& m)
{
    HumanPose& p = m.output;
    // Root first, then the four goals. Both sources arrays and transformBits follow this order,
    // since one index runs through them together.
    xform* transforms[5] = {&p.m_RootX, &p.m_GoalArray[0].m_X, &p.m_GoalArray[1].m_X, &p.m_GoalArray[2].m_X,
                            &p.m_GoalArray[3].m_X};
    for (xform* x : transforms)
    {
        x->t = float4();
        x->q = float4();
        // Scale starts at one and takes no part in the accumulation; only the masked layer can
        // change it.
        x->s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    }
    std::memset(p.m_DoFArray, 0, sizeof(p.m_DoFArray));
    std::memset(p.m_LeftHandPose.m_DoFArray, 0, sizeof(p.m_LeftHandPose.m_DoFArray));
    std::memset(p.m_RightHandPose.m_DoFArray, 0, sizeof(p.m_RightHandPose.m_DoFArray));
    for (float3& t : p.m_TDoFArray)
        t = float4();

    float total = 0.0f;
    for (int k = 0; k < kInputs; ++k)
    {
        const HumanPose& s = m.inputs[k];
        const float w = kWeights[k];
        const xform* sources[5] = {&s.m_RootX, &s.m_GoalArray[0].m_X, &s.m_GoalArray[1].m_X, &s.m_GoalArray[2].m_X,
                                   &s.m_GoalArray[3].m_X};
        for (int i = 0; i < 5; ++i)
        {
            transforms[i]->t = transforms[i]->t + sources[i]->t * w;
            const float4& q = transforms[i]->q;
            const float4& r = sources[i]->q;
            // Flips the input when it lies on the other side of the running sum, since q and -q
            // are the same rotation and would otherwise cancel. For the first input the sum is
            // zero, the dot product is 0, and the input is taken unflipped.
            transforms[i]->q = q + (dot4(q, r) >= 0.0f ? r : -r) * w;
        }
        for (int i = 0; i < 55; ++i)
            p.m_DoFArray[i] += s.m_DoFArray[i] * w;
        for (int i = 0; i < 20; ++i)
        {
            p.m_LeftHandPose.m_DoFArray[i] += s.m_LeftHandPose.m_DoFArray[i] * w;
            p.m_RightHandPose.m_DoFArray[i] += s.m_RightHandPose.m_DoFArray[i] * w;
        }
        for (int i = 0; i < 8; ++i)
            p.m_TDoFArray[i] = p.m_TDoFArray[i] + s.m_TDoFArray[i] * w;
        total += w;
    }
    // Inputs totalling 0.75 leave 0.25; a total above one is clamped to no remainder.
    const float remainder = std::fmin(std::fmax(1.0f - total, 0.0f), 1.0f);
    // The missing weight goes to the identity rotation, through w. Muscles, hands and offsets need
    // no such step, as their neutral value is zero and adding it changes nothing.
    for (xform* x : transforms)
        x->q = normalize(x->q + float4(0.0f, 0.0f, 0.0f, remainder));

    const HumanPose& s = m.layer;
    const float w = kLayerWeight, keep = 1.0f - kLayerWeight;
    const xform* sources[5] = {&s.m_RootX, &s.m_GoalArray[0].m_X, &s.m_GoalArray[1].m_X, &s.m_GoalArray[2].m_X,
                               &s.m_GoalArray[3].m_X};
    // Positions in the mask: the root is 0, muscles are 1 to 55, goals 56 to 59, the left hand 60,
    // the right hand 61 and offsets 62 to 69. The literals below rely on this layout.
    const uint32_t transformBits[5] = {0, 56, 57, 58, 59};
    for (int i = 0; i < 5; ++i)
    {
        if (!Bit(m.mask, transformBits[i]))
            continue;
        xform& d = *transforms[i];
        // Transforms move by the difference times w, while muscles, hands and offsets below use
        // value * keep + layer * w. The two forms round differently, so they are not
        // interchangeable here.
        d.t = d.t + (sources[i]->t - d.t) * w;
        d.s = d.s + (sources[i]->s - d.s) * w;
        const float4& r = sources[i]->q;
        // The layer's rotation is brought to the base's side first, so the blend takes the shorter
        // way, and normalising restores unit length.
        d.q = normalize(d.q + ((dot4(d.q, r) >= 0.0f ? r : -r) - d.q) * w);
    }
    for (uint32_t i = 0; i < 55; ++i)
        if (Bit(m.mask, 1 + i))
            p.m_DoFArray[i] = p.m_DoFArray[i] * keep + s.m_DoFArray[i] * w;
    if (Bit(m.mask, 60))
        for (int i = 0; i < 20; ++i)
            p.m_LeftHandPose.m_DoFArray[i] = p.m_LeftHandPose.m_DoFArray[i] * keep + s.m_LeftHandPose.m_DoFArray[i] * w;
    if (Bit(m.mask, 61))
        for (int i = 0; i < 20; ++i)
            p.m_RightHandPose.m_DoFArray[i] =
                p.m_RightHandPose.m_DoFArray[i] * keep + s.m_RightHandPose.m_DoFArray[i] * w;
    for (uint32_t i = 0; i < 8; ++i)
        if (Bit(m.mask, 62 + i))
            p.m_TDoFArray[i] = p.m_TDoFArray[i] * keep + s.m_TDoFArray[i] * w;
}

// Compares bytes, not numbers, so 0.0 and -0.0 count as different. Of each goal only the transform
// is compared; hints and weights are not part of the mix.
bool SamePoseValues(const HumanPose& a, const HumanPose& b)
{
    bool same = std::memcmp(&a.m_RootX, &b.m_RootX, sizeof(xform)) == 0 &&
                std::memcmp(a.m_DoFArray, b.m_DoFArray, sizeof(a.m_DoFArray)) == 0 &&
                std::memcmp(a.m_LeftHandPose.m_DoFArray, b.m_LeftHandPose.m_DoFArray,
                            sizeof(a.m_LeftHandPose.m_DoFArray)) == 0 &&
                std::memcmp(a.m_RightHandPose.m_DoFArray, b.m_RightHandPose.m_DoFArray,
                            sizeof(a.m_RightHandPose.m_DoFArray)) == 0 &&
                std::memcmp(a.m_TDoFArray, b.m_TDoFArray, sizeof(a.m_TDoFArray)) == 0;
    for (int g = 0; g < 4; ++g)
        same = same && std::memcmp(&a.m_GoalArray[g].m_X, &b.m_GoalArray[g].m_X, sizeof(xform)) == 0;
    return same;
}

void BM_HumanPoseMixer(benchmark::State& state)
{
    Mixer m;
    for (auto _ : state)
    {
        MixWithOperations(m);
        benchmark::DoNotOptimize(&m.output);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HumanPoseMixer);

void BM_HandWrittenHumanPoseMixer(benchmark::State& state)
{
    Mixer m;
    for (auto _ : state)
    {
        MixByHand(m);
        benchmark::DoNotOptimize(&m.output);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HandWrittenHumanPoseMixer);

// The test humanoid with four twist nodes: 60 nodes, 30 of them fingers.
struct Avatar
{
    // The allocator needs block to be set already, which the declaration order of the members
    // ensures. The rig and both poses come out of this one block and go with it in the destructor.
    Avatar() : block(static_cast<unsigned char*>(std::aligned_alloc(64, kBlockSize))), allocator(block, kBlockSize)
    {
        kinova_test::HumanoidOptions options;
        options.extraNodes = 4;
        rig = kinova_test::BuildHumanRig(allocator, kinova_test::TestHumanoidShape(options));
        if (rig == nullptr || !IsHumanRigComplete(rig))
            std::abort();
        skeleton = rig->m_RigSkeleton.Get();
        local = CreateSkeletonPose(skeleton, allocator);
        global = CreateSkeletonPose(skeleton, allocator);
        pose = MakePose(0.4f);
        // Scales the body muscles from the sine's range down to at most 0.8 either way; the hand
        // values stay as MakePose gives them.
        for (float& v : pose.m_DoFArray)
            v *= 0.8f;
        space.t = float4(1.0f, 0.0f, -2.0f, 0.0f);
        space.q = Rotation(0.9f);
    }
    ~Avatar() { std::free(block); }
    Avatar(const Avatar&) = delete;
    Avatar& operator=(const Avatar&) = delete;

    static constexpr size_t kBlockSize = 64 * 1024;
    unsigned char* block;
    memory::InPlaceAllocator allocator;
    HumanRig* rig = nullptr;
    const Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    HumanPose pose;
    HumanPose output;
    xform space;
};

// One object serves both conversion benchmarks and SidesAgree, which builds it before timing
// starts. Its local and global poses hold whatever the last user wrote.
Avatar& TheAvatar()
{
    static Avatar avatar;
    return avatar;
}

// The default pose, each bone's and phalange's AxesToRotation, the global
// pose.
__attribute__((noinline)) void MusclesAndGlobalPose(Avatar& a)
{
    // Starting from the default pose gives nodes without a muscle their rotation, supplies the
    // translations, and wipes the last run, so callers need no reset.
    PoseCopy(a.rig->m_RigDefaultPose.Get(), a.local);
    for (int32_t bone = 1; bone < human::kBoneCount; ++bone)
    {
        const int32_t node = a.rig->m_BoneNodeIndex[bone];
        // -1 marks a bone the rig has no node for.
        if (node == -1)
            continue;
        float axes[3];
        for (int k = 0; k < 3; ++k)
        {
            const int32_t muscle = kBoneAxisMuscles[bone][k];
            // A negative table entry means that no muscle drives this axis, so it stays at zero.
            axes[k] = muscle < 0 ? 0.0f : a.pose.m_DoFArray[muscle];
        }
        // The table's columns have an order of their own; the kAxis constants pick the column for
        // each lane.
        const float4 v(axes[kAxisX], axes[kAxisY], axes[kAxisZ], 0.0f);
        AxesToRotation(a.skeleton, a.local, &v, node);
    }
    const HandRig* hands[2] = {a.rig->m_LeftHandRig.Get(), a.rig->m_RightHandRig.Get()};
    const HandPose* values[2] = {&a.pose.m_LeftHandPose, &a.pose.m_RightHandPose};
    for (int side = 0; side < 2; ++side)
    {
        for (int32_t finger = 0; finger < 5; ++finger)
        {
            // Each finger has four values and three phalanges. The first phalange takes f[1] on y
            // and f[0] on z, the other two take f[2] and f[3] on z. Finger 2 reads values 8 to 11
            // and turns phalanges 6 to 8.
            const float* f = values[side]->m_DoFArray + 4 * finger;
            const float4 v[3] = {float4(0.0f, f[1], f[0], 0.0f), float4(0.0f, 0.0f, f[2], 0.0f),
                                 float4(0.0f, 0.0f, f[3], 0.0f)};
            for (int32_t j = 0; j < 3; ++j)
                AxesToRotation(a.skeleton, a.local, &v[j], hands[side]->m_PhalangeNodeIndex[3 * finger + j]);
        }
    }
    // One recomputation after all joints are turned is enough, as nothing above reads the globals.
    PoseLocalToGlobal(a.skeleton, a.local, a.global);
}

void BM_HumanPoseToSkeletonPose(benchmark::State& state)
{
    Avatar& a = TheAvatar();
    for (auto _ : state)
    {
        HumanPoseToSkeletonPose(a.rig, a.pose, nullptr, a.space, a.output, a.local, a.global);
        benchmark::DoNotOptimize(a.local->m_X.Get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HumanPoseToSkeletonPose);

void BM_AxesToRotationAndLocalToGlobal(benchmark::State& state)
{
    Avatar& a = TheAvatar();
    for (auto _ : state)
    {
        MusclesAndGlobalPose(a);
        benchmark::DoNotOptimize(a.global->m_X.Get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AxesToRotationAndLocalToGlobal);

// Both sides must do the same work: the mixers give the same bits, and the
// hand-written sequence turns every joint as the conversion does.
bool SidesAgree()
{
    Mixer a, b;
    MixWithOperations(a);
    MixByHand(b);
    if (!SamePoseValues(a.output, b.output))
        return false;
    Avatar& avatar = TheAvatar();
    MusclesAndGlobalPose(avatar);
    std::vector<float4> rotations;
    // The rotations are copied out because the conversion below writes into the same local pose.
    for (uint32_t i = 0; i < avatar.local->m_Count; ++i)
        rotations.push_back(avatar.local->m_X.Get()[i].q);
    HumanPoseToSkeletonPose(avatar.rig, avatar.pose, nullptr, avatar.space, avatar.output, avatar.local, avatar.global);
    const int32_t hips = avatar.rig->m_BoneNodeIndex[human::kHips];
    // Node 0 and the hips are left out: the conversion is also given the root transform and the
    // avatar's space, which the hand-written sequence never uses.
    for (uint32_t i = 1; i < avatar.local->m_Count; ++i)
    {
        const float4 d = avatar.local->m_X.Get()[i].q - rotations[i];
        // The squared length of the difference: 1e-10 allows about 0.00001. Unlike the mixers, the
        // two sides need not match bit for bit, but a quaternion of opposite sign would count as a
        // mismatch.
        if (int32_t(i) != hips && dot4(d, d) > 1e-10f)
            return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // Runs ahead of the benchmarks, so no ratio is printed for two sides that do different work.
    if (!SidesAgree())
    {
        std::fprintf(stderr, "the hand-written passes do not match the human pose operations\n");
        return 1;
    }
    bench::RatioReporter reporter(
        [](const bench::RunTimes& times)
        {
            std::printf("\nHuman pose mixer / hand-written loop (target at most 1.2):\n");
            // These names must equal the registered function names. The targets are only printed
            // text and do not affect the exit code here.
            bench::PrintRatio(times, "4 inputs and a masked layer", "BM_HumanPoseMixer",
                              "BM_HandWrittenHumanPoseMixer");
            std::printf("\nHumanPoseToSkeletonPose / AxesToRotation calls and PoseLocalToGlobal (target at most "
                        "1.5):\n");
            bench::PrintRatio(times, "60-node rig", "BM_HumanPoseToSkeletonPose", "BM_AxesToRotationAndLocalToGlobal");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
