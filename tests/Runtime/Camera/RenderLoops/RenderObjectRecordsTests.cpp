/*
 * Checks how a cull's nodes become render object records, one for each material slot that can be
 * drawn, and how those records are split into opaque and transparent lists and given their sort
 * values. The fixture's tests make materials, add nodes as templates and then call Build, which
 * copies the templates into the cull's queue and fills both lists; Describe turns records into
 * text, so a failed comparison shows what was built. Nodes and lists stay until the test ends, so
 * a test that builds twice clears the lists in between. The tests after the fixture call the
 * sort-distance functions directly, without a cull.
 */
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/ReplacementSubShader.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace shaderobjecttest;

namespace
{
// Materials over shaders built from parsed forms, and a cull's nodes made of
// them, one material list per node.
class RenderObjectRecordsTest : public ShaderObjectTest
{
protected:
    void SetUp() override
    {
        ShaderObjectTest::SetUp();
        // This shader names no queue and so gets 2000, the Geometry default. The transparent one
        // gets 3000 from its Queue tag but has no RenderType, which the replacement test relies
        // on.
        geometry = &Load(ShaderOf("Test/Geometry", {SubShaderOf({NormalPass("p")}, {{"RenderType", "Opaque"}})}));
        transparent = &Load(ShaderOf("Test/Transparent", {SubShaderOf({NormalPass("p")}, {{"Queue", "Transparent"}})}));
        // Subshader 0 matches "Transparent" and has the default queue 2000, subshader 1 matches
        // "Opaque" and has 2100. The differing queues show in the records which one was chosen.
        replacement =
            &Load(ShaderOf("Test/Replacement",
                           {SubShaderOf({NormalPass("t")}, {{"RenderType", "Transparent"}}),
                            SubShaderOf({NormalPass("o")}, {{"RenderType", "Opaque"}, {"Queue", "Geometry+100"}})}));
        data = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        // With an identity view and perspective sorting, a node at depth z gets the distance -(z *
        // z): -1 for the default depth of 1.
        sort.worldToCamera.SetIdentity();
        sort.mode = kTransparencySortPerspective;
    }
    void TearDown() override
    {
        // The cull goes before the materials its nodes point at, and the base fixture, which
        // loaded the shaders, is torn down last.
        data->Release();
        for (SharedMaterialData* material : materials)
            material->Release();
        ShaderObjectTest::TearDown();
    }

    // The fixture keeps the reference and releases it in TearDown, so tests must not release the
    // result. The instance ID ends up in the upper bits of the record's sort word.
    SharedMaterialData* Material(Shader* shader, int32_t instanceID, bool instancing = false)
    {
        SharedMaterialData* material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
        material->shader = shader;
        material->owner = instanceID;
        material->SetFlag(SharedMaterialData::kInstancing, instancing);
        materials.push_back(material);
        return material;
    }

    // Appends a node at z = depth with the slots; returns its renderer data.
    RenderNode& AddNode(std::vector<RenderNodeMaterial> slots, float depth = 1.0f)
    {
        // Each slot list has heap storage of its own, so the pointer stored in the node stays
        // valid as further lists are added.
        slotLists.push_back(std::make_unique<std::vector<RenderNodeMaterial>>(std::move(slots)));
        // A deque keeps references to its elements valid when it grows at the end, so the returned
        // node can still be edited after more have been added.
        RenderNode& node = templates.emplace_back();
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        // The group is kept from bit 12 upwards. Zero is a real group, so the cleared node has to
        // be marked as having none.
        node.rendererData.sortingGroup = kNoSortingGroup << 12;
        node.materials = slotLists.back()->data();
        node.materialCount = int32_t(slotLists.back()->size());
        node.worldAABB = AABB(Vector3f(0.0f, 0.0f, depth), Vector3f(1.0f, 1.0f, 1.0f));
        return node;
    }

    // Copies the templates, so changes made to a node after this call don't reach the cull. The
    // two output lists are not cleared here.
    void Build(const ReplacementShader& with = ReplacementShader())
    {
        data->nodeQueue.Reset(templates.size());
        for (size_t i = 0; i < templates.size(); ++i)
            data->nodeQueue.GetNodes()[i] = templates[i];
        BuildRenderObjectRecords(sort, *data, with, opaque, transparentList);
    }

