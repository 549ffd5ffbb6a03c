/*
 * Replays the stored vertex data corpus through the fuzz exercise, then checks that the seeds on
 * disk match the data builder's output byte for byte and still read back as usable vertex data.
 */
#include "fuzz/VertexDataExercise.h"
#include "tests/Runtime/Graphics/Mesh/MeshTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"
#include "tools/DataBuilder/VertexDataWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
typedef VertexTest VertexDataCorpus;

TEST_F(VertexDataCorpus, Replays)
{
    EXPECT_GT(ReplayCorpus("vertex-data-corpus", vertexdatafuzz::ExerciseVertexData), 0u);
}

// The seeds are the data builder's: each file holds what it writes today,
// and reads back with its channels.
TEST_F(VertexDataCorpus, TheSeedsAreTheDataBuildersAndRead)
{
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "vertex-data-corpus";
    for (const auto& [name, bytes] : BuildVertexDataSeeds())
    {
        SCOPED_TRACE(name);
        std::ifstream in(folder / name, std::ios::binary);
        // A file that cannot be opened gives an empty vector, so a missing seed fails the
        // comparison below.
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, bytes);

        dynamic_array<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.begin(), bytes.end());
        VertexData data;
        if (name.find("big-endian") != std::string::npos)
            vertexdatafuzz::ReadOne<BinaryStreamReaderSwapped>(array, data);
        else
            vertexdatafuzz::ReadOne<BinaryStreamReader>(array, data);
        EXPECT_NE(data.GetVertexCount(), 0u);
        // 0x9F is bits 0 to 4 and 7: position, normal, colour, two texture coordinates and
        // tangent.
        EXPECT_EQ(data.GetChannelMask() & 0x9Fu, 0x9Fu);
    }
}
} // namespace
