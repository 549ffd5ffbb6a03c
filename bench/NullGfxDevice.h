/*
 * Implements the GfxDevice interface with empty bodies and fixed answers, so a benchmark can drive
 * the base class without graphics work behind it. Calls that set, upload or draw drop their
 * arguments, and queries return constants, so nothing set here can be read back from these
 * overrides. Creation calls either return null or, for render surfaces, report success without
 * making anything. The class adds no data members, so any state that lasts between calls is the
 * base's.
 */
#pragma once

// A device for benchmarks whose own operations do nothing, as a real device
// leaves the cached state to the base; what is measured is the road to it.
#include "Runtime/GfxDevice/GfxDevice.h"

// One per program, with internal linkage as if written in it.
namespace
{
class NullGfxDevice : public GfxDevice
{
public:
    void Clear(uint32_t, const ColorRGBAf&, float, int) override {}
    // The four state creators return null whatever the description. The matching setters ignore
    // their argument, so passing such a null back to this device does nothing.
    DeviceBlendState* CreateBlendState(const GfxBlendStateDesc&) override { return nullptr; }
    DeviceDepthState* CreateDepthState(const GfxDepthStateDesc&) override { return nullptr; }
    DeviceStencilState* CreateStencilState(const GfxStencilStateDesc&) override { return nullptr; }
    DeviceRasterState* CreateRasterState(const GfxRasterStateDesc&) override { return nullptr; }
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool) override {}
    // A fixed answer: it stays false even after SetSRGBWrite(true). The wireframe and scissor
    // queries behave the same way, so code that sets a value and reads it back through them will
    // not see it.
    bool GetSRGBWrite() override { return false; }
    void SetUserBackfaceMode(bool) override {}
    void SetForceCullMode(int) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetInvertWinding(bool) override {}
    void SetViewport(const RectInt&) override {}
    RectInt GetViewport() const override { return RectInt(); }
    void SetScissorRect(const RectInt&) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return false; }
    RectInt GetScissorRect() const override { return RectInt(); }
    void SetTextures(int, int, const GfxTextureBinding*) override {}
    void SetTextureParams(TextureID, const GfxSamplerSettings&) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override {}
    void SetShadersMainThread(const GpuProgram* const*, const GpuProgramParameters* const*, const ShaderPropertySheet*,
                              const ShaderPassContext*) override
    {
    }
    bool IsShaderActive(int) const override { return false; }
    void DestroySubProgram(Tintwork::SubProgram*) override {}
    // Returns null for any description. The buffer calls below do not touch their pointer, but a
    // benchmark must not read through the buffer it got.
    GfxBuffer* CreateVertexBuffer(const GfxBufferDescription&, const void*, uint32_t) override { return nullptr; }
    void UpdateBuffer(GfxBuffer*, const void*, uint32_t) override {}
    // There is no memory behind a write, so the result is null whatever the size asked for. Code
    // measured on this device must not copy vertices to it.
    void* BeginBufferWrite(GfxBuffer*, size_t, size_t) override { return nullptr; }
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    void DeleteBuffer(GfxBuffer*) override {}
    void ResolveColorSurface(RenderSurface*, RenderSurface*) override {}
    void DiscardContents(RenderSurface*&) override {}
    RenderSurface* GetActiveRenderColorSurface(int) const override { return nullptr; }
    RenderSurface* GetActiveRenderDepthSurface() const override { return nullptr; }
    // Stays 0 after SetRenderTargetsImpl, which ignores its setup; the active colour and depth
    // surfaces likewise stay null.
    int GetActiveRenderTargetCount() const override { return 0; }
    // The size of the plain RenderSurface for either value of the flag, as this device has no
    // surface type of its own with extra fields.
    int GetRenderSurfaceSize(bool) const override { return int(sizeof(RenderSurface)); }
    // Reports success, here and for depth, so that the caller carries on as with a working
    // surface, though nothing is allocated. The destroy call therefore has nothing to free.
    bool CreateColorSurfaceImpl(RenderSurface*, int) override { return true; }
    bool CreateDepthSurfaceImpl(RenderSurface*, int) override { return true; }
    void DestroyRenderSurfaceImpl(RenderSurface*) override {}
    void UploadTexture2D(TextureID, TextureDimension, const uint8_t*, int, int, int, int, int, uint32_t, int) override
    {
    }
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, int, int, int, int, int, uint32_t) override {}
    void UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(TextureID) override {}
    bool IsThreadable() const override { return true; }
    void BeginFrame() override {}
    void EndFrame() override {}
    void PresentFrame() override {}
    bool IsValidState() override { return true; }
    void FinishRendering() override {}
    // False says that no image was taken. The output buffer is left untouched, so its contents
    // must not be used; ReadbackImage answers in the same way.
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return false; }
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return false; }
    void GrabIntoRenderTexture(RenderSurface*, RenderSurface*, int, int, int, int) override {}
    void BeforeDrawCall() override {}
    void ReloadResources() override {}
    // Null as well, so a benchmark whose path needs a dynamic vertex buffer cannot run on this
    // device as it stands.
    DynamicVBO* CreateDynamicVBO() override { return nullptr; }
    void SetRenderTargetsImpl(const GfxRenderTargetSetup&) override {}
};
} // namespace
