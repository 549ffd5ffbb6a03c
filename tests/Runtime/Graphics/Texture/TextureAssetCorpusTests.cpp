/*
 * Replays the stored texture asset corpus through the exercise function and checks that the seed
 * files still equal what BuildTextureSeeds produces.
 */
#include "fuzz/TextureAssetExercise.h"
#include "tests/Runtime/Graphics/Texture/TextureClassTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
class TextureAssetCorpus : public TextureClassTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first. The upload manager is rebuilt only after a read manager
        // exists, and TearDown rebuilds it again before destroying a reader created here.
        TextureClassTest::SetUp();
        if (GetAsyncReadManager() == nullptr)
        {
            CreateAsyncReadManager();
            m_OwnReader = true;
        }
        DestroyAsyncUploadManager();
        CreateAsyncUploadManager();
        device.recording = false;
    }
    void TearDown() override
    {
        DestroyAsyncUploadManager();
        CreateAsyncUploadManager();
        if (m_OwnReader)
            DestroyAsyncReadManager();
        TextureClassTest::TearDown();
    }
    bool m_OwnReader = false;
};

TEST_F(TextureAssetCorpus, Replays)
{
    // A count of zero fails, so an empty corpus cannot pass unnoticed.
    EXPECT_GT(ReplayCorpus("texture-asset-corpus", texturefuzz::ExerciseTextureAsset), 0u);
}

// The seeds are the data builder's: each file holds what it writes today.
TEST_F(TextureAssetCorpus, TheSeedsAreTheDataBuilders)
{
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "texture-asset-corpus";
    for (const auto& [name, bytes] : BuildTextureSeeds())
    {
        SCOPED_TRACE(name);
        std::ifstream in(folder / name, std::ios::binary);
        // A seed file that cannot be opened reads as empty and so differs from any seed with
        // content.
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, bytes);
    }
}
} // namespace
