/*
 * Gives small meshes indices through SetIndices, changes their submesh count and reads them back
 * as triangles, primitive counts and boxes. Fill or SetVertices comes first, because indices are
 * checked against the vertices the mesh already has. Results are compared on four sides: the
 * 16-bit index buffer, the submesh records that point into it by byte, the log entries, and the
 * messages a linked MeshUser gets. Most tests build their state, then clear the log or link a
 * user, so that what was recorded belongs to the call under test. The last test writes the shared
 * data directly to reach ranges that SetIndices would refuse.
 */
#include "tests/Runtime/Graphics/Mesh/MeshObjectTestSupport.h"

namespace MeshTests
{
namespace
{
// Consecutive indices from first on: Range(3, 6) gives 3 to 8. A count of 0 gives an empty vector,
// whose data() may or may not be null.
std::vector<uint32_t> Range(uint32_t first, uint32_t count)
{
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < count; ++i)
        indices.push_back(first + i);
    return indices;
}
} // namespace

// Each row breaks one rule against a fresh mesh of four vertices and one triangle. A refusal must
// leave the buffer, the submesh record and the users as they were, and log one message under the
// mesh's instance ID.
TEST_F(MeshTest, RefusedIndicesReportTheirTextWithTheMeshAndChangeNothing)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> indices;
        // A flag of its own, since an empty vector does not promise a null data().
        bool null;
        // Passed instead of indices.size(), so that the null row can still claim three indices.
        uint32_t count;
        uint32_t subMesh;
        int32_t topology;
        const char* message;
    };
    // Index 4 is the first one past vertices 0 to 3. The row with 70000 is a line strip because
    // its five indices would fail the multiple-of-three rule as triangles, before or instead of
    // the range check it is there for. Whatever the topology, the messages speak of triangles.
    const Case cases[] = {
        {"null", {}, true, 3, 0, kMeshTopologyTriangles, "failed setting triangles. triangles is NULL"},
        {"submesh",
         {0, 1, 2},
         false,
         3,
         1,
         kMeshTopologyTriangles,
         "Failed setting triangles. Submesh index is out of bounds."},
        {"not whole triangles",
         {0, 1, 2, 3},
         false,
         4,
         0,
         kMeshTopologyTriangles,
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"index past the vertices",
         {0, 1, 4},
         false,
         3,
         0,
         kMeshTopologyTriangles,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, "
         "VertexCount: 4"},
        {"wide index",
         {0, 1, 70000, 2, 3},
         false,
         5,
         0,
         kMeshTopologyLineStrip,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 5, "
         "VertexCount: 4"},
        {"negative index",
         {0, 0xFFFFFFFFu, 1},
         false,
         3,
         0,
         kMeshTopologyTriangles,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, "
         "VertexCount: 4"},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = MakeMesh();
        Fill(mesh, LinePositions(4), {0, 1, 2});
        // A copy, not a reference, so that a record changed in place would show in the comparisons
        // below.
        const SubMesh before = mesh.GetSubMesh(0);
        // Linked after Fill, whose own messages would otherwise be in the list that has to stay
        // empty.
        MeshUser& user = MakeUser(mesh);
        log.entries.clear();
        EXPECT_FALSE(mesh.SetIndices(c.null ? nullptr : c.indices.data(), c.count, c.subMesh, c.topology, 0)) << c.name;
        // Asserted, because the next check reads entry 0.
        ASSERT_EQ(log.Messages(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(log.entries[0].instanceID, mesh.GetInstanceID());
        EXPECT_EQ(StoredIndices(mesh), (std::vector<uint16_t>{0, 1, 2})) << c.name;
        EXPECT_EQ(mesh.GetSubMesh(0).indexCount, before.indexCount);
        EXPECT_EQ(mesh.GetSubMesh(0).topology, before.topology);
        EXPECT_TRUE(user.received.empty()) << c.name;
    }
}

// The multiple-of-three rule holds for triangle lists alone: five indices of lines are taken and
// stored as five, though one has no partner. A null array is accepted when the count is 0, while
// the same null with a count of 3 is refused in the test above.
TEST_F(MeshTest, OtherTopologiesTakeAnyCountAndEmptyIndicesNeedNoArray)
{
    struct Case
    {
        int32_t topology;
        uint32_t count;
    };
    for (const Case c : {Case{kMeshTopologyQuads, 4}, Case{kMeshTopologyLines, 5}, Case{kMeshTopologyPoints, 1},
                         Case{kMeshTopologyTriangleStrip, 4}, Case{kMeshTopologyTriangles, 0}})
    {
        Mesh& mesh = MakeMesh();
        // Six positions cover the largest index used, which is 4.
        const std::vector<Vector3f> positions = LinePositions(6);
        mesh.SetVertices(positions.data(), 6);
        const std::vector<uint32_t> indices = Range(0, c.count);
        EXPECT_TRUE(mesh.SetIndices(c.count != 0 ? indices.data() : nullptr, c.count, 0, c.topology, 0));
        EXPECT_EQ(mesh.GetSubMesh(0).indexCount, c.count);
        EXPECT_EQ(mesh.GetSubMesh(0).topology, c.topology);
        EXPECT_TRUE(log.entries.empty()) << c.topology;
    }
}

TEST_F(MeshTest, IndicesOfASubMeshMoveTheLaterSubMeshesAndComeFromEitherIndexWidth)
{
    Mesh& mesh = MakeMesh();
    const std::vector<Vector3f> positions = LinePositions(12);
    mesh.SetVertices(positions.data(), 12);
    // The submeshes must exist before their indices are set, since a submesh index past the count
    // is refused.
    mesh.SetSubMeshCount(3, false);
    const uint16_t first16[] = {0, 1, 2};
    const std::vector<uint32_t> second = Range(3, 6);
    const uint16_t third16[] = {9, 10, 11};
    ASSERT_TRUE(mesh.SetIndices(first16, 3, 0, kMeshTopologyTriangles, Mesh::kIndices16Bit));
    ASSERT_TRUE(mesh.SetIndices(second.data(), 6, 1, kMeshTopologyTriangles, 0));
    ASSERT_TRUE(mesh.SetIndices(third16, 3, 2, kMeshTopologyTriangles, Mesh::kIndices16Bit));
    // Offsets are in bytes of the 16-bit buffer, whatever width came in: three indices take 6
    // bytes, and the six 32-bit ones after them take 12, so submesh 2 starts at 18.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(mesh.GetSubMesh(2).firstByte, 18u);

    // Grown, then shrunk: the bytes behind move with their submeshes.
    const std::vector<uint32_t> longer = {2, 1, 0, 0, 2, 1, 1, 0, 2};
    ASSERT_TRUE(mesh.SetIndices(longer.data(), 9, 0, kMeshTopologyTriangles, 0));
    // Submesh 0 grew from 3 to 9 indices, 12 bytes more, so both later starts move by 12: 6 to 18
    // and 18 to 30.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 18u);
    EXPECT_EQ(mesh.GetSubMesh(2).firstByte, 30u);
    EXPECT_EQ(StoredIndices(mesh), (std::vector<uint16_t>{2, 1, 0, 0, 2, 1, 1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    const uint16_t lines16[] = {5, 4};
    ASSERT_TRUE(mesh.SetIndices(lines16, 2, 1, kMeshTopologyLines, Mesh::kIndices16Bit));
    // Submesh 1 still starts at 18 and now holds two indices, 4 bytes, which puts submesh 2 at 22.
    EXPECT_EQ(mesh.GetSubMesh(2).firstByte, 22u);
    EXPECT_EQ(StoredIndices(mesh), (std::vector<uint16_t>{2, 1, 0, 0, 2, 1, 1, 0, 2, 5, 4, 9, 10, 11}));
    // Reading submesh 2 through its record shows that the moved bytes and the moved offset still
    // agree.
    EXPECT_EQ(Triangles(mesh, 2), (std::vector<int32_t>{9, 10, 11}));

    // The same indices from 16 and from 32 bits store the same.
    Mesh& other = MakeMesh();
    other.SetVertices(positions.data(), 12);
    const std::vector<uint32_t> wide = {2, 1, 0, 0, 2, 1, 1, 0, 2};
    ASSERT_TRUE(other.SetIndices(wide.data(), 9, 0, kMeshTopologyTriangles, 0));
    const uint16_t narrow[] = {2, 1, 0, 0, 2, 1, 1, 0, 2};
    Mesh& third = MakeMesh();
    third.SetVertices(positions.data(), 12);
    ASSERT_TRUE(third.SetIndices(narrow, 9, 0, kMeshTopologyTriangles, Mesh::kIndices16Bit));
    EXPECT_EQ(StoredIndices(other), StoredIndices(third));
}

TEST_F(MeshTest, IndicesGiveTheirSubMeshItsVertexRangeAndBoundsUnlessAskedToKeepTheBounds)
{
    Mesh& mesh = MakeMesh();
    // Vertices 1 and 4 lie far out on purpose. Vertex 4 falls inside the range 2 to 5 of the first
    // index set without being named by it, so a box made from the vertex range instead of the
    // indices would reach 50.
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0),  Vector3f(9, 9, 9),    Vector3f(1, 2, 3),
                                             Vector3f(-1, 4, 0), Vector3f(50, 50, 50), Vector3f(3, -2, 1)};
    mesh.SetVertices(positions.data(), 6);
    const AABB meshBounds = mesh.GetLocalAABB();
    MeshUser& user = MakeUser(mesh);

    const std::vector<uint32_t> indices = {2, 5, 3};
    ASSERT_TRUE(mesh.SetIndices(indices.data(), 3, 0, kMeshTopologyTriangles, 0));
    const SubMesh& record = mesh.GetSubMesh(0);
    // The lowest index is 2 and the highest 5, so the range starts at 2 and spans 5 - 2 + 1 = 4
    // vertices, the unused vertex 4 included.
    EXPECT_EQ(record.firstVertex, 2u);
    EXPECT_EQ(record.vertexCount, 4u);
    // Vertices 2, 5 and 3 span -1 to 3, -2 to 4 and 0 to 3; an AABB takes the centre (1, 1, 1.5)
    // and the half sizes (2, 3, 1.5).
    EXPECT_TRUE(SameBox(record.localAABB, AABB(Vector3f(1.0f, 1.0f, 1.5f), Vector3f(2.0f, 3.0f, 1.5f))));
    EXPECT_EQ(mesh.GetLocalAABB(), meshBounds);
    // The order counts: the bounds message comes before the general one.
    EXPECT_EQ(user.received, (std::vector<std::string>{"OnDidModifyMeshBounds", "OnDidModifyMesh"}));

    user.received.clear();
    const std::vector<uint32_t> others = {0, 1, 4};
    // With this flag the vertex range still follows the new indices, 0 to 4, but the box stays
    // that of the old ones and no bounds message is sent. The caller is left with a box that need
    // not fit.
    ASSERT_TRUE(mesh.SetIndices(others.data(), 3, 0, kMeshTopologyTriangles, Mesh::kKeepSubMeshBounds));
    EXPECT_EQ(mesh.GetSubMesh(0).firstVertex, 0u);
    EXPECT_EQ(mesh.GetSubMesh(0).vertexCount, 5u);
    EXPECT_TRUE(SameBox(mesh.GetSubMesh(0).localAABB, AABB(Vector3f(1.0f, 1.0f, 1.5f), Vector3f(2.0f, 3.0f, 1.5f))));
    EXPECT_EQ(user.received, std::vector<std::string>{"OnDidModifyMesh"});

    // Setting no indices resets the range and the box, rather than leaving those of the indices
    // that went.
    ASSERT_TRUE(mesh.SetIndices(nullptr, 0, 0, kMeshTopologyTriangles, 0));
    EXPECT_EQ(mesh.GetSubMesh(0).firstVertex, 0u);
    EXPECT_EQ(mesh.GetSubMesh(0).vertexCount, 0u);
    EXPECT_EQ(mesh.GetSubMesh(0).localAABB, AABB());
}

TEST_F(MeshTest, SubMeshCountsCutGrowOrEmptyTheSubMeshesWithoutAMessage)
{
    Mesh& mesh = MakeMesh();
    const std::vector<Vector3f> positions = LinePositions(6);
    mesh.SetVertices(positions.data(), 6);
    mesh.SetSubMeshCount(2, false);
    const std::vector<uint32_t> a = {0, 1, 2};
    const std::vector<uint32_t> b = {3, 4, 5};
    ASSERT_TRUE(mesh.SetIndices(a.data(), 3, 0, kMeshTopologyTriangles, 0));
    ASSERT_TRUE(mesh.SetIndices(b.data(), 3, 1, kMeshTopologyTriangles, 0));
    // Uploading clears the dirty flags, so the later IsDirty check speaks for the count changes
    // alone.
    mesh.UploadMeshData();
    ASSERT_FALSE(mesh.IsDirty());
    MeshUser& user = MakeUser(mesh);

    mesh.SetSubMeshCount(4, false);
    ASSERT_EQ(mesh.GetSubMeshCount(), 4u);
    for (uint32_t i : {2u, 3u})
    {
        const SubMesh& added = mesh.GetSubMesh(i);
        // Added submeshes start empty at the end of the index buffer: six indices of 2 bytes make
        // 12.
        EXPECT_EQ(added.firstByte, 12u);
        EXPECT_EQ(added.indexCount, 0u);
        EXPECT_EQ(added.topology, kMeshTopologyTriangles);
        EXPECT_EQ(added.vertexCount, 0u);
    }
    // An unchanged count does nothing, even with bounds asked for: no message is sent.
    mesh.SetSubMeshCount(4, true);
    EXPECT_TRUE(user.received.empty());

    // Cutting takes the indices of the dropped submeshes out of the buffer too, so 3, 4 and 5 go
    // with submesh 1.
    mesh.SetSubMeshCount(1, false);
    EXPECT_EQ(mesh.GetSubMeshCount(), 1u);
    EXPECT_EQ(StoredIndices(mesh), (std::vector<uint16_t>{0, 1, 2}));
    mesh.SetSubMeshCount(0, false);
    EXPECT_EQ(mesh.GetSubMeshCount(), 0u);
    EXPECT_TRUE(mesh.GetSharedMeshData().m_IndexBuffer.empty());
    EXPECT_TRUE(user.received.empty());
    // Even after the buffer was emptied the mesh does not count as dirty, and no user heard of it.
    EXPECT_FALSE(mesh.IsDirty());

    // Growing with bounds asked for recomputes them (and says so).
    mesh.SetSubMeshCount(1, true);
    EXPECT_EQ(mesh.GetSubMesh(0).firstByte, 0u);
    EXPECT_EQ(user.received, std::vector<std::string>{"OnDidModifyMeshBounds"});
}

TEST_F(MeshTest, TrianglesOfQuadsAndStripsAndTheRefusalOfLinesAndPoints)
{
    struct Case
    {
        const char* name;
        int32_t topology;
        std::vector<uint32_t> indices;
        std::vector<int32_t> triangles;
    };
    // A quad a b c d becomes a b c and a c d, and the rest of a partial quad is dropped. In a
    // strip each odd triangle swaps its first two indices to keep the winding, and a triangle with
    // a repeated index is left out but still counts for that parity. In the joined strip 5 6 7 is
    // triangle number 5, counted from 0, hence 6 5 7.
    const Case cases[] = {
        {"triangles", kMeshTopologyTriangles, {0, 1, 2, 2, 3, 4}, {0, 1, 2, 2, 3, 4}},
        {"quads", kMeshTopologyQuads, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"partial quad", kMeshTopologyQuads, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 0, 2, 3}},
        {"strip", kMeshTopologyTriangleStrip, {0, 1, 2, 3, 4}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {"strip with a repeat", kMeshTopologyTriangleStrip, {0, 1, 1, 2, 3}, {1, 2, 3}},
        {"strip joining two", kMeshTopologyTriangleStrip, {0, 1, 2, 2, 5, 5, 6, 7}, {0, 1, 2, 6, 5, 7}},
        {"strip of two", kMeshTopologyTriangleStrip, {0, 1}, {}},
        {"strip of one", kMeshTopologyTriangleStrip, {3}, {}},
        {"empty strip", kMeshTopologyTriangleStrip, {}, {}},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = MakeMesh();
        Fill(mesh, LinePositions(8), c.indices, c.topology);
        EXPECT_EQ(Triangles(mesh, 0), c.triangles) << c.name;
        // With a single submesh, asking for all submeshes must give the same list as asking for
        // submesh 0.
        EXPECT_EQ(Triangles(mesh), c.triangles) << c.name;
        EXPECT_TRUE(log.entries.empty()) << c.name;
    }

    Mesh& mesh = MakeMesh();
    const std::vector<Vector3f> positions = LinePositions(4);
    mesh.SetVertices(positions.data(), 4);
    mesh.SetSubMeshCount(5, false);
    const std::vector<uint32_t> strip = {0, 1, 2, 3};
    const std::vector<uint32_t> pair = {1, 2};
    ASSERT_TRUE(mesh.SetIndices(strip.data(), 4, 0, kMeshTopologyTriangleStrip, 0));
    ASSERT_TRUE(mesh.SetIndices(pair.data(), 2, 1, kMeshTopologyLines, 0));
    ASSERT_TRUE(mesh.SetIndices(strip.data(), 4, 2, kMeshTopologyLineStrip, 0));
    ASSERT_TRUE(mesh.SetIndices(pair.data(), 2, 3, kMeshTopologyPoints, 0));
    ASSERT_TRUE(mesh.SetIndices(strip.data(), 3, 4, kMeshTopologyTriangles, 0));
    log.entries.clear();
    for (uint32_t i = 1; i <= 3; ++i)
        EXPECT_TRUE(Triangles(mesh, i).empty()) << i;
    // The whole-mesh read skips the refused submeshes and joins the others in order: the strip's
    // two triangles, then submesh 4.
    EXPECT_EQ(Triangles(mesh), (std::vector<int32_t>{0, 1, 2, 2, 1, 3, 0, 1, 2}));
    const std::string lines = "Failed getting triangles. Submesh topology is lines or points.";
    // Three messages from the loop and three more from the whole-mesh read, which reports each
    // refused submesh separately.
    EXPECT_EQ(log.Messages(), std::vector<std::string>(6, lines));
    EXPECT_EQ(log.entries[0].instanceID, mesh.GetInstanceID());

    log.entries.clear();
    // Five submeshes end at index 4, so 5 is the first one out of bounds.
    EXPECT_TRUE(Triangles(mesh, 5).empty());
    ASSERT_EQ(log.Messages(), std::vector<std::string>{"Failed getting triangles. Submesh index is out of bounds."});
    EXPECT_EQ(log.entries[0].instanceID, mesh.GetInstanceID());
}

TEST_F(MeshTest, PrimitiveCountsFollowEachSubMeshsTopology)
{
    struct Case
    {
        int32_t topology;
        uint32_t count;
        int32_t primitives;
    };
    // Triangles give n / 3, lines n / 2 and quads two triangles for each whole four, so 10 indices
    // give 4. Strips give n - 2 and line strips n - 1, held at 0 for short ones: a plain unsigned
    // 1 - 2 would wrap.
    const Case cases[] = {
        {kMeshTopologyTriangles, 9, 3},     {kMeshTopologyTriangleStrip, 7, 5}, {kMeshTopologyTriangleStrip, 1, 0},
        {kMeshTopologyTriangleStrip, 0, 0}, {kMeshTopologyQuads, 10, 4},        {kMeshTopologyLines, 7, 3},
        {kMeshTopologyLineStrip, 6, 5},     {kMeshTopologyLineStrip, 0, 0},     {kMeshTopologyPoints, 4, 4},
    };
    Mesh& all = MakeMesh();
    const std::vector<Vector3f> positions = LinePositions(10);
    all.SetVertices(positions.data(), 10);
    all.SetSubMeshCount(static_cast<uint32_t>(std::size(cases)), false);
    int32_t total = 0;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        Mesh& mesh = MakeMesh();
        mesh.SetVertices(positions.data(), 10);
        const std::vector<uint32_t> indices = Range(0, c.count);
        ASSERT_TRUE(mesh.SetIndices(indices.data(), c.count, 0, c.topology, 0));
        EXPECT_EQ(mesh.GetPrimitiveCount(), c.primitives) << c.topology << "/" << c.count;
        ASSERT_TRUE(all.SetIndices(indices.data(), c.count, uint32_t(i), c.topology, 0));
        total += c.primitives;
    }
    // A mesh of mixed topologies must sum its submeshes one by one, here to 24; a single rule
    // applied to the total index count would not give that.
    EXPECT_EQ(all.GetPrimitiveCount(), total);
}

TEST_F(MeshTest, SubMeshRangesFromFilesAreCutToTheIndexBufferAndReportedOnce)
{
    Mesh& mesh = MakeMesh();
    const std::vector<Vector3f> positions = LinePositions(6);
    Fill(mesh, positions, {0, 1, 2, 3, 4, 5});
    // What a damaged file could hold: a count past the buffer, then a first byte past it.
    SharedMeshData& data = mesh.GetWritableSharedMeshData();
    // Written past SetIndices, which keeps such counts out. The buffer holds 12 bytes, so reads
    // must stop after six indices.
    data.m_SubMeshes[0].indexCount = 1000;
    log.entries.clear();
    EXPECT_EQ(Triangles(mesh), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    mesh.RecalculateBounds();
    EXPECT_TRUE(SameBox(mesh.GetSubMesh(0).localAABB, mesh.GetLocalAABB()));
    // Both GetTriangles and RecalculateBounds met the bad range, yet it is logged once.
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "Mesh 'Dots': submesh 0 (first byte 0, 1000 indices) lies outside its index "
                                      "buffer of 12 bytes; only the indices inside it are used");
    EXPECT_EQ(log.entries[0].instanceID, mesh.GetInstanceID());

    data.m_SubMeshes[0].firstByte = 4000;
    // A start past the buffer leaves no indices at all: an empty list, a null pointer and a zero
    // box. The log stays at one entry even though the range is now wrong in another way.
    EXPECT_TRUE(Triangles(mesh).empty());
    EXPECT_EQ(mesh.GetSubMeshIndexData(0), nullptr);
    mesh.RecalculateBounds();
    EXPECT_EQ(mesh.GetSubMesh(0).localAABB, AABB());
    EXPECT_EQ(log.entries.size(), 1u);

    // A stored index past the vertices is left out of the submesh's box.
    data.m_SubMeshes[0].firstByte = 0;
    data.m_SubMeshes[0].indexCount = 3;
    // The buffer is kept as bytes, hence the cast. The submesh now reads 0, 40, 2 on a mesh of six
    // vertices.
    reinterpret_cast<uint16_t*>(data.m_IndexBuffer.data())[1] = 40;
    mesh.RecalculateBounds();
    // The box of vertices 0 and 2 alone, (0, 0, 0) and (2, 1, -2).
    EXPECT_TRUE(SameBox(mesh.GetSubMesh(0).localAABB, AABB(Vector3f(1.0f, 0.5f, -1.0f), Vector3f(1.0f, 0.5f, 1.0f))));
}
} // namespace MeshTests
