/*
 * Blends, copies and resets motion records, and manages the evaluation outputs that own them. The
 * record operations share one path: the flags and mask become a gate, ForOpenMotionFields walks
 * the fields it opens, and a small op object does the arithmetic on each. A weighted blend runs in
 * order: InitMotionAccumulator, AddWeightedMotionOutput for each source, then
 * FinishWeightedMotionOutput with the summed weight. LerpMotionOutput needs no such preparation.
 */
#include "Runtime/Animation/Kinova/MotionOutput.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kinova
{
using namespace math;

namespace
{
// The groups of a motion record that one call of the four operations opens.
struct MotionGate
{
    bool root = false;
    bool leftFoot = false;
    bool rightFoot = false;
    bool horizontal = false;
};

// The root-motion flag opens the root group whatever the mask says; without it the mask's root bit
// decides, and only for a human. With human alone and an empty mask, just the horizontal factor is
// open.
MotionGate OpenMotionGate(bool rootMotion, bool human, const HumanPoseMask& mask)
{
    MotionGate gate;
    if (!rootMotion && !human)
        return gate;
    gate.root = rootMotion || mask.Test(HumanPoseMask::kRootBit);
    if (human)
    {
        gate.leftFoot = mask.Test(HumanPoseMask::kFirstGoalBit + kLeftFootGoal);
        gate.rightFoot = mask.Test(HumanPoseMask::kFirstGoalBit + kRightFootGoal);
        gate.horizontal = true;
    }
    return gate;
}

// op visits each open field of the destination with the same field of the
// source: transforms, vectors (velocities), scalars (gravity weight and
// horizontal factor) and foot speeds.
template <class Source, class Op> void ForOpenMotionFields(MotionOutput& d, Source& s, const MotionGate& gate, Op&& op)
{
    // A new field of MotionOutput takes part in copying and blending only once it is listed here.
    // The delta time is not listed, so no op changes it.
    if (gate.root)
    {
        op.Vector(d.m_Velocity, s.m_Velocity);
        op.Vector(d.m_AngularVelocity, s.m_AngularVelocity);
        op.Scalar(d.m_GravityWeight, s.m_GravityWeight);
        op.Transform(d.m_RootX, s.m_RootX);
        op.Transform(d.m_MotionX, s.m_MotionX);
        op.Transform(d.m_MotionStartX, s.m_MotionStartX);
        op.Transform(d.m_MotionStopX, s.m_MotionStopX);
        op.Transform(d.m_RootDeltaX, s.m_RootDeltaX);
    }
    if (gate.leftFoot)
    {
        op.Transform(d.m_LeftFootX, s.m_LeftFootX);
        op.Transform(d.m_LeftFootDeltaX, s.m_LeftFootDeltaX);
        op.Speed(d.m_LeftFootSpeedT, s.m_LeftFootSpeedT);
        op.Speed(d.m_LeftFootSpeedR, s.m_LeftFootSpeedR);
    }
    if (gate.rightFoot)
    {
        op.Transform(d.m_RightFootX, s.m_RightFootX);
        op.Transform(d.m_RightFootDeltaX, s.m_RightFootDeltaX);
        op.Speed(d.m_RightFootSpeedT, s.m_RightFootSpeedT);
        op.Speed(d.m_RightFootSpeedR, s.m_RightFootSpeedR);
    }
    if (gate.horizontal)
        op.Scalar(d.m_HorizontalFactor, s.m_HorizontalFactor);
}

struct MotionCopyOp
{
    void Transform(xform& d, const xform& s) const { d = s; }
    void Vector(float4& d, const float4& s) const { d = s; }
    void Scalar(float& d, float s) const { d = s; }
    void Speed(float& d, float s) const { d = s; }
};

// One term of a weighted sum. Scales keep the accumulator's value, and foot speeds ignore the
// weight: 2 followed by 3 gives 3 even when the 3 comes with w = 0.1.
struct MotionAddWeightedOp
{
    float w;
    void Transform(xform& d, const xform& s) const
    {
        d.t += s.t * w;
        // q and -q are the same rotation, so the source is first brought to the accumulator's
        // hemisphere; otherwise two nearly equal rotations could cancel. The sum has no unit
        // length until MotionFinishOp normalises it.
        d.q += aligned(d.q, s.q) * w;
    }
    void Vector(float4& d, const float4& s) const { d += s * w; }
    void Scalar(float& d, float s) const { d += s * w; }
    void Speed(float& d, float s) const { d = std::max(d, s); }
};

// Linear steps towards the source: d = 2, s = 6, w = 0.25 gives 2 + 4 × 0.25 = 3. Unlike the
// weighted sum, this blends scales too.
struct MotionLerpOp
{
    float w;
    void Transform(xform& d, const xform& s) const
    {
        d.t = d.t + (s.t - d.t) * w;
        // The straight line between two unit quaternions passes inside the unit sphere, so the
        // result is brought back to length 1.
        d.q = normalize(d.q + (aligned(d.q, s.q) - d.q) * w);
        d.s = d.s + (s.s - d.s) * w;
    }
    void Vector(float4& d, const float4& s) const { d = d + (s - d) * w; }
    void Scalar(float& d, float s) const { d = d + (s - d) * w; }
    void Speed(float& d, float s) const { d = std::max(d, s); }
};

// Completion of a sum of weight s: the identity fills the missing weight of
// each rotation, the two factors are divided by s.
struct MotionFinishOp
{
    float s;
    float4 filler;
    // With s = 0.25 the filler is (0, 0, 0, 0.75), so a weakly weighted rotation is pulled towards
    // the identity instead of being normalised to full strength.
    void Transform(xform& d, const xform&) const { d.q = normalize(d.q + filler); }
    void Vector(float4&, const float4&) const {}
    void Scalar(float& d, float) const
    {
        // With s = 0.25 a summed factor of 0.125 becomes 0.5. A total that is zero, negative or
        // not a number leaves the sum as it is.
        if (s > 0.0f)
            d /= s;
    }
    void Speed(float&, float) const {}
};

template <class T> T* NewEvaluationRecord(memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), 16);
    return memory != nullptr ? new (memory) T() : nullptr;
}
} // namespace

