/*
 * Declares the registration of the core collections and supplies the templates that register one
 * closed Dictionary`2 or Queue`1. A template call describes the instance's fields and methods to
 * the given image and links it to the open definition by the address of its ClassInfo. Being
 * templates in a header, they can be instantiated for any image's own argument types without
 * registering the definitions again.
 */
#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/Queue.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Nakri::Detail
{
// Dictionary, Queue and the untyped Stack, in the core library, with the
// instances the engine and the game use.
void RegisterCollections(ImageBuilder& image);

// An instance of Dictionary`2 (with its KeyValuePair`2 and enumerator) or of
// Queue`1, for an image whose classes use other arguments: the definitions
// are the core library's.
template <class K, class V> void RegisterDictionaryInstance(ImageBuilder& image)
{
    using namespace System::Collections::Generic;
    using D = Dictionary<K, V>;
    using E = DictionaryEnumerator<K, V>;
    using P = KeyValuePair<K, V>;
    // The builder's type depends on K and V, so member templates called with explicit arguments
    // need the template keyword; Field deduces its arguments and does without. The class arguments
    // must be in the order key, value, to match Dictionary`2 and KeyValuePair`2.
    image.Class<P>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .GenericInstanceOf(&KeyValuePairDefinition::s_Class, {ClassOf<K>::Get(), ClassOf<V>::Get()})
        .Field("key", &P::key, kFieldPrivate)
        .Field("value", &P::value, kFieldPrivate)
        .template Method<&P::get_Key>("get_Key")
        .template Method<&P::get_Value>("get_Value");
    // Each string is paired with the member of the same name, so renaming a storage field in
    // Dictionary means changing its pointer here, while the string decides what managed code
    // finds.
    image.Class<D>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .GenericInstanceOf(&DictionaryDefinition::s_Class, {ClassOf<K>::Get(), ClassOf<V>::Get()})
        .Field("_buckets", &D::_buckets, kFieldPrivate)
        .Field("_hashes", &D::_hashes, kFieldPrivate)
        .Field("_next", &D::_next, kFieldPrivate)
        .Field("_keys", &D::_keys, kFieldPrivate)
        .Field("_values", &D::_values, kFieldPrivate)
        .Field("_count", &D::_count, kFieldPrivate)
        .Field("_freeList", &D::_freeList, kFieldPrivate)
        .Field("_freeCount", &D::_freeCount, kFieldPrivate)
        .Field("_version", &D::_version, kFieldPrivate)
        .Field("_shift", &D::_shift, kFieldPrivate)
        .template Method<&D::Count>("get_Count")
        .template Method<&D::Add>("Add")
        .template Method<&D::get_Item>("get_Item")
        .template Method<&D::set_Item>("set_Item")
        .template Method<&D::TryGetValue>("TryGetValue")
        .template Method<&D::ContainsKey>("ContainsKey")
        .template Method<&D::Remove>("Remove")
        .template Method<&D::Clear>("Clear")
        .template Method<&D::GetEnumerator>("GetEnumerator");
    // Nested in this particular D, so Dictionary<String*, int32_t> and Dictionary<int32_t,
    // Object*> have distinct enumerator classes.
    image.Class<E>()
        .TypeAttributes(kTypeNestedPublic | kTypeSealed)
        .NestedIn(&D::s_Class)
        .template Interface<System::IDisposable>()
        .template Method<&E::MoveNext>("MoveNext", kMethodPublic | kMethodVirtual)
        .template Method<&E::get_Current>("get_Current", kMethodPublic | kMethodVirtual)
        .template Method<&E::Dispose>("Dispose", kMethodPublic | kMethodVirtual);
}

// Registers one closed queue. Unlike the dictionary template, it registers no enumerator class,
// just the queue itself with its fields and methods.
template <class T> void RegisterQueueInstance(ImageBuilder& image)
{
    using namespace System::Collections::Generic;
    using Q = Queue<T>;
    image.Class<Q>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .GenericInstanceOf(&QueueDefinition::s_Class, {ClassOf<T>::Get()})
        .Field("_array", &Q::_array, kFieldPrivate)
        .Field("_head", &Q::_head, kFieldPrivate)
        .Field("_tail", &Q::_tail, kFieldPrivate)
        .Field("_size", &Q::_size, kFieldPrivate)
        .Field("_version", &Q::_version, kFieldPrivate)
        .template Method<&Q::Count>("get_Count")
        .template Method<&Q::Enqueue>("Enqueue")
        .template Method<&Q::Dequeue>("Dequeue")
        .template Method<&Q::Peek>("Peek")
        .template Method<&Q::Clear>("Clear");
}
} // namespace Nakri::Detail
