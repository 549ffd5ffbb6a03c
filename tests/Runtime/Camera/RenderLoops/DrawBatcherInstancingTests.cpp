// The draw batcher's instancing: when a pass is drawn instanced, the state
// it sets up from the applied programs, which nodes may join an instanced
// run, and what the node type's list callback is handed.

#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/Shaders/ShaderProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Log that both draw callbacks append to and the tests compare as text. It is shared because the
// callbacks are plain function pointers that know nothing of the fixture, so a test clears it
// before each part it checks.
std::vector<std::string> s_Draws;

// Per-node callback. Its "render" entry lets a test tell a single draw from one that went through
// DrawList.
void DrawOne(RenderNode*, int32_t nodeIndex, void*)
{
    s_Draws.push_back("render " + std::to_string(nodeIndex));
}

// List callback. The layout pointer alone decides the first word: nodes 0 and 1 with a layout of
// 16 give "instanced 0 1 max 16", and with a null layout "batch 0 1".
void DrawList(RenderNode*, const uint32_t* nodeIndices, const uint32_t*, uint32_t count, uint32_t, bool,
              const InstancingLayout* instancing)
{
    std::string text = instancing != nullptr ? "instanced" : "batch";
    for (uint32_t i = 0; i < count; ++i)
        text += " " + std::to_string(nodeIndices[i]);
    if (instancing != nullptr)
        text += " max " + std::to_string(instancing->maxInstances);
    s_Draws.push_back(text);
}

FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Fixture with four identical nodes, two materials that allow instancing and four passes that
// differ only in their instancing variant and its arrays. SetUp holds one reference to each object
// and TearDown drops it, while property blocks are made by the tests that need them and given back
// through ReleaseBlocks.
class DrawBatcherInstancingTest : public ShaderProgramTest
{
protected:
    void SetUp() override
    {
        s_Draws.clear();
        // The capability bit has to be set before UpdateInstancingSupport runs, as the update
        // works from the caps.
        GetGraphicsCaps().shaderCaps |= kShaderCapsInstancing;
        UpdateInstancingSupport();
        instancingOn = ShaderKeywordMap::Create("INSTANCING_ON");
        procedural = ShaderKeywordMap::Create("PROCEDURAL_INSTANCING_ON");

        data = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        data->nodeQueue.Reset(4);
        // Zeroing gives every field not set below a known value: no property block and hashes of
        // 0. The nodes are treated as raw memory here, so this has to come before any field is
        // filled in.
        std::memset(static_cast<void*>(data->nodeQueue.GetNodes()), 0, sizeof(RenderNode) * 4);
        for (int i = 0; i < 4; ++i)
        {
            RenderNode& node = data->nodeQueue.GetNodes()[i];
            node.localToWorld.SetIdentity();
            // 3 is bit 1 plus the instancing bit 2. The tests also use 1, without instancing, and
            // 5, which is 1 plus the procedural bit 4.
            node.batchingFlags = 3;
            node.render = &DrawOne;
            node.renderList = &DrawList;
        }
        material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
        material->SetFlag(SharedMaterialData::kInstancing, true);
        other = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
        other->SetFlag(SharedMaterialData::kInstancing, true);

        // Per instance: matrices, colours and, for the LOD pass, the fade.
        instanced = MakePass(true, {"corva_ObjectToWorldArray", "_Color"});
        withLODFade = MakePass(true, {"corva_ObjectToWorldArray", "corva_LODFadeArray"});
        // An instancing variant whose programs read no instancing block.
        noBlock = MakePass(true, {});
        plain = MakePass(false, {});
    }
    void TearDown() override
    {
        for (Tintwork::Pass* pass : {instanced, withLODFade, noBlock, plain})
            pass->Release();
        material->Release();
        other->Release();
        data->Release();
        // The caps are global, so they go back to their defaults and the support is worked out
        // again. Otherwise the instancing bit set in SetUp would leak into tests that run later in
        // the same process.
        GetGraphicsCaps() = GraphicsCaps();
        UpdateInstancingSupport();
    }

