/*
 * Builds EnlightenSceneMapping objects whose IDs, hashes and indices follow from simple formulas,
 * so expected values can be worked out by hand, and checks lookups, appending a scene and removing
 * one. The arrays of a mapping refer to one another by index, so appending and removing must shift
 * those indices together, and the tests compare whole arrays afterwards. SceneOf and ThreeScenes
 * make the data, and small helpers flatten record fields into vectors. The last tests cover the GI
 * settings, the tiling of statically batched renderers and the collecting of renderers that are
 * not persistent.
 */
#include "Runtime/Graphics/EnlightenSceneMapping.h"

#include "Runtime/Graphics/GISettings.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
using ScriptingTests::LogEntries;

Hash128 H(uint64_t n)
{
    return Hash128(n, 0x51);
}

// A scene's mapping: each system has `perSystem` renderer records of its own
// objects (IDs counting down from firstID), system i sits in atlas
// min(i, atlases - 1); input hashes inputBase + i, radiosity hashes
// inputBase + 1000 + i.
EnlightenSceneMapping SceneOf(int systems, int perSystem, int atlases, int32_t firstID, uint64_t inputBase)
{
    EnlightenSceneMapping mapping;
    for (int s = 0; s < systems; ++s)
    {
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(s * perSystem);
        system.rendererSize = uint32_t(perSystem);
        // Systems past the last atlas share it: 3 systems in 2 atlases get 0, 1, 1. Atlas a
        // therefore has system a as its first.
        system.atlasIndex = std::min(s, atlases - 1);
        system.atlasOffsetX = s;
        system.inputSystemHash = H(inputBase + uint64_t(s));
        system.radiositySystemHash = H(inputBase + 1000 + uint64_t(s));
        mapping.GetSystems().push_back(system);
        for (int r = 0; r < perSystem; ++r)
        {
            EnlightenRendererInformation record;
            // IDs go down in steps of 2, so from an even firstID the odd IDs stay free to stand
            // for absent objects. In SceneOf(3, 2, 2, -10, 100) system 1 starts at record 2, with
            // ID -10 - 2 * 2 = -14.
            record.renderer = PPtr<Object>(firstID - 2 * (s * perSystem + r));
            record.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.5f, float(r) * 0.5f, 0.0f);
            record.systemId = s;
            mapping.GetRenderers().push_back(record);
        }
    }
    for (int a = 0; a < atlases; ++a)
        mapping.GetSystemAtlases().push_back(EnlightenSystemAtlasInformation{256, H(inputBase + 500 + a), a});
    // Has to come after the records are in place. FindRenderer answers from this map, so a test
    // that changes an object ID afterwards must build it again.
    mapping.BuildRendererIndexMap();
    return mapping;
}

// One field of every record of an array, in order.
template <class Record, class Field>
std::vector<Field> FieldOf(const dynamic_array<Record>& records, Field Record::*field)
{
    std::vector<Field> out;
    for (const Record& record : records)
        out.push_back(record.*field);
    return out;
}

std::vector<uint32_t> RendererIndices(const EnlightenSceneMapping& mapping)
{
    return FieldOf(mapping.GetSystems(), &EnlightenSystemInformation::rendererIndex);
}

std::vector<int32_t> AtlasIndices(const EnlightenSceneMapping& mapping)
{
    return FieldOf(mapping.GetSystems(), &EnlightenSystemInformation::atlasIndex);
}

std::vector<int32_t> SystemIds(const EnlightenSceneMapping& mapping)
{
    return FieldOf(mapping.GetRenderers(), &EnlightenRendererInformation::systemId);
}

std::vector<int32_t> AtlasFirstSystems(const EnlightenSceneMapping& mapping)
{
    return FieldOf(mapping.GetSystemAtlases(), &EnlightenSystemAtlasInformation::firstSystemId);
}

std::vector<int32_t> TerrainFirstSystems(const EnlightenSceneMapping& mapping)
{
    return FieldOf(mapping.GetTerrainChunks(), &EnlightenTerrainChunksInformation::firstSystemId);
}

