/*
 * Exercises mesh colliders from their stored fields to their shapes in the running kit. A collider
 * either shares the kit mesh of its mesh, with the scale kept in the shape's geometry, or cooks a
 * copy with the transform baked into the vertices. Tests tell the two apart by comparing kit mesh
 * pointers and counting live kit meshes, so the count is taken before the collider is made. Some
 * concave shapes are refused, and those refusals are queued and logged at the next step, which is
 * why tests step before they look at the log.
 */
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "tests/Runtime/Physics/ColliderTestSupport.h"
#include "tests/Runtime/Physics/MeshColliderTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using MeshColliderTest = ColliderTest;

TEST_F(MeshColliderTest, TheStoredFormAndEveryReader)
{
    // Loose colliders: the readers also carry the component's game object.
    MeshCollider& source = *Make<MeshCollider>();
    source.SetConvex(true);
    source.SetInflateMesh(true);
    source.SetSkinWidth(0.25f);
    // The collider's own ID stands for a mesh. Only the stored reference is compared, and no shape
    // is wanted here.
    source.SetSharedMesh(source.GetInstanceID());
    const TypeTree tree = BuildTypeTree(source);
    std::vector<std::string> fields = RootChildren(tree);
    ASSERT_GE(fields.size(), 4u);
    // Keeps the last four fields, the mesh collider's own; those in front belong to its base
    // classes.
    fields.erase(fields.begin(), fields.end() - 4);
    // The two bools take two bytes, and the alignment after the second pads them to four, so the
    // float starts on a four-byte boundary.
    const std::vector<std::string> expected = {"m_Convex: bool", "m_InflateMesh: bool (aligned)", "m_SkinWidth: float",
                                               "m_Mesh: PPtr<Mesh>"};
    EXPECT_EQ(fields, expected);
    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        // A new target for each reader, so no value can be left over from the reader before.
        MeshCollider& target = *Make<MeshCollider>();
        ReadAs(kind, source, target);
        EXPECT_TRUE(target.GetConvex());
        EXPECT_TRUE(target.GetInflateMesh());
        EXPECT_EQ(target.GetSkinWidth(), 0.25f);
        EXPECT_EQ(target.GetSharedMeshID(), source.GetInstanceID());
    }
}

TEST_F(MeshColliderTest, SkinWidthsAreKeptInRangeWhereverTheyComeFrom)
{
    struct Case
    {
        float value;
        float stored;
    };
    // NaN compares false with everything, so a plain range test could let it through; it must end
    // at the minimum. Infinity ends at the maximum, and 0.5 is in range and stays.
    const Case cases[] = {
        {0.0f, MeshCollider::kMinimumSkinWidth},
        {-1.0f, MeshCollider::kMinimumSkinWidth},
        {std::numeric_limits<float>::quiet_NaN(), MeshCollider::kMinimumSkinWidth},
        {std::numeric_limits<float>::infinity(), MeshCollider::kMaximumSkinWidth},
        {0.5f, 0.5f},
    };
    MeshCollider& source = *Make<MeshCollider>();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        MeshCollider& set = *Make<MeshCollider>();
        set.SetSkinWidth(c.value);
        EXPECT_EQ(set.GetSkinWidth(), c.stored);
        // Bytes that carry the value as it stands.
        source.SetSkinWidth(0.5f);
        dynamic_array<uint8_t> bytes = WriteObjectFields(source);
        const TypeTree tree = BuildTypeTree(source);
        // The fields end with the skin width and then the mesh reference, an int32 and an int64.
        // The float therefore starts 4 + 8 + 4 = 16 bytes before the end.
        const size_t at = bytes.size() - sizeof(int32_t) - sizeof(int64_t) - sizeof(float);
        // Patches the bytes directly, because the setter would already have brought the value into
        // range.
        std::memcpy(&bytes[at], &c.value, sizeof(float));
        MeshCollider& read = *Make<MeshCollider>();
        ReadBytesAs(ReadKind::kConverted, tree, ToVector(bytes), read);
        EXPECT_EQ(read.GetSkinWidth(), c.stored);
    }
}