    // A pass whose vertex program has a plain variant and, with
    // hasVariant, an INSTANCING_ON one whose instancing block holds 16 of
    // each named array (matrices for the matrix arrays, else vectors; the
    // fade a float).
    Tintwork::Pass* MakePass(bool hasVariant, std::initializer_list<const char*> arrays)
    {
        Tintwork::Pass* pass = CORVA_NEW(Tintwork::Pass, kMemShader)(Tintwork::kPassKindNormal);
        for (int stage : {int(kShaderStageVertex), int(kShaderStageFragment)})
        {
            // The order of the list fixes the variant indices used below: 0 is the plain variant,
            // 1 the INSTANCING_ON one. Both stages get the same set of variants.
            ShaderProgram* program = hasVariant
                                         ? MakeProgram(stage, {{ShaderKeywordSet(), 0}, {Keywords({instancingOn}), 0}})
                                         : MakeProgram(stage, {{ShaderKeywordSet(), 0}});
            pass->m_State.SetStageProgram(stage, program);
            // Drops only the local reference. The pass keeps the program alive, and the vertex
            // program is fetched back from it right after the loop.
            program->Release();
        }
        ShaderProgram& vertex = *pass->m_State.GetStageProgram(kShaderStageVertex);
        vertex.GetVariant(0)->m_ChannelMask = 0x19;
        if (hasVariant)
        {
            Tintwork::SubProgram& variant = *vertex.GetVariant(1);
            variant.m_ChannelMask = 0x19;
            // With no arrays the variant gets no instancing buffer at all, rather than an empty
            // one. That is what makes noBlock report kBatchBreakNoInstancing although it has the
            // variant.
            if (arrays.size() != 0)
            {
                GpuProgramParameters::ConstantBuffer buffer;
                buffer.kind = GpuProgramParameters::kConstantBufferInstancing;
                for (const char* array : arrays)
                {
                    // The shape comes from the array's name. corva_ObjectToWorldArray becomes 4 by
                    // 4 with the matrix flag, corva_LODFadeArray 1 by 1, and a name with neither
                    // part, such as _Color, 1 by 4. A new array name has to fit this scheme or it
                    // is declared as a vector.
                    const bool matrix = std::strstr(array, "World") != nullptr;
                    const bool scalar = std::strstr(array, "LODFade") != nullptr;
                    // The 16 given here is the array length that the tests later see as
                    // maxInstances and as "max 16" in the log.
                    buffer.values.push_back(
                        GpuProgramParameters::ValueParameter{Name(array).index, 0, 16, 0, uint8_t(matrix ? 4 : 1),
                                                             uint8_t(matrix   ? 4
                                                                     : scalar ? 1
                                                                              : 4),
                                                             uint8_t(matrix ? GpuProgramParameters::kFlagMatrix : 0)});
                }
                variant.m_Parameters.m_ConstantBuffers.push_back(buffer);
            }
        }
        // Set by hand, since the pass is put together from parts here. It has to agree with the
        // variants given to the programs above.
        pass->m_HasInstancingVariant = hasVariant;
        return pass;
    }

    // A renderer property block with one vector of the name, or an array
    // of two (which no instancing array holds).
    ShaderPropertySheet* MakeBlock(const char* name, bool asArray, float value)
    {
        ShaderPropertySheet* sheet = CORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        // A value of 0.5 gives (0.5, 0, 0, 1) and (0, 0.5, 0, 1). The single-vector form uses just
        // the first, so blocks made with different values differ in content but not in layout.
        const Vector4f values[2] = {Vector4f(value, 0, 0, 1), Vector4f(0, value, 0, 1)};
        if (asArray)
            sheet->SetArrayProperty(Name(name), kShaderParamVector, values, 2);
        else
            sheet->SetVector(Name(name), values[0]);
        // Hashes are computed once the property is in place, because GiveBlock copies them to the
        // node. A property set after this would leave the node with stale hashes.
        sheet->ComputeHash();
        blocks.push_back(sheet);
        return sheet;
    }
    // Points a node at a sheet and copies its value and layout hashes, which have to stay in step
    // with the pointer. The node takes no reference here; the sheet lives on through the blocks
    // list.
    void GiveBlock(int node, ShaderPropertySheet* sheet)
    {
        RenderNode& n = data->nodeQueue.GetNodes()[node];
        n.rendererData.customProperties = sheet;
        n.propertySheetHashes[0] = sheet->GetValueHash();
        n.propertySheetHashes[1] = sheet->GetLayoutHash();
    }
    // Detaches the sheets from all four nodes before releasing them, so no node is left with a
    // dangling pointer. A test that makes blocks calls this at its end, after its last draw, as
    // TearDown does not.
    void ReleaseBlocks()
    {
        for (int i = 0; i < 4; ++i)
            data->nodeQueue.GetNodes()[i].rendererData.customProperties = nullptr;
        for (ShaderPropertySheet* sheet : blocks)
            sheet->Release();
        blocks.clear();
    }

