#include "Runtime/Mono/Bindings/AnimationBindings.h"

#include "Managed/CorvaEngine/Animation.h"
#include "Managed/CorvaEngine/Animator.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationOffsetPlayable.h"
#include "Runtime/Animation/AnimationPlayableOutput.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"
#include "Runtime/Mono/Bindings/PlayableBindings.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
::Animation& Receiver(CorvaEngine::Animation* self)
{
    return *GetNativeObjectOrThrow<::Animation>(self);
}

core::string RequiredName(System::String* name)
{
    return ScriptingStringToCoreString(RequireNonNullArgument(name));
}

CorvaEngine::AnimationState* StateObject(::AnimationState* state)
{
    return static_cast<CorvaEngine::AnimationState*>(AnimationStateToScripting(state));
}
} // namespace

System::Object* AnimationStateToScripting(::AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    return ScriptingObjectForNativeRecord(&state->managedWrapper, GetAnimationScriptingClasses().animationState);
}

int32_t Animator_StringToHash(System::String* name)
{
    if (name == nullptr)
        return 0;
    const core::string text = ScriptingStringToCoreString(name);
    return int32_t(ComputeCrc32(text.c_str()));
}

CorvaEngine::AnimationClip* Animation_get_clip(CorvaEngine::Animation* self)
{
    return static_cast<CorvaEngine::AnimationClip*>(GetOrCreateScriptingWrapper(Receiver(self).GetClip()));
}

void Animation_set_clip(CorvaEngine::Animation* self, CorvaEngine::AnimationClip* clip)
{
    ::Animation& animation = Receiver(self);
    animation.SetClip(static_cast<::AnimationClip*>(GetCachedNativePointer(clip)));
}

void Animation_INTERNAL_CALL_Stop(CorvaEngine::Animation* self)
{
    Receiver(self).StopAll();
}

ScriptingBool Animation_Play(CorvaEngine::Animation* self, System::String* animation, int32_t mode)
{
    ::Animation& component = Receiver(self);
    component.Play(RequiredName(animation), mode);
    return true;
}

void Animation_AddClip(CorvaEngine::Animation* self, CorvaEngine::AnimationClip* clip, System::String* newName,
                       int32_t firstFrame, int32_t lastFrame, ScriptingBool addLoopFrame)
{
    ::Animation& animation = Receiver(self);
    ::AnimationClip& native = *GetNativeObjectOrThrow<::AnimationClip>(clip);
    animation.AddClip(native, RequiredName(newName), firstFrame, lastFrame, addLoopFrame.IsTrue());
}

void Animation_RemoveClip(CorvaEngine::Animation* self, CorvaEngine::AnimationClip* clip)
{
    ::Animation& animation = Receiver(self);
    animation.RemoveClip(*GetNativeObjectOrThrow<::AnimationClip>(clip));
}

CorvaEngine::AnimationState* Animation_GetState(CorvaEngine::Animation* self, System::String* name)
{
    ::Animation& animation = Receiver(self);
    const core::string text = RequiredName(name);
    animation.EnsureStates();
    return StateObject(animation.GetState(text));
}

CorvaEngine::AnimationState* Animation_GetStateAtIndex(CorvaEngine::Animation* self, int32_t index)
{
    ::Animation& animation = Receiver(self);
    if (index < 0 || index >= animation.GetStateCount())
        RaiseCorvaException("Animation State out of bounds!");
    return StateObject(animation.GetStateAtIndex(index));
}

int32_t Animation_GetStateCount(CorvaEngine::Animation* self)
{
    return Receiver(self).GetStateCount();
}

void AnimationState_set_wrapMode(CorvaEngine::AnimationState* self, int32_t mode)
{
    GetNativeRecordOrThrow<::AnimationState>(self)->SetWrapMode(mode);
}

float AnimationState_get_normalizedTime(CorvaEngine::AnimationState* self)
{
    return GetNativeRecordOrThrow<::AnimationState>(self)->GetNormalizedTime();
}

void AnimationState_set_normalizedTime(CorvaEngine::AnimationState* self, float value)
{
    GetNativeRecordOrThrow<::AnimationState>(self)->SetNormalizedTime(value);
}

// The animation playables.

