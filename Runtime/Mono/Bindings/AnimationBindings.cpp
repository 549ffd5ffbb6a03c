/*
 * Implements the native side of script calls on the Animation component, its states, the animation
 * playables and the animator controller playable. A call typically resolves its managed references
 * or handles to native objects, makes one native call and converts the result back. What happens
 * to an unsuitable receiver differs by group: Animation and AnimationState calls raise, clip,
 * mixer and offset playables ignore it or answer a neutral value, and controller playables raise
 * an argument exception. Controller parameters can be addressed by name or by ID; both routes end
 * in the same 32-bit hash and pass failures to the node for reporting.
 */
#include "Runtime/Mono/Bindings/AnimationBindings.h"

#include "Managed/CorvaEngine/Animation.h"
#include "Managed/CorvaEngine/Animator.h"
#include "Runtime/Animation/Animation.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationOffsetPlayable.h"
#include "Runtime/Animation/AnimationPlayableOutput.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Director/PlayableHandle.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"
#include "Runtime/Mono/Bindings/PlayableBindings.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include "Platform/ManagedRuntime/FieldInfo.h"

#include <cstddef>

namespace
{
::Animation& Receiver(CorvaEngine::Animation* self)
{
    // The helper raises instead of giving null, which is why the callers use the reference without
    // a test.
    return *GetNativeObjectOrThrow<::Animation>(self);
}

// For names a call cannot do without: null raises here, before any conversion.
core::string RequiredName(System::String* name)
{
    return ScriptingStringToCoreString(RequireNonNullArgument(name));
}

CorvaEngine::AnimationState* StateObject(::AnimationState* state)
{
    return static_cast<CorvaEngine::AnimationState*>(AnimationStateToScripting(state));
}
} // namespace

// Null in, null out, so a lookup that found no state reaches the script as null. The address of
// the record's wrapper slot is passed, not its value, so the helper can fill the slot.
System::Object* AnimationStateToScripting(::AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    return ScriptingObjectForNativeRecord(&state->managedWrapper, GetAnimationScriptingClasses().animationState);
}

// Null hashes to 0. The CRC is unsigned and is handed out as a signed number with the same bits,
// so 0x80000000 becomes -2147483648; ParameterHash and the ID calls cast it back without loss. The
// text is hashed up to its first zero character.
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
    // The plain lookup is used here, not the raising one of AddClip and RemoveClip, so a clip is
    // not a required argument.
    animation.SetClip(static_cast<::AnimationClip*>(GetCachedNativePointer(clip)));
}

void Animation_INTERNAL_CALL_Stop(CorvaEngine::Animation* self)
{
    Receiver(self).StopAll();
}

// The answer is true whenever the call returns; a missing receiver or name raises instead.
ScriptingBool Animation_Play(CorvaEngine::Animation* self, System::String* animation, int32_t mode)
{
    ::Animation& component = Receiver(self);
    component.Play(RequiredName(animation), mode);
    return true;
}

// The component is resolved first, then the clip, then the name, so with several bad arguments the
// earliest of these decides the error. The frame range is passed on without a check here.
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
    // A clip is required here, unlike in the clip setter: without a native one the call raises and
    // removes nothing.
    animation.RemoveClip(*GetNativeObjectOrThrow<::AnimationClip>(clip));
}

CorvaEngine::AnimationState* Animation_GetState(CorvaEngine::Animation* self, System::String* name)
{
    ::Animation& animation = Receiver(self);
    const core::string text = RequiredName(name);
    // The states have to be brought up to date before the search by name. The name is checked
    // before that, so a null one changes nothing in the component.
    animation.EnsureStates();
    return StateObject(animation.GetState(text));
}

// With three states the indices 0 to 2 are accepted; -1 and 3 raise, so the component is never
// asked for an index outside its count.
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

// An AnimationState is a native record, not an engine object, so these accessors resolve it with
// the record lookup; it raises when no record is behind the wrapper.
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
    // The handle is written on both paths, so after a failure the script does not go on with
    // whatever value it held before.
    if (made == nullptr)
    {
        *handle = kNullPlayableHandle;
        return false;
    }
    *handle = GetPlayableHandle(*made);
    return true;
}

