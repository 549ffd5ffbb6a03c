/*
 * Drives the forward loop's render jobs, entry sorts and probe copying on a small hand-made node
 * queue. A test sets up nodes and callback nodes, builds a loop of records with light blocks and
 * pass entries, and hands it to Run, which schedules the jobs and finishes the loop. Evidence is
 * gathered from inside the replay: DrawNode and the callback nodes append to a shared trace, and a
 * per-test hook samples device state at the moment of a draw. Entries are not sorted by the render
 * step, so tests list them in the order they expect, while the sorts have a test of their own.
 */
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/SortRecords.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"
#include "tests/Runtime/Shaders/ShaderProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
namespace kw = renderloopkeywords;

// At file scope because nodes and callback nodes hold plain function pointers, which cannot carry
// a fixture or captured variables.
std::vector<std::string> s_Trace;
// The lambdas stored here capture test locals by reference, so SetUp and TearDown clear the hook;
// one left behind would refer to variables that no longer exist.
std::function<void(int32_t)> s_OnDraw;

// Logs the node before calling the hook, so the trace gives the draw order whether or not a test
// samples state.
void DrawNode(RenderNode*, int32_t index, void*)
{
    s_Trace.push_back("n" + std::to_string(index));
    if (s_OnDraw)
        s_OnDraw(index);
}

// Turns a built-in vector's name into the index the device getters take. An unknown name fails the
// test but still returns, so later lines run with whatever index is left.
int Vector(const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindVectorParam(name, index)) << name;
    return index;
}

class ForwardJobTest : public ShaderProgramTest
{
protected:
    void SetUp() override
    {
        s_Trace.clear();
        s_OnDraw = nullptr;
        data = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        void* memory = AllocateWithLabel(sizeof(CameraLoopContext), alignof(CameraLoopContext), kMemTempJobAlloc, 0,
                                         __FILE__, __LINE__);
        // The context has no camera here: these tests reach the jobs through records, nodes and
        // light blocks alone.
        context = new (memory) CameraLoopContext(kMemTempJobAlloc, nullptr, data, nullptr);
        material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
        slot = RenderNodeMaterial{material, -1};
        // The slots of other pass types stay null, which is why TearDown tests the pointer before
        // releasing.
        for (int mode : {kPassAlways, kPassForwardBase, kPassForwardAdd})
            passes[mode] = MakePass(mode);
    }
    void TearDown() override
    {
        CameraLoopContext::Release(context);
        data->Release();
        for (Tintwork::Pass* pass : passes)
            if (pass != nullptr)
                pass->Release();
        material->Release();
        // A global switch that the job-split test turns on; it is reset here so that later tests
        // start with parallel jobs off.
        SetParallelRenderJobsEnabled(false);
        s_OnDraw = nullptr;
    }

    // Builds a pass with a vertex and a fragment program, both having a single variant without
    // keywords. The reference from creating the program is released once the pass's state has it.
    Tintwork::Pass* MakePass(int lightMode)
    {
        Tintwork::Pass* pass = CORVA_NEW(Tintwork::Pass, kMemShader)(Tintwork::kPassKindNormal);
        for (int stage : {int(kShaderStageVertex), int(kShaderStageFragment)})
        {
            ShaderProgram* program = MakeProgram(stage, {{ShaderKeywordSet(), 0}});
            pass->m_State.SetStageProgram(stage, program);
            program->Release();
        }
        pass->m_LightMode = lightMode;
        return pass;
    }

    // Refills the queue with zeroed nodes that share one material slot. Take pointers from
    // GetNodes after this call, as it resets the storage.
    void SetNodes(int32_t count)
    {
        data->nodeQueue.Reset(size_t(count));
        std::memset(static_cast<void*>(data->nodeQueue.GetNodes()), 0, sizeof(RenderNode) * size_t(count));
        for (int32_t i = 0; i < count; ++i)
        {
            RenderNode& node = data->nodeQueue.GetNodes()[i];
            node.localToWorld.SetIdentity();
            node.render = &DrawNode;
            node.materials = &slot;
            node.materialCount = 1;
            // Zero is a real index into the lightmap list, so after the zeroing both indices need
            // the explicit value for no lightmap.
            node.rendererData.lightmapIndex = 0xFFFF;
            node.rendererData.lightmapIndexDynamic = 0xFFFF;
            // The sorting group sits above the low 12 bits of the word, hence the shift; a plain 0
            // would mean group 0.
            node.rendererData.sortingGroup = kNoSortingGroup << 12;
        }
    }

