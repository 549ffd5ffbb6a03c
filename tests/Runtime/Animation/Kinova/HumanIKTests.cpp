/*
 * Tests the humanoid IK pass: the look-at stage, the limb goals and the twist steps. Each test
 * poses a Rig from seeded muscles, runs a solver on its local and global poses and measures the
 * outcome in double precision. Results are mostly judged from globals walked again from the local
 * pose, so they do not lean on the solver's own global pose. ReferenceLookAt repeats the look-at
 * stage step by step for comparison, while other tests repeat a pass by hand with the smaller
 * functions and ask for the same bits.
 */
#include "Runtime/Animation/Kinova/HumanIK.h"

#include "Runtime/Animation/Kinova/ConstantTables.h"
#include "Runtime/Animation/Kinova/JointAxes.h"
#include "tests/Runtime/Animation/Kinova/KinovaReference.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Its own scope: the file shares a unity batch with other tests.
namespace human_ik_tests
{
using namespace kinova;
using namespace kinova::math;
using namespace kinova::human;
using namespace kinova_test;

// Degrees per radian: angles are multiplied by it for output and divided by it before AxisAngle.
constexpr double kDegrees = 180.0 / M_PI;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// The test humanoid with the poses as the avatar evaluation hands them over.
struct Rig : HumanRigFixture
{
    using HumanRigFixture::HumanRigFixture;

    // Pre and post rotation tie a joint's own frame to its local rotation: j = conj(Pre) * q *
    // Post, and back again q = Pre * j * conj(Post). Twist and TwistTheHand below use the two
    // directions.
    dvec Pre(int32_t node) const { return D(Axes(node).m_PreRotation); }
    dvec Post(int32_t node) const { return D(Axes(node).m_PostRotation); }

    // The skeleton pose of the muscles as the avatar evaluation hands it to
    // the IK pass: local pose set, global pose computed from it.
    void SetMuscles(const HumanPose& muscles)
    {
        HumanPose output;
        HumanPoseToSkeletonPose(rig, muscles, nullptr, xform(), output, local, global);
        PoseLocalToGlobal(skeleton, local, global);
    }
    // Needed after a test writes local transforms directly, because the solver is handed the
    // global pose as well and would otherwise start from the old one.
    void RecomputeGlobal() { PoseLocalToGlobal(skeleton, local, global); }

    std::vector<dxform> Local() const
    {
        std::vector<dxform> x;
        for (uint32_t i = 0; i < skeleton->m_Count; ++i)
            x.push_back(D(local->m_X.Get()[i]));
        return x;
    }
    std::vector<dxform> Global() const
    {
        std::vector<dxform> x;
        for (uint32_t i = 0; i < skeleton->m_Count; ++i)
            x.push_back(D(global->m_X.Get()[i]));
        return x;
    }
    // The global transforms of a local pose, walked in double precision.
    std::vector<dxform> Walk(const std::vector<dxform>& l) const
    {
        // One forward pass suffices only because a parent stands before its children in the
        // skeleton; a child listed first would be composed with a transform not yet computed.
        std::vector<dxform> g(l.size());
        for (size_t i = 0; i < l.size(); ++i)
        {
            const int32_t parent = Parent(int32_t(i));
            g[i] = parent == -1 ? l[i] : Compose(g[size_t(parent)], l[i]);
        }
        return g;
    }
    // Starts from the local pose alone, so a check made with it holds whatever state the solver
    // left the global pose in.
    std::vector<dxform> Walk() const { return Walk(Local()); }
};

// Muscles spread over ±range, the same for a seed.
HumanPose Muscles(uint32_t seed, float range = 0.5f)
{
    // Only the muscle values are filled in. Goals and look-at keep the defaults of HumanPose, and
    // a test sets those it needs. Two rigs given the same seed therefore start in the same pose.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-range, range);
    HumanPose pose;
    for (float& v : pose.m_DoFArray)
        v = value(random);
    return pose;
}

std::vector<xform> Copy(const SkeletonPose* pose)
{
    return std::vector<xform>(pose->m_X.Get(), pose->m_X.Get() + pose->m_Count);
}

// Stricter than comparing values: 0 and -0 count as different, and a NaN equals itself if its bits
// agree. The counts are compared first, so memcmp stays inside both arrays.
bool SameBits(const SkeletonPose* pose, const std::vector<xform>& expected)
{
    return pose->m_Count == expected.size() &&
           std::memcmp(pose->m_X.Get(), expected.data(), expected.size() * sizeof(xform)) == 0;
}

// The angle between two rotations and between two directions, in degrees.
double RotationAngle(const dvec& a, const dvec& b)
{
    // The rotation between the two is d, whose vector part has length sin(angle / 2). The absolute
    // w makes q and -q the same rotation, so the result lies in 0 to 180. For 30 degrees,
    // atan2(sin 15, cos 15) * 2 gives 30, and small angles keep their precision, unlike with acos.
    const dvec d = Mul(Conj(Normalized(a)), Normalized(b));
    return 2.0 * std::atan2(Length3(d), std::fabs(d.w)) * kDegrees;
}
// The vectors need not be of unit length: cross and dot both carry the factor |a||b|, which
// cancels in atan2. A zero vector gives 0 degrees, so callers have to pass real directions.
double DirectionAngle(const dvec& a, const dvec& b)
{
    return std::atan2(Length3(Cross(a, b)), Dot3(a, b)) * kDegrees;
}

// In degrees. It leaves room for the solver's single precision against the double precision of the
// checks.
constexpr double kAngleTolerance = 1e-3;

dvec BoneAxis(const dxform& global, const dvec& post)
{
    // The bone points along x of its joint frame, and that frame is the global rotation times the
    // post rotation.
    return Rotate(Mul(global.q, post), dvec{1, 0, 0, 0});
}

// The twist about x of a joint's rotation in its own frame, in degrees.
double Twist(const Rig& r, const dvec& q, int32_t node)
{
    // The ratio x / w drops both the swing and the sign of the quaternion. A pure twist of 40
    // degrees has x = sin 20 and w = cos 20, so atan gives 20 and the result is 40. The sign of
    // the twist is kept.
    const dvec j = Normalized(Mul(Mul(Conj(r.Pre(node)), q), r.Post(node)));
    return 2.0 * std::atan(j.x / j.w) * kDegrees;
}

// ---- The look-at stage, written out in double precision ----

dvec ReferenceLookAtRotation(const dvec& pivot, const dvec& eye, const dvec& frame, const dvec& axis,
                             const dvec& target, double weight)
{
    // The viewed point lies as far from the eye as the target, against the given axis of the
    // frame. Both points are then taken relative to the pivot, since the turn is about the pivot
    // and not about the eye.
    const double d = Length3(target - eye);
    const dvec e = (eye - Rotate(frame, axis * d)) - pivot;
    const dvec g = target - pivot;
    // A zero vector has no direction, and normalising the arc would divide by zero, so the joint
    // does not turn.
    if (Dot3(e, e) == 0.0 || Dot3(g, g) == 0.0)
        return dvec{0, 0, 0, 1};
    const dvec c = Cross(e, g);
    // The shortest arc from e to g without trigonometry: the cross product as the vector part and
    // |e||g| plus the dot product as w, normalised afterwards.
    const dvec a = Normalized(dvec{c.x, c.y, c.z, Dot3(e, g) + std::sqrt(Dot3(e, e) * Dot3(g, g))});
    // The weight scales the tangent of the half angle, not the angle. An arc of 90 degrees at
    // weight 0.5 has tan 45 * 0.5 = 0.5, a half angle of 26.6 degrees, so the joint turns 53.1
    // degrees and not 45.
    return Normalized(dvec{weight * a.x, weight * a.y, weight * a.z, a.w});
}

// v + w·t + u × t with t = 2·(u × v): the expansion, for a quaternion that
// is not of unit length.
dvec RotateExpanded(const dvec& q, const dvec& v)
{
    const dvec u{q.x, q.y, q.z, 0};
    const dvec t = Cross(u, v) * 2.0;
    return v + t * q.w + Cross(u, t);
}

// Copies both poses when it is constructed, so it has to be made before the solver changes the
// rig. Solve then works on the copies and leaves its result in local; a Turn leaves the globals of
// the joints below it stale until Chain rebuilds them.
struct ReferenceLookAt
{
    explicit ReferenceLookAt(const Rig& inRig) : r(inRig), local(inRig.Local()), global(inRig.Global()) {}

