/*
 * Checks when a clear is handed to the device and when a quad is drawn instead, and what the drawn
 * clear sends. ClearRenderTarget makes that choice from two capabilities, the viewport and the
 * size of the bound mip level; DrawClearQuad takes the clear flags as the index of the shader pass
 * to apply. Both are judged by the calls the recording device keeps, so Target empties that list
 * after its own setup.
 */
#include "Runtime/Graphics/RenderTexture/RenderTargetClear.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderRenderState.h"
#include "tests/Runtime/Graphics/RenderTexture/RenderTextureTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using gfxrecord::Call;

// The built-in clear shader as runtime records: one subshader whose pass i
// sets the stencil reference i, so the applied pass shows in the calls.
class RenderTargetClearTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        // The order matters: subshader 0 has the eight passes a clear needs, and subshader 1, one
        // pass short, serves the refusal case.
        clearShader.AddSubShader(MakeSubShader(8));
        clearShader.AddSubShader(MakeSubShader(7));
    }

    static Tintwork::SubShader* MakeSubShader(int passes)
    {
        auto* subShader = CORVA_NEW(Tintwork::SubShader, kMemShader)();
        for (int i = 0; i < passes; ++i)
        {
            auto* pass = CORVA_NEW(Tintwork::Pass, kMemShader)(Tintwork::kPassKindNormal);
            pass->m_State.m_StencilRef = Tintwork::StateValue::Constant(float(i));
            subShader->AddPass(pass);
        }
        return subShader;
    }

    // The active target's size and the viewport, with the mip level bound.
    void Target(RenderTexture* rt, int32_t mip, const RectInt& viewport)
    {
        // kRTSetNoViewport leaves the viewport to the next line, so a test can pair a mip level
        // with a viewport that doesn't match it.
        RenderTexture::SetActive(rt, mip, -1, 0, kRTSetNoViewport);
        rtDevice.SetViewport(viewport);
        rtDevice.calls.clear();
    }

    Tintwork::RuntimeShader clearShader;
    ShaderPassContext context;
};

TEST_F(RenderTargetClearTest, TheDeviceClearServesOnlyViewportsItCovers)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    RenderTexture* rt = MakeRT(256, 256);
    rt->SetMipMap(true);
    rt->SetAutoGenerateMips(false);
    struct Case
    {
        bool needsFullViewport;
        bool byDrawing;
        int32_t mip;
        RectInt viewport;
        bool deviceClear;
    };
    // Mip 2 of a 256 texture is 256 >> 2 = 64 wide, so there a 64 viewport covers the level and a
    // 256 one doesn't match it. A shifted origin also rules out the device clear, unless the
    // device accepts partial viewports. clearByDrawing rules it out even for a full viewport.
    const Case cases[] = {
        {true, false, 0, RectInt(0, 0, 256, 256), true},  {true, false, 2, RectInt(0, 0, 64, 64), true},
        {true, false, 2, RectInt(0, 0, 256, 256), false}, {true, false, 0, RectInt(1, 0, 256, 256), false},
        {false, false, 0, RectInt(1, 0, 100, 100), true}, {false, true, 0, RectInt(0, 0, 256, 256), false},
    };
    const ColorRGBAf color{0.25f, 0.5f, 0.75f, 1.0f};
    LogCapture capture;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.viewport.x + c.viewport.width * 10 + c.mip * 100000);
        caps.clearNeedsFullViewport = c.needsFullViewport;
        caps.clearByDrawing = c.byDrawing;
        Target(rt, c.mip, c.viewport);
        ClearRenderTarget(kClearAll, color, 1.0f, 3, context);
        // Without a built-in clear shader the drawn clear does nothing.
        EXPECT_EQ(c.deviceClear ? std::vector<std::string>({Call("Clear", 7u, color, 1.0f, 3)})
                                : std::vector<std::string>(),
                  rtDevice.CallsNamed({"Clear", "ImmediateBegin"}));
    }
    // ... and says so, once.
    EXPECT_EQ(1u, capture.Count("the built-in clear shader is missing"));
}

TEST_F(RenderTargetClearTest, TheDrawnClearAppliesPassFlagsAndDrawsAQuadAtTheFarDistance)
{
    const ColorRGBAf color{1.0f, 0.0f, 0.5f, 0.25f};
    // The lowest three bits select the pass: 1 gives pass 1, 6 gives pass 6, and 15 & 7 gives pass
    // 7, the higher bit being dropped.
    for (uint32_t flags : {1u, 6u, 15u})
    {
        SCOPED_TRACE(flags);
        // Switched on beforehand, so the expected calls can show it going off before the quad and
        // on again after it.
        rtDevice.SetWireframe(true);
        // A copy, not a reference: the device's own matrix is what the comparison at the end looks
        // at.
        const Matrix4x4f projection = rtDevice.GetProjectionMatrix();
        rtDevice.calls.clear();
        DrawClearQuad(&clearShader, nullptr, flags, color, context);
        EXPECT_EQ(std::vector<std::string>({Call("SetStencilRef", int(flags & 7))}),
                  rtDevice.CallsNamed({"SetStencilRef", "SetStencilState"}));
        EXPECT_EQ(std::vector<std::string>(
                      {Call("SetWireframe", false), Call("ImmediateBegin", kPrimitiveQuads, uint32_t(-1)),
                       Call("ImmediateColor", 1.0f, 0.0f, 0.5f, 0.25f), Call("ImmediateVertex", 0.0f, 0.0f, -100.0f),
                       Call("ImmediateVertex", 0.0f, 1.0f, -100.0f), Call("ImmediateVertex", 1.0f, 1.0f, -100.0f),
                       Call("ImmediateVertex", 1.0f, 0.0f, -100.0f), Call("ImmediateEnd"), Call("SetWireframe", true)}),
                  rtDevice.CallsNamed(
                      {"SetWireframe", "ImmediateBegin", "ImmediateColor", "ImmediateVertex", "ImmediateEnd"}));
        // The matrices come back.
        EXPECT_EQ(0, std::memcmp(&projection, &rtDevice.GetProjectionMatrix(), sizeof(projection)));
    }
    // A subshader without exactly eight passes draws nothing.
    clearShader.m_ActiveSubShader = 1;
    rtDevice.calls.clear();
    DrawClearQuad(&clearShader, nullptr, 7, color, context);
    DrawClearQuad(nullptr, nullptr, 7, color, context);
    // No calls at all, so a refused clear doesn't touch wireframe or matrices either. The same
    // goes for a null shader.
    EXPECT_TRUE(rtDevice.calls.empty());
}
} // namespace
