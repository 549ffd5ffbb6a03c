/*
 * Turns the solver's contact events into collision and trigger messages. BeginContact finds or
 * makes the pair of two colliders, PreSolve and PostSolve fill one record per solver contact, and
 * EndContact moves the pair towards its exit. ProcessContactCallbacks then copies the pairs that
 * have something to send, advances or erases them, and hands the copies to
 * DispatchContactMessages, so handlers run after the walk over the pairs has ended. Pairs lie
 * densely in an array that a table indexes, and a solver contact caches its place there in a slot
 * that is checked before it is trusted. CreateCollision2D builds the script object from a copy
 * while its message is being delivered.
 */
#include "Managed/CorvaEngine/Collision2D.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Mono/Bindings/Physics2DBindings.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/s2Contact.h"

#include <cstddef>
#include <cstring>
#include <iterator>

namespace
{
// The bit that CallbackRestrictionScope adds to the flags already set; ProcessContactCallbacks
// tests another bit, 4, of the same flags.
constexpr uint32_t kPhysicsCallbackRestriction = 1;

// Null for a missing fixture and for one without user data, so callers must test the result.
Collider2D* ColliderOf(const s2Fixture* fixture)
{
    // The user data is read back as an IAttachedCollider2D pointer and cast down from there: a
    // void pointer has to return to the type it was made from before the compiler can adjust it to
    // the derived class.
    void* data = fixture != nullptr ? fixture->GetUserData() : nullptr;
    return data != nullptr ? static_cast<Collider2D*>(static_cast<IAttachedCollider2D*>(data)) : nullptr;
}

Rigidbody2D* RigidbodyOf(const s2Body* body)
{
    return body != nullptr ? static_cast<Rigidbody2D*>(body->GetUserData()) : nullptr;
}

// A body without a solver body counts as awake; none at all does not.
bool IsAwake(const Rigidbody2D* rigidbody)
{
    return rigidbody != nullptr && (rigidbody->GetBody() == nullptr || rigidbody->GetBody()->IsAwake());
}

// Zero stands for no object; CopiedID's users rely on that to tell a side without a body from one
// whose body has gone.
int32_t InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// A solver contact's fixtures and child indices put in the pair's order, so that A here belongs to
// the pair's collider A whichever way round the solver holds them.
struct ContactSides
{
    s2Fixture* fixtureA;
    s2Fixture* fixtureB;
    int32_t childA;
    int32_t childB;
};

ContactSides SidesOf(s2Contact& contact, bool swapped)
{
    // With swapped set, a contact of fixtures (f1, f2) and children (0, 3) becomes (f2, f1) and
    // (3, 0). Fixtures and children must turn together or no record would match.
    if (swapped)
        return {contact.GetFixtureB(), contact.GetFixtureA(), contact.GetChildIndexB(), contact.GetChildIndexA()};
    return {contact.GetFixtureA(), contact.GetFixtureB(), contact.GetChildIndexA(), contact.GetChildIndexB()};
}

// The child indices count too: one fixture may touch the same other fixture with several children,
// and each such contact has a record of its own.
bool IsRecordOf(const ContactRecord2D& record, const ContactSides& sides)
{
    return record.fixtureA == sides.fixtureA && record.fixtureB == sides.fixtureB && record.childA == sides.childA &&
           record.childB == sides.childB;
}

// The record of the solver contact in the pair's order; -1 when there is none.
int32_t FindRecord(const ContactPair2D& pair, const ContactSides& sides)
{
    for (size_t i = 0; i < pair.records.size(); ++i)
        if (IsRecordOf(pair.records[i], sides))
            return static_cast<int32_t>(i);
    // Also the normal answer between BeginContact and the first PreSolve, which makes the record.
    return -1;
}

// A contact's slot: its pair's index plus one (0 for none) in the low 32
// bits, its record's index (all ones for none) in the next 31 and whether
// the contact's fixture A belongs to the pair's collider B in the top bit.
constexpr uint32_t kSlotRecordMask = 0x7FFFFFFFu;

// Pair 2, record 5, swapped gives 3 in the low half, 5 above it and the top bit:
// 0x8000000500000003. A record of -1 is masked to 0x7FFFFFFF, which fails the bounds check in
// FindContactPlace and so leads to a lookup.
uint64_t MakeSlot(size_t pairIndex, int32_t record, bool swapped)
{
    return static_cast<uint64_t>(pairIndex + 1) |
           (static_cast<uint64_t>(static_cast<uint32_t>(record) & kSlotRecordMask) << 32) |
           (static_cast<uint64_t>(swapped) << 63);
}

// Velocity of the body's material at a world point: the linear velocity plus the spin's share,
// which grows with the distance from the centre of mass.
s2Vec2 VelocityAt(const s2Body& body, const s2Vec2& point)
{
    return body.GetLinearVelocity() + s2Cross(body.GetAngularVelocity(), point - body.GetWorldCenter());
}

// Sets the execution-restriction bit while messages go out and restores
// the previous flags however the scope is left.
class CallbackRestrictionScope
{
public:
    // The setter's return value is kept as the flags to put back, so nested scopes unwind in the
    // right order.
    CallbackRestrictionScope()
        : m_Previous(SetCallbackRestrictionFlags(GetCallbackRestrictionFlags() | kPhysicsCallbackRestriction))
    {
    }
    ~CallbackRestrictionScope() { SetCallbackRestrictionFlags(m_Previous); }
    // A copy would restore the flags a second time, at the wrong moment.
    CallbackRestrictionScope(const CallbackRestrictionScope&) = delete;
    CallbackRestrictionScope& operator=(const CallbackRestrictionScope&) = delete;

private:
    uint32_t m_Previous;
};

// The six contact messages, one bit each.
const MessageId* const kContactMessages[] = {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D,
                                             &kOnTriggerEnter2D,   &kOnTriggerStay2D,   &kOnTriggerExit2D};
// These bits follow the order of kContactMessages, and the shift moves them from the collision
// half to the trigger half: stay is 2, a trigger's stay is 2 << 3 = 16, bit 4, which is the index
// of kOnTriggerStay2D. Reordering the table would break this.
constexpr uint8_t kEnterBit = 1;
constexpr uint8_t kStayBit = 2;
constexpr uint8_t kExitBit = 4;
constexpr int kTriggerShift = 3;

// Which contact messages the game objects of the pairs have a component to
// take, by the test GameObject::SendMessage makes before it calls a
// handler. The answers hold while no game object's component list changes
// (the classes' bits for these messages stay as start-up resolved them; only
// "OnTransformChanged" is ever switched): pairs and components keep them,
// with the component list version they were worked out at, from step to
// step. A class's answer is looked up once per pass over the pairs.
class ContactReceivers
{
public:
    ContactReceivers(const MessageHandler& handler, uint64_t version)
        : m_Handler(handler), m_ByType(kMemTempAlloc), m_Version(version)
    {
    }

