/*
 * Declares the native functions behind a script's delayed calls, coroutines, layout flag and class
 * name. Starting a coroutine returns a managed handle, which MonoBehaviour_StopCoroutine_Auto and
 * Coroutine_ReleaseCoroutine take back.
 */
#pragma once

// The internal calls of CorvaEngine.MonoBehaviour, CorvaEngine.Coroutine and
// the asynchronous operation's release (their registered names are in the
// internal-calls list).

#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Object.h"

namespace System
{
class Object;
class String;
} // namespace System

// Does nothing for a null wrapper or one that holds no operation.
void AsyncOperation_InternalDestroy(CorvaEngine::AsyncOperation* self);
void Coroutine_ReleaseCoroutine(CorvaEngine::Coroutine* self);

void MonoBehaviour_Invoke(CorvaEngine::MonoBehaviour* self, System::String* methodName, float time);
// A repeatRate of 0 means no repeat; any other value must be greater than 0.00001 or
// CorvaException is raised.
void MonoBehaviour_InvokeRepeating(CorvaEngine::MonoBehaviour* self, System::String* methodName, float time,
                                   float repeatRate);
void MonoBehaviour_CancelInvoke(CorvaEngine::MonoBehaviour* self, System::String* methodName);
void MonoBehaviour_Internal_CancelInvokeAll(CorvaEngine::MonoBehaviour* self);
// False when there is no delayed call manager.
ScriptingBool MonoBehaviour_IsInvoking(CorvaEngine::MonoBehaviour* self, System::String* methodName);
ScriptingBool MonoBehaviour_Internal_IsInvokingAll(CorvaEngine::MonoBehaviour* self);
CorvaEngine::Coroutine* MonoBehaviour_StartCoroutine_Auto_Internal(CorvaEngine::MonoBehaviour* self,
                                                                   System::Object* routine);
// A null methodName raises, as does a receiver that is no MonoBehaviour.
CorvaEngine::Coroutine* MonoBehaviour_StartCoroutine(CorvaEngine::MonoBehaviour* self, System::String* methodName,
                                                     System::Object* value);
// A native object of another kind is ignored here, while the two stops below raise
// ArgumentException.
void MonoBehaviour_StopCoroutine(CorvaEngine::MonoBehaviour* self, System::String* methodName);
void MonoBehaviour_StopCoroutineViaEnumerator_Auto(CorvaEngine::MonoBehaviour* self, System::Object* routine);
// A handle without a native record is treated like a null one and raises.
void MonoBehaviour_StopCoroutine_Auto(CorvaEngine::MonoBehaviour* self, CorvaEngine::Coroutine* routine);
void MonoBehaviour_StopAllCoroutines(CorvaEngine::MonoBehaviour* self);
ScriptingBool MonoBehaviour_get_useGUILayout(CorvaEngine::MonoBehaviour* self);
void MonoBehaviour_set_useGUILayout(CorvaEngine::MonoBehaviour* self, ScriptingBool value);
System::String* MonoBehaviour_GetScriptClassName(CorvaEngine::MonoBehaviour* self);