// Puts three numbers for each range in a row: scene handle, first system, system count. {1, 0, 3,
// 2, 3, 2} is scene 1 with systems 0 to 2, then scene 2 with systems 3 and 4.
std::vector<int32_t> Ranges(const EnlightenSceneMapping& mapping)
{
    std::vector<int32_t> out;
    for (const SceneIndexRange& range : mapping.GetSceneRanges())
        out.insert(out.end(), {range.sceneHandle, range.firstIndex, range.count});
    return out;
}

// Six objects, -10 to -20, lie two to a system. System indices are tried just outside both ends,
// -1 and 3, and IDs between two records, such as -11. Depending on what a lookup returns, the
// absent value is null, 0, -1 or a default Hash128.
TEST(EnlightenSceneMappingTest, EveryLookupAnswersItsRecordAndItsAbsentValue)
{
    EnlightenSceneMapping mapping = SceneOf(3, 2, 2, -10, 100);
    mapping.GetProbesets().push_back(H(7));
    mapping.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{1, 2, 1});
    mapping.ResetSceneRanges(41);

    ASSERT_NE(nullptr, mapping.GetRendererOfSystem(1));
    EXPECT_EQ(-14, mapping.GetRendererOfSystem(1)->renderer.GetInstanceID());
    EXPECT_EQ(2u, mapping.GetRendererCountOfSystem(2));
    for (int32_t outside : {-1, 3})
    {
        EXPECT_EQ(nullptr, mapping.GetRendererOfSystem(outside)) << outside;
        EXPECT_EQ(0u, mapping.GetRendererCountOfSystem(outside)) << outside;
    }
    ASSERT_NE(nullptr, mapping.FindRenderer(-16));
    EXPECT_EQ(1, mapping.FindRenderer(-16)->systemId);
    EXPECT_EQ(nullptr, mapping.FindRenderer(-11));
    EXPECT_EQ(nullptr, mapping.FindRenderer(0));
    EXPECT_EQ(H(102), mapping.GetInputSystemHashOfRenderer(-20));
    EXPECT_EQ(Hash128(), mapping.GetInputSystemHashOfRenderer(-9));

    dynamic_array<Hash128> hashes(kMemTempAlloc);
    // Put in first to show that the getters replace what the array holds and do not append to it.
    hashes.push_back(H(1));
    mapping.GetRadiositySystemHashes(hashes);
    EXPECT_EQ(std::vector<Hash128>({H(1100), H(1101), H(1102)}), std::vector<Hash128>(hashes.begin(), hashes.end()));
    mapping.GetProbesetHashes(hashes);
    EXPECT_EQ(std::vector<Hash128>({H(7)}), std::vector<Hash128>(hashes.begin(), hashes.end()));

    EXPECT_EQ(2, mapping.FindSystemIndex(H(102)));
    EXPECT_EQ(-1, mapping.FindSystemIndex(H(103)));
    EXPECT_EQ(&mapping.GetSystems()[2], mapping.FindSystem(H(102)));
    EXPECT_EQ(nullptr, mapping.FindSystem(H(99)));
    EXPECT_EQ(&mapping.GetSystemAtlases()[1], mapping.GetSystemAtlas(&mapping.GetSystems()[2]));
    EXPECT_EQ(nullptr, mapping.GetSystemAtlas(nullptr));
    // Finds the atlas by the input hash of one of its systems; the atlas's own hash here is
    // H(600).
    EXPECT_EQ(&mapping.GetSystemAtlases()[0], mapping.FindSystemAtlas(H(100)));
    EXPECT_EQ(nullptr, mapping.FindSystemAtlas(H(99)));
    EXPECT_EQ(0, mapping.FindSceneRange(41));
    EXPECT_EQ(-1, mapping.FindSceneRange(42));
    EXPECT_EQ(-1, FindSceneIndexRange(mapping.GetSceneRanges(), 42));

    // A mapping without records answers empty arrays.
    EnlightenSceneMapping empty;
    empty.GetRadiositySystemHashes(hashes);
    EXPECT_TRUE(hashes.empty());
    empty.GetProbesetHashes(hashes);
    EXPECT_TRUE(hashes.empty());
    EXPECT_EQ(nullptr, empty.FindRenderer(-10));
}

