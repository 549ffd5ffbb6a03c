/*
 * Lets managed code drive an animator controller that runs as a playable: parameters, layers,
 * states and clip queries each forward m_Handle to one native call. Parameter methods have
 * separate native entry points for names and for ids, while the state methods turn a name into a
 * hash with StringToHash and continue in their integer overload. Clip queries either return an
 * array or fill a list given by the caller. The registration at the end also describes that list
 * type, along with the transition record and the parameter class higher up.
 */
#include "Managed/CorvaEngine/Playables/AnimatorControllerPlayable.h"

#include "Managed/CorvaEngine/AnimationEvent.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstddef>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Animations::AnimatorControllerPlayable>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Animations::AnimatorControllerPlayable>(
        "CorvaEngine.Animations", "AnimatorControllerPlayable", Nakri::kClassReferenceFree)};

// Defined here because the transition record reaches managed code through
// GetAnimatorTransitionInfo below.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::AnimatorTransitionInfo>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::AnimatorTransitionInfo>("CorvaEngine", "AnimatorTransitionInfo",
                                                                  Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
// A class and not a value type, so its descriptor is a static member made by DescribeClass, and
// the reference-free flag is not given.
constinit Nakri::ClassInfo AnimatorControllerParameter::s_Class{
    Nakri::DescribeClass<AnimatorControllerParameter>("CorvaEngine", "AnimatorControllerParameter")};

// The size test stops the build when a field is added or widened, but it cannot see two fields of
// one size change places; their order has to be kept by hand.
static_assert(sizeof(AnimatorTransitionInfo) == 24, "the transition record is copied whole from the native one");

// Describes the fields alone and no methods.
void AnimatorTransitionInfo::Register(Nakri::ImageBuilder& image)
{
    image.Class<AnimatorTransitionInfo>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("fullPathHash", &AnimatorTransitionInfo::fullPathHash, Nakri::kFieldPrivate)
        .Field("customNameHash", &AnimatorTransitionInfo::customNameHash, Nakri::kFieldPrivate)
        .Field("transitionNameHash", &AnimatorTransitionInfo::transitionNameHash, Nakri::kFieldPrivate)
        .Field("normalizedTime", &AnimatorTransitionInfo::normalizedTime, Nakri::kFieldPrivate)
        .Field("fromAnyState", &AnimatorTransitionInfo::fromAnyState, Nakri::kFieldPrivate)
        .Field("transitionType", &AnimatorTransitionInfo::transitionType, Nakri::kFieldPrivate);
}

// Managed code reads a parameter through the getters, as all the fields are private and no setter
// is registered. The three defaults are separate fields, one for each of float, int and bool.
void AnimatorControllerParameter::Register(Nakri::ImageBuilder& image)
{
    image.Class<AnimatorControllerParameter>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("m_Name", &AnimatorControllerParameter::m_Name, Nakri::kFieldPrivate)
        .Field("m_Type", &AnimatorControllerParameter::m_Type, Nakri::kFieldPrivate)
        .Field("m_DefaultFloat", &AnimatorControllerParameter::m_DefaultFloat, Nakri::kFieldPrivate)
        .Field("m_DefaultInt", &AnimatorControllerParameter::m_DefaultInt, Nakri::kFieldPrivate)
        .Field("m_DefaultBool", &AnimatorControllerParameter::m_DefaultBool, Nakri::kFieldPrivate)
        .Method<&AnimatorControllerParameter::get_name>("get_name")
        .Method<&AnimatorControllerParameter::get_type>("get_type")
        .Method<&AnimatorControllerParameter::get_defaultFloat>("get_defaultFloat")
        .Method<&AnimatorControllerParameter::get_defaultInt>("get_defaultInt")
        .Method<&AnimatorControllerParameter::get_defaultBool>("get_defaultBool");
}

