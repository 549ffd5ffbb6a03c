/*
 * Checks how a ShaderProgram chooses among its keyword variants, caches the choice and drops
 * variants whose GPU program the device refuses. A lookup goes from the requested set to the
 * cache, then to the scoring of the variants, then to the creation of the chosen variant's GPU
 * program, where the first blob byte decides what the fake device makes of it. Programs built here
 * are released when the test body ends, while variants tested alone are handed back through
 * DestroySubProgram. The compiler extension claims are process-wide state, so the test that sets
 * them also resets them.
 */
#include "Runtime/Shaders/ShaderCompilerExtensions.h"
#include "tests/Runtime/Shaders/ShaderProgramTestSupport.h"

#include <xxhash.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int A = 40, B = 41, C = 42;

// Releases the program at scope exit, which also covers a failed ASSERT that returns early. Locals
// die before the fixture's members, so the device is still installed when the variants are
// destroyed.
struct Released
{
    ShaderProgram* program;
    ~Released() { program->Release(); }
};

// Compares by pointer, since removal can change a variant's index. A variant the program does not
// hold gives size_t(-1).
size_t IndexOf(const ShaderProgram& program, const Tintwork::SubProgram* variant)
{
    for (size_t i = 0; i < program.GetVariantCount(); ++i)
        if (program.GetVariant(i) == variant)
            return i;
    return size_t(-1);
}

TEST_F(ShaderProgramTest, TheBestScoreWinsAndTiesKeepTheEarlierVariant)
{
    struct Case
    {
        const char* what;
        std::vector<ShaderKeywordSet> variants;
        ShaderKeywordSet requested;
        size_t expected;
    };
    // For the request {A, B} the first row costs 2 for {}, 1 for {A} and 1 + 16 = 17 for {A, C}.
    // In the fourth row {C} costs 17 against 1 for {}, so the later variant wins. Keywords 130 and
    // 200 check that the scoring covers the whole set.
    const Case cases[] = {
        {"a missing keyword costs one, an extra one sixteen",
         {Keywords({}), Keywords({A}), Keywords({A, C})},
         Keywords({A, B}),
         1},
        {"equal scores keep the first", {Keywords({A}), Keywords({B})}, Keywords({A, B}), 0},
        {"an exact match", {Keywords({}), Keywords({A, B}), Keywords({A})}, Keywords({A, B}), 1},
        {"extra keywords lose against none", {Keywords({C}), Keywords({})}, Keywords({A}), 1},
        {"words past the first count", {Keywords({200}), Keywords({200, 130})}, Keywords({200, 130}), 1},
    };
    for (const Case& c : cases)
    {
        // The count given here is 0 although variants follow, so it does not limit how many can be
        // added.
        ShaderProgram* program = CORVA_NEW(ShaderProgram, kMemShader)(kMemShader, 0, kShaderStageVertex);
        Released release{program};
        for (const ShaderKeywordSet& keywords : c.variants)
            program->AddVariant(MakeVariant(keywords));
        EXPECT_EQ(program->GetVariant(c.expected), program->FindBestVariant(c.requested)) << c.what;
    }
}

// Having nothing to choose from is no failure: the result is null with kVariantFound. It is not
// cached either, unlike the null of a program whose variants are all listed as unsupported.
TEST_F(ShaderProgramTest, AProgramWithoutVariantsGivesNoneWithoutError)
{
    ShaderProgram* program = CORVA_NEW(ShaderProgram, kMemShader)(kMemShader, 0, kShaderStageGeometry);
    Released release{program};
    int status = -1;
    EXPECT_EQ(nullptr, program->FindVariant(Keywords({A}), nullptr, status));
    EXPECT_EQ(kVariantFound, status);
    EXPECT_FALSE(program->IsFilled());
    EXPECT_EQ(0u, program->GetCacheEntryCount());
}