// A position has no fourth component, so w is set to 0; the getter drops it again.
kinova::math::float4 AnimationBindingsPosition(const Vector3f& value)
{
    return kinova::math::float4(value.x, value.y, value.z, 0.0f);
}

// Keeps the component order x, y, z, w, with the real part last.
kinova::math::float4 AnimationBindingsRotation(const Quaternionf& value)
{
    return kinova::math::float4(value.x, value.y, value.z, value.w);
}
} // namespace

// The clip comes from the plain lookup and may be absent as far as this function is concerned;
// success depends only on whether a node was made.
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
    // An invalid handle or one of another playable kind reads as having no clip, without an
    // exception.
    if (node == nullptr)
        return nullptr;
    return static_cast<CorvaEngine::AnimationClip*>(GetOrCreateScriptingWrapper(node->GetClip()));
}

// False stands both for the option being off and for a handle that is not a clip playable; the
// test order keeps a null node from being used.
ScriptingBool AnimationClipPlayable_INTERNAL_CALL_GetApplyFootIKInternal(const PlayableHandle* handle)
{
    const AnimationClipPlayable* node = AnimationNodeOf<AnimationClipPlayable>(handle);
    return node != nullptr && node->GetApplyFootIK();
}

// With a handle of the wrong kind the call does nothing, as do the other setters of the clip,
// layer mixer and offset playables.
void AnimationClipPlayable_INTERNAL_CALL_SetApplyFootIKInternal(const PlayableHandle* handle, ScriptingBool value)
{
    if (AnimationClipPlayable* node = AnimationNodeOf<AnimationClipPlayable>(handle))
        node->SetApplyFootIK(value.IsTrue());
}

// Follows the same rule as the foot IK getter: an unsuitable handle reads as false.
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

// The layer index is not checked here but handed to the node as it is; an unsuitable handle
// answers false for any layer.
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

// The mask is resolved before the node is tested, so a missing mask raises even when the handle
// itself is unsuitable and would otherwise be ignored. The node receives the mask's data, not the
// mask object.
void AnimationLayerMixerPlayable_INTERNAL_CALL_SetLayerMaskFromAvatarMaskInternal(const PlayableHandle* handle,
                                                                                  uint32_t layer,
                                                                                  CorvaEngine::AvatarMask* mask)
{
    AnimationLayerMixerPlayable* node = AnimationNodeOf<AnimationLayerMixerPlayable>(handle);
    const ::AvatarMask& native = *GetNativeObjectOrThrow<::AvatarMask>(mask);
    if (node != nullptr)
        node->SetLayerMaskFromAvatarMask(layer, native.GetData());
}

// The unnamed flag belongs to the signature scripts call and has no influence on the new mixer.
ScriptingBool AnimationMixerPlayable_INTERNAL_CALL_CreateHandleInternal(const PlayableGraphHandle* graph,
                                                                        int32_t inputCount, ScriptingBool,
                                                                        PlayableHandle* handle)
{
    return WriteCreatedPlayable(CreateAnimationMixerPlayable(PlayableGraphFromScripting(graph), inputCount), handle);
}

// Position and rotation are read through their pointers without a null test, so both must point to
// values. They are widened to four components for the node.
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

// The output is written in either case: an unsuitable handle gives the zero vector, so the script
// does not read an unset value.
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
    // The fallback is the identity rotation, w = 1. Four zeros would not be a rotation at all.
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
    // The quaternion is stored as given; it is not normalized on the way in.
    if (AnimationOffsetPlayable* node = AnimationNodeOf<AnimationOffsetPlayable>(handle))
        node->SetRotation(AnimationBindingsRotation(*value));
}

// Unlike the playable creators, a failure leaves the handle as the caller had it, so only the
// returned flag tells whether it may be used.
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

