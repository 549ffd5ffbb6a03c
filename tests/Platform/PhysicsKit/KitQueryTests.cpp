/*
 * Checks raycasts, sweeps, overlaps, point distances and bounds against boxes, convex hulls,
 * triangle meshes and height fields, both through a scene and through PxGeometryQuery directly.
 * The scene tests share a row of three boxes whose actors carry their index in userData;
 * TableFilter looks up its answer by that index, and Collector keeps the touches that the scene
 * hands over. Expected distances follow from the shapes' positions, so moving a box or a sample
 * means working them out again. Height fields must be registered with physics before one can be
 * created.
 */
#include "tests/Platform/PhysicsKit/KitMeshTestSupport.h"

#include <cstdint>

namespace kittest
{
namespace
{
// The pointer field holds the number itself and is never followed. It is meaningful only for
// actors tagged by addBoxes; a null userData would also read as box 0.
int IndexOf(const PxRigidActor* actor)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(actor->userData));
}

// Answers per box index, counting its calls.
struct TableFilter : PxQueryFilterCallback
{
    // The tables have one entry for each box and are indexed without a range check, so this filter
    // fits only scenes whose actors are tagged 0 to 2.
    PxQueryHitType::Enum pre[3] = {PxQueryHitType::eBLOCK, PxQueryHitType::eBLOCK, PxQueryHitType::eBLOCK};
    PxQueryHitType::Enum post[3] = {PxQueryHitType::eBLOCK, PxQueryHitType::eBLOCK, PxQueryHitType::eBLOCK};
    int preCalls = 0, postCalls = 0;
    // Filter data in the order the calls came, one entry for each pre-filter call.
    std::vector<PxFilterData> seen;
    PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape*, const PxRigidActor* actor,
                                   PxHitFlags&) override
    {
        ++preCalls;
        seen.push_back(data);
        return pre[IndexOf(actor)];
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit& hit) override
    {
        ++postCalls;
        return post[IndexOf(hit.actor)];
    }
};

// Keeps every batch of touches.
struct Collector : PxRaycastCallback
{
    // Size is how much of the storage the query may fill before it must hand over a batch, so it
    // can be at most 8.
    explicit Collector(PxU32 size) : PxRaycastCallback(storage, size) {}
    PxAgain processTouches(const PxRaycastHit* buffer, PxU32 n) override
    {
        batches.push_back(n);
        // Copied out because the query fills the same storage again for the next batch.
        hits.insert(hits.end(), buffer, buffer + n);
        // True asks the query to go on; false would end it after this batch.
        return true;
    }
    PxRaycastHit storage[8];
    std::vector<PxU32> batches;
    std::vector<PxRaycastHit> hits;
};

class KitQuery : public CookingFixture
{
protected:
    // Boxes of half size 0.5 at x = 2, 4, 6; box 0 dynamic, the others
    // static.
    void addBoxes(PxShapeFlags firstFlags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE)
    {
        for (int i = 0; i < 3; ++i)
        {
            // The cast gives both branches a common type, as static and dynamic actors are
            // different classes. The boxes stand at x = 2, 4 and 6, so their near faces are at
            // 1.5, 3.5 and 5.5.
            PxRigidActor* actor = i == 0 ? static_cast<PxRigidActor*>(physics->createRigidDynamic(PxTransform(2, 0, 0)))
                                         : physics->createRigidStatic(PxTransform(2.0f + 2.0f * i, 0.0f, 0.0f));
            actor->userData = reinterpret_cast<void*>(std::intptr_t(i));
            // Only box 0 takes the flags passed in, so a case can hide it or make it a trigger
            // while the other two stay solid.
            boxes[i] = actor->createShape(
                PxBoxGeometry(0.5f, 0.5f, 0.5f), *material,
                i == 0 ? firstFlags : PxShapeFlags(PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE));
            ASSERT_NE(boxes[i], nullptr);
            scene->addActor(*actor);
        }
    }
    PxShape* boxes[3] = {};
};

struct RayCase
{
    const char* name;
    // The pre and post tables below count only if the matching filter flag is set here.
    PxQueryFlags flags;
    PxQueryHitType::Enum pre[3];
    PxQueryHitType::Enum post[3];
    PxShapeFlags firstBox;
    PxReal originX;
    // The value -2 stands for a block whose box is left open, as with an any-hit query, where the
    // first hit found need not be the nearest.
    int block; // box index, -1 for none
    PxReal blockDistance;
    std::vector<int> touches;   // box indices in any order
    std::vector<PxU32> batches; // through a buffer of two
    int preCalls;               // -1: not checked
};

constexpr PxQueryHitType::Enum B = PxQueryHitType::eBLOCK;
constexpr PxQueryHitType::Enum T = PxQueryHitType::eTOUCH;
constexpr PxQueryHitType::Enum N = PxQueryHitType::eNONE;
constexpr PxQueryFlags kBoth = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
constexpr PxShapeFlags kSolid = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE;