    int instancingOn = -1;
    int procedural = -1;
    CullRenderData* data = nullptr;
    SharedMaterialData* material = nullptr;
    SharedMaterialData* other = nullptr;
    Tintwork::Pass* instanced = nullptr;
    Tintwork::Pass* withLODFade = nullptr;
    Tintwork::Pass* noBlock = nullptr;
    Tintwork::Pass* plain = nullptr;
    // Holds the reference to each sheet a test creates until ReleaseBlocks. A sheet built without
    // MakeBlock has to be added by hand.
    std::vector<ShaderPropertySheet*> blocks;
};
} // namespace

// The first row meets all conditions and each later row changes one of them, which is enough to
// lose the layout. Nodes 0 and 1 are still drawn together in every row, so losing instancing does
// not split the run.
TEST_F(DrawBatcherInstancingTest, AnInstancedPassNeedsTheBatcherTheMaterialThePassAndTheNodeWord)
{
    struct Case
    {
        const char* name;
        bool batcherAllows;
        bool materialInstancing;
        bool passVariant;
        uint32_t word;
        // Expected keyword states after the pass is applied, not to be confused with the fixture
        // members of the same names, which hold keyword indices.
        bool instancingOn;
        bool procedural;
        std::vector<std::string> draws;
    };
    const Case cases[] = {
        {"all allow", true, true, true, 3, true, false, {"instanced 0 1 max 16"}},
        {"batcher without instancing", false, true, true, 3, false, false, {"batch 0 1"}},
        {"material without instancing variants", true, false, true, 3, false, false, {"batch 0 1"}},
        {"pass without an instancing variant", true, true, false, 3, false, false, {"batch 0 1"}},
        {"node without its instancing bit", true, true, true, 1, false, false, {"batch 0 1"}},
        {"procedural bit", true, true, true, 5, false, true, {"batch 0 1"}},
    };
    for (const Case& c : cases)
    {
        s_Draws.clear();
        material->SetFlag(SharedMaterialData::kInstancing, c.materialInstancing);
        DrawBatcher batcher(device, nullptr, *data, true, c.batcherAllows, false);
        ShaderPassContext context;
        // Switched on beforehand, so that a row expecting it off proves that ApplyShaderPass
        // clears a leftover keyword and does not merely leave it alone.
        context.keywords.Enable(instancingOn);
        batcher.ApplyShaderPass(context, *material, nullptr, c.passVariant ? *instanced : *plain, c.word, false,
                                nullptr);
        EXPECT_EQ(c.instancingOn, context.keywords.IsEnabled(instancingOn)) << c.name;
        EXPECT_EQ(c.procedural, context.keywords.IsEnabled(procedural)) << c.name;
        EXPECT_EQ(c.instancingOn ? 16u : 0u, batcher.GetInstancingLayout().maxInstances) << c.name;
        // Compares addresses: the layout refers to the material's own property sheet, so the
        // material has to outlive the use of the layout.
        EXPECT_EQ(c.instancingOn ? &material->properties : nullptr, batcher.GetInstancingLayout().defaultSheet)
            << c.name;
        // The nodes carry the same word the pass was applied with. They are shared by all rows, so
        // the word is written again each time.
        for (int i = 0; i < 2; ++i)
            data->nodeQueue.GetNodes()[i].batchingFlags = c.word;
        batcher.Add({0, 0});
        batcher.Add({1, 0});
        // Added nodes may still be pending, so the log is complete only after the flush.
        batcher.Flush();
        EXPECT_EQ(c.draws, s_Draws) << c.name;
    }
}

// An instanced run of one node is not turned into a single draw: it still reaches DrawList with
// its layout. The test then applies the pass again with another material, and last draws outside
// any run.
TEST_F(DrawBatcherInstancingTest, OneInstancedNodeGoesThroughTheListCallbackAndTheStateFollowsTheMaterial)
{
    DrawBatcher batcher(device, nullptr, *data, true, true, false);
    ShaderPassContext context;
    batcher.ApplyShaderPass(context, *material, nullptr, *instanced, 3, false, nullptr);
    batcher.Add({2, 0});
    batcher.Flush();
    EXPECT_EQ((std::vector<std::string>{"instanced 2 max 16"}), s_Draws);

    // The same programs for another material: its properties give the defaults.
    batcher.ApplyShaderPass(context, *other, nullptr, *instanced, 3, false, nullptr);
    // The default sheet has to change even though the pass, and with it the array layout, stays
    // the same. If it were kept, instances without their own value would take the first
    // material's.
    EXPECT_EQ(&other->properties, batcher.GetInstancingLayout().defaultSheet);
    EXPECT_EQ(16u, batcher.GetInstancingLayout().maxInstances);

    // Drawing one node at once switches instancing off and resets the state.
    s_Draws.clear();
    // Takes the per-node path although pass, material and node all allow instancing. The keyword,
    // the flags and the layout from the earlier ApplyShaderPass are all gone afterwards.
    batcher.ApplyPassAndRender(context, *material, nullptr, *instanced, nullptr, {1, 0});
    EXPECT_EQ((std::vector<std::string>{"render 1"}), s_Draws);
    EXPECT_FALSE(context.keywords.IsEnabled(instancingOn));
    EXPECT_EQ(0u, batcher.GetInstancingFlags());
    EXPECT_EQ(0u, batcher.GetInstancingLayout().maxInstances);
}

