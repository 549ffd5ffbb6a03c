/*
 * Checks two decisions of the forward loop against tables of expected results: whether a pass may
 * draw, and which of two pass entries comes first. The ordering cases are built from small value
 * helpers that each change one property of a record or node. Order then wires the two sides into
 * arrays and asks the comparison in both directions. The last test runs the sort itself over many
 * tied entries and looks for neighbours out of order.
 */
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/SortRecords.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace
{
// Each test gets a fresh material, so a light mode disabled in one test does not reach the next.
// Runtime initialization runs once for the suite, before the first material is made.
class ForwardPassUsableTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RunRuntimeInitializations(); }
    void SetUp() override { material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader); }
    void TearDown() override { material->Release(); }
    SharedMaterialData* material = nullptr;
};
} // namespace

TEST_F(ForwardPassUsableTest, PassTypesByModeLightmapsAndRGBM)
{
    struct Case
    {
        const char* name;
        int type;
        bool lightmapped;
        bool rgbm;
        bool vertexLit;
        bool additional;
        int usable;
    };
    // The RGBM flag picks between the two lightmapped vertex passes: with it VERTEXLMRGBM is
    // usable and VERTEXLM is not, without it the reverse. Forward add depends on additional lights
    // alone, as its two rows differ only in that flag.
    const Case cases[] = {
        {"vertex lit: always", kPassAlways, false, false, true, false, 1},
        {"vertex lit: vertex, not lightmapped", kPassVertex, false, false, true, false, 1},
        {"vertex lit: vertex, lightmapped", kPassVertex, true, false, true, false, 0},
        {"vertex lit: VERTEXLM lightmapped without RGBM", kPassVertexLM, true, false, true, false, 1},
        {"vertex lit: VERTEXLM with RGBM", kPassVertexLM, true, true, true, false, 0},
        {"vertex lit: VERTEXLM not lightmapped", kPassVertexLM, false, false, true, false, 0},
        {"vertex lit: VERTEXLMRGBM with RGBM", kPassVertexLMRGBM, true, true, true, false, 1},
        {"vertex lit: VERTEXLMRGBM without RGBM", kPassVertexLMRGBM, true, false, true, false, 0},
        {"vertex lit: forward base", kPassForwardBase, false, false, true, false, 0},
        {"pixel lit: always", kPassAlways, false, false, false, false, 1},
        {"pixel lit: forward base", kPassForwardBase, true, false, false, false, 1},
        {"pixel lit: forward add without lights", kPassForwardAdd, false, false, false, false, 0},
        {"pixel lit: forward add with lights", kPassForwardAdd, false, false, false, true, 1},
        {"pixel lit: vertex", kPassVertex, false, false, false, false, 0},
        {"pixel lit: shadow caster", kPassShadowCaster, false, false, false, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.usable,
                  IsForwardPassUsable(0, 0, c.type, c.lightmapped, c.rgbm, c.vertexLit, c.additional, *material))
            << c.name;
}

TEST_F(ForwardPassUsableTest, SoftVegetationAndDisabledLightModes)
{
    // The first argument carries the quality flags and the second the pass flags. A pass flagged
    // as soft vegetation is usable only when the matching quality bit is set too.
    EXPECT_EQ(0, IsForwardPassUsable(0, Tintwork::kPassFlagSoftVegetation, kPassForwardBase, false, false, false, false,
                                     *material));
    EXPECT_EQ(1, IsForwardPassUsable(kForwardQualitySoftVegetation, Tintwork::kPassFlagSoftVegetation, kPassForwardBase,
                                     false, false, false, false, *material));
    // The material disables by light mode tag, looked up here by pass type, so a pass of another
    // type on the same material stays usable.
    material->disabledPasses.push_back(shadertag::kPassTypes[kPassForwardBase]);
    EXPECT_EQ(0, IsForwardPassUsable(0, 0, kPassForwardBase, false, false, false, false, *material));
    EXPECT_EQ(1, IsForwardPassUsable(0, 0, kPassAlways, false, false, false, false, *material))
        << "only the disabled light mode";
}

TEST(ForwardOpaqueFrontToBack, BySortModeAndHiddenSurfaceRemoval)
{
    // Sort mode 1 forces front to back even with hidden-surface removal, mode 2 turns it off, and
    // mode 0 leaves the choice to the hardware flag.
    EXPECT_TRUE(ForwardOpaqueFrontToBack(1, true));
    EXPECT_TRUE(ForwardOpaqueFrontToBack(0, false));
    EXPECT_FALSE(ForwardOpaqueFrontToBack(0, true)) << "the OpenGL ES caps report hidden-surface removal";
    EXPECT_FALSE(ForwardOpaqueFrontToBack(2, false));
}

namespace
{
struct Side
{
    RenderObjectRecord record;
    RenderNode node;
    uint32_t passFlags;
};

// Zeroing the whole node gives both sides lightmap index 0 and a static batch count of 0, so
// neither rule decides until Lightmap or Batched changes a side. The sorting group is set to
// "none" explicitly, because zero would be a group of its own.
Side S(int32_t key, int16_t queue, uint32_t sortWord, float distance, uint32_t passFlags = 0)
{
    Side side{};
    std::memset(static_cast<void*>(&side.node), 0, sizeof(side.node));
    side.record.sortingKey = key;
    side.record.renderQueue = queue;
    side.record.sortWord = sortWord;
    side.record.sortDistance = distance;
    side.record.sortingGroupWord = kNoSortingGroup << 12;
    side.passFlags = passFlags;
    return side;
}

// A non-zero count is what makes a side batched. The helpers take and return the side by value, so
// they can be nested.
Side Batched(Side side, uint16_t count, uint32_t batchKey, uint16_t first = 0)
{
    side.node.rendererData.staticBatchInfo = StaticBatchInfo{first, count};
    side.node.batchingKey = batchKey;
    return side;
}

Side Lightmap(Side side, uint16_t index)
{
    side.node.rendererData.lightmapIndex = index;
    return side;
}

Side Group(Side side, uint32_t word)
{
    side.record.sortingGroupWord = word;
    return side;
}

Side Batch(Side side, uint32_t batchWord)
{
    side.record.batchWord = batchWord;
    return side;
}

struct PairCase
{
    const char* name;
    Side a;
    Side b;
    // -1: a first, 1: b first, 0: neither.
    int order;
};

// Records 0 and 1 on nodes 0 and 1 (or both on node 0 when asked).
template <class Less> int Order(const PairCase& c, bool frontToBack, bool sameNode = false)
{
    // The records are copied so that the node indices can be set here, which lets one case run
    // with both records on one node or on two.
    RenderObjectRecord records[2] = {c.a.record, c.b.record};
    RenderNode nodes[2] = {c.a.node, c.b.node};
    records[0].nodeIndex = 0;
    records[1].nodeIndex = sameNode ? 0 : 1;
    const ForwardPassEntry ea{nullptr, 0, c.a.passFlags};
    const ForwardPassEntry eb{nullptr, 1, c.b.passFlags};
    bool ab, ba;
    if constexpr (std::is_same_v<Less, OpaquePassEntryLess>)
    {
        const OpaquePassEntryLess less{records, nodes, frontToBack};
        ab = less(ea, eb);
        ba = less(eb, ea);
    }
    else
    {
        const TransparentPassEntryLess less{records, nodes};
        ab = less(ea, eb);
        ba = less(eb, ea);
    }
    // A strict ordering may not put each entry before the other. The check is needed because the
    // return value looks at ab first and would hide such a contradiction.
    EXPECT_FALSE(ab && ba) << c.name;
    return ab ? -1 : ba ? 1 : 0;
}
} // namespace

TEST(OpaquePassEntryLess, EachRuleDecidesInTurn)
{
    const float nearer = -1.0f;
    const float farther = -100.0f;
    // Rows follow the order of the rules, and where possible a later rule would give the opposite
    // answer. Key -1 compares as 0xFFFFFFFF, so 5 goes first. The floats -1.0 and -100.0 begin
    // with bytes 0xBF and 0xC2, so the bucket decides; -1.5 and -1.25 both begin with 0xBF, so the
    // lightmap word decides although b is nearer.
    const PairCase cases[] = {
        {"sorting key unsigned", S(-1, 0, 0, 0), S(5, 0, 0, 0), 1},
        {"sorting key before queue", S(1, 3000, 0, 0), S(2, 1000, 0, 0), -1},
        {"queue signed", S(0, -5, 0, 0), S(0, 10, 0, 0), -1},
        {"first entry first", S(0, 0, 9, 0, 1), S(0, 0, 1, 0, kForwardEntryFirst | 1), 1},
        {"static batches first", Batched(S(0, 0, 9, 0), 2, 1), S(0, 0, 1, 0), -1},
        {"batched: sort word", Batched(S(0, 0, 2, 0), 2, 1), Batched(S(0, 0, 1, 0), 2, 0), 1},
        {"batched: batch key signed", Batched(S(0, 0, 1, 0), 2, uint32_t(-3)), Batched(S(0, 0, 1, 0), 2, 4), -1},
        {"batched: first sub-mesh", Batched(S(0, 0, 1, 0), 2, 4, 6), Batched(S(0, 0, 1, 0), 2, 4, 2), 1},
        {"front to back: top byte bucket", Lightmap(S(0, 0, 9, nearer), 5), S(0, 0, 1, farther), -1},
        {"lightmap word", S(0, 0, 0, -1.5f), Lightmap(S(0, 0, 0, -1.25f), 9), -1},
        {"sort word", S(0, 0, 3, 0), S(0, 0, 4, 0), -1},
        {"pass index", S(0, 0, 3, 0, 1), S(0, 0, 3, 0, 0), 1},
        {"batch word descending", Batch(S(0, 0, 3, 0), 1), Batch(S(0, 0, 3, 0), 2), 1},
        {"sort distance descending: near first", S(0, 0, 3, -1.0f), S(0, 0, 3, -1.5f), -1},
        {"record index last", S(0, 0, 3, -4), S(0, 0, 3, -4), -1},
    };
    for (const PairCase& c : cases)
        EXPECT_EQ(c.order, Order<OpaquePassEntryLess>(c, true)) << c.name;
    // Without front to back the lightmap word comes before the distance bucket.
    const PairCase bucket = {"no bucket", Lightmap(S(0, 0, 9, nearer), 5), S(0, 0, 1, farther), 1};
    // The nearer side now loses, because its lightmap index 5 is compared with 0 before distance
    // is considered.
    EXPECT_EQ(1, Order<OpaquePassEntryLess>(bucket, false));
}

TEST(TransparentPassEntryLess, EachRuleDecidesInTurn)
{
    const uint32_t noGroup = kNoSortingGroup << 12;
    // Distances are negative, so -9.0 is farther than -1.0 and is drawn first. The group number
    // sits above the low 12 bits; with no group on either side, those low bits are ignored and
    // sort word 1 beats 2.
    const PairCase cases[] = {
        {"sorting key unsigned", S(-1, 3000, 0, 0), S(5, 3000, 0, 0), 1},
        {"sorting key before queue", S(1, 3000, 0, 0), S(2, 2600, 0, 0), -1},
        {"queue", S(0, 3001, 0, 0), S(0, 3000, 0, 0), 1},
        {"far to near", S(0, 3000, 0, -1.0f), S(0, 3000, 0, -9.0f), 1},
        {"group word", Group(S(0, 3000, 0, -1.0f), 2u << 12), Group(S(0, 3000, 0, -1.0f), 1u << 12), 1},
        {"no-group words are equal", Group(S(0, 3000, 2, -1.0f), noGroup | 5), Group(S(0, 3000, 1, -1.0f), noGroup), 1},
        {"first entry", S(0, 3000, 1, 0, 0), S(0, 3000, 1, 0, kForwardEntryFirst), 1},
        {"static batches first", S(0, 3000, 1, 0), Batched(S(0, 3000, 9, 0), 1, 0), 1},
        {"lightmaps", Lightmap(S(0, 3000, 1, 0), 3), S(0, 3000, 9, 0), 1},
        {"sort word", S(0, 3000, 2, 0), S(0, 3000, 1, 0), 1},
        {"pass index", S(0, 3000, 1, 0, 3), S(0, 3000, 1, 0, 2), 1},
        {"record index", S(0, 3000, 1, 0), S(0, 3000, 1, 0), -1},
    };
    for (const PairCase& c : cases)
        EXPECT_EQ(c.order, Order<TransparentPassEntryLess>(c, false)) << c.name;

    // Within one node with different sort words the material index decides.
    Side a = S(0, 3000, 9, 0);
    Side b = S(0, 3000, 1, 0);
    // The same two sides are compared twice. On one node material 0 goes before 1 despite sort
    // word 9 against 1; on separate nodes the sort word wins and the answer flips.
    a.record.materialIndex = 0;
    b.record.materialIndex = 1;
    EXPECT_EQ(-1, Order<TransparentPassEntryLess>({"material index", a, b, -1}, false, true));
    EXPECT_EQ(1, Order<TransparentPassEntryLess>({"other nodes: sort word", a, b, 1}, false, false));
}

TEST(ForwardEntrySort, TheLoopsSortAgreesWithItsComparison)
{
    // Entries over many records with ties: the introsort leaves the opaque
    // order with no inversion.
    constexpr int kCount = 500;
    dynamic_array<RenderObjectRecord> records(kMemTempAlloc);
    dynamic_array<RenderNode> nodes(kMemTempAlloc);
    records.resize_uninitialized(kCount);
    std::memset(static_cast<void*>(records.data()), 0, sizeof(RenderObjectRecord) * kCount);
    nodes.resize_uninitialized(kCount);
    std::memset(static_cast<void*>(nodes.data()), 0, sizeof(RenderNode) * kCount);
    dynamic_array<ForwardPassEntry> entries(kMemTempAlloc);
    // Small moduli create many ties: three queues, eleven sort words, fifty distances. For i = 1
    // the sort word is 7919 % 11 = 10 and the distance -29. Entries name the records from 499 down
    // to 0, so ties broken by record index start in reverse.
    for (uint32_t i = 0; i < kCount; ++i)
    {
        records[i].nodeIndex = i;
        records[i].renderQueue = int16_t(2000 + i % 3);
        records[i].sortWord = (i * 7919u) % 11;
        records[i].sortDistance = -float((i * 104729u) % 50);
        nodes[i].rendererData.lightmapIndex = uint16_t(i % 2 == 0 ? 0xFFFF : 1);
        entries.push_back(ForwardPassEntry{nullptr, kCount - 1 - i, (i % 4 == 0 ? kForwardEntryFirst : 0u)});
    }
    const OpaquePassEntryLess less{records.data(), nodes.data(), true};
    sortrecords::Sort(entries.data(), entries.data() + entries.size(), ptrdiff_t(entries.size()), less);
    // Comparing neighbours is enough, since a consistent ordering with no adjacent inversion has
    // none farther apart.
    for (size_t i = 1; i < entries.size(); ++i)
        ASSERT_FALSE(less(entries[i], entries[i - 1])) << "inversion at " << i;
}
