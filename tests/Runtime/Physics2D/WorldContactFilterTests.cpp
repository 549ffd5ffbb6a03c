/*
 * Tests which pairs of colliders may touch, first by asking the contact filter directly and then
 * by moving bodies through a stepped scene. The direct tests build two box colliders, query the
 * filter with their first fixtures in both orders and compare the answer with a table. The stepped
 * test checks the same decisions by the script messages that arrive. Cases share the fixture's
 * settings and the recorder's messages, so each one sets or clears what it depends on.
 */
#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Fixture.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <string>
#include <vector>

namespace
{
enum BodyKind
{
    kGround,
    kDynamic,
    kKinematic,
    kKinematicFull
};

class WorldContactFilterTest : public Physics2DTest
{
protected:
    // A box collider on a body of the kind (kGround: none at all).
    BoxCollider2D& MakeCollider(const char* name, BodyKind kind, bool trigger, const Vector3f& position)
    {
        GameObject* gameObject = nullptr;
        if (kind == kGround)
            gameObject = &MakeObject(name, position);
        else
        {
            Rigidbody2D& body = MakeBody(name, position);
            body.SetBodyType(kind == kDynamic ? kRigidbodyDynamic : kRigidbodyKinematic);
            // Full kinematic contacts are the only difference between the two kinematic kinds; the
            // body type is the same.
            if (kind == kKinematicFull)
                ReadStoredField(body, "m_UseFullKinematicContacts", true, 4);
            gameObject = &body.GetGameObject();
        }
        BoxCollider2D& box = AddCollider<BoxCollider2D>(*gameObject);
        if (trigger)
        {
            ReadStoredField(box, "m_IsTrigger", true, 2);
            // The flag was written as stored data after the collider had been added, so its
            // fixtures are built again to take it up.
            box.RecreateFixtures(nullptr);
        }
        return box;
    }