// An output of another kind answers null, the same as one the wrapper lookup has no target for.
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
    // The kind check protects the typed call: only an animation output takes an Animator, and
    // others are left alone without an error.
    AnimationPlayableOutput* output = PlayableOutputOfKindFromScripting<AnimationPlayableOutput>(handle);
    ::Animator* animator = static_cast<::Animator*>(GetCachedNativePointer(target));
    if (output != nullptr)
        output->SetTarget(animator);
}

// The controller playable

namespace
{
::AnimatorControllerPlayable& ControllerOfHandle(const ControllerScriptHandle* scriptHandle)
{
    // The script handle is read as a PlayableHandle in place, so the two types must keep the same
    // layout. A null pointer is replaced by a default handle, which leaves one path for the kind
    // check below.
    const ::PlayableHandle handle =
        scriptHandle != nullptr ? *reinterpret_cast<const ::PlayableHandle*>(scriptHandle) : ::PlayableHandle();
    auto* node = PlayableOfKindFromScripting<::AnimatorControllerPlayable>(&handle);
    // Raising here lets the controller calls below work with a reference and go without null tests
    // of their own.
    if (node == nullptr)
        RaiseArgumentException("The playable passed as an argument is not an AnimatorControllerPlayable.");
    return *node;
}

// Uses the very hash that scripts get from Animator_StringToHash, so a parameter set by name and
// one set by its precomputed ID are the same. A null name becomes hash 0.
uint32_t ParameterHash(System::String* name)
{
    return uint32_t(Animator_StringToHash(name));
}

// The name as the script wrote it; null reads as "".
core::string ParameterName(System::String* name)
{
    return name != nullptr ? ScriptingStringToCoreString(name) : core::string();
}

// Stands in for the name in reports of the ID calls, where only the hash is known. It prints
// signed, so the script's own number appears: -5 gives "Hash -5".
core::string HashName(int32_t id)
{
    return Format("Hash %d", id);
}

// Success is silent. For other codes the node does the reporting, with the name serving the
// message only, not the lookup.
void ReportUnlessSuccess(const ::AnimatorControllerPlayable& node, int32_t code, const core::string& name)
{
    if (code != ::AnimatorControllerPlayable::kParameterSuccess)
        node.ReportParameterResult(code, name.c_str());
}

// The native list is gathered first because its length sizes the managed array. No clips give an
// array of length 0, not null.
System::Array* ClipInfoArray(const ::AnimatorControllerPlayable& node, int32_t layer, bool current)
{
    dynamic_array<::AnimatorClipInfo> infos(kMemTempAlloc);
    node.GetClipInfos(layer, current, infos);
    System::Array* array = NewScriptingArray(Nakri::ClassOf<CorvaEngine::AnimatorClipInfo>::Get(),
                                             sizeof(CorvaEngine::AnimatorClipInfo), int32_t(infos.size()));
    // The loop below writes straight into the array's memory, so a failed allocation has to end
    // the call here.
    if (array == nullptr)
        Nakri::Raise(nullptr);
    // The elements are structs stored inside the array, so the stride is the struct's size and the
    // converted value is assigned in place.
    for (size_t i = 0; i < infos.size(); ++i)
        *static_cast<CorvaEngine::AnimatorClipInfo*>(ScriptingArrayElementPtr(
            array, int32_t(i), sizeof(CorvaEngine::AnimatorClipInfo))) = AnimatorClipInfoToScripting(infos[i]);
    return array;
}

// A List<AnimatorClipInfo>: its backing array (of that element class), then
// the 32-bit size and version right after it.
struct ClipInfoListLayout
{
    System::Array** items;
    int32_t* size;
    int32_t* version;
};

// Finds the internals of a script's list by inspecting its class, and raises for null or for any
// class whose fields do not match. The caller writes through the returned pointers, so a wrong
// guess would overwrite unrelated memory.
ClipInfoListLayout ClipInfoListOf(System::Object* list)
{
    const Nakri::ClassInfo* element = Nakri::ClassOf<CorvaEngine::AnimatorClipInfo>::Get();
    const Nakri::ClassInfo* klass = list != nullptr ? list->GetClass() : nullptr;
    const Nakri::ClassInfo* integer = Nakri::ClassOf<int32_t>::Get();
    if (klass != nullptr)
    {
        const auto& fields = klass->GetFields();
        // Indices 1 to 3 are read next, so four fields are the minimum.
        if (fields.size() >= 4)
        {
            const Nakri::FieldInfo* items = fields[1];
            const Nakri::FieldInfo* size = fields[2];
            const Nakri::FieldInfo* version = fields[3];
            // Both types and spacing are verified. With 8-byte pointers and the array field at
            // offset 16, the size must be at 24 and the version at 28. The element class must be
            // exactly AnimatorClipInfo, so a list of anything else is turned down.
            const bool fits =
                !items->IsStatic() && items->GetType() != nullptr && items->GetType()->IsArray() &&
                items->GetType()->GetElementClass() == element && !size->IsStatic() && size->GetType() == integer &&
                size->GetOffset() == items->GetOffset() + int32_t(sizeof(void*)) && !version->IsStatic() &&
                version->GetType() == integer && version->GetOffset() == size->GetOffset() + int32_t(sizeof(int32_t));
            if (fits)
            {
                // These addresses lie inside the list object, so writing through them changes the
                // script's own list. The fixed steps rely on the offsets just verified.
                std::byte* base = reinterpret_cast<std::byte*>(list) + items->GetOffset();
                return ClipInfoListLayout{reinterpret_cast<System::Array**>(base),
                                          reinterpret_cast<int32_t*>(base + sizeof(System::Array*)),
                                          reinterpret_cast<int32_t*>(base + sizeof(System::Array*) + sizeof(int32_t))};
            }
        }
    }
    RaiseArgumentException("The clip information must go into a List<AnimatorClipInfo>.");
}
} // namespace