// Casts one ray along +X for each row and compares block, touches and batches. With box 0 hidden
// the nearest face is at 3.5. With touch, block, touch the ray ends at box 1, so box 0 remains as
// a touch and box 2 at 5.5 is dropped. An origin of 2.2 lies within box 0, which spans 1.5 to 2.5,
// and gives distance 0.
TEST_F(KitQuery, RaycastTable)
{
    const RayCase cases[] = {
        {"nearest of three", kBoth, {B, B, B}, {B, B, B}, kSolid, 0.0f, 0, 1.5f, {}, {}, -1},
        {"all three as touches in two batches",
         kBoth | PxQueryFlag::ePREFILTER,
         {T, T, T},
         {B, B, B},
         kSolid,
         0.0f,
         -1,
         0.0f,
         {0, 1, 2},
         {2, 1},
         3},
        {"pre-filter none hides a shape",
         kBoth | PxQueryFlag::ePREFILTER,
         {N, B, B},
         {B, B, B},
         kSolid,
         0.0f,
         1,
         3.5f,
         {},
         {},
         -1},
        {"post-filter none drops a hit",
         kBoth | PxQueryFlag::ePOSTFILTER,
         {B, B, B},
         {N, B, B},
         kSolid,
         0.0f,
         1,
         3.5f,
         {},
         {},
         -1},
        {"touches beyond the block are dropped",
         kBoth | PxQueryFlag::ePREFILTER,
         {T, B, T},
         {B, B, B},
         kSolid,
         0.0f,
         1,
         3.5f,
         {0},
         {1},
         -1},
        {"any hit stops at the first",
         kBoth | PxQueryFlag::ePREFILTER | PxQueryFlag::eANY_HIT,
         {T, T, T},
         {B, B, B},
         kSolid,
         0.0f,
         -2,
         0.0f,
         {},
         {},
         1},
        {"static only", PxQueryFlag::eSTATIC, {B, B, B}, {B, B, B}, kSolid, 0.0f, 1, 3.5f, {}, {}, -1},
        {"dynamic only", PxQueryFlag::eDYNAMIC, {B, B, B}, {B, B, B}, kSolid, 0.0f, 0, 1.5f, {}, {}, -1},
        {"starting inside gives distance 0", kBoth, {B, B, B}, {B, B, B}, kSolid, 2.2f, 0, 0.0f, {}, {}, -1},
        {"query flag off is invisible",
         kBoth,
         {B, B, B},
         {B, B, B},
         PxShapeFlag::eSIMULATION_SHAPE,
         0.0f,
         1,
         3.5f,
         {},
         {},
         -1},
        {"triggers are seen",
         kBoth,
         {B, B, B},
         {B, B, B},
         PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE,
         0.0f,
         0,
         1.5f,
         {},
         {},
         -1},
    };
    for (const RayCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh world, since the boxes of the previous row would otherwise still
        // be in the way. The base SetUp has already run once for the first row, and the world of
        // the last row is left for the framework to tear down.
        TearDown();
        SetUp();
        errors.clear();
        addBoxes(c.firstBox);
        TableFilter filter;
        std::copy(std::begin(c.pre), std::end(c.pre), filter.pre);
        std::copy(std::begin(c.post), std::end(c.post), filter.post);
        // Room for two touches, so that three arrive as a batch of 2 and a batch of 1.
        Collector hits(2);
        // Slightly above the box centres but well within their half size of 0.5, so the distances
        // along X are not affected.
        const PxVec3 origin(c.originX, 0.1f, 0.0f);
        const bool any = scene->raycast(origin, PxVec3(1, 0, 0), 100.0f, hits, PxHitFlag::eDEFAULT,
                                        PxQueryFilterData(PxFilterData(), c.flags), &filter);
        // The result is true for a block or for touches alone. The open value -2 counts as a block
        // here.
        EXPECT_EQ(any, c.block != -1 || !c.touches.empty());
        if (c.block == -2)
        {
            // An any-hit query returns its find as the block even though the filter answered
            // touch, and hands over no touches.
            EXPECT_TRUE(hits.hasBlock);
            EXPECT_TRUE(hits.hits.empty());
        }
        else if (c.block >= 0)
        {
            ASSERT_TRUE(hits.hasBlock);
            EXPECT_EQ(IndexOf(hits.block.actor), c.block);
            EXPECT_EQ(hits.block.shape, boxes[c.block]);
            EXPECT_NEAR(hits.block.distance, c.blockDistance, 1e-5f);
            EXPECT_NEAR(hits.block.position.x, c.originX + c.blockDistance, 1e-5f);
            // The normal points back along the ray. This holds for the start inside a box too,
            // where there is no surface to take it from.
            EXPECT_NEAR(hits.block.normal.x, -1.0f, 1e-5f);
            // A box has no triangles to name, so the face index is the all-ones value.
            EXPECT_EQ(hits.block.faceIndex, 0xFFFFFFFFu);
        }
        else
            EXPECT_FALSE(hits.hasBlock);
        std::vector<int> touched;
        for (const PxRaycastHit& hit : hits.hits)
            touched.push_back(IndexOf(hit.actor));
        // Touches come in no promised order, so they are sorted before the comparison.
        std::sort(touched.begin(), touched.end());
        EXPECT_EQ(touched, c.touches);
        // Not sorted: the sizes must come full batch first and remainder last.
        EXPECT_EQ(hits.batches, c.batches);
        if (c.preCalls >= 0)
        {
            EXPECT_EQ(filter.preCalls, c.preCalls);
        }
        EXPECT_EQ(errors.count(), 0u) << errors.last();
    }
}

