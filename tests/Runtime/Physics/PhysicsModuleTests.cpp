/*
 * Drives the physics module through the IPhysics and IRaycast interfaces and compares the answers
 * with colliders, bodies and kit object counts made in the same test. PhysicsModuleTest runs the
 * module's initialize hook before the test body and its cleanup hook after it, so both interface
 * pointers hold only within one test and are fetched there. Cases that need a Mesh run on
 * MeshPhysicsTest instead. Overlap results come back through a plain function pointer and a
 * userData pointer, which RecordOverlap turns into an OverlapRecord owned by the test. Lists whose
 * order is not under test are sorted on both sides before they are compared.
 */
#include "Platform/PhysicsKit/PxHeightField.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Collision.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "tests/Platform/PhysicsKit/KitTestSupport.h"
#include "tests/Runtime/Physics/MeshColliderTestSupport.h"
#include "tests/Runtime/Physics/PhysicsModuleTestSupport.h"
#include "tests/Runtime/Physics/RigidbodyTestSupport.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Needs no fixture, because it only reads the registrar list and starts nothing.
TEST(PhysicsModule, TheBuildsRegistrarListCarriesTheModule)
{
    const ModuleRegistrarList& list = GetModuleRegistrarList();
    bool found = false;
    // Registrars are compared by function address, so the position of the module in the list does
    // not matter. The flag gathers over the whole list, and an empty list leaves it false.
    for (size_t i = 0; i < list.count; ++i)
        found |= list.registrars[i] == &RegisterPhysicsModule;
    EXPECT_TRUE(found);
}

// The fixture has already run the initialize hook once, so each further Invoke here is a repeated
// start until the cleanup hook has run.
TEST_F(PhysicsModuleTest, ItsHooksRegisterTheModuleOnceAndNullAtShutdown)
{
    IPhysics* module = GetIPhysics();
    ASSERT_NE(nullptr, module);
    m_Callbacks.moduleInitializeHooks.Invoke();
    EXPECT_EQ(module, GetIPhysics()) << "a second start keeps the running module";
    // The raycast pointer is taken after the first repeated start, and the next start then has to
    // leave both interfaces unchanged.
    IRaycast* raycast = GetIRaycast();
    ASSERT_NE(nullptr, raycast);
    m_Callbacks.moduleInitializeHooks.Invoke();
    EXPECT_EQ(module, GetIPhysics()) << "a second start keeps the running module";
    EXPECT_EQ(raycast, GetIRaycast());
    // Cleanup must clear both pointers, since code that asks for an interface after shutdown can
    // only tell from null that the module is gone.
    m_Callbacks.moduleCleanupHooks.Invoke();
    EXPECT_EQ(nullptr, GetIPhysics());
    EXPECT_EQ(nullptr, GetIRaycast());
    // A start after a cleanup has to work too. Only non-null is asked for, because the new objects
    // need not have the old addresses. It also leaves a running module for the cleanup hook that
    // TearDown invokes.
    m_Callbacks.moduleInitializeHooks.Invoke();
    EXPECT_NE(nullptr, GetIPhysics());
    EXPECT_NE(nullptr, GetIRaycast());
}

