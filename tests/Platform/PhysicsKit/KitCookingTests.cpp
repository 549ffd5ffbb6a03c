/*
 * Cooks hulls and triangle meshes into memory streams, builds meshes from those bytes and checks
 * the geometry, the error reports and the lifetime of the results. The fixture supplies cooking,
 * physics, a scene and an error recorder, and its helpers either stop at the stream or go on to a
 * mesh that the test must release. Later tests edit good streams byte by byte, so they depend on
 * the exact layout of the smallest grid and the cube. Failure is expected to give false or null,
 * an empty output and a recorded error.
 */
#include "tests/Platform/PhysicsKit/KitMeshTestSupport.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace kittest
{
namespace
{
class KitCooking : public CookingFixture
{
};

// Every point inside (or on) every polygon's plane.
void ExpectEncloses(const PxConvexMesh& mesh, const std::vector<PxVec3>& points, PxReal tolerance)
{
    // Plane normals point outwards, so n.p + d is at most zero for a point inside. For the face x
    // = 1 the plane is (1, 0, 0) with d = -1, and a point at x = 0.1 gives -0.9. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    for (PxU32 i = 0; i < mesh.getNbPolygons(); ++i)
    {
        PxHullPolygon polygon;
        ASSERT_TRUE(mesh.getPolygonData(i, polygon));
        const PxVec3 n(polygon.mPlane[0], polygon.mPlane[1], polygon.mPlane[2]);
        for (const PxVec3& p : points)
            ASSERT_LE(n.dot(p) + polygon.mPlane[3], tolerance);
    }
}

TEST_F(KitCooking, ParametersRoundTrip)
{
    PxCookingParams params = cooking->getParams();
    EXPECT_EQ(params.targetPlatform, PxPlatform::eARM);
    EXPECT_FLOAT_EQ(params.skinWidth, 0.025f);
    EXPECT_FLOAT_EQ(params.areaTestEpsilon, 0.06f);
    EXPECT_FLOAT_EQ(params.meshSizePerformanceTradeOff, 0.55f);
    params.skinWidth = 0.3f;
    params.targetPlatform = PxPlatform::ePLAYSTATION3;
    cooking->setParams(params);
    EXPECT_FLOAT_EQ(cooking->getParams().skinWidth, 0.3f);
    EXPECT_EQ(cooking->getParams().targetPlatform, PxPlatform::ePLAYSTATION3);

    // A negative skin width makes setParams refuse the call, so the 0.3 set before stays in force.
    params.skinWidth = -1.0f;
    cooking->setParams(params);
    EXPECT_FLOAT_EQ(cooking->getParams().skinWidth, 0.3f);
    EXPECT_EQ(errors.codes().back(), PxErrorCode::eINVALID_PARAMETER);
}

TEST_F(KitCooking, CubeWithInteriorPointsGivesEightVerticesAndSixFaces)
{
    std::vector<PxVec3> points = BoxCorners(PxVec3(1.0f, 2.0f, 0.5f));
    // These three points lie inside the box and must not become vertices, yet they take part in
    // the enclosure check below.
    points.insert(points.end(), {PxVec3(0.1f, 0.2f, 0.3f), PxVec3(-0.5f, 1.0f, 0.0f), PxVec3(0.0f)});
    PxConvexMesh* mesh = convexMesh(points);
    ASSERT_NE(mesh, nullptr) << errors.last();
    EXPECT_EQ(mesh->getNbVertices(), 8u);
    EXPECT_EQ(mesh->getNbPolygons(), 6u);
    ExpectEncloses(*mesh, points, 1e-5f);
    // BoxCorners takes half extents, so (1, 2, 0.5) gives edges of 2, 4 and 1 and a volume of 8.
    EXPECT_NEAR(mesh->volume(), 2.0f * 4.0f * 1.0f, 1e-4f);
    mesh->release();
}

// All five points have y = 0 and so enclose no volume. Without the inflate flag cooking must fail
// and leave the stream empty; with it, the skin width gives the hull its thickness.
TEST_F(KitCooking, FlatPointsFailUnlessInflated)
{
    const std::vector<PxVec3> flat = {PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxVec3(1, 0, 1), PxVec3(0, 0, 1),
                                      PxVec3(0.5f, 0, 0.5f)};
    MemoryStream stream;
    EXPECT_FALSE(cookHull(flat, stream));
    EXPECT_EQ(stream.bytes.size(), 0u);
    EXPECT_NE(errors.last().find("no volume"), std::string::npos) << errors.last();

    PxCookingParams params = cooking->getParams();
    params.skinWidth = 0.1f;
    cooking->setParams(params);
    PxConvexMesh* slab = convexMesh(flat, PxConvexFlag::eINFLATE_CONVEX);
    ASSERT_NE(slab, nullptr) << errors.last();
    const PxBounds3 bounds = slab->getLocalBounds();
    // The skin of 0.1 is added on both sides: the height grows from 0 to 0.2 and the width from 1
    // to 1.2.
    EXPECT_NEAR(bounds.maximum.y - bounds.minimum.y, 0.2f, 1e-4f);
    EXPECT_NEAR(bounds.maximum.x - bounds.minimum.x, 1.2f, 1e-4f);
    ExpectEncloses(*slab, flat, 1e-5f);
    slab->release();
}

TEST_F(KitCooking, InflatingASolidMovesEveryPlaneOut)
{
    PxCookingParams params = cooking->getParams();
    params.skinWidth = 0.25f;
    cooking->setParams(params);
    PxConvexMesh* mesh = convexMesh(BoxCorners(PxVec3(1.0f)), PxConvexFlag::eINFLATE_CONVEX);
    ASSERT_NE(mesh, nullptr) << errors.last();
    // Inflating shifts the six planes and lets them meet again, so a cube keeps its eight corners
    // and gains no bevels. The half extent grows from 1 to 1 + 0.25 = 1.25.
    EXPECT_EQ(mesh->getNbVertices(), 8u);
    EXPECT_NEAR(mesh->getLocalBounds().maximum.x, 1.25f, 1e-4f);
    EXPECT_NEAR(mesh->getLocalBounds().minimum.z, -1.25f, 1e-4f);
    mesh->release();
}

TEST_F(KitCooking, ThousandSpherePointsGiveAtMost256EnclosingVertices)
{
    // The fixed seed gives the same points on each run. Normally distributed coordinates, once
    // normalized, spread evenly over all directions, and the factor puts them on a sphere of
    // radius 2.
    std::mt19937 random(7);
    std::normal_distribution<float> normal;
    std::vector<PxVec3> points;
    for (int i = 0; i < 1000; ++i)
        points.push_back(PxVec3(normal(random), normal(random), normal(random)).getNormalized() * 2.0f);
    PxConvexMesh* mesh = convexMesh(points);
    ASSERT_NE(mesh, nullptr) << errors.last();
    // The input has more points than a hull may have vertices, so the hull must be simplified and
    // still enclose them all. It therefore reaches beyond radius 2, and the bounds check below
    // limits by how much. The lower limit of 100 rules out a crude enclosing shape.
    EXPECT_LE(mesh->getNbVertices(), 256u);
    EXPECT_GE(mesh->getNbVertices(), 100u);
    ExpectEncloses(*mesh, points, 1e-4f);
    // Still close to the sphere.
    EXPECT_LT(mesh->getLocalBounds().maximum.x, 2.3f);
    mesh->release();

    MemoryStream small;
    // The last argument lowers the vertex limit to 16. A coarser hull has to bulge out further,
    // but no point may fall outside it.
    ASSERT_TRUE(cookHull(points, small, 0, 16));
    PxConvexMesh* coarse = physics->createConvexMesh(small);
    ASSERT_NE(coarse, nullptr);
    EXPECT_LE(coarse->getNbVertices(), 16u);
    ExpectEncloses(*coarse, points, 1e-4f);
    coarse->release();
}

TEST_F(KitCooking, DegenerateTrianglesAreDroppedAndTheRemapNamesSources)
{
    const std::vector<PxVec3> points = {PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxVec3(0, 0, 1), PxVec3(1, 0, 1),
                                        PxVec3(2, 0, 0)};
    // Triangle 1 repeats a point, triangle 2 lies on a line.
    const std::vector<PxU32> indices = {0, 2, 1, 1, 1, 3, 0, 1, 4, 1, 2, 3};
    PxTriangleMesh* mesh = triangleMesh(points, indices);
    ASSERT_NE(mesh, nullptr) << errors.last();
    ASSERT_EQ(mesh->getNbTriangles(), 2u);
    ASSERT_NE(mesh->getTrianglesRemap(), nullptr);
    // The table is indexed by cooked triangle and gives the source triangle. Sources 1 and 2 are
    // dropped, so cooked triangles 0 and 1 come from sources 0 and 3.
    EXPECT_EQ(mesh->getTrianglesRemap()[0], 0u);
    EXPECT_EQ(mesh->getTrianglesRemap()[1], 3u);
    PxU32 second[3];
    mesh->triangle(1, second);
    EXPECT_EQ(second[0], 1u);
    EXPECT_EQ(second[1], 2u);
    EXPECT_EQ(second[2], 3u);
    mesh->release();
}

TEST_F(KitCooking, SuppressedRemapTableGivesNull)
{
    PxCookingParams params = cooking->getParams();
    params.suppressTriangleMeshRemapTable = true;
    cooking->setParams(params);
    PxTriangleMesh* mesh = triangleMesh({PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxVec3(0, 0, 1)}, {0, 2, 1});
    ASSERT_NE(mesh, nullptr);
    // Without the table a caller cannot map a cooked triangle back to its source, and must expect
    // null here.
    EXPECT_EQ(mesh->getTrianglesRemap(), nullptr);
    mesh->release();
}

TEST_F(KitCooking, FlipNormalsReversesTheWinding)
{
    const std::vector<PxVec3> points = {PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxVec3(0, 0, 1)};
    PxTriangleMesh* plain = triangleMesh(points, {0, 2, 1});
    PxTriangleMesh* flipped = triangleMesh(points, {0, 2, 1}, PxMeshFlag::eFLIPNORMALS);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(flipped, nullptr);
    PxU32 a[3], b[3];
    plain->triangle(0, a);
    flipped->triangle(0, b);
    // The cross product of two edges gives the side a triangle faces. For the order 0, 2, 1 it is
    // (0, 0, 1) x (1, 0, 0) = (0, 1, 0), so the plain mesh faces up; swapping two indices negates
    // it.
    const PxVec3 na = (points[a[1]] - points[a[0]]).cross(points[a[2]] - points[a[0]]);
    const PxVec3 nb = (points[b[1]] - points[b[0]]).cross(points[b[2]] - points[b[0]]);
    EXPECT_GT(na.y, 0.0f);
    EXPECT_LT(nb.y, 0.0f);
    plain->release();
    flipped->release();
}

// The width of the input indices must leave no trace in the cooked bytes, flags included, so the
// two streams are compared whole.
TEST_F(KitCooking, SixteenAndThirtyTwoBitInputAgree)
{
    std::vector<PxVec3> points;
    std::vector<PxU32> indices;
    Grid(4, 1.0f, points, indices);
    MemoryStream wide, narrow;
    ASSERT_TRUE(cookTriangles(points, indices, wide));
    ASSERT_TRUE(cookTriangles(points, indices, narrow, PxMeshFlag::e16_BIT_INDICES));
    EXPECT_EQ(wide.bytes, narrow.bytes);
}

TEST_F(KitCooking, StreamsRoundTripInBothByteOrders)
{
    std::vector<PxVec3> points;
    std::vector<PxU32> indices;
    Grid(3, 0.5f, points, indices);
    for (PxPlatform::Enum platform : {PxPlatform::eARM, PxPlatform::ePLAYSTATION3})
    {
        PxCookingParams params = cooking->getParams();
        params.targetPlatform = platform;
        cooking->setParams(params);
        MemoryStream triangles, hull;
        ASSERT_TRUE(cookTriangles(points, indices, triangles));
        ASSERT_TRUE(cookHull(BoxCorners(PxVec3(1, 2, 3)), hull));
        // Byte 4 of the header records the byte order, 1 for the PlayStation 3 target and 0 for
        // ARM. The reader has to act on it, since the same values are expected from both streams
        // below.
        EXPECT_EQ(triangles.bytes[4], platform == PxPlatform::ePLAYSTATION3 ? 1 : 0);
        EXPECT_EQ(hull.bytes[4], platform == PxPlatform::ePLAYSTATION3 ? 1 : 0);

        PxTriangleMesh* mesh = physics->createTriangleMesh(triangles);
        ASSERT_NE(mesh, nullptr) << errors.last();
        ASSERT_EQ(mesh->getNbVertices(), points.size());
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(mesh->getVertices()[i], points[i]);
        ASSERT_EQ(mesh->getNbTriangles(), indices.size() / 3);
        EXPECT_TRUE(mesh->getTriangleMeshFlags() & PxTriangleMeshFlag::eHAS_16BIT_TRIANGLE_INDICES);
        // The cast to 16-bit indices is valid only with the flag checked just above; the grid has
        // few enough vertices for it.
        const PxU16* cooked = static_cast<const PxU16*>(mesh->getTriangles());
        for (size_t i = 0; i < indices.size(); ++i)
            EXPECT_EQ(cooked[i], indices[i]);
        // No triangle of the grid is degenerate, so none is dropped and each maps to itself.
        for (PxU32 t = 0; t < mesh->getNbTriangles(); ++t)
            EXPECT_EQ(mesh->getTrianglesRemap()[t], t);
        mesh->release();

        PxConvexMesh* convex = physics->createConvexMesh(hull);
        ASSERT_NE(convex, nullptr) << errors.last();
        EXPECT_EQ(convex->getNbVertices(), 8u);
        EXPECT_EQ(convex->getLocalBounds().maximum, PxVec3(1, 2, 3));
        convex->release();
    }
    // Each mesh was released inside the loop, so a count above zero would mean a reference left
    // behind.
    EXPECT_EQ(physics->getNbTriangleMeshes(), 0u);
    EXPECT_EQ(physics->getNbConvexMeshes(), 0u);
}

struct BadCooking
{
    const char* name;
    std::vector<PxVec3> points;
    std::vector<PxU32> indices;
    PxMeshFlags flags;
    // Text to look for inside the last recorded error, not the whole message.
    const char* message;
};

TEST_F(KitCooking, BadTriangleInputFailsWithAReport)
{
    const PxReal nan = std::nanf("");
    const std::vector<PxVec3> three = {PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxVec3(0, 0, 1)};
    // The triangle uses only points 0, 1 and 2, so its indices would fit in 16 bits. The mesh is
    // refused for its 70000 points, more than the 65536 that 16-bit indices can name.
    std::vector<PxVec3> many(70000, PxVec3(0.0f));
    many[1] = PxVec3(1, 0, 0);
    many[2] = PxVec3(0, 0, 1);
    const BadCooking cases[] = {
        {"non-finite point", {PxVec3(0, 0, 0), PxVec3(nan, 0, 0), PxVec3(0, 0, 1)}, {0, 2, 1}, 0, "not finite"},
        {"infinite point", {PxVec3(0, 0, 0), PxVec3(INFINITY, 0, 0), PxVec3(0, 0, 1)}, {0, 2, 1}, 0, "not finite"},
        {"point out of range", {PxVec3(0, 0, 0), PxVec3(1e30f, 0, 0), PxVec3(0, 0, 1)}, {0, 2, 1}, 0, "out of range"},
        {"index past the points", three, {0, 2, 3}, 0, "names point 3"},
        {"no triangles", three, {}, 0, "no triangles"},
        {"all degenerate", three, {0, 0, 1}, 0, "degenerate"},
        {"16-bit indices cannot reach", many, {0, 2, 1}, PxMeshFlag::e16_BIT_INDICES, "16-bit"},
    };
    for (const BadCooking& c : cases)
    {
        SCOPED_TRACE(c.name);
        errors.clear();
        MemoryStream out;
        EXPECT_FALSE(cookTriangles(c.points, c.indices, out, c.flags));
        // A refused mesh must write nothing, so that a caller cannot mistake a partial stream for
        // a cooked one.
        EXPECT_TRUE(out.bytes.empty());
        ASSERT_GT(errors.count(), 0u);
        EXPECT_NE(errors.last().find(c.message), std::string::npos) << errors.last();
    }
}

// Four inputs fail in turn: points on one line, which even inflating does not help; a point that
// is not a number; a vertex limit of 3, too few for any solid; and a description that has points
// but neither polygons nor a request to compute a hull. One report each makes the four counted at
// the end.
TEST_F(KitCooking, BadHullInputFailsWithAReport)
{
    const std::vector<PxVec3> line = {PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxVec3(2, 0, 0), PxVec3(3, 0, 0)};
    MemoryStream out;
    EXPECT_FALSE(cookHull(line, out, PxConvexFlag::eINFLATE_CONVEX));
    EXPECT_FALSE(cookHull({PxVec3(0, 0, 0), PxVec3(std::nanf(""), 1, 0), PxVec3(0, 0, 1), PxVec3(0, 1, 1)}, out));
    EXPECT_FALSE(cookHull(BoxCorners(PxVec3(1.0f)), out, 0, 3));
    PxConvexMeshDesc polygons;
    const std::vector<PxVec3> corners = BoxCorners(PxVec3(1.0f));
    polygons.points = {8, sizeof(PxVec3), corners.data()};
    EXPECT_FALSE(cooking->cookConvexMesh(polygons, out));
    EXPECT_TRUE(out.bytes.empty());
    EXPECT_EQ(errors.count(), 4u);
}

TEST_F(KitCooking, ShapesKeepTheirMeshAliveAfterRelease)
{
    std::vector<PxVec3> points;
    std::vector<PxU32> indices;
    Grid(2, 1.0f, points, indices);
    PxTriangleMesh* mesh = triangleMesh(points, indices);
    PxConvexMesh* hull = convexMesh(BoxCorners(PxVec3(0.5f)));
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(hull, nullptr);
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform());
    PxShape* meshShape = ground->createShape(PxTriangleMeshGeometry(mesh), *material);
    PxShape* hullShape = ground->createShape(PxConvexMeshGeometry(hull, PxMeshScale(2.0f)), *material);
    ASSERT_NE(meshShape, nullptr);
    ASSERT_NE(hullShape, nullptr);
    // One reference belongs to the creator and one to the shape. Releasing the mesh below gives up
    // only the first, so the mesh stays usable through its pointer.
    EXPECT_EQ(mesh->getReferenceCount(), 2u);
    mesh->release();
    hull->release();
    EXPECT_EQ(physics->getNbTriangleMeshes(), 1u);
    EXPECT_EQ(mesh->getNbTriangles(), 8u);
    PxConvexMeshGeometry geometry;
    ASSERT_TRUE(hullShape->getConvexMeshGeometry(geometry));
    EXPECT_EQ(geometry.convexMesh, hull);
    // The scale is kept in the shape's geometry and not worked into the mesh, so one mesh can
    // serve shapes of different sizes.
    EXPECT_EQ(geometry.scale.scale, PxVec3(2.0f));
    // Releasing the actor frees its shapes and with them the last references; mesh and hull must
    // not be used after this.
    ground->release();
    EXPECT_EQ(physics->getNbTriangleMeshes(), 0u);
    EXPECT_EQ(physics->getNbConvexMeshes(), 0u);
}

TEST_F(KitCooking, TriangleMeshesSimulateOnlyOnStaticOrKinematicActors)
{
    std::vector<PxVec3> points;
    std::vector<PxU32> indices;
    Grid(2, 1.0f, points, indices);
    PxTriangleMesh* mesh = triangleMesh(points, indices);
    ASSERT_NE(mesh, nullptr);
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform());
    errors.clear();
    // The default shape flags include simulation, which a triangle mesh may not have on a dynamic
    // body. The call gives null with one report and leaves the body without a shape.
    EXPECT_EQ(body->createShape(PxTriangleMeshGeometry(mesh), *material), nullptr);
    ASSERT_EQ(errors.codes().size(), 1u);
    EXPECT_EQ(errors.codes()[0], PxErrorCode::eINVALID_OPERATION);
    EXPECT_EQ(body->getNbShapes(), 0u);

    // A query-only mesh shape may ride along; kinematic bodies may carry it.
    PxShape* queryOnly = body->createShape(PxTriangleMeshGeometry(mesh), *material, PxShapeFlag::eSCENE_QUERY_SHAPE);
    ASSERT_NE(queryOnly, nullptr);
    errors.clear();
    // The same rule holds when the flag is added later: the change is reported and the simulation
    // flag stays off.
    queryOnly->setFlags(PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eSIMULATION_SHAPE);
    EXPECT_EQ(errors.codes().size(), 1u);
    EXPECT_FALSE(queryOnly->getFlags() & PxShapeFlag::eSIMULATION_SHAPE);

    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    queryOnly->setFlags(PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eSIMULATION_SHAPE);
    EXPECT_TRUE(queryOnly->getFlags() & PxShapeFlag::eSIMULATION_SHAPE);
    errors.clear();
    // Clearing the flag would leave a simulating triangle mesh on a dynamic body, so the call is
    // refused and the body stays kinematic. The rule is thus kept from all three sides: creating a
    // shape, changing its flags and changing the body.
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, false);
    EXPECT_EQ(errors.codes().size(), 1u);
    EXPECT_TRUE(body->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC);
    body->release();
    mesh->release();
}