TEST_F(KitQuery, PreFilterReceivesTheQueryFilterDataAndHitFlags)
{
    addBoxes();
    TableFilter filter;
    PxRaycastBuffer hit;
    const PxFilterData data(1, 2, 3, 4);
    ASSERT_TRUE(scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 100.0f, hit, PxHitFlag::eDEFAULT,
                               PxQueryFilterData(data, kBoth | PxQueryFlag::ePREFILTER), &filter));
    // All three boxes are asked although box 0 blocks, and the size is checked before the first
    // entry is read.
    ASSERT_EQ(filter.seen.size(), 3u);
    EXPECT_EQ(filter.seen[0], data);
    EXPECT_EQ(hit.block.flags, PxHitFlag::eDEFAULT);
}

// What happens to touches depends on the room the caller gives: Collector above takes batch after
// batch, while a plain buffer keeps one batch, and a buffer without storage keeps none.
TEST_F(KitQuery, HitBufferKeepsOneBatchAndEmptyBuffersDropTouches)
{
    addBoxes();
    TableFilter filter;
    std::fill(std::begin(filter.pre), std::end(filter.pre), T);
    const PxQueryFilterData touching(PxFilterData(), kBoth | PxQueryFlag::ePREFILTER);
    PxRaycastHit storage[2];
    PxRaycastBuffer two(storage, 2);
    EXPECT_TRUE(scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 100.0f, two, PxHitFlag::eDEFAULT, touching, &filter));
    // Three boxes answer touch, but a plain buffer stops the query once its first batch is full.
    EXPECT_EQ(two.getNbTouches(), 2u);
    EXPECT_FALSE(two.hasBlock);

    // No storage for touches and no blocking answer, so there is nothing to return and the query
    // reports no hit at all.
    PxRaycastBuffer none;
    EXPECT_FALSE(
        scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 100.0f, none, PxHitFlag::eDEFAULT, touching, &filter));
    EXPECT_EQ(none.getNbAnyHits(), 0u);
}

TEST_F(KitQuery, BadArgumentsAreReportedAndHitNothing)
{
    addBoxes();
    struct Bad
    {
        const char* name;
        PxVec3 origin, direction;
        PxReal distance;
    };
    // Each row spoils one argument of an otherwise usable ray, so the refusal points at that
    // argument.
    const Bad cases[] = {
        {"non-finite origin", PxVec3(std::nanf(""), 0, 0), PxVec3(1, 0, 0), 10.0f},
        {"zero direction", PxVec3(0, 0, 0), PxVec3(0, 0, 0), 10.0f},
        {"non-unit direction", PxVec3(0, 0, 0), PxVec3(2, 0, 0), 10.0f},
        {"negative distance", PxVec3(0, 0, 0), PxVec3(1, 0, 0), -1.0f},
        {"infinite distance", PxVec3(0, 0, 0), PxVec3(1, 0, 0), INFINITY},
    };
    for (const Bad& c : cases)
    {
        SCOPED_TRACE(c.name);
        errors.clear();
        PxRaycastBuffer hit;
        EXPECT_FALSE(scene->raycast(c.origin, c.direction, c.distance, hit));
        EXPECT_FALSE(hit.hasBlock);
        // Must hold before the first code is read below.
        ASSERT_EQ(errors.codes().size(), 1u);
        EXPECT_EQ(errors.codes()[0], PxErrorCode::eINVALID_PARAMETER);
        PxSweepBuffer sweep;
        // The sweep gets the same bad arguments and has to report them by itself. A new buffer is
        // used, so nothing of the raycast can carry over.
        errors.clear();
        EXPECT_FALSE(scene->sweep(PxSphereGeometry(0.1f), PxTransform(c.origin), c.direction, c.distance, sweep));
        EXPECT_EQ(errors.count(), 1u);
    }
}

