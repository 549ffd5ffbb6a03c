/*
 * Serves the scripting API's delayed calls, coroutines and script settings by resolving the
 * managed receiver to its native component and forwarding to it or to the delayed call manager.
 * Delayed calls are filed under the component's instance ID with one shared callback and the
 * method name as user data, so cancelling and querying must pass the same ID and callback to find
 * them. Starting a coroutine returns a managed handle; stopping by handle and releasing read the
 * native record from its m_Ptr field.
 */
#include "Runtime/Mono/Bindings/MonoBehaviourBindings.h"

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptMethodByName.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr int32_t kInvokeCallMode = kRunFixedFrameRate | kRunDynamicFrameRate;
// The limit itself is excluded: a repeat rate has to be greater than this, or exactly 0 for no
// repeat.
constexpr float kMinRepeatRate = 1e-5f;

// Raises instead of returning null, so callers use the reference without a check of their own.
MonoBehaviour& Receiver(CorvaEngine::MonoBehaviour* self)
{
    return *GetNativeObjectOrThrow<MonoBehaviour>(self);
}

// The receiver, then the tested argument, then the receiver's kind.
MonoBehaviour& CoroutineReceiver(CorvaEngine::MonoBehaviour* self, const void* tested, bool starting)
{
    Object* native = GetNativeObjectOrThrow(self);
    RequireNonNullArgument(tested);
    // An instance ID of 0 is refused like an object of another kind. Passing this test is what
    // makes the cast below valid; starting only picks the message.
    if (native->GetInstanceID() == 0 || !native->Is<MonoBehaviour>())
    {
        if (starting)
            RaiseArgumentException("Coroutines can only be started from a MonoBehaviour");
        RaiseArgumentException("Coroutines can only be stopped on a MonoBehaviour");
    }
    return *static_cast<MonoBehaviour*>(native);
}

// A heap copy of the name for the delayed call, freed by its clean-up.
char* CopyName(const core::string& name)
{
    // The extra byte is for the terminator: a name of 4 characters takes 5 bytes.
    char* copy = static_cast<char*>(std::malloc(name.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, name.c_str(), name.size() + 1);
    // Null when the allocation failed, so the caller has to test it.
    return copy;
}

// The cast is unchecked: only a coroutine handle or null may be passed in.
CorvaEngine::Coroutine* AsHandle(System::Object* handle)
{
    return static_cast<CorvaEngine::Coroutine*>(handle);
}
} // namespace

void AsyncOperation_InternalDestroy(CorvaEngine::AsyncOperation* self)
{
    if (self == nullptr || self->m_Ptr.value == nullptr)
        return;
    static_cast<AsyncOperation*>(self->m_Ptr.value)->Release();
}

void Coroutine_ReleaseCoroutine(CorvaEngine::Coroutine* self)
{
    if (self != nullptr)
        Coroutine::ReleaseFromManagedHandle(static_cast<Coroutine*>(self->m_Ptr.value));
}

void MonoBehaviour_Invoke(CorvaEngine::MonoBehaviour* self, System::String* methodName, float time)
{
    // A single call is a repeating one with rate 0, which passes the rate check below.
    MonoBehaviour_InvokeRepeating(self, methodName, time, 0.0f);
}

void MonoBehaviour_InvokeRepeating(CorvaEngine::MonoBehaviour* self, System::String* methodName, float time,
                                   float repeatRate)
{
    MonoBehaviour& behaviour = Receiver(self);
    // Written as a negation so that NaN, which fails both comparisons, is refused as well. Rates
    // of 0 and 0.5 pass; 0.00001 and negative rates raise.
    if (!(repeatRate == 0.0f || repeatRate > kMinRepeatRate))
        RaiseCorvaException("Invoke repeat rate has to be larger than 0.00001F)");
    // Copied only after the checks that can raise, so an exception leaves no allocation behind.
    char* name = CopyName(ScriptingStringToCoreString(methodName));
    if (name == nullptr)
        return;
    // The queued call takes over the name together with the function that frees it. The behaviour
    // is given by instance ID, not by pointer, so the queue keeps no pointer that could outlive
    // it.
    CallDelayed(&InvokeByNameCallback, behaviour.GetInstanceID(), name, &FreeInvokeName, kInvokeCallMode, time,
                repeatRate);
}

