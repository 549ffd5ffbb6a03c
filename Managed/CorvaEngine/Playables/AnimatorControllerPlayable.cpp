#include "Managed/CorvaEngine/Playables/AnimatorControllerPlayable.h"

#include "Managed/CorvaEngine/Animator.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Animations::AnimatorControllerPlayable>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Animations::AnimatorControllerPlayable>(
        "CorvaEngine.Animations", "AnimatorControllerPlayable", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
namespace Animations
{
using Playables::PlayableGraph;
using Playables::PlayableHandle;

AnimatorControllerPlayable::AnimatorControllerPlayable(PlayableHandle handle) : m_Handle(PlayableHandle::get_Null())
{
    AssignHandle(handle);
}

AnimatorControllerPlayable AnimatorControllerPlayable::get_Null()
{
    static const AnimatorControllerPlayable s_Null(PlayableHandle::get_Null());
    return s_Null;
}

AnimatorControllerPlayable AnimatorControllerPlayable::Create(PlayableGraph graph,
                                                              RuntimeAnimatorController* controller)
{
    return AnimatorControllerPlayable(CreateHandle(graph, controller));
}

PlayableHandle AnimatorControllerPlayable::CreateHandle(PlayableGraph graph, RuntimeAnimatorController* controller)
{
    static constinit InternalCall<ScriptingBool(PlayableGraph*, RuntimeAnimatorController*, PlayableHandle*)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_CreateHandleInternal");
    PlayableHandle handle = PlayableHandle::get_Null();
    if (!call(&graph, controller, &handle).IsTrue())
        return PlayableHandle::get_Null();
    return handle;
}

void AnimatorControllerPlayable::AssignHandle(PlayableHandle handle)
{
    if (m_Handle.IsValid())
        Nakri::Raise(System::InvalidOperationException::New(
            "AnimatorControllerPlayable.AssignHandle: the playable already holds a valid handle; it cannot take "
            "another."));
    if (handle.IsValid() && !handle.IsPlayableOfType<AnimatorControllerPlayable>())
        Nakri::Raise(System::InvalidCastException::New(
            "AnimatorControllerPlayable: the handle is of another kind of playable; an AnimatorControllerPlayable "
            "needs one of its own kind."));
    m_Handle = handle;
}

void AnimatorControllerPlayable::CrossFadeInFixedTime(System::String* stateName, float transitionDuration,
                                                      int32_t layer, float fixedTime)
{
    CrossFadeInFixedTime(StringToHash(stateName), transitionDuration, layer, fixedTime);
}

void AnimatorControllerPlayable::CrossFade(System::String* stateName, float transitionDuration, int32_t layer,
                                           float normalizedTime)
{
    CrossFade(StringToHash(stateName), transitionDuration, layer, normalizedTime);
}

void AnimatorControllerPlayable::PlayInFixedTime(System::String* stateName, int32_t layer, float fixedTime)
{
    PlayInFixedTime(StringToHash(stateName), layer, fixedTime);
}

void AnimatorControllerPlayable::Play(System::String* stateName, int32_t layer, float normalizedTime)
{
    Play(StringToHash(stateName), layer, normalizedTime);
}

void AnimatorControllerPlayable::GetCurrentAnimatorClipInfo(int32_t layerIndex, ClipInfoList* clips)
{
    if (clips == nullptr)
        Nakri::RaiseArgumentNullException("clips");
    static constinit InternalCall<void(PlayableHandle*, int32_t, ScriptingBool, System::Object*)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetAnimatorClipInfoInternal");
    call(&m_Handle, layerIndex, true, clips);
}

void AnimatorControllerPlayable::GetNextAnimatorClipInfo(int32_t layerIndex, ClipInfoList* clips)
{
    if (clips == nullptr)
        Nakri::RaiseArgumentNullException("clips");
    static constinit InternalCall<void(PlayableHandle*, int32_t, ScriptingBool, System::Object*)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetAnimatorClipInfoInternal");
    call(&m_Handle, layerIndex, false, clips);
}

AnimatorControllerParameter* AnimatorControllerPlayable::GetParameter(int32_t index)
{
    static constinit InternalCall<Nakri::Array<AnimatorControllerParameter*>*(PlayableHandle*)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetParametersArrayInternal");
    Nakri::Array<AnimatorControllerParameter*>* parameters = call(&m_Handle);
    if (parameters == nullptr)
        Nakri::RaiseNullReferenceException();
    return (*parameters)[index];
}

float AnimatorControllerPlayable::GetFloat(System::String* name)
{
    static constinit InternalCall<float(PlayableHandle*, System::String*)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetFloatString");
    return call(&m_Handle, name);
}

float AnimatorControllerPlayable::GetFloat(int32_t id)
{
    static constinit InternalCall<float(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetFloatID");
    return call(&m_Handle, id);
}

void AnimatorControllerPlayable::SetFloat(System::String* name, float value)
{
    static constinit InternalCall<void(PlayableHandle*, System::String*, float)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_SetFloatString");
    call(&m_Handle, name, value);
}

void AnimatorControllerPlayable::SetFloat(int32_t id, float value)
{
    static constinit InternalCall<void(PlayableHandle*, int32_t, float)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_SetFloatID");
    call(&m_Handle, id, value);
}

bool AnimatorControllerPlayable::GetBool(System::String* name)
{
    static constinit InternalCall<ScriptingBool(PlayableHandle*, System::String*)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetBoolString");
    return call(&m_Handle, name).IsTrue();
}

bool AnimatorControllerPlayable::GetBool(int32_t id)
{
    static constinit InternalCall<ScriptingBool(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetBoolID");
    return call(&m_Handle, id).IsTrue();
}

void AnimatorControllerPlayable::SetBool(System::String* name, bool value)
{
    static constinit InternalCall<void(PlayableHandle*, System::String*, ScriptingBool)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_SetBoolString");
    call(&m_Handle, name, value);
}

void AnimatorControllerPlayable::SetBool(int32_t id, bool value)
{
    static constinit InternalCall<void(PlayableHandle*, int32_t, ScriptingBool)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_SetBoolID");
    call(&m_Handle, id, value);
}

int32_t AnimatorControllerPlayable::GetInteger(System::String* name)
{
    static constinit InternalCall<int32_t(PlayableHandle*, System::String*)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetIntegerString");
    return call(&m_Handle, name);
}

int32_t AnimatorControllerPlayable::GetInteger(int32_t id)
{
    static constinit InternalCall<int32_t(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetIntegerID");
    return call(&m_Handle, id);
}

void AnimatorControllerPlayable::SetInteger(System::String* name, int32_t value)
{
    static constinit InternalCall<void(PlayableHandle*, System::String*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_SetIntegerString");
    call(&m_Handle, name, value);
}

void AnimatorControllerPlayable::SetInteger(int32_t id, int32_t value)
{
    static constinit InternalCall<void(PlayableHandle*, int32_t, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_SetIntegerID");
    call(&m_Handle, id, value);
}

void AnimatorControllerPlayable::SetTrigger(System::String* name)
{
    static constinit InternalCall<void(PlayableHandle*, System::String*)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_SetTriggerString");
    call(&m_Handle, name);
}

void AnimatorControllerPlayable::SetTrigger(int32_t id)
{
    static constinit InternalCall<void(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_SetTriggerID");
    call(&m_Handle, id);
}

void AnimatorControllerPlayable::ResetTrigger(System::String* name)
{
    static constinit InternalCall<void(PlayableHandle*, System::String*)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_ResetTriggerString");
    call(&m_Handle, name);
}

void AnimatorControllerPlayable::ResetTrigger(int32_t id)
{
    static constinit InternalCall<void(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_ResetTriggerID");
    call(&m_Handle, id);
}

bool AnimatorControllerPlayable::IsParameterControlledByCurve(System::String* name)
{
    static constinit InternalCall<ScriptingBool(PlayableHandle*, System::String*)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_IsParameterControlledByCurveString");
    return call(&m_Handle, name).IsTrue();
}

bool AnimatorControllerPlayable::IsParameterControlledByCurve(int32_t id)
{
    static constinit InternalCall<ScriptingBool(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_IsParameterControlledByCurveID");
    return call(&m_Handle, id).IsTrue();
}

int32_t AnimatorControllerPlayable::GetLayerCount()
{
    static constinit InternalCall<int32_t(PlayableHandle*)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetLayerCountInternal");
    return call(&m_Handle);
}

System::String* AnimatorControllerPlayable::GetLayerName(int32_t layerIndex)
{
    static constinit InternalCall<System::String*(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetLayerNameInternal");
    return call(&m_Handle, layerIndex);
}

int32_t AnimatorControllerPlayable::GetLayerIndex(System::String* layerName)
{
    static constinit InternalCall<int32_t(PlayableHandle*, System::String*)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetLayerIndexInternal");
    return call(&m_Handle, layerName);
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layerIndex)
{
    static constinit InternalCall<float(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetLayerWeightInternal");
    return call(&m_Handle, layerIndex);
}

void AnimatorControllerPlayable::SetLayerWeight(int32_t layerIndex, float weight)
{
    static constinit InternalCall<void(PlayableHandle*, int32_t, float)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_SetLayerWeightInternal");
    call(&m_Handle, layerIndex, weight);
}

AnimatorStateInfo AnimatorControllerPlayable::GetCurrentAnimatorStateInfo(int32_t layerIndex)
{
    static constinit InternalCall<AnimatorStateInfo(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetCurrentAnimatorStateInfoInternal");
    return call(&m_Handle, layerIndex);
}

AnimatorStateInfo AnimatorControllerPlayable::GetNextAnimatorStateInfo(int32_t layerIndex)
{
    static constinit InternalCall<AnimatorStateInfo(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetNextAnimatorStateInfoInternal");
    return call(&m_Handle, layerIndex);
}

AnimatorTransitionInfo AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layerIndex)
{
    static constinit InternalCall<AnimatorTransitionInfo(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetAnimatorTransitionInfoInternal");
    return call(&m_Handle, layerIndex);
}

Nakri::Array<AnimatorClipInfo>* AnimatorControllerPlayable::GetCurrentAnimatorClipInfo(int32_t layerIndex)
{
    static constinit InternalCall<Nakri::Array<AnimatorClipInfo>*(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetCurrentAnimatorClipInfoInternal");
    return call(&m_Handle, layerIndex);
}

Nakri::Array<AnimatorClipInfo>* AnimatorControllerPlayable::GetNextAnimatorClipInfo(int32_t layerIndex)
{
    static constinit InternalCall<Nakri::Array<AnimatorClipInfo>*(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetNextAnimatorClipInfoInternal");
    return call(&m_Handle, layerIndex);
}

int32_t AnimatorControllerPlayable::GetCurrentAnimatorClipInfoCount(int32_t layerIndex)
{
    static constinit InternalCall<int32_t(PlayableHandle*, int32_t, ScriptingBool)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetAnimatorClipInfoCountInternal");
    return call(&m_Handle, layerIndex, true);
}

int32_t AnimatorControllerPlayable::GetNextAnimatorClipInfoCount(int32_t layerIndex)
{
    static constinit InternalCall<int32_t(PlayableHandle*, int32_t, ScriptingBool)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetAnimatorClipInfoCountInternal");
    return call(&m_Handle, layerIndex, false);
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layerIndex)
{
    static constinit InternalCall<ScriptingBool(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_IsInTransitionInternal");
    return call(&m_Handle, layerIndex).IsTrue();
}

bool AnimatorControllerPlayable::HasState(int32_t layerIndex, int32_t stateID)
{
    static constinit InternalCall<ScriptingBool(PlayableHandle*, int32_t, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_HasStateInternal");
    return call(&m_Handle, layerIndex, stateID).IsTrue();
}

System::String* AnimatorControllerPlayable::ResolveHash(int32_t hash)
{
    static constinit InternalCall<System::String*(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_ResolveHashInternal");
    return call(&m_Handle, hash);
}

int32_t AnimatorControllerPlayable::get_parameterCount()
{
    static constinit InternalCall<int32_t(PlayableHandle*)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetParameterCountInternal");
    return call(&m_Handle);
}

void AnimatorControllerPlayable::CrossFadeInFixedTime(int32_t stateNameHash, float transitionDuration, int32_t layer,
                                                      float fixedTime)
{
    static constinit InternalCall<void(PlayableHandle*, int32_t, float, int32_t, float)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_CrossFadeInFixedTimeInternal");
    call(&m_Handle, stateNameHash, transitionDuration, layer, fixedTime);
}

void AnimatorControllerPlayable::CrossFade(int32_t stateNameHash, float transitionDuration, int32_t layer,
                                           float normalizedTime)
{
    static constinit InternalCall<void(PlayableHandle*, int32_t, float, int32_t, float)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_CrossFadeInternal");
    call(&m_Handle, stateNameHash, transitionDuration, layer, normalizedTime);
}

void AnimatorControllerPlayable::PlayInFixedTime(int32_t stateNameHash, int32_t layer, float fixedTime)
{
    static constinit InternalCall<void(PlayableHandle*, int32_t, int32_t, float)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_PlayInFixedTimeInternal");
    call(&m_Handle, stateNameHash, layer, fixedTime);
}

void AnimatorControllerPlayable::Play(int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    static constinit InternalCall<void(PlayableHandle*, int32_t, int32_t, float)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_PlayInternal");
    call(&m_Handle, stateNameHash, layer, normalizedTime);
}

int32_t AnimatorControllerPlayable::StringToHash(System::String* name)
{
    static constinit InternalCall<int32_t(System::String*)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::StringToHash");
    return call(name);
}

RuntimeAnimatorController* AnimatorControllerPlayable::GetAnimatorControllerInternal(PlayableHandle* handle)
{
    static constinit InternalCall<RuntimeAnimatorController*(PlayableHandle*)> call(
        "CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetAnimatorControllerInternal");
    return call(handle);
}

void AnimatorControllerPlayable::Register(Nakri::ImageBuilder& image)
{
    // The list the clip queries fill: the backing array second, then its
    // size and version, as the class library's lists.
    static constexpr int32_t kDefaultCapacity = ClipInfoList::kDefaultCapacity;
    image.Class<ClipInfoList>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class,
                           {Nakri::ClassOf<AnimatorClipInfo>::Get()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, Nakri::kFieldPrivate)
        .Field("_items", &ClipInfoList::_items, Nakri::kFieldPrivate)
        .Field("_size", &ClipInfoList::_size, Nakri::kFieldPrivate)
        .Field("_version", &ClipInfoList::_version, Nakri::kFieldPrivate)
        .Method<&ClipInfoList::Count>("get_Count")
        .Method<&ClipInfoList::Clear>("Clear");
    using Self = AnimatorControllerPlayable;
    using ByName = System::String*;
    image.Class<AnimatorControllerPlayable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &Self::m_Handle, Nakri::kFieldPrivate)
        .Method<&Self::get_Null>("get_Null")
        .Method<&Self::Create>("Create")
        .Method<&Self::GetHandle>("GetHandle")
        .Method<&Self::AssignHandle>("AssignHandle", Nakri::kMethodPrivate)
        .Method<&Self::op_Implicit>("op_Implicit")
        .Method<&Self::op_Explicit>("op_Explicit")
        .Method<&Self::Equals>("Equals")
        .Method<static_cast<float (Self::*)(ByName)>(&Self::GetFloat)>("GetFloat")
        .Method<static_cast<float (Self::*)(int32_t)>(&Self::GetFloat)>("GetFloat")
        .Method<static_cast<void (Self::*)(ByName, float)>(&Self::SetFloat)>("SetFloat")
        .Method<static_cast<void (Self::*)(int32_t, float)>(&Self::SetFloat)>("SetFloat")
        .Method<static_cast<bool (Self::*)(ByName)>(&Self::GetBool)>("GetBool")
        .Method<static_cast<bool (Self::*)(int32_t)>(&Self::GetBool)>("GetBool")
        .Method<static_cast<void (Self::*)(ByName, bool)>(&Self::SetBool)>("SetBool")
        .Method<static_cast<void (Self::*)(int32_t, bool)>(&Self::SetBool)>("SetBool")
        .Method<static_cast<int32_t (Self::*)(ByName)>(&Self::GetInteger)>("GetInteger")
        .Method<static_cast<int32_t (Self::*)(int32_t)>(&Self::GetInteger)>("GetInteger")
        .Method<static_cast<void (Self::*)(ByName, int32_t)>(&Self::SetInteger)>("SetInteger")
        .Method<static_cast<void (Self::*)(int32_t, int32_t)>(&Self::SetInteger)>("SetInteger")
        .Method<static_cast<void (Self::*)(ByName)>(&Self::SetTrigger)>("SetTrigger")
        .Method<static_cast<void (Self::*)(int32_t)>(&Self::SetTrigger)>("SetTrigger")
        .Method<static_cast<void (Self::*)(ByName)>(&Self::ResetTrigger)>("ResetTrigger")
        .Method<static_cast<void (Self::*)(int32_t)>(&Self::ResetTrigger)>("ResetTrigger")
        .Method<static_cast<bool (Self::*)(ByName)>(&Self::IsParameterControlledByCurve)>(
            "IsParameterControlledByCurve")
        .Method<static_cast<bool (Self::*)(int32_t)>(&Self::IsParameterControlledByCurve)>(
            "IsParameterControlledByCurve")
        .Method<&Self::GetLayerCount>("GetLayerCount")
        .Method<&Self::GetLayerName>("GetLayerName")
        .Method<&Self::GetLayerIndex>("GetLayerIndex")
        .Method<&Self::GetLayerWeight>("GetLayerWeight")
        .Method<&Self::SetLayerWeight>("SetLayerWeight")
        .Method<&Self::GetCurrentAnimatorStateInfo>("GetCurrentAnimatorStateInfo")
        .Method<&Self::GetNextAnimatorStateInfo>("GetNextAnimatorStateInfo")
        .Method<&Self::GetAnimatorTransitionInfo>("GetAnimatorTransitionInfo")
        .Method<static_cast<Nakri::Array<AnimatorClipInfo>* (Self::*)(int32_t)>(&Self::GetCurrentAnimatorClipInfo)>(
            "GetCurrentAnimatorClipInfo")
        .Method<static_cast<Nakri::Array<AnimatorClipInfo>* (Self::*)(int32_t)>(&Self::GetNextAnimatorClipInfo)>(
            "GetNextAnimatorClipInfo")
        .Method<&Self::GetCurrentAnimatorClipInfoCount>("GetCurrentAnimatorClipInfoCount")
        .Method<&Self::GetNextAnimatorClipInfoCount>("GetNextAnimatorClipInfoCount")
        .Method<&Self::IsInTransition>("IsInTransition")
        .Method<&Self::HasState>("HasState")
        .Method<&Self::ResolveHash>("ResolveHash")
        .Method<&Self::get_parameterCount>("get_parameterCount")
        .Method<&Self::GetParameter>("GetParameter")
        .Method<static_cast<void (Self::*)(int32_t, float, int32_t, float)>(&Self::CrossFadeInFixedTime)>(
            "CrossFadeInFixedTime")
        .Method<static_cast<void (Self::*)(ByName, float, int32_t, float)>(&Self::CrossFade)>("CrossFade")
        .Method<static_cast<void (Self::*)(int32_t, float, int32_t, float)>(&Self::CrossFade)>("CrossFade")
        .Method<static_cast<void (Self::*)(int32_t, int32_t, float)>(&Self::PlayInFixedTime)>("PlayInFixedTime")
        .Method<static_cast<void (Self::*)(ByName, int32_t, float)>(&Self::Play)>("Play")
        .Method<static_cast<void (Self::*)(int32_t, int32_t, float)>(&Self::Play)>("Play")
        .Method<&Self::StringToHash>("StringToHash")
        .Method<&Self::GetAnimatorControllerInternal>("GetAnimatorControllerInternal", Nakri::kMethodPrivate);
}
} // namespace Animations
} // namespace CorvaEngine
