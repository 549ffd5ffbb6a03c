/*
 * Tests shadow map drawing from its arithmetic up to whole maps on a recording device. The first
 * tests pin down chunk ranges, pass masks, sort keys, batch breaks and bias values. The later ones
 * build a light's job header, choose a format, compute matrices or run the setup job, and only
 * then draw; that order matters because drawing reads what the earlier steps store. Plugin events
 * and node callbacks append strings to shared static lists, from which the tests read the order of
 * events, the order of draws and the cull state at each draw.
 */
#include "Runtime/GI/Light.h"
#include "Runtime/GI/ShadowMapRendering.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GpuInstancing.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderEventsContext.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/GI/ShadowTestSupport.h"
#include "tests/Runtime/Graphics/CommandStreamWriter.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace shadowrenderingtest
{
using namespace shadowsetuptest;
using namespace shaderobjecttest;

TEST(ShadowCasterChunksTest, ChunksPerPassAndTheirRanges)
{
    struct Case
    {
        int32_t splits, preferred, passes;
        // Chunks for one pass and for the whole light. 300 entries need three chunks of up to 128,
        // and four passes make 12; with a preference of 2 the same entries get two chunks of 150.
        // An uneven remainder goes to the last chunk, so 301 splits into 100, 100 and 101.
        int32_t perPass, total;
        std::vector<int32_t> counts;
    };
    const Case cases[] = {
        // min(8, (300 + 127) / 128 = 3) per pass; four cascades make 12.
        {300, 8, 4, 3, 12, {100, 100, 100}},
        {301, 8, 1, 3, 3, {100, 100, 101}},
        {300, 2, 6, 2, 12, {150, 150}},
        {5, 8, 1, 1, 1, {5}},
        {5000, 8, 1, 8, 8, {625, 625, 625, 625, 625, 625, 625, 625}},
        // No entries: no chunks, and nothing is divided by their count.
        {0, 8, 6, 0, 0, {}},
    };
    for (const Case& c : cases)
    {
        const ShadowCasterChunks chunks = ComputeShadowCasterChunks(c.splits, c.preferred, c.passes);
        EXPECT_EQ(chunks.perPass, c.perPass) << c.splits;
        EXPECT_EQ(chunks.total, c.total) << c.splits;
        std::vector<int32_t> counts;
        int32_t next = 0;
        for (int32_t k = 0; k < chunks.perPass; ++k)
        {
            // Seeded with -1 so that a range left unwritten is noticed. The check against next
            // makes the chunks join without gap or overlap, since a gap would lose casters and an
            // overlap would draw them twice.
            int32_t first = -1, count = -1;
            GetShadowCasterChunkRange(c.splits, chunks.perPass, k, first, count);
            EXPECT_EQ(first, next) << c.splits << " chunk " << k;
            next = first + count;
            counts.push_back(count);
        }
        EXPECT_EQ(counts, c.counts) << c.splits;
    }
}

TEST(ShadowCasterChunksTest, PassMasksOfTheLightEvents)
{
    struct Case
    {
        int32_t type, pass;
        uint32_t mask;
    };
    const Case cases[] = {{kLightPoint, 0, 1u},         {kLightPoint, 5, 32u},       {kLightDirectional, 0, 64u},
                          {kLightDirectional, 3, 512u}, {kLightSpot, 0, 1024u},      {kLightPoint, 9, 32u}};
    // Point faces take bits 0 to 5, directional cascades bits 6 to 9 and the spot light bit 10.
    // Pass 9 of a point light is held at face 5, giving 32, so it cannot spill into the cascade
    // bits.
    for (const Case& c : cases)
        EXPECT_EQ(ShadowPassMask(c.type, c.pass), c.mask) << c.type << " " << c.pass;
    EXPECT_EQ(ShadowLightPassMask(kLightPoint), 63u);
    EXPECT_EQ(ShadowLightPassMask(kLightDirectional), 960u);
    EXPECT_EQ(ShadowLightPassMask(kLightSpot), 1024u);
}

TEST(ShadowCasterSortTest, KeyBitsAndTheirOrder)
{
    struct Case
    {
        const char* name;
        float depth;
        bool batched;
        uint32_t firstSubMesh, subMesh, order, material;
        bool twoSided;
        // Higher bits decide first: two-sided at bit 63, material from 40, ordering value from 24,
        // sub-mesh from 16, depth lowest. A field that is too wide has to be cut, or it would
        // change the one above it. Depth 0.5 gives 8191.5, stored as 8191. A static batch ignores
        // its depth and sub-mesh and carries 37, its first sub-mesh.
        uint64_t key;
    };
    const Case cases[] = {
        {"depth 0.5", 0.5f, false, 0, 0, 0, 0, false, uint64_t(0.5f * 16383.0f)},
        {"depth above 1 clamps", 3.0f, false, 0, 0, 0, 0, false, 16383u},
        {"negative depth is 0", -0.5f, false, 0, 0, 0, 0, false, 0u},
        {"sub-mesh low 8 bits", 0.0f, false, 0, 0x1FF, 0, 0, false, uint64_t(0xFF) << 16},
        {"ordering value", 0.0f, false, 0, 0, 0xABCD, 0, false, uint64_t(0xABCD) << 24},
        {"material 23 bits", 0.0f, false, 0, 0, 0, 0xFFFFFFFF, false, uint64_t(0x7FFFFF) << 40},
        {"two-sided top bit", 0.0f, false, 0, 0, 0, 0, true, uint64_t(1) << 63},
        {"static batch: its first sub-mesh, no sub-mesh", 0.9f, true, 37, 5, 0, 0, false, 37u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeShadowCasterSortKey(c.depth, c.batched, c.firstSubMesh, c.subMesh, c.order, c.material,
                                          c.twoSided),
                  c.key)
            << c.name;

    // The sort orders as std::sort does, for every size around its limits.
    std::mt19937_64 random(176);
    // The fixed seed above repeats the same keys on every run. For size 0 the vector's data
    // pointer may be null, so the sort must not read through it.
    for (size_t count : {size_t(0), size_t(1), size_t(31), size_t(32), size_t(65), size_t(1000)})
    {
        std::vector<ShadowCasterSortRecord> records(count);
        // Only 97 different keys exist, so the larger sizes are full of duplicates. Just the keys
        // are compared afterwards, which leaves the order of records with equal keys open.
        for (size_t i = 0; i < count; ++i)
            records[i] = ShadowCasterSortRecord{random() % 97, int32_t(i), 0};
        std::vector<uint64_t> expected;
        for (const ShadowCasterSortRecord& r : records)
            expected.push_back(r.key);
        std::sort(expected.begin(), expected.end());
        SortShadowCasterRecords(records.data(), records.size());
        std::vector<uint64_t> sorted;
        for (const ShadowCasterSortRecord& r : records)
            sorted.push_back(r.key);
        EXPECT_EQ(sorted, expected) << count;
    }
}

TEST(ShadowCasterSortTest, BatchBreakReasons)
{
    InstancingLayout layout{};
    layout.maxInstances = 4;
    struct Case
    {
        const char* name;
        bool tracksModes;
        uint32_t batchModes, nodeFlags;
        uint32_t batchKey, nodeKey, identity;
        bool withLayout;
        // 0 means that the node can join the batch, and other values name the reason for a break:
        // 1 for differing node modes, 13 for differing properties without an instancing layout.
        // Modes are compared before properties, as the second case breaks although its keys match.
        int expected;
    };
    const Case cases[] = {
        {"same property key", false, 0, 0, 5, 5, 1, false, 0},
        {"other node modes", true, 0, 2, 5, 5, 1, true, 1},
        {"tracked modes equal", true, 1, 2, 5, 5, 1, true, 0},
        {"no layout for other properties", false, 0, 0, 5, 6, 1, false, 13},
        {"identity 0 fits", false, 0, 0, 5, 6, 0, true, 0},
    };
    for (const Case& c : cases)
    {
        CasterBatchState state;
        state.tracksNodeModes = c.tracksModes;
        state.nodeModes = c.batchModes;
        state.propertyKey = c.batchKey;
        state.layout = c.withLayout ? &layout : nullptr;
        RenderNode node;
        // Clears the fields that the test does not set, so the result depends only on the two
        // hashes. The first is compared with the batch's property key, the second is the identity
        // used for the layout check.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.propertySheetHashes[0] = c.nodeKey;
        node.propertySheetHashes[1] = c.identity;
        EXPECT_EQ(CasterBatchBreak(state, node, c.nodeFlags), c.expected) << c.name;
    }
    // The identity checked last answers again without a second check.
    CasterBatchState state;
    state.layout = &layout;
    state.checkedIdentity = 9;
    // The state says that identity 9 was already found incompatible, and the node carries the same
    // identity. The answer 14 must come from that stored result, as the cleared node has no
    // property data to check.
    state.checkedCompatible = false;
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.propertySheetHashes[0] = 1;
    node.propertySheetHashes[1] = 9;
    EXPECT_EQ(CasterBatchBreak(state, node, 0), 14);
}

TEST(ShadowCasterSortTest, FilterModeAndBiasVectors)
{
    struct FilterCase
    {
        int32_t format;
        bool filtered, cascades;
        int32_t shadowType, expected;
    };
    const FilterCase filters[] = {{3, false, false, kShadowHard, 0}, {3, true, false, kShadowHard, 1},
                                  {3, false, true, kShadowHard, 1},  {3, false, false, kShadowSoft, 1},
                                  {1, true, true, kShadowSoft, 0},   {0, false, true, kShadowSoft, 0}};
    // Only format 3 can give 1, and there a filtered map, cascades or soft shadows are each
    // enough. Formats 0 and 1 stay at 0 even when several of these are set.
    for (const FilterCase& c : filters)
        EXPECT_EQ(ShadowMapFilterMode(c.format, c.filtered, c.cascades, c.shadowType), c.expected)
            << c.format << c.filtered << c.cascades << c.shadowType;

    // The third argument is negative and enters by its size: x = 0.05 * 0.02 = 0.001. For z the
    // result is 0.4 * 0.3 = 0.12, and the fourth argument, 0.1, appears in none of the expected
    // values.
    const Vector4f hard = ShadowCascadeBiasVector(0.05f, 0.4f, -0.02f, 0.1f, 0.3f, false);
    EXPECT_FLOAT_EQ(hard.x, 0.05f * 0.02f);
    EXPECT_EQ(hard.y, 1.0f);
    EXPECT_FLOAT_EQ(hard.z, 0.4f * 0.3f);
    EXPECT_EQ(hard.w, 0.0f);
    const Vector4f soft = ShadowCascadeBiasVector(0.05f, 0.4f, -0.02f, 0.1f, 0.3f, true);
    // Soft shadows widen only the normal-offset part: 0.4 * 3.65 * 0.3 = 0.438.
    EXPECT_FLOAT_EQ(soft.z, 0.4f * 3.65f * 0.3f);
}

// The callbacks are plain function pointers and cannot reach the fixture, so they log to statics.
// These outlive a test and have to be cleared in SetUp.
std::vector<std::string> s_ShadowEvents;
std::vector<std::string> s_ShadowDraws;
int s_ShadowCullAtDraw = -2;
RecordingGfxDevice* s_ShadowDevice = nullptr;

void RecordShadowEvent(int32_t eventID, void*)
{
    // Undoes the packing of AttachEventBuffers: 405 becomes "4:5", event 4 on pass bit 5. This
    // works because the bits stay below 100.
    s_ShadowEvents.push_back(std::to_string(eventID / 100) + ":" + std::to_string(eventID % 100));
}

void RecordShadowDraw(RenderNode*, int32_t nodeIndex, void* drawArgs)
{
    const RenderNodeDrawArgs& args = *static_cast<const RenderNodeDrawArgs*>(drawArgs);
    // Read during the draw, because the cull mode is put back afterwards and could not be seen
    // once drawing has ended. -3 marks a draw without a recording device.
    const int cull = s_ShadowDevice != nullptr ? s_ShadowDevice->GetCachedState().forceCullMode : -3;
    s_ShadowDraws.push_back(std::to_string(nodeIndex) + "." + std::to_string(args.subMesh) + " cull " +
                            std::to_string(cull));
}

void RecordShadowRun(RenderNode*, const uint32_t* nodes, const uint32_t* subMeshes, uint32_t count, uint32_t, bool,
                     const InstancingLayout*)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // A run is logged as single draws, so the expected strings are the same whether the
        // renderer batches nodes or draws them one by one. The arguments live on the stack, which
        // is enough because the callback uses them at once.
        RenderNodeDrawArgs args{subMeshes[i], 0};
        RecordShadowDraw(nullptr, int32_t(nodes[i]), &args);
    }
}

