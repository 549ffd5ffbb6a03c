/*
 * Checks PhysicsQuery, which casts rays and finds closest points for the physics manager: nearest,
 * any and all hits, the filters on them, triangle numbers and the order of results.
 * PhysicsQueryTest takes the query from its manager and uses boxes and spheres, while
 * MeshQueryTest gets it through GetPhysicsQueryPtr() and adds cooked meshes. Most tests run a
 * table of cases that share colliders and change settings between casts. RaycastAllHits returns a
 * reference to a list the query owns and fills again on the next call, so results are read or
 * copied before another such cast.
 */
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "tests/Runtime/Physics/ColliderTestSupport.h"
#include "tests/Runtime/Physics/MeshColliderTestSupport.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{
const Vector3f kOrigin(0.0f, 0.0f, 0.0f);
const Vector3f kRight(1.0f, 0.0f, 0.0f);

// Works on the query that belongs to the fixture's manager, so settings changed on m_Manager apply
// to the casts made here.
class PhysicsQueryTest : public ColliderTest
{
protected:
    PhysicsQuery& Query() { return m_Manager->GetPhysicsQuery(); }
    // A unit box at x.
    BoxCollider& BoxAt(float x, const char* name = "Box")
    {
        BoxCollider& box = MakeWith<BoxCollider>(name);
        box.GetGameObject().GetTransformPtr()->SetPosition(Vector3f(x, 0.0f, 0.0f));
        return box;
    }
    // Turns a miss into null, so that a hit and a miss can both be checked by comparing one
    // pointer.
    const Collider* Closest(const Ray& ray, float distance, int32_t mask, int32_t interaction)
    {
        RaycastHit hit;
        return Query().RaycastClosest(ray.m_Origin, ray.m_Direction, mask, interaction, hit, distance) ? hit.collider
                                                                                                       : nullptr;
    }
};

