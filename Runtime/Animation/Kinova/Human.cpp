/*
 * Converts muscle values into joint rotations and places the resulting skeleton under a body
 * transform measured from the pose itself. HumanPoseToSkeletonPose drives the conversion: it
 * scales root and goals, folds muscles of absent bones, rotates the joints, builds global
 * transforms, measures the body, re-expresses the hips against it and writes node 0 last. The
 * per-bone steps look up nodes through the rig's bone table, where -1 means absent, and joint
 * frames through the skeleton's axes records. IsHumanRigComplete has to accept a rig first,
 * because later steps index nodes, parents and axes with at most an assert. All results go to the
 * poses the caller passes in.
 */
#include "Runtime/Animation/Kinova/Human.h"

#include "Runtime/Animation/Kinova/ConstantTables.h"
#include "Runtime/Animation/Kinova/JointAxes.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <initializer_list>

namespace kinova
{
using namespace math;
using namespace human;

namespace
{
// The reference bone of each translation offset: its joint frame carries
// the offset of the bone TranslationDoFBone moves.
constexpr int32_t kTDoFReferenceBones[kTDoFCount] = {kHips, kSpine, kChest,      kUpperChest,
                                                     kHips, kHips,  kUpperChest, kUpperChest};

// Bones every humanoid rig maps, and those of them that need joint axes.
constexpr int32_t kRequiredBones[] = {kHips,          kSpine,         kHead,          kLeftUpperLeg, kRightUpperLeg,
                                      kLeftLowerLeg,  kRightLowerLeg, kLeftFoot,      kRightFoot,    kLeftUpperArm,
                                      kRightUpperArm, kLeftLowerArm,  kRightLowerArm, kLeftHand,     kRightHand};
// Each entry also appears in the required list. The completeness test relies on that: it indexes
// the node array with these bones directly, after the required loop has ruled out -1.
constexpr int32_t kLimbBones[] = {kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kLeftFoot, kRightFoot,
                                  kLeftUpperArm, kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftHand, kRightHand};

constexpr float kOneThird = 0.33333334f;

int32_t NodeOf(const HumanRig* rig, int32_t bone)
{
    return rig->m_BoneNodeIndex[bone];
}

bool Has(const HumanRig* rig, int32_t bone)
{
    return NodeOf(rig, bone) != -1;
}

// Valid just for a node that has an axes record. IsHumanRigComplete guarantees one for the limb
// bones, for the head and eyes the rig has, and for the reference bones of applied translation
// rows; a release build would index with -1 for other nodes.
const JointAxes& AxesOf(const Skeleton* skeleton, int32_t node)
{
    const int32_t index = skeleton->m_Node.Get()[node].axesIndex;
    assert(index >= 0 && uint32_t(index) < skeleton->m_AxesCount);
    return skeleton->m_AxesArray.Get()[index];
}

// p(b): the translation of the bone's node in the global pose.
float4 P(const HumanRig* rig, const SkeletonPose* global, int32_t bone)
{
    // Optional bones need a Has test before this call, since -1 would index ahead of the array.
    // The global pose has to be computed already.
    assert(Has(rig, bone));
    return global->m_X.Get()[NodeOf(rig, bone)].t;
}

float4 Mid(const HumanRig* rig, const SkeletonPose* global, int32_t a, int32_t b)
{
    return (P(rig, global, a) + P(rig, global, b)) * 0.5f;
}

// The unit direction of v over x, y and z; false when v is too short to
// have one.
bool Direction(const float4& v, float4& direction)
{
    // Clearing w keeps it out of the length and out of the returned direction.
    const float4 d(v.x, v.y, v.z, 0.0f);
    const float lengthSquared = dot(d, d);
    // Written as a negated >= so that a NaN length fails too. The FLT_MIN bound keeps zero and
    // denormal lengths away from rsqrt.
    if (!(lengthSquared >= FLT_MIN))
        return false;
    direction = d * rsqrt(lengthSquared);
    return true;
}

// The rotation of the matrix with columns x, y and z (m_ij = component i
// of column j), from the branch that the signs of the diagonal choose.
float4 MatrixToQuaternion(const float4& x, const float4& y, const float4& z)
{
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    float4 q;
    // Each branch builds one component from 1 plus diagonal terms whose signs make the sum at
    // least 1, so the final normalize never works on a vector near zero. A half turn about x has
    // the diagonal 1, -1, -1: m11 + m22 is -2, the second form gives (4, 0, 0, 0), and normalizing
    // yields (1, 0, 0, 0).
    if (m00 >= 0.0f)
    {
        if (m11 + m22 >= 0.0f)
            q = float4(m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22);
        else
            q = float4(1.0f + m00 - m11 - m22, m01 + m10, m02 + m20, m21 - m12);
    }
    else
    {
        if (m11 - m22 >= 0.0f)
            q = float4(m01 + m10, 1.0f - m00 + m11 - m22, m12 + m21, m02 - m20);
        else
            q = float4(m02 + m20, m12 + m21, 1.0f - m00 - m11 + m22, m10 - m01);
    }
    return normalize(q);
}

// The y axis (second column of the rotation matrix) of a unit quaternion.
float4 YAxis(const float4& q)
{
    return float4(2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z), 2.0f * (q.y * q.z + q.w * q.x),
                  0.0f);
}

// Reports the first fault found, "subject fault", when the avatar is named.
bool Fail(const char* avatarName, const char* subject, const char* fault)
{
    // A null avatar name makes the test silent, and the result is false either way, so callers can
    // return this call directly.
    if (avatarName != nullptr)
        LogReportFormat(kLogModeError, 0,
                        "Avatar '%s' has an incomplete humanoid rig (%s%s%s): it is not animated as a humanoid.",
                        avatarName, subject != nullptr ? subject : "", subject != nullptr ? " " : "", fault);
    return false;
}

// The axis values (x, y, z) that a row of an axes table reads from values:
// the entries name the value of z, y and x; -1 reads 0.
float4 AxisValues(const int32_t (&entries)[kBoneAxisCount], const float* values)
{
    // The lookup goes through the axis constants, so the order of a row's entries stays
    // independent of the x, y, z order of the result.
    auto axis = [&](int32_t which) { return entries[which] < 0 ? 0.0f : values[entries[which]]; };
    return float4(axis(kAxisX), axis(kAxisY), axis(kAxisZ), 0.0f);
}

bool InSkeleton(int32_t node, uint32_t count)
{
    // -1 passes as "absent"; whether a bone may be absent is a separate test. The sign is settled
    // before the cast, so a value such as -2 is refused and never compared as a huge unsigned
    // number.
    return node >= -1 && (node == -1 || uint32_t(node) < count);
}
} // namespace

