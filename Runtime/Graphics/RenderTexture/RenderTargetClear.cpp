/*
 * Clears the active render target, choosing between the device's own clear and a quad drawn with
 * the built-in clear shader. ClearRenderTarget makes that choice from the device capabilities and
 * from whether the viewport covers the whole active mip level; DrawClearQuad does the drawn
 * variant and can also be given a shader directly.
 */
#include "Runtime/Graphics/RenderTexture/RenderTargetClear.h"

#include "Runtime/Camera/OrthoMatrices.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <atomic>

namespace
{
// The pass index is the flag mask itself, so there must be one pass for each of the 8 combinations
// of three bits.
constexpr int kClearPassCount = 8;

// Looked up on each drawn clear, not kept: the built-in resources can be
// destroyed and loaded again, and a kept pointer would then be dangling.
// Null while the built-in resources have none.
Shader* FindClearShader()
{
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    return builtins != nullptr
               ? static_cast<Shader*>(builtins->GetResource(&TypeRecords::Shader, "Internal-Clear.shader"))
               : nullptr;
}
} // namespace

void DrawClearQuad(Tintwork::RuntimeShader* clearShader, Shader* shaderObject, uint32_t flags, const ColorRGBAf& color,
                   const ShaderPassContext& context)
{
    GfxDevice* device = GetGfxDevice();
    if (clearShader == nullptr || device == nullptr)
        return;
    const int active = clearShader->m_ActiveSubShader;
    // The active index is checked against both ends before use, because a shader without a usable
    // subshader can leave it out of range.
    if (active < 0 || size_t(active) >= clearShader->GetSubShaderCount())
        return;
    Tintwork::SubShader* subShader = clearShader->GetSubShader(size_t(active));
    if (subShader->GetPassCount() != kClearPassCount)
        return;
    DeviceMVPMatricesState saved;
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f);
    // Colour and depth flags together, 1 | 2, select pass 3. The pass must be applied before the
    // quad starts, since it returns the vertex channels that ImmediateBegin needs.
    const int32_t channels = subShader->GetPass(int(flags & 7))
                                 ->ApplyPass(0, clearShader->GetDefaultProperties(), context, shaderObject, nullptr);
    // In wireframe mode only the outline of the quad would be cleared, so the mode is off for this
    // draw and put back afterwards.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    device->ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
    device->ImmediateColor(color.r, color.g, color.b, color.a);
    device->ImmediateVertex(0.0f, 0.0f, -100.0f);
    device->ImmediateVertex(0.0f, 1.0f, -100.0f);
    device->ImmediateVertex(1.0f, 1.0f, -100.0f);
    device->ImmediateVertex(1.0f, 0.0f, -100.0f);
    device->ImmediateEnd();
    device->SetWireframe(wireframe);
}

void ClearRenderTarget(uint32_t flags, const ColorRGBAf& color, float depth, int stencil,
                       const ShaderPassContext& context)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const RectInt viewport = device->GetViewport();
    const int32_t mip = device->GetCachedState().activeMipLevel;
    const int32_t shift = std::clamp(mip, 0, 31);
    // The target's size is for mip 0 and is shifted down to the bound level: 1024 wide at mip 3 is
    // 128. The lower limit of 1 covers small targets at deep levels.
    const int32_t width = std::max(device->GetActiveRenderTargetWidth() >> shift, 1);
    const int32_t height = std::max(device->GetActiveRenderTargetHeight() >> shift, 1);
    const bool wholeTarget = viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
    // The device clears by itself unless it has to clear by drawing, or it needs a full viewport
    // and this one covers only part of the target.
    if ((!caps.clearNeedsFullViewport || wholeTarget) && !caps.clearByDrawing)
    {
        device->Clear(flags, color, depth, stencil);
        return;
    }
    Shader* shader = FindClearShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
    {
        // A partial clear on this device is drawn; without the shader the target keeps its old contents.
        static std::atomic<bool> s_Reported{false};
        // The exchange returns the previous value, so the message appears once per process even if
        // several threads get here together.
        if (!s_Reported.exchange(true, std::memory_order_relaxed))
            LogReport(kLogModeError, "Clear: the built-in clear shader is missing; a clear of part of the render "
                                     "target was skipped");
        return;
    }
    DrawClearQuad(shader->GetRuntimeShader(), shader, flags, color, context);
}
