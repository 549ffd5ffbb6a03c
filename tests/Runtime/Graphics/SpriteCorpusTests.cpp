/*
 * Replays the stored sprite corpus through the fuzz exerciser, and checks that the seed files
 * match what the data builder writes now and can be read back into a sprite with valid mesh data.
 */
#include "fuzz/SpriteExercise.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"
#include "tools/DataBuilder/SpriteWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
class SpriteCorpus : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }
};

TEST_F(SpriteCorpus, Replays)
{
    // An empty corpus would replay without error, so at least one file must have been run.
    EXPECT_GT(ReplayCorpus("sprite-corpus", spritefuzz::ExerciseSprite), 0u);
}

// The seeds are the data builder's: each file holds what it writes today and
// reads back into a drawable sprite.
TEST_F(SpriteCorpus, TheSeedsAreTheDataBuildersAndRead)
{
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "sprite-corpus";
    for (const auto& [name, bytes] : BuildSpriteSeeds())
    {
        SCOPED_TRACE(name);
        std::ifstream in(folder / name, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration. A missing
        // file reads as empty and fails the comparison below.
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, bytes);

        dynamic_array<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.begin(), bytes.end());
        Sprite* sprite = NewTestObject<Sprite>();
        ReadObjectFields<BinaryStreamReader>(*sprite, array);
        EXPECT_STREQ("seed", sprite->GetName());
        EXPECT_FLOAT_EQ(2.0f, sprite->GetPixelsToUnits());
        EXPECT_TRUE(CheckSpriteMeshData(*sprite->GetRenderData().GetMeshData()));
        DestroySingleObject(sprite);
    }
}
} // namespace
