#include "Runtime/Mono/Bindings/AnimationBindings.h"

#include "Managed/CorvaEngine/Animation.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"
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