namespace
{
// The node of a checked handle when it is of kind T; another kind counts as
// an invalid handle.
template <class T> T* AnimationNodeOf(const PlayableHandle* handle)
{
    return PlayableOfKindFromScripting<T>(handle);
}

// The new node's handle and true; the null handle and false when none was made.
ScriptingBool WriteCreatedPlayable(Playable* made, PlayableHandle* handle)
{
    if (made == nullptr)
    {
        *handle = kNullPlayableHandle;
        return false;
    }
    *handle = GetPlayableHandle(*made);
    return true;
}

kinova::math::float4 AnimationBindingsPosition(const Vector3f& value)
{
    return kinova::math::float4(value.x, value.y, value.z, 0.0f);
}

kinova::math::float4 AnimationBindingsRotation(const Quaternionf& value)
{
    return kinova::math::float4(value.x, value.y, value.z, value.w);
}
} // namespace

ScriptingBool AnimationClipPlayable_INTERNAL_CALL_CreateHandleInternal(const PlayableGraphHandle* graph,
                                                                       CorvaEngine::AnimationClip* clip,
                                                                       PlayableHandle* handle)
{
    PlayableGraph& owner = PlayableGraphFromScripting(graph);
    ::AnimationClip* native = static_cast<::AnimationClip*>(GetCachedNativePointer(clip));
    return WriteCreatedPlayable(CreateAnimationClipPlayable(owner, native), handle);
}

CorvaEngine::AnimationClip* AnimationClipPlayable_INTERNAL_CALL_GetAnimationClipInternal(const PlayableHandle* handle)
{
    const AnimationClipPlayable* node = AnimationNodeOf<AnimationClipPlayable>(handle);
    if (node == nullptr)
        return nullptr;
    return static_cast<CorvaEngine::AnimationClip*>(GetOrCreateScriptingWrapper(node->GetClip()));
}

ScriptingBool AnimationClipPlayable_INTERNAL_CALL_GetApplyFootIKInternal(const PlayableHandle* handle)
{
    const AnimationClipPlayable* node = AnimationNodeOf<AnimationClipPlayable>(handle);
    return node != nullptr && node->GetApplyFootIK();
}

void AnimationClipPlayable_INTERNAL_CALL_SetApplyFootIKInternal(const PlayableHandle* handle, ScriptingBool value)
{
    if (AnimationClipPlayable* node = AnimationNodeOf<AnimationClipPlayable>(handle))
        node->SetApplyFootIK(value.IsTrue());
}

ScriptingBool AnimationClipPlayable_INTERNAL_CALL_GetRemoveStartOffsetInternal(const PlayableHandle* handle)
{
    const AnimationClipPlayable* node = AnimationNodeOf<AnimationClipPlayable>(handle);
    return node != nullptr && node->GetRemoveStartOffset();
}

void AnimationClipPlayable_INTERNAL_CALL_SetRemoveStartOffsetInternal(const PlayableHandle* handle, ScriptingBool value)
{
    if (AnimationClipPlayable* node = AnimationNodeOf<AnimationClipPlayable>(handle))
        node->SetRemoveStartOffset(value.IsTrue());
}

ScriptingBool AnimationLayerMixerPlayable_INTERNAL_CALL_CreateHandleInternal(const PlayableGraphHandle* graph,
                                                                             PlayableHandle* handle)
{
    return WriteCreatedPlayable(CreateAnimationLayerMixerPlayable(PlayableGraphFromScripting(graph)), handle);
}

ScriptingBool AnimationLayerMixerPlayable_INTERNAL_CALL_IsLayerAdditiveInternal(const PlayableHandle* handle,
                                                                                uint32_t layer)
{
    const AnimationLayerMixerPlayable* node = AnimationNodeOf<AnimationLayerMixerPlayable>(handle);
    return node != nullptr && node->IsLayerAdditive(layer);
}

void AnimationLayerMixerPlayable_INTERNAL_CALL_SetLayerAdditiveInternal(const PlayableHandle* handle, uint32_t layer,
                                                                        ScriptingBool value)
{
    if (AnimationLayerMixerPlayable* node = AnimationNodeOf<AnimationLayerMixerPlayable>(handle))
        node->SetLayerAdditive(layer, value.IsTrue());
}

