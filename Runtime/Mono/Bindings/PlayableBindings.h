#pragma once

// The checks every internal call runs on the playable, graph and output
// handles a script passes, and the natives behind the core playable calls
// (their registered names go into the internal-calls list). Handles come by
// address, in the engine's layout.

#include "Managed/CorvaEngine/InternalCall.h"
#include "Runtime/Director/PlayableHandle.h"

#include <cstdint>

namespace System
{
class String;
class Type;
} // namespace System

// Each raises the exception for the first thing wrong with the handle and
// returns only for a valid one.
void CheckPlayableGraphHandle(const PlayableGraphHandle& handle);
void CheckPlayableOutputHandle(const PlayableOutputHandle& handle);
// A handle without its record passes when nullAllowed; every internal call
// disallows it.
void CheckPlayableHandle(const PlayableHandle& handle, bool nullAllowed);

// The checked objects.
PlayableGraph& PlayableGraphFromScripting(const PlayableGraphHandle* handle);
PlayableOutput& PlayableOutputFromScripting(const PlayableOutputHandle* handle);
// Every playable call from a script passes here: a live handle goes straight
// through, anything else takes the checks and their exceptions.
inline Playable& PlayableFromScripting(const PlayableHandle* handle)
{
    if (handle->version == 0 || !handle->IsValid())
        CheckPlayableHandle(*handle, false);
    return *static_cast<Playable*>(handle->node->target);
}
// The checked playable when it is of kind T, else null: a valid handle of
// another kind (an audio playable handed to an animation call) is treated
// as an invalid one.
template <class T> T* PlayableOfKindFromScripting(const PlayableHandle* handle)
{
    return dynamic_cast<T*>(&PlayableFromScripting(handle));
}
template <class T> T* PlayableOutputOfKindFromScripting(const PlayableOutputHandle* handle)
{
    return dynamic_cast<T*>(&PlayableOutputFromScripting(handle));
}

// "CorvaEngine.Playables.PlayableHandle::": no check, never raises.
ScriptingBool PlayableHandle_INTERNAL_CALL_IsValidInternal(const PlayableHandle* handle);
// The System.Type of the playable's managed class; null when it has none.
System::Type* PlayableHandle_INTERNAL_CALL_GetPlayableTypeOf(const PlayableHandle* handle);
int32_t PlayableHandle_INTERNAL_CALL_GetPlayStateInternal(const PlayableHandle* handle);
void PlayableHandle_INTERNAL_CALL_SetPlayStateInternal(const PlayableHandle* handle, int32_t state);
void PlayableHandle_INTERNAL_CALL_SetTimeInternal(const PlayableHandle* handle, double time);
void PlayableHandle_INTERNAL_CALL_SetDurationInternal(const PlayableHandle* handle, double duration);
int32_t PlayableHandle_INTERNAL_CALL_GetInputCountInternal(const PlayableHandle* handle);
void PlayableHandle_INTERNAL_CALL_SetInputCountInternal(const PlayableHandle* handle, int32_t count);

// "CorvaEngine.Playables.PlayableGraph::": a script output named by the
// CRC-32 of the name's UTF-8 bytes; a plain playable that feeds any output.
ScriptingBool PlayableGraph_INTERNAL_CALL_CreateScriptOutputInternal(const PlayableGraphHandle* graph,
                                                                     System::String* name,
                                                                     PlayableOutputHandle* handle);
ScriptingBool PlayableGraph_INTERNAL_CALL_CreatePlayableHandleInternal(const PlayableGraphHandle* graph,
                                                                       PlayableHandle* handle);

// "CorvaEngine.Playables.PlayableOutputHandle::".
ScriptingBool PlayableOutputHandle_INTERNAL_CALL_IsValidInternal(const PlayableOutputHandle* handle);
System::Type* PlayableOutputHandle_INTERNAL_CALL_GetPlayableOutputTypeOf(const PlayableOutputHandle* handle);
