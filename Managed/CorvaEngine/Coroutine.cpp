#include "Managed/CorvaEngine/Coroutine.h"

#include "Managed/CorvaEngine/InternalCall.h"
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
constinit Nakri::ClassInfo Coroutine::s_Class{
    Nakri::DescribeClass<Coroutine>("CorvaEngine", "Coroutine", Nakri::kClassNoFlags, &Coroutine::Finalize)};
constinit Nakri::ClassInfo SetupCoroutine::s_Class{
    Nakri::DescribeClass<SetupCoroutine>("CorvaEngine", "SetupCoroutine")};
constinit Nakri::ClassInfo AsyncOperation::s_Class{Nakri::DescribeClass<AsyncOperation>(
    "CorvaEngine", "AsyncOperation", Nakri::kClassNoFlags, &AsyncOperation::Finalize)};

void Coroutine::ReleaseCoroutine()
{
    static constinit InternalMethodCall<void(Coroutine*)> call("CorvaEngine.Coroutine::ReleaseCoroutine");
    call(this);
}

void Coroutine::Finalize(System::Object* object)
{
    Nakri::RunFinalizerChain(object, YieldInstruction::StaticClass(),
                             [](System::Object* self) { static_cast<Coroutine*>(self)->ReleaseCoroutine(); });
}

void Coroutine::Register(Nakri::ImageBuilder& image)
{
    image.Class<Coroutine>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("m_Ptr", &Coroutine::m_Ptr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Method<&Coroutine::ReleaseCoroutine>("ReleaseCoroutine", Nakri::kMethodPrivate);
}

void SetupCoroutine::InvokeMoveNext(System::Collections::IEnumerator* enumerator, System::IntPtr resultAddress)
{
    if (resultAddress.value == nullptr)
        Nakri::RaiseArgumentException("Result address cannot be null. (Parameter 'returnValueAddress')");
    if (enumerator == nullptr)
        Nakri::RaiseNullReferenceException();
    *static_cast<uint8_t*>(resultAddress.value) = enumerator->MoveNext() ? 1 : 0;
}

System::Object* SetupCoroutine::InvokeMember(System::Object* behaviour, System::String* name, System::Object* argument)
{
    if (behaviour == nullptr)
        Nakri::RaiseNullReferenceException();
    Nakri::Array<System::Object*>* arguments = nullptr;
    if (argument != nullptr)
    {
        arguments = Nakri::Array<System::Object*>::New(1);
        (*arguments)[0] = argument;
    }
    using System::Reflection::BindingFlags;
    constexpr BindingFlags flags =
        BindingFlags::InvokeMethod | BindingFlags::Public | BindingFlags::NonPublic | BindingFlags::Instance;
    static_assert(int32_t(flags) == 308);
    return behaviour->GetClass()->GetSystemType()->InvokeMember(name, flags, nullptr, behaviour, arguments);
}

void SetupCoroutine::Register(Nakri::ImageBuilder& image)
{
    image.Class<SetupCoroutine>()
        .TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeSealed)
        .Method<&SetupCoroutine::InvokeMoveNext>("InvokeMoveNext")
        .Method<&SetupCoroutine::InvokeMember>("InvokeMember");
}

void AsyncOperation::InternalDestroy()
{
    static constinit InternalMethodCall<void(AsyncOperation*)> call("CorvaEngine.AsyncOperation::InternalDestroy");
    call(this);
}

void AsyncOperation::Finalize(System::Object* object)
{
    Nakri::RunFinalizerChain(object, YieldInstruction::StaticClass(),
                             [](System::Object* self) { static_cast<AsyncOperation*>(self)->InternalDestroy(); });
}

void AsyncOperation::Register(Nakri::ImageBuilder& image)
{
    image.Class<AsyncOperation>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Ptr", &AsyncOperation::m_Ptr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Constructor<&AsyncOperation::Construct>()
        .Method<&AsyncOperation::InternalDestroy>("InternalDestroy", Nakri::kMethodPrivate);
}
} // namespace CorvaEngine
