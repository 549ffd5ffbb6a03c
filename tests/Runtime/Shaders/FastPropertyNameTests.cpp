/*
 * Checks how shader property names turn into integer identifiers and back, both with the registry
 * running and across a stop and start. Run-time names get consecutive identifiers from 0 up, while
 * built-in names carry a table number in the top two bits and an index below them. The tests share
 * one process-wide registry, so a name stays registered for the tests that run later. The stop and
 * start happen in a child process, which reports through its exit code.
 */
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Needs a running registry, where Init sets the index at once. Before start-up Init leaves the
// index at -1 and start-up writes it into the object later, so the object must still exist then,
// as the statics in RestartWithQueuedNames do.
FastPropertyName PropertyNamed(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property;
}

TEST(FastPropertyName, TheSameTextGivesTheSameIdentifier)
{
    const FastPropertyName color = PropertyNamed("_TestColor");
    EXPECT_TRUE(color.IsValid());
    EXPECT_EQ(color, PropertyNamed("_TestColor"));
    // "_TestColor2" only adds a character, so equality has to rest on the whole text and not on a
    // prefix.
    EXPECT_NE(color, PropertyNamed("_TestColor2"));
    EXPECT_STREQ("_TestColor", color.GetName());

    // The copy of the text is the table's own.
    std::string transient = "_TestTransient";
    const FastPropertyName fromTransient = PropertyNamed(transient.c_str());
    // The new text is shorter and normally lands in the same buffer, so a table that kept the
    // caller's pointer would now read back "overwritten".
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
    // "<noninit>" names -1 whatever the identifier held.
    property.Init("_HeldBeforeNoninit");
    property.Init("<noninit>");
    EXPECT_EQ(-1, property.index);

    // The empty name is always 0.
    EXPECT_EQ(0, PropertyNamed("").index);
    FastPropertyName zero;
    zero.index = 0;
    EXPECT_STREQ("", zero.GetName());

    // 1 << 29 is below 0x40000000, so it lies in the run-time range but far past the last
    // identifier given out. GetName has to compare with the count and not just test the sign.
    property.index = 1 << 29;
    EXPECT_STREQ("<noninit>", property.GetName());
}

TEST(FastPropertyName, TheCanvasNamesAreRegisteredAtStartUp)
{
    std::set<int32_t> ids;
    for (const char* name :
         {"_MainTex", "_AlphaTex", "_MainTex_TexelSize", "_TextureSampleAdd", "_UseClipRect", "_ClipRect"})
    {
        const FastPropertyName property = PropertyNamed(name);
        EXPECT_STREQ(name, property.GetName());
        // The set drops duplicates, so a size of 6 means that no two names share an identifier.
        ids.insert(property.index);
    }
    EXPECT_EQ(6u, ids.size());
    // They were added by the static definitions, before any name of this test.
    EXPECT_LT(*ids.rbegin(), PropertyNamed("_TestAfterStartUp").index);
}