    // Whether any message the pair's state sends would reach a component.
    bool Any(ContactPair2D& pair)
    {
        uint8_t wanted = 0;
        switch (pair.state)
        {
        case kContactEntered:
            wanted = kEnterBit;
            break;
        case kContactStaying:
            wanted = kStayBit;
            break;
        // Such a pair is later split into an enter and an exit copy, so a handler for either
        // message is enough to need it.
        case kContactEnteredAndExited:
            wanted = kEnterBit | kExitBit;
            break;
        case kContactExitPending:
            wanted = kExitBit;
            break;
        default:
            return false;
        }
        // Enter with exit, 5, becomes 40 for a trigger: bits 3 and 5.
        if (pair.trigger)
            wanted = static_cast<uint8_t>(wanted << kTriggerShift);
        // The remembered mask covers all six messages and not just the wanted ones, so it stays
        // usable when the pair's state or trigger flag changes.
        if (pair.receiversVersion != m_Version)
        {
            // A body on its collider's own game object adds nothing, since that object's
            // components are already counted. The Elsewhere flags also imply a body pointer that
            // is not null, which the dereference needs.
            pair.receivers = static_cast<uint8_t>(TakenByOwnerOf(*pair.colliderA) | TakenByOwnerOf(*pair.colliderB) |
                                                  (pair.rigidbodyAElsewhere ? TakenByOwnerOf(*pair.rigidbodyA) : 0) |
                                                  (pair.rigidbodyBElsewhere ? TakenByOwnerOf(*pair.rigidbodyB) : 0));
            pair.receiversVersion = m_Version;
        }
        return (pair.receivers & wanted) != 0;
    }

private:
    // Cannot be mistaken for an answer: six messages fill at most the bits of 0x3F.
    static constexpr uint8_t kUnknown = 0xFF;

    // A game object destroyed on its own leaves its components without one,
    // which changes the version: they are read afresh, as the sends do.
    template <class ComponentType> uint8_t TakenByOwnerOf(ComponentType& component)
    {
        // The memo sits on the component, so a collider that is in ten pairs has its game object's
        // components walked once per version and not ten times.
        ContactReceiverMemo2D& memo = component.GetContactReceiverMemo();
        if (memo.version != m_Version)
        {
            memo.taken = TakenBy(component.GetGameObjectPtr());
            memo.version = m_Version;
        }
        return memo.taken;
    }

    uint8_t TakenBy(const GameObject* gameObject)
    {
        if (gameObject == nullptr)
            return 0;
        // The union over the components: one component with a handler is enough for the game
        // object to count as a receiver.
        uint8_t taken = 0;
        for (const GameObject::ComponentPair& entry : gameObject->GetComponentContainer())
            if (entry.component != nullptr)
                taken |= TakenByType(entry.typeIndex);
        return taken;
    }

    uint8_t TakenByType(int32_t typeIndex)
    {
        // Sized on first use, so a pass whose pairs and components still hold valid answers
        // allocates nothing here.
        if (m_ByType.empty())
            m_ByType.resize(static_cast<size_t>(m_Handler.GetTypeCount()), kUnknown, true);
        if (typeIndex < 0 || static_cast<size_t>(typeIndex) >= m_ByType.size())
            return 0;
        uint8_t& taken = m_ByType[static_cast<size_t>(typeIndex)];
        if (taken == kUnknown)
        {
            // Must be cleared before the bits are added; kUnknown has all of them set and would
            // otherwise stay as it is.
            taken = 0;
            for (size_t bit = 0; bit < std::size(kContactMessages); ++bit)
                if (m_Handler.IsMessageSupported(static_cast<uint32_t>(typeIndex), kContactMessages[bit]->messageID))
                    taken = static_cast<uint8_t>(taken | (1u << bit));
        }
        return taken;
    }