    bool ShouldCollide(BoxCollider2D& a, BoxCollider2D& b)
    {
        // The filter is asked on its own, without a step, so the solver's earlier checks play no
        // part. Both colliders need at least one fixture.
        PhysicsManager2D::WorldContactFilter2D filter;
        const bool forward = filter.ShouldCollide(a.GetFixtures()[0], b.GetFixtures()[0]);
        // The order of a pair must not matter, so every query is also made with the fixtures
        // swapped.
        EXPECT_EQ(filter.ShouldCollide(b.GetFixtures()[0], a.GetFixtures()[0]), forward);
        return forward;
    }
};

TEST_F(WorldContactFilterTest, BodiesThatAreNotDynamicMeetOnlyWhenOneAsksForIt)
{
    // A pair is accepted when at least one side is dynamic, has full kinematic contacts or is a
    // trigger. Plain kinematic with plain kinematic, plain kinematic with ground, and ground with
    // ground have none of these and are refused.
    const struct
    {
        BodyKind a;
        bool triggerA;
        BodyKind b;
        bool triggerB;
        bool collide;
    } cases[] = {
        {kDynamic, false, kGround, false, true},
        {kDynamic, false, kKinematic, false, true},
        {kDynamic, false, kDynamic, true, true},
        {kKinematic, false, kKinematic, false, false},
        {kKinematicFull, false, kKinematic, false, true},
        {kKinematic, false, kKinematicFull, false, true},
        {kKinematic, false, kGround, false, false},
        {kKinematicFull, false, kGround, false, true},
        {kKinematic, false, kGround, true, true},
        {kGround, true, kKinematic, false, true},
        // The solver refuses two static bodies before asking the filter.
        {kGround, false, kGround, true, true},
        {kGround, false, kGround, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << (c.triggerA ? " trigger" : "") << " with " << c.b
                                        << (c.triggerB ? " trigger" : ""));
        BoxCollider2D& a = MakeCollider("A", c.a, c.triggerA, Vector3f(0.0f, 0.0f, 0.0f));
        BoxCollider2D& b = MakeCollider("B", c.b, c.triggerB, Vector3f(0.5f, 0.0f, 0.0f));
        EXPECT_EQ(ShouldCollide(a, b), c.collide);
        DestroyObjectChecked(&a.GetGameObject());
        DestroyObjectChecked(&b.GetGameObject());
    }
}

TEST_F(WorldContactFilterTest, ADisabledColliderAndAClearLayerBitForbidContact)
{
    BoxCollider2D& a = MakeCollider("A", kDynamic, false, Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& b = MakeCollider("B", kGround, true, Vector3f(0.5f, 0.0f, 0.0f));
    // Establishes that the pair meets at first, so each refusal below comes from the one thing
    // changed before it.
    ASSERT_TRUE(ShouldCollide(a, b));

    // Switched off in data while its fixtures still exist: not even a trigger meets it.
    ReadStoredField(b, "m_Enabled", uint8_t(0), 2);
    ASSERT_FALSE(b.GetEnabled());
    EXPECT_FALSE(ShouldCollide(a, b));
    ReadStoredField(b, "m_Enabled", uint8_t(1), 2);

    a.GetGameObject().SetLayer(8);
    b.GetGameObject().SetLayer(9);
    EXPECT_TRUE(ShouldCollide(a, b));
    // ~(1u << 9) clears bit 9 alone. The bit is cleared on both layers, 9 in the mask of 8 and 8
    // in the mask of 9, so the masks agree whichever collider comes first.
    settings->SetLayerCollisionMask(8, ~(1u << 9));
    settings->SetLayerCollisionMask(9, ~(1u << 8));
    EXPECT_FALSE(ShouldCollide(a, b));
    // Other layers still meet.
    b.GetGameObject().SetLayer(10);
    EXPECT_TRUE(ShouldCollide(a, b));
}

// End to end: bodies moved into each other and what their recorders hear.
TEST_F(WorldContactFilterTest, WhatTheFilterRefusesNeverReachesAScript)
{
    const struct
    {
        const char* name;
        BodyKind mover;
        BodyKind other;
        bool otherIsTrigger;
        bool layersCollide;
        // The first message the other object must hear, or null when it must hear none.
        const char* expected;
    } cases[] = {
        {"two kinematic bodies pass through", kKinematic, kKinematic, false, true, nullptr},
        {"one asks for full kinematic contacts", kKinematicFull, kKinematic, false, true, "OnCollisionEnter2D"},
        {"a static trigger reports a kinematic body", kKinematic, kGround, true, true, "OnTriggerEnter2D"},
        {"a clear layer bit", kDynamic, kGround, false, false, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both masks are written in every case, since a bit cleared by one case would otherwise
        // carry over to the next.
        settings->SetLayerCollisionMask(8, c.layersCollide ? ~0u : ~(1u << 9));
        settings->SetLayerCollisionMask(9, c.layersCollide ? ~0u : ~(1u << 8));
        BoxCollider2D& mover = MakeCollider("Mover", c.mover, false, Vector3f(-3.0f, 0.0f, 0.0f));
        BoxCollider2D& other = MakeCollider("Other", c.other, c.otherIsTrigger, Vector3f(0.0f, 0.0f, 0.0f));
        mover.GetGameObject().SetLayer(8);
        other.GetGameObject().SetLayer(9);
        AddRecorder(other.GetGameObject());
        // The mover needs a body of its own, so kGround cannot be used as a mover in the table.
        Rigidbody2D& body = *mover.GetAttachedRigidbody(false);
        // Without gravity the mover stays at y = 0 and heads straight for the other collider.
        body.SetGravityScale(0.0f);
        body.SetVelocity(Vector2f(10.0f, 0.0f));
        Step(30);
        // It went through (or was reported on the way).
        const std::vector<std::string> heard = MessagesTo(other.GetGameObject());
        if (c.expected == nullptr)
        {
            EXPECT_TRUE(heard.empty());
            // Silence alone could mean that the bodies never met. Having started at x = -3, a
            // mover beyond 1 has crossed the other's place at 0 without being stopped.
            EXPECT_GT(body.GetBody()->GetPosition().x, 1.0f);
        }
        else
        {
            ASSERT_FALSE(heard.empty());
            // Only the first message is compared, so later ones from the same contact do not
            // matter.
            EXPECT_EQ(heard.front(), c.expected);
        }
        DestroyObjectChecked(&mover.GetGameObject());
        DestroyObjectChecked(&other.GetGameObject());
        // The message list is static and outlives the destroyed objects, so it is emptied before
        // the next case.
        ContactRecorder::messages.clear();
    }
}
} // namespace