TEST(FastPropertyName, ThreadsRegisteringTheSameNamesAgree)
{
    constexpr int kThreads = 4;
    constexpr int kNames = 200;
    // Both levels get their size before the threads start and thread t writes row t alone, so the
    // rows need no lock and do not move while in use.
    std::vector<std::vector<int32_t>> seen(kThreads, std::vector<int32_t>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t, &seen]
            {
                for (int i = 0; i < kNames; ++i)
                    seen[t][i] = PropertyNamed(("_Concurrent" + std::to_string(i)).c_str()).index;
            });
    for (std::thread& thread : threads)
        thread.join();
    std::set<int32_t> distinct(seen[0].begin(), seen[0].end());
    EXPECT_EQ(size_t(kNames), distinct.size());
    // One list entry each: the identifiers are consecutive, and the next new
    // name follows the last of them.
    EXPECT_EQ(*distinct.rbegin() - *distinct.begin(), kNames - 1);
    EXPECT_EQ(*distinct.rbegin() + 1, PropertyNamed("_AfterTheConcurrentNames").index);
    for (int i = 0; i < kNames; ++i)
    {
        FastPropertyName property;
        property.index = seen[0][i];
        EXPECT_EQ("_Concurrent" + std::to_string(i), property.GetName());
    }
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
    // The top two bits choose the table (01, 10 or 11) and the rest is the index: 0x40000049 is
    // index 0x49 = 73 of table 01. Several spellings can share one entry, and GetName then returns
    // a single fixed spelling.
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
        const FastPropertyName property = PropertyNamed(c.name);
        EXPECT_EQ(c.id, uint32_t(property.index)) << c.name;
        EXPECT_STREQ(c.nameBack, property.GetName()) << c.name;
    }
    // Per-draw transforms and unknown spellings are run-time names.
    for (const char* name : {"corva_ObjectToWorld", "_time", "Grey"})
    {
        const FastPropertyName property = PropertyNamed(name);
        // Identifiers of tables 10 and 11 are negative as int32_t, so the first check excludes
        // those two and the second excludes table 01. "Grey" shows that the lookup minds case.
        EXPECT_GE(property.index, 0) << name;
        EXPECT_LT(property.index, 0x40000000) << name;
        EXPECT_STREQ(name, property.GetName());
    }
    // 113 and 23 come right after the highest indexes used above, 0x70 = 112 and 0x16 = 22, so
    // they test the exact end of those tables.
    for (uint32_t id : {0x40000000u + 113, 0x80000000u + 19, 0xC0000000u + 23, 0x7FFFFFFFu})
    {
        FastPropertyName property;
        property.index = int32_t(id);
        EXPECT_STREQ("<noninit>", property.GetName()) << std::hex << id;
    }
}
} // namespace

namespace
{
TEST(FastPropertyName, NameHashIsZlibCrc32CutTo28Bits)
{
    // The bytes 0xFF and 0x80 are negative where char is signed, so the hash must take them as
    // unsigned to agree with zlib. The space ends the \x80 escape, which would otherwise swallow
    // the b as a hex digit.
    for (const char* name :
         {"", "abc", "_MainTex", "_Color", "corva_LightColor0", "_A_rather_long_property_name_42", "\xff\x80 bytes"})
    {
        const uint32_t crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name))));
        EXPECT_EQ(crc & 0x0FFFFFFFu, GetShaderPropertyNameHash(name)) << name;
    }
    // The full CRC-32 of "abc" is 0x352441C2; the mask clears its top four bits.
    EXPECT_EQ(0x052441C2u, GetShaderPropertyNameHash("abc"));
}

TEST(FastPropertyName, LookupByHashFindsTheLastNameInStrcmpOrder)
{
    // Two names of one 28-bit hash.
    const char* first = "_Collide3985819";
    const char* second = "_Collide4420602";
    ASSERT_EQ(GetShaderPropertyNameHash(first), GetShaderPropertyNameHash(second));
    ASSERT_LT(std::strcmp(first, second), 0);

    // Registered in the opposite order: the order of the text decides.
    const int32_t secondID = PropertyNamed(second).index;
    // A lookup that returned the latest registration would now give the identifier of this name.
    PropertyNamed(first);
    FastPropertyName found;
    FindShaderPropertyByNameHash(found, GetShaderPropertyNameHash(first));
    EXPECT_EQ(secondID, found.index);

    FindShaderPropertyByNameHash(found, GetShaderPropertyNameHash("_MainTex"));
    EXPECT_EQ(PropertyNamed("_MainTex").index, found.index);
    // found still holds the identifier of _MainTex, so -1 shows that a miss overwrites the result.
    FindShaderPropertyByNameHash(found, GetShaderPropertyNameHash("_NeverRegisteredAnywhere"));
    EXPECT_EQ(-1, found.index);
    // Built-in names are found too, once registered.
    PropertyNamed("white");
    FindShaderPropertyByNameHash(found, GetShaderPropertyNameHash("white"));
    EXPECT_EQ(int32_t(0xC0000000u), found.index);
}

