/*
 * Describes the class library's managed types to an ImageBuilder: their attributes, fields,
 * constructors, methods, interfaces and generic arguments. RegisterClassLibrary is the entry
 * point; it registers the simple types itself, uses RegisterList for the List`1 instances and
 * hands the remaining groups to their own Register functions. The strings are the managed names,
 * and the member pointers beside them tie each name to its C++ field or function. The ClassInfo
 * objects defined at the top belong to attributes, interfaces and the open List`1, and the
 * registrations refer to them by type or by address.
 */
#include "Platform/ManagedRuntime/ClassLibrary/ClassLibrary.h"

#include "Platform/ManagedRuntime/ClassLibrary/AppDomain.h"
#include "Platform/ManagedRuntime/ClassLibrary/ArrayList.h"
#include "Platform/ManagedRuntime/ClassLibrary/Collections.h"
#include "Platform/ManagedRuntime/ClassLibrary/Hashtable.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/CorlibAttributes.h"
#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassLibrary/Encoding.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/ClassLibrary/GenericInstance.h"
#include "Platform/ManagedRuntime/ClassLibrary/Interlocked.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/ManualResetEvent.h"
#include "Platform/ManagedRuntime/ClassLibrary/Marshal.h"
#include "Platform/ManagedRuntime/ClassLibrary/Monitor.h"
#include "Platform/ManagedRuntime/ClassLibrary/Random.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/ClassLibrary/Guid.h"
#include "Platform/ManagedRuntime/ClassLibrary/MemoryStream.h"
#include "Platform/ManagedRuntime/ClassLibrary/Regex.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"
#include "Platform/ManagedRuntime/ClassLibrary/StackTrace.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringBuilder.h"
#include "Platform/ManagedRuntime/ClassLibrary/SynchronizationContext.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassLibrary/TextWriter.h"
#include "Platform/ManagedRuntime/ClassLibrary/Uri.h"
#include "Platform/ManagedRuntime/ClassLibrary/WeakReference.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

namespace System
{
// constinit makes the compiler reject a ClassInfo that would need run-time initialization, so
// other static objects can use its address and contents whatever the order in which files are
// initialized.
constinit Nakri::ClassInfo AttributeUsageAttribute::s_Class{
    Nakri::DescribeClass<AttributeUsageAttribute>("System", "AttributeUsageAttribute")};
constinit Nakri::ClassInfo Runtime::CompilerServices::FixedBufferAttribute::s_Class{
    Nakri::DescribeClass<Runtime::CompilerServices::FixedBufferAttribute>("System.Runtime.CompilerServices",
                                                                          "FixedBufferAttribute")};
// DescribeInterface takes names alone, with no C++ type to describe. IEnumerator below goes
// through DescribeClass instead, as a C++ class whose MoveNext and get_Current are registered as
// abstract methods.
constinit Nakri::ClassInfo IDisposable::s_Class{Nakri::DescribeInterface("System", "IDisposable")};
constinit Nakri::ClassInfo Collections::IEnumerator::s_Class{
    Nakri::DescribeClass<Collections::IEnumerator>("System.Collections", "IEnumerator")};
constinit Nakri::ClassInfo Collections::IDictionary::s_Class{
    Nakri::DescribeInterface("System.Collections", "IDictionary")};
constinit Nakri::ClassInfo Collections::IList::s_Class{Nakri::DescribeInterface("System.Collections", "IList")};
constinit Nakri::ClassInfo Collections::IDictionaryEnumerator::s_Class{
    Nakri::DescribeInterface("System.Collections", "IDictionaryEnumerator")};
// The open List`1 has no element type of its own, so its size is borrowed from List<Object*>.
// Closed instances such as List<float> have a ClassInfo of their own and point back to this one
// through GenericInstanceOf.
constinit Nakri::ClassInfo Collections::Generic::ListDefinition::s_Class{Nakri::DescribeAbstractClass(
    "System.Collections.Generic", "List`1", &Object::s_Class, uint32_t(sizeof(Collections::Generic::List<Object*>)),
    &Nakri::Array<Object*>::Construct)};
} // namespace System

