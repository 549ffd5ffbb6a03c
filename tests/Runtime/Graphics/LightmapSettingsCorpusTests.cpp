/*
 * Checks the data builder's lightmap settings seeds in three ways. The stored files are replayed
 * through the fuzz exercise, the builder's current bytes are compared with those files and read
 * back into settings objects, and one stored seed is cut short and corrupted. The comparison uses
 * the files on disk, while the read-back uses the bytes straight from the builder, so a stale file
 * does not hide a read failure. Setting an environment variable makes the second test rewrite the
 * files before it compares them.
 */
#include "fuzz/LightmapSettingsExercise.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"
#include "tools/DataBuilder/LightmapSettingsWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
class LightmapSettingsCorpus : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureConvertingReaderReady(); }

    // Returns an empty vector when the file cannot be opened, so callers notice a missing seed by
    // comparing or by asserting that it is not empty.
    static std::vector<uint8_t> Stored(const std::string& name)
    {
        std::ifstream in(std::filesystem::path(CORVA_TEST_DATA_DIR) / "lightmap-settings-corpus" / name,
                         std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(LightmapSettingsCorpus, Replays)
{
    // A result of zero fails, so a replay that found no seeds cannot pass as a success.
    EXPECT_GT(ReplayCorpus("lightmap-settings-corpus", lightmapsettingsfuzz::ExerciseLightmapSettings), 0u);
}

// The seeds are the data builder's: each file holds what it writes today and
// reads back to what it wrote, the out-of-range mapping to absent answers.
TEST_F(LightmapSettingsCorpus, TheSeedsAreTheDataBuildersAndRead)
{
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "lightmap-settings-corpus";
    // The variable only has to exist; its value is not looked at.
    const bool write = std::getenv("CORVA_WRITE_LIGHTMAP_SETTINGS_SEEDS") != nullptr;
    for (const auto& [name, bytes] : BuildLightmapSettingsSeeds())
    {
        SCOPED_TRACE(name);
        if (write)
        {
            std::filesystem::create_directories(folder);
            // The temporary stream closes at the end of this statement, so the file is complete
            // before Stored opens it below.
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        EXPECT_EQ(Stored(name), bytes);

        LightmapSettings* settings = lightmapsettingsfuzz::NewSettings();
        dynamic_array<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.begin(), bytes.end());
        // The seed's name tells its byte order, and the reader must match it.
        if (name.find("big-endian") != std::string::npos)
            lightmapsettingsfuzz::Read<BinaryStreamReaderSwapped>(*settings, array);
        else
            lightmapsettingsfuzz::Read<BinaryStreamReader>(*settings, array);
        const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        if (name.rfind("scene-defaults", 0) == 0)
        {
            EXPECT_TRUE(settings->GetLightmaps().empty());
            EXPECT_EQ(settings->GetLightmapsMode(), 1);
            EXPECT_TRUE(settings->GetUseShadowmask());
            EXPECT_TRUE(mapping.GetSystems().empty());
        }
        else
        {
            ASSERT_EQ(settings->GetLightmaps().size(), 3u);
            EXPECT_EQ(settings->GetLightmaps()[2].m_Lightmap.GetInstanceID(), 2005);
            EXPECT_EQ(settings->GetLightmapsMode(), 0);
            EXPECT_FALSE(settings->GetUseShadowmask());
            EXPECT_FALSE(settings->GetGISettings().m_EnableRealtimeLightmaps);
            ASSERT_EQ(mapping.GetRenderers().size(), 3u);
            ASSERT_EQ(mapping.GetSystems().size(), 2u);
            EXPECT_EQ(mapping.GetProbesets().size(), 2u);
            const Hash128 second = mapping.GetSystems()[1].inputSystemHash;
            if (name.find("out-of-range") == std::string::npos)
            {
                EXPECT_EQ(mapping.GetRendererCountOfSystem(1), 2u);
                EXPECT_EQ(mapping.GetRendererOfSystem(1), &mapping.GetRenderers()[1]);
                EXPECT_EQ(mapping.GetInputSystemHashOfRenderer(3003), second);
                EXPECT_EQ(mapping.FindSystemAtlas(second), &mapping.GetSystemAtlases()[0]);
                int32_t x = 0, y = 0;
                EXPECT_TRUE(mapping.GetTerrainChunkCounts(mapping.GetSystems()[0].inputSystemHash, x, y));
                // Both counts are checked in one number: x = 1 and y = 2 give 12.
                EXPECT_EQ(x * 10 + y, 12);
            }
            else
            {
                EXPECT_EQ(mapping.GetRendererOfSystem(1), nullptr);
                EXPECT_EQ(mapping.GetInputSystemHashOfRenderer(3003), Hash128());
                EXPECT_EQ(mapping.FindSystemAtlas(second), nullptr);
            }
        }
        DestroySingleObject(settings);
    }
}

// Every prefix of the mapped settings, and every word of them corrupted,
// reads to defined settings through every reader and stays usable.
TEST_F(LightmapSettingsCorpus, TruncatedAndCorruptedSettingsReadDefined)
{
    const std::vector<uint8_t> bytes = Stored("mapped");
    // With no bytes both loops below would run zero times and the test would pass.
    ASSERT_FALSE(bytes.empty());
    LogCapture quiet;
    // A step of 7 starts at the empty input and lets the cuts fall at each offset within a
    // four-byte word: 0, 7, 14 and 21 leave 0, 3, 2 and 1.
    for (size_t length = 0; length < bytes.size(); length += 7)
    {
        SCOPED_TRACE(length);
        lightmapsettingsfuzz::ExerciseLightmapSettings(bytes.data(), length);
    }
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
        for (uint32_t word : {0x7fffffffu, 0xffffffffu, 0x80000000u})
        {
            SCOPED_TRACE(at);
            // Each run starts from a fresh copy, so one word is damaged at a time.
            std::vector<uint8_t> corrupt = bytes;
            std::memcpy(&corrupt[at], &word, 4);
            lightmapsettingsfuzz::ExerciseLightmapSettings(corrupt.data(), corrupt.size());
        }
}
} // namespace