// A query started from within a filter callback is refused with an invalid operation, and the
// query around it still completes. Filters must therefore decide from their arguments alone.
TEST_F(KitQuery, ACallbackCannotStartAnotherQuery)
{
    addBoxes();
    struct Nested : PxQueryFilterCallback
    {
        PxScene* scene = nullptr;
        // Starts as true, so finding it false afterwards proves both that the callback ran and
        // that the inner query failed.
        bool inner = true;
        PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape*, const PxRigidActor*, PxHitFlags&) override
        {
            PxRaycastBuffer hit;
            inner = scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 10.0f, hit);
            return PxQueryHitType::eBLOCK;
        }
        PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override
        {
            return PxQueryHitType::eBLOCK;
        }
    } nested;
    nested.scene = scene;
    PxRaycastBuffer hit;
    EXPECT_TRUE(scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 100.0f, hit, PxHitFlag::eDEFAULT,
                               PxQueryFilterData(kBoth | PxQueryFlag::ePREFILTER), &nested));
    EXPECT_FALSE(nested.inner);
    // Not an exact count, because the filter may run for several boxes and each run makes another
    // refused query.
    ASSERT_GT(errors.count(), 0u);
    EXPECT_EQ(errors.codes()[0], PxErrorCode::eINVALID_OPERATION);
    // The outer query finished cleanly: the next one runs.
    errors.clear();
    EXPECT_TRUE(scene->raycast(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 100.0f, hit));
    EXPECT_EQ(errors.count(), 0u);
}

TEST_F(KitQuery, SweepAndOverlapFindTheBoxes)
{
    addBoxes();
    PxSweepBuffer sweep;
    ASSERT_TRUE(
        scene->sweep(PxCapsuleGeometry(0.25f, 0.5f), PxTransform(PxVec3(0, 0, 0)), PxVec3(1, 0, 0), 100.0f, sweep));
    EXPECT_EQ(IndexOf(sweep.block.actor), 0);
    // The capsule lies along X and reaches 0.5 + 0.25 = 0.75 ahead of its centre. The near face of
    // box 0 is at 1.5, which leaves 0.75 to travel.
    EXPECT_NEAR(sweep.block.distance, 0.75f, 0.01f);
    EXPECT_NEAR(sweep.block.normal.x, -1.0f, 1e-3f);

    TableFilter filter;
    // Overlaps are collected as touches here, so that more than one box can be returned.
    std::fill(std::begin(filter.pre), std::end(filter.pre), T);
    PxOverlapHit storage[4];
    PxOverlapBuffer overlap(storage, 4);
    ASSERT_TRUE(scene->overlap(PxSphereGeometry(1.2f), PxTransform(PxVec3(3, 0, 0)), overlap,
                               PxQueryFilterData(kBoth | PxQueryFlag::ePREFILTER), &filter));
    // The sphere spans x from 1.8 to 4.2. That reaches box 0, which ends at 2.5, and box 1, which
    // starts at 3.5, but not box 2, which starts at 5.5.
    ASSERT_EQ(overlap.getNbTouches(), 2u);
    std::vector<int> found = {IndexOf(storage[0].actor), IndexOf(storage[1].actor)};
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int>{0, 1}));

    PxOverlapBuffer clear;
    // This box spans 2.6 to 3.4 and fits in the gap between 2.5 and 3.5.
    EXPECT_FALSE(scene->overlap(PxBoxGeometry(0.4f, 0.4f, 0.4f), PxTransform(PxVec3(3, 0, 0)), clear));
}

class KitMeshQuery : public KitQuery
{
protected:
    // A 4 x 4 grid (cells of 1, at y = 0) whose first source triangle is
    // degenerate, so that cooked and source indices differ by one.
    PxTriangleMesh* gridMesh()
    {
        std::vector<PxVec3> points;
        // Two equal indices make the first triangle degenerate, and cooking drops it. Grid appends
        // its triangles after it, so source triangle i + 1 becomes cooked triangle i.
        std::vector<PxU32> indices = {0, 0, 1};
        Grid(4, 1.0f, points, indices);
        return triangleMesh(points, indices);
    }
};

TEST_F(KitMeshQuery, FaceIndexUVAndBackFaces)
{
    PxTriangleMesh* mesh = gridMesh();
    ASSERT_NE(mesh, nullptr);
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform());
    ground->createShape(PxTriangleMeshGeometry(mesh), *material);
    scene->addActor(*ground);

    PxRaycastBuffer hit;
    const PxVec3 down(0, -1, 0);
    // UV is requested by name, as the coordinates are used below.
    ASSERT_TRUE(scene->raycast(PxVec3(2.3f, 5.0f, 1.2f), down, 10.0f, hit, PxHitFlag::eDEFAULT | PxHitFlag::eUV));
    EXPECT_NEAR(hit.block.distance, 5.0f, 1e-5f);
    EXPECT_NEAR(hit.block.normal.y, 1.0f, 1e-5f);
    EXPECT_TRUE(hit.block.flags & PxHitFlag::eUV);
    // The face index is about to be used to index the remap table, so its range is checked first.
    ASSERT_LT(hit.block.faceIndex, mesh->getNbTriangles());
    // The remap table leads from cooked to source triangles. The point (2.3, 1.2) lies 0.3 and 0.2
    // into its cell; the sum is below 1, so it is in the first of the cell's two triangles.
    const PxU32 source = mesh->getTrianglesRemap()[hit.block.faceIndex];
    EXPECT_EQ(source, hit.block.faceIndex + 1);
    // Cell (2, 1), lower-left triangle of the cell: source 1 + 2 * (1 * 4 + 2).
    EXPECT_EQ(source, 13u);
    PxU32 t[3];
    mesh->triangle(hit.block.faceIndex, t);
    const PxVec3* v = mesh->getVertices();
    // U weighs the second vertex, v the third, and the rest goes to the first. With corners (2,
    // 1), (2, 2) and (3, 1) in x and z, u = 0.2 and v = 0.3 give x = 1.0 + 0.4 + 0.9 = 2.3 and z =
    // 0.5 + 0.4 + 0.3 = 1.2.
    const PxVec3 at = v[t[0]] * (1.0f - hit.block.u - hit.block.v) + v[t[1]] * hit.block.u + v[t[2]] * hit.block.v;
    EXPECT_NEAR(at.x, 2.3f, 1e-5f);
    EXPECT_NEAR(at.z, 1.2f, 1e-5f);

    // From below: the back face.
    const PxVec3 up(0, 1, 0);
    // Triangles are one-sided unless the query asks for both sides. With the flag the normal is
    // turned to face the ray, hence -1 below.
    EXPECT_FALSE(scene->raycast(PxVec3(2.3f, -5.0f, 1.2f), up, 10.0f, hit));
    ASSERT_TRUE(
        scene->raycast(PxVec3(2.3f, -5.0f, 1.2f), up, 10.0f, hit, PxHitFlag::eDEFAULT | PxHitFlag::eMESH_BOTH_SIDES));
    EXPECT_NEAR(hit.block.distance, 5.0f, 1e-5f);
    EXPECT_NEAR(hit.block.normal.y, -1.0f, 1e-5f);
    mesh->release();
}

