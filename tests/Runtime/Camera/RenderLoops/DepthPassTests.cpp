/*
 * Checks how the depth and replacement passes choose, order, split and draw their records. The
 * fixture loads small shaders, AddNode collects nodes, Build copies them into the cull data's
 * queue, and a test then prepares a pass alone or renders it whole. Prepared passes are read
 * through their records. Rendered ones are read through the strings that the draw callbacks append
 * to s_Draws, or through the device's hook for a finished job. The callbacks are free functions,
 * so they reach the test through file-level state that SetUp resets, and nodes must be complete
 * before Build runs.
 */
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/SortRecords.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace depthpasstest
{
using namespace shaderobjecttest;

namespace kw = renderloopkeywords;

// One string for each callback call, in call order. A single draw reads "draw 2.0" and a run reads
// "run 0.0 1.0", each pair being node index and sub-mesh, so the tests can see where a run begins
// and ends.
std::vector<std::string> s_Draws;

// What a draw saw of its job: the scratch's keywords and the device's values.
std::string DrawState();

// The node's render callback. The draw arguments arrive untyped, so the cast holds only while the
// pass hands over a RenderNodeDrawArgs.
void DrawOne(RenderNode*, int32_t nodeIndex, void* drawArgs)
{
    const RenderNodeDrawArgs& args = *static_cast<const RenderNodeDrawArgs*>(drawArgs);
    s_Draws.push_back("draw " + std::to_string(nodeIndex) + "." + std::to_string(args.subMesh) + DrawState());
}

// The node's renderList callback. The two arrays are parallel and hold count entries. The state is
// appended once for the whole run, because all its entries are drawn under the same keywords and
// device values.
void DrawRun(RenderNode*, const uint32_t* nodes, const uint32_t* subMeshes, uint32_t count, uint32_t, bool,
             const InstancingLayout*)
{
    std::string text = "run";
    for (uint32_t i = 0; i < count; ++i)
        text += " " + std::to_string(nodes[i]) + "." + std::to_string(subMeshes[i]);
    s_Draws.push_back(text + DrawState());
}

// Looks up a built-in vector by name. The expectation is not fatal: an unknown name marks the test
// as failed, but execution goes on with whatever index is then held.
int Vector(const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindVectorParam(name, index)) << name;
    return index;
}

// Valid between SetUp and TearDown only; DrawState tests it for null before use.
ProgramDevice* s_Device = nullptr;
// Off by default, so draw strings hold nothing but node and sub-mesh pairs. The test with workers
// parses them in that form and would fail on the extra words.
bool s_DescribeState = false;

std::string DrawState()
{
    // The state exists only while a job is running, since the keywords are read from that job's
    // scratch. Every job that draws through these callbacks must therefore carry a
    // DepthOrReplacementPassScratch, or the cast below is invalid.
    if (!s_DescribeState || s_Device == nullptr || s_Device->runningScratch == nullptr)
        return "";
    const ShaderKeywordSet& keywords =
        static_cast<DepthOrReplacementPassScratch*>(s_Device->runningScratch)->passContext.keywords;
    const Vector4f fade = s_Device->GetBuiltinVector(Vector("corva_LODFade"));
    // std::to_string prints six decimals, so cutting to five and six characters leaves three and
    // four of them: 0.5 becomes "0.500" for x and "0.5000" for y. The fades are shown as
    // magnitudes, so no minus sign takes up a character.
    std::string text = " lod " + std::to_string(fade.x).substr(0, 5) + " " + std::to_string(fade.y).substr(0, 6);
    if (keywords.IsEnabled(kw::kLODFadeCrossfade))
        text += " crossfade";
    if (keywords.IsEnabled(kw::kLODFadePercentage))
        text += " percentage";
    text += " w " + std::to_string(int(s_Device->GetBuiltinVector(Vector("corva_WorldTransformParams")).w));
    return text;
}