namespace Animations
{

namespace
{
using Handle = Playables::PlayableHandle;

// Declares a function-local static named call, so it can stand once in a scope. Adjacent literals
// join into the full name, so "INTERNAL_CALL_GetFloatID" gets the class prefix put before it. A
// signature such as float(Handle*, int32_t) is one macro argument because its comma lies inside
// parentheses. The namespace does not limit a macro; the #undef further down does.
#define CORVA_CONTROLLER_CALL(signature, name)                                                                         \
    static constinit InternalCall<signature> call("CorvaEngine.Animations.AnimatorControllerPlayable::" name)
} // namespace

// The call gets the name and no handle, so the hash does not depend on which controller is asked.
// The name overloads of Play and CrossFade build on it.
int32_t AnimatorControllerPlayable::StringToHash(System::String* name)
{
    CORVA_CONTROLLER_CALL(int32_t(System::String*), "StringToHash");
    return call(name);
}

// The name goes to the engine as it is and is not hashed on this side, unlike the state names
// further down.
float AnimatorControllerPlayable::GetFloat(System::String* name)
{
    CORVA_CONTROLLER_CALL(float(Handle*, System::String*), "INTERNAL_CALL_GetFloatString");
    return call(&m_Handle, name);
}
// A separate native function serves the id. A literal 0 selects this overload, since int is an
// exact match; nullptr selects the one that takes a name.
float AnimatorControllerPlayable::GetFloat(int32_t id)
{
    CORVA_CONTROLLER_CALL(float(Handle*, int32_t), "INTERNAL_CALL_GetFloatID");
    return call(&m_Handle, id);
}
void AnimatorControllerPlayable::SetFloat(System::String* name, float value)
{
    CORVA_CONTROLLER_CALL(void(Handle*, System::String*, float), "INTERNAL_CALL_SetFloatString");
    call(&m_Handle, name, value);
}
// The id and the value convert into each other silently if swapped, so the order of the arguments
// needs care.
void AnimatorControllerPlayable::SetFloat(int32_t id, float value)
{
    CORVA_CONTROLLER_CALL(void(Handle*, int32_t, float), "INTERNAL_CALL_SetFloatID");
    call(&m_Handle, id, value);
}
// The native side answers with a ScriptingBool, which has to be named in the signature and
// unpacked with IsTrue.
bool AnimatorControllerPlayable::GetBool(System::String* name)
{
    CORVA_CONTROLLER_CALL(ScriptingBool(Handle*, System::String*), "INTERNAL_CALL_GetBoolString");
    return call(&m_Handle, name).IsTrue();
}
bool AnimatorControllerPlayable::GetBool(int32_t id)
{
    CORVA_CONTROLLER_CALL(ScriptingBool(Handle*, int32_t), "INTERNAL_CALL_GetBoolID");
    return call(&m_Handle, id).IsTrue();
}
// The bool is wrapped explicitly, so what is passed is of the type the signature names.
void AnimatorControllerPlayable::SetBool(System::String* name, bool value)
{
    CORVA_CONTROLLER_CALL(void(Handle*, System::String*, ScriptingBool), "INTERNAL_CALL_SetBoolString");
    call(&m_Handle, name, ScriptingBool(value));
}
void AnimatorControllerPlayable::SetBool(int32_t id, bool value)
{
    CORVA_CONTROLLER_CALL(void(Handle*, int32_t, ScriptingBool), "INTERNAL_CALL_SetBoolID");
    call(&m_Handle, id, ScriptingBool(value));
}
int32_t AnimatorControllerPlayable::GetInteger(System::String* name)
{
    CORVA_CONTROLLER_CALL(int32_t(Handle*, System::String*), "INTERNAL_CALL_GetIntegerString");
    return call(&m_Handle, name);
}
int32_t AnimatorControllerPlayable::GetInteger(int32_t id)
{
    CORVA_CONTROLLER_CALL(int32_t(Handle*, int32_t), "INTERNAL_CALL_GetIntegerID");
    return call(&m_Handle, id);
}
void AnimatorControllerPlayable::SetInteger(System::String* name, int32_t value)
{
    CORVA_CONTROLLER_CALL(void(Handle*, System::String*, int32_t), "INTERNAL_CALL_SetIntegerString");
    call(&m_Handle, name, value);
}
void AnimatorControllerPlayable::SetInteger(int32_t id, int32_t value)
{
    CORVA_CONTROLLER_CALL(void(Handle*, int32_t, int32_t), "INTERNAL_CALL_SetIntegerID");
    call(&m_Handle, id, value);
}
// A trigger is set without a value; ResetTrigger is the call that takes it back.
void AnimatorControllerPlayable::SetTrigger(System::String* name)
{
    CORVA_CONTROLLER_CALL(void(Handle*, System::String*), "INTERNAL_CALL_SetTriggerString");
    call(&m_Handle, name);
}
void AnimatorControllerPlayable::SetTrigger(int32_t id)
{
    CORVA_CONTROLLER_CALL(void(Handle*, int32_t), "INTERNAL_CALL_SetTriggerID");
    call(&m_Handle, id);
}
void AnimatorControllerPlayable::ResetTrigger(System::String* name)
{
    CORVA_CONTROLLER_CALL(void(Handle*, System::String*), "INTERNAL_CALL_ResetTriggerString");
    call(&m_Handle, name);
}
void AnimatorControllerPlayable::ResetTrigger(int32_t id)
{
    CORVA_CONTROLLER_CALL(void(Handle*, int32_t), "INTERNAL_CALL_ResetTriggerID");
    call(&m_Handle, id);
}
// Only asks about the parameter; it changes nothing on this side.
bool AnimatorControllerPlayable::IsParameterControlledByCurve(System::String* name)
{
    CORVA_CONTROLLER_CALL(ScriptingBool(Handle*, System::String*), "INTERNAL_CALL_IsParameterControlledByCurveString");
    return call(&m_Handle, name).IsTrue();
}
bool AnimatorControllerPlayable::IsParameterControlledByCurve(int32_t id)
{
    CORVA_CONTROLLER_CALL(ScriptingBool(Handle*, int32_t), "INTERNAL_CALL_IsParameterControlledByCurveID");
    return call(&m_Handle, id).IsTrue();
}

// The count is asked from the engine on each call and is not kept here.
int32_t AnimatorControllerPlayable::GetLayerCount()
{
    CORVA_CONTROLLER_CALL(int32_t(Handle*), "INTERNAL_CALL_GetLayerCountInternal");
    return call(&m_Handle);
}
System::String* AnimatorControllerPlayable::GetLayerName(int32_t layer)
{
    CORVA_CONTROLLER_CALL(System::String * (Handle*, int32_t), "INTERNAL_CALL_GetLayerNameInternal");
    return call(&m_Handle, layer);
}
// The engine's number is returned unchanged, so what it gives for an unknown name reaches the
// caller as it is.
int32_t AnimatorControllerPlayable::GetLayerIndex(System::String* name)
{
    CORVA_CONTROLLER_CALL(int32_t(Handle*, System::String*), "INTERNAL_CALL_GetLayerIndexInternal");
    return call(&m_Handle, name);
}
float AnimatorControllerPlayable::GetLayerWeight(int32_t layer)
{
    CORVA_CONTROLLER_CALL(float(Handle*, int32_t), "INTERNAL_CALL_GetLayerWeightInternal");
    return call(&m_Handle, layer);
}
// The layer and the weight are passed on as given; no clamping is done on this side.
void AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    CORVA_CONTROLLER_CALL(void(Handle*, int32_t, float), "INTERNAL_CALL_SetLayerWeightInternal");
    call(&m_Handle, layer, weight);
}
// The record is returned whole, by value, so AnimatorStateInfo must have the layout of the native
// record. The result is a snapshot and does not follow the controller afterwards.
AnimatorStateInfo AnimatorControllerPlayable::GetCurrentAnimatorStateInfo(int32_t layer)
{
    CORVA_CONTROLLER_CALL(AnimatorStateInfo(Handle*, int32_t), "INTERNAL_CALL_GetCurrentAnimatorStateInfoInternal");
    return call(&m_Handle, layer);
}
AnimatorStateInfo AnimatorControllerPlayable::GetNextAnimatorStateInfo(int32_t layer)
{
    CORVA_CONTROLLER_CALL(AnimatorStateInfo(Handle*, int32_t), "INTERNAL_CALL_GetNextAnimatorStateInfoInternal");
    return call(&m_Handle, layer);
}
// The record comes back by value, which is what the size test on AnimatorTransitionInfo near the
// top protects.
AnimatorTransitionInfo AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layer)
{
    CORVA_CONTROLLER_CALL(AnimatorTransitionInfo(Handle*, int32_t), "INTERNAL_CALL_GetAnimatorTransitionInfoInternal");
    return call(&m_Handle, layer);
}
// Hands on the array the engine returns. The overload with a list lets the caller bring the
// storage instead, which suits a query repeated each frame.
System::Array* AnimatorControllerPlayable::GetCurrentAnimatorClipInfo(int32_t layer)
{
    CORVA_CONTROLLER_CALL(System::Array * (Handle*, int32_t), "INTERNAL_CALL_GetCurrentAnimatorClipInfoInternal");
    return call(&m_Handle, layer);
}
System::Array* AnimatorControllerPlayable::GetNextAnimatorClipInfo(int32_t layer)
{
    CORVA_CONTROLLER_CALL(System::Array * (Handle*, int32_t), "INTERNAL_CALL_GetNextAnimatorClipInfoInternal");
    return call(&m_Handle, layer);
}
namespace
{
// Shared by the current and next list queries, which differ in one flag. The list is typed as a
// plain Object here; callers pass the List<AnimatorClipInfo> that Register describes.
void FillClipInfoList(Handle* handle, int32_t layer, bool current, System::Object* clips)
{
    // Tested before the call, so a null list raises an exception with the parameter's name and the
    // engine is not entered.
    if (clips == nullptr)
        Nakri::RaiseArgumentNullException("clips");
    CORVA_CONTROLLER_CALL(void(Handle*, int32_t, ScriptingBool, System::Object*),
                          "INTERNAL_CALL_GetAnimatorClipInfoInternal");
    call(handle, layer, ScriptingBool(current), clips);
}
} // namespace
// The true selects the clips of the current state; the next-state version passes false.
void AnimatorControllerPlayable::GetCurrentAnimatorClipInfo(int32_t layer, System::Object* clips)
{
    FillClipInfoList(&m_Handle, layer, true, clips);
}
void AnimatorControllerPlayable::GetNextAnimatorClipInfo(int32_t layer, System::Object* clips)
{
    FillClipInfoList(&m_Handle, layer, false, clips);
}
// One native function counts for both states, and the flag picks which. This method and the next
// each hold their own binding to the same name.
int32_t AnimatorControllerPlayable::GetCurrentAnimatorClipInfoCount(int32_t layer)
{
    CORVA_CONTROLLER_CALL(int32_t(Handle*, int32_t, ScriptingBool), "INTERNAL_CALL_GetAnimatorClipInfoCountInternal");
    return call(&m_Handle, layer, ScriptingBool(true));
}
int32_t AnimatorControllerPlayable::GetNextAnimatorClipInfoCount(int32_t layer)
{
    CORVA_CONTROLLER_CALL(int32_t(Handle*, int32_t, ScriptingBool), "INTERNAL_CALL_GetAnimatorClipInfoCountInternal");
    return call(&m_Handle, layer, ScriptingBool(false));
}
bool AnimatorControllerPlayable::IsInTransition(int32_t layer)
{
    CORVA_CONTROLLER_CALL(ScriptingBool(Handle*, int32_t), "INTERNAL_CALL_IsInTransitionInternal");
    return call(&m_Handle, layer).IsTrue();
}
// stateID is passed as an integer with no name overload, so a caller who has a name goes through
// StringToHash first.
bool AnimatorControllerPlayable::HasState(int32_t layer, int32_t stateID)
{
    CORVA_CONTROLLER_CALL(ScriptingBool(Handle*, int32_t, int32_t), "INTERNAL_CALL_HasStateInternal");
    return call(&m_Handle, layer, stateID).IsTrue();
}
int32_t AnimatorControllerPlayable::get_parameterCount()
{
    CORVA_CONTROLLER_CALL(int32_t(Handle*), "INTERNAL_CALL_GetParameterCountInternal");
    return call(&m_Handle);
}
// Fetches the whole parameter array and picks one element, so a loop over all parameters fetches
// it once per index.
AnimatorControllerParameter* AnimatorControllerPlayable::GetParameter(int32_t index)
{
    CORVA_CONTROLLER_CALL(System::Array * (Handle*), "INTERNAL_CALL_GetParametersArrayInternal");
    System::Array* parameters = call(&m_Handle);
    // Both ends are tested before memory is read: with 3 parameters, indexes 0 to 2 pass while -1
    // and 3 raise.
    if (index < 0 || index >= System::Array::LengthOf(parameters))
        Nakri::RaiseIndexOutOfRangeException();
    // The elements are references, so the step is the size of a pointer: index 2 lies 16 bytes in
    // when pointers have 8 bytes. The index is widened before multiplying, because 268435456 times
    // 8 would already overflow 32 bits.
    return *reinterpret_cast<AnimatorControllerParameter**>(parameters->GetElements() +
                                                            std::ptrdiff_t(index) * std::ptrdiff_t(sizeof(void*)));
}