    // One record per (node, queue); every record gets a block without lights.
    ForwardShaderRenderLoop* MakeLoop(const std::vector<std::pair<uint32_t, int16_t>>& records)
    {
        RenderObjectRecordList list(kMemTempJobAlloc);
        for (const auto& [node, queue] : records)
        {
            RenderObjectRecord record{};
            record.nodeIndex = node;
            record.renderQueue = queue;
            list.push_back(record);
        }
        // The list is local to this function; from here on tests work with the loop's own records.
        ForwardShaderRenderLoop* loop = CORVA_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc)(*context, list);
        // Offsets run parallel to the records. They are byte offsets into one growing buffer, not
        // pointers, because the buffer may move when a block is appended.
        for (size_t i = 0; i < list.size(); ++i)
            loop->lightBlockOffsets.push_back(
                uint32_t(BuildForwardLightBlock(loop->lightBlocks, nullptr, 0, noLights, ForwardLightObject(), false,
                                                ForwardLightBlockInputs(), 1.0f)));
        return loop;
    }

    // Adds one entry per record in record order. The flags hold the pass type from bit 8 upwards
    // and, below it, the mark for a record's first pass. Tests that need another type or flag
    // append or overwrite entries themselves.
    void AddEntries(ForwardShaderRenderLoop& loop, int type)
    {
        for (uint32_t i = 0; i < uint32_t(loop.records.size()); ++i)
            loop.passEntries.push_back(ForwardPassEntry{passes[type], i, uint32_t(type) << 8 | kForwardEntryFirst});
    }

    // Schedules the jobs and finishes the loop in one go. Finishing gives the loop up, so the
    // tests look at the trace and the device afterwards and no longer at the loop.
    void Run(ForwardShaderRenderLoop* loop, bool opaque, const ShaderPassContext& passContext)
    {
        JobWaitHandle fence;
        ScheduleForwardRenderJobs(*loop, fence, opaque, false, passContext, &RenderForwardJob);
        FinishForwardLoop(loop);
    }

    CullRenderData* data = nullptr;
    CameraLoopContext* context = nullptr;
    SharedMaterialData* material = nullptr;
    RenderNodeMaterial slot{};
    // Indexed by pass type, the same number that goes into an entry's flags.
    Tintwork::Pass* passes[kPassTypeCount] = {};
    const ActiveLights noLights{};
};

// Adds "instancing" if that keyword is on when the callback runs, which makes a keyword leaking
// into callbacks visible in the trace.
void TraceCallback(RenderNodeQueue&, int32_t index, ShaderPassContext& context)
{
    s_Trace.push_back("callback " + std::to_string(index) +
                      (context.keywords.IsEnabled(kw::kInstancingOn) ? " instancing" : ""));
}
} // namespace

// 400 entries, the first 200 below queue 2000; callback nodes at 2000, 2400
// (after every entry: the last job runs it) and 2600 (past the opaque end).
TEST_F(ForwardJobTest, CallbackNodesInterleaveByQueueWhateverTheJobSplit)
{
    HangGuard guard;
    // Callback nodes are numbered after the ordinary ones: with 8 nodes the first callback reports
    // index 8 and the second 9.
    SetNodes(8);
    for (int32_t queue : {2000, 2400, 2600})
        data->callbackNodes.push_back(RenderCallbackNode{queue, 1, &TraceCallback});
    std::vector<std::string> expected;
    std::vector<std::pair<uint32_t, int16_t>> records;
    // Records 0 to 199 take queues 1000 to 1199, and 200 to 399 take 2000 to 2099 in pairs. Record
    // 200 shares queue 2000 with the first callback, so expecting "callback 8" just before it
    // fixes that a callback precedes entries of its own queue.
    for (uint32_t r = 0; r < 400; ++r)
    {
        records.emplace_back(r % 8, int16_t(r < 200 ? 1000 + r : 2000 + (r - 200) / 2));
        if (r == 200)
            expected.push_back("callback 8");
        expected.push_back("n" + std::to_string(r % 8));
    }
    // No "callback 10" follows: the node at 2600 is left out of an opaque run.
    expected.push_back("callback 9");

    ShaderPassContext passContext;
    // Turned on in the incoming context although no expected line says "instancing": the callbacks
    // must find it off.
    passContext.keywords.Enable(kw::kInstancingOn);
    struct Split
    {
        const char* name;
        int workers;
        size_t jobs;
    };
    // The expected trace is the same for the three splits, so a callback lost or run twice where
    // two jobs meet would show up.
    for (const Split& split : {Split{"one job", 0, 1}, Split{"two jobs", 2, 2}, Split{"four jobs", 4, 4}})
    {
        s_Trace.clear();
        SetParallelRenderJobsEnabled(split.workers > 0);
        // The worker count is fixed when the queue is created, so a parallel split makes its own
        // queue and destroys it at the end of the pass.
        if (split.workers > 0)
            CreateJobQueue("ForwardJobs", "ForwardJobsWorker", split.workers);
        ForwardShaderRenderLoop* loop = MakeLoop(records);
        AddEntries(*loop, kPassAlways);
        device.calls.clear();
        Run(loop, true, passContext);
        EXPECT_EQ(expected, s_Trace) << split.name;
        // However many jobs there are, they reach the device in one call.
        EXPECT_EQ(1u, device.CountOf("ExecuteAsyncCommands")) << split.name;
        for (const std::string& call : device.calls)
        {
            if (call.rfind("ExecuteAsyncCommands", 0) == 0)
            {
                // The first number in the logged call is the job count. The space after it keeps 1
                // from matching a count such as 10.
                EXPECT_EQ(0u, call.rfind("ExecuteAsyncCommands " + std::to_string(split.jobs) + " ", 0))
                    << split.name << ": " << call;
            }
        }
        if (split.workers > 0)
            DestroyJobQueue();
    }

    s_Trace.clear();
    // Uses the same records and callback nodes again. 400 lines means the draws alone; the runs
    // above gave 402.
    context->skipCallbackNodes = 1;
    ForwardShaderRenderLoop* loop = MakeLoop(records);
    AddEntries(*loop, kPassAlways);
    Run(loop, true, passContext);
    EXPECT_EQ(400u, s_Trace.size()) << "with the skip flag no callback node runs";
}