// The map holds one pair for each object, sorted by ID, with the lowest index among the object's
// records: -30 is in records 0 and 4 and maps to 0, -10 is in 1 and 3 and maps to 1.
TEST(EnlightenSceneMappingTest, AnObjectInSeveralRecordsMapsToItsLowestIndex)
{
    EnlightenSceneMapping mapping;
    for (int32_t id : {-30, -10, -20, -10, -30})
    {
        EnlightenRendererInformation record;
        record.renderer = PPtr<Object>(id);
        record.systemId = int32_t(mapping.GetRenderers().size());
        mapping.GetRenderers().push_back(record);
    }
    mapping.BuildRendererIndexMap();
    const std::vector<EnlightenSceneMapping::RendererIndexPair> expected = {{-30, 0}, {-20, 2}, {-10, 1}};
    EXPECT_EQ(expected, std::vector<EnlightenSceneMapping::RendererIndexPair>(mapping.GetRendererIndexMap().begin(),
                                                                              mapping.GetRendererIndexMap().end()));
    EXPECT_EQ(&mapping.GetRenderers()[1], mapping.FindRenderer(-10));
    EXPECT_EQ(&mapping.GetRenderers()[0], mapping.FindRenderer(-30));
}

// Damages a record's system, a system's first record, its atlas and a terrain's first system. A
// lookup must test such an index against its array before using it, and answer as it does for a
// record that does not exist.
TEST(EnlightenSceneMappingTest, IndicesFromTheFileThatLeadOutsideTheirArraysAnswerTheAbsentValues)
{
    EnlightenSceneMapping mapping = SceneOf(2, 1, 1, -10, 100);
    mapping.GetRenderers()[0].systemId = 7;
    mapping.GetRenderers()[1].systemId = -1;
    mapping.GetSystems()[1].rendererIndex = 40;
    mapping.GetSystems()[0].atlasIndex = 3;
    mapping.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{9, 1, 1});
    // A grid larger than the systems that follow its first one.
    mapping.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{0, 1000000, 1000000});

    EXPECT_EQ(Hash128(), mapping.GetInputSystemHashOfRenderer(-10));
    EXPECT_EQ(Hash128(), mapping.GetInputSystemHashOfRenderer(-12));
    EXPECT_EQ(nullptr, mapping.GetRendererOfSystem(1));
    EXPECT_EQ(nullptr, mapping.GetSystemAtlas(&mapping.GetSystems()[0]));
    EXPECT_EQ(nullptr, mapping.FindSystemAtlas(H(100)));
    // Keeps its 55, because a failed lookup leaves the output alone.
    int32_t first = 55;
    EXPECT_FALSE(mapping.FindTerrainChunks(0, first));
    EXPECT_EQ(55, first);
    Vector4f st(9, 9, 9, 9);
    // The grid has 1000000 * 1000000 chunks, a product too large for 32 bits, though the mapping
    // has just two systems. H(101) is chunk 1, and the scale is 1 / 1000000. The terrain of object
    // -10 is found through system 0 even though the object's own record names system 7.
    EXPECT_TRUE(mapping.GetTerrainChunkScaleOffset(-10, H(101), st));
    EXPECT_FLOAT_EQ(1e-6f, st.x);
    int32_t x = 0, y = 0;
    EXPECT_FALSE(mapping.GetTerrainChunkCounts(H(109), x, y));
}