TEST_F(PhysicsQueryTest, RaysFindTheNearestShapeAnyShapeAndEveryShape)
{
    // The boxes sit in a row along +X with faces at 1.5, 3.5 and 5.5 towards the origin.
    BoxCollider& near = BoxAt(2.0f);
    BoxCollider& middle = BoxAt(4.0f);
    BoxCollider& far = BoxAt(6.0f);
    const Ray ray(kOrigin, kRight);

    RaycastHit hit;
    ASSERT_TRUE(Query().RaycastClosest(ray.m_Origin, ray.m_Direction, -1, kQueryTriggerUseGlobal, hit, 100.0f));
    EXPECT_EQ(hit.collider, &near);
    // The box at x = 2 has a half width of 0.5, so its near face is at 1.5. The normal points back
    // against the ray.
    EXPECT_NEAR(hit.distance, 1.5f, 1e-4f);
    EXPECT_NEAR(hit.point.x, 1.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    // A box has no triangles to number, so the face is -1.
    EXPECT_EQ(hit.faceID, -1);
    // An infinite distance is accepted as an unbounded ray, while a NaN distance is refused
    // further down.
    EXPECT_TRUE(Query().RaycastAny(ray.m_Origin, ray.m_Direction, -1, kQueryTriggerUseGlobal, 100.0f));
    EXPECT_TRUE(Query().RaycastAny(ray.m_Origin, ray.m_Direction, -1, kQueryTriggerUseGlobal,
                                   std::numeric_limits<float>::infinity()));

    // The colliders are copied out, because the reference leads to the query's own list and the
    // next all-hits cast writes over it.
    const dynamic_array<RaycastHit>& all =
        Query().RaycastAllHits(ray.m_Origin, ray.m_Direction, -1, kQueryTriggerUseGlobal, 100.0f);
    std::vector<const Collider*> colliders;
    for (const RaycastHit& each : all)
        colliders.push_back(each.collider);
    std::sort(colliders.begin(), colliders.end());
    std::vector<const Collider*> expected{&near, &middle, &far};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(colliders, expected);
    // A ray of length 3 reaches the face at 1.5 but stops before the one at 3.5.
    EXPECT_EQ(Query().RaycastAllHits(ray.m_Origin, ray.m_Direction, -1, kQueryTriggerUseGlobal, 3.0f).size(), 1u)
        << "the distance bounds the ray";

    // A ray that starts inside a box does not report it.
    EXPECT_EQ(Closest(Ray(Vector3f(2.0f, 0.0f, 0.0f), kRight), 100.0f, -1, kQueryTriggerUseGlobal), &middle);
    // Pointing along -X leaves every box behind the origin, so all three kinds of query have to
    // come back empty.
    const Ray away(kOrigin, -kRight);
    EXPECT_FALSE(Query().RaycastClosest(away.m_Origin, away.m_Direction, -1, kQueryTriggerUseGlobal, hit, 100.0f));
    EXPECT_FALSE(Query().RaycastAny(away.m_Origin, away.m_Direction, -1, kQueryTriggerUseGlobal, 100.0f));
    EXPECT_TRUE(Query().RaycastAllHits(away.m_Origin, away.m_Direction, -1, kQueryTriggerUseGlobal, 100.0f).empty());
    // Rays the kit cannot take give nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN in the origin and a NaN distance are tried apart, each with the other argument valid,
    // so both checks are needed to pass.
    EXPECT_FALSE(Query().RaycastAny(Vector3f(nan, 0.0f, 0.0f), kRight, -1, kQueryTriggerUseGlobal, 100.0f));
    EXPECT_FALSE(Query().RaycastAny(ray.m_Origin, ray.m_Direction, -1, kQueryTriggerUseGlobal, nan));
}

// Each case changes only the front box. The back box always qualifies unless the mask is 0, so a
// hit on it proves that the ray went on through the filtered one.
TEST_F(PhysicsQueryTest, LayersTriggersAndBodiesWithoutCollisionsFilterTheHits)
{
    BoxCollider& front = BoxAt(2.0f, "Front");
    BoxCollider& back = BoxAt(5.0f, "Back");
    const Ray ray(kOrigin, kRight);
    struct Case
    {
        // The interaction chooses between the manager's queriesHitTriggers setting and a fixed
        // answer, so the setting counts only with kQueryTriggerUseGlobal.
        const char* name;
        uint32_t frontLayer;
        bool frontTrigger;
        bool queriesHitTriggers;
        bool frontOnBodyWithoutCollisions;
        int32_t mask;
        int32_t interaction;
        const Collider* expected;
    };
    // Mask -5 has every bit set except bit 2, so it leaves out layer 2 and still finds the back
    // box.
    const Case cases[] = {
        {"plain", 0, false, true, false, -1, kQueryTriggerUseGlobal, &front},
        {"layer 2 under mask -5", 2, false, true, false, -5, kQueryTriggerUseGlobal, &back},
        {"layer 2 under mask -1", 2, false, true, false, -1, kQueryTriggerUseGlobal, &front},
        {"mask 0", 0, false, true, false, 0, kQueryTriggerUseGlobal, nullptr},
        {"trigger, setting on", 0, true, true, false, -1, kQueryTriggerUseGlobal, &front},
        {"trigger, setting off", 0, true, false, false, -1, kQueryTriggerUseGlobal, &back},
        {"trigger ignored", 0, true, true, false, -1, kQueryTriggerIgnore, &back},
        {"trigger hit", 0, true, false, false, -1, kQueryTriggerCollide, &front},
        {"body without collisions", 0, false, true, true, -1, kQueryTriggerUseGlobal, &back},
    };
    // The body stays on the front box once it is added and nothing takes it off again. The case
    // that needs it therefore has to remain the last in the table.
    Rigidbody* body = nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All per-case state is set anew in every round, so no case inherits a layer, trigger flag
        // or setting from the one before.
        front.GetGameObject().SetLayer(c.frontLayer);
        front.SetIsTrigger(c.frontTrigger);
        m_Manager->m_QueriesHitTriggers = c.queriesHitTriggers;
        if (c.frontOnBodyWithoutCollisions && body == nullptr)
        {
            body = &Add<Rigidbody>(front.GetGameObject());
            // Kinematic keeps the body where it is, so only the switched-off collisions can change
            // the result.
            body->SetIsKinematic(true);
            body->SetDetectCollisions(false);
        }
        EXPECT_EQ(Closest(ray, 100.0f, c.mask, c.interaction), c.expected);
        // The any-hit query has to agree with the closest one on whether there is something to
        // hit.
        EXPECT_EQ(Query().RaycastAny(ray.m_Origin, ray.m_Direction, c.mask, c.interaction, 100.0f),
                  c.expected != nullptr);
        const dynamic_array<RaycastHit>& all =
            Query().RaycastAllHits(ray.m_Origin, ray.m_Direction, c.mask, c.interaction, 100.0f);
        // The front box may appear among all hits only when it is also the expected closest hit,
        // so the three queries must filter alike.
        const bool frontSeen =
            std::any_of(all.begin(), all.end(), [&](const RaycastHit& hit) { return hit.collider == &front; });
        EXPECT_EQ(frontSeen, c.expected == &front);
    }
}

