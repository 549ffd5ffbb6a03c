/*
 * Checks how the draw batcher applies a pass and hands its result to the draws, both for one node
 * drawn at once and for a run collected with Add and drawn by Flush. Two callbacks write each draw
 * as text to a shared log, which the tests compare with the expected lines. The fixture supplies
 * two nodes, a material, a pass that can be applied and one that cannot. Each table row uses a
 * fresh batcher and context, but the nodes and the device carry over, so a row resets what it
 * relies on.
 */
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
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
std::vector<std::string> s_PassDraws;

// The untyped argument is read as RenderNodeDrawArgs, so the cast has to match what the batcher
// passes. Node 0, sub-mesh 3 and mask 0x19 give "render 0.3 pass 25".
void Draw(RenderNode*, int32_t nodeIndex, void* drawArgs)
{
    const RenderNodeDrawArgs& args = *static_cast<const RenderNodeDrawArgs*>(drawArgs);
    s_PassDraws.push_back("render " + std::to_string(nodeIndex) + "." + std::to_string(args.subMesh) + " pass " +
                          std::to_string(int32_t(args.channelMask)));
}

// Writes one entry for the whole list, so two nodes in one run read "batch 0 1 pass 25" and a
// split run would show as two entries.
void DrawList(RenderNode*, const uint32_t* nodeIndices, const uint32_t*, uint32_t count, uint32_t channelMask, bool,
              const InstancingLayout*)
{
    std::string text = "batch";
    for (uint32_t i = 0; i < count; ++i)
        text += " " + std::to_string(nodeIndices[i]);
    s_PassDraws.push_back(text + " pass " + std::to_string(channelMask));
}

class DrawBatcherPassTest : public ShaderProgramTest
{
protected:
    void SetUp() override
    {
        s_PassDraws.clear();
        data = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        data->nodeQueue.Reset(2);
        std::memset(static_cast<void*>(data->nodeQueue.GetNodes()), 0, sizeof(RenderNode) * 2);
        for (int i = 0; i < 2; ++i)
        {
            RenderNode& node = data->nodeQueue.GetNodes()[i];
            node.localToWorld.SetIdentity();
            // Bit 1 alone, without the instancing bits 2 and 4, which keeps these draws plain
            // unless a test changes the word.
            node.batchingFlags = 1;
            node.render = &Draw;
            node.renderList = &DrawList;
        }
        data->nodeQueue.GetNodes()[0].localToWorld.SetIdentity();
        // Gives node 0 a matrix element that tells it from node 1, which stays at identity. The
        // world matrix check looks for this 4.
        data->nodeQueue.GetNodes()[0].localToWorld.Get(1, 3) = 4.0f;
        material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);

        normal = CORVA_NEW(Tintwork::Pass, kMemShader)(Tintwork::kPassKindNormal);
        for (int stage : {int(kShaderStageVertex), int(kShaderStageFragment)})
        {
            ShaderProgram* program = MakeProgram(stage, {{ShaderKeywordSet(), 0}});
            normal->m_State.SetStageProgram(stage, program);
            program->Release();
        }
        // 0x19 is 16 + 8 + 1, so the log shows it as 25.
        normal->m_State.GetStageProgram(kShaderStageVertex)->GetVariant(0)->m_ChannelMask = 0x19;
        // A pass of no kind that draws: it cannot be applied.
        unusable = CORVA_NEW(Tintwork::Pass, kMemShader)(1);
    }
    void TearDown() override
    {
        normal->Release();
        unusable->Release();
        material->Release();
        data->Release();
    }

    CullRenderData* data = nullptr;
    SharedMaterialData* material = nullptr;
    Tintwork::Pass* normal = nullptr;
    Tintwork::Pass* unusable = nullptr;
};
} // namespace

