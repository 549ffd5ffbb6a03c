#include "Runtime/Core/Containers/HandleAllocator.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "tests/Runtime/Graphics/Mesh/MeshObjectTestSupport.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace MeshTests
{
namespace
{
// Cooks a new handle per request and writes every cook and release into a
// shared list of events.
class RecordingCooking : public PhysicsModule
{
public:
    // The previous interface is read in the initializer list, before the body installs this one;
    // the other way round the object would later restore itself.
    explicit RecordingCooking(std::vector<std::string>& events_) : events(events_), m_Previous(GetIPhysics())
    {
        SetIPhysics(this);
    }
    // Puts back what the constructor found, so nested instances must end in reverse order of their
    // making, as locals do.
    ~RecordingCooking() { SetIPhysics(m_Previous); }

    // The handle is the address of one of eight ints, good for telling cooks apart. The ninth cook
    // gets the first address again.
    void* CookCollisionMesh(Mesh&, bool convex, bool, const Matrix4x4f&, int32_t, float) override
    {
        events.push_back(convex ? "cook convex" : "cook triangles");
        return &handles[next++ % 8];
    }
    using PhysicsModule::ReleaseKitObject;
    // Overriding these two overloads would hide the others of the same name, which the
    // using-declaration keeps visible.
    void ReleaseKitObject(physicskit::PxTriangleMesh*) override { events.push_back("release triangles"); }
    void ReleaseKitObject(physicskit::PxConvexMesh*) override { events.push_back("release convex"); }

    // A reference, so the list must be declared before the recorder and outlive it.
    std::vector<std::string>& events;
    int handles[8] = {};
    int next = 0;

private:
    IPhysics* m_Previous;
};

struct RecordingListener : public MeshListener
{
    void MeshDestroyed(Mesh& mesh) override
    {
        events.push_back("destroyed");
        // Optional: calling an empty std::function would throw.
        if (onDestroyed)
            onDestroyed(mesh);
    }
    void MeshBoundsChanged(Mesh&) override { events.push_back("bounds"); }

    // The node handed to AddListener; it carries this pointer, so the list can get from the node
    // to the listener.
    ListNode<MeshListener> node{this};
    std::vector<std::string> events;
    std::function<void(Mesh&)> onDestroyed;
};

// Notes each buffer deletion with the reference count of a block the test holds.
class DeletionRecordingDevice : public RecordingGfxDevice
{
public:
    // The count is noted before the base class deletes the buffer, so the entry tells whether the
    // mesh still held its shared data at that moment.
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        if (buffer != nullptr && events != nullptr)
            events->push_back("delete buffer with " + std::to_string(held->GetRefCount()) + " references");
        RecordingGfxDevice::DeleteBuffer(buffer);
    }

    // Null turns the recording off. While it is set, held must point to a live block, because its
    // count is read without a check.
    std::vector<std::string>* events = nullptr;
    const SharedMeshData* held = nullptr;
};

// Positions, normals, tangents, colours, coordinates and one triangle.
void MakeFullMesh(Mesh& mesh)
{
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 2, 1)};
    // Makes (half, half, 0) a vector of unit length, as normals and tangents should be.
    const float half = std::sqrt(0.5f);
    const Vector3f normals[3] = {Vector3f(half, half, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)};
    // The w of a tangent is its handedness; both signs occur, so that a copy which loses it shows.
    const Vector4f tangents[3] = {Vector4f(half, half, 0, -1), Vector4f(1, 0, 0, 1), Vector4f(0, 0, 1, -1)};
    const ColorRGBA32 colors[3] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12)};
    const float uvs[6] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.125f};
    mesh.SetVertices(positions, 3);
    mesh.SetNormals(normals, 3);
    mesh.SetTangents(tangents, 3);
    mesh.SetColors32(colors, 3);
    mesh.SetUv(0, uvs, 2, 3);
    const uint32_t indices[3] = {0, 1, 2};
    // Inside a helper a failed assertion leaves the helper only; the calling test goes on.
    ASSERT_TRUE(mesh.SetIndices(indices, 3, 0, kMeshTopologyTriangles, 0));
}

// The whole vertex block as it lies in memory, all streams together, or an empty vector if the
// mesh has no block.
std::vector<uint8_t> BlockBytes(const SharedMeshData& data)
{
    const VertexData& vertices = data.m_VertexData;
    if (vertices.GetDataPtr() == nullptr)
        return {};
    return std::vector<uint8_t>(vertices.GetDataPtr(), vertices.GetDataPtr() + vertices.GetDataSize());
}
} // namespace