TEST_F(MeshColliderTest, AConcaveColliderRefusesTheTriggerAndATriggerStaysConvex)
{
    MeshCollider& mesh = MakeWith<MeshCollider>("Mesh");
    LoggedEntries log;
    // The collider is concave by default, so this is refused with the first of the two errors.
    mesh.SetIsTrigger(true);
    EXPECT_FALSE(mesh.GetIsTrigger());
    mesh.SetConvex(true);
    mesh.SetIsTrigger(true);
    EXPECT_TRUE(mesh.GetIsTrigger());
    // The second error: the flag stays convex because the collider is a trigger by now.
    mesh.SetConvex(false);
    EXPECT_TRUE(mesh.GetConvex());
    EXPECT_EQ(log.Count("Triggers on concave MeshColliders are not supported"), 2u);
    for (const LoggedEntries::Entry& entry : log.Entries())
        EXPECT_EQ(entry.instanceID, mesh.GetInstanceID());
    // Without a mesh to cook from the collider has no shape.
    EXPECT_EQ(mesh.GetShape(), nullptr);
}
using namespace physicskit;

// Mesh colliders with a mesh to cook, in the running module.
class ShapedMeshColliderTest : public MeshPhysicsTest
{
protected:
    // Convex is set before the mesh, while there is nothing to cook, so the first shape is already
    // of the wanted kind. The parent's transform should be set by then as well.
    MeshCollider& MakeCollider(Mesh& mesh, bool convex, Transform* parent = nullptr, const char* name = "Mesh")
    {
        GameObject& gameObject = MakeObject(name, parent);
        MeshCollider& collider = Add<MeshCollider>(gameObject);
        collider.SetConvex(convex);
        collider.SetSharedMesh(mesh.GetInstanceID());
        return collider;
    }
    // The collider must have a shape. The convex getter answers false for a shape of another kind,
    // and the triangle geometry is then read instead.
    static Vector3f ScaleOf(const MeshCollider& collider)
    {
        PxConvexMeshGeometry convex;
        PxTriangleMeshGeometry triangles;
        if (collider.GetShape()->getConvexMeshGeometry(convex))
            return Vector3f(convex.scale.scale.x, convex.scale.scale.y, convex.scale.scale.z);
        collider.GetShape()->getTriangleMeshGeometry(triangles);
        return Vector3f(triangles.scale.scale.x, triangles.scale.scale.y, triangles.scale.scale.z);
    }
    // The pointer still belongs to the kit mesh's holders and must not be released by the caller.
    // Callers that cast it must know whether the collider is convex.
    static void* KitMeshOf(const MeshCollider& collider)
    {
        PxConvexMeshGeometry convex;
        PxTriangleMeshGeometry triangles;
        if (collider.GetShape()->getConvexMeshGeometry(convex))
            return convex.convexMesh;
        collider.GetShape()->getTriangleMeshGeometry(triangles);
        return triangles.triangleMesh;
    }
};

TEST_F(ShapedMeshColliderTest, APureScaleSharesTheMeshsKitMeshScaled)
{
    Mesh& cube = MakeCube();
    const PxU32 before = KitMeshCount();
    MeshCollider& first = MakeCollider(cube, true);
    // Scaled after its shape exists, while the second collider keeps scale one; sharing has to
    // hold for both.
    first.GetTransformPtr()->SetLocalScaleAndNotify(Vector3f(2.0f, 1.0f, 1.0f));
    MeshCollider& second = MakeCollider(cube, true);
    ASSERT_NE(first.GetShape(), nullptr);
    ASSERT_NE(second.GetShape(), nullptr);
    EXPECT_TRUE(first.UsesSharedMesh());
    EXPECT_EQ(KitMeshOf(first), cube.GetCollisionMeshData().PeekConvexMesh());
    EXPECT_EQ(KitMeshOf(second), KitMeshOf(first));
    EXPECT_TRUE(NearVec(PxVec3(ScaleOf(first).x, ScaleOf(first).y, ScaleOf(first).z), Vector3f(2.0f, 1.0f, 1.0f)));
    EXPECT_EQ(KitMeshCount(), before + 1) << "one cooked mesh for both";
}

