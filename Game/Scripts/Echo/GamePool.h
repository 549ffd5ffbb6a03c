#pragma once

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Game
{
// The record of the generic definition "GamePool`1"; the instances are
// GamePool<T>.
struct GamePoolDefinition
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

// The game's pool of plain objects of class T: taken from the front, given
// back at the end, so objects come back in the order they were released.
// Filled ahead, it lets pulses run without allocating. It only grows.
template <class T> class GamePool : public System::Object
{
    NAKRI_CLASS(GamePool, System::Object)

public:
    using ItemList = System::Collections::Generic::List<T*>;

    // A pool holding count new objects.
    static GamePool* New(int32_t count)
    {
        auto* pool = static_cast<GamePool*>(s_Class.New());
        if (pool == nullptr)
            Nakri::Raise(nullptr);
        pool->Construct(count);
        return pool;
    }
    // The managed constructor (count): the list made with room for count
    // objects, then Prewarm (count). A negative count raises
    // ArgumentOutOfRangeException.
    void Construct(int32_t count)
    {
        list = ItemList::New(count);
        Prewarm(count);
    }

    // Makes room for count objects and adds new ones until the pool holds
    // count; never removes any.
    void Prewarm(int32_t count)
    {
        if (list->Capacity() < count)
        {
            ItemList* larger = ItemList::New(count);
            larger->AddRange(list);
            list = larger;
        }
        while (list->Count() < count)
            list->Add(NewItem());
    }

    // The oldest released object, or a new one when the pool is empty.
    T* Get()
    {
        if (list->Count() == 0)
            return NewItem();
        T* item = (*list)[0];
        list->RemoveAt(0);
        return item;
    }

    // No check for duplicates or for a limit.
    void Release(T* item) { list->Add(item); }

    int32_t Count() const { return list->Count(); }

    static void Register(Nakri::ImageBuilder& image)
    {
        image.Class<GamePool>()
            .TypeAttributes(Nakri::kTypePublic)
            .GenericInstanceOf(&GamePoolDefinition::s_Class, {T::StaticClass()})
            .Field("list", &GamePool::list, Nakri::kFieldPrivate)
            .template Constructor<&GamePool::Construct>()
            .template Method<&GamePool::Prewarm>("Prewarm")
            .template Method<&GamePool::Get>("Get")
            .template Method<&GamePool::Release>("Release");
    }

    ItemList* list = nullptr;

private:
    // A new T with its managed constructor run, when it has one.
    static T* NewItem()
    {
        auto* item = static_cast<T*>(T::StaticClass()->New());
        if (item == nullptr)
            Nakri::Raise(nullptr);
        if constexpr (requires(T * t) { t->Construct(); })
            item->Construct();
        return item;
    }
};

template <class T> constinit Nakri::ClassInfo GamePool<T>::s_Class{Nakri::DescribeClass<GamePool<T>>("", "GamePool`1")};

// The definition's record, for the game's image.
void RegisterGamePoolDefinition(Nakri::ImageBuilder& image);
} // namespace Game
