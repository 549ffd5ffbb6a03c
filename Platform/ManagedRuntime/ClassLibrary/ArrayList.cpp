/*
 * Implements the untyped list as a thin wrapper over a List<Object*> held in _list. New and the
 * managed constructor both create that store through Construct, while Add and GetEnumerator reach
 * it through Items, which creates it if it is missing. The const readers can't create it, so they
 * treat a null store as an empty list.
 */
#include "Platform/ManagedRuntime/ClassLibrary/ArrayList.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace System::Collections
{
constinit Nakri::ClassInfo ArrayList::s_Class{Nakri::DescribeClass<ArrayList>("System.Collections", "ArrayList")};

ArrayList* ArrayList::New()
{
    auto* list = static_cast<ArrayList*>(s_Class.New());
    if (list == nullptr)
        Nakri::Raise(nullptr);
    list->Construct();
    return list;
}

// Replaces _list without looking at its old value, so a second call on the same object leaves it
// with a new, empty store.
void ArrayList::Construct()
{
    _list = Generic::List<Object*>::New();
    if (_list == nullptr)
        Nakri::Raise(nullptr);
}

Generic::List<Object*>& ArrayList::Items()
{
    // An object made without its constructor gets its store on first use.
    if (_list == nullptr)
        Construct();
    return *_list;
}

int32_t ArrayList::Add(Object* value)
{
    Generic::List<Object*>& items = Items();
    items.Add(value);
    // The element was appended at the end, so its index is the new count less one: the first Add
    // returns 0, the third 2.
    return items.Count() - 1;
}

int32_t ArrayList::get_Count() const
{
    return _list != nullptr ? _list->Count() : 0;
}

Object* ArrayList::get_Item(int32_t index) const
{
    // Without a store the list is empty and no index is valid, so even index 0 raises.
    if (_list == nullptr)
        Nakri::RaiseArgumentOutOfRangeException(
            "index", "Index was out of range. Must be non-negative and less than the size of the collection.");
    return (*_list)[index];
}

Generic::ListEnumerator<Object*>* ArrayList::GetEnumerator()
{
    return Items().GetEnumerator();
}

void ArrayList::Register(Nakri::ImageBuilder& image)
{
    using namespace Nakri;
    image.Class<ArrayList>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .Interface<IList>()
        .Field("_list", &ArrayList::_list, kFieldPrivate)
        .Constructor<&ArrayList::Construct>()
        .Method<&ArrayList::Add>("Add", kMethodPublic | kMethodVirtual)
        .Method<&ArrayList::get_Count>("get_Count", kMethodPublic | kMethodVirtual)
        .Method<&ArrayList::get_Item>("get_Item", kMethodPublic | kMethodVirtual)
        .Method<&ArrayList::GetEnumerator>("GetEnumerator", kMethodPublic | kMethodVirtual);
}
} // namespace System::Collections