// A mapping without systems ends up with no range, even if it had one before; five systems give
// the single range {8, 0, 5}.
TEST(EnlightenSceneMappingTest, SceneRangesResetToOneOverAllSystemsOrNone)
{
    EnlightenSceneMapping none;
    none.GetSceneRanges().push_back(SceneIndexRange{1, 2, 3});
    none.ResetSceneRanges(8);
    EXPECT_TRUE(none.GetSceneRanges().empty());

    EnlightenSceneMapping five = SceneOf(5, 1, 1, -10, 0);
    five.ResetSceneRanges(8);
    EXPECT_EQ(std::vector<int32_t>({8, 0, 5}), Ranges(five));

    // The lightmap list: a count of 0 keeps what it holds, any other count
    // makes it exactly one range.
    SceneIndexRanges lightmaps(kMemTempAlloc);
    AddSceneIndexRange(3, 0, 2, lightmaps);
    AddSceneIndexRange(4, 2, 1, lightmaps);
    SetSingleSceneIndexRange(9, 0, lightmaps);
    EXPECT_EQ(2u, lightmaps.size());
    EXPECT_EQ(1, FindSceneIndexRange(lightmaps, 4));
    SetSingleSceneIndexRange(9, 6, lightmaps);
    ASSERT_EQ(1u, lightmaps.size());
    EXPECT_EQ(9, lightmaps[0].sceneHandle);
    EXPECT_EQ(0, lightmaps[0].firstIndex);
    EXPECT_EQ(6, lightmaps[0].count);
}

// Each index of the added scene moves by the length its target array had before: atlas indices by
// 1, system indices by 3, renderer indices by 4. The added atlases 0 and 1 become 1 and 2, and the
// terrain's system 1 becomes 4. Probesets are not taken over.
TEST(EnlightenSceneMappingTest, AppendingASceneMovesItsIndicesBehindTheMappingsOwn)
{
    // 3 systems, 4 renderer records, 1 atlas entry.
    EnlightenSceneMapping mapping = SceneOf(3, 1, 1, -10, 100);
    // A fourth record for three systems makes the two array lengths differ, so a shift by the
    // wrong one would show.
    EnlightenRendererInformation extra;
    extra.renderer = PPtr<Object>(-90);
    extra.systemId = 2;
    mapping.GetRenderers().push_back(extra);
    mapping.GetSystems()[2].rendererSize = 2;
    mapping.GetProbesets().push_back(H(5));
    mapping.ResetSceneRanges(1);
    mapping.BuildRendererIndexMap();

    EnlightenSceneMapping other = SceneOf(2, 1, 2, -50, 200);
    other.GetProbesets().push_back(H(6));
    other.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{1, 1, 1});
    other.ResetSceneRanges(2);
    mapping.AppendSceneMapping(2, other);

    EXPECT_EQ(std::vector<int32_t>({1, 0, 3, 2, 3, 2}), Ranges(mapping));
    EXPECT_EQ(std::vector<uint32_t>({0, 1, 2, 4, 5}), RendererIndices(mapping));
    EXPECT_EQ(std::vector<int32_t>({0, 0, 0, 1, 2}), AtlasIndices(mapping));
    EXPECT_EQ(std::vector<int32_t>({0, 1, 2, 2, 3, 4}), SystemIds(mapping));
    EXPECT_EQ(std::vector<int32_t>({0, 3, 4}), AtlasFirstSystems(mapping));
    EXPECT_EQ(std::vector<int32_t>({4}), TerrainFirstSystems(mapping));
    EXPECT_EQ(std::vector<Hash128>({H(5)}),
              std::vector<Hash128>(mapping.GetProbesets().begin(), mapping.GetProbesets().end()));
    // The index map covers the new objects.
    EXPECT_EQ(H(201), mapping.GetInputSystemHashOfRenderer(-52));

    // A mapping without systems would make a range of none: refused.
    LogEntries log;
    EnlightenSceneMapping empty;
    mapping.AppendSceneMapping(3, empty);
    EXPECT_EQ(1u, log.entries.size());
    EXPECT_EQ(2u, mapping.GetSceneRanges().size());
}

