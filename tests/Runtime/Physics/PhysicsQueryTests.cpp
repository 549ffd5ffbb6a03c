#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "tests/Runtime/Physics/ColliderTestSupport.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{
const Vector3f kOrigin(0.0f, 0.0f, 0.0f);
const Vector3f kRight(1.0f, 0.0f, 0.0f);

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
    const Collider* Closest(const Ray& ray, float distance, int32_t mask, int32_t interaction)
    {
        RaycastHit hit;
        return Query().Raycast(ray, distance, mask, interaction, hit) ? hit.collider : nullptr;
    }
};

TEST_F(PhysicsQueryTest, RaysFindTheNearestShapeAnyShapeAndEveryShape)
{
    BoxCollider& near = BoxAt(2.0f);
    BoxCollider& middle = BoxAt(4.0f);
    BoxCollider& far = BoxAt(6.0f);
    const Ray ray(kOrigin, kRight);

    RaycastHit hit;
    ASSERT_TRUE(Query().Raycast(ray, 100.0f, -1, kQueryTriggerUseGlobal, hit));
    EXPECT_EQ(hit.collider, &near);
    EXPECT_NEAR(hit.distance, 1.5f, 1e-4f);
    EXPECT_NEAR(hit.point.x, 1.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    EXPECT_EQ(hit.faceID, -1);
    EXPECT_TRUE(Query().RaycastTest(ray, 100.0f, -1, kQueryTriggerUseGlobal));
    EXPECT_TRUE(Query().RaycastTest(ray, std::numeric_limits<float>::infinity(), -1, kQueryTriggerUseGlobal));

    const dynamic_array<RaycastHit>& all = Query().RaycastAll(ray, 100.0f, -1, kQueryTriggerUseGlobal);
    std::vector<const Collider*> colliders;
    for (const RaycastHit& each : all)
        colliders.push_back(each.collider);
    std::sort(colliders.begin(), colliders.end());
    std::vector<const Collider*> expected{&near, &middle, &far};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(colliders, expected);
    EXPECT_EQ(Query().RaycastAll(ray, 3.0f, -1, kQueryTriggerUseGlobal).size(), 1u) << "the distance bounds the ray";

    // A ray that starts inside a box does not report it.
    EXPECT_EQ(Closest(Ray(Vector3f(2.0f, 0.0f, 0.0f), kRight), 100.0f, -1, kQueryTriggerUseGlobal), &middle);
    const Ray away(kOrigin, -kRight);
    EXPECT_FALSE(Query().Raycast(away, 100.0f, -1, kQueryTriggerUseGlobal, hit));
    EXPECT_FALSE(Query().RaycastTest(away, 100.0f, -1, kQueryTriggerUseGlobal));
    EXPECT_TRUE(Query().RaycastAll(away, 100.0f, -1, kQueryTriggerUseGlobal).empty());
    // Rays the kit cannot take give nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(Query().RaycastTest(Ray(Vector3f(nan, 0.0f, 0.0f), kRight), 100.0f, -1, kQueryTriggerUseGlobal));
    EXPECT_FALSE(Query().RaycastTest(ray, nan, -1, kQueryTriggerUseGlobal));
}

TEST_F(PhysicsQueryTest, LayersTriggersAndBodiesWithoutCollisionsFilterTheHits)
{
    BoxCollider& front = BoxAt(2.0f, "Front");
    BoxCollider& back = BoxAt(5.0f, "Back");
    const Ray ray(kOrigin, kRight);
    struct Case
    {
        const char* name;
        uint32_t frontLayer;
        bool frontTrigger;
        bool queriesHitTriggers;
        bool frontOnBodyWithoutCollisions;
        int32_t mask;
        int32_t interaction;
        const Collider* expected;
    };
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
    Rigidbody* body = nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        front.GetGameObject().SetLayer(c.frontLayer);
        front.SetIsTrigger(c.frontTrigger);
        m_Manager->m_QueriesHitTriggers = c.queriesHitTriggers;
        if (c.frontOnBodyWithoutCollisions && body == nullptr)
        {
            body = &Add<Rigidbody>(front.GetGameObject());
            body->SetIsKinematic(true);
            body->SetDetectCollisions(false);
        }
        EXPECT_EQ(Closest(ray, 100.0f, c.mask, c.interaction), c.expected);
        EXPECT_EQ(Query().RaycastTest(ray, 100.0f, c.mask, c.interaction), c.expected != nullptr);
        const dynamic_array<RaycastHit>& all = Query().RaycastAll(ray, 100.0f, c.mask, c.interaction);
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
    asking.IgnoreCollisionWith(ignored, true);
    const PxFilterData askingData = asking.GetShape()->getQueryFilterData();
    PxHitFlags flags = PxHitFlag::eDEFAULT;
    auto pre = [&](CastFilter& filter, const PxFilterData& queryData, BoxCollider& target)
    { return filter.preFilter(queryData, target.GetShape(), target.GetShape()->getActor(), flags); };

    CastFilter blocking(PxQueryHitType::eBLOCK, -1, true);
    EXPECT_EQ(PxQueryHitType::eNONE, pre(blocking, askingData, ignored)) << "the pair is ignored";
    EXPECT_EQ(PxQueryHitType::eBLOCK, pre(blocking, askingData, other));
    EXPECT_EQ(PxQueryHitType::eBLOCK, pre(blocking, PxFilterData(), ignored)) << "zero data name no collider";
    asking.IgnoreCollisionWith(ignored, false);
    EXPECT_EQ(PxQueryHitType::eBLOCK, pre(blocking, askingData, ignored)) << "the pair is back";

    CastFilter withoutOther(PxQueryHitType::eTOUCH, -1, true, other.GetShape()->getActor());
    EXPECT_EQ(PxQueryHitType::eNONE, pre(withoutOther, PxFilterData(), other)) << "the ignored actor";
    EXPECT_EQ(PxQueryHitType::eTOUCH, pre(withoutOther, PxFilterData(), ignored));
}

TEST_F(PhysicsQueryTest, ClosestPointOfAPlacedColliderOrThePointItself)
{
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
    const Case cases[] = {
        {"outside the sphere", &sphere, kOrigin, Vector3f(3.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.0f, 0.0f)},
        {"inside the sphere", &sphere, kOrigin, Vector3f(0.1f, 0.1f, 0.0f), Vector3f(0.1f, 0.1f, 0.0f)},
        {"sphere placed elsewhere", &sphere, Vector3f(10.0f, 0.0f, 0.0f), kOrigin, Vector3f(9.5f, 0.0f, 0.0f)},
        {"box about its centre", &box, kOrigin, Vector3f(0.0f, 5.0f, 0.0f), Vector3f(0.0f, 2.5f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Vector3f closest = Query().ClosestPoint(*c.collider, c.position, identity, c.point);
        EXPECT_NEAR(closest.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(closest.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(closest.z, c.expected.z, 1e-4f);
    }

    LoggedEntries log;
    const Vector3f point(3.0f, 0.0f, 0.0f);
    EXPECT_EQ(Query().ClosestPoint(mesh, kOrigin, identity, point), point);
    EXPECT_EQ(log.Count("Physics.ClosestPoint can only be used with a BoxCollider, SphereCollider, CapsuleCollider "
                        "and a convex MeshCollider."),
              1u);
    sphere.SetEnabled(false);
    EXPECT_EQ(Query().ClosestPoint(sphere, kOrigin, identity, point), point) << "no shape";
}

TEST_F(PhysicsQueryTest, TheOverrideStandsInForTheManagersQuery)
{
    EXPECT_EQ(GetPhysicsQueryPtr(), &Query());
    PhysicsQuery standIn;
    SetPhysicsQueryOverride(&standIn);
    EXPECT_EQ(GetPhysicsQueryPtr(), &standIn);
    SetPhysicsQueryOverride(nullptr);
    EXPECT_EQ(GetPhysicsQueryPtr(), &Query());
    SetGameManager(kManagerPhysicsManager, nullptr);
    EXPECT_EQ(GetPhysicsQueryPtr(), nullptr);
}
} // namespace