// Shaders built from parsed forms, materials over them and a cull's nodes
// made of them, each node drawn through the callbacks above.
class DepthPassTest : public ShaderObjectTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below configure the device and load
        // shaders through it.
        ShaderObjectTest::SetUp();
        s_Draws.clear();
        s_Device = &device;
        s_DescribeState = false;
        // The programs read positions: passes apply.
        device.channelMask = 1;
        device.shaderActive[kShaderStageVertex] = true;
        // The pass that makes a subshader usable by the depth pass. The plain shader goes without
        // it, which is how the tests check that such materials give no records.
        const SerializedPass caster = NormalPass("caster", {{"LightMode", "ShadowCaster"}});
        lit = &Load(ShaderOf("Test/Lit", {SubShaderOf({NormalPass("base"), caster}, {{"RenderType", "Opaque"}})}));
        plain = &Load(ShaderOf("Test/Plain", {SubShaderOf({NormalPass("base")}, {{"RenderType", "Opaque"}})}));
        glass = &Load(ShaderOf("Test/Glass", {SubShaderOf({NormalPass("base"), caster},
                                                          {{"Queue", "Transparent"}, {"RenderType", "Transparent"}})}));
        untagged = &Load(ShaderOf("Test/Untagged", {SubShaderOf({NormalPass("base"), caster})}));
        // The order of the subshaders matters: 0 is Transparent, 1 and 2 are both Opaque. A match
        // on Opaque must give 1, which shows that the first hit wins, and three passes in
        // subshader 1 let the replacement test count its draws.
        replacement = &Load(ShaderOf(
            "Test/Replacement", {SubShaderOf({NormalPass("t")}, {{"RenderType", "Transparent"}}),
                                 SubShaderOf({NormalPass("o1"), NormalPass("o2"), caster}, {{"RenderType", "Opaque"}}),
                                 SubShaderOf({NormalPass("second opaque"), caster}, {{"RenderType", "Opaque"}})}));
        data = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        // With an identity view, a node's depth is simply the z of its bounds centre, unless a
        // test sets another view.
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity);
    }
    void TearDown() override
    {
        // The fixture holds one reference on the cull data and one on each material, and gives
        // them back before the base class tears down.
        data->Release();
        for (SharedMaterialData* material : materials)
            material->Release();
        // One test registers its own quality settings; clearing the slot keeps them from being
        // seen by the tests that follow.
        SetGameManager(kManagerQualitySettings, nullptr);
        s_Device = nullptr;
        ShaderObjectTest::TearDown();
    }

    // The instance ID goes into the sort key halved, so IDs need a difference of at least 2 to
    // sort apart: 2 and 4 give 1 and 2, while 2 and 3 would both give 1. A null shader is
    // accepted. The fixture keeps the reference.
    SharedMaterialData* Material(Shader* shader, int32_t instanceID = 2)
    {
        SharedMaterialData* material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
        material->shader = shader;
        material->owner = instanceID;
        material->SetFlag(SharedMaterialData::kValid, true);
        materials.push_back(material);
        return material;
    }

    // Appends a node with its bounds centred on the point.
    RenderNode& AddNode(std::vector<RenderNodeMaterial> slots, const Vector3f& centre = Vector3f(0, 0, 1))
    {
        // Each node keeps a raw pointer to its slots. Holding every slot vector behind its own
        // unique_ptr keeps that pointer valid when slotLists grows.
        slotLists.push_back(std::make_unique<std::vector<RenderNodeMaterial>>(std::move(slots)));
        // A deque does not move its elements on emplace_back, so a reference returned for one node
        // stays usable after more nodes are added.
        RenderNode& node = templates.emplace_back();
        // Zeroing the bytes gives every field not set below a defined value, including the LOD
        // fade, the transform type and the static batch info, where a count of zero means
        // unbatched.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.localToWorld.SetIdentity();
        node.rendererData.sortingGroup = kNoSortingGroup << 12;
        node.rendererData.lightmapIndex = 0xFFFF;
        node.rendererData.lightmapIndexDynamic = 0xFFFF;
        node.materials = slotLists.back()->data();
        node.materialCount = int32_t(slotLists.back()->size());
        node.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        // Lets the node join a run. A test that clears the flags gets one render call for each
        // slot instead.
        node.batchingFlags = kRenderNodeBatchingAllowed;
        // Equal keys sort in no defined order: the batch key tells nodes apart.
        node.batchingKey = uint32_t(templates.size() - 1);
        node.render = &DrawOne;
        node.renderList = &DrawRun;
        return node;
    }

    // Copies the nodes by value, so changes made afterwards through a reference from AddNode don't
    // reach the queue. The slot arrays are not copied: the queue's nodes still point into
    // slotLists.
    void Build()
    {
        data->nodeQueue.Reset(templates.size());
        for (size_t i = 0; i < templates.size(); ++i)
            data->nodeQueue.GetNodes()[i] = templates[i];
    }

    // A list record for each (node, slot), at the sort distance.
    static RenderObjectRecordList List(std::initializer_list<std::pair<uint32_t, uint16_t>> slots,
                                       float distance = 0.0f)
    {
        RenderObjectRecordList list(kMemTempJobAlloc);
        for (const auto& [node, slot] : slots)
        {
            // Value-initialised, so the fields that are not named here are zero.
            RenderObjectRecord record{};
            record.nodeIndex = node;
            record.materialIndex = slot;
            record.sortDistance = distance;
            list.push_back(record);
        }
        return list;
    }

    // Works for both record types. "2.1 sub 0 Test/Lit" stands for node 2, material slot 1,
    // subshader 0 of the named shader.
    template <class Pass> static std::vector<std::string> Describe(const Pass& pass)
    {
        std::vector<std::string> out;
        for (const auto& r : pass.records)
            out.push_back(std::to_string(r.nodeIndex) + "." + std::to_string(r.materialIndex) + " sub " +
                          std::to_string(r.subShaderIndex) + " " + r.shader->GetName());
        return out;
    }

    // The passes' preparation alone; the caller releases.
    DepthPass* PrepareDepth(const ReplacementShader& with = ReplacementShader())
    {
        // The queue is filled here, after all the test's AddNode calls, so node indices in the
        // records follow the order of those calls.
        Build();
        DepthPass* pass = CORVA_NEW(DepthPass, kMemTempJobAlloc)(*data);
        pass->PrepareFromQueue(with);
        return pass;
    }
    ReplacementPass* PrepareReplacement(const ReplacementShader& with)
    {
        Build();
        ReplacementPass* pass = CORVA_NEW(ReplacementPass, kMemTempJobAlloc)(*data);
        pass->PrepareFromQueue(with);
        return pass;
    }

    Shader* lit = nullptr;
    Shader* plain = nullptr;
    Shader* glass = nullptr;
    Shader* untagged = nullptr;
    Shader* replacement = nullptr;
    CullRenderData* data = nullptr;
    std::vector<SharedMaterialData*> materials;
    // Owns the arrays that the nodes' materials pointers refer to, so it must outlive every use of
    // the queue within a test.
    std::vector<std::unique_ptr<std::vector<RenderNodeMaterial>>> slotLists;
    std::deque<RenderNode> templates;
};

