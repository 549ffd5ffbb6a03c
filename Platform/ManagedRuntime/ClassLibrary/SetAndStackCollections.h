#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/Collections.h"
#include "Platform/ManagedRuntime/ClassLibrary/GenericStack.h"
#include "Platform/ManagedRuntime/ClassLibrary/HashSet.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Nakri::Detail
{
// HashSet`1 and the generic Stack`1, in the core library, with their
// instances over Object.
void RegisterSetAndStackCollections(ImageBuilder& image);

// An instance of HashSet`1 (with its enumerator and the dictionary that
// holds its values) or of Stack`1 for an image whose classes use other
// arguments: the definitions are the core library's.
template <class T> void RegisterHashSetInstance(ImageBuilder& image)
{
    using namespace System::Collections::Generic;
    using S = HashSet<T>;
    using E = HashSetEnumerator<T>;
    RegisterDictionaryInstance<T, bool>(image);
    image.Class<S>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .GenericInstanceOf(&HashSetDefinition::s_Class, {ClassOf<T>::Get()})
        .Field("_table", &S::_table, kFieldPrivate)
        .template Method<&S::Count>("get_Count")
        .template Method<&S::Add>("Add")
        .template Method<&S::Contains>("Contains")
        .template Method<&S::Remove>("Remove")
        .template Method<&S::Clear>("Clear")
        .template Method<&S::GetEnumerator>("GetEnumerator");
    image.Class<E>()
        .TypeAttributes(kTypeNestedPublic | kTypeSealed)
        .NestedIn(&S::s_Class)
        .template Interface<System::IDisposable>()
        .template Method<&E::MoveNext>("MoveNext", kMethodPublic | kMethodVirtual)
        .template Method<&E::get_Current>("get_Current", kMethodPublic | kMethodVirtual)
        .template Method<&E::Dispose>("Dispose", kMethodPublic | kMethodVirtual);
}

template <class T> void RegisterStackInstance(ImageBuilder& image)
{
    using namespace System::Collections::Generic;
    using S = Stack<T>;
    image.Class<S>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .GenericInstanceOf(&StackDefinition::s_Class, {ClassOf<T>::Get()})
        .Field("_array", &S::_array, kFieldPrivate)
        .Field("_size", &S::_size, kFieldPrivate)
        .Field("_version", &S::_version, kFieldPrivate)
        .template Method<&S::Count>("get_Count")
        .template Method<&S::Push>("Push")
        .template Method<&S::Pop>("Pop")
        .template Method<&S::Peek>("Peek")
        .template Method<&S::Clear>("Clear");
}
} // namespace Nakri::Detail