    const MessageHandler& m_Handler;
    // Made at the first class looked up.
    dynamic_array<uint8_t> m_ByType;
    // Fixed for the object's lifetime, because the answers in m_ByType and those stamped on pairs
    // and components must belong to one version.
    const uint64_t m_Version;
};

// The index order matches the objects array of the copy and the send order in
// DispatchContactMessages; the three must change together.
int32_t CopiedID(const ContactPairCopy2D& copy, int32_t index)
{
    const int32_t ids[] = {copy.colliderA, copy.rigidbodyA, copy.colliderB, copy.rigidbodyB};
    return ids[index];
}
} // namespace

Object* PhysicsManager2D::ResolveCopied(const ContactPairCopy2D& copy, int32_t index, uint64_t goneBefore) const
{
    // While the counter stands where it stood when dispatch began, nothing has left the pairs and
    // the raw pointer saves a table lookup. After a change the pointer may dangle and is not
    // touched; the ID decides.
    if (m_ContactObjectsGone == goneBefore)
        return copy.objects[index];
    const int32_t instanceID = CopiedID(copy, index);
    return instanceID != 0 ? GetObjectTable()->Find(instanceID) : nullptr;
}

bool PhysicsManager2D::AnyCopiedObjectGone(const ContactPairCopy2D& copy, uint64_t goneBefore) const
{
    if (m_ContactObjectsGone == goneBefore)
        return false;
    // An ID of 0 means the side never had a body, or had lost it before the copy was made, and
    // does not count as gone.
    for (int32_t index = 0; index < 4; ++index)
        if (CopiedID(copy, index) != 0 && GetObjectTable()->Find(CopiedID(copy, index)) == nullptr)
            return true;
    return false;
}

bool PhysicsManager2D::WorldContactFilter2D::ShouldCollide(s2Fixture* fixtureA, s2Fixture* fixtureB)
{
    Collider2D* colliderA = ColliderOf(fixtureA);
    Collider2D* colliderB = ColliderOf(fixtureB);
    // A fixture without a collider passes this test; just a collider that exists and is disabled
    // rules the contact out.
    if ((colliderA != nullptr && !colliderA->GetEnabled()) || (colliderB != nullptr && !colliderB->GetEnabled()))
        return false;

    const s2Body* bodyA = fixtureA->GetBody();
    const s2Body* bodyB = fixtureB->GetBody();
    // Two bodies that are both not dynamic are let through when a kinematic one asks for full
    // contacts or when a fixture is a sensor. A static wall and a plain kinematic platform are
    // dropped here, but a kinematic body still reaches a static trigger.
    if (bodyA->GetType() != s2_dynamicBody && bodyB->GetType() != s2_dynamicBody)
    {
        auto asksForContacts = [](const s2Body* body)
        {
            const Rigidbody2D* rigidbody = RigidbodyOf(body);
            return body->GetType() == s2_kinematicBody && rigidbody != nullptr &&
                   rigidbody->GetUseFullKinematicContacts();
        };
        if (!asksForContacts(bodyA) && !asksForContacts(bodyB) && !fixtureA->IsSensor() && !fixtureB->IsSensor())
            return false;
    }

    // Without a collider there is no game object layer and no ignored pair to consult, so the
    // contact is allowed.
    if (colliderA == nullptr || colliderB == nullptr)
        return true;
    GameObject* gameObjectA = colliderA->GetGameObjectPtr();
    GameObject* gameObjectB = colliderB->GetGameObjectPtr();
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (settings != nullptr && gameObjectA != nullptr && gameObjectB != nullptr &&
        settings->GetIgnoreLayerCollision(static_cast<int32_t>(gameObjectA->GetLayer()),
                                          static_cast<int32_t>(gameObjectB->GetLayer())))
        return false;
    // With no manager registered there is no list of ignored pairs, and the layers' verdict
    // stands.
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager == nullptr || !manager->IsIgnoredCollision(colliderA, colliderB);
}

bool PhysicsManager2D::IsIgnoredCollision(Collider2D* a, Collider2D* b)
{
    // The test for an empty table comes before the key is built, which keeps the contact filter
    // cheap in scenes that ignore no pair.
    if (a == nullptr || b == nullptr || a == b || m_IgnoredPairs.empty())
        return false;
    // Keys here come from MakeColliderPair, whereas the contact map is keyed by
    // MakeAddressOrderedPair; a key made for one table must not be used with the other.
    return m_IgnoredPairs.Find(MakeColliderPair(*a, *b)) != nullptr;
}

void PhysicsManager2D::RemoveIgnoredCollisions(Collider2D& collider)
{
    // The table can be searched by pair but not by a single collider, so the buckets are walked,
    // ending early once nothing is left.
    for (size_t i = 0; i < m_IgnoredPairs.GetBucketCount() && !m_IgnoredPairs.empty(); ++i)
        if (m_IgnoredPairs.IsOccupiedAt(i) && m_IgnoredPairs.KeyAt(i).Contains(&collider))
            m_IgnoredPairs.EraseAt(i);
}

ContactPair2D* PhysicsManager2D::FindContactPair(Collider2D& a, Collider2D& b)
{
    return FindContactPair(MakeAddressOrderedPair(&a, &b));
}