TEST_F(MeshTest, DirectWritesAfterAResizeAreAnnouncedBySettingTheirChannelsDirty)
{
    // The way the text-mesh generators fill a mesh.
    Mesh& mesh = MakeMesh("Text");
    PackedChannelFormat formats[kShaderChannelCount];
    std::memcpy(formats, kDefaultChannelFormats, sizeof(formats));
    // All channels go into stream 0, which is why one stride and one uploaded buffer describe
    // every vertex below.
    const uint32_t streams[kMaxVertexStreams] = {kShaderChannelsAll, 0, 0, 0};
    mesh.ResizeVertices(4, 0x0D, 0, formats, streams);
    ASSERT_EQ(mesh.GetVertexCount(), 4u);
    ASSERT_EQ(mesh.GetVertexData().GetStream(0).stride, 24);
    mesh.UploadMeshData();
    MeshUser& user = MakeUser(mesh);

    // Writes through this pointer go past the mesh, which learns of them by the SetChannelsDirty
    // call that follows.
    VertexData& data = mesh.GetWritableSharedMeshData().m_VertexData;
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = static_cast<uint8_t>(i);
    // The second argument says whether the indices changed too; with false the index flag must
    // stay clear.
    mesh.SetChannelsDirty(0x08, false);
    EXPECT_EQ(mesh.GetStateFlags() & (Mesh::kVerticesDirty | Mesh::kIndicesDirty), Mesh::kVerticesDirty);
    EXPECT_EQ(user.received, std::vector<std::string>{"OnDidModifyMesh"});

    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh.SetIndices(quad, 6, 0, kMeshTopologyTriangles, Mesh::kIndices16Bit));
    mesh.UploadMeshData();
    const MeshBuffers& buffers = mesh.GetMeshBuffersRecord();
    const std::vector<uint8_t>& uploaded = RecordingGfxDevice::BufferBytes(buffers.vertexStreams[0].buffer);
    // Four vertices of 24 bytes. One channel was named as changed, yet the loop below expects
    // every byte written by hand in the buffer.
    ASSERT_EQ(uploaded.size(), 96u);
    for (uint32_t i = 0; i < 96; ++i)
        ASSERT_EQ(uploaded[i], static_cast<uint8_t>(i)) << i;
    EXPECT_EQ(StoredIndices(mesh), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // Indices changed, or positions, tell the physics mesh; no channel and no
    // index change only sends the message.
    std::vector<std::string> events;
    RecordingCooking cooking(events);
    // HasChanged stays false until a collision mesh exists, so one is cooked before the flag is
    // tested.
    mesh.GetSharedTriangleCollisionMesh();
    user.received.clear();
    mesh.SetChannelsDirty(0, false);
    EXPECT_FALSE(mesh.GetCollisionMeshData().HasChanged());
    EXPECT_FALSE(mesh.IsDirty());
    EXPECT_EQ(user.received, std::vector<std::string>{"OnDidModifyMesh"});
    mesh.SetChannelsDirty(0, true);
    EXPECT_TRUE(mesh.GetCollisionMeshData().HasChanged());
    EXPECT_EQ(mesh.GetStateFlags() & (Mesh::kVerticesDirty | Mesh::kIndicesDirty), Mesh::kIndicesDirty);
    // Destroyed here while the recorder is still installed; in TearDown the handle would go to
    // whatever physics interface was there before.
    Destroy(mesh);
}

TEST_F(MeshTest, ClearEmptiesTheMeshWithOrWithoutItsLayoutAndKeepsTheBounds)
{
    for (const bool keepLayout : {true, false})
    {
        Mesh& mesh = MakeMesh();
        MakeFullMesh(mesh);
        // A second submesh, so that the single one found after Clear shows a reset and not a
        // leftover.
        mesh.SetSubMeshCount(2, false);
        BlendShapeVertex shapeVertex;
        shapeVertex.index = 1;
        mesh.GetWritableBlendShapeData().vertices.push_back(shapeVertex);
        mesh.GetWritableBlendShapeData().channels.push_back(MeshBlendShapeChannel());
        mesh.GetWritableSharedMeshData().m_Skin.resize(3, BoneWeights4());
        const AABB bounds = mesh.GetLocalAABB();
        const uint32_t mask = mesh.GetChannelMask();
        mesh.UploadMeshData();
        ASSERT_FALSE(mesh.IsDirty());
        MeshUser& user = MakeUser(mesh);

        mesh.Clear(keepLayout);
        EXPECT_EQ(mesh.GetVertexCount(), 0u);
        // With the layout kept the channels stay declared over zero vertices; without it no
        // channel is left.
        EXPECT_EQ(mesh.GetChannelMask(), keepLayout ? mask : 0u) << keepLayout;
        ASSERT_EQ(mesh.GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 0u);
        EXPECT_EQ(mesh.GetSubMesh(0).firstByte, 0u);
        EXPECT_TRUE(mesh.GetSharedMeshData().m_IndexBuffer.empty());
        EXPECT_TRUE(mesh.GetSharedMeshData().m_Skin.empty());
        EXPECT_TRUE(mesh.GetBlendShapeData().vertices.empty());
        EXPECT_TRUE(mesh.GetBlendShapeData().channels.empty());
        EXPECT_EQ(mesh.GetStateFlags() & Mesh::kColorsInDeviceOrder, 0);
        EXPECT_EQ(mesh.GetStateFlags() & (Mesh::kVerticesDirty | Mesh::kIndicesDirty),
                  Mesh::kVerticesDirty | Mesh::kIndicesDirty);
        // Clear leaves the old box standing on an empty mesh until RecalculateBounds is called, as
        // the next test shows.
        EXPECT_EQ(mesh.GetLocalAABB(), bounds);
        EXPECT_EQ(user.received, std::vector<std::string>{"OnDidModifyMesh"});

        // The kept layout takes new vertices without reformatting.
        const std::vector<Vector3f> positions = LinePositions(2);
        mesh.SetVertices(positions.data(), 2);
        // In the kept layout all earlier channels come back with the new vertices, though
        // positions alone were given. After a full clear the positions are the one channel, bit 0.
        EXPECT_EQ(mesh.GetChannelMask(), keepLayout ? mask : 1u);
    }
}

