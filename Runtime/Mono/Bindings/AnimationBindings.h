#pragma once

// The natives behind the animation module's internal calls (their registered
// names go into the internal-calls list).

#include "Managed/CorvaEngine/InternalCall.h"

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
