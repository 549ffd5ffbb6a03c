// Registration of the keyed and ordered collections: Dictionary, Queue and
// the untyped Stack, with the instances the engine and the game use.

#include "Platform/ManagedRuntime/ClassLibrary/Collections.h"

#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/Queue.h"
#include "Platform/ManagedRuntime/ClassLibrary/Stack.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace System::Collections::Generic
{
constinit Nakri::ClassInfo DictionaryDefinition::s_Class{
    Nakri::DescribeAbstractClass("System.Collections.Generic", "Dictionary`2", &Object::s_Class,
                                 uint32_t(sizeof(Dictionary<Object*, Object*>)), &Nakri::Array<Object*>::Construct)};
constinit Nakri::ClassInfo KeyValuePairDefinition::s_Class{Nakri::DescribeAbstractClass(
    "System.Collections.Generic", "KeyValuePair`2", &ValueType::s_Class,
    uint32_t(Object::kHeaderSize + sizeof(KeyValuePair<Object*, Object*>)), &Nakri::Array<Object*>::Construct)};
constinit Nakri::ClassInfo QueueDefinition::s_Class{
    Nakri::DescribeAbstractClass("System.Collections.Generic", "Queue`1", &Object::s_Class,
                                 uint32_t(sizeof(Queue<Object*>)), &Nakri::Array<Object*>::Construct)};
} // namespace System::Collections::Generic

namespace Nakri::Detail
{
namespace
{
using namespace System;
using namespace System::Collections;
using namespace System::Collections::Generic;

constexpr uint32_t kPublicSerializable = kTypePublic | kTypeSerializable;

template <class K, class V> void RegisterDictionary(ImageBuilder& image)
{
    using D = Dictionary<K, V>;
    using E = DictionaryEnumerator<K, V>;
    using P = KeyValuePair<K, V>;
    image.Class<P>()
        .TypeAttributes(kPublicSerializable)
        .GenericInstanceOf(&KeyValuePairDefinition::s_Class, {ClassOf<K>::Get(), ClassOf<V>::Get()})
        .Field("key", &P::key, kFieldPrivate)
        .Field("value", &P::value, kFieldPrivate)
        .template Method<&P::get_Key>("get_Key")
        .template Method<&P::get_Value>("get_Value");
    image.Class<D>()
        .TypeAttributes(kPublicSerializable)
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
    image.Class<E>()
        .TypeAttributes(kTypeNestedPublic | kTypeSealed)
        .NestedIn(&D::s_Class)
        .template Interface<IDisposable>()
        .template Method<&E::MoveNext>("MoveNext", kMethodPublic | kMethodVirtual)
        .template Method<&E::get_Current>("get_Current", kMethodPublic | kMethodVirtual)
        .template Method<&E::Dispose>("Dispose", kMethodPublic | kMethodVirtual);
}

template <class T> void RegisterQueue(ImageBuilder& image)
{
    using Q = Queue<T>;
    image.Class<Q>()
        .TypeAttributes(kPublicSerializable)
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
} // namespace

void RegisterCollections(ImageBuilder& image)
{
    image.Class<KeyValuePairDefinition>().TypeAttributes(kPublicSerializable).GenericDefinition();
    image.Class<DictionaryDefinition>().TypeAttributes(kPublicSerializable).GenericDefinition();
    RegisterDictionary<Object*, Object*>(image);
    RegisterDictionary<String*, Object*>(image);
    RegisterDictionary<String*, int32_t>(image);
    RegisterDictionary<int32_t, Object*>(image);

    image.Class<QueueDefinition>().TypeAttributes(kPublicSerializable).GenericDefinition();
    RegisterQueue<Object*>(image);

    image.Class<Stack>()
        .TypeAttributes(kPublicSerializable)
        .Field("_array", &Stack::_array, kFieldPrivate)
        .Field("_size", &Stack::_size, kFieldPrivate)
        .Field("_version", &Stack::_version, kFieldPrivate)
        .Constructor<&Stack::Construct>()
        .Method<&Stack::get_Count>("get_Count")
        .Method<&Stack::Push>("Push")
        .Method<&Stack::Pop>("Pop")
        .Method<&Stack::Peek>("Peek")
        .Method<&Stack::Clear>("Clear");
}
} // namespace Nakri::Detail
