/*
 * Gives scripts their coroutine and asynchronous operation objects, whose work is done by native
 * engine functions reached by name. The instance methods here are mostly thin forwards: each keeps
 * a static call object holding the engine function's full name and passes the managed object as
 * the first argument. Coroutine and AsyncOperation also have finalizers that give up the native
 * side when the managed object dies. SetupCoroutine goes the other way, letting native code step
 * an enumerator or call a script method by name. Each class has a Register method that describes
 * it to the image builder.
 */
#include "Managed/CorvaEngine/Coroutine.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/FinalizerChain.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

#include <cstdint>

namespace CorvaEngine
{
// Names a finalizer because the object stands for a native record that has to be released along
// with it.
constinit Nakri::ClassInfo Coroutine::s_Class{
    Nakri::DescribeClass<Coroutine>("CorvaEngine", "Coroutine", Nakri::kClassNoFlags, &Coroutine::Finalize)};
constinit Nakri::ClassInfo SetupCoroutine::s_Class{
    Nakri::DescribeClass<SetupCoroutine>("CorvaEngine", "SetupCoroutine")};
constinit Nakri::ClassInfo AsyncOperation::s_Class{Nakri::DescribeClass<AsyncOperation>(
    "CorvaEngine", "AsyncOperation", Nakri::kClassNoFlags, &AsyncOperation::Finalize)};
constinit Nakri::ClassInfo AssetBundleCreateRequest::s_Class{
    Nakri::DescribeClass<AssetBundleCreateRequest>("CorvaEngine", "AssetBundleCreateRequest")};
constinit Nakri::ClassInfo AssetBundleRequest::s_Class{
    Nakri::DescribeClass<AssetBundleRequest>("CorvaEngine", "AssetBundleRequest")};

void Coroutine::ReleaseCoroutine()
{
    // Being constinit, the call object is set up at compile time, so entering the function needs
    // no initialisation guard. The string must match the name under which the engine offers the
    // function; the compiler cannot check that. The same holds for the other call objects below.
    static constinit InternalMethodCall<void(Coroutine*)> call("CorvaEngine.Coroutine::ReleaseCoroutine");
    call(this);
}

void Coroutine::Finalize(System::Object* object)
{
    // The chain gets this class's own cleanup and YieldInstruction as the class to go on from, so
    // a finalizer higher up is not bypassed. The lambda captures nothing and receives the object
    // as its argument.
    Nakri::RunFinalizerChain(object, YieldInstruction::StaticClass(),
                             [](System::Object* self) { static_cast<Coroutine*>(self)->ReleaseCoroutine(); });
}

void Coroutine::Register(Nakri::ImageBuilder& image)
{
    // No constructor is registered, since the engine makes these objects itself. The pointer is
    // kept out of serialization because a native address means nothing once it is stored and
    // loaded again.
    image.Class<Coroutine>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("m_Ptr", &Coroutine::m_Ptr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Method<&Coroutine::ReleaseCoroutine>("ReleaseCoroutine", Nakri::kMethodPrivate);
}

void SetupCoroutine::InvokeMoveNext(System::Collections::IEnumerator* enumerator, System::IntPtr resultAddress)
{
    // The address is checked before the enumerator, so when both are null the caller gets the
    // argument exception. The result byte is written only after MoveNext returns; if that raises,
    // the caller's byte keeps its old value.
    if (resultAddress.value == nullptr)
        Nakri::RaiseArgumentException("Result address cannot be null. (Parameter 'returnValueAddress')");
    if (enumerator == nullptr)
        Nakri::RaiseNullReferenceException();
    *static_cast<uint8_t*>(resultAddress.value) = enumerator->MoveNext() ? 1 : 0;
}

System::Object* SetupCoroutine::InvokeMember(System::Object* behaviour, System::String* name, System::Object* argument)
{
    // Checked here because the class of the behaviour is read below to start the lookup.
    if (behaviour == nullptr)
        Nakri::RaiseNullReferenceException();
    // Stays null for a null argument, which makes the call one without parameters. A method that
    // takes one parameter therefore cannot be handed null through this path.
    Nakri::Array<System::Object*>* arguments = nullptr;
    if (argument != nullptr)
    {
        arguments = Nakri::Array<System::Object*>::New(1);
        (*arguments)[0] = argument;
    }
    using System::Reflection::BindingFlags;
    // Public and NonPublic together let private script methods be called by name, and Instance
    // leaves static ones out.
    constexpr BindingFlags flags =
        BindingFlags::InvokeMethod | BindingFlags::Public | BindingFlags::NonPublic | BindingFlags::Instance;
    // The .NET values are 256 for InvokeMethod, 16 for Public, 32 for NonPublic and 4 for
    // Instance, which add up to 308.
    static_assert(int32_t(flags) == 308);
    // The lookup starts from the object's actual class, not from a base the caller may know it by.
    // The null after the flags is the binder, which selects the default one.
    return behaviour->GetClass()->GetSystemType()->InvokeMember(name, flags, nullptr, behaviour, arguments);
}

void SetupCoroutine::Register(Nakri::ImageBuilder& image)
{
    image.Class<SetupCoroutine>()
        .TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeSealed)
        .Method<&SetupCoroutine::InvokeMoveNext>("InvokeMoveNext")
        .Method<&SetupCoroutine::InvokeMember>("InvokeMember");
}

// Reached from the finalizer below and registered as private, so scripts do not call it directly.
void AsyncOperation::InternalDestroy()
{
    static constinit InternalMethodCall<void(AsyncOperation*)> call("CorvaEngine.AsyncOperation::InternalDestroy");
    call(this);
}

void AsyncOperation::Finalize(System::Object* object)
{
    // The two asset bundle requests name no finalizer of their own in their descriptions; what
    // they hold is the pointer declared in this class.
    Nakri::RunFinalizerChain(object, YieldInstruction::StaticClass(),
                             [](System::Object* self) { static_cast<AsyncOperation*>(self)->InternalDestroy(); });
}

bool AsyncOperation::get_isDone()
{
    static constinit InternalMethodCall<ScriptingBool(AsyncOperation*)> call("CorvaEngine.AsyncOperation::get_isDone");
    // The engine's boolean crosses the boundary as ScriptingBool and is turned into a C++ bool
    // only here. The scene activation pair below converts the same way, in both directions.
    return call(this).IsTrue();
}

float AsyncOperation::get_progress()
{
    static constinit InternalMethodCall<float(AsyncOperation*)> call("CorvaEngine.AsyncOperation::get_progress");
    return call(this);
}

int32_t AsyncOperation::get_priority()
{
    static constinit InternalMethodCall<int32_t(AsyncOperation*)> call("CorvaEngine.AsyncOperation::get_priority");
    return call(this);
}

void AsyncOperation::set_priority(int32_t priority)
{
    static constinit InternalMethodCall<void(AsyncOperation*, int32_t)> call(
        "CorvaEngine.AsyncOperation::set_priority");
    // The value is passed on as given, with no range check on this side.
    call(this, priority);
}

bool AsyncOperation::get_allowSceneActivation()
{
    static constinit InternalMethodCall<ScriptingBool(AsyncOperation*)> call(
        "CorvaEngine.AsyncOperation::get_allowSceneActivation");
    return call(this).IsTrue();
}

void AsyncOperation::set_allowSceneActivation(bool allow)
{
    static constinit InternalMethodCall<void(AsyncOperation*, ScriptingBool)> call(
        "CorvaEngine.AsyncOperation::set_allowSceneActivation");
    call(this, ScriptingBool(allow));
}

void AsyncOperation::Register(Nakri::ImageBuilder& image)
{
    image.Class<AsyncOperation>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Ptr", &AsyncOperation::m_Ptr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Constructor<&AsyncOperation::Construct>()
        .Method<&AsyncOperation::InternalDestroy>("InternalDestroy", Nakri::kMethodPrivate)
        .Method<&AsyncOperation::get_isDone>("get_isDone")
        .Method<&AsyncOperation::get_progress>("get_progress")
        .Method<&AsyncOperation::get_priority>("get_priority")
        .Method<&AsyncOperation::set_priority>("set_priority")
        .Method<&AsyncOperation::get_allowSceneActivation>("get_allowSceneActivation")
        .Method<&AsyncOperation::set_allowSceneActivation>("set_allowSceneActivation");
    // The derived requests are registered from here, after their base, so the engine image's list
    // names only AsyncOperation. Calling their Register methods there too would register them
    // twice.
    AssetBundleCreateRequest::Register(image);
    AssetBundleRequest::Register(image);
}

Object* AssetBundleCreateRequest::get_assetBundle()
{
    static constinit InternalMethodCall<CorvaEngine::Object*(AssetBundleCreateRequest*)> call(
        "CorvaEngine.AssetBundleCreateRequest::get_assetBundle");
    // The result comes back as the base Object pointer; null means that the load made no bundle,
    // so callers have to test it.
    return call(this);
}

void AssetBundleCreateRequest::DisableCompatibilityChecks()
{
    static constinit InternalMethodCall<void(AssetBundleCreateRequest*)> call(
        "CorvaEngine.AssetBundleCreateRequest::DisableCompatibilityChecks");
    call(this);
}

void AssetBundleCreateRequest::Register(Nakri::ImageBuilder& image)
{
    // The pointer field is not listed again, because it belongs to AsyncOperation and is
    // registered there.
    image.Class<AssetBundleCreateRequest>()
        .TypeAttributes(Nakri::kTypePublic)
        .Constructor<&AssetBundleCreateRequest::Construct>()
        .Method<&AssetBundleCreateRequest::get_assetBundle>("get_assetBundle")
        .Method<&AssetBundleCreateRequest::DisableCompatibilityChecks>("DisableCompatibilityChecks");
}

Object* AssetBundleRequest::get_asset()
{
    static constinit InternalMethodCall<CorvaEngine::Object*(AssetBundleRequest*)> call(
        "CorvaEngine.AssetBundleRequest::get_asset");
    return call(this);
}

Nakri::Array<Object*>* AssetBundleRequest::get_allAssets()
{
    // The array type is spelled out in the signature, so the engine has to return a managed array
    // of engine objects and not a native list.
    static constinit InternalMethodCall<Nakri::Array<CorvaEngine::Object*>*(AssetBundleRequest*)> call(
        "CorvaEngine.AssetBundleRequest::get_allAssets");
    return call(this);
}

void AssetBundleRequest::Register(Nakri::ImageBuilder& image)
{
    image.Class<AssetBundleRequest>()
        .TypeAttributes(Nakri::kTypePublic)
        .Constructor<&AssetBundleRequest::Construct>()
        .Method<&AssetBundleRequest::get_asset>("get_asset")
        .Method<&AssetBundleRequest::get_allAssets>("get_allAssets");
}
} // namespace CorvaEngine
