#pragma once

// The natives behind the animation module's internal calls (their registered
// names go into the internal-calls list).

#include "Managed/CorvaEngine/InternalCall.h"
#include "Runtime/Director/PlayableHandle.h"

#include <cstdint>

namespace System
{
class Object;
class String;
} // namespace System
namespace CorvaEngine
{
class Animation;
class AnimationClip;
class AnimationState;
} // namespace CorvaEngine
class AnimationState;

// "CorvaEngine.Animator::StringToHash": the CRC-32 of the name's UTF-8
// bytes up to the first NUL; 0 for null.
int32_t Animator_StringToHash(System::String* name);

// The legacy component. A null or destroyed receiver or clip raises
// NullReferenceException with an empty message, a null name "(null)".
CorvaEngine::AnimationClip* Animation_get_clip(CorvaEngine::Animation* self);
void Animation_set_clip(CorvaEngine::Animation* self, CorvaEngine::AnimationClip* clip);
void Animation_INTERNAL_CALL_Stop(CorvaEngine::Animation* self);
// True whatever happened; a missing state is reported by the component.
ScriptingBool Animation_Play(CorvaEngine::Animation* self, System::String* animation, int32_t mode);
void Animation_AddClip(CorvaEngine::Animation* self, CorvaEngine::AnimationClip* clip, System::String* newName,
                       int32_t firstFrame, int32_t lastFrame, ScriptingBool addLoopFrame);
void Animation_RemoveClip(CorvaEngine::Animation* self, CorvaEngine::AnimationClip* clip);
CorvaEngine::AnimationState* Animation_GetState(CorvaEngine::Animation* self, System::String* name);
// CorvaException "Animation State out of bounds!" outside 0 to count - 1.
CorvaEngine::AnimationState* Animation_GetStateAtIndex(CorvaEngine::Animation* self, int32_t index);
int32_t Animation_GetStateCount(CorvaEngine::Animation* self);

// The states: NullReferenceException "GetRef" for a null receiver or one
// whose native state is gone.
void AnimationState_set_wrapMode(CorvaEngine::AnimationState* self, int32_t mode);
float AnimationState_get_normalizedTime(CorvaEngine::AnimationState* self);
void AnimationState_set_normalizedTime(CorvaEngine::AnimationState* self, float value);

// The one managed object of a native state, made on first use; null for null.
System::Object* AnimationStateToScripting(AnimationState* state);

// The animation playables. Every handle passes its test first (Runtime/Mono/
// Bindings/PlayableBindings.h); a valid handle of another kind of node then
// counts as invalid: the call does nothing and answers false, 0 or null.
struct Quaternionf;
struct Vector3f;
namespace CorvaEngine
{
class Animator;
class AvatarMask;
} // namespace CorvaEngine

// "CorvaEngine.Animations.AnimationClipPlayable::": the clip set and counted
// by its instance ID (none for null).
ScriptingBool AnimationClipPlayable_INTERNAL_CALL_CreateHandleInternal(const PlayableGraphHandle* graph,
                                                                       CorvaEngine::AnimationClip* clip,
                                                                       PlayableHandle* handle);
CorvaEngine::AnimationClip* AnimationClipPlayable_INTERNAL_CALL_GetAnimationClipInternal(const PlayableHandle* handle);
ScriptingBool AnimationClipPlayable_INTERNAL_CALL_GetApplyFootIKInternal(const PlayableHandle* handle);
void AnimationClipPlayable_INTERNAL_CALL_SetApplyFootIKInternal(const PlayableHandle* handle, ScriptingBool value);
ScriptingBool AnimationClipPlayable_INTERNAL_CALL_GetRemoveStartOffsetInternal(const PlayableHandle* handle);
void AnimationClipPlayable_INTERNAL_CALL_SetRemoveStartOffsetInternal(const PlayableHandle* handle,
                                                                      ScriptingBool value);

// "CorvaEngine.Animations.AnimationLayerMixerPlayable::": layers past the
// count answer false or are ignored; a null or destroyed mask raises
// NullReferenceException with an empty message.
ScriptingBool AnimationLayerMixerPlayable_INTERNAL_CALL_CreateHandleInternal(const PlayableGraphHandle* graph,
                                                                             PlayableHandle* handle);
ScriptingBool AnimationLayerMixerPlayable_INTERNAL_CALL_IsLayerAdditiveInternal(const PlayableHandle* handle,
                                                                                uint32_t layer);
void AnimationLayerMixerPlayable_INTERNAL_CALL_SetLayerAdditiveInternal(const PlayableHandle* handle, uint32_t layer,
                                                                        ScriptingBool value);
void AnimationLayerMixerPlayable_INTERNAL_CALL_SetLayerMaskFromAvatarMaskInternal(const PlayableHandle* handle,
                                                                                  uint32_t layer,
                                                                                  CorvaEngine::AvatarMask* mask);

// "CorvaEngine.Animations.AnimationMixerPlayable::": the flag is not used.
ScriptingBool AnimationMixerPlayable_INTERNAL_CALL_CreateHandleInternal(const PlayableGraphHandle* graph,
                                                                        int32_t inputCount,
                                                                        ScriptingBool normalizeWeights,
                                                                        PlayableHandle* handle);

// "CorvaEngine.Animations.AnimationOffsetPlayable::": the rotation is stored
// as given and read normalised.
ScriptingBool AnimationOffsetPlayable_INTERNAL_CALL_CreateHandleInternal(const PlayableGraphHandle* graph,
                                                                         const Vector3f* position,
                                                                         const Quaternionf* rotation,
                                                                         PlayableHandle* handle);
void AnimationOffsetPlayable_INTERNAL_CALL_GetPositionInternal(const PlayableHandle* handle, Vector3f* value);
void AnimationOffsetPlayable_INTERNAL_CALL_SetPositionInternal(const PlayableHandle* handle, const Vector3f* value);
void AnimationOffsetPlayable_INTERNAL_CALL_GetRotationInternal(const PlayableHandle* handle, Quaternionf* value);
void AnimationOffsetPlayable_INTERNAL_CALL_SetRotationInternal(const PlayableHandle* handle, const Quaternionf* value);

// "CorvaEngine.Animations.AnimationPlayableGraphExtensions::": an animation
// output named by the CRC-32 of the name's UTF-8 bytes, appended to the
// graph's outputs.
ScriptingBool AnimationPlayableGraphExtensions_INTERNAL_CALL_InternalCreateAnimationOutput(
    const PlayableGraphHandle* graph, System::String* name, PlayableOutputHandle* handle);

// "CorvaEngine.Animations.AnimationPlayableOutput::".
CorvaEngine::Animator* AnimationPlayableOutput_INTERNAL_CALL_InternalGetTarget(const PlayableOutputHandle* handle);
void AnimationPlayableOutput_INTERNAL_CALL_InternalSetTarget(const PlayableOutputHandle* handle,
                                                             CorvaEngine::Animator* target);
