/*
 * Cooks meshes into kit collision meshes and pins what comes out: the growth of the memory stream,
 * the vertex and index data extracted from a mesh, the cooked hull or triangle mesh, and the baked
 * bytes. Extraction comes first, so an unfit mesh is refused with a logged error before the kit
 * makes an object. A cooked object comes back as an untyped pointer that the test has to release
 * under the same convex flag. The kit's cooking object and its parameters are shared by the calls,
 * so its settings must be the same after each cook, whether it worked or not.
 */
#include "Platform/PhysicsKit/PxCooking.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "tests/Runtime/Physics/MeshColliderTestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace physicskit;

TEST(MemoryStream, GrowsByPagesForSmallWritesAndTwiceTheWriteForLargeOnes)
{
    // An empty stream holds no buffer; the first write allocates one.
    MemoryStream stream;
    EXPECT_EQ(stream.GetCapacity(), 0u);
    std::vector<uint8_t> bytes(20000);
    // 7 is odd, so the pattern runs through all 256 byte values before it repeats, and a byte
    // shifted by less than that shows in the compare at the end.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(stream.write(bytes.data(), 100), 100u);
    EXPECT_EQ(stream.GetCapacity(), 4096u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stream.GetData()) % 16, 0u);
    // 100 + 3996 = 4096 would just fit, yet the stream grows by another page to 8192: capacity
    // stays above the size instead of equal to it.
    EXPECT_EQ(stream.write(bytes.data() + 100, 3996), 3996u) << "reaching the capacity grows it";
    EXPECT_EQ(stream.GetCapacity(), 8192u);
    // 4096 + 5000 = 9096 passes 8192. For a write this large the growth is twice the write, so
    // capacity becomes 8192 + 10000 = 18192.
    EXPECT_EQ(stream.write(bytes.data() + 4096, 5000), 5000u);
    EXPECT_EQ(stream.GetCapacity(), 8192u + 10000u);
    EXPECT_EQ(stream.GetSize(), 9096u);

    std::vector<uint8_t> back(10000, 0);
    // The first read starts at byte 0 without a rewind, so the read position is kept apart from
    // the write position.
    EXPECT_EQ(stream.read(back.data(), 4000), 4000u);
    // 9096 - 4000 leaves 5096 bytes. The short count is how a caller learns that the stream has
    // ended; capacity beyond the size is not readable.
    EXPECT_EQ(stream.read(back.data() + 4000, 6000), 5096u) << "only what was written";
    EXPECT_EQ(stream.read(back.data(), 10), 0u);
    // Drops the 904 bytes no read has filled, so that the compare covers exactly what was written.
    back.resize(9096);
    EXPECT_EQ(back, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 9096));

    // Over bytes it does not own: reads only.
    MemoryStream over(bytes.data(), 3);
    uint8_t three[4] = {};
    // The refused write answers 0 and leaves the read position alone: the read after it still gets
    // all three bytes.
    EXPECT_EQ(over.write(bytes.data(), 1), 0u);
    EXPECT_EQ(over.read(three, 4), 3u);
    EXPECT_EQ(three[2], bytes[2]);
}

// Cook hands out a kit mesh the caller owns. Each non-null result must go back through Release, or
// the kit mesh counts that tests compare drift.
class CollisionMeshCookingTest : public MeshPhysicsTest
{
protected:
    // The error texts reported while f runs, with their instance IDs.
    template <class F> std::vector<LoggedEntries::Entry> Errors(F f)
    {
        // Listening starts just before f, so entries from building the mesh don't count.
        LoggedEntries log;
        f();
        std::vector<LoggedEntries::Entry> errors;
        // The mode is a set of bits, so the error bit is masked out; warnings and plain messages
        // are left behind.
        for (const LoggedEntries::Entry& entry : log.Entries())
            if ((entry.mode & kLogModeError) != 0)
                errors.push_back(entry);
        return errors;
    }
    // The identity matrix keeps the vertices where the mesh has them. The result is null on
    // failure; otherwise its real type follows the convex flag.
    void* Cook(Mesh& mesh, bool convex, bool inflate = false, float skinWidth = 0.0f)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        return CookCollisionMesh(mesh, convex, inflate, identity, 0, skinWidth);
    }
    // The cast from void* is unchecked, so the flag must be the one given to Cook. Null is
    // accepted, which lets a failed cook pass through.
    void Release(void* kitMesh, bool convex)
    {
        if (kitMesh == nullptr)
            return;
        if (convex)
            static_cast<PxConvexMesh*>(kitMesh)->release();
        else
            static_cast<PxTriangleMesh*>(kitMesh)->release();
    }
};