    int32_t Node(int32_t bone) const { return r.Node(bone); }
    void Chain(int32_t node, int32_t stop)
    {
        // Gathers the joints from node up to stop, or up to the root if stop is not met, and then
        // recomputes them from the top down. The parent of the topmost joint is read as it stands,
        // so it must already be current.
        std::vector<int32_t> nodes;
        for (int32_t i = node;; i = r.Parent(i))
        {
            nodes.push_back(i);
            if (i == stop || r.Parent(i) == -1)
                break;
        }
        for (size_t k = nodes.size(); k-- != 0;)
        {
            const int32_t i = nodes[k];
            const int32_t p = r.Parent(i);
            global[size_t(i)] = p == -1 ? local[size_t(i)] : Compose(global[size_t(p)], local[size_t(i)]);
        }
    }
    dvec Frame(int32_t node) const { return Normalized(Mul(global[size_t(node)].q, r.Post(node))); }
    // The point the head looks from: the middle of the eyes' rest positions, scaled and turned
    // with the head. If either eye is missing it is the head's own position. The rest pose is read
    // and not the current one, so muscles on the eyes do not shift it.
    dvec Eye() const
    {
        const dxform& h = global[size_t(Node(kHead))];
        if (Node(kLeftEye) == -1 || Node(kRightEye) == -1)
            return h.t;
        const xform* rest = r.rig->m_RigDefaultPose->m_X.Get();
        const dvec mid = (D(rest[Node(kLeftEye)].t) + D(rest[Node(kRightEye)].t)) * 0.5;
        return h.t + Rotate(h.q, h.s * mid);
    }
    void Turn(int32_t node, const dvec& eye, const dvec& frame, const dvec& axis, double weight)
    {
        // The turn is applied on the left, in global space, and the local rotation is then derived
        // from the parent's global one. That parent has to be current, or the local rotation would
        // absorb its error.
        dxform& x = global[size_t(node)];
        x.q = Normalized(Mul(ReferenceLookAtRotation(x.t, eye, frame, axis, target, weight), x.q));
        const int32_t p = r.Parent(node);
        local[size_t(node)].q = p == -1 ? x.q : Normalized(Mul(Conj(global[size_t(p)].q), x.q));
    }

    void Solve(const HumanPose& pose)
    {
        // A weight of 9 acts as 1 and a negative one as 0, so the branches below need only ask
        // whether a weight is above 0.
        auto clamp = [](float w) { return std::clamp(double(w), 0.0, 1.0); };
        const double wC = clamp(pose.m_LookAtWeight.x), wB = clamp(pose.m_LookAtWeight.y);
        const double wH = clamp(pose.m_LookAtWeight.z), wE = clamp(pose.m_LookAtWeight.w);
        target = D(pose.m_LookAtPosition);
        target.w = 0;
        const int32_t head = Node(kHead), spine = Node(kSpine), chest = Node(kChest), upper = Node(kUpperChest);
        const dvec headAxis{0, 1, 0, 0};
        if (wC > 0)
        {
            const dvec p = Eye();
            const double d = Length3(target - p);
            // The head views along -y of its frame. Giving f the target's distance makes it as
            // long as g, so the full arc carries f exactly onto the target.
            const dvec f = Rotate(Frame(head), dvec{0, -d, 0, 0});
            const dvec g = target - p;
            const dvec c = Cross(f, g);
            const dvec q = Normalized(dvec{c.x, c.y, c.z, Dot3(f, g) + std::sqrt(Dot3(f, f) * Dot3(g, g))});
            const dvec positive = q.w < 0 ? q * -1.0 : q;
            // The cosine of half the allowed angle. Weight 0 allows 180 degrees and so limits
            // nothing, 0.5 allows 90 degrees with cos 45 = 0.707, and 1 allows none.
            const double cosine = std::cos((1 - wC) * 180 * (M_PI / 180) * 0.5);
            dvec turn = q;
            // A smaller w means a wider angle, so this is the case of a target outside the
            // allowance. Inside it, the turn stays the plain arc and the target comes out where it
            // was.
            if (cosine > positive.w)
            {
                // The share by which the target exceeds the allowance. At the limit k is 0 and the
                // arc is kept; straight behind, w is 0 and k is 1, so the turn becomes the
                // identity and the target moves straight ahead. The change sets in without a jump.
                const double k = (cosine - positive.w) / cosine;
                turn =
                    dvec{(1 - k) * positive.x, (1 - k) * positive.y, (1 - k) * positive.z, cosine + (1 - cosine) * k};
            }
            // The blended turn is not of unit length, which is why the expanded form is used here:
            // it has to scale the point the same way as the stage under test.
            target = p + RotateExpanded(turn, f);
            target.w = 0;
        }
        if (wB > 0)
        {
            // Head position and frame are read at each call, so every turn sees the head where the
            // last Chain put it.
            auto turn = [&](int32_t node, double w) { Turn(node, global[size_t(head)].t, Frame(head), headAxis, w); };
            // The remaining error is shared out along the spine. With all three bones at weight 1
            // the spine takes half, the chest half of what is left and the upper chest the rest.
            // Without a chest the spine takes everything, and an upper chest, even if present, is
            // not turned.
            turn(spine, chest != -1 ? wB / 2 : wB);
            if (chest != -1)
            {
                // The spine's turn moved the chest and the head, so both have to be recomputed
                // before the chest aims.
                Chain(head, spine);
                turn(chest, upper != -1 ? wB / 2 : wB);
                if (upper != -1)
                {
                    Chain(head, chest);
                    turn(upper, wB);
                }
            }
        }
        if (wH > 0)
        {
            // Brings neck and head up to date with whatever the body stage turned before the head
            // is aimed.
            Chain(head, spine);
            if (Node(kNeck) != -1)
                Turn(Node(kNeck), Eye(), Frame(head), headAxis, 0.5 * wH);
            // The first pass still reads the head's global transform from before the neck's turn.
            // The Chain at the end of each pass places it under its parent again, so the later
            // passes correct for the move.
            for (int i = 0; i < 3; ++i)
            {
                // The weight is squared because it is applied three times: 0.5 gives 0.25 in each
                // pass.
                Turn(head, Eye(), Frame(head), headAxis, wH * wH);
                Chain(head, head);
            }
        }
        if (wE > 0)
        {
            // The eyes turn on their own, so a missing one does not keep the other from aiming.
            for (int32_t bone : {kLeftEye, kRightEye})
            {
                const int32_t eye = Node(bone);
                if (eye == -1)
                    continue;
                Chain(eye, spine);
                // Here pivot and eye are one point, and the axis -x makes the view run along +x of
                // the eye's frame, where the head views along -y.
                Turn(eye, global[size_t(eye)].t, Frame(eye), dvec{-1, 0, 0, 0}, wE);
            }
        }
    }

