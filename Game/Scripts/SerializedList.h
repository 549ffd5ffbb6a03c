#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cstdint>

namespace Game
{
// Registers the closed list class of a list field: the serializer knows a
// list only by its registered class and leaves a field of any other list
// out of the stored component. Once per element type and image.
template <class T> void RegisterSerializedList(Nakri::ImageBuilder& image)
{
    using List = System::Collections::Generic::List<T>;
    static constexpr int32_t kDefaultCapacity = List::kDefaultCapacity;
    image.Class<List>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class, {Nakri::ClassOf<T>::Get()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, Nakri::kFieldPrivate)
        .Field("_items", &List::_items, Nakri::kFieldPrivate)
        .Field("_size", &List::_size, Nakri::kFieldPrivate)
        .Field("_version", &List::_version, Nakri::kFieldPrivate);
}
} // namespace Game