// The order of the tests matters: node count, parents and axes come first, then the range of each
// bone's node, and only then the tests that index nodes by bone. Moving a later test up could read
// outside the arrays. The first fault ends the run.
bool IsHumanRigComplete(const HumanRig* rig, const char* avatarName)
{
    if (rig == nullptr || rig->m_RigSkeleton.IsNull())
        return Fail(avatarName, "the skeleton", "is missing");
    const Skeleton* skeleton = rig->m_RigSkeleton.Get();
    const uint32_t count = skeleton->m_Count;
    const SkeletonNode* nodes = skeleton->m_Node.Get();
    if (count == 0 || nodes == nullptr)
        return Fail(avatarName, "the skeleton", "is empty");
    // Requiring each parent index to be lower than the node's own lets a single forward pass
    // compute global transforms and makes every walk towards the root end. Node 2 may name parent
    // 0 or 1, but not 2 or 3.
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = nodes[i].parentIndex;
        const int32_t axes = nodes[i].axesIndex;
        // The root too: a parent field on it would send chain walks round in
        // a loop.
        if ((i == 0 ? parent != -1 : (parent < 0 || uint32_t(parent) >= i)) || axes < -1 ||
            (axes >= 0 && (uint32_t(axes) >= skeleton->m_AxesCount || skeleton->m_AxesArray.IsNull())))
            return Fail(avatarName, "a skeleton node", "comes before its parent or has no axes record");
    }
    const SkeletonPose* defaultPose = rig->m_RigDefaultPose.Get();
    if (defaultPose == nullptr || defaultPose->m_Count < count || defaultPose->m_X.IsNull())
        return Fail(avatarName, "the default pose", "does not cover every node");

    // Range only, for optional bones as well: later code treats anything but -1 as a usable index.
    for (int32_t bone = 0; bone < kBoneCount; ++bone)
        if (!InSkeleton(NodeOf(rig, bone), count))
            return Fail(avatarName, BoneName(uint32_t(bone)), "is not a node of the skeleton");
    for (int32_t bone : kRequiredBones)
        if (!Has(rig, bone))
            return Fail(avatarName, BoneName(uint32_t(bone)), "is missing");
    for (int32_t bone : kLimbBones)
    {
        // The twist passes turn each limb bone relative to its parent.
        if (nodes[NodeOf(rig, bone)].parentIndex == -1)
            return Fail(avatarName, BoneName(uint32_t(bone)), "has no parent node");
        if (nodes[NodeOf(rig, bone)].axesIndex == -1)
            return Fail(avatarName, BoneName(uint32_t(bone)), "has no joint axes");
    }
    // The look-at reads the head's and the eyes' view from their joint frames.
    for (int32_t bone : {kHead, kLeftEye, kRightEye})
        if (Has(rig, bone) && nodes[NodeOf(rig, bone)].axesIndex == -1)
            return Fail(avatarName, BoneName(uint32_t(bone)), "has no joint axes");

    const struct
    {
        bool has;
        const HandRig* hand;
        const char* name;
    } hands[] = {{rig->m_HasLeftHand, rig->m_LeftHandRig.Get(), "the left hand"},
                 {rig->m_HasRightHand, rig->m_RightHandRig.Get(), "the right hand"}};
    for (const auto& hand : hands)
    {
        // A hand whose flag is off is not examined, so its record may be null.
        // HumanMusclesToSkeleton tests the same flags before using the records.
        if (!hand.has)
            continue;
        if (hand.hand == nullptr)
            return Fail(avatarName, hand.name, "has no finger nodes");
        for (int32_t node : hand.hand->m_PhalangeNodeIndex)
            if (!InSkeleton(node, count))
                return Fail(avatarName, hand.name, "has a finger that is not a node of the skeleton");
    }

    if (rig->m_HasTranslationDoF != 0)
    {
        for (int32_t row = 0; row < kTDoFCount; ++row)
        {
            const int32_t reference = kTDoFReferenceBones[row];
            // Rows that lack either bone are passed over here just as ApplyTranslationDoF passes
            // over them, so a rig is not refused for a row that would never run.
            if (!Has(rig, TranslationDoFBone(uint32_t(row))) || !Has(rig, reference))
                continue;
            const SkeletonNode& node = nodes[NodeOf(rig, reference)];
            if (node.parentIndex == -1 || node.axesIndex == -1)
                return Fail(avatarName, BoneName(uint32_t(reference)),
                            "carries translation offsets without a parent or joint axes");
        }
    }

    // Sums present bones only, matching the divisor in HumanComputeBodyX. The negated comparison
    // refuses NaN along with zero and negative sums, and isfinite refuses infinity.
    float mass = 0.0f;
    for (int32_t bone = 0; bone < kBoneCount; ++bone)
        if (Has(rig, bone))
            mass += rig->m_BoneMass[bone];
    if (!(mass > 0.0f) || !std::isfinite(mass))
        return Fail(avatarName, "the bone masses", "do not add up to a positive value");
    return true;
}