    const Rig& r;
    std::vector<dxform> local, global;
    dvec target;
};

// The local rotations against the reference's, and the positions both
// local poses walk to.
::testing::AssertionResult MatchesReference(const Rig& r, const ReferenceLookAt& reference)
{
    const std::vector<dxform> local = r.Local();
    for (size_t i = 0; i < local.size(); ++i)
    {
        // Written as a negated <= so that a NaN angle counts as a mismatch; a plain > would let it
        // pass.
        const double angle = RotationAngle(local[i].q, reference.local[i].q);
        if (!(angle <= kAngleTolerance))
            return ::testing::AssertionFailure() << "node " << i << " turned " << angle << " degrees away";
    }
    const std::vector<dxform> walked = r.Walk(local);
    const std::vector<dxform> expected = r.Walk(reference.local);
    for (size_t i = 0; i < walked.size(); ++i)
        if (::testing::AssertionResult near = Near(F(walked[i].t), expected[i].t, 1e-5); !near)
            return near << " (position of node " << i << ")";
    return ::testing::AssertionSuccess();
}

HumanPose LookAt(float4 target, float4 weights, uint32_t seed = 7)
{
    HumanPose pose = Muscles(seed);
    pose.m_LookAtPosition = target;
    pose.m_LookAtWeight = weights;
    return pose;
}

// ---- LookAtRotation ----

TEST(LookAtRotation, IsTheIdentityForATargetOnTheViewLine)
{
    std::mt19937 random(3);
    for (int i = 0; i < 50; ++i)
    {
        const float4 pivot = RandomVector(random, 1.0f);
        const float4 eye = pivot + RandomVector(random, 0.3f);
        const float4 frame = RandomUnitQuaternion(random);
        // The two axes that the stage uses, the head's and the eyes'.
        const float4 axis = i % 2 == 0 ? float4(0, 1, 0, 0) : float4(-1, 0, 0, 0);
        // From 0.5 up to 5.4. The identity has to hold at any distance, because the viewed point
        // is set as far away as the target.
        const float distance = 0.5f + float(i) * 0.1f;
        // The point the eye views at that distance.
        const float4 target = eye - rotate(frame, axis * distance);
        const float4 weight(1, 1, 1, 1);
        const float4 r = LookAtRotation(&pivot, &eye, &frame, &axis, &target, &weight);
        EXPECT_TRUE(SameRotation(r, dvec{0, 0, 0, 1}, 2e-5)) << i;
    }
}

TEST(LookAtRotation, ScalesTheArcsAxisByTheWeight)
{
    std::mt19937 random(4);
    for (int i = 0; i < 50; ++i)
    {
        const float4 pivot = RandomVector(random, 1.0f);
        const float4 eye = pivot + RandomVector(random, 0.3f);
        const float4 frame = RandomUnitQuaternion(random);
        const float4 axis(0, 1, 0, 0);
        const float4 target = RandomVector(random, 3.0f);
        for (float w : {0.0f, 0.25f, 0.5f, 1.0f})
        {
            // Only x of the weight counts.
            const float4 weight(w, 7.0f, -3.0f, kNaN);
            const float4 r = LookAtRotation(&pivot, &eye, &frame, &axis, &target, &weight);
            const dvec expected = ReferenceLookAtRotation(D(pivot), D(eye), D(frame), D(axis), D(target), w);
            EXPECT_TRUE(Near(r, expected, 1e-5)) << i << " at weight " << w;
        }
        // At full weight the turn takes the viewed point's direction onto the
        // target's.
        const float4 weight(1, 1, 1, 1);
        const dvec r = D(LookAtRotation(&pivot, &eye, &frame, &axis, &target, &weight));
        const double d = Length3(D(target) - D(eye));
        const dvec viewed = (D(eye) - Rotate(D(frame), D(axis) * d)) - D(pivot);
        // Checks the result by its effect and not by the formula it shares with the reference: the
        // turned direction has to meet the target's.
        EXPECT_LT(DirectionAngle(Rotate(r, viewed), D(target) - D(pivot)), kAngleTolerance) << i;
    }
}

TEST(LookAtRotation, IsTheIdentityWithoutADirection)
{
    const float4 frame(0, 0, 0, 1);
    const float4 axis(0, 1, 0, 0);
    const float4 weight(1, 1, 1, 1);
    struct Case
    {
        const char* name;
        float4 pivot, eye, target;
    };
    const Case cases[] = {
        {"the target at the pivot", float4(1, 2, 3, 0), float4(1, 2.5f, 3, 0), float4(1, 2, 3, 0)},
        // The view of 5 from the eye at the origin reaches back to the pivot.
        {"the viewed point at the pivot", float4(0, -5, 0, 0), float4(0, 0, 0, 0), float4(3, 4, 0, 0)},
        {"everything at one point", float4(1, 1, 1, 0), float4(1, 1, 1, 0), float4(1, 1, 1, 0)},
    };
    // Exact equality is meant: the identity has to come from an early way out, since normalising a
    // zero arc would give NaN.
    for (const Case& c : cases)
        EXPECT_EQ(LookAtRotation(&c.pivot, &c.eye, &frame, &axis, &c.target, &weight), float4(0, 0, 0, 1)) << c.name;
}

// ---- SolveLookAt ----

TEST(SolveLookAt, WithoutWeightsLeavesBothPosesAlone)
{
    // Zero, negative, NaN and infinite weights all switch their step off. Positive infinity is the
    // telling one: it is not clamped to 1 like other large weights but counts as none.
    for (const float4& weights : {float4(0, 0, 0, 0), float4(-1, -0.5f, 0, -2), float4(kNaN, kNaN, kNaN, kNaN),
                                  float4(kInfinity, kInfinity, -kInfinity, kInfinity)})
    {
        Rig r;
        r.SetMuscles(Muscles(11));
        const std::vector<xform> local = Copy(r.local), global = Copy(r.global);
        // LookAt fills the muscles from seed 7 while the rig stands in the pose of seed 11, so
        // equal bits also show that the solver does not pose the skeleton again from the muscles.
        SolveLookAt(r.rig, LookAt(float4(0.5f, 1.5f, 2.0f, 0), weights), r.local, r.global);
        EXPECT_TRUE(SameBits(r.local, local));
        EXPECT_TRUE(SameBits(r.global, global));
        SolveHumanIK(r.rig, LookAt(float4(0.5f, 1.5f, 2.0f, 0), weights), r.local, r.global, r.scratch);
        EXPECT_TRUE(SameBits(r.local, local));
        EXPECT_TRUE(SameBits(r.global, global));
    }
}

TEST(SolveLookAt, FollowsTheReferenceStepByStep)
{
    struct Case
    {
        const char* name;
        // Bones left out of the rig for this case; they choose the branches of the spine, the neck
        // and the eyes.
        std::vector<int32_t> absent;
        float4 target;
        float4 weights;
    };
    const float4 front(0.3f, 1.4f, 1.5f, 0), side(-1.5f, 1.9f, 0.4f, 0), behind(0.4f, 1.2f, -2.0f, 0);
    const Case cases[] = {
        {"body, all spine bones", {}, side, float4(0, 1, 0, 0)},
        {"body at 0.6", {}, front, float4(0, 0.6f, 0, 0)},
        {"body without the upper chest", {kUpperChest}, side, float4(0, 1, 0, 0)},
        {"body without chest and upper chest", {kChest, kUpperChest}, side, float4(0, 1, 0, 0)},
        {"body with an upper chest but no chest", {kChest}, side, float4(0, 0.8f, 0, 0)},
        {"head", {}, side, float4(0, 0, 1, 0)},
        {"head at 0.5", {}, front, float4(0, 0, 0.5f, 0)},
        {"head without a neck", {kNeck}, side, float4(0, 0, 1, 0)},
        {"eyes", {}, side, float4(0, 0, 0, 1)},
        {"eyes at 0.3", {}, front, float4(0, 0, 0, 0.3f)},
        {"one eye", {kLeftEye}, side, float4(0, 0, 0.7f, 1)},
        {"no eyes", {kLeftEye, kRightEye}, side, float4(0, 0.5f, 1, 1)},
        {"limit, target behind", {}, behind, float4(1, 0, 0, 1)},
        {"limit at 0.5, target behind", {}, behind, float4(0.5f, 0.5f, 0.5f, 0.5f)},
        {"limit at 0.5 without eyes", {kLeftEye, kRightEye}, behind, float4(0.5f, 0, 1, 0)},
        {"limit, target inside", {}, front, float4(0.2f, 0.3f, 0.4f, 0.5f)},
        {"everything", {}, side, float4(0.3f, 0.7f, 0.6f, 0.9f)},
        {"weights above 1", {}, side, float4(1.5f, 2, 3, 9)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanoidOptions options;
        options.absentBones = c.absent;
        Rig r(options);
        // These bones are optional: a rig without them still has to count as complete.
        ASSERT_TRUE(IsHumanRigComplete(r.rig));
        r.SetMuscles(Muscles(21));
        const HumanPose pose = LookAt(c.target, c.weights);
        // Has to come before SolveLookAt, because the reference takes its starting pose from the
        // rig.
        ReferenceLookAt reference(r);
        reference.Solve(pose);
        SolveLookAt(r.rig, pose, r.local, r.global);
        EXPECT_TRUE(MatchesReference(r, reference));
        // Translations and scales stay.
        const std::vector<dxform> before = ReferenceLookAt(r).local;
        // The reference changes rotations only, so its translations and scales are still the ones
        // the solver was given. They are compared exactly, as no step of this stage may write
        // them.
        for (uint32_t i = 0; i < r.skeleton->m_Count; ++i)
        {
            EXPECT_EQ(At(r.local, int32_t(i)).t, F(reference.local[i].t));
            EXPECT_EQ(At(r.local, int32_t(i)).s, F(reference.local[i].s));
        }
    }
}

TEST(SolveLookAt, EachEyeEndsLookingAtTheTarget)
{
    for (const float4& target : {float4(0.3f, 1.4f, 1.5f, 0), float4(-1.5f, 1.9f, 0.4f, 0)})
    {
        Rig r;
        r.SetMuscles(Muscles(5));
        // Body and head turn part of the way and move the eyes. With weight 1 on the eyes each has
        // to make up the whole rest, seen from its new position.
        SolveLookAt(r.rig, LookAt(target, float4(0, 0.4f, 0.6f, 1)), r.local, r.global);
        const std::vector<dxform> g = r.Walk();
        for (int32_t bone : {kLeftEye, kRightEye})
        {
            const int32_t eye = r.Node(bone);
            const dvec view = Rotate(Mul(g[size_t(eye)].q, r.Post(eye)), dvec{1, 0, 0, 0});
            EXPECT_LT(DirectionAngle(view, D(target) - g[size_t(eye)].t), kAngleTolerance) << bone;
        }
    }
}

TEST(SolveLookAt, TheLimitPullsOnlyTargetsBeyondTheAllowedAngle)
{
    // A target 30 degrees off the head's view lies inside the allowance of
    // clamp 0.5 (90 degrees) and of 0.8 (36 degrees): the limit leaves it
    // where it is.
    Rig unlimited;
    unlimited.SetMuscles(Muscles(9));
    // Taken before the solve, so that the target is placed relative to the pose in which the limit
    // measures the angle.
    const ReferenceLookAt start(unlimited);
    const dvec view = Rotate(start.Frame(unlimited.Node(kHead)), dvec{0, -1, 0, 0});
    // An axis at right angles to the view. Only about such an axis does a turn by 30 degrees put
    // the target exactly 30 degrees off; the other vector just has to be not parallel to the view.
    const dvec side = Normalized(Cross(view, dvec{0.3, 1, 0.2, 0}));
    const float4 inside = F(start.Eye() + Rotate(AxisAngle(side.x, side.y, side.z, 30 / kDegrees), view) * 1.5);
    SolveLookAt(unlimited.rig, LookAt(inside, float4(0, 0, 1, 0), 9), unlimited.local, unlimited.global);
    for (float clamp : {0.5f, 0.8f})
    {
        Rig limited;
        limited.SetMuscles(Muscles(9));
        SolveLookAt(limited.rig, LookAt(inside, float4(clamp, 0, 1, 0), 9), limited.local, limited.global);
        // Not compared by bits, because the limited run computes the target anew from the eye and
        // the arc, which rounds differently.
        for (uint32_t i = 0; i < unlimited.skeleton->m_Count; ++i)
            EXPECT_LT(RotationAngle(D(At(unlimited.local, int32_t(i)).q), D(At(limited.local, int32_t(i)).q)), 2e-4)
                << clamp << " node " << i;
    }

    // Behind the head it is pulled towards the head's view: the full limit
    // turns the head less than half of it, and that less than none.
    const float4 behind(0.4f, 1.2f, -2.0f, 0);
    double turned[3];
    const float clamps[3] = {0.0f, 0.5f, 1.0f};
    for (int k = 0; k < 3; ++k)
    {
        Rig r;
        r.SetMuscles(Muscles(9));
        const dvec before = D(At(r.global, r.Node(kHead)).q);
        SolveLookAt(r.rig, LookAt(behind, float4(clamps[k], 0, 1, 0)), r.local, r.global);
        turned[k] = RotationAngle(before, r.Walk()[size_t(r.Node(kHead))].q);
    }
    // The margin of one degree keeps rounding from deciding the order of the three runs.
    EXPECT_GT(turned[0], turned[1] + 1.0);
    EXPECT_GT(turned[1], turned[2] + 1.0);
}

// ---- SolveHumanIK: limb goals ----

struct Limb
{
    // The skeleton nodes of a limb from the body outwards, for an arm the upper arm, the forearm
    // and the hand.
    int32_t top, middle, end;
};

Limb LimbOf(const Rig& r, int32_t goal)
{
    return Limb{r.Node(kGoalBones[goal][1]), r.Node(kGoalBones[goal][2]), r.Node(kGoalBones[goal][3])};
}

// The sum of both bones as they stand in the given globals, so a stretched limb measures longer.
double ChainLength(const std::vector<dxform>& g, const Limb& limb)
{
    return Length3(g[size_t(limb.middle)].t - g[size_t(limb.top)].t) +
           Length3(g[size_t(limb.end)].t - g[size_t(limb.middle)].t);
}

TEST(SolveHumanIK, WithoutGoalWeightsOnlyTheLookAtActs)
{
    // Goals and hints get values far from the pose but no weights, so any step that forgot to look
    // at its weight would move a limb.
    HumanPose pose = LookAt(float4(-1.5f, 1.9f, 0.4f, 0), float4(0.3f, 0.7f, 0.6f, 0.9f));
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X.t = float4(1, 1, 1, 0);
        goal.m_X.q = normalize(float4(0.3f, 0.2f, 0.1f, 1));
        goal.m_HintT = float4(0, 1, 2, 0);
    }
    Rig solved, lookedAt;
    for (Rig* r : {&solved, &lookedAt})
        r->SetMuscles(Muscles(31));
    SolveHumanIK(solved.rig, pose, solved.local, solved.global, solved.scratch);
    SolveLookAt(lookedAt.rig, pose, lookedAt.local, lookedAt.global);
    EXPECT_TRUE(SameBits(solved.local, Copy(lookedAt.local)));
    EXPECT_TRUE(SameBits(solved.global, Copy(lookedAt.global)));
    // Two solvers that both did nothing would also agree, so the result is compared with the
    // untouched pose as well.
    EXPECT_FALSE(SameBits(solved.local,
                          []
                          {
                              Rig r;
                              r.SetMuscles(Muscles(31));
                              return Copy(r.local);
                          }()));
}

TEST(SolveHumanIK, EachEndReachesAReachableGoal)
{
    // Each goal a point 80% of the limb's length from its top joint, in a
    // direction of its own; the look-at turns the chest first.
    Rig r;
    r.SetMuscles(Muscles(41));
    HumanPose pose = LookAt(float4(-1.5f, 1.9f, 0.4f, 0), float4(0, 1, 0.5f, 0));
    // The limbs' tops as the look-at leaves them.
    Rig lookedAt;
    lookedAt.SetMuscles(Muscles(41));
    SolveLookAt(lookedAt.rig, pose, lookedAt.local, lookedAt.global);
    const std::vector<dxform> start = lookedAt.Walk();
    const dvec directions[4] = {{0.2, -1, 0.3, 0}, {-0.1, -1, -0.4, 0}, {-0.3, -0.2, 1, 0}, {0.6, -0.8, 0.3, 0}};
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        const Limb limb = LimbOf(r, goal);
        const dvec top = start[size_t(limb.top)].t;
        const dvec d = Normalized(directions[goal]);
        // At 80% of the length a limb can reach the goal by bending alone, whatever direction it
        // lies in.
        pose.m_GoalArray[goal].m_X.t = F(top + dvec{d.x, d.y, d.z, 0} * (0.8 * ChainLength(start, limb)));
        pose.m_GoalArray[goal].m_WeightT = 1.0f;
    }
    const std::vector<xform> before = Copy(r.local);
    SolveHumanIK(r.rig, pose, r.local, r.global, r.scratch);
    const std::vector<dxform> g = r.Walk();
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        const Limb limb = LimbOf(r, goal);
        const double reach = Length3(g[size_t(limb.end)].t - D(pose.m_GoalArray[goal].m_X.t));
        // The error is measured against the limb's length, so arms and legs are held to the same
        // accuracy.
        EXPECT_LT(reach, 1e-4 * ChainLength(g, limb)) << goal;
        // Within reach nothing stretches.
        for (int32_t node : {limb.middle, limb.end})
            EXPECT_TRUE(Near(At(r.local, node).t, D(before[size_t(node)].t), 1e-5)) << goal;
    }
}

