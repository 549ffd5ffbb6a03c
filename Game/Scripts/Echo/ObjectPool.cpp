/*
 * Recycles copies of a prefab through a first-in, first-out queue. Start makes the queue and fills
 * it by passing each new copy through Return, the same path that a released copy takes, so it has
 * to run before Get or Return. Get takes from the front of the queue or makes a copy when it is
 * empty. The count in available follows the queue, while created only rises. The component
 * overloads work through the GameObject ones.
 */
#include "Game/Scripts/Echo/ObjectPool.h"

#include "Game/Scripts/GameLiterals.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace Game
{
using CorvaEngine::GameObject;

constinit Nakri::ClassInfo ObjectPool::s_Class{Nakri::DescribeClass<ObjectPool>("", "ObjectPool")};

namespace
{
System::String* Literal(const char* text)
{
    // A null result raises here, so callers can use the string without a check.
    System::String* made = System::String::New(text);
    if (made == nullptr)
        Nakri::Raise(nullptr);
    return made;
}
} // namespace

void ObjectPool::Start()
{
    // The queue has to exist before the loop, because Return enqueues into it. The count starts at
    // 0 and each Return adds 1: an initialCount of 3 ends with available at 3.
    queue = ObjectQueue::New(initialCount);
    available = 0;
    for (int32_t i = 0; i < initialCount; ++i)
        Return(Create());
}

GameObject* ObjectPool::Create()
{
    GameObject* copy = CorvaEngine::Object::Instantiate<GameObject>(prefab.Get());
    // ReturnAll finds the copies by walking the pool's children, so a copy has to be a child to be
    // found.
    copy->get_transform()->set_parent(get_transform());
    // Raised before the name is built, so the numbers start at 1 and the third copy's name ends in
    // " 3".
    ++created;
    copy->set_name(Nakri::StringMembers::Concat(copy->get_name(), Literal(kNameSeparator),
                                                Nakri::StringMembers::ValueToString(&created)));
    return copy;
}

void ObjectPool::Return(GameObject* object)
{
    if (object == nullptr)
        Nakri::RaiseNullReferenceException();
    // Sent before the deactivation and the queueing, so the scripts are told while the object is
    // still as its user left it.
    if (sendMessageOnReturn)
    {
        // The string is made once, on the first return that needs it, and then reused by all
        // pools.
        static System::String* const message = Literal(GameLiterals::PoolReturnMessage);
        object->SendMessage(message, CorvaEngine::SendMessageOptions::ReceiverOptional);
    }
    if (deactivateOnReturn)
        object->SetActive(false);
    queue->Enqueue(object);
    ++available;
}

void ObjectPool::Return(CorvaEngine::Component* component)
{
    if (component == nullptr)
        Nakri::RaiseNullReferenceException();
    // The whole game object goes back to the queue, not just the component.
    Return(component->get_gameObject());
}

GameObject* ObjectPool::Get()
{
    if (queue->Count() == 0)
    {
        if (warnWhenEmpty)
            CorvaEngine::Debug::LogWarning(Nakri::StringMembers::Concat(get_name(), Literal(kEmptyNotice)));
        // Leaves available alone, since that counts queued objects only; the copy enters the queue
        // when it is returned.
        return Create();
    }
    GameObject* object = queue->Dequeue();
    // Undoes the deactivation done by Return. With the option off, the active state is left as it
    // is.
    if (deactivateOnReturn)
        object->SetActive(true);
    --available;
    return object;
}

CorvaEngine::Component* ObjectPool::Get(System::Type* type)
{
    return Get()->GetComponent(type);
}

void ObjectPool::ReturnAll()
{
    CorvaEngine::Transform* own = get_transform();
    // Return does not change the child's parent, so it does not itself shift the child indices
    // during the loop.
    for (int32_t i = 0; i < own->get_childCount(); ++i)
    {
        CorvaEngine::GameObject* child = own->GetChild(i)->get_gameObject();
        // An inactive child counts as queued already; returning it again would put it in the queue
        // twice.
        if (child->get_activeSelf())
            Return(child);
    }
}

void ObjectPool::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kFieldNotSerialized;
    using Nakri::kFieldPrivate;
    using ReturnObject = void (ObjectPool::*)(GameObject*);
    using ReturnComponent = void (ObjectPool::*)(CorvaEngine::Component*);
    using GetObject = GameObject* (ObjectPool::*)();
    using GetComponentOfType = CorvaEngine::Component* (ObjectPool::*)(System::Type*);
    // The aliases above pick one overload each, because the name Get or Return alone is ambiguous
    // as a template argument. The queue and the two counters are runtime state and stay out of
    // serialization.
    image.Class<ObjectPool>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("queue", &ObjectPool::queue, kFieldPrivate | kFieldNotSerialized)
        .Field("prefab", &ObjectPool::prefab)
        .Field("initialCount", &ObjectPool::initialCount)
        .Field("available", &ObjectPool::available, kFieldPrivate | kFieldNotSerialized)
        .Field("warnWhenEmpty", &ObjectPool::warnWhenEmpty)
        .Field("deactivateOnReturn", &ObjectPool::deactivateOnReturn)
        .Field("sendMessageOnReturn", &ObjectPool::sendMessageOnReturn)
        .Field("created", &ObjectPool::created, kFieldPrivate | kFieldNotSerialized)
        .Method<&ObjectPool::Start>("Start", Nakri::kMethodPrivate)
        .Method<static_cast<GetObject>(&ObjectPool::Get)>("Get")
        .Method<static_cast<GetComponentOfType>(&ObjectPool::Get)>("Get")
        .Method<static_cast<ReturnObject>(&ObjectPool::Return)>("Return")
        .Method<static_cast<ReturnComponent>(&ObjectPool::Return)>("Return")
        .Method<&ObjectPool::ReturnAll>("ReturnAll")
        .Method<&ObjectPool::Create>("Create", Nakri::kMethodPrivate);
}
} // namespace Game
