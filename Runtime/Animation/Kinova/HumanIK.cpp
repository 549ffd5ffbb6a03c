#include "Runtime/Animation/Kinova/HumanIK.h"

#include "Runtime/Animation/Kinova/JointAxes.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace kinova
{
using namespace math;
using namespace human;

namespace
{
// A hint turns nothing while the middle joint lies within this share of
// the chain length from the top-to-end axis.
constexpr float kHintThreshold = 0.05f;
// The goal rotation's twist transfer: one pass, nothing below this many
// degrees of end twist.
constexpr int32_t kGoalTwistIterations = 1;
constexpr float kGoalTwistTolerance = 0.05f;
constexpr float kTwistRadiansToDegrees = 57.2957802f;
constexpr float kLimitDegreesToRadians = kPi / 180.0f;

// The head looks along -y of its joint frame, an eye along +x; a view axis
// here points back from the view, as LookAtRotation takes it.
constexpr float4 kHeadViewAxis(0.0f, 1.0f, 0.0f, 0.0f);
constexpr float4 kEyeViewAxis(-1.0f, 0.0f, 0.0f, 0.0f);

// The twist rows in the order they run: joint, child, and which of the
// rig's weights (0 upper arm, 1 lower arm, 2 upper leg, 3 lower leg).
struct TwistRow
{
    int32_t joint;
    int32_t child;
    int32_t weight;
};
constexpr TwistRow kTwistRows[] = {{kLeftLowerArm, kLeftHand, 1},   {kLeftUpperArm, kLeftLowerArm, 0},
                                   {kRightLowerArm, kRightHand, 1}, {kRightUpperArm, kRightLowerArm, 0},
                                   {kLeftLowerLeg, kLeftFoot, 3},   {kLeftUpperLeg, kLeftLowerLeg, 2},
                                   {kRightLowerLeg, kRightFoot, 3}, {kRightUpperLeg, kRightLowerLeg, 2}};

int32_t BoneNode(const HumanRig* rig, int32_t bone)
{
    return rig->m_BoneNodeIndex[bone];
}

const JointAxes& JointAxesOf(const Skeleton* skeleton, int32_t node)
{
    const int32_t index = skeleton->m_Node.Get()[node].axesIndex;
    assert(index >= 0 && uint32_t(index) < skeleton->m_AxesCount);
    return skeleton->m_AxesArray.Get()[index];
}

int32_t ParentNode(const Skeleton* skeleton, int32_t node)
{
    return skeleton->m_Node.Get()[node].parentIndex;
}

// A weight as the passes use it: in [0, 1], and 0 for one that is not a
// number or infinite (clamping would let a NaN through).
float ClampedWeight(float weight)
{
    return std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
}

bool IsFinitePoint(const float4& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFiniteRotation(const float4& q)
{
    return IsFinitePoint(q) && std::isfinite(q.w);
}

// The shortest turn taking a onto b, normalised; directions over x, y, z.
float4 ArcBetween(const float4& a, const float4& b)
{
    const float4 axis = cross(a, b);
    return normalize(float4(axis.x, axis.y, axis.z, dot(a, b) + std::sqrt(dot(a, a) * dot(b, b))));
}

// F(n): the rotation of the node's joint frame.
float4 JointFrame(const Skeleton* skeleton, const SkeletonPose* global, int32_t node)
{
    return normalize(qmul(global->m_X.Get()[node].q, JointAxesOf(skeleton, node).m_PostRotation));
}

// The point the look-at measures views from: between the eyes as the
// default pose places them under the head, or the head itself.
float4 EyePoint(const HumanRig* rig, const SkeletonPose* global)
{
    const xform& head = global->m_X.Get()[BoneNode(rig, kHead)];
    const int32_t left = BoneNode(rig, kLeftEye);
    const int32_t right = BoneNode(rig, kRightEye);
    if (left == -1 || right == -1)
        return head.t;
    const xform* rest = rig->m_RigDefaultPose.Get()->m_X.Get();
    return head.t + rotate(head.q, head.s * ((rest[left].t + rest[right].t) * 0.5f));
}

// One bone turned by the weighted look-at turn about its own position; only
// its global rotation and its local rotation change.
void TurnTowards(const Skeleton* skeleton, SkeletonPose* local, SkeletonPose* global, int32_t node, const float4& eye,
                 const float4& frame, const float4& viewAxis, const float4& target, float weight)
{
    xform& x = global->m_X.Get()[node];
    const float4 w(weight, weight, weight, weight);
    const float4 r = LookAtRotation(&x.t, &eye, &frame, &viewAxis, &target, &w);
    x.q = normalize(qmul(r, x.q));
    PoseGlobalToLocalRotationChain(skeleton, global, local, node, node);
}

// The target pulled towards the head's view when it lies beyond the angle
// (1 - clamp)·180° from it.
float4 LimitTarget(const HumanRig* rig, const SkeletonPose* global, const float4& target, float clamp)
{
    const Skeleton* skeleton = rig->m_RigSkeleton.Get();
    const float4 eye = EyePoint(rig, global);
    const float4 toTarget = target - eye;
    const float d = std::sqrt(dot(toTarget, toTarget));
    const float4 view = rotate(JointFrame(skeleton, global, BoneNode(rig, kHead)), float4(0.0f, -d, 0.0f, 0.0f));
    const float4 q = ArcBetween(view, toTarget);
    const float4 positive = q.w < 0.0f ? -q : q;
    const float c = polyCos(((1.0f - clamp) * 180.0f) * kLimitDegreesToRadians * 0.5f);
    float4 r = q;
    if (c > positive.w)
    {
        // Not normalised: rotate's expansion applies it as it stands.
        const float k = (c - positive.w) / c;
        r = float4((1.0f - k) * positive.x, (1.0f - k) * positive.y, (1.0f - k) * positive.z, c + (1.0f - c) * k);
    }
    return eye + rotate(r, view);
}

const JointAxes& GoalEndAxes(const HumanRig* rig, int32_t goal)
{
    return JointAxesOf(rig->m_RigSkeleton.Get(), BoneNode(rig, kGoalBones[goal][3]));
}
} // namespace

float4 LookAtRotation(const float4* pivot, const float4* eye, const float4* frame, const float4* viewAxis,
                      const float4* target, const float4* weight)
{
    const float4 toTarget = *target - *eye;
    const float lengthSquared = dot(toTarget, toTarget);
    const float d = lengthSquared > 0.0f ? std::sqrt(lengthSquared) : 0.0f;
    const float4 e = (*eye - rotate(*frame, *viewAxis * d)) - *pivot;
    const float4 g = *target - *pivot;
    // The target at the pivot, or a view of no length, leaves no turn.
    if (!(dot(e, e) > 0.0f) || !(dot(g, g) > 0.0f))
        return quatIdentity();
    const float4 a = ArcBetween(e, g);
    const float w = weight->x;
    return normalize(float4(w * a.x, w * a.y, w * a.z, a.w));
}

void SolveLookAt(const HumanRig* rig, const HumanPose& pose, SkeletonPose* local, SkeletonPose* global)
{
    const float clamp = ClampedWeight(pose.m_LookAtWeight.x);
    const float body = ClampedWeight(pose.m_LookAtWeight.y);
    const float head = ClampedWeight(pose.m_LookAtWeight.z);
    const float eyes = ClampedWeight(pose.m_LookAtWeight.w);
    if (!IsFinitePoint(pose.m_LookAtPosition))
        return;

    const Skeleton* skeleton = rig->m_RigSkeleton.Get();
    const xform* g = global->m_X.Get();
    const int32_t headNode = BoneNode(rig, kHead);
    const int32_t spineNode = BoneNode(rig, kSpine);
    const int32_t chestNode = BoneNode(rig, kChest);
    const int32_t upperChestNode = BoneNode(rig, kUpperChest);
    const int32_t neckNode = BoneNode(rig, kNeck);
    const float4& position = pose.m_LookAtPosition;
    float4 target(position.x, position.y, position.z, 0.0f);

    if (clamp > 0.0f)
        target = LimitTarget(rig, global, target, clamp);

    if (body > 0.0f)
    {
        // Each bone turns the head's position towards the target; the head is
        // recomputed after each so the next takes the remaining turn.
        auto turn = [&](int32_t node, float weight)
        {
            TurnTowards(skeleton, local, global, node, g[headNode].t, JointFrame(skeleton, global, headNode),
                        kHeadViewAxis, target, weight);
        };
        turn(spineNode, chestNode != -1 ? 0.5f * body : body);
        if (chestNode != -1)
        {
            PoseLocalToGlobalChain(skeleton, local, global, headNode, spineNode);
            turn(chestNode, upperChestNode != -1 ? 0.5f * body : body);
            if (upperChestNode != -1)
            {
                PoseLocalToGlobalChain(skeleton, local, global, headNode, chestNode);
                turn(upperChestNode, body);
            }
        }
    }

    if (head > 0.0f)
    {
        PoseLocalToGlobalChain(skeleton, local, global, headNode, spineNode);
        // The head's global stays as it was after the neck turn: its first
        // turn below still measures from it.
        if (neckNode != -1)
            TurnTowards(skeleton, local, global, neckNode, EyePoint(rig, global),
                        JointFrame(skeleton, global, headNode), kHeadViewAxis, target, 0.5f * head);
        for (int i = 0; i < 3; ++i)
        {
            TurnTowards(skeleton, local, global, headNode, EyePoint(rig, global),
                        JointFrame(skeleton, global, headNode), kHeadViewAxis, target, head * head);
            PoseLocalToGlobalChain(skeleton, local, global, headNode, headNode);
        }
    }

    if (eyes > 0.0f)
    {
        for (int32_t bone : {kLeftEye, kRightEye})
        {
            const int32_t eye = BoneNode(rig, bone);
            if (eye == -1)
                continue;
            PoseLocalToGlobalChain(skeleton, local, global, eye, spineNode);
            TurnTowards(skeleton, local, global, eye, g[eye].t, JointFrame(skeleton, global, eye), kEyeViewAxis, target,
                        eyes);
        }
    }
}

void SolveHumanIK(const HumanRig* rig, const HumanPose& pose, SkeletonPose* local, SkeletonPose* global,
                  SkeletonPose* scratch)
{
    SolveLookAt(rig, pose, local, global);

    const Skeleton* skeleton = rig->m_RigSkeleton.Get();
    const xform* g = global->m_X.Get();
    const int32_t hips = BoneNode(rig, kHips);

    for (int32_t i = 0; i < kGoalCount; ++i)
    {
        const HumanGoal& goal = pose.m_GoalArray[i];
        const int32_t top = BoneNode(rig, kGoalBones[i][1]);
        const int32_t middle = BoneNode(rig, kGoalBones[i][2]);
        const int32_t end = BoneNode(rig, kGoalBones[i][3]);

        const float weight = ClampedWeight(goal.m_WeightT);
        if (weight > 0.0f && IsFinitePoint(goal.m_X.t))
        {
            PoseLocalToGlobalChain(skeleton, local, global, end, hips);
            // The stretch answers to the weighted target; the two-bone solve
            // aims at the goal itself and weighs its own result.
            const float4 target = g[end].t + (goal.m_X.t - g[end].t) * weight;
            const float amount =
                weight * (i == kLeftFootGoal || i == kRightFootGoal ? rig->m_LegStretchLimit : rig->m_ArmStretchLimit);
            const float4 stretch(amount, amount, amount, amount);
            StretchLimb(skeleton, top, middle, end, &target, &stretch, local, global);
            PoseLocalToGlobalChain(skeleton, local, global, end, top);
            SolveTwoBoneLimb(skeleton, top, middle, end, &goal.m_X.t, local, global, weight);
        }

        const float hintWeight = ClampedWeight(goal.m_HintWeightT);
        if (hintWeight > 0.0f && IsFinitePoint(goal.m_HintT))
        {
            PoseLocalToGlobalChain(skeleton, local, global, end, top);
            RotateLimbToHint(skeleton, top, middle, end, &goal.m_HintT, local, global, hintWeight, kHintThreshold);
        }
    }

    for (int32_t i = 0; i < kGoalCount; ++i)
    {
        const HumanGoal& goal = pose.m_GoalArray[i];
        const float weight = ClampedWeight(goal.m_WeightR);
        if (!(weight > 0.0f) || !IsFiniteRotation(goal.m_X.q))
            continue;
        const int32_t end = BoneNode(rig, kGoalBones[i][3]);
        PoseLocalToGlobalChain(skeleton, local, global, end, hips);
        const float4 post = GoalEndAxes(rig, i).m_PostRotation;
        const float4 current = normalize(qmul(g[end].q, post));
        const float4 wanted = std::signbit(dot4(goal.m_X.q, current)) ? -goal.m_X.q : goal.m_X.q;
        const float4 blended = normalize(current + (wanted - current) * weight);
        const float4 rotation = normalize(qmul(blended, conj(post)));
        ApplyGoalRotation(rig, &rotation, i, local, global, scratch);
    }
}

void ApplyGoalRotation(const HumanRig* rig, const float4* rotation, int32_t goal, SkeletonPose* local,
                       SkeletonPose* global, SkeletonPose* scratch)
{
    assert(goal >= 0 && goal < kGoalCount);
    const Skeleton* skeleton = rig->m_RigSkeleton.Get();
    const int32_t end = BoneNode(rig, kGoalBones[goal][3]);
    const int32_t parent = ParentNode(skeleton, end);
    local->m_X.Get()[end].q = normalize(qmul(conj(global->m_X.Get()[parent].q), *rotation));
    TransferTwistToMiddle(rig, local, scratch, kGoalBones[goal][2], kGoalBones[goal][3], kGoalTwistIterations,
                          kGoalTwistTolerance);
}

void TransferTwistToMiddle(const HumanRig* rig, SkeletonPose* local, SkeletonPose* scratch, int32_t middleBone,
                           int32_t endBone, int32_t iterations, float tolerance)
{
    const Skeleton* skeleton = rig->m_RigSkeleton.Get();
    const int32_t m = BoneNode(rig, middleBone);
    const int32_t e = BoneNode(rig, endBone);
    const JointAxes& middleAxes = JointAxesOf(skeleton, m);
    const JointAxes& endAxes = JointAxesOf(skeleton, e);
    xform* a = local->m_X.Get();
    xform* b = scratch->m_X.Get();

    // The local rotations both joints take at axis values (0, 0, 0).
    const float4 middleZero = normalize(qmul(middleAxes.m_PreRotation, conj(middleAxes.m_PostRotation)));
    const float4 endZero = normalize(qmul(endAxes.m_PreRotation, conj(endAxes.m_PostRotation)));

    // The scratch pose holds rotations relative to the middle's parent.
    b[ParentNode(skeleton, m)].q = quatIdentity();
    PoseLocalToGlobalRotationChain(skeleton, local, scratch, e, m);
    const float4 middleStart = a[m].q;
    const float4 endKept = b[e].q;
    float previous = 360.0f;

    for (int32_t i = 0; i < iterations; ++i)
    {
        const float4 r = normalize(qmul(qmul(conj(endAxes.m_PreRotation), a[e].q), endAxes.m_PostRotation));
        const float4 v = qtan(r);
        const float twist = std::fabs(2.0f * std::atan(v.x) * kTwistRadiansToDegrees);
        if (twist < tolerance || (i >= 2 && twist > previous))
            break;

        if (i == 0)
        {
            a[m].q = middleZero;
            a[e].q = endZero;
        }
        else
        {
            // The twist-first swing of the end with its twist set to 0,
            // whatever the end's own axes type.
            const float d = 1.0f + v.x * v.x;
            const float4 swing = normalize(float4(0.0f, (v.y - v.x * v.z) / d, (v.z + v.x * v.y) / d, 1.0f));
            a[e].q = normalize(qmul(qmul(endAxes.m_PreRotation, swing), conj(endAxes.m_PostRotation)));
        }
        PoseLocalToGlobalRotationChain(skeleton, local, scratch, e, m);
        // The middle turns so that the end would keep its rotation, then its
        // bone axis goes back where it was: the middle only gains twist.
        a[m].q = normalize(qmul(qmul(endKept, conj(b[e].q)), a[m].q));
        AlignJointAxis(skeleton, &middleStart, &a[m].q, m, a[m].q);
        PoseLocalToGlobalRotationChain(skeleton, local, scratch, e, m);
        b[e].q = endKept;
        PoseGlobalToLocalRotationChain(skeleton, scratch, local, e, e);
        previous = twist;
    }
}

void DistributeLimbTwist(const HumanRig* rig, SkeletonPose* local, SkeletonPose* scratch)
{
    const float weights[4] = {rig->m_UpperArmTwist, rig->m_LowerArmTwist, rig->m_UpperLegTwist, rig->m_LowerLegTwist};
    for (const TwistRow& row : kTwistRows)
    {
        const float w = weights[row.weight];
        const float4 weight(w, w, w, w);
        ScaleJointTwist(rig, local, scratch, row.joint, row.child, &weight);
    }
}

void ScaleJointTwist(const HumanRig* rig, SkeletonPose* local, SkeletonPose* scratch, int32_t jointBone,
                     int32_t childBone, const float4* weight)
{
    const Skeleton* skeleton = rig->m_RigSkeleton.Get();
    const int32_t j = BoneNode(rig, jointBone);
    const int32_t c = BoneNode(rig, childBone);
    assert(skeleton->m_Node.Get()[j].axesIndex != -1);
    xform* a = local->m_X.Get();
    xform* b = scratch->m_X.Get();

    b[ParentNode(skeleton, j)].q = quatIdentity();
    PoseLocalToGlobalRotationChain(skeleton, local, scratch, c, j);
    const float4 jointStart = a[j].q;
    const float4 childKept = b[c].q;

    float4 values = RotationToAxes(skeleton, local, j);
    values.x = weight->x * values.x;
    AxesToRotation(skeleton, local, &values, j);
    AlignJointAxis(skeleton, &jointStart, &a[j].q, j, a[j].q);

    PoseLocalToGlobalRotationChain(skeleton, local, scratch, c, j);
    b[c].q = childKept;
    PoseGlobalToLocalRotationChain(skeleton, scratch, local, c, c);
}
} // namespace kinova
