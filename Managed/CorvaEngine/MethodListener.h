#pragma once

// The runtime listeners of persistent events: a method bound to its target,
// called with the event's arguments or with an argument stored beside it.

#include "Managed/CorvaEngine/ListenerCallback.h"
#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/CallStack.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/GenericInstance.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace CorvaEngine
{
namespace Events
{
// The base of runtime listeners.
class ListenerBase : public System::Object
{
    NAKRI_CLASS(ListenerBase, System::Object)

public:
    // ArgumentNullException naming the target when it is null, else naming
    // the method when that is null.
    void Construct(System::Object* target, System::Reflection::MethodInfo* method);

    virtual void Invoke(Nakri::Array<System::Object*>* arguments) = 0;

    // True for a callback without target or whose target is no engine
    // object; otherwise whether the engine object is still there.
    static bool IsTargetAlive(const System::Delegate* callback);

    // The argument type of a one-argument listener's typed form, else null.
    const Nakri::ClassInfo* GetTypedArgument() const { return m_TypedArgument; }
    // The argument type when a raise of that type may take the listener's
    // RaiseBound with its argument; a stored-argument call of a value type
    // whose RaiseBound may take its stored argument names its own class
    // instead (a raise of that type takes it); else null.
    const Nakri::ClassInfo* GetBoundRaiseType() const { return m_BoundRaiseType; }

    static void Register(Nakri::ClassBuilder<ListenerBase> c);

protected:
    // IsTargetAlive for the listener's own callback, whose target is the
    // listener's: whether that is an engine object was found once.
    bool IsOwnTargetAlive(const System::Delegate* callback) const
    {
        return !m_EngineTarget ||
               CorvaEngine::Object::IsAlive(static_cast<const CorvaEngine::Object*>(callback->GetTarget()));
    }

    // Not managed fields: what the construction found out, kept for the raise.
    const Nakri::ClassInfo* m_TypedArgument = nullptr;
    const Nakri::ClassInfo* m_BoundRaiseType = nullptr;
    bool m_EngineTarget = false;
};

namespace Detail
{
// How a type argument is held: references as System.Object in callbacks, as
// the shared body's argument in one-argument listeners.
template <class T> using CallbackArgument = std::conditional_t<std::is_pointer_v<T>, System::Object*, T>;
template <class T> using ListenerArgument = std::conditional_t<std::is_pointer_v<T>, Nakri::GenericArgument*, T>;

template <class... T> struct CallbackOf
{
    using Type = ListenerCallbackOf<CallbackArgument<T>...>;
};
template <> struct CallbackOf<>
{
    using Type = ListenerCallback;
};

inline constexpr const char* kMethodListenerNames[] = {"MethodListener", "MethodListener`1", "MethodListener`2",
                                                       "MethodListener`3", "MethodListener`4"};

struct NoClassWord
{
};

// The value types whose stored-argument calls have classes of their own.
template <class... T> inline constexpr bool kHasStoredArgumentCall = false;
template <> inline constexpr bool kHasStoredArgumentCall<bool> = true;
template <> inline constexpr bool kHasStoredArgumentCall<int32_t> = true;
template <> inline constexpr bool kHasStoredArgumentCall<float> = true;

// The array form's checks: the element fits the type argument (a value of
// that exact value type, an instance of that reference type, or null).
void CheckArgumentCount(Nakri::Array<System::Object*>* arguments, int32_t expected);
// ArgumentException unless the method is an instance method of the
// target's class (or a base class) taking exactly the listener's count
// arguments, none by reference: a value-type argument as that type, a
// reference one as a class it is assignable to. A method found for widened
// values (a long for an int) cannot be passed them.
void CheckListenerMethod(const System::Object* target, const Nakri::MethodInfo* method,
                         const std::vector<const Nakri::ClassInfo*>& arguments, int32_t count);
void CheckArgumentType(System::Object* element, const Nakri::ClassInfo* expected);

template <class T> T ArgumentAs(System::Object* element)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(element);
    else
    {
        if (element == nullptr)
            Nakri::RaiseNullReferenceException();
        return static_cast<Nakri::Box<T>*>(element)->GetValue();
    }
}
} // namespace Detail

// The generic definitions "MethodListener`1" to "MethodListener`4".
template <int Arity> struct MethodListenerDefinition
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};
template <int Arity>
constinit Nakri::ClassInfo MethodListenerDefinition<Arity>::s_Class{
    Nakri::DescribeAbstractClass("CorvaEngine.Events", Detail::kMethodListenerNames[Arity], &ListenerBase::s_Class,
                                 uint32_t(sizeof(ListenerBase)), &Nakri::Array<System::Object*>::Construct)};

