#pragma once

#include "Runtime/Physics2D/Solver/s2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/s2Fixture.h"
#include "Runtime/Physics2D/Solver/s2Manifold.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

class s2Body;
class s2Contact;
class s2ContactListener;
class s2PolygonShape;

// A contact in one body's contact list; other is the contact's other body.
struct s2ContactEdge
{
    s2Body* other;
    s2Contact* contact;
    s2ContactEdge* prev;
    s2ContactEdge* next;
};

typedef s2Contact* s2ContactCreateFcn(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                                      s2BlockAllocator* allocator);
typedef void s2ContactDestroyFcn(s2Contact* contact, s2BlockAllocator* allocator);

// An entry of the pair table. A secondary entry builds the same class with
// the two fixtures exchanged.
struct s2ContactRegister
{
    s2ContactCreateFcn* createFcn;
    s2ContactDestroyFcn* destroyFcn;
    bool primary;
};

// Friction mixes as the geometric mean, restitution as the larger value.
inline float s2MixFriction(float friction1, float friction2)
{
    return std::sqrt(friction1 * friction2);
}
inline float s2MixRestitution(float restitution1, float restitution2)
{
    return restitution1 > restitution2 ? restitution1 : restitution2;
}

// The potential contact of two fixture children whose broad-phase boxes
// overlap: its manifold, mixed material and the flags the world reads. One
// subclass per pair of shape types computes the manifold.
class s2Contact
{
public:
    enum Flags : uint32_t
    {
        // Scratch of the island builder.
        e_islandFlag = 0x0001,
        // The manifold has points (for sensors: the shapes overlap).
        e_touchingFlag = 0x0002,
        // Takes part in solving; pre-solve handlers may clear it.
        e_enabledFlag = 0x0004,
        // The pair must be filtered again.
        e_filterFlag = 0x0008,
        // m_toi holds a valid time of impact.
        e_toiFlag = 0x0020,
        // While set, Update does not enable the contact again.
        e_keepDisabledFlag = 0x0040
    };

    // The contact class for the two shape types, with the fixtures in the
    // order that class expects; null when the types never collide (edges and
    // chains with each other).
    static s2Contact* Create(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                             s2BlockAllocator* allocator);
    // Wakes both bodies first when the contact touched between non-sensors.
    static void Destroy(s2Contact* contact, s2BlockAllocator* allocator);

    // Re-evaluates the manifold at the bodies' current transforms, carries
    // impulses over between points of the same feature, and reports
    // BeginContact, EndContact and PreSolve to the listener (which may be
    // null). Non-finite transforms give no contact.
    void Update(s2ContactListener* listener);

    virtual void Evaluate(s2Manifold* manifold, const s2Transform& xfA, const s2Transform& xfB) = 0;
    virtual ~s2Contact() {}

    s2Manifold* GetManifold() { return &m_manifold; }
    const s2Manifold* GetManifold() const { return &m_manifold; }
    // The manifold in world space at the bodies' current transforms.
    void GetWorldManifold(s2WorldManifold* worldManifold) const;
    bool IsTouching() const { return (m_flags & e_touchingFlag) != 0; }
    bool IsEnabled() const { return (m_flags & e_enabledFlag) != 0; }
    void SetEnabled(bool flag);
    void FlagForFiltering() { m_flags |= e_filterFlag; }
    s2Contact* GetNext() { return m_next; }
    // The bodies from the edges, one load fewer than through the fixtures.
    s2Body* GetBodyA() const { return m_nodeB.other; }
    s2Body* GetBodyB() const { return m_nodeA.other; }
    s2Fixture* GetFixtureA() { return m_fixtureA; }
    const s2Fixture* GetFixtureA() const { return m_fixtureA; }
    int32_t GetChildIndexA() const { return m_indexA; }
    s2Fixture* GetFixtureB() { return m_fixtureB; }
    const s2Fixture* GetFixtureB() const { return m_fixtureB; }
    int32_t GetChildIndexB() const { return m_indexB; }
    float GetFriction() const { return m_friction; }
    float GetRestitution() const { return m_restitution; }

    uint32_t m_flags;
    // Either fixture is a sensor. A fixture keeps its sensor setting for its
    // lifetime, so the passes over all contacts read it here instead of in
    // the two fixtures.
    bool m_sensor;
    // The world's contact list.
    s2Contact* m_prev;
    s2Contact* m_next;
    // Links into body A's and body B's contact lists.
    s2ContactEdge m_nodeA;
    s2ContactEdge m_nodeB;
    s2Fixture* m_fixtureA;
    s2Fixture* m_fixtureB;
    int32_t m_indexA;
    int32_t m_indexB;
    // The listener's own: where it keeps what it buffers for this contact,
    // so that the reports inside a step need no search. Zero when made. Next
    // to the fixtures and children, which the listener reads with it.
    uint64_t m_listenerSlot;
    s2Manifold m_manifold;
    // The shapes' radii as of construction and the last non-sensor update;
    // the contact solver and the time-of-impact sub-steps read these.
    float m_radiusA;
    float m_radiusB;
    int32_t m_toiCount;
    float m_toi;
    float m_friction;
    float m_restitution;

protected:
    s2Contact(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB);

    // Every class takes blocks of this one size.
    template <class T>
    static s2Contact* CreateOf(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                               s2BlockAllocator* allocator);
    template <class T> static void DestroyOf(s2Contact* contact, s2BlockAllocator* allocator);

    // A two-vertex rounded polygon standing for a capsule or a segment.
    static void MakeSegmentPolygon(s2PolygonShape* polygon, const s2Vec2& v1, const s2Vec2& v2, float radius);

private:
    static void InitializeRegisters();
    static void AddType(s2ContactCreateFcn* createFcn, s2ContactDestroyFcn* destroyFcn, int32_t typeA, int32_t typeB);

    static s2ContactRegister s_registers[s2Shape::e_typeCount][s2Shape::e_typeCount];
    static bool s_initialized;
};

// Starts fetching every cache line of the contact: passes over contacts
// scattered in the block allocator ask for the next ones early.
inline void s2PrefetchContact(const s2Contact* contact)
{
    const char* bytes = reinterpret_cast<const char*>(contact);
    for (size_t offset = 0; offset < sizeof(s2Contact); offset += 64)
        __builtin_prefetch(bytes + offset);
}

// The block size of every contact class.
constexpr int32_t s2_contactBlockSize = static_cast<int32_t>(sizeof(s2Contact));

template <class T>
s2Contact* s2Contact::CreateOf(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                               s2BlockAllocator* allocator)
{
    static_assert(sizeof(T) <= static_cast<size_t>(s2_contactBlockSize), "contact classes share one block size");
    void* mem = allocator->Allocate(s2_contactBlockSize);
    return new (mem) T(fixtureA, indexA, fixtureB, indexB);
}

template <class T> void s2Contact::DestroyOf(s2Contact* contact, s2BlockAllocator* allocator)
{
    static_cast<T*>(contact)->~T();
    allocator->Free(contact, s2_contactBlockSize);
}