TEST_F(KitCooking, ABoxFallsOntoATriangleMeshFloor)
{
    std::vector<PxVec3> points;
    std::vector<PxU32> indices;
    Grid(4, 2.0f, points, indices);
    PxTriangleMesh* mesh = triangleMesh(points, indices);
    ASSERT_NE(mesh, nullptr);
    // The grid starts at its own origin and has 4 cells of 2 units, so moving it by -4 in x and z
    // centres it under the falling box.
    PxRigidStatic* floor = physics->createRigidStatic(PxTransform(-4.0f, 0.0f, -4.0f));
    ASSERT_NE(floor->createShape(PxTriangleMeshGeometry(mesh), *material), nullptr);
    scene->addActor(*floor);
    // The shape holds its own reference, so the floor stays after this release.
    mesh->release();
    PxConvexMesh* hull = convexMesh(BoxCorners(PxVec3(0.5f)));
    PxRigidDynamic* box = physics->createRigidDynamic(PxTransform(0.0f, 2.0f, 0.0f));
    ASSERT_NE(box->createShape(PxConvexMeshGeometry(hull), *material), nullptr);
    hull->release();
    EXPECT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*box, 1.0f));
    // A solid cube of mass m and side s has the inertia m * s * s / 6 about each axis; here the
    // mass and the side are both 1.
    EXPECT_NEAR(box->getMassSpaceInertiaTensor().x, 1.0f / 6.0f, 1e-3f);
    scene->addActor(*box);
    step(150);
    // At rest the box's centre lies half its side above the floor at y = 0.
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.05f);
}
} // namespace
} // namespace kittest

