/*
 * Lets scripts work on playables, graphs and outputs through handles that pair a node pointer with
 * a version number. A handle is checked first, and the reference that comes back is then used for
 * one call on the native object. A handle is stale once its version differs from the one in its
 * node. The two IsValid calls skip the raising checks, so a script can ask about a handle of any
 * state without an exception.
 */
#include "Runtime/Mono/Bindings/PlayableBindings.h"

#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include "Platform/ManagedRuntime/ClassInfo.h"

// The order of the tests matters: the node is read in the last one, so the null test must come
// before it, and the raise calls must not return. A handle with version 0 is reported as never
// created, even when its node is null too.
void CheckPlayableGraphHandle(const PlayableGraphHandle& handle)
{
    if (handle.version == 0)
        RaiseInvalidOperationException(
            "This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.");
    if (handle.node == nullptr)
        RaiseNullReferenceException("This PlayableGraph is null. Call IsValid() on PlayableGraphs to verify that "
                                    "they are valid before calling methods on them.");
    // A handle holding version 3 whose node now says 4 fails here: the node is still readable, but
    // it no longer stands for the graph the handle was made for.
    if (handle.node->version != handle.version)
        RaiseInvalidOperationException("This PlayableGraph is invalid. It may have been deleted.");
}

// Runs the same three tests in the same order as the graph check, with messages that name the
// output.
void CheckPlayableOutputHandle(const PlayableOutputHandle& handle)
{
    if (handle.version == 0)
        RaiseInvalidOperationException("This PlayableOutput is invalid. To create a valid PlayableOutput, please "
                                       "use the PlayableGraph.CreateOutput method.");
    if (handle.node == nullptr)
        RaiseNullReferenceException("This PlayableOutput is null. Call IsValid() on PlayableOutputs to verify that "
                                    "they are valid before calling methods on them.");
    if (handle.node->version != handle.version)
        RaiseInvalidOperationException("This PlayableOutput is invalid. It may have been deleted.");
}

// Version 0 is refused even when nullAllowed is set; the flag lets through only a null node with a
// nonzero version.
void CheckPlayableHandle(const PlayableHandle& handle, bool nullAllowed)
{
    if (handle.version == 0)
        RaiseArgumentException("The playable passed as an argument is invalid. To create a valid playable, please "
                               "use the appropriate Create method");
    // The null guard is needed because the null test comes after this one, and with nullAllowed a
    // null node gets past both.
    if (handle.node != nullptr && handle.node->version != handle.version)
        RaiseInvalidOperationException("The playable passed as an argument is invalid. It may have been deleted.");
    if (handle.node == nullptr && !nullAllowed)
        RaiseArgumentNullException("The playable passed as an argument is null. Call IsValid() on playables to "
                                   "verify that they are valid before you use them.");
}

PlayableGraph& PlayableGraphFromScripting(const PlayableGraphHandle* handle)
{
    CheckPlayableGraphHandle(*handle);
    return *handle->Get();
}

PlayableOutput& PlayableOutputFromScripting(const PlayableOutputHandle* handle)
{
    CheckPlayableOutputHandle(*handle);
    return *handle->Get();
}

namespace
{
// Carries a missing managed class through as a null type, so both type queries can pass
// GetScriptClass() straight in.
System::Type* PlayableBindingsTypeOf(const Nakri::ClassInfo* klass)
{
    return klass != nullptr ? klass->GetSystemType() : nullptr;
}
} // namespace

ScriptingBool PlayableHandle_INTERNAL_CALL_IsValidInternal(const PlayableHandle* handle)
{
    return ScriptingBool(handle->IsValid());
}

System::Type* PlayableHandle_INTERNAL_CALL_GetPlayableTypeOf(const PlayableHandle* handle)
{
    return PlayableBindingsTypeOf(PlayableFromScripting(handle).GetScriptClass());
}

int32_t PlayableHandle_INTERNAL_CALL_GetPlayStateInternal(const PlayableHandle* handle)
{
    // The state crosses as an integer and is cast back in SetPlayStateInternal, so the managed
    // enum and PlayState must keep the same numbering.
    return int32_t(PlayableFromScripting(handle).GetPlayState());
}

void PlayableHandle_INTERNAL_CALL_SetPlayStateInternal(const PlayableHandle* handle, int32_t state)
{
    PlayableFromScripting(handle).SetPlayState(PlayState(state));
}

void PlayableHandle_INTERNAL_CALL_SetTimeInternal(const PlayableHandle* handle, double time)
{
    PlayableFromScripting(handle).SetTime(time);
}

void PlayableHandle_INTERNAL_CALL_SetDurationInternal(const PlayableHandle* handle, double duration)
{
    PlayableFromScripting(handle).SetDuration(duration);
}

int32_t PlayableHandle_INTERNAL_CALL_GetInputCountInternal(const PlayableHandle* handle)
{
    return PlayableFromScripting(handle).GetInputCount();
}

void PlayableHandle_INTERNAL_CALL_SetInputCountInternal(const PlayableHandle* handle, int32_t count)
{
    PlayableFromScripting(handle).SetInputCount(count);
}

ScriptingBool PlayableGraph_INTERNAL_CALL_CreateScriptOutputInternal(const PlayableGraphHandle* graph,
                                                                     System::String* name, PlayableOutputHandle* handle)
{
    // The graph is checked before the name is converted, so a bad graph handle raises before any
    // output is created.
    PlayableGraph& owner = PlayableGraphFromScripting(graph);
    const core::string text = ScriptingStringToCoreString(name);
    ScriptPlayableOutput* output = CreateScriptOutput(owner, text.c_str());
    // On this path the caller's handle is left unwritten, so a script may use it only after a true
    // result.
    if (output == nullptr)
        return false;
    *handle = GetOutputHandle(*output);
    return true;
}

ScriptingBool PlayableGraph_INTERNAL_CALL_CreatePlayableHandleInternal(const PlayableGraphHandle* graph,
                                                                       PlayableHandle* handle)
{
    // The graph check runs while the argument is evaluated, so a bad graph handle raises before a
    // playable is created.
    Playable* playable = CreatePlayableInGraph(PlayableGraphFromScripting(graph), kAnyOutputKind);
    *handle = GetPlayableHandle(*playable);
    return true;
}

ScriptingBool PlayableOutputHandle_INTERNAL_CALL_IsValidInternal(const PlayableOutputHandle* handle)
{
    return ScriptingBool(handle->IsValid());
}

System::Type* PlayableOutputHandle_INTERNAL_CALL_GetPlayableOutputTypeOf(const PlayableOutputHandle* handle)
{
    return PlayableBindingsTypeOf(PlayableOutputFromScripting(handle).GetScriptClass());
}
