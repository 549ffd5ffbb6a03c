/*
 * Compares the single-precision evaluation of a human pose on a skeleton with a double-precision
 * calculation built from the formulas. The helpers at the top chain in the order of the whole
 * step: default local pose, muscles, walk to global, body transform, hips, the second pose's
 * muscles, translation offsets, root. Tests take a rig fixture, draw poses from fixed seeds, run
 * one step and compare; the single steps come first, the composed step after them. The evaluation
 * writes into the fixture's own local and global poses, so a test has to copy in the default pose
 * before driving muscles, and copy results out before the next run.
 */
#include "Runtime/Animation/Kinova/Human.h"

#include "Runtime/Animation/Kinova/ConstantTables.h"
#include "tests/Runtime/Animation/Kinova/KinovaReference.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace kinova;
using namespace kinova::math;
using namespace kinova::human;
using namespace kinova_test;

using Rig = HumanRigFixture;

// One seed gives one pose: the values are drawn in the order body, left hand, right hand, so
// changing that order changes every pose built here. The standard fixes the engine's output but
// not the distribution's, so the numbers may differ between standard libraries. Expected values
// are therefore derived from the pose and not written as literals.
HumanPose RandomMuscles(uint32_t seed, float range = 0.9f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-range, range);
    HumanPose pose;
    for (float& v : pose.m_DoFArray)
        v = value(random);
    for (HandPose* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
        for (float& v : hand->m_DoFArray)
            v = value(random);
    // Just before the muscles, so that an axis without a muscle read as
    // index -1 would show.
    pose.m_RightHandPose.m_Grab = 0.77f;
    return pose;
}

// ---- The double-precision reference, written out from the definitions ----

std::vector<dxform> DefaultLocal(const Rig& r)
{
    // Reads one default transform for each skeleton node, so the default pose must be at least as
    // long as the skeleton.
    std::vector<dxform> local;
    for (uint32_t i = 0; i < r.skeleton->m_Count; ++i)
        local.push_back(D(r.rig->m_RigDefaultPose.Get()->m_X.Get()[i]));
    return local;
}

// A single forward pass is enough because a parent's index is lower than its child's, so
// global[parent] is finished when the child needs it. Node 0 counts as the root whatever its
// record says.
std::vector<dxform> Walk(const Rig& r, const std::vector<dxform>& local)
{
    std::vector<dxform> global(local.size());
    for (size_t i = 0; i < local.size(); ++i)
    {
        const int32_t parent = i == 0 ? -1 : r.NodeRecord(int32_t(i)).parentIndex;
        global[i] = parent == -1 ? local[i] : Compose(global[size_t(parent)], local[i]);
    }
    return global;
}

// The muscles' local rotations: each bone's (x, y, z) from the muscles that
// drive its axes, each phalange's z from its stretch value and, for the
// proximal one only, y from the finger's spread.
void ReferenceMuscles(const Rig& r, const HumanPose& pose, std::vector<dxform>& local)
{
    // Starts at 1 because the hips take their rotation from the placement under the body, not from
    // muscles.
    for (int32_t bone = 1; bone < kBoneCount; ++bone)
    {
        const int32_t node = r.Node(bone);
        if (node == -1)
            continue;
        auto axis = [&](int32_t which)
        {
            // An axis without a muscle has a negative index and turns by 0. The index must be
            // tested before the array is read.
            const int32_t m = kBoneAxisMuscles[bone][which];
            return m < 0 ? 0.0 : double(pose.m_DoFArray[m]);
        };
        // Only the rotation is replaced. Translation and scale stay those of the default pose,
        // which the body centre and the offsets build on later.
        local[size_t(node)].q =
            ReferenceAxesToRotation(dvec{axis(kAxisX), axis(kAxisY), axis(kAxisZ), 0}, r.Axes(node));
    }
    const struct
    {
        bool has;
        const HandRig* hand;
        const HandPose& values;
    } hands[] = {{r.rig->m_HasLeftHand, r.rig->m_LeftHandRig.Get(), pose.m_LeftHandPose},
                 {r.rig->m_HasRightHand, r.rig->m_RightHandRig.Get(), pose.m_RightHandPose}};
    for (const auto& hand : hands)
    {
        if (!hand.has)
            continue;
        for (int finger = 0; finger < 5; ++finger)
        {
            // Each finger owns four consecutive values and three consecutive node entries. Finger
            // 1, joint 1 takes v[2], which is value 4 * 1 + 2 = 6, and turns the node in entry 3 *
            // 1 + 1 = 4.
            const float* v = hand.values.m_DoFArray + 4 * finger;
            // "1 Stretched", "Spread", "2 Stretched", "3 Stretched".
            const dvec values[3] = {dvec{0, v[1], v[0], 0}, dvec{0, 0, v[2], 0}, dvec{0, 0, v[3], 0}};
            for (int j = 0; j < 3; ++j)
            {
                // A phalange the rig does not have is stored as -1 and skipped; its siblings are
                // still driven.
                const int32_t node = hand.hand->m_PhalangeNodeIndex[3 * finger + j];
                if (node != -1)
                    local[size_t(node)].q = ReferenceAxesToRotation(values[j], r.Axes(node));
            }
        }
    }
}

// The bone must be present. A missing bone's -1, cast to size_t, would index far beyond the
// vector.
dvec PositionOf(const Rig& r, const std::vector<dxform>& global, int32_t bone)
{
    return global[size_t(r.Node(bone))].t;
}

bool Present(const Rig& r, int32_t bone)
{
    return r.Node(bone) != -1;
}

// In each formula the weights add up to 1, so moving all joints by one vector moves the centre by
// that vector. The literal numbers are 1 to 6 for the legs from upper leg to foot, 7 to 9 for
// spine to upper chest, 10 for the neck, 12 and 13 for the shoulders and 14 to 19 for the arms,
// left before right in each pair.
dvec ReferenceCenter(const Rig& r, const std::vector<dxform>& g, int32_t bone)
{
    auto p = [&](int32_t b) { return PositionOf(r, g, b); };
    auto mid = [&](int32_t a, int32_t b) { return (p(a) + p(b)) * 0.5; };
    // All three must exist. One missing shoulder is enough to send the chest formulas to the upper
    // arms.
    const bool neckAndShoulders = Present(r, kNeck) && Present(r, kLeftShoulder) && Present(r, kRightShoulder);
    switch (bone)
    {
    case kHips:
        return (p(1) + p(2) + p(7)) * (1.0 / 3.0);
    case 1:
        return mid(1, 3);
    case 2:
        return mid(2, 4);
    case 3:
        return mid(3, 5);
    case 4:
        return mid(4, 6);
    case 7:
        // Without a chest the spine stands for the whole trunk, so its centre is pulled almost up
        // to the arms: with the spine at height 1.0 and both upper arms at 1.5 it lies at 0.1 +
        // 0.45 * 3.0 = 1.45.
        return Present(r, kChest) ? mid(7, 8) : p(7) * 0.1 + (p(14) + p(15)) * 0.45;
    case 8:
        // The upper chest decides first. The neck, shoulders and arms matter to the chest only
        // when there is no upper chest to take the midpoint with.
        if (Present(r, kUpperChest))
            return mid(8, 9);
        return neckAndShoulders ? (p(8) + p(10) + p(12) + p(13)) * 0.25 : (p(8) + p(14) + p(15)) * (1.0 / 3.0);
    case 9:
        return neckAndShoulders ? (p(9) + p(10) + p(12) + p(13)) * 0.25 : (p(9) + p(14) + p(15)) * (1.0 / 3.0);
    case 10:
        return mid(10, 11);
    case 12:
        return mid(12, 14);
    case 13:
        return mid(13, 15);
    case 14:
        return mid(14, 16);
    case 15:
        return mid(15, 17);
    case 16:
        return mid(14, 18);
    case 17:
        return mid(17, 19);
    default:
        // Bones at the end of a chain, such as feet and hands, have no next joint to average with,
        // so the joint itself is the centre.
        return p(bone);
    }
}

