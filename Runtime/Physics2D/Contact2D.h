#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Physics2D/ColliderPairTable.h"

#include <cstdint>

class Collider2D;
class Object;
class Rigidbody2D;
class s2Fixture;

// Which contact messages a component's game object takes, as worked out at
// a component list version (GetComponentListVersion): a collider is in
// several pairs, and its game object and components lie far apart in memory.
struct ContactReceiverMemo2D
{
    uint64_t version = 0;
    uint8_t taken = 0;
};

// One touching solver contact between the two colliders of a pair, in the
// pair's order: A is the collider with the lower instance ID.
struct ContactRecord2D
{
    s2Fixture* fixtureA = nullptr;
    s2Fixture* fixtureB = nullptr;
    int32_t childA = 0;
    int32_t childB = 0;
    int32_t pointCount = 0;
    // The solver contact ended while the pair's Enter was still undelivered.
    bool removed = false;
    bool enabled = false;
    // Next to the sides that find the record: the solver's report after the
    // solve touches only these.
    float normalImpulses[2] = {0.0f, 0.0f};
    float tangentImpulses[2] = {0.0f, 0.0f};
    // From collider B towards collider A.
    Vector2f normal;
    Vector2f points[2];
    // Collider B's body's velocity minus collider A's, at each point.
    Vector2f relativeVelocities[2];
    float separations[2] = {0.0f, 0.0f};
};

// A pair's records in one contiguous run. Two colliders of one shape each
// touch through one solver contact: the first record lives inside the
// list, and only a second one moves them all to memory of their own, where
// they stay.
class ContactRecordList2D
{
public:
    ContactRecordList2D() = default;
    ContactRecordList2D(const ContactRecordList2D&) = delete;
    ContactRecordList2D& operator=(const ContactRecordList2D&) = delete;
    ContactRecordList2D(ContactRecordList2D&& other) noexcept { Take(other); }
    ContactRecordList2D& operator=(ContactRecordList2D&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            Take(other);
        }
        return *this;
    }
    ~ContactRecordList2D() { Release(); }

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    ContactRecord2D* data() { return m_Heap != nullptr ? m_Heap : &m_First; }
    const ContactRecord2D* data() const { return m_Heap != nullptr ? m_Heap : &m_First; }
    ContactRecord2D* begin() { return data(); }
    ContactRecord2D* end() { return data() + m_Size; }
    const ContactRecord2D* begin() const { return data(); }
    const ContactRecord2D* end() const { return data() + m_Size; }
    ContactRecord2D& operator[](size_t index) { return data()[index]; }
    const ContactRecord2D& operator[](size_t index) const { return data()[index]; }
    ContactRecord2D& back() { return data()[m_Size - 1]; }

    void push_back(const ContactRecord2D& record)
    {
        if (m_Heap == nullptr && m_Size == 0)
            m_First = record;
        else if (m_Heap == nullptr || m_Size == m_Capacity)
            Grow(record);
        else
            m_Heap[m_Size] = record;
        ++m_Size;
    }
    void pop_back() { --m_Size; }
    // Keeps the first count records.
    void shrink_to(size_t count) { m_Size = static_cast<uint32_t>(count); }

