/*
 * Drives the contact manager through small worlds and checks when it creates, filters, wakes,
 * reports and destroys contacts. Pairs of boxes are mostly placed so that geometry alone would
 * make a contact, which leaves the rule under test to decide the outcome. Some tests call the
 * manager directly; others take whole steps, where updating and filtering join in. The base
 * fixture owns a world and a recording listener, and a derived one starts from a touching pair
 * with its event log emptied.
 */
#include "Runtime/Physics2D/Solver/s2ContactManager.h"

#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "tests/Runtime/Physics2D/Solver/s2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using s2scenes::AddBody;
using s2scenes::AddShape;
using s2scenes::MakeBox;

// Gives only dynamic bodies a density of 1; static and kinematic ones get 0. The definition merely
// points at the shape: a temporary passed by the caller lives until the calling statement ends,
// which covers the CreateFixture call.
s2Fixture* AddFixture(s2Body* body, const s2Shape& shape, bool sensor = false, s2Filter filter = s2Filter())
{
    s2FixtureDef def;
    def.shape = &shape;
    def.density = body->GetType() == s2_dynamicBody ? 1.0f : 0.0f;
    def.isSensor = sensor;
    def.filter = filter;
    return body->CreateFixture(&def, true);
}

class s2ContactManagerTest : public testing::Test
{
protected:
    void SetUp() override { m_world->SetContactListener(&m_listener); }

    s2ContactManager& Manager() { return m_world->m_contactManager; }

    int Count(const std::string& event) const
    {
        return static_cast<int>(std::count(m_listener.events.begin(), m_listener.events.end(), event));
    }

    std::unique_ptr<s2World> m_world = s2test::MakeWorld();
    s2test::RecordingListener m_listener;
};

// Two boxes of half width 0.5 set 0.5 apart overlap from x = 0 to 0.5, so each proxy's query
// reports the other. The manager has to recognise the second report as the pair it has just
// linked, or the count would be 2.
TEST_F(s2ContactManagerTest, APairFoundTwiceMakesOneContact)
{
    s2Body* a = AddBody(m_world.get(), s2_dynamicBody, s2Vec2());
    s2Body* b = AddBody(m_world.get(), s2_dynamicBody, s2Vec2(0.5f, 0.0f));
    AddFixture(a, MakeBox(0.5f, 0.5f));
    AddFixture(b, MakeBox(0.5f, 0.5f));
    // Both proxies are in the move buffer: the pair is found from each.
    ASSERT_EQ(s2test::BufferedMoves(m_world.get()).size(), 2u);

    Manager().FindNewContacts();

    EXPECT_EQ(m_world->GetContactCount(), 1);
    EXPECT_EQ(s2test::ContactEdgeCount(a), 1);
    EXPECT_EQ(s2test::ContactEdgeCount(b), 1);
    EXPECT_TRUE(s2test::BufferedMoves(m_world.get()).empty());

    // Moved again, the existing contact is recognised in either order.
    Manager().m_broadPhase.TouchProxy(a->GetFixtureList()->m_proxies[0].proxyId);
    Manager().m_broadPhase.TouchProxy(b->GetFixtureList()->m_proxies[0].proxyId);
    Manager().FindNewContacts();
    EXPECT_EQ(m_world->GetContactCount(), 1);
}

TEST_F(s2ContactManagerTest, FixturesOfOneBodyNeverFormAContact)
{
    s2Body* a = AddBody(m_world.get(), s2_dynamicBody, s2Vec2());
    AddFixture(a, MakeBox(0.5f, 0.5f));
    AddFixture(a, MakeBox(0.5f, 0.5f, s2Vec2(0.2f, 0.0f)));
    Manager().FindNewContacts();
    EXPECT_EQ(m_world->GetContactCount(), 0);
}

struct FilterCase
{
    const char* name;
    s2Filter a;
    s2Filter b;
    bool collide;
};

class s2FilterTest : public testing::TestWithParam<FilterCase>
{
};