TEST(SolveHumanIK, StretchAimsAtTheWeightedTargetWithTheWeightedAmount)
{
    HumanoidOptions options;
    HumanRigShape shape = TestHumanoidShape(options);
    shape.legStretchLimit = 0.2f;
    shape.armStretchLimit = 0.1f;
    // Goals far beyond reach: at weight 1 each limb stretches by its whole
    // amount (feet by the legs', hands by the arms'); at 0.5 the stretch
    // measures the point halfway to the goal with half the amount.
    for (float weight : {1.0f, 0.5f})
    {
        SCOPED_TRACE(weight);
        Rig r(shape);
        r.SetMuscles(Muscles(51));
        const std::vector<dxform> start = r.Walk();
        HumanPose pose = Muscles(51);
        for (int32_t goal = 0; goal < kGoalCount; ++goal)
        {
            const Limb limb = LimbOf(r, goal);
            const dvec out{goal % 2 == 0 ? -1.0 : 1.0, goal < 2 ? -1.0 : 0.2, 0.3, 0};
            // Goals 0 and 1 are the feet and 2 and 3 the hands, the even ones on the left. The
            // distance of 1.6 is meant to exceed any limb here, so the stretch reaches its end
            // value.
            pose.m_GoalArray[goal].m_X.t = F(start[size_t(limb.top)].t + Normalized(out) * 1.6);
            pose.m_GoalArray[goal].m_WeightT = weight;
        }
        SolveHumanIK(r.rig, pose, r.local, r.global, r.scratch);
        for (int32_t goal = 0; goal < kGoalCount; ++goal)
        {
            const Limb limb = LimbOf(r, goal);
            const double h = weight * (goal < 2 ? 0.2 : 0.1);
            const dvec end = start[size_t(limb.end)].t;
            const dvec target = end + (D(pose.m_GoalArray[goal].m_X.t) - end) * weight;
            const double ratio = Length3(target - start[size_t(limb.top)].t) / ChainLength(start, limb);
            // The stretch fades in over a band of 2h around full reach. With h = 0.2 it starts at
            // a ratio of 0.8; at 1.0, u is 0.5 and k is 1 + 0.2 * 0.25 = 1.05; from 1.2 on, k is
            // 1.2. The square keeps the start smooth.
            const double u = std::clamp((ratio - (1 - h)) / (2 * h), 0.0, 1.0);
            const double k = 1 + h * u * u;
            EXPECT_GT(k, 1.0) << goal;
            // Both bones lengthen by the same factor, measured from the rest pose, so the
            // proportions of the limb are kept.
            for (int32_t node : {limb.middle, limb.end})
                EXPECT_TRUE(Near(At(r.local, node).t, D(r.rig->m_RigDefaultPose->m_X.Get()[node].t) * k, 1e-6))
                    << goal << " node " << node;
        }
    }
}

