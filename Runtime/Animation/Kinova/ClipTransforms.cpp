/*
 * Turns the muscle curves of a clip into transforms and human poses, and converts transform deltas
 * to rates and back. Curve reads go through one slot reader, which maps a slot to a curve and
 * takes the number from samples, from the clip's first or last frame, or from the reference pose.
 * SampleClipHumanPose then puts loop blending, mirroring and the evaluated root on top of such a
 * pose. The rate functions read the delta time from the record they are given, so it must be set
 * before the call. No state is kept between calls.
 */
#include "Runtime/Animation/Kinova/ClipTransforms.h"

#include "Runtime/Animation/Kinova/ClipSampling.h"

#include <cmath>
#include <cstdlib>

namespace kinova
{
using namespace math;

namespace
{
// The ranges follow one another without gaps: 55 slots from 42, 20 for each hand from 97 and 117,
// then 24 from 137 up to 161, which is eight offsets of three floats. Moving one start shifts what
// its neighbours read.
constexpr int32_t kFirstMuscleCurveSlot = 42;
constexpr int32_t kFirstLeftHandCurveSlot = 97;
constexpr int32_t kFirstRightHandCurveSlot = 117;
constexpr int32_t kFirstTDoFCurveSlot = 137;

// Slot values of a clip from one source: sampled values, the first or last
// frame of the deltas, or the reference pose. A slot without a curve, or
// whose value lies outside the source, reads 0.
struct ClipSlotReader
{
    const ClipMuscleConstant& constant;
    // One of values and deltas is set by the two factory functions below; values is tested first,
    // so deltas counts only while values is null.
    const float* values = nullptr;
    const ValueDelta* deltas = nullptr;
    bool stop = false;
    // The number of values; unbounded for sampled values, which hold one per
    // clip curve.
    uint64_t count = UINT64_MAX;

    bool Has(int32_t slot) const
    {
        const int32_t index = constant.m_IndexArray[slot];
        // The sign is tested before the cast, since -1 would turn into a huge index that an
        // unbounded count lets through.
        return index >= 0 && uint64_t(index) < count;
    }
    float operator()(int32_t slot, float absent = 0.0f) const
    {
        if (!Has(slot))
            return absent;
        const int32_t index = constant.m_IndexArray[slot];
        if (values != nullptr)
            return values[index];
        return stop ? deltas[index].m_Stop : deltas[index].m_Start;
    }

    xform Transform(int32_t base) const
    {
        xform x;
        const ClipSlotReader& slot = *this;
        x.t = float4(slot(base), slot(base + 1), slot(base + 2), 0.0f);
        // Only w defaults to 1, so a rotation without curves becomes (0, 0, 0, 1), the identity,
        // and normalize is not handed a zero vector.
        x.q = normalize(float4(slot(base + 3), slot(base + 4), slot(base + 5), slot(base + 6, 1.0f)));
        return x;
    }
};

ClipSlotReader SampledClipSlots(const ClipMuscleConstant& constant, const float* values)
{
    ClipSlotReader reader{constant};
    reader.values = values;
    return reader;
}

ClipSlotReader DeltaClipSlots(const ClipMuscleConstant& constant, bool stop)
{
    ClipSlotReader reader{constant};
    reader.deltas = constant.m_ValueArrayDelta.begin();
    reader.stop = stop;
    reader.count = constant.m_ValueArrayDelta.size();
    return reader;
}

void HumanPoseFromSlots(const ClipSlotReader& slot, HumanPose& pose)
{
    pose.m_RootX = slot.Transform(kRootTransformSlot);
    for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
    {
        const xform goal = slot.Transform(kLeftFootTransformSlot + 7 * int32_t(g));
        // Position and rotation are assigned one by one so that the goal's scale stays as the
        // caller left it.
        pose.m_GoalArray[g].m_X.t = goal.t;
        pose.m_GoalArray[g].m_X.q = goal.q;
    }
    for (size_t j = 0; j < HumanPose::kDoFCount; ++j)
        pose.m_DoFArray[j] = slot(kFirstMuscleCurveSlot + int32_t(j));
    for (size_t k = 0; k < HandPose::kDoFCount; ++k)
    {
        pose.m_LeftHandPose.m_DoFArray[k] = slot(kFirstLeftHandCurveSlot + int32_t(k));
        pose.m_RightHandPose.m_DoFArray[k] = slot(kFirstRightHandCurveSlot + int32_t(k));
    }
    for (size_t m = 0; m < HumanPose::kTDoFCount; ++m)
    {
        const int32_t first = kFirstTDoFCurveSlot + 3 * int32_t(m);
        pose.m_TDoFArray[m] = float4(slot(first), slot(first + 1), slot(first + 2), 0.0f);
    }
}

xform UnitScaled(const xform& x)
{
    xform unit = x;
    unit.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    return unit;
}
} // namespace

xform ReadClipTransform(const ClipMuscleConstant& constant, const float* values, int32_t base)
{
    return SampledClipSlots(constant, values).Transform(base);
}

xform ReadClipStartTransform(const ClipMuscleConstant& constant, int32_t base)
{
    return DeltaClipSlots(constant, false).Transform(base);
}

xform ReadClipStopTransform(const ClipMuscleConstant& constant, int32_t base)
{
    return DeltaClipSlots(constant, true).Transform(base);
}

void HumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    HumanPoseFromSlots(SampledClipSlots(constant, values), pose);
}