TEST_F(MeshTest, BoundsHoldEveryPositionAndBlendShapeTargetAndAreZeroWithoutVertices)
{
    Mesh& mesh = MakeMesh();
    // A box set by hand, so that the zero box after recalculating cannot be one that was there
    // from the start.
    mesh.SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    mesh.RecalculateBounds();
    EXPECT_EQ(mesh.GetLocalAABB(), AABB());

    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(1, 0, 1)};
    Fill(mesh, positions, {0, 1, 2});
    RecordingListener listener;
    mesh.AddListener(listener.node);
    MeshUser& user = MakeUser(mesh);
    BlendShapeData& shapes = mesh.GetWritableBlendShapeData();
    BlendShapeVertex moved;
    moved.index = 1;
    // An offset, not a place: vertex 1 at (1, 1, 1) reaches (5, 1, -2) with the shape applied.
    moved.vertex = Vector3f(4, 0, -3);
    shapes.vertices.push_back(moved);
    // An index from a damaged file is passed over.
    BlendShapeVertex stray;
    // The mesh has vertices 0 to 2, so 3 is the first index that must be skipped. If it were used,
    // the box would grow to about 100.
    stray.index = 3;
    stray.vertex = Vector3f(100, 100, 100);
    shapes.vertices.push_back(stray);

    mesh.RecalculateBounds();
    // The points and the shape's target span 0 to 5, 0 to 1 and -2 to 1.
    EXPECT_TRUE(SameBox(mesh.GetLocalAABB(), AABB(Vector3f(2.5f, 0.5f, -0.5f), Vector3f(2.5f, 0.5f, 1.5f))));
    // The submesh box is made of the plain vertices; shape targets widen the mesh box alone.
    EXPECT_TRUE(SameBox(mesh.GetSubMesh(0).localAABB, AABB(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_EQ(user.received, std::vector<std::string>{"OnDidModifyMeshBounds"});
    EXPECT_EQ(listener.events, std::vector<std::string>{"bounds"});

    mesh.Clear(true);
    mesh.RecalculateBounds();
    EXPECT_EQ(mesh.GetLocalAABB(), AABB());
}

// Turns two corners into the centre and half sizes an AABB takes: (0, 0, -1) and (2, 2, 1) give
// (1, 1, 0) and (1, 1, 1).
AABB BoxBetween(const Vector3f& minimum, const Vector3f& maximum)
{
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

// A repeated RecalculateBounds may skip its work only while nothing it reads
// changed: each edit after a first computation must show in the second.
TEST_F(MeshTest, BoundsMadeAgainAfterAnyEditAreTheBoxesOfTheEditedMesh)
{
    // The last point is in no triangle at first, so the mesh box and the submesh box differ and
    // each can be checked on its own.
    const std::vector<Vector3f> base = {Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(1, 0, 1), Vector3f(3, 3, 3)};
    const AABB baseWhole = BoxBetween(Vector3f(0, 0, 0), Vector3f(3, 3, 3));
    const AABB baseFirst = BoxBetween(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Swaps vertex 1 for vertex 3, which stretches the submesh box to the whole mesh.
    const uint32_t otherIndices[3] = {0, 2, 3};
    struct Case
    {
        const char* name;
        std::function<void(Mesh&)> edit;
        // The boxes expected after the edit and a second RecalculateBounds: the mesh's here,
        // submesh 0's below.
        AABB whole;
        AABB first;
    };
    // Colours are the edit that changes neither box. The rows that keep the submesh box or set the
    // bounds by hand leave a box behind that the next computation must replace, although no
    // position moved.
    const Case cases[] = {
        {"positions of the same count",
         [](Mesh& mesh)
         {
             // Vertex 1 moves to (2, 2, -1). The vertex count stays the same, so a check of the
             // count alone would miss it.
             const std::vector<Vector3f> moved = {Vector3f(0, 0, 0), Vector3f(2, 2, -1), Vector3f(1, 0, 1),
                                                  Vector3f(3, 3, 3)};
             mesh.SetVertices(moved.data(), 4);
         },
         BoxBetween(Vector3f(0, 0, -1), Vector3f(3, 3, 3)), BoxBetween(Vector3f(0, 0, -1), Vector3f(2, 2, 1))},
        {"colours only",
         [](Mesh& mesh)
         {
             const ColorRGBA32 colours[4] = {};
             mesh.SetColors32(colours, 4);
         },
         baseWhole, baseFirst},
        {"indices",
         [&](Mesh& mesh) { mesh.SetIndices(otherIndices, 3, 0, kMeshTopologyTriangles, 0); }, baseWhole,
         baseWhole},
        {"indices keeping the submesh box",
         [&](Mesh& mesh) { mesh.SetIndices(otherIndices, 3, 0, kMeshTopologyTriangles, Mesh::kKeepSubMeshBounds); },
         baseWhole, baseWhole},
        {"bounds set by hand",
         [](Mesh& mesh) { mesh.SetBounds(BoxBetween(Vector3f(-9, -9, -9), Vector3f(9, 9, 9))); }, baseWhole,
         baseFirst},
        {"vertex records",
         [](Mesh& mesh)
         {
             const Vector3f records[4] = {Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(1, 0, 1), Vector3f(3, 3, 6)};
             // With all offsets zero and positions alone in the mask, each record is just one
             // Vector3f.
             const uint32_t offsets[kShaderChannelCount] = {};
             mesh.SetVertexRecords(records, sizeof(Vector3f), offsets, ShaderChannelBit(kShaderChannelVertex), 4);
         },
         BoxBetween(Vector3f(0, 0, 0), Vector3f(3, 3, 6)), baseFirst},
        {"a shape written through a reference taken earlier",
         [](Mesh& mesh)
         {
             // The reference is taken before a computation and written after it, so the mesh gets
             // no call that announces the write. The target is vertex 0 moved to (-2, 0, 0).
             BlendShapeData& shapes = mesh.GetWritableBlendShapeData();
             mesh.RecalculateBounds();
             BlendShapeVertex moved;
             moved.index = 0;
             moved.vertex = Vector3f(-2, 0, 0);
             shapes.vertices.push_back(moved);
         },
         BoxBetween(Vector3f(-2, 0, 0), Vector3f(3, 3, 3)), baseFirst},
        {"positions written through shared data taken earlier",
         [](Mesh& mesh)
         {
             SharedMeshData& shared = mesh.GetWritableSharedMeshData();
             mesh.RecalculateBounds();
             VertexData& data = shared.m_VertexData;
             const Vector3f far(-4, 0, 0);
             // The start of vertex 3 within the channel, found by stride since other channels may
             // lie between. That vertex is in no triangle, so the submesh box stays.
             std::memcpy(data.GetChannelDataPtr(kShaderChannelVertex) + 3 * data.GetChannelStride(kShaderChannelVertex),
                         &far, sizeof(far));
             // Unlike the shape row, this one announces the write, as direct writes to vertex data
             // are meant to be.
             mesh.SetChannelsDirty(ShaderChannelBit(kShaderChannelVertex), false);
         },
         BoxBetween(Vector3f(-4, 0, 0), Vector3f(1, 1, 1)), baseFirst},
        {"a cleared mesh", [](Mesh& mesh) { mesh.Clear(true); }, AABB(), AABB()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh& mesh = MakeMesh();
        Fill(mesh, base, {0, 1, 2});
        mesh.RecalculateBounds();
        ASSERT_TRUE(SameBox(mesh.GetLocalAABB(), baseWhole));
        ASSERT_TRUE(SameBox(mesh.GetSubMesh(0).localAABB, baseFirst));
        c.edit(mesh);
        // Added after the edit, which may itself change bounds, so the single event belongs to the
        // second computation.
        RecordingListener listener;
        mesh.AddListener(listener.node);
        mesh.RecalculateBounds();
        EXPECT_TRUE(SameBox(mesh.GetLocalAABB(), c.whole));
        EXPECT_TRUE(SameBox(mesh.GetSubMesh(0).localAABB, c.first));
        // Skipped or not, the call is announced.
        EXPECT_EQ(listener.events, std::vector<std::string>{"bounds"});
    }
}

TEST_F(MeshTest, BoundsOfAnyNumberOfPointsFindTheExtremesWhereverTheyLieAndLeaveNaNComponentsOut)
{
    // Points on a grid of quarters (exact in half precision too), each count
    // with its extremes moved to every place in turn.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A plain scalar version to compare with. A NaN drops out for its own component only, and the
    // other two of that point still count; indices named more than once make no difference.
    auto reference = [](const std::vector<Vector3f>& points, const std::vector<uint32_t>& picked)
    {
        float low[3] = {INFINITY, INFINITY, INFINITY};
        float high[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (uint32_t index : picked)
            for (int k = 0; k < 3; ++k)
                if (!std::isnan(points[index][k]))
                {
                    low[k] = std::min(low[k], points[index][k]);
                    high[k] = std::max(high[k], points[index][k]);
                }
        const Vector3f minimum(low[0], low[1], low[2]);
        const Vector3f maximum(high[0], high[1], high[2]);
        return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
    };
    // Counts below, at and above 4 and 8, so that code taking points in groups would meet every
    // number of leftovers.
    for (const uint32_t count : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 13u})
    {
        for (uint32_t extreme = 0; extreme < count; ++extreme)
        {
            for (const bool half : {false, true})
            {
                std::vector<Vector3f> points;
                for (uint32_t i = 0; i < count; ++i)
                    points.push_back(Vector3f(0.25f * float(i % 5), -0.5f * float(i % 3), 0.75f * float(i % 2)));
                // Lowest in x and z and highest in y. The z runs from -4 up to -1 at most, still
                // below the grid's 0, and differs with the place.
                points[extreme] = Vector3f(-9.0f, 12.5f, -4.0f + 0.25f * float(extreme));
                // The mirrored point gets the highest x. In the middle of an odd count it is the
                // same point, which then lies at x = 11.
                points[count - 1 - extreme].x += 20.0f;
                if (!half && count > 2)
                    points[(extreme + 1) % count].y = nan;

                Mesh& mesh = MakeMesh();
                mesh.SetVertices(points.data(), count);
                // Every other vertex, backwards, three times: a submesh of its own count.
                std::vector<uint32_t> picked;
                // For 5 points with the extreme at 1 this is 4, 2, 1, 0 three times over, 12
                // indices. The unsigned counter is tested before it is lowered, so the loop ends
                // after 0.
                for (int repeat = 0; repeat < 3; ++repeat)
                    for (uint32_t i = count; i-- > 0;)
                        if (i % 2 == 0 || i == extreme)
                            picked.push_back(i);
                ASSERT_TRUE(mesh.SetIndices(picked.data(), uint32_t(picked.size()), 0, kMeshTopologyPoints, 0));
                if (half)
                {
                    PackedChannelFormat formats[kShaderChannelCount];
                    uint32_t streams[kMaxVertexStreams];
                    mesh.GetVertexData().GetChannelFormats(formats);
                    mesh.GetStreamsLayout(streams);
                    formats[kShaderChannelVertex] = PackChannelFormat(kChannelFormatFloat16, 3);
                    // Same count and channels, but positions now in half precision. The expected
                    // boxes still come from the original points, so the resize has to carry the
                    // positions over.
                    mesh.ResizeVertices(count, mesh.GetChannelMask(), ShaderChannelBit(kShaderChannelVertex), formats,
                                        streams);
                    ASSERT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelVertex).format, kChannelFormatFloat16);
                }
                mesh.RecalculateBounds();
                std::vector<uint32_t> all;
                for (uint32_t i = 0; i < count; ++i)
                    all.push_back(i);
                EXPECT_TRUE(SameBox(mesh.GetLocalAABB(), reference(points, all)))
                    << count << " points, extreme at " << extreme << (half ? ", half" : "");
                EXPECT_TRUE(SameBox(mesh.GetSubMesh(0).localAABB, reference(points, picked)))
                    << count << " points, extreme at " << extreme << (half ? ", half" : "");
                // Otherwise all 104 meshes of these loops would stay until TearDown.
                Destroy(mesh);
            }
        }
    }
}

TEST_F(MeshTest, NormalsAreTheAreaWeightedSumOfTheFacesAroundAVertexAndZeroForAVertexOfNoTriangle)
{
    Mesh& mesh = MakeMesh();
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 2),
                                             Vector3f(5, 5, 5)};
    // Edge 0-1 belongs to both triangles, vertices 2 and 3 to one each and vertex 4 to none.
    Fill(mesh, positions, {0, 1, 2, 1, 0, 3});
    MeshUser& user = MakeUser(mesh);
    mesh.RecalculateNormals();
    // The mesh had positions alone, so the call has to add the channel itself.
    ASSERT_TRUE(mesh.HasChannel(kShaderChannelNormal));
    std::vector<Vector3f> normals(5);
    mesh.ExtractChannel(kShaderChannelNormal, PackChannelFormat(kChannelFormatFloat, 3), normals.data());
    // Faces (0, 0, 1) of area 1/2 and (0, 2, 0) of area 1 meet at vertices 0 and 1.
    const Vector3f shared = Vector3f(0.0f, 2.0f, 1.0f) * (1.0f / std::sqrt(5.0f));
    EXPECT_TRUE(Near(normals[0], shared));
    EXPECT_TRUE(Near(normals[1], shared));
    EXPECT_TRUE(Near(normals[2], Vector3f(0, 0, 1)));
    EXPECT_TRUE(Near(normals[3], Vector3f(0, 1, 0)));
    // Compared exactly: a sum of zero must stay zero and not become NaN through a division by its
    // length.
    EXPECT_EQ(normals[4], Vector3f(0, 0, 0));
    EXPECT_EQ(user.received, std::vector<std::string>{"OnDidModifyMesh"});
    EXPECT_NE(mesh.GetStateFlags() & Mesh::kVerticesDirty, 0);
}

TEST_F(MeshTest, MarkingDynamicTwiceIsMarkingOnce)
{
    Mesh& mesh = MakeMesh();
    MakeFullMesh(mesh);
    mesh.UploadMeshData();
    MeshUser& user = MakeUser(mesh);
    mesh.MarkDynamic();
    EXPECT_NE(mesh.GetStateFlags() & Mesh::kDynamic, 0);
    EXPECT_TRUE(mesh.IsDirty());
    mesh.UploadMeshData();
    // The second call neither dirties the mesh nor sends a message, so the list below still holds
    // the one from the first.
    mesh.MarkDynamic();
    EXPECT_FALSE(mesh.IsDirty());
    EXPECT_EQ(user.received, std::vector<std::string>{"OnDidModifyMesh"});
}

TEST_F(MeshTest, ATransformedCopyMovesPointsTurnsNormalsByTheInverseTransposeAndKeepsTangentHandedness)
{
    Mesh& source = MakeMesh("Source");
    MakeFullMesh(source);
    // A box that does not fit the vertices, so that a recomputed or transformed one could not pass
    // for the copied one.
    source.SetBounds(AABB(Vector3f(7, 7, 7), Vector3f(1, 2, 3)));
    Mesh& copy = MakeMesh("Copy");
    const std::vector<Vector3f> other = LinePositions(5);
    // The target starts with another vertex count and fewer channels, all of which the copy must
    // replace.
    copy.SetVertices(other.data(), 5);
    MeshUser& user = MakeUser(copy);

    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(2.0f, 1.0f, 1.0f));
    // Column 3 is the translation (1, 2, 3), so (1, 0, 0) goes to (2 + 1, 2, 3) = (3, 2, 3).
    matrix.Get(0, 3) = 1.0f;
    matrix.Get(1, 3) = 2.0f;
    matrix.Get(2, 3) = 3.0f;
    copy.CopyTransformed(source, matrix);

    ASSERT_EQ(copy.GetVertexCount(), 3u);
    EXPECT_EQ(copy.GetChannelMask(), source.GetChannelMask());
    const std::vector<Vector3f> positions = ReadPositions(copy);
    EXPECT_TRUE(Near(positions[1], Vector3f(3, 2, 3)));
    EXPECT_TRUE(Near(positions[2], Vector3f(1, 4, 4)));
    std::vector<Vector3f> normals(3);
    copy.ExtractChannel(kShaderChannelNormal, PackChannelFormat(kChannelFormatFloat, 3), normals.data());
    // The inverse transpose halves x where the matrix doubles it: (half, half, 0) points along
    // (0.5, 1, 0), of length sqrt(1.25).
    EXPECT_TRUE(Near(normals[0], Vector3f(0.5f, 1.0f, 0.0f) * (1.0f / std::sqrt(1.25f))));
    EXPECT_TRUE(Near(normals[1], Vector3f(0, 0, 1)));
    std::vector<Vector4f> tangents(3);
    copy.ExtractChannel(kShaderChannelTangent, PackChannelFormat(kChannelFormatFloat, 4), tangents.data());
    // Tangents turn with the matrix itself, so the same start direction ends along (2, 1, 0), of
    // length sqrt(5). The translation touches neither kind of vector.
    EXPECT_TRUE(Near(Vector3f(tangents[0].x, tangents[0].y, tangents[0].z),
                     Vector3f(2.0f, 1.0f, 0.0f) * (1.0f / std::sqrt(5.0f))));
    EXPECT_EQ(tangents[0].w, -1.0f);
    EXPECT_EQ(tangents[1].w, 1.0f);
    EXPECT_EQ(ChannelBytesOf(copy, kShaderChannelColor), ChannelBytesOf(source, kShaderChannelColor));
    EXPECT_EQ(ChannelBytesOf(copy, kShaderChannelTexCoord0), ChannelBytesOf(source, kShaderChannelTexCoord0));
    EXPECT_EQ(StoredIndices(copy), StoredIndices(source));
    EXPECT_EQ(copy.GetSubMesh(0).indexCount, 3u);
    EXPECT_EQ(copy.GetLocalAABB(), source.GetLocalAABB()) << "the box is not transformed";
    EXPECT_EQ(copy.GetStateFlags() & Mesh::kColorsInDeviceOrder, source.GetStateFlags() & Mesh::kColorsInDeviceOrder);
    EXPECT_TRUE(copy.IsDirty());
    EXPECT_EQ(user.received, std::vector<std::string>{"OnDidModifyMesh"});
    EXPECT_TRUE(Near(ReadPositions(source)[1], Vector3f(1, 0, 0))) << "the source stays";
}