// Called for every touching contact twice a step: the check of the slot
// stays small and inline, the lookup does not.
inline ContactPair2D* PhysicsManager2D::FindContactPlace(s2Contact& contact, bool& swapped, int32_t& record)
{
    const uint64_t slot = contact.m_listenerSlot;
    // Wraps round for an empty slot.
    const size_t slotPair = static_cast<size_t>(static_cast<uint32_t>(slot)) - 1;
    // Holds all ones when no record is known, a value beyond the size of the records, so the check
    // below falls through to the lookup.
    const uint32_t slotRecord = static_cast<uint32_t>(slot >> 32) & kSlotRecordMask;
    const bool slotSwapped = (slot >> 63) != 0;
    if (slotPair < m_ContactPairData.size())
    {
        ContactPair2D& pair = m_ContactPairData[slotPair];
        // A record not marked removed is that of a live solver contact, and
        // no two live contacts share fixtures and children: when it names
        // this contact's, it is this contact's, and so is its pair.
        if (slotRecord < pair.records.size())
        {
            const ContactRecord2D& candidate = pair.records[slotRecord];
            if (!candidate.removed && IsRecordOf(candidate, SidesOf(contact, slotSwapped)))
            {
                swapped = slotSwapped;
                record = static_cast<int32_t>(slotRecord);
                return &pair;
            }
        }
    }
    return LookUpContactPlace(contact, swapped, record);
}

// The slower path of FindContactPlace. When it finds no pair it returns null and leaves swapped,
// record and the slot untouched; with a pair, record may still be -1.
ContactPair2D* PhysicsManager2D::LookUpContactPlace(s2Contact& contact, bool& swapped, int32_t& record)
{
    Collider2D* a = ColliderOf(contact.GetFixtureA());
    Collider2D* b = ColliderOf(contact.GetFixtureB());
    if (a == nullptr || b == nullptr || a == b)
        return nullptr;
    const ColliderPair2D key = MakeAddressOrderedPair(a, b);
    // The slot's pair is tried by key before the table is searched. This pays off after
    // BeginContact, whose slot names the right pair but no record yet.
    const size_t slotPair = static_cast<size_t>(static_cast<uint32_t>(contact.m_listenerSlot)) - 1;
    ContactPair2D* pair = slotPair < m_ContactPairData.size() && m_ContactPairData[slotPair].Key() == key
                              ? &m_ContactPairData[slotPair]
                              : FindContactPair(key);
    if (pair == nullptr)
        return nullptr;
    // The pair keeps the collider order it was given when made, which can differ from the solver's
    // fixture order and from the address order of the key.
    swapped = pair->colliderA != a;
    record = FindRecord(*pair, SidesOf(contact, swapped));
    // Stored even without a record, so that the next call at least finds the pair by its index.
    contact.m_listenerSlot = MakeSlot(static_cast<size_t>(pair - m_ContactPairData.data()), record, swapped);
    return pair;
}

ContactPair2D* PhysicsManager2D::FindContactPair(const ColliderPair2D& key)
{
    const uint32_t* index = m_ContactPairs.Find(key);
    // Points into the dense array, so an insertion or erasure there can invalidate it.
    return index != nullptr ? &m_ContactPairData[*index] : nullptr;
}

void PhysicsManager2D::EraseContactPair(size_t index)
{
    // The counts must drop while the entry still names its colliders; RemoveContacts ends its walk
    // when its collider's count reaches zero.
    --m_ContactPairData[index].colliderA->GetContactPairCount();
    --m_ContactPairData[index].colliderB->GetContactPairCount();
    // The key is read from the entry, so it has to leave the table before another pair is moved
    // over it.
    m_ContactPairs.Erase(m_ContactPairData[index].Key());
    // Erasing index 1 of 4 moves pair 3 to index 1, points its table entry there and leaves three
    // pairs. The last pair must skip this step: its key is already out of the table, so the Find
    // below would have nothing to return.
    if (index + 1 != m_ContactPairData.size())
    {
        m_ContactPairData[index] = std::move(m_ContactPairData.back());
        *m_ContactPairs.Find(m_ContactPairData[index].Key()) = static_cast<uint32_t>(index);
    }
    m_ContactPairData.pop_back();
}

void PhysicsManager2D::BeginContact(s2Contact* contact)
{
    Collider2D* a = ColliderOf(contact->GetFixtureA());
    Collider2D* b = ColliderOf(contact->GetFixtureB());
    // Fixtures without a collider, and two fixtures of one collider, are not tracked and send no
    // messages.
    if (a == nullptr || b == nullptr || a == b)
        return;
    const ColliderPair2D key = MakeAddressOrderedPair(a, b);
    bool inserted = false;
    uint32_t* index = m_ContactPairs.FindOrInsert(key, inserted);
    // Without a table entry the contact goes unrecorded; the later callbacks then find no pair and
    // return.
    if (index == nullptr)
        return;
    if (inserted)
    {
        *index = static_cast<uint32_t>(m_ContactPairData.size());
        m_ContactPairData.emplace_back();
    }
    // The slot names the pair but no record, so its swapped bit is never relied on: the next
    // FindContactPlace fails on the record and LookUpContactPlace works out both.
    contact->m_listenerSlot = MakeSlot(*index, -1, false);
    ContactPair2D* pair = &m_ContactPairData[*index];
    // Written for new and known pairs alike, so the contact that began last decides both flags for
    // the whole pair.
    pair->enabled = contact->IsEnabled();
    pair->trigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
    if (inserted)
    {
        // Which collider is A comes from MakeColliderPair and not from the solver or the
        // addresses. It stays fixed for the pair's life, and records, copies and the order of
        // sends all follow it.
        const ColliderPair2D ordered = MakeColliderPair(*a, *b);
        pair->state = kContactEntered;
        pair->contactCount = 1;
        pair->colliderA = ordered.first;
        pair->colliderB = ordered.second;
        // Kept on both colliders so that MarkContactsRecreated and RemoveContacts can skip or
        // shorten their walk.
        ++a->GetContactPairCount();
        ++b->GetContactPairCount();
        pair->rigidbodyA = ordered.first->GetAttachedRigidbody(false);
        pair->rigidbodyB = ordered.second->GetAttachedRigidbody(false);
        // The IDs are kept beside the pointers because a message copy must still be able to name
        // its objects after a handler has destroyed them.
        pair->colliderAID = InstanceIDOf(pair->colliderA);
        pair->colliderBID = InstanceIDOf(pair->colliderB);
        pair->rigidbodyAID = InstanceIDOf(pair->rigidbodyA);
        pair->rigidbodyBID = InstanceIDOf(pair->rigidbodyB);
        // A message sent to a game object reaches its components, so a body sharing the collider's
        // game object would bring the same message there twice. Just a body placed elsewhere gets
        // its own send.
        pair->rigidbodyAElsewhere =
            pair->rigidbodyA != nullptr && pair->rigidbodyA->GetGameObjectPtr() != pair->colliderA->GetGameObjectPtr();
        pair->rigidbodyBElsewhere =
            pair->rigidbodyB != nullptr && pair->rigidbodyB->GetGameObjectPtr() != pair->colliderB->GetGameObjectPtr();
        return;
    }
    // Colliders with several fixtures or children can touch in several contacts at once; the pair
    // ends when the last of them does.
    ++pair->contactCount;
    // A pair that lost its last contact and gains one again before the messages go out counts as
    // newly entered: it sends an enter and no exit for the gap.
    if ((pair->state == kContactExitPending || pair->state == kContactEnteredAndExited) && !pair->recreated)
        pair->state = kContactEntered;
}