// Samples the job at three kinds of moment: a callback at queue 500 sees what the job start left,
// callbacks halfway between the records see the keywords of the entry before them, and the draw
// hook sees the per-draw vectors.
TEST_F(ForwardJobTest, TheJobStartsWithDefaultLightmapAndLODValuesAndSetsPerDrawState)
{
    SetNodes(4);
    const int st = Vector("corva_LightmapST");
    const int dynamicST = Vector("corva_DynamicLightmapST");
    const int lodFade = Vector("corva_LODFade");
    const int worldParams = Vector("corva_WorldTransformParams");
    const int shAr = Vector("corva_SHAr");
    RenderNode* nodes = data->nodeQueue.GetNodes();
    // The sign picks the keyword and the size becomes the value: 0.5 gives crossfade with 0.5,
    // while -0.25 gives percentage with 0.25. Node 0 keeps 0 and gets neither.
    nodes[1].lodFade = 0.5f;
    nodes[2].lodFade = -0.25f;
    nodes[2].transformType = kTransformOddNegativeScale;
    // Before the first entry: what the job start left.
    std::vector<std::string> seen;
    data->callbackNodes.push_back(RenderCallbackNode{
        500, 1,
        [](RenderNodeQueue&, int32_t, ShaderPassContext& ctx)
        {
            // This lambda has to become a function pointer, so it cannot capture the indices
            // looked up above and finds the device and the parameters itself.
            GfxDevice& d = *GetGfxDevice();
            int a = -1, b = -1, c = -1;
            FindVectorParam("corva_LightmapST", a);
            FindVectorParam("corva_DynamicLightmapST", b);
            FindVectorParam("corva_LODFade", c);
            // Reads x of the lightmap vector but w of the dynamic one, so the expected 1 and 0
            // come from different components.
            s_Trace.push_back("start " + std::to_string(d.GetBuiltinVector(a).x) + " " +
                              std::to_string(d.GetBuiltinVector(b).w) + " " + std::to_string(d.GetBuiltinVector(c).x) +
                              (ctx.keywords.IsEnabled(kw::kDirectional) ? " lit" : ""));
        }});
    // Between the entries: which LOD keywords the previous entry left on.
    for (int32_t queue : {1050, 1150, 1250})
        data->callbackNodes.push_back(RenderCallbackNode{
            queue, 1,
            [](RenderNodeQueue&, int32_t, ShaderPassContext& ctx)
            {
                // "lit" should be missing from these lines although the run starts with the
                // directional keyword on, because the first entry has switched it off by then.
                s_Trace.push_back(std::string("keywords") +
                                  (ctx.keywords.IsEnabled(kw::kLODFadeCrossfade) ? " crossfade" : "") +
                                  (ctx.keywords.IsEnabled(kw::kLODFadePercentage) ? " percentage" : "") +
                                  (ctx.keywords.IsEnabled(kw::kDirectional) ? " lit" : ""));
            }});
    // Runs inside the draw, when the node's vectors are set; once the run is over, the device
    // would show just the last node's.
    s_OnDraw = [&](int32_t index)
    {
        seen.push_back(
            "n" + std::to_string(index) + " w " + std::to_string(int(device.GetBuiltinVector(worldParams).w)) +
            " lod " + std::to_string(device.GetBuiltinVector(lodFade).x) + " st " +
            std::to_string(device.GetBuiltinVector(st).z) + " sh " + std::to_string(device.GetBuiltinVector(shAr).w));
    };
    // The vectors start out as fives, so the 1 and the zeros in the "start" line can only come
    // from the job.
    device.SetBuiltinVector(st, Vector4f(5, 5, 5, 5));
    device.SetBuiltinVector(dynamicST, Vector4f(5, 5, 5, 5));
    device.SetBuiltinVector(lodFade, Vector4f(5, 5, 5, 5));
    ForwardShaderRenderLoop* loop = MakeLoop({{0, 1000}, {1, 1100}, {2, 1200}, {3, 1300}});
    AddEntries(*loop, kPassAlways);
    // Record 3 draws its forward-base pass with a non-zero ambient term.
    ForwardLightBlock& block =
        *reinterpret_cast<ForwardLightBlock*>(loop->lightBlocks.data() + loop->lightBlockOffsets[3]);
    // Feeds the ambient term that the last draw must show in w of the first spherical-harmonics
    // vector. The block reference points into the loop's byte buffer and holds only while nothing
    // is appended to it.
    block.sh.sh[0] = 0.5f;
    // Overwrites the entry AddEntries made for record 3, so the loop still has four entries and
    // mixes two pass types.
    loop->passEntries[3] = ForwardPassEntry{passes[kPassForwardBase], 3, uint32_t(kPassForwardBase) << 8};
    ShaderPassContext passContext;
    passContext.keywords.Enable(kw::kDirectional);
    Run(loop, true, passContext);

    const std::vector<std::string> trace = {"start 1.000000 0.000000 0.000000 lit",
                                            "n0",
                                            "keywords",
                                            "n1",
                                            "keywords crossfade",
                                            "n2",
                                            "keywords percentage",
                                            "n3"};
    EXPECT_EQ(trace, s_Trace) << "a type-0 pass turns the light keywords off; LOD keywords by sign";
    // Fatal on purpose, since the lines below index the four results.
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ("n0 w 1 lod 0.000000 st 0.000000 sh 0.000000", seen[0]);
    EXPECT_EQ("n1 w 1 lod 0.500000 st 0.000000 sh 0.000000", seen[1]);
    EXPECT_EQ("n2 w -1 lod 0.250000 st 0.000000 sh 0.000000", seen[2]) << "odd negative scale; |fade|";
    EXPECT_NE(std::string::npos, seen[3].find("w 1 ")) << seen[3];
    // Asks for a value other than zero rather than an exact one, so the test does not depend on
    // how the ambient term is scaled.
    EXPECT_EQ(std::string::npos, seen[3].find("sh 0.000000")) << "forward base sets its SH: " << seen[3];
}

