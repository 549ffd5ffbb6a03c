/*
 * Checks how a contact between two fixtures is chosen, built, updated and destroyed, working on
 * single contacts by hand without ever stepping the world. A test puts shapes on bodies with
 * Attach, then gets a contact either bare from s2Contact::Create or linked into the world's lists
 * by LinkContact. A later Update recomputes the manifold and the touching state from the current
 * transforms, reports to the recording listener if one is passed, and may wake the bodies. Bare
 * contacts go back through s2Contact::Destroy, while the tests that remove linked ones use the
 * contact manager, which also has lists to mend. The tests share the global s2_solverSettings,
 * whose polygonRadius decides when a polygon counts as rounded.
 */
#include "Runtime/Physics2D/Solver/s2Contact.h"

#include "Runtime/Physics2D/Solver/s2CapsuleAndCircleContact.h"
#include "Runtime/Physics2D/Solver/s2CapsuleContact.h"
#include "Runtime/Physics2D/Solver/s2ChainAndCapsuleContact.h"
#include "Runtime/Physics2D/Solver/s2ChainAndCircleContact.h"
#include "Runtime/Physics2D/Solver/s2ChainAndPolygonContact.h"
#include "Runtime/Physics2D/Solver/s2ChainShape.h"
#include "Runtime/Physics2D/Solver/s2CircleContact.h"
#include "Runtime/Physics2D/Solver/s2EdgeAndCapsuleContact.h"
#include "Runtime/Physics2D/Solver/s2EdgeAndCircleContact.h"
#include "Runtime/Physics2D/Solver/s2EdgeAndPolygonContact.h"
#include "Runtime/Physics2D/Solver/s2PolygonAndCapsuleContact.h"
#include "Runtime/Physics2D/Solver/s2PolygonAndCircleContact.h"
#include "Runtime/Physics2D/Solver/s2PolygonContact.h"
#include "tests/Runtime/Physics2D/Solver/s2ShapeTestSupport.h"
#include "tests/Runtime/Physics2D/Solver/s2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace
{
using s2scenes::AddBody;
using s2scenes::MakeBox;
using Events = std::vector<std::string>;

class s2ContactTest : public s2test::SettingsTest
{
protected:
    // The shape is handed over by address and is often a temporary that ends with the calling
    // statement. A test that wants to change a live fixture's shape must therefore go through
    // GetShape(), not through the object it passed in.
    s2Fixture* Attach(s2Body* body, const s2Shape& shape, float friction = 0.5f, float restitution = 0.0f,
                      bool sensor = false)
    {
        s2FixtureDef def;
        def.shape = &shape;
        def.density = 1.0f;
        def.friction = friction;
        def.restitution = restitution;
        def.isSensor = sensor;
        return body->CreateFixture(&def, true);
    }

    s2Body* Dynamic(const s2Vec2& position, float angle = 0.0f)
    {
        return AddBody(m_world.get(), s2_dynamicBody, position, angle);
    }

    // Create and Destroy must be given the same allocator, so both take the world's own from here.
    s2BlockAllocator* Allocator() { return &m_world->m_blockAllocator; }

    std::unique_ptr<s2World> m_world = s2test::MakeWorld();
    s2test::RecordingListener m_listener;
};

// One fixture of every shape type, each on a body of its own.
TEST_F(s2ContactTest, ThePairTableChoosesTheClassAndTheOrder)
{
    const s2CircleShape circle = s2test::Circle(s2Vec2(), 0.5f);
    const s2EdgeShape edge = s2test::Edge(s2Vec2(-1.0f, 0.0f), s2Vec2(1.0f, 0.0f));
    const s2PolygonShape polygon = MakeBox(0.5f, 0.5f);
    s2ChainShape chain;
    s2test::MakeChain(&chain, {{-1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}}, s2_solverSettings.polygonRadius);
    const s2CapsuleShape capsule = s2test::Capsule(s2Vec2(-0.5f, 0.0f), s2Vec2(0.5f, 0.0f), 0.25f);
    // The index is the shape type's value, so this order must follow the enum. It also fixes the
    // meaning of the rows and columns in both tables below.
    const s2Shape* shapes[s2Shape::e_typeCount] = {&circle, &edge, &polygon, &chain, &capsule};
    s2Fixture* fixtures[s2Shape::e_typeCount];
    // A second set of fixtures gives pairs of equal type, such as circle against circle, two
    // distinct fixtures. The swap check further down compares pointers and could not tell them
    // apart otherwise.
    s2Fixture* others[s2Shape::e_typeCount];
    for (int type = 0; type < s2Shape::e_typeCount; ++type)
    {
        fixtures[type] = Attach(Dynamic(s2Vec2()), *shapes[type]);
        others[type] = Attach(Dynamic(s2Vec2()), *shapes[type]);
    }

    // The class per [first][second]; empty where no contact exists. The
    // class's own order puts the lower row of this table first.
    const std::type_index none = typeid(void);
    // typeid(void) can stand for "no contact" because no object has that type. The table is
    // symmetric: circle against edge and edge against circle both name s2EdgeAndCircleContact. The
    // four empty cells are edge and chain against themselves and each other.
    const std::type_index table[s2Shape::e_typeCount][s2Shape::e_typeCount] = {
        {typeid(s2CircleContact), typeid(s2EdgeAndCircleContact), typeid(s2PolygonAndCircleContact),
         typeid(s2ChainAndCircleContact), typeid(s2CapsuleAndCircleContact)},
        {typeid(s2EdgeAndCircleContact), none, typeid(s2EdgeAndPolygonContact), none, typeid(s2EdgeAndCapsuleContact)},
        {typeid(s2PolygonAndCircleContact), typeid(s2EdgeAndPolygonContact), typeid(s2PolygonContact),
         typeid(s2ChainAndPolygonContact), typeid(s2PolygonAndCapsuleContact)},
        {typeid(s2ChainAndCircleContact), none, typeid(s2ChainAndPolygonContact), none,
         typeid(s2ChainAndCapsuleContact)},
        {typeid(s2CapsuleAndCircleContact), typeid(s2EdgeAndCapsuleContact), typeid(s2PolygonAndCapsuleContact),
         typeid(s2ChainAndCapsuleContact), typeid(s2CapsuleContact)},
    };
    // Which type each class wants as fixture A.
    const s2Shape::Type primaryA[s2Shape::e_typeCount][s2Shape::e_typeCount] = {
        {s2Shape::e_circle, s2Shape::e_edge, s2Shape::e_polygon, s2Shape::e_chain, s2Shape::e_capsule},
        {s2Shape::e_edge, s2Shape::e_edge, s2Shape::e_edge, s2Shape::e_edge, s2Shape::e_edge},
        {s2Shape::e_polygon, s2Shape::e_edge, s2Shape::e_polygon, s2Shape::e_chain, s2Shape::e_polygon},
        {s2Shape::e_chain, s2Shape::e_chain, s2Shape::e_chain, s2Shape::e_chain, s2Shape::e_chain},
        {s2Shape::e_capsule, s2Shape::e_edge, s2Shape::e_polygon, s2Shape::e_chain, s2Shape::e_capsule},
    };
    for (int first = 0; first < s2Shape::e_typeCount; ++first)
    {
        for (int second = 0; second < s2Shape::e_typeCount; ++second)
        {
            SCOPED_TRACE(testing::Message() << first << " against " << second);
            s2Fixture* a = fixtures[first];
            s2Fixture* b = others[second];
            // The child indices 0 and 1 differ so that a swap of fixtures without a swap of their
            // children would show. The contact is never updated here, so 1 need not be a real
            // child of the second shape.
            s2Contact* contact = s2Contact::Create(a, 0, b, 1, Allocator());
            if (table[first][second] == none)
            {
                EXPECT_EQ(contact, nullptr);
                // The entries of primaryA for these pairs are only fillers; leaving here keeps
                // them from being read.
                continue;
            }
            ASSERT_NE(contact, nullptr);
            // Dereferencing the pointer makes typeid give the dynamic class. On a null pointer it
            // would throw std::bad_typeid, hence the ASSERT before it.
            EXPECT_EQ(std::type_index(typeid(*contact)), table[first][second]);
            EXPECT_EQ(contact->GetFixtureA()->GetType(), primaryA[first][second]);
            // With a circle first and an edge second, the edge is wanted as A. The contact then
            // holds b with child 1 as A, and a with child 0 as B.
            const bool swapped = contact->GetFixtureA() != a;
            EXPECT_EQ(contact->GetChildIndexA(), swapped ? 1 : 0);
            EXPECT_EQ(contact->GetChildIndexB(), swapped ? 0 : 1);
            EXPECT_EQ(contact->GetFixtureB(), swapped ? a : b);
            s2Contact::Destroy(contact, Allocator());
        }
    }
}

TEST_F(s2ContactTest, ConstructionMixesTheMaterials)
{
    struct Case
    {
        float frictionA;
        float frictionB;
        float restitutionA;
        float restitutionB;
        float friction;
        float restitution;
    };
    // Friction is the square root of the product: 0.25 and 1.0 give 0.5, and a zero on either side
    // gives 0. Restitution is the larger of the two, which sits on B in the first case (0.7) and
    // on A in the second (0.9).
    const Case cases[] = {{0.25f, 1.0f, 0.1f, 0.7f, 0.5f, 0.7f}, {0.0f, 0.8f, 0.9f, 0.2f, 0.0f, 0.9f}};
    const s2CircleShape circle = s2test::Circle(s2Vec2(), 0.5f);
    const s2PolygonShape box = MakeBox(0.5f, 0.5f);
    for (const Case& c : cases)
    {
        s2Fixture* a = Attach(Dynamic(s2Vec2()), circle, c.frictionA, c.restitutionA);
        s2Fixture* b = Attach(Dynamic(s2Vec2()), box, c.frictionB, c.restitutionB);
        s2Contact* contact = s2Contact::Create(a, 0, b, 0, Allocator());
        // Exact equality holds because the product is the same in either order, even though the
        // contact swaps the fixtures. The comparison with the written decimal below allows for
        // rounding.
        EXPECT_EQ(contact->GetFriction(), std::sqrt(c.frictionA * c.frictionB));
        EXPECT_EQ(contact->GetRestitution(), c.restitution);
        EXPECT_FLOAT_EQ(contact->GetFriction(), c.friction);
        EXPECT_EQ(contact->m_flags, s2Contact::e_enabledFlag);
        EXPECT_EQ(contact->GetManifold()->pointCount, 0);
        // The circle was passed first, but polygon comes before circle in this class, so side A
        // carries the box's radius and side B the circle's 0.5.
        EXPECT_EQ(contact->m_radiusA, box.m_radius);
        EXPECT_EQ(contact->m_radiusB, 0.5f);
        EXPECT_EQ(contact->m_toiCount, 0);
        // A contact straight from Create is in no list yet: it has no neighbour in the world's
        // list and its node for a body's list is unset.
        EXPECT_EQ(contact->m_prev, nullptr);
        EXPECT_EQ(contact->m_nodeA.contact, nullptr);
        s2Contact::Destroy(contact, Allocator());
    }
}

// A unit box over a ground box; the update reports begin, end and pre-solve
// in that order.
TEST_F(s2ContactTest, UpdateReportsTheTouchingChanges)
{
    s2Body* ground = AddBody(m_world.get(), s2_staticBody, s2Vec2());
    s2Fixture* groundFixture = Attach(ground, MakeBox(5.0f, 0.5f));
    // The ground's top is at 0.5 and the box's bottom at 0.49, an overlap of 0.01 along a whole
    // face, which gives two points.
    s2Body* body = Dynamic(s2Vec2(0.0f, 0.99f));
    s2Fixture* bodyFixture = Attach(body, MakeBox(0.5f, 0.5f));
    s2Contact* contact = s2test::LinkContact(m_world.get(), bodyFixture, groundFixture);

    contact->Update(&m_listener);
    EXPECT_EQ(m_listener.events, (Events{"begin", "presolve"}));
    EXPECT_TRUE(contact->IsTouching());
    EXPECT_EQ(contact->GetManifold()->pointCount, 2);

    // Only the events are cleared. The old point counts keep growing over both updates, so the
    // list checked below holds 0 from the first and 2 from the second.
    m_listener.events.clear();
    contact->Update(&m_listener);
    EXPECT_EQ(m_listener.events, (Events{"presolve"}));
    // PreSolve sees the manifold before the update.
    EXPECT_EQ(m_listener.oldPointCounts, (std::vector<int32_t>{0, 2}));

    m_listener.events.clear();
    // The gap is now 3.0 - 0.5 - 0.5 = 2.0. The contact object lives on, so the next update can
    // report the end, and with no touch left there is no pre-solve.
    body->SetTransform(s2Vec2(0.0f, 3.0f), 0.0f);
    contact->Update(&m_listener);
    EXPECT_EQ(m_listener.events, (Events{"end"}));
    EXPECT_FALSE(contact->IsTouching());

    // Without a listener nothing is reported, and nothing breaks.
    body->SetTransform(s2Vec2(0.0f, 0.99f), 0.0f);
    contact->Update(nullptr);
    EXPECT_TRUE(contact->IsTouching());
}

TEST_F(s2ContactTest, TouchingWakesBothBodiesButASensorWakesNobody)
{
    struct Case
    {
        const char* name;
        bool sensor;
    };
    const Case cases[] = {{"solid", false}, {"sensor", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s2Body* a = Dynamic(s2Vec2());
        // The box's face is at 0.5 and the circle reaches back to 0.4, so they overlap by 0.1 in
        // both cases.
        s2Body* b = Dynamic(s2Vec2(0.9f, 0.0f));
        s2Fixture* fa = Attach(a, MakeBox(0.5f, 0.5f), 0.5f, 0.0f, c.sensor);
        s2Fixture* fb = Attach(b, s2test::Circle(s2Vec2(), 0.5f));
        // Both bodies must be asleep before the update, or being awake afterwards would prove
        // nothing.
        a->SetAwake(false);
        b->SetAwake(false);
        s2Contact* contact = s2test::LinkContact(m_world.get(), fa, fb);
        m_listener.events.clear();

        contact->Update(&m_listener);
        EXPECT_TRUE(contact->IsTouching());
        EXPECT_EQ(a->IsAwake(), !c.sensor);
        EXPECT_EQ(b->IsAwake(), !c.sensor);
        if (c.sensor)
        {
            // A sensor knows that it touches but keeps no points, so there is nothing to solve and
            // no pre-solve report.
            EXPECT_EQ(contact->GetManifold()->pointCount, 0);
            EXPECT_EQ(m_listener.events, (Events{"begin"}));
        }
        else
        {
            EXPECT_EQ(contact->GetManifold()->pointCount, 1);
            EXPECT_EQ(m_listener.events, (Events{"begin", "presolve"}));
        }

        // A sensor stops touching without waking anyone either.
        a->SetAwake(false);
        // The solid case left both bodies awake, so they are put to sleep again. Only a is checked
        // afterwards: SetTransform acts on b, so a can be woken by nothing but the update.
        b->SetAwake(false);
        b->SetTransform(s2Vec2(3.0f, 0.0f), 0.0f);
        contact->Update(&m_listener);
        EXPECT_FALSE(contact->IsTouching());
        EXPECT_EQ(a->IsAwake(), !c.sensor);
        // This contact is linked into the world's and the bodies' lists, so it goes through the
        // manager, which takes it out of them.
        m_world->m_contactManager.Destroy(contact);
    }
}

TEST_F(s2ContactTest, KeepDisabledHoldsAcrossUpdates)
{
    s2Fixture* a = Attach(Dynamic(s2Vec2()), s2test::Circle(s2Vec2(), 0.5f));
    s2Fixture* b = Attach(Dynamic(s2Vec2(0.5f, 0.0f)), s2test::Circle(s2Vec2(), 0.5f));
    s2Contact* contact = s2Contact::Create(a, 0, b, 0, Allocator());

    contact->SetEnabled(false);
    contact->Update(nullptr);
    // Update switches a contact back on, so disabling it lasts for one update at most unless the
    // flag set below holds it.
    EXPECT_TRUE(contact->IsEnabled());

    contact->SetEnabled(false);
    contact->m_flags |= s2Contact::e_keepDisabledFlag;
    contact->Update(nullptr);
    // The second update shows that the first does not use up the flag. Touching is still worked
    // out while the contact is disabled.
    contact->Update(nullptr);
    EXPECT_FALSE(contact->IsEnabled());
    EXPECT_TRUE(contact->IsTouching());
    s2Contact::Destroy(contact, Allocator());
}

TEST_F(s2ContactTest, ImpulsesCarryOverOnlyBetweenEqualFeatures)
{
    s2Body* ground = AddBody(m_world.get(), s2_staticBody, s2Vec2());
    s2Fixture* groundFixture = Attach(ground, MakeBox(5.0f, 0.5f));
    s2Fixture* boxFixture = Attach(Dynamic(s2Vec2(0.0f, 0.99f)), MakeBox(0.5f, 0.5f));
    s2Contact* contact = s2Contact::Create(boxFixture, 0, groundFixture, 0, Allocator());
    contact->Update(nullptr);
    // The pointer leads into the contact itself, and Update rewrites that manifold in place.
    // Values written through it are what the next update sees as the old points.
    s2Manifold* manifold = contact->GetManifold();
    ASSERT_EQ(manifold->pointCount, 2);
    const uint32_t key0 = manifold->points[0].id.GetKey();
    const uint32_t key1 = manifold->points[1].id.GetKey();
    ASSERT_NE(key0, key1);

    // Matched by key, not by position: the old points in the other order.
    std::swap(manifold->points[0], manifold->points[1]);
    // After the swap, slot 0 holds key1 and gets 1 and 2, while slot 1 holds key0 and gets 3 and
    // 4. The update rebuilds the points in their usual order, so key0 is back in slot 0 and must
    // bring 3 and 4 with it.
    manifold->points[0].normalImpulse = 1.0f;
    manifold->points[0].tangentImpulse = 2.0f;
    manifold->points[1].normalImpulse = 3.0f;
    manifold->points[1].tangentImpulse = 4.0f;
    contact->Update(nullptr);
    EXPECT_EQ(manifold->points[0].id.GetKey(), key0);
    EXPECT_EQ(manifold->points[0].normalImpulse, 3.0f);
    EXPECT_EQ(manifold->points[0].tangentImpulse, 4.0f);
    EXPECT_EQ(manifold->points[1].normalImpulse, 1.0f);
    EXPECT_EQ(manifold->points[1].tangentImpulse, 2.0f);

    // A point whose features changed starts from zero.
    manifold->points[1].id.SetKey(key1 ^ 0x01000000u);
    // The old second point no longer carries key1. The rebuilt one does, finds no match and gets
    // zero for both impulses, while the first point still finds key0 and keeps 3.
    contact->Update(nullptr);
    EXPECT_EQ(manifold->points[0].normalImpulse, 3.0f);
    EXPECT_EQ(manifold->points[1].normalImpulse, 0.0f);
    EXPECT_EQ(manifold->points[1].tangentImpulse, 0.0f);

    // Two old points of one key (an edge's two ends against a polygon face
    // share theirs): the first one gives its impulses.
    manifold->points[0].normalImpulse = 5.0f;
    manifold->points[0].tangentImpulse = 6.0f;
    manifold->points[1].id.SetKey(key0);
    manifold->points[1].normalImpulse = 7.0f;
    manifold->points[1].tangentImpulse = 8.0f;
    // Both old points now claim key0, with 5 and 6 in the first slot and 7 and 8 in the second.
    // The search runs from the front, so 5 and 6 win.
    contact->Update(nullptr);
    EXPECT_EQ(manifold->points[0].id.GetKey(), key0);
    EXPECT_EQ(manifold->points[0].normalImpulse, 5.0f);
    EXPECT_EQ(manifold->points[0].tangentImpulse, 6.0f);
    s2Contact::Destroy(contact, Allocator());
}

TEST_F(s2ContactTest, DestroyingATouchingSolidContactWakesBothBodies)
{
    struct Case
    {
        const char* name;
        bool sensor;
        bool touching;
        bool wakes;
    };
    const Case cases[] = {
        {"touching", false, true, true},
        {"apart", false, false, false},
        {"touching sensor", true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s2Body* a = Dynamic(s2Vec2());
        // The radii add up to 1.0, so a distance of 0.5 touches and 5.0 does not.
        s2Body* b = Dynamic(s2Vec2(c.touching ? 0.5f : 5.0f, 0.0f));
        s2Fixture* fa = Attach(a, s2test::Circle(s2Vec2(), 0.5f), 0.5f, 0.0f, c.sensor);
        s2Fixture* fb = Attach(b, s2test::Circle(s2Vec2(), 0.5f));
        s2Contact* contact = s2Contact::Create(fa, 0, fb, 0, Allocator());
        // Whether the contact touches is known only after an update. The bodies are put to sleep
        // after it, because a solid touching update would itself wake them and hide what Destroy
        // does.
        contact->Update(nullptr);
        ASSERT_EQ(contact->IsTouching(), c.touching);
        a->SetAwake(false);
        b->SetAwake(false);
        s2Contact::Destroy(contact, Allocator());
        EXPECT_EQ(a->IsAwake(), c.wakes);
        EXPECT_EQ(b->IsAwake(), c.wakes);
    }
}

TEST_F(s2ContactTest, TheManagerReportsEndContactOnlyForTouchingContacts)
{
    m_world->SetContactListener(&m_listener);
    s2Body* a = Dynamic(s2Vec2());
    s2Body* b = Dynamic(s2Vec2(0.5f, 0.0f));
    s2Fixture* fa = Attach(a, s2test::Circle(s2Vec2(), 0.5f));
    s2Fixture* fb = Attach(b, s2test::Circle(s2Vec2(), 0.5f));
    s2Fixture* fc = Attach(b, s2test::Circle(s2Vec2(5.0f, 0.0f), 0.5f));
    // New contacts go to the head of the list, so the order becomes last, middle, first. The other
    // circle on b sits at x = 5.5, too far from a to touch, and the last contact names the same
    // two fixtures as the middle one in reverse.
    s2Contact* first = s2test::LinkContact(m_world.get(), fa, fb);
    s2Contact* middle = s2test::LinkContact(m_world.get(), fa, fc);
    s2Contact* last = s2test::LinkContact(m_world.get(), fc, fa);
    first->Update(&m_listener);
    middle->Update(&m_listener);
    m_listener.events.clear();
    m_listener.contacts.clear();

    // From the middle of every list.
    m_world->m_contactManager.Destroy(middle);
    EXPECT_TRUE(m_listener.events.empty());
    EXPECT_EQ(m_world->GetContactCount(), 2);
    EXPECT_EQ(m_world->GetContactList(), last);
    EXPECT_EQ(last->GetNext(), first);
    EXPECT_EQ(first->m_prev, last);
    EXPECT_EQ(s2test::ContactEdgeCount(a), 2);
    EXPECT_EQ(s2test::ContactEdgeCount(b), 2);

    // This is the one contact that began touching, so its removal must report an end even though
    // the shapes still overlap.
    m_world->m_contactManager.Destroy(first);
    EXPECT_EQ(m_listener.events, (Events{"end"}));
    EXPECT_EQ(m_listener.contacts, std::vector<s2Contact*>{first});

    m_world->m_contactManager.Destroy(last);
    EXPECT_EQ(m_world->GetContactList(), nullptr);
    EXPECT_EQ(a->GetContactList(), nullptr);
    EXPECT_EQ(b->GetContactList(), nullptr);
    EXPECT_EQ(m_world->GetContactCount(), 0);
}

// The corners of two boxes a diagonal 0.007 apart, within the radii 0.02
// but beyond both faces: the plain routine keeps face points (its clip
// reaches out by the radii), the rounded one meets corner to corner.
TEST_F(s2ContactTest, RoundingIsJudgedAgainstTheContactOffsetAtEachCall)
{
    struct Case
    {
        const char* name;
        float radiusA;
        float contactOffset;
        s2Manifold::Type type;
    };
    const float offset = s2_solverSettings.polygonRadius;
    // A polygon counts as rounded when its radius is above the current polygonRadius, and one such
    // polygon is enough. Taking the offset as 0.01, a radius just above it is rounded, yet plain
    // once the setting is 0.02; a radius of 0.01 becomes rounded once the setting is 0.005.
    const Case cases[] = {
        {"both plain", offset, offset, s2Manifold::e_faceA},
        {"rounded by the least amount", std::nextafter(offset, 1.0f), offset, s2Manifold::e_circles},
        {"plain after the offset grew", std::nextafter(offset, 1.0f), 0.02f, s2Manifold::e_faceA},
        {"rounded after the offset shrank", offset, 0.005f, s2Manifold::e_circles},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous case left its own value here, so each case restores the common start before
        // building its shapes.
        s2_solverSettings.polygonRadius = offset;
        s2PolygonShape boxA = MakeBox(1.0f, 1.0f);
        boxA.m_radius = c.radiusA;
        s2PolygonShape boxB = MakeBox(1.0f, 1.0f);
        boxB.m_radius = offset;
        s2Fixture* a = Attach(Dynamic(s2Vec2()), boxA);
        s2Fixture* b = Attach(Dynamic(s2Vec2(2.005f, 2.005f)), boxB);
        s2Contact* contact = s2Contact::Create(a, 0, b, 0, Allocator());

        // Changing the setting after Create shows that the choice of routine is made in Update and
        // not fixed when the contact is built.
        s2_solverSettings.polygonRadius = c.contactOffset;
        contact->Update(nullptr);
        // The manifold's type has meaning only when there are points, so this comes first.
        ASSERT_GT(contact->GetManifold()->pointCount, 0);
        EXPECT_EQ(contact->GetManifold()->type, c.type);
        s2Contact::Destroy(contact, Allocator());
    }
}

TEST_F(s2ContactTest, CapsulesAndChainsCollideAsTheirSegments)
{
    s2ChainShape chain;
    // Children 0 to 2; only child 2 (from x 4 to 6) is under the shapes.
    s2test::MakeChain(&chain, {{0.0f, 0.0f}, {2.0f, 0.0f}, {4.0f, 0.0f}, {6.0f, 0.0f}},
                      s2_solverSettings.polygonRadius);
    s2Fixture* chainFixture = Attach(AddBody(m_world.get(), s2_staticBody, s2Vec2()), chain);
    struct Case
    {
        const char* name;
        const s2Shape* shape;
        s2Vec2 position;
        int32_t child;
        bool touching;
    };
    const s2CircleShape circle = s2test::Circle(s2Vec2(), 0.5f);
    const s2PolygonShape box = MakeBox(0.5f, 0.5f);
    s2PolygonShape roundedBox = MakeBox(0.5f, 0.5f);
    roundedBox.m_radius = 0.2f;
    const s2CapsuleShape capsule = s2test::Capsule(s2Vec2(-0.5f, 0.0f), s2Vec2(0.5f, 0.0f), 0.25f);
    // The circle at 0.49 dips 0.01 below the chain. The box at 0.5, the rounded box at 0.7 (0.5
    // plus radius 0.2) and the capsule at 0.25 just reach it. The capsule at 0.3 leaves a gap of
    // 0.05, more than the small polygon radius covers. Child 1 ends at x = 4, short of the rounded
    // box's left side at 4.3.
    const Case cases[] = {
        {"circle on child 2", &circle, {5.0f, 0.49f}, 2, true},
        {"circle, other child", &circle, {5.0f, 0.49f}, 0, false},
        {"box on child 2", &box, {5.0f, 0.5f}, 2, true},
        {"rounded box on child 2", &roundedBox, {5.0f, 0.7f}, 2, true},
        {"rounded box, other child", &roundedBox, {5.0f, 0.7f}, 1, false},
        {"capsule on child 2", &capsule, {5.0f, 0.25f}, 2, true},
        {"capsule above", &capsule, {5.0f, 0.3f}, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s2Fixture* other = Attach(Dynamic(c.position), *c.shape);
        // A contact tests one child of the chain, not the whole chain, so the same position can
        // touch through child 2 and miss through child 0.
        s2Contact* contact = s2Contact::Create(chainFixture, c.child, other, 0, Allocator());
        ASSERT_NE(contact, nullptr);
        contact->Update(nullptr);
        EXPECT_EQ(contact->IsTouching(), c.touching);
        s2Contact::Destroy(contact, Allocator());
    }

    // A capsule against a circle: within the two radii of its segment.
    s2Fixture* capsuleFixture = Attach(Dynamic(s2Vec2()), capsule);
    for (float y : {0.74f, 0.76f})
    {
        // The circle stands straight above the segment's right end, so the distance is y itself.
        // The limit is 0.25 + 0.5 = 0.75, with one value on each side of it.
        s2Fixture* circleFixture = Attach(Dynamic(s2Vec2(0.5f, y)), circle);
        s2Contact* contact = s2Contact::Create(circleFixture, 0, capsuleFixture, 0, Allocator());
        contact->Update(nullptr);
        EXPECT_EQ(contact->IsTouching(), y < 0.75f) << y;
        s2Contact::Destroy(contact, Allocator());
    }
}

// A body flung to infinity or NaN must leave its contacts, not break them.
TEST_F(s2ContactTest, NonFiniteTransformsGiveNoContact)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const s2Shape* shapes[] = {nullptr, nullptr};
    const s2PolygonShape box = MakeBox(0.5f, 0.5f);
    const s2CircleShape circle = s2test::Circle(s2Vec2(), 0.5f);
    shapes[0] = &box;
    shapes[1] = &circle;
    for (bool sensor : {false, true})
    {
        for (const s2Vec2& bad : {s2Vec2(nan, 0.0f), s2Vec2(inf, 0.0f), s2Vec2(0.0f, -inf)})
        {
            for (const s2Shape* shape : shapes)
            {
                s2Body* a = Dynamic(s2Vec2());
                s2Fixture* fa = Attach(a, box, 0.5f, 0.0f, sensor);
                s2Fixture* fb = Attach(Dynamic(s2Vec2(0.5f, 0.0f)), *shape);
                s2Contact* contact = s2Contact::Create(fa, 0, fb, 0, Allocator());
                // The first update uses finite transforms and must touch, since only a touching
                // contact has an end to report.
                contact->Update(&m_listener);
                ASSERT_TRUE(contact->IsTouching());

                m_listener.events.clear();
                // The transform is written directly, so the body's other state stays finite and
                // only what the contact reads is spoiled.
                a->m_xf.p = bad;
                contact->Update(&m_listener);
                // Every ordered comparison with NaN is false, so a check that leaves early only
                // when the distance is greater than the limit would let NaN through as a touch.
                // Infinity can turn into NaN on the way, for example as infinity times zero.
                EXPECT_FALSE(contact->IsTouching());
                EXPECT_EQ(contact->GetManifold()->pointCount, 0);
                EXPECT_EQ(m_listener.events, (Events{"end"}));

                a->m_xf.p.SetZero();
                // Now the position is finite and only the rotation is NaN. The contact is already
                // apart, so this checks that such a rotation does not start it again.
                a->m_xf.q.s = nan;
                contact->Update(&m_listener);
                EXPECT_FALSE(contact->IsTouching());
                s2Contact::Destroy(contact, Allocator());
            }
        }
    }
}

TEST_F(s2ContactTest, TheWorldManifoldUsesTheContactsRadii)
{
    s2Fixture* a = Attach(Dynamic(s2Vec2()), s2test::Circle(s2Vec2(), 0.5f));
    s2Fixture* b = Attach(Dynamic(s2Vec2(0.8f, 0.0f)), s2test::Circle(s2Vec2(), 0.5f));
    s2Contact* contact = s2Contact::Create(a, 0, b, 0, Allocator());
    contact->Update(nullptr);
    s2WorldManifold world;
    contact->GetWorldManifold(&world);
    EXPECT_EQ(world.normal, s2Vec2(1.0f, 0.0f));
    // The separation is 0.8 - (0.5 + 0.5) = -0.2. The surfaces lie at x = 0.5 and x = 0.3 along
    // the normal, and the world point is halfway between them, at 0.4.
    EXPECT_FLOAT_EQ(world.separations[0], -0.2f);
    EXPECT_FLOAT_EQ(world.points[0].x, 0.4f);

    // Each solid update takes the shapes' radii as they are now.
    a->GetShape()->m_radius = 0.6f;
    b->GetShape()->m_radius = 0.3f;
    contact->Update(nullptr);
    EXPECT_EQ(contact->m_radiusA, 0.6f);
    EXPECT_EQ(contact->m_radiusB, 0.3f);
    contact->GetWorldManifold(&world);
    // With the new radii the separation is 0.8 - (0.6 + 0.3) = -0.1. The old radii would still
    // give -0.2.
    EXPECT_FLOAT_EQ(world.separations[0], -0.1f);
    s2Contact::Destroy(contact, Allocator());

    // A sensor keeps the radii it was made with.
    s2Fixture* sensor = Attach(Dynamic(s2Vec2(0.8f, 0.0f)), s2test::Circle(s2Vec2(), 0.5f), 0.5f, 0.0f, true);
    s2Contact* sensing = s2Contact::Create(a, 0, sensor, 0, Allocator());
    // The overlap test still reads the live shape: 0.6 + 0.4 = 1.0 is more than the distance 0.8,
    // so it touches. The stored radius stays at 0.5, while side A has 0.6 because that shape had
    // already changed when this contact was made.
    sensor->GetShape()->m_radius = 0.4f;
    sensing->Update(nullptr);
    EXPECT_TRUE(sensing->IsTouching());
    EXPECT_EQ(sensing->m_radiusA, 0.6f);
    EXPECT_EQ(sensing->m_radiusB, 0.5f);
    s2Contact::Destroy(sensing, Allocator());
}
} // namespace