void PhysicsManager2D::PreSolve(s2Contact* contact, const s2Manifold*)
{
    // A contact marked to stay disabled is disabled again on each call, before its enabled state
    // is read below. EndContact lifts the mark.
    if (contact->m_flags & s2Contact::e_keepDisabledFlag)
        contact->m_flags &= ~s2Contact::e_enabledFlag;
    bool swapped = false;
    int32_t index = -1;
    ContactPair2D* pair = FindContactPlace(*contact, swapped, index);
    if (pair == nullptr)
        return;
    const ContactSides sides = SidesOf(*contact, swapped);
    // The first PreSolve of a contact makes its record. The slot is then rewritten with the new
    // index, so PostSolve finds the record without a lookup.
    if (index < 0)
    {
        ContactRecord2D fresh;
        fresh.fixtureA = sides.fixtureA;
        fresh.fixtureB = sides.fixtureB;
        fresh.childA = sides.childA;
        fresh.childB = sides.childB;
        pair->records.push_back(fresh);
        index = static_cast<int32_t>(pair->records.size() - 1);
        contact->m_listenerSlot = MakeSlot(static_cast<size_t>(pair - m_ContactPairData.data()), index, swapped);
    }
    pair->enabled = contact->IsEnabled();

    // Taken after the push above, which may have moved the records.
    ContactRecord2D& record = pair->records[index];
    s2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    const int32_t count = contact->GetManifold()->pointCount;
    record.enabled = pair->enabled;
    record.pointCount = count;
    // The solver's normal points from its fixture A to its fixture B.
    const s2Vec2 normal = swapped ? manifold.normal : -manifold.normal;
    // Stored pointing from the pair's B to its A. With A on the left, B on the right and the
    // contact not swapped, the solver's normal (1, 0) is stored as (-1, 0).
    record.normal = Vector2f(normal.x, normal.y);
    const s2Body& bodyA = *sides.fixtureA->GetBody();
    const s2Body& bodyB = *sides.fixtureB->GetBody();
    for (int32_t i = 0; i < count && i < 2; ++i)
    {
        const s2Vec2 point = manifold.points[i];
        // The bodies were taken in the pair's order, so B minus A needs no change of sign for a
        // swapped contact, unlike the normal.
        const s2Vec2 relative = VelocityAt(bodyB, point) - VelocityAt(bodyA, point);
        record.points[i] = Vector2f(point.x, point.y);
        record.separations[i] = manifold.separations[i];
        record.relativeVelocities[i] = Vector2f(relative.x, relative.y);
    }
}

void PhysicsManager2D::PostSolve(s2Contact* contact, const s2ContactImpulse* impulse)
{
    bool swapped = false;
    int32_t index = -1;
    ContactPair2D* pair = FindContactPlace(*contact, swapped, index);
    // Impulses belong to a record that PreSolve has filled; without one there is nowhere to put
    // them.
    if (pair == nullptr || index < 0)
        return;
    ContactRecord2D& record = pair->records[index];
    for (int32_t i = 0; i < impulse->count && i < 2; ++i)
    {
        record.normalImpulses[i] = impulse->normalImpulses[i];
        record.tangentImpulses[i] = impulse->tangentImpulses[i];
    }
}

