/*
 * Checks what the collider types share: which body holds their fixtures, when the fixtures are
 * rebuilt, how material and density are chosen, how bad or older data is repaired, and which
 * fields are serialized. Most scene tests run a table of cases, building fresh objects per row.
 * Shapes are compared in world space: WorldVertices reads the solver's polygon through its body,
 * BoxCorners works out the same corners from the transform alone, and SamePoints matches the two
 * sets. ReadStoredField changes a field without the setter, so a test that needs its effect on a
 * fixture then calls RecreateFixtures or AfterLoad.
 */
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Fixture.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

using Collider2DTest = Physics2DTest;

// Builds a turn about z from half the angle, as quaternions need: 90 degrees gives a half angle of
// 0.785 and so z = w = 0.7071. The factor turns degrees into radians.
Quaternionf ZRotation(float degrees)
{
    const float half = 0.5f * degrees * 0.017453292f;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// The fixture's polygon in world space.
std::vector<Vector2f> WorldVertices(const s2Fixture& fixture)
{
    // Valid for polygon fixtures only, since the shape type is not looked at; the tests pass in
    // box fixtures and never the circles.
    const s2PolygonShape& polygon = *static_cast<const s2PolygonShape*>(fixture.GetShape());
    std::vector<Vector2f> points;
    for (int32_t i = 0; i < polygon.m_count; ++i)
    {
        // The vertices are kept in the body's frame. Taking them through the body's transform
        // makes shapes on the ground body and on a moving body comparable with the same expected
        // corners. The polygon's radius is not part of the result.
        const s2Vec2 p = s2Mul(fixture.GetBody()->GetTransform(), polygon.m_vertices[i]);
        points.push_back(Vector2f(p.x, p.y));
    }
    return points;
}

// Both sets hold the same points in any order.
testing::AssertionResult SamePoints(std::vector<Vector2f> actual, const std::vector<Vector2f>& expected,
                                    float tolerance = 1e-4f)
{
    // With equal counts, and each match used up below, success means that the points pair off one
    // to one.
    if (actual.size() != expected.size())
        return testing::AssertionFailure() << actual.size() << " points instead of " << expected.size();
    for (const Vector2f& want : expected)
    {
        bool found = false;
        for (size_t i = 0; i < actual.size() && !found; ++i)
            if (std::fabs(actual[i].x - want.x) <= tolerance && std::fabs(actual[i].y - want.y) <= tolerance)
            {
                // The list is a copy made for the call, so matched points can be removed. Without
                // this, two expected corners could both match one actual point and a collapsed
                // shape would pass. The loop ends right after the erase, so the shifted indices
                // are not used.
                actual.erase(actual.begin() + static_cast<std::ptrdiff_t>(i));
                found = true;
            }
        if (!found)
            return testing::AssertionFailure() << "no point near (" << want.x << ", " << want.y << ")";
    }
    return testing::AssertionSuccess();
}

// The unit box's corners about the offset through the transform.
std::vector<Vector2f> BoxCorners(Transform& transform, const Vector2f& offset, const Vector2f& size)
{
    std::vector<Vector2f> corners;
    const Matrix4x4f m = transform.GetLocalToWorldMatrix();
    for (const Vector2f& sign : {Vector2f(-1, -1), Vector2f(1, -1), Vector2f(1, 1), Vector2f(-1, 1)})
    {
        // For an offset of (0.5, 0) and a size of (1, 1), the signs (-1, -1) give the local point
        // (0, -0.5), which the matrix then scales, turns and moves. The collider's own shape
        // matrix is not used, so an error in it cannot hide itself here.
        const Vector3f p =
            m.MultiplyPoint3(Vector3f(offset.x + 0.5f * sign.x * size.x, offset.y + 0.5f * sign.y * size.y, 0.0f));
        corners.push_back(Vector2f(p.x, p.y));
    }
    return corners;
}

TEST_F(Collider2DTest, WithoutABodyTheFixturesGoOnTheGroundBodyAndFollowTheTransform)
{
    GameObject& wall = MakeObject("Wall", Vector3f(3.0f, 4.0f, 0.0f));
    Transform& transform = *wall.GetTransformPtr();
    // A turn together with an uneven scale makes the order of the two visible: scaling after
    // turning would skew the box and its corners would no longer match.
    transform.SetRotation(ZRotation(30.0f));
    transform.SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    BoxCollider2D& box = AddCollider<BoxCollider2D>(wall);
    box.SetOffset(Vector2f(0.5f, 0.0f));
    ASSERT_EQ(box.GetFixtures().size(), 1u);
    EXPECT_EQ(box.GetFixtureBody(), manager->GetGroundBody());
    EXPECT_EQ(box.GetAttachedRigidbody(true), nullptr);
    // The ground body adds no frame of its own, so the shape matrix has to be the whole
    // local-to-world matrix and the body scale stays at one.
    EXPECT_TRUE(MatricesApproximatelyEqual(box.GetShapeMatrix(), transform.GetLocalToWorldMatrix(), 1e-6f));
    EXPECT_EQ(box.GetBodyScale(), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(
        SamePoints(WorldVertices(*box.GetFixtures()[0]), BoxCorners(transform, box.GetOffset(), box.GetSize())));

    transform.SetPosition(Vector3f(-1.0f, 2.0f, 0.0f));
    // The fixture is fetched again after the move because the collider may have replaced it; a
    // pointer kept from before could be dangling.
    ASSERT_EQ(box.GetFixtures().size(), 1u);
    EXPECT_TRUE(
        SamePoints(WorldVertices(*box.GetFixtures()[0]), BoxCorners(transform, box.GetOffset(), box.GetSize())));
}

TEST_F(Collider2DTest, TheShapeMatrixCarriesTheColliderIntoItsBodysFrame)
{
    // Own body: its rotation and position are the body's, its scale stays in
    // the shape. A child: its offset and rotation fold into the matrix.
    const struct
    {
        const char* name;
        bool onChild;
    } cases[] = {{"collider on the body", false}, {"collider on a child of the body", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rigidbody2D& body = MakeBody("Body", Vector3f(1.0f, 1.0f, 0.0f));
        body.SetBodyType(kRigidbodyKinematic);
        Transform& bodyTransform = *body.GetTransformPtr();
        // The quarter turn separates the two frames. In world space the first matrix element would
        // be 2 * cos(90) = 0, while in the body's frame it must still be 2.
        bodyTransform.SetRotation(ZRotation(90.0f));
        GameObject* holder = &body.GetGameObject();
        if (c.onChild)
        {
            holder = &MakeObject("Child", Vector3f(0.0f, 0.0f, 0.0f), &bodyTransform);
            // This is the place in the body's frame. In the world the child ends up at (1, 3): the
            // body's (1, 1) plus (2, 0) turned by 90 degrees. A matrix holding (1, 3) would
            // therefore be in the wrong frame.
            holder->GetTransformPtr()->SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
            holder->GetTransformPtr()->SetLocalRotation(ZRotation(45.0f));
        }
        holder->GetTransformPtr()->SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
        BoxCollider2D& box = AddCollider<BoxCollider2D>(*holder);
        box.SetOffset(Vector2f(0.25f, 0.5f));
        ASSERT_EQ(box.GetFixtureBody(), body.GetBody());
        EXPECT_EQ(box.GetAttachedRigidbody(false), &body);
        EXPECT_TRUE(SamePoints(WorldVertices(*box.GetFixtures()[0]),
                               BoxCorners(*holder->GetTransformPtr(), box.GetOffset(), box.GetSize())));
        // Get takes the row first and then the column, so column 3 holds the translation and (0,
        // 0) is the x scale times the cosine of the turn.
        const Matrix4x4f& m = box.GetShapeMatrix();
        if (c.onChild)
        {
            // The child's place and turn relative to the body.
            EXPECT_NEAR(m.Get(0, 3), 2.0f, 1e-5f);
            EXPECT_NEAR(m.Get(1, 3), 0.0f, 1e-5f);
            // The child's own 45 degrees count, not the 135 it has in the world: 2 * 0.7071 =
            // 1.414.
            EXPECT_NEAR(m.Get(0, 0), 2.0f * std::cos(0.7853982f), 1e-5f);
        }
        else
        {
            EXPECT_NEAR(m.Get(0, 3), 0.0f, 1e-6f);
            EXPECT_NEAR(m.Get(0, 0), 2.0f, 1e-5f);
            EXPECT_NEAR(m.Get(1, 1), 1.0f, 1e-5f);
            EXPECT_NEAR(m.Get(0, 1), 0.0f, 1e-5f);
        }
        DestroyObjectChecked(&body.GetGameObject());
    }
}

TEST_F(Collider2DTest, ATransformChangeRebuildsOnlyWhenTheShapeInItsBodyChanges)
{
    // A rebuilt fixture loses the friction marked on the old one.
    const float kMark = 7.0f;
    // The values index the array of transforms below, so both must keep the same order.
    enum Moved
    {
        kBody,
        kChild,
        kLoose
    };
    const struct
    {
        const char* name;
        Moved moved;
        void (*change)(Transform&);
        // A moved or turned body carries its fixtures along, so nothing is rebuilt. Its scale is
        // baked into the shapes, so changing it rebuilds the own and the child collider. The
        // ground body cannot follow a loose collider, so that one is rebuilt even by a plain move.
        bool ownRebuilt;
        bool childRebuilt;
        bool looseRebuilt;
    } cases[] = {
        {"body moved", kBody, [](Transform& t) { t.SetPosition(Vector3f(3.0f, -2.0f, 0.0f)); }, false, false, false},
        {"body turned", kBody, [](Transform& t) { t.SetRotation(ZRotation(40.0f)); }, false, false, false},
        {"body scaled", kBody, [](Transform& t) { t.SetLocalScaleAndNotify(Vector3f(2.0f, 1.0f, 1.0f)); }, true, true,
         false},
        {"child moved", kChild, [](Transform& t) { t.SetLocalPositionAndNotify(Vector3f(0.5f, 0.0f, 0.0f)); }, false,
         true, false},
        {"child turned", kChild, [](Transform& t) { t.SetRotation(ZRotation(15.0f)); }, false, true, false},
        {"loose collider moved", kLoose, [](Transform& t) { t.SetPosition(Vector3f(0.0f, -1.0f, 0.0f)); }, false, false,
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rigidbody2D& body = MakeBody("Body", Vector3f(1.0f, 5.0f, 0.0f));
        body.SetBodyType(kRigidbodyKinematic);
        BoxCollider2D& own = AddCollider<BoxCollider2D>(body.GetGameObject());
        GameObject& child = MakeObject("Child", Vector3f(2.0f, 5.0f, 0.0f), body.GetTransformPtr());
        CircleCollider2D& onChild = AddCollider<CircleCollider2D>(child);
        GameObject& loose = MakeObject("Loose", Vector3f(-4.0f, 0.0f, 0.0f));
        BoxCollider2D& looseBox = AddCollider<BoxCollider2D>(loose);
        // The order own, child, loose is repeated in the array of expected results, which the loop
        // reads with the same index.
        Collider2D* colliders[] = {&own, &onChild, &looseBox};
        for (Collider2D* collider : colliders)
        {
            ASSERT_EQ(collider->GetFixtures().size(), 1u);
            // Written straight to the solver's fixture, so the collider does not know the value. A
            // rebuild takes the friction from the material again, which is how a lost mark gives
            // it away.
            collider->GetFixtures()[0]->m_friction = kMark;
        }
        Transform* moved[] = {body.GetTransformPtr(), child.GetTransformPtr(), loose.GetTransformPtr()};
        c.change(*moved[c.moved]);
        const bool rebuilt[] = {c.ownRebuilt, c.childRebuilt, c.looseRebuilt};
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_EQ(colliders[i]->GetFixtures().size(), 1u) << i;
            EXPECT_EQ(colliders[i]->GetFixtures()[0]->GetFriction() != kMark, rebuilt[i]) << i;
        }
        // Rebuilt or not, the shapes sit where the transforms are now.
        EXPECT_TRUE(SamePoints(WorldVertices(*own.GetFixtures()[0]),
                               BoxCorners(*body.GetTransformPtr(), own.GetOffset(), own.GetSize())));
        EXPECT_TRUE(SamePoints(WorldVertices(*looseBox.GetFixtures()[0]),
                               BoxCorners(*loose.GetTransformPtr(), looseBox.GetOffset(), looseBox.GetSize())));
        DestroyObjectChecked(&body.GetGameObject());
        DestroyObjectChecked(&loose);
    }
}

TEST_F(Collider2DTest, ARebuiltColliderWakesTheBodiesTouchingIt)
{
    // The trigger's contact wakes nothing when it ends; the rebuild itself must.
    const struct
    {
        const char* name;
        bool trigger;
        void (*change)(BoxCollider2D&);
        bool wakes;
    } cases[] = {
        {"floor offset within the tolerance", false, [](BoxCollider2D& b) { b.SetOffset(Vector2f(9e-6f, 0.0f)); },
         false},
        {"floor offset moved", false, [](BoxCollider2D& b) { b.SetOffset(Vector2f(0.0f, -0.05f)); }, true},
        {"floor size changed", false, [](BoxCollider2D& b) { b.SetSize(Vector2f(12.0f, 1.0f)); }, true},
        {"trigger zone resized", true, [](BoxCollider2D& b) { b.SetSize(Vector2f(5.0f, 5.0f)); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoxCollider2D& floor = MakeStaticBox("Floor", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(10.0f, 1.0f));
        BoxCollider2D& zone = MakeStaticBox("Zone", Vector3f(0.0f, 1.0f, 0.0f), Vector2f(4.0f, 4.0f));
        // The flag is stored without the setter, so the zone has to be rebuilt before the solver
        // treats it as a trigger. It covers y from -1 to 3 and so overlaps the body where it comes
        // to rest.
        ReadStoredField(zone, "m_IsTrigger", true, 2);
        zone.RecreateFixtures(nullptr);
        // The floor's top is at 0.5 and the body's lower edge at 0.7, so it drops a short way and
        // settles on the floor.
        Rigidbody2D& body = MakeBody("Body", Vector3f(0.0f, 1.2f, 0.0f));
        AddCollider<BoxCollider2D>(body.GetGameObject());
        int steps = 0;
        // The limit keeps a body that never settles from hanging the test; the assertion after the
        // loop then reports it.
        while (body.GetBody()->IsAwake() && steps++ < 1000)
            Step();
        ASSERT_FALSE(body.GetBody()->IsAwake());
        c.change(c.trigger ? zone : floor);
        // Checked without another step, so the wake must come from the change itself and not from
        // the solver finding a new or ended contact.
        EXPECT_EQ(body.GetBody()->IsAwake(), c.wakes);
        // All three go before the next row, or its body would rest among leftover floors and
        // zones.
        DestroyObjectChecked(&body.GetGameObject());
        DestroyObjectChecked(&zone.GetGameObject());
        DestroyObjectChecked(&floor.GetGameObject());
    }
}

TEST_F(Collider2DTest, AfterLoadBuildsFromTheDataJustRead)
{
    const float kNaNDensity = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        int32_t mode;
        bool enabled;
        bool active;
        // The load mode does not decide this: a fixture is expected whenever the collider is
        // enabled and its object active, and none otherwise.
        bool built;
    } cases[] = {
        {"made by code", 0, true, true, true},
        {"read from a file", 0x1, true, true, true},
        {"activated", 0x4, true, true, true},
        {"properties changed", 0x10, true, true, true},
        {"disabled, read from a file", 0x1, false, true, false},
        {"disabled, properties changed", 0x10, false, true, false},
        {"inactive", 0x1, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rigidbody2D& body = MakeBody("Body");
        // Density reaches the fixture only on a dynamic body with automatic mass; without this the
        // density check below would read 1 in every built row.
        body.SetUseAutoMass(true);
        BoxCollider2D& box = AddCollider<BoxCollider2D>(body.GetGameObject());
        ASSERT_EQ(box.GetFixtures().size(), 1u);
        box.SetEnabled(c.enabled);
        body.GetGameObject().SetActive(c.active);
        // Written after the box was built at its first size, so a fixture that is 3 wide proves
        // that AfterLoad built from the new data and did not keep the old shape.
        ReadStoredField(box, "m_Size", Vector2f(3.0f, 1.0f), 2);
        // The & binds tighter than the ?:, so this asks whether bit 0x1 is set. Those rows store
        // NaN, the others 2.
        ReadStoredField(box, "m_Density", c.mode & 0x1 ? kNaNDensity : 2.0f, 2);
        {
            // Catches the report about the NaN density. The inner block ends the capture before
            // the checks, so their output is not swallowed.
            LogCapture quiet;
            box.AfterLoad(c.mode);
        }
        ASSERT_EQ(box.GetFixtures().size(), c.built ? 1u : 0u);
        if (c.built)
        {
            EXPECT_TRUE(SamePoints(WorldVertices(*box.GetFixtures()[0]),
                                   BoxCorners(*box.GetTransformPtr(), box.GetOffset(), Vector2f(3.0f, 1.0f))));
            // A file's density that is not a number is repaired before the build.
            EXPECT_EQ(box.GetFixtures()[0]->GetDensity(), c.mode & 0x1 ? 1.0f : 2.0f);
        }
        DestroyObjectChecked(&body.GetGameObject());
    }
}

TEST_F(Collider2DTest, FrictionAndBouncinessFallBackFromColliderToBodyToSettingsToTheDefaults)
{
    std::vector<PhysicsMaterial2D*> materials;
    // Keeps each material in the list as well, so the end of the test can destroy them all; the
    // lambda holds the list by reference.
    auto makeMaterial = [&materials](float friction, float bounciness)
    {
        PhysicsMaterial2D* material = NewTestObject<PhysicsMaterial2D>();
        material->Reset();
        material->SetFriction(friction);
        material->SetBounciness(bounciness);
        materials.push_back(material);
        return material;
    };
    PhysicsMaterial2D* own = makeMaterial(0.1f, 0.2f);
    PhysicsMaterial2D* bodys = makeMaterial(0.3f, 0.4f);
    PhysicsMaterial2D* fallback = makeMaterial(0.5f, 0.6f);
    // Each row takes away the strongest source left, and the numbers differ throughout, so a wrong
    // source shows up in the value. With no material at all the result is friction 0.4 and
    // bounciness 0.
    const struct
    {
        PhysicsMaterial2D* collider;
        PhysicsMaterial2D* body;
        PhysicsMaterial2D* settings;
        float friction;
        float bounciness;
    } cases[] = {
        {own, bodys, fallback, 0.1f, 0.2f},
        {nullptr, bodys, fallback, 0.3f, 0.4f},
        {nullptr, nullptr, fallback, 0.5f, 0.6f},
        {nullptr, nullptr, nullptr, 0.4f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.friction);
        ReadStoredField(*settings, "m_DefaultMaterial", PPtr<PhysicsMaterial2D>(c.settings), 3);
        Rigidbody2D& body = MakeBody("Body");
        body.SetMaterial(PPtr<PhysicsMaterial2D>(c.body));
        CircleCollider2D& circle = AddCollider<CircleCollider2D>(body.GetGameObject());
        // An instance ID of 0 stands for no material, which lets the lookup move on to the body.
        circle.SetSharedMaterial(c.collider != nullptr ? c.collider->GetInstanceID() : 0);
        // Starts outside the expected values, so an output that is never written fails the check.
        float friction = -1.0f, bounciness = -1.0f;
        circle.GetFrictionAndBounciness(friction, bounciness);
        EXPECT_FLOAT_EQ(friction, c.friction);
        EXPECT_FLOAT_EQ(bounciness, c.bounciness);
        ASSERT_EQ(circle.GetFixtures().size(), 1u);
        // The getter and the fixture are checked separately: the right answer must also have
        // reached the solver.
        EXPECT_FLOAT_EQ(circle.GetFixtures()[0]->GetFriction(), c.friction);
        EXPECT_FLOAT_EQ(circle.GetFixtures()[0]->GetRestitution(), c.bounciness);
        DestroyObjectChecked(&body.GetGameObject());
    }
    // The settings outlive this test, so their reference is cleared before the materials are
    // destroyed, whichever row ran last.
    ReadStoredField(*settings, "m_DefaultMaterial", PPtr<PhysicsMaterial2D>(), 3);
    for (PhysicsMaterial2D* material : materials)
        DestroySingleObject(material);
}

TEST_F(Collider2DTest, DensityCountsOnlyOnADynamicBodyWithAutomaticMass)
{
    const struct
    {
        const char* name;
        bool withBody;
        int32_t bodyType;
        bool autoMass;
        // The stored density is 3 in every row. A result of 1 means it was passed over, because
        // the body is not dynamic, has a set mass, or is the ground body.
        float density;
    } cases[] = {
        {"dynamic, auto mass", true, kRigidbodyDynamic, true, 3.0f},
        {"dynamic, set mass", true, kRigidbodyDynamic, false, 1.0f},
        {"kinematic, auto mass", true, kRigidbodyKinematic, true, 1.0f},
        {"static, auto mass", true, kRigidbodyStatic, true, 1.0f},
        {"ground body", false, kRigidbodyStatic, false, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* gameObject = &MakeObject("Holder");
        if (c.withBody)
        {
            Rigidbody2D& body = MakeBody("Body");
            body.SetBodyType(c.bodyType);
            body.SetUseAutoMass(c.autoMass);
            gameObject = &body.GetGameObject();
        }
        BoxCollider2D& box = AddCollider<BoxCollider2D>(*gameObject);
        ReadStoredField(box, "m_Density", 3.0f, 2);
        // The field was changed after the fixture was built, so its density shows up only in a new
        // fixture.
        box.RecreateFixtures(nullptr);
        ASSERT_EQ(box.GetFixtures().size(), 1u);
        EXPECT_EQ(box.GetFixtures()[0]->GetDensity(), c.density);
        DestroyObjectChecked(gameObject);
    }
}

TEST_F(Collider2DTest, AnOffsetChangeWithinTheToleranceDoesNothing)
{
    BoxCollider2D& box = MakeStaticBox("Box", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    const std::vector<Vector2f> before = WorldVertices(*box.GetFixtures()[0]);
    // 9e-6 squared is below 9.9999994e-11; 1.1e-5 squared is above.
    box.SetOffset(Vector2f(9e-6f, 0.0f));
    EXPECT_EQ(box.GetOffset(), Vector2f(0.0f, 0.0f));
    // An exact comparison on purpose: an ignored change must not touch the shape, not even by a
    // rounding step.
    EXPECT_EQ(WorldVertices(*box.GetFixtures()[0]), before);
    box.SetOffset(Vector2f(1.1e-5f, 0.0f));
    EXPECT_EQ(box.GetOffset(), Vector2f(1.1e-5f, 0.0f));
    // The default tolerance of 1e-4 is wider than the 1.1e-5 move and would accept a shape that
    // had not moved at all, hence 1e-7.
    EXPECT_TRUE(SamePoints(WorldVertices(*box.GetFixtures()[0]),
                           BoxCorners(*box.GetTransformPtr(), box.GetOffset(), box.GetSize()), 1e-7f));
    EXPECT_NE(WorldVertices(*box.GetFixtures()[0]), before);
}

TEST_F(Collider2DTest, CheckConsistencyRepairsStoredValues)
{
    // Boxes and polygons may be used by a composite and keep the flag; on circles and edges the
    // repair clears it.
    const struct
    {
        const TypeRecord* type;
        bool keepsComposite;
    } kinds[] = {{&TypeRecords::BoxCollider2D, true},
                 {&TypeRecords::PolygonCollider2D, true},
                 {&TypeRecords::CircleCollider2D, false},
                 {&TypeRecords::EdgeCollider2D, false}};
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.type->className);
        Collider2D& collider = *static_cast<Collider2D*>(AddComponent(MakeObject("Holder"), kind.type));
        ReadStoredField(collider, "m_UsedByComposite", true, 2);
        // Only x is NaN, yet the repair drops the good y of 1 as well and gives (0, 0).
        ReadStoredField(collider, "m_Offset", Vector2f(kNaN, 1.0f), 2);
        // Makes sure the flag was really read. Otherwise the circle and edge rows would find it
        // false without any repair.
        ASSERT_TRUE(collider.GetUsedByComposite());
        collider.CheckConsistency();
        EXPECT_EQ(collider.GetUsedByComposite(), kind.keepsComposite);
        EXPECT_EQ(collider.GetOffset(), Vector2f(0.0f, 0.0f));
    }

    // Densities are held between 0 and 1e6, so -2 becomes 0 and 5e6 becomes 1e6. NaN has no
    // nearest limit and becomes the default 1.
    const struct
    {
        float stored;
        float repaired;
    } densities[] = {{kNaN, 1.0f}, {-2.0f, 0.0f}, {5e6f, 1e6f}, {2.5f, 2.5f}};
    for (const auto& c : densities)
    {
        SCOPED_TRACE(c.stored);
        BoxCollider2D& box = AddCollider<BoxCollider2D>(MakeObject("Holder"));
        ReadStoredField(box, "m_Density", c.stored, 2);
        // Earlier rows and the kinds above may have left reports, and the count below must cover
        // this row's repair alone.
        reports.clear();
        box.CheckConsistency();
        EXPECT_EQ(box.GetDensity(), c.repaired);
        // Only a value that is not a number at all is reported.
        EXPECT_EQ(reports.size(), std::isnan(c.stored) ? 1u : 0u);
        EXPECT_EQ(
            Reported("BoxCollider2D data held invalid values; they were replaced by valid ones.", box.GetInstanceID()),
            std::isnan(c.stored));
    }
}

// Each field's name and type, one line per node below the root, indented by
// depth and marked when the stream aligns after it.
std::vector<std::string> DescribeFields(Object& object, TypeTree& tree)
{
    // The object runs its usual transfer code, but the builder records each field as a tree node,
    // so the list follows the real transfer order.
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    object.VirtualTransfer(builder);
    std::vector<std::string> lines;
    // Node 0 is the root, the object itself, and is left out. Direct fields have level 1 and get
    // no indent; m_FileID under m_GameObject has level 2 and gets two spaces.
    for (size_t i = 1; i < tree.GetNodes().size(); ++i)
    {
        const TypeTreeCursor node(&tree, static_cast<int32_t>(i));
        std::string line = std::string(2 * (node.Node().m_Level - 1), ' ') + node.Name() + ": " + node.Type();
        if (node.Node().m_MetaFlag & kAlignBytesFlag)
            line += " (aligned)";
        lines.push_back(line);
    }
    return lines;
}

// The meta flags of the root's direct field of that name; 0 when missing.
uint32_t FieldFlags(const TypeTree& tree, const char* name)
{
    for (size_t i = 1; i < tree.GetNodes().size(); ++i)
    {
        const TypeTreeCursor node(&tree, static_cast<int32_t>(i));
        // Only level 1 counts, because nested fields reuse names: m_FileID occurs under more than
        // one pointer. The names are compared as strings, since comparing the pointers would not
        // compare the text.
        if (node.Node().m_Level == 1 && std::string(node.Name()) == name)
            return node.Node().m_MetaFlag;
    }
    return 0;
}

TEST_F(Collider2DTest, EveryColliderListensForItsMessagesAndComponentChangesLeaveItsFixtures)
{
    const MessageId* messages[] = {&kOnTransformChanged,        &kOnLayersChanged, &kOnDidAddComponent,
                                   &kOnDidRemoveComponent,      &kOnSetPolygon2D,  &kOnCompositeColliderAdded,
                                   &kOnCompositeColliderRemoved};
    for (const TypeRecord* type : {&TypeRecords::BoxCollider2D, &TypeRecords::CircleCollider2D,
                                   &TypeRecords::EdgeCollider2D, &TypeRecords::PolygonCollider2D})
    {
        SCOPED_TRACE(type->className);
        GameObject& holder = MakeObject("Holder");
        Collider2D& collider = *static_cast<Collider2D*>(AddComponent(holder, type));
        for (const MessageId* message : messages)
            EXPECT_TRUE(holder.WillHandleMessage(*message)) << message->name;

        // No effector class: a component coming or going is heard and changes
        // nothing.
        ASSERT_EQ(collider.GetFixtures().size(), 1u);
        // The address is kept to compare identity: a rebuild could leave the count at one and
        // still have replaced the fixture.
        const s2Fixture* fixture = collider.GetFixtures()[0];
        ASSERT_NE(AddComponent(holder, &TypeRecords::SpriteRenderer), nullptr);
        ASSERT_EQ(collider.GetFixtures().size(), 1u);
        EXPECT_EQ(collider.GetFixtures()[0], fixture);
    }
}

TEST_F(Collider2DTest, TheSerializedFormsListTheFieldsInOrder)
{
    // The fields of the shared base come first in every collider. Their order and the alignment
    // marks fix how the data is laid out, so a failure here means that stored data would be read
    // differently.
    const std::vector<std::string> common = {
        "m_GameObject: PPtr<GameObject>",
        "  m_FileID: int",
        "  m_PathID: SInt64",
        "m_Enabled: UInt8 (aligned)",
        "m_Density: float",
        "m_Material: PPtr<PhysicsMaterial2D>",
        "  m_FileID: int",
        "  m_PathID: SInt64",
        "m_IsTrigger: bool",
        "m_UsedByEffector: bool",
        "m_UsedByComposite: bool (aligned)",
        "m_Offset: Vector2f",
        "  x: float",
        "  y: float",
    };
    // Shared by the box and the polygon, the two that can tile; it sits between the common fields
    // and their own.
    const std::vector<std::string> tiling = {
        "m_SpriteTilingProperty: SpriteTilingProperty",
        "  border: Vector4f",
        "    x: float",
        "    y: float",
        "    z: float",
        "    w: float",
        "  pivot: Vector2f",
        "    x: float",
        "    y: float",
        "  oldSize: Vector2f",
        "    x: float",
        "    y: float",
        "  newSize: Vector2f",
        "    x: float",
        "    y: float",
        "  adaptiveTilingThreshold: float",
        "  drawMode: int",
        "  adaptiveTiling: bool (aligned)",
        "m_AutoTiling: bool (aligned)",
    };
    // Takes the first list by value and appends to that copy, so the common fields can be used
    // again in each row.
    auto join = [](std::vector<std::string> a, const std::vector<std::vector<std::string>>& rest)
    {
        for (const std::vector<std::string>& more : rest)
            a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    const struct
    {
        const TypeRecord* type;
        int32_t version;
        std::vector<std::string> fields;
    } cases[] = {
        {&TypeRecords::BoxCollider2D, 2,
         join(common, {tiling, {"m_Size: Vector2f", "  x: float", "  y: float", "m_EdgeRadius: float"}})},
        {&TypeRecords::CircleCollider2D, 2, join(common, {{"m_Radius: float"}})},
        {&TypeRecords::EdgeCollider2D, 1,
         join(common, {{"m_EdgeRadius: float", "m_Points: vector", "  Array: Array", "    size: int",
                        "    data: Vector2f", "      x: float", "      y: float"}})},
        {&TypeRecords::PolygonCollider2D, 1,
         join(common, {tiling,
                       {"m_Points: Polygon2D (aligned)", "  m_Paths: vector", "    Array: Array", "      size: int",
                        "      data: vector", "        Array: Array", "          size: int", "          data: Vector2f",
                        "            x: float", "            y: float"}})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type->className);
        Collider2D& collider = *static_cast<Collider2D*>(AddComponent(MakeObject("Holder"), c.type));
        // DescribeFields fills the tree, and the version and flag checks read it afterwards, so it
        // must be called first and with a new tree for each type.
        TypeTree tree;
        EXPECT_EQ(DescribeFields(collider, tree), c.fields);
        EXPECT_EQ(tree.Root().Node().m_Version, c.version);
        // Only the masked bits have to be set; others may be present. A missing field returns 0
        // and fails as well.
        EXPECT_EQ(FieldFlags(tree, "m_UsedByComposite") & 0x800000u, 0x800000u);
        EXPECT_EQ(FieldFlags(tree, "m_Offset") & 0x200000u, 0x200000u);
        if (c.type == &TypeRecords::BoxCollider2D || c.type == &TypeRecords::PolygonCollider2D)
        {
            EXPECT_EQ(FieldFlags(tree, "m_SpriteTilingProperty") & 0x800011u, 0x800011u);
            EXPECT_EQ(FieldFlags(tree, "m_AutoTiling") & 0x800000u, 0x800000u);
        }
    }
}

TEST_F(Collider2DTest, OlderDataIsConverted)
{
    // Version 1 kept the offset as "m_Center"; a non-finite one becomes (0, 0).
    const struct
    {
        // The last two rows both end at (0, 0) for different reasons: a NaN centre is replaced,
        // while version 2 data no longer looks for "m_Center" and leaves the offset alone.
        const TypeRecord* type;
        int32_t version;
        Vector2f center;
        Vector2f offset;
    } cases[] = {
        {&TypeRecords::BoxCollider2D, 1, Vector2f(1.5f, -2.0f), Vector2f(1.5f, -2.0f)},
        {&TypeRecords::CircleCollider2D, 1, Vector2f(0.25f, 3.0f), Vector2f(0.25f, 3.0f)},
        {&TypeRecords::BoxCollider2D, 1, Vector2f(kNaN, 1.0f), Vector2f(0.0f, 0.0f)},
        {&TypeRecords::BoxCollider2D, 2, Vector2f(1.5f, -2.0f), Vector2f(0.0f, 0.0f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.type->className) + " version " + std::to_string(c.version));
        Collider2D& collider = *static_cast<Collider2D*>(AddComponent(MakeObject("Holder"), c.type));
        // No CheckConsistency follows, so the NaN has to be dealt with while the old data is being
        // converted.
        ReadStoredField(collider, "m_Center", c.center, c.version);
        EXPECT_EQ(collider.GetOffset(), c.offset);
    }

    PolygonCollider2D& polygon = AddCollider<PolygonCollider2D>(MakeObject("Polygon"));
    Polygon2D stored(kMemTempAlloc);
    SetPaths(stored, {{{0.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 2.0f}}});
    // Version 1 is also the polygon's current version, so here the old name "m_Poly" is what leads
    // to the paths, not the version number.
    ReadStoredField(polygon, "m_Poly", stored, 1);
    ASSERT_EQ(polygon.GetPolygon().GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPolygon().GetPath(0)[1], Vector2f(2.0f, 0.0f));
}

TEST_F(Collider2DTest, ALayerChangeRefiltersAndMovingUnderABodyMovesTheFixtures)
{
    Rigidbody2D& body = MakeBody("Body", Vector3f(0.0f, 5.0f, 0.0f));
    GameObject& loose = MakeObject("Loose", Vector3f(2.0f, 0.0f, 0.0f));
    CircleCollider2D& circle = AddCollider<CircleCollider2D>(loose);
    ASSERT_EQ(circle.GetFixtureBody(), manager->GetGroundBody());
    // The collider has no body of its own, so a new parent means a new search for one, and the
    // fixtures leave the ground body. Detaching it below must bring them back.
    loose.GetTransformPtr()->SetParent(body.GetTransformPtr(), true);
    ASSERT_EQ(circle.GetFixtureBody(), body.GetBody());
    EXPECT_EQ(circle.GetAttachedRigidbody(false), &body);
    loose.GetTransformPtr()->SetParent(nullptr, true);
    EXPECT_EQ(circle.GetFixtureBody(), manager->GetGroundBody());

    body.Sleep();
    CircleCollider2D& own = AddCollider<CircleCollider2D>(body.GetGameObject());
    // Put to sleep once more after the collider was added, so the test starts from a sleeping body
    // whatever the adding did.
    body.Sleep();
    ASSERT_FALSE(body.GetBody()->IsAwake());
    body.GetGameObject().SetLayer(4);
    // New layers may change which contacts are allowed, so the sleeping body has to wake and look
    // at them again. The collider still has its one fixture afterwards.
    EXPECT_TRUE(body.GetBody()->IsAwake());
    EXPECT_EQ(own.GetFixtures().size(), 1u);
}
} // namespace