// Creates the node even if the controller is missing or of another type; it then starts with a
// null controller. On failure the handle is left alone and the answer is false.
ScriptingBool AnimatorControllerPlayable_CreateHandleInternal(const PlayableGraphHandle* graph,
                                                              CorvaEngine::RuntimeAnimatorController* controller,
                                                              ControllerScriptHandle* handle)
{
    PlayableGraph& target = PlayableGraphFromScripting(graph);
    // The object's real type is tested before the cast, because the managed reference alone does
    // not prove what the native object is.
    Object* object = GetCachedNativePointer(controller);
    ::RuntimeAnimatorController* native = object != nullptr && object->Is<::RuntimeAnimatorController>()
                                              ? static_cast<::RuntimeAnimatorController*>(object)
                                              : nullptr;
    ::AnimatorControllerPlayable* node = CreateAnimatorControllerPlayable(target);
    if (node == nullptr)
        return false;
    node->SetController(native);
    // The controller is recorded as the node's asset as well, so this must stay in step with
    // SetController above.
    SetAssetReference(*node, native);
    *reinterpret_cast<::PlayableHandle*>(handle) = GetPlayableHandle(*node);
    return true;
}

CorvaEngine::RuntimeAnimatorController*
AnimatorControllerPlayable_GetAnimatorControllerInternal(ControllerScriptHandle* handle)
{
    // Raises for a handle of another kind, where the clip playable's matching getter answers null.
    return static_cast<CorvaEngine::RuntimeAnimatorController*>(
        GetOrCreateScriptingWrapper(ControllerOfHandle(handle).GetController()));
}

// The name is used twice: its hash selects the parameter and its text goes into a possible report.
// A null name therefore looks up hash 0 and is reported as empty text. The other calls by name
// follow this pattern.
void AnimatorControllerPlayable_SetFloatString(ControllerScriptHandle* handle, System::String* name, float value)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    ReportUnlessSuccess(node, node.SetFloat(ParameterHash(name), value), ParameterName(name));
}