private:
    // Room for the records and one more, which is written after them.
    void Grow(const ContactRecord2D& record)
    {
        const uint32_t capacity = m_Capacity == 0 ? 4 : 2 * m_Capacity;
        ContactRecord2D* heap = static_cast<ContactRecord2D*>(
            CORVA_MALLOC_ALIGNED(kMemPhysics2D, capacity * sizeof(ContactRecord2D), alignof(ContactRecord2D)));
        const ContactRecord2D* from = data();
        for (uint32_t i = 0; i < m_Size; ++i)
            heap[i] = from[i];
        heap[m_Size] = record;
        if (m_Heap != nullptr)
            CORVA_FREE(kMemPhysics2D, m_Heap);
        m_Heap = heap;
        m_Capacity = capacity;
    }
    void Take(ContactRecordList2D& other)
    {
        m_Heap = other.m_Heap;
        m_Size = other.m_Size;
        m_Capacity = other.m_Capacity;
        if (m_Heap == nullptr && m_Size != 0)
            m_First = other.m_First;
        other.m_Heap = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    void Release()
    {
        if (m_Heap != nullptr)
            CORVA_FREE(kMemPhysics2D, m_Heap);
        m_Heap = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    // Where the records are once there were two, null before.
    ContactRecord2D* m_Heap = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Capacity = 0;
    ContactRecord2D m_First;
};

enum ContactPairState2D : int32_t
{
    kContactNone = 0,
    kContactEntered = 1,
    kContactExitPending = 2,
    kContactEnteredAndExited = 3,
    kContactStaying = 4
};

// The buffered state of two colliders that touch or touched. Three cache
// lines: the solver's callbacks in the step read the first two, the
// processing after it all three, walking the pair array in order.
struct alignas(64) ContactPair2D
{
    // The touching non-trigger solver contacts.
    ContactRecordList2D records;
    // How many of them are marked removed.
    int32_t removedRecords = 0;
    int32_t state = kContactNone;
    int32_t contactCount = 0;
    // Beside the records, which the solver's callbacks read with it.
    bool enabled = false;
    bool rigidbodyAElsewhere = false;
    bool rigidbodyBElsewhere = false;
    bool trigger = false;
    // One of the colliders rebuilt its shapes while the pair existed.
    bool recreated = false;
    // Which contact messages the game objects the pair sends to take, as
    // worked out at receiversVersion (a component list version; 0 for never).
    uint8_t receivers = 0;
    // Each collider's attached body when the pair was made.
    Rigidbody2D* rigidbodyA = nullptr;
    Rigidbody2D* rigidbodyB = nullptr;
    Collider2D* colliderA = nullptr;
    Collider2D* colliderB = nullptr;
    // The four objects' instance IDs (0 for no body), and (above) whether
    // each body lies on another game object than its collider. An object
    // keeps its ID and a component its game object, so these are set when
    // the pair is made and the step's processing reads none of the objects
    // for them.
    int32_t colliderAID = 0;
    int32_t colliderBID = 0;
    int32_t rigidbodyAID = 0;
    int32_t rigidbodyBID = 0;
    uint64_t receiversVersion = 0;

    // The pair's key in the contact map: the same two colliders.
    ColliderPair2D Key() const { return MakeAddressOrderedPair(colliderA, colliderB); }
    bool Contains(const Collider2D* collider) const { return colliderA == collider || colliderB == collider; }
};
static_assert(sizeof(ContactPair2D) == 192, "a contact pair is three cache lines");

// A pair as the messages after a step see it. Scripts may destroy any of its
// objects while messages go out, so it names them by instance ID (0 for
// none), to be looked up again before every send once anything has gone.
struct ContactPairCopy2D
{
    // In an array that outlives the copy.
    const ContactRecord2D* records = nullptr;
    uint32_t recordCount = 0;
    int32_t state = kContactNone;
    int32_t colliderA = 0;
    int32_t colliderB = 0;
    int32_t rigidbodyA = 0;
    int32_t rigidbodyB = 0;
    // The body sits on another game object than its collider, so it gets
    // the message separately.
    bool rigidbodyAElsewhere = false;
    bool rigidbodyBElsewhere = false;
    bool enabled = false;
    bool trigger = false;
    // The collider whose side is being sent to.
    int32_t receiver = 0;
    // Collider A, body A, collider B, body B by address, as they were when
    // the copy was made.
    Object* objects[4] = {nullptr, nullptr, nullptr, nullptr};
};

// One contact point as a receiver's collision message delivers it.
struct ContactPoint2DRecord
{
    Vector2f point;
    // From the other collider towards the receiver.
    Vector2f normal;
    // The other body's velocity minus the receiver's.
    Vector2f relativeVelocity;
    float separation = 0.0f;
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    int32_t collider = 0;
    int32_t otherCollider = 0;
    int32_t rigidbody = 0;
    int32_t otherRigidbody = 0;
    int32_t enabled = 0;
};

// A collision message's contents for one receiver: "collider" is the other
// side's, "otherCollider" the receiver's own, and likewise the bodies.
struct Collision2DRecord
{
    Collision2DRecord() : contacts(kMemTempAlloc) {}

    int32_t collider = 0;
    int32_t otherCollider = 0;
    int32_t rigidbody = 0;
    int32_t otherRigidbody = 0;
    dynamic_array<ContactPoint2DRecord> contacts;
    Vector2f relativeVelocity;
    int32_t enabled = 0;
};

// The contents of a collision message for the copy's receiver.
void FillCollision2D(const ContactPairCopy2D& copy, Collision2DRecord& out);
