// The device's cached-state transform path as every draw takes it (set the
// world matrix, ask for the world-view matrix) against a hand-written loop
// that stores the same matrices and makes the same products; the ratio is
// printed after the run.
#include "Runtime/Core/Math/MathKernels.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kDraws = 10000;

// A device whose own operations do nothing, as a real device leaves the
// transform operations to the base.
class NullGfxDevice : public GfxDevice
{
public:
    void Clear(uint32_t, const ColorRGBAf&, float, int) override {}
    DeviceBlendState* CreateBlendState(const GfxBlendStateDesc&) override { return nullptr; }
    DeviceDepthState* CreateDepthState(const GfxDepthStateDesc&) override { return nullptr; }
    DeviceStencilState* CreateStencilState(const GfxStencilStateDesc&) override { return nullptr; }
    DeviceRasterState* CreateRasterState(const GfxRasterStateDesc&) override { return nullptr; }
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool) override {}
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
    GfxBuffer* CreateVertexBuffer(const GfxBufferDescription&, const void*, uint32_t) override { return nullptr; }
    void UpdateBuffer(GfxBuffer*, const void*, uint32_t) override {}
    void* BeginBufferWrite(GfxBuffer*, size_t, size_t) override { return nullptr; }
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    void DeleteBuffer(GfxBuffer*) override {}
    void ResolveColorSurface(RenderSurface*, RenderSurface*) override {}
    void DiscardContents(RenderSurface*&) override {}
    RenderSurface* GetActiveRenderColorSurface(int) const override { return nullptr; }
    RenderSurface* GetActiveRenderDepthSurface() const override { return nullptr; }
    int GetActiveRenderTargetCount() const override { return 0; }
    int GetRenderSurfaceSize(bool) const override { return int(sizeof(RenderSurface)); }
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
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return false; }
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return false; }
    void GrabIntoRenderTexture(RenderSurface*, RenderSurface*, int, int, int, int) override {}
    void BeforeDrawCall() override {}
    void ReloadResources() override {}
    DynamicVBO* CreateDynamicVBO() override { return nullptr; }
    void SetRenderTargetsImpl(const GfxRenderTargetSetup&) override {}
};

// Ten thousand object placements under one camera.
struct Scene
{
    Scene() : worlds(kDraws)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            const float angle = 0.001f * float(i);
            Quaternionf rotation(0.0f, std::sin(angle), 0.0f, std::cos(angle));
            worlds[i].SetTRS(Vector3f(float(i % 100), float(i / 100), -5.0f), rotation, Vector3f(1.0f, 2.0f, 1.0f));
        }
        view.SetTranslate(Vector3f(-50.0f, -50.0f, -200.0f));
    }

    std::vector<Matrix4x4f> worlds;
    Matrix4x4f view;
};

const Scene& GetScene()
{
    static const Scene scene;
    return scene;
}

void BM_DeviceWorldView(benchmark::State& state)
{
    const Scene& scene = GetScene();
    NullGfxDevice null;
    // Reached as render code reaches it: through the interface.
    GfxDevice* device = &null;
    benchmark::DoNotOptimize(device);
    device->SetViewMatrix(scene.view);
    for (auto _ : state)
    {
        for (const Matrix4x4f& world : scene.worlds)
        {
            device->SetWorldMatrix(world);
            const Matrix4x4f& worldView = device->GetWorldViewMatrix();
            benchmark::DoNotOptimize(worldView.m_Data[14]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_DeviceWorldView);

void BM_HandWrittenWorldView(benchmark::State& state)
{
    const Scene& scene = GetScene();
    // The same stores as the device's cache: the world, a dirty flag, the product.
    struct
    {
        Matrix4x4f world;
        Matrix4x4f worldView;
        bool dirty;
    } cache;
    for (auto _ : state)
    {
        for (const Matrix4x4f& world : scene.worlds)
        {
            cache.world = world;
            cache.dirty = true;
            benchmark::DoNotOptimize(cache.dirty);
            if (cache.dirty)
            {
                MatrixProduct4x4(scene.view.GetPtr(), cache.world.GetPtr(), cache.worldView.GetPtr());
                cache.dirty = false;
            }
            benchmark::DoNotOptimize(cache.worldView.m_Data[14]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_HandWrittenWorldView);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "world-view: device / hand-written", "BM_DeviceWorldView", "BM_HandWrittenWorldView");
}
} // namespace

int main(int argc, char** argv)
{
    // The capability record exists from the runtime initialisation on.
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    RunRuntimeInitializations();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