void AnimatorControllerPlayable_SetIntegerString(ControllerScriptHandle* handle, System::String* name, int32_t value)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    ReportUnlessSuccess(node, node.SetInteger(ParameterHash(name), value), ParameterName(name));
}

void AnimatorControllerPlayable_SetBoolString(ControllerScriptHandle* handle, System::String* name, ScriptingBool value)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    // The script's boolean is reduced to a plain bool before it reaches the node.
    ReportUnlessSuccess(node, node.SetBool(ParameterHash(name), value.IsTrue()), ParameterName(name));
}

void AnimatorControllerPlayable_SetTriggerString(ControllerScriptHandle* handle, System::String* name)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    // A trigger takes no value; setting and resetting are separate node calls that report their
    // failures in the same way.
    ReportUnlessSuccess(node, node.SetTrigger(ParameterHash(name)), ParameterName(name));
}

void AnimatorControllerPlayable_ResetTriggerString(ControllerScriptHandle* handle, System::String* name)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    ReportUnlessSuccess(node, node.ResetTrigger(ParameterHash(name)), ParameterName(name));
}

float AnimatorControllerPlayable_GetFloatString(ControllerScriptHandle* handle, System::String* name)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    // Preset so that a read which fails without writing gives the script 0 after the report, not
    // an undefined number.
    float value = 0.0f;
    ReportUnlessSuccess(node, node.GetFloat(ParameterHash(name), value), ParameterName(name));
    return value;
}

int32_t AnimatorControllerPlayable_GetIntegerString(ControllerScriptHandle* handle, System::String* name)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    int32_t value = 0;
    ReportUnlessSuccess(node, node.GetInteger(ParameterHash(name), value), ParameterName(name));
    return value;
}

ScriptingBool AnimatorControllerPlayable_GetBoolString(ControllerScriptHandle* handle, System::String* name)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    // False is the answer of a failed read too; the report is what tells it from a parameter that
    // is really false.
    bool value = false;
    ReportUnlessSuccess(node, node.GetBool(ParameterHash(name), value), ParameterName(name));
    return value;
}

// The ID is the signed form of the hash, and the cast restores the unsigned bits: -1 becomes
// 0xFFFFFFFF. No string is hashed on this route, and the report shows the number instead of a
// name.
void AnimatorControllerPlayable_SetFloatID(ControllerScriptHandle* handle, int32_t id, float value)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    ReportUnlessSuccess(node, node.SetFloat(uint32_t(id), value), HashName(id));
}

void AnimatorControllerPlayable_SetIntegerID(ControllerScriptHandle* handle, int32_t id, int32_t value)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    ReportUnlessSuccess(node, node.SetInteger(uint32_t(id), value), HashName(id));
}

void AnimatorControllerPlayable_SetBoolID(ControllerScriptHandle* handle, int32_t id, ScriptingBool value)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    // Like the call by name, but an ID of 0 is looked up as it stands, just as a null name would
    // be.
    ReportUnlessSuccess(node, node.SetBool(uint32_t(id), value.IsTrue()), HashName(id));
}

void AnimatorControllerPlayable_SetTriggerID(ControllerScriptHandle* handle, int32_t id)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    ReportUnlessSuccess(node, node.SetTrigger(uint32_t(id)), HashName(id));
}

void AnimatorControllerPlayable_ResetTriggerID(ControllerScriptHandle* handle, int32_t id)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    ReportUnlessSuccess(node, node.ResetTrigger(uint32_t(id)), HashName(id));
}

float AnimatorControllerPlayable_GetFloatID(ControllerScriptHandle* handle, int32_t id)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    // The same preset as in the call by name: a failed read yields 0 along with its report.
    float value = 0.0f;
    ReportUnlessSuccess(node, node.GetFloat(uint32_t(id), value), HashName(id));
    return value;
}

int32_t AnimatorControllerPlayable_GetIntegerID(ControllerScriptHandle* handle, int32_t id)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    int32_t value = 0;
    ReportUnlessSuccess(node, node.GetInteger(uint32_t(id), value), HashName(id));
    return value;
}