TEST_F(MeshTest, AHolderOfTheSharedDataKeepsTheBytesItReferencedWhateverChanges)
{
    struct Case
    {
        const char* name;
        std::function<void(Mesh&)> change;
    };
    const Vector3f moved[3] = {Vector3f(5, 5, 5), Vector3f(6, 6, 6), Vector3f(7, 7, 7)};
    const Case cases[] = {
        {"positions", [&](Mesh& mesh) { mesh.SetVertices(moved, 3); }},
        {"normals", [&](Mesh& mesh) { mesh.SetNormals(moved, 3); }},
        {"indices",
         [](Mesh& mesh)
         {
             const uint32_t indices[3] = {2, 1, 0};
             mesh.SetIndices(indices, 3, 0, kMeshTopologyTriangles, 0);
         }},
        {"clear", [](Mesh& mesh) { mesh.Clear(true); }},
        {"normals recalculated", [](Mesh& mesh) { mesh.RecalculateNormals(); }},
        {"submesh count", [](Mesh& mesh) { mesh.SetSubMeshCount(0, false); }},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = MakeMesh();
        MakeFullMesh(mesh);
        // Takes a second reference next to the mesh's own, to be given back with Release by hand.
        SharedMeshData* held = mesh.AcquireSharedMeshData();
        EXPECT_EQ(held->GetRefCount(), 2);
        const std::vector<uint8_t> vertexBytes = BlockBytes(*held);
        const std::vector<uint16_t> indices(held->GetIndices(), held->GetIndices() + held->GetIndexCount());

        c.change(mesh);
        // A shared block is not written in place: the mesh moves to one of its own and drops its
        // reference to the old, which leaves the holder with a count of 1.
        EXPECT_NE(&mesh.GetSharedMeshData(), held) << c.name;
        EXPECT_EQ(held->GetRefCount(), 1) << c.name;
        EXPECT_EQ(BlockBytes(*held), vertexBytes) << c.name;
        EXPECT_EQ(std::vector<uint16_t>(held->GetIndices(), held->GetIndices() + held->GetIndexCount()), indices)
            << c.name;
        EXPECT_EQ(held->m_SubMeshes.size(), 1u) << c.name;
        held->Release();
    }

    // The buffer record likewise: a static re-upload replaces the buffers in a copy.
    Mesh& mesh = MakeMesh();
    MakeFullMesh(mesh);
    mesh.UploadMeshData();
    MeshBuffers* held = mesh.AcquireMeshBuffers();
    GfxBuffer* const vertices = held->vertexStreams[0].buffer;
    GfxBuffer* const indices = held->indexBuffer;
    mesh.SetVertices(moved, 3);
    const uint32_t triangle[3] = {2, 1, 0};
    mesh.SetIndices(triangle, 3, 0, kMeshTopologyTriangles, 0);
    // Leaves the calls of the second upload alone in the list.
    device.calls.clear();
    mesh.UploadMeshData();
    EXPECT_NE(&mesh.GetMeshBuffersRecord(), held);
    // The held record keeps the old addresses although the device has deleted those buffers, so
    // here they serve for comparing and nothing else.
    EXPECT_EQ(held->vertexStreams[0].buffer, vertices);
    EXPECT_EQ(held->indexBuffer, indices);
    // Replaced, not updated (a new buffer may take the old one's address).
    EXPECT_EQ(device.CountOf("UpdateBuffer"), 0u);
    EXPECT_EQ(device.CallsNamed({"DeleteBuffer"}),
              (std::vector<std::string>{gfxrecord::Call("DeleteBuffer", vertices),
                                        gfxrecord::Call("DeleteBuffer", indices)}));
    EXPECT_EQ(device.CountOf("CreateVertexBuffer"), 2u);
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
}

