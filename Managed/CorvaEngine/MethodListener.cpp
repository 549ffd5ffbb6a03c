/*
 * Checks what runtime event listeners are built from and called with, picks the listener class for
 * a type argument, merges an event's listeners into one call list, and registers these classes
 * with the managed image. A listener's construction passes through ListenerBase::Construct first,
 * then CheckListenerMethod, which relies on the null tests already made. The array form of a call
 * goes through the count check, then the type check of each element, before the callback runs.
 * ListenerList keeps its source lists apart from the merged one and joins them by a stale flag.
 */
#include "Managed/CorvaEngine/MethodListener.h"

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/String.h"

#include <string>

namespace CorvaEngine
{
namespace Events
{
constinit Nakri::ClassInfo ListenerBase::s_Class{
    Nakri::DescribeClass<ListenerBase>("CorvaEngine.Events", "ListenerBase")};
constinit Nakri::ClassInfo ListenerList::s_Class{
    Nakri::DescribeClass<ListenerList>("CorvaEngine.Events", "ListenerList")};
// The size is that of the shared body over GenericArgument, which RegisterMethodListeners ties to
// this definition.
constinit Nakri::ClassInfo StoredArgumentCallDefinition::s_Class{Nakri::DescribeAbstractClass(
    "CorvaEngine.Events", "StoredArgumentCall`1", &ListenerBase::s_Class, uint32_t(sizeof(ReferenceStoredArgumentCall)),
    &Nakri::Array<System::Object*>::Construct)};

void ListenerBase::Construct(System::Object* target, System::Reflection::MethodInfo* method)
{
    if (target == nullptr)
        Nakri::RaiseArgumentNullException("target");
    if (method == nullptr)
        Nakri::RaiseArgumentNullException("method");
    // Found once here, after the null tests, so that IsOwnTargetAlive needs no type test on each
    // raise. For a target that is no engine object it stays false and the listener counts as
    // alive.
    m_EngineTarget = Nakri::IsInstanceOf(target, CorvaEngine::Object::StaticClass());
}

bool ListenerBase::IsTargetAlive(const System::Delegate* callback)
{
    // A null callback is treated like one without a target and gives true; LiveCallback raises for
    // a null callback before it gets here.
    const System::Object* target = callback != nullptr ? callback->GetTarget() : nullptr;
    // The type test has to come before the cast below, which does no checking of its own.
    if (target == nullptr || !Nakri::IsInstanceOf(target, CorvaEngine::Object::StaticClass()))
        return true;
    return CorvaEngine::Object::IsAlive(static_cast<const CorvaEngine::Object*>(target));
}

namespace Detail
{
void CheckArgumentCount(Nakri::Array<System::Object*>* arguments, int32_t expected)
{
    // The null test stands apart from the length so that a null array can never pass when
    // arguments are expected: MethodListener::Invoke reads the array's data right after this.
    if (Nakri::Array<System::Object*>::LengthOf(arguments) != expected || (arguments == nullptr && expected != 0))
        Nakri::RaiseArgumentException("Passed argument count does not match the listener's parameter count");
}

// The target is dereferenced without a test, so ListenerBase::Construct must have run first. The
// conditions are chained so that a null method or class ends the test before anything is read from
// it.
void CheckListenerMethod(const System::Object* target, const Nakri::MethodInfo* method,
                         const std::vector<const Nakri::ClassInfo*>& arguments, int32_t count)
{
    // The callback passes the target itself as the receiver.
    bool fits = method != nullptr && !method->IsStatic() && method->GetClass() != nullptr &&
                !method->GetClass()->IsValueType() && target->GetClass()->IsSubclassOf(method->GetClass()) &&
                method->GetParameterCount() == count;
    // The parameter count already equals count here, so each index is valid for GetParameter; the
    // loop ends at the first misfit.
    for (int32_t i = 0; fits && i < count; ++i)
    {
        const Nakri::ParameterType parameter = method->GetParameter(i);
        // Fewer type arguments than count give null here, which is refused as a misfit.
        const Nakri::ClassInfo* argument = size_t(i) < arguments.size() ? arguments[size_t(i)] : nullptr;
        // Value types are passed unboxed, so a float argument needs a float parameter and an
        // Object parameter is refused. For references the direction matters: a String argument
        // fits an Object parameter, but an Object argument does not fit a String parameter.
        fits = !parameter.byRef && parameter.type != nullptr && argument != nullptr &&
               (argument->IsValueType() ? parameter.type == argument
                                        : !parameter.type->IsValueType() && argument->IsAssignableTo(parameter.type));
    }
    if (!fits)
        Nakri::RaiseArgumentException("Error binding to target method.");
}

void CheckArgumentType(System::Object* element, const Nakri::ClassInfo* expected)
{
    // A null element passes even for a value type; ArgumentAs then raises NullReferenceException
    // when it unboxes it. A null expected type means the class listed no type argument at that
    // position.
    if (element == nullptr || expected == nullptr)
        return;
    const Nakri::ClassInfo* actual = element->GetClass();
    // A value type must match exactly because ArgumentAs casts the element to Box<T> unchecked: a
    // boxed int given to a float listener would otherwise be read as a float.
    const bool fits = expected->IsValueType() ? actual == expected : actual->IsAssignableTo(expected);
    if (!fits)
    {
        const std::string message = "Passed argument of type '" + actual->GetTypeName() +
                                    "' does not match the expected type '" + expected->GetTypeName() + "'";
        Nakri::RaiseArgumentException(message.c_str());
    }
}
} // namespace Detail

// Classes are compared by address. The three value types must be caught before the generic path,
// whose shared body holds its argument as a reference.
const Nakri::ClassInfo* MethodListenerClassFor(const Nakri::ClassInfo* argument)
{
    if (argument == &Nakri::ValueTypeClass<bool>::s_Class)
        return MethodListener<bool>::StaticClass();
    if (argument == &Nakri::ValueTypeClass<int32_t>::s_Class)
        return MethodListener<int32_t>::StaticClass();
    if (argument == &Nakri::ValueTypeClass<float>::s_Class)
        return MethodListener<float>::StaticClass();
    return Nakri::InstantiateGeneric(&MethodListenerDefinition<1>::s_Class, {argument});
}

// Keep these cases in step with MethodListenerClassFor, the kHasStoredArgumentCall specialisations
// and the RegisterOneArgument calls.
const Nakri::ClassInfo* StoredArgumentCallClassFor(const Nakri::ClassInfo* argument)
{
    if (argument == &Nakri::ValueTypeClass<bool>::s_Class)
        return StoredArgumentCall<bool>::StaticClass();
    if (argument == &Nakri::ValueTypeClass<int32_t>::s_Class)
        return StoredArgumentCall<int32_t>::StaticClass();
    if (argument == &Nakri::ValueTypeClass<float>::s_Class)
        return StoredArgumentCall<float>::StaticClass();
    return Nakri::InstantiateGeneric(&StoredArgumentCallDefinition::s_Class, {argument});
}

ListenerList* ListenerList::New()
{
    ListenerList* list = static_cast<ListenerList*>(s_Class.New());
    if (list == nullptr)
        Nakri::Raise(nullptr);
    list->Construct();
    return list;
}

void ListenerList::Construct()
{
    m_PersistentList = Listeners::New();
    m_AddedCalls = Listeners::New();
    m_RaisingCalls = Listeners::New();
    // The other methods use the three lists without testing them, so construction must not finish
    // with one of them null.
    if (m_PersistentList == nullptr || m_AddedCalls == nullptr || m_RaisingCalls == nullptr)
        Nakri::Raise(nullptr);
    m_RaiseListStale = true;
}

// Only marks the merged list stale, so adding ten listeners in a row costs a single merge at the
// next BuildRaiseList.
void ListenerList::AddStoredListener(ListenerBase* listener)
{
    m_PersistentList->Add(listener);
    m_RaiseListStale = true;
}

// Listeners in m_AddedCalls stay. The merged list still holds the cleared ones until
// BuildRaiseList runs again.
void ListenerList::ClearStoredListeners()
{
    m_PersistentList->Clear();
    m_RaiseListStale = true;
}

// Stored listeners come before added ones: A and B stored with C added give A, B, C. Code that
// changes m_AddedCalls must set the stale flag too, or its change is not seen here. As the list
// object is reused, a rebuild also changes what an earlier caller still holds.
ListenerList::Listeners* ListenerList::BuildRaiseList()
{
    if (m_RaiseListStale)
    {
        m_RaisingCalls->Clear();
        m_RaisingCalls->AddRange(m_PersistentList);
        m_RaisingCalls->AddRange(m_AddedCalls);
        // Cleared last, so a rebuild that is cut short is done again on the next call.
        m_RaiseListStale = false;
    }
    return m_RaisingCalls;
}

void ListenerList::Register(Nakri::ImageBuilder& image)
{
    // Static because its address is handed to the registration and must stay valid after this
    // function returns.
    static constexpr int32_t kDefaultCapacity = Listeners::kDefaultCapacity;
    image.Class<Listeners>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class, {ListenerBase::StaticClass()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, Nakri::kFieldPrivate)
        .Field("_items", &Listeners::_items, Nakri::kFieldPrivate)
        .Field("_size", &Listeners::_size, Nakri::kFieldPrivate)
        .Field("_version", &Listeners::_version, Nakri::kFieldPrivate);
    image.Class<ListenerList>()
        .TypeAttributes(Nakri::kTypeNotPublic)
        .Field("m_PersistentList", &ListenerList::m_PersistentList, Nakri::kFieldPrivate)
        .Field("m_AddedCalls", &ListenerList::m_AddedCalls, Nakri::kFieldPrivate)
        .Field("m_RaisingCalls", &ListenerList::m_RaisingCalls, Nakri::kFieldPrivate)
        .Field("m_RaiseListStale", &ListenerList::m_RaiseListStale, Nakri::kFieldPrivate)
        .Constructor<&ListenerList::Construct>()
        .Method<&ListenerList::AddStoredListener>("AddStoredListener")
        .Method<&ListenerList::ClearStoredListeners>("ClearStoredListeners")
        .Method<&ListenerList::BuildRaiseList>("BuildRaiseList");
}

void ListenerBase::Register(Nakri::ClassBuilder<ListenerBase> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract)
        .Method<&ListenerBase::Construct>(".ctor", Nakri::kMethodPublic)
        .AbstractMethod<void(Nakri::Array<System::Object*>*)>("Invoke");
}

namespace
{
// The cast names the exact signature, so a listener whose Invoke no longer takes the object array
// fails to compile here.
template <class Listener> constexpr auto ArrayForm()
{
    return static_cast<void (Listener::*)(Nakri::Array<System::Object*>*)>(&Listener::Invoke);
}

// The argument must be the class of T, since the bodies pass a T while the managed description
// names the argument. InvokeTyped is registered as a second managed "Invoke", overloading the
// array form.
template <class T> void RegisterOneArgument(Nakri::ImageBuilder& image, const Nakri::ClassInfo* argument)
{
    using Listener = MethodListener<T>;
    image.Class<Listener>()
        .TypeAttributes(Nakri::kTypePublic)
        .GenericInstanceOf(&MethodListenerDefinition<1>::s_Class, {argument})
        .Field("m_Callback", &Listener::m_Callback, Nakri::kFieldPrivate)
        .template Method<&Listener::Construct>(".ctor")
        .template Method<ArrayForm<Listener>()>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .template Method<&Listener::InvokeTyped>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .template Method<&Listener::add_Callback>("add_Callback", Nakri::kMethodPrivate)
        .template Method<&Listener::remove_Callback>("remove_Callback", Nakri::kMethodPrivate);
    using Call = StoredArgumentCall<T>;
    image.Class<Call>()
        .TypeAttributes(Nakri::kTypePublic)
        .GenericInstanceOf(&StoredArgumentCallDefinition::s_Class, {argument})
        .Field("m_StoredArgument", &Call::m_StoredArgument, Nakri::kFieldPrivate)
        .template Method<&Call::Construct>(".ctor")
        .template Method<ArrayForm<Call>()>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .template Method<&Call::InvokeTyped>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace

void RegisterMethodListeners(Nakri::ImageBuilder& image)
{
    ListenerBase::Register(image.Class<ListenerBase>());
    using Listener = MethodListener<>;
    // Not generic, so it has no definition to name, and with no argument to pass only the array
    // form is registered.
    image.Class<Listener>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Callback", &Listener::m_Callback, Nakri::kFieldPrivate)
        .Method<&Listener::Construct>(".ctor")
        .Method<ArrayForm<Listener>()>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Listener::add_Callback>("add_Callback", Nakri::kMethodPrivate)
        .Method<&Listener::remove_Callback>("remove_Callback", Nakri::kMethodPrivate);
    image.Class<MethodListenerDefinition<1>>().TypeAttributes(Nakri::kTypePublic).GenericDefinition();
    // For two to four arguments only the definitions are registered here; RegisterMethodListener
    // adds the instances event by event.
    image.Class<MethodListenerDefinition<2>>().TypeAttributes(Nakri::kTypePublic).GenericDefinition();
    image.Class<MethodListenerDefinition<3>>().TypeAttributes(Nakri::kTypePublic).GenericDefinition();
    image.Class<MethodListenerDefinition<4>>().TypeAttributes(Nakri::kTypePublic).GenericDefinition();
    image.Class<StoredArgumentCallDefinition>().TypeAttributes(Nakri::kTypePublic).GenericDefinition();
    RegisterOneArgument<bool>(image, &Nakri::ValueTypeClass<bool>::s_Class);
    RegisterOneArgument<int32_t>(image, &Nakri::ValueTypeClass<int32_t>::s_Class);
    RegisterOneArgument<float>(image, &Nakri::ValueTypeClass<float>::s_Class);
    // The bodies for reference types: GenericArgument stands in for the type, and each instance
    // reports its own class through m_InstanceClass.
    RegisterOneArgument<Nakri::GenericArgument*>(image, &Nakri::GenericArgument::s_Class);
    // Ties the shared bodies to the definitions that the two ClassFor functions pass to
    // InstantiateGeneric for reference types.
    Nakri::ShareGenericBody<ReferenceMethodListener>(&MethodListenerDefinition<1>::s_Class);
    Nakri::ShareGenericBody<ReferenceStoredArgumentCall>(&StoredArgumentCallDefinition::s_Class);
    ListenerList::Register(image);
}
} // namespace Events
} // namespace CorvaEngine