// Each case has one fault and is cooked both as triangles and as a hull. Both must give null and
// exactly one error, made of the case's message followed by the mesh description.
TEST_F(CollisionMeshCookingTest, EachExtractionFailureNamesTheMeshAndCooksNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Vector3f> corners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The asset path is empty because the mesh is made in the test. The leading space parts the
    // description from the sentence before it.
    const char* const description = " Mesh asset path \"\" Mesh name \"Broken\"";
    struct Case
    {
        const char* name;
        std::vector<Vector3f> points;
        std::vector<uint32_t> indices;
        int32_t topology;
        bool readable;
        std::string message;
    };
    // The messages carry the details of the fault: vertex 2 is (2, nan, 3), so both its index and
    // its three values are printed. Quads get an extra hint about the import settings that lines
    // and points do not.
    const Case cases[] = {
        {"unreadable",
         corners,
         {0, 1, 2},
         kMeshTopologyTriangles,
         false,
         "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible."},
        {"non-finite",
         {{0, 0, 0}, {1, 0, 0}, {2, nan, 3}},
         {0, 1, 2},
         kMeshTopologyTriangles,
         true,
         "Failed extracting collision mesh because vertex at index 2 contains a non-finite value (2.000000, nan, "
         "3.000000)."},
        {"no indices",
         corners,
         {},
         kMeshTopologyTriangles,
         true,
         "Failed getting triangles. Submesh 0 has no indices."},
        {"quads",
         corners,
         {0, 1, 2, 3},
         kMeshTopologyQuads,
         true,
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use either "
         "\"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked \"Keep Quads\" on your model's "
         "Import Settings."},
        {"lines",
         corners,
         {0, 1, 1, 2},
         kMeshTopologyLines,
         true,
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Lines\". Please use either "
         "\"TriangleStrip\" or \"Triangles\"."},
        {"points",
         corners,
         {0, 1, 2},
         kMeshTopologyPoints,
         true,
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Points\". Please use either "
         "\"TriangleStrip\" or \"Triangles\"."},
    };
    const PxU32 before = KitMeshCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh& mesh = MakeMesh("Broken", c.points, c.indices, c.topology);
        // MakeMesh skips SetIndices for an empty list, so the submesh is made here; the error
        // speaks of submesh 0, which has to exist.
        if (c.indices.empty())
            mesh.SetSubMeshCount(1, false);
        // Cleared last, when vertices and indices are already in, so that the flag is the one
        // thing wrong with the mesh.
        mesh.SetIsReadable(c.readable);
        for (bool convex : {false, true})
        {
            const std::vector<LoggedEntries::Entry> errors = Errors([&] { EXPECT_EQ(Cook(mesh, convex), nullptr); });
            // Stops here on another count, since errors[0] is read next.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].message, c.message + description);
            EXPECT_EQ(errors[0].instanceID, mesh.GetInstanceID());
        }
    }
    // Twelve refused cooks, six cases in two kinds, leave no kit mesh behind.
    EXPECT_EQ(KitMeshCount(), before);
}