// Call it on a pose that may be altered. Each source value is cleared once shared out, so folding
// the same pose again adds nothing.
void HumanFoldMissingMuscles(const HumanRig* rig, HumanPose& pose)
{
    float* m = pose.m_DoFArray;
    auto fold = [m](int32_t to, int32_t from, float share)
    {
        m[to] += share * m[from];
        m[from] = 0.0f;
    };
    if (!Has(rig, kNeck))
        for (int32_t i = 0; i < 3; ++i)
            fold(12 + i, 9 + i, 1.0f);
    // The upper chest has to fold before the chest. With both bones missing, a value of 0.8 at
    // index 6 adds 0.4 to index 3, and the next step carries that on to index 0. In the opposite
    // order the 0.4 would stay at index 3, on a bone that has no node.
    if (!Has(rig, kUpperChest))
        for (int32_t i = 0; i < 3; ++i)
            fold(3 + i, 6 + i, 0.5f);
    if (!Has(rig, kChest))
        for (int32_t i = 0; i < 3; ++i)
            fold(0 + i, 3 + i, 1.0f);
    // A missing shoulder leaves part of its lift and swing to the upper arm.
    if (!Has(rig, kLeftShoulder))
    {
        // Only these shares reach the arm: a value of 1 at index 37 adds 0.15 to index 39, and the
        // remainder is dropped because the source is cleared.
        fold(39, 37, 0.15f);
        fold(40, 38, 0.28125f);
    }
    if (!Has(rig, kRightShoulder))
    {
        fold(48, 46, 0.15f);
        fold(49, 47, 0.28125f);
    }
}