// Hashes the name and continues in the integer overload, so both forms reach the same native call
// with the same layer and time.
void AnimatorControllerPlayable::Play(System::String* stateName, int32_t layer, float normalizedTime)
{
    Play(StringToHash(stateName), layer, normalizedTime);
}
void AnimatorControllerPlayable::Play(int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    CORVA_CONTROLLER_CALL(void(Handle*, int32_t, int32_t, float), "INTERNAL_CALL_PlayInternal");
    call(&m_Handle, stateNameHash, layer, normalizedTime);
}
void AnimatorControllerPlayable::PlayInFixedTime(System::String* stateName, int32_t layer, float fixedTime)
{
    PlayInFixedTime(StringToHash(stateName), layer, fixedTime);
}
// Has the same native signature as Play, so the call name alone decides whether the last number is
// taken as a fixed or a normalized time.
void AnimatorControllerPlayable::PlayInFixedTime(int32_t stateNameHash, int32_t layer, float fixedTime)
{
    CORVA_CONTROLLER_CALL(void(Handle*, int32_t, int32_t, float), "INTERNAL_CALL_PlayInFixedTimeInternal");
    call(&m_Handle, stateNameHash, layer, fixedTime);
}
// The duration comes before the layer here, while Play has the layer second. An int and a float
// convert silently, so swapped arguments would still compile.
void AnimatorControllerPlayable::CrossFade(System::String* stateName, float transitionDuration, int32_t layer,
                                           float normalizedTime)
{
    CrossFade(StringToHash(stateName), transitionDuration, layer, normalizedTime);
}
void AnimatorControllerPlayable::CrossFade(int32_t stateNameHash, float transitionDuration, int32_t layer,
                                           float normalizedTime)
{
    CORVA_CONTROLLER_CALL(void(Handle*, int32_t, float, int32_t, float), "INTERNAL_CALL_CrossFadeInternal");
    call(&m_Handle, stateNameHash, transitionDuration, layer, normalizedTime);
}
void AnimatorControllerPlayable::CrossFadeInFixedTime(System::String* stateName, float transitionDuration,
                                                      int32_t layer, float fixedTime)
{
    CrossFadeInFixedTime(StringToHash(stateName), transitionDuration, layer, fixedTime);
}
// Mirrors CrossFade argument for argument; the difference lies in the native function that is
// named.
void AnimatorControllerPlayable::CrossFadeInFixedTime(int32_t stateNameHash, float transitionDuration, int32_t layer,
                                                      float fixedTime)
{
    CORVA_CONTROLLER_CALL(void(Handle*, int32_t, float, int32_t, float), "INTERNAL_CALL_CrossFadeInFixedTimeInternal");
    call(&m_Handle, stateNameHash, transitionDuration, layer, fixedTime);
}
#undef CORVA_CONTROLLER_CALL