// Shadow maps drawn on the recording device, with caster nodes made by hand.
class ShadowMapDrawTest : public ShaderObjectTest
{
protected:
    void SetUp() override
    {
        ShaderObjectTest::SetUp();
        device.channelMask = 1;
        device.shaderActive[kShaderStageVertex] = true;
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        GetGraphicsCaps().maxCubeMapSize = 4096;
        for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
            supported = true;
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();
        // The caster pass is the second pass of its shader, so it has to be found by its LightMode
        // tag; simply taking the first pass would draw "base".
        const SerializedPass caster = NormalPass("caster", {{"LightMode", "ShadowCaster"}});
        casting = &Load(ShaderOf("Test/Casting", {SubShaderOf({NormalPass("base"), caster})}));
        s_ShadowEvents.clear();
        s_ShadowDraws.clear();
        s_ShadowDevice = &device;
    }
    void TearDown() override
    {
        // Cleared before the fixture goes away, so that a late callback logs -3 and does not read
        // a device that no longer exists.
        s_ShadowDevice = nullptr;
        for (RenderingCommandBuffer* buffer : buffers)
            buffer->Release();
        for (SharedMaterialData* material : materials)
            material->Release();
        DestroyRenderTextureManager();
        ShaderObjectTest::TearDown();
    }