TEST_F(KitMeshQuery, ScaledShapesOnASharedMeshHitWhereTheirTrianglesAre)
{
    PxTriangleMesh* mesh = gridMesh();
    ASSERT_NE(mesh, nullptr);
    PxRigidStatic* plain = physics->createRigidStatic(PxTransform());
    plain->createShape(PxTriangleMeshGeometry(mesh), *material);
    PxRigidStatic* scaled = physics->createRigidStatic(PxTransform(0.0f, -2.0f, 0.0f));
    // The scale belongs to the geometry, so both shapes can use the same cooked mesh at different
    // sizes.
    scaled->createShape(PxTriangleMeshGeometry(mesh, PxMeshScale(PxVec3(3, 1, 2), PxQuat())), *material);
    scene->addActor(*plain);
    scene->addActor(*scaled);
    // The shapes hold their own references, so the mesh stays alive for the probes.
    mesh->release();

    struct Probe
    {
        PxReal x, z;
        bool hits;
        PxReal y;
    };
    // The plain grid covers [0, 4]^2 at y = 0; the scaled one [0, 12] x
    // [0, 8] at y = -2.
    const Probe probes[] = {{1, 1, true, 0}, {10, 1, true, -2}, {3, 7, true, -2}, {13, 1, false, 0}, {1, 9, false, 0}};
    // At (1, 1) both grids lie under the ray and the plain one at 0 is met first. At (10, 1) and
    // (3, 7) only the scaled one reaches, and (13, 1) and (1, 9) are past its edges at 12 and 8.
    for (const Probe& p : probes)
    {
        PxRaycastBuffer hit;
        const bool got = scene->raycast(PxVec3(p.x, 5.0f, p.z), PxVec3(0, -1, 0), 20.0f, hit);
        EXPECT_EQ(got, p.hits) << p.x << ", " << p.z;
        if (got)
        {
            EXPECT_NEAR(hit.block.position.y, p.y, 1e-4f);
        }
    }
}

TEST_F(KitMeshQuery, ConvexMeshesAnswerLikeTheirBox)
{
    PxConvexMesh* hull = convexMesh(BoxCorners(PxVec3(0.5f)));
    ASSERT_NE(hull, nullptr);
    // A cube of half size 0.5 stretched by 2 along X has the half extents 1, 0.5 and 0.5, the same
    // as the box below. Each answer for one can thus be checked against the other.
    const PxConvexMeshGeometry convex(hull, PxMeshScale(PxVec3(2, 1, 1), PxQuat()));
    const PxBoxGeometry box(1.0f, 0.5f, 0.5f);
    const PxTransform pose(PxVec3(1, 2, 3), PxQuat(0.3f, PxVec3(0, 1, 0)));
    const PxVec3 origins[] = {PxVec3(-5, 2.1f, 3.2f), PxVec3(1, 2, 3), PxVec3(1, 8, 3.1f)};
    for (const PxVec3& origin : origins)
    {
        // The second origin is the centre of the shape. The difference is then zero and cannot be
        // normalized, so a fixed direction takes its place and the start inside is covered as
        // well.
        const PxVec3 dir = (pose.p - origin).isZero() ? PxVec3(1, 0, 0) : (pose.p - origin).getNormalized();
        PxRaycastHit a, b;
        ASSERT_EQ(PxGeometryQuery::raycast(origin, dir, convex, pose, 20.0f, PxHitFlag::eDEFAULT, 1, &a), 1u);
        ASSERT_EQ(PxGeometryQuery::raycast(origin, dir, box, pose, 20.0f, PxHitFlag::eDEFAULT, 1, &b), 1u);
        EXPECT_NEAR(a.distance, b.distance, 1e-4f);
        EXPECT_NEAR(a.normal.dot(b.normal), 1.0f, 1e-4f);
        PxVec3 ca, cb;
        // From the centre this point is still inside, as 0.3 is less than the half height of 0.5;
        // from the other origins it is outside.
        const PxVec3 probe = origin + PxVec3(0, 0.3f, 0);
        EXPECT_NEAR(PxGeometryQuery::pointDistance(probe, convex, pose, &ca),
                    PxGeometryQuery::pointDistance(probe, box, pose, &cb), 1e-4f);
        EXPECT_NEAR((ca - cb).magnitude(), 0.0f, 1e-4f);
    }
    hull->release();
}

