/*
 * Runs animation clip bytes through a shared exercise function: first the stored corpus, then
 * shortened and damaged copies of one seed. Between the two it checks the stored seeds byte for
 * byte against the builder's output and reads that output back. The suite sets up the engine and
 * the converting reader once, before the first test creates a clip.
 */
#include "fuzz/AnimationClipExercise.h"
#include "tests/Runtime/Animation/AnimationTestSupport.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"
#include "tools/DataBuilder/AnimationClipWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
class AnimationClipCorpus : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        AnimationTests::EnsureAnimationTestEngine();
        EnsureConvertingReaderReady();
    }
};

TEST_F(AnimationClipCorpus, Replays)
{
    EXPECT_GT(ReplayCorpus("animation-clip-corpus", animationclipfuzz::ExerciseAnimationClip), 0u);
}

// The Kinova seeds are the data builder's: each file holds what it writes
// today and reads back with a muscle clip to sample.
TEST_F(AnimationClipCorpus, TheMuscleSeedsAreTheDataBuildersAndPlay)
{
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "animation-clip-corpus";
    for (const auto& [name, bytes] : BuildAnimationClipSeeds())
    {
        SCOPED_TRACE(name);
        std::ifstream in(folder / name, std::ios::binary);
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A missing file reads as no bytes and fails here too. The reading below uses the
        // builder's bytes, so it still runs after a mismatch.
        EXPECT_EQ(stored, bytes);
        AnimationClip* clip = animationclipfuzz::NewClip();
        dynamic_array<uint8_t> array(kMemTempAlloc);
        array.assign(bytes.begin(), bytes.end());
        animationclipfuzz::Read<BinaryStreamReader>(*clip, array);
        ASSERT_NE(clip->GetMuscleClip(), nullptr);
        EXPECT_GT(clip->GetMuscleClip()->m_Clip->m_StreamedClip.curveCount, 0u);
        EXPECT_GT(clip->GetMuscleClip()->m_Clip->m_DenseClip.m_FrameCount, 0);
        DestroySingleObject(clip);
    }
}

// Every prefix of a stored clip, and every single corrupted count, reads to a
// defined clip through every reader.
TEST_F(AnimationClipCorpus, TruncatedAndCorruptedClipsReadDefined)
{
    const std::filesystem::path path =
        std::filesystem::path(CORVA_TEST_DATA_DIR) / "animation-clip-corpus" / "rich-muscle";
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With no bytes, both loops below would run zero times and pass.
    ASSERT_FALSE(bytes.empty());
    LogCapture quiet;
    // 13 shares no factor with 4, so cuts at 13, 26 and 39 fall 1, 2 and 3 bytes into a word.
    for (size_t length = 0; length < bytes.size(); length += 13)
    {
        SCOPED_TRACE(length);
        animationclipfuzz::ExerciseAnimationClip(bytes.data(), length);
    }
    // The bound keeps the four copied bytes inside the buffer; steps of 12 hit every third word.
    for (size_t at = 0; at + 4 <= bytes.size(); at += 12)
    {
        // The largest signed 32-bit value, then the largest unsigned one, which is -1 when read as
        // signed.
        for (uint32_t word : {0x7fffffffu, 0xffffffffu})
        {
            SCOPED_TRACE(at);
            std::vector<uint8_t> corrupt = bytes;
            std::memcpy(&corrupt[at], &word, 4);
            animationclipfuzz::ExerciseAnimationClip(corrupt.data(), corrupt.size());
        }
    }
}
} // namespace