// Each row starts a run with node 0 and asks whether node 1 could join it. The answer is a cause,
// so a row shows not only that the run breaks but which check broke it.
TEST_F(DrawBatcherInstancingTest, NeedsNewBatchCauses)
{
    ShaderPropertySheet* red = MakeBlock("_Color", false, 1.0f);
    ShaderPropertySheet* green = MakeBlock("_Color", false, 0.5f);
    // "_Color" as an array: not one vector of the instancing arrays.
    ShaderPropertySheet* wrongKind = MakeBlock("_Color", true, 1.0f);
    ShaderPropertySheet* otherWrongKind = MakeBlock("_Color", true, 0.5f);
    // "_Color" as a float: the same names and places as a vector block.
    ShaderPropertySheet* asFloat = CORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    asFloat->SetFloat(Name("_Color"), 1.0f);
    asFloat->ComputeHash();
    // Built without MakeBlock, which sets only vectors, so it is added here to be released with
    // the rest.
    blocks.push_back(asFloat);
    struct Case
    {
        const char* name;
        Tintwork::Pass* pass;
        // Word the pass is applied with. The next node is judged by nextWord: 3 against 1 differs
        // in the instancing bit, 3 against 7 in the procedural bit, and both give
        // kBatchBreakKeyFlags.
        uint32_t passWord;
        ShaderPropertySheet* first;
        ShaderPropertySheet* next;
        uint32_t nextWord;
        int cause;
    };
    const Case cases[] = {
        {"not instancing", plain, 3, nullptr, nullptr, 3, kBatchBreakNone},
        {"same bits, no blocks", instanced, 3, nullptr, nullptr, 3, kBatchBreakNone},
        {"instancing bits differ", instanced, 3, nullptr, nullptr, 1, kBatchBreakKeyFlags},
        {"procedural bit differs", instanced, 3, nullptr, nullptr, 7, kBatchBreakKeyFlags},
        {"no instancing layout", noBlock, 3, nullptr, nullptr, 3, kBatchBreakNoInstancing},
        {"blocks that fit the arrays", instanced, 3, red, green, 3, kBatchBreakNone},
        {"a block that does not fit", instanced, 3, red, wrongKind, 3, kBatchBreakInstanceData},
        {"a block of another kind in the same places", instanced, 3, red, asFloat, 3, kBatchBreakInstanceData},
        {"the run's own block went to the device: the same block joins", instanced, 3, wrongKind, wrongKind, 3,
         kBatchBreakNone},
        {"the run's own block went to the device: another one breaks", instanced, 3, wrongKind, otherWrongKind, 3,
         kBatchBreakInstanceData},
    };
    for (const Case& c : cases)
    {
        // Clears the blocks and hashes of the previous row, which would otherwise still count for
        // rows that give no block.
        for (int i = 0; i < 4; ++i)
        {
            RenderNode& node = data->nodeQueue.GetNodes()[i];
            node.rendererData.customProperties = nullptr;
            node.propertySheetHashes[0] = node.propertySheetHashes[1] = 0;
            node.batchingFlags = c.passWord;
        }
        if (c.first != nullptr)
            GiveBlock(0, c.first);
        if (c.next != nullptr)
            GiveBlock(1, c.next);
        DrawBatcher batcher(device, nullptr, *data, true, true, false);
        ShaderPassContext context;
        batcher.ApplyShaderPass(context, *material, nullptr, *c.pass, c.passWord, false, nullptr);
        // Asked while the run is empty. There is no earlier block to clash with, so even a first
        // node with wrongKind gives no cause; only the pass without a layout already does.
        EXPECT_EQ(c.pass == noBlock ? kBatchBreakNoInstancing : kBatchBreakNone,
                  batcher.NeedsNewBatch(data->nodeQueue.GetNodes()[0], c.passWord))
            << "the run's first node: " << c.name;
        // Adding node 0 settles whether the run's data comes from the arrays or from its own block
        // on the device, and node 1 is judged against that.
        batcher.Add({0, 0});
        EXPECT_EQ(c.cause, batcher.NeedsNewBatch(data->nodeQueue.GetNodes()[1], c.nextWord)) << c.name;
        device.calls.clear();
        batcher.Flush();
    }
    ReleaseBlocks();
}