    SharedMaterialData* Material(int32_t owner)
    {
        SharedMaterialData* material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
        material->shader = casting;
        material->owner = owner;
        material->SetFlag(SharedMaterialData::kValid, true);
        // The fixture keeps the creation reference until TearDown, while the nodes only hold a raw
        // pointer to the material through their slot.
        materials.push_back(material);
        return material;
    }

    // Attaches to every event and pass bit of the light a buffer that
    // records "event:bit".
    void AttachEventBuffers(SharedLightData& light)
    {
        // Four events times eleven bits: six faces, four cascades and one spot pass. Attaching all
        // of them, whatever the light type, also reveals an event that runs for a bit it should
        // not.
        for (int32_t event : {0, 1, 4, 5})
            for (int32_t bit = 0; bit < 11; ++bit)
            {
                RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer, "light events");
                buffers.push_back(buffer);
                CommandStreamWriter writer(*buffer);
                writer.Kind(kRenderCommandIssuePluginEventAndData).Pointer(reinterpret_cast<void*>(&RecordShadowEvent));
                // Words and pointers must be written in the order in which the command is read
                // back: kind, function, event number, data. The packed number is decoded by
                // RecordShadowEvent, so both must keep the factor 100.
                writer.Word(event * 100 + bit).Pointer(nullptr);
                light.commandBuffers.AddCommandBuffer(event, buffer, 1u << bit);
            }
    }

    void AddCaster(ShadowMapJobHeader& h, const Vector3f& centre, SharedMaterialData* material, uint32_t castMode = 1)
    {
        // Each slot is allocated on its own because the node stores its address. Slots held
        // directly in the vector would move when it grows, and earlier nodes would point at freed
        // memory.
        slots.push_back(std::make_unique<RenderNodeMaterial>(RenderNodeMaterial{material, -1}));
        const int32_t index = h.casterData->nodeQueue.AppendBlankNodes(1);
        RenderNode& node = h.casterData->nodeQueue.GetNodes()[index];
        node.localToWorld.SetIdentity();
        node.materials = slots.back().get();
        node.materialCount = 1;
        node.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        // The cast mode sits in a bit field of the settings. 1 is the ordinary caster, and 2 is
        // the two-sided one, which is expected to draw with culling off.
        node.rendererData.settings = castMode << kRenderNodeCastShadowsShift;
        node.render = &RecordShadowDraw;
        node.renderList = &RecordShadowRun;
    }

    Shader* casting = nullptr;
    std::vector<SharedMaterialData*> materials;
    std::vector<RenderingCommandBuffer*> buffers;
    std::vector<std::unique_ptr<RenderNodeMaterial>> slots;
};

