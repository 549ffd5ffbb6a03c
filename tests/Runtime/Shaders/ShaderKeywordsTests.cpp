/*
 * Checks that the shader keyword registry hands out stable indices and that a keyword set stores
 * them as bits. The registry is static, so the fixture clears it around each case, and a case can
 * count on its first new name getting index 32. An index of -1 marks a refused or null name, and
 * the sets are given it to show that it changes nothing.
 */
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The order matters: a name's position is the index the registry must give it, so "SPOT" is 0 and
// "EDITOR_VISUALIZATION" is 31.
const char* const kBuiltins[] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_COMBINED",
    "DYNAMICLIGHTMAP_ON",
    "LIGHTMAP_SHADOW_MIXING",
    "SHADOWS_SHADOWMASK",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "_EMISSION",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "CORVA_HDR_ON",
    "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE",
    "INSTANCING_ON",
    "PROCEDURAL_INSTANCING_ON",
    "CORVA_SINGLE_PASS_STEREO",
    "ETC1_EXTERNAL_ALPHA",
    "STEREO_INSTANCING_ON",
    "STEREO_MULTIVIEW_ON",
    "EDITOR_VISUALIZATION",
};

// Each case starts from a registry that holds the built-ins only.
class ShaderKeywordMapTest : public testing::Test
{
protected:
    // Cleared on both sides: names left by earlier tests would shift the indices expected here,
    // and names added here would stay for later ones.
    void SetUp() override { ShaderKeywordMap::Cleanup(); }
    void TearDown() override { ShaderKeywordMap::Cleanup(); }
};

TEST_F(ShaderKeywordMapTest, TheBuiltinsHoldTheFirst32Indices)
{
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_STREQ(kBuiltins[i], ShaderKeywordMap::GetName(i)) << i;
        // Creating a known name looks it up and takes no new slot, which is why index 32 is still
        // empty below.
        EXPECT_EQ(i, ShaderKeywordMap::Create(kBuiltins[i])) << kBuiltins[i];
    }
    // 32 is the first free slot and 255 the last valid index, while 256 and -1 are out of range.
    // The answer is an empty string, not null.
    for (int index : {32, 255, 256, -1})
        EXPECT_STREQ("", ShaderKeywordMap::GetName(index)) << index;

    // After a clean-up they come back in the same places.
    ShaderKeywordMap::Cleanup();
    // Registering the built-ins explicitly must not append a second set: 32 stays empty.
    ShaderKeywordMap::RegisterBuiltinKeywords();
    EXPECT_EQ(22, ShaderKeywordMap::Create("CORVA_HDR_ON"));
    EXPECT_STREQ("", ShaderKeywordMap::GetName(32));
}

TEST_F(ShaderKeywordMapTest, NewNamesTakeTheNextIndexWhateverTheirOrder)
{
    EXPECT_EQ(32, ShaderKeywordMap::Create("ZZ_LAST"));
    EXPECT_EQ(33, ShaderKeywordMap::Create("AA_FIRST"));
    EXPECT_EQ(32, ShaderKeywordMap::Create("ZZ_LAST"));
    // Names are compared byte for byte.
    EXPECT_EQ(34, ShaderKeywordMap::Create("zz_last"));
    EXPECT_STREQ("AA_FIRST", ShaderKeywordMap::GetName(33));
    EXPECT_EQ(-1, ShaderKeywordMap::Create(nullptr));
}

TEST_F(ShaderKeywordMapTest, The257thNameIsRefusedWithOneMessage)
{
    std::vector<std::string> names(kBuiltins, kBuiltins + 32);
    for (int i = 32; i < kMaxShaderKeywords; ++i)
    {
        // The numbers count down, from KW_968 at index 32 to KW_745 at 255, so registration order
        // is the reverse of the order the message must list.
        names.push_back("KW_" + std::to_string(1000 - i));
        ASSERT_EQ(i, ShaderKeywordMap::Create(names.back().c_str()));
    }
    // Byte order puts '_' after the capital letters, so "_EMISSION" comes last.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    std::string expected = "Maximum number (256) of shader keywords exceeded, keyword KW_OVERFLOW will be "
                           "ignored.\nYou will have to delete some shaders or make them use less keywords.\nKeywords "
                           "used in project now:";
    for (const std::string& name : names)
        expected += " " + name;

    LogEntries log;
    // Both calls give -1, but the repeated name adds no second log entry.
    EXPECT_EQ(-1, ShaderKeywordMap::Create("KW_OVERFLOW"));
    EXPECT_EQ(-1, ShaderKeywordMap::Create("KW_OVERFLOW"));
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ(expected, log.entries[0].message);
    EXPECT_EQ(kLogModeError, log.entries[0].mode);
    // Another name is another message; known names still answer.
    EXPECT_EQ(-1, ShaderKeywordMap::Create("KW_OTHER"));
    EXPECT_EQ(2u, log.entries.size());
    // Index 200 was registered as 1000 - 200 = 800, and a full registry still finds it.
    EXPECT_EQ(200, ShaderKeywordMap::Create("KW_800"));
    EXPECT_STREQ("", ShaderKeywordMap::GetName(256));

    // A refused keyword sets no bit.
    ShaderKeywordSet set;
    set.Enable(ShaderKeywordMap::Create("KW_OVERFLOW"));
    EXPECT_EQ(ShaderKeywordSet(), set);
}

TEST_F(ShaderKeywordMapTest, ThreadsRegisteringAndReadingAgree)
{
    constexpr int kThreads = 4;
    constexpr int kNames = 50;
    // Each thread writes only its own row, sized beforehand, so the results need no lock.
    std::vector<std::vector<int>> seen(kThreads, std::vector<int>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t, &seen]
            {
                for (int i = 0; i < kNames; ++i)
                {
                    const std::string name = "THREADED_" + std::to_string(i);
                    seen[t][i] = ShaderKeywordMap::Create(name.c_str());
                    EXPECT_EQ(name, ShaderKeywordMap::GetName(seen[t][i]));
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    // Which name gets which index depends on the race, so a copy is sorted: it must hold 32 to 81
    // without gap or repeat.
    std::vector<int> indices = seen[0];
    std::sort(indices.begin(), indices.end());
    for (int i = 0; i < kNames; ++i)
        EXPECT_EQ(32 + i, indices[i]);
    // Compared unsorted: for each name all threads must have been given the same index.
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[0], seen[t]);
}

TEST(ShaderKeywordSet, BitIOfWordIOver64)
{
    ShaderKeywordSet set;
    set.Enable(0);
    set.Enable(65);
    set.Enable(255);
    // 256 and -1 lie outside the four words and must leave them as they are.
    set.Enable(256);
    set.Enable(-1);
    EXPECT_EQ(1u, set.words[0]);
    // 65 = 64 + 1, hence bit 1 of word 1, which has the value 2.
    EXPECT_EQ(2u, set.words[1]);
    EXPECT_EQ(0u, set.words[2]);
    EXPECT_EQ(uint64_t(1) << 63, set.words[3]);
    EXPECT_TRUE(set.IsEnabled(65));
    EXPECT_FALSE(set.IsEnabled(64));
    EXPECT_FALSE(set.IsEnabled(-1));
    set.Reset();
    EXPECT_EQ(ShaderKeywordSet(), set);
}
} // namespace