ScriptingBool AnimatorControllerPlayable_GetBoolID(ControllerScriptHandle* handle, int32_t id)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    bool value = false;
    ReportUnlessSuccess(node, node.GetBool(uint32_t(id), value), HashName(id));
    return value;
}

namespace
{
// The node answers with a result code, not a yes or no. The controlled-by-curve code means yes,
// success means a silent no, and any other code is reported and then also answers false.
bool ControlledByCurve(const ::AnimatorControllerPlayable& node, uint32_t hash, const core::string& name)
{
    const int32_t code = node.IsParameterControlledByCurve(hash);
    if (code == ::AnimatorControllerPlayable::kParameterControlledByCurve)
        return true;
    ReportUnlessSuccess(node, code, name);
    return false;
}
} // namespace

ScriptingBool AnimatorControllerPlayable_IsParameterControlledByCurveString(ControllerScriptHandle* handle,
                                                                            System::String* name)
{
    // A null name is treated as in the setters: hash 0, with empty text in the report.
    return ControlledByCurve(ControllerOfHandle(handle), ParameterHash(name), ParameterName(name));
}

ScriptingBool AnimatorControllerPlayable_IsParameterControlledByCurveID(ControllerScriptHandle* handle, int32_t id)
{
    return ControlledByCurve(ControllerOfHandle(handle), uint32_t(id), HashName(id));
}

// Counts by collecting the full records, the same way GetParametersArrayInternal does, so the two
// agree on the length. It costs a temporary list on each call.
int32_t AnimatorControllerPlayable_GetParameterCountInternal(ControllerScriptHandle* handle)
{
    dynamic_array<AnimatorControllerParameterRecord> records(kMemTempAlloc);
    ControllerOfHandle(handle).GetParameterRecords(records);
    return int32_t(records.size());
}

System::Array* AnimatorControllerPlayable_GetParametersArrayInternal(ControllerScriptHandle* handle)
{
    dynamic_array<AnimatorControllerParameterRecord> records(kMemTempAlloc);
    ControllerOfHandle(handle).GetParameterRecords(records);
    // The parameter class is looked up by name, so it can be absent; that raises before any array
    // is made.
    const Nakri::ClassInfo* klass =
        FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "AnimatorControllerParameter");
    if (klass == nullptr)
        RaiseInvalidOperationException("The class CorvaEngine.AnimatorControllerParameter is missing.");
    // The parameters are class objects, unlike the clip infos, so the array holds references and
    // its element size is that of a pointer.
    System::Array* array = NewScriptingArray(klass, sizeof(System::Object*), int32_t(records.size()));
    if (array == nullptr)
        Nakri::Raise(nullptr);
    // The shared class is passed along, so the name lookup above is done once and not per record.
    for (size_t i = 0; i < records.size(); ++i)
        SetScriptingArrayElementPointer(array, int32_t(i), AnimatorControllerParameterToScripting(records[i], klass));
    return array;
}

int32_t AnimatorControllerPlayable_GetLayerCountInternal(ControllerScriptHandle* handle)
{
    return ControllerOfHandle(handle).GetLayerCount();
}

System::String* AnimatorControllerPlayable_GetLayerNameInternal(ControllerScriptHandle* handle, int32_t layer)
{
    const core::string name = ControllerOfHandle(handle).GetLayerName(layer);
    // The length is given explicitly, so the string does not depend on the terminating zero.
    return CreateScriptingStringWithLength(name.c_str(), name.size());
}

// Layers are found by the hash of their name, made in the same way as for parameters; a null name
// searches for hash 0.
int32_t AnimatorControllerPlayable_GetLayerIndexInternal(ControllerScriptHandle* handle, System::String* name)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    return node.GetLayerIndex(ParameterHash(name));
}

float AnimatorControllerPlayable_GetLayerWeightInternal(ControllerScriptHandle* handle, int32_t layer)
{
    return ControllerOfHandle(handle).GetLayerWeight(layer);
}

