/*
 * Keeps one combined delegate for each of three scene events and passes scene loads on to the
 * engine. Handlers enter and leave through the add and remove methods, which rewrite a static
 * slot; the Internal_ methods read that slot and invoke what they find, so the events and their
 * subscribers meet only there. Loading runs the other way, from LoadScene through an internal call
 * whose name is bound to a static object. Register describes the scene types, delegates and
 * methods to the image under string names.
 */
#include "Managed/CorvaEngine/SceneManager.h"

#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

// constinit makes the compiler reject a descriptor that would need start-up code, so these class
// descriptions can be used from other static initialisers whatever the order of translation units.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::SceneManagement::LoadSceneMode>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::SceneManagement::LoadSceneMode>("CorvaEngine.SceneManagement", "LoadSceneMode")};
// The reference-free flag holds only while Scene has no field that points to a managed object;
// adding such a field means dropping the flag.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::SceneManagement::Scene>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::SceneManagement::Scene>("CorvaEngine.SceneManagement", "Scene",
                                                                  Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
namespace SceneManagement
{
// New passes the address of this object to NewWithFunction as the class of the delegate, so each
// delegate type needs its own definition.
constinit Nakri::ClassInfo SceneLoadedCallback::s_Class{
    Nakri::DescribeClass<SceneLoadedCallback>("CorvaEngine.SceneManagement", "SceneLoadedCallback")};
constinit Nakri::ClassInfo SceneUnloadedCallback::s_Class{
    Nakri::DescribeClass<SceneUnloadedCallback>("CorvaEngine.SceneManagement", "SceneUnloadedCallback")};
constinit Nakri::ClassInfo ActiveSceneChangedCallback::s_Class{
    Nakri::DescribeClass<ActiveSceneChangedCallback>("CorvaEngine.SceneManagement", "ActiveSceneChangedCallback")};
constinit Nakri::ClassInfo SceneManager::s_Class{
    Nakri::DescribeClass<SceneManager>("CorvaEngine.SceneManagement", "SceneManager")};

namespace
{
// Static slots: the collector scans static data. Main thread only.
constinit SceneLoadedCallback* s_SceneLoaded = nullptr;
constinit SceneUnloadedCallback* s_SceneUnloaded = nullptr;
constinit ActiveSceneChangedCallback* s_ActiveSceneChanged = nullptr;

// The combined delegate comes back as the result and has to be stored, because the slot is what
// the Internal_ methods read. The downcast relies on both operands being of the same Callback
// type, which the template parameter enforces.
template <class Callback> void Combine(Callback*& slot, Callback* handler)
{
    slot = static_cast<Callback*>(System::MulticastDelegate::Combine(slot, handler));
}
// The result replaces the slot just as in Combine, and a null result leaves the event without
// handlers, which the Internal_ methods test for.
template <class Callback> void Remove(Callback*& slot, Callback* handler)
{
    slot = static_cast<Callback*>(System::MulticastDelegate::Remove(slot, handler));
}
} // namespace

// Two scenes are equal when their handles match; nothing else is compared.
bool Scene::Equals(System::Object* other) const
{
    // The class test must come before the cast below, as it proves that the object is a boxed
    // Scene. Classes are compared by descriptor address, so a boxed integer 5 is not equal to a
    // Scene whose handle is 5.
    if (other == nullptr || other->GetClass() != &Nakri::ValueTypeClass<Scene>::s_Class)
        return false;
    return static_cast<Nakri::Box<Scene>*>(other)->GetValue().m_Handle == m_Handle;
}

void Scene::Register(Nakri::ImageBuilder& image)
{
    image.Class<Scene>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &Scene::m_Handle, Nakri::kFieldPrivate)
        .Method<&Scene::get_handle>("get_handle")
        .Method<&Scene::GetHashCode>("GetHashCode", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Scene::Equals>("Equals", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}

SceneLoadedCallback* SceneLoadedCallback::New(System::Object* target, Function function)
{
    // The function's type is erased to void* here, and Invoke casts it back to the same Function
    // type; the two have to change together, or the call would go through a wrong signature.
    return static_cast<SceneLoadedCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

// Calls the members through InvokeEachCall, which gets the arguments in two forms: an array of
// their addresses and a lambda that makes the typed call.
void SceneLoadedCallback::Invoke(Scene scene, LoadSceneMode mode) const
{
    // The array points at this call's own parameters, in the order of the signature, so the
    // addresses are valid only until Invoke returns and must not be kept.
    void* arguments[] = {&scene, &mode};
    InvokeEachCall(*this, arguments,
                   [&](void* function, System::Object* target)
                   { reinterpret_cast<Function>(function)(target, scene, mode); });
}

SceneUnloadedCallback* SceneUnloadedCallback::New(System::Object* target, Function function)
{
    return static_cast<SceneUnloadedCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void SceneUnloadedCallback::Invoke(Scene scene) const
{
    void* arguments[] = {&scene};
    InvokeEachCall(*this, arguments,
                   [&](void* function, System::Object* target)
                   { reinterpret_cast<Function>(function)(target, scene); });
}

ActiveSceneChangedCallback* ActiveSceneChangedCallback::New(System::Object* target, Function function)
{
    return static_cast<ActiveSceneChangedCallback*>(
        NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void ActiveSceneChangedCallback::Invoke(Scene previous, Scene next) const
{
    // The previous scene comes first and the next one second, both here and in the typed call; as
    // both are Scene, the compiler would not notice a swap.
    void* arguments[] = {&previous, &next};
    InvokeEachCall(*this, arguments,
                   [&](void* function, System::Object* target)
                   { reinterpret_cast<Function>(function)(target, previous, next); });
}

void SceneManager::add_sceneLoaded(SceneLoadedCallback* handler)
{
    Combine(s_SceneLoaded, handler);
}

void SceneManager::remove_sceneLoaded(SceneLoadedCallback* handler)
{
    Remove(s_SceneLoaded, handler);
}

void SceneManager::add_sceneUnloaded(SceneUnloadedCallback* handler)
{
    Combine(s_SceneUnloaded, handler);
}

void SceneManager::remove_sceneUnloaded(SceneUnloadedCallback* handler)
{
    Remove(s_SceneUnloaded, handler);
}

void SceneManager::add_activeSceneChanged(ActiveSceneChangedCallback* handler)
{
    Combine(s_ActiveSceneChanged, handler);
}

void SceneManager::remove_activeSceneChanged(ActiveSceneChangedCallback* handler)
{
    Remove(s_ActiveSceneChanged, handler);
}

// What a handler raises goes on to the engine, which logs it.
void SceneManager::Internal_SceneLoaded(Scene scene, LoadSceneMode mode)
{
    // The slot is null while nobody is subscribed, and the event is then dropped. The slot is read
    // once into a local, so a handler that adds or removes a subscription rewrites the slot but
    // not the pointer being invoked.
    if (SceneLoadedCallback* handler = s_SceneLoaded)
        handler->Invoke(scene, mode);
}

void SceneManager::Internal_SceneUnloaded(Scene scene)
{
    if (SceneUnloadedCallback* handler = s_SceneUnloaded)
        handler->Invoke(scene);
}

void SceneManager::Internal_ActiveSceneChanged(Scene previous, Scene next)
{
    if (ActiveSceneChangedCallback* handler = s_ActiveSceneChanged)
        handler->Invoke(previous, next);
}

// Loads by name, with -1 passed in place of a build index, and drops the returned operation, so
// the caller gets nothing to wait on. For example, a name with LoadSceneMode::Additive becomes
// (name, -1, true, true), while any other mode gives false as the third argument.
void SceneManager::LoadScene(System::String* name, LoadSceneMode mode)
{
    LoadSceneAsyncNameIndexInternal(name, -1, mode == LoadSceneMode::Additive, true);
}

AsyncOperation* SceneManager::LoadSceneAsyncNameIndexInternal(System::String* name, int32_t buildIndex, bool additive,
                                                              bool mustCompleteNextFrame)
{
    // The call object is static, so one instance serves every call, and constinit spares it a
    // run-time initialisation. The string and the signature both have to agree with the engine's
    // function, which the compiler cannot check.
    static constinit InternalCall<AsyncOperation*(System::String*, int32_t, ScriptingBool, ScriptingBool)> call(
        "CorvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal");
    return call(name, buildIndex, ScriptingBool(additive), ScriptingBool(mustCompleteNextFrame));
}

// Registers Scene along with the enum, the delegates and the manager, so one call covers the types
// described here. The strings are independent of the C++ identifiers: renaming a method leaves its
// registered name as it was.
void SceneManager::Register(Nakri::ImageBuilder& image)
{
    image.Class<LoadSceneMode>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Single", &ValueRules::kEnumConstant<LoadSceneMode::Single>)
        .StaticField("Additive", &ValueRules::kEnumConstant<LoadSceneMode::Additive>);
    Scene::Register(image);
    constexpr uint32_t kSealedPublic = Nakri::kTypePublic | Nakri::kTypeSealed;
    // The three Invoke methods share these flags, while the Internal_ methods below are registered
    // as private.
    constexpr uint32_t kInvoke = Nakri::kMethodPublic | Nakri::kMethodVirtual;
    image.Class<SceneLoadedCallback>()
        .TypeAttributes(kSealedPublic)
        .Method<&SceneLoadedCallback::Invoke>("Invoke", kInvoke);
    image.Class<SceneUnloadedCallback>()
        .TypeAttributes(kSealedPublic)
        .Method<&SceneUnloadedCallback::Invoke>("Invoke", kInvoke);
    image.Class<ActiveSceneChangedCallback>()
        .TypeAttributes(kSealedPublic)
        .Method<&ActiveSceneChangedCallback::Invoke>("Invoke", kInvoke);
    image.Class<SceneManager>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&SceneManager::LoadScene>("LoadScene")
        .Method<&SceneManager::add_sceneLoaded>("add_sceneLoaded")
        .Method<&SceneManager::remove_sceneLoaded>("remove_sceneLoaded")
        .Method<&SceneManager::add_sceneUnloaded>("add_sceneUnloaded")
        .Method<&SceneManager::remove_sceneUnloaded>("remove_sceneUnloaded")
        .Method<&SceneManager::add_activeSceneChanged>("add_activeSceneChanged")
        .Method<&SceneManager::remove_activeSceneChanged>("remove_activeSceneChanged")
        .Method<&SceneManager::Internal_SceneLoaded>("Internal_SceneLoaded", Nakri::kMethodPrivate)
        .Method<&SceneManager::Internal_SceneUnloaded>("Internal_SceneUnloaded", Nakri::kMethodPrivate)
        .Method<&SceneManager::Internal_ActiveSceneChanged>("Internal_ActiveSceneChanged", Nakri::kMethodPrivate)
        .Method<&SceneManager::LoadSceneAsyncNameIndexInternal>("LoadSceneAsyncNameIndexInternal",
                                                                Nakri::kMethodPrivate);
}
} // namespace SceneManagement
} // namespace CorvaEngine