void HumanBoneToSkeleton(const HumanRig* rig, const HumanPose& pose, SkeletonPose* local, int32_t bone)
{
    const int32_t node = NodeOf(rig, bone);
    if (node == -1)
        return;
    // Folding has to come before this: the values are read as they stand, and a bone without a
    // node contributes nothing.
    const float4 values = AxisValues(kBoneAxisMuscles[bone], pose.m_DoFArray);
    AxesToRotation(rig->m_RigSkeleton.Get(), local, &values, node);
}

void HumanHandToSkeleton(const HandRig* handRig, const Skeleton* skeleton, const HandPose& hand, SkeletonPose* local)
{
    for (int32_t finger = 0; finger < kFingerCount; ++finger)
    {
        for (int32_t phalange = 0; phalange < kPhalangeCount; ++phalange)
        {
            // Finger 2, phalange 1 reads entry 3 * 2 + 1 = 7. A missing phalange is skipped alone,
            // so the ones after it still get their rotation.
            const int32_t node = handRig->m_PhalangeNodeIndex[kPhalangeCount * finger + phalange];
            if (node == -1)
                continue;
            // The table's entries count from the finger's first value, so one table row serves the
            // same phalange of all fingers.
            const float4 values =
                AxisValues(kPhalangeAxisFingerValues[phalange], hand.m_DoFArray + FingerValueIndex(finger, 0));
            AxesToRotation(skeleton, local, &values, node);
        }
    }
}

void HumanMusclesToSkeleton(const HumanRig* rig, const HumanPose& pose, SkeletonPose* local)
{
    // Starting at 1 leaves bone 0's local transform as it was, which matters when this runs a
    // second time after the hips have been placed.
    for (int32_t bone = 1; bone < kBoneCount; ++bone)
        HumanBoneToSkeleton(rig, pose, local, bone);
    const Skeleton* skeleton = rig->m_RigSkeleton.Get();
    if (rig->m_HasLeftHand)
        HumanHandToSkeleton(rig->m_LeftHandRig.Get(), skeleton, pose.m_LeftHandPose, local);
    if (rig->m_HasRightHand)
        HumanHandToSkeleton(rig->m_RightHandRig.Get(), skeleton, pose.m_RightHandPose, local);
}