// --- Preparation -----------------------------------------------------------------------------------------------------

TEST_F(DepthPassTest, OnlyOpaqueSlotsWithAShadowCasterMakeRecords)
{
    SharedMaterialData* opaque = Material(lit);
    SharedMaterialData* transparent = Material(glass);
    AddNode({{opaque, -1}});
    AddNode({{opaque, -1}}).rendererData.settings = kRenderNodeShadowsOnly << kRenderNodeCastShadowsShift;
    // The two slots sit on either side of the limit: 2500 still counts as opaque and 2501 does
    // not. The slots of a node are judged one by one, so this node gives a record for slot 1
    // alone.
    AddNode({{opaque, 2501}, {opaque, 2500}});
    AddNode({{transparent, -1}, {transparent, 2000}});
    AddNode({{Material(plain), -1}});
    // A slot without a material and a material without a shader must both be passed over, in the
    // queue form and in the list form.
    AddNode({{nullptr, -1}, {Material(nullptr), -1}});

    DepthPass* queue = PrepareDepth();
    EXPECT_EQ((std::vector<std::string>{"0.0 sub 0 Test/Lit", "2.1 sub 0 Test/Lit", "3.1 sub 0 Test/Glass"}),
              Describe(*queue))
        << "shadows-only node 1 skipped; queue 2501 out even over 2000, -1 is the shader's 3000; no caster pass";
    queue->Release();

    DepthPass* list = CORVA_NEW(DepthPass, kMemTempJobAlloc)(*data);
    // Six nodes exist, so index 9 lies outside the queue. The list also names slots that fail the
    // same queue and caster checks as above.
    list->PrepareFromObjects(List({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {5, 1}, {9, 0}}),
                             ReplacementShader());
    EXPECT_EQ((std::vector<std::string>{"0.0 sub 0 Test/Lit", "1.0 sub 0 Test/Lit", "2.1 sub 0 Test/Lit"}),
              Describe(*list))
        << "the list form keeps a shadows-only node; a record past the nodes is left out";
    list->Release();
}

TEST_F(DepthPassTest, ReplacementSubshadersAreMatchedByTag)
{
    SharedMaterialData* opaque = Material(lit);
    SharedMaterialData* overridden = Material(lit);
    // The override on the material goes before the shader's own tag. The shader says Opaque, yet
    // this slot must pick subshader 0, the Transparent one, while the slot beside it with the same
    // shader picks subshader 1.
    overridden->SetTagOverride(shadertag::kRenderType, RegisterShaderTag("Transparent"));
    SharedMaterialData* noTag = Material(untagged);
    AddNode({{opaque, -1}, {overridden, -1}, {noTag, -1}});
    struct Case
    {
        const char* name;
        ShaderTagID tag;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {"by RenderType: the first of two equal subshaders, the override, no tag left out",
         shadertag::kRenderType,
         {"0.0 sub 1 Test/Replacement", "0.1 sub 0 Test/Replacement"}},
        {"an empty tag: subshader 0 for every object",
         0,
         {"0.0 sub 0 Test/Replacement", "0.1 sub 0 Test/Replacement", "0.2 sub 0 Test/Replacement"}},
    };
    for (const Case& c : cases)
    {
        ReplacementPass* pass = PrepareReplacement(ReplacementShader{replacement, c.tag});
        EXPECT_EQ(c.records, Describe(*pass)) << c.name;
        pass->Release();
    }

    // The depth pass: without a replacement each material's own active
    // subshader; with one, the replacement draws (subshader 0 casts with the
    // shader's first caster pass).
    DepthPass* own = PrepareDepth();
    EXPECT_EQ((std::vector<std::string>{"0.0 sub 0 Test/Lit", "0.1 sub 0 Test/Lit", "0.2 sub 0 Test/Untagged"}),
              Describe(*own));
    own->Release();
    DepthPass* replaced = PrepareDepth(ReplacementShader{replacement, shadertag::kRenderType});
    EXPECT_EQ((std::vector<std::string>{"0.0 sub 1 Test/Replacement", "0.1 sub 0 Test/Replacement"}),
              Describe(*replaced));
    replaced->Release();
}

TEST_F(DepthPassTest, TheDepthIsTheViewDepthOfTheBoundsCentreOrTheListsSortDistance)
{
    // The caller's view: a rotation about y by 90 degrees and a translation.
    Matrix4x4f view;
    view.SetIdentity();
    view.Get(0, 0) = 0.0f;
    view.Get(0, 2) = -1.0f;
    view.Get(2, 0) = 1.0f;
    view.Get(2, 2) = 0.0f;
    view.Get(2, 3) = -4.0f;
    device.SetViewMatrix(view);
    SharedMaterialData* opaque = Material(lit, 6);
    // Three different coordinates show which one is used. The view's third row is (1, 0, 0, -4),
    // so the depth is 3 - 4 = -1; without the view it would be 9.
    AddNode({{opaque, -1}}, Vector3f(3.0f, 2.0f, 9.0f));
    DepthPass* queue = PrepareDepth();
    ASSERT_EQ(1u, queue->records.size());
    EXPECT_EQ(PassSortKey(0, data->nodeQueue.GetNodes()[0], 3.0f - 4.0f, 6), queue->records[0].key)
        << "z = m[2] x + m[6] y + m[10] z + m[14]";
    queue->Release();

    DepthPass* list = CORVA_NEW(DepthPass, kMemTempJobAlloc)(*data);
    // The same node has a view depth of -1, so a key built from -37.5 shows that the list form
    // takes the record's distance and ignores the bounds.
    list->PrepareFromObjects(List({{0, 0}}, -37.5f), ReplacementShader());
    ASSERT_EQ(1u, list->records.size());
    EXPECT_EQ(PassSortKey(0, data->nodeQueue.GetNodes()[0], -37.5f, 6), list->records[0].key);
    list->Release();
}