// A listener calling its method with the event's arguments (none for
// MethodListener<>). Value-type arguments have a class each; every
// reference type of a one-argument listener shares the body over
// GenericArgument, whose instances are made for their type at run time.
// Listeners of two to four arguments take reference types only.
template <class... T> class MethodListener : public ListenerBase
{
    static_assert(sizeof...(T) <= 4, "at most four arguments");
    static constexpr bool kSharedBody = sizeof...(T) == 1 && (std::is_same_v<T, Nakri::GenericArgument*> && ...);

public:
    using BaseClass = ListenerBase;
    using Callback = typename Detail::CallbackOf<T...>::Type;
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
    const Nakri::ClassInfo* GetClass() const override
    {
        if constexpr (kSharedBody)
            return m_InstanceClass.Get(&s_Class);
        else
            return &s_Class;
    }

    // A new listener of the class (this one, or an instance made from the
    // shared body) over the target and method.
    static MethodListener* New(const Nakri::ClassInfo* klass, System::Object* target,
                               System::Reflection::MethodInfo* method)
    {
        MethodListener* listener = static_cast<MethodListener*>(klass->New());
        if (listener == nullptr)
            Nakri::Raise(nullptr);
        listener->Construct(target, method);
        return listener;
    }

    // The base constructor, then a callback over the method bound to the
    // target, combined into the callback field.
    void Construct(System::Object* target, System::Reflection::MethodInfo* method)
    {
        ListenerBase::Construct(target, method);
        Detail::CheckListenerMethod(target, method->GetMethodRecord(), GetClass()->GetGenericArguments(),
                                    int32_t(sizeof...(T)));
        System::MulticastDelegate* made = Callback::Bind(target, method->GetMethodRecord());
        if (made == nullptr || !Nakri::IsInstanceOf(made, Callback::StaticClass()))
            Nakri::RaiseInvalidCastException(made != nullptr ? made->GetClass() : &System::Object::s_Class,
                                             Callback::StaticClass());
        if constexpr (sizeof...(T) <= 1)
            add_Callback(static_cast<Callback*>(made));
        else
            m_Callback = static_cast<Callback*>(made);
        m_MadeCallback = made;
        if constexpr (sizeof...(T) == 1)
            m_TypedArgument = GetClass()->GetGenericArguments().front();
        if constexpr (sizeof...(T) > 0)
        {
            // A lone bound callback of a registered method: the raise calls
            // the method's typed entry while the field still holds it.
            const Nakri::MethodInfo* bound = made->GetMethod();
            if (m_Callback == made && made->GetInvocationCount() == 1 && made->GetFunction() == nullptr &&
                bound != nullptr)
            {
                using Signature = void(Detail::CallbackArgument<T>...);
                m_BoundEntry = bound->template GetDirectEntry<Signature>();
                m_BoundUnframedEntry = bound->template GetUnframedEntry<Signature>();
                if (m_BoundEntry != nullptr && m_BoundUnframedEntry != nullptr)
                {
                    m_BoundCallback = m_Callback;
                    // A delegate never changes its target and method.
                    m_BoundTarget = made->GetTarget();
                    m_BoundMethod = bound;
                }
            }
        }
        if constexpr (sizeof...(T) == 1)
        {
            if (m_BoundCallback != nullptr)
            {
                // The bound callback's target never changes: where its
                // liveness is read is found once.
                m_AliveWord =
                    m_EngineTarget
                        ? &static_cast<const CorvaEngine::Object*>(m_BoundCallback->GetTarget())->m_CachedPtr.value
                        : &kAlwaysAlive;
                m_BoundRaiseType = m_TypedArgument;
            }
        }
    }

    // Combine and remove retry until the field still held what they read.
    void add_Callback(Callback* value)
    {
        std::atomic_ref<Callback*> field(m_Callback);
        Callback* seen = field.load();
        while (
            !field.compare_exchange_weak(seen, static_cast<Callback*>(System::MulticastDelegate::Combine(seen, value))))
        {
        }
    }
    void remove_Callback(Callback* value)
    {
        std::atomic_ref<Callback*> field(m_Callback);
        Callback* seen = field.load();
        while (
            !field.compare_exchange_weak(seen, static_cast<Callback*>(System::MulticastDelegate::Remove(seen, value))))
        {
        }
    }

    // The argument array's checks, then the call when the target lives.
    void Invoke(Nakri::Array<System::Object*>* arguments) override
    {
        if constexpr (sizeof...(T) == 0)
        {
            if (const Callback* callback = LiveCallback())
                callback->Invoke();
        }
        else
        {
            Detail::CheckArgumentCount(arguments, int32_t(sizeof...(T)));
            const std::vector<const Nakri::ClassInfo*>& types = GetClass()->GetGenericArguments();
            for (int32_t i = 0; i < int32_t(sizeof...(T)); ++i)
                Detail::CheckArgumentType(arguments->GetData()[i],
                                          i < int32_t(types.size()) ? types[size_t(i)] : nullptr);
            if (const Callback* callback = LiveCallback())
                InvokeElements(callback, arguments->GetData(), std::index_sequence_for<T...>());
        }
    }

    // The typed form (managed on one-argument listeners only), virtual: a
    // stored-argument call replaces it.
    virtual void InvokeTyped(Detail::CallbackArgument<T>... argument) { CallCallback(argument...); }

    // What InvokeTyped does with the argument, without its virtual call and
    // checks, while the callback is still the one bound at construction (the
    // raise of a listener whose GetBoundRaiseType is the argument's type, or
    // a stored-argument call's own class with its stored argument), the
    // method entered in the raise's run (left entered until the run's next
    // Enter or Leave); false, and nothing done, otherwise.
    bool RaiseBound(Nakri::EnteredMethodRun& run, Detail::CallbackArgument<T>... argument) requires(sizeof...(T) == 1)
    {
        if (m_Callback != m_BoundCallback) [[unlikely]]
            return false;
        if (*m_AliveWord != nullptr)
        {
            run.Enter(m_BoundMethod);
            m_BoundUnframedEntry(m_BoundTarget, argument..., m_BoundMethod);
        }
        return true;
    }

    Callback* m_Callback = nullptr;
    [[no_unique_address]] std::conditional_t<kSharedBody, Nakri::InstanceClassWord, Detail::NoClassWord>
        m_InstanceClass;

protected:
    // The callback when its target lives, else null. A callback removed down
    // to nothing raises NullReferenceException, as calling a null delegate
    // does. Only the callback made at construction has the listener's own
    // target; any other is asked about the target it holds.
    const Callback* LiveCallback() const
    {
        const Callback* callback = m_Callback;
        if (callback == nullptr) [[unlikely]]
            Nakri::RaiseNullReferenceException();
        const bool alive = callback == m_MadeCallback ? IsOwnTargetAlive(callback) : IsTargetAlive(callback);
        return alive ? callback : nullptr;
    }

    void CallCallback(Detail::CallbackArgument<T>... argument)
    {
        if (const Callback* callback = LiveCallback())
            CallLive(callback, argument...);
    }

    void CallLive(const Callback* callback, Detail::CallbackArgument<T>... argument)
    {
        if constexpr (sizeof...(T) > 0)
        {
            if (callback == m_BoundCallback) [[likely]]
            {
                m_BoundEntry(callback->GetTarget(), argument..., callback->GetMethod());
                return;
            }
        }
        callback->Invoke(argument...);
    }

private:
    template <size_t... I>
    void InvokeElements(const Callback* callback, System::Object* const* elements, std::index_sequence<I...>)
    {
        CallLive(callback, Detail::ArgumentAs<Detail::CallbackArgument<T>>(elements[I])...);
    }

    // Not managed fields: the callback made at construction, the same again
    // when its method has typed entries, its target and method, and those
    // entries (see Construct).
    const System::MulticastDelegate* m_MadeCallback = nullptr;
    const Callback* m_BoundCallback = nullptr;
    System::Object* m_BoundTarget = nullptr;
    const Nakri::MethodInfo* m_BoundMethod = nullptr;
    typename Nakri::DirectEntry<void(Detail::CallbackArgument<T>...)>::Function m_BoundEntry = nullptr;
    typename Nakri::DirectEntry<void(Detail::CallbackArgument<T>...)>::Function m_BoundUnframedEntry = nullptr;
    // With a bound callback: its target's engine pointer, or a word never
    // null for a target that is no engine object.
    const void* const* m_AliveWord = nullptr;
    static constexpr const void* kAlwaysAlive = &s_Class;
};