    static std::string Describe(const RenderObjectRecord& r)
    {
        return "node " + std::to_string(r.nodeIndex) + " slot " + std::to_string(r.materialIndex) + " queue " +
               std::to_string(r.renderQueue) + " sub-mesh " + std::to_string(r.subMeshIndex);
    }
    static std::vector<std::string> Describe(const RenderObjectRecordList& list)
    {
        std::vector<std::string> out;
        for (const RenderObjectRecord& r : list)
            out.push_back(Describe(r));
        return out;
    }

    Shader* geometry = nullptr;
    Shader* transparent = nullptr;
    Shader* replacement = nullptr;
    CullRenderData* data = nullptr;
    CameraSortSettings sort;
    std::vector<SharedMaterialData*> materials;
    std::vector<std::unique_ptr<std::vector<RenderNodeMaterial>>> slotLists;
    std::deque<RenderNode> templates;
    RenderObjectRecordList opaque{kMemTempJobAlloc};
    RenderObjectRecordList transparentList{kMemTempJobAlloc};
};
} // namespace

TEST_F(RenderObjectRecordsTest, QueuesSplitTheListsAtTwentyFiveHundredAndOverridesWin)
{
    SharedMaterialData* lit = Material(geometry, 1);
    SharedMaterialData* glass = Material(transparent, 2);
    AddNode({{lit, -1}});
    AddNode({{glass, -1}});
    // A slot's queue override replaces the shader's queue when it is 0 or more; -1 means no
    // override. 2500 is the last opaque queue and 2501 the first transparent one, and an override
    // of 0 moves even the glass material to the opaque list.
    AddNode({{lit, 2500}, {lit, 2501}, {glass, 0}});
    AddNode({{lit, -1}}).rendererData.settings = kRenderNodeShadowsOnly << kRenderNodeCastShadowsShift;
    AddNode({{lit, -1}}).rendererData.settings = 1u << kRenderNodeCastShadowsShift;
    // Skipped slots don't renumber the rest: the one usable slot keeps index 2 and, outside a
    // static batch, draws sub-mesh 2.
    AddNode({{nullptr, -1}, {Material(nullptr, 3), -1}, {lit, -1}});
    Build();
    EXPECT_EQ((std::vector<std::string>{"node 0 slot 0 queue 2000 sub-mesh 0", "node 2 slot 0 queue 2500 sub-mesh 0",
                                        "node 2 slot 2 queue 0 sub-mesh 2", "node 4 slot 0 queue 2000 sub-mesh 0",
                                        "node 5 slot 2 queue 2000 sub-mesh 2"}),
              Describe(opaque))
        << "a shadows-only node makes no record; slots without material or shader are skipped";
    EXPECT_EQ((std::vector<std::string>{"node 1 slot 0 queue 3000 sub-mesh 0", "node 2 slot 1 queue 2501 sub-mesh 1"}),
              Describe(transparentList));
    for (const RenderObjectRecord& r : opaque)
        EXPECT_EQ(kNoReplacementSubShader, r.subShaderIndex);
}