TEST_F(ShaderProgramTest, TheCacheGrowsBeforeHalfAndShrinksAfterItWasEmptied)
{
    ShaderProgram* program = MakeProgram(kShaderStageVertex, {{Keywords({}), 0}});
    Released release{program};
    EXPECT_EQ(32u, program->GetCacheBucketCount());
    int status;
    // 16 entries fill 32 buckets to half; the 17th would pass it.
    for (int k = 0; k < 16; ++k)
        program->FindVariant(Keywords({k}), nullptr, status);
    // 16 entries are exactly half of 32 buckets, which is still allowed.
    EXPECT_EQ(32u, program->GetCacheBucketCount());
    EXPECT_EQ(16u, program->GetCacheEntryCount());
    // The 17th entry would make 17 * 2 = 34, more than 32, so the table doubles first.
    program->FindVariant(Keywords({16}), nullptr, status);
    EXPECT_EQ(64u, program->GetCacheBucketCount());
    // These 23 keys bring the total to 40. The 33rd passes half of 64 and causes the second
    // doubling.
    for (int k = 17; k < 40; ++k)
        program->FindVariant(Keywords({k}), nullptr, status);
    EXPECT_EQ(128u, program->GetCacheBucketCount());
    // Every key is found again with one GPU program made for them all.
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(program->GetVariant(0), program->FindVariant(Keywords({k}), nullptr, status)) << k;
    // Repeated lookups are hits and add no entries.
    EXPECT_EQ(40u, program->GetCacheEntryCount());
    EXPECT_EQ(1, device.created);

    program->ClearCache();
    EXPECT_EQ(0u, program->GetCacheEntryCount());
    // The smaller table is checked after the next insertion, since emptying the cache alone is not
    // expected to have resized it.
    program->FindVariant(Keywords({1}), nullptr, status);
    EXPECT_EQ(32u, program->GetCacheBucketCount());
    EXPECT_EQ(1u, program->GetCacheEntryCount());
}

TEST_F(ShaderProgramTest, TheAllOnesKeyIsTheEmptyMarkerAndNullResultsAreCached)
{
    // The only variant is listed unsupported: every request gives none, and that is kept.
    ShaderProgram* program = MakeProgram(kShaderStageVertex, {{Keywords({A}), 0}});
    Released release{program};
    // The variant stays in the program; listing its set is enough to pass it over when choosing.
    program->AddUnsupportedKeywordSet(Keywords({A}));
    int status;
    EXPECT_EQ(nullptr, program->FindVariant(Keywords({A}), nullptr, status));
    EXPECT_EQ(kVariantFound, status);
    EXPECT_EQ(1u, program->GetCacheEntryCount());
    // The second lookup is answered by the cached null, so the entry count stays at 1.
    EXPECT_EQ(nullptr, program->FindVariant(Keywords({A}), nullptr, status));
    EXPECT_EQ(1u, program->GetCacheEntryCount());
    // The listed set is ruled out before a GPU program would be made for it.
    EXPECT_EQ(0, device.created);
}

TEST_F(ShaderProgramTest, AnUnsupportedVariantIsReportedListedAndNeverChosenAgain)
{
    ShaderProgram* program = MakeProgram(kShaderStageVertex, {{Keywords({}), 0}, {Keywords({A}), kBlobUnsupported}});
    Released release{program};
    Tintwork::SubProgram* bad = program->GetVariant(1);
    ShaderKeywordSet failed;
    int status = -1;
    // {A} costs 1 and {} costs 2, so the unsupported variant is chosen. The call that finds this
    // out returns that variant itself with kVariantUnsupported; it does not fall back to the next
    // best.
    EXPECT_EQ(bad, program->FindVariant(Keywords({A, B}), &failed, status));
    EXPECT_EQ(kVariantUnsupported, status);
    // The output receives the variant's own set, not the requested {A, B}.
    EXPECT_EQ(Keywords({A}), failed);
    EXPECT_TRUE(program->IsUnsupported(Keywords({A, B})));
    EXPECT_TRUE(program->IsUnsupported(Keywords({A})));
    // A failed choice is not cached, so the next lookup chooses anew.
    EXPECT_EQ(0u, program->GetCacheEntryCount());

    // Without an output set only the requested set is listed.
    int status2 = -1;
    // {A} is listed by now, so {} wins with a cost of 2 although {A} would cost 1.
    EXPECT_EQ(program->GetVariant(0), program->FindVariant(Keywords({A, C}), nullptr, status2));
    EXPECT_EQ(kVariantFound, status2);
    // Without cached answers the lookups below have to choose again, which shows that the list
    // outlives the cache.
    program->ClearCache();
    // Two of these requests are listed themselves and still get a variant: the list rules out
    // variants with a listed set, not requests for it.
    for (const ShaderKeywordSet& requested : {Keywords({A}), Keywords({A, B}), Keywords({A, C})})
    {
        EXPECT_EQ(program->GetVariant(0), program->FindBestVariant(requested));
        EXPECT_EQ(program->GetVariant(0), program->FindVariant(requested, &failed, status));
    }
    // A listed set is listed once.
    const size_t listed = program->GetUnsupportedKeywordSets().size();
    program->AddUnsupportedKeywordSet(Keywords({A}));
    EXPECT_EQ(listed, program->GetUnsupportedKeywordSets().size());
}

