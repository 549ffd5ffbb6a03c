/*
 * Splits a clip's values, sampled at two times, into a motion, the root pose relative to that
 * motion and, for humanoids, foot goals with their speeds. EvaluateClipMotion drives it: the
 * motion comes from the motion curves if the clip has them, otherwise ComputeMotionFromRoot
 * derives it from the root. Root and feet are then expressed against that motion, with the loop
 * blend closing the gap between the last frame and the first. The order of steps matters, since
 * later ones overwrite transforms that earlier ones read.
 */
#include "Runtime/Animation/Kinova/ClipMotion.h"

#include "Runtime/Animation/Kinova/ClipSampling.h"
#include "Runtime/Animation/Kinova/MuscleCurveNames.h"

#include <algorithm>
#include <cmath>

namespace kinova
{
using namespace math;

namespace
{
// Just under π/2 (1.5707963), so that an offset of half a turn still has a half angle with a
// cosine above zero.
constexpr float kHeadingHalfAngleLimit = 1.5707954f;
const float4 kMotionUp(0.0f, 1.0f, 0.0f, 0.0f);

// The rotation about the vertical that q turns the body by: q followed by
// the shortest arc that brings q's up axis back up. Up turned onto down has
// no such arc (r is 0) and gives the identity.
float4 RootHeading(const float4& q)
{
    const float4 a = rotate(q, kMotionUp);
    const float4 arc = cross(a, kMotionUp);
    // The cross product with dot + length as w is the arc's quaternion up to scale, and the final
    // normalize removes the scale. For a pure turn about Y, a stays up, the arc is (0, 0, 0, 2), r
    // is 2q and the result is q again.
    const float4 r = qmul(float4(arc.x, arc.y, arc.z, dot(a, kMotionUp) + length(a)), q);
    return normalize(float4(0.0f, r.y, 0.0f, r.w));
}

// X ∘ p for a point p.
float4 PlacePoint(const xform& x, const float4& p)
{
    return x.t + rotate(x.q, x.s * p);
}

// The height of a foot at the clip's last frame: its start transform
// carried back by its goal's change over the clip, scales left out.
float FootHeightAtStop(const ClipMuscleConstant& constant, const xform& footStart, const xform& change)
{
    // The translation part of the change's inverse. An axis whose start scale is almost zero
    // contributes nothing to it.
    float4 u = rotate(conj(change.q), -change.t);
    if (std::fabs(footStart.s.x) < 1e-9f)
        u.x = 0.0f;
    if (std::fabs(footStart.s.y) < 1e-9f)
        u.y = 0.0f;
    if (std::fabs(footStart.s.z) < 1e-9f)
        u.z = 0.0f;
    return PlacePoint(constant.m_StopX, footStart.t + rotate(footStart.q, u)).y;
}

float LowestOf(float y, float left, float right)
{
    return std::min(y, std::min(left, right));
}

// The heading offset in degrees as a rotation about Y, the angle wrapped
// into [−π, π] (w never negative).
float4 HeadingOffsetRotation(float degrees)
{
    const float x = degrees * kDegreesToRadians;
    // For 270 degrees x is 4.712, fmod(7.854, 6.283) is 1.571, and less π that is −1.571, or −90
    // degrees. The sign is taken out first because fmod keeps the sign of its argument; −270 gives
    // 90 in the same way.
    const float wrapped = (x < 0.0f ? -1.0f : 1.0f) * (std::fmod(std::fabs(x) + kPi, 2.0f * kPi) - kPi);
    const float half = std::clamp(0.5f * wrapped, -kHeadingHalfAngleLimit, kHeadingHalfAngleLimit);
    return normalize(float4(0.0f, polySin(half), 0.0f, polyCos(half)));
}

// t moved by w of the error in x's own frame, q turned by w of the error.
void LoopBlendCorrect(xform& x, const float4& positionError, const float4& rotationError, float w)
{
    // The error is given in the frame x had before the correction, so the old rotation serves both
    // lines.
    const float4 q = x.q;
    x.t = x.t + rotate(q, positionError * w);
    x.q = qmul(q, weighted(rotationError, w));
}

void LoopBlendCorrectFoot(xform& foot, const xform& change, float w)
{
    const float4 q = foot.q;
    // Unlike the root's error, the change is multiplied by the foot's own scale before it is
    // rotated.
    foot.t = foot.t + rotate(q, foot.s * change.t * w);
    foot.q = qmul(q, weighted(change.q, w));
}

float4 MirrorMotionPosition(const float4& t)
{
    return float4(-t.x, t.y, t.z, t.w);
}

float4 MirrorMotionRotation(const float4& q)
{
    // A reflection that negates X keeps turns about X and reverses those about Y and Z.
    return float4(q.x, -q.y, -q.z, q.w);
}

void MirrorMotion(xform& x)
{
    x.t = MirrorMotionPosition(x.t);
    x.q = MirrorMotionRotation(x.q);
}

// A foot goal of one side as the other side's: mirrored and turned half a
// turn about Y.
xform MirrorFootGoal(const xform& foot)
{
    xform x = foot;
    MirrorMotion(x);
    x.q = normalize(qmul(x.q, float4(0.0f, 1.0f, 0.0f, 0.0f)));
    return x;
}

// Angular speed of a rotation over dt, from per-axis angles of its half
// tangents.
float FootAngularSpeed(const float4& q, float dt)
{
    // Half a turn has w 0; the substitute keeps the division finite. For a quarter turn about Y, y
    // / w is 1, atan gives π/4 and the angle is π/2; over 0.5 s that is π radians per second. The
    // caller guarantees that dt is not zero.
    const float d = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
    const float4 angles(2.0f * std::atan(q.x / d), 2.0f * std::atan(q.y / d), 2.0f * std::atan(q.z / d), 0.0f);
    return length(angles) / dt;
}
} // namespace

ClipMotionTransforms ComputeMotionFromRoot(const ClipMuscleConstant& constant, const xform& rootStart,
                                           const xform& rootStop, const xform& rootPrev, const xform& rootCur,
                                           bool humanoid, const ClipFootGoals& feet, MotionOutput& output)
{
    ClipMotionTransforms m{rootStart, rootStop, rootPrev, rootCur};
    for (xform* x : {&m.start, &m.stop, &m.prev, &m.cur})
    {
        // Only the heading goes into the motion, so the body's lean stays in the root pose
        // relative to it.
        x->q = RootHeading(x->q);
        x->s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    }

    // Start and stop heights come from the clip's constant, prev and cur from the sampled goals,
    // but all four take the lowest of root and feet, so that they can be compared. A root at 1.0
    // with feet at 0.1 and 0.05 gives 0.05.
    if (humanoid && constant.m_HeightFromFeet)
    {
        const xform& leftChange = constant.m_DeltaPose.m_GoalArray[kLeftFootGoal].m_X;
        const xform& rightChange = constant.m_DeltaPose.m_GoalArray[kRightFootGoal].m_X;
        m.start.t.y = LowestOf(m.start.t.y, PlacePoint(constant.m_StartX, constant.m_LeftFootStartX.t).y,
                               PlacePoint(constant.m_StartX, constant.m_RightFootStartX.t).y);
        m.stop.t.y = LowestOf(m.stop.t.y, FootHeightAtStop(constant, constant.m_LeftFootStartX, leftChange),
                              FootHeightAtStop(constant, constant.m_RightFootStartX, rightChange));
        m.prev.t.y = LowestOf(m.prev.t.y, (rootPrev.t + rotate(rootPrev.q, feet.leftPrev.t)).y,
                              (rootPrev.t + rotate(rootPrev.q, feet.rightPrev.t)).y);
        m.cur.t.y = LowestOf(m.cur.t.y, (rootCur.t + rotate(rootCur.q, feet.leftCur.t)).y,
                             (rootCur.t + rotate(rootCur.q, feet.rightCur.t)).y);
    }

    // The offsets read m.start at this point: after its height may have been lowered to a foot,
    // and before ApplyRootOffset rewrites it.
    float4 offsetPosition(0.0f, constant.m_Level, 0.0f, 0.0f);
    if (constant.m_KeepOriginalPositionY)
        offsetPosition.y = constant.m_Level - m.start.t.y;
    if (constant.m_KeepOriginalPositionXZ)
    {
        offsetPosition.x = -m.start.t.x;
        offsetPosition.z = -m.start.t.z;
    }
    float4 offsetRotation = HeadingOffsetRotation(constant.m_OrientationOffsetY);
    if (constant.m_KeepOriginalOrientation)
        offsetRotation = normalize(qmul(offsetRotation, conj(m.start.q)));

    // The start goes first and without flags, because the other three take the already offset
    // start as their reference.
    ApplyRootOffset(m.start, offsetPosition, offsetRotation, m.start, false, false, false);
    for (xform* x : {&m.stop, &m.prev, &m.cur})
        ApplyRootOffset(*x, offsetPosition, offsetRotation, m.start, constant.m_LoopBlendOrientation,
                        constant.m_LoopBlendPositionY, constant.m_LoopBlendPositionXZ);

    output.m_HorizontalFactor = constant.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    return m;
}

void ApplyLoopBlend(const ClipMuscleConstant& constant, const xform& start, const xform& stop, float tCur, float tPrev,
                    bool humanoid, xform& relCur, xform& relPrev, ClipFootGoals& feet)
{
    // The root relative to the motion at both ends of the clip; the error is what carries the stop
    // onto the start. Without rotation, heights of 1.0 at the start and 1.2 at the stop give an
    // error of −0.2: at tCur 0.5 the root is lowered by 0.1, at 1 by the full 0.2, so the last
    // frame meets the first.
    const xform startRel = invMulUnscaled(start, constant.m_StartX);
    const xform stopRel = invMulUnscaled(stop, constant.m_StopX);
    const float4 positionError = rotate(conj(stopRel.q), startRel.t - stopRel.t);
    const float4 rotationError = qmul(conj(stopRel.q), startRel.q);
    LoopBlendCorrect(relCur, positionError, rotationError, tCur);
    // relPrev is needed only to place the previous foot goals, which just a humanoid has.
    if (!humanoid)
        return;
    LoopBlendCorrect(relPrev, positionError, rotationError, tPrev);
    const xform& leftChange = constant.m_DeltaPose.m_GoalArray[kLeftFootGoal].m_X;
    const xform& rightChange = constant.m_DeltaPose.m_GoalArray[kRightFootGoal].m_X;
    LoopBlendCorrectFoot(feet.leftCur, leftChange, tCur);
    LoopBlendCorrectFoot(feet.rightCur, rightChange, tCur);
    LoopBlendCorrectFoot(feet.leftPrev, leftChange, tPrev);
    LoopBlendCorrectFoot(feet.rightPrev, rightChange, tPrev);
}

// The goals arrive relative to the root. Any loop blend must already be in relCur and relPrev, or
// the feet would be placed by an uncorrected root.
void FootGoalsToMotionSpace(const xform& relCur, const xform& relPrev, ClipFootGoals& feet)
{
    feet.leftCur = mul(relCur, feet.leftCur);
    feet.rightCur = mul(relCur, feet.rightCur);
    feet.leftPrev = mul(relPrev, feet.leftPrev);
    feet.rightPrev = mul(relPrev, feet.rightPrev);
}

// The delta brings the current goal into the previous motion's frame, where the two can be
// compared. A planted foot cancels out: with the motion 0.1 ahead and the goal 0.1 further back,
// the difference and the speed are 0. Both are divided by dt, which must not be zero.
void ComputeFootMotion(const ClipFootGoals& feet, const xform& delta, float dt, MotionOutput& output)
{
    output.m_LeftFootDeltaX = invMul(feet.leftPrev, mul(delta, feet.leftCur));
    output.m_RightFootDeltaX = invMul(feet.rightPrev, mul(delta, feet.rightCur));
    output.m_LeftFootSpeedT = length(output.m_LeftFootDeltaX.t) / dt;
    output.m_RightFootSpeedT = length(output.m_RightFootDeltaX.t) / dt;
    output.m_LeftFootSpeedR = FootAngularSpeed(output.m_LeftFootDeltaX.q, dt);
    output.m_RightFootSpeedR = FootAngularSpeed(output.m_RightFootDeltaX.q, dt);
}

void EvaluateClipMotion(const ClipMuscleConstant& constant, const ClipMotionInput& input, const float* previousValues,
                        const float* currentValues, MotionOutput& output, bool humanoid)
{
    InitMotionOutput(output);
    const bool hasMotion = HasMotionCurves(constant);
    const bool hasRoot = HasRootCurves(constant);
    // A humanoid goes on even without these curves; for other clips the output stays as
    // InitMotionOutput left it.
    if (!hasMotion && !hasRoot && !humanoid)
        return;

    // Both times map as the sampler maps them; the "+1" of a negative time
    // follows the current time.
    const bool loop = constant.m_LoopTime;
    const float cycleOffset = constant.m_CycleOffset + input.cycleOffset;
    const bool negative = input.time < 0.0f;
    float tCur, nCur, tPrev, nPrev;
    ComputeClipTime(loop, tCur, nCur, negative, input.time, 0.0f, 1.0f, cycleOffset, input.speed);
    ComputeClipTime(loop, tPrev, nPrev, negative, input.previousTime, 0.0f, 1.0f, cycleOffset, input.speed);

    const xform rootPrev = ReadClipTransform(constant, previousValues, kRootTransformSlot);
    const xform rootCur = ReadClipTransform(constant, currentValues, kRootTransformSlot);
    ClipFootGoals feet;
    if (humanoid)
    {
        feet.leftPrev = ReadClipTransform(constant, previousValues, kLeftFootTransformSlot);
        feet.rightPrev = ReadClipTransform(constant, previousValues, kRightFootTransformSlot);
        feet.leftCur = ReadClipTransform(constant, currentValues, kLeftFootTransformSlot);
        feet.rightCur = ReadClipTransform(constant, currentValues, kRightFootTransformSlot);
    }

    ClipMotionTransforms m;
    // Motion curves take precedence over the root. On that path m_HorizontalFactor keeps its
    // initial value, as only ComputeMotionFromRoot writes it.
    if (hasMotion)
    {
        m.start = ReadClipStartTransform(constant, kMotionTransformSlot);
        m.stop = ReadClipStopTransform(constant, kMotionTransformSlot);
        m.prev = ReadClipTransform(constant, previousValues, kMotionTransformSlot);
        m.cur = ReadClipTransform(constant, currentValues, kMotionTransformSlot);
    }
    else
        m = ComputeMotionFromRoot(constant, ReadClipStartTransform(constant, kRootTransformSlot),
                                  ReadClipStopTransform(constant, kRootTransformSlot), rootPrev, rootCur, humanoid,
                                  feet, output);

    // The part of the root that the motion does not account for: placing relCur by m.cur gives the
    // root back, scales aside.
    xform relCur = invMulUnscaled(m.cur, rootCur);
    xform relPrev = invMulUnscaled(m.prev, rootPrev);
    if (loop && constant.m_LoopBlend)
        ApplyLoopBlend(constant, m.start, m.stop, tCur, tPrev, humanoid, relCur, relPrev, feet);
    if (humanoid)
        FootGoalsToMotionSpace(relCur, relPrev, feet);

    xform delta;
    // The cycles passed between the two times are added to the current motion, or a wrap would
    // read as a jump back. If a clip advances 2.0 per cycle and time goes from 0.9 to 1.1, the
    // samples are 1.8 and 0.2; one cycle makes the latter 2.2 and the delta 0.4.
    if (loop)
        delta = invMul(m.prev, ApplyCycles(m.cur, m.start, m.stop, CycleCount(nCur - nPrev), input.speed));
    else if (input.previousTime != input.time)
        delta = invMulUnscaled(m.prev, m.cur);

    // Half tangents let single axes be cleared. Normalizing them with a w of 1 gives a unit
    // rotation again, the identity if all three are zero.
    float4 v = qtan(delta.q);
    if (!hasMotion)
    {
        // Root-derived motion turns about the vertical only and drops what
        // the clip bakes into the pose.
        v.x = v.z = 0.0f;
        if (constant.m_LoopBlendOrientation)
            v.y = 0.0f;
        if (constant.m_LoopBlendPositionY)
            delta.t.y = 0.0f;
        if (constant.m_LoopBlendPositionXZ)
            delta.t.x = delta.t.z = 0.0f;
    }
    delta.q = normalize(float4(v.x, v.y, v.z, 1.0f));

    // This must follow the delta, which adds cycles to m.cur itself; done earlier, they would
    // count twice. Here the cycles of the current time count, not the difference between the two
    // times.
    if (loop && input.inputsFlagged)
        m.cur = ApplyCycles(m.cur, m.start, m.stop, CycleCount(nCur), 0.0f);

    // A mirrored clip played with mirroring requested cancels out. m.prev and relPrev are left
    // alone, since nothing further down reads them.
    if (humanoid && constant.m_Mirror != input.mirror)
    {
        for (xform* x : {&m.cur, &m.start, &m.stop, &relCur, &delta})
            MirrorMotion(*x);
        // Each side is built from the other, so without the copy the first write would destroy the
        // source of the second.
        const ClipFootGoals sides = feet;
        feet.leftCur = MirrorFootGoal(sides.rightCur);
        feet.rightCur = MirrorFootGoal(sides.leftCur);
        feet.leftPrev = MirrorFootGoal(sides.rightPrev);
        feet.rightPrev = MirrorFootGoal(sides.leftPrev);
    }

    // Going from 0.4 to 0.5 in a clip of 2 s at speed 2 takes 0.1 * 2 / 2 = 0.1 s. Speed 0 gives
    // 0, which also skips the foot speeds, where dt is the divisor.
    const float dt = input.speed != 0.0f ? (input.time - input.previousTime) *
                                               (constant.m_StopTime - constant.m_StartTime) / std::fabs(input.speed)
                                         : 0.0f;
    output.m_DeltaTime = dt;
    RatesFromDelta(output, delta);
    output.m_RootX.t = relCur.t;
    output.m_RootX.q = relCur.q;
    // Current and stop are given relative to the start here, and m_MotionStartX keeps the value
    // from InitMotionOutput.
    if (input.removeStartOffset)
    {
        output.m_MotionX = invMul(m.start, m.cur);
        output.m_MotionStopX = invMul(m.start, m.stop);
    }
    else
    {
        output.m_MotionX = m.cur;
        output.m_MotionStartX = m.start;
        output.m_MotionStopX = m.stop;
    }
    if (humanoid)
    {
        output.m_LeftFootX = feet.leftCur;
        output.m_RightFootX = feet.rightCur;
    }
    // Runs after the mirroring, so that the goals and the delta are of the same handedness.
    if (dt != 0.0f && humanoid)
        ComputeFootMotion(feet, delta, dt, output);
}
} // namespace kinova