// --- Keys and orders -------------------------------------------------------------------------------------------------

TEST(PassSortKeyTest, EachFieldSitsAtItsBits)
{
    struct Case
    {
        const char* name;
        int subShader;
        uint16_t firstSubMesh, subMeshCount;
        uint32_t batchKey;
        float depth;
        int32_t material;
        uint64_t key;
    };
    // The top ten bits of a float are its sign, its eight exponent bits and the first mantissa
    // bit. For -3.0, 0xC0400000, they are 0x301, and they land in key bits 32 to 41.
    const uint64_t depthBits = uint64_t(std::bit_cast<uint32_t>(-3.0f) >> 22) << 32;
    // Fourteen ones in bits 42 to 55 stand for a node without a static batch. Smaller batch values
    // there sort such batches first. Above them, bits 56 to 63 hold the subshader.
    const uint64_t unbatched = uint64_t(0x3FFF) << 42;
    const Case cases[] = {
        {"zero depth, unbatched", 0, 0, 0, 0, 0.0f, 0, unbatched},
        {"subshader low 8 bits", 0x1A5, 0, 0, 0, 0.0f, 0, uint64_t(0xA5) << 56 | unbatched},
        {"depth bits 22-31", 0, 0, 0, 0, -3.0f, 0, unbatched | depthBits},
        {"material ID >> 1, low 8 bits", 0, 0, 0, 0, 0.0f, 0x3FE, unbatched | uint64_t(0xFF) << 24},
        {"negative material ID", 0, 0, 0, 0, 0.0f, -2, unbatched | uint64_t(0xFF) << 24},
        {"batch key low 16 bits", 0, 0, 0, 0x12345, 0.0f, 0, unbatched | 0x2345},
        {"first sub-mesh low 8 bits, unbatched", 0, 0x1FF, 0, 0, 0.0f, 0, unbatched | uint64_t(0xFF) << 16},
        {"static batch: batch key low 14 bits", 0, 3, 2, 0x1C005, 0.0f, 0,
         uint64_t(0x0005) << 42 | uint64_t(3) << 16 | 0xC005},
    };
    for (const Case& c : cases)
    {
        RenderNode node;
        // Keys are compared exactly, so the node's other bytes must not hold leftovers from the
        // stack.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.staticBatchInfo = StaticBatchInfo{c.firstSubMesh, c.subMeshCount};
        node.batchingKey = c.batchKey;
        EXPECT_EQ(c.key, PassSortKey(c.subShader, node, c.depth, c.material)) << c.name;
    }
    // In front of the camera (negative z) the pattern grows with distance,
    // in halves of each power-of-two range.
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    EXPECT_LT(PassSortKey(0, node, -2.0f, 0), PassSortKey(0, node, -3.0f, 0));
    // Both depths have the top bits 0x301, while -2 has 0x300 and -4 has 0x302. Depths that share
    // the pattern are told apart by the lower fields of the key only.
    EXPECT_EQ(PassSortKey(0, node, -3.0f, 0), PassSortKey(0, node, -3.9f, 0));
    EXPECT_LT(PassSortKey(0, node, -3.9f, 0), PassSortKey(0, node, -4.0f, 0));
}

TEST(PassRecordOrderTest, DepthRecordsByKeyThenSlotReplacementRecordsBySortingKeyKeyThenPriority)
{
    // Nodes 0 and 2 share key 5, and their slots, 2 and 1, put node 2 first. Node 3 has the lowest
    // slot of all but stands second by its key 4, so the slot counts only between equal keys.
    std::vector<DepthPassRecord> depth = {
        {5, 0, 0, nullptr, 2, 0}, {3, 1, 0, nullptr, 9, 0}, {5, 2, 0, nullptr, 1, 0}, {4, 3, 0, nullptr, 0, 0}};
    DepthPassRecordLess depthLess;
    sortrecords::Sort(depth.data(), depth.data() + depth.size(), ptrdiff_t(depth.size()), depthLess);
    std::vector<uint32_t> order;
    for (const DepthPassRecord& r : depth)
        order.push_back(r.nodeIndex);
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 2, 0}), order);

    auto record = [](uint32_t node, uint64_t key, uint32_t sortingKey, int16_t priority)
    {
        ReplacementPassRecord r{};
        r.key = key;
        r.nodeIndex = node;
        // The group word above does not count.
        r.sortingWord = uint64_t(sortingKey) | uint64_t(0xFFFFFFFFu - node) << 32;
        r.sortPriority = priority;
        return r;
    };
    // Node 5 has the lowest key but follows nodes 1 to 4, whose sorting key is 1 against its 7.
    // Node 0 comes last because 0x80000000 is compared unsigned; as a signed number it would lead.
    // Nodes 3, 2 and 4 tie on key 2 and fall in order of priority 5, 1, -1.
    std::vector<ReplacementPassRecord> replaced = {record(0, 1, 0x80000000u, 0), record(1, 9, 1, 0),
                                                   record(2, 2, 1, 1),           record(3, 2, 1, 5),
                                                   record(4, 2, 1, -1),          record(5, 0, 7, 0)};
    ReplacementPassRecordLess replacementLess;
    sortrecords::Sort(replaced.data(), replaced.data() + replaced.size(), ptrdiff_t(replaced.size()), replacementLess);
    order.clear();
    for (const ReplacementPassRecord& r : replaced)
        order.push_back(r.nodeIndex);
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 4, 1, 5, 0}), order)
        << "sorting key unsigned, then key, then the larger priority first";
}