// Follows a lightmap index of 1, none, and one past the end. The keyword must follow each node,
// on, off, on, while the texture slot is written only for lightmapped nodes and so reads 71, 71,
// 0.
TEST_F(ForwardJobTest, ALightmappedNodeGetsItsLightmapKeywordAndTexture)
{
    SetNodes(3);
    RenderNode* nodes = data->nodeQueue.GetNodes();
    // Takes the second entry, whose texture is 71; a job that used the first entry regardless
    // would show 61.
    nodes[0].rendererData.lightmapIndex = 1;
    // Past the end of the list: no lightmap texture, the keyword still on.
    nodes[2].rendererData.lightmapIndex = 9;
    for (int32_t queue : {1050, 1150, 1250})
        data->callbackNodes.push_back(
            RenderCallbackNode{queue, 1, [](RenderNodeQueue&, int32_t, ShaderPassContext& ctx) {
                                   s_Trace.push_back(ctx.keywords.IsEnabled(kKeywordLightmapOn) ? "on" : "off");
                               }});
    std::vector<uint32_t> textures;
    // Samples the first field of the slot, which holds the number given to TextureID below.
    s_OnDraw = [&](int32_t)
    { textures.push_back(uint32_t(device.GetBuiltinTextureSlot(kBuiltinTextureLightmap).fields[0])); };
    ForwardShaderRenderLoop* loop = MakeLoop({{0, 1000}, {1, 1100}, {2, 1200}});
    AddEntries(*loop, kPassAlways);
    // Not released by the test: the reference from this creation passes to the loop a few lines
    // down.
    SharedLightmapSettingsData* lightmaps = CORVA_NEW(SharedLightmapSettingsData, kMemRenderer)(kMemRenderer);
    lightmaps->lightmaps.push_back(LightmapEntry{TextureID(61), TextureID(62), TextureID(63)});
    lightmaps->lightmaps.push_back(LightmapEntry{TextureID(71), TextureID(72), TextureID(73)});
    // The loop owns the reference.
    loop->lightmapData = lightmaps;
    ShaderPassContext passContext;
    Run(loop, true, passContext);

    EXPECT_EQ(s_Trace, (std::vector<std::string>{"n0", "on", "n1", "off", "n2", "on"}));
    ASSERT_EQ(textures.size(), 3u);
    EXPECT_EQ(textures[0], 71u);
    // Not lightmapped: the slot is left as it was.
    EXPECT_EQ(textures[1], 71u);
    EXPECT_EQ(textures[2], 0u);
}

