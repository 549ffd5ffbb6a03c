// The kit's trigger, contact and joint-break reports: queued while the kit
// finishes its step, sent to the game objects after the write-back.
#include "Platform/PhysicsKit/PxFixedJoint.h"
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace physicskit;

namespace
{
// The restriction bit of physics callbacks: no immediate destruction inside.
constexpr uint32_t kPhysicsCallbackRestriction = 1;

Vector3f FromPx(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// A null actor or one that is not a rigid dynamic counts as standing still. The type test also
// makes the downcast below valid.
Vector3f ActorVelocity(const PxRigidActor* actor)
{
    if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return Vector3f::zero;
    return FromPx(static_cast<const PxRigidDynamic*>(actor)->getLinearVelocity());
}

// The argument is labelled with the base Collider type, whatever its concrete class.
void SendWithCollider(Corva::Component& receiver, const MessageId& message, Collider& argument)
{
    MessageData data;
    data.SetData(&argument, &TypeRecords::Collider);
    receiver.SendMessage(message, data);
}

// The body when the collider has one, else the collider.
Corva::Component& BodyOrCollider(Collider& collider)
{
    if (Rigidbody* body = collider.GetAttachedRigidbody())
        return *body;
    return collider;
}

// For the duration of the sends of trigger and collision messages.
class PhysicsCallbackScope
{
public:
    // Adds the bit to the flags already set and remembers the old value, so scopes can nest: an
    // inner one restores the flags with the bit still on, and only the outermost takes it off
    // again.
    PhysicsCallbackScope()
        : m_Previous(SetCallbackRestrictionFlags(GetCallbackRestrictionFlags() | kPhysicsCallbackRestriction))
    {
    }
    ~PhysicsCallbackScope() { SetCallbackRestrictionFlags(m_Previous); }
    // Not copyable, because a second destructor would restore the old flags a second time,
    // possibly in the middle of another scope.
    PhysicsCallbackScope(const PhysicsCallbackScope&) = delete;
    PhysicsCallbackScope& operator=(const PhysicsCallbackScope&) = delete;

private:
    uint32_t m_Previous;
};
} // namespace

// ---------------------------------------------------------------------------
// Kit reports

void PhysicsManager::onTrigger(PxTriggerPair* pairs, PxU32 count)
{
    // Queues at most one event for each reported pair. New touches are not entered in the tables
    // here; that happens in SendTriggerEvents, when the messages go out.
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxTriggerPair& pair = pairs[i];
        Collider* trigger = nullptr;
        Collider* other = nullptr;
        if ((pair.flags & (PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER | PxTriggerPairFlag::eREMOVED_SHAPE_OTHER)) != 0)
        {
            // A removed shape's collider may be gone: only an unmarked table entry names it safely.
            const TriggerPairKey key(pair.triggerShape, pair.otherShape);
            // Both tables are searched because a promoted pair has an entry in each. Marking the
            // entry at once keeps the loops that skip marked entries from following its collider
            // pointers, and the queued key lets RemoveMarkedTriggerPairs erase it later.
            for (auto table : {std::make_pair(&m_StayTriggerPairs, &m_StayPendingRemovals),
                               std::make_pair(&m_PlainTriggerPairs, &m_PlainPendingRemovals)})
            {
                auto found = table.first->find(key);
                if (found == table.first->end() || found->second.marked)
                    continue;
                trigger = found->second.trigger;
                other = found->second.other;
                found->second.marked = true;
                table.second->push_back(key);
            }
        }
        else
        {
            trigger = pair.triggerShape != nullptr ? static_cast<Collider*>(pair.triggerShape->userData) : nullptr;
            other = pair.otherShape != nullptr ? static_cast<Collider*>(pair.otherShape->userData) : nullptr;
        }
        // A removed pair without an unmarked entry leaves both pointers null and is dropped, as is
        // a shape with no collider behind it.
        if (trigger != nullptr && other != nullptr)
            m_TriggerEvents.push_back(TriggerEvent{static_cast<int32_t>(pair.status), trigger, other});
    }
}