TEST(FastPropertyName, GetShaderPropertyIdIsTheIdentifier)
{
    EXPECT_EQ(PropertyNamed("_IdOfThisName").index, GetShaderPropertyId("_IdOfThisName"));
    EXPECT_EQ(int32_t(0x80000000u), GetShaderPropertyId("glstate_matrix_projection"));
    EXPECT_EQ(-1, GetShaderPropertyId("<noninit>"));
}

// The registry's stop and start run in a child process: the names that the
// engine's static records hold would be meaningless afterwards.
void Check(bool condition, const char* what, bool& ok)
{
    // An expectation that fails in the child would not be counted by the parent, so failures go to
    // stderr and into ok, which becomes the exit code.
    if (!condition)
    {
        std::fprintf(stderr, "failed: %s\n", what);
        ok = false;
    }
}

void RestartWithQueuedNames()
{
    bool ok = true;
    CleanupShaderPropertyNames();
    Check(!AreShaderPropertyNamesInitialized(), "stopped", ok);
    Check(GetShaderPropertyId("_WhileStopped") == -1, "no identifier while stopped", ok);

    // As static initialisers queue them: more than the 500 that a fixed
    // queue would hold, in a known order, with repeats and built-in names.
    static FastPropertyName queued[600];
    static char texts[600][16];
    // i % 550 makes the last 50 entries repeat the first 50: queued[575] holds "_Queued25", as
    // queued[25] does. Each entry has its own static buffer, so its text is still there and
    // unchanged at start-up.
    for (int i = 0; i < 600; ++i)
    {
        std::snprintf(texts[i], sizeof(texts[i]), "_Queued%d", i % 550);
        queued[i].Init(texts[i]);
    }
    static FastPropertyName builtin;
    builtin.Init("white");
    static FastPropertyName noninit;
    // 5 differs from the initial -1, so the later check proves that start-up wrote the -1.
    noninit.index = 5;
    noninit.Init("<noninit>");
    Check(queued[0].index == -1 && builtin.index == -1, "untouched until start-up", ok);

    // Start-up gives "" the identifier 0 and then follows the queue: "_Queued0" gets 1,
    // "_Queued549" gets 550, and a repeat finds the one already given. "white" and "<noninit>" use
    // up no run-time identifier, so the next new name gets 551 and 552 is still unassigned.
    InitializeShaderPropertyNames();
    Check(AreShaderPropertyNamesInitialized(), "started", ok);
    Check(GetShaderPropertyId("") == 0, "\"\" is 0", ok);
    for (int i = 0; i < 600; ++i)
        Check(queued[i].index == 1 + i % 550, "queue order after \"\"", ok);
    Check(builtin.index == int32_t(0xC0000000u), "built-in name", ok);
    Check(noninit.index == -1, "<noninit> gives -1", ok);
    Check(GetShaderPropertyId("_AfterRestart") == 551, "run-time names follow the queued ones", ok);
    FastPropertyName pastEnd;
    pastEnd.index = 552;
    Check(std::strcmp(pastEnd.GetName(), "<noninit>") == 0, "an unassigned identifier", ok);
    Check(std::strcmp(queued[549].GetName(), "_Queued549") == 0, "names read back", ok);

    // A second start changes nothing.
    InitializeShaderPropertyNames();
    Check(GetShaderPropertyId("_AfterRestart") == 551, "second start keeps the names", ok);
    CleanupShaderPropertyNames();
    // _exit ends the child without running static destructors or exit handlers, which would
    // otherwise run with the registry stopped.
    _exit(ok ? 0 : 1);
}

// GoogleTest runs suites whose name ends in DeathTest before the others, so the child is made
// before ThreadsRegisteringTheSameNamesAgree starts its threads.
TEST(FastPropertyNameDeathTest, StopThenStartResolvesQueuedNamesInOrder)
{
    EXPECT_EXIT(RestartWithQueuedNames(), testing::ExitedWithCode(0), "");
}
} // namespace