void InitMotionOutput(MotionOutput& motion)
{
    motion = MotionOutput();
}

// Saves the kept fields around a whole-record assignment, so a field added later is reset unless
// it is saved here too. The delta time goes back to 0 as well.
void ResetMotionOutputForClip(MotionOutput& motion)
{
    const xform root = motion.m_RootX;
    const xform motionX = motion.m_MotionX;
    const float gravityWeight = motion.m_GravityWeight;
    const float horizontalFactor = motion.m_HorizontalFactor;
    motion = MotionOutput();
    motion.m_RootX = root;
    motion.m_MotionX = motionX;
    motion.m_GravityWeight = gravityWeight;
    motion.m_HorizontalFactor = horizontalFactor;
}

void InitMotionAccumulator(MotionOutput& motion)
{
    const float deltaTime = motion.m_DeltaTime;
    motion = MotionOutput();
    motion.m_DeltaTime = deltaTime;
    // A default rotation is the identity and would act as an extra source of weight 1, so each one
    // starts at zero. Every transform of the record has to be in this list.
    for (xform* x :
         {&motion.m_RootX, &motion.m_MotionX, &motion.m_MotionStartX, &motion.m_MotionStopX, &motion.m_LeftFootX,
          &motion.m_RightFootX, &motion.m_LeftFootDeltaX, &motion.m_RightFootDeltaX, &motion.m_RootDeltaX})
        x->q = float4();
}

void CopyMotionOutput(MotionOutput& destination, const MotionOutput& source, bool rootMotion, bool human,
                      const HumanPoseMask& mask)
{
    ForOpenMotionFields(destination, source, OpenMotionGate(rootMotion, human, mask), MotionCopyOp{});
}

void AddWeightedMotionOutput(MotionOutput& accumulator, const MotionOutput& source, bool rootMotion, bool human,
                             const HumanPoseMask& mask, float w)
{
    ForOpenMotionFields(accumulator, source, OpenMotionGate(rootMotion, human, mask), MotionAddWeightedOp{w});
}

void FinishWeightedMotionOutput(MotionOutput& accumulator, bool rootMotion, bool human, const HumanPoseMask& mask,
                                float s)
{
    // fmax turns a sum that is not a number into no filler.
    const float remainder = std::fmin(std::fmax(1.0f - s, 0.0f), 1.0f);
    // The accumulator can serve as its own source because MotionFinishOp does not read the second
    // argument. The clamp keeps the filler within 0 to 1: s = 1.5 adds none, and s = 0 turns
    // untouched rotations into the identity.
    ForOpenMotionFields(accumulator, accumulator, OpenMotionGate(rootMotion, human, mask),
                        MotionFinishOp{s, float4(0.0f, 0.0f, 0.0f, remainder)});
}