TEST_F(MeshTest, ReferencesTakenAndDroppedOnOtherThreadsLeaveTheCountsWhole)
{
    Mesh& mesh = MakeMesh();
    MakeFullMesh(mesh);
    mesh.UploadMeshData();
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                // Holds every thread back until all four exist, so that their loops overlap.
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 2000; ++i)
                {
                    // Each round gives back just what it took. One lost step among the 8000 rounds
                    // would leave a final count other than 1.
                    SharedMeshData* data = mesh.AcquireSharedMeshData();
                    MeshBuffers* buffers = mesh.AcquireMeshBuffers();
                    buffers->Release();
                    data->Release();
                }
            });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mesh.GetSharedMeshData().GetRefCount(), 1);
    EXPECT_EQ(mesh.GetMeshBuffersRecord().GetRefCount(), 1);
}

TEST_F(MeshTest, DestructionTellsUsersThenListenersThenFreesPhysicsMeshesThenTheDeviceThenTheReferences)
{
    std::vector<std::string> events;
    RecordingCooking cooking(events);
    DeletionRecordingDevice orderDevice;
    ScopedGfxDevice installedOrder(&orderDevice);

    Mesh& mesh = MakeMesh();
    MakeFullMesh(mesh);
    // Gives the mesh its ID, which is kept in a local because it is checked once more after the
    // mesh is gone.
    mesh.AfterLoad(0);
    const uint32_t meshID = mesh.GetMeshID();
    ASSERT_NE(meshID, 0u);
    EXPECT_TRUE(GetMeshIDGenerator()->IsValid(meshID));
    // With this reference the block outlives the mesh, and its count tells at each buffer deletion
    // whether the mesh has dropped its own.
    SharedMeshData* held = mesh.AcquireSharedMeshData();
    orderDevice.held = held;
    orderDevice.events = &events;
    // Both kinds are cooked so that destruction has both to release.
    mesh.GetSharedTriangleCollisionMesh();
    mesh.GetSharedConvexCollisionMesh();

    MeshUser& user = MakeUser(mesh);
    user.onMessage = [&](MeshUser& self, const std::string& name)
    { events.push_back(name + (self.node.IsInList() ? " (linked)" : " (unlinked)")); };
    RecordingListener listener;
    mesh.AddListener(listener.node);
    // Runs inside the destruction and notes whether the users were already unlinked by then.
    listener.onDestroyed = [&](Mesh&)
    { events.push_back(std::string("listener, user ") + (user.node.IsInList() ? "linked" : "unlinked")); };

    Destroy(mesh);
    // Users hear first, while still linked, then listeners. Physics meshes go next, then the
    // vertex and index buffers. Two references at both deletions show that the mesh lets go of its
    // shared data last.
    const std::vector<std::string> expected = {
        "cook triangles",    "cook convex",    "OnDidModifyMeshDelete (linked)",  "listener, user unlinked",
        "release triangles", "release convex", "delete buffer with 2 references", "delete buffer with 2 references",
    };
    EXPECT_EQ(events, expected);
    // Only the address is compared; the mesh itself no longer exists.
    EXPECT_EQ(user.senders, std::vector<Mesh*>{&mesh});
    EXPECT_FALSE(listener.node.IsInList());
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_FALSE(GetMeshIDGenerator()->IsValid(meshID));
    // Recording stops before the block is released, as a later deletion would read its count.
    orderDevice.events = nullptr;
    held->Release();
}