// Applying the pass may fail, but the steps before it still take place: in all three rows the
// keyword is switched off and the batcher's overrides are sent and cleared. Only the draw depends
// on the pass.
TEST_F(DrawBatcherPassTest, ApplyPassAndRenderDrawsTheNodeWithThePassResult)
{
    struct Case
    {
        const char* name;
        bool usable;
        uint32_t node;
        std::vector<std::string> draws;
    };
    const Case cases[] = {
        // Pass 25: the vertex program's channel mask 0x19, what the pass application answers.
        {"node 0", true, 0, {"render 0.3 pass 25"}},
        {"node 1", true, 1, {"render 1.3 pass 25"}},
        {"pass not applied", false, 0, {}},
    };
    const int instancingOn = ShaderKeywordMap::Create("INSTANCING_ON");
    FastPropertyName tint;
    tint.Init("_Tint");
    for (const Case& c : cases)
    {
        s_PassDraws.clear();
        DrawBatcher batcher(device, nullptr, *data, true, true, false);
        ShaderPassContext context;
        context.keywords.Enable(instancingOn);
        // An override waiting in the batcher's sheet. It has to reach the device exactly once and
        // be gone afterwards, or it would carry over into later draws.
        batcher.GetSheet().SetVector(tint, Vector4f(1, 0, 0, 1), DynamicPropertySheet::kVectorAppend);
        device.calls.clear();
        // Puts another matrix on the device first, so that the 4 read back below must come from
        // node 0.
        device.SetWorldMatrix(Matrix4x4f());
        batcher.ApplyPassAndRender(context, *material, nullptr, c.usable ? *normal : *unusable, nullptr, {c.node, 3});
        EXPECT_EQ(c.draws, s_PassDraws) << c.name;
        EXPECT_FALSE(context.keywords.IsEnabled(instancingOn)) << c.name;
        EXPECT_EQ(1u, device.CountOf("SetShaderPropertiesCopied")) << "the overrides go first: " << c.name;
        EXPECT_FALSE(batcher.GetSheet().HasDynamicEntries()) << c.name;
        if (c.usable && c.node == 0)
        {
            EXPECT_EQ(4.0f, device.GetWorldMatrix().Get(1, 3)) << "the node's world matrix is set: " << c.name;
        }
    }
}

// The result of ApplyShaderPass stays in the batcher and serves the draws that follow, so one
// application covers both nodes.
TEST_F(DrawBatcherPassTest, ApplyShaderPassKeepsTheChannelMaskForTheDrawsAndBatchesWithIt)
{
    const int instancingOn = ShaderKeywordMap::Create("INSTANCING_ON");
    const int procedural = ShaderKeywordMap::Create("PROCEDURAL_INSTANCING_ON");
    struct Case
    {
        const char* name;
        bool usable;
        uint32_t batchingFlags;
        bool procedural;
        std::vector<std::string> draws;
    };
    // Word 5 is 1 plus the procedural bit 4. It turns on the procedural keyword although neither
    // this material nor the pass was set up for instancing.
    const Case cases[] = {
        {"applied: one run drawn with the mask", true, 1, false, {"batch 0 1 pass 25"}},
        {"procedural instancing bit", true, 5, true, {"batch 0 1 pass 25"}},
        {"not applied: nothing drawn", false, 1, false, {}},
    };
    for (const Case& c : cases)
    {
        s_PassDraws.clear();
        // Both nodes get the word the pass is applied with, as they still hold the one from the
        // previous row.
        for (int i = 0; i < 2; ++i)
            data->nodeQueue.GetNodes()[i].batchingFlags = c.batchingFlags;
        DrawBatcher batcher(device, nullptr, *data, true, true, false);
        ShaderPassContext context;
        context.keywords.Enable(instancingOn);
        batcher.ApplyShaderPass(context, *material, nullptr, c.usable ? *normal : *unusable, c.batchingFlags, false,
                                nullptr);
        // -1 marks a pass that could not be applied, which no draw may use as a channel mask. The
        // batchable flag is missing in that case too.
        EXPECT_EQ(c.usable ? 0x19 : -1, batcher.GetPassResult()) << c.name;
        EXPECT_EQ(c.usable ? kDrawPassBatchable : 0u, batcher.GetPassFlags() & kDrawPassBatchable) << c.name;
        EXPECT_FALSE(context.keywords.IsEnabled(instancingOn)) << c.name;
        EXPECT_EQ(c.procedural, context.keywords.IsEnabled(procedural)) << c.name;
        // Adding nodes after a failed application is allowed: they are accepted here, and the
        // flush leaves the log empty.
        batcher.Add({0, 0});
        batcher.Add({1, 0});
        batcher.Flush();
        EXPECT_EQ(c.draws, s_PassDraws) << c.name;
    }
}