void PhysicsManager2D::EndContact(s2Contact* contact)
{
    // The contact leaves with its flags reset, so that it is enabled again if the same two
    // fixtures touch later. This happens before the pair is looked up and thus also for contacts
    // without one.
    contact->m_flags &= ~s2Contact::e_keepDisabledFlag;
    contact->m_flags |= s2Contact::e_enabledFlag;
    bool swapped = false;
    int32_t index = -1;
    ContactPair2D* pair = FindContactPlace(*contact, swapped, index);
    if (pair == nullptr)
        return;
    // Stops at zero, since a wrapped or negative count would keep the pair from ever reaching its
    // exit below.
    if (pair->contactCount > 0)
        --pair->contactCount;
    if (!pair->trigger)
    {
        if (index >= 0)
        {
            // The pair has not sent its enter message yet, and that message still needs this
            // contact's points. The record is marked and stays until ProcessContactCallbacks has
            // copied it.
            if (pair->state == kContactEntered || pair->state == kContactEnteredAndExited)
            {
                if (!pair->records[index].removed)
                    ++pair->removedRecords;
                pair->records[index].removed = true;
            }
            else
            {
                // A staying pair needs the record no longer, so the last one takes its place: r0,
                // r1, r2 without r0 becomes r2, r1. The slot of r2's contact is now stale, which
                // FindContactPlace notices and repairs.
                pair->records[index] = pair->records.back();
                pair->records.pop_back();
            }
        }
    }
    // The state changes with the last contact alone. For a pair being recreated the decision waits
    // for ProcessContactCallbacks, because the rebuilt shapes may touch again.
    if (pair->contactCount == 0 && !pair->recreated)
    {
        if (pair->state == kContactEntered)
            pair->state = kContactEnteredAndExited;
        else if (pair->state == kContactStaying)
            pair->state = kContactExitPending;
    }
}

void PhysicsManager2D::MarkContactsRecreated(Collider2D& collider)
{
    if (collider.GetContactPairCount() == 0)
        return;
    for (ContactPair2D& pair : m_ContactPairData)
    {
        if (!pair.Contains(&collider))
            continue;
        // The rebuild ends the old contacts and may begin new ones. With the flag set, a count
        // going 2, 0, 1 leaves the pair staying; if it is still 0 when the callbacks are
        // processed, the pair exits then.
        pair.recreated = true;
        pair.state = kContactStaying;
    }
}

void PhysicsManager2D::RemoveContacts(Collider2D& collider)
{
    // Raised even if the collider is in no pair: copies now being dispatched may still point to it
    // and must switch to looking up IDs.
    ++m_ContactObjectsGone;
    for (size_t i = 0; i < m_ContactPairData.size() && collider.GetContactPairCount() != 0;)
    {
        // After an erasure the index stays put, because the pair moved into this place has not
        // been looked at.
        if (m_ContactPairData[i].Contains(&collider))
            EraseContactPair(i);
        else
            ++i;
    }
}

void PhysicsManager2D::ForgetRigidbody(Rigidbody2D& rigidbody)
{
    ++m_ContactObjectsGone;
    // Bodies keep no count of their pairs, so the whole array is walked.
    for (ContactPair2D& pair : m_ContactPairData)
    {
        if (pair.rigidbodyA == &rigidbody)
        {
            pair.rigidbodyA = nullptr;
            // With the ID cleared as well, later copies treat the side as having no body and not
            // as having lost one.
            pair.rigidbodyAID = 0;
            pair.rigidbodyAElsewhere = false;
            // The remembered receivers may include the body's game object, so their version is
            // reset to have them worked out afresh.
            pair.receiversVersion = 0;
        }
        if (pair.rigidbodyB == &rigidbody)
        {
            pair.rigidbodyB = nullptr;
            pair.rigidbodyBID = 0;
            pair.rigidbodyBElsewhere = false;
            pair.receiversVersion = 0;
        }
    }
}