void PhysicsManager::onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count)
{
    // With a deleted actor the whole report is dropped, since the code below reads both actors.
    if ((header.flags & (PxContactPairHeaderFlag::eDELETED_ACTOR_0 | PxContactPairHeaderFlag::eDELETED_ACTOR_1)) != 0)
        return;
    // Declared outside the loop so that the buffer is reused from pair to pair.
    dynamic_array<PxContactPairPoint> points(kMemTempAlloc);
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxContactPair& pair = pairs[i];
        // Only this pair is skipped; its shapes must not be read for their colliders, while the
        // other pairs of the report remain usable.
        if ((pair.flags & (PxContactPairFlag::eREMOVED_SHAPE_0 | PxContactPairFlag::eREMOVED_SHAPE_1)) != 0)
            continue;
        Collider* colliderA = static_cast<Collider*>(pair.shapes[0]->userData);
        Collider* colliderB = static_cast<Collider*>(pair.shapes[1]->userData);
        if (colliderA == nullptr || colliderB == nullptr)
            continue;
        // The record is added only after the checks above, so a skipped pair leaves no half-filled
        // entry in the queue.
        m_ContactEvents.emplace_back();
        Collision& record = m_ContactEvents.back();
        record.events = static_cast<int32_t>(pair.events);
        record.perspective = 0;
        // A null body is allowed; SendCollisionEvents then addresses the collider on that side
        // instead.
        record.bodyA = header.actors[0] != nullptr ? static_cast<Rigidbody*>(header.actors[0]->userData) : nullptr;
        record.bodyB = header.actors[1] != nullptr ? static_cast<Rigidbody*>(header.actors[1]->userData) : nullptr;
        record.colliderA = colliderA;
        record.colliderB = colliderB;
        if (pair.contactCount > 0)
        {
            points.resize(pair.contactCount);
            // Fewer points may be extracted than were counted, so the loop below runs to the
            // returned number and not to the size of the buffer.
            const PxU32 extracted = pair.extractContacts(points.data(), pair.contactCount);
            const bool impulses = (pair.flags & PxContactPairFlag::eINTERNAL_HAS_IMPULSES) != 0;
            record.contacts.reserve(extracted);
            for (PxU32 p = 0; p < extracted; ++p)
            {
                const PxContactPairPoint& point = points[p];
                record.contacts.push_back(
                    ContactPoint{colliderA, colliderB, FromPx(point.position), FromPx(point.normal), point.separation});
                // The record carries the sum over its points: impulses of (0, 1, 0) and (0, 2, 0)
                // give (0, 3, 0). Without the flag the points bring no impulse data and nothing is
                // added.
                if (impulses)
                    record.impulse += FromPx(point.impulse);
            }
        }
        // The velocity of the first actor as seen from the second: (2, 0, 0) against a static
        // actor gives (2, 0, 0), and against a body moving at (-1, 0, 0) it gives (3, 0, 0).
        record.relativeVelocity = ActorVelocity(header.actors[0]) - ActorVelocity(header.actors[1]);
    }
}

void PhysicsManager::onConstraintBreak(PxConstraintInfo* constraints, PxU32 count)
{
    for (PxU32 i = 0; i < count; ++i)
    {
        // The external reference can be read as a joint only when the type says so.
        if (constraints[i].type != PxConstraintExtIDs::eJOINT || constraints[i].externalReference == nullptr)
            continue;
        const PxJoint* joint = static_cast<const PxJoint*>(constraints[i].externalReference);
        const Object* owner = static_cast<const Object*>(joint->userData);
        const int32_t instanceID = owner != nullptr ? owner->GetInstanceID() : 0;
        // The instance ID is queued and not the pointer, so a component destroyed before the
        // messages go out is noticed when the ID is resolved again.
        if (instanceID != 0 && ResolveInstanceID(instanceID) != nullptr)
            m_BrokenJoints.push_back(instanceID);
    }
}

// ---------------------------------------------------------------------------
// Sending

void PhysicsManager::DispatchPhysicsMessages()
{
    {
        // Trigger and collision messages share one restricted scope because their queues and
        // tables hold plain pointers to colliders and bodies. New touches are entered before the
        // stays are sent, so a pair can get its enter and its first stay in the same dispatch.
        PhysicsCallbackScope restricted;
        SendTriggerEvents();
        SendTriggerStays();
        SendCollisionEvents();
    }
    // Runs outside the scope because it destroys the joint components; it opens a scope of its own
    // around each message.
    SendJointBreaks();
}