void LerpMotionOutput(MotionOutput& destination, const MotionOutput& source, bool rootMotion, bool human,
                      const HumanPoseMask& mask, float w)
{
    // The negated test sends NaN to the copying branch too. Copying replaces the foot speeds,
    // while a lower w keeps the larger of the two, even at w = 0.
    if (!(w < 1.0f))
        CopyMotionOutput(destination, source, rootMotion, human, mask);
    else
        ForOpenMotionFields(destination, source, OpenMotionGate(rootMotion, human, mask), MotionLerpOp{w});
}

AnimationEvaluationOutput* CreateAnimationEvaluationOutput(const ValueArrayConstant* constant, bool rootMotion,
                                                           bool human, bool singleHumanPose,
                                                           memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AnimationEvaluationOutput), alignof(AnimationEvaluationOutput));
    if (memory == nullptr)
        return nullptr;
    // The output exists before its parts so that every pointer gained is stored in it at once, and
    // a single destroy call can release them when a later step fails.
    AnimationEvaluationOutput* output = new (memory) AnimationEvaluationOutput();
    bool complete = (output->m_Values = CreateValueArray(constant, allocator)) != nullptr;
    complete = complete && (output->m_ValueMask = CreateValueArrayMask(constant, allocator)) != nullptr;
    if (complete && (rootMotion || human))
        complete = (output->m_Motion = NewEvaluationRecord<MotionOutput>(allocator)) != nullptr;
    if (complete && human)
        complete = (output->m_HumanPose = NewEvaluationRecord<HumanPose>(allocator)) != nullptr;
    if (complete && human && !singleHumanPose)
        complete = (output->m_SecondHumanPose = NewEvaluationRecord<HumanPose>(allocator)) != nullptr;
    if (complete)
        return output;
    DestroyAnimationEvaluationOutput(output, allocator);
    return nullptr;
}

void DestroyAnimationEvaluationOutput(AnimationEvaluationOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValueArray(output->m_Values, allocator);
    DestroyValueArrayMask(output->m_ValueMask, allocator);
    // The records are trivially destructible.
    for (void* record : {static_cast<void*>(output->m_Motion), static_cast<void*>(output->m_HumanPose),
                         static_cast<void*>(output->m_SecondHumanPose)})
        if (record != nullptr)
            allocator.Deallocate(record);
    // Last, because the pointers released above are read from the output itself.
    allocator.Deallocate(output);
}

// Parts that either side lacks are skipped. The target's curve flags and written flag are left
// alone.
void CopyAnimationEvaluationOutput(const AnimationEvaluationOutput& from, AnimationEvaluationOutput& to,
                                   bool rootMotion, bool human, const HumanPoseMask& mask)
{
    if (from.m_Values != nullptr && to.m_Values != nullptr)
        ValueArrayCopy(from.m_Values, to.m_Values);
    if (from.m_ValueMask != nullptr && to.m_ValueMask != nullptr)
        ValueArrayMaskCopy(from.m_ValueMask, to.m_ValueMask);
    CopyNodeMotion(from, to, rootMotion, human, mask);
    if (human)
        CopyNodeHumanPoses(from, to, mask);
}

void CopyNodeMotion(const AnimationEvaluationOutput& from, AnimationEvaluationOutput& to, bool rootMotion, bool human,
                    const HumanPoseMask& mask)
{
    if (from.m_Motion != nullptr && to.m_Motion != nullptr)
        CopyMotionOutput(*to.m_Motion, *from.m_Motion, rootMotion, human, mask);
}

void CopyNodeHumanPoses(const AnimationEvaluationOutput& from, AnimationEvaluationOutput& to, const HumanPoseMask& mask)
{
    if (from.m_HumanPose != nullptr && to.m_HumanPose != nullptr)
        HumanPoseMaskedCopy(*to.m_HumanPose, *from.m_HumanPose, mask);
    if (from.m_SecondHumanPose != nullptr && to.m_SecondHumanPose != nullptr)
        HumanPoseMaskedCopy(*to.m_SecondHumanPose, *from.m_SecondHumanPose, mask);
}

// Clears the whole record, delta time included, with no flags or mask to limit it.
void ResetNodeMotion(AnimationEvaluationOutput& output)
{
    if (output.m_Motion != nullptr)
        InitMotionOutput(*output.m_Motion);
    output.m_CurveFlags = 0;
}

void ResetNodeHumanPoses(AnimationEvaluationOutput& output)
{
    for (HumanPose* pose : {output.m_HumanPose, output.m_SecondHumanPose})
        if (pose != nullptr)
            HumanPoseReset(*pose);
    output.m_HumanPoseWritten = 0;
}
} // namespace kinova