// Most limb and trunk bones are represented by a point between their joint and the next one.
// Optional bones are read only after a presence test; the fallbacks use the upper arms, which a
// complete rig has.
float4 HumanBoneCenter(const HumanRig* rig, const SkeletonPose* global, int32_t bone)
{
    auto p = [&](int32_t b) { return P(rig, global, b); };
    auto mid = [&](int32_t a, int32_t b) { return Mid(rig, global, a, b); };
    // All three are needed together, since the averages that use them divide by four points.
    const bool neckAndShoulders = Has(rig, kNeck) && Has(rig, kLeftShoulder) && Has(rig, kRightShoulder);
    switch (bone)
    {
    case kHips:
        return (p(kLeftUpperLeg) + p(kRightUpperLeg) + p(kSpine)) * kOneThird;
    case kLeftUpperLeg:
        return mid(kLeftUpperLeg, kLeftLowerLeg);
    case kRightUpperLeg:
        return mid(kRightUpperLeg, kRightLowerLeg);
    case kLeftLowerLeg:
        return mid(kLeftLowerLeg, kLeftFoot);
    case kRightLowerLeg:
        return mid(kRightLowerLeg, kRightFoot);
    case kSpine:
        if (Has(rig, kChest))
            return mid(kSpine, kChest);
        // The weights add up to 1 (0.1 + 2 * 0.45), so the result is a true average. A spine at
        // height 1.0 with both upper arms at 1.4 gives 0.1 + 1.26 = 1.36.
        return p(kSpine) * 0.1f + (p(kLeftUpperArm) + p(kRightUpperArm)) * 0.45f;
    case kChest:
        if (Has(rig, kUpperChest))
            return mid(kChest, kUpperChest);
        if (neckAndShoulders)
            return (p(kChest) + p(kNeck) + p(kLeftShoulder) + p(kRightShoulder)) * 0.25f;
        return (p(kChest) + p(kLeftUpperArm) + p(kRightUpperArm)) * kOneThird;
    case kUpperChest:
        if (neckAndShoulders)
            return (p(kUpperChest) + p(kNeck) + p(kLeftShoulder) + p(kRightShoulder)) * 0.25f;
        return (p(kUpperChest) + p(kLeftUpperArm) + p(kRightUpperArm)) * kOneThird;
    case kNeck:
        return mid(kNeck, kHead);
    case kLeftShoulder:
        return mid(kLeftShoulder, kLeftUpperArm);
    case kRightShoulder:
        return mid(kRightShoulder, kRightUpperArm);
    case kLeftUpperArm:
        return mid(kLeftUpperArm, kLeftLowerArm);
    case kRightUpperArm:
        return mid(kRightUpperArm, kRightLowerArm);
    case kLeftLowerArm:
        // From the upper arm, unlike the right side: bodies of every humanoid
        // clip were computed this way.
        return mid(kLeftUpperArm, kLeftHand);
    case kRightLowerArm:
        return mid(kRightLowerArm, kRightHand);
    default:
        // Head, feet, hands and other bones without a case of their own count at their joint.
        return p(bone);
    }
}

// Up runs from the middle of the upper legs to the middle of the upper arms, and right sums the
// left-to-right spans of legs and arms, so a twist between hips and shoulders is averaged.
float4 HumanBodyRotation(const HumanRig* rig, const SkeletonPose* global)
{
    auto p = [&](int32_t b) { return P(rig, global, b); };
    float4 y, right;
    // Coinciding leg or arm points leave no direction to measure.
    if (!Direction(Mid(rig, global, kLeftUpperArm, kRightUpperArm) - Mid(rig, global, kLeftUpperLeg, kRightUpperLeg),
                   y) ||
        !Direction((p(kRightUpperLeg) - p(kLeftUpperLeg)) + (p(kRightUpperArm) - p(kLeftUpperArm)), right))
        return quatIdentity();
    // The measured right need not be perpendicular to y, so x is rebuilt from y and z; y is kept
    // exactly. With right (1, 0, 0) and y (0, 1, 0), z becomes (0, 0, 1) and x comes back as (1,
    // 0, 0).
    const float4 z = cross(right, y);
    const float4 x = cross(y, z);
    // Multiplying by the conjugate removes the rig root's rotation: a body measured at exactly
    // that rotation yields identity.
    return normalize(qmul(MatrixToQuaternion(x, y, z), conj(rig->m_RigRootX.q)));
}

