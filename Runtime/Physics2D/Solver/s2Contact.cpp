/*
 * Creates, updates and destroys contacts between fixtures through a table indexed by their two
 * shape types. Create fills the table on first use and orders the fixtures as the chosen class
 * expects. Update reruns that class's Evaluate, carries impulses over from the previous manifold,
 * sets the touching flag and then calls the listener. Destroy looks up its function by the stored
 * fixtures, so their shape types must not change while the contact lives.
 */
#include "Runtime/Physics2D/Solver/s2Contact.h"

#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2CapsuleAndCircleContact.h"
#include "Runtime/Physics2D/Solver/s2CapsuleContact.h"
#include "Runtime/Physics2D/Solver/s2ChainAndCapsuleContact.h"
#include "Runtime/Physics2D/Solver/s2ChainAndCircleContact.h"
#include "Runtime/Physics2D/Solver/s2ChainAndPolygonContact.h"
#include "Runtime/Physics2D/Solver/s2CircleContact.h"
#include "Runtime/Physics2D/Solver/s2Distance.h"
#include "Runtime/Physics2D/Solver/s2EdgeAndCapsuleContact.h"
#include "Runtime/Physics2D/Solver/s2EdgeAndCircleContact.h"
#include "Runtime/Physics2D/Solver/s2EdgeAndPolygonContact.h"
#include "Runtime/Physics2D/Solver/s2PolygonAndCapsuleContact.h"
#include "Runtime/Physics2D/Solver/s2PolygonAndCircleContact.h"
#include "Runtime/Physics2D/Solver/s2PolygonContact.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"
#include "Runtime/Physics2D/Solver/s2WorldCallbacks.h"

s2ContactRegister s2Contact::s_registers[s2Shape::e_typeCount][s2Shape::e_typeCount];
bool s2Contact::s_initialized = false;

void s2Contact::AddType(s2ContactCreateFcn* createFcn, s2ContactDestroyFcn* destroyFcn, int32_t typeA, int32_t typeB)
{
    // The last field tells whether the row's type is the class's fixture A. Registering polygon
    // with circle puts true in [polygon][circle] and false in [circle][polygon].
    s_registers[typeA][typeB] = s2ContactRegister{createFcn, destroyFcn, true};
    // For equal types the second write would hit the same cell and clear its primary flag.
    if (typeA != typeB)
        s_registers[typeB][typeA] = s2ContactRegister{createFcn, destroyFcn, false};
}

void s2Contact::InitializeRegisters()
{
    // The type order in each call must match the casts in that class's Evaluate: capsule before
    // circle, for instance, because s2CapsuleAndCircleContact reads the capsule from m_fixtureA.
    // One call covers both orders of a pair.
    AddType(s2CircleContact::Create, s2CircleContact::Destroy, s2Shape::e_circle, s2Shape::e_circle);
    AddType(s2PolygonAndCircleContact::Create, s2PolygonAndCircleContact::Destroy, s2Shape::e_polygon,
            s2Shape::e_circle);
    AddType(s2PolygonContact::Create, s2PolygonContact::Destroy, s2Shape::e_polygon, s2Shape::e_polygon);
    AddType(s2EdgeAndCircleContact::Create, s2EdgeAndCircleContact::Destroy, s2Shape::e_edge, s2Shape::e_circle);
    AddType(s2EdgeAndPolygonContact::Create, s2EdgeAndPolygonContact::Destroy, s2Shape::e_edge, s2Shape::e_polygon);
    AddType(s2ChainAndCircleContact::Create, s2ChainAndCircleContact::Destroy, s2Shape::e_chain, s2Shape::e_circle);
    AddType(s2ChainAndPolygonContact::Create, s2ChainAndPolygonContact::Destroy, s2Shape::e_chain, s2Shape::e_polygon);
    AddType(s2CapsuleAndCircleContact::Create, s2CapsuleAndCircleContact::Destroy, s2Shape::e_capsule,
            s2Shape::e_circle);
    AddType(s2CapsuleContact::Create, s2CapsuleContact::Destroy, s2Shape::e_capsule, s2Shape::e_capsule);
    AddType(s2PolygonAndCapsuleContact::Create, s2PolygonAndCapsuleContact::Destroy, s2Shape::e_polygon,
            s2Shape::e_capsule);
    AddType(s2EdgeAndCapsuleContact::Create, s2EdgeAndCapsuleContact::Destroy, s2Shape::e_edge, s2Shape::e_capsule);
    AddType(s2ChainAndCapsuleContact::Create, s2ChainAndCapsuleContact::Destroy, s2Shape::e_chain, s2Shape::e_capsule);
}