void AnimatorControllerPlayable_SetLayerWeightInternal(ControllerScriptHandle* handle, int32_t layer, float weight)
{
    // Neither the layer nor the weight is checked or clamped here; both go to the node unchanged.
    ControllerOfHandle(handle).SetLayerWeight(layer, weight);
}

CorvaEngine::AnimatorStateInfo
AnimatorControllerPlayable_GetCurrentAnimatorStateInfoInternal(ControllerScriptHandle* handle, int32_t layer)
{
    ::AnimatorStateInfo info;
    // The result of the call is not looked at: the script gets whatever info holds afterwards. The
    // slot constant is the only difference from the call for the next state.
    ControllerOfHandle(handle).GetStateInfo(layer, ::AnimatorControllerPlayable::kCurrentStateSlot, info);
    return info;
}

CorvaEngine::AnimatorStateInfo
AnimatorControllerPlayable_GetNextAnimatorStateInfoInternal(ControllerScriptHandle* handle, int32_t layer)
{
    ::AnimatorStateInfo info;
    ControllerOfHandle(handle).GetStateInfo(layer, ::AnimatorControllerPlayable::kNextStateSlot, info);
    return info;
}

CorvaEngine::AnimatorTransitionInfo
AnimatorControllerPlayable_GetAnimatorTransitionInfoInternal(ControllerScriptHandle* handle, int32_t layer)
{
    ::AnimatorTransitionInfo info;
    // If there is no transition to describe, info is set back to its defaults, so values left from
    // a partial fill do not reach the script.
    if (!ControllerOfHandle(handle).GetTransitionInfo(layer, info))
        info = ::AnimatorTransitionInfo();
    // Copied field by field because the names differ on the two sides: userNameHash becomes
    // customNameHash, nameHash becomes transitionNameHash and anyState becomes fromAnyState.
    CorvaEngine::AnimatorTransitionInfo managed;
    managed.fullPathHash = info.fullPathHash;
    managed.customNameHash = info.userNameHash;
    managed.transitionNameHash = info.nameHash;
    managed.normalizedTime = info.normalizedTime;
    managed.fromAnyState = info.anyState;
    managed.transitionType = info.transitionType;
    return managed;
}

System::Array* AnimatorControllerPlayable_GetCurrentAnimatorClipInfoInternal(ControllerScriptHandle* handle,
                                                                             int32_t layer)
{
    return ClipInfoArray(ControllerOfHandle(handle), layer, true);
}

System::Array* AnimatorControllerPlayable_GetNextAnimatorClipInfoInternal(ControllerScriptHandle* handle, int32_t layer)
{
    // False selects the clips of the next state, where the call above passes true for the current
    // one.
    return ClipInfoArray(ControllerOfHandle(handle), layer, false);
}

// Fills the script's own list in place and reuses its backing array when that is long enough. With
// a capacity of 4 and 2 clips the array stays and the size becomes 2; with 6 clips a new array of
// exactly 6 replaces it.
void AnimatorControllerPlayable_GetAnimatorClipInfoInternal(ControllerScriptHandle* handle, int32_t layer,
                                                            ScriptingBool isCurrent, System::Object* clips)
{
    ::AnimatorControllerPlayable& node = ControllerOfHandle(handle);
    // The list is verified before any clips are gathered, so an unsuitable one raises without
    // being changed.
    const ClipInfoListLayout list = ClipInfoListOf(clips);
    dynamic_array<::AnimatorClipInfo> infos(kMemTempAlloc);
    node.GetClipInfos(layer, isCurrent.IsTrue(), infos);
    const int32_t count = int32_t(infos.size());
    System::Array* items = *list.items;
    // Compares with the array's capacity, not with the list's current size. A list without an
    // array gets one even for zero clips.
    if (items == nullptr || ScriptingArrayLength(items) < count)
    {
        // The old elements are not carried over, because the loop below writes all slots up to the
        // new size.
        items = NewScriptingArray(Nakri::ClassOf<CorvaEngine::AnimatorClipInfo>::Get(),
                                  sizeof(CorvaEngine::AnimatorClipInfo), count);
        if (items == nullptr)
            Nakri::Raise(nullptr);
        *list.items = items;
    }
    for (int32_t i = 0; i < count; ++i)
        *static_cast<CorvaEngine::AnimatorClipInfo*>(ScriptingArrayElementPtr(
            items, i, sizeof(CorvaEngine::AnimatorClipInfo))) = AnimatorClipInfoToScripting(infos[size_t(i)]);
    *list.size = count;
    // A changed version is how a List tells its running enumerators that the contents were
    // modified.
    ++*list.version;
}