void MonoBehaviour_CancelInvoke(CorvaEngine::MonoBehaviour* self, System::String* methodName)
{
    MonoBehaviour& behaviour = Receiver(self);
    core::string name = ScriptingStringToCoreString(methodName);
    // The matcher limits the cancel to calls with this method name. The name is a local string
    // needed only during this call, unlike the heap copy that a queued call keeps.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(behaviour.GetInstanceID(), &InvokeByNameCallback, &InvokeNameMatches,
                                 const_cast<char*>(name.c_str()));
}

void MonoBehaviour_Internal_CancelInvokeAll(CorvaEngine::MonoBehaviour* self)
{
    MonoBehaviour& behaviour = Receiver(self);
    // With no matcher and no name, the ID and callback alone select the calls, whatever their
    // method.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(behaviour.GetInstanceID(), &InvokeByNameCallback, nullptr, nullptr);
}

ScriptingBool MonoBehaviour_IsInvoking(CorvaEngine::MonoBehaviour* self, System::String* methodName)
{
    MonoBehaviour& behaviour = Receiver(self);
    core::string name = ScriptingStringToCoreString(methodName);
    const DelayedCallManager* calls = GetDelayedCallManager();
    // Without a manager nothing can be queued, so the answer is false and the lookup is skipped.
    return ScriptingBool(calls != nullptr &&
                         calls->HasDelayedCall(behaviour.GetInstanceID(), &InvokeByNameCallback, &InvokeNameMatches,
                                               const_cast<char*>(name.c_str())));
}

ScriptingBool MonoBehaviour_Internal_IsInvokingAll(CorvaEngine::MonoBehaviour* self)
{
    MonoBehaviour& behaviour = Receiver(self);
    const DelayedCallManager* calls = GetDelayedCallManager();
    return ScriptingBool(calls != nullptr &&
                         calls->HasDelayedCall(behaviour.GetInstanceID(), &InvokeByNameCallback, nullptr, nullptr));
}

CorvaEngine::Coroutine* MonoBehaviour_StartCoroutine_Auto_Internal(CorvaEngine::MonoBehaviour* self,
                                                                   System::Object* routine)
{
    MonoBehaviour& behaviour = CoroutineReceiver(self, routine, true);
    return AsHandle(behaviour.StartCoroutineChecked(routine));
}

CorvaEngine::Coroutine* MonoBehaviour_StartCoroutine(CorvaEngine::MonoBehaviour* self, System::String* methodName,
                                                     System::Object* value)
{
    // The managed name is tested for null here, before it is converted below.
    MonoBehaviour& behaviour = CoroutineReceiver(self, methodName, true);
    const core::string name = ScriptingStringToCoreString(methodName);
    return AsHandle(behaviour.StartCoroutineByName(name.c_str(), value));
}

void MonoBehaviour_StopCoroutine(CorvaEngine::MonoBehaviour* self, System::String* methodName)
{
    Object* native = GetNativeObjectOrThrow(self);
    // A wrapper of this class always stands for a script component; anything
    // else has no coroutines to stop.
    if (!native->Is<MonoBehaviour>())
        return;
    const core::string name = ScriptingStringToCoreString(methodName);
    static_cast<MonoBehaviour*>(native)->StopCoroutineByName(name.c_str());
}

void MonoBehaviour_StopCoroutineViaEnumerator_Auto(CorvaEngine::MonoBehaviour* self, System::Object* routine)
{
    CoroutineReceiver(self, routine, false).StopCoroutineByIterator(routine);
}

void MonoBehaviour_StopCoroutine_Auto(CorvaEngine::MonoBehaviour* self, CorvaEngine::Coroutine* routine)
{
    // The native record is tested, not the handle, so a null handle and a handle without a record
    // both fail as a null argument.
    Coroutine* record = routine != nullptr ? static_cast<Coroutine*>(routine->m_Ptr.value) : nullptr;
    CoroutineReceiver(self, record, false).StopCoroutineByHandle(record);
}

void MonoBehaviour_StopAllCoroutines(CorvaEngine::MonoBehaviour* self)
{
    Receiver(self).StopAllCoroutines();
}

ScriptingBool MonoBehaviour_get_useGUILayout(CorvaEngine::MonoBehaviour* self)
{
    return ScriptingBool(Receiver(self).GetUseGUILayout());
}

void MonoBehaviour_set_useGUILayout(CorvaEngine::MonoBehaviour* self, ScriptingBool value)
{
    Receiver(self).SetUseGUILayout(value.IsTrue());
}

System::String* MonoBehaviour_GetScriptClassName(CorvaEngine::MonoBehaviour* self)
{
    return CreateScriptingString(Receiver(self).GetScriptClassName().c_str());
}