template <class... T>
constinit Nakri::ClassInfo MethodListener<T...>::s_Class{
    Nakri::DescribeClass<MethodListener<T...>>("CorvaEngine.Events", Detail::kMethodListenerNames[sizeof...(T)])};

// The generic definition "StoredArgumentCall`1".
struct StoredArgumentCallDefinition
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

// A listener that always calls its method with the argument stored in it.
// bool, int and float have classes of their own; every reference type shares
// the body over GenericArgument, its instances made for a type at run time.
template <class T> class StoredArgumentCall : public MethodListener<T>
{
    static constexpr bool kSharedBody = std::is_same_v<T, Nakri::GenericArgument*>;

public:
    using BaseClass = MethodListener<T>;
    using Argument = Detail::CallbackArgument<T>;
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
    const Nakri::ClassInfo* GetClass() const override
    {
        if constexpr (kSharedBody)
            return this->m_InstanceClass.Get(&s_Class);
        else
            return &s_Class;
    }

    static StoredArgumentCall* New(const Nakri::ClassInfo* klass, System::Object* target,
                                   System::Reflection::MethodInfo* method, Argument argument)
    {
        StoredArgumentCall* call = static_cast<StoredArgumentCall*>(klass->New());
        if (call == nullptr)
            Nakri::Raise(nullptr);
        call->Construct(target, method, argument);
        return call;
    }
    static StoredArgumentCall* New(System::Object* target, System::Reflection::MethodInfo* method, Argument argument)
    {
        return New(&s_Class, target, method, argument);
    }

    void Construct(System::Object* target, System::Reflection::MethodInfo* method, Argument argument)
    {
        MethodListener<T>::Construct(target, method);
        if constexpr (kSharedBody)
        {
            m_StoredArgument = reinterpret_cast<T>(argument);
            // The shared body's argument is read through its own type.
            this->m_BoundRaiseType = nullptr;
        }
        else
        {
            m_StoredArgument = argument;
            // A raise of T calls the bound method with the stored argument.
            if (this->m_BoundRaiseType != nullptr)
                this->m_BoundRaiseType = &s_Class;
        }
    }

    // Both forms ignore what they are given.
    void Invoke(Nakri::Array<System::Object*>*) override { this->CallCallback(GetStoredArgument()); }
    void InvokeTyped(Argument) override { this->CallCallback(GetStoredArgument()); }

    Argument GetStoredArgument() const
    {
        if constexpr (kSharedBody)
            return reinterpret_cast<Argument>(m_StoredArgument);
        else
            return m_StoredArgument;
    }

    // The body's field is typed by its argument, so that each instance
    // reports its own type.
    T m_StoredArgument{};
};