namespace kittest
{
namespace
{
TEST_F(KitFixture, AControllerManagerPerSceneIsCreatedRecreatedAndReleased)
{
    PxControllerManager* manager = PxCreateControllerManager(*scene);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(&manager->getScene(), scene);
    // The world releases the scene first, then the manager, and creates a
    // new one for the new scene.
    scene->release();
    scene = createScene(inlineDispatcher);
    ASSERT_NE(scene, nullptr);
    // This manager was made for a scene that is already gone, so its release has to work without
    // that scene.
    manager->release();
    manager = PxCreateControllerManager(*scene);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(&manager->getScene(), scene);
    manager->release();
    EXPECT_EQ(errors.count(), 0u) << errors.last();
}
} // namespace
} // namespace kittest

namespace kittest
{
namespace
{
class KitCookedBytes : public CookingFixture
{
protected:
    void SetUp() override
    {
        CookingFixture::SetUp();
        std::vector<PxVec3> points;
        std::vector<PxU32> indices;
        // One cell gives 4 vertices and 6 indices. The offsets in the corruption table are worked
        // out for exactly this mesh and the cube, so a change to either breaks them.
        Grid(1, 1.0f, points, indices);
        ASSERT_TRUE(cookTriangles(points, indices, triangles));
        ASSERT_TRUE(cookHull(BoxCorners(PxVec3(1.0f)), hull));
    }
    // Copies the value in the machine's own byte order, at any alignment. There is no bounds
    // check: at + sizeof(T) must not pass the end of the vector.
    template <typename T> static void Put(std::vector<unsigned char>& bytes, size_t at, T value)
    {
        std::memcpy(bytes.data() + at, &value, sizeof(T));
    }
    // Fills [data, data + total) with copies of its first `pattern` bytes,
    // each copy doubling what is filled: the meshes past the tree's limit
    // hold millions of indices.
    static void RepeatPrefix(void* data, size_t pattern, size_t total)
    {
        unsigned char* bytes = static_cast<unsigned char*>(data);
        // With a pattern of 6 and a total of 20, the filled part grows from 6 to 12, and the last
        // copy is cut to the 8 bytes left. What is filled before each copy is a whole number of
        // patterns, so the copies stay in step, and source and target do not overlap. A pattern of
        // 0 would loop forever.
        for (size_t filled = pattern; filled < total; filled *= 2)
            std::memcpy(bytes + filled, bytes, std::min(filled, total - filled));
    }
    MemoryStream triangles, hull;
};

// One edit of a good stream and the reader that must refuse it. Offsets follow from the sizes
// given with the table. In the grid, 16 + 8 + 48 = 72 is the first index, and 9 there is past the
// 4 vertices. In the hull, 16 + 12 + 96 = 124 is the first polygon, whose 20 bytes start with four
// plane floats; the distance is therefore at 124 + 12. The last 24 bytes are the indices, and
// swapping the second and fourth of a four-sided face reverses its winding.
struct Corruption
{
    const char* name;
    // Chooses the reader. It also chooses the source bytes, except in the one case that gives a
    // triangle mesh to the hull reader.
    bool convex;
    // Edits the cooked bytes; layout in KitCookedMesh.h.
    void (*edit)(std::vector<unsigned char>&);
};

// Triangle mesh of a 1 x 1 grid: header 16, counts 8, 4 vertices (48),
// 6 indices (12), remap (8). Cube hull: header 16, counts 12, 8 vertices
// (96), 6 polygons (120), 24 indices.
const Corruption kCorruptions[] = {
    {"empty", false, [](std::vector<unsigned char>& b) { b.clear(); }},
    {"wrong magic", false, [](std::vector<unsigned char>& b) { b[0] = 'X'; }},
    {"unknown byte order", false, [](std::vector<unsigned char>& b) { b[4] = 7; }},
    {"newer version", false, [](std::vector<unsigned char>& b) { b[8] = 2; }},
    {"unknown flags", false, [](std::vector<unsigned char>& b) { b[12] |= 0x80; }},
    {"truncated header", false, [](std::vector<unsigned char>& b) { b.resize(10); }},
    {"truncated vertices", false, [](std::vector<unsigned char>& b) { b.resize(50); }},
    {"truncated remap", false, [](std::vector<unsigned char>& b) { b.pop_back(); }},
    {"triangle count beyond the bytes", false,
     [](std::vector<unsigned char>& b) { std::memcpy(b.data() + 20, "\xff\xff\xff\x7f", 4); }},
    {"vertex count beyond the bytes", false,
     [](std::vector<unsigned char>& b) { std::memcpy(b.data() + 16, "\x00\x00\x00\x40", 4); }},
    {"index beyond the vertices", false, [](std::vector<unsigned char>& b) { b[72] = 9; }},
    {"non-finite vertex", false,
     [](std::vector<unsigned char>& b) { std::memcpy(b.data() + 24, "\x00\x00\xc0\x7f", 4); }},
    {"a triangle mesh read as a hull", true, [](std::vector<unsigned char>&) {}},
    {"hull truncated", true, [](std::vector<unsigned char>& b) { b.resize(b.size() - 3); }},
    {"hull counts no hull can have", true, [](std::vector<unsigned char>& b) { b[20] = 40; }},
    {"hull vertex count beyond the limit", true,
     [](std::vector<unsigned char>& b) { std::memcpy(b.data() + 16, "\x00\x10\x00\x00", 4); }},
    {"hull index beyond the vertices", true, [](std::vector<unsigned char>& b) { b.back() = 200; }},
    {"hull plane off its polygon", true,
     [](std::vector<unsigned char>& b) { std::memcpy(b.data() + 124 + 12, "\x00\x00\xa0\x40", 4); }},
    {"hull polygon past the indices", true, [](std::vector<unsigned char>& b) { b[124 + 16] = 250; }},
    {"hull polygon wound inside out", true,
     [](std::vector<unsigned char>& b) { std::swap(b[b.size() - 24 + 1], b[b.size() - 24 + 3]); }},
    {"vertex out of range", false,
     [](std::vector<unsigned char>& b) { std::memcpy(b.data() + 24, "\xff\xff\x7f\x7f", 4); }},
};

TEST_F(KitCookedBytes, CorruptBytesGiveNullAndAReport)
{
    for (const Corruption& c : kCorruptions)
    {
        SCOPED_TRACE(c.name);
        // This case is recognized by its name, so the text here and in the table must change
        // together.
        const bool triangleSource = !c.convex || std::string(c.name) == "a triangle mesh read as a hull";
        // A copy, so that each edit starts from the good bytes and not from the previous case's
        // damage.
        std::vector<unsigned char> bytes = triangleSource ? triangles.bytes : hull.bytes;
        c.edit(bytes);
        MemoryStream stream(bytes);
        errors.clear();
        // Starts the measurement for this case alone. The table's triangle count of 0x7fffffff at
        // 6 bytes each would ask for almost 13 billion bytes, so a reader that allocated before
        // comparing counts with the stream would show up in the check below.
        allocator.resetLargest();
        if (c.convex)
            EXPECT_EQ(physics->createConvexMesh(stream), nullptr);
        else
            EXPECT_EQ(physics->createTriangleMesh(stream), nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.codes()[0], PxErrorCode::eINVALID_PARAMETER);
        // Nothing sized from a count the bytes do not back.
        EXPECT_LT(allocator.largest(), 256u * 1024u);
    }
    EXPECT_EQ(physics->getNbTriangleMeshes(), 0u);
    EXPECT_EQ(physics->getNbConvexMeshes(), 0u);
}

// Bullet's tree cannot index more triangles than the kit's limit: beyond
// it, cooking and reading refuse the mesh instead of building a tree whose
// last triangles name parts the mesh does not have.
TEST_F(KitCookedBytes, MeshesBeyondTheTreesTriangleLimitAreRefused)
{
    const PxU32 count = KitCookedMesh::kMaxTriangles + 1;
    const std::vector<PxVec3> points = {PxVec3(0, 0, 0), PxVec3(0, 0, 1), PxVec3(1, 0, 0)};
    std::vector<PxU32> indices(size_t(count) * 3);
    // The vector starts as zeros, so these two lines complete the triangle 0, 1, 2. It is in range
    // and has an area, which leaves the number of triangles as the only ground for refusing the
    // mesh.
    indices[1] = 1;
    indices[2] = 2;
    RepeatPrefix(indices.data(), 3 * sizeof(PxU32), indices.size() * sizeof(PxU32));
    errors.clear();
    MemoryStream cooked;
    EXPECT_FALSE(cookTriangles(points, indices, cooked, PxMeshFlag::e16_BIT_INDICES));
    EXPECT_TRUE(cooked.bytes.empty());
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_NE(errors.last().find("more than a mesh holds"), std::string::npos) << errors.last();

    // The same mesh as well-formed bytes: a header, three vertices, the
    // 16-bit indices, no remap table.
    std::vector<unsigned char> bytes(16 + 8 + 36 + size_t(count) * 6);
    // Only the fields that are not zero need writing: version at 8, flags at 12, vertex count at
    // 16 and triangle count at 20. Byte 4 stays 0, the byte order that needs no swapping on a
    // little-endian machine.
    std::memcpy(bytes.data(), "CKTM", 4);
    Put<PxU32>(bytes, 8, 1);
    Put<PxU32>(bytes, 12, 1);
    Put<PxU32>(bytes, 16, 3);
    Put<PxU32>(bytes, 20, count);
    std::memcpy(bytes.data() + 24, points.data(), 36);
    // The indices start at 16 + 8 + 36 = 60 and take 6 bytes per triangle. The first triangle is
    // written here and then repeated to the end, so the bytes fully back the count and the mesh
    // cannot be refused as truncated.
    for (size_t i = 0; i < 3; ++i)
        Put<PxU16>(bytes, 60 + 2 * i, static_cast<PxU16>(indices[i]));
    RepeatPrefix(bytes.data() + 60, 6, size_t(count) * 6);
    MemoryStream stream(std::move(bytes));
    errors.clear();
    EXPECT_EQ(physics->createTriangleMesh(stream), nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.codes()[0], PxErrorCode::eINVALID_PARAMETER);
    EXPECT_EQ(physics->getNbTriangleMeshes(), 0u);
}

TEST_F(KitCookedBytes, ShortReadsStillAssembleTheMesh)
{
    // A stream that hands out three bytes at a time.
    struct Trickle : PxInputStream
    {
        explicit Trickle(const std::vector<unsigned char>& b) : bytes(b) {}
        PxU32 read(void* dest, PxU32 count) override
        {
            // Gives the smallest of what is asked for, three, and what is left, so it returns 0
            // only at the end or when nothing is asked for. A short read is not the end of the
            // stream: the reader must keep asking, and the hull's 268 bytes take at least 90
            // reads.
            const size_t n = std::min<size_t>({count, 3u, bytes.size() - at});
            std::memcpy(dest, bytes.data() + at, n);
            at += n;
            return static_cast<PxU32>(n);
        }
        // Refers to the fixture's bytes without copying them, so they must outlive the stream and
        // stay unchanged while it is read.
        const std::vector<unsigned char>& bytes;
        size_t at = 0;
    } trickle(hull.bytes);
    PxConvexMesh* mesh = physics->createConvexMesh(trickle);
    ASSERT_NE(mesh, nullptr) << errors.last();
    EXPECT_EQ(mesh->getNbPolygons(), 6u);
    mesh->release();
}
} // namespace
} // namespace kittest
