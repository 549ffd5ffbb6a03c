// Registration of the keyed and ordered collections: Dictionary, Queue and
// the untyped Stack, with the instances the engine and the game use.

#include "Platform/ManagedRuntime/ClassLibrary/Collections.h"

#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/Queue.h"
#include "Platform/ManagedRuntime/ClassLibrary/Stack.h"
#include "Platform/ManagedRuntime/ClassLibrary/WeakReference.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace System::Collections::Generic
{
// The open Dictionary`2 has no real key or value type, so its size is taken from the instance with
// object references for both.
constinit Nakri::ClassInfo DictionaryDefinition::s_Class{
    Nakri::DescribeAbstractClass("System.Collections.Generic", "Dictionary`2", &Object::s_Class,
                                 uint32_t(sizeof(Dictionary<Object*, Object*>)), &Nakri::Array<Object*>::Construct)};
// A key-value pair is a value type, so its C++ struct has no object header; kHeaderSize is added
// to give the size of the boxed form. Dictionary and Queue use their sizeof alone.
constinit Nakri::ClassInfo KeyValuePairDefinition::s_Class{Nakri::DescribeAbstractClass(
    "System.Collections.Generic", "KeyValuePair`2", &ValueType::s_Class,
    uint32_t(Object::kHeaderSize + sizeof(KeyValuePair<Object*, Object*>)), &Nakri::Array<Object*>::Construct)};
constinit Nakri::ClassInfo QueueDefinition::s_Class{
    Nakri::DescribeAbstractClass("System.Collections.Generic", "Queue`1", &Object::s_Class,
                                 uint32_t(sizeof(Queue<Object*>)), &Nakri::Array<Object*>::Construct)};
} // namespace System::Collections::Generic

namespace Nakri::Detail
{
// SetAndStackCollections.cpp; its header's Stack`1 would clash with the
// untyped Stack below.
void RegisterSetAndStackCollections(ImageBuilder& image);

// Registers each open definition before its closed instances, then the untyped Stack, then the set
// and stack collections. RegisterClassLibrary calls this once while filling the core library.
void RegisterCollections(ImageBuilder& image)
{
    using namespace System;
    using namespace System::Collections;
    using namespace System::Collections::Generic;
    constexpr uint32_t kPublicSerializable = kTypePublic | kTypeSerializable;

    image.Class<KeyValuePairDefinition>().TypeAttributes(kPublicSerializable).GenericDefinition();
    image.Class<DictionaryDefinition>().TypeAttributes(kPublicSerializable).GenericDefinition();
    // Each call registers three classes: the pair, the dictionary and its enumerator. The argument
    // order counts: String*, int32_t means string keys with integer values.
    RegisterDictionaryInstance<Object*, Object*>(image);
    RegisterDictionaryInstance<String*, Object*>(image);
    RegisterDictionaryInstance<String*, int32_t>(image);
    RegisterDictionaryInstance<String*, String*>(image);
    RegisterDictionaryInstance<int32_t, Object*>(image);
    RegisterDictionaryInstance<IntPtr, WeakReference*>(image);

    image.Class<QueueDefinition>().TypeAttributes(kPublicSerializable).GenericDefinition();
    RegisterQueueInstance<Object*>(image);

    // This Stack is not generic, so it has neither a definition nor type arguments and is
    // registered directly, constructor included.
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

    RegisterSetAndStackCollections(image);
}
} // namespace Nakri::Detail