// Drops w and divides by the length, so v must not be zero. The test with coinciding points
// compares against a literal identity and does not come through here.
dvec Unit3(const dvec& v)
{
    return dvec{v.x, v.y, v.z, 0} * (1.0 / Length3(v));
}

// Up runs from the middle of the upper legs to the middle of the upper arms, and the side
// direction adds the left-to-right vectors of both pairs. With legs at x = ∓0.1, y = 1 and arms at
// x = ∓0.2, y = 1.5, up is (0, 0.5, 0) and the side is (0.2 + 0.4, 0, 0); the axes become the unit
// x, y and z, and the matrix is the identity.
dvec ReferenceBodyRotation(const Rig& r, const std::vector<dxform>& g)
{
    auto p = [&](int32_t b) { return PositionOf(r, g, b); };
    const dvec y = Unit3((p(14) + p(15)) * 0.5 - (p(1) + p(2)) * 0.5);
    const dvec right = Unit3((p(2) - p(1)) + (p(15) - p(14)));
    // The side direction need not be perpendicular to up. z and x then have the sine of the angle
    // between them as their length, and only the quaternion is normalised. Normalising z and x
    // here would change the result for a leaning body.
    const dvec z = Cross(right, y);
    const dvec x = Cross(y, z);
    const double m00 = x.x, m10 = x.y, m20 = x.z, m01 = y.x, m11 = y.y, m21 = y.z, m02 = z.x, m12 = z.y, m22 = z.z;
    dvec q;
    // The signs choose a form whose leading component is large, so the normalisation below never
    // works on a vector near zero. The identity gives (0, 0, 0, 4). A half turn about x has m00 =
    // 1 and m11 + m22 = -2 and gives (4, 0, 0, 0).
    if (m00 >= 0)
        q = m11 + m22 >= 0 ? dvec{m21 - m12, m02 - m20, m10 - m01, 1 + m00 + m11 + m22}
                           : dvec{1 + m00 - m11 - m22, m01 + m10, m02 + m20, m21 - m12};
    else
        q = m11 - m22 >= 0 ? dvec{m01 + m10, 1 - m00 + m11 - m22, m12 + m21, m02 - m20}
                           : dvec{m02 + m20, m12 + m21, 1 - m00 - m11 + m22, m10 - m01};
    // The conjugate stands on the right, so a body whose axes equal the rig root's rotation comes
    // out as the identity.
    return Normalized(Mul(Normalized(q), Conj(D(r.rig->m_RigRootX.q))));
}

// Absent bones add neither position nor mass, so the result is the mean of the bones that exist.
// The masses found must not add up to zero, because the sum is divided by them.
dxform ReferenceBodyX(const Rig& r, const std::vector<dxform>& g)
{
    dvec sum;
    double mass = 0.0;
    for (int32_t bone = 0; bone < kBoneCount; ++bone)
    {
        if (!Present(r, bone))
            continue;
        sum = sum + ReferenceCenter(r, g, bone) * r.rig->m_BoneMass[bone];
        mass += r.rig->m_BoneMass[bone];
    }
    return dxform{sum * (1.0 / mass), ReferenceBodyRotation(r, g), dvec{1, 1, 1, 1}};
}

// The whole step: the first pose's muscles place the hips under the body
// root, the second pose's (when given) turn the joints, the translation
// offsets move their bones in the reference bones' frames, node 0 carries
// the root. Returns the local pose.
std::vector<dxform> ReferencePoseToSkeleton(const Rig& r, const HumanPose& folded, const HumanPose* secondFolded,
                                            const dxform& root)
{
    // Node 0 still has its default transform during the walk. The body is therefore measured in
    // the rig's own space, independent of the root passed in.
    std::vector<dxform> local = DefaultLocal(r);
    ReferenceMuscles(r, folded, local);
    const std::vector<dxform> global = Walk(r, local);
    const dxform body = ReferenceBodyX(r, global);
    const size_t hips = size_t(r.Node(kHips));
    const dvec inverse = Conj(body.q);
    // The hips' global transform is expressed relative to the body and stored as their local one,
    // which is right for hips that hang directly from node 0. With an unturned body at height 1.0
    // and the hips at 0.95, the local translation is (0, -0.05, 0).
    local[hips] = dxform{Rotate(inverse, global[hips].t - body.t), Mul(inverse, global[hips].q), global[hips].s};
    const HumanPose& values = secondFolded != nullptr ? *secondFolded : folded;
    // Runs after the hips are placed. Earlier, the second pose's mass centre would move the hips,
    // which belong to the first pose. It replaces the rotations of the same bones and fingers that
    // the first pose drove.
    if (secondFolded != nullptr)
        ReferenceMuscles(r, *secondFolded, local);
    if (r.rig->m_HasTranslationDoF != 0)
    {
        // Row by row, the bone in whose joint frame the offset is given. The bone that moves comes
        // from TranslationDoFBone, and a row counts only if the rig has both.
        const int32_t references[8] = {kHips, kSpine, kChest, kUpperChest, kHips, kHips, kUpperChest, kUpperChest};
        for (int32_t row = 0; row < 8; ++row)
        {
            const int32_t moved = r.Node(TranslationDoFBone(uint32_t(row)));
            const int32_t reference = r.Node(references[row]);
            if (moved == -1 || reference == -1)
                continue;
            // The moved bone hangs from its reference bone: its own
            // translation moves by the offset in the reference's joint frame.
            const dxform& p = local[size_t(reference)];
            // The offset is scaled by the reference bone before the rotation and divided by the
            // same scale after it. A uniform scale cancels: 0.1 under a scale of 1.5 becomes 0.15
            // and then 0.1 again. An uneven scale cancels only if the rotation leaves the axes in
            // place.
            const dvec offset = D(values.m_TDoFArray[row]) * double(r.rig->m_RigScale) * p.s;
            local[size_t(moved)].t =
                local[size_t(moved)].t + InvScale(p.s) * Rotate(D(r.Axes(reference).m_PostRotation), offset);
        }
    }
    // Written last, because the walk above needed node 0's default transform.
    local[0] = root;
    return local;
}