// Registers two types: the list of clip infos first, then the playable whose queries fill it.
void AnimatorControllerPlayable::Register(Nakri::ImageBuilder& image)
{
    // The list the clip queries fill: the backing array second, then its
    // size and version, as the class library's lists.
    using ClipInfoList = System::Collections::Generic::List<AnimatorClipInfo>;
    // Static because its address is handed to StaticField, and a plain local would be gone once
    // this function returns.
    static constexpr int32_t kDefaultCapacity = ClipInfoList::kDefaultCapacity;
    // Ties this list to the generic list definition with AnimatorClipInfo as its argument, so it
    // is described as an instance of the generic List and not as an unrelated class. The field
    // names are those the class library's lists use.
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
    using String = System::String;
    // Overloaded methods need the static_cast, since a name such as &Self::GetFloat alone does not
    // say which function is meant. Both overloads are entered under one managed name and are told
    // apart by their parameters. A change to a C++ signature has to be repeated in its cast, or
    // the build fails.
    image.Class<AnimatorControllerPlayable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &Self::m_Handle, Nakri::kFieldPrivate)
        .Method<&Self::StringToHash>("StringToHash")
        .Method<static_cast<float (Self::*)(String*)>(&Self::GetFloat)>("GetFloat")
        .Method<static_cast<float (Self::*)(int32_t)>(&Self::GetFloat)>("GetFloat")
        .Method<static_cast<void (Self::*)(String*, float)>(&Self::SetFloat)>("SetFloat")
        .Method<static_cast<void (Self::*)(int32_t, float)>(&Self::SetFloat)>("SetFloat")
        .Method<static_cast<bool (Self::*)(String*)>(&Self::GetBool)>("GetBool")
        .Method<static_cast<bool (Self::*)(int32_t)>(&Self::GetBool)>("GetBool")
        .Method<static_cast<void (Self::*)(String*, bool)>(&Self::SetBool)>("SetBool")
        .Method<static_cast<void (Self::*)(int32_t, bool)>(&Self::SetBool)>("SetBool")
        .Method<static_cast<int32_t (Self::*)(String*)>(&Self::GetInteger)>("GetInteger")
        .Method<static_cast<int32_t (Self::*)(int32_t)>(&Self::GetInteger)>("GetInteger")
        .Method<static_cast<void (Self::*)(String*, int32_t)>(&Self::SetInteger)>("SetInteger")
        .Method<static_cast<void (Self::*)(int32_t, int32_t)>(&Self::SetInteger)>("SetInteger")
        .Method<static_cast<void (Self::*)(String*)>(&Self::SetTrigger)>("SetTrigger")
        .Method<static_cast<void (Self::*)(int32_t)>(&Self::SetTrigger)>("SetTrigger")
        .Method<static_cast<void (Self::*)(String*)>(&Self::ResetTrigger)>("ResetTrigger")
        .Method<static_cast<void (Self::*)(int32_t)>(&Self::ResetTrigger)>("ResetTrigger")
        .Method<&Self::GetLayerCount>("GetLayerCount")
        .Method<&Self::GetLayerName>("GetLayerName")
        .Method<&Self::GetLayerIndex>("GetLayerIndex")
        .Method<&Self::GetLayerWeight>("GetLayerWeight")
        .Method<&Self::SetLayerWeight>("SetLayerWeight")
        .Method<&Self::GetCurrentAnimatorStateInfo>("GetCurrentAnimatorStateInfo")
        .Method<&Self::GetNextAnimatorStateInfo>("GetNextAnimatorStateInfo")
        .Method<&Self::GetAnimatorTransitionInfo>("GetAnimatorTransitionInfo")
        .Method<&Self::IsInTransition>("IsInTransition")
        .Method<&Self::HasState>("HasState")
        .Method<&Self::get_parameterCount>("get_parameterCount")
        .Method<&Self::GetParameter>("GetParameter")
        .Method<static_cast<void (Self::*)(String*, int32_t, float)>(&Self::Play)>("Play")
        .Method<static_cast<void (Self::*)(int32_t, int32_t, float)>(&Self::Play)>("Play")
        .Method<static_cast<void (Self::*)(String*, float, int32_t, float)>(&Self::CrossFade)>("CrossFade")
        .Method<static_cast<void (Self::*)(int32_t, float, int32_t, float)>(&Self::CrossFade)>("CrossFade");
}
} // namespace Animations
} // namespace CorvaEngine