TEST_P(s2FilterTest, TheDefaultFilterDecidesByGroupThenCategoryAndMask)
{
    std::unique_ptr<s2World> world = s2test::MakeWorld();
    s2Body* a = AddBody(world.get(), s2_dynamicBody, s2Vec2());
    s2Body* b = AddBody(world.get(), s2_dynamicBody, s2Vec2(0.5f, 0.0f));
    s2Fixture* fa = AddFixture(a, MakeBox(0.5f, 0.5f), false, GetParam().a);
    s2Fixture* fb = AddFixture(b, MakeBox(0.5f, 0.5f), false, GetParam().b);

    EXPECT_EQ(s2_defaultFilter.ShouldCollide(fa, fb), GetParam().collide);
    world->m_contactManager.FindNewContacts();
    EXPECT_EQ(world->GetContactCount(), GetParam().collide ? 1 : 0);
}

// Equal groups other than zero decide alone: 4 and 4 collide although both masks are 0x0, while -3
// and -3 do not. Otherwise each mask must contain the other's category. With groups 4 and -4, 0x2
// & 0x2 and 0x1 & 0x1 are both nonzero, so the pair collides; in "mask of A refuses", 0x4 & 0x2 is
// zero, and one refusal is enough.
INSTANTIATE_TEST_SUITE_P(
    Filters, s2FilterTest,
    testing::Values(FilterCase{"defaults", {}, {}, true},
                    FilterCase{"equal negative groups", {0x1, 0xFFFF, -3}, {0x1, 0xFFFF, -3}, false},
                    FilterCase{"equal positive groups, masks refuse", {0x1, 0x0, 4}, {0x2, 0x0, 4}, true},
                    FilterCase{"different groups use masks", {0x1, 0x2, 4}, {0x2, 0x1, -4}, true},
                    FilterCase{"mask of A refuses", {0x1, 0x4, 0}, {0x2, 0xFFFF, 0}, false},
                    FilterCase{"mask of B refuses", {0x1, 0xFFFF, 0}, {0x2, 0x2, 0}, false},
                    FilterCase{"zero groups use masks", {0x1, 0x0, 0}, {0x1, 0xFFFF, 0}, false}),
    [](const testing::TestParamInfo<FilterCase>& info)
    {
        // Names of parameterised tests may hold only letters, digits and underscores, so "mask of
        // A refuses" becomes "mask_of_A_refuses". Case names that differ only in punctuation would
        // clash.
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

// A sleeping dynamic body and a new pair with another body's fixture.
struct WakeCase
{
    const char* name;
    s2BodyType otherType;
    bool sleeperIsSensor;
    bool otherIsSensor;
    bool wakes;
};

class s2PairWakeTest : public testing::TestWithParam<WakeCase>
{
};

TEST_P(s2PairWakeTest, ANewPairWakesByTheSensorRule)
{
    const WakeCase& c = GetParam();
    std::unique_ptr<s2World> world = s2test::MakeWorld();
    s2Body* sleeper = AddBody(world.get(), s2_dynamicBody, s2Vec2());
    AddFixture(sleeper, MakeBox(0.5f, 0.5f), c.sleeperIsSensor);
    sleeper->SetAwake(false);
    s2Body* other = AddBody(world.get(), c.otherType, s2Vec2(0.5f, 0.0f));
    AddFixture(other, MakeBox(0.5f, 0.5f), c.otherIsSensor);
    if (c.otherType != s2_staticBody)
        other->SetAwake(false);

    world->m_contactManager.FindNewContacts();

    // Sensors form contacts too, so the count is 1 in every row; were it 0, a sleeper left asleep
    // would prove nothing.
    ASSERT_EQ(world->GetContactCount(), 1);
    EXPECT_EQ(sleeper->IsAwake(), c.wakes);
    EXPECT_FALSE(other->GetType() == s2_staticBody && other->IsAwake());
}

// Two solids wake the sleeper; a sensor on the sleeper or on a kinematic body prevents it. A
// sensor on a static body does not: static_sensor expects waking where kinematic_sensor expects
// none. The names are used unchanged, so they must stay free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Pairs, s2PairWakeTest,
                         testing::Values(WakeCase{"solids", s2_dynamicBody, false, false, true},
                                         WakeCase{"static_solid", s2_staticBody, false, false, true},
                                         WakeCase{"static_sensor", s2_staticBody, false, true, true},
                                         WakeCase{"dynamic_sensor_on_solid", s2_dynamicBody, true, false, false},
                                         WakeCase{"dynamic_sensor_on_static", s2_staticBody, true, false, false},
                                         WakeCase{"kinematic_sensor", s2_kinematicBody, false, true, false}),
                         [](const testing::TestParamInfo<WakeCase>& info) { return std::string(info.param.name); });

// Starts each test with a dynamic box on static ground, their one contact touching. The ground's
// top is at 0.5 and the box's underside at 0.99 - 0.5 = 0.49, an overlap of 0.01.
class s2TouchingPairTest : public s2ContactManagerTest
{
protected:
    void SetUp() override
    {
        s2ContactManagerTest::SetUp();
        m_ground = AddBody(m_world.get(), s2_staticBody, s2Vec2());
        AddFixture(m_ground, MakeBox(5.0f, 0.5f));
        m_body = AddBody(m_world.get(), s2_dynamicBody, s2Vec2(0.0f, 0.99f));
        m_fixture = AddFixture(m_body, MakeBox(0.5f, 0.5f));
        m_world->Step(0.0f, 8, 3);
        ASSERT_EQ(m_world->GetContactCount(), 1);
        ASSERT_TRUE(m_world->GetContactList()->IsTouching());
        // Drops what the set-up step logged, so that a test can compare the whole list with what
        // its own actions caused.
        m_listener.events.clear();
    }

    s2Body* m_ground = nullptr;
    s2Body* m_body = nullptr;
    s2Fixture* m_fixture = nullptr;
};

TEST_F(s2TouchingPairTest, DestroyingATouchingContactReportsEndContactOnce)
{
    Manager().Destroy(m_world->GetContactList());
    EXPECT_EQ(m_listener.events, std::vector<std::string>{"end"});
    EXPECT_EQ(m_world->GetContactCount(), 0);
    EXPECT_EQ(s2test::ContactEdgeCount(m_body), 0);
    EXPECT_EQ(s2test::ContactEdgeCount(m_ground), 0);
}

TEST_F(s2TouchingPairTest, DestroyingANonTouchingContactReportsNothing)
{
    // The body's top is at 1.49 and this box's underside at 2.02 - 0.5 = 1.52: a gap of 0.03,
    // close enough for the broad phase to pair them.
    s2Body* far = AddBody(m_world.get(), s2_dynamicBody, s2Vec2(0.0f, 2.02f));
    AddFixture(far, MakeBox(0.5f, 0.5f));
    Manager().FindNewContacts();
    ASSERT_EQ(m_world->GetContactCount(), 2);
    // Relies on the new contact being at the head of the list; the assertion below stops the test
    // if the head is the touching one instead.
    s2Contact* contact = m_world->GetContactList();
    ASSERT_FALSE(contact->IsTouching());
    Manager().Destroy(contact);
    EXPECT_TRUE(m_listener.events.empty());
}

TEST_F(s2TouchingPairTest, DestroyAllContactsEndsEveryOneAndDropsTheMoves)
{
    // Leaves a move pending: if it outlived the contacts, the next search would find the pair
    // again.
    Manager().m_broadPhase.TouchProxy(m_fixture->m_proxies[0].proxyId);
    Manager().DestroyAllContacts();
    EXPECT_EQ(m_listener.events, std::vector<std::string>{"end"});
    EXPECT_EQ(m_world->GetContactCount(), 0);
    EXPECT_TRUE(s2test::BufferedMoves(m_world.get()).empty());
}

TEST_F(s2TouchingPairTest, ARefilteredFixtureIsFilteredInTheNextStep)
{
    s2Filter filter;
    // With -1 on both fixtures the default filter refuses the pair. Refilter only marks the
    // contact, so it is still counted until the step comes to it.
    filter.groupIndex = -1;
    m_fixture->m_filter = filter;
    m_ground->GetFixtureList()->m_filter = filter;
    m_fixture->Refilter();
    EXPECT_EQ(m_world->GetContactCount(), 1);

    m_world->Step(1.0f / 60.0f, 8, 3);

    EXPECT_EQ(m_world->GetContactCount(), 0);
    EXPECT_EQ(m_listener.events.front(), "end");
}

TEST_F(s2TouchingPairTest, ContactsBetweenSleepingBodiesSurviveUntilOneWakes)
{
    // Just above the body: a contact, not touching.
    s2Body* other = AddBody(m_world.get(), s2_dynamicBody, s2Vec2(0.9f, 2.0f));
    AddFixture(other, MakeBox(0.5f, 0.5f));
    m_world->Step(0.0f, 8, 3);
    ASSERT_EQ(m_world->GetContactCount(), 2);
    m_body->SetAwake(false);
    other->SetAwake(false);
    // Apart, but both asleep: not updated, not destroyed.
    other->SetTransform(s2Vec2(30.0f, 2.0f), 0.0f);
    ASSERT_FALSE(other->IsAwake());
    m_world->Step(0.0f, 8, 3);
    EXPECT_EQ(m_world->GetContactCount(), 2);

    // One awake body is enough to have the contact updated. The two are now about 30 apart, so it
    // goes, and the one with the ground remains.
    other->SetAwake(true);
    m_world->Step(0.0f, 8, 3);
    EXPECT_EQ(m_world->GetContactCount(), 1);
}
// Counts its questions; answers false once told to refuse.
class CountingFilter : public s2ContactFilter
{
public:
    bool ShouldCollide(s2Fixture*, s2Fixture*) override
    {
        ++questions;
        return !refuse;
    }

    int questions = 0;
    bool refuse = false;
};

TEST_F(s2TouchingPairTest, TheFilterIsAskedOnlyForNewPairsAndFlaggedContacts)
{
    CountingFilter filter;
    m_world->SetContactFilter(&filter);
    s2Body* other = AddBody(m_world.get(), s2_dynamicBody, s2Vec2(0.9f, 0.99f));
    AddFixture(other, MakeBox(0.5f, 0.5f));
    m_world->Step(1.0f / 60.0f, 8, 3);
    // The new box meets the ground and the resting body once each.
    ASSERT_EQ(m_world->GetContactCount(), 3);
    EXPECT_EQ(filter.questions, 2);

    m_world->Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(filter.questions, 2);

    filter.refuse = true;
    m_fixture->Refilter();
    m_world->Step(1.0f / 60.0f, 8, 3);
    // Both of the refiltered fixture's contacts are asked again and go;
    // its touched proxy then finds the two pairs anew, refused as well.
    EXPECT_EQ(filter.questions, 6);
    EXPECT_EQ(m_world->GetContactCount(), 1);
}

TEST_F(s2TouchingPairTest, AFlaggedContactIsFilteredWhileItsBodiesRest)
{
    m_body->SetAwake(false);
    CountingFilter filter;
    filter.refuse = true;
    m_world->SetContactFilter(&filter);
    // Flags the contact without going through Refilter, which would also touch the proxy. The
    // refused pair is thus not searched for again, and the filter is asked once instead of twice.
    m_world->GetContactList()->FlagForFiltering();

    m_world->Step(1.0f / 60.0f, 8, 3);

    // Filtering comes before the test that skips resting pairs.
    EXPECT_EQ(filter.questions, 1);
    EXPECT_EQ(m_world->GetContactCount(), 0);
    EXPECT_EQ(m_listener.events, std::vector<std::string>{"end"});
}
} // namespace
