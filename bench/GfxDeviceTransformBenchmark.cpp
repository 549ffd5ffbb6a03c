// The device's cached-state transform path as every draw takes it (set the
// world matrix, ask for the world-view matrix) against a hand-written loop
// that stores the same matrices and makes the same products; the ratio is
// printed after the run.
#include "Runtime/Core/Math/MathKernels.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "bench/BenchmarkSupport.h"
#include "bench/NullGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kDraws = 10000;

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