TEST(SolveHumanIK, TheTwoBoneSolveAimsAtTheGoalWithTheWeight)
{
    // Beyond reach at weight 0.5, the pass is the stretch towards the
    // halfway point and the two-bone solve towards the goal itself.
    Rig r, byHand;
    for (Rig* x : {&r, &byHand})
        x->SetMuscles(Muscles(61));
    HumanPose pose = Muscles(61);
    const int32_t goal = kLeftHandGoal;
    const Limb limb = LimbOf(r, goal);
    const float4 goalPosition = At(r.global, limb.top).t + float4(-0.9f, -0.4f, 0.5f, 0);
    pose.m_GoalArray[goal].m_X.t = goalPosition;
    pose.m_GoalArray[goal].m_WeightT = 0.5f;
    SolveHumanIK(r.rig, pose, r.local, r.global, r.scratch);

    const float4 end = At(byHand.global, limb.end).t;
    // The weight enters twice, in the point aimed at and in the amount of stretch, which is why
    // half a weight stretches less than half as far as a full one would near the limit.
    const float4 target = end + (goalPosition - end) * 0.5f;
    const float amount = 0.5f * byHand.rig->m_ArmStretchLimit;
    const float4 stretch(amount, amount, amount, amount);
    StretchLimb(byHand.skeleton, limb.top, limb.middle, limb.end, &target, &stretch, byHand.local, byHand.global);
    // The stretch changes local translations, so the globals of the limb are rebuilt before the
    // two-bone solve reads them. It is given the goal itself together with the weight, not the
    // halfway point.
    PoseLocalToGlobalChain(byHand.skeleton, byHand.local, byHand.global, limb.end, limb.top);
    SolveTwoBoneLimb(byHand.skeleton, limb.top, limb.middle, limb.end, &goalPosition, byHand.local, byHand.global,
                     0.5f);
    EXPECT_TRUE(SameBits(r.local, Copy(byHand.local)));
    // The stretch did act.
    EXPECT_GT(length(At(r.local, limb.end).t), length(r.rig->m_RigDefaultPose->m_X.Get()[limb.end].t) * 1.001f);
}

TEST(SolveHumanIK, AHintBendsTheMiddleJointTowardsItBeyondTheThreshold)
{
    // The left arm straight out but for the elbow's offset from the
    // shoulder-to-hand axis, as a share of the chain: 2% is within the 5%
    // threshold, 30% beyond twice it.
    const dvec hintOffset{0, -0.3, 0.4, 0};
    for (double share : {0.02, 0.3})
    {
        SCOPED_TRACE(share);
        Rig r;
        const Limb limb = LimbOf(r, kLeftHandGoal);
        // The hand takes back the elbow's offset, so it ends on a straight line from the shoulder.
        // For share 0.3 the elbow is 0.52 * 0.3 = 0.156 off that line, about a quarter of the
        // limb's length; for 0.02 it is 0.0104, about 2%.
        At(r.local, limb.middle).t = float4(-0.26f, float(0.52 * share), 0, 0);
        At(r.local, limb.end).t = float4(-0.26f, float(-0.52 * share), 0, 0);
        r.RecomputeGlobal();
        const std::vector<xform> before = Copy(r.local);
        HumanPose pose;
        const dvec a = r.Walk()[size_t(limb.top)].t;
        // Level with the elbow along the arm but 0.5 to the side, so the hint's direction off the
        // axis is clear.
        pose.m_GoalArray[kLeftHandGoal].m_HintT = F(a + dvec{-0.26, 0, 0, 0} + hintOffset);
        pose.m_GoalArray[kLeftHandGoal].m_HintWeightT = 1.0f;
        SolveHumanIK(r.rig, pose, r.local, r.global, r.scratch);
        // A nearly straight arm has no clear bending plane, so within the threshold the hint must
        // not change a single bit.
        if (share < 0.05)
        {
            EXPECT_TRUE(SameBits(r.local, before));
            continue;
        }
        // The elbow's offset from the axis now points where the hint's does.
        const std::vector<dxform> g = r.Walk();
        const dvec top = g[size_t(limb.top)].t, end = g[size_t(limb.end)].t;
        const dvec axis = Normalized(end - top);
        // Removes the part along the shoulder-to-hand axis. What is left is the direction of the
        // bend, the one thing a hint may decide.
        auto offAxis = [&](const dvec& p)
        {
            const dvec v = p - top;
            return v - axis * Dot3(v, axis);
        };
        EXPECT_LT(DirectionAngle(offAxis(g[size_t(limb.middle)].t), offAxis(D(pose.m_GoalArray[2].m_HintT))),
                  kAngleTolerance);
    }
}

// The left hand's frame rotation (its rotation times its post rotation) in
// the global pose walked from the local pose.
dvec EndFrame(const Rig& r, int32_t goal)
{
    // A goal's rotation is given in this frame and not as the bare rotation of the bone, so the
    // result can be compared with m_X.q directly.
    const int32_t end = LimbOf(r, goal).end;
    return Normalized(Mul(r.Walk()[size_t(end)].q, r.Post(end)));
}

TEST(SolveHumanIK, AFullRotationWeightGivesTheEndTheGoalRotation)
{
    // Rotations with much twist about the bone, so that the twist transfer
    // turns the middle joint.
    std::mt19937 random(71);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        Rig r;
        r.SetMuscles(Muscles(70 + uint32_t(i)));
        const std::vector<xform> before = Copy(r.local);
        HumanPose pose = Muscles(70 + uint32_t(i));
        pose.m_LookAtPosition = float4(-1.5f, 1.9f, 0.4f, 0);
        pose.m_LookAtWeight = float4(0, 1, 0, 0);
        for (int32_t goal = 0; goal < kGoalCount; ++goal)
        {
            // Taken before the look-at turns the body, and a goal is a global rotation, so the
            // solver also has to undo what the spine's turn did to hands and feet.
            const dvec start = EndFrame(r, goal);
            // In radians, from 1.2 for goal 0 down to 0.3 for goal 3, which is about 69 to 17
            // degrees.
            const dvec twist = AxisAngle(1, 0, 0, 1.2 - 0.3 * goal);
            const dvec bend = Normalized(dvec{0, 0.2 * std::sin(double(i)), 0.3 * std::cos(double(i)), 1});
            pose.m_GoalArray[goal].m_X.q = F(Normalized(Mul(Mul(start, twist), bend)));
            pose.m_GoalArray[goal].m_WeightR = 1.0f;
        }
        SolveHumanIK(r.rig, pose, r.local, r.global, r.scratch);
        for (int32_t goal = 0; goal < kGoalCount; ++goal)
        {
            EXPECT_LT(RotationAngle(EndFrame(r, goal), D(pose.m_GoalArray[goal].m_X.q)), kAngleTolerance) << goal;
            const int32_t middle = LimbOf(r, goal).middle;
            // Without this the end could reach the goal rotation by itself and the twist transfer
            // would go untested.
            EXPECT_GT(RotationAngle(D(At(r.local, middle).q), D(before[size_t(middle)].q)), 1.0) << goal;
        }
    }
    (void)random;
}