xform HumanComputeBodyX(const HumanRig* rig, const SkeletonPose* global)
{
    float4 weightedSum;
    float mass = 0.0f;
    for (int32_t bone = 0; bone < kBoneCount; ++bone)
    {
        if (!Has(rig, bone))
            continue;
        weightedSum += HumanBoneCenter(rig, global, bone) * rig->m_BoneMass[bone];
        mass += rig->m_BoneMass[bone];
    }
    xform body;
    // Dividing by the mass of the present bones keeps absent ones from pulling the centre towards
    // the origin. Masses 1 and 3 at heights 1 and 2 give 7 / 4 = 1.75. The hips stand in when
    // there is no mass to divide by.
    body.t = mass > 0.0f ? weightedSum * rcp(mass) : P(rig, global, kHips);
    body.q = HumanBodyRotation(rig, global);
    body.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    return body;
}

float4 HumanGoalHint(const HumanRig* rig, const SkeletonPose* global, int32_t goal)
{
    assert(goal >= 0 && goal < kGoalCount);
    const int32_t middle = kGoalBones[goal][2];
    const int32_t end = kGoalBones[goal][3];
    const float4 knee = P(rig, global, middle);
    if (goal == kLeftHandGoal || goal == kRightHandGoal)
        return knee;
    const int32_t foot = NodeOf(rig, end);
    // The node's global rotation times its post-rotation gives the joint frame, whose y axis sets
    // the direction of the shift.
    const float4 frame =
        normalize(qmul(global->m_X.Get()[foot].q, AxesOf(rig->m_RigSkeleton.Get(), foot).m_PostRotation));
    // The shift grows with the rig: at a scale of 1.2 the hint lies 0.3 from the knee.
    return knee - YAxis(frame) * (0.25f * rig->m_RigScale);
}

float4 HumanGoalRotationOffset(int32_t goal)
{
    assert(goal >= 0 && goal < kGoalCount);
    // Indexed by goal number, so the entries have to keep the goals' order. Each is a unit
    // quaternion, up to rounding, and composing with it adds rotation only.
    static constexpr float4 kOffsets[kGoalCount] = {float4(0.5f, -0.5f, 0.5f, 0.5f), float4(0.5f, -0.5f, 0.5f, 0.5f),
                                                    float4(0.70710701f, 0.0f, 0.70710701f, 0.0f),
                                                    float4(0.0f, 0.70710701f, 0.0f, 0.70710701f)};
    return kOffsets[goal];
}

void ApplyTranslationDoF(const HumanRig* rig, const HumanPose& pose, SkeletonPose* local, SkeletonPose* global)
{
    const Skeleton* skeleton = rig->m_RigSkeleton.Get();
    const SkeletonNode* nodes = skeleton->m_Node.Get();
    xform* l = local->m_X.Get();
    xform* g = global->m_X.Get();
    const float scale = rig->m_RigScale;
    const float4 rigScale(scale, scale, scale, scale);
    // Each row writes its result back to the local pose, so later rows start from the bones
    // already moved. The global pose is overwritten along each chain and afterwards mixes several
    // reference spaces.
    for (int32_t row = 0; row < kTDoFCount; ++row)
    {
        const int32_t moved = NodeOf(rig, TranslationDoFBone(uint32_t(row)));
        const int32_t reference = NodeOf(rig, kTDoFReferenceBones[row]);
        if (moved == -1 || reference == -1)
            continue;
        // The chain from the reference bone down, relative to its parent.
        g[nodes[reference].parentIndex] = xform();
        // With the parent set to identity just above, the reference bone's global transform equals
        // its local one, and the chain below can be built without the nodes above it.
        g[reference] = l[reference];
        PoseLocalToGlobalChain(skeleton, local, global, moved, reference);
        const float4 frame = normalize(qmul(g[reference].q, AxesOf(skeleton, reference).m_PostRotation));
        // An offset of 0.1 on a rig of scale 1.2 becomes 0.12, times the reference bone's own
        // scale, before it is turned into the joint frame.
        const float4 offset = pose.m_TDoFArray[row] * rigScale * g[reference].s;
        g[moved].t = g[moved].t + rotate(frame, offset);
        // Only the moved bone's local transform is converted back. Its descendants keep theirs and
        // so follow the move.
        PoseGlobalToLocalChain(skeleton, global, local, moved, moved);
    }
}