TEST_F(DepthPassTest, AStaticBatchSortsAheadOfUnbatchedGeometryUnlessItsKeyIsAllOnes)
{
    SharedMaterialData* opaque = Material(lit);
    AddNode({{opaque, -1}}, Vector3f(0, 0, -1)).batchingKey = 7;
    RenderNode& batched = AddNode({{opaque, -1}}, Vector3f(0, 0, -50));
    batched.batchingKey = 9;
    // A sub-mesh count of one is enough to make the node batched, so its batch key 9 replaces the
    // fourteen ones in the upper key bits.
    batched.rendererData.staticBatchInfo = StaticBatchInfo{0, 1};
    RenderNode& allOnes = AddNode({{opaque, -1}}, Vector3f(0, 0, -50));
    // The low fourteen bits of 0x7FFF are 0x3FFF, the same pattern an unbatched node gets. The
    // comparison then moves on to depth, where -1 comes before -50.
    allOnes.batchingKey = 0x7FFF;
    allOnes.rendererData.staticBatchInfo = StaticBatchInfo{0, 1};
    DepthPass* pass = PrepareDepth();
    // The checks below index records by node number, so they rely on preparation leaving the
    // records in node order, before any sort.
    ASSERT_EQ(3u, pass->records.size());
    DepthPassRecordLess less;
    EXPECT_TRUE(less(pass->records[1], pass->records[0])) << "batched and far ahead of unbatched and near";
    EXPECT_TRUE(less(pass->records[0], pass->records[2])) << "low 14 bits all ones: like unbatched, by depth";
    pass->Release();
}

// --- Jobs ------------------------------------------------------------------------------------------------------------

TEST(DepthPassJobCountTest, AtMostOneJobPer256RecordsAndOneForNone)
{
    struct Case
    {
        size_t records;
        int renderJobs;
        int jobs;
    };
    // The counts fit records / 256 + 1, capped by the render job count: 600 gives 2 + 1 = 3, 256
    // gives 2, and 5000 would give 20 but stops at 8. No records still give one job.
    const Case cases[] = {{600, 4, 3}, {1000, 4, 4}, {0, 4, 1}, {255, 8, 1}, {256, 8, 2}, {5000, 8, 8}, {5000, 1, 1}};
    RecordingGfxDevice device;
    for (const Case& c : cases)
    {
        device.renderJobCount = c.renderJobs;
        EXPECT_EQ(c.jobs, GetDepthPassJobCount(device, c.records)) << c.records << " records, " << c.renderJobs;
    }
}

TEST_F(DepthPassTest, JobsSplitTheRecordsEachWithItsOwnContextCopy)
{
    SharedMaterialData* opaque = Material(lit);
    for (int i = 0; i < 1000; ++i)
        AddNode({{opaque, -1}});
    Build();
    struct Case
    {
        uint32_t records;
        int renderJobs;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    };
    // Each job takes the whole quotient and the last one takes the remainder as well: 700 records
    // over three jobs give 233, 233 and 234. Zero records still make one job, with an empty range.
    const Case cases[] = {
        {600, 4, {{0, 200}, {200, 200}, {400, 200}}},
        {1000, 4, {{0, 250}, {250, 250}, {500, 250}, {750, 250}}},
        {700, 3, {{0, 233}, {233, 233}, {466, 234}}},
        {0, 4, {{0, 0}}},
    };
    ShaderPassContext caller;
    // Switched on for the caller so that two things can be seen: the job copies lose it, and the
    // caller's own set keeps it.
    caller.keywords.Enable(kw::kInstancingOn);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.records);
        device.renderJobCount = c.renderJobs;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
        std::vector<const ShaderPassContext*> contexts;
        bool keywordsRight = true;
        device.asyncJobFinished = [&](GfxDeviceAsyncCommand::ArgScratch& base)
        {
            auto& scratch = static_cast<DepthOrReplacementPassScratch&>(base);
            ranges.emplace_back(scratch.first, scratch.count);
            // Kept for comparing addresses only. The scratch belongs to the job, so the pointer
            // must not be read through once the job is over.
            contexts.push_back(&scratch.passContext);
            keywordsRight = keywordsRight && scratch.passContext.keywords.IsEnabled(kw::kShadowsDepth) &&
                            !scratch.passContext.keywords.IsEnabled(kw::kInstancingOn);
        };
        RenderObjectRecordList list(kMemTempJobAlloc);
        for (uint32_t i = 0; i < c.records; ++i)
            list.push_back(List({{i, 0}})[0]);
        DepthPass* pass = CORVA_NEW(DepthPass, kMemTempJobAlloc)(*data);
        pass->PrepareFromObjects(list, ReplacementShader());
        // Submit ends the caller's hold on the pass. Unlike the tests that only prepare, nothing
        // here releases it, and the reference count checked after the loop shows that the cull
        // data was given back.
        pass->Submit(caller);
        EXPECT_EQ(c.ranges, ranges);
        for (size_t i = 0; i < contexts.size(); ++i)
            EXPECT_NE(&caller, contexts[i]);
        EXPECT_TRUE(keywordsRight) << "each copy got the depth keywords and lost INSTANCING_ON";
        EXPECT_TRUE(caller.keywords.IsEnabled(kw::kInstancingOn));
        EXPECT_FALSE(caller.keywords.IsEnabled(kw::kShadowsDepth)) << "the caller's context is unchanged";
    }
    // The hook captures locals of the loop by reference, so it must be gone before anything else
    // can run a job.
    device.asyncJobFinished = nullptr;
    EXPECT_EQ(1, data->GetRefCount()) << "the passes gave their references on the cull data back";
}

