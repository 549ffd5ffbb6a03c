#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
namespace
{
using NamedCall = InternalMethodCall<void(MonoBehaviour*, System::String*)>;
using PlainCall = InternalMethodCall<void(MonoBehaviour*)>;
} // namespace

void MonoBehaviour::Invoke(System::String* methodName, float time)
{
    static constinit InternalMethodCall<void(MonoBehaviour*, System::String*, float)> call(
        "CorvaEngine.MonoBehaviour::Invoke");
    call(this, methodName, time);
}

void MonoBehaviour::InvokeRepeating(System::String* methodName, float time, float repeatRate)
{
    static constinit InternalMethodCall<void(MonoBehaviour*, System::String*, float, float)> call(
        "CorvaEngine.MonoBehaviour::InvokeRepeating");
    call(this, methodName, time, repeatRate);
}

void MonoBehaviour::CancelInvoke()
{
    Internal_CancelInvokeAll();
}

void MonoBehaviour::CancelInvoke(System::String* methodName)
{
    static constinit NamedCall call("CorvaEngine.MonoBehaviour::CancelInvoke");
    call(this, methodName);
}

void MonoBehaviour::Internal_CancelInvokeAll()
{
    static constinit PlainCall call("CorvaEngine.MonoBehaviour::Internal_CancelInvokeAll");
    call(this);
}

bool MonoBehaviour::IsInvoking()
{
    return Internal_IsInvokingAll();
}

bool MonoBehaviour::IsInvoking(System::String* methodName)
{
    static constinit InternalMethodCall<ScriptingBool(MonoBehaviour*, System::String*)> call(
        "CorvaEngine.MonoBehaviour::IsInvoking");
    return call(this, methodName).IsTrue();
}

bool MonoBehaviour::Internal_IsInvokingAll()
{
    static constinit InternalMethodCall<ScriptingBool(MonoBehaviour*)> call(
        "CorvaEngine.MonoBehaviour::Internal_IsInvokingAll");
    return call(this).IsTrue();
}

Coroutine* MonoBehaviour::StartCoroutine_Auto_Internal(System::Collections::IEnumerator* routine)
{
    static constinit InternalMethodCall<Coroutine*(MonoBehaviour*, System::Collections::IEnumerator*)> call(
        "CorvaEngine.MonoBehaviour::StartCoroutine_Auto_Internal");
    return call(this, routine);
}

Coroutine* MonoBehaviour::StartCoroutine(System::String* methodName, System::Object* value)
{
    static constinit InternalMethodCall<Coroutine*(MonoBehaviour*, System::String*, System::Object*)> call(
        "CorvaEngine.MonoBehaviour::StartCoroutine");
    return call(this, methodName, value);
}

void MonoBehaviour::StopCoroutine(System::String* methodName)
{
    static constinit NamedCall call("CorvaEngine.MonoBehaviour::StopCoroutine");
    call(this, methodName);
}

void MonoBehaviour::StopCoroutineViaEnumerator_Auto(System::Collections::IEnumerator* routine)
{
    static constinit InternalMethodCall<void(MonoBehaviour*, System::Collections::IEnumerator*)> call(
        "CorvaEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto");
    call(this, routine);
}

void MonoBehaviour::StopCoroutine_Auto(Coroutine* routine)
{
    static constinit InternalMethodCall<void(MonoBehaviour*, Coroutine*)> call(
        "CorvaEngine.MonoBehaviour::StopCoroutine_Auto");
    call(this, routine);
}

void MonoBehaviour::StopAllCoroutines()
{
    static constinit PlainCall call("CorvaEngine.MonoBehaviour::StopAllCoroutines");
    call(this);
}

bool MonoBehaviour::get_useGUILayout()
{
    static constinit InternalMethodCall<ScriptingBool(MonoBehaviour*)> call(
        "CorvaEngine.MonoBehaviour::get_useGUILayout");
    return call(this).IsTrue();
}

void MonoBehaviour::set_useGUILayout(bool value)
{
    static constinit InternalMethodCall<void(MonoBehaviour*, ScriptingBool)> call(
        "CorvaEngine.MonoBehaviour::set_useGUILayout");
    call(this, ScriptingBool(value));
}