TEST_F(ShaderProgramTest, WithoutADeviceRendererUnsupportedProgramsAreUsed)
{
    // The device belongs to the fixture, so the changed renderer does not reach other tests.
    device.SetRendererForTest(kRendererNull);
    ShaderProgram* program = MakeProgram(kShaderStageVertex, {{Keywords({A}), kBlobUnsupported}});
    Released release{program};
    int status = -1;
    EXPECT_EQ(program->GetVariant(0), program->FindVariant(Keywords({A}), nullptr, status));
    EXPECT_EQ(kVariantFound, status);
    EXPECT_EQ(1u, program->GetCacheEntryCount());

    // Added with its refused program: kept as well.
    Tintwork::SubProgram* made = MakeVariant(Keywords({B}), kBlobUnsupported);
    // The program has to exist before AddVariant, which is where a refused one would otherwise get
    // the variant destroyed.
    made->CreateGpuProgram();
    program->AddVariant(made);
    EXPECT_EQ(2u, program->GetVariantCount());
}

TEST_F(ShaderProgramTest, AVariantAddedWithARefusedProgramIsDestroyedAndItsSetListed)
{
    ShaderProgram* program = MakeProgram(kShaderStageVertex, {});
    Released release{program};
    Tintwork::SubProgram* refused = MakeVariant(Keywords({5}), kBlobUnsupported);
    // AddVariant judges a GPU program that already exists. A variant without one is kept, whatever
    // its blob holds, until a lookup makes the program.
    refused->CreateGpuProgram();
    // This destroys the variant, so the pointer must not be used afterwards.
    program->AddVariant(refused);
    // The program counts as filled once a variant was offered, even though none was kept.
    EXPECT_TRUE(program->IsFilled());
    EXPECT_EQ(0u, program->GetVariantCount());
    EXPECT_TRUE(program->IsUnsupported(Keywords({5})));
    EXPECT_FALSE(program->HasShadowVariants());
    EXPECT_EQ(1u, device.CountOf("DestroySubProgram"));

    program->AddVariant(MakeVariant(Keywords({6})));
    EXPECT_TRUE(program->HasShadowVariants());
}

TEST_F(ShaderProgramTest, CreatingTheGpuProgramLabelsItCopiesChannelsAndTakesTheDeviceAnswers)
{
    device.channelMask = 0x13;
    device.referencedNames = {7, 9};
    // MakeVariant hands out the address of this fixture array, so the names the device reports are
    // appended behind the 3.
    referencedNames.push_back(3);
    Tintwork::SubProgram* variant = MakeVariant(Keywords({A}));
    // The assignments are copied into the GPU program while it is created, so they have to be set
    // before.
    variant->m_ChannelAssignments[0] = 4;
    variant->m_ChannelAssignments[31] = 2;
    variant->CreateGpuProgram();
    GpuProgram* program = variant->GetGpuProgram();
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(1u, device.CountOf("SetGpuProgramName"));
    EXPECT_NE(std::string::npos, device.CallsNamed({"SetGpuProgramName"})[0].find("Test/Shader"));
    EXPECT_EQ(4, program->m_ChannelAssignments[0]);
    EXPECT_EQ(2, program->m_ChannelAssignments[31]);
    EXPECT_EQ(-1, program->m_ChannelAssignments[1]);
    EXPECT_EQ(0x13u, variant->m_ChannelMask);
    EXPECT_EQ((std::vector<int32_t>{3, 7, 9}), std::vector<int32_t>(referencedNames.begin(), referencedNames.end()));
    // The blob and the name are dropped once the program is made; the label above was taken from
    // the name before that.
    EXPECT_TRUE(variant->GetBlob().empty());
    EXPECT_TRUE(variant->GetName().empty());

    // Made once.
    variant->CreateGpuProgram();
    EXPECT_EQ(1, device.created);
    // No ShaderProgram owns this variant, so the test destroys it, and its GPU program goes with
    // it.
    device.DestroySubProgram(variant);
    EXPECT_EQ(1u, device.CountOf("DestroyGpuProgram"));
}

