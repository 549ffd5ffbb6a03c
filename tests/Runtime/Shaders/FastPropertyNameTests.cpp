#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
FastPropertyName Named(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property;
}

TEST(FastPropertyName, TheSameTextGivesTheSameIdentifier)
{
    const FastPropertyName color = Named("_TestColor");
    EXPECT_TRUE(color.IsValid());
    EXPECT_EQ(color, Named("_TestColor"));
    EXPECT_NE(color, Named("_TestColor2"));
    EXPECT_STREQ("_TestColor", color.GetName());

    // The copy of the text is the table's own.
    std::string transient = "_TestTransient";
    const FastPropertyName fromTransient = Named(transient.c_str());
    transient.assign("overwritten");
    EXPECT_STREQ("_TestTransient", fromTransient.GetName());
}

TEST(FastPropertyName, UninitialisedAndUnknownIdentifiersReadAsNoninit)
{
    FastPropertyName property;
    EXPECT_FALSE(property.IsValid());
    EXPECT_STREQ("<noninit>", property.GetName());

    property.Init("<noninit>");
    EXPECT_EQ(-1, property.index);
    property.Init(nullptr);
    EXPECT_EQ(-1, property.index);

    property.index = 1 << 29;
    EXPECT_STREQ("<noninit>", property.GetName());
}

TEST(FastPropertyName, TheCanvasNamesAreRegisteredAtStartUp)
{
    std::set<int32_t> ids;
    for (const char* name :
         {"_MainTex", "_AlphaTex", "_MainTex_TexelSize", "_TextureSampleAdd", "_UseClipRect", "_ClipRect"})
    {
        const FastPropertyName property = Named(name);
        EXPECT_STREQ(name, property.GetName());
        ids.insert(property.index);
    }
    EXPECT_EQ(6u, ids.size());
    // They were added by the static definitions, before any name of this test.
    EXPECT_LT(*ids.rbegin(), Named("_TestAfterStartUp").index);
}

TEST(FastPropertyName, ThreadsRegisteringTheSameNamesAgree)
{
    constexpr int kThreads = 4;
    constexpr int kNames = 200;
    std::vector<std::vector<int32_t>> seen(kThreads, std::vector<int32_t>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t, &seen]
            {
                for (int i = 0; i < kNames; ++i)
                    seen[t][i] = Named(("_Concurrent" + std::to_string(i)).c_str()).index;
            });
    for (std::thread& thread : threads)
        thread.join();
    std::set<int32_t> distinct(seen[0].begin(), seen[0].end());
    EXPECT_EQ(size_t(kNames), distinct.size());
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[0], seen[t]);
}
} // namespace

namespace
{
TEST(FastPropertyName, BuiltinNamesCarryTheirTableAndIndex)
{
    struct Case
    {
        const char* name;
        uint32_t id;
        const char* nameBack;
    };
    const Case cases[] = {
        {"corva_LightColor0", 0x40000000u, "corva_LightColor0"},
        {"corva_LightColor", 0x40000000u, "corva_LightColor0"},
        {"glstate_light0_diffuse", 0x40000000u, "corva_LightColor0"},
        {"_Time", 0x40000049u, "_Time"},
        {"corva_LightIndicesOffsetAndCount", 0x40000070u, "corva_LightIndicesOffsetAndCount"},
        {"glstate_matrix_projection", 0x80000000u, "glstate_matrix_projection"},
        {"_World2Shadow", 0x80000006u, "corva_WorldToShadow0"},
        {"white", 0xC0000000u, "white"},
        {"grey", 0xC0000004u, "grey"},
        {"corva_ProbeVolumeSH", 0xC0000016u, "corva_ProbeVolumeSH"},
    };
    for (const Case& c : cases)
    {
        const FastPropertyName property = Named(c.name);
        EXPECT_EQ(c.id, uint32_t(property.index)) << c.name;
        EXPECT_STREQ(c.nameBack, property.GetName()) << c.name;
    }
    // Per-draw transforms and unknown spellings are run-time names.
    for (const char* name : {"corva_ObjectToWorld", "_time", "Grey"})
    {
        const FastPropertyName property = Named(name);
        EXPECT_GE(property.index, 0) << name;
        EXPECT_LT(property.index, 0x40000000) << name;
        EXPECT_STREQ(name, property.GetName());
    }
    for (uint32_t id : {0x40000000u + 113, 0x80000000u + 19, 0xC0000000u + 23, 0x7FFFFFFFu})
    {
        FastPropertyName property;
        property.index = int32_t(id);
        EXPECT_STREQ("<noninit>", property.GetName()) << std::hex << id;
    }
}
} // namespace
