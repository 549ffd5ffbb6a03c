/*
 * Replays stored animator-asset inputs through the exerciser in the fuzz folder, then checks that
 * the stored seeds equal what the data builder makes. A seed is one flag byte followed by an
 * object stream, and the prefix of its name picks the class that reads it. The suite set-up starts
 * the object model and builds the CRC table before a test creates assets.
 */
#include "Runtime/Animation/Kinova/NameHash.h"
#include "fuzz/AnimatorAssetsExercise.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"
#include "tools/DataBuilder/AnimatorAssetWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
class AnimatorAssetCorpus : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureObjectModelStarted();
        BuildCrcTable();
    }
    static std::filesystem::path Folder()
    {
        return std::filesystem::path(CORVA_TEST_DATA_DIR) / "animator-assets-corpus";
    }
    // A file that cannot be opened gives an empty vector, so a missing seed shows up as a failed
    // comparison.
    static std::vector<uint8_t> Stored(const std::string& name)
    {
        std::ifstream in(Folder() / name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(AnimatorAssetCorpus, Replays)
{
    EXPECT_GT(ReplayCorpus("animator-assets-corpus", animatorassetsfuzz::ExerciseAnimatorAssets), 0u);
}

// The seeds are the data builder's, and every cut of them reads to a
// defined asset.
TEST_F(AnimatorAssetCorpus, TheSeedsAreTheDataBuildersAndEveryCutOfThemReads)
{
    // Any value turns writing on, even an empty one, since only the variable's presence is tested.
    const bool write = std::getenv("CORVA_WRITE_ANIMATOR_ASSET_SEEDS") != nullptr;
    const auto seeds = BuildAnimatorAssetSeeds();
    ASSERT_EQ(6u, seeds.size());
    LogCapture quiet;
    for (const auto& [name, bytes] : seeds)
    {
        SCOPED_TRACE(name);
        if (write)
        {
            std::filesystem::create_directories(Folder());
            // The temporary stream closes at the end of the statement, so the file is complete
            // before Stored reads it.
            std::ofstream(Folder() / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        EXPECT_EQ(Stored(name), bytes);
        // Whole, each reads to an asset with its constant.
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        stored.assign(bytes.begin() + 1, bytes.end());
        // Bit value 4 of the flag byte selects the swapped reader: 5 & 4 is 4 and swaps, 3 & 4 is
        // 0 and does not.
        const bool swapped = (bytes[0] & 4) != 0;
        auto read = [&](Object& asset)
        {
            if (swapped)
                animatorassetsfuzz::Read<BinaryStreamReaderSwapped>(asset, stored);
            else
                animatorassetsfuzz::Read<BinaryStreamReader>(asset, stored);
        };
        if (name.rfind("avatar", 0) == 0)
        {
            Avatar* avatar = animatorassetsfuzz::NewAsset<Avatar>();
            read(*avatar);
            EXPECT_NE(nullptr, avatar->GetAsset());
            DestroySingleObject(avatar);
        }
        else if (name.rfind("mask", 0) == 0)
        {
            AvatarMask* mask = animatorassetsfuzz::NewAsset<AvatarMask>();
            read(*mask);
            EXPECT_EQ(1u, mask->GetElementCount());
            DestroySingleObject(mask);
        }
        else
        {
            RuntimeAnimatorController* controller = animatorassetsfuzz::NewAsset<RuntimeAnimatorController>();
            read(*controller);
            // The clips are not in a file here: their references read as none, the
            // state machine's clips are still counted.
            EXPECT_EQ(2u, controller->GetAnimationClips().size());
            EXPECT_NE(nullptr, controller->GetAsset());
            DestroySingleObject(controller);
        }
        // Starts at 1 so the flag byte is present, and ends with the whole seed. Nothing is
        // asserted on the result; the call just has to return.
        for (size_t cut = 1; cut <= bytes.size(); ++cut)
            animatorassetsfuzz::ExerciseAnimatorAssets(bytes.data(), cut);
    }
}
} // namespace
