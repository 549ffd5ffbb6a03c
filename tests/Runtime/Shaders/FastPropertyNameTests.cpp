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
