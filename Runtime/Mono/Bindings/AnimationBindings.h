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

// The controller playable's internal calls. Every handle goes through the
// playable test first (ArgumentException for a handle never made,
// InvalidOperationException for a deleted one, ArgumentNullException for
// none) and must be a controller playable (ArgumentException). Parameter
// failures are warnings with the name given, or "Hash %d" for the ID forms.
namespace CorvaEngine
{
class RuntimeAnimatorController;
struct AnimatorTransitionInfo;
struct AnimatorStateInfo;
namespace Playables
{
struct PlayableHandle;
}
} // namespace CorvaEngine
namespace System
{
class Array;
}

using ControllerScriptHandle = CorvaEngine::Playables::PlayableHandle;

// A new controller playable in the graph (graph test first) running the
// controller (none for null or another kind of object), which it keeps by
// a counted reference; its handle goes out.
ScriptingBool AnimatorControllerPlayable_CreateHandleInternal(const PlayableGraphHandle* graph,
                                                              CorvaEngine::RuntimeAnimatorController* controller,
                                                              ControllerScriptHandle* handle);

CorvaEngine::RuntimeAnimatorController*
AnimatorControllerPlayable_GetAnimatorControllerInternal(ControllerScriptHandle* handle);
void AnimatorControllerPlayable_SetFloatString(ControllerScriptHandle* handle, System::String* name, float value);
void AnimatorControllerPlayable_SetIntegerString(ControllerScriptHandle* handle, System::String* name, int32_t value);
void AnimatorControllerPlayable_SetBoolString(ControllerScriptHandle* handle, System::String* name,
                                              ScriptingBool value);
void AnimatorControllerPlayable_SetTriggerString(ControllerScriptHandle* handle, System::String* name);
void AnimatorControllerPlayable_ResetTriggerString(ControllerScriptHandle* handle, System::String* name);
float AnimatorControllerPlayable_GetFloatString(ControllerScriptHandle* handle, System::String* name);
int32_t AnimatorControllerPlayable_GetIntegerString(ControllerScriptHandle* handle, System::String* name);
ScriptingBool AnimatorControllerPlayable_GetBoolString(ControllerScriptHandle* handle, System::String* name);
void AnimatorControllerPlayable_SetFloatID(ControllerScriptHandle* handle, int32_t id, float value);
void AnimatorControllerPlayable_SetIntegerID(ControllerScriptHandle* handle, int32_t id, int32_t value);
void AnimatorControllerPlayable_SetBoolID(ControllerScriptHandle* handle, int32_t id, ScriptingBool value);
void AnimatorControllerPlayable_SetTriggerID(ControllerScriptHandle* handle, int32_t id);
void AnimatorControllerPlayable_ResetTriggerID(ControllerScriptHandle* handle, int32_t id);
float AnimatorControllerPlayable_GetFloatID(ControllerScriptHandle* handle, int32_t id);
int32_t AnimatorControllerPlayable_GetIntegerID(ControllerScriptHandle* handle, int32_t id);
ScriptingBool AnimatorControllerPlayable_GetBoolID(ControllerScriptHandle* handle, int32_t id);
ScriptingBool AnimatorControllerPlayable_IsParameterControlledByCurveString(ControllerScriptHandle* handle,
                                                                            System::String* name);
ScriptingBool AnimatorControllerPlayable_IsParameterControlledByCurveID(ControllerScriptHandle* handle, int32_t id);
int32_t AnimatorControllerPlayable_GetParameterCountInternal(ControllerScriptHandle* handle);
System::Array* AnimatorControllerPlayable_GetParametersArrayInternal(ControllerScriptHandle* handle);
int32_t AnimatorControllerPlayable_GetLayerCountInternal(ControllerScriptHandle* handle);
System::String* AnimatorControllerPlayable_GetLayerNameInternal(ControllerScriptHandle* handle, int32_t layer);
int32_t AnimatorControllerPlayable_GetLayerIndexInternal(ControllerScriptHandle* handle, System::String* name);
float AnimatorControllerPlayable_GetLayerWeightInternal(ControllerScriptHandle* handle, int32_t layer);
void AnimatorControllerPlayable_SetLayerWeightInternal(ControllerScriptHandle* handle, int32_t layer, float weight);
CorvaEngine::AnimatorStateInfo
AnimatorControllerPlayable_GetCurrentAnimatorStateInfoInternal(ControllerScriptHandle* handle, int32_t layer);
CorvaEngine::AnimatorStateInfo
AnimatorControllerPlayable_GetNextAnimatorStateInfoInternal(ControllerScriptHandle* handle, int32_t layer);
CorvaEngine::AnimatorTransitionInfo
AnimatorControllerPlayable_GetAnimatorTransitionInfoInternal(ControllerScriptHandle* handle, int32_t layer);
System::Array* AnimatorControllerPlayable_GetCurrentAnimatorClipInfoInternal(ControllerScriptHandle* handle,
                                                                             int32_t layer);
System::Array* AnimatorControllerPlayable_GetNextAnimatorClipInfoInternal(ControllerScriptHandle* handle,
                                                                          int32_t layer);
// ArgumentException, before anything is written, unless the list is a
// list of AnimatorClipInfo.
void AnimatorControllerPlayable_GetAnimatorClipInfoInternal(ControllerScriptHandle* handle, int32_t layer,
                                                            ScriptingBool isCurrent, System::Object* clips);
int32_t AnimatorControllerPlayable_GetAnimatorClipInfoCountInternal(ControllerScriptHandle* handle, int32_t layer,
                                                                    ScriptingBool isCurrent);
System::String* AnimatorControllerPlayable_ResolveHashInternal(ControllerScriptHandle* handle, int32_t hash);
ScriptingBool AnimatorControllerPlayable_IsInTransitionInternal(ControllerScriptHandle* handle, int32_t layer);
ScriptingBool AnimatorControllerPlayable_HasStateInternal(ControllerScriptHandle* handle, int32_t layer,
                                                          int32_t stateID);
void AnimatorControllerPlayable_PlayInternal(ControllerScriptHandle* handle, int32_t stateNameHash, int32_t layer,
                                             float normalizedTime);
void AnimatorControllerPlayable_PlayInFixedTimeInternal(ControllerScriptHandle* handle, int32_t stateNameHash,
                                                        int32_t layer, float fixedTime);
void AnimatorControllerPlayable_CrossFadeInternal(ControllerScriptHandle* handle, int32_t stateNameHash,
                                                  float transitionDuration, int32_t layer, float normalizedTime);
void AnimatorControllerPlayable_CrossFadeInFixedTimeInternal(ControllerScriptHandle* handle, int32_t stateNameHash,
                                                             float transitionDuration, int32_t layer, float fixedTime);