TEST_F(CollisionMeshCookingTest, IndicesPastTheVerticesFailNamingTheSubmesh)
{
    Mesh& mesh = MakeCube("Damaged");
    // What a damaged file or a script can leave: the vertices cut under the indices.
    SharedMeshData& data = mesh.GetWritableSharedMeshData();
    uint16_t* indices = reinterpret_cast<uint16_t*>(data.m_IndexBuffer.data());
    // A cube has vertices 0 to 7, so 8 is the smallest index out of range. It is written straight
    // into the 16-bit buffer, past the setters, in place of the middle corner of the second
    // triangle.
    indices[4] = 8;
    const std::vector<LoggedEntries::Entry> errors = Errors([&] { EXPECT_EQ(Cook(mesh, false), nullptr); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "Failed to extract collision data: Submesh 0 has indices at or beyond the vertex "
                                 "count 8. Mesh asset path \"\" Mesh name \"Damaged\"");
}

TEST_F(CollisionMeshCookingTest, TheDescriptionCarriesTheHierarchyPathWhenTheMeshNamesAnObject)
{
    GameObject& root = MakeObject("Level");
    GameObject& child = MakeObject("Rock", root.GetTransformPtr());
    // One vertex and no indices will do, because the description uses names and paths, not
    // geometry.
    Mesh& mesh = MakeMesh("Rock Mesh", {{0, 0, 0}}, {});
    EXPECT_EQ(GetCollisionMeshDescription(mesh), "Mesh asset path \"\" Mesh name \"Rock Mesh\"");
    // The object's ID is enough: the path is built from its root down, giving "Level/Rock". The
    // mesh has a different name, so the two parts can't be confused.
    mesh.SetDescriptionObjectID(child.GetInstanceID());
    EXPECT_EQ(GetCollisionMeshDescription(mesh),
              "Scene hierarchy path \"Level/Rock\", Mesh asset path \"\" Mesh name \"Rock Mesh\"");
}

TEST_F(CollisionMeshCookingTest, StripsBecomeTrianglesAndCoincidentVerticesWeld)
{
    // Vertex 4 repeats vertex 1 bit for bit; the strip's window (1, 1, 2) is degenerate.
    Mesh& mesh = MakeMesh("Strip", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 1, 1, 2, 3, 4},
                          kMeshTopologyTriangleStrip);
    CollisionMeshExtract data;
    ASSERT_TRUE(ExtractCollisionData(mesh, data));
    EXPECT_EQ(data.vertices.size(), 4u);
    // The remap has one entry per source vertex, holding its place in the welded list. Source
    // vertex 4 maps to 1, which is why five vertices leave four.
    EXPECT_EQ(std::vector<uint16_t>(data.remap.begin(), data.remap.end()), (std::vector<uint16_t>{0, 1, 2, 3, 1}));
    // Windows 0..3: (0,1,1) and (1,1,2) degenerate, (1,2,3) even, (2,3,4) odd so
    // its first two swap; 4 is welded into 1.
    EXPECT_EQ(std::vector<uint16_t>(data.triangles.begin(), data.triangles.end()),
              (std::vector<uint16_t>{1, 2, 3, 3, 2, 1}));

    PxTriangleMesh* cooked = static_cast<PxTriangleMesh*>(Cook(mesh, false));
    ASSERT_NE(cooked, nullptr);
    EXPECT_EQ(cooked->getNbVertices(), 4u);
    // Six strip indices make 6 - 2 = 4 windows; two are degenerate, so two triangles remain.
    EXPECT_EQ(cooked->getNbTriangles(), 2u);
    Release(cooked, false);
}

TEST_F(CollisionMeshCookingTest, FlatPointsGiveNoHullUnlessInflated)
{
    // All four points have y = 0, so a hull around them has no volume.
    Mesh& flat = MakeMesh("Flat", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 2, 1, 1, 2, 3});
    const std::vector<LoggedEntries::Entry> errors = Errors([&] { EXPECT_EQ(Cook(flat, true), nullptr); });
    const std::string expected =
        "Failed to create Convex Mesh from source mesh \"Flat\". Source mesh is likely have too many smooth surface "
        "regions. Please reduce the surface smoothness of the source mesh. Alternatively turn on Inflate Mesh and "
        "increase the Skin Width sufficiently for this mesh.";
    bool found = false;
    // Searches for the text instead of expecting a single entry, as other errors may be logged by
    // the same cook.
    for (const LoggedEntries::Entry& entry : errors)
        if (entry.message == expected)
        {
            found = true;
            EXPECT_EQ(entry.instanceID, flat.GetInstanceID());
        }
    EXPECT_TRUE(found);
    // Inflating by the skin width gives the flat points thickness, so the same mesh now yields a
    // hull.
    void* inflated = Cook(flat, true, true, 0.1f);
    EXPECT_NE(inflated, nullptr);
    Release(inflated, true);
}