s2Contact* s2Contact::Create(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB,
                             s2BlockAllocator* allocator)
{
    // The solver runs on the main thread only, so the table needs no lock.
    if (!s_initialized)
    {
        InitializeRegisters();
        s_initialized = true;
    }

    const s2Shape::Type typeA = fixtureA->GetType();
    const s2Shape::Type typeB = fixtureB->GetType();
    const s2ContactRegister& entry = s_registers[typeA][typeB];
    // Pairs that were never registered, such as edge against edge or chain against chain, get no
    // contact, so callers must expect null.
    if (entry.createFcn == nullptr)
        return nullptr;
    if (entry.primary)
        return entry.createFcn(fixtureA, indexA, fixtureB, indexB, allocator);
    // Fixtures and child indices swap together. A circle given as A and a capsule as B make a
    // contact whose m_fixtureA is the capsule, so a caller must read the order from the contact
    // and not from its own arguments.
    return entry.createFcn(fixtureB, indexB, fixtureA, indexA, allocator);
}

void s2Contact::Destroy(s2Contact* contact, s2BlockAllocator* allocator)
{
    s2Fixture* fixtureA = contact->m_fixtureA;
    s2Fixture* fixtureB = contact->m_fixtureB;
    // Only a solid contact with points wakes its bodies: it may have been holding them up, and a
    // sleeping body would not notice that the support is gone.
    if (contact->m_manifold.pointCount > 0 && !fixtureA->IsSensor() && !fixtureB->IsSensor())
    {
        fixtureA->GetBody()->SetAwake(true);
        fixtureB->GetBody()->SetAwake(true);
    }
    // This comes last because the contact must not be touched once its destroy function has run.
    // The stored order is the primary one, but both cells of a pair hold the same function.
    s_registers[fixtureA->GetType()][fixtureB->GetType()].destroyFcn(contact, allocator);
}

// Friction and restitution are mixed once, here, and Update does not mix them again, so a later
// change on a fixture does not reach an existing contact by that route. The radii, in contrast,
// are read again by Update for solid contacts.
s2Contact::s2Contact(s2Fixture* fixtureA, int32_t indexA, s2Fixture* fixtureB, int32_t indexB)
    : m_flags(e_enabledFlag), m_sensor(fixtureA->IsSensor() || fixtureB->IsSensor()), m_prev(nullptr),
      m_next(nullptr), m_nodeA{}, m_nodeB{}, m_fixtureA(fixtureA), m_fixtureB(fixtureB), m_indexA(indexA),
      m_indexB(indexB), m_listenerSlot(0), m_radiusA(fixtureA->GetShape()->m_radius), m_radiusB(fixtureB->GetShape()->m_radius),
      m_toiCount(0), m_toi(0.0f), m_friction(s2MixFriction(fixtureA->GetFriction(), fixtureB->GetFriction())),
      m_restitution(s2MixRestitution(fixtureA->GetRestitution(), fixtureB->GetRestitution()))
{
    // Each edge names the other body from the start, so that GetBodyA and
    // GetBodyB hold before the contact is linked.
    m_nodeA.other = fixtureB->GetBody();
    m_nodeB.other = fixtureA->GetBody();
    // There are no points before the first Update, so destroying a contact that was never updated
    // wakes nobody.
    m_manifold.pointCount = 0;
}