TEST_F(ShadowMapDrawTest, APointLightWithoutCastersClearsSixFacesAndRunsTheirEvents)
{
    SetupLight light;
    light.type = kLightPoint;
    light.position = Vector3f(0, 5, 0);
    HeaderPtr h = MakeSetupHeader(light, SetupCameraContext(Vector3f(0, 0, 0)), SetupQuality(1), false, 64);
    ASSERT_TRUE(ChooseShadowMapFormat(*h, GetGraphicsCaps()));
    AttachEventBuffers(*h->lightData);
    // Leaves a valid but empty queue, so the faces are still cleared and their events still run
    // with nothing to draw.
    h->casterData->nodeQueue.Reset(0);
    ComputeShadowMatrices(*h);
    // Drops what the setup recorded, so that the six clears counted below come from DrawShadowMap
    // alone.
    device.calls.clear();
    ShaderPassContext context;
    RenderTexture* map = DrawShadowMap(*h, context, 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetDimension(), 4);
    EXPECT_STREQ(map->GetName(), "Shadowmap");
    // Events 0 and 1 enclose the whole map and run for all six faces at once, while 4 and 5
    // enclose a single face. That makes 6 + 12 + 6 = 24 entries, and the buffers on bits 6 to 10
    // must stay silent.
    std::vector<std::string> expected;
    for (int bit = 0; bit < 6; ++bit)
        expected.push_back("0:" + std::to_string(bit));
    for (int face = 0; face < 6; ++face)
    {
        expected.push_back("4:" + std::to_string(face));
        expected.push_back("5:" + std::to_string(face));
    }
    for (int bit = 0; bit < 6; ++bit)
        expected.push_back("1:" + std::to_string(bit));
    EXPECT_EQ(s_ShadowEvents, expected);
    EXPECT_EQ(device.CallsNamed({"Clear"}).size(), 6u);
    EXPECT_TRUE(s_ShadowDraws.empty());
    // The map is a temporary handed to the caller, so it goes back before TearDown destroys the
    // manager.
    GetRenderTextureManager().ReleaseTempBuffer(map);
}