// The sort runs on a worker; the device starts the jobs only after its fence.
TEST_F(DepthPassTest, WithWorkersTheSortedRecordsAreDrawnByEveryJobInTurn)
{
    HangGuard guard;
    SharedMaterialData* opaque = Material(lit);
    // Depths repeat every 37 nodes, from -1 to -37, and batch keys fall as node indices rise.
    // Drawing in node order would therefore fail the check, both across depths and between nodes
    // of equal depth.
    for (int i = 0; i < 900; ++i)
        AddNode({{opaque, -1}}, Vector3f(0.0f, 0.0f, -1.0f - float(i % 37))).batchingKey = uint32_t(899 - i);
    Build();
    CreateJobQueue("DepthJobs", "DepthWorker", 3);
    SetParallelRenderJobsEnabled(true);
    std::vector<uint32_t> jobFirsts;
    device.asyncJobFinished = [&](GfxDeviceAsyncCommand::ArgScratch& base)
    { jobFirsts.push_back(static_cast<DepthOrReplacementPassScratch&>(base).first); };
    RenderDepthPass(*data, ReplacementShader(), ShaderPassContext());
    SetParallelRenderJobsEnabled(false);
    DestroyJobQueue();
    device.asyncJobFinished = nullptr;
    // 900 records would allow 900 / 256 + 1 = 4 jobs; the workers bring that down to three ranges
    // of 300.
    EXPECT_EQ((std::vector<uint32_t>{0, 300, 600}), jobFirsts) << "three workers, 900 records";
    // Unbatched, equal materials: near to far by the depth bits, then by batch key.
    std::vector<std::pair<uint64_t, uint32_t>> drawn;
    const RenderNode* nodes = data->nodeQueue.GetNodes();
    // Every space starts a "node.subMesh" pair, in single draws and in runs alike, and std::stoul
    // stops at the dot, which leaves the node index.
    for (const std::string& draw : s_Draws)
        for (size_t at = draw.find(' '); at != std::string::npos; at = draw.find(' ', at + 1))
        {
            const uint32_t node = uint32_t(std::stoul(draw.substr(at + 1)));
            // Rebuilds the key from what the node was given: the z of its centre and 2, the
            // default instance ID of Material.
            drawn.emplace_back(PassSortKey(0, nodes[node], -1.0f - float(node % 37), 2), node);
        }
    ASSERT_EQ(900u, drawn.size());
    // The strings come from all three jobs in the order they were drawn, so this also fails if the
    // jobs ran out of turn.
    EXPECT_TRUE(
        std::is_sorted(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));
    EXPECT_EQ(1, data->GetRefCount());
}

TEST_F(DepthPassTest, TheDepthJobDrawsFromTheViewWithoutBiasAndWithTheDepthShadowKeywords)
{
    QualitySettings& quality = Make<QualitySettings>();
    quality.Reset();
    SetGameManager(kManagerQualitySettings, &quality);
    SharedMaterialData* opaque = Material(lit);
    AddNode({{opaque, -1}});
    Build();
    const int bias = Vector("corva_LightShadowBias");
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    device.SetViewMatrix(view);
    for (int32_t projection : {0, 1})
    {
        SCOPED_TRACE(projection);
        // Every level gets the same value, so the result does not depend on which level is
        // current.
        for (QualitySetting& level : quality.GetLevels())
            level.shadowProjection = projection;
        // Starts from values other than zero, so that zeros afterwards prove the job wrote the
        // bias.
        device.SetBuiltinVector(bias, Vector4f(4, 4, 4, 4));
        // The keyword expectations sit inside the hook and would be skipped without notice if no
        // job finished; this flag catches that.
        bool checked = false;
        device.asyncJobFinished = [&](GfxDeviceAsyncCommand::ArgScratch& base)
        {
            const ShaderKeywordSet& k = static_cast<DepthOrReplacementPassScratch&>(base).passContext.keywords;
            EXPECT_TRUE(k.IsEnabled(kw::kShadowsDepth));
            EXPECT_FALSE(k.IsEnabled(kw::kShadowsScreen) || k.IsEnabled(kw::kShadowsCube) ||
                         k.IsEnabled(kw::kShadowsSoft));
            EXPECT_EQ(projection == 1, k.IsEnabled(kw::kShadowsSplitSpheres));
            checked = true;
        };
        ShaderPassContext caller;
        // The caller arrives with the soft and screen keywords on, so the job's copy has to switch
        // them off and not merely leave them unset.
        caller.keywords.Enable(kw::kShadowsSoft);
        caller.keywords.Enable(kw::kShadowsScreen);
        RenderDepthPass(*data, ReplacementShader(), caller);
        EXPECT_TRUE(checked);
        EXPECT_EQ(0, std::memcmp(view.GetPtr(), device.GetViewMatrix().GetPtr(), sizeof(float) * 16));
        const Vector4f value = device.GetBuiltinVector(bias);
        EXPECT_EQ(0.0f, value.x + value.y + value.z + value.w) << "zero shadow bias";
    }
    device.asyncJobFinished = nullptr;
}

