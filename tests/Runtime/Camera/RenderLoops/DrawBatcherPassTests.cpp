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

void Draw(const char* how, uint32_t nodeIndex, int32_t passResult, uint32_t subMesh)
{
    s_PassDraws.push_back(std::string(how) + " " + std::to_string(nodeIndex) + "." + std::to_string(subMesh) +
                          " pass " + std::to_string(passResult));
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
            RenderLoopNode node{};
            node.render = [](RenderNodeQueue&, uint32_t n, int32_t r, uint32_t s) { Draw("render", n, r, s); };
            node.batch = [](RenderNodeQueue&, const DrawBatchHeader&, int32_t) { Draw("batch", 0, 0, 0); };
            if (i == 0)
                node.customRender = [](RenderNodeQueue&, uint32_t n, int32_t r, uint32_t s)
                { Draw("custom", n, r, s); };
            data->loopNodes.push_back(node);
        }
        data->nodeQueue.GetNodes()[0].localToWorld.SetIdentity();
        data->nodeQueue.GetNodes()[0].localToWorld.Get(1, 3) = 4.0f;
        material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);

        normal = CORVA_NEW(Tintwork::Pass, kMemShader)(Tintwork::kPassKindNormal);
        for (int stage : {int(kShaderStageVertex), int(kShaderStageFragment)})
        {
            ShaderProgram* program = MakeProgram(stage, {{ShaderKeywordSet(), 0}});
            normal->m_State.SetStageProgram(stage, program);
            program->Release();
        }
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

TEST_F(DrawBatcherPassTest, ApplyPassAndRenderDrawsTheNodeThroughItsCustomDrawWhenAsked)
{
    struct Case
    {
        const char* name;
        bool usable;
        uint32_t node;
        bool custom;
        std::vector<std::string> draws;
    };
    const Case cases[] = {
        // Pass 25: the vertex program's channel mask 0x19, what the pass application answers.
        {"custom draw", true, 0, true, {"custom 0.3 pass 25"}},
        {"no custom draw of its own", true, 1, true, {"render 1.3 pass 25"}},
        {"custom not asked for", true, 0, false, {"render 0.3 pass 25"}},
        {"pass not applied", false, 0, true, {}},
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
        batcher.GetSheet().SetVector(tint, Vector4f(1, 0, 0, 1), DynamicPropertySheet::kVectorAppend);
        device.calls.clear();
        device.SetWorldMatrix(Matrix4x4f());
        batcher.ApplyPassAndRender(context, *material, nullptr, c.usable ? *normal : *unusable, nullptr, {c.node, 3},
                                   c.custom);
        EXPECT_EQ(c.draws, s_PassDraws) << c.name;
        EXPECT_FALSE(context.keywords.IsEnabled(instancingOn)) << c.name;
        EXPECT_EQ(1u, device.CountOf("SetShaderPropertiesCopied")) << "the overrides go first: " << c.name;
        EXPECT_FALSE(batcher.GetSheet().HasDynamicEntries()) << c.name;
        if (c.usable && c.node == 0)
            EXPECT_EQ(4.0f, device.GetWorldMatrix().Get(1, 3)) << "the node's world matrix is set: " << c.name;
    }
}