System::String* MonoBehaviour::GetScriptClassName()
{
    static constinit InternalMethodCall<System::String*(MonoBehaviour*)> call(
        "CorvaEngine.MonoBehaviour::GetScriptClassName");
    return call(this);
}

void MonoBehaviour::print(System::Object* message)
{
    Debug::Log(message);
}

void MonoBehaviour::Register(Nakri::ClassBuilder<MonoBehaviour> c)
{
    using Enumerator = System::Collections::IEnumerator;
    using CancelAll = void (MonoBehaviour::*)();
    using CancelNamed = void (MonoBehaviour::*)(System::String*);
    using AskAll = bool (MonoBehaviour::*)();
    using AskNamed = bool (MonoBehaviour::*)(System::String*);
    using StartIterator = Coroutine* (MonoBehaviour::*)(Enumerator*);
    using StartNamed = Coroutine* (MonoBehaviour::*)(System::String*);
    using StartNamedWithValue = Coroutine* (MonoBehaviour::*)(System::String*, System::Object*);
    using StopNamed = void (MonoBehaviour::*)(System::String*);
    using StopIterator = void (MonoBehaviour::*)(Enumerator*);
    using StopHandle = void (MonoBehaviour::*)(Coroutine*);
    constexpr uint32_t kPrivate = Nakri::kMethodPrivate;
    c.TypeAttributes(Nakri::kTypePublic)
        .Method<&MonoBehaviour::Invoke>("Invoke")
        .Method<&MonoBehaviour::InvokeRepeating>("InvokeRepeating")
        .Method<static_cast<CancelAll>(&MonoBehaviour::CancelInvoke)>("CancelInvoke")
        .Method<&MonoBehaviour::Internal_CancelInvokeAll>("Internal_CancelInvokeAll", kPrivate)
        .Method<static_cast<CancelNamed>(&MonoBehaviour::CancelInvoke)>("CancelInvoke")
        .Method<static_cast<AskAll>(&MonoBehaviour::IsInvoking)>("IsInvoking")
        .Method<&MonoBehaviour::Internal_IsInvokingAll>("Internal_IsInvokingAll", kPrivate)
        .Method<static_cast<AskNamed>(&MonoBehaviour::IsInvoking)>("IsInvoking")
        .Method<&MonoBehaviour::StartCoroutine_Auto_Internal>("StartCoroutine_Auto_Internal", kPrivate)
        .Method<&MonoBehaviour::StartCoroutine_Auto>("StartCoroutine_Auto")
        .Method<static_cast<StartIterator>(&MonoBehaviour::StartCoroutine)>("StartCoroutine")
        .Method<static_cast<StartNamedWithValue>(&MonoBehaviour::StartCoroutine)>("StartCoroutine")
        .Method<static_cast<StartNamed>(&MonoBehaviour::StartCoroutine)>("StartCoroutine")
        .Method<static_cast<StopNamed>(&MonoBehaviour::StopCoroutine)>("StopCoroutine")
        .Method<static_cast<StopIterator>(&MonoBehaviour::StopCoroutine)>("StopCoroutine")
        .Method<static_cast<StopHandle>(&MonoBehaviour::StopCoroutine)>("StopCoroutine")
        .Method<&MonoBehaviour::StopCoroutineViaEnumerator_Auto>("StopCoroutineViaEnumerator_Auto", kPrivate)
        .Method<&MonoBehaviour::StopCoroutine_Auto>("StopCoroutine_Auto", kPrivate)
        .Method<&MonoBehaviour::StopAllCoroutines>("StopAllCoroutines")
        .Method<&MonoBehaviour::get_useGUILayout>("get_useGUILayout")
        .Method<&MonoBehaviour::set_useGUILayout>("set_useGUILayout")
        .Method<&MonoBehaviour::GetScriptClassName>("GetScriptClassName")
        .Method<&MonoBehaviour::print>("print");
}
} // namespace CorvaEngine