TEST(SolveHumanIK, AGoalRotationOfEitherSignBlendsTheShortWay)
{
    Rig reference;
    reference.SetMuscles(Muscles(81));
    const dvec start = EndFrame(reference, kRightHandGoal);
    const dvec goalRotation = Normalized(Mul(start, AxisAngle(0.3, 0.8, -0.5, 1.4)));
    const double half = 0.5 * RotationAngle(start, goalRotation);
    std::vector<xform> results[2];
    for (int sign = 0; sign < 2; ++sign)
    {
        Rig r;
        r.SetMuscles(Muscles(81));
        HumanPose pose = Muscles(81);
        // q and -q are the same rotation, but a blend that ignored the sign would go the long way
        // round for one of them.
        pose.m_GoalArray[kRightHandGoal].m_X.q = F(goalRotation * (sign == 0 ? 1.0 : -1.0));
        pose.m_GoalArray[kRightHandGoal].m_WeightR = 0.5f;
        SolveHumanIK(r.rig, pose, r.local, r.global, r.scratch);
        results[sign] = Copy(r.local);
        // Halfway between the start and the goal.
        const dvec frame = EndFrame(r, kRightHandGoal);
        EXPECT_NEAR(RotationAngle(start, frame), half, kAngleTolerance);
        EXPECT_NEAR(RotationAngle(frame, goalRotation), half, kAngleTolerance);
    }
    // The sign has to be settled before any blending, so the two results agree in every bit.
    EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(xform)), 0);
}

// A pose with every kind of goal step and the look-at at work.
HumanPose BusyPose(const Rig& r)
{
    HumanPose pose = LookAt(float4(-1.5f, 1.9f, 0.4f, 0), float4(0.3f, 0.7f, 0.6f, 0.9f), 91);
    const std::vector<dxform> g = r.Walk();
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        const Limb limb = LimbOf(r, goal);
        HumanGoal& x = pose.m_GoalArray[goal];
        // Only a small way from where the end already is, and different in z for each goal: 0.08,
        // 0.04, 0 and -0.04.
        x.m_X.t = F(g[size_t(limb.end)].t + dvec{0.05, 0.1, 0.08 - 0.04 * goal, 0});
        x.m_X.q = F(Normalized(Mul(Mul(g[size_t(limb.end)].q, r.Post(limb.end)), AxisAngle(1, 0, 0, 0.5))));
        x.m_HintT = F(g[size_t(limb.middle)].t + dvec{0, 0.1, 0.5, 0});
        x.m_WeightT = 0.8f;
        x.m_WeightR = 0.6f;
        x.m_HintWeightT = 0.7f;
    }
    return pose;
}