// A block that does not fit the arrays does not end instancing. It is set on the device for the
// whole run, which later nodes with the same block can share.
TEST_F(DrawBatcherInstancingTest, ARunWhoseFirstBlockDoesNotFitHandsItToTheDeviceOnce)
{
    ShaderPropertySheet* wrongKind = MakeBlock("_Color", true, 1.0f);
    GiveBlock(0, wrongKind);
    GiveBlock(1, wrongKind);
    DrawBatcher batcher(device, nullptr, *data, true, true, false);
    ShaderPassContext context;
    batcher.ApplyShaderPass(context, *material, nullptr, *instanced, 3, false, nullptr);
    // Drops the calls made while applying the pass, so the counts below begin with the first Add.
    device.calls.clear();
    batcher.Add({0, 0});
    // The block goes out during Add, before anything is drawn, and the cleared
    // kDrawInstancingDataFits records that the arrays do not hold this run's data.
    EXPECT_EQ(1u, device.CountOf("SetShaderPropertiesCopied")) << "the block, as the node's own properties";
    EXPECT_EQ(0u, batcher.GetInstancingFlags() & kDrawInstancingDataFits);
    batcher.Add({1, 0});
    // Still 1: the second node has the same block, so nothing is sent again.
    EXPECT_EQ(1u, device.CountOf("SetShaderPropertiesCopied"));
    batcher.Flush();
    EXPECT_EQ((std::vector<std::string>{"instanced 0 1 max 16"}), s_Draws);

    // A run of nodes without blocks: the arrays hold their data.
    data->nodeQueue.GetNodes()[2].rendererData.customProperties = nullptr;
    // The flush ended the earlier run while the pass stays applied. Node 2 therefore starts a new
    // run, and the flag is decided afresh from it.
    batcher.Add({2, 0});
    EXPECT_NE(0u, batcher.GetInstancingFlags() & kDrawInstancingDataFits);
    batcher.Flush();
    ReleaseBlocks();
}

// With a fade array in the instancing block, a new fade leaves the pending node in place and the
// batcher's sheet empty. Without one, the fade holds for the whole draw, so the pending run ends
// first and the value also goes into the sheet. The device receives it in both rows.
TEST_F(DrawBatcherInstancingTest, APerInstanceLODFadeGoesToTheDeviceOnlyAndKeepsTheRun)
{
    int lodFade = -1;
    // Asserted, not just expected, because the index is used below to read the value back from the
    // device.
    ASSERT_TRUE(FindVectorParam("corva_LODFade", lodFade));
    struct Case
    {
        const char* name;
        Tintwork::Pass* pass;
        bool pendingKept;
        bool inSheet;
    };
    const Case cases[] = {
        {"per instance", withLODFade, true, false},
        {"instanced without the fade array", instanced, false, true},
    };
    for (const Case& c : cases)
    {
        s_Draws.clear();
        DrawBatcher batcher(device, nullptr, *data, true, true, false);
        LODFadeCache cache(batcher);
        ShaderPassContext context;
        batcher.ApplyShaderPass(context, *material, nullptr, *c.pass, 3, false, nullptr);
        batcher.Add({0, 0});
        // Zeroed after the pass and the node are in, so a nonzero value later can only come from
        // setting the fade.
        device.MutableCachedState().builtinParamsChanged = 0;
        cache.Set(-0.3f);
        EXPECT_EQ(c.pendingKept ? 1u : 0u, batcher.GetPendingCount()) << c.name;
        EXPECT_EQ(c.inSheet, batcher.GetSheet().HasDynamicEntries()) << c.name;
        const Vector4f value = device.GetBuiltinVector(lodFade);
        // The fade was set as -0.3, and x holds its magnitude, 0.3.
        EXPECT_FLOAT_EQ(0.3f, value.x) << c.name;
        EXPECT_FLOAT_EQ(0.25f, value.y) << c.name;
        EXPECT_NE(0, device.GetCachedState().builtinParamsChanged) << c.name;
        batcher.GetSheet().ClearSideEntries();
        // Draws node 0 in the per-instance row, where it is still pending. In the other row the
        // fade change has already emptied the run.
        batcher.Flush();
    }
}