void PhysicsManager2D::ProcessContactCallbacks(Collider2D* collider, bool sendMessages)
{
    dynamic_array<ContactPairCopy2D> copies(kMemTempAlloc);
    // All copies' records, one after another in the copies' order; the
    // copies point in once the array has stopped growing.
    dynamic_array<ContactRecord2D> records(kMemTempAlloc);
    // No script runs while the pairs are walked: the version holds for the walk.
    ContactReceivers receivers(GetMessageHandler(), GetComponentListVersion());
    // A send while this restriction is set warns even when nothing takes the
    // message, so every pair is then sent as before.
    const bool sendToAll = (GetCallbackRestrictionFlags() & 4) != 0;
    // Erasing moves the last pair into the erased one's place, to be visited next.
    for (size_t i = 0; i < m_ContactPairData.size();)
    {
        ContactPair2D& pair = m_ContactPairData[i];
        if (collider != nullptr && !pair.Contains(collider))
        {
            ++i;
            continue;
        }
        // The rebuild is settled before the copy is made, so the message matches the outcome: no
        // contact left means an exit, otherwise the pair goes on staying.
        if (pair.recreated)
        {
            pair.recreated = false;
            if (pair.contactCount == 0)
                pair.state = kContactExitPending;
        }

        // Remains null for a pair that sends nothing now. Besides a lack of receivers, that is a
        // staying pair with neither body awake: a crate asleep on a floor without a body sends no
        // stay messages. Enter and exit go out even when the bodies sleep.
        ContactPairCopy2D* copy = nullptr;
        // A pair none of whose game objects has a component that takes its
        // messages gets no copy: every send would find no handler. A component
        // added to such a pair's game objects while the messages go out takes
        // them from the next step on.
        if (sendMessages && (sendToAll || receivers.Any(pair)) &&
            !(pair.state == kContactStaying && !IsAwake(pair.rigidbodyA) && !IsAwake(pair.rigidbodyB)))
        {
            if (copies.empty() && collider == nullptr)
            {
                // Once one pair is received, most usually are, with about
                // two records each.
                copies.reserve(m_ContactPairData.size() - i + 1);
                // With 10 pairs and the first receiver at index 4, this reserves room for 7 copies
                // and 12 records. A walk for a single collider skips the reservation, since few
                // pairs would match.
                records.reserve(2 * (m_ContactPairData.size() - i));
            }
            copy = &copies.emplace_back();
            // Counts the records marked removed too, and so must come before they are dropped
            // below: contacts that began and ended within the step still show in the enter
            // message.
            copy->recordCount = static_cast<uint32_t>(pair.records.size());
            records.insert(records.end(), pair.records.begin(), pair.records.end());
            copy->state = pair.state;
            copy->colliderA = pair.colliderAID;
            copy->colliderB = pair.colliderBID;
            copy->rigidbodyA = pair.rigidbodyAID;
            copy->rigidbodyB = pair.rigidbodyBID;
            copy->rigidbodyAElsewhere = pair.rigidbodyAElsewhere;
            copy->rigidbodyBElsewhere = pair.rigidbodyBElsewhere;
            copy->enabled = pair.enabled;
            copy->trigger = pair.trigger;
            // Raw pointers that hold as long as m_ContactObjectsGone does not change; the order is
            // the one CopiedID uses.
            copy->objects[0] = pair.colliderA;
            copy->objects[1] = pair.rigidbodyA;
            copy->objects[2] = pair.colliderB;
            copy->objects[3] = pair.rigidbodyB;
        }

        // The records left keep their order, and with it their points'.
        if (pair.removedRecords > 0)
        {
            // Closes the gaps in one pass. Indices behind a gap shift, so the affected contacts'
            // slots go stale and are looked up again.
            size_t kept = 0;
            for (size_t r = 0; r < pair.records.size(); ++r)
                if (!pair.records[r].removed)
                    pair.records[kept++] = pair.records[r];
            pair.records.shrink_to(kept);
            pair.removedRecords = 0;
        }

        switch (pair.state)
        {
        case kContactEnteredAndExited:
            if (copy != nullptr)
            {
                // One copy becomes two: the enter with the records, then the exit without any, so
                // the receivers get them in that order. The exit is built as a local first because
                // push_back may move the array, after which copy must not be used.
                copy->state = kContactEntered;
                ContactPairCopy2D exit = *copy;
                exit.state = kContactExitPending;
                exit.recordCount = 0;
                copies.push_back(std::move(exit));
            }
            // The reference pair names another pair or none after this, hence the jump back
            // without raising i.
            EraseContactPair(i);
            continue;
        case kContactExitPending:
            EraseContactPair(i);
            continue;
        case kContactEntered:
            // From the next pass on the pair sends stay messages, until its last contact ends.
            pair.state = kContactStaying;
            break;
        default:
            break;
        }
        ++i;
    }
    if (!sendMessages || copies.empty())
        return;
    // Hands out the shared array in the copies' order: record counts of 2, 0 and 1 start at 0, 2
    // and 2. The array must not grow from here on, or these pointers would dangle.
    const ContactRecord2D* next = records.data();
    for (ContactPairCopy2D& copy : copies)
    {
        copy.records = next;
        next += copy.recordCount;
    }
    DispatchContactMessages(copies);
}

void PhysicsManager2D::DispatchContactMessages(dynamic_array<ContactPairCopy2D>& copies)
{
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const bool changeStops = settings != nullptr && settings->GetChangeStopsCallbacks();
    // Taken before the first handler runs; a later difference means that a collider or body has
    // left since the copies were made.
    const uint64_t goneBefore = m_ContactObjectsGone;
    CallbackRestrictionScope restriction;
    for (ContactPairCopy2D& copy : copies)
    {
        // With this setting on, losing one of the four objects cancels the whole copy; without it,
        // the sends to the remaining objects still go ahead.
        if (changeStops && AnyCopiedObjectGone(copy, goneBefore))
            copy.state = kContactNone;
        if (copy.state == kContactNone)
            continue;
        const MessageId* message = nullptr;
        switch (copy.state)
        {
        case kContactEntered:
            message = copy.trigger ? &kOnTriggerEnter2D : &kOnCollisionEnter2D;
            break;
        case kContactExitPending:
            message = copy.trigger ? &kOnTriggerExit2D : &kOnCollisionExit2D;
            break;
        case kContactStaying:
            message = copy.trigger ? &kOnTriggerStay2D : &kOnCollisionStay2D;
            break;
        default:
            continue;
        }

        // Collider A, body A, collider B, body B.
        for (int32_t send = 0; send < 4; ++send)
        {
            // The first send was covered by the check before the loop. The later ones repeat it
            // because the previous handler may have destroyed something.
            if (send > 0 && changeStops)
            {
                if (AnyCopiedObjectGone(copy, goneBefore))
                    copy.state = kContactNone;
                if (copy.state == kContactNone)
                    break;
            }
            // Send 3, for example, is side B with its low bit set: body B.
            const bool sideA = send < 2;
            const bool toBody = (send & 1) != 0;
            if (toBody && !(sideA ? copy.rigidbodyAElsewhere : copy.rigidbodyBElsewhere))
                continue;
            Object* receiver = ResolveCopied(copy, send, goneBefore);
            if (receiver == nullptr)
                continue;
            // Holds the collider's ID even when the body gets the message, since FillCollision2D
            // compares it with collider B to pick the side to report from.
            copy.receiver = sideA ? copy.colliderA : copy.colliderB;
            // A trigger handler gets the opposite collider, null if that has gone. A collision
            // handler gets the copy itself, which lives in the caller's array until all sends are
            // done; CreateCollision2D reads it from there.
            MessageData data;
            if (copy.trigger)
                data.SetData(static_cast<Collider2D*>(ResolveCopied(copy, sideA ? 2 : 0, goneBefore)),
                             &TypeRecords::Collider2D);
            else
                data.SetData(&copy, &TypeRecords::Collision2D);
            static_cast<Corva::Component*>(receiver)->SendMessage(*message, data);
        }
    }
}