TEST_F(CollisionMeshCookingTest, CookingParametersComeBackOnEveryPath)
{
    PxCooking& cooking = *GetPhysicsCooking();
    // A copy, not a reference; a reference would follow the changes and compare equal to itself.
    const PxCookingParams saved = cooking.getParams();
    Mesh& good = MakeCube();
    Mesh& unreadable = MakeCube("Unreadable");
    unreadable.SetIsReadable(false);
    Mesh& flat = MakeMesh("Flat", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 2, 1});
    LogCapture quiet;
    // Each cook passes its own skin width, 0.2, 0.3 and 0.4, so a value left behind tells which
    // call left it.
    Release(Cook(good, true, true, 0.2f), true);
    EXPECT_EQ(cooking.getParams().skinWidth, saved.skinWidth);
    EXPECT_EQ(Cook(unreadable, true, true, 0.3f), nullptr);
    EXPECT_EQ(cooking.getParams().skinWidth, saved.skinWidth) << "an extraction failure restores them too";
    // Fails later than the unreadable mesh does: extraction succeeds and the hull of three flat
    // points is what can't be made.
    EXPECT_EQ(Cook(flat, true, false, 0.4f), nullptr);
    EXPECT_EQ(cooking.getParams().skinWidth, saved.skinWidth);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The last flag asks for big-endian bytes, which needs another target platform set during the
    // bake.
    EXPECT_TRUE(BakeCollisionMeshData(good, false, false, true, bytes));
    EXPECT_EQ(cooking.getParams().targetPlatform, saved.targetPlatform);
}

TEST_F(CollisionMeshCookingTest, BakedBytesFollowTheTargetsByteOrderAndAreEmptyOnFailure)
{
    Mesh& cube = MakeCube();
    for (bool convex : {false, true})
    {
        SCOPED_TRACE(convex);
        dynamic_array<uint8_t> little(kMemTempAlloc);
        dynamic_array<uint8_t> big(kMemTempAlloc);
        ASSERT_TRUE(BakeCollisionMeshData(cube, convex, false, false, little));
        ASSERT_TRUE(BakeCollisionMeshData(cube, convex, false, true, big));
        // The bytes up to offset 11 are looked at below, so there must be more than 12.
        ASSERT_GT(little.size(), 12u);
        ASSERT_EQ(big.size(), little.size());
        // Byte 4 tells the byte order, 0 for little-endian and 1 for big-endian. Being a single
        // byte it reads the same in both.
        EXPECT_EQ(little[4], 0u);
        EXPECT_EQ(big[4], 1u);
        // Version 1 in each order.
        EXPECT_EQ((std::vector<uint8_t>(little.begin() + 8, little.begin() + 12)), (std::vector<uint8_t>{1, 0, 0, 0}));
        EXPECT_EQ((std::vector<uint8_t>(big.begin() + 8, big.begin() + 12)), (std::vector<uint8_t>{0, 0, 0, 1}));
        // The little-endian bytes are what the module reads back.
        void* read = GetIPhysics()->CreateMeshFromCookedBytes(convex, little.data(), little.size());
        EXPECT_NE(read, nullptr);
        Release(read, convex);
    }
    Mesh& quads = MakeMesh("Quads", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3}, kMeshTopologyQuads);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    // A byte already in the array makes it visible that a failed bake empties it and doesn't just
    // leave it alone.
    out.push_back(7);
    LogCapture quiet;
    EXPECT_FALSE(GetIPhysics()->BakeCollisionMeshData(quads, false, false, false, out));
    EXPECT_TRUE(out.empty());
}
} // namespace
