/*
 * Adds a fixed offset to root motion: the base class produces the motion first, then the stored
 * rotation and position are applied on its parent side. The rotation is kept as given, and both
 * its reader and the motion pass replace a near-zero one with the identity.
 */
#include "Runtime/Animation/AnimationOffsetPlayable.h"

#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"

#include <cmath>

namespace
{
// Compared with a squared length, so it corresponds to a length of about 1e-15.
constexpr float kOffsetRotationEpsilon = 1e-30f;
}

AnimationOffsetPlayable::AnimationOffsetPlayable()
{
    SetFlags(kPlayableSetTimeToInputs);
}

AnimationOffsetPlayable::~AnimationOffsetPlayable() = default;

const Nakri::ClassInfo* AnimationOffsetPlayable::GetScriptClass() const
{
    return GetAnimationScriptingClasses().animationOffsetPlayable;
}

bool AnimationOffsetPlayable::IsOfClass(const Nakri::ClassInfo* scriptClass) const
{
    const Nakri::ClassInfo* own = GetScriptClass();
    // The null test keeps a null scriptClass from matching while the scripting class is
    // unavailable.
    return (own != nullptr && scriptClass == own) || Playable::IsOfClass(scriptClass);
}

kinova::math::float4 AnimationOffsetPlayable::GetRotation() const
{
    const float squared = kinova::math::dot4(m_Rotation, m_Rotation);
    // Written as a negated "greater than" so that a NaN length also yields the identity. Otherwise
    // (0, 0, 0, 2) has the squared length 4 and is scaled by 0.5 to (0, 0, 0, 1).
    if (!(squared > kOffsetRotationEpsilon))
        return kinova::math::quatIdentity();
    return m_Rotation * (1.0f / std::sqrt(squared));
}

void AnimationOffsetPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant,
                                                const AnimationEvaluationInput& input, AnimationOutputRef& output)
{
    AnimationPlayable::ProcessRootMotion(constant, input, output);
    kinova::MotionOutput* motion = output.output->m_Motion;
    if (motion == nullptr)
        return;
    // A rotation stored as nothing would zero the motion's: it reads, and
    // applies, as the identity. Any other rotation applies as stored.
    const float squared = kinova::math::dot4(m_Rotation, m_Rotation);
    const kinova::math::float4 rotation = squared > kOffsetRotationEpsilon ? m_Rotation : kinova::math::quatIdentity();
    kinova::math::xform& x = motion->m_MotionX;
    // With position (1, 0, 0) and a 90 degree turn about z, a motion of (1, 0, 0) turns to (0, 1,
    // 0) and ends at (1, 1, 0).
    x.t = kinova::math::float3(m_Position + kinova::math::rotate(rotation, x.t));
    x.q = kinova::math::qmul(rotation, x.q);
}

AnimationOffsetPlayable* CreateAnimationOffsetPlayable(PlayableGraph& graph, const kinova::math::float4& position,
                                                       const kinova::math::float4& rotation)
{
    AnimationOffsetPlayable* node = CreateAnimationPlayableInGraph<AnimationOffsetPlayable>(graph);
    if (node == nullptr)
        return nullptr;
    node->SetPosition(position.x, position.y, position.z);
    node->SetRotation(rotation);
    return node;
}