// Each lit draw takes its light's shadow-mask state: the selector of the
// light's channel, the keywords, and the renderer's shadow-mask texture
// (white when the light bakes none or no lightmap is selected).
TEST_F(ForwardJobTest, LitDrawsTakeTheirLightsShadowMaskStateAndTheRenderersShadowMask)
{
    // Node 0 takes lightmap 1, node 1 takes lightmap 0 and node 2 has none, so the lightmap and
    // the light's baking can each be the reason for the white texture.
    SetNodes(3);
    RenderNode* nodes = data->nodeQueue.GetNodes();
    nodes[0].rendererData.lightmapIndex = 1;
    nodes[1].rendererData.lightmapIndex = 0;
    // The white texture is global, so the old value is kept and restored at the end. 99 cannot be
    // confused with the shadow masks 63 and 73.
    const TextureID previousWhite = GetBuiltinWhiteTexture();
    SetBuiltinWhiteTexture(TextureID(99));
    SharedLightData* sun = SharedLightData::Create(kMemTempAlloc, 12);
    sun->type = kLightDirectional;
    // Baked shadows into channel 2 of the shadow mask; the other light's
    // are mixed (lightmap mode 2) without a shadow mask.
    ActiveLight masked;
    // The blocks and entries below keep pointers to these two locals, so they must live until the
    // loop is finished.
    masked.lightData = sun;
    masked.type = kLightDirectional;
    masked.occlusionMaskChannel = 2;
    masked.bakeOutput = (1u << 3) | (1u << 2);
    masked.lightmappingMode = 1;
    ActiveLight mixed = masked;
    // Without a channel the selector is expected to fall back to 1000, the first component.
    mixed.occlusionMaskChannel = -1;
    mixed.bakeOutput = 1u << 1;
    mixed.lightmappingMode = 2;

    for (int32_t queue : {1050, 1150, 1250})
        data->callbackNodes.push_back(RenderCallbackNode{
            queue, 1,
            [](RenderNodeQueue&, int32_t, ShaderPassContext& ctx)
            {
                // Callbacks come after the draw they describe; the fourth draw has none behind it,
                // so its keywords go unchecked.
                s_Trace.push_back(std::string("keywords") +
                                  (ctx.keywords.IsEnabled(kKeywordShadowsShadowMask) ? " shadowmask" : "") +
                                  (ctx.keywords.IsEnabled(kKeywordLightmapShadowMixing) ? " mixing" : ""));
            }});
    const int selector = Vector("corva_OcclusionMaskSelector");
    std::vector<std::string> seen;
    s_OnDraw = [&](int32_t index)
    {
        const Vector4f channel = device.GetBuiltinVector(selector);
        // The four digits are x, y, z and w of the selector: channel 2 reads 0010.
        seen.push_back("n" + std::to_string(index) + " mask " +
                       std::to_string(device.GetBuiltinTextureSlot(kBuiltinTextureShadowMask).fields[0]) +
                       " channel " + std::to_string(int(channel.x)) + std::to_string(int(channel.y)) +
                       std::to_string(int(channel.z)) + std::to_string(int(channel.w)));
    };

    // Node 0 appears twice, at 1000 and at 1300, so its forward-base and forward-add draws can be
    // compared.
    ForwardShaderRenderLoop* loop = MakeLoop({{0, 1000}, {1, 1100}, {2, 1200}, {0, 1300}});
    // Record 0 has a masked light and a lightmap and gets mask 73. Record 1 has a lightmap but a
    // light without a mask, and record 2 a masked light but no lightmap; both get 99.
    const ActiveLight* mains[] = {&masked, &mixed, &masked};
    for (uint32_t r = 0; r < 3; ++r)
    {
        ForwardLightBlock& block =
            *reinterpret_cast<ForwardLightBlock*>(loop->lightBlocks.data() + loop->lightBlockOffsets[r]);
        block.mainLight = mains[r];
        loop->passEntries.push_back(ForwardPassEntry{passes[kPassForwardBase], r, uint32_t(kPassForwardBase) << 8});
    }
    // Record 3: node 0 again, its forward-add pass lit by the masked light.
    {
        // The block from MakeLoop has no room for a light, so a larger one is appended and the
        // record pointed at it. The resize may move the buffer, so references to earlier blocks
        // end here.
        const size_t offset = loop->lightBlocks.size();
        const size_t size = ForwardLightBlock::GetSize(1);
        loop->lightBlocks.resize_uninitialized(offset + size);
        // The resize leaves the new bytes undefined, and the fields not written below have to read
        // as zero.
        std::memset(loop->lightBlocks.data() + offset, 0, size);
        ForwardLightBlock& block = *reinterpret_cast<ForwardLightBlock*>(loop->lightBlocks.data() + offset);
        block.pixelLightCount = 1;
        block.lastPixelLightFade = 1.0f;
        // The block's accessors hand out read-only arrays, so filling them by hand needs the cast.
        const_cast<const ActiveLight**>(block.GetLights())[0] = &masked;
        const_cast<float*>(block.GetOcclusion())[0] = 1.0f;
        // Redirects the record; its first block stays in the buffer without a user.
        loop->lightBlockOffsets[3] = uint32_t(offset);
        loop->passEntries.push_back(ForwardPassEntry{passes[kPassForwardAdd], 3, uint32_t(kPassForwardAdd) << 8});
    }
    SharedLightmapSettingsData* lightmaps = CORVA_NEW(SharedLightmapSettingsData, kMemRenderer)(kMemRenderer);
    lightmaps->lightmaps.push_back(LightmapEntry{TextureID(61), TextureID(62), TextureID(63)});
    lightmaps->lightmaps.push_back(LightmapEntry{TextureID(71), TextureID(72), TextureID(73)});
    loop->lightmapData = lightmaps;
    // The quality level's shadow-mask mode 0: baked and realtime shadows mix.
    JobWaitHandle fence;
    // Scheduled directly because Run passes false for the fourth argument, and this test needs
    // true.
    ScheduleForwardRenderJobs(*loop, fence, true, true, ShaderPassContext(), &RenderForwardJob);
    FinishForwardLoop(loop);

    EXPECT_EQ(s_Trace, (std::vector<std::string>{"n0", "keywords shadowmask mixing", "n1", "keywords mixing", "n2",
                                                 "keywords shadowmask mixing", "n0"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"n0 mask 73 channel 0010", "n1 mask 99 channel 1000",
                                              "n2 mask 99 channel 0010", "n0 mask 73 channel 0010"}));
    // Released after the loop has finished, since both lights still point to this data during the
    // draws.
    sun->Release();
    SetBuiltinWhiteTexture(previousWhite);
}