TEST_F(DepthPassTest, RecordsOfOneMaterialPassAndFlagsShareARunAndLODBitsBreakIt)
{
    s_DescribeState = true;
    // The IDs 2 and 4 become 1 and 2 in the key, which puts the only node of the second material
    // last. The other nodes share their bounds, so their rising batch keys make the draw order
    // equal the node order.
    SharedMaterialData* a = Material(lit, 2);
    SharedMaterialData* b = Material(lit, 4);
    AddNode({{a, -1}});
    AddNode({{a, -1}});
    AddNode({{a, -1}}).lodFade = 0.5f;
    AddNode({{a, -1}}).lodFade = 0.75f;
    // The sign chooses the keyword and the magnitude is what the shader gets: -0.25 shows as 0.250
    // with percentage, where 0.25 would show crossfade.
    AddNode({{a, -1}}).lodFade = -0.25f;
    AddNode({{a, -1}}).transformType = kTransformOddNegativeScale;
    AddNode({{b, -1}});
    Build();
    RenderDepthPass(*data, ReplacementShader(), ShaderPassContext());
    // Only nodes 0 and 1 agree on material, fade and winding. A record left alone in its run goes
    // through render, not renderList, hence "draw" in place of "run".
    EXPECT_EQ((std::vector<std::string>{
                  "run 0.0 1.0 lod 0.000 0.0000 w 1",
                  // The fade changes: the cache draws the run, the key breaks again.
                  "draw 2.0 lod 0.500 0.5000 crossfade w 1",
                  "draw 3.0 lod 0.750 0.7500 crossfade w 1",
                  "draw 4.0 lod 0.250 0.2500 percentage w 1",
                  "draw 5.0 lod 0.000 0.0000 w -1",
                  "draw 6.0 lod 0.000 0.0000 w 1",
              }),
              s_Draws);
}

TEST_F(DepthPassTest, SlotsOfAStaticBatchPastItsCountDrawItsLastSubMesh)
{
    SharedMaterialData* opaque = Material(lit);
    RenderNode& batched = AddNode({{opaque, -1}, {opaque, -1}, {opaque, -1}});
    // The batch covers sub-meshes 4 and 5. Slots 0, 1 and 2 ask for 4, 5 and 6, and the last is
    // held at 5.
    batched.rendererData.staticBatchInfo = StaticBatchInfo{4, 2};
    batched.batchingKey = 1;
    RenderNode& loose = AddNode({{opaque, -1}, {opaque, -1}, {opaque, -1}});
    loose.batchingKey = 2;
    loose.batchingFlags = 0;
    Build();
    RenderDepthPass(*data, ReplacementShader(), ShaderPassContext());
    // Sorting the strings leaves the order between the two nodes out of this check.
    std::sort(s_Draws.begin(), s_Draws.end());
    EXPECT_EQ((std::vector<std::string>{"draw 1.0", "draw 1.1", "draw 1.2", "run 0.4 0.5 0.5"}), s_Draws)
        << "slot 2 of a batch of two draws first sub-mesh + 1; a node without a batch draws its slots' sub-meshes";
}

TEST_F(DepthPassTest, TheReplacementJobDrawsEveryPassOfTheSubshaderRecordByRecord)
{
    s_DescribeState = true;
    SharedMaterialData* opaque = Material(lit);
    // Nothing is merged here, even though all the nodes share one material: each record goes
    // through all of its passes before the next record begins.
    AddNode({{opaque, -1}});
    AddNode({{opaque, -1}}).lodFade = -0.5f;
    AddNode({{opaque, -1}}).transformType = kTransformOddNegativeScale;
    Build();
    ShaderPassContext caller;
    caller.keywords.Enable(kw::kInstancingOn);
    bool cleared = true;
    device.asyncJobFinished = [&](GfxDeviceAsyncCommand::ArgScratch& base)
    { cleared = !static_cast<DepthOrReplacementPassScratch&>(base).passContext.keywords.IsEnabled(kw::kInstancingOn); };
    RenderReplacementPass(*data, replacement, "RenderType", caller);
    device.asyncJobFinished = nullptr;
    EXPECT_TRUE(cleared);
    // Subshader 1: passes o1, o2 and the caster, each drawn alone.
    EXPECT_EQ((std::vector<std::string>{
                  "draw 0.0 lod 0.000 0.0000 w 1",
                  "draw 0.0 lod 0.000 0.0000 w 1",
                  "draw 0.0 lod 0.000 0.0000 w 1",
                  "draw 1.0 lod 0.500 0.5000 percentage w 1",
                  "draw 1.0 lod 0.500 0.5000 percentage w 1",
                  "draw 1.0 lod 0.500 0.5000 percentage w 1",
                  "draw 2.0 lod 0.000 0.0000 w -1",
                  "draw 2.0 lod 0.000 0.0000 w -1",
                  "draw 2.0 lod 0.000 0.0000 w -1",
              }),
              s_Draws);

    s_Draws.clear();
    CullRenderData* empty = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
    // Forgets the calls recorded so far, so the count below covers just the two passes over the
    // empty cull data.
    device.calls.clear();
    RenderReplacementPass(*empty, replacement, "RenderType", caller);
    RenderDepthPass(*empty, ReplacementShader(), caller);
    EXPECT_EQ(1u, device.CountOf("ExecuteAsyncCommands")) << "the replacement pass runs one empty job, the depth "
                                                             "pass returns at once";
    EXPECT_TRUE(s_Draws.empty());
    empty->Release();
}

