/*
 * Makes animation nodes and outputs in a native graph and forwards their settings to the engine
 * through internal calls bound by name. A Create asks the engine for a handle, sizes the inputs
 * where the kind takes a count, and hands the result to the constructor, which tests its kind.
 * When the engine makes nothing, the value carries the null handle and no exception is raised for
 * it here. The values hold no state but the handle, so copies of one value act on the same native
 * node. The Register functions describe the types to the managed image.
 */
#include "Managed/CorvaEngine/Playables/AnimationPlayables.h"

#include "Managed/CorvaEngine/Animation.h"
#include "Managed/CorvaEngine/Animator.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <string>

// constinit forces the descriptor to be built at compile time, so it is ready before any dynamic
// initializer runs. The reference-free flag fits because the value holds just a native address and
// an integer; a field that refers to a managed object would make it false.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Animations::AnimationClipPlayable>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Animations::AnimationClipPlayable>(
        "CorvaEngine.Animations", "AnimationClipPlayable", Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Animations::AnimationLayerMixerPlayable>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Animations::AnimationLayerMixerPlayable>(
        "CorvaEngine.Animations", "AnimationLayerMixerPlayable", Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Animations::AnimationMixerPlayable>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Animations::AnimationMixerPlayable>(
        "CorvaEngine.Animations", "AnimationMixerPlayable", Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Animations::AnimationOffsetPlayable>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Animations::AnimationOffsetPlayable>(
        "CorvaEngine.Animations", "AnimationOffsetPlayable", Nakri::kClassReferenceFree)};
// The output holds a PlayableOutputHandle instead, but that too is an address and a version, so
// the same flag applies.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Animations::AnimationPlayableOutput>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Animations::AnimationPlayableOutput>(
        "CorvaEngine.Animations", "AnimationPlayableOutput", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
namespace Animations
{
namespace
{
// The constructors' type test: a valid handle must name a node of T.
template <class T> PlayableHandle CheckedAnimationHandle(PlayableHandle handle, const char* typeName)
{
    // Validity is tested first because an invalid handle names no node whose type could be asked
    // for; the && then skips the type test. The null handle {nullptr, 10} therefore passes through
    // unchanged, while a valid mixer handle given to the clip playable raises.
    if (handle.IsValid() && !handle.IsPlayableOfType<T>())
    {
        // The text is put together on the failing path alone, so an accepted handle costs no
        // string.
        const std::string message = std::string(typeName) + ": the handle is of another kind of playable; an " +
                                    typeName + " needs one of its own kind.";
        Nakri::Raise(System::InvalidCastException::New(message.c_str()));
    }
    // Returning the handle lets the constructors run the test inside their member initializer, so
    // m_Handle never receives a handle that was refused.
    return handle;
}
} // namespace

// The clip playable.

AnimationClipPlayable::AnimationClipPlayable(PlayableHandle handle)
    : m_Handle(CheckedAnimationHandle<AnimationClipPlayable>(handle, "AnimationClipPlayable"))
{
}

// The constructor's type test runs on the engine's new handle as well. A failed creation arrives
// as the null handle, which the constructor keeps, so a caller learns of it by testing the
// handle's validity.
AnimationClipPlayable AnimationClipPlayable::Create(PlayableGraph graph, AnimationClip* clip)
{
    return AnimationClipPlayable(CreateHandle(graph, clip));
}

// graph is a copy, so the call gets the address of a local, and anything written through it stays
// in this function.
PlayableHandle AnimationClipPlayable::CreateHandle(PlayableGraph graph, AnimationClip* clip)
{
    // One static binding serves all calls of this function, and constinit spares it a first-use
    // guard. The name carries no types, so the template signature has to be kept in step with the
    // native function by hand: graph, clip, then the handle to fill.
    static constinit InternalCall<ScriptingBool(PlayableGraph*, AnimationClip*, PlayableHandle*)> call(
        "CorvaEngine.Animations.AnimationClipPlayable::INTERNAL_CALL_CreateHandleInternal");
    PlayableHandle handle = PlayableHandle::get_Null();
    // A failed call returns a fresh null handle instead of the local one, so whatever the call may
    // have written into it is dropped.
    if (!call(&graph, clip, &handle).IsTrue())
        return PlayableHandle::get_Null();
    return handle;
}

// The getter is not const because the call takes a plain PlayableHandle pointer to m_Handle.
AnimationClip* AnimationClipPlayable::GetAnimationClip()
{
    static constinit InternalCall<AnimationClip*(PlayableHandle*)> call(
        "CorvaEngine.Animations.AnimationClipPlayable::INTERNAL_CALL_GetAnimationClipInternal");
    return call(&m_Handle);
}

// The engine answers with a ScriptingBool, which IsTrue turns into a C++ bool; the signature must
// name the engine's type, not bool.
bool AnimationClipPlayable::GetApplyFootIK()
{
    static constinit InternalCall<ScriptingBool(PlayableHandle*)> call(
        "CorvaEngine.Animations.AnimationClipPlayable::INTERNAL_CALL_GetApplyFootIKInternal");
    return call(&m_Handle).IsTrue();
}

// The bool converts to ScriptingBool at the call. The setting is not kept in this value, so it has
// to be read back through GetApplyFootIK.
void AnimationClipPlayable::SetApplyFootIK(bool value)
{
    static constinit InternalCall<void(PlayableHandle*, ScriptingBool)> call(
        "CorvaEngine.Animations.AnimationClipPlayable::INTERNAL_CALL_SetApplyFootIKInternal");
    call(&m_Handle, value);
}

bool AnimationClipPlayable::GetRemoveStartOffset()
{
    static constinit InternalCall<ScriptingBool(PlayableHandle*)> call(
        "CorvaEngine.Animations.AnimationClipPlayable::INTERNAL_CALL_GetRemoveStartOffsetInternal");
    return call(&m_Handle).IsTrue();
}

// Works as SetApplyFootIK does, with its own native entry point.
void AnimationClipPlayable::SetRemoveStartOffset(bool value)
{
    static constinit InternalCall<void(PlayableHandle*, ScriptingBool)> call(
        "CorvaEngine.Animations.AnimationClipPlayable::INTERNAL_CALL_SetRemoveStartOffsetInternal");
    call(&m_Handle, value);
}

// The layer mixer.

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable(PlayableHandle handle)
    : m_Handle(CheckedAnimationHandle<AnimationLayerMixerPlayable>(handle, "AnimationLayerMixerPlayable"))
{
}

// The static is built on the first call, because the constructor runs IsValid and so is no
// constant; C++ makes that first build thread-safe. The caller gets a copy. Its version is 10, so
// it is unequal to a default-constructed mixer, whose version is 0.
AnimationLayerMixerPlayable AnimationLayerMixerPlayable::get_Null()
{
    static const AnimationLayerMixerPlayable s_Null(PlayableHandle::get_Null());
    return s_Null;
}

AnimationLayerMixerPlayable AnimationLayerMixerPlayable::Create(PlayableGraph graph, int32_t inputCount)
{
    return AnimationLayerMixerPlayable(CreateHandle(graph, inputCount));
}

// The native call takes no input count, so a mixer is made in two steps: create the node, then
// size it.
PlayableHandle AnimationLayerMixerPlayable::CreateHandle(PlayableGraph graph, int32_t inputCount)
{
    static constinit InternalCall<ScriptingBool(PlayableGraph*, PlayableHandle*)> call(
        "CorvaEngine.Animations.AnimationLayerMixerPlayable::INTERNAL_CALL_CreateHandleInternal");
    PlayableHandle handle = PlayableHandle::get_Null();
    // Leaving here also keeps SetInputCount from being called on a null handle.
    if (!call(&graph, &handle).IsTrue())
        return PlayableHandle::get_Null();
    // This must come before any layer is used, since CheckLayerIndex measures against the node's
    // input count.
    handle.SetInputCount(inputCount);
    return handle;
}

// Guards the layer methods. The count is asked from the node each time, so a later change of the
// input count moves the limit at once.
void AnimationLayerMixerPlayable::CheckLayerIndex(uint32_t layerIndex)
{
    // Both sides are unsigned, so one comparison is enough. With 3 inputs, layer 2 returns and
    // layer 3 raises with the range 0 to 2; a -1 converted to uint32_t is 4294967295 and is
    // refused too.
    if (layerIndex < uint32_t(m_Handle.GetInputCount()))
        return;
    const std::string message = "AnimationLayerMixerPlayable: the layer index " + std::to_string(layerIndex) +
                                " must be between 0 and " + std::to_string(m_Handle.GetInputCount() - 1) + ".";
    Nakri::Raise(System::ArgumentOutOfRangeException::New("layerIndex", message.c_str()));
}

// The index is tested before the call, so one out of range ends in a managed exception and never
// reaches the engine.
bool AnimationLayerMixerPlayable::IsLayerAdditive(uint32_t layerIndex)
{
    CheckLayerIndex(layerIndex);
    static constinit InternalCall<ScriptingBool(PlayableHandle*, uint32_t)> call(
        "CorvaEngine.Animations.AnimationLayerMixerPlayable::INTERNAL_CALL_IsLayerAdditiveInternal");
    return call(&m_Handle, layerIndex).IsTrue();
}

void AnimationLayerMixerPlayable::SetLayerAdditive(uint32_t layerIndex, bool value)
{
    CheckLayerIndex(layerIndex);
    static constinit InternalCall<void(PlayableHandle*, uint32_t, ScriptingBool)> call(
        "CorvaEngine.Animations.AnimationLayerMixerPlayable::INTERNAL_CALL_SetLayerAdditiveInternal");
    call(&m_Handle, layerIndex, value);
}

// The layer is tested before the mask, so when both are bad the caller sees the range exception.
void AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask(uint32_t layerIndex, AvatarMask* mask)
{
    CheckLayerIndex(layerIndex);
    // The engine's own equality is used because a plain pointer test would let through a destroyed
    // mask, whose managed object is still there.
    if (Object::op_Equality(mask, nullptr))
        Nakri::RaiseArgumentNullException("mask");
    static constinit InternalCall<void(PlayableHandle*, uint32_t, AvatarMask*)> call(
        "CorvaEngine.Animations.AnimationLayerMixerPlayable::INTERNAL_CALL_SetLayerMaskFromAvatarMaskInternal");
    call(&m_Handle, layerIndex, mask);
}

// The mixer.

AnimationMixerPlayable::AnimationMixerPlayable(PlayableHandle handle)
    : m_Handle(CheckedAnimationHandle<AnimationMixerPlayable>(handle, "AnimationMixerPlayable"))
{
}

AnimationMixerPlayable AnimationMixerPlayable::Create(PlayableGraph graph, int32_t inputCount, bool normalizeWeights)
{
    return AnimationMixerPlayable(CreateHandle(graph, inputCount, normalizeWeights));
}

// Unlike the layer mixer's call, this one takes the count and the weight flag along with the
// graph.
PlayableHandle AnimationMixerPlayable::CreateHandle(PlayableGraph graph, int32_t inputCount, bool normalizeWeights)
{
    static constinit InternalCall<ScriptingBool(PlayableGraph*, int32_t, ScriptingBool, PlayableHandle*)> call(
        "CorvaEngine.Animations.AnimationMixerPlayable::INTERNAL_CALL_CreateHandleInternal");
    PlayableHandle handle = PlayableHandle::get_Null();
    if (!call(&graph, inputCount, normalizeWeights, &handle).IsTrue())
        return PlayableHandle::get_Null();
    // The same count goes to the handle as went into the call, and only once the node is known to
    // exist.
    handle.SetInputCount(inputCount);
    return handle;
}

// The offset.

AnimationOffsetPlayable::AnimationOffsetPlayable(PlayableHandle handle)
    : m_Handle(CheckedAnimationHandle<AnimationOffsetPlayable>(handle, "AnimationOffsetPlayable"))
{
}

// Built once on first use and returned by copy, like the layer mixer's null value.
AnimationOffsetPlayable AnimationOffsetPlayable::get_Null()
{
    static const AnimationOffsetPlayable s_Null(PlayableHandle::get_Null());
    return s_Null;
}

AnimationOffsetPlayable AnimationOffsetPlayable::Create(PlayableGraph graph, Vector3 position, Quaternion rotation,
                                                        int32_t inputCount)
{
    return AnimationOffsetPlayable(CreateHandle(graph, position, rotation, inputCount));
}

// position and rotation are parameters held by value, so their addresses are good for the length
// of the call and no longer. They are given at creation, while the input count follows as a
// separate step.
PlayableHandle AnimationOffsetPlayable::CreateHandle(PlayableGraph graph, Vector3 position, Quaternion rotation,
                                                     int32_t inputCount)
{
    static constinit InternalCall<ScriptingBool(PlayableGraph*, Vector3*, Quaternion*, PlayableHandle*)> call(
        "CorvaEngine.Animations.AnimationOffsetPlayable::INTERNAL_CALL_CreateHandleInternal");
    PlayableHandle handle = PlayableHandle::get_Null();
    if (!call(&graph, &position, &rotation, &handle).IsTrue())
        return PlayableHandle::get_Null();
    handle.SetInputCount(inputCount);
    return handle;
}

// The vector comes back through a pointer, not as a return value.
Vector3 AnimationOffsetPlayable::GetPosition()
{
    static constinit InternalCall<void(PlayableHandle*, Vector3*)> call(
        "CorvaEngine.Animations.AnimationOffsetPlayable::INTERNAL_CALL_GetPositionInternal");
    // Value-initialized so that the result is defined even if the call writes nothing.
    Vector3 value{};
    call(&m_Handle, &value);
    return value;
}

// The call takes the vector by address, so it points at this function's copy and the caller's
// vector cannot be changed.
void AnimationOffsetPlayable::SetPosition(Vector3 value)
{
    static constinit InternalCall<void(PlayableHandle*, Vector3*)> call(
        "CorvaEngine.Animations.AnimationOffsetPlayable::INTERNAL_CALL_SetPositionInternal");
    call(&m_Handle, &value);
}

// Takes the same path as GetPosition, with a quaternion to fill.
Quaternion AnimationOffsetPlayable::GetRotation()
{
    static constinit InternalCall<void(PlayableHandle*, Quaternion*)> call(
        "CorvaEngine.Animations.AnimationOffsetPlayable::INTERNAL_CALL_GetRotationInternal");
    Quaternion value{};
    call(&m_Handle, &value);
    return value;
}

void AnimationOffsetPlayable::SetRotation(Quaternion value)
{
    static constinit InternalCall<void(PlayableHandle*, Quaternion*)> call(
        "CorvaEngine.Animations.AnimationOffsetPlayable::INTERNAL_CALL_SetRotationInternal");
    call(&m_Handle, &value);
}

// The output.

AnimationPlayableOutput::AnimationPlayableOutput(PlayableOutputHandle handle)
{
    // The output has its own handle type, so the test is written out here and not shared with the
    // playables' template. The order is the same: an invalid handle skips the type test and is
    // kept.
    if (handle.IsValid() && !handle.IsPlayableOutputOfType<AnimationPlayableOutput>())
        Nakri::Raise(System::InvalidCastException::New(
            "AnimationPlayableOutput: the handle is of another kind of output; an AnimationPlayableOutput needs an "
            "animation output."));
    // Assigned after the test, so a refused handle is never stored.
    m_Handle = handle;
}

AnimationPlayableOutput AnimationPlayableOutput::Create(PlayableGraph graph, System::String* name, Animator* target)
{
    // Starts with a null address and version 0, not as the null handle; this value is not returned
    // when creation fails.
    PlayableOutputHandle handle;
    // The graph's address is that of the local copy. On failure the function ends before
    // SetTarget, so no target is set on an output that does not exist.
    if (!AnimationPlayableGraphExtensions::InternalCreateAnimationOutput(&graph, name, &handle))
        return get_Null();
    // The type test runs before the target is set, so an output of another kind raises without
    // being touched.
    AnimationPlayableOutput output(handle);
    output.SetTarget(target);
    return output;
}

// Made anew on each call. Its version is 2147483647, where a playable's null handle has 10, so the
// two kinds of null differ in that field.
AnimationPlayableOutput AnimationPlayableOutput::get_Null()
{
    return AnimationPlayableOutput(PlayableOutputHandle::get_Null());
}

Animator* AnimationPlayableOutput::GetTarget()
{
    static constinit InternalCall<Animator*(PlayableOutputHandle*)> call(
        "CorvaEngine.Animations.AnimationPlayableOutput::INTERNAL_CALL_InternalGetTarget");
    return call(&m_Handle);
}

void AnimationPlayableOutput::SetTarget(Animator* value)
{
    static constinit InternalCall<void(PlayableOutputHandle*, Animator*)> call(
        "CorvaEngine.Animations.AnimationPlayableOutput::INTERNAL_CALL_InternalSetTarget");
    call(&m_Handle, value);
}

// Returns whether an output was made and leaves the result in the caller's handle. Create relies
// on the return value alone and does not look at the handle after a failure.
bool AnimationPlayableGraphExtensions::InternalCreateAnimationOutput(PlayableGraph* graph, System::String* name,
                                                                     PlayableOutputHandle* handle)
{
    static constinit InternalCall<ScriptingBool(PlayableGraph*, System::String*, PlayableOutputHandle*)> call(
        "CorvaEngine.Animations.AnimationPlayableGraphExtensions::INTERNAL_CALL_InternalCreateAnimationOutput");
    return call(graph, name, handle).IsTrue();
}

// The strings are the names under which managed code finds the members, so renaming a C++ method
// must leave them as they are.
void AnimationClipPlayable::Register(Nakri::ImageBuilder& image)
{
    // m_Handle is public in C++ but is described as private to managed code, which gets at it
    // through GetHandle.
    image.Class<AnimationClipPlayable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &AnimationClipPlayable::m_Handle, Nakri::kFieldPrivate)
        .Method<&AnimationClipPlayable::Create>("Create")
        .Method<&AnimationClipPlayable::GetHandle>("GetHandle")
        .Method<&AnimationClipPlayable::op_Implicit>("op_Implicit")
        .Method<&AnimationClipPlayable::op_Explicit>("op_Explicit")
        .Method<&AnimationClipPlayable::Equals>("Equals")
        .Method<&AnimationClipPlayable::GetAnimationClip>("GetAnimationClip")
        .Method<&AnimationClipPlayable::GetApplyFootIK>("GetApplyFootIK")
        .Method<&AnimationClipPlayable::SetApplyFootIK>("SetApplyFootIK")
        .Method<&AnimationClipPlayable::GetRemoveStartOffset>("GetRemoveStartOffset")
        .Method<&AnimationClipPlayable::SetRemoveStartOffset>("SetRemoveStartOffset");
}

void AnimationLayerMixerPlayable::Register(Nakri::ImageBuilder& image)
{
    image.Class<AnimationLayerMixerPlayable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &AnimationLayerMixerPlayable::m_Handle, Nakri::kFieldPrivate)
        .Method<&AnimationLayerMixerPlayable::get_Null>("get_Null")
        .Method<&AnimationLayerMixerPlayable::Create>("Create")
        .Method<&AnimationLayerMixerPlayable::GetHandle>("GetHandle")
        .Method<&AnimationLayerMixerPlayable::op_Implicit>("op_Implicit")
        .Method<&AnimationLayerMixerPlayable::op_Explicit>("op_Explicit")
        .Method<&AnimationLayerMixerPlayable::Equals>("Equals")
        .Method<&AnimationLayerMixerPlayable::IsLayerAdditive>("IsLayerAdditive")
        .Method<&AnimationLayerMixerPlayable::SetLayerAdditive>("SetLayerAdditive")
        .Method<&AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask>("SetLayerMaskFromAvatarMask");
}