void HumanPoseFromDeltaStart(const ClipMuscleConstant& constant, HumanPose& pose)
{
    HumanPoseFromSlots(DeltaClipSlots(constant, false), pose);
}

void HumanPoseFromReference(const ClipMuscleConstant& constant, HumanPose& pose)
{
    if (constant.m_ValueArrayReferencePose.size() == 0)
    {
        HumanPoseFromDeltaStart(constant, pose);
        return;
    }
    ClipSlotReader reader = SampledClipSlots(constant, constant.m_ValueArrayReferencePose.begin());
    // Unlike sampled values, the reference array may be shorter than the curve list, so the reader
    // is bounded by its size and slots past it read 0.
    reader.count = constant.m_ValueArrayReferencePose.size();
    HumanPoseFromSlots(reader, pose);
}

void SampleClipHumanPose(const ClipMuscleConstant& constant, const ClipMotionInput& input, const float* values,
                         const MotionOutput& motion, HumanPose& pose)
{
    HumanPoseFromValues(constant, values, pose);
    // The loop delta is added before mirroring, so it is mirrored along with the pose. With a time
    // of 2.25, a summed cycle offset of 0.5 and a positive speed, the fraction of 2.75 gives a
    // weight of 0.75. Only the normalised time is used here; the clip time and the cycles are
    // dropped.
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        float normalized, cycles;
        ComputeClipTime(true, normalized, cycles, input.time < 0.0f, input.time, 0.0f, 1.0f,
                        constant.m_CycleOffset + input.cycleOffset, input.speed);
        HumanPose delta;
        HumanPoseWeight(delta, constant.m_DeltaPose, normalized);
        HumanPoseAdd(pose, pose, delta);
    }
    if (constant.m_Mirror != input.mirror)
        HumanPoseMirror(pose);
    const xform& root = motion.m_RootX;
    // The sampled root is replaced, and the goals, which are relative to the root until now, are
    // carried under the new one. This comes after mirroring, so the motion's root itself is not
    // mirrored here.
    pose.m_RootX = root;
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = mul(root, goal.m_X);
}

float4 PositionDeltaFromVelocity(const MotionOutput& rates)
{
    return rates.m_Velocity * rates.m_DeltaTime;
}

float4 RotationDeltaFromAngularVelocity(const MotionOutput& rates)
{
    // The vector's direction is the axis and its length the angle in radians. A velocity of (0, 2,
    // 0) over 0.5 s gives an angle of 1 and the quaternion (0, sin 0.5, 0, cos 0.5), about (0,
    // 0.479, 0, 0.878).
    const float4 v = rates.m_AngularVelocity * rates.m_DeltaTime;
    const float angle = length(v);
    if (angle == 0.0f)
        return quatIdentity();
    const float s = polySin(0.5f * angle) / angle;
    return float4(v.x * s, v.y * s, v.z * s, polyCos(0.5f * angle));
}

