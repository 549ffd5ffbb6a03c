/*
 * Holds the serialized animator corpus to the current code. The stored files are replayed through
 * the exerciser, compared byte for byte with what the writer makes now, and the seeds are fed to
 * the same exerciser cut at each length. BuildAnimatorSeeds supplies the last two tests, and a
 * seed's name is also its file name in the corpus folder.
 */
#include "fuzz/AnimatorExercise.h"
#include "tests/Runtime/Animation/AnimatorTestSupport.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace AnimatorTests
{
namespace
{
// The seeds: what the writer makes of a fresh animator and of one with
// every field away from its default.
std::vector<std::pair<const char*, std::vector<uint8_t>>> BuildAnimatorSeeds()
{
    std::vector<std::pair<const char*, std::vector<uint8_t>>> seeds;
    Animator* fresh = animatorfuzz::NewAnimator();
    seeds.push_back({"fresh", ToVector(animatorfuzz::Write(*fresh))});
    Animator* rich = animatorfuzz::NewAnimator();
    rich->SetCullingMode(Animator::kCullAll);
    rich->SetUpdateMode(Animator::kUpdateWithFixedStep);
    rich->SetApplyRootMotion(true);
    rich->SetLinearVelocityBlending(true);
    rich->SetHasTransformHierarchy(false);
    rich->SetAllowConstantClipSamplingOptimization(false);
    seeds.push_back({"rich", ToVector(animatorfuzz::Write(*rich))});
    DestroySingleObject(fresh);
    DestroySingleObject(rich);
    return seeds;
}

class AnimatorCorpus : public AnimatorTest
{
protected:
    static void SetUpTestSuite()
    {
        AnimatorTest::SetUpTestSuite();
        // This function hides the base's static one, so the base's suite setup runs only through
        // the explicit call above.
        EnsureConvertingReaderReady();
    }
};
} // namespace

TEST_F(AnimatorCorpus, Replays)
{
    EXPECT_GT(ReplayCorpus("animator-corpus", animatorfuzz::ExerciseAnimator), 0u);
}

TEST_F(AnimatorCorpus, TheSeedsAreTheWritersOfToday)
{
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "animator-corpus";
    for (const auto& [name, bytes] : BuildAnimatorSeeds())
    {
        SCOPED_TRACE(name);
        std::ifstream in(folder / name, std::ios::binary);
        // A missing file gives an empty vector, so the comparison fails under the seed's name.
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, bytes);
    }
}

// Every prefix of the rich seed reads to a defined animator through every
// reader.
TEST_F(AnimatorCorpus, TruncatedAnimatorsReadDefined)
{
    for (const auto& [name, bytes] : BuildAnimatorSeeds())
    {
        LogCapture quiet;
        // The bounds include the empty input and the whole seed, so n bytes give n + 1 runs.
        for (size_t size = 0; size <= bytes.size(); ++size)
            animatorfuzz::ExerciseAnimator(bytes.data(), size);
    }
}
} // namespace AnimatorTests
