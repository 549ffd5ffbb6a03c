#pragma once

// Persistent events: fields whose listeners are stored with the scene or
// asset. The stored listeners become runtime listeners once per load and
// are called in stored order when the event is raised.

#include "Managed/CorvaEngine/MethodListener.h"
#include "Managed/CorvaEngine/StoredListener.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace CorvaEngine
{
namespace Events
{
class CorvaEventBase : public System::Object
{
    NAKRI_CLASS(CorvaEventBase, System::Object)

public:
    using Listeners = ListenerList::Listeners;

    void Construct();

    virtual System::Reflection::MethodInfo* FindMethodForEvent(System::String* name, System::Object* target) = 0;
    virtual ListenerBase* CreateMethodListener(System::Object* target, System::Reflection::MethodInfo* method) = 0;

    System::Reflection::MethodInfo* FindMethod(StoredListener* listener);
    System::Reflection::MethodInfo* FindMethod(System::String* name, System::Object* target, ListenerMode mode,
                                               const Nakri::ClassInfo* argumentType);
    // The first instance method of the name, public or not, up the target's
    // classes, whose parameters take the types and agree with them on being
    // primitive. A null target raises NullReferenceException.
    static System::Reflection::MethodInfo* FindListenerMethod(System::Object* target, System::String* name,
                                                              const Nakri::ClassInfo* const* parameterTypes,
                                                              int32_t count);

    void MarkStoredListenersChanged();
    void RebuildStoredListenerCalls();
    // The list of the last raise when nothing changed since (every raise but
    // the first after a change), else the rebuilt one.
    Listeners* BuildRaiseList()
    {
        if (!m_StoredListenersChanged && m_ListenerCalls != nullptr && !m_ListenerCalls->m_RaiseListStale) [[likely]]
            return m_ListenerCalls->m_RaisingCalls;
        return RebuildRaiseList();
    }

    // Every listener with the array, the list's length re-read each step.
    void Invoke(Nakri::Array<System::Object*>* arguments);

    void OnBeforeSerialize() {}
    void OnAfterDeserialize();
    System::String* ToString();

    // The stored listeners, for the scene builder and tests.
    StoredListenerList* GetStoredListeners() const { return m_StoredListeners; }

    static void Register(Nakri::ClassBuilder<CorvaEventBase> c);

    ListenerList* m_ListenerCalls = nullptr;
    StoredListenerList* m_StoredListeners = nullptr;
    System::String* m_TypeName = nullptr;
    bool m_StoredListenersChanged = true;

protected:
    Listeners* RebuildRaiseList();
    void WriteTypeName();
    ListenerList* GetListenerCalls();
};

// "Namespace.Name, Assembly, Version=0.0.0.0, Culture=neutral,
// PublicKeyToken=null" for the class.
std::string AssemblyQualifiedName(const Nakri::ClassInfo* klass);

inline constexpr const char* kCorvaEventNames[] = {"CorvaEvent", "CorvaEvent`1", "CorvaEvent`2", "CorvaEvent`3",
                                                   "CorvaEvent`4"};

// The generic definitions "CorvaEvent`1" to "CorvaEvent`4".
template <int Arity> struct CorvaEventDefinition
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};
template <int Arity>
constinit Nakri::ClassInfo CorvaEventDefinition<Arity>::s_Class{
    Nakri::DescribeAbstractClass("CorvaEngine.Events", kCorvaEventNames[Arity], &CorvaEventBase::s_Class,
                                 uint32_t(sizeof(CorvaEventBase)), &Nakri::Array<System::Object*>::Construct)};

namespace Detail
{
template <class... T> struct ListenerOf
{
    using Type = MethodListener<T...>;
};
template <class T> struct ListenerOf<T>
{
    using Type = MethodListener<ListenerArgument<T>>;
};
} // namespace Detail

// CorvaEvent<> has no argument; CorvaEvent<T0> to CorvaEvent<T0, ..., T3>
// pass theirs to the listeners. Images that use an event of reference types
// register its class with RegisterCorvaEvent.
template <class... T> class CorvaEvent : public CorvaEventBase
{
    static_assert(sizeof...(T) <= 4, "at most four arguments");

public:
    NAKRI_CLASS(CorvaEvent, CorvaEventBase)

public:
    using Listener = typename Detail::ListenerOf<T...>::Type;

    void Construct()
    {
        m_ArgumentArray = nullptr;
        CorvaEventBase::Construct();
    }

    System::Reflection::MethodInfo* FindMethodForEvent(System::String* name, System::Object* target) override
    {
        if constexpr (sizeof...(T) == 0)
            return FindListenerMethod(target, name, nullptr, 0);
        else
        {
            const Nakri::ClassInfo* const types[] = {Nakri::ClassOf<T>::Get()...};
            return FindListenerMethod(target, name, types, int32_t(sizeof...(T)));
        }
    }

    ListenerBase* CreateMethodListener(System::Object* target, System::Reflection::MethodInfo* method) override
    {
        return Listener::New(ListenerClass(), target, method);
    }

    // The typed listeners of the same argument type get the argument itself;
    // the others the event's one-element array.
    template <class A = void>
    requires(sizeof...(T) == 1) void Invoke(Detail::CallbackArgument<T>... argument)
    {
        Listeners* listeners = BuildRaiseList();
        const Nakri::ClassInfo* typed = Nakri::ClassOf<T...>::Get();
        Nakri::EnteredMethodRun run;
        for (int32_t i = 0; i < listeners->Count(); ++i)
        {
            // Within the count just read: no second index check.
            ListenerBase* listener = listeners->GetItems()->GetData()[i];
            const Nakri::ClassInfo* raiseType = listener->GetBoundRaiseType();
            if (raiseType == typed) [[likely]]
            {
                if (static_cast<Listener*>(listener)->RaiseBound(run, argument...)) [[likely]]
                    continue;
            }
            else if constexpr (Detail::kHasStoredArgumentCall<T...>)
            {
                using StoredCall = StoredArgumentCall<T...>;
                if (raiseType == StoredCall::StaticClass())
                {
                    auto* call = static_cast<StoredCall*>(listener);
                    if (call->RaiseBound(run, call->m_StoredArgument))
                        continue;
                }
            }
            run.Leave();
            RaiseListener(listener, argument...);
        }
    }
    using CorvaEventBase::Invoke;

    Nakri::Array<System::Object*>* m_ArgumentArray = nullptr;

private:
    template <class A = void>
    requires(sizeof...(T) == 1)
        [[gnu::noinline]] void RaiseListener(ListenerBase* listener, Detail::CallbackArgument<T>... argument)
    {
        // A listener of the same argument type: MethodListener<T0> or a
        // stored-argument call derived from it.
        if (listener->GetTypedArgument() == Nakri::ClassOf<T...>::Get())
            static_cast<Listener*>(listener)->InvokeTyped(argument...);
        else
        {
            if (m_ArgumentArray == nullptr)
                m_ArgumentArray = Nakri::Array<System::Object*>::New(1);
            m_ArgumentArray->GetData()[0] = BoxArgument(argument...);
            listener->Invoke(m_ArgumentArray);
        }
    }

    // For a reference type the instance made from the shared body, found
    // once.
    static const Nakri::ClassInfo* ListenerClass()
    {
        if constexpr (sizeof...(T) == 1 && (std::is_pointer_v<T> && ...))
        {
            static std::atomic<const Nakri::ClassInfo*> s_Listener{nullptr};
            const Nakri::ClassInfo* klass = s_Listener.load(std::memory_order_acquire);
            if (klass == nullptr)
            {
                klass = MethodListenerClassOf<T...>();
                if (klass == nullptr)
                    Nakri::RaiseInvalidOperationException("No listener class for the event's argument type");
                s_Listener.store(klass, std::memory_order_release);
            }
            return klass;
        }
        else
            return Listener::StaticClass();
    }

    template <class A> static System::Object* BoxArgument(A argument)
    {
        if constexpr (std::is_pointer_v<A>)
            return argument;
        else
            return Nakri::Box<A>::New(argument);
    }
};

template <class... T>
constinit Nakri::ClassInfo CorvaEvent<T...>::s_Class{
    Nakri::DescribeClass<CorvaEvent<T...>>("CorvaEngine.Events", kCorvaEventNames[sizeof...(T)])};

namespace Detail
{
template <class Event> void RegisterEventClass(Nakri::ClassBuilder<Event> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("m_ArgumentArray", &Event::m_ArgumentArray, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .template Constructor<&Event::Construct>()
        .template Method<&Event::FindMethodForEvent>("FindMethodForEvent",
                                                     Nakri::kMethodPrivate | Nakri::kMethodVirtual)
        .template Method<&Event::CreateMethodListener>("CreateMethodListener",
                                                       Nakri::kMethodPrivate | Nakri::kMethodVirtual);
}
} // namespace Detail

// The class of CorvaEvent<T...> of reference types, for a class list of the
// engine assembly (AddCorvaEngineClasses), where the generic definitions are:
// the engine itself registers CorvaEvent<> and CorvaEvent<int32_t>.
template <class... T> void RegisterCorvaEvent(Nakri::ImageBuilder& image)
{
    static_assert(sizeof...(T) >= 1 && (std::is_pointer_v<T> && ...), "events of reference types");
    if constexpr (sizeof...(T) >= 2)
        RegisterMethodListener<T...>(image);
    auto c = image.Class<CorvaEvent<T...>>();
    c.GenericInstanceOf(&CorvaEventDefinition<int(sizeof...(T))>::s_Class, {Nakri::ClassOf<T>::Get()...});
    Detail::RegisterEventClass(c);
    if constexpr (sizeof...(T) == 1)
        c.template Method<&CorvaEvent<T...>::template Invoke<>>("Invoke");
}

// The listener and event classes of the engine assembly.
void RegisterPersistentEvents(Nakri::ImageBuilder& image);
} // namespace Events
} // namespace CorvaEngine
