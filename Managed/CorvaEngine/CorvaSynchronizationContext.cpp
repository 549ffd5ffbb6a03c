#include "Managed/CorvaEngine/CorvaSynchronizationContext.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/Collections.h"
#include "Platform/ManagedRuntime/ClassLibrary/ManualResetEvent.h"
#include "Platform/ManagedRuntime/ClassLibrary/Monitor.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/Thread.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::CorvaSynchronizationContextWorkRequest>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::CorvaSynchronizationContextWorkRequest>("CorvaEngine", "WorkRequest",
                                                                                  Nakri::kClassNoFlags)};

namespace CorvaEngine
{
constinit Nakri::ClassInfo CorvaSynchronizationContext::s_Class{
    Nakri::DescribeClass<CorvaSynchronizationContext>("CorvaEngine", "CorvaSynchronizationContext")};

namespace
{
// The queue's monitor for the scope, also when it is left by a raise.
class QueueLock
{
public:
    explicit QueueLock(System::Object* queue) : m_Queue(queue) { System::Threading::Monitor::Enter(queue); }
    ~QueueLock() { System::Threading::Monitor::Exit(m_Queue); }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

private:
    System::Object* m_Queue;
};
} // namespace

void CorvaSynchronizationContextWorkRequest::Invoke()
{
    if (m_Callback == nullptr)
        Nakri::RaiseNullReferenceException();
    m_Callback->Invoke(m_State);
    if (m_WaitHandle != nullptr)
        m_WaitHandle->Set();
}

void CorvaSynchronizationContext::Construct()
{
    asyncWorkQueue = WorkQueue::New(kInitialQueueCapacity);
    const System::Threading::Thread* thread = Nakri::GetCurrentThread();
    mainThreadID = thread != nullptr ? thread->GetManagedThreadId() : 0;
    SynchronizationContext::Construct();
}

void CorvaSynchronizationContext::InitializeSynchronizationContext()
{
    if (get_Current() != nullptr)
        return;
    auto* context = static_cast<CorvaSynchronizationContext*>(s_Class.New());
    if (context == nullptr)
        Nakri::Raise(nullptr);
    context->Construct();
    SetSynchronizationContext(context);
}

void CorvaSynchronizationContext::ExecuteTasks()
{
    SynchronizationContext* current = get_Current();
    if (current != nullptr && current->GetClass() == &s_Class)
        static_cast<CorvaSynchronizationContext*>(current)->Exec();
}

void CorvaSynchronizationContext::Exec()
{
    QueueLock lock(asyncWorkQueue);
    while (asyncWorkQueue->Count() > 0)
    {
        WorkRequest work = asyncWorkQueue->Dequeue();
        work.Invoke();
    }
}

void CorvaSynchronizationContext::Post(System::Threading::SendOrPostCallback* callback, System::Object* state)
{
    QueueLock lock(asyncWorkQueue);
    WorkRequest work;
    work.m_Callback = callback;
    work.m_State = state;
    asyncWorkQueue->Enqueue(work);
}

void CorvaSynchronizationContext::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kFieldPrivate;
    using Nakri::kMethodPrivate;
    image.Class<CorvaSynchronizationContext>()
        .TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeSealed)
        .Field("asyncWorkQueue", &CorvaSynchronizationContext::asyncWorkQueue, kFieldPrivate)
        .Field("mainThreadID", &CorvaSynchronizationContext::mainThreadID, kFieldPrivate)
        .Constructor<&CorvaSynchronizationContext::Construct>()
        .Method<&CorvaSynchronizationContext::Post>("Post")
        .Method<&CorvaSynchronizationContext::Exec>("Exec", kMethodPrivate)
        .Method<&CorvaSynchronizationContext::InitializeSynchronizationContext>("InitializeSynchronizationContext",
                                                                                kMethodPrivate)
        .Method<&CorvaSynchronizationContext::ExecuteTasks>("ExecuteTasks", kMethodPrivate);
    image.Class<WorkRequest>()
        .TypeAttributes(Nakri::kTypeNestedPublic)
        .NestedIn(&s_Class)
        .Field("m_Callback", &WorkRequest::m_Callback, kFieldPrivate)
        .Field("m_State", &WorkRequest::m_State, kFieldPrivate)
        .Field("m_WaitHandle", &WorkRequest::m_WaitHandle, kFieldPrivate)
        .Method<&WorkRequest::Invoke>("Invoke");
    Nakri::Detail::RegisterQueueInstance<WorkRequest>(image);
}
} // namespace CorvaEngine