// Indices from a scene file at the ends of the int range move without
// overflowing: they wrap, still outside the arrays, and the lookups refuse
// them; the scene's other records move as usual.
TEST(EnlightenSceneMappingTest, AppendingOrRemovingMovesIndicesAtTheIntLimitsOutsideTheArrays)
{
    // With 2 systems and 1 atlas in front, a system index moves by 2, from INT32_MAX to INT32_MIN
    // + 1, and an atlas index by 1, to INT32_MIN.
    EnlightenSceneMapping mapping = SceneOf(2, 1, 1, -10, 100);
    mapping.ResetSceneRanges(1);
    EnlightenSceneMapping other = SceneOf(2, 1, 1, -50, 200);
    other.GetRenderers()[1].systemId = INT32_MAX;
    other.GetSystems()[1].atlasIndex = INT32_MAX;
    other.GetSystemAtlases()[0].firstSystemId = INT32_MAX;
    other.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{INT32_MAX, 1, 1});
    mapping.AppendSceneMapping(2, other);

    EXPECT_EQ(std::vector<int32_t>({0, 1, 2, INT32_MIN + 1}), SystemIds(mapping));
    EXPECT_EQ(std::vector<int32_t>({0, 0, 1, INT32_MIN}), AtlasIndices(mapping));
    EXPECT_EQ(std::vector<int32_t>({0, INT32_MIN + 1}), AtlasFirstSystems(mapping));
    EXPECT_EQ(std::vector<int32_t>({INT32_MIN + 1}), TerrainFirstSystems(mapping));
    EXPECT_EQ(H(200), mapping.GetInputSystemHashOfRenderer(-50));
    EXPECT_EQ(Hash128(), mapping.GetInputSystemHashOfRenderer(-52));
    EXPECT_EQ(nullptr, mapping.GetSystemAtlas(&mapping.GetSystems()[3]));

    // Removing the first scene moves the wrapped indices down once more.
    mapping.GetRenderers()[2].systemId = INT32_MIN;
    // Two systems go, so INT32_MIN wraps to INT32_MAX - 1 and INT32_MIN + 1 to INT32_MAX. The
    // answer (1, -1) covers the atlas that went: indices from 1 on move down by 1.
    EXPECT_EQ(std::make_pair(1, -1), mapping.RemoveSceneRange(0));
    EXPECT_EQ(std::vector<int32_t>({INT32_MAX - 1, INT32_MAX}), SystemIds(mapping));
    EXPECT_EQ(Hash128(), mapping.GetInputSystemHashOfRenderer(-50));
}

// Three scenes of 2, 3 and 1 systems; atlases 1, 2 and 1.
EnlightenSceneMapping ThreeScenes()
{
    EnlightenSceneMapping mapping = SceneOf(2, 1, 1, -10, 100);
    mapping.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{0, 1, 1});
    mapping.ResetSceneRanges(1);
    // Behind the first scene this one has systems 2 to 4, atlases 1 and 2, and its terrain at
    // system 3.
    EnlightenSceneMapping second = SceneOf(3, 2, 2, -40, 200);
    second.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{1, 1, 1});
    mapping.AppendSceneMapping(2, second);
    EnlightenSceneMapping third = SceneOf(1, 1, 1, -80, 300);
    third.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{0, 1, 1});
    mapping.AppendSceneMapping(3, third);
    return mapping;
}

// The answer tells how atlas indices held elsewhere have to move: its first value is the end of
// the removed atlas block, its second what to add to an index from there on. With (3, -2) atlas 3
// becomes 1. Removing the last range moves nothing and answers (-1, 0).
TEST(EnlightenSceneMappingTest, RemovingAMiddleSceneAnswersItsAtlasShiftAndMovesWhatFollows)
{
    EnlightenSceneMapping mapping = ThreeScenes();
    ASSERT_EQ(std::vector<int32_t>({1, 0, 2, 2, 2, 3, 3, 5, 1}), Ranges(mapping));
    ASSERT_EQ(std::vector<int32_t>({0, 0, 1, 2, 2, 3}), AtlasIndices(mapping));

    // The second scene's atlases are 1 and 2: the block ends at 3 and holds 2.
    EXPECT_EQ(std::make_pair(3, -2), mapping.RemoveSceneRange(mapping.FindSceneRange(2)));
    EXPECT_EQ(std::vector<int32_t>({1, 0, 2, 3, 2, 1}), Ranges(mapping));
    EXPECT_EQ(std::vector<uint32_t>({0, 1, 2}), RendererIndices(mapping));
    EXPECT_EQ(std::vector<int32_t>({0, 0, 1}), AtlasIndices(mapping));
    EXPECT_EQ(std::vector<int32_t>({0, 1, 2}), SystemIds(mapping));
    EXPECT_EQ(std::vector<int32_t>({0, 2}), AtlasFirstSystems(mapping));
    // The second scene's terrain went with its systems; the third's moved down.
    EXPECT_EQ(std::vector<int32_t>({0, 2}), TerrainFirstSystems(mapping));
    EXPECT_EQ(nullptr, mapping.FindRenderer(-40));
    EXPECT_EQ(H(300), mapping.GetInputSystemHashOfRenderer(-80));

    // The last range answers no shift.
    EXPECT_EQ(std::make_pair(-1, 0), mapping.RemoveSceneRange(1));
    EXPECT_EQ(std::vector<int32_t>({1, 0, 2}), Ranges(mapping));
    EXPECT_EQ(2u, mapping.GetSystems().size());
    EXPECT_EQ(2u, mapping.GetRenderers().size());
    EXPECT_EQ(1u, mapping.GetSystemAtlases().size());
    EXPECT_EQ(std::vector<int32_t>({0}), TerrainFirstSystems(mapping));
}

