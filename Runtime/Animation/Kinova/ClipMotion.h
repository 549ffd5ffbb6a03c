#pragma once

#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinova/ClipTransforms.h"
#include "Runtime/Animation/Kinova/Math.h"
#include "Runtime/Animation/Kinova/MotionOutput.h"

// The root motion of one clip between two evaluation times: the motion
// transform now and at the clip's start and end, the step's delta time and
// velocities, the root relative to the motion and, for humanoid avatars, the
// foot goals with their movement and speeds. Clip nodes of different graphs
// run it at once on animation jobs: it reads the shared constant and writes
// only the output it is given.
namespace kinova
{
// The humanoid foot goals at both times: in the root's frame as read, in
// motion space after FootGoalsToMotionSpace.
struct ClipFootGoals
{
    math::xform leftCur;
    math::xform rightCur;
    math::xform leftPrev;
    math::xform rightPrev;
};

// The motion transforms of a clip at its start and end and at both times.
struct ClipMotionTransforms
{
    math::xform start;
    math::xform stop;
    math::xform prev;
    math::xform cur;
};

// Resets the output, then fills it from the clip's curves sampled at the
// previous and the current time (one float per clip curve each). A clip
// without motion or root curves does nothing more for a generic avatar.
void EvaluateClipMotion(const ClipMuscleConstant& constant, const ClipMotionInput& input, const float* previousValues,
                        const float* currentValues, MotionOutput& output, bool humanoid);

// The motion of a clip without motion curves, from its root: the root's
// position with its heading only, the height from the lower foot (humanoid
// with the clip's flag), the clip's level and heading offset, the start
// moved onto the offset where kept, and each axis held at the start's where
// baked. Writes the output's horizontal factor.
ClipMotionTransforms ComputeMotionFromRoot(const ClipMuscleConstant& constant, const math::xform& rootStart,
                                           const math::xform& rootStop, const math::xform& rootPrev,
                                           const math::xform& rootCur, bool humanoid, const ClipFootGoals& feet,
                                           MotionOutput& output);

// Spreads the mismatch of a loop's last and first frame over the cycle: the
// root relative to the motion (both times for humanoid avatars) and the
// humanoid foot goals, by the normalised times.
void ApplyLoopBlend(const ClipMuscleConstant& constant, const math::xform& start, const math::xform& stop, float tCur,
                    float tPrev, bool humanoid, math::xform& relCur, math::xform& relPrev, ClipFootGoals& feet);
void FootGoalsToMotionSpace(const math::xform& relCur, const math::xform& relPrev, ClipFootGoals& feet);
// Each foot's movement in the step, seen from where it stood, and its
// linear and angular speed over dt (with dt's sign).
void ComputeFootMotion(const ClipFootGoals& feet, const math::xform& delta, float dt, MotionOutput& output);
} // namespace kinova