TEST_F(KitQuery, GeometrySweepsGiveDistanceNormalAndPenetration)
{
    const PxBoxGeometry box(1.0f, 1.0f, 1.0f);
    const PxSphereGeometry sphere(0.5f);
    PxSweepHit hit;
    // The moving shape and its pose come first, then the one that stands still.
    ASSERT_TRUE(PxGeometryQuery::sweep(PxVec3(1, 0, 0), 10.0f, sphere, PxTransform(PxVec3(-5, 0.2f, 0)), box,
                                       PxTransform(), hit));
    // From -5 to the face at -1 is 4, less the radius of 0.5. The normal points from the box
    // towards the moving sphere.
    EXPECT_NEAR(hit.distance, 3.5f, 0.01f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    EXPECT_NEAR(hit.position.x, -1.0f, 0.01f);
    EXPECT_FALSE(
        PxGeometryQuery::sweep(PxVec3(0, 1, 0), 10.0f, sphere, PxTransform(PxVec3(-5, 0, 0)), box, PxTransform(), hit));

    // Starting 0.3 deep in the box's -x face.
    const PxTransform inside(PxVec3(-1.2f, 0, 0));
    // The front of the sphere is at -1.2 + 0.5 = -0.7, which is 0.3 past the face. With the MTD
    // flag that depth comes back as a negative distance.
    ASSERT_TRUE(PxGeometryQuery::sweep(PxVec3(1, 0, 0), 10.0f, sphere, inside, box, PxTransform(), hit,
                                       PxHitFlag::eDEFAULT | PxHitFlag::eMTD));
    EXPECT_NEAR(hit.distance, -0.3f, 0.01f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    // Without the flag an initial overlap gives distance 0 and the reversed sweep direction as the
    // normal. No surface is measured, so the comparison can be exact.
    ASSERT_TRUE(PxGeometryQuery::sweep(PxVec3(1, 0, 0), 10.0f, sphere, inside, box, PxTransform(), hit));
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_EQ(hit.normal, PxVec3(-1, 0, 0));

    // Against a triangle mesh floor.
    std::vector<PxVec3> points;
    std::vector<PxU32> indices;
    Grid(2, 1.0f, points, indices);
    PxTriangleMesh* mesh = triangleMesh(points, indices);
    ASSERT_NE(mesh, nullptr);
    // The sphere comes down on the middle vertex, which several triangles share, so the face index
    // is only checked for its range.
    ASSERT_TRUE(PxGeometryQuery::sweep(PxVec3(0, -1, 0), 10.0f, sphere, PxTransform(PxVec3(1, 3, 1)),
                                       PxTriangleMeshGeometry(mesh), PxTransform(), hit));
    EXPECT_NEAR(hit.distance, 2.5f, 0.01f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    EXPECT_LT(hit.faceIndex, mesh->getNbTriangles());
    mesh->release();
}

TEST_F(KitQuery, PointDistanceAndWorldBounds)
{
    const PxBoxGeometry box(1.0f, 2.0f, 0.5f);
    PxVec3 closest;
    // The nearest face is at x = 1, so the distance is 3 - 1 = 2 and the other coordinates carry
    // over to the closest point.
    EXPECT_NEAR(PxGeometryQuery::pointDistance(PxVec3(3, 0.5f, 0), box, PxTransform(), &closest), 2.0f, 1e-5f);
    EXPECT_EQ(closest, PxVec3(1, 0.5f, 0));
    // Inside the box the distance is 0 and the closest point is the query point itself.
    EXPECT_EQ(PxGeometryQuery::pointDistance(PxVec3(0.5f, 1, 0), box, PxTransform(), &closest), 0.0f);
    EXPECT_EQ(closest, PxVec3(0.5f, 1, 0));
    const PxCapsuleGeometry capsule(0.5f, 1.0f);
    // The capsule lies along X and ends at 1.0 + 0.5 = 1.5, which leaves 1.5 to the point.
    EXPECT_NEAR(PxGeometryQuery::pointDistance(PxVec3(3, 0, 0), capsule, PxTransform()), 1.5f, 1e-5f);
    EXPECT_NEAR(PxGeometryQuery::pointDistance(PxVec3(0, 2, 0), PxSphereGeometry(1.0f), PxTransform()), 1.0f, 1e-5f);

    const PxTransform pose(PxVec3(1, 2, 3), PxQuat(0.7f, PxVec3(0.6f, 0.0f, 0.8f)));
    // The last argument multiplies the extents, so 1 leaves them as they are and 2 doubles them
    // about the same centre.
    const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(box, pose, 1.0f);
    // Shows that no turned corner lies outside the bounds; it does not show that they are tight.
    for (const PxVec3& corner : BoxCorners(box.halfExtents))
    {
        const PxVec3 w = pose.transform(corner);
        EXPECT_GE(w.x, bounds.minimum.x - 1e-5f);
        EXPECT_GE(w.y, bounds.minimum.y - 1e-5f);
        EXPECT_GE(w.z, bounds.minimum.z - 1e-5f);
        EXPECT_LE(w.x, bounds.maximum.x + 1e-5f);
        EXPECT_LE(w.y, bounds.maximum.y + 1e-5f);
        EXPECT_LE(w.z, bounds.maximum.z + 1e-5f);
    }
    const PxBounds3 wider = PxGeometryQuery::getWorldBounds(box, pose, 2.0f);
    EXPECT_NEAR(wider.getExtents().x, 2.0f * bounds.getExtents().x, 1e-4f);

    errors.clear();
    std::vector<PxVec3> points;
    std::vector<PxU32> indices;
    Grid(1, 1.0f, points, indices);
    PxTriangleMesh* mesh = triangleMesh(points, indices);
    // Distance to a triangle mesh is not supported. It gives -1, which no real distance can be,
    // and one report.
    EXPECT_EQ(PxGeometryQuery::pointDistance(PxVec3(0, 1, 0), PxTriangleMeshGeometry(mesh), PxTransform()), -1.0f);
    EXPECT_EQ(errors.count(), 1u);
    mesh->release();
}
} // namespace
} // namespace kittest

namespace kittest
{
namespace
{
class KitHeightField : public CookingFixture
{
protected:
    // 3 x 3 samples: a bowl, all at height 6 but the middle one at 2.
    PxHeightField* field()
    {
        PxHeightFieldSample samples[9];
        for (PxHeightFieldSample& s : samples)
            s.height = 6;
        // Samples are stored row by row, so index 4 is row 1, column 1 of the 3 x 3 field.
        samples[4].height = 2;
        PxHeightFieldDesc desc;
        desc.nbRows = 3;
        desc.nbColumns = 3;
        // The samples exist only during this call. Tests read the field after it returns, so they
        // rely on creation having copied them.
        desc.samples = {sizeof(PxHeightFieldSample), samples};
        return physics->createHeightField(desc);
    }
};

TEST_F(KitHeightField, CreationNeedsRegistrationAndTwoByTwoSamples)
{
    // Comes before the registration on purpose: the same call succeeds further down once height
    // fields are registered.
    EXPECT_EQ(field(), nullptr);
    EXPECT_EQ(errors.codes().back(), PxErrorCode::eINVALID_OPERATION);
    PxRegisterHeightFields(*physics);
    PxHeightFieldSample one;
    PxHeightFieldDesc desc;
    // A single row has no cells, so it is refused even though there are enough columns.
    desc.nbRows = 1;
    desc.nbColumns = 5;
    desc.samples = {sizeof(one), &one};
    EXPECT_EQ(physics->createHeightField(desc), nullptr);
    EXPECT_EQ(errors.codes().back(), PxErrorCode::eINVALID_PARAMETER);
    PxHeightField* made = field();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getSample(1, 1), 2);
    EXPECT_EQ(made->getSample(0, 2), 6);
    EXPECT_EQ(made->getMinHeight(), 2);
    EXPECT_EQ(physics->getNbHeightFields(), 1u);
    made->release();
    EXPECT_EQ(physics->getNbHeightFields(), 0u);
}

TEST_F(KitHeightField, RaysBoundsAndBodiesMeetTheScaledSamples)
{
    PxRegisterHeightFields(*physics);
    PxHeightField* made = field();
    ASSERT_NE(made, nullptr);
    // Rows along x every 2, columns along z every 3, heights times 0.5.
    const PxHeightFieldGeometry geometry(made, 0.5f, 2.0f, 3.0f);
    // A moving body cannot carry a height field. The field is valid, so the refusal concerns the
    // kind of actor and has the operation code.
    PxRigidDynamic* moving = physics->createRigidDynamic(PxTransform());
    errors.clear();
    EXPECT_EQ(moving->createShape(geometry, *material), nullptr);
    EXPECT_EQ(errors.codes().back(), PxErrorCode::eINVALID_OPERATION);
    moving->release();

    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(10, 0, 0)));
    ASSERT_NE(ground->createShape(geometry, *material), nullptr);
    scene->addActor(*ground);
    // The shape keeps the field alive, so the geometry can still be used for the bounds below.
    made->release();

    PxRaycastBuffer hit;
    ASSERT_TRUE(scene->raycast(PxVec3(12, 10, 3), PxVec3(0, -1, 0), 20.0f, hit));
    // With the actor at x = 10, the ray meets local (2, 3), which is the middle sample: 2 x 0.5 =
    // 1.
    EXPECT_NEAR(hit.block.position.y, 1.0f, 1e-4f);
    EXPECT_GT(hit.block.normal.y, 0.5f);
    // On the edge between samples (0, 0) and (1, 0), both at 6 x 0.5.
    ASSERT_TRUE(scene->raycast(PxVec3(11.0f, 10, 0.0f), PxVec3(0, -1, 0), 20.0f, hit));
    EXPECT_NEAR(hit.block.position.y, 3.0f, 1e-4f);
    // The two rows of cells end at x = 10 + 2 x 2 = 14, so 15 is past the field.
    EXPECT_FALSE(scene->raycast(PxVec3(15, 10, 3), PxVec3(0, -1, 0), 20.0f, hit));

    const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(geometry, PxTransform(PxVec3(10, 0, 0)), 1.0f);
    EXPECT_NEAR(bounds.minimum.x, 10.0f, 1e-5f);
    EXPECT_NEAR(bounds.maximum.z, 6.0f, 1e-5f);
    EXPECT_NEAR(bounds.maximum.y, 3.0f, 1e-5f);
    EXPECT_NEAR(bounds.minimum.y, 1.0f, 1e-5f);

    // A ball dropped into the bowl comes to rest at its bottom.
    PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(PxVec3(11.5f, 4.0f, 3.5f)));
    ball->createShape(PxSphereGeometry(0.25f), *material);
    // Called after the shape is attached, because the inertia is worked out from the body's
    // shapes.
    PxRigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
    scene->addActor(*ball);
    // The ball starts 0.5 off the middle in x and z, so it has to roll down the slopes and not
    // merely fall.
    step(200);
    EXPECT_NEAR(ball->getGlobalPose().p.x, 12.0f, 0.2f);
    EXPECT_NEAR(ball->getGlobalPose().p.z, 3.0f, 0.2f);
    // The lowest point of the bowl is at 1.0 and the radius is 0.25, so the centre cannot rest
    // below 1.25. The sloping sides hold it a little higher, and the tolerance allows for that.
    EXPECT_NEAR(ball->getGlobalPose().p.y, 1.3f, 0.15f);
}
// Rays of any length, up to the largest float the engine passes for an
// unlimited one, meet the field where a short one does, and end: the walk
// over the field's cells stops at its bounds.
TEST_F(KitHeightField, RaysOfAnyLengthMeetTheFieldWhereShortOnesDo)
{
    PxRegisterHeightFields(*physics);
    PxHeightField* made = field();
    ASSERT_NE(made, nullptr);
    const PxTransform pose(PxVec3(10, 0, 0));
    const PxHeightFieldGeometry geometry(made, 0.5f, 0.5f, 0.5f);
    PxRigidStatic* ground = physics->createRigidStatic(pose);
    ASSERT_NE(ground->createShape(geometry, *material), nullptr);
    scene->addActor(*ground);
    made->release();
    // Above the middle sample: with all scales at 0.5 the field covers x from 10 to 11 and z from
    // 0 to 1.
    const PxVec3 origin(10.5f, 10.0f, 0.5f);
    // The tilted rays drift at most about 0.3 sideways on the way down, so they still land on the
    // field, but away from the middle sample.
    const PxVec3 directions[] = {PxVec3(0, -1, 0), PxVec3(0.01f, -1, 0.01f).getNormalized(),
                                 PxVec3(-0.02f, -1, 0.03f).getNormalized()};
    for (const PxVec3& d : directions)
    {
        PxRaycastHit shortHit;
        // A length of 20 is ample for a drop of about 9 and serves as the reference for the long
        // rays.
        ASSERT_EQ(PxGeometryQuery::raycast(origin, d, geometry, pose, 20.0f, PxHitFlag::eDEFAULT, 1, &shortHit), 1u);
        for (PxReal distance : {1e6f, 1e20f, PX_MAX_F32})
        {
            SCOPED_TRACE(testing::Message() << "direction " << d.x << ", " << d.z << ", distance " << distance);
            PxRaycastHit hit;
            ASSERT_EQ(PxGeometryQuery::raycast(origin, d, geometry, pose, distance, PxHitFlag::eDEFAULT, 1, &hit), 1u);
            EXPECT_NEAR(hit.distance, shortHit.distance, 1e-4f);
            PxRaycastBuffer sceneHit;
            // The same ray through the scene, which has to find the actor before it reaches the
            // field's cells, must agree with the direct query.
            ASSERT_TRUE(scene->raycast(origin, d, distance, sceneHit));
            EXPECT_NEAR(sceneHit.block.distance, shortHit.distance, 1e-4f);
            // Beside the field, going away from it.
            EXPECT_EQ(PxGeometryQuery::raycast(origin, PxVec3(d.x, -d.y, d.z), geometry, pose, distance,
                                               PxHitFlag::eDEFAULT, 1, &hit),
                      0u);
        }
    }
}
} // namespace
} // namespace kittest