// The range, its systems' renderer blocks and their atlases must all be checked before anything is
// erased: one bad index means one logged error and no change. A refusal answers (-1, 0), the same
// as removing the last range, so the answer alone does not tell the two apart.
TEST(EnlightenSceneMappingTest, ARangeWhoseBlocksDoNotFitIsRefusedAndChangesNothing)
{
    struct Case
    {
        const char* name;
        void (*damage)(EnlightenSceneMapping&);
        int32_t range;
    };
    // Range 1 owns systems 2 to 4 and renderer records 2 to 4. Enlarging its last system's block
    // takes it past the end of the array; moving its first system's block to 9 makes the whole
    // start behind its own end.
    const Case cases[] = {
        {"RangeIndexOutside", [](EnlightenSceneMapping&) {}, 3},
        {"NegativeRangeIndex", [](EnlightenSceneMapping&) {}, -1},
        {"SystemsBeyondTheArray", [](EnlightenSceneMapping& m) { m.GetSceneRanges()[1].count = 40; }, 1},
        {"NegativeFirstSystem", [](EnlightenSceneMapping& m) { m.GetSceneRanges()[1].firstIndex = -1; }, 1},
        {"EmptyRange", [](EnlightenSceneMapping& m) { m.GetSceneRanges()[1].count = 0; }, 1},
        {"RendererBlockBeyondTheArray", [](EnlightenSceneMapping& m) { m.GetSystems()[4].rendererSize = 90; }, 1},
        {"RendererBlockBackwards", [](EnlightenSceneMapping& m) { m.GetSystems()[2].rendererIndex = 9; }, 1},
        {"NegativeAtlas", [](EnlightenSceneMapping& m) { m.GetSystems()[3].atlasIndex = -1; }, 1},
        {"AtlasBeyondTheArray", [](EnlightenSceneMapping& m) { m.GetSystems()[3].atlasIndex = 7; }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EnlightenSceneMapping mapping = ThreeScenes();
        c.damage(mapping);
        // Recorded after the damage, since the damaged values are what must survive the refusal.
        const std::vector<int32_t> ranges = Ranges(mapping);
        const std::vector<uint32_t> rendererIndices = RendererIndices(mapping);
        const size_t renderers = mapping.GetRenderers().size(), atlases = mapping.GetSystemAtlases().size();
        LogEntries log;
        EXPECT_EQ(std::make_pair(-1, 0), mapping.RemoveSceneRange(c.range));
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ(kLogModeError, log.entries[0].mode & kLogModeError);
        EXPECT_EQ(ranges, Ranges(mapping));
        EXPECT_EQ(rendererIndices, RendererIndices(mapping));
        EXPECT_EQ(renderers, mapping.GetRenderers().size());
        EXPECT_EQ(atlases, mapping.GetSystemAtlases().size());
        EXPECT_EQ(3u, mapping.GetTerrainChunks().size());
    }
}

// An object's terrain is matched through the first system of its grid, and chunks count along x
// first: chunk i of a 2 x 2 grid lies at column i % 2, row i / 2. H(103) is chunk 3, with offset
// (0.5, 0.5); H(102) is chunk 2, with offset (0, 0.5).
TEST(EnlightenSceneMappingTest, TerrainChunksAreFoundByTheirObjectAndTheirSystemsHashes)
{
    // Terrain A: a 2 x 2 grid from system 0 (object -10); terrain B: 1 x 1 at
    // system 4 (object -18); a second record of A's object over system 5.
    EnlightenSceneMapping mapping = SceneOf(6, 1, 1, -10, 100);
    // Record 5 belonged to object -20. Now -10 has two terrains, and FindTerrainChunks answers the
    // one listed first.
    mapping.GetRenderers()[5].renderer = PPtr<Object>(-10);
    mapping.BuildRendererIndexMap();
    mapping.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{0, 2, 2});
    mapping.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{4, 1, 1});
    mapping.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{5, 1, 1});

    int32_t first = -1, x = -1, y = -1;
    ASSERT_TRUE(mapping.FindTerrainChunks(-10, first, &x, &y));
    EXPECT_EQ(0, first);
    EXPECT_EQ(2, x);
    EXPECT_EQ(2, y);
    ASSERT_TRUE(mapping.FindTerrainChunks(-18, first));
    EXPECT_EQ(4, first);
    EXPECT_FALSE(mapping.FindTerrainChunks(-12, first));

    Vector4f st;
    ASSERT_TRUE(mapping.GetTerrainChunkScaleOffset(-10, H(103), st));
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.5f, 0.5f), st);
    ASSERT_TRUE(mapping.GetTerrainChunkScaleOffset(-10, H(102), st));
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.0f, 0.5f), st);
    // Not among the first record's chunks: the object's next terrain has it.
    ASSERT_TRUE(mapping.GetTerrainChunkScaleOffset(-10, H(105), st));
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), st);
    st = Vector4f(7, 7, 7, 7);
    // System 4 belongs to the terrain of -18, so -10 has no chunk with that hash and st keeps its
    // sevens.
    EXPECT_FALSE(mapping.GetTerrainChunkScaleOffset(-10, H(104), st));
    EXPECT_EQ(Vector4f(7, 7, 7, 7), st);

    ASSERT_TRUE(mapping.GetTerrainChunkCounts(H(100), x, y));
    EXPECT_EQ(2, x);
    // Only a terrain's first chunk system names it.
    x = y = 9;
    EXPECT_FALSE(mapping.GetTerrainChunkCounts(H(101), x, y));
    EXPECT_EQ(9, x);
}