void s2Contact::Update(s2ContactListener* listener)
{
    // Evaluate overwrites m_manifold, so the old one is copied first; both the impulse matching
    // and PreSolve need it.
    const s2Manifold oldManifold = m_manifold;

    // Disabling a contact lasts until its next Update, which enables it again unless
    // e_keepDisabledFlag is set. A listener that wants it off for longer must call
    // SetEnabled(false) in each PreSolve or have that flag set.
    if ((m_flags & e_keepDisabledFlag) == 0)
        m_flags |= e_enabledFlag;

    const bool wasTouching = (m_flags & e_touchingFlag) != 0;
    const bool sensor = m_fixtureA->IsSensor() || m_fixtureB->IsSensor();
    s2Body* bodyA = m_fixtureA->GetBody();
    s2Body* bodyB = m_fixtureB->GetBody();
    const s2Transform& xfA = bodyA->GetTransform();
    const s2Transform& xfB = bodyB->GetTransform();
    // A body that flew off to infinity or NaN touches nothing.
    const bool valid = s2IsValid(xfA) && s2IsValid(xfB);

    bool touching = false;
    // A sensor only asks whether the shapes overlap. Its manifold stays empty, and a change of
    // touching does not wake the bodies.
    if (sensor)
    {
        touching = valid && s2TestOverlap(m_fixtureA->GetShape(), m_indexA, m_fixtureB->GetShape(), m_indexB, xfA, xfB);
        m_manifold.pointCount = 0;
    }
    else
    {
        // The radii are stored with the manifold they were evaluated for, and GetWorldManifold
        // uses these copies.
        m_radiusA = m_fixtureA->GetShape()->m_radius;
        m_radiusB = m_fixtureB->GetShape()->m_radius;
        if (valid)
            Evaluate(&m_manifold, xfA, xfB);
        else
            m_manifold.pointCount = 0;
        touching = m_manifold.pointCount > 0;

        // Warm starting: a point keeps the impulses of the old point of the
        // same features.
        for (int32_t i = 0; i < m_manifold.pointCount; ++i)
        {
            s2ManifoldPoint* point = m_manifold.points + i;
            point->normalImpulse = 0.0f;
            point->tangentImpulse = 0.0f;
            // Matching goes by key and not by position. If the old points had keys 5 and 9 and the
            // new ones have 9 and 12, the first new point takes the impulses of the second old
            // one, and the second starts from zero.
            const uint32_t key = point->id.GetKey();
            for (int32_t j = 0; j < oldManifold.pointCount; ++j)
            {
                const s2ManifoldPoint* oldPoint = oldManifold.points + j;
                if (oldPoint->id.GetKey() == key)
                {
                    point->normalImpulse = oldPoint->normalImpulse;
                    point->tangentImpulse = oldPoint->tangentImpulse;
                    break;
                }
            }
        }

        // Bodies wake only when contact begins or ends; steady touching leaves their sleep state
        // alone, so resting bodies can stay asleep.
        if (touching != wasTouching)
        {
            bodyA->SetAwake(true);
            bodyB->SetAwake(true);
        }
    }

    if (touching)
        m_flags |= e_touchingFlag;
    else
        m_flags &= ~e_touchingFlag;

    // The manifold and the flags are complete by now, so the listener sees the new state and a
    // missing listener skips nothing else.
    if (listener == nullptr)
        return;
    if (!wasTouching && touching)
        listener->BeginContact(this);
    if (wasTouching && !touching)
        listener->EndContact(this);
    // Runs at each Update while a solid contact touches, the first one included, after
    // BeginContact. On that first call the old manifold has no points.
    if (!sensor && touching)
        listener->PreSolve(this, &oldManifold);
}

// Combines the manifold and radii of the last Update with the bodies' present transforms, so the
// result follows bodies that have moved since.
void s2Contact::GetWorldManifold(s2WorldManifold* worldManifold) const
{
    worldManifold->Initialize(&m_manifold, m_fixtureA->GetBody()->GetTransform(), m_radiusA,
                              m_fixtureB->GetBody()->GetTransform(), m_radiusB);
}

void s2Contact::SetEnabled(bool flag)
{
    if (flag)
        m_flags |= e_enabledFlag;
    else
        m_flags &= ~e_enabledFlag;
}

// Lets the capsule and chain contacts reuse the polygon routines. The radius is set after
// SetAsSegment so that the caller's value is the one that stands.
void s2Contact::MakeSegmentPolygon(s2PolygonShape* polygon, const s2Vec2& v1, const s2Vec2& v2, float radius)
{
    polygon->SetAsSegment(v1, v2);
    polygon->m_radius = radius;
}