// In each case the collider must cook its own kit mesh, seen as a pointer other than the shared
// one, one more live kit mesh, and a shape scale of one.
TEST_F(ShapedMeshColliderTest, TransformsThatCannotShareCookACopyReleasedWithTheShape)
{
    struct Case
    {
        const char* name;
        bool convex;
        Vector3f parentScale;
        Vector3f scale;
        Vector3f euler;
        bool inflate;
        bool meshAsksForCopies;
    };
    // Pi / 4 in radians, 45 degrees. Turned that far under a parent scaled (2, 1, 1), the child is
    // sheared, which no scale along its own axes can express.
    const float quarter = 0.785398163f;
    const Case cases[] = {
        {"rotated under a non-uniform parent", true, {2, 1, 1}, {1, 1, 1}, {0, 0, quarter}, false, false},
        {"a negative axis", false, {1, 1, 1}, {1, -1, 1}, {0, 0, 0}, false, false},
        {"inflated", true, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, true, false},
        {"a mesh that asks for copies", false, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, false, true},
    };
    // A body far off, so that the kit steps at all.
    MakeBoxBody("Stepped", Vector3f(100.0f, 0.0f, 0.0f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh& cube = MakeCube();
        cube.SetCollidersCookOwnCopies(c.meshAsksForCopies);
        // The shared kit mesh of the kind, so that only copies count below.
        c.convex ? cube.GetSharedConvexCollisionMesh() : cube.GetSharedTriangleCollisionMesh();
        // Counted after the shared kit mesh has been made, so the one extra below is the copy.
        const PxU32 before = KitMeshCount();
        GameObject& parent = MakeObject("Parent");
        parent.GetTransformPtr()->SetLocalScaleAndNotify(c.parentScale);
        GameObject& gameObject = MakeObject("Child", parent.GetTransformPtr());
        gameObject.GetTransformPtr()->SetLocalRotationAndNotify(EulerToQuaternion(c.euler));
        // The whole transform is in place before the collider is added, so the first shape is
        // already built from it.
        gameObject.GetTransformPtr()->SetLocalScaleAndNotify(c.scale);
        MeshCollider& collider = Add<MeshCollider>(gameObject);
        collider.SetConvex(c.convex);
        collider.SetInflateMesh(c.inflate);
        collider.SetSharedMesh(cube.GetInstanceID());
        ASSERT_NE(collider.GetShape(), nullptr);
        EXPECT_FALSE(collider.UsesSharedMesh());
        EXPECT_NE(KitMeshOf(collider), c.convex ? cube.GetCollisionMeshData().PeekConvexMesh()
                                                : cube.GetCollisionMeshData().PeekTriangleMesh());
        EXPECT_EQ(KitMeshCount(), before + 1);
        // The scale is baked into the copy's vertices; keeping it in the shape too would apply it
        // twice.
        EXPECT_TRUE(NearVec(PxVec3(ScaleOf(collider).x, ScaleOf(collider).y, ScaleOf(collider).z), Vector3f::one));
        collider.DestroyShape();
        // The kit frees a removed shape, and with it its mesh, at its next step.
        Step();
        EXPECT_EQ(KitMeshCount(), before) << "the copy goes with its shape";
    }
}

// Mirroring one axis turns the triangles inside out, so the copy's winding must be reversed to
// keep its faces pointing the right way.
TEST_F(ShapedMeshColliderTest, AMirroredCopyIsCookedWithFlippedNormals)
{
    // A flat plane seen from above: mirrored in y its triangles must still
    // face up once baked, which only flipped windings give.
    Mesh& plane = MakeMesh("Plane", {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}, {0, 2, 1, 0, 3, 2});
    MeshCollider& collider = MakeCollider(plane, false);
    collider.GetTransformPtr()->SetLocalScaleAndNotify(Vector3f(1.0f, -1.0f, 1.0f));
    ASSERT_NE(collider.GetShape(), nullptr);
    ASSERT_FALSE(collider.UsesSharedMesh());
    PxTriangleMesh* copy = static_cast<PxTriangleMesh*>(KitMeshOf(collider));
    // The collider uses its copy, so the shared kit mesh is asked for explicitly to have something
    // to compare with.
    PxTriangleMesh* shared = static_cast<PxTriangleMesh*>(plane.GetSharedTriangleCollisionMesh());
    ASSERT_EQ(copy->getNbTriangles(), shared->getNbTriangles());
    // The cooked form of source triangle 0 in each.
    auto firstSource = [](const PxTriangleMesh& mesh)
    {
        PxU32 corners[3] = {};
        // Cooking may reorder triangles, and the remap gives the source index of each cooked one.
        // Without a remap the order is unchanged and the loop stops at triangle 0.
        for (PxU32 i = 0; i < mesh.getNbTriangles(); ++i)
            if (mesh.getTrianglesRemap() == nullptr || mesh.getTrianglesRemap()[i] == 0)
            {
                mesh.triangle(i, corners);
                break;
            }
        return std::vector<PxU32>(corners, corners + 3);
    };
    const std::vector<PxU32> a = firstSource(*copy);
    const std::vector<PxU32> b = firstSource(*shared);
    // Same first corner, the other two swapped.
    EXPECT_EQ(a[0], b[0]);
    // If the shared triangle reads (0, 2, 1), the copy's must read (0, 1, 2).
    EXPECT_EQ(a[1], b[2]);
    EXPECT_EQ(a[2], b[1]);
}

TEST_F(ShapedMeshColliderTest, SharingAgainReleasesTheCopy)
{
    Mesh& cube = MakeCube();
    // Cooks the shared hull up front, so that it is part of the count taken next.
    cube.GetSharedConvexCollisionMesh();
    const PxU32 before = KitMeshCount();
    MeshCollider& collider = MakeCollider(cube, true);
    collider.GetTransformPtr()->SetLocalScaleAndNotify(Vector3f(1.0f, -1.0f, 1.0f));
    ASSERT_FALSE(collider.UsesSharedMesh());
    EXPECT_EQ(KitMeshCount(), before + 1);
    PxShape* shape = collider.GetShape();
    // With all axes positive again the shape can go back to the shared mesh, scaled by (1, 3, 1).
    collider.GetTransformPtr()->SetLocalScaleAndNotify(Vector3f(1.0f, 3.0f, 1.0f));
    EXPECT_EQ(collider.GetShape(), shape) << "the scale change keeps the shape";
    EXPECT_TRUE(collider.UsesSharedMesh());
    EXPECT_EQ(KitMeshOf(collider), cube.GetCollisionMeshData().PeekConvexMesh());
    // No step is needed here, unlike when a shape is destroyed: the shape lives on and lets go of
    // the copy as it changes geometry.
    EXPECT_EQ(KitMeshCount(), before);
    EXPECT_EQ(static_cast<PxConvexMesh*>(KitMeshOf(collider))->getReferenceCount(), 2u) << "the mesh and the shape";
}

TEST_F(ShapedMeshColliderTest, AnUnreadableMeshCannotGiveACopy)
{
    Mesh& cube = MakeCube();
    // A copy is cooked from the mesh's vertices, which an unreadable mesh doesn't give out. The
    // mirrored scale below forces the copy.
    cube.SetIsReadable(false);
    LoggedEntries log;
    GameObject& gameObject = MakeObject("Mirrored");
    gameObject.GetTransformPtr()->SetLocalScaleAndNotify(Vector3f(-1.0f, 1.0f, 1.0f));
    MeshCollider& collider = Add<MeshCollider>(gameObject);
    collider.SetConvex(true);
    collider.SetSharedMesh(cube.GetInstanceID());
    EXPECT_EQ(collider.GetShape(), nullptr);
    ASSERT_EQ(log.Count(MeshCollider::kReadableMeshError), 1u);
    // Other entries may be logged as well; the one about readability must name the collider, not
    // the mesh.
    for (const LoggedEntries::Entry& entry : log.Entries())
        if (entry.message == MeshCollider::kReadableMeshError)
        {
            EXPECT_EQ(entry.instanceID, collider.GetInstanceID());
        }
}

TEST_F(ShapedMeshColliderTest, ConcaveCollidersOnDynamicBodiesOrAsTriggersAreRefusedAtTheNextStep)
{
    Mesh& cube = MakeCube();
    LoggedEntries log;
    GameObject& body = MakeObject("Body");
    Add<Rigidbody>(body);
    // The body on the parent is dynamic, since nothing made it kinematic, so the concave shape is
    // refused.
    MeshCollider& onBody = MakeCollider(cube, false, body.GetTransformPtr(), "OnBody");
    EXPECT_EQ(onBody.GetShape(), nullptr);
    // The dirty flag is cleared although no shape came of it, so a refusal counts as handled.
    EXPECT_FALSE(onBody.IsMeshDirty()) << "a refusal is a creation";
    // A trigger flag from loaded data: the setter never lets one in.
    MeshCollider& trigger = MakeCollider(cube, true, nullptr, "Trigger");
    trigger.SetIsTrigger(true);
    // The qualified call runs the base class's setter directly, past the mesh collider's own
    // check.
    trigger.Collider::SetIsTrigger(true);
    {
        LogCapture quiet;
        trigger.SetConvex(false);
    }
    EXPECT_TRUE(trigger.GetConvex()) << "the setter refuses";
    EXPECT_EQ(log.Count(MeshCollider::kNonKinematicRefusal), 0u) << "queued, not yet reported";
    // The first step reports the refusal. The second shows that it isn't reported again, so the
    // count stays at one.
    Step();
    Step();
    EXPECT_EQ(log.Count(MeshCollider::kNonKinematicRefusal), 1u);
    // The text is searched for inside the message, because the message also carries the object's
    // hierarchy path.
    for (const LoggedEntries::Entry& entry : log.Entries())
        if (entry.message.find(MeshCollider::kNonKinematicRefusal) != std::string::npos)
        {
            EXPECT_EQ(entry.mode & kLogModeError, kLogModeError);
            EXPECT_EQ(entry.instanceID, onBody.GetInstanceID());
            EXPECT_NE(entry.message.find("Body/OnBody"), std::string::npos) << entry.message;
        }
}

TEST_F(ShapedMeshColliderTest, AConcaveTriggerFromLoadedDataIsRefused)
{
    Mesh& cube = MakeCube();
    LoggedEntries log;
    GameObject& gameObject = MakeObject("Trigger");
    MeshCollider& collider = Add<MeshCollider>(gameObject);
    // Sets the flag through the base class while the collider is concave, a state the collider's
    // own setter refuses.
    collider.Collider::SetIsTrigger(true);
    // Giving it the mesh is what attempts the shape; the refusal is queued now and logged by the
    // step below.
    collider.SetSharedMesh(cube.GetInstanceID());
    EXPECT_EQ(collider.GetShape(), nullptr);
    Step();
    EXPECT_EQ(log.Count(MeshCollider::kTriggerRefusal), 1u);
}

TEST_F(ShapedMeshColliderTest, AConcaveColliderOnAKinematicBodyFollowsTheBodysKind)
{
    Mesh& cube = MakeCube();
    GameObject& body = MakeObject("Body");
    Rigidbody& rigidbody = Add<Rigidbody>(body);
    // Made kinematic before the collider is added, so the concave shape is allowed from the start.
    rigidbody.SetIsKinematic(true);
    MeshCollider& collider = MakeCollider(cube, false, body.GetTransformPtr());
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(ActorOf(collider), rigidbody.GetActor());
    // Being in this list is how the collider takes part in later changes of the body's kind.
    EXPECT_TRUE(collider.GetNonConvexBodyNode().IsInList());

    LoggedEntries log;
    // Queues a refusal as the shape goes. The return to kinematic has to withdraw it, or the step
    // at the end would log an error that no longer holds.
    rigidbody.SetIsKinematic(false);
    EXPECT_EQ(collider.GetShape(), nullptr) << "gone before the body turned dynamic";
    EXPECT_FALSE(rigidbody.GetIsKinematic());
    // It stays listed without a shape; otherwise the next change of kind couldn't bring the shape
    // back.
    EXPECT_TRUE(collider.GetNonConvexBodyNode().IsInList());
    rigidbody.SetIsKinematic(true);
    ASSERT_NE(collider.GetShape(), nullptr) << "back once it is kinematic";
    EXPECT_EQ(ActorOf(collider), rigidbody.GetActor());
    Step();
    EXPECT_EQ(log.Count(MeshCollider::kNonKinematicRefusal), 0u) << "withdrawn when the shape came back";
}

TEST_F(ShapedMeshColliderTest, SettersOnADisabledColliderOnlyStore)
{
    Mesh& cube = MakeCube();
    MeshCollider& collider = MakeCollider(cube, false);
    // Disabling drops the shape, and none of the four setters below may bring it back.
    collider.SetEnabled(false);
    ASSERT_EQ(collider.GetShape(), nullptr);
    collider.SetConvex(true);
    collider.SetInflateMesh(true);
    collider.SetSkinWidth(0.2f);
    collider.SetSharedMesh(cube.GetInstanceID());
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_TRUE(collider.GetConvex());
    EXPECT_TRUE(collider.GetInflateMesh());
    EXPECT_EQ(collider.GetSkinWidth(), 0.2f);
    // Enabling builds the shape from what was stored meanwhile: convex in place of the original
    // triangles, and inflated, so it needs its own copy.
    collider.SetEnabled(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometryType(), PxGeometryType::eCONVEXMESH);
    EXPECT_FALSE(collider.UsesSharedMesh()) << "inflated";
}

TEST_F(ShapedMeshColliderTest, MeshChangesMarkDirtyAndDeletionDropsTheShape)
{
    Mesh& cube = MakeCube();
    MeshCollider& collider = MakeCollider(cube, true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.IsMeshDirty());
    PxShape* shape = collider.GetShape();
    collider.SetSharedMesh(cube.GetInstanceID());
    EXPECT_EQ(collider.GetShape(), shape) << "the same mesh, not dirty: nothing";

    // Moved corners: the mesh gives its old kit meshes back and tells its users.
    std::vector<Vector3f> corners(8);
    cube.GetVertices(corners.data());
    for (Vector3f& corner : corners)
        corner = corner * 2.0f;
    // Marks the collider dirty but doesn't rebuild its shape; that waits for the next assignment.
    cube.SetVertices(corners.data(), 8);
    EXPECT_TRUE(collider.IsMeshDirty());
    // The same ID as before, but now the collider is dirty, so the assignment rebuilds the shape
    // instead of doing nothing.
    collider.SetSharedMesh(cube.GetInstanceID());
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.IsMeshDirty());
    PxConvexMeshGeometry geometry;
    ASSERT_TRUE(collider.GetShape()->getConvexMeshGeometry(geometry));
    // The corners moved from 0.5 to 1, so the hull's maximum shows that it was cooked from the new
    // vertices.
    EXPECT_TRUE(NearVec(geometry.convexMesh->getLocalBounds().maximum, Vector3f(1.0f, 1.0f, 1.0f), 1e-3f));

    const PxU32 shapes = Kit().getNbShapes();
    DestroySingleObject(&cube);
    // The cube was the one mesh in the list and is already destroyed, so TearDown must not find it
    // there.
    m_Meshes.clear();
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(Kit().getNbShapes(), shapes - 1);
}

