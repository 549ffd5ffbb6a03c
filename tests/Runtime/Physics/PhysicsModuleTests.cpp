#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/Collision.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "tests/Platform/PhysicsKit/KitTestSupport.h"
#include "tests/Runtime/Physics/PhysicsModuleTestSupport.h"
#include "tests/Runtime/Physics/RigidbodyTestSupport.h"

#include <vector>

namespace
{
TEST(PhysicsModule, TheBuildsRegistrarListCarriesTheModule)
{
    const ModuleRegistrarList& list = GetModuleRegistrarList();
    bool found = false;
    for (size_t i = 0; i < list.count; ++i)
        found |= list.registrars[i] == &RegisterPhysicsModule;
    EXPECT_TRUE(found);
}

TEST_F(PhysicsModuleTest, ItsHooksRegisterTheModuleOnceAndNullAtShutdown)
{
    IPhysics* module = GetIPhysics();
    ASSERT_NE(nullptr, module);
    m_Callbacks.moduleInitializeHooks.Invoke();
    EXPECT_EQ(module, GetIPhysics()) << "a second start keeps the running module";
    IRaycast* raycast = GetIRaycast();
    ASSERT_NE(nullptr, raycast);
    m_Callbacks.moduleInitializeHooks.Invoke();
    EXPECT_EQ(module, GetIPhysics()) << "a second start keeps the running module";
    EXPECT_EQ(raycast, GetIRaycast());
    m_Callbacks.moduleCleanupHooks.Invoke();
    EXPECT_EQ(nullptr, GetIPhysics());
    EXPECT_EQ(nullptr, GetIRaycast());
    m_Callbacks.moduleInitializeHooks.Invoke();
    EXPECT_NE(nullptr, GetIPhysics());
    EXPECT_NE(nullptr, GetIRaycast());
}

TEST_F(PhysicsModuleTest, TheRaycastFindsTheNearestHitAndPicksItsBodysGameObject)
{
    // A lone box at x = 2, behind it a body whose box sits on a child at x = 4.
    BoxCollider& lone = MakeBox("Lone", Vector3f(2.0f, 0.0f, 0.0f));
    GameObject& body = MakeAt("Body", Vector3f(4.0f, 0.0f, 0.0f));
    Add<Rigidbody>(body);
    BoxCollider& part = Add<BoxCollider>(MakeAt("Part", Vector3f(4.0f, 0.0f, 0.0f), body.GetTransformPtr()));
    IRaycast& raycast = *GetIRaycast();

    RaycastHit hit;
    const Ray ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(raycast.Raycast(ray, 100.0f, -1, hit));
    EXPECT_EQ(&lone, hit.collider);
    EXPECT_EQ(&lone.GetGameObject(), raycast.GetRayHitGameObject(hit));

    const Ray behind(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(raycast.Raycast(behind, 100.0f, -1, hit));
    EXPECT_EQ(&part, hit.collider);
    EXPECT_EQ(&body, raycast.GetRayHitGameObject(hit));

    RaycastHit untouched;
    untouched.distance = -3.0f;
    EXPECT_FALSE(raycast.Raycast(behind, 0.25f, -1, untouched)) << "the distance bounds the ray";
    EXPECT_FALSE(raycast.Raycast(behind, 100.0f, 0, untouched)) << "no layer searched";
    EXPECT_EQ(-3.0f, untouched.distance);
    EXPECT_EQ(nullptr, raycast.GetRayHitGameObject(RaycastHit{}));
}

TEST_F(PhysicsModuleTest, BodyStateVelocityAndKinematicStateReachTheBody)
{
    IPhysics& physics = *GetIPhysics();
    Rigidbody& body = MakeBoxBody("Body", Vector3f(0.0f, 1.0f, 0.0f));
    const PhysicsBodyState state{Vector3f(1.0f, 2.0f, 3.0f), QuaternionFromAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.5f),
                                 Vector3f(4.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    physics.SetBodyState(body, state);
    PhysicsBodyState read{};
    physics.GetBodyState(body, read);
    EXPECT_TRUE(NearVector(read.position, state.position));
    EXPECT_TRUE(NearQuat(ToPxQuat(read.rotation), state.rotation));
    EXPECT_TRUE(NearVector(read.velocity, state.velocity));
    EXPECT_TRUE(NearVector(read.angularVelocity, state.angularVelocity));
    EXPECT_TRUE(NearVector(physics.GetBodyVelocity(body), state.velocity));
    EXPECT_FALSE(physics.GetBodyIsKinematic(body));
    body.SetIsKinematic(true);
    EXPECT_TRUE(physics.GetBodyIsKinematic(body));
    EXPECT_TRUE(NearVector(physics.GetGravity(), m_Manager->m_Gravity));
}

TEST_F(PhysicsModuleTest, ARefusedStateIsReportedAndChangesNothing)
{
    Rigidbody& body = MakeBoxBody("Body", Vector3f(0.0f, 1.0f, 0.0f));
    PhysicsBodyState state{Vector3f(std::nanf(""), 0.0f, 0.0f), Quaternionf::identity, Vector3f::zero, Vector3f::zero};
    LoggedEntries log;
    GetIPhysics()->SetBodyState(body, state);
    EXPECT_EQ(1u, log.Count("position"));
    EXPECT_TRUE(NearVector(FromPxVec(body.GetActor()->getGlobalPose().p), Vector3f(0.0f, 1.0f, 0.0f)));
}

TEST_F(PhysicsModuleTest, CookedMeshesAreReleasedThroughTheModule)
{
    using namespace physicskit;
    PxPhysics& physics = *GetPhysicsObject();
    const std::vector<PxVec3> points{PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxVec3(0, 1, 0), PxVec3(0, 0, 1)};
    const PxU32 indices[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    PxTriangleMeshDesc triangles;
    triangles.points = {4, sizeof(PxVec3), points.data()};
    triangles.triangles = {4, 3 * sizeof(PxU32), indices};
    kittest::MemoryStream triangleBytes;
    ASSERT_TRUE(GetPhysicsCooking()->cookTriangleMesh(triangles, triangleBytes));
    PxConvexMeshDesc hull;
    hull.points = {4, sizeof(PxVec3), points.data()};
    hull.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    kittest::MemoryStream hullBytes;
    ASSERT_TRUE(GetPhysicsCooking()->cookConvexMesh(hull, hullBytes));

    const PxU32 triangleMeshes = physics.getNbTriangleMeshes();
    const PxU32 convexMeshes = physics.getNbConvexMeshes();
    PxTriangleMesh* mesh = physics.createTriangleMesh(triangleBytes);
    PxConvexMesh* convex = physics.createConvexMesh(hullBytes);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(convex, nullptr);
    GetIPhysics()->ReleaseTriangleMesh(mesh);
    GetIPhysics()->ReleaseConvexMesh(convex);
    EXPECT_EQ(physics.getNbTriangleMeshes(), triangleMeshes);
    EXPECT_EQ(physics.getNbConvexMeshes(), convexMeshes);
    GetIPhysics()->ReleaseTriangleMesh(nullptr);
    GetIPhysics()->ReleaseConvexMesh(nullptr);
}

TEST_F(PhysicsModuleTest, WithoutTheManagedCollisionClassNoScriptValueIsMade)
{
    Collision collision;
    EXPECT_EQ(nullptr, GetIPhysics()->CreateScriptCollision(collision));
}
} // namespace