namespace Nakri::Detail
{
namespace
{
using namespace System;
using namespace System::Collections;
using namespace System::Collections::Generic;

constexpr uint32_t kPublicSerializable = kTypePublic | kTypeSerializable;

// Registers List<T> for one element type together with its enumerator. ClassOf<T>::Get() supplies
// the managed element class, so RegisterList<int32_t> and RegisterList<Object*> give two separate
// classes with one common definition.
template <class T> void RegisterList(ImageBuilder& image)
{
    // DefaultCapacity is a constant field declared first: the backing array
    // is the second declared field.
    static constexpr int32_t kDefaultCapacity = List<T>::kDefaultCapacity;
    // kDefaultCapacity is a static local, so the address given to StaticField stays valid after
    // this function returns, and each T has its own copy. Keep the Field calls in this order, with
    // DefaultCapacity first: code that finds the backing array by position counts on _items being
    // second.
    image.Class<List<T>>()
        .TypeAttributes(kPublicSerializable)
        .GenericInstanceOf(&ListDefinition::s_Class, {ClassOf<T>::Get()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, kFieldPrivate)
        .Field("_items", &List<T>::_items, kFieldPrivate)
        .Field("_size", &List<T>::_size, kFieldPrivate)
        .Field("_version", &List<T>::_version, kFieldPrivate)
        .template Interface<IList>()
        .template Method<&List<T>::Count>("get_Count")
        .template Method<&List<T>::get_Item>("get_Item")
        .template Method<&List<T>::Clear>("Clear")
        .template Method<&List<T>::GetEnumerator>("GetEnumerator")
        // The generic interfaces' members under their explicit names, as
        // callers that look a member up by its interface find them.
        .template Method<&List<T>::Count>("System.Collections.Generic.ICollection`1.get_Count", kMethodPrivate)
        .template Method<&List<T>::get_Item>("System.Collections.Generic.IList`1.get_Item", kMethodPrivate)
        .template Method<&List<T>::GetEnumerator>("System.Collections.Generic.IEnumerable`1.GetEnumerator",
                                                  kMethodPrivate);
    // The enumerator is nested in this T's own List class, not in the open definition, so each
    // list instance has its own enumerator type. Its three methods are registered as virtual, and
    // IDisposable is the one interface declared for it here.
    image.Class<ListEnumerator<T>>()
        .TypeAttributes(kTypeNestedPublic | kTypeSealed)
        .NestedIn(&List<T>::s_Class)
        .template Interface<IDisposable>()
        .template Method<&ListEnumerator<T>::MoveNext>("MoveNext", kMethodPublic | kMethodVirtual)
        .template Method<&ListEnumerator<T>::get_Current>("get_Current", kMethodPublic | kMethodVirtual)
        .template Method<&ListEnumerator<T>::Dispose>("Dispose", kMethodPublic | kMethodVirtual);
}
} // namespace

// Fills the image in one pass. A type that managed code must find by name needs an entry here or
// in one of the Register functions called below; adding the C++ class alone doesn't put it in the
// image.
void RegisterClassLibrary(ImageBuilder& image)
{
    // The exception types down to UriFormatException get attributes and nothing else: no field,
    // constructor or method is registered for them here.
    image.Class<Collections::Generic::KeyNotFoundException>().TypeAttributes(kPublicSerializable);
    image.Class<ArgumentOutOfRangeException>().TypeAttributes(kPublicSerializable);
    image.Class<InvalidOperationException>().TypeAttributes(kPublicSerializable);
    image.Class<MissingMethodException>().TypeAttributes(kPublicSerializable);
    image.Class<FormatException>().TypeAttributes(kPublicSerializable);
    image.Class<NotImplementedException>().TypeAttributes(kPublicSerializable);
    image.Class<UriFormatException>().TypeAttributes(kPublicSerializable);
    image.Class<UriKind>().TypeAttributes(kTypePublic);
    // The managed field names differ from the C++ ones: m_Original appears as m_OriginalString and
    // m_Absolute as m_AbsoluteUri. Lookups by name see the strings, so a C++ member can be renamed
    // freely as long as its string stays the same.
    image.Class<Uri>()
        .TypeAttributes(kPublicSerializable)
        .Field("m_OriginalString", &Uri::m_Original, kFieldPrivate)
        .Field("m_AbsoluteUri", &Uri::m_Absolute, kFieldPrivate)
        .Field("m_Scheme", &Uri::m_Scheme, kFieldPrivate)
        .Field("m_Host", &Uri::m_Host, kFieldPrivate)
        .Method<&Uri::IsAbsoluteUri>("get_IsAbsoluteUri")
        .Method<&Uri::GetAbsoluteUri>("get_AbsoluteUri")
        .Method<&Uri::GetOriginalString>("get_OriginalString")
        .Method<&Uri::ToString>("ToString");
    // ConstructFromString is registered as a constructor, while Parse is an ordinary method, so
    // managed code has two ways to get a Guid from text.
    image.Class<Guid>()
        .TypeAttributes(kPublicSerializable | kTypeSealed)
        .Field("_a", &Guid::a, kFieldPrivate)
        .Field("_b", &Guid::b, kFieldPrivate)
        .Field("_c", &Guid::c, kFieldPrivate)
        .Constructor<&Guid::ConstructFromString>()
        .Method<&Guid::Parse>("Parse")
        .Method<&Guid::ToString>("ToString")
        .Method<&Guid::op_Equality>("op_Equality");
    image.Class<IO::MemoryStream>()
        .TypeAttributes(kPublicSerializable)
        .Field("_buffer", &IO::MemoryStream::m_Buffer, kFieldPrivate)
        .Field("_length", &IO::MemoryStream::m_Length, kFieldPrivate)
        .Method<&IO::MemoryStream::WriteByte>("WriteByte")
        .Method<&IO::MemoryStream::Write>("Write")
        .Method<&IO::MemoryStream::ToArray>("ToArray");
    image.Class<Text::RegularExpressions::Regex>()
        .TypeAttributes(kPublicSerializable)
        .Method<&Text::RegularExpressions::Regex::IsMatch>("IsMatch");
    image.Class<Reflection::TargetInvocationException>().TypeAttributes(kPublicSerializable | kTypeSealed);

    // As with Uri, the registered names are not the C++ ones: validOn is found as
    // m_AttributeTarget, allowMultiple as m_AllowMultiple and inherited as m_Inherited.
    image.Class<AttributeUsageAttribute>()
        .TypeAttributes(kPublicSerializable | kTypeSealed)
        .Field("m_AttributeTarget", &AttributeUsageAttribute::validOn, kFieldPrivate)
        .Field("m_AllowMultiple", &AttributeUsageAttribute::allowMultiple, kFieldPrivate)
        .Field("m_Inherited", &AttributeUsageAttribute::inherited, kFieldPrivate);
    image.Class<Runtime::CompilerServices::FixedBufferAttribute>()
        .TypeAttributes(kTypePublic | kTypeSealed)
        .Field("elementType", &Runtime::CompilerServices::FixedBufferAttribute::elementType, kFieldPrivate)
        .Field("length", &Runtime::CompilerServices::FixedBufferAttribute::length, kFieldPrivate);
    image.Class<DateTimeKind>().TypeAttributes(kPublicSerializable);
    // Four constructors are registered, from ticks or from a date, each with and without a kind.
    // They have separate C++ names because a pointer to an overloaded function would be ambiguous
    // as a template argument. dateData is the one field registered, although both get_Ticks and
    // get_Kind are offered.
    image.Class<DateTime>()
        .TypeAttributes(kPublicSerializable | kTypeSealed)
        .Field("dateData", &DateTime::m_DateData, kFieldPrivate)
        .Constructor<&DateTime::ConstructFromTicks>()
        .Constructor<&DateTime::ConstructFromTicksWithKind>()
        .Constructor<&DateTime::ConstructFromDate>()
        .Constructor<&DateTime::ConstructFromDateWithKind>()
        .Method<&DateTime::GetTicks>("get_Ticks")
        .Method<&DateTime::GetKind>("get_Kind")
        .Method<&DateTime::Now>("get_Now")
        .Method<&DateTime::UtcNow>("get_UtcNow")
        .Method<&DateTime::ToUniversalTime>("ToUniversalTime");
    // CreateDelegate is bound to the free function CreateDelegateByReflection rather than to a
    // member of Delegate. Both delegate bases are abstract; concrete types such as
    // UnhandledExceptionEventHandler are sealed.
    image.Class<Delegate>()
        .TypeAttributes(kPublicSerializable | kTypeAbstract)
        .Method<&CreateDelegateByReflection>("CreateDelegate");
    image.Class<MulticastDelegate>().TypeAttributes(kPublicSerializable | kTypeAbstract);

    // The exception and the terminating flag are offered through their getters; the C++ fields
    // behind them are not registered as managed fields.
    image.Class<UnhandledExceptionEventArgs>()
        .TypeAttributes(kPublicSerializable)
        .Method<&UnhandledExceptionEventArgs::get_ExceptionObject>("get_ExceptionObject")
        .Method<&UnhandledExceptionEventArgs::get_IsTerminating>("get_IsTerminating");
    image.Class<UnhandledExceptionEventHandler>()
        .TypeAttributes(kPublicSerializable | kTypeSealed)
        .Method<&UnhandledExceptionEventHandler::Invoke>("Invoke", kMethodPublic | kMethodVirtual);
    // Just the getter and the event's add and remove methods are visible to managed code.
    // OnUnhandledException stays out, since the runtime calls it through the pointer hooked in by
    // get_CurrentDomain.
    image.Class<AppDomain>()
        .TypeAttributes(kTypePublic | kTypeSealed)
        .Method<&AppDomain::get_CurrentDomain>("get_CurrentDomain")
        .Method<&AppDomain::add_UnhandledException>("add_UnhandledException")
        .Method<&AppDomain::remove_UnhandledException>("remove_UnhandledException");

    // AbstractMethod<void()> takes a signature instead of a member pointer, because Dispose has no
    // C++ body on the interface itself; ListEnumerator, for one, registers its own Dispose.
    image.Class<IDisposable>().TypeAttributes(kTypePublic).AbstractMethod<void()>("Dispose");
    image.Class<IEnumerator>()
        .TypeAttributes(kTypePublic | kTypeAbstract)
        .Method<&IEnumerator::MoveNext>("MoveNext", kMethodPublic | kMethodVirtual | kMethodAbstract)
        .Method<&IEnumerator::get_Current>("get_Current", kMethodPublic | kMethodVirtual | kMethodAbstract);
    // IDictionary, IList and IDictionaryEnumerator are registered without members. Classes such as
    // List and ArrayList still name IList as an interface they implement.
    image.Class<IDictionary>().TypeAttributes(kTypePublic);
    image.Class<IList>().TypeAttributes(kTypePublic);
    image.Class<IDictionaryEnumerator>().TypeAttributes(kTypePublic);

    // Abstract together with sealed is how the metadata marks a static class: it can be neither
    // instantiated nor derived from. Interlocked below has the same pair.
    image.Class<System::Threading::Monitor>()
        .TypeAttributes(kTypePublic | kTypeAbstract | kTypeSealed)
        .Method<&System::Threading::Monitor::Enter>("Enter")
        .Method<&System::Threading::Monitor::Exit>("Exit")
        .Method<&System::Threading::Monitor::IsEntered>("IsEntered");

    image.Class<System::Threading::Interlocked>()
        .TypeAttributes(kTypePublic | kTypeAbstract | kTypeSealed)
        .Method<&System::Threading::Interlocked::CompareExchange>("CompareExchange");

    // The open definition goes in first, then one closed instance per element type. A list over
    // another element type needs its own RegisterList call.
    image.Class<ListDefinition>().TypeAttributes(kPublicSerializable).GenericDefinition();
    RegisterList<bool>(image);
    RegisterList<int32_t>(image);
    RegisterList<float>(image);
    RegisterList<uint8_t>(image);
    RegisterList<Object*>(image);
    // GenericArgument* stands in for the type parameter, which gives ShareGenericBody a compiled
    // List body to attach to the open definition on the next line.
    RegisterList<GenericArgument*>(image);
    ShareGenericBody<List<GenericArgument*>>(&ListDefinition::s_Class);
    System::WeakReference::Register(image);
    // Brings in the dictionaries, the queue, the untyped stack and the set and stack collections.
    // One of those dictionaries has WeakReference values, and that class is registered just above.
    RegisterCollections(image);
    Hashtable::Register(image);
    ArrayList::Register(image);

    System::Random::Register(image);
    System::Text::StringBuilder::Register(image);
    System::Text::Encoding::Register(image);
    System::IO::TextWriter::Register(image);
    System::Threading::SynchronizationContext::Register(image);
    System::Threading::ManualResetEvent::Register(image);

    // The last group holds the coroutine iterator and the reflection, stack trace and marshalling
    // support, each of which keeps its list of members beside its own code.
    CoroutineIterator::Register(image);
    RegisterReflection(image);
    RegisterStackTrace(image);
    RegisterMarshal(image);
}
} // namespace Nakri::Detail
