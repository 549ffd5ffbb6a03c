#include "Runtime/Animation/AnimatorRootMotion.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/Kinova/ValueArray.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"

#include <cmath>

namespace
{
bool AnimatorFinite(const kinova::math::float4& v, int32_t components)
{
    const float c[4] = {v.x, v.y, v.z, v.w};
    for (int32_t i = 0; i < components; ++i)
        if (!std::isfinite(c[i]))
            return false;
    return true;
}

Vector3f AnimatorToVector(const kinova::math::float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf AnimatorToQuaternion(const kinova::math::float4& v)
{
    return Quaternionf(v.x, v.y, v.z, v.w);
}

bool AnimatorIsActive(const Animator& animator)
{
    return animator.GetGameObjectPtr() != nullptr && animator.GetGameObjectPtr()->IsActive();
}

// The change dispatch's system bit of a fixed-step animator.
uint32_t AnimatorChangeBits(const Animator& animator)
{
    return animator.GetUpdateMode() == Animator::kUpdateWithFixedStep ? kAnimatedChange : 0u;
}
} // namespace

bool WriteTransformValues(const ControllerBindings& bindings, const kinova::ValueArray& values, const Transform* skip)
{
    bool finite = true;
    uint32_t p = 0, r = 0, s = 0;
    for (int32_t i = 0; i < bindings.transformBindingCount; ++i)
    {
        const TransformCurveBinding& binding = bindings.transformBindings[i];
        Transform* transform = binding.transform != skip ? binding.transform : nullptr;
        switch (binding.kind)
        {
        case kTransformCurvePosition:
            if (transform != nullptr && p < values.m_PositionCount)
            {
                const kinova::math::float4& v = values.m_PositionValues.Get()[p];
                if (AnimatorFinite(v, 3))
                    transform->SetLocalPosition(AnimatorToVector(v));
                else
                    finite = false;
            }
            ++p;
            break;
        case kTransformCurveScale:
            if (transform != nullptr && s < values.m_ScaleCount)
            {
                const kinova::math::float4& v = values.m_ScaleValues.Get()[s];
                if (AnimatorFinite(v, 3))
                    transform->SetLocalScale(AnimatorToVector(v));
                else
                    finite = false;
            }
            ++s;
            break;
        case kTransformCurveQuaternion:
        case kTransformCurveEuler:
            if (transform != nullptr && r < values.m_QuaternionCount)
            {
                const kinova::math::float4& v = values.m_QuaternionValues.Get()[r];
                if (AnimatorFinite(v, 4))
                    transform->SetLocalRotation(AnimatorToQuaternion(v));
                else
                    finite = false;
            }
            ++r;
            break;
        default:
            break;
        }
    }
    return finite;
}

void WritePropertyValues(const ControllerBindings& bindings, const kinova::ValueArray& values)
{
    Object* run = nullptr;
    auto changed = [&](Object* target)
    {
        if (target == run)
            return;
        if (run != nullptr)
            NotifyAnimatedTarget(*run);
        run = target;
    };
    for (int32_t i = 0; i < bindings.floatBindingCount && uint32_t(i) < values.m_FloatCount; ++i)
    {
        const BoundGenericCurve& bound = bindings.floatBindings[i];
        if (bound.kind != kBoundGenericNone && SetBoundFloat(bound, values.m_FloatValues.Get()[i]))
            changed(bound.target);
    }
    for (int32_t i = 0; i < bindings.objectBindingCount && uint32_t(i) < values.m_IntCount; ++i)
    {
        const BoundGenericCurve& bound = bindings.objectBindings[i];
        if (bound.kind != kBoundGenericNone && SetBoundPPtr(bound, values.m_IntValues.Get()[i]))
            changed(bound.target);
    }
    if (run != nullptr)
        NotifyAnimatedTarget(*run);
}

bool WriteBack(Animator& animator)
{
    AnimatorAvatarBinding& avatar = animator.GetAvatarBinding();
    const ControllerBindings* bindings = animator.GetControllerBinding().bindings;
    if (!animator.IsUsable() || avatar.workspace == nullptr || !avatar.workspace->m_WriteBackPending)
        return true;
    avatar.workspace->m_WriteBackPending = false;
    // The reduced hierarchy and the humanoid skeleton pose need an avatar
    // asset with a skeleton; a generated avatar has none.
    if (!animator.GetHasTransformHierarchy() || avatar.output->m_DynamicValuesOutput == nullptr)
        return true;
    return WriteTransformValues(*bindings, *avatar.output->m_DynamicValuesOutput, animator.GetTransformPtr());
}

void WriteRootValues(Animator& animator, Transform& root, bool skipPositionAndRotation)
{
    const AnimationEvaluationConstant& constant = animator.GetEvaluationConstant();
    const kinova::ValueArray* values = animator.GetAvatarBinding().output->m_DynamicValuesOutput;
    if (values == nullptr)
        return;
    if (!skipPositionAndRotation)
    {
        if (constant.rootPositionIndex != -1 && uint32_t(constant.rootPositionIndex) < values->m_PositionCount)
        {
            const kinova::math::float4& v = values->m_PositionValues.Get()[constant.rootPositionIndex];
            if (AnimatorFinite(v, 3))
                root.SetLocalPosition(AnimatorToVector(v));
        }
        if (constant.rootRotationIndex != -1 && uint32_t(constant.rootRotationIndex) < values->m_QuaternionCount)
        {
            const kinova::math::float4& v = values->m_QuaternionValues.Get()[constant.rootRotationIndex];
            if (AnimatorFinite(v, 4))
                root.SetLocalRotation(AnimatorToQuaternion(v));
        }
    }
    if (constant.rootScaleIndex != -1 && uint32_t(constant.rootScaleIndex) < values->m_ScaleCount)
    {
        const kinova::math::float4& v = values->m_ScaleValues.Get()[constant.rootScaleIndex];
        if (AnimatorFinite(v, 3))
            root.SetLocalScale(AnimatorToVector(v));
    }
    TransformAccess access = root.GetTransformAccess();
    if (access.hierarchy != nullptr)
        MarkSubtreeChanged(*access.hierarchy, int32_t(access.index), AnimatorChangeBits(animator));
}

void ApplyRootMotion(Animator& animator)
{
    if (!animator.IsUsable())
        return;
    animator.SetStateFlag(Animator::kApplyingRootMotion, true);
    Transform* root = animator.GetTransformPtr();
    const AnimationEvaluationConstant& constant = animator.GetEvaluationConstant();
    const ControllerBindings& bindings = *animator.GetControllerBinding().bindings;
    const bool rootBound = bindings.rootPositionIndex != -1 || bindings.rootRotationIndex != -1 ||
                           bindings.rootScaleIndex != -1;
    if (root != nullptr && constant.hasRootValues)
    {
        if (animator.GetApplyRootMotion())
        {
            if (bindings.rootScaleIndex != -1)
                WriteRootValues(animator, *root, true);
        }
        else if (rootBound)
            WriteRootValues(animator, *root, false);
    }
    animator.SetStateFlag(Animator::kApplyingRootMotion, false);
}

void FinishFrame(Animator& animator, float deltaTime)
{
    if (!AnimatorIsActive(animator))
        return;
    animator.SetStateFlag(Animator::kWritingBack, true);
    if (animator.IsUsable())
    {
        AnimatorAvatarBinding& avatar = animator.GetAvatarBinding();
        if (avatar.output->m_DynamicValuesOutput != nullptr)
            WritePropertyValues(*animator.GetControllerBinding().bindings, *avatar.output->m_DynamicValuesOutput);
        if (Transform* transform = animator.GetTransformPtr())
        {
            TransformAccess access = transform->GetTransformAccess();
            if (access.hierarchy != nullptr)
                MarkSubtreeChanged(*access.hierarchy, int32_t(access.index), AnimatorChangeBits(animator));
        }
        kinova::ClearAvatarFirstEval(*avatar.memory, deltaTime);
    }
    animator.SetStateFlag(Animator::kWritingBack, false);
}

void WriteDefaultValues(Animator& animator)
{
    const ControllerBindings* bindings = animator.GetControllerBinding().bindings;
    AnimatorAvatarBinding& avatar = animator.GetAvatarBinding();
    if (bindings == nullptr || avatar.transforms == nullptr || bindings->valueSet == nullptr)
        return;
    if (avatar.output->m_DynamicValuesOutput != nullptr)
        WritePropertyValues(*bindings, *avatar.output->m_DynamicValuesOutput);
    if (bindings->valueSet->defaultValues != nullptr)
        WriteTransformValues(*bindings, *bindings->valueSet->defaultValues,
                             animator.GetApplyRootMotion() ? animator.GetTransformPtr() : nullptr);
}
