#include "Platform/ManagedRuntime/ClassLibrary/SynchronizationContext.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

namespace System::Threading
{
constinit Nakri::ClassInfo SendOrPostCallback::s_Class{
    Nakri::DescribeClass<SendOrPostCallback>("System.Threading", "SendOrPostCallback")};
constinit Nakri::ClassInfo SynchronizationContext::s_Class{
    Nakri::DescribeClass<SynchronizationContext>("System.Threading", "SynchronizationContext")};

namespace
{
// The calling thread's context, held by a strong handle: a thread_local
// pointer is not a root the collector reliably scans. The handle goes with
// the thread.
struct CurrentContext
{
    Nakri::GCHandle handle = Nakri::kNullGCHandle;

    void Release()
    {
        if (handle != Nakri::kNullGCHandle)
            Nakri::FreeGCHandle(handle);
        handle = Nakri::kNullGCHandle;
    }
    ~CurrentContext()
    {
        // After shutdown the handle table is gone with the runtime.
        if (Nakri::GetRuntimeState() == Nakri::RuntimeState::Running)
            Release();
    }
};

thread_local CurrentContext t_Current;
} // namespace

void SendOrPostCallback::Invoke(Object* state) const
{
    for (int32_t i = 0; i < GetInvocationCount(); ++i)
    {
        const MulticastDelegate* call = GetInvocation(i);
        if (call->GetFunction() != nullptr)
            reinterpret_cast<Function>(call->GetFunction())(call->GetTarget(), state);
        else
        {
            void* arguments[] = {state};
            System::Exception* raised = nullptr;
            Nakri::Invoke(call->GetMethod(), call->GetTarget(), arguments, &raised);
            if (raised != nullptr)
                Nakri::Raise(raised);
        }
    }
}

SynchronizationContext* SynchronizationContext::New()
{
    auto* context = static_cast<SynchronizationContext*>(s_Class.New());
    if (context == nullptr)
        Nakri::Raise(nullptr);
    return context;
}

SynchronizationContext* SynchronizationContext::get_Current()
{
    if (t_Current.handle == Nakri::kNullGCHandle)
        return nullptr;
    return static_cast<SynchronizationContext*>(Nakri::GetGCHandleTarget(t_Current.handle));
}

void SynchronizationContext::SetSynchronizationContext(SynchronizationContext* context)
{
    Nakri::GCHandle handle = Nakri::kNullGCHandle;
    if (context != nullptr)
    {
        handle = Nakri::NewStrongGCHandle(context);
        if (handle == Nakri::kNullGCHandle)
            Nakri::Raise(nullptr); // reported by the handle table
    }
    t_Current.Release();
    t_Current.handle = handle;
}

void SynchronizationContext::Register(Nakri::ImageBuilder& image)
{
    using namespace Nakri;
    image.Class<SendOrPostCallback>()
        .TypeAttributes(kTypePublic | kTypeSealed | kTypeSerializable)
        .Method<&SendOrPostCallback::Invoke>("Invoke", kMethodPublic | kMethodVirtual);
    image.Class<SynchronizationContext>()
        .TypeAttributes(kTypePublic)
        .Constructor<&SynchronizationContext::Construct>()
        .Method<&SynchronizationContext::get_Current>("get_Current")
        .Method<&SynchronizationContext::SetSynchronizationContext>("SetSynchronizationContext");
}
} // namespace System::Threading