// Two nodes with a point and a directional light each, then one plain entry. Two entries times two
// lights plus one gives five draws in strict order, and the scissor set for a point light must be
// gone before the next draw.
TEST_F(ForwardJobTest, ForwardAddDrawsOncePerLightNeverBatchedWithTheScissorRestored)
{
    SetNodes(2);
    // Both nodes carry a batching flag, so the separate draws in the trace are not owed to nodes
    // that lack it.
    for (int i = 0; i < 2; ++i)
        data->nodeQueue.GetNodes()[i].batchingFlags = 1;
    SharedLightData* point = SharedLightData::Create(kMemTempAlloc, 11);
    point->type = kLightPoint;
    SharedLightData* sun = SharedLightData::Create(kMemTempAlloc, 12);
    sun->type = kLightDirectional;
    // The light blocks store addresses of these elements, so the array has to outlive Run.
    ActiveLight lights[2];
    lights[0].lightData = point;
    lights[0].type = kLightPoint;
    // In fractions of the viewport: with 200 by 100 below, the left edge is 0.25 * 200 = 50 and
    // the height 0.5 * 100 = 50, which is the number looked for in the scissor call.
    lights[0].screenRects[0] = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
    lights[1].lightData = sun;
    lights[1].type = kLightDirectional;
    context->renderViewport[2] = 200.0f;
    context->renderViewport[3] = 100.0f;

    ForwardShaderRenderLoop* loop = MakeLoop({{0, 2000}, {1, 2000}, {0, 2000}});
    // Records 0 and 1 have the two additional lights: a block of two pixel lights.
    for (uint32_t r = 0; r < 2; ++r)
    {
        // A block for two lights is appended for the record. The reference below is taken anew in
        // each round, because the next resize may move the buffer.
        const size_t offset = loop->lightBlocks.size();
        const size_t size = ForwardLightBlock::GetSize(2);
        loop->lightBlocks.resize_uninitialized(offset + size);
        std::memset(loop->lightBlocks.data() + offset, 0, size);
        ForwardLightBlock& block = *reinterpret_cast<ForwardLightBlock*>(loop->lightBlocks.data() + offset);
        block.pixelLightCount = 2;
        block.lastPixelLightFade = 0.5f;
        // Light order in the block is draw order: the point light comes first, so the scissor
        // calls start with its rectangle.
        const ActiveLight** out = const_cast<const ActiveLight**>(block.GetLights());
        out[0] = &lights[0];
        out[1] = &lights[1];
        float* factors = const_cast<float*>(block.GetOcclusion());
        factors[0] = factors[1] = 1.0f;
        loop->lightBlockOffsets[r] = uint32_t(offset);
    }
    for (uint32_t r = 0; r < 2; ++r)
        loop->passEntries.push_back(ForwardPassEntry{passes[kPassForwardAdd], r, uint32_t(kPassForwardAdd) << 8});
    // Record 2 keeps its block without lights and draws once. It names node 0 again, right after
    // node 1, in the same queue.
    loop->passEntries.push_back(ForwardPassEntry{passes[kPassAlways], 2, 0});
    device.calls.clear();
    Run(loop, true, ShaderPassContext());

    EXPECT_EQ((std::vector<std::string>{"n0", "n0", "n1", "n1", "n0"}), s_Trace)
        << "each light draws at once; the next entry starts a new state";
    // Keeps the scissor calls in order. The third being another SetScissorRect shows that the
    // directional light between the two point lights made no call.
    std::vector<std::string> scissors;
    for (const std::string& call : device.calls)
        if (call.rfind("SetScissorRect", 0) == 0 || call.rfind("DisableScissor", 0) == 0)
            scissors.push_back(call);
    // Checked before indexing; two point lights set and clear a rectangle once each, which makes
    // four calls.
    ASSERT_GE(scissors.size(), 4u);
    EXPECT_EQ(0u, scissors[0].rfind("SetScissorRect", 0)) << "the point light's rectangle";
    EXPECT_NE(std::string::npos, scissors[0].find("50")) << scissors[0];
    EXPECT_EQ("DisableScissor", scissors[1]) << "restored after the point light";
    EXPECT_EQ(0u, scissors[2].rfind("SetScissorRect", 0)) << "the directional light sets none";
    // The last entry and whatever follows the loop must not inherit a rectangle.
    EXPECT_FALSE(device.IsScissorEnabled());
    point->Release();
    sun->Release();
}

