/*
 * Writes meshes with cooked collision bytes inside, reads them back while the physics module runs,
 * and follows what becomes of those bytes. A good block turns into a kit mesh held by the mesh's
 * collision data, and a bad one is logged and dropped while the rest of the mesh still loads. The
 * kit's own object counts show whether shapes are made and given back.
 */
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/Runtime/Physics/PhysicsModuleTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"
#include "tools/DataBuilder/MeshWriter.h"

#include <vector>

namespace
{
// Meshes whose files carry cooked collision bytes, read with the physics
// module running.
class MeshBakedCollisionTest : public PhysicsModuleTest
{
protected:
    Mesh* MakeTetrahedron()
    {
        Mesh* mesh = Make<Mesh>();
        mesh->SetName("Tetra");
        const Vector3f points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        mesh->SetVertices(points, 4);
        const uint32_t indices[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
        EXPECT_TRUE(mesh->SetIndices(indices, 12, 0, kMeshTopologyTriangles, 0));
        return mesh;
    }

    // Reads into a new mesh, so its collision data can only come from the bytes given.
    Mesh* Read(const std::vector<uint8_t>& bytes)
    {
        Mesh* mesh = Make<Mesh>();
        dynamic_array<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.begin(), bytes.end());
        ReadFromBytes<BinaryStreamReader>(*mesh, array);
        return mesh;
    }

    // Must be declared before the member that installs it: members are destroyed in reverse order,
    // so the device outlives its installation.
    RecordingGfxDevice device;
    ScopedGfxDevice installed{&device};
};

TEST_F(MeshBakedCollisionTest, BakedBytesBecomePhysicsMeshesAndAreWrittenEmpty)
{
    Mesh* source = MakeTetrahedron();
    MeshWriteOptions options;
    options.bakedConvex = CookMeshBytes(*source, true);
    options.bakedTriangles = CookMeshBytes(*source, false);
    ASSERT_FALSE(options.bakedConvex.empty());
    ASSERT_FALSE(options.bakedTriangles.empty());

    physicskit::PxPhysics& physics = *GetPhysicsObject();
    // Taken after cooking and before reading, so the differences below come from the read alone.
    const auto triangleMeshes = physics.getNbTriangleMeshes();
    const auto convexMeshes = physics.getNbConvexMeshes();
    Mesh* read = Read(WriteMeshBytes(*source, options));
    EXPECT_NE(read->GetCollisionMeshData().PeekConvexMesh(), nullptr);
    EXPECT_NE(read->GetCollisionMeshData().PeekTriangleMesh(), nullptr);
    EXPECT_EQ(physics.getNbTriangleMeshes(), triangleMeshes + 1);
    EXPECT_EQ(physics.getNbConvexMeshes(), convexMeshes + 1);

    // Writing keeps no collision bytes; the mesh itself is what it was.
    EXPECT_EQ(ToVector(WriteToBytes(*read)), WriteMeshBytes(*source));
    // Reading new data gives the old shapes back.
    dynamic_array<uint8_t> plain(kMemTempAlloc);
    const std::vector<uint8_t> plainBytes = WriteMeshBytes(*source);
    plain.assign(plainBytes.begin(), plainBytes.end());
    // Reads into the same mesh again. These bytes have no baked blocks, so both shapes must go and
    // the counts fall back to where they started.
    ReadFromBytes<BinaryStreamReader>(*read, plain);
    EXPECT_EQ(read->GetCollisionMeshData().PeekConvexMesh(), nullptr);
    EXPECT_EQ(physics.getNbConvexMeshes(), convexMeshes);
    EXPECT_EQ(physics.getNbTriangleMeshes(), triangleMeshes);
}

TEST_F(MeshBakedCollisionTest, RefusedBytesAreReportedAndMakeNoPhysicsMesh)
{
    Mesh* source = MakeTetrahedron();
    MeshWriteOptions options;
    // Eight arbitrary bytes, no cooked mesh at all; the triangle block below instead starts well
    // and ends halfway.
    options.bakedConvex = {1, 2, 3, 4, 5, 6, 7, 8};
    options.bakedTriangles = CookMeshBytes(*source, false);
    options.bakedTriangles.resize(options.bakedTriangles.size() / 2);
    ScriptingTests::LogEntries log;
    Mesh* read = Read(WriteMeshBytes(*source, options));
    EXPECT_EQ(read->GetCollisionMeshData().PeekConvexMesh(), nullptr);
    EXPECT_EQ(read->GetCollisionMeshData().PeekTriangleMesh(), nullptr);
    EXPECT_EQ(log.Count("Mesh 'Tetra': its baked convex collision mesh could not be read"), 1);
    EXPECT_EQ(log.Count("Mesh 'Tetra': its baked triangle collision mesh could not be read"), 1);
    // Losing both collision blocks doesn't fail the read: the four vertices are there.
    EXPECT_EQ(read->GetVertexCount(), 4u);
}
} // namespace