TEST_F(PhysicsModuleTest, TheRaycastFindsTheNearestHitAndPicksItsBodysGameObject)
{
    // A lone box at x = 2, behind it a body whose box sits on a child at x = 4.
    BoxCollider& lone = MakeBox("Lone", Vector3f(2.0f, 0.0f, 0.0f));
    // The body and its collider sit on different objects, so a hit on the child can show which of
    // the two GetHitGameObject picks.
    GameObject& body = MakeAt("Body", Vector3f(4.0f, 0.0f, 0.0f));
    Add<Rigidbody>(body);
    BoxCollider& part = Add<BoxCollider>(MakeAt("Part", Vector3f(4.0f, 0.0f, 0.0f), body.GetTransformPtr()));
    IRaycast& raycast = *GetIRaycast();

    // The ray runs along +X through both boxes. Mask -1 has every layer bit set, and the last
    // argument is the greatest distance.
    RaycastHit hit;
    const Ray ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(raycast.Raycast(ray, -1, 0, hit, 100.0f));
    EXPECT_EQ(&lone, hit.collider);
    // The lone box has no Rigidbody, so the object reported is the collider's own.
    EXPECT_EQ(&lone.GetGameObject(), raycast.GetHitGameObject(hit));

    // Starting at x = 3 puts the lone box behind the origin, which leaves the child's box as the
    // nearest hit.
    const Ray behind(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(raycast.Raycast(behind, -1, 0, hit, 100.0f));
    EXPECT_EQ(&part, hit.collider);
    // The collider reported is the child's, but the GameObject is the one that carries the
    // Rigidbody, here the parent.
    EXPECT_EQ(&body, raycast.GetHitGameObject(hit));

    // The distance is set to a value no cast would give, so that a write to the hit by a failed
    // cast would show. Both casts below miss, the first because 0.25 ends short of the box ahead
    // and the second because mask 0 has no layer bit set.
    RaycastHit untouched;
    untouched.distance = -3.0f;
    EXPECT_FALSE(raycast.Raycast(behind, -1, 0, untouched, 0.25f)) << "the distance bounds the ray";
    EXPECT_FALSE(raycast.Raycast(behind, 0, 0, untouched, 100.0f)) << "no layer searched";
    EXPECT_EQ(-3.0f, untouched.distance);
    // A hit without a collider has no object to name, so the answer is null and not a failure.
    EXPECT_EQ(nullptr, raycast.GetHitGameObject(RaycastHit{}));
}

// Flare visibility jobs cast through the interface from several workers at
// once: every cast gets its hit, none is refused as nested in another.
TEST_F(PhysicsModuleTest, RaycastsFromSeveralThreadsAtOnceEachFindTheirHit)
{
    BoxCollider& box = MakeBox("Wall", Vector3f(2.0f, 0.0f, 0.0f));
    IRaycast& raycast = *GetIRaycast();
    // Four workers with 200 casts each give 800 casts, enough for them to overlap in time.
    constexpr int kThreads = 4;
    constexpr int kCasts = 200;
    // The counters are atomic because all workers raise them. A cast that returned false and a
    // cast that found another collider are counted apart, so a failure tells which of the two
    // happened.
    std::atomic<int> missed{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // The workers capture the locals by reference, which holds only because every thread is joined
    // before the test returns.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&]
            {
                const Ray ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
                for (int i = 0; i < kCasts; ++i)
                {
                    // The hit is local to one cast, so the workers share nothing but the
                    // interface, the expected box and the counters.
                    RaycastHit hit;
                    if (!raycast.Raycast(ray, -1, 0, hit, 100.0f))
                        ++missed;
                    else if (hit.collider != &box)
                        ++wrong;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    // The counters are read after the joins, when no worker can still change them.
    EXPECT_EQ(0, missed.load());
    EXPECT_EQ(0, wrong.load());
}

// No simulation step runs between the write and the reads, so gravity and damping have no chance
// to alter the values.
TEST_F(PhysicsModuleTest, BodyStateVelocityAndKinematicStateReachTheBody)
{
    IPhysics& physics = *GetIPhysics();
    Rigidbody& body = MakeBoxBody("Body", Vector3f(0.0f, 1.0f, 0.0f));
    // All four parts differ from a body at rest, so a part that was dropped on the way in or out
    // would show up in the comparison.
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
    // The body is still dynamic while its velocities are checked. It turns kinematic only
    // afterwards, so that change cannot affect the earlier reads.
    EXPECT_FALSE(physics.GetBodyIsKinematic(body));
    body.SetIsKinematic(true);
    EXPECT_TRUE(physics.GetBodyIsKinematic(body));
    EXPECT_TRUE(NearVector(physics.GetGravity(), m_Manager->m_Gravity));
}

TEST_F(PhysicsModuleTest, ARefusedStateIsReportedAndChangesNothing)
{
    Rigidbody& body = MakeBoxBody("Body", Vector3f(0.0f, 1.0f, 0.0f));
    // Only the x of the position is NaN and the remaining parts are valid, so the refusal can come
    // from the position alone.
    PhysicsBodyState state{Vector3f(std::nanf(""), 0.0f, 0.0f), Quaternionf::identity, Vector3f::zero, Vector3f::zero};
    LoggedEntries log;
    GetIPhysics()->SetBodyState(body, state);
    // Exactly one message that mentions the position is expected, not one for each part of the
    // state.
    EXPECT_EQ(1u, log.Count("position"));
    // The pose is read from the kit actor itself, so this shows that the NaN never got past the
    // module. The body is still where MakeBoxBody put it.
    EXPECT_TRUE(NearVector(FromPxVec(body.GetActor()->getGlobalPose().p), Vector3f(0.0f, 1.0f, 0.0f)));
}

TEST_F(PhysicsModuleTest, CookedMeshesAreReleasedThroughTheModule)
{
    using namespace physicskit;
    PxPhysics& physics = *GetPhysicsObject();
    // Four corners of a tetrahedron, the smallest solid with volume, serve both the triangle mesh
    // and the hull.
    const std::vector<PxVec3> points{PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxVec3(0, 1, 0), PxVec3(0, 0, 1)};
    const PxU32 indices[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    PxTriangleMeshDesc triangles;
    // Each descriptor field takes a count, a stride in bytes and a pointer. A triangle is three
    // 32-bit indices, so its stride is 12 bytes. The arrays are only pointed to and must stay
    // alive until cooking is done.
    triangles.points = {4, sizeof(PxVec3), points.data()};
    triangles.triangles = {4, 3 * sizeof(PxU32), indices};
    kittest::MemoryStream triangleBytes;
    ASSERT_TRUE(GetPhysicsCooking()->cookTriangleMesh(triangles, triangleBytes));
    PxConvexMeshDesc hull;
    hull.points = {4, sizeof(PxVec3), points.data()};
    // The hull gets points and no faces, so the flag asks the cooker to work the faces out.
    hull.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    kittest::MemoryStream hullBytes;
    ASSERT_TRUE(GetPhysicsCooking()->cookConvexMesh(hull, hullBytes));

    // Counts are taken before creation and compared after release, so meshes that already exist in
    // the kit do not disturb the test.
    const PxU32 triangleMeshes = physics.getNbTriangleMeshes();
    const PxU32 convexMeshes = physics.getNbConvexMeshes();
    PxTriangleMesh* mesh = physics.createTriangleMesh(triangleBytes);
    PxConvexMesh* convex = physics.createConvexMesh(hullBytes);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(convex, nullptr);
    GetIPhysics()->ReleaseKitObject(mesh);
    GetIPhysics()->ReleaseKitObject(convex);
    EXPECT_EQ(physics.getNbTriangleMeshes(), triangleMeshes);
    EXPECT_EQ(physics.getNbConvexMeshes(), convexMeshes);
    // The casts choose the overload, as a bare nullptr would fit several. Each overload has to
    // accept null and do nothing.
    GetIPhysics()->ReleaseKitObject(static_cast<PxTriangleMesh*>(nullptr));
    GetIPhysics()->ReleaseKitObject(static_cast<PxConvexMesh*>(nullptr));
}

TEST_F(PhysicsModuleTest, HeightFieldsAreMadeAndReleasedThroughTheModule)
{
    using namespace physicskit;
    IPhysics& module = *GetIPhysics();
    // Two rows by two columns need four samples. Zeroed ones make a flat field, which is enough to
    // create and release one.
    PxHeightFieldSample samples[4] = {};
    PxHeightFieldDesc desc;
    desc.nbRows = 2;
    desc.nbColumns = 2;
    desc.samples.data = samples;
    // The stride is the size of one sample, as they lie next to each other in the array.
    desc.samples.stride = sizeof(PxHeightFieldSample);
    // The count has to rise by one on creation and fall back on release, which shows that the
    // module really frees the field and does not just forget it.
    const PxU32 before = GetPhysicsObject()->getNbHeightFields();
    PxHeightField* field = module.CreateHeightField(desc);
    ASSERT_NE(nullptr, field);
    EXPECT_EQ(before + 1, GetPhysicsObject()->getNbHeightFields());
    module.ReleaseKitObject(field);
    EXPECT_EQ(before, GetPhysicsObject()->getNbHeightFields());
    module.ReleaseKitObject(static_cast<PxHeightField*>(nullptr));
}

TEST_F(MeshPhysicsTest, CookedBytesOfEitherKindBecomeKitMeshesAndMissingBytesAreRefused)
{
    using namespace physicskit;
    IPhysics& module = *GetIPhysics();
    Mesh& cube = MakeCube();
    // Both kinds take the same path: bake to bytes, build a kit mesh from them, release it.
    for (const bool convex : {true, false})
    {
        SCOPED_TRACE(convex ? "convex" : "triangles");
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(module.BakeCollisionMeshData(cube, convex, false, false, bytes));
        // Both counts are watched for either kind, so a mesh built as the wrong kind shows up.
        // With convex true the hull count rises by 1 and the triangle count by 0.
        const PxU32 convexBefore = Kit().getNbConvexMeshes();
        const PxU32 trianglesBefore = Kit().getNbTriangleMeshes();
        // The result is an untyped pointer, and the convex flag is the only thing that tells its
        // type. The cast before the release has to follow the same flag, or the wrong overload
        // would get the object.
        void* made = module.CreateMeshFromCookedBytes(convex, bytes.data(), bytes.size());
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(convexBefore + (convex ? 1 : 0), Kit().getNbConvexMeshes());
        EXPECT_EQ(trianglesBefore + (convex ? 0 : 1), Kit().getNbTriangleMeshes());
        if (convex)
            module.ReleaseKitObject(static_cast<PxConvexMesh*>(made));
        else
            module.ReleaseKitObject(static_cast<PxTriangleMesh*>(made));
        EXPECT_EQ(convexBefore, Kit().getNbConvexMeshes());
        EXPECT_EQ(trianglesBefore, Kit().getNbTriangleMeshes());

        // Without bytes the zeroed block is read, refused and freed.
        LogCapture quiet;
        // A size without bytes and a size of zero are both refused with null, and the counts below
        // show that no kit mesh stays behind.
        EXPECT_EQ(nullptr, module.CreateMeshFromCookedBytes(convex, nullptr, 256));
        EXPECT_EQ(nullptr, module.CreateMeshFromCookedBytes(convex, nullptr, 0));
        EXPECT_EQ(convexBefore, Kit().getNbConvexMeshes());
        EXPECT_EQ(trianglesBefore, Kit().getNbTriangleMeshes());
    }
}

// Blocks come from the physics label; freeing them any other way is a
// mismatch the sanitizer reports.
TEST_F(PhysicsModuleTest, FreeBlockReturnsAPhysicsBlockToItsAllocator)
{
    // The label must match the one FreeBlock releases with. The later null call has to do nothing.
    void* block = CORVA_MALLOC_ALIGNED(kMemPhysics, 96, 16);
    ASSERT_NE(nullptr, block);
    GetIPhysics()->FreeBlock(block);
    GetIPhysics()->FreeBlock(nullptr);
}

// One record is reused for the whole test, so each call has to overwrite what the shape before it
// left there.
TEST_F(MeshPhysicsTest, ColliderShapesAreReportedInWorldSpace)
{
    IPhysics& module = *GetIPhysics();
    const Vector3f position(1.0f, 2.0f, 3.0f);
    const Quaternionf turn = QuaternionFromAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.5f);
    const Vector3f scale(2.0f, 1.0f, 3.0f);
    // Gives an object a position, a turn and an uneven scale, so that mixing up axes or leaving
    // out one of the three changes the result.
    auto place = [&](const char* name)
    {
        GameObject& gameObject = MakeAt(name, position);
        gameObject.GetTransformPtr()->SetRotation(turn);
        gameObject.GetTransformPtr()->SetLocalScale(scale);
        return &gameObject;
    };
    const Vector3f center(0.0f, 1.0f, 0.0f);

    BoxCollider& box = Add<BoxCollider>(*place("Box"));
    box.SetSize(Vector3f(1.0f, 2.0f, 1.0f));
    box.SetCenter(center);
    PhysicsColliderShape shape;
    ASSERT_TRUE(module.GetColliderShape(&box, shape));
    EXPECT_EQ(&box, shape.collider);
    EXPECT_EQ(PhysicsColliderShape::kBox, shape.kind);
    // The centre (0, 1, 0) is scaled by 1 in Y and lies on the turn's axis, so it stays as it is
    // and the box ends up at (1, 3, 3).
    EXPECT_TRUE(NearVector(shape.position, position + RotateVectorByQuat(turn, Vector3f(0.0f, 1.0f, 0.0f))));
    EXPECT_TRUE(NearQuat(ToPxQuat(shape.rotation), turn));
    // The size is the full extent times the scale for each axis: (1, 2, 1) by (2, 1, 3) gives (2,
    // 2, 3).
    EXPECT_TRUE(NearVector(shape.size, Vector3f(2.0f, 2.0f, 3.0f)));
    EXPECT_EQ(nullptr, shape.mesh);

    SphereCollider& sphere = Add<SphereCollider>(*place("Sphere"));
    // A negative radius counts by its absolute value. With the largest scale of 3 the diameter is
    // 2 * 0.5 * 3 = 3, the same on all axes.
    sphere.SetRadius(-0.5f);
    ASSERT_TRUE(module.GetColliderShape(&sphere, shape));
    EXPECT_EQ(PhysicsColliderShape::kSphere, shape.kind);
    EXPECT_TRUE(NearVector(shape.position, position)) << "the sphere's centre is at its Transform";
    EXPECT_TRUE(NearVector(shape.size, Vector3f(3.0f, 3.0f, 3.0f))) << "twice |radius| times the largest scale";

    // Capsules stand along the record's Y axis, whatever their direction.
    struct CapsuleCase
    {
        int32_t direction;
        Vector3f localAxis;
    };
    // The directions 0, 1 and 2 stand for X, Y and Z. These objects have no scale set, so the
    // sizes can be read off the collider's values.
    for (const CapsuleCase& c : {CapsuleCase{0, Vector3f(1.0f, 0.0f, 0.0f)}, CapsuleCase{1, Vector3f(0.0f, 1.0f, 0.0f)},
                                 CapsuleCase{2, Vector3f(0.0f, 0.0f, 1.0f)}})
    {
        SCOPED_TRACE(c.direction);
        GameObject& gameObject = MakeAt("Capsule", position);
        gameObject.GetTransformPtr()->SetRotation(turn);
        CapsuleCollider& capsule = Add<CapsuleCollider>(gameObject);
        capsule.SetRadius(0.5f);
        capsule.SetHeight(4.0f);
        capsule.SetDirection(c.direction);
        capsule.SetCenter(center);
        ASSERT_TRUE(module.GetColliderShape(&capsule, shape));
        EXPECT_EQ(PhysicsColliderShape::kCapsule, shape.kind);
        EXPECT_TRUE(NearVector(shape.position, position + RotateVectorByQuat(turn, center)));
        // The record holds the diameter across and the full height along Y: 2 * 0.5 = 1 and 4.
        EXPECT_TRUE(NearVector(shape.size, Vector3f(1.0f, 4.0f, 1.0f)));
        // Only the long axis is compared, since a capsule looks the same however it is spun about
        // that axis.
        EXPECT_TRUE(NearVector(RotateVectorByQuat(shape.rotation, Vector3f(0.0f, 1.0f, 0.0f)),
                               RotateVectorByQuat(turn, c.localAxis)));
        // A capsule along Y needs no extra turn, so here the whole rotation has to equal the
        // object's own.
        if (c.direction == 1)
        {
            EXPECT_TRUE(NearQuat(ToPxQuat(shape.rotation), turn));
        }
    }

    GameObject& meshObject = MakeAt("Mesh", position);
    meshObject.GetTransformPtr()->SetLocalScale(scale);
    MeshCollider& meshCollider = Add<MeshCollider>(meshObject);
    // A mesh collider without a mesh has no shape to report, so the call returns false.
    EXPECT_FALSE(module.GetColliderShape(&meshCollider, shape)) << "no mesh";
    Mesh& cube = MakeCube();
    meshCollider.SetSharedMesh(cube.GetInstanceID());
    EXPECT_EQ(cube.GetInstanceID(), module.GetMeshColliderMeshID(meshCollider));
    ASSERT_TRUE(module.GetColliderShape(&meshCollider, shape));
    EXPECT_EQ(PhysicsColliderShape::kMesh, shape.kind);
    EXPECT_EQ(&cube, shape.mesh);
    EXPECT_TRUE(NearVector(shape.position, position));
    // For a mesh the size field carries the scale to draw the mesh with, not the extent of its
    // bounds.
    EXPECT_TRUE(NearVector(shape.size, scale));

    Rigidbody& body = Add<Rigidbody>(MakeObject("Body"));
    // The call takes any component, so one of another type and null both have to return false.
    EXPECT_FALSE(module.GetColliderShape(&body, shape)) << "not a collider";
    EXPECT_FALSE(module.GetColliderShape(nullptr, shape));
}

TEST_F(PhysicsModuleTest, CollidersInChildrenHonourTheInactiveAndDisabledSwitches)
{
    GameObject& root = MakeObject("Root");
    BoxCollider& box = Add<BoxCollider>(root);
    // One child has its collider switched off while its object stays active. The other has an
    // enabled collider on an inactive object. Each switch therefore adds exactly one collider of
    // its own.
    SphereCollider& disabled = Add<SphereCollider>(MakeObject("Disabled", root.GetTransformPtr()));
    disabled.SetEnabled(false);
    GameObject& inactive = MakeObject("Inactive", root.GetTransformPtr());
    CapsuleCollider& hidden = Add<CapsuleCollider>(inactive);
    inactive.Deactivate();

    struct Case
    {
        bool includeInactive;
        bool includeDisabled;
        std::vector<Corva::Component*> expected;
    };
    const Case cases[] = {
        {false, false, {&box}},
        {false, true, {&box, &disabled}},
        {true, false, {&box, &hidden}},
        {true, true, {&box, &disabled, &hidden}},
    };
    dynamic_array<Corva::Component*> found(kMemTempAlloc);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "inactive " << c.includeInactive << ", disabled " << c.includeDisabled);
        // The list already holds entries before the call, this one and the results of the case
        // before. The exact comparison below shows that the call replaces the contents and does
        // not append.
        found.push_back(&box);
        GetIPhysics()->GetCollidersInChildren(root, c.includeInactive, c.includeDisabled, found);
        std::vector<Corva::Component*> sorted(found.begin(), found.end());
        std::vector<Corva::Component*> expected = c.expected;
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, sorted);
    }
}

TEST_F(PhysicsModuleTest, CapsuleHeightAndMaterialReachTheCollider)
{
    CapsuleCollider& capsule = Add<CapsuleCollider>(MakeObject("Capsule"));
    GetIPhysics()->SetCapsuleHeight(capsule, 3.5f);
    EXPECT_EQ(3.5f, capsule.GetHeight());
    // The ID is compared with the collider's own answer, so the test does not depend on which
    // material is set.
    EXPECT_EQ(capsule.GetMaterialID(), GetIPhysics()->GetColliderMaterialID(capsule));
}

// Carries data both ways through the callback's userData: queryInside tells the callback what to
// do, and the other fields bring back what it saw.
struct OverlapRecord
{
    std::vector<Corva::Component*> reached;
    bool queryInside = false;
    int refusedInside = 0;
};

// A plain function, because the interface takes a function pointer and a void pointer. The
// userData must point to a live OverlapRecord during the whole call.
void RecordOverlap(Corva::Component& collider, void* userData)
{
    OverlapRecord& record = *static_cast<OverlapRecord*>(userData);
    record.reached.push_back(&collider);
    if (record.queryInside)
    {
        RaycastHit hit;
        const Ray ray(Vector3f(-10.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
        // The ray would hit the box at the origin if it were let through, so a false result here
        // means the query was refused.
        record.refusedInside += GetIRaycast()->Raycast(ray, -1, 0, hit, 100.0f) ? 0 : 1;
    }
}

TEST_F(PhysicsModuleTest, TheBoxOverlapReachesEveryOverlappingColliderWhateverMaskAndTriggersSay)
{
    BoxCollider& plain = MakeBox("Plain", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider& ignored = MakeBox("IgnoreRaycast", Vector3f(1.0f, 0.0f, 0.0f));
    ignored.GetGameObject().SetLayer(2);
    BoxCollider& trigger = MakeBox("Trigger", Vector3f(0.0f, 1.0f, 0.0f));
    trigger.SetIsTrigger(true);
    MakeBox("Far", Vector3f(20.0f, 0.0f, 0.0f));
    IPhysics& module = *GetIPhysics();
    // Half extents of 1.5 reach the boxes at 0 and 1 but not the one at x = 20.
    const Vector3f half(1.5f, 1.5f, 1.5f);

    // Mask 0 would leave nothing if it were applied, yet the box on layer 2 and the trigger are
    // both expected as well.
    OverlapRecord record;
    EXPECT_TRUE(
        module.OverlapBoxWithCallback(Vector3f::zero, half, Quaternionf::identity, 0, 1, &RecordOverlap, &record));
    std::vector<Corva::Component*> expected{&plain, &ignored, &trigger};
    std::sort(record.reached.begin(), record.reached.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, record.reached);

    // With nothing near y = 50 the call returns false and the callback does not run. A NaN centre
    // ends the same way, so both checks can share this record.
    OverlapRecord empty;
    EXPECT_FALSE(module.OverlapBoxWithCallback(Vector3f(0.0f, 50.0f, 0.0f), half, Quaternionf::identity, -1, 0,
                                               &RecordOverlap, &empty));
    EXPECT_TRUE(empty.reached.empty());
    const float nan = std::nanf("");
    EXPECT_FALSE(module.OverlapBoxWithCallback(Vector3f(nan, 0.0f, 0.0f), half, Quaternionf::identity, -1, 0,
                                               &RecordOverlap, &empty));
    EXPECT_TRUE(empty.reached.empty());
}

TEST_F(PhysicsModuleTest, AQueryFromInsideTheOverlapCallbackIsRefusedAndLeavesTheBlockSound)
{
    BoxCollider& box = MakeBox("Box", Vector3f(0.0f, 0.0f, 0.0f));
    OverlapRecord record;
    record.queryInside = true;
    {
        LoggedEntries log;
        EXPECT_TRUE(GetIPhysics()->OverlapBoxWithCallback(Vector3f::zero, Vector3f::one, Quaternionf::identity, -1, 0,
                                                          &RecordOverlap, &record));
        // One box overlaps, so the callback runs once, and its nested cast gives one refusal and
        // one message. The outer overlap still returns true.
        EXPECT_EQ(1, record.refusedInside);
        EXPECT_EQ(1u, log.Count("called from inside another query"));
    }
    RaycastHit hit;
    // After the overlap has ended the same ray is answered normally, so the refusal lasts only as
    // long as the outer query.
    ASSERT_TRUE(
        GetIRaycast()->Raycast(Ray(Vector3f(-10.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), -1, 0, hit, 100.0f));
    EXPECT_EQ(&box, hit.collider);
}

TEST_F(PhysicsModuleTest, TheRaycastInterfaceListsEveryHitAndTakesTheTriggerChoice)
{
    BoxCollider& trigger = MakeBox("Trigger", Vector3f(2.0f, 0.0f, 0.0f));
    trigger.SetIsTrigger(true);
    BoxCollider& middle = MakeBox("Middle", Vector3f(4.0f, 0.0f, 0.0f));
    BoxCollider& last = MakeBox("Last", Vector3f(6.0f, 0.0f, 0.0f));
    IRaycast& raycast = *GetIRaycast();
    const Ray ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));

    RaycastHit hit;
    // The trigger is the nearest of the three, so the choice between collide and ignore decides
    // which collider the same ray reports.
    ASSERT_TRUE(raycast.Raycast(ray, -1, kQueryTriggerCollide, hit, 100.0f));
    EXPECT_EQ(&trigger, hit.collider);
    ASSERT_TRUE(raycast.Raycast(ray, -1, kQueryTriggerIgnore, hit, 100.0f));
    EXPECT_EQ(&middle, hit.collider);

    dynamic_array<RaycastHit> hits(kMemTempAlloc);
    // An entry without a collider is put in first. It must be gone afterwards, or the list of
    // colliders would hold a null.
    hits.push_back(RaycastHit{});
    raycast.RaycastAll(ray, -1, kQueryTriggerCollide, hits, 100.0f);
    std::vector<Corva::Component*> colliders;
    for (const RaycastHit& each : hits)
        colliders.push_back(each.collider);
    std::vector<Corva::Component*> expected{&trigger, &middle, &last};
    std::sort(colliders.begin(), colliders.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, colliders);
    // The list still holds three hits from the last call. Within 5 units the ray meets the trigger
    // and the middle box but not the one at x = 6, and ignoring triggers leaves one.
    raycast.RaycastAll(ray, -1, kQueryTriggerIgnore, hits, 5.0f);
    ASSERT_EQ(1u, hits.size()) << "the distance bounds the list, the trigger is left out";
    EXPECT_EQ(&middle, hits[0].collider);
}

TEST_F(PhysicsModuleTest, WithoutTheManagedCollisionClassNoScriptValueIsMade)
{
    // With no managed class to make an instance of, the module answers null, so callers have to
    // expect null here.
    Collision collision;
    EXPECT_EQ(nullptr, GetIPhysics()->CreateScriptCollision(collision));
}
} // namespace