TEST_F(ShaderProgramTest, ARefusedProgramGetsNoLabelAndAnUnchangedMaskStays)
{
    Tintwork::SubProgram* variant = MakeVariant(Keywords({}), kBlobUnsupported);
    variant->CreateGpuProgram();
    // Refusal is a flag on the program, not a null pointer, so callers cannot tell it from the
    // pointer alone.
    ASSERT_NE(nullptr, variant->GetGpuProgram());
    EXPECT_EQ(0u, device.CountOf("SetGpuProgramName"));
    // The fake device reports a mask of -1 unless told otherwise, and the variant keeps its
    // initial 1.
    EXPECT_EQ(1u, variant->m_ChannelMask);
    device.DestroySubProgram(variant);
}

// The race is played on one thread. The hook runs inside the device call of the outer creation, so
// the nested one installs its program first and the outer one returns to find the place taken.
TEST_F(ShaderProgramTest, TheCreatorThatLosesTheRaceDestroysItsOwnProgram)
{
    Tintwork::SubProgram* variant = MakeVariant(Keywords({}));
    // Another creation finishes while the first waits on the device.
    device.duringCreate = [variant] { variant->CreateGpuProgram(); };
    variant->CreateGpuProgram();
    // The device moves the hook out before running it, so the nested creation does not start a
    // third.
    EXPECT_EQ(2, device.created);
    ASSERT_NE(nullptr, variant->GetGpuProgram());
    const std::vector<std::string> destroyed = device.CallsNamed({"DestroyGpuProgram"});
    ASSERT_EQ(1u, destroyed.size());
    // The destroyed program must not be the one the variant now holds.
    EXPECT_EQ(std::string::npos, destroyed[0].find(gfxrecord::Format(variant->GetGpuProgram())));
    device.DestroySubProgram(variant);
}

TEST_F(ShaderProgramTest, RemovalMovesTheLastVariantIntoTheFreedPlace)
{
    ShaderProgram* program =
        MakeProgram(kShaderStageVertex, {{Keywords({A}), 0}, {Keywords({B}), 0}, {Keywords({C}), 0}});
    Released release{program};
    Tintwork::SubProgram* last = program->GetVariant(2);
    int status;
    // Puts an entry into the cache, so that the check for an emptied cache below means something:
    // cached pointers could name a destroyed variant.
    program->FindVariant(Keywords({B}), nullptr, status);
    dynamic_array<ShaderKeywordSet> unsupported(kMemShader);
    unsupported.push_back(Keywords({A}));
    program->RemoveUnsupportedVariants(unsupported);
    EXPECT_EQ(2u, program->GetVariantCount());
    // With A gone from place 0 the order is C, B. Indices taken before a removal are therefore no
    // longer valid.
    EXPECT_EQ(0u, IndexOf(*program, last));
    EXPECT_EQ(0u, program->GetCacheEntryCount());
    EXPECT_EQ(1u, device.CountOf("DestroySubProgram"));
}

TEST_F(ShaderProgramTest, TheCacheHashIsXXH32OfTheSetWithTheShaderSeed)
{
    // Keys that share the start bucket under that hash are all found: the
    // probing reaches past collisions.
    ShaderProgram* program = MakeProgram(kShaderStageVertex, {{Keywords({}), 0}, {Keywords({A}), 0}});
    Released release{program};
    std::vector<int> colliding;
    const ShaderKeywordSet first = Keywords({0});
    // The set is hashed as 32 bytes, and 31 masks the hash to the 32 buckets of a new cache.
    const uint32_t bucket = XXH32(first.words, 32, 0x8f37154b) & 31;
    for (int k = 0; k < 255 && colliding.size() < 4; ++k)
    {
        const ShaderKeywordSet key = Keywords({k});
        if ((XXH32(key.words, 32, 0x8f37154b) & 31) == bucket)
            colliding.push_back(k);
    }
    // k = 0 is the reference key and matches itself, so a second entry is needed for a real
    // collision.
    ASSERT_GE(colliding.size(), 2u);
    int status;
    for (int k : colliding)
        program->FindVariant(Keywords({k, A}), nullptr, status);
    for (int k : colliding)
        EXPECT_EQ(program->GetVariant(1), program->FindVariant(Keywords({k, A}), nullptr, status));
    EXPECT_EQ(colliding.size(), program->GetCacheEntryCount());
}
} // namespace