void FillCollision2D(const ContactPairCopy2D& copy, Collision2DRecord& out)
{
    // The receiver's own side goes into the "other" fields. If collider B receives, collider and
    // rigidbody name side A, while otherCollider and otherRigidbody name side B.
    const bool receiverIsB = copy.receiver == copy.colliderB;
    out.collider = receiverIsB ? copy.colliderA : copy.colliderB;
    out.otherCollider = receiverIsB ? copy.colliderB : copy.colliderA;
    out.rigidbody = receiverIsB ? copy.rigidbodyA : copy.rigidbodyB;
    out.otherRigidbody = receiverIsB ? copy.rigidbodyB : copy.rigidbodyA;
    out.enabled = copy.enabled ? 1 : 0;
    out.relativeVelocity = Vector2f(0.0f, 0.0f);
    out.contacts.clear();
    // Stored from B towards A with B's velocity minus A's: collider A's view.
    const float sign = receiverIsB ? -1.0f : 1.0f;
    for (uint32_t r = 0; r < copy.recordCount; ++r)
    {
        const ContactRecord2D& record = copy.records[r];
        // A record has room for two points, so a larger count is cut off as it was when PreSolve
        // stored them.
        for (int32_t i = 0; i < record.pointCount && i < 2; ++i)
        {
            ContactPoint2DRecord& point = out.contacts.emplace_back();
            point.point = record.points[i];
            point.normal = record.normal * sign;
            point.relativeVelocity = record.relativeVelocities[i] * sign;
            point.separation = record.separations[i];
            point.normalImpulse = record.normalImpulses[i];
            point.tangentImpulse = record.tangentImpulses[i];
            // These are instance IDs and not pointers, repeated in each point because a script can
            // read a contact point on its own.
            point.collider = out.collider;
            point.otherCollider = out.otherCollider;
            point.rigidbody = out.rigidbody;
            point.otherRigidbody = out.otherRigidbody;
            point.enabled = out.enabled;
        }
    }
    // The collision as a whole takes the velocity of its first record's first point, turned to the
    // receiver's view. Without records, as in the exit half of a split pair, it stays zero.
    if (copy.recordCount > 0)
        out.relativeVelocity = copy.records[0].relativeVelocities[0] * sign;
}

// CreateCollision2D copies the points as raw bytes, so a field added or moved on one side alone
// has to fail here at compile time.
static_assert(sizeof(ContactPoint2DRecord) == sizeof(CorvaEngine::ContactPoint2D) &&
                  offsetof(ContactPoint2DRecord, separation) == offsetof(CorvaEngine::ContactPoint2D, m_Separation) &&
                  offsetof(ContactPoint2DRecord, collider) == offsetof(CorvaEngine::ContactPoint2D, m_Collider) &&
                  offsetof(ContactPoint2DRecord, enabled) == offsetof(CorvaEngine::ContactPoint2D, m_Enabled),
              "the scripts' contact point has the record's layout");

System::Object* PhysicsManager2D::CreateCollision2D(const void* collision)
{
    if (collision == nullptr)
        return nullptr;
    const Physics2DScriptingClasses& classes = GetPhysics2DScriptingClasses();
    // The fields are written in the engine's own layouts: other classes of
    // the same names get nothing.
    if (classes.collision2D != CorvaEngine::Collision2D::StaticClass() ||
        classes.contactPoint2D != Nakri::ClassOf<CorvaEngine::ContactPoint2D>::Get())
        return nullptr;

    Collision2DRecord record;
    FillCollision2D(*static_cast<const ContactPairCopy2D*>(collision), record);
    const int32_t count = static_cast<int32_t>(record.contacts.size());
    System::Array* contacts = NewScriptingArray(classes.contactPoint2D, sizeof(ContactPoint2DRecord), count);
    System::Object* object = NewScriptingObject(classes.collision2D);
    // Both allocations are tested together, so a failure of either gives the script no object at
    // all, not one without its contacts.
    if (contacts == nullptr || object == nullptr)
        return nullptr;
    // An empty array has no element 0 to take the address of, so the copy is skipped for a
    // collision without points.
    if (count > 0)
        std::memcpy(ScriptingArrayElementPtr(contacts, 0, sizeof(ContactPoint2DRecord)), record.contacts.data(),
                    record.contacts.size() * sizeof(ContactPoint2DRecord));

    // This downcast rests on the class comparison above, which showed that the object was made
    // from the engine's own Collision2D class.
    CorvaEngine::Collision2D* result = static_cast<CorvaEngine::Collision2D*>(object);
    result->m_Collider = record.collider;
    result->m_OtherCollider = record.otherCollider;
    result->m_Rigidbody = record.rigidbody;
    result->m_OtherRigidbody = record.otherRigidbody;
    result->m_Contacts = static_cast<Nakri::Array<CorvaEngine::ContactPoint2D>*>(contacts);
    result->m_RelativeVelocity = CorvaEngine::Vector2(record.relativeVelocity.x, record.relativeVelocity.y);
    result->m_Enabled = record.enabled;
    return result;
}