TEST_F(RenderObjectRecordsTest, StaticBatchesClampExtraMaterialsToTheirLastSubMesh)
{
    SharedMaterialData* lit = Material(geometry, 1);
    struct Case
    {
        uint16_t first;
        uint16_t count;
        std::vector<uint16_t> subMeshes;
    };
    // The sub-mesh is first + min(slot, count - 1). For first 4 and count 2 the three slots give
    // 4, 5 and 5. A count of 0 means no static batch, and the slot index is used as it is.
    const Case cases[] = {
        {0, 0, {0, 1, 2}},
        {4, 2, {4, 5, 5}},
        {7, 1, {7, 7, 7}},
        {3, 5, {3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        RenderNode& node = AddNode({{lit, -1}, {lit, -1}, {lit, -1}});
        node.rendererData.staticBatchInfo = StaticBatchInfo{c.first, c.count};
    }
    Build();
    ASSERT_EQ(12u, opaque.size());
    // Three slots per node in node order, so i / 3 is the case and i % 3 the slot. The size is
    // asserted above because the loop indexes the list.
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(cases[i / 3].subMeshes[i % 3], opaque[i].subMeshIndex) << "node " << i / 3 << " slot " << i % 3;
}

TEST_F(RenderObjectRecordsTest, SortWordsBatchWordsAndSortingGroups)
{
    // Two groups, so 0 and 1 are valid and 2 is the first index past the end. Their keys and
    // depths differ from the nodes' own, which shows where a record's values came from.
    data->sortingGroups.push_back(SortingGroupEntry{AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)), 77});
    data->sortingGroups.push_back(SortingGroupEntry{AABB(Vector3f(0, 0, 20), Vector3f(1, 1, 1)), 88});
    struct Case
    {
        const char* name;
        bool instancing;
        uint32_t propertyKey;
        uint32_t group;
        uint32_t sortWord;
        int32_t sortingKey;
        float sortDistance;
    };
    // The sort word holds the material's instance ID from bit 20 up and the low 20 bits of the
    // property key below: 0x00ABCDEF leaves 0xBCDEF. With a group, the distance is taken from the
    // group's bounds, so the one at z = 20 gives -(20 * 20) = -400.
    const Case cases[] = {
        {"own key and bounds", false, 0x00ABCDEF, kNoSortingGroup, 5u << 20 | 0xBCDEF, 3, -1.0f},
        {"instancing variants drop the property key", true, 0x00ABCDEF, kNoSortingGroup, 5u << 20, 3, -1.0f},
        {"group below the count replaces key and bounds", false, 0, 1, 5u << 20, 88, -400.0f},
        {"group past the count is ignored", false, 0, 2, 5u << 20, 3, -1.0f},
        {"group 0", false, 0, 0, 5u << 20, 77, -100.0f},
    };
    for (const Case& c : cases)
    {
        RenderNode& node = AddNode({{Material(geometry, 5, c.instancing), -1}});
        node.propertySheetHashes[0] = c.propertyKey;
        // The low 12 bits carry 0x123 so that the test notices if they leak into the group index
        // or get lost from the copied word.
        node.rendererData.sortingGroup = c.group << 12 | 0x123;
        node.rendererData.sortingKey = 3;
        // The batch word takes the low 16 bits of the batching key, 0x4321, as its upper half and
        // the static batch's first sub-mesh, 9, as its lower half.
        node.batchingKey = 0x7654321;
        node.rendererData.staticBatchInfo = StaticBatchInfo{9, 1};
    }
    Build();
    ASSERT_EQ(std::size(cases), opaque.size());
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        EXPECT_EQ(c.sortWord, opaque[i].sortWord) << c.name;
        EXPECT_EQ(c.sortingKey, opaque[i].sortingKey) << c.name;
        EXPECT_FLOAT_EQ(c.sortDistance, opaque[i].sortDistance) << c.name;
        EXPECT_EQ(c.group << 12 | 0x123, opaque[i].sortingGroupWord) << c.name;
        EXPECT_EQ(0x4321u << 16 | 9u, opaque[i].batchWord) << c.name;
    }
}