xform DeltaFromRates(const MotionOutput& rates)
{
    xform delta;
    delta.t = PositionDeltaFromVelocity(rates);
    delta.q = RotationDeltaFromAngularVelocity(rates);
    return delta;
}

void AngularVelocityFromRotationDelta(MotionOutput& rates, const float4& delta)
{
    const float4 u = normalize(delta);
    const float a = length(u);
    const float dt = rates.m_DeltaTime;
    if (dt == 0.0f || a == 0.0f)
    {
        rates.m_AngularVelocity = float4();
        return;
    }
    // Rounding can put the vector part's length a little past 1.
    const float aa = std::fmin(a * a, 1.0f);
    // The arctangent gives the half angle from its sine a. For a quarter turn in 0.5 s, a is
    // 0.707, the half angle 0.785 and the scale 1.571 / 0.354 = 4.44; times the vector part's
    // 0.707 that is 3.14 radians per second.
    const float scale = 2.0f * polyAtan(a / std::sqrt(1.0f - aa)) / (a * dt);
    rates.m_AngularVelocity = float4(u.x * scale, u.y * scale, u.z * scale, 0.0f);
}

void RatesFromDelta(MotionOutput& rates, const xform& delta)
{
    const float dt = rates.m_DeltaTime;
    rates.m_Velocity = dt != 0.0f ? float4(delta.t.x / dt, delta.t.y / dt, delta.t.z / dt, 0.0f) : float4();
    AngularVelocityFromRotationDelta(rates, delta.q);
}

xform RepeatTransform(const xform& x, int32_t n)
{
    // x^n by squaring: n may count every cycle a long-running state has
    // played, and the product of powers is the same transform.
    xform result;
    if (n <= 0)
        return result;
    xform power = UnitScaled(x);
    for (uint32_t k = uint32_t(n);;)
    {
        // For n = 5, binary 101, the result takes x, skips x², then takes x⁴. All factors are
        // powers of the same transform, so their order does not matter.
        if ((k & 1u) != 0)
            result = mul(result, power);
        k >>= 1;
        // Leaving before the squaring saves a product that no remaining bit would use.
        if (k == 0)
            break;
        power = mul(power, power);
    }
    return result;
}

xform ApplyCycles(const xform& x, const xform& a, const xform& b, int32_t k, float speed)
{
    if (k == 0)
        return x;
    // Two negatives cancel: k = -2 at speed -1 moves forward, k = -2 at speed 1 moves backward.
    const bool reversed = (k < 0) != (speed < 0.0f);
    const xform start = UnitScaled(a);
    const xform stop = UnitScaled(b);
    // The cycle is the transform that takes start to stop, or stop to start when reversed, and it
    // is applied on the left of x. Negating k below relies on CycleCount's limits, which keep it
    // away from the lowest 32-bit value.
    const xform cycle = reversed ? mul(start, inverse(stop)) : mul(stop, inverse(start));
    return mul(RepeatTransform(cycle, k < 0 ? -k : k), x);
}

void ApplyRootOffset(xform& x, const float4& offsetPosition, const float4& offsetRotation, const xform& reference,
                     bool keepOrientation, bool keepHeight, bool keepHorizontal)
{
    // The offset goes in first so that the kept parts, written afterwards, override it. Rotation
    // is replaced whole, position by axis: y for the height, x and z for the horizontal part.
    x.t = x.t + offsetPosition;
    x.q = keepOrientation ? reference.q : normalize(qmul(offsetRotation, x.q));
    if (keepHeight)
        x.t.y = reference.t.y;
    if (keepHorizontal)
    {
        x.t.x = reference.t.x;
        x.t.z = reference.t.z;
    }
}

int32_t CycleCount(float cycles)
{
    // The largest float below 2^31.
    constexpr float kLimit = 2147483520.0f;
    // Converting a float outside the range of int32_t is undefined, so both ends are cut off
    // before the cast. The negated comparison also catches a value that is not a number.
    if (!(cycles > -kLimit))
        return cycles != cycles ? 0 : -int32_t(kLimit);
    if (cycles > kLimit)
        return int32_t(kLimit);
    return int32_t(cycles);
}
} // namespace kinova