// Works on a copy, so the caller can still hand the unfolded pose to the evaluation, which folds
// for itself. The folding is the production function; its numbers are checked in a test of their
// own.
HumanPose Folded(const Rig& r, const HumanPose& pose)
{
    HumanPose folded = pose;
    HumanFoldMissingMuscles(r.rig, folded);
    return folded;
}

// ---- The rig check ----

TEST(HumanRigCheck, AcceptsCompleteRigsWithOrWithoutTheOptionalBones)
{
    const HumanoidOptions cases[] = {
        {},
        {{kChest, kUpperChest, kNeck, kLeftShoulder, kRightShoulder, kLeftToes, kRightToes, kLeftEye, kRightEye, kJaw}},
        {{}, false},
        {{kUpperChest}, true, 4, 0}};
    // The second entry drops ten bones at once. The head is not among them, since a rig without it
    // is refused.
    for (const HumanoidOptions& options : cases)
    {
        Rig r(options);
        LogCapture log;
        // The name is given so that a complaint would be logged and could be counted. A complete
        // rig must pass without a line.
        EXPECT_TRUE(IsHumanRigComplete(r.rig, "Complete"));
        EXPECT_EQ(log.Count("Complete"), 0u);
    }
}

TEST(HumanRigCheck, RefusesEachFaultWithOneErrorNamingTheAvatar)
{
    const struct
    {
        // Matched as part of the logged line, so one text can serve several causes: a parent after
        // its child and a node that is its own parent share theirs.
        const char* fault;
        HumanoidOptions options;
        // Damages a rig that is otherwise complete. Null where the options alone produce the
        // fault, as with an absent foot.
        std::function<void(Rig&)> spoil;
    } cases[] = {
        {"the skeleton is missing", {}, [](Rig& r) { r.rig->m_RigSkeleton.Set(nullptr); }},
        {"the skeleton is empty", {}, [](Rig& r) { r.skeleton->m_Count = 0; }},
        {"a skeleton node comes before its parent", {}, [](Rig& r) { r.NodeRecord(5).parentIndex = 7; }},
        {"a skeleton node comes before its parent", {}, [](Rig& r) { r.NodeRecord(0).parentIndex = 0; }},
        {"a skeleton node comes before its parent or has no axes record",
         {},
         [](Rig& r) { r.NodeRecord(3).axesIndex = int32_t(r.skeleton->m_AxesCount); }},
        {"the default pose does not cover every node",
         {},
         [](Rig& r) { r.rig->m_RigDefaultPose.Get()->m_Count = r.skeleton->m_Count - 1; }},
        {"Jaw is not a node of the skeleton",
         {},
         [](Rig& r) { r.rig->m_BoneNodeIndex[kJaw] = int32_t(r.skeleton->m_Count); }},
        {"LeftEye is not a node of the skeleton", {}, [](Rig& r) { r.rig->m_BoneNodeIndex[kLeftEye] = -2; }},
        {"LeftFoot is missing", {{kLeftFoot}}, nullptr},
        {"Head is missing", {{kHead}}, nullptr},
        {"Spine is missing", {{kSpine}}, nullptr},
        {"RightUpperArm is missing", {{kRightUpperArm}}, nullptr},
        {"LeftLowerArm has no joint axes", {}, [](Rig& r) { r.NodeRecord(r.Node(kLeftLowerArm)).axesIndex = -1; }},
        {"RightFoot has no joint axes", {}, [](Rig& r) { r.NodeRecord(r.Node(kRightFoot)).axesIndex = -1; }},
        {"LeftHand has no parent node", {}, [](Rig& r) { r.rig->m_BoneNodeIndex[kLeftHand] = 0; }},
        {"Head has no joint axes", {}, [](Rig& r) { r.NodeRecord(r.Node(kHead)).axesIndex = -1; }},
        {"RightEye has no joint axes", {}, [](Rig& r) { r.NodeRecord(r.Node(kRightEye)).axesIndex = -1; }},
        {"the left hand has no finger nodes", {}, [](Rig& r) { r.rig->m_LeftHandRig.Set(nullptr); }},
        {"the right hand has a finger that is not a node of the skeleton",
         {},
         [](Rig& r) { r.rig->m_RightHandRig->m_PhalangeNodeIndex[14] = int32_t(r.skeleton->m_Count); }},
        {"Spine carries translation offsets without a parent or joint axes",
         {},
         [](Rig& r) { r.NodeRecord(r.Node(kSpine)).axesIndex = -1; }},
        {"Hips carries translation offsets without a parent or joint axes",
         {},
         [](Rig& r) { r.rig->m_BoneNodeIndex[kHips] = 0; }},
        {"the bone masses do not add up to a positive value",
         {},
         [](Rig& r) { std::fill(r.rig->m_BoneMass, r.rig->m_BoneMass + kBoneCount, 0.0f); }},
        {"the bone masses do not add up to a positive value",
         {},
         [](Rig& r) { r.rig->m_BoneMass[kHips] = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const auto& c : cases)
    {
        Rig r(c.options);
        if (c.spoil)
            c.spoil(r);
        {
            // Without a name the check still refuses but stays silent. The inner scope ends this
            // capture, so the one below holds only what the named call writes.
            LogCapture log;
            EXPECT_FALSE(IsHumanRigComplete(r.rig));
            EXPECT_TRUE(log.lines.empty()) << c.fault;
        }
        LogCapture log;
        EXPECT_FALSE(IsHumanRigComplete(r.rig, "Hero"));
        // An ASSERT, because the next lines read lines[0], which does not exist in an empty log.
        ASSERT_EQ(log.lines.size(), 1u) << c.fault;
        EXPECT_NE(log.lines[0].text.find("Avatar 'Hero'"), std::string::npos) << log.lines[0].text;
        EXPECT_NE(log.lines[0].text.find(c.fault), std::string::npos) << log.lines[0].text;
    }
    LogCapture log;
    // A null rig is refused and logged like any other fault.
    EXPECT_FALSE(IsHumanRigComplete(nullptr, "Nobody"));
    EXPECT_EQ(log.Count("Avatar 'Nobody'"), 1u);
}

TEST(HumanRigCheck, TranslationReferencesNeedAxesOnlyWhenTheRigAppliesOffsets)
{
    HumanoidOptions options;
    options.translationDoF = 0;
    Rig r(options);
    // The spine is the reference bone of an offset row, and that offset is rotated by the spine's
    // m_PostRotation. The same rig is checked twice, so nothing but the flag can change the
    // answer.
    r.NodeRecord(r.Node(kSpine)).axesIndex = -1;
    EXPECT_TRUE(IsHumanRigComplete(r.rig));
    r.rig->m_HasTranslationDoF = 1;
    EXPECT_FALSE(IsHumanRigComplete(r.rig));
}

// ---- Body computations ----

TEST(HumanFoldMissingMuscles, MovesMusclesOfMissingBonesOntoTheirNeighbours)
{
    const HumanPose pose = RandomMuscles(1);
    // Points into the source pose, which stays unfolded, so the expected values are always formed
    // from the original muscles.
    const float* m = pose.m_DoFArray;
    // The upper chest folds into the chest at half weight before the chest folds into the spine.
    // With m[0] = 0.2, m[3] = 0.4 and m[6] = 0.6, muscle 3 becomes 0.7 and then muscle 0 becomes
    // 0.9, while 3 and 6 end at 0. In the other order muscle 0 would stop at 0.6 and 0.3 would
    // stay on the missing chest.
    const struct
    {
        const char* name;
        std::vector<int32_t> absent;
        // muscle → expected value; every muscle not listed keeps its own.
        std::vector<std::pair<int, float>> changed;
    } cases[] = {
        {"complete", {}, {}},
        {"without neck",
         {kNeck},
         {{12, m[12] + m[9]}, {13, m[13] + m[10]}, {14, m[14] + m[11]}, {9, 0}, {10, 0}, {11, 0}}},
        {"without upper chest",
         {kUpperChest},
         {{3, m[3] + 0.5f * m[6]}, {4, m[4] + 0.5f * m[7]}, {5, m[5] + 0.5f * m[8]}, {6, 0}, {7, 0}, {8, 0}}},
        {"without upper chest and chest",
         {kUpperChest, kChest},
         {{0, m[0] + (m[3] + 0.5f * m[6])},
          {1, m[1] + (m[4] + 0.5f * m[7])},
          {2, m[2] + (m[5] + 0.5f * m[8])},
          {3, 0},
          {4, 0},
          {5, 0},
          {6, 0},
          {7, 0},
          {8, 0}}},
        {"without shoulders",
         {kLeftShoulder, kRightShoulder},
         {{39, m[39] + 0.15f * m[37]},
          {40, m[40] + 0.28125f * m[38]},
          {48, m[48] + 0.15f * m[46]},
          {49, m[49] + 0.28125f * m[47]},
          {37, 0},
          {38, 0},
          {46, 0},
          {47, 0}}},
    };
    for (const auto& c : cases)
    {
        HumanoidOptions options;
        options.absentBones = c.absent;
        const Rig r(options);
        HumanPose folded = pose;
        HumanFoldMissingMuscles(r.rig, folded);
        for (int i = 0; i < 55; ++i)
        {
            // Starts from the muscle's own value, so a fold that touches an unlisted muscle fails
            // too.
            float expected = m[i];
            for (const auto& [muscle, value] : c.changed)
                if (muscle == i)
                    expected = value;
            EXPECT_FLOAT_EQ(folded.m_DoFArray[i], expected) << c.name << ", muscle " << i;
        }
    }
}

TEST(HumanMusclesToSkeleton, DrivesEachPresentBoneThroughItsAxes)
{
    const HumanPose pose = RandomMuscles(2);
    for (const std::vector<int32_t>& absent : {std::vector<int32_t>{}, std::vector<int32_t>{kNeck, kUpperChest, kJaw}})
    {
        HumanoidOptions options;
        options.absentBones = absent;
        const Rig r(options);
        // The muscles write rotations only. Translations, scales and the hips' rotation come from
        // this copy.
        PoseCopy(r.rig->m_RigDefaultPose.Get(), r.local);
        // Neither side folds here, so the values of an absent neck or upper chest are simply not
        // used.
        HumanMusclesToSkeleton(r.rig, pose, r.local);
        std::vector<dxform> expected = DefaultLocal(r);
        ReferenceMuscles(r, pose, expected);
        for (uint32_t i = 0; i < r.skeleton->m_Count; ++i)
            EXPECT_TRUE(Near(At(r.local, int32_t(i)), expected[i], Ulps(16))) << "node " << i;
        // The hips are not driven.
        EXPECT_TRUE(Near(At(r.local, r.Node(kHips)).q, dvec{0, 0, 0, 1}, 0.0));
    }
}

TEST(HumanMusclesToSkeleton, HandsTakeTheirValuesOnlyWhenTheRigHasThem)
{
    HumanPose pose = RandomMuscles(3);
    Rig r;
    // The intermediate phalange ignores the spread: changing it moves only
    // the proximal one.
    PoseCopy(r.rig->m_RigDefaultPose.Get(), r.local);
    HumanMusclesToSkeleton(r.rig, pose, r.local);
    // Finger 1 has its proximal phalange in entry 3 * 1 = 3 and the intermediate one in entry 4.
    // The value changed below is the same finger's spread.
    const int32_t proximal = r.rig->m_LeftHandRig->m_PhalangeNodeIndex[3];
    const int32_t intermediate = r.rig->m_LeftHandRig->m_PhalangeNodeIndex[4];
    // Kept by value, because the second run overwrites r.local in place.
    const float4 before[2] = {At(r.local, proximal).q, At(r.local, intermediate).q};
    pose.m_LeftHandPose.m_DoFArray[FingerValueIndex(1, 1)] += 0.5f;
    HumanMusclesToSkeleton(r.rig, pose, r.local);
    EXPECT_FALSE(At(r.local, proximal).q == before[0]);
    EXPECT_TRUE(At(r.local, intermediate).q == before[1]);

    // Without the left hand its fingers keep their default rotations.
    r.rig->m_HasLeftHand = false;
    // The default pose has to go in again. The fingers still hold the rotations of the last run,
    // and without a left hand nothing would overwrite them.
    PoseCopy(r.rig->m_RigDefaultPose.Get(), r.local);
    HumanMusclesToSkeleton(r.rig, pose, r.local);
    for (int32_t node : r.rig->m_LeftHandRig->m_PhalangeNodeIndex)
        EXPECT_TRUE(At(r.local, node).q == float4(0, 0, 0, 1)) << node;
    // The flag acts on one hand alone: the right fingers are still driven.
    EXPECT_FALSE(At(r.local, r.rig->m_RightHandRig->m_PhalangeNodeIndex[0]).q == float4(0, 0, 0, 1));
}

TEST(HumanBoneCenter, FollowsEachBonesFormulaAndItsFallbacks)
{
    // Picks rigs that reach each fallback: a spine without chest, a chest without upper chest, a
    // single missing shoulder, and an upper chest without neck.
    const std::vector<int32_t> variants[] = {
        {}, {kChest, kUpperChest}, {kUpperChest}, {kUpperChest, kLeftShoulder}, {kNeck}, {kLeftToes, kLeftEye, kJaw}};
    std::mt19937 random(4);
    for (const std::vector<int32_t>& absent : variants)
    {
        HumanoidOptions options;
        options.absentBones = absent;
        const Rig r(options);
        // Unrelated random points instead of a posed body, where neighbouring joints lie close
        // together and a formula using the wrong one could pass unnoticed.
        for (uint32_t i = 0; i < r.skeleton->m_Count; ++i)
            At(r.global, int32_t(i)).t = RandomVector(random, 1.0f);
        std::vector<dxform> g;
        for (uint32_t i = 0; i < r.skeleton->m_Count; ++i)
            g.push_back(D(At(r.global, int32_t(i))));
        for (int32_t bone = 0; bone < kBoneCount; ++bone)
        {
            if (!Present(r, bone))
                continue;
            EXPECT_TRUE(Near(HumanBoneCenter(r.rig, r.global, bone), ReferenceCenter(r, g, bone), Ulps(4)))
                << BoneName(uint32_t(bone)) << " with " << absent.size() << " bones absent";
        }
    }
}

// Upper legs at (∓0.1, 1, 0), upper arms at (∓0.2, 1.5, 0), turned by q.
void PlaceSymmetricPoints(const Rig& r, const dvec& q)
{
    const struct
    {
        int32_t bone;
        dvec position;
    } points[] = {{kLeftUpperLeg, {-0.1, 1, 0, 0}},
                  {kRightUpperLeg, {0.1, 1, 0, 0}},
                  {kLeftUpperArm, {-0.2, 1.5, 0, 0}},
                  {kRightUpperArm, {0.2, 1.5, 0, 0}}};
    // Only the four joints that decide the body's rotation are set; the other nodes keep whatever
    // the fixture holds.
    for (const auto& p : points)
        At(r.global, r.Node(p.bone)).t = F(Rotate(q, p.position));
}

TEST(HumanBodyRotation, SymmetricPointsTurnedByARotationGiveIt)
{
    // 144 degrees, with a cosine of about -0.81, so the diagonal changes sign clearly. About x,
    // m00 = 1 and m11 + m22 = -1.62; about y, m00 = -0.81 and m11 - m22 = 1.81; about z, m00 =
    // -0.81 and m11 - m22 = -1.81.
    const double angle = 0.8 * 3.14159265358979;
    // One rotation for each branch of the matrix conversion: the sign of
    // m00, then of m11 + m22 or m11 - m22, decides.
    const struct
    {
        const char* name;
        dvec q;
    } cases[] = {{"identity", {0, 0, 0, 1}},
                 {"small turn", AxisAngle(0.36, 0.48, 0.8, 0.7)},
                 {"large turn about x", AxisAngle(1, 0, 0, angle)},
                 {"large turn about y", AxisAngle(0, 1, 0, angle)},
                 {"large turn about z", AxisAngle(0, 0, 1, angle)},
                 {"half turn about a diagonal", AxisAngle(0.6, 0, 0.8, 3.0)}};
    // A rig root that is turned shows that its conjugate is applied, and on the right side; with
    // the identity alone neither would show.
    for (const dvec& rigRoot : {dvec{0, 0, 0, 1}, AxisAngle(0, 1, 0, 0.5)})
    {
        for (const auto& c : cases)
        {
            Rig r;
            r.rig->m_RigRootX.q = F(rigRoot);
            PlaceSymmetricPoints(r, c.q);
            // Compared as rotations: q and -q turn alike, and the branch taken settles the sign.
            EXPECT_TRUE(SameRotation(HumanBodyRotation(r.rig, r.global), Mul(c.q, Conj(rigRoot)), Ulps(16))) << c.name;
        }
    }
}

// Normalising a zero vector would give NaN, so both degenerate cases must fall back to the
// identity, compared with a tolerance of 0.
TEST(HumanBodyRotation, PointsWithoutDirectionGiveTheIdentity)
{
    Rig r;
    const float4 same(0.1f, 1.0f, 0.0f, 0.0f);
    // Legs and arms at one point: no up direction.
    for (int32_t bone : {kLeftUpperLeg, kRightUpperLeg, kLeftUpperArm, kRightUpperArm})
        At(r.global, r.Node(bone)).t = same;
    EXPECT_TRUE(Near(HumanBodyRotation(r.rig, r.global), dvec{0, 0, 0, 1}, 0.0));
    // Left and right coinciding: no side direction.
    At(r.global, r.Node(kLeftUpperArm)).t = float4(0.1f, 1.5f, 0.0f, 0.0f);
    // Up is now (0, 0.5, 0) and usable, but both left-to-right differences are zero and so is the
    // side vector.
    At(r.global, r.Node(kRightUpperArm)).t = float4(0.1f, 1.5f, 0.0f, 0.0f);
    EXPECT_TRUE(Near(HumanBodyRotation(r.rig, r.global), dvec{0, 0, 0, 1}, 0.0));
}

TEST(HumanComputeBodyX, AveragesOnlyThePresentBonesByMass)
{
    HumanoidOptions options;
    // The head is absent as well, which the rig check refuses. The check does not run here, so the
    // averaging is seen with as few bones as possible.
    options.absentBones = {kChest,    kUpperChest, kNeck,    kHead,     kLeftShoulder, kRightShoulder,
                           kLeftToes, kRightToes,  kLeftEye, kRightEye, kJaw};
    const Rig r(options);
    PoseCopy(r.rig->m_RigDefaultPose.Get(), r.local);
    HumanMusclesToSkeleton(r.rig, RandomMuscles(5), r.local);
    PoseLocalToGlobal(r.skeleton, r.local, r.global);
    std::vector<dxform> g;
    for (uint32_t i = 0; i < r.skeleton->m_Count; ++i)
        g.push_back(D(At(r.global, int32_t(i))));

    // Written out for this rig: hips, legs, spine (no chest) and arms.
    double mass = 0;
    dvec sum;
    auto add = [&](int32_t bone, const dvec& center)
    {
        sum = sum + center * r.rig->m_BoneMass[bone];
        mass += r.rig->m_BoneMass[bone];
    };
    auto p = [&](int32_t b) { return PositionOf(r, g, b); };
    add(kHips, (p(1) + p(2) + p(7)) * (1.0 / 3.0));
    // s is 0 for the left side and 1 for the right, so 1 + s is an upper leg and 14 + s an upper
    // arm. The sums are written out here and do not go through ReferenceCenter, so an error there
    // cannot hide one in the tested code.
    for (int s = 0; s < 2; ++s)
    {
        add(1 + s, (p(1 + s) + p(3 + s)) * 0.5);
        add(3 + s, (p(3 + s) + p(5 + s)) * 0.5);
        add(5 + s, p(5 + s));
        add(14 + s, (p(14 + s) + p(16 + s)) * 0.5);
        add(18 + s, p(18 + s));
    }
    add(kSpine, p(7) * 0.1 + (p(14) + p(15)) * 0.45);
    add(kLeftLowerArm, (p(14) + p(18)) * 0.5);
    add(kRightLowerArm, (p(17) + p(19)) * 0.5);
    const xform body = HumanComputeBodyX(r.rig, r.global);
    EXPECT_TRUE(Near(body.t, sum * (1.0 / mass), Ulps(8)));
    EXPECT_TRUE(Near(body.q, ReferenceBodyRotation(r, g), Ulps(16)));
    EXPECT_TRUE(Near(body.s, dvec{1, 1, 1, 1}, 0.0));

    // Without any mass the body stands at the hips.
    std::fill(r.rig->m_BoneMass, r.rig->m_BoneMass + kBoneCount, 0.0f);
    // A division by the zero total would give NaN. The hips' position must come back unchanged.
    EXPECT_TRUE(Near(HumanComputeBodyX(r.rig, r.global).t, p(kHips), 0.0));
}

TEST(HumanGoalHint, ElbowsForHandsAndKneesMovedForwardForFeet)
{
    HumanoidOptions options;
    const Rig r(options);
    // A scale other than 1 shows that the knee's shift follows the rig: 0.25 * 1.3 = 0.325.
    r.rig->m_RigScale = 1.3f;
    PoseCopy(r.rig->m_RigDefaultPose.Get(), r.local);
    HumanMusclesToSkeleton(r.rig, RandomMuscles(6), r.local);
    PoseLocalToGlobal(r.skeleton, r.local, r.global);
    // Goals are numbered left foot, right foot, left hand, right hand; goal < 2 therefore means a
    // foot throughout these tests.
    const int32_t middles[4] = {kLeftLowerLeg, kRightLowerLeg, kLeftLowerArm, kRightLowerArm};
    const int32_t ends[4] = {kLeftFoot, kRightFoot, kLeftHand, kRightHand};
    for (int32_t goal = 0; goal < 4; ++goal)
    {
        const dvec middle = D(At(r.global, r.Node(middles[goal])).t);
        dvec expected = middle;
        if (goal < 2)
        {
            const int32_t foot = r.Node(ends[goal]);
            // The foot's joint frame is its global rotation followed by m_PostRotation. The hint
            // moves from the knee against that frame's y axis; the hands' hints are the elbows as
            // they are.
            const dvec frame = Normalized(Mul(D(At(r.global, foot).q), D(r.Axes(foot).m_PostRotation)));
            expected = middle - Rotate(frame, dvec{0, 1, 0, 0}) * (0.25 * 1.3);
        }
        EXPECT_TRUE(Near(HumanGoalHint(r.rig, r.global, goal), expected, Ulps(8))) << goal;
    }
}

TEST(HumanGoalRotationOffset, IsFixedPerGoal)
{
    // Compared bit for bit. This is not the float nearest to the square root of one half, about
    // 0.70710678, so tidying the constant on one side only breaks the match.
    const float h = 0.70710701f;
    const float4 expected[4] = {float4(0.5f, -0.5f, 0.5f, 0.5f), float4(0.5f, -0.5f, 0.5f, 0.5f), float4(h, 0, h, 0),
                                float4(0, h, 0, h)};
    for (int32_t goal = 0; goal < 4; ++goal)
        EXPECT_TRUE(HumanGoalRotationOffset(goal) == expected[goal]) << goal;
}

// ---- Human pose to skeleton pose ----

xform RootSpace()
{
    // Translation, rotation and scale all differ from the identity, so a factor left out or
    // applied in the wrong order changes the result.
    xform x;
    x.t = float4(0.3f, -0.2f, 0.5f, 0.0f);
    x.q = F(AxisAngle(0.0, 0.8, 0.6, 0.9));
    x.s = float4(2.0f, 2.0f, 2.0f, 1.0f);
    return x;
}

HumanPose PoseWithGoals(uint32_t seed)
{
    HumanPose pose = RandomMuscles(seed, 0.6f);
    // A second generator, so that drawing more goals or offsets leaves the muscles of a seed as
    // they are.
    std::mt19937 random(seed + 100);
    // Fixed and not random, because the expected root position in the next test is worked out from
    // it.
    pose.m_RootX.t = float4(1.0f, 0.0f, 0.0f, 0.0f);
    pose.m_RootX.q = RandomUnitQuaternion(random);
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X.t = RandomVector(random, 1.0f);
        goal.m_X.q = RandomUnitQuaternion(random);
    }
    for (float3& offset : pose.m_TDoFArray)
        offset = RandomVector(random, 0.05f);
    return pose;
}

TEST(HumanPoseToSkeletonPose, PlacesRootAndGoalsInRootSpace)
{
    Rig r;
    r.rig->m_RigScale = 1.5f;
    const xform space = RootSpace();
    const HumanPose pose = PoseWithGoals(7);
    // The output starts with other muscles than the pose, so a value that is not copied over shows
    // in the comparison at the end.
    HumanPose output = RandomMuscles(8);
    // Settings of the output that the step leaves alone.
    output.m_LookAtPosition = float4(1, 2, 3, 0);
    output.m_LookAtWeight = float4(0.1f, 0.2f, 0.3f, 0.4f);
    output.m_GoalArray[2].m_WeightT = 0.7f;
    output.m_GoalArray[1].m_HintT = float4(4, 5, 6, 0);
    output.m_GoalArray[3].m_HintWeightT = 0.6f;
    HumanPoseToSkeletonPose(r.rig, pose, nullptr, space, output, r.local, r.global);

    // The Part's case: a root translation of (1, 0, 0) under a scale of 2
    // and a rig scale of 1.5 lands at X.t + rotate(X.q, (3, 0, 0)).
    const dxform X = D(space);
    EXPECT_TRUE(Near(output.m_RootX.t, X.t + Rotate(X.q, dvec{3, 0, 0, 0}), Ulps(8)));
    EXPECT_TRUE(Near(output.m_RootX.q, Mul(X.q, D(pose.m_RootX.q)), Ulps(4)));
    EXPECT_TRUE(Near(output.m_RootX.s, dvec{2, 2, 2, 1}, 0.0));
    for (int32_t g = 0; g < 4; ++g)
    {
        dxform goal = D(pose.m_GoalArray[g].m_X);
        // The rig scale applies to the goal's translation before the root space does, as for the
        // root.
        goal.t = goal.t * 1.5;
        goal = Compose(X, goal);
        if (g < 2)
        {
            const double length = r.Axes(r.Node(g == 0 ? kLeftFoot : kRightFoot)).m_Length;
            // Foot goals move back along their own x axis by the foot's length times the goal's
            // scale. Under this space's scale of 2, a length of 0.1 moves them by 0.2.
            goal.t = goal.t + Rotate(goal.q, dvec{-length * goal.s.x, 0, 0, 0});
        }
        EXPECT_TRUE(Near(output.m_GoalArray[g].m_X, goal, Ulps(16))) << g;
    }
    EXPECT_TRUE(output.m_LookAtPosition == float4(1, 2, 3, 0));
    EXPECT_TRUE(output.m_LookAtWeight == float4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(output.m_GoalArray[2].m_WeightT, 0.7f);
    EXPECT_TRUE(output.m_GoalArray[1].m_HintT == float4(4, 5, 6, 0));
    EXPECT_EQ(output.m_GoalArray[3].m_HintWeightT, 0.6f);
    for (int i = 0; i < 55; ++i)
        EXPECT_EQ(output.m_DoFArray[i], pose.m_DoFArray[i]);

    // The first node carries the output root exactly.
    const xform& first = At(r.local, 0);
    // Exact equality, because the node must hold the very root that was output and not one
    // computed a second time.
    EXPECT_TRUE(first.t == output.m_RootX.t && first.q == output.m_RootX.q && first.s == output.m_RootX.s);
}

TEST(HumanPoseToSkeletonPose, MovesFootGoalsBackByTheFootsLength)
{
    Rig r;
    // Under the identity space the shift is plain: 0.2 - 0.1 = 0.1 along x, with y and z
    // unchanged.
    r.Axes(r.Node(kLeftFoot)).m_Length = 0.1f;
    HumanPose pose;
    pose.m_GoalArray[0].m_X.t = float4(0.2f, 0.1f, 0.3f, 0.0f);
    pose.m_GoalArray[2].m_X.t = float4(-0.5f, 1.2f, 0.1f, 0.0f);
    HumanPose output;
    HumanPoseToSkeletonPose(r.rig, pose, nullptr, xform(), output, r.local, r.global);
    EXPECT_TRUE(Near(output.m_GoalArray[0].m_X.t, dvec{0.1, 0.1, 0.3, 0}, Ulps(2)));
    // Hand goals have no such shift, so with nothing to scale or turn them they come through bit
    // for bit.
    EXPECT_TRUE(output.m_GoalArray[2].m_X.t == pose.m_GoalArray[2].m_X.t);
}

TEST(HumanPoseToSkeletonPose, ASecondPoseDrivesGoalsAndMusclesWhileTheFirstPlacesRootAndHips)
{
    // Without offsets, which would recompute the moved bones under the
    // first pose's hips.
    HumanoidOptions options;
    options.translationDoF = 0;
    Rig r(options);
    const xform space = RootSpace();
    const HumanPose first = PoseWithGoals(9);
    const HumanPose second = PoseWithGoals(10);

    struct Result
    {
        HumanPose output;
        std::vector<xform> local;
    };
    auto run = [&](const HumanPose& pose, const HumanPose* other)
    {
        Result result;
        HumanPoseToSkeletonPose(r.rig, pose, other, space, result.output, r.local, r.global);
        // Copied out, because all three runs share r.local and the next one overwrites it.
        result.local.assign(r.local->m_X.Get(), r.local->m_X.Get() + r.local->m_Count);
        return result;
    };
    // The single-pose runs supply the expected values: a for what the first pose governs, b for
    // what the second does.
    const Result a = run(first, nullptr);
    const Result b = run(second, nullptr);
    const Result both = run(first, &second);

    auto same = [](const xform& x, const xform& y) { return x.t == y.t && x.q == y.q && x.s == y.s; };
    EXPECT_TRUE(same(both.output.m_RootX, a.output.m_RootX));
    for (int g = 0; g < 4; ++g)
        EXPECT_TRUE(same(both.output.m_GoalArray[g].m_X, b.output.m_GoalArray[g].m_X)) << g;
    for (int i = 0; i < 55; ++i)
        EXPECT_EQ(both.output.m_DoFArray[i], second.m_DoFArray[i]);
    const int32_t hips = r.Node(kHips);
    for (size_t i = 0; i < both.local.size(); ++i)
    {
        if (int32_t(i) == hips || i == 0)
        {
            EXPECT_TRUE(same(both.local[i], a.local[i])) << i;
        }
        else
        {
            EXPECT_TRUE(both.local[i].q == b.local[i].q) << i;
        }
    }
}

TEST(HumanPoseToSkeletonPose, MatchesTheReferenceWalk)
{
    const struct
    {
        const char* name;
        HumanoidOptions options;
        bool second;
    } cases[] = {{"complete rig, no offsets", {{}, true, 0, 0}, false},
                 {"complete rig with offsets", {{}, true, 0, 1}, false},
                 {"without neck and upper chest, with offsets", {{kNeck, kUpperChest}, true, 0, 1}, false},
                 {"without shoulders, a second pose", {{kLeftShoulder, kRightShoulder}, true, 0, 1}, true}};
    for (const auto& c : cases)
    {
        Rig r(c.options);
        r.rig->m_RigScale = 1.2f;
        // A turned rig root reaches the hips through the body rotation, which an identity would
        // leave untested.
        r.rig->m_RigRootX.q = F(AxisAngle(0, 1, 0, 0.3));
        const xform space = RootSpace();
        const HumanPose pose = PoseWithGoals(11);
        const HumanPose second = PoseWithGoals(12);
        HumanPose output;
        HumanPoseToSkeletonPose(r.rig, pose, c.second ? &second : nullptr, space, output, r.local, r.global);
        PoseLocalToGlobal(r.skeleton, r.local, r.global);

        // The rig scale multiplies the root's translation before the space is composed on the
        // left; its rotation is not affected.
        dxform root = D(pose.m_RootX);
        root.t = root.t * 1.2;
        // The evaluation above got the unfolded poses and folds them itself, while the reference
        // walk expects them folded.
        const HumanPose folded = Folded(r, pose);
        const HumanPose secondFolded = Folded(r, second);
        const std::vector<dxform> global =
            Walk(r, ReferencePoseToSkeleton(r, folded, c.second ? &secondFolded : nullptr, Compose(D(space), root)));
        // Every node, the hands and feet included. The hips' rotation is not
        // renormalised, nor are the rotations the offsets recompute under it:
        // their single-precision length error doubles down the spine, a few
        // parts in a million at the hands.
        for (uint32_t i = 0; i < r.skeleton->m_Count; ++i)
            EXPECT_TRUE(Near(At(r.global, int32_t(i)).t, global[i].t, 1e-5)) << c.name << ": node " << i;
    }
}

TEST(HumanPoseToSkeletonPose, TranslationOffsetsApplyOnlyWhereTheRigHasThem)
{
    const HumanPose plain = PoseWithGoals(13);
    HumanPose moved = plain;
    for (float3& offset : moved.m_TDoFArray)
        offset = float4(0.0f, 0.0f, 0.0f, 0.0f);
    // Returns a copy, since the same rig may be run again and its local pose overwritten.
    auto localOf = [](Rig& r, const HumanPose& pose)
    {
        HumanPose output;
        HumanPoseToSkeletonPose(r.rig, pose, nullptr, RootSpace(), output, r.local, r.global);
        return std::vector<xform>(r.local->m_X.Get(), r.local->m_X.Get() + r.local->m_Count);
    };

    // The flag 0: offsets ignored, bit for bit.
    {
        HumanoidOptions options;
        options.translationDoF = 0;
        Rig r(options);
        const std::vector<xform> with = localOf(r, plain);
        // Here moved is plain with its offsets set to zero, so the two runs can differ through the
        // offsets only.
        const std::vector<xform> without = localOf(r, moved);
        for (size_t i = 0; i < with.size(); ++i)
            EXPECT_TRUE(with[i].t == without[i].t) << i;
    }
    // Without UpperChest, rows 2, 3, 6 and 7 are skipped whatever their
    // offsets.
    {
        HumanoidOptions options;
        options.absentBones = {kUpperChest};
        Rig r(options);
        HumanPose rows = moved;
        // Rows 3, 6 and 7 have UpperChest as their reference bone. Row 2 has Chest, which is
        // present, and is skipped because the bone it would move is missing.
        for (int row : {2, 3, 6, 7})
            rows.m_TDoFArray[row] = float4(0.3f, -0.2f, 0.1f, 0.0f);
        const std::vector<xform> skipped = localOf(r, rows);
        const std::vector<xform> zero = localOf(r, moved);
        for (size_t i = 0; i < skipped.size(); ++i)
            EXPECT_TRUE(skipped[i].t == zero[i].t) << i;
    }
    // Zero offsets leave every bone where the flag 0 puts it, within single
    // precision.
    {
        Rig r;
        const std::vector<xform> applied = localOf(r, moved);
        r.rig->m_HasTranslationDoF = 0;
        const std::vector<xform> ignored = localOf(r, moved);
        // Not bit for bit as above: even a zero offset takes the path that recomputes the bone's
        // translation, which rounds.
        for (size_t i = 0; i < applied.size(); ++i)
            EXPECT_TRUE(Near(applied[i].t, D(ignored[i].t), Ulps(8))) << i;
    }
}

TEST(ApplyTranslationDoF, MovesEachBoneInItsReferenceBonesJointFrame)
{
    Rig r;
    r.rig->m_RigScale = 1.4f;
    PoseCopy(r.rig->m_RigDefaultPose.Get(), r.local);
    HumanMusclesToSkeleton(r.rig, RandomMuscles(14), r.local);
    // Scaled reference bones: the offset grows with the reference's scale
    // and the bone's local translation is divided by it again.
    At(r.local, r.Node(kSpine)).s = float4(1.5f, 1.5f, 1.5f, 1.0f);
    // The uneven scale is what tests the order of scaling and rotating. Under a uniform one the
    // two scale steps would cancel and could be left out unnoticed.
    At(r.local, r.Node(kHips)).s = float4(0.8f, 1.2f, 1.0f, 1.0f);
    std::vector<dxform> expected;
    // Taken before the call, which changes r.local in place.
    for (uint32_t i = 0; i < r.local->m_Count; ++i)
        expected.push_back(D(At(r.local, int32_t(i))));
    HumanPose pose;
    std::mt19937 random(15);
    for (float3& offset : pose.m_TDoFArray)
        offset = RandomVector(random, 0.1f);
    // This test does not fill r.global, so the call has to derive from r.local whatever it reads
    // there.
    ApplyTranslationDoF(r.rig, pose, r.local, r.global);

    const int32_t references[8] = {kHips, kSpine, kChest, kUpperChest, kHips, kHips, kUpperChest, kUpperChest};
    for (int32_t row = 0; row < 8; ++row)
    {
        const int32_t moved = r.Node(TranslationDoFBone(uint32_t(row)));
        const int32_t reference = r.Node(references[row]);
        // The rig is complete, so neither index is checked for -1. Only p's scale is read, and no
        // row changes a scale, so no row depends on another's result.
        const dxform& p = expected[size_t(reference)];
        const dvec offset = D(pose.m_TDoFArray[row]) * 1.4 * p.s;
        expected[size_t(moved)].t =
            expected[size_t(moved)].t + InvScale(p.s) * Rotate(D(r.Axes(reference).m_PostRotation), offset);
    }
    for (uint32_t i = 0; i < r.local->m_Count; ++i)
        EXPECT_TRUE(Near(At(r.local, int32_t(i)), expected[i], 1e-6)) << "node " << i;
}

TEST(HumanRig, ABlobCopiedElsewhereEvaluatesTheSame)
{
    Rig r;
    const HumanPose pose = PoseWithGoals(16);
    HumanPose output;
    HumanPoseToSkeletonPose(r.rig, pose, nullptr, RootSpace(), output, r.local, r.global);
    // Copied to its own storage, since the original blob is overwritten further down.
    const std::vector<xform> expected(r.local->m_X.Get(), r.local->m_X.Get() + r.local->m_Count);

    TestBlob copy(size_t(1) << 17);
    std::memcpy(copy.Data(), r.blob.Data(), r.blob.Used());
    // Keeps each object's distance from the start of the blob, so the same layout is found in the
    // copy.
    auto moved = [&](void* p) { return copy.Data() + (static_cast<unsigned char*>(p) - r.blob.Data()); };
    HumanRig* rig = reinterpret_cast<HumanRig*>(moved(r.rig));
    SkeletonPose* local = reinterpret_cast<SkeletonPose*>(moved(r.local));
    SkeletonPose* global = reinterpret_cast<SkeletonPose*>(moved(r.global));
    // Ruins the original, so a link that still led back to it would read the fill pattern and not
    // the right data by luck.
    std::memset(r.blob.Data(), 0xcd, r.blob.Used());
    // An ASSERT, because evaluating a rig with broken links would follow them into arbitrary
    // memory.
    ASSERT_TRUE(IsHumanRigComplete(rig));
    HumanPose again;
    HumanPoseToSkeletonPose(rig, pose, nullptr, RootSpace(), again, local, global);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(At(local, int32_t(i)).t == expected[i].t && At(local, int32_t(i)).q == expected[i].q) << i;
}

TEST(HumanPoseToSkeletonPose, NotANumberMusclesFlowThroughWithoutHarm)
{
    Rig r;
    HumanPose pose = PoseWithGoals(17);
    // The axis must be one that has a muscle; a negative index would write in front of the array.
    pose.m_DoFArray[kBoneAxisMuscles[kLeftLowerArm][kAxisZ]] = std::numeric_limits<float>::quiet_NaN();
    pose.m_LeftHandPose.m_DoFArray[0] = std::numeric_limits<float>::infinity();
    HumanPose output;
    HumanPoseToSkeletonPose(r.rig, pose, nullptr, RootSpace(), output, r.local, r.global);
    // The walk has only to finish on the bad pose. Its global result is not read, and the checks
    // below look at local values.
    PoseLocalToGlobal(r.skeleton, r.local, r.global);
    // The right side never meets the bad values.
    EXPECT_TRUE(std::isfinite(At(r.local, r.Node(kRightHand)).q.x));
    // Node 0 carries the root, which is built from m_RootX, the rig scale and the space, so no
    // muscle reaches it.
    EXPECT_TRUE(std::isfinite(At(r.local, 0).t.x));
}
} // namespace