void HumanPoseToSkeletonPose(const HumanRig* rig, const HumanPose& pose, const HumanPose* secondPose,
                             const xform& rootSpace, HumanPose& output, SkeletonPose* local, SkeletonPose* global)
{
    const Skeleton* skeleton = rig->m_RigSkeleton.Get();
    const float scale = rig->m_RigScale;

    // Everything below edits the output, so an input pose that is a separate object stays
    // unchanged.
    HumanPoseCopy(output, pose, 0);
    // Only the translation is scaled, and before the root space is applied, because the root
    // space's own translation is not in the pose's units.
    output.m_RootX.t = output.m_RootX.t * scale;
    output.m_RootX = mul(rootSpace, output.m_RootX);

    const HumanPose& goals = secondPose != nullptr ? *secondPose : pose;
    for (int32_t i = 0; i < kGoalCount; ++i)
    {
        // Worked on as a copy and stored at the end of the pass, so each goal is read before it is
        // overwritten when input and output are the same pose.
        xform x = goals.m_GoalArray[i].m_X;
        x.t = x.t * scale;
        x = mul(rootSpace, x);
        // Foot goals stand for the ankle's end of the foot: move them back
        // to the joint by the foot's length.
        if (i == kLeftFootGoal || i == kRightFootGoal)
        {
            const int32_t foot = NodeOf(rig, i == kLeftFootGoal ? kLeftFoot : kRightFoot);
            const float length = AxesOf(skeleton, foot).m_Length;
            // The foot's length runs along the goal's own x axis: with a length of 0.1 and a scale
            // of 1 the goal moves by -0.1 along it, in whatever direction the goal is turned.
            x.t = x.t + rotate(x.q, float4(-length * x.s.x, 0.0f, 0.0f, 0.0f));
        }
        output.m_GoalArray[i].m_X = x;
    }

    // The default pose goes in first because the muscles set rotations only, and nodes without a
    // human bone get nothing else.
    PoseCopy(rig->m_RigDefaultPose.Get(), local);
    HumanFoldMissingMuscles(rig, output);
    HumanMusclesToSkeleton(rig, output, local);
    PoseLocalToGlobal(skeleton, local, global);

    // The hips relative to the body root the muscle solution implies.
    const xform body = HumanComputeBodyX(rig, global);
    const int32_t hips = NodeOf(rig, kHips);
    xform& hipsLocal = local->m_X.Get()[hips];
    const xform& hipsGlobal = global->m_X.Get()[hips];
    const float4 inverse = conj(body.q);
    // Expresses the hips in the body's frame. With no rotation, a body centre at height 0.9 and
    // hips at 0.95 leave a local height of 0.05.
    hipsLocal.t = rotate(inverse, hipsGlobal.t - body.t);
    hipsLocal.q = qmul(inverse, hipsGlobal.q);
    hipsLocal.s = hipsGlobal.s;

    if (secondPose != nullptr)
    {
        // This has to follow the placing of the hips, which rests on the first pose's muscles. The
        // copy brings in unfolded muscles, so the fold runs again before the joints are rewritten.
        HumanPoseCopy(output, *secondPose, kHumanPoseCopyKeepRootAndGoals);
        HumanFoldMissingMuscles(rig, output);
        HumanMusclesToSkeleton(rig, output, local);
    }
    // The offsets are measured in joint frames, so they wait for the final rotations. The global
    // pose may be spoiled by now, since the body has already been measured from it.
    if (rig->m_HasTranslationDoF != 0)
        ApplyTranslationDoF(rig, output, local, global);
    // Written last so that the body above was measured while node 0 still had its default
    // transform; the pose's root then enters the result only once.
    local->m_X.Get()[0] = output.m_RootX;
}
} // namespace kinova