bool PhysicsManager::ReceivesTriggerStay(const Collider& collider) const
{
    const uint32_t stay = Collider::SupportedMessageBit(kOnTriggerStay);
    auto receives = [stay](const Corva::Component& component) {
        return component.GetGameObjectPtr() != nullptr &&
               (component.GetGameObject().GetSupportedMessages() & stay) != 0;
    };
    // A handler on the collider's game object is enough; otherwise the attached body's game object
    // is asked, as it may be a different one.
    if (receives(collider))
        return true;
    const Rigidbody* body = collider.GetAttachedRigidbody();
    return body != nullptr && receives(*body);
}

void PhysicsManager::SendTriggerEvents()
{
    for (size_t i = 0; i < m_TriggerEvents.size(); ++i)
    {
        // The event is copied and the loop goes by index, so growth of the queue during a send
        // would not leave a dangling reference.
        const TriggerEvent event = m_TriggerEvents[i];
        PxShape* triggerShape = event.trigger->GetShape();
        PxShape* otherShape = event.other->GetShape();
        // A collider that lost its shape since the report gets no message for this event, neither
        // enter nor exit.
        if (triggerShape == nullptr || otherShape == nullptr)
            continue;
        const TriggerPairKey key(triggerShape, otherShape);
        if (event.status == Collision::kTouchLost)
        {
            // Both tables are tried because a promoted pair is listed in both. Entries are marked
            // and not erased, and a mark set earlier does not hold back the exit message.
            MarkTriggerPair(m_StayTriggerPairs, m_StayPendingRemovals, key);
            MarkTriggerPair(m_PlainTriggerPairs, m_PlainPendingRemovals, key);
            SendTriggerMessage(*event.trigger, *event.other, kOnTriggerExit);
        }
        else if (event.status == Collision::kTouchFound)
        {
            // One interested side is enough for the stay table. The choice is made when the touch
            // begins; a handler that appears later is taken care of by the promote methods.
            const bool stay = ReceivesTriggerStay(*event.trigger) || ReceivesTriggerStay(*event.other);
            TriggerPairTable& table = stay ? m_StayTriggerPairs : m_PlainTriggerPairs;
            // Writing the entry before the message lets a handler that disables a collider find
            // and mark the pair. It also clears an old mark, so a pair that touches again survives
            // the removal still queued for it.
            table[key] = TriggerPair{false, event.trigger, event.other};
            SendTriggerMessage(*event.trigger, *event.other, kOnTriggerEnter);
        }
    }
    m_TriggerEvents.clear();
}

void PhysicsManager::SendTriggerStays()
{
    // Handlers may mark entries or promote pairs while this loop runs. Marking erases nothing and
    // inserting into a map leaves its iterators valid, so the walk can go on.
    for (auto entry = m_StayTriggerPairs.begin(); entry != m_StayTriggerPairs.end(); ++entry)
    {
        TriggerPair& pair = entry->second;
        if (pair.marked)
            continue;
        // The key holds the shapes from the time of the touch. If a collider has another shape by
        // now, the entry describes a contact that no longer exists and is retired without a
        // message.
        if (pair.trigger->GetShape() == entry->first.first && pair.other->GetShape() == entry->first.second)
            SendTriggerMessage(*pair.trigger, *pair.other, kOnTriggerStay);
        else
        {
            pair.marked = true;
            m_StayPendingRemovals.push_back(entry->first);
        }
    }
}

void PhysicsManager::SendCollisionEvents()
{
    struct Event
    {
        int32_t bit;
        const MessageId* message;
    };
    // The order of this array is the order of sending. A record with both the found and the
    // persists bit gives enter first and then stay, each to both sides.
    const Event events[] = {{Collision::kTouchFound, &kOnCollisionEnter},
                            {Collision::kTouchLost, &kOnCollisionExit},
                            {Collision::kTouchPersists, &kOnCollisionStay}};
    for (size_t i = 0; i < m_ContactEvents.size(); ++i)
    {
        Collision& record = m_ContactEvents[i];
        Corva::Component* sideA = record.bodyA != nullptr ? static_cast<Corva::Component*>(record.bodyA)
                                                          : static_cast<Corva::Component*>(record.colliderA);
        Corva::Component* sideB = record.bodyB != nullptr ? static_cast<Corva::Component*>(record.bodyB)
                                                          : static_cast<Corva::Component*>(record.colliderB);
        for (const Event& event : events)
        {
            if ((record.events & event.bit) == 0)
                continue;
            MessageData data;
            data.SetData(&record, &TypeRecords::Collision);
            // Both sides receive the same record, and the perspective tells which side is being
            // addressed. It must be set before each send, and set back to 0 when the record has a
            // further event.
            record.perspective = 0;
            sideA->SendMessage(*event.message, data);
            record.perspective = 1;
            sideB->SendMessage(*event.message, data);
        }
    }
    m_ContactEvents.clear();
}

