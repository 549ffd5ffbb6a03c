#pragma once

#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Platform/ManagedRuntime/ClassLibrary/Queue.h"

#include <cstdint>

namespace Game
{
// Keeps deactivated copies of a prefab for reuse, oldest first. Copies are
// children of the pool and named with the count of copies made.
class ObjectPool : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(ObjectPool, CorvaEngine::MonoBehaviour)

public:
    using ObjectQueue = System::Collections::Generic::Queue<CorvaEngine::GameObject*>;

    // Between a copy's name and its number.
    static constexpr const char* kNameSeparator = " ";
    // After the pool's name in the empty-pool warning.
    static constexpr const char* kEmptyNotice = ": the pool is empty, a new copy is made";

    // Makes initialCount copies and queues them.
    void Start();

    // The oldest queued object, activated when the pool deactivates what it
    // takes back; a new copy (not queued, as instantiated) when none is.
    CorvaEngine::GameObject* Get();
    // The component of that type on what Get gives.
    CorvaEngine::Component* Get(System::Type* type);
    template <class T> T* Get() { return Nakri::Cast<T>(Get(T::StaticClass()->GetSystemType())); }

    // Tells the object's scripts (when asked to), deactivates it (when
    // asked to) and queues it.
    void Return(CorvaEngine::GameObject* object);
    void Return(CorvaEngine::Component* component);
    // Returns every active child of the pool (the copies in use).
    void ReturnAll();

    // A new copy of the prefab under the pool, renamed "<name> <created>".
    CorvaEngine::GameObject* Create();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<ObjectQueue> queue;
    CorvaEngine::Ref<CorvaEngine::GameObject> prefab;
    int32_t initialCount = 0;
    // Objects currently queued.
    int32_t available = 0;
    bool warnWhenEmpty = false;
    bool deactivateOnReturn = true;
    bool sendMessageOnReturn = false;
    // Copies made so far; numbers their names.
    int32_t created = 0;
};
} // namespace Game