// The filter on its own: a query made on behalf of a collider passes its
// shape's filter data, and one may leave out an actor of its own.
TEST_F(PhysicsQueryTest, TheFilterDropsTheIgnoredActorAndIgnoredPairs)
{
    using namespace physicskit;
    BoxCollider& asking = BoxAt(0.0f, "Asking");
    BoxCollider& ignored = BoxAt(2.0f, "Ignored");
    BoxCollider& other = BoxAt(4.0f, "Other");
    // Marks the pair as ignored before the filter is asked. The third box is left alone for
    // comparison.
    asking.IgnoreCollisionWith(ignored, true);
    // The data is copied once and used both while the pair is ignored and after it is restored.
    // The filter therefore has to look up the pair's current state and cannot rely on this copy to
    // hold it.
    const PxFilterData askingData = asking.GetShape()->getQueryFilterData();
    // preFilter takes the flags by reference, so it needs a variable and not a temporary.
    PxHitFlags flags = PxHitFlag::eDEFAULT;
    auto pre = [&](CastFilter& filter, const PxFilterData& queryData, BoxCollider& target)
    { return filter.preFilter(queryData, target.GetShape(), target.GetShape()->getActor(), flags); };

    // The first argument is the type the filter gives to shapes it accepts, here a blocking hit.
    CastFilter blocking(PxQueryHitType::eBLOCK, -1, true);
    EXPECT_EQ(PxQueryHitType::eNONE, pre(blocking, askingData, ignored)) << "the pair is ignored";
    EXPECT_EQ(PxQueryHitType::eBLOCK, pre(blocking, askingData, other));
    EXPECT_EQ(PxQueryHitType::eBLOCK, pre(blocking, PxFilterData(), ignored)) << "zero data name no collider";
    asking.IgnoreCollisionWith(ignored, false);
    EXPECT_EQ(PxQueryHitType::eBLOCK, pre(blocking, askingData, ignored)) << "the pair is back";

    // The last argument names an actor to leave out. This filter reports touches, which shows that
    // the accepted type is the one it was made with.
    CastFilter withoutOther(PxQueryHitType::eTOUCH, -1, true, other.GetShape()->getActor());
    EXPECT_EQ(PxQueryHitType::eNONE, pre(withoutOther, PxFilterData(), other)) << "the ignored actor";
    EXPECT_EQ(PxQueryHitType::eTOUCH, pre(withoutOther, PxFilterData(), ignored));
}