void PhysicsManager::SendJointBreaks()
{
    struct Break
    {
        int32_t instanceID;
        float force;
    };
    // Resolves the ID anew at each use, giving null for an object that is gone or is not a
    // component.
    auto liveComponent = [](int32_t instanceID) -> Corva::Component*
    {
        Object* object = ResolveInstanceID(instanceID);
        if (object == nullptr || !object->Is<Corva::Component>())
            return nullptr;
        return static_cast<Corva::Component*>(object);
    };
    dynamic_array<Break> breaks(kMemTempAlloc);
    // The first pass reads the forces of all the joints before any handler runs, since a handler
    // could destroy a joint whose force is still to be read.
    for (int32_t instanceID : m_BrokenJoints)
    {
        Corva::Component* owner = liveComponent(instanceID);
        // An owner on an inactive game object is left out altogether: it gets no message and is
        // not destroyed.
        if (owner == nullptr || owner->GetGameObjectPtr() == nullptr || !owner->GetGameObject().IsActive())
            continue;
        float force = 0.0f;
        if (const KitJointOwner* jointOwner = dynamic_cast<const KitJointOwner*>(owner))
            if (PxJoint* joint = jointOwner->GetKitJoint())
            {
                PxVec3 linear, angular;
                joint->getConstraint()->getForce(linear, angular);
                // Only the linear part counts: a force of (3, 4, 0) is reported as 5, whatever the
                // torque. An owner without a kit joint reports 0.
                force = linear.magnitude();
            }
        breaks.push_back(Break{instanceID, force});
    }
    // Emptied before the messages go out, so a break queued by a handler is kept for the next
    // dispatch.
    m_BrokenJoints.clear();
    for (const Break& broken : breaks)
    {
        Corva::Component* owner = liveComponent(broken.instanceID);
        if (owner == nullptr || owner->GetGameObjectPtr() == nullptr)
            continue;
        {
            // The inner block ends the restriction before the component is destroyed below.
            PhysicsCallbackScope restricted;
            MessageData data;
            data.SetData(broken.force, &TypeRecords::Float);
            owner->SendMessage(kOnJointBreak, data);
        }
        // The handler may have removed the component itself, so the pointer from before the
        // message cannot be reused.
        owner = liveComponent(broken.instanceID);
        if (owner != nullptr && owner->GetGameObjectPtr() != nullptr)
            DestroyObjectChecked(owner);
    }
}

void PhysicsManager::SendTriggerMessage(Collider& trigger, Collider& other, const MessageId& message)
{
    // Each receiver is handed the collider of the opposite side. For a trigger on a child object
    // of a body, touched by a plain collider without a body, three messages go out: to the
    // trigger, to the other collider and to the trigger's body.
    SendWithCollider(trigger, message, other);
    Rigidbody* otherBody = other.GetAttachedRigidbody();
    SendWithCollider(BodyOrCollider(other), message, trigger);
    // The send above went to the body. A collider that is itself a trigger and sits on another
    // game object is told separately; on the same game object this would repeat the message.
    if (otherBody != nullptr && otherBody->GetGameObjectPtr() != other.GetGameObjectPtr() && other.GetIsTrigger())
        SendWithCollider(other, message, trigger);
    Rigidbody* triggerBody = trigger.GetAttachedRigidbody();
    // The trigger was addressed directly, so its body needs a message of its own only when it sits
    // on a different game object.
    if (triggerBody != nullptr && triggerBody->GetGameObjectPtr() != trigger.GetGameObjectPtr())
        SendWithCollider(*triggerBody, message, other);
}

