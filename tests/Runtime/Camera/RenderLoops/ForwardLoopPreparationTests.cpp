/*
 * Checks what preparing a forward loop leaves behind: pass entries with their flags, a light block
 * per record, and grab records. A test loads shaders, adds nodes to a list of templates and calls
 * Prepare, which fills the cull data, builds the records and creates the loop. Results are read
 * back as text through Describe or directly from the loop. Prepare overwrites the loop pointer, so
 * a test that prepares twice releases the first loop before the second call. Lights and camera are
 * set on the context before preparing and cleared before they go away.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/RendererLightLists.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/Graphics/RenderTexture/RenderTextureTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace shaderobjecttest;

namespace
{
// The entries of one record as "pass index/type" with the flag bits 24-27 as +first, +several, +grab, +lit.
std::string Describe(const ForwardShaderRenderLoop& loop, uint32_t record)
{
    // Entries are listed in the order the loop holds them, so the text also pins down their
    // sequence. For example "0/4+first" is pass 0 of the forward base type, being the record's
    // first entry; an empty string means the record draws nothing.
    std::string text;
    for (const ForwardPassEntry& entry : loop.passEntries)
    {
        if (entry.recordIndex != record)
            continue;
        if (!text.empty())
            text += " ";
        text += std::to_string(GetForwardEntryPassIndex(entry.passFlags)) + "/" +
                std::to_string(GetForwardEntryPassType(entry.passFlags));
        if ((entry.passFlags & kForwardEntryFirst) != 0)
            text += "+first";
        if ((entry.passFlags & kForwardEntrySeveralPasses) != 0)
            text += "+several";
        if ((entry.passFlags & kForwardEntryGrab) != 0)
            text += "+grab";
        if ((entry.passFlags & kForwardEntryLightmappedOrProbeLit) != 0)
            text += "+lit";
    }
    return text;
}

class ForwardPreparationTest : public ShaderObjectTest
{
protected:
    void SetUp() override
    {
        ShaderObjectTest::SetUp();
        data = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        // The context is constructed in place in labelled memory and given back through its own
        // Release, not through delete.
        void* memory = AllocateWithLabel(sizeof(CameraLoopContext), alignof(CameraLoopContext), kMemTempJobAlloc, 0,
                                         __FILE__, __LINE__);
        context = new (memory) CameraLoopContext(kMemTempJobAlloc, nullptr, data, nullptr);
    }
    void TearDown() override
    {
        // The loop was built from the context, so it goes first, followed by the context, the cull
        // data and the materials. A test that has released its loop must leave the pointer null,
        // or it would be released twice.
        if (loop != nullptr)
            device.ReleaseAsyncCommandObject(loop);
        CameraLoopContext::Release(context);
        data->Release();
        for (SharedMaterialData* material : materials)
            material->Release();
        ShaderObjectTest::TearDown();
    }

    // A node drawing the shader, lightmapped with the given static index.
    RenderNode& AddNode(Shader& shader, uint16_t lightmapIndex = 0xFFFF)
    {
        SharedMaterialData* material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
        material->shader = &shader;
        // Owners are numbered from 1 in the order of the AddNode calls, so each material has a
        // different one.
        material->owner = int32_t(materials.size()) + 1;
        materials.push_back(material);
        // The node keeps a raw pointer to its material slot. Holding each slot in its own
        // allocation keeps that address valid when the vector grows.
        slots.push_back(std::make_unique<RenderNodeMaterial>(RenderNodeMaterial{material, -1}));
        RenderNode& node = templates.emplace_back();
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        // The zeroed node would otherwise belong to group 0 and have dynamic lightmap 0, so "no
        // group" and "no lightmap" are written explicitly.
        node.rendererData.sortingGroup = kNoSortingGroup << 12;
        node.rendererData.lightmapIndex = lightmapIndex;
        node.rendererData.lightmapIndexDynamic = 0xFFFF;
        node.materials = slots.back().get();
        node.materialCount = 1;
        return node;
    }

    void Prepare(const ForwardLoopSettings& settings = ForwardLoopSettings())
    {
        // The templates are copied into the queue and stay unchanged, so a second Prepare in the
        // same test starts from the same nodes, including changes made to their materials in
        // between.
        data->nodeQueue.Reset(templates.size());
        for (size_t i = 0; i < templates.size(); ++i)
            data->nodeQueue.GetNodes()[i] = templates[i];
        RenderObjectRecordList opaque(kMemTempJobAlloc);
        RenderObjectRecordList transparent(kMemTempJobAlloc);
        BuildRenderObjectRecords(context->sort, *data, ReplacementShader(), opaque, transparent);
        // Transparent records are appended behind the opaque ones, so the loop receives a single
        // list and record indices count through both.
        opaque.insert(opaque.end(), transparent.begin(), transparent.end());
        loop = CORVA_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc)(*context, opaque);
        PrepareForwardRecords(*loop, settings);
    }

    CullRenderData* data = nullptr;
    CameraLoopContext* context = nullptr;
    ForwardShaderRenderLoop* loop = nullptr;
    std::vector<SharedMaterialData*> materials;
    std::vector<std::unique_ptr<RenderNodeMaterial>> slots;
    // A deque keeps references to its elements valid when more are added at the end, so a node
    // returned by AddNode can still be edited later.
    std::deque<RenderNode> templates;
};
} // namespace

TEST_F(ForwardPreparationTest, EntryFlagsFollowTheUsablePassesAndTheLightmap)
{
    Shader& lit = Load(
        ShaderOf("Test/Lit", {SubShaderOf({NormalPass("base", {{"LightMode", "ForwardBase"}}),
                                           NormalPass("add", {{"LightMode", "ForwardAdd"}}), NormalPass("always")})}));
    Shader& single = Load(ShaderOf("Test/Single", {SubShaderOf({NormalPass("base", {{"LightMode", "ForwardBase"}}),
                                                                NormalPass("add", {{"LightMode", "ForwardAdd"}})})}));
    // Without lights, the lit shader keeps passes 0 and 2, which is why both entries carry the
    // "several" flag. The second shader also has two passes, but only one is usable, so its entry
    // lacks the flag: usable passes count, not declared ones.
    AddNode(lit);
    AddNode(lit, 3);
    AddNode(lit, 0xFFFE);
    AddNode(single);
    Prepare();
    ASSERT_EQ(4u, loop->records.size());
    EXPECT_EQ("0/4+first+several 2/0+several", Describe(*loop, 0)) << "no additional lights: no forward-add entry";
    EXPECT_EQ("0/4+first+several+lit 2/0+several+lit", Describe(*loop, 1));
    EXPECT_EQ("0/4+first+several 2/0+several", Describe(*loop, 2)) << "0xFFFE counts as not lightmapped";
    EXPECT_EQ("0/4+first", Describe(*loop, 3));
    EXPECT_EQ(0, loop->records[0].subShaderIndex) << "the choice is kept in the record";
    ASSERT_EQ(4u, loop->lightBlockOffsets.size());
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(0, loop->GetLightsBlock(i).GetLightCount());
}

TEST_F(ForwardPreparationTest, TheVertexLitPathAndShadersWithoutAUsableSubShader)
{
    // The first subshader suits only the pixel-lit path and the second only the vertex-lit path,
    // so the recorded subshader index shows which path was taken.
    Shader& shader = Load(ShaderOf("Test/Both", {SubShaderOf({NormalPass("base", {{"LightMode", "ForwardBase"}})}),
                                                 SubShaderOf({NormalPass("vertex", {{"LightMode", "Vertex"}}),
                                                              NormalPass("lm", {{"LightMode", "VertexLM"}}),
                                                              NormalPass("rgbm", {{"LightMode", "VertexLMRGBM"}})})}));
    Shader& casterOnly =
        Load(ShaderOf("Test/Caster", {SubShaderOf({NormalPass("caster", {{"LightMode", "ShadowCaster"}})})}));
    AddNode(shader);
    AddNode(shader, 2);
    AddNode(casterOnly);
    ForwardLoopSettings vertexLit;
    vertexLit.vertexLitCamera = true;
    // Node 0 has no lightmap and gets pass 0, of type Vertex. Node 1 has lightmap 2 and gets pass
    // 1, of type VertexLM. The caster-only node stays in the record list, but without entries.
    Prepare(vertexLit);
    ASSERT_EQ(3u, loop->records.size());
    EXPECT_EQ("0/1+first", Describe(*loop, 0)) << "render path 0 draws the vertex-lit subshader";
    EXPECT_EQ("1/2+first+lit", Describe(*loop, 1)) << "lightmapped without RGBM: the VERTEXLM pass";
    EXPECT_EQ("", Describe(*loop, 2)) << "no usable subshader, no entries";
    EXPECT_EQ(1, loop->records[0].subShaderIndex);
    EXPECT_EQ(3u, loop->lightBlockOffsets.size()) << "every record has a block";

    // The same nodes are prepared again with default settings, which now select the first
    // subshader.
    device.ReleaseAsyncCommandObject(loop);
    loop = nullptr;
    Prepare();
    EXPECT_EQ("0/4+first", Describe(*loop, 0)) << "the pixel-lit path";
}

TEST_F(ForwardPreparationTest, SoftVegetationPassesAndDisabledLightModes)
{
    Shader& shader = Load(
        ShaderOf("Test/Vegetation",
                 {SubShaderOf({NormalPass("soft", {{"LightMode", "ForwardBase"}, {"RequireOptions", "SoftVegetation"}}),
                               NormalPass("always")})}));
    AddNode(shader);
    Prepare();
    // The remaining pass keeps its index 1 from the shader and takes over the "first" flag;
    // indices are not renumbered when an earlier pass drops out.
    EXPECT_EQ("1/0+first", Describe(*loop, 0)) << "soft vegetation off";
    device.ReleaseAsyncCommandObject(loop);

    ForwardLoopSettings soft;
    soft.qualityFlags = kForwardQualitySoftVegetation;
    // Both conditions change together: the quality flag admits pass 0 while the material removes
    // pass 1, so the result is the mirror image of the first run.
    materials[0]->disabledPasses.push_back(shadertag::kPassTypes[kPassAlways]);
    Prepare(soft);
    EXPECT_EQ("0/4+first", Describe(*loop, 0)) << "the ALWAYS light mode disabled by the material";
}

TEST_F(ForwardPreparationTest, LightListEntriesNamingNoCulledLightAreDroppedAndReportedOnce)
{
    Shader& shader = Load(ShaderOf("Test/Lit", {SubShaderOf({NormalPass("base", {{"LightMode", "ForwardBase"}})})}));
    AddNode(shader);
    AddNode(shader);
    ActiveLights lights;
    RendererLightLists lists;
    // Brace-initialised with its label, the offsets array starts with one value.
    lists.offsets.clear();
    // Offsets hold one value more than there are nodes, and node i owns the entries from
    // offsets[i] up to offsets[i + 1]. Here each node owns one entry, with indices 7 and -1, while
    // the light list is empty, so both are out of range on different sides.
    lists.offsets.push_back(0);
    lists.offsets.push_back(1);
    lists.offsets.push_back(2);
    lists.lights.push_back(LightListEntry{7, 1.0f});
    lists.lights.push_back(LightListEntry{-1, 1.0f});
    // The context holds plain pointers to these locals and outlives them until TearDown, so they
    // are reset at the end of the test.
    context->activeLights = &lights;
    context->lightLists = &lists;
    LogCapture log;
    Prepare();
    EXPECT_EQ("0/4+first", Describe(*loop, 0));
    EXPECT_EQ(0, loop->GetLightsBlock(0).GetLightCount());
    const std::string text = log.Text();
    const size_t first = text.find("names a light the camera did not cull");
    EXPECT_NE(std::string::npos, first) << text;
    // Two bad entries were dropped, so searching again behind the first match proves that the
    // second one added no message.
    EXPECT_EQ(std::string::npos, text.find("names a light", first + 1)) << "reported once";
    context->activeLights = nullptr;
    context->lightLists = nullptr;
}

// Records drawn without lights share one block; a record with a light, and
// every record while a main light may light it (by its layer), has its own.
TEST_F(ForwardPreparationTest, OnlyRecordsWithoutLightsShareTheirBlock)
{
    Shader& shader = Load(ShaderOf("Test/Lit", {SubShaderOf({NormalPass("base", {{"LightMode", "ForwardBase"}})})}));
    for (int i = 0; i < 4; ++i)
        AddNode(shader).layer = i == 2 ? 1 : 0;
    ActiveLights lights;
    lights.lights.emplace_back();
    RendererLightLists lists;
    lists.offsets.clear();
    // The offsets 0, 0, 1, 1, 1 give node 1 the range 0 to 1 and the other three nodes empty
    // ranges.
    for (uint32_t offset : {0u, 0u, 1u, 1u, 1u})
        lists.offsets.push_back(offset);
    // Node 1 is lit by the point light.
    lists.lights.push_back(LightListEntry{0, 1.0f});
    context->activeLights = &lights;
    context->lightLists = &lists;
    Prepare();
    ASSERT_EQ(4u, loop->lightBlockOffsets.size());
    const int32_t lightCounts[4] = {0, 1, 0, 0};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(lightCounts[i], loop->GetLightsBlock(i).GetLightCount()) << i;
    // Records 0, 2 and 3 point at the same block although node 2 is on another layer: without a
    // main light the layer makes no difference.
    EXPECT_EQ(loop->lightBlockOffsets[0], loop->lightBlockOffsets[2]);
    EXPECT_EQ(loop->lightBlockOffsets[0], loop->lightBlockOffsets[3]);
    EXPECT_NE(loop->lightBlockOffsets[0], loop->lightBlockOffsets[1]);

    // A directional main light for layer 0 only: node 2 (layer 1) is not lit by it.
    device.ReleaseAsyncCommandObject(loop);
    loop = nullptr;
    lights.lights[0].type = kLightDirectional;
    // The mask has only bit 0 set, which admits layer 0 and excludes node 2 on layer 1. The
    // per-node lists are emptied as well, so the main light is the only light left that a block
    // can hold.
    lights.lights[0].cullingMask = 1u << 0;
    lights.hasMainLight = 1;
    lists.lights.clear();
    lists.offsets.clear();
    for (int i = 0; i < 5; ++i)
        lists.offsets.push_back(0);
    Prepare();
    ASSERT_EQ(4u, loop->lightBlockOffsets.size());
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(i == 2 ? nullptr : &lights[0], loop->GetLightsBlock(i).mainLight) << i;
    context->activeLights = nullptr;
    context->lightLists = nullptr;
}

TEST_F(ForwardPreparationTest, CorruptRecordsAndShadersWithoutPassesDrawNothing)
{
    Shader& lit = Load(ShaderOf("Test/Lit", {SubShaderOf({NormalPass("base", {{"LightMode", "ForwardBase"}})})}));
    AddNode(lit);
    // This first run only fills the cull data with one valid node. Its loop is then replaced by
    // one built from handwritten records, since building records from nodes would not produce
    // broken ones.
    Prepare();
    device.ReleaseAsyncCommandObject(loop);
    loop = nullptr;
    RenderObjectRecordList records(kMemTempJobAlloc);
    // Each record is copied from an earlier one and changed to fail at its own step: node 99 of
    // one, material 5 of one, no shader, and subshader 7 of one. The last three use node 0, so the
    // node lookup succeeds and the later check is reached.
    RenderObjectRecord beyond{};
    beyond.nodeIndex = 99;
    beyond.subShaderIndex = kNoReplacementSubShader;
    beyond.shader = &lit;
    RenderObjectRecord noMaterial = beyond;
    noMaterial.nodeIndex = 0;
    noMaterial.materialIndex = 5;
    RenderObjectRecord noShader = beyond;
    noShader.nodeIndex = 0;
    noShader.shader = nullptr;
    RenderObjectRecord badSubShader = noShader;
    badSubShader.shader = &lit;
    badSubShader.subShaderIndex = 7;
    for (const RenderObjectRecord& record : {beyond, noMaterial, noShader, badSubShader})
        records.push_back(record);
    loop = CORVA_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc)(*context, records);
    PrepareForwardRecords(*loop, ForwardLoopSettings());
    EXPECT_TRUE(loop->passEntries.empty());
    // Blocks are looked up by record index, so records that draw nothing still need an offset to
    // keep the two lists aligned.
    EXPECT_EQ(4u, loop->lightBlockOffsets.size()) << "every record keeps a block";
}

namespace
{
// A grab pass of the name, or unnamed with an empty one.
SerializedPass GrabPassNamed(const char* name)
{
    SerializedPass pass;
    pass.m_Type = SerializedPass::kTypeGrab;
    pass.m_TextureName = name;
    return pass;
}
} // namespace

// Grab passes get their record while the list is built, one per grab name
// and camera whatever the number of draws; a grab without a texture is not
// marked; the records go with the loop.
TEST_F(ForwardPreparationTest, GrabPassesArePreparedOncePerNameAndTheirRecordsGoWithTheLoop)
{
    // The temporary pool and a camera for the grab textures.
    ClassImplementation::Find(&TypeRecords::RenderTexture)->initializeHook();
    RenderTexture::InitializeSurfaceOwnerMap();
    // The size limit and the formats are opened up so that a grab texture for the 64 by 32 screen
    // rectangle can be created.
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
        supported = true;
    TestCamera cameraHooks;
    cameraHooks.exists = true;
    cameraHooks.screenRect = Rectf(0.0f, 0.0f, 64.0f, 32.0f);
    cameraHooks.Install();
    // Grab textures are taken from this manager during preparation, so it must exist before
    // Prepare runs.
    CreateRenderTextureManager();
    Camera* camera =
        static_cast<Camera*>(CreateObjectFromType(&TypeRecords::Camera, 0, kMemBaseObject, kCreateObjectDefault));
    camera->Reset();
    context->camera = camera;

    Shader& grabbing = Load(
        ShaderOf("Test/Grabbing", {SubShaderOf({GrabPassNamed("_Behind"), NormalPass("tint"), GrabPassNamed("")})}));
    Shader& plain = Load(ShaderOf("Test/Plain", {SubShaderOf({NormalPass("base", {{"LightMode", "ForwardBase"}})})}));
    AddNode(grabbing);
    AddNode(plain);
    AddNode(grabbing);
    Prepare();
    ASSERT_EQ(3u, loop->records.size());
    // The expected text is chosen by each record's shader, so the check does not depend on the
    // order in which the records come out.
    for (uint32_t record = 0; record < 3; ++record)
        EXPECT_EQ(loop->records[record].shader == &grabbing ? "0/0+first+several+grab 1/0+several 2/0+several+grab"
                                                            : "0/4+first",
                  Describe(*loop, record))
            << record;
    EXPECT_NE(0u, loop->flags & kForwardLoopGrabPass);
    EXPECT_EQ(&loop->grabRecordMap, loop->grabRecords);
    FastPropertyName behind;
    behind.Init("_Behind");
    // Two draws with two grab passes each make four marked entries but only two records, one for
    // "_Behind" and one under the default name used for the unnamed grab.
    EXPECT_EQ(2u, loop->grabRecordMap.size());
    EXPECT_NE(nullptr, loop->grabRecordMap.Find(behind.index));
    EXPECT_NE(nullptr, loop->grabRecordMap.Find(GrabPass::GetDefaultGrabName()));
    EXPECT_EQ(2u, GetRenderTextureManager().GetInUseCount());
    device.ReleaseAsyncCommandObject(loop);
    loop = nullptr;
    EXPECT_EQ(2u, GetRenderTextureManager().GetInUseCount()) << "the textures stay the camera's until it ends";

    // No rectangle to grab: no texture, so no record and no grab mark.
    GrabPass::ReleaseGrabTextures();
    cameraHooks.exists = false;
    cameraHooks.screenRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    // Dropping the last node leaves one grabbing and one plain node, hence two records in the
    // second run.
    templates.pop_back();
    Prepare();
    for (uint32_t record = 0; record < 2; ++record)
        if (loop->records[record].shader == &grabbing)
            EXPECT_EQ("0/0+first+several 1/0+several 2/0+several", Describe(*loop, record));
    EXPECT_EQ(0u, loop->flags & kForwardLoopGrabPass);
    EXPECT_EQ(nullptr, loop->grabRecords);
    EXPECT_EQ(0u, loop->grabRecordMap.size());

    // The loop goes before the camera it was prepared for, and the context lets go of the camera
    // before that is destroyed. No render texture may remain active when the manager is taken
    // down, and the hooks are reset before the local cameraHooks goes out of scope.
    device.ReleaseAsyncCommandObject(loop);
    loop = nullptr;
    context->camera = nullptr;
    DestroySingleObject(camera);
    RenderTexture::SetActive(nullptr, 0, -1, 0, kRTSetNoAutoResolve);
    DestroyRenderTextureManager();
    GetRenderTextureCameraHooks() = RenderTextureCameraHooks();
    RenderTexture::CleanupSurfaceOwnerMap();
}