// Three fields are moved off their defaults so that Reset has something to undo. The five cases
// fit one rule: the realtime environment is used if realtime lightmaps are on and either the
// lighting mode is 0 or baked lightmaps are off.
TEST(GISettingsTest, ResetValuesAndTheRealtimeEnvironmentPredicate)
{
    GISettings settings;
    settings.m_BounceScale = 3.0f;
    settings.m_EnvironmentLightingMode = 4;
    settings.m_EnableBakedLightmaps = false;
    settings.Reset();
    EXPECT_EQ(1.0f, settings.m_BounceScale);
    EXPECT_EQ(1.0f, settings.m_IndirectOutputScale);
    EXPECT_EQ(1.0f, settings.m_AlbedoBoost);
    EXPECT_EQ(1.0f, settings.m_TemporalCoherenceThreshold);
    EXPECT_EQ(0u, settings.m_EnvironmentLightingMode);
    EXPECT_TRUE(settings.m_EnableBakedLightmaps);
    EXPECT_TRUE(settings.m_EnableRealtimeLightmaps);

    struct Case
    {
        bool realtime;
        uint32_t mode;
        bool baked;
        bool uses;
    };
    for (const Case& c : {Case{false, 0, true, false}, Case{false, 1, false, false}, Case{true, 0, true, true},
                          Case{true, 1, true, false}, Case{true, 1, false, true}})
    {
        settings.m_EnableRealtimeLightmaps = c.realtime;
        settings.m_EnvironmentLightingMode = c.mode;
        settings.m_EnableBakedLightmaps = c.baked;
        EXPECT_EQ(c.uses, settings.UsesRealtimeEnvironment()) << c.realtime << c.mode << c.baked;
    }
}

