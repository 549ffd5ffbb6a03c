/*
 * Replays the stored sprite renderer corpus through the fuzz exercise, and checks that its seed
 * files still match what a renderer serializes. Each seed comes from a temporary renderer that is
 * reset, given a layout, written to bytes and destroyed, and the bytes are compared with the file
 * of the seed's name. When CORVA_WRITE_SPRITE_RENDERER_SEEDS is set, the files are rewritten
 * first, so that run compares them with bytes it has just stored.
 */
#include "fuzz/SpriteRendererExercise.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
class SpriteRendererCorpus : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }
};

// A renderer of no game object stored with the layout, as a file holds it.
std::vector<uint8_t> StoredRenderer(int32_t drawMode, const Vector2f& size, int32_t tileMode, float threshold,
                                    int32_t mask)
{
    SpriteRenderer* renderer = NewTestObject<SpriteRenderer>();
    // Reset restores the layout fields to their defaults, so it has to come before the setters or
    // it would undo them.
    renderer->Reset();
    renderer->SetDrawMode(drawMode);
    renderer->SetSize(size);
    renderer->SetSpriteTileMode(tileMode);
    renderer->SetAdaptiveModeThreshold(threshold);
    renderer->SetMaskInteraction(mask);
    const dynamic_array<uint8_t> bytes = WriteObjectFields(*renderer);
    DestroySingleObject(renderer);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds()
{
    // The seeds are compared as bytes, so a NaN matches itself here, which it would not do as a
    // float.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {
        {"simple", StoredRenderer(0, Vector2f(1, 1), 0, 0.5f, 0)},
        {"sliced", StoredRenderer(1, Vector2f(3, 2), 0, 0.5f, 1)},
        {"tiled-adaptive", StoredRenderer(2, Vector2f(20, 20), 1, 0.25f, 2)},
        {"tiled-too-many", StoredRenderer(2, Vector2f(1000, 1000), 0, 0.5f, 0)},
        {"draw-mode-out-of-range", StoredRenderer(7, Vector2f(2, 2), 5, 0.5f, 9)},
        {"nan-size", StoredRenderer(2, Vector2f(nan, 1), 0, nan, 0)},
        {"negative-size", StoredRenderer(1, Vector2f(-3, 2), 0, -1.0f, 0)},
    };
}

TEST_F(SpriteRendererCorpus, Replays)
{
    EXPECT_GT(ReplayCorpus("sprite-renderer-corpus", spriterendererfuzz::ExerciseSpriteRenderer), 0u);
}

// The seeds are what a renderer of each layout writes today.
TEST_F(SpriteRendererCorpus, TheSeedsAreWhatRenderersWrite)
{
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "sprite-renderer-corpus";
    const bool write = std::getenv("CORVA_WRITE_SPRITE_RENDERER_SEEDS") != nullptr;
    for (const auto& [name, bytes] : Seeds())
    {
        SCOPED_TRACE(name);
        if (write)
        {
            std::filesystem::create_directories(folder);
            // The temporary stream closes at the end of this statement, so the read below sees the
            // whole file.
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        std::ifstream in(folder / name, std::ios::binary);
        // A file that can't be opened reads as empty and fails the comparison.
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, bytes);
    }
}
} // namespace