template <class T>
constinit Nakri::ClassInfo StoredArgumentCall<T>::s_Class{
    Nakri::DescribeClass<StoredArgumentCall<T>>("CorvaEngine.Events", "StoredArgumentCall`1")};

// The shared bodies' classes for reference types.
using ReferenceMethodListener = MethodListener<Nakri::GenericArgument*>;
using ReferenceStoredArgumentCall = StoredArgumentCall<Nakri::GenericArgument*>;

// The listener classes for a type argument: the registered one for a value
// type, the instance made for a reference type (null when none can be made).
const Nakri::ClassInfo* MethodListenerClassFor(const Nakri::ClassInfo* argument);
const Nakri::ClassInfo* StoredArgumentCallClassFor(const Nakri::ClassInfo* argument);
template <class T> const Nakri::ClassInfo* MethodListenerClassOf()
{
    if constexpr (std::is_pointer_v<T>)
        return MethodListenerClassFor(Nakri::ClassOf<T>::Get());
    else
        return MethodListener<T>::StaticClass();
}

// The runtime listeners of one event: those built from the stored ones,
// those added at run time, and the merged list a raise walks.
class ListenerList : public System::Object
{
    NAKRI_CLASS(ListenerList, System::Object)

public:
    using Listeners = System::Collections::Generic::List<ListenerBase*>;

    static ListenerList* New();
    void Construct();

    void AddStoredListener(ListenerBase* listener);
    void ClearStoredListeners();
    // The same list object every time, rebuilt when stale.
    Listeners* BuildRaiseList();

    static void Register(Nakri::ImageBuilder& image);

    Listeners* m_PersistentList = nullptr;
    Listeners* m_AddedCalls = nullptr;
    Listeners* m_RaisingCalls = nullptr;
    bool m_RaiseListStale = true;
};

// The listener classes, the shared bodies and their definitions.
void RegisterMethodListeners(Nakri::ImageBuilder& image);
// A multi-argument listener's class for an event of those reference types,
// registered with the event (RegisterCorvaEvent).
template <class... T> void RegisterMethodListener(Nakri::ImageBuilder& image)
{
    static_assert(sizeof...(T) >= 2 && (std::is_pointer_v<T> && ...), "reference types, two to four");
    using Listener = MethodListener<T...>;
    image.Class<Listener>()
        .TypeAttributes(Nakri::kTypePublic)
        .GenericInstanceOf(&MethodListenerDefinition<int(sizeof...(T))>::s_Class, {Nakri::ClassOf<T>::Get()...})
        .Field("m_Callback", &Listener::m_Callback, Nakri::kFieldPrivate)
        .template Method<&Listener::Construct>(".ctor")
        .template Method<static_cast<void (Listener::*)(Nakri::Array<System::Object*>*)>(&Listener::Invoke)>(
            "Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace Events
} // namespace CorvaEngine