int32_t AnimatorControllerPlayable_GetAnimatorClipInfoCountInternal(ControllerScriptHandle* handle, int32_t layer,
                                                                    ScriptingBool isCurrent)
{
    // Asks the node for the number directly, without collecting the clip infos, so scripts can
    // size a list cheaply.
    return ControllerOfHandle(handle).GetClipInfoCount(layer, isCurrent.IsTrue());
}

// The way back from a hash to its text. The signed number from the script is cast to the unsigned
// form that the node works with.
System::String* AnimatorControllerPlayable_ResolveHashInternal(ControllerScriptHandle* handle, int32_t hash)
{
    const core::string name = ControllerOfHandle(handle).ResolveHash(uint32_t(hash));
    return CreateScriptingStringWithLength(name.c_str(), name.size());
}

ScriptingBool AnimatorControllerPlayable_IsInTransitionInternal(ControllerScriptHandle* handle, int32_t layer)
{
    return ControllerOfHandle(handle).IsInTransition(layer);
}

ScriptingBool AnimatorControllerPlayable_HasStateInternal(ControllerScriptHandle* handle, int32_t layer,
                                                          int32_t stateID)
{
    // The state is given by hash, as in the Play and CrossFade calls, so a script can test a state
    // with the same number before it goes there.
    return ControllerOfHandle(handle).HasState(layer, uint32_t(stateID));
}

// Play, PlayInFixedTime and the two CrossFade calls share GotoState. The flag says whether the
// time is fixed or normalized, then come the time and the transition duration; the last argument
// is 0 in all four. Playing is thus a transition with duration 0.
void AnimatorControllerPlayable_PlayInternal(ControllerScriptHandle* handle, int32_t stateNameHash, int32_t layer,
                                             float normalizedTime)
{
    ControllerOfHandle(handle).GotoState(layer, uint32_t(stateNameHash), false, normalizedTime, 0.0f, 0.0f);
}

void AnimatorControllerPlayable_PlayInFixedTimeInternal(ControllerScriptHandle* handle, int32_t stateNameHash,
                                                        int32_t layer, float fixedTime)
{
    // Differs from PlayInternal only in the flag, which makes the node read the time as fixed
    // time.
    ControllerOfHandle(handle).GotoState(layer, uint32_t(stateNameHash), true, fixedTime, 0.0f, 0.0f);
}

// The order of arguments changes on the way: scripts give the duration before the layer, GotoState
// wants it after the time. A duration of 0.25 on layer 0 at time 0.5 becomes GotoState(0, hash,
// false, 0.5, 0.25, 0).
void AnimatorControllerPlayable_CrossFadeInternal(ControllerScriptHandle* handle, int32_t stateNameHash,
                                                  float transitionDuration, int32_t layer, float normalizedTime)
{
    ControllerOfHandle(handle).GotoState(layer, uint32_t(stateNameHash), false, normalizedTime, transitionDuration,
                                         0.0f);
}

void AnimatorControllerPlayable_CrossFadeInFixedTimeInternal(ControllerScriptHandle* handle, int32_t stateNameHash,
                                                             float transitionDuration, int32_t layer, float fixedTime)
{
    // The flag is shared by the whole call, so this passes a fixed time together with the
    // duration, while CrossFadeInternal passes a normalized one.
    ControllerOfHandle(handle).GotoState(layer, uint32_t(stateNameHash), true, fixedTime, transitionDuration, 0.0f);
}