TEST_F(RenderObjectRecordsTest, AReplacementShaderChoosesItsSubShaderByTheMaterialsTag)
{
    const ShaderTagID renderType = RegisterShaderTag("RenderType");
    SharedMaterialData* lit = Material(geometry, 1);
    SharedMaterialData* overridden = Material(geometry, 2);
    overridden->SetTagOverride(renderType, RegisterShaderTag("Transparent"));
    SharedMaterialData* untagged = Material(transparent, 3);
    SharedMaterialData* cutout = Material(geometry, 4);
    cutout->SetTagOverride(renderType, RegisterShaderTag("Cutout"));
    // The slots cover a tag from the shader, a tag overridden by the material, no tag, a tag no
    // subshader has, and a queue override that lands in the transparent list.
    AddNode({{lit, -1}, {overridden, -1}, {untagged, -1}, {cutout, -1}, {lit, 2600}});

    struct Case
    {
        const char* name;
        ReplacementShader with;
        std::vector<std::string> opaque;
        std::vector<int> subShaders;
    };
    // By tag, slots 2 and 3 find no subshader and make no record. With tag 0 nothing is looked up:
    // every slot uses subshader 0 and its queue 2000, even the material whose own shader says
    // 3000.
    const std::vector<Case> cases = {
        {"by tag",
         {replacement, renderType},
         {"node 0 slot 0 queue 2100 sub-mesh 0", "node 0 slot 1 queue 2000 sub-mesh 1"},
         {1, 0}},
        {"tag 0: subshader 0",
         {replacement, 0},
         {"node 0 slot 0 queue 2000 sub-mesh 0", "node 0 slot 1 queue 2000 sub-mesh 1",
          "node 0 slot 2 queue 2000 sub-mesh 2", "node 0 slot 3 queue 2000 sub-mesh 3"},
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // Build leaves earlier records in place, so both lists are emptied before each case.
        opaque.clear();
        transparentList.clear();
        Build(c.with);
        EXPECT_EQ(c.opaque, Describe(opaque)) << c.name;
        // Bounded by both sizes, so a list of the wrong length is reported by the comparison above
        // and not read past its end.
        for (size_t i = 0; i < opaque.size() && i < c.subShaders.size(); ++i)
        {
            EXPECT_EQ(c.subShaders[i], opaque[i].subShaderIndex) << c.name;
            EXPECT_EQ(replacement, opaque[i].shader) << c.name;
        }
        ASSERT_EQ(1u, transparentList.size()) << "the override still wins: " << c.name;
        EXPECT_EQ(2600, transparentList[0].renderQueue);
    }
    // With no replacement shader given, the choice falls back to the material's own shader and its
    // active subshader.
    EXPECT_EQ(geometry->GetActiveSubShaderIndex(), ChooseReplacementSubShader(*geometry, {}, *lit));
    EXPECT_EQ(-1, ChooseReplacementSubShader(*transparent, {replacement, renderType}, *untagged)) << "no value";
    EXPECT_EQ(-1, ChooseReplacementSubShader(*geometry, {replacement, renderType}, *cutout)) << "no match";
}

// --- Sort distances ------------------------------------------------------------------------------

TEST(SortDistance, ModesWithAndWithoutFudge)
{
    Matrix4x4f worldToCamera;
    worldToCamera.SetIdentity();
    // Looking down -z: a point at z = -3 world is 3 in front.
    worldToCamera.Get(2, 2) = -1.0f;
    struct Case
    {
        const char* name;
        int32_t mode;
        Vector3f centre;
        float fudge;
        float sortDistance;
    };
    // Perspective squares distance plus fudge and negates it, keeping the sign of the sum: 3 + 1
    // gives -16 and 3 - 5 = -2 gives +4. Orthographic just adds: -(3 + 2) = -5. Axis mode adds the
    // fudge to the root of the distance along the axis: for 4 the root is 2, so 2 + 1 gives -9 and
    // 2 - 5 gives +9.
    const Case cases[] = {
        {"perspective", 1, Vector3f(0, 0, 3), 0.0f, -9.0f},
        {"perspective, fudge", 1, Vector3f(0, 0, 3), 1.0f, -16.0f},
        {"perspective, fudge past the distance turns the sign", 1, Vector3f(0, 0, 3), -5.0f, 4.0f},
        {"orthographic", 2, Vector3f(0, 0, 3), 0.0f, -3.0f},
        {"orthographic, fudge", 2, Vector3f(0, 0, 3), 2.0f, -5.0f},
        {"axis", 3, Vector3f(0, 0, 4), 0.0f, -4.0f},
        {"axis, fudge", 3, Vector3f(0, 0, 4), 1.0f, -9.0f},
        {"axis, fudge past the distance turns the sign", 3, Vector3f(0, 0, 4), -5.0f, 9.0f},
        {"axis behind", 3, Vector3f(0, 0, -4), 1.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        CameraSortSettings settings;
        settings.worldToCamera = worldToCamera;
        settings.position = Vector3f(0, 0, 0);
        settings.axis = Vector3f(0, 0, 1);
        settings.mode = c.mode;
        const SortDistance result = ComputeSortDistance(settings, c.centre, c.fudge);
        EXPECT_FLOAT_EQ(c.sortDistance, result.sortDistance) << c.name;
        // The raw view depth is the transformed z alone, so neither the mode nor the fudge may
        // change it.
        EXPECT_FLOAT_EQ(-c.centre.z, result.viewDepthRaw) << c.name;
    }
}

TEST(SortDistance, ModeZeroAndUnknownModesFollowTheProjectionAndUnknownOnesAreSaidOnce)
{
    LogCapture log;
    struct Case
    {
        int32_t mode;
        bool orthographic;
        int32_t resolved;
    };
    // Modes 1 to 3 are kept whatever the projection. 0 and unknown values become 2 for an
    // orthographic camera and 1 for a perspective one.
    const Case cases[] = {{0, true, 2}, {0, false, 1}, {1, true, 1},  {2, false, 2},
                          {3, true, 3}, {7, true, 2},  {7, false, 1}, {-2, false, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.resolved, ResolveTransparencySortMode(c.mode, c.orthographic)) << c.mode << " " << c.orthographic;
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("Unknown transparency sort mode 7")) << text;
    // Equal first and last positions mean a single message, although 7 is passed twice and -2 is
    // unknown too. The check before it rules out that both searches found nothing.
    EXPECT_EQ(text.find("Unknown transparency sort mode"), text.rfind("Unknown transparency sort mode")) << text;
}