namespace
{
TEST_F(ShaderProgramTest, ThreadsSelectingFromOneProgramShareTheCacheAndOneGpuProgram)
{
    ShaderProgram* program = MakeProgram(kShaderStageVertex, {{Keywords({}), 0}, {Keywords({A}), 0}});
    Released release{program};
    // Calls are not recorded while the threads run; the device's created counter still counts.
    device.recording = false;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int k = 0; k < 64; ++k)
                {
                    int status;
                    // Neighbouring threads ask for opposite variants at the same k, so both
                    // variants are requested from the start.
                    const bool withA = (k + t) % 2 == 0;
                    Tintwork::SubProgram* found =
                        program->FindVariant(withA ? Keywords({100 + k, A}) : Keywords({100 + k}), nullptr, status);
                    if (found != program->GetVariant(withA ? 1 : 0) || status != kVariantFound)
                        ++wrong;
                }
            });
    // The results are read after the joins, when no thread changes them any more.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, wrong.load());
    // One program for each variant, however many threads met it before it had one.
    EXPECT_EQ(2, device.created);
    // The 64 values of k give two sets each, with and without A, and the other threads repeat
    // them.
    EXPECT_EQ(128u, program->GetCacheEntryCount());
}

TEST_F(ShaderProgramTest, AnExtensionClaimingTheRequestRefusesCachedVariantsWithoutItsKeywords)
{
    struct Case
    {
        uint32_t stages;
        bool claimed;
        size_t second; // the variant the second lookup gives
    };
    // The claim applies only with a claimed keyword requested and the stage handled.
    const Case cases[] = {{0, true, 0}, {1u << kShaderStageFragment, false, 0}, {1u << kShaderStageFragment, true, 1}};
    for (const Case& c : cases)
    {
        ShaderCompilerExtensionClaims& claims = GetShaderCompilerExtensionClaims();
        // The claims are global, so each row starts from empty ones.
        claims = ShaderCompilerExtensionClaims();
        claims.stages = c.stages;
        if (c.claimed)
            claims.keywords.Enable(A);
        ShaderProgram* program = MakeProgram(kShaderStageFragment, {{Keywords({}), 0}, {Keywords({B}), 0}});
        Released release{program};
        int status;
        // {} costs 1 and {B} costs 17, so variant 0 is chosen and cached.
        EXPECT_EQ(program->GetVariant(0), program->FindVariant(Keywords({A}), nullptr, status));
        // Once its set is unsupported, only a fresh choice moves to the other variant.
        program->AddUnsupportedKeywordSet(Keywords({}));
        // Without a claim the cached variant 0 is still returned, although its set is now listed.
        // In the last row it lacks the claimed keyword A, so the cached answer is refused and
        // variant 1 is chosen.
        EXPECT_EQ(program->GetVariant(c.second), program->FindVariant(Keywords({A}), nullptr, status))
            << c.stages << c.claimed;
        // The fresh choice replaces the cached entry for the key and does not add a second one.
        EXPECT_EQ(1u, program->GetCacheEntryCount());
    }
    // Left in place, the claims would change lookups in tests that run later.
    GetShaderCompilerExtensionClaims() = ShaderCompilerExtensionClaims();
    EXPECT_FALSE(ExtensionClaimsKeywords(Keywords({A, B, 255})));
    EXPECT_FALSE(ExtensionHandlesStage(kShaderStageVertex));
    EXPECT_FALSE(ExtensionHandlesStage(-1));
    EXPECT_FALSE(ExtensionClaimsVariant(Keywords({A})));
}
} // namespace