TEST_F(MeshTest, PhysicsMeshesAreMadeOnRequestOrAfterLoadByTheUsageFlagsAndHearOfChangedPositions)
{
    struct Case
    {
        int32_t flags;
        std::vector<std::string> cooked;
    };
    // With both flags set the triangle mesh is cooked before the convex one.
    const Case cases[] = {
        {0, {}},
        {Mesh::kUsageBuildConvexMesh, {"cook convex"}},
        {Mesh::kUsageBuildTriangleMesh, {"cook triangles"}},
        {Mesh::kUsageBuildConvexMesh | Mesh::kUsageBuildTriangleMesh, {"cook triangles", "cook convex"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> events;
        RecordingCooking cooking(events);
        Mesh& mesh = MakeMesh();
        MakeFullMesh(mesh);
        mesh.SetMeshUsageFlags(c.flags);
        mesh.PrepareAfterLoad();
        // The second call finds the physics meshes made and must cook nothing more.
        mesh.PrepareAfterLoad();
        EXPECT_EQ(events, c.cooked) << c.flags;
        // Destroyed after the comparison, since the releases go into the same list, and before the
        // recorder goes out of scope.
        Destroy(mesh);
    }

    std::vector<std::string> events;
    RecordingCooking cooking(events);
    Mesh& mesh = MakeMesh();
    MakeFullMesh(mesh);
    EXPECT_FALSE(mesh.GetCollisionMeshData().HasChanged()) << "nothing made, nothing to rebuild";
    void* triangles = mesh.GetSharedTriangleCollisionMesh();
    // Each cook hands out another address, so an equal pointer means the first mesh was reused.
    EXPECT_EQ(mesh.GetSharedTriangleCollisionMesh(), triangles);
    EXPECT_EQ(events, std::vector<std::string>{"cook triangles"});
    const ColorRGBA32 colors[3];
    mesh.SetColors32(colors, 3);
    EXPECT_FALSE(mesh.GetCollisionMeshData().HasChanged()) << "colours do not shape the physics mesh";
    const uint32_t indices[3] = {1, 2, 0};
    mesh.SetIndices(indices, 3, 0, kMeshTopologyTriangles, 0);
    // The same triangle with its corners in another order is enough to mark the physics mesh as
    // changed.
    EXPECT_TRUE(mesh.GetCollisionMeshData().HasChanged());
    // While the cooking stand-in is there to take its handle back.
    Destroy(mesh);
}
} // namespace MeshTests