void AnimationMixerPlayable::Register(Nakri::ImageBuilder& image)
{
    image.Class<AnimationMixerPlayable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &AnimationMixerPlayable::m_Handle, Nakri::kFieldPrivate)
        .Method<&AnimationMixerPlayable::Create>("Create")
        .Method<&AnimationMixerPlayable::GetHandle>("GetHandle")
        .Method<&AnimationMixerPlayable::op_Implicit>("op_Implicit")
        .Method<&AnimationMixerPlayable::op_Explicit>("op_Explicit")
        .Method<&AnimationMixerPlayable::Equals>("Equals");
}

// The conversions are registered under op_Implicit and op_Explicit, the names .NET gives to
// conversion operators.
void AnimationOffsetPlayable::Register(Nakri::ImageBuilder& image)
{
    image.Class<AnimationOffsetPlayable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &AnimationOffsetPlayable::m_Handle, Nakri::kFieldPrivate)
        .Method<&AnimationOffsetPlayable::get_Null>("get_Null")
        .Method<&AnimationOffsetPlayable::Create>("Create")
        .Method<&AnimationOffsetPlayable::GetHandle>("GetHandle")
        .Method<&AnimationOffsetPlayable::op_Implicit>("op_Implicit")
        .Method<&AnimationOffsetPlayable::op_Explicit>("op_Explicit")
        .Method<&AnimationOffsetPlayable::Equals>("Equals")
        .Method<&AnimationOffsetPlayable::GetPosition>("GetPosition")
        .Method<&AnimationOffsetPlayable::SetPosition>("SetPosition")
        .Method<&AnimationOffsetPlayable::GetRotation>("GetRotation")
        .Method<&AnimationOffsetPlayable::SetRotation>("SetRotation");
}

void AnimationPlayableOutput::Register(Nakri::ImageBuilder& image)
{
    image.Class<AnimationPlayableOutput>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &AnimationPlayableOutput::m_Handle, Nakri::kFieldPrivate)
        .Method<&AnimationPlayableOutput::Create>("Create")
        .Method<&AnimationPlayableOutput::get_Null>("get_Null")
        .Method<&AnimationPlayableOutput::GetHandle>("GetHandle")
        .Method<&AnimationPlayableOutput::op_Implicit>("op_Implicit")
        .Method<&AnimationPlayableOutput::op_Explicit>("op_Explicit")
        .Method<&AnimationPlayableOutput::GetTarget>("GetTarget")
        .Method<&AnimationPlayableOutput::SetTarget>("SetTarget");
}

// The one entry point for the five types here. A playable added to this file needs its descriptor
// above and a line in this list.
void RegisterAnimationPlayables(Nakri::ImageBuilder& image)
{
    AnimationClipPlayable::Register(image);
    AnimationLayerMixerPlayable::Register(image);
    AnimationMixerPlayable::Register(image);
    AnimationOffsetPlayable::Register(image);
    AnimationPlayableOutput::Register(image);
}
} // namespace Animations
} // namespace CorvaEngine