void AnimationLayerMixerPlayable_INTERNAL_CALL_SetLayerMaskFromAvatarMaskInternal(const PlayableHandle* handle,
                                                                                  uint32_t layer,
                                                                                  CorvaEngine::AvatarMask* mask)
{
    AnimationLayerMixerPlayable* node = AnimationNodeOf<AnimationLayerMixerPlayable>(handle);
    const ::AvatarMask& native = *GetNativeObjectOrThrow<::AvatarMask>(mask);
    if (node != nullptr)
        node->SetLayerMaskFromAvatarMask(layer, native.GetData());
}

ScriptingBool AnimationMixerPlayable_INTERNAL_CALL_CreateHandleInternal(const PlayableGraphHandle* graph,
                                                                        int32_t inputCount, ScriptingBool,
                                                                        PlayableHandle* handle)
{
    return WriteCreatedPlayable(CreateAnimationMixerPlayable(PlayableGraphFromScripting(graph), inputCount), handle);
}

ScriptingBool AnimationOffsetPlayable_INTERNAL_CALL_CreateHandleInternal(const PlayableGraphHandle* graph,
                                                                         const Vector3f* position,
                                                                         const Quaternionf* rotation,
                                                                         PlayableHandle* handle)
{
    PlayableGraph& owner = PlayableGraphFromScripting(graph);
    return WriteCreatedPlayable(CreateAnimationOffsetPlayable(owner, AnimationBindingsPosition(*position),
                                                              AnimationBindingsRotation(*rotation)),
                                handle);
}

void AnimationOffsetPlayable_INTERNAL_CALL_GetPositionInternal(const PlayableHandle* handle, Vector3f* value)
{
    const AnimationOffsetPlayable* node = AnimationNodeOf<AnimationOffsetPlayable>(handle);
    if (node == nullptr)
    {
        *value = Vector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    const kinova::math::float4 position = node->GetPosition();
    *value = Vector3f(position.x, position.y, position.z);
}

void AnimationOffsetPlayable_INTERNAL_CALL_SetPositionInternal(const PlayableHandle* handle, const Vector3f* value)
{
    if (AnimationOffsetPlayable* node = AnimationNodeOf<AnimationOffsetPlayable>(handle))
        node->SetPosition(value->x, value->y, value->z);
}

void AnimationOffsetPlayable_INTERNAL_CALL_GetRotationInternal(const PlayableHandle* handle, Quaternionf* value)
{
    const AnimationOffsetPlayable* node = AnimationNodeOf<AnimationOffsetPlayable>(handle);
    if (node == nullptr)
    {
        *value = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const kinova::math::float4 rotation = node->GetRotation();
    *value = Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w);
}

void AnimationOffsetPlayable_INTERNAL_CALL_SetRotationInternal(const PlayableHandle* handle, const Quaternionf* value)
{
    if (AnimationOffsetPlayable* node = AnimationNodeOf<AnimationOffsetPlayable>(handle))
        node->SetRotation(AnimationBindingsRotation(*value));
}

ScriptingBool AnimationPlayableGraphExtensions_INTERNAL_CALL_InternalCreateAnimationOutput(
    const PlayableGraphHandle* graph, System::String* name, PlayableOutputHandle* handle)
{
    PlayableGraph& owner = PlayableGraphFromScripting(graph);
    const core::string text = ScriptingStringToCoreString(name);
    AnimationPlayableOutput* output = CreateAnimationOutput(owner, text.c_str());
    if (output == nullptr)
        return false;
    *handle = GetOutputHandle(*output);
    return true;
}

CorvaEngine::Animator* AnimationPlayableOutput_INTERNAL_CALL_InternalGetTarget(const PlayableOutputHandle* handle)
{
    const AnimationPlayableOutput* output = PlayableOutputOfKindFromScripting<AnimationPlayableOutput>(handle);
    if (output == nullptr)
        return nullptr;
    return static_cast<CorvaEngine::Animator*>(GetOrCreateScriptingWrapper(output->GetTarget()));
}

void AnimationPlayableOutput_INTERNAL_CALL_InternalSetTarget(const PlayableOutputHandle* handle,
                                                             CorvaEngine::Animator* target)
{
    AnimationPlayableOutput* output = PlayableOutputOfKindFromScripting<AnimationPlayableOutput>(handle);
    ::Animator* animator = static_cast<::Animator*>(GetCachedNativePointer(target));
    if (output != nullptr)
        output->SetTarget(animator);
}