TEST_F(PhysicsQueryTest, ClosestPointOfAPlacedColliderOrThePointItself)
{
    // The sphere and the box keep their default size, which gives a radius of 0.5 and edges of 1.
    SphereCollider& sphere = MakeWith<SphereCollider>("Sphere");
    BoxCollider& box = MakeWith<BoxCollider>("Box");
    box.SetCenter(Vector3f(0.0f, 2.0f, 0.0f));
    MeshCollider& mesh = MakeWith<MeshCollider>("Mesh");
    const Quaternionf identity = Quaternionf::identity;
    struct Case
    {
        const char* name;
        const Collider* collider;
        Vector3f position;
        Vector3f point;
        Vector3f expected;
    };
    // The position passed in counts, not the object's own Transform: a sphere placed at x = 10
    // answers the origin with 9.5, though its object was never moved. A point inside comes back as
    // it is. The box centred at y = 2 has its top at 2.5.
    const Case cases[] = {
        {"outside the sphere", &sphere, kOrigin, Vector3f(3.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.0f, 0.0f)},
        {"inside the sphere", &sphere, kOrigin, Vector3f(0.1f, 0.1f, 0.0f), Vector3f(0.1f, 0.1f, 0.0f)},
        {"sphere placed elsewhere", &sphere, Vector3f(10.0f, 0.0f, 0.0f), kOrigin, Vector3f(9.5f, 0.0f, 0.0f)},
        {"box about its centre", &box, kOrigin, Vector3f(0.0f, 5.0f, 0.0f), Vector3f(0.0f, 2.5f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Vector3f closest = Query().ClosestPointOnCollider(*c.collider, c.position, identity, c.point);
        EXPECT_NEAR(closest.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(closest.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(closest.z, c.expected.z, 1e-4f);
    }

    LoggedEntries log;
    const Vector3f point(3.0f, 0.0f, 0.0f);
    // This collider was neither made convex nor given a mesh, so the query returns the point
    // itself and logs one message.
    EXPECT_EQ(Query().ClosestPointOnCollider(mesh, kOrigin, identity, point), point);
    EXPECT_EQ(log.Count("Physics.ClosestPoint can only be used with a BoxCollider, SphereCollider, CapsuleCollider "
                        "and a convex MeshCollider."),
              1u);
    // A disabled collider has no shape. The same point gave (0.5, 0, 0) while the sphere was
    // enabled, so getting it back unchanged shows the difference.
    sphere.SetEnabled(false);
    EXPECT_EQ(Query().ClosestPointOnCollider(sphere, kOrigin, identity, point), point) << "no shape";
}

TEST_F(PhysicsQueryTest, TheOverrideStandsInForTheManagersQuery)
{
    EXPECT_EQ(GetPhysicsQueryPtr(), &Query());
    // The override is kept as a bare pointer to this local, so it has to be cleared before the
    // test ends.
    PhysicsQuery standIn;
    SetPhysicsQueryOverride(&standIn);
    EXPECT_EQ(GetPhysicsQueryPtr(), &standIn);
    SetPhysicsQueryOverride(nullptr);
    EXPECT_EQ(GetPhysicsQueryPtr(), &Query());
    // With neither an override nor a manager there is no query, so users of GetPhysicsQueryPtr()
    // have to allow for null.
    SetGameManager(kManagerPhysicsManager, nullptr);
    EXPECT_EQ(GetPhysicsQueryPtr(), nullptr);
}
// The kit's own order for a ray through everything: what the all-hits query
// must keep.
std::vector<const Collider*> KitOrderAlong(const Vector3f& origin, const Vector3f& direction)
{
    using namespace physicskit;
    // Every shape is reported as a touch. A single blocking hit would end the ray there and drop
    // what lies behind it.
    struct TouchEverything : PxQueryFilterCallback
    {
        PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape*, const PxRigidActor*, PxHitFlags&) override
        {
            return PxQueryHitType::eTOUCH;
        }
        PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override
        {
            return PxQueryHitType::eTOUCH;
        }
    } filter;
    // Room for 16 touches is ample for the three boxes of the test that calls this.
    PxRaycastHit touches[16];
    PxRaycastBuffer buffer(touches, 16);
    // Casts on the kit's scene directly, past PhysicsQuery. The prefilter flag is needed, as
    // without it the kit would not call preFilter and would treat the shapes as blocking.
    GetPhysicsScene()->raycast(
        PxVec3(origin.x, origin.y, origin.z), PxVec3(direction.x, direction.y, direction.z), 100.0f, buffer,
        PxHitFlag::eDEFAULT,
        PxQueryFilterData(PxQueryFlags(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER)),
        &filter);
    std::vector<const Collider*> order;
    // The shape's userData leads back to its Collider, so both orders can be compared as lists of
    // colliders.
    for (PxU32 i = 0; i < buffer.getNbTouches(); ++i)
        order.push_back(static_cast<const Collider*>(buffer.getTouch(i).shape->userData));
    return order;
}

// Boxes made far to near, so that an order by distance differs from the
// order they were made in.
TEST_F(PhysicsQueryTest, AllHitsComeInTheKitsOrderInTheBlocksOwnList)
{
    BoxAt(6.0f, "Far");
    BoxAt(2.0f, "Near");
    BoxAt(4.0f, "Middle");
    const std::vector<const Collider*> kitOrder = KitOrderAlong(kOrigin, kRight);
    // Makes sure the reference order has all three boxes, since two empty lists would compare as
    // equal.
    ASSERT_EQ(kitOrder.size(), 3u);

    // These are filled in the first round and tell the later rounds which list, storage and
    // capacity to expect.
    const dynamic_array<RaycastHit>* first = nullptr;
    const RaycastHit* storage = nullptr;
    size_t capacity = 0;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        const dynamic_array<RaycastHit>& hits =
            Query().RaycastAllHits(kOrigin, kRight, -1, kQueryTriggerUseGlobal, 100.0f);
        std::vector<const Collider*> order;
        for (const RaycastHit& hit : hits)
            order.push_back(hit.collider);
        // Neither side is sorted here, because the order itself is under test.
        EXPECT_EQ(order, kitOrder);
        if (round == 0)
        {
            first = &hits;
            storage = hits.data();
            capacity = hits.capacity();
            continue;
        }
        // The same list over the same storage: nothing is allocated per call.
        EXPECT_EQ(&hits, first);
        EXPECT_EQ(hits.data(), storage);
        EXPECT_EQ(hits.capacity(), capacity);
    }
    // Three hits need far less room than 128, so the capacity has to come from space set aside in
    // advance.
    EXPECT_GE(capacity, 128u);
}

// Takes the query through the global accessor, the way other code reaches it, and adds colliders
// built from meshes.
class MeshQueryTest : public MeshPhysicsTest
{
protected:
    PhysicsQuery& Query() { return *GetPhysicsQueryPtr(); }
    MeshCollider& MakeMeshCollider(Mesh& mesh, bool convex, const Vector3f& position, const char* name = "Mesh")
    {
        MeshCollider& collider = Add<MeshCollider>(MakeAt(name, position));
        collider.SetConvex(convex);
        collider.SetSharedMesh(mesh.GetInstanceID());
        return collider;
    }
};

// A floor of two triangles facing up, seen from below: only with the back
// faces setting. Its first source triangle is degenerate, so the kit keeps
// two of three and the hit names its source triangle through the remap.
TEST_F(MeshQueryTest, BackFacesAnswerOnlyWithTheSettingAndTrianglesAreNamedAsInTheSource)
{
    // The fifth vertex (0, 0, -5) lies on the edge between the first two, so triangle 0, 4, 1 has
    // no area. The other two split the square along the diagonal x = z.
    Mesh& plane =
        MakeMesh("Floor", {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}, {0, 0, -5}}, {0, 4, 1, 0, 2, 1, 0, 3, 2});
    MeshCollider& floor = MakeMeshCollider(plane, false, Vector3f::zero, "Floor");
    // Without a shape every ray would miss, and the case that expects a miss would pass for the
    // wrong reason.
    ASSERT_NE(floor.GetShape(), nullptr);
    PhysicsManager& manager = *GetPhysicsManagerPtr();
    const Vector3f up(0.0f, 1.0f, 0.0f);
    const Vector3f down(0.0f, -1.0f, 0.0f);
    struct Case
    {
        const char* name;
        Vector3f origin;
        Vector3f direction;
        bool backfaces;
        // The expected source triangle, or -2 for a miss. The value -2 is this table's own mark,
        // as -1 is already what a hit without a triangle reports.
        int32_t face;
    };
    // At (2, -1) x is greater than z, which is source triangle 1. At (-2, 1) it is less, which is
    // triangle 2. Numbers without the remap would not count the degenerate triangle 0.
    const Case cases[] = {
        {"from above, second source triangle", {2.0f, 3.0f, -1.0f}, down, false, 1},
        {"from above, third source triangle", {-2.0f, 3.0f, 1.0f}, down, false, 2},
        {"from below without back faces", {2.0f, -3.0f, -1.0f}, up, false, -2},
        {"from below with back faces", {-2.0f, -3.0f, 1.0f}, up, true, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The setting is read from the manager at the time of the cast, so it is set before each
        // case.
        manager.m_QueriesHitBackfaces = c.backfaces;
        RaycastHit hit;
        const bool hits = c.face != -2;
        EXPECT_EQ(Query().RaycastClosest(c.origin, c.direction, -1, kQueryTriggerUseGlobal, hit, 10.0f), hits);
        // The all-hits query has to follow the back face setting in the same way as the closest
        // one.
        EXPECT_EQ(Query().RaycastAllHits(c.origin, c.direction, -1, kQueryTriggerUseGlobal, 10.0f).size(),
                  hits ? 1u : 0u);
        if (!hits)
            continue;
        EXPECT_EQ(hit.collider, &floor);
        EXPECT_EQ(hit.faceID, c.face);
        EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
    }
    // Turns the setting off again, as the last case leaves it on.
    manager.m_QueriesHitBackfaces = false;
}

TEST_F(MeshQueryTest, ClosestPointOnEachKindOfCollider)
{
    CapsuleCollider& alongX = Add<CapsuleCollider>(MakeObject("Along X"));
    alongX.SetRadius(0.5f);
    // The height includes both round caps: a height of 3 puts the ends at 1.5 from the centre, and
    // the radius puts the sides at 0.5.
    alongX.SetHeight(3.0f);
    alongX.SetDirection(0);
    CapsuleCollider& alongY = Add<CapsuleCollider>(MakeObject("Along Y"));
    alongY.SetRadius(0.5f);
    alongY.SetHeight(3.0f);
    alongY.SetDirection(1);
    Mesh& cube = MakeCube();
    MeshCollider& hull = MakeMeshCollider(cube, true, Vector3f::zero, "Hull");
    // A collider without a shape gets its query point back unchanged, which would let the case
    // inside the hull pass without a hull.
    ASSERT_NE(hull.GetShape(), nullptr);
    const Quaternionf identity = Quaternionf::identity;
    // A quarter turn about Z takes the capsule's X axis to Y.
    const Quaternionf quarterZ(0.0f, 0.0f, 0.70710678f, 0.70710678f);
    const Vector3f at(10.0f, 0.0f, 0.0f);
    struct Case
    {
        const char* name;
        const Collider* collider;
        Vector3f position;
        Quaternionf rotation;
        Vector3f point;
        Vector3f expected;
    };
    // The colliders stay where they were made and each case passes its own pose. The turned
    // capsule reaches up to y = 1.5 like the one made along Y, so the rotation is applied on top
    // of the direction. The hull placed at x = 10 spans 9.5 to 10.5 with its top at 0.5.
    const Case cases[] = {
        {"capsule along X, off its end", &alongX, kOrigin, identity, {5.0f, 0.0f, 0.0f}, {1.5f, 0.0f, 0.0f}},
        {"capsule along X, off its side", &alongX, kOrigin, identity, {0.0f, 5.0f, 0.0f}, {0.0f, 0.5f, 0.0f}},
        {"capsule along Y, off its end", &alongY, kOrigin, identity, {0.0f, 5.0f, 0.0f}, {0.0f, 1.5f, 0.0f}},
        {"capsule along X, turned to Y", &alongX, kOrigin, quarterZ, {0.0f, 5.0f, 0.0f}, {0.0f, 1.5f, 0.0f}},
        {"capsule placed elsewhere", &alongX, at, identity, {15.0f, 0.0f, 0.0f}, {11.5f, 0.0f, 0.0f}},
        {"inside the capsule", &alongX, kOrigin, identity, {1.2f, 0.1f, 0.0f}, {1.2f, 0.1f, 0.0f}},
        {"convex mesh, above", &hull, at, identity, {10.0f, 3.0f, 0.0f}, {10.0f, 0.5f, 0.0f}},
        {"convex mesh, off a corner", &hull, at, identity, {12.0f, 2.0f, 0.0f}, {10.5f, 0.5f, 0.0f}},
        {"inside the convex mesh", &hull, at, identity, {10.1f, 0.1f, -0.2f}, {10.1f, 0.1f, -0.2f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Vector3f closest = Query().ClosestPointOnCollider(*c.collider, c.position, c.rotation, c.point);
        // The tolerance is 1e-3 here, wider than the 1e-4 used for the sphere and box cases.
        EXPECT_NEAR(closest.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(closest.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(closest.z, c.expected.z, 1e-3f);
    }
}
} // namespace