TEST_F(ShadowMapDrawTest, ADirectionalCascadeDrawsItsCastersSortedWithTwoSidedCullingOff)
{
    HeaderPtr h = MakeSetupHeader(SetupLight(), SetupCameraContext(Vector3f(0, 0, 0)), SetupQuality(1), false, 256);
    ASSERT_TRUE(ChooseShadowMapFormat(*h, GetGraphicsCaps()));
    EXPECT_EQ(h->format, 3);
    AttachEventBuffers(*h->lightData);
    h->casterData->nodeQueue.Reset(0);
    // Two materials; the two-sided caster sorts last (bit 63).
    SharedMaterialData* early = Material(3);
    SharedMaterialData* late = Material(9);
    // The nodes get indices 0 to 3 in the order added, and the draw log uses these numbers. Nodes
    // 1 and 2 share the early material but differ in cast mode.
    AddCaster(*h, Vector3f(0, 0, -10), late);
    AddCaster(*h, Vector3f(2, 0, -12), early);
    AddCaster(*h, Vector3f(-2, 0, -8), early, 2);
    AddCaster(*h, Vector3f(1, 0, -9), late);
    // Fills the splits and cascades that DrawShadowMap reads, so it has to run after the casters
    // are added and before the draw. Four casters with one material give four splits.
    ShadowSetupJob(h.get());
    ASSERT_EQ(h->splits.size(), 4u);
    ASSERT_TRUE(h->cascades[0].enabled);
    device.calls.clear();
    ShaderPassContext context;
    RenderTexture* map = DrawShadowMap(*h, context, 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetDimension(), 2);

    ASSERT_EQ(s_ShadowDraws.size(), 4u) << ::testing::PrintToString(s_ShadowDraws);
    EXPECT_EQ(s_ShadowDraws[0], "1.0 cull -1");
    // By material alone node 2 would be drawn before the late ones; the two-sided bit outranks the
    // material and moves it to the end. The order of nodes 0 and 3 between them is not checked.
    EXPECT_EQ(s_ShadowDraws[3], "2.0 cull 0");
    // Culling is back to none after the two-sided caster.
    EXPECT_EQ(device.GetCachedState().forceCullMode, -1);
    // One cascade: the outermost texel ring keeps the clear value.
    EXPECT_EQ(device.CallsNamed({"SetScissorRect"}),
              (std::vector<std::string>{gfxrecord::Call("SetScissorRect", RectInt(1, 1, 254, 254))}));
    // Event 0 and event 1 run for the four cascade bits 6 to 9 although one cascade is drawn. Only
    // that cascade, bit 6, gets the inner events 4 and 5.
    EXPECT_EQ(s_ShadowEvents, (std::vector<std::string>{"0:6", "0:7", "0:8", "0:9", "4:6", "5:6", "1:6", "1:7",
                                                        "1:8", "1:9"}));
    // The depth bias is reset after the draws.
    float bias = -1, slope = -1;
    // Both values start at -1, so the zeros checked below must come from the device and not from
    // untouched variables. A bias left set would shift the depth of whatever is drawn next.
    device.GetGlobalDepthBias(&bias, &slope);
    EXPECT_EQ(bias, 0.0f);
    EXPECT_EQ(slope, 0.0f);
    GetRenderTextureManager().ReleaseTempBuffer(map);
}
} // namespace shadowrenderingtest