TEST_F(ShapedMeshColliderTest, AFailedScaleChangeWarnsAndKeepsTheShape)
{
    Mesh& cube = MakeCube();
    // Without this the scale would just be stored in the shape and nothing could fail; asking for
    // copies makes each scale change cook.
    cube.SetCollidersCookOwnCopies(true);
    MeshCollider& collider = MakeCollider(cube, true);
    ASSERT_NE(collider.GetShape(), nullptr);
    void* before = KitMeshOf(collider);
    LoggedEntries log;
    // Flat: the hull spans no volume, so no copy can be cooked.
    collider.GetTransformPtr()->SetLocalScaleAndNotify(Vector3f(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(log.Count(MeshCollider::kScaleFailedWarning), 1u);
    ASSERT_NE(collider.GetShape(), nullptr);
    // The old copy is still in use, so a failed cook costs the collider its new scale but not its
    // shape.
    EXPECT_EQ(KitMeshOf(collider), before);
}

TEST_F(ShapedMeshColliderTest, AColliderWithoutAShapeTriesAgainAtTheNextTransformChange)
{
    Mesh& cube = MakeCube();
    cube.SetCollidersCookOwnCopies(true);
    GameObject& gameObject = MakeObject("Flat");
    // Flat before the collider exists, so there is no earlier shape to fall back on, unlike in the
    // test before.
    gameObject.GetTransformPtr()->SetLocalScaleAndNotify(Vector3f(1.0f, 0.0f, 1.0f));
    MeshCollider& collider = Add<MeshCollider>(gameObject);
    {
        LogCapture quiet;
        collider.SetConvex(true);
        collider.SetSharedMesh(cube.GetInstanceID());
    }
    EXPECT_EQ(collider.GetShape(), nullptr);
    // No setter is called on the collider: the change of scale alone makes it try again, now with
    // a volume to cook.
    gameObject.GetTransformPtr()->SetLocalScaleAndNotify(Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_NE(collider.GetShape(), nullptr);
}

TEST_F(ShapedMeshColliderTest, AColliderAddedBesideAMeshFilterTakesItsMesh)
{
    Mesh& quad =
        MakeMesh("Quad", {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}}, {0, 3, 1, 3, 0, 2});
    GameObject& gameObject = MakeObject("Quad");
    // The filter must have its mesh before the collider is added, because the mesh is picked up at
    // that moment.
    Add<MeshFilter>(gameObject).SetSharedMesh(quad.GetInstanceID());
    MeshCollider& collider = Add<MeshCollider>(gameObject);
    EXPECT_EQ(collider.GetSharedMeshID(), quad.GetInstanceID());
    ASSERT_NE(collider.GetShape(), nullptr);
    // A new collider is concave, so the flat quad gives a triangle mesh, where a hull of it would
    // fail.
    EXPECT_EQ(collider.GetShape()->getGeometryType(), PxGeometryType::eTRIANGLEMESH);
}
TEST_F(ShapedMeshColliderTest, AMeshFloorAnswersRaysWithItsTrianglesAndStopsBodies)
{
    // Two triangles: source triangle 0 covers x > z, triangle 1 the rest.
    Mesh& plane = MakeMesh("Floor", {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2});
    MeshCollider& floor = MakeCollider(plane, false, nullptr, "Floor");
    ASSERT_NE(floor.GetShape(), nullptr);
    PhysicsQuery& query = *GetPhysicsQueryPtr();
    struct Case
    {
        Vector3f origin;
        int32_t face;
    };
    // At (2, -1) x is greater than z, which is triangle 0; at (-2, 1) it is less, which is
    // triangle 1. The ray must report the source index, whatever order the cooked triangles have.
    for (const Case& c : {Case{{2.0f, 3.0f, -1.0f}, 0}, Case{{-2.0f, 3.0f, 1.0f}, 1}})
    {
        RaycastHit hit;
        ASSERT_TRUE(query.RaycastClosest(c.origin, Vector3f(0, -1, 0), -1, kQueryTriggerUseGlobal, hit, 10.0f));
        EXPECT_EQ(hit.collider, &floor);
        EXPECT_EQ(hit.faceID, c.face);
        // The ray starts at y = 3 and the floor lies at y = 0.
        EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
    }
    // A convex mesh has no triangles to name.
    Mesh& cube = MakeCube();
    MeshCollider& hull = MakeCollider(cube, true, nullptr, "Hull");
    // The floor reaches to x = 5, so at x = 20 the ray can meet nothing but the hull.
    hull.GetTransformPtr()->SetPosition(Vector3f(20.0f, 0.0f, 0.0f));
    RaycastHit hit;
    ASSERT_TRUE(query.RaycastClosest(Vector3f(20, 3, 0), Vector3f(0, -1, 0), -1, kQueryTriggerUseGlobal, hit, 10.0f));
    EXPECT_EQ(hit.collider, &hull);
    EXPECT_EQ(hit.faceID, -1);

    // Starts with its centre at y = 2 over the middle of the floor, on the edge the two triangles
    // share, and must come to rest half a unit above it.
    Rigidbody& body = MakeBoxBody("Falling", Vector3f(0.0f, 2.0f, 0.0f));
    RunSteps(150);
    EXPECT_NEAR(PositionOf(body).y, 0.5f, 0.05f) << "resting on the floor";
}
} // namespace