// --- Per-object built-ins --------------------------------------------------------------------------------------------

TEST_F(DepthPassTest, TheLODFadeAndWindingBuiltinsAndKeywords)
{
    const int lodFade = Vector("corva_LODFade");
    const int world = Vector("corva_WorldTransformParams");
    struct Case
    {
        float fade;
        Vector4f value;
        bool percentage, crossfade;
    };
    // The second component is the magnitude in sixteenths: 0.25 gives 4 / 16, and 1.0 stops at 15
    // / 16 instead of reaching 16. Negative zero counts as no fade, so the choice of keyword goes
    // by value and not by the sign bit.
    const Case cases[] = {
        {-0.25f, Vector4f(0.25f, 4.0f / 16.0f, 0, 0), true, false},
        {0.5f, Vector4f(0.5f, 8.0f / 16.0f, 0, 0), false, true},
        {1.0f, Vector4f(1.0f, 15.0f / 16.0f, 0, 0), false, true},
        {0.0f, Vector4f(0, 0, 0, 0), false, false},
        {-0.0f, Vector4f(0, 0, 0, 0), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fade);
        ShaderPassContext context;
        // Both keywords start enabled, so each case also shows that the one not wanted is switched
        // off.
        context.keywords.Enable(kw::kLODFadeCrossfade);
        context.keywords.Enable(kw::kLODFadePercentage);
        // Cleared before the call so that a value other than zero afterwards shows the call marked
        // the built-ins as changed. This is expected for a fade of zero too.
        device.MutableCachedState().builtinParamsChanged = 0;
        SetLODFadeImmediate(device, context, c.fade);
        const Vector4f v = device.GetBuiltinVector(lodFade);
        EXPECT_EQ(c.value.x, v.x);
        EXPECT_EQ(c.value.y, v.y);
        EXPECT_EQ(0.0f, v.z + v.w);
        EXPECT_NE(0, device.GetCachedState().builtinParamsChanged);
        EXPECT_EQ(c.percentage, context.keywords.IsEnabled(kw::kLODFadePercentage));
        EXPECT_EQ(c.crossfade, context.keywords.IsEnabled(kw::kLODFadeCrossfade));
    }
    // Exactly -1 selects percentage and exactly 1 selects crossfade. Other modes, such as 2 and
    // -2, leave both off, so the mode is not read as a sign.
    for (int mode : {-1, 0, 1, 2, -2})
    {
        ShaderKeywordSet keywords;
        keywords.Enable(kw::kLODFadeCrossfade);
        keywords.Enable(kw::kLODFadePercentage);
        SetLODFadeKeyword(keywords, mode);
        EXPECT_EQ(mode == -1, keywords.IsEnabled(kw::kLODFadePercentage)) << mode;
        EXPECT_EQ(mode == 1, keywords.IsEnabled(kw::kLODFadeCrossfade)) << mode;
    }

    // The first three components add up to 24, which must still hold after w has been set to -1
    // and then to 1.
    device.SetBuiltinVector(world, Vector4f(7, 8, 9, 0));
    for (bool odd : {true, false})
    {
        device.MutableCachedState().builtinParamsChanged = 0;
        SetWorldTransformSign(device, odd);
        const Vector4f v = device.GetBuiltinVector(world);
        EXPECT_EQ(odd ? -1.0f : 1.0f, v.w);
        EXPECT_EQ(24.0f, v.x + v.y + v.z) << "only w changes";
        EXPECT_NE(0, device.GetCachedState().builtinParamsChanged);
    }

    CullRenderData* empty = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
    DrawBatcher batcher(device, nullptr, *empty, false, false, false);
    // Filled with fives so that the zeros read below can only come from constructing the cache; no
    // record is drawn in between.
    device.SetBuiltinVector(lodFade, Vector4f(5, 5, 5, 5));
    device.MutableCachedState().builtinParamsChanged = 0;
    LODFadeCache cache(batcher);
    const Vector4f reset = device.GetBuiltinVector(lodFade);
    // Absolute values keep components of opposite sign from cancelling out in the sum.
    EXPECT_EQ(0.0f, std::fabs(reset.x) + std::fabs(reset.y) + std::fabs(reset.z) + std::fabs(reset.w));
    EXPECT_NE(0, device.GetCachedState().builtinParamsChanged);
    empty->Release();
}
} // namespace depthpasstest