// A drawing face that a test can call statically batched.
class BatchedRenderer : public BaseRenderer
{
public:
    BatchedRenderer(int32_t meshID, const Vector4f& tiling) : BaseRenderer(kRendererTypeIntermediate), m_MeshID(meshID)
    {
        m_Data.lightmapTilingOffsetDynamic = tiling;
    }
    uint32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
    // An ID of 0 means not batched, which is how the test makes its unbatched renderer.
    int32_t GetStaticBatchMeshID() const override { return m_MeshID; }

private:
    int32_t m_MeshID;
};

// For a batched renderer the record's tiling is composed with the inverse of the renderer's own.
// The scale is divided, and the renderer's offset times the new scale is subtracted: record (1, 1,
// 0, 0) with tiling (2, 2, 0.5, 0.5) gives scale 1 / 2 = 0.5 and offset 0 - 0.5 * 0.5 = -0.25.
// Without a renderer, or with an unbatched one, the record's tiling comes back as it is.
TEST(DynamicLightmapScaleOffsetTest, OnlyAStaticallyBatchedRendererComposesItsOwnTiling)
{
    EnlightenRendererInformation record;
    record.dynamicLightmapSTInSystem = Vector4f(1, 1, 0, 0);
    EXPECT_EQ(record.dynamicLightmapSTInSystem, CalculateDynamicLightmapScaleOffset(nullptr, record));
    const BatchedRenderer unbatched(0, Vector4f(2, 2, 0.5f, 0.5f));
    EXPECT_EQ(record.dynamicLightmapSTInSystem, CalculateDynamicLightmapScaleOffset(&unbatched, record));
    const BatchedRenderer batched(-44, Vector4f(2, 2, 0.5f, 0.5f));
    EXPECT_EQ(Vector4f(0.5f, 0.5f, -0.25f, -0.25f), CalculateDynamicLightmapScaleOffset(&batched, record));
    record.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    const BatchedRenderer uneven(-44, Vector4f(4, 0.5f, 1, -1));
    // Different numbers on each axis show a mix-up of x and y: the scales are 0.5 / 4 and 0.25 /
    // 0.5, the offsets 0.1 - 0.125 and 0.2 + 0.5.
    EXPECT_EQ(Vector4f(0.125f, 0.5f, 0.1f - 0.25f * 0.5f, 0.2f + 2.0f * 0.25f),
              CalculateDynamicLightmapScaleOffset(&uneven, record));
    // A tiling without scale has no inverse: the record's own is kept.
    for (const Vector4f& flat : {Vector4f(0, 2, 0, 0), Vector4f(2, 0, 0, 0)})
    {
        // One axis with scale 0 is enough to keep the whole record tiling; the other axis is not
        // composed by itself.
        const BatchedRenderer degenerate(-44, flat);
        EXPECT_EQ(record.dynamicLightmapSTInSystem, CalculateDynamicLightmapScaleOffset(&degenerate, record));
    }
}

class CollectRenderersTest : public RendererTest
{
};

// The array starts with a null entry to show that renderers are added behind what it holds. The
// checks ask for presence and a size of at least 3, so neither the order nor further renderers
// matter.
TEST_F(CollectRenderersTest, OnlyRenderersOfObjectsThatAreNotPersistentAreAppended)
{
    SpriteRenderer& first = MakeSpriteRenderer("first", nullptr);
    SpriteRenderer& persistent = MakeSpriteRenderer("persistent", nullptr);
    SpriteRenderer& last = MakeSpriteRenderer("last", nullptr);
    persistent.SetIsPersistent(true);
    dynamic_array<Renderer*> out(kMemTempAlloc);
    out.push_back(nullptr);
    CollectNonPersistentRenderers(out);
    // Cleared before the first ASSERT, which could otherwise leave the test early with the flag
    // still set.
    persistent.SetIsPersistent(false);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(nullptr, out[0]);
    const auto has = [&](Renderer* renderer) { return std::find(out.begin(), out.end(), renderer) != out.end(); };
    EXPECT_TRUE(has(&first));
    EXPECT_TRUE(has(&last));
    EXPECT_FALSE(has(&persistent));
}
} // namespace