TEST(SolveHumanIK, WeightsAboveOneActAsOneAndNonFiniteValuesSkipTheirStep)
{
    struct Case
    {
        const char* name;
        // The first function makes the unusual input and the second an ordinary pose that has to
        // give the same result. Both start from the same BusyPose, so everything else is equal.
        std::function<void(HumanPose&)> given;
        std::function<void(HumanPose&)> same;
    };
    // The return type is spelled out so that the lambda hands back a reference; otherwise the
    // edits would go to a copy.
    auto goal = [](HumanPose& p) -> HumanGoal& { return p.m_GoalArray[kLeftHandGoal]; };
    const Case cases[] = {
        {"position weight 4", [&](HumanPose& p) { goal(p).m_WeightT = 4; },
         [&](HumanPose& p) { goal(p).m_WeightT = 1; }},
        {"rotation weight 2", [&](HumanPose& p) { goal(p).m_WeightR = 2; },
         [&](HumanPose& p) { goal(p).m_WeightR = 1; }},
        {"hint weight 1.5", [&](HumanPose& p) { goal(p).m_HintWeightT = 1.5f; },
         [&](HumanPose& p) { goal(p).m_HintWeightT = 1; }},
        {"look-at weights 3", [](HumanPose& p) { p.m_LookAtWeight = float4(3, 3, 3, 3); },
         [](HumanPose& p) { p.m_LookAtWeight = float4(1, 1, 1, 1); }},
        {"position weight NaN", [&](HumanPose& p) { goal(p).m_WeightT = kNaN; },
         [&](HumanPose& p) { goal(p).m_WeightT = 0; }},
        {"position weight infinite", [&](HumanPose& p) { goal(p).m_WeightT = kInfinity; },
         [&](HumanPose& p) { goal(p).m_WeightT = 0; }},
        {"rotation weight NaN", [&](HumanPose& p) { goal(p).m_WeightR = kNaN; },
         [&](HumanPose& p) { goal(p).m_WeightR = 0; }},
        {"hint weight NaN", [&](HumanPose& p) { goal(p).m_HintWeightT = -kNaN; },
         [&](HumanPose& p) { goal(p).m_HintWeightT = 0; }},
        {"look-at weights NaN and infinite",
         [](HumanPose& p) { p.m_LookAtWeight = float4(kNaN, kInfinity, kNaN, -kInfinity); },
         [](HumanPose& p) { p.m_LookAtWeight = float4(0, 0, 0, 0); }},
        {"goal position NaN", [&](HumanPose& p) { goal(p).m_X.t.y = kNaN; },
         [&](HumanPose& p) { goal(p).m_WeightT = 0; }},
        {"goal position infinite", [&](HumanPose& p) { goal(p).m_X.t.z = -kInfinity; },
         [&](HumanPose& p) { goal(p).m_WeightT = 0; }},
        {"goal rotation NaN", [&](HumanPose& p) { goal(p).m_X.q.w = kNaN; },
         [&](HumanPose& p) { goal(p).m_WeightR = 0; }},
        {"hint infinite", [&](HumanPose& p) { goal(p).m_HintT.x = kInfinity; },
         [&](HumanPose& p) { goal(p).m_HintWeightT = 0; }},
        {"look-at target NaN", [](HumanPose& p) { p.m_LookAtPosition.x = kNaN; },
         [](HumanPose& p) { p.m_LookAtWeight = float4(0, 0, 0, 0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig given, same;
        for (Rig* r : {&given, &same})
            r->SetMuscles(Muscles(91));
        // Each pose is built from its own rig, but both rigs hold the muscles of seed 91, so the
        // poses are equal until they are edited.
        HumanPose givenPose = BusyPose(given), samePose = BusyPose(same);
        c.given(givenPose);
        c.same(samePose);
        SolveHumanIK(given.rig, givenPose, given.local, given.global, given.scratch);
        SolveHumanIK(same.rig, samePose, same.local, same.global, same.scratch);
        EXPECT_TRUE(SameBits(given.local, Copy(same.local)));
        EXPECT_TRUE(SameBits(given.global, Copy(same.global)));
        // SameBits would also pass if both poses held the same NaN, so the result is checked to be
        // finite too.
        for (uint32_t i = 0; i < given.skeleton->m_Count; ++i)
            ASSERT_TRUE(std::isfinite(At(given.local, int32_t(i)).q.w)) << i;
    }
}

TEST(SolveHumanIK, GoalsRunInOrderSoALaterChainSeesAnEarlierOne)
{
    // The right arm hangs from the left hand: the left hand's goal (2) moves
    // it before the right hand's goal (3) is solved, so both reach theirs.
    Rig r;
    const int32_t rightShoulder = r.Node(kRightShoulder);
    const Limb left = LimbOf(r, kLeftHandGoal);
    // A node's parent has to come before it in the skeleton. Moving the right shoulder below a
    // later node would break the walk from local to global.
    ASSERT_LT(left.end, rightShoulder);
    r.skeleton->m_Node.Get()[rightShoulder].parentIndex = left.end;
    r.rig->m_RigDefaultPose->m_X.Get()[rightShoulder].t = float4(0.1f, 0.05f, 0.0f, 0);
    ASSERT_TRUE(IsHumanRigComplete(r.rig));
    r.SetMuscles(Muscles(101));
    // Read after the new parent is set and the muscles applied, so it shows the right arm where it
    // now hangs.
    const std::vector<dxform> start = r.Walk();
    HumanPose pose = Muscles(101);
    // The left goal in reach of the left shoulder; the right goal near it, in
    // reach of wherever the left hand's move takes the right shoulder.
    const dvec leftGoal =
        start[size_t(left.top)].t + Normalized(dvec{-0.3, -0.2, 1, 0}) * (0.8 * ChainLength(start, left));
    pose.m_GoalArray[kLeftHandGoal].m_X.t = F(leftGoal);
    // About 7 cm from the left goal if a unit is a metre; in any case 0.07 units, close to the
    // hand that now carries the right shoulder.
    pose.m_GoalArray[kRightHandGoal].m_X.t = F(leftGoal + dvec{0, -0.05, 0.05, 0});
    for (int32_t goal : {kLeftHandGoal, kRightHandGoal})
        pose.m_GoalArray[goal].m_WeightT = 1.0f;
    SolveHumanIK(r.rig, pose, r.local, r.global, r.scratch);
    const std::vector<dxform> g = r.Walk();
    for (int32_t goal : {kLeftHandGoal, kRightHandGoal})
    {
        const Limb limb = LimbOf(r, goal);
        EXPECT_LT(Length3(g[size_t(limb.end)].t - D(pose.m_GoalArray[goal].m_X.t)), 1e-4 * ChainLength(g, limb))
            << goal;
    }
}

// ---- TransferTwistToMiddle ----

// The left forearm bent and the hand given a twist of some degrees on a
// swing of its own, both in their joint frames.
void TwistTheHand(Rig& r, double twistDegrees, const dvec& handSwing = dvec{0, 0.2, -0.3, 1})
{
    const int32_t middle = r.Node(kLeftLowerArm), end = r.Node(kLeftHand);
    const dvec bend = Normalized(dvec{0.05, 0, 0.4, 1});
    // Written in the joint frame and turned back into a local rotation, so the angles mean the
    // same whatever the joint's pre and post rotations are. Only the local pose changes; the twist
    // functions are given that pose and a scratch pose.
    At(r.local, middle).q = F(Normalized(Mul(Mul(r.Pre(middle), bend), Conj(r.Post(middle)))));
    // The twist is applied after the swing. As the default swing has no x part, the product has x
    // / w equal to the twist's own, and Twist reads back exactly the degrees given.
    const dvec hand = Mul(Normalized(handSwing), AxisAngle(1, 0, 0, twistDegrees / kDegrees));
    At(r.local, end).q = F(Normalized(Mul(Mul(r.Pre(end), hand), Conj(r.Post(end)))));
}

// The rotation of a node relative to the middle joint's parent.
dvec RelativeToParentOf(const Rig& r, int32_t middle, int32_t node)
{
    const std::vector<dxform> g = r.Walk();
    return Normalized(Mul(Conj(g[size_t(r.Parent(middle))].q), g[size_t(node)].q));
}

TEST(TransferTwistToMiddle, BelowTheToleranceNothingMoves)
{
    // The tolerance passed below is 0.05 degrees, so 0.04 and -0.045 lie just inside it on either
    // side.
    for (double twist : {0.0, 0.04, -0.045})
    {
        Rig r;
        r.SetMuscles(Muscles(111));
        TwistTheHand(r, twist);
        const std::vector<xform> before = Copy(r.local);
        TransferTwistToMiddle(r.rig, r.local, r.scratch, kLeftLowerArm, kLeftHand, 1, 0.05f);
        EXPECT_TRUE(SameBits(r.local, before)) << twist;
    }
}

TEST(TransferTwistToMiddle, TheMiddleTakesTheTwistAndTheEndKeepsItsOrientation)
{
    // The 0.06 is just above the tolerance, and the negative value shows that the sign is carried
    // over.
    for (double twist : {0.06, 5.0, 40.0, -70.0})
    {
        SCOPED_TRACE(twist);
        Rig r;
        r.SetMuscles(Muscles(121));
        TwistTheHand(r, twist);
        const int32_t middle = r.Node(kLeftLowerArm), end = r.Node(kLeftHand);
        const std::vector<xform> before = Copy(r.local);
        const dvec endBefore = RelativeToParentOf(r, middle, end);
        const dvec axisBefore = BoneAxis(r.Walk()[size_t(middle)], r.Post(middle));
        const double middleTwistBefore = Twist(r, D(before[size_t(middle)].q), middle);
        TransferTwistToMiddle(r.rig, r.local, r.scratch, kLeftLowerArm, kLeftHand, 1, 0.05f);
        // The forearm turns about its own axis and the hand is turned back by as much. So the hand
        // keeps its orientation and the forearm its direction, and only the share of the twist
        // between them changes.
        EXPECT_LT(RotationAngle(RelativeToParentOf(r, middle, end), endBefore), kAngleTolerance);
        EXPECT_LT(DirectionAngle(BoneAxis(r.Walk()[size_t(middle)], r.Post(middle)), axisBefore), kAngleTolerance);
        // Of a large twist, most went to the middle joint (one pass leaves a
        // remainder of some tenths of a degree).
        if (std::fabs(twist) >= 5.0)
        {
            // At 40 degrees the hand may keep less than 10, and the forearm has to gain between 30
            // and 50.
            const double endTwist = Twist(r, D(At(r.local, end).q), end);
            const double gained = Twist(r, D(At(r.local, middle).q), middle) - middleTwistBefore;
            EXPECT_LT(std::fabs(endTwist), 0.25 * std::fabs(twist));
            EXPECT_NEAR(gained, twist, 0.25 * std::fabs(twist));
        }
        // Only rotations change, and only the middle's and the end's.
        for (uint32_t i = 0; i < r.skeleton->m_Count; ++i)
        {
            EXPECT_EQ(At(r.local, int32_t(i)).t, before[i].t);
            EXPECT_EQ(At(r.local, int32_t(i)).s, before[i].s);
            if (int32_t(i) != middle && int32_t(i) != end)
            {
                EXPECT_EQ(At(r.local, int32_t(i)).q, before[i].q) << i;
            }
        }
    }
}

// The end's twist as the transfer measures it at the start of a pass.
float MeasuredTwist(const Rig& r, int32_t node)
{
    const JointAxes& axes = r.Axes(node);
    // Single precision, unlike Twist: the branches below compare the value with the tolerance and
    // with an earlier measure, where another rounding could choose the other branch.
    const float4 q = normalize(qmul(qmul(conj(axes.m_PreRotation), At(r.local, node).q), axes.m_PostRotation));
    return std::fabs(2.0f * std::atan(qtan(q).x) * 57.2957802f);
}

TEST(TransferTwistToMiddle, FromTheThirdPassOnStopsWhenTheTwistGrows)
{
    // Pass i measures the twist that pass i - 1 left, so runs of 1, 2 and 3
    // passes show what each pass saw. Hands bent far off the forearm's axis
    // make the twist grow again in some of them.
    int grew = 0, shrank = 0;
    for (int k = 0; k < 48; ++k)
    {
        SCOPED_TRACE(k);
        // The twist runs from -85 to about 89 degrees over the 48 cases. The swing has an x part
        // of its own, so the twist the transfer measures is not simply this number.
        const double twist = -85.0 + 3.7 * k;
        const dvec swing{2.5 * std::sin(1.7 * k), 2.5 * std::cos(0.9 * k), -1.4 + 0.06 * k, 1};
        std::vector<xform> after[4];
        float measured[4];
        // Every run starts again from the same pose, so after[n] is the state that pass n + 1
        // meets. Zero passes give the starting pose.
        for (int32_t n = 0; n <= 3; ++n)
        {
            Rig r;
            r.SetMuscles(Muscles(131));
            TwistTheHand(r, twist, swing);
            TransferTwistToMiddle(r.rig, r.local, r.scratch, kLeftLowerArm, kLeftHand, n, 0.05f);
            after[n] = Copy(r.local);
            measured[n] = MeasuredTwist(r, r.Node(kLeftHand));
        }
        ASSERT_GE(measured[0], 0.05f);
        // The second pass runs whether or not the first made the twist grow.
        if (measured[1] >= 0.05f)
        {
            EXPECT_NE(std::memcmp(after[2].data(), after[1].data(), after[1].size() * sizeof(xform)), 0);
        }
        // In these cases a pass ends because the twist is already small, which says nothing about
        // the check for growth.
        if (measured[1] < 0.05f || measured[2] < 0.05f)
            continue;
        const bool same = std::memcmp(after[3].data(), after[2].data(), after[2].size() * sizeof(xform)) == 0;
        // Pass 3 compares what pass 2 left with what pass 1 left. If the twist grew, it has to
        // stop before changing anything, so three passes equal two bit for bit.
        if (measured[2] > measured[1])
        {
            ++grew;
            EXPECT_TRUE(same);
        }
        else
        {
            ++shrank;
            EXPECT_FALSE(same);
        }
    }
    // Both ways out of the third pass were taken.
    EXPECT_GT(grew, 0);
    EXPECT_GT(shrank, 0);
}

// ---- DistributeLimbTwist ----

struct TwistWeights
{
    float upperArm, lowerArm, upperLeg, lowerLeg;
};

HumanRigShape TwistShape(const TwistWeights& w)
{
    // The remaining fields keep the values of the plain test humanoid, so only the twist weights
    // differ between rigs.
    HumanRigShape shape = TestHumanoidShape();
    shape.upperArmTwist = w.upperArm;
    shape.lowerArmTwist = w.lowerArm;
    shape.upperLegTwist = w.upperLeg;
    shape.lowerLegTwist = w.lowerLeg;
    return shape;
}

// Muscles with the limbs twisted well inside their limits.
HumanPose TwistedMuscles(uint32_t seed)
{
    HumanPose pose = Muscles(seed, 0.6f);
    for (int32_t bone : {kLeftUpperArm, kLeftLowerArm, kRightUpperArm, kRightLowerArm, kLeftUpperLeg, kLeftLowerLeg,
                         kRightUpperLeg, kRightLowerLeg})
    {
        // The x axis is the twist axis. A bone without a muscle there has -1 and is skipped, as it
        // must not be used as an index.
        const int32_t muscle = kBoneAxisMuscles[bone][kAxisX];
        if (muscle >= 0)
            pose.m_DoFArray[muscle] = 0.8f * (bone % 2 == 0 ? 1.0f : -1.0f);
    }
    return pose;
}

::testing::AssertionResult OnlyRotationsChanged(const SkeletonPose* pose, const std::vector<xform>& before)
{
    for (uint32_t i = 0; i < pose->m_Count; ++i)
    {
        const xform& x = pose->m_X.Get()[i];
        // Compared by bits, since a step that only turns joints has no reason to write
        // translations or scales at all.
        if (std::memcmp(&x.t, &before[i].t, sizeof(float4)) != 0 || std::memcmp(&x.s, &before[i].s, sizeof(float4)))
            return ::testing::AssertionFailure() << "node " << i << " moved or scaled";
    }
    return ::testing::AssertionSuccess();
}

TEST(DistributeLimbTwist, FullWeightsLeaveThePose)
{
    for (uint32_t seed : {141u, 142u, 143u})
    {
        SCOPED_TRACE(seed);
        Rig r(TwistShape({1, 1, 1, 1}));
        r.SetMuscles(TwistedMuscles(seed));
        const std::vector<xform> before = Copy(r.local);
        const std::vector<dxform> walked = r.Walk();
        DistributeLimbTwist(r.rig, r.local, r.scratch);
        EXPECT_TRUE(OnlyRotationsChanged(r.local, before));
        const std::vector<dxform> g = r.Walk();
        for (uint32_t i = 0; i < r.skeleton->m_Count; ++i)
        {
            // An angle and not SameBits: with weight 1 a joint keeps its whole twist, but its
            // rotation may still be computed again and rounded.
            EXPECT_LT(RotationAngle(D(At(r.local, int32_t(i)).q), D(before[i].q)), kAngleTolerance) << i;
            EXPECT_TRUE(Near(F(g[i].t), walked[i].t, 1e-5)) << i;
        }
    }
}

TEST(DistributeLimbTwist, AForearmWithoutWeightHandsItsTwistToTheHand)
{
    // The upper arms keep theirs, so each forearm sees only its own row.
    for (float lowerArm : {0.0f, 0.5f})
    {
        SCOPED_TRACE(lowerArm);
        Rig r(TwistShape({1, lowerArm, 0.3f, 0.7f}));
        r.SetMuscles(TwistedMuscles(151));
        const std::vector<xform> before = Copy(r.local);
        const std::vector<dxform> walked = r.Walk();
        DistributeLimbTwist(r.rig, r.local, r.scratch);
        EXPECT_TRUE(OnlyRotationsChanged(r.local, before));
        const std::vector<dxform> g = r.Walk();
        for (int32_t side = 0; side < 2; ++side)
        {
            // The right bone follows the left one in the bone numbering, so adding side picks the
            // right arm.
            const int32_t forearm = r.Node(kLeftLowerArm + side), hand = r.Node(kLeftHand + side);
            const int32_t upper = r.Parent(forearm);
            const double twistBefore = Twist(r, D(before[size_t(forearm)].q), forearm);
            // With a twist near zero the checks below would hold for any weight, so a clear twist
            // is required first.
            ASSERT_GT(std::fabs(twistBefore), 10.0);
            EXPECT_LT(DirectionAngle(BoneAxis(g[size_t(forearm)], r.Post(forearm)),
                                     BoneAxis(walked[size_t(forearm)], r.Post(forearm))),
                      kAngleTolerance);
            // The forearm keeps its weight's share: from 40 degrees at weight 0.5 it has to keep
            // 20, give or take 2, and at weight 0 none.
            EXPECT_NEAR(Twist(r, D(At(r.local, forearm).q), forearm), lowerArm * twistBefore,
                        0.05 * std::fabs(twistBefore));
            // The hand as seen from the upper arm. It has to stay the same, so the twist the
            // forearm lost can only have gone into the hand's own rotation.
            auto relative = [&](const std::vector<dxform>& x)
            { return Normalized(Mul(Conj(x[size_t(upper)].q), x[size_t(hand)].q)); };
            EXPECT_LT(RotationAngle(relative(g), relative(walked)), kAngleTolerance);
        }
    }
}

TEST(ScaleJointTwist, AJointWithoutTwistStaysWhateverTheWeight)
{
    for (float weight : {0.0f, 0.4f, 1.0f, 2.0f})
    {
        SCOPED_TRACE(weight);
        Rig r;
        r.SetMuscles(Muscles(161));
        const int32_t forearm = r.Node(kLeftLowerArm), hand = r.Node(kLeftHand);
        // The zero in x leaves the forearm without twist, while y and z still bend it. With
        // nothing to scale, even a weight of 2 must not turn either joint.
        const float4 values(0.0f, 0.3f, -0.4f, 0.0f);
        AxesToRotation(r.skeleton, r.local, &values, forearm);
        const std::vector<xform> before = Copy(r.local);
        const float4 w(weight, weight, weight, weight);
        ScaleJointTwist(r.rig, r.local, r.scratch, kLeftLowerArm, kLeftHand, &w);
        EXPECT_TRUE(OnlyRotationsChanged(r.local, before));
        for (int32_t node : {forearm, hand})
            EXPECT_LT(RotationAngle(D(At(r.local, node).q), D(before[size_t(node)].q)), kAngleTolerance) << node;
    }
}

TEST(DistributeLimbTwist, RunsTheRowsInTableOrder)
{
    const TwistWeights weights{0.3f, 0.6f, 0.2f, 0.8f};
    Rig r(TwistShape(weights)), byHand(TwistShape(weights)), swapped(TwistShape(weights));
    for (Rig* x : {&r, &byHand, &swapped})
        x->SetMuscles(TwistedMuscles(171));
    DistributeLimbTwist(r.rig, r.local, r.scratch);

    struct Row
    {
        int32_t joint, child;
        float weight;
    };
    // On each limb the lower joint comes before the upper one. A row changes its joint and that
    // joint's child, so neighbouring rows of a limb share the lower joint and their order matters.
    const Row rows[] = {
        {kLeftLowerArm, kLeftHand, weights.lowerArm},   {kLeftUpperArm, kLeftLowerArm, weights.upperArm},
        {kRightLowerArm, kRightHand, weights.lowerArm}, {kRightUpperArm, kRightLowerArm, weights.upperArm},
        {kLeftLowerLeg, kLeftFoot, weights.lowerLeg},   {kLeftUpperLeg, kLeftLowerLeg, weights.upperLeg},
        {kRightLowerLeg, kRightFoot, weights.lowerLeg}, {kRightUpperLeg, kRightLowerLeg, weights.upperLeg}};
    auto run = [](Rig& x, const Row& row)
    {
        const float4 w(row.weight, row.weight, row.weight, row.weight);
        ScaleJointTwist(x.rig, x.local, x.scratch, row.joint, row.child, &w);
    };
    for (const Row& row : rows)
        run(byHand, row);
    // Equal bits require the same calls in the same order; a close result from another order would
    // not pass.
    EXPECT_TRUE(SameBits(r.local, Copy(byHand.local)));

    // The upper arm's row reads the forearm its lower arm's row left: run
    // the other way round, the left arm ends elsewhere.
    run(swapped, rows[1]);
    run(swapped, rows[0]);
    for (size_t i = 2; i < std::size(rows); ++i)
        run(swapped, rows[i]);
    const int32_t forearm = r.Node(kLeftLowerArm);
    // Shows that the comparison above can tell the orders apart: if both gave the same arm, it
    // would prove nothing about the order.
    EXPECT_GT(RotationAngle(D(At(r.local, forearm).q), D(At(swapped.local, forearm).q)), 0.01);
}
} // namespace human_ik_tests
} // namespace
