#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "fuzz/MeshExercise.h"
#include "tests/Runtime/Graphics/Mesh/MeshObjectTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"
#include "tools/DataBuilder/MeshWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
using MeshCorpus = MeshTests::MeshTest;

TEST_F(MeshCorpus, Replays)
{
    // The kit up, so that every mesh read is cooked too.
    const bool started = GetPhysicsObject() == nullptr;
    if (started)
    {
        PhysicMaterial::InitializeClass();
        PhysicsManager::InitializeClass();
    }
    ASSERT_NE(GetPhysicsCooking(), nullptr);
    EXPECT_GT(ReplayCorpus("mesh-corpus", meshfuzz::ExerciseMesh), 0u);
    // Vertex data alone is no mesh, but must read as a defined one.
    EXPECT_GT(ReplayCorpus("vertex-data-corpus", meshfuzz::ExerciseMesh), 0u);
    EXPECT_GT(ReplayCorpus("packed-vector-corpus", meshfuzz::ExercisePackedDecoders), 0u);
    EXPECT_GT(ReplayCorpus("mesh-corpus", meshfuzz::ExercisePackedDecoders), 0u);
    if (started)
        PhysicsManager::CleanupClass();
}

// The seeds are the data builder's: each file holds what it writes today and
// reads back into a mesh with vertices.
TEST_F(MeshCorpus, TheSeedsAreTheDataBuildersAndRead)
{
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "mesh-corpus";
    for (const auto& [name, bytes] : BuildMeshSeeds())
    {
        SCOPED_TRACE(name);
        std::ifstream in(folder / name, std::ios::binary);
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, bytes);
        Mesh& mesh = MakeMesh();
        dynamic_array<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.begin(), bytes.end());
        if (name.find("big-endian") != std::string::npos)
            ReadFromBytes<BinaryStreamReaderSwapped>(mesh, array);
        else
            ReadFromBytes<BinaryStreamReader>(mesh, array);
        // Older layouts need the stored tree; read as current data they
        // still give a defined mesh.
        if (name.find("version-5") == std::string::npos)
        {
            EXPECT_EQ(mesh.GetVertexCount(), 5u);
            EXPECT_EQ(mesh.GetSubMeshCount(), 2u);
            EXPECT_TRUE(log.entries.empty()) << log.Messages()[0];
        }
        log.entries.clear();
    }
}
} // namespace
