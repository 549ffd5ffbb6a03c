/*
 * Implements the small value types that scripts use to refer to the engine's playables, outputs
 * and graphs. Each holds an address and a version, and its operations pass a pointer to the value
 * itself to a named InternalCall, leaving the work to the engine. Comparison and hashing are the
 * exception: they are done here from the value alone. A graph hands out playable handles through
 * CreatePlayableHandle and fills in output handles through CreateScriptOutputInternal. The
 * Register methods expose fields and methods to the runtime.
 */
#include "Managed/CorvaEngine/PlayableHandle.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Playables/Playable.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

// The address is not a managed reference: the values hold none.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Playables::PlayableHandle>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Playables::PlayableHandle>("CorvaEngine.Playables", "PlayableHandle",
                                                                     Nakri::kClassReferenceFree)};
// kClassReferenceFree holds for this type and the graph below for the same reason: their
// registered fields are an address and a version. Adding a field that refers to a managed object
// would make the flag untrue.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Playables::PlayableOutputHandle>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Playables::PlayableOutputHandle>(
        "CorvaEngine.Playables", "PlayableOutputHandle", Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Playables::PlayableGraph>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Playables::PlayableGraph>("CorvaEngine.Playables", "PlayableGraph",
                                                                    Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
namespace Playables
{
namespace
{
// The address's hash (its two halves folded) XOR the version's.
int32_t PlayableHandleHash(const System::IntPtr& address, int32_t version)
{
    // Widening to 64 bits first keeps the shift by 32 below valid where pointers have only 32
    // bits; the upper half is then zero.
    const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(address.value));
    // For address 0x0000000100000010 and version 3, the halves 0x10 and 0x1 fold to 0x11, and XOR
    // with 3 gives 0x12, or 18. Different handles may share a hash, so a match does not prove
    // equality.
    return int32_t(uint32_t(bits) ^ uint32_t(bits >> 32)) ^ version;
}
} // namespace

bool PlayableHandle::IsValid()
{
    // The engine receives the whole value by pointer, so it sees the address together with the
    // version.
    static constinit InternalCall<ScriptingBool(PlayableHandle*)> call(
        "CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_IsValidInternal");
    return call(this).IsTrue();
}

System::Type* PlayableHandle::GetPlayableType()
{
    static constinit InternalCall<System::Type*(PlayableHandle*)> call(
        "CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_GetPlayableTypeOf");
    // The type comes from the engine at each call; the handle stores none.
    return call(this);
}

PlayState PlayableHandle::GetPlayState()
{
    // The engine's result is typed as PlayState directly, so no cast from an integer is needed
    // here.
    static constinit InternalCall<PlayState(PlayableHandle*)> call(
        "CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_GetPlayStateInternal");
    return call(this);
}

void PlayableHandle::SetPlayState(PlayState state)
{
    static constinit InternalCall<void(PlayableHandle*, PlayState)> call(
        "CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_SetPlayStateInternal");
    // Changes the playable the handle refers to, so other copies of the same handle see the new
    // state as well.
    call(this, state);
}

void PlayableHandle::SetTime(double time)
{
    static constinit InternalCall<void(PlayableHandle*, double)> call(
        "CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_SetTimeInternal");
    // The time goes over as a double, without clamping or a check against the duration on this
    // side.
    call(this, time);
}

void PlayableHandle::SetDuration(double duration)
{
    static constinit InternalCall<void(PlayableHandle*, double)> call(
        "CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_SetDurationInternal");
    // Sent separately from the time: setting one here does not adjust the other.
    call(this, duration);
}

int32_t PlayableHandle::GetInputCount()
{
    static constinit InternalCall<int32_t(PlayableHandle*)> call(
        "CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_GetInputCountInternal");
    // The count is read from the engine each time, so it reflects an earlier SetInputCount only as
    // far as the engine applied it.
    return call(this);
}

void PlayableHandle::SetInputCount(int32_t count)
{
    static constinit InternalCall<void(PlayableHandle*, int32_t)> call(
        "CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_SetInputCountInternal");
    // The count is passed on unchanged, zero and negative values included; any limit is the
    // engine's to apply.
    call(this, count);
}

bool PlayableHandle::Equals(const System::Object* other) const
{
    const PlayableHandle* value = ValueRules::BoxedValue<PlayableHandle>(other);
    // The null test has to come first, since the right-hand side dereferences value. An argument
    // for which BoxedValue gives null therefore compares unequal.
    return value != nullptr && op_Equality(*this, *value);
}

int32_t PlayableHandle::GetHashCode() const
{
    // Uses both fields, so handles with the same address but different versions get different
    // hashes.
    return PlayableHandleHash(m_Handle, m_Version);
}

void PlayableHandle::Register(Nakri::ImageBuilder& image)
{
    // Equals and GetHashCode are marked virtual as well as public; they are the two methods the
    // runtime's object class also offers. The fields are private to scripts, which work through
    // the methods.
    image.Class<PlayableHandle>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &PlayableHandle::m_Handle, Nakri::kFieldPrivate)
        .Field("m_Version", &PlayableHandle::m_Version, Nakri::kFieldPrivate)
        .Method<&PlayableHandle::get_Null>("get_Null")
        .Method<&PlayableHandle::IsValid>("IsValid")
        .Method<&PlayableHandle::GetPlayableType>("GetPlayableType")
        .Method<&PlayableHandle::GetPlayState>("GetPlayState")
        .Method<&PlayableHandle::SetPlayState>("SetPlayState")
        .Method<&PlayableHandle::SetTime>("SetTime")
        .Method<&PlayableHandle::SetDuration>("SetDuration")
        .Method<&PlayableHandle::GetInputCount>("GetInputCount")
        .Method<&PlayableHandle::SetInputCount>("SetInputCount")
        .Method<&PlayableHandle::Equals>("Equals", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PlayableHandle::GetHashCode>("GetHashCode", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PlayableHandle::op_Equality>("op_Equality")
        .Method<&PlayableHandle::op_Inequality>("op_Inequality");
}

bool PlayableOutputHandle::IsValid()
{
    static constinit InternalCall<ScriptingBool(PlayableOutputHandle*)> call(
        "CorvaEngine.Playables.PlayableOutputHandle::INTERNAL_CALL_IsValidInternal");
    // Outputs have an engine function of their own, so a playable handle's check cannot stand in
    // for this one.
    return call(this).IsTrue();
}

System::Type* PlayableOutputHandle::GetPlayableOutputType()
{
    static constinit InternalCall<System::Type*(PlayableOutputHandle*)> call(
        "CorvaEngine.Playables.PlayableOutputHandle::INTERNAL_CALL_GetPlayableOutputTypeOf");
    return call(this);
}

bool PlayableOutputHandle::Equals(const System::Object* other) const
{
    const PlayableOutputHandle* value = ValueRules::BoxedValue<PlayableOutputHandle>(other);
    // Works as for PlayableHandle, but unboxes a PlayableOutputHandle.
    return value != nullptr && op_Equality(*this, *value);
}

int32_t PlayableOutputHandle::GetHashCode() const
{
    // Shares the playable handle's hash, so an output and a playable with equal address and
    // version hash alike.
    return PlayableHandleHash(m_Handle, m_Version);
}

void PlayableOutputHandle::Register(Nakri::ImageBuilder& image)
{
    image.Class<PlayableOutputHandle>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &PlayableOutputHandle::m_Handle, Nakri::kFieldPrivate)
        .Field("m_Version", &PlayableOutputHandle::m_Version, Nakri::kFieldPrivate)
        .Method<&PlayableOutputHandle::get_Null>("get_Null")
        .Method<&PlayableOutputHandle::IsValid>("IsValid")
        .Method<&PlayableOutputHandle::GetPlayableOutputType>("GetPlayableOutputType")
        .Method<&PlayableOutputHandle::Equals>("Equals", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PlayableOutputHandle::GetHashCode>("GetHashCode", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PlayableOutputHandle::op_Equality>("op_Equality")
        .Method<&PlayableOutputHandle::op_Inequality>("op_Inequality");
}

PlayableHandle PlayableGraph::CreatePlayableHandle()
{
    static constinit InternalCall<ScriptingBool(PlayableGraph*, PlayableHandle*)> call(
        "CorvaEngine.Playables.PlayableGraph::INTERNAL_CALL_CreatePlayableHandleInternal");
    // Starts from the null handle so that the engine is given a defined value to fill in.
    PlayableHandle handle = PlayableHandle::get_Null();
    // When the engine reports failure, a fresh null handle is returned and whatever was written to
    // handle is discarded. Callers can thus detect failure from the result alone.
    return call(this, &handle).IsTrue() ? handle : PlayableHandle::get_Null();
}

bool PlayableGraph::CreateScriptOutputInternal(PlayableGraph* graph, System::String* name, PlayableOutputHandle* handle)
{
    static constinit InternalCall<ScriptingBool(PlayableGraph*, System::String*, PlayableOutputHandle*)> call(
        "CorvaEngine.Playables.PlayableGraph::INTERNAL_CALL_CreateScriptOutputInternal");
    // Unlike CreatePlayableHandle, this returns the bool and writes through the caller's pointer.
    // On false nothing resets the handle here, so callers should go by the result.
    return call(graph, name, handle).IsTrue();
}

void PlayableGraph::Register(Nakri::ImageBuilder& image)
{
    // Only creation is offered on the graph: no equality or hash methods are registered, unlike
    // for the two handle types.
    image.Class<PlayableGraph>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &PlayableGraph::m_Handle, Nakri::kFieldPrivate)
        .Field("m_Version", &PlayableGraph::m_Version, Nakri::kFieldPrivate)
        .Method<&PlayableGraph::CreatePlayableHandle>("CreatePlayableHandle")
        .Method<&PlayableGraph::CreateScriptOutputInternal>("CreateScriptOutputInternal", Nakri::kMethodPrivate);
}
} // namespace Playables
} // namespace CorvaEngine