// Each draw gets the reflection probes its node names: the default for none,
// the probe's box (widened by box projection), cube and weight otherwise; a
// node naming what the last one named changes nothing on the device.
TEST_F(ForwardJobTest, EachDrawGetsTheReflectionProbesItsNodeNames)
{
    SetNodes(4);
    RenderNode* nodes = data->nodeQueue.GetNodes();
    // Node i is a unit cube centred at x = i, so node 3 reaches from 2.5 to 3.5.
    for (int32_t i = 0; i < 4; ++i)
        nodes[i].worldAABB = AABB(Vector3f(float(i), 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const uint16_t none = kNoReflectionProbe;
    // Node 3 names two probes; the checks below look at the first one's cube and box, and at the
    // weight of 0.25.
    const uint16_t names[4][2] = {{none, none}, {0, none}, {0, none}, {1, 0}};
    const float blends[4] = {0.0f, 1.0f, 1.0f, 0.25f};
    for (int32_t i = 0; i < 4; ++i)
    {
        nodes[i].reflectionProbeIndices[0] = names[i][0];
        nodes[i].reflectionProbeIndices[1] = names[i][1];
        nodes[i].reflectionProbeBlend = blends[i];
    }
    // Nodes 1 and 2 name the same probe and lie inside its box.
    nodes[2].worldAABB = nodes[1].worldAABB;

    ForwardShaderRenderLoop* loop = MakeLoop({{0, 1000}, {1, 1100}, {2, 1200}, {3, 1300}});
    AddEntries(*loop, kPassAlways);
    // Extents of 100 around the origin make the default recognisable as -100..100, beside cube 7
    // and weight 0.
    ReflectionProbeBlendEntry fallback{};
    fallback.extents = Vector3f(100, 100, 100);
    fallback.textureID = 7.0f;
    loop->defaultReflectionProbes.entries[0] = fallback;
    loop->defaultReflectionProbes.entries[1] = fallback;
    for (int p = 0; p < 2; ++p)
    {
        // Both probes have the same bounds, x from 0 to 2, and differ in cube, 20 or 21, and in
        // box projection. A wider box on node 3 can therefore only come from the projection.
        ReflectionProbeData probe{};
        probe.textureID = 20 + p;
        probe.boxProjection = p == 1;
        probe.localToWorld.SetIdentity();
        loop->reflectionProbeData.push_back(probe);
        loop->reflectionProbeBounds.push_back(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
    }

    int cube = -1;
    ASSERT_TRUE(FindTextureParam("corva_SpecCube0", cube));
    const int boxMin = Vector("corva_SpecCube0_BoxMin");
    const int boxMax = Vector("corva_SpecCube0_BoxMax");
    std::vector<std::string> seen;
    // The box ends are cut to whole numbers, so an end at 3.5 is printed as 3; the weight is read
    // from w of the lower corner.
    s_OnDraw = [&](int32_t index)
    {
        const Vector4f min = device.GetBuiltinVector(boxMin);
        const Vector4f max = device.GetBuiltinVector(boxMax);
        seen.push_back("n" + std::to_string(index) + " cube " +
                       std::to_string(device.GetBuiltinTextureSlot(cube).fields[0]) + " x " +
                       std::to_string(int(min.x)) + ".." + std::to_string(int(max.x)) + " w " + std::to_string(min.w));
    };
    Run(loop, true, ShaderPassContext());
    const std::vector<std::string> expected = {
        "n0 cube 7 x -100..100 w 0.000000",
        "n1 cube 20 x 0..2 w 1.000000",
        "n2 cube 20 x 0..2 w 1.000000",
        // Probe 1 projects over its box and the node's: x from 0 to 3.5.
        "n3 cube 21 x 0..3 w 0.250000",
    };
    EXPECT_EQ(expected, seen);
}

// A node naming the probe and weight the last one named still gets its own
// box where the probe projects onto the box: the blend follows its bounds.
TEST_F(ForwardJobTest, ANodeNamingTheLastBoxProjectedProbeGetsItsOwnBox)
{
    SetNodes(3);
    RenderNode* nodes = data->nodeQueue.GetNodes();
    // The probe covers x from 0 to 2 and is widened to take in the node: a node at 2 ends at 2.5,
    // one at 6 at 6.5. Reusing the last blend because probe and weight match would give node 1 the
    // value 2.5.
    const float centres[3] = {2.0f, 6.0f, 6.0f};
    for (int32_t i = 0; i < 3; ++i)
    {
        nodes[i].worldAABB = AABB(Vector3f(centres[i], 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        nodes[i].reflectionProbeIndices[0] = 0;
        nodes[i].reflectionProbeIndices[1] = kNoReflectionProbe;
        nodes[i].reflectionProbeBlend = 1.0f;
    }
    ForwardShaderRenderLoop* loop = MakeLoop({{0, 1000}, {1, 1100}, {2, 1200}});
    AddEntries(*loop, kPassAlways);
    ReflectionProbeData probe{};
    probe.textureID = 20;
    probe.boxProjection = true;
    probe.localToWorld.SetIdentity();
    loop->reflectionProbeData.push_back(probe);
    loop->reflectionProbeBounds.push_back(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));

    const int boxMax = Vector("corva_SpecCube0_BoxMax");
    std::vector<std::string> seen;
    // Printed as a float, since the halves are what tells the boxes apart.
    s_OnDraw = [&](int32_t index)
    { seen.push_back("n" + std::to_string(index) + " to " + std::to_string(device.GetBuiltinVector(boxMax).x)); };
    Run(loop, true, ShaderPassContext());
    const std::vector<std::string> expected = {"n0 to 2.500000", "n1 to 6.500000", "n2 to 6.500000"};
    EXPECT_EQ(expected, seen);
}

// The loop's sorts order the entries as sorting them with the loop's
// comparisons does, equal entries included, over ties of every rule:
// sorting keys past the sign bit, negative queues, equal distances, -0
// beside 0, sorting groups, static batches, lightmaps, batch words, first
// and later passes, and several materials of one node.
TEST_F(ForwardJobTest, TheEntrySortsGiveTheOrderOfTheirComparisons)
{
    // With 450 nodes in use, records 450 to 599 name nodes 0 to 149 a second time, with material
    // index 1.
    constexpr uint32_t kCount = 600;
    struct Case
    {
        const char* name;
        bool opaque;
        bool frontToBack;
    };
    // Near-first ordering is an option of the opaque sort alone, so there is no transparent row
    // for it.
    const Case cases[] = {{"transparent", false, false}, {"opaque", true, false}, {"opaque near first", true, true}};
    for (const Case& c : cases)
    {
        SetNodes(int32_t(kCount));
        RenderNode* nodes = data->nodeQueue.GetNodes();
        std::vector<std::pair<uint32_t, int16_t>> pairs;
        const int16_t queues[] = {-40, 2000, 3000, 3001};
        // The queue changes every 4 records and repeats after 16; the key changes with every
        // record and the distance every 16, so the three do not move in step.
        for (uint32_t i = 0; i < kCount; ++i)
            pairs.emplace_back(i % 450, queues[(i / 4) % 4]);
        ForwardShaderRenderLoop* loop = MakeLoop(pairs);
        // -0 and 0 compare equal but differ in their bits, which matters to a sort working on raw
        // key bits. -3.5 is listed twice for more ties.
        const float distances[] = {-3.5f, -0.0f, 0.0f, 1.25f, -3.5f, 7.0f};
        // The last value has just the sign bit set, the place where signed and unsigned order
        // part.
        const int32_t keys[] = {0, 1, -1, int32_t(0x80000000u)};
        for (uint32_t i = 0; i < kCount; ++i)
        {
            // Every key meets every queue and distance, each combination a few times.
            RenderObjectRecord& record = loop->records[i];
            record.sortingKey = keys[i % 4];
            record.sortDistance = distances[(i / 16) % 6];
            record.sortingGroupWord = i % 5 == 0 ? (i % 3) << 12 : kNoSortingGroup << 12;
            record.materialIndex = uint16_t(i / 450);
            record.sortWord = i % 7;
            record.batchWord = (i / 3) % 4;
            // Nodes 0 to 149 are written twice, and the later record's values stand. Both sorts
            // read the finished nodes, so they still agree.
            RenderNode& node = nodes[record.nodeIndex];
            node.rendererData.sortingKey = i % 11;
            node.rendererData.lightmapIndex = uint16_t(i % 9 == 0 ? 2 : 0xFFFF);
            if (i % 6 == 0)
                node.rendererData.staticBatchInfo = StaticBatchInfo{uint16_t(i % 4), 2};
            node.batchingKey = i % 3;
        }
        // Scrambled, with a later pass for some records.
        for (uint32_t i = 0; i < kCount; ++i)
        {
            // 17 shares no factor with 600, so the product visits each record exactly once, in
            // scattered order.
            const uint32_t record = (i * 17u) % kCount;
            loop->passEntries.push_back(ForwardPassEntry{passes[kPassAlways], record, kForwardEntryFirst});
            // One record in 8 gets a second entry, 75 in all, for a total of 675.
            if (record % 8 == 0)
                loop->passEntries.push_back(ForwardPassEntry{passes[kPassAlways], record, 1u + record % 2});
        }
        // Copied before scheduling, because the job reorders the loop's entries in place.
        std::vector<ForwardPassEntry> expected(loop->passEntries.begin(), loop->passEntries.end());
        const ptrdiff_t count = ptrdiff_t(expected.size());
        if (c.opaque)
        {
            OpaquePassEntryLess less{loop->records.data(), nodes, c.frontToBack};
            // Uses the engine's own sort routine. Where the comparison finds two entries equal,
            // the algorithm decides their order, and another routine could leave them differently.
            sortrecords::Sort(expected.data(), expected.data() + count, count, less);
        }
        else
        {
            TransparentPassEntryLess less{loop->records.data(), nodes};
            sortrecords::Sort(expected.data(), expected.data() + count, count, less);
        }

        JobWaitHandle fence;
        if (c.opaque)
            ScheduleOpaqueSort(*loop, fence, c.frontToBack);
        else
            ScheduleTransparentSort(*loop, fence);
        // The entries belong to the job until this returns; reading them earlier would race with
        // the sort.
        WaitForJobs(fence);
        std::vector<std::pair<uint32_t, uint32_t>> want;
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            // Record and flags identify an entry; the pass pointer is the same in all of them and
            // would add nothing.
            want.emplace_back(expected[i].recordIndex, expected[i].passFlags);
            got.emplace_back(loop->passEntries[i].recordIndex, loop->passEntries[i].passFlags);
        }
        EXPECT_EQ(want, got) << c.name;
        FinishForwardLoop(loop);
    }
}

// A probe whose texture is gone is given the default probe's cube and
// decode values when the loop copies the scene's probes.
TEST_F(ForwardJobTest, AProbeWhoseTextureIsGoneShowsTheDefaultProbe)
{
    // The probe manager is created and destroyed by this test, as the fixture does not provide
    // one.
    ReflectionProbes::Create();
    ReflectionProbe gone;
    gone.mode = kReflectionProbeCustom;
    // An instance ID for which the test creates no texture, so the probe names something that
    // cannot be found.
    gone.customBakedTexture = 987654;
    gone.boxSize = Vector3f(2, 2, 2);
    // The control case: it names no texture at all, and its copied instance ID must stay 0.
    ReflectionProbe plain;
    plain.mode = kReflectionProbeCustom;
    plain.boxSize = Vector3f(2, 2, 2);
    GetReflectionProbes()->AddProbe(gone);
    GetReflectionProbes()->AddProbe(plain);
    // Comes after both additions and before the copy, which takes the scene's probe data.
    GetReflectionProbes()->UpdateSceneData();
    SetNodes(1);
    ForwardShaderRenderLoop* loop = MakeLoop({{0, 1000}});
    CopyForwardReflectionProbes(*loop);
    // Fatal, because the probes' own indices are used on this array next. Those indices are read
    // from the probe objects, so the order of adding is not assumed.
    ASSERT_EQ(loop->reflectionProbeData.size(), 2u);
    const ReflectionProbeBlendEntry& fallback = loop->defaultReflectionProbes.entries[0];
    // The blend entry stores the texture ID as a float, hence the cast back to an integer.
    EXPECT_EQ(loop->reflectionProbeData[size_t(gone.probeIndex)].textureID, int32_t(fallback.textureID));
    EXPECT_EQ(loop->reflectionProbeData[size_t(gone.probeIndex)].hdrDecode, fallback.hdrDecode);
    EXPECT_EQ(loop->reflectionProbeData[size_t(plain.probeIndex)].textureInstanceID, 0);
    // No job was scheduled for this loop, so it is deleted directly instead of going through
    // FinishForwardLoop.
    CORVA_DELETE(loop, kMemTempJobAlloc);
    // Both probes are locals, so they are taken out of the manager before it is destroyed and
    // before they go out of scope.
    GetReflectionProbes()->RemoveProbe(gone);
    GetReflectionProbes()->RemoveProbe(plain);
    ReflectionProbes::Destroy();
}