// ---------------------------------------------------------------------------
// The trigger-pair tables

bool PhysicsManager::MarkTriggerPair(TriggerPairTable& table, TriggerPairKeys& pending, const TriggerPairKey& key)
{
    auto found = table.find(key);
    // Refusing a marked entry keeps its key from being queued again for the same mark.
    if (found == table.end() || found->second.marked)
        return false;
    found->second.marked = true;
    pending.push_back(key);
    return true;
}

template <class Match> void PhysicsManager::MarkTriggerPairsWhere(Match match)
{
    // Leaves the entries in place, so it can be called from a handler while SendTriggerStays walks
    // the table. The mark is tested before the match because the match may follow the collider
    // pointers, which a marked entry no longer vouches for.
    for (auto table : {std::make_pair(&m_StayTriggerPairs, &m_StayPendingRemovals),
                       std::make_pair(&m_PlainTriggerPairs, &m_PlainPendingRemovals)})
        for (auto& entry : *table.first)
            if (!entry.second.marked && match(entry.second))
            {
                entry.second.marked = true;
                table.second->push_back(entry.first);
            }
}

template <class Match> void PhysicsManager::PromoteTriggerPairsWhere(Match match)
{
    // The plain entry stays where it is, so the pair is then in both tables and has to be marked
    // in both when the touch ends. The new entry goes into the other map and does not disturb this
    // loop.
    for (const auto& entry : m_PlainTriggerPairs)
    {
        const TriggerPair& pair = entry.second;
        if (pair.marked || !match(pair))
            continue;
        // The key is built from the present shapes, since SendTriggerStays compares against those;
        // a pair lacking one of them cannot be promoted.
        PxShape* triggerShape = pair.trigger->GetShape();
        PxShape* otherShape = pair.other->GetShape();
        if (triggerShape != nullptr && otherShape != nullptr)
            m_StayTriggerPairs[TriggerPairKey(triggerShape, otherShape)] = TriggerPair{false, pair.trigger, pair.other};
    }
}

void PhysicsManager::MarkTriggerPairsOfCollider(Collider& collider)
{
    MarkTriggerPairsWhere([&collider](const TriggerPair& pair)
                          { return pair.trigger == &collider || pair.other == &collider; });
}

void PhysicsManager::MarkTriggerPairsOfBody(Rigidbody& body)
{
    // Matches by the body a collider is attached to at the moment, so it must run before the
    // colliders are detached from the body.
    MarkTriggerPairsWhere(
        [&body](const TriggerPair& pair)
        { return pair.trigger->GetAttachedRigidbody() == &body || pair.other->GetAttachedRigidbody() == &body; });
}

void PhysicsManager::PromoteTriggerPairsOfCollider(Collider& collider)
{
    PromoteTriggerPairsWhere([&collider](const TriggerPair& pair)
                             { return pair.trigger == &collider || pair.other == &collider; });
}

void PhysicsManager::PromoteTriggerPairsOfBody(Rigidbody& body)
{
    PromoteTriggerPairsWhere(
        [&body](const TriggerPair& pair)
        { return pair.trigger->GetAttachedRigidbody() == &body || pair.other->GetAttachedRigidbody() == &body; });
}

void PhysicsManager::RemoveMarkedTriggerPairs()
{
    for (auto table : {std::make_pair(&m_StayTriggerPairs, &m_StayPendingRemovals),
                       std::make_pair(&m_PlainTriggerPairs, &m_PlainPendingRemovals)})
    {
        for (const TriggerPairKey& key : *table.second)
        {
            auto found = table.first->find(key);
            // A queued key does not prove that its entry should go: a touch found again after the
            // marking has reset the flag. A key can also be queued twice when the pair was marked,
            // found and marked again; the second lookup then finds nothing.
            if (found != table.first->end() && found->second.marked)
                table.first->erase(found);
        }
        table.second->clear();
    }
}

void PhysicsManager::ClearTriggerPairs()
{
    // Tables and queues are emptied together, so no queued key outlives its entry.
    m_StayTriggerPairs.clear();
    m_PlainTriggerPairs.clear();
    m_StayPendingRemovals.clear();
    m_PlainPendingRemovals.clear();
}
