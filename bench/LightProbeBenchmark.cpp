// The tetrahedron search with cached hints against a brute-force test of
// every tetrahedron, and the proxy-volume update against the same search and
// interpolation on one thread.
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GI/LightProbeProxyVolume.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Services/Jobs/JobQueue.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "bench/BenchmarkSupport.h"
#include "bench/LightProbeGrid.h"
#include "tests/Runtime/GI/ProbeTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <vector>

namespace
{
constexpr int kObjects = 10000;

// Both search benchmarks construct their own copy. The generator starts from a fixed seed, so the
// two begin with the same positions and velocities and follow the same paths.
struct MovingObjects
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> velocities;
    std::vector<int32_t> hints;

    MovingObjects()
    {
        uint32_t seed = 12345;
        auto next = [&]
        {
            seed = seed * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result lies
            // in [0, 1) and never rounds up to 1.
            return float(seed >> 8) / float(1u << 24);
        };
        for (int i = 0; i < kObjects; ++i)
        {
            // Positions start between 0.5 and 8.5 on each axis, the limits Step bounces at. The
            // velocities stay within 0.01 per frame on each axis, so objects move little between
            // searches.
            positions.push_back(Vector3f(0.5f + next() * 8, 0.5f + next() * 8, 0.5f + next() * 8));
            velocities.push_back(Vector3f(next() - 0.5f, next() - 0.5f, next() - 0.5f) * 0.02f);
            hints.push_back(0);
        }
    }
    // Only the velocity is turned, the position is not clamped. An object can therefore stand
    // outside the limits by up to one step until the next frame brings it back.
    void Step()
    {
        for (size_t i = 0; i < positions.size(); ++i)
        {
            Vector3f& p = positions[i];
            p = p + velocities[i];
            // Bounce inside the grid.
            if (p.x < 0.5f || p.x > 8.5f)
                velocities[i].x = -velocities[i].x;
            if (p.y < 0.5f || p.y > 8.5f)
                velocities[i].y = -velocities[i].y;
            if (p.z < 0.5f || p.z > 8.5f)
                velocities[i].z = -velocities[i].z;
        }
    }
};

void BM_FindTetrahedronCached(benchmark::State& state)
{
    const LightProbeData& probes = bench::LightProbeGrid();
    MovingObjects objects;
    for (auto _ : state)
    {
        objects.Step();
        for (size_t i = 0; i < objects.positions.size(); ++i)
        {
            Vector4f weights;
            float hull;
            // Each object keeps its own hint slot for the whole run, so a search can start from
            // where that object was last found. Passing a fresh hint each time would defeat the
            // comparison.
            benchmark::DoNotOptimize(FindTetrahedron(probes, objects.positions[i], objects.hints[i], weights, hull));
        }
    }
}
BENCHMARK(BM_FindTetrahedronCached)->Unit(benchmark::kMicrosecond);

// Every tetrahedron's weights until one holds the point.
int32_t BruteForce(const LightProbeData& probes, const Vector3f& p, Vector4f& weights)
{
    for (size_t t = 0; t < probes.tetrahedra.size(); ++t)
    {
        const ProbeTetrahedron& tet = probes.tetrahedra[t];
        const Vector3f d = p - probes.positions[size_t(tet.indices[3])];
        float w[3];
        // The matrix turns the offset from the fourth corner into the first three weights, and the
        // fourth is what remains to make the sum 1. Weights of 0.2, 0.3 and 0.1 leave 0.4.
        for (int r = 0; r < 3; ++r)
            w[r] = tet.matrix[r][0] * d.x + tet.matrix[r][1] * d.y + tet.matrix[r][2] * d.z;
        weights = Vector4f(w[0], w[1], w[2], 1.0f - w[0] - w[1] - w[2]);
        // The point is inside when no weight is negative. Zero is accepted, so a point on a shared
        // face belongs to the first tetrahedron in the list that has it.
        if (weights.x >= 0 && weights.y >= 0 && weights.z >= 0 && weights.w >= 0)
            return int32_t(t);
    }
    // No tetrahedron holds the point. weights then has the values of the last one tried, so the
    // result must be checked before using them.
    return -1;
}

void BM_FindTetrahedronBruteForce(benchmark::State& state)
{
    const LightProbeData& probes = bench::LightProbeGrid();
    MovingObjects objects;
    for (auto _ : state)
    {
        // The step is timed here as it is in the cached search, which keeps the two comparable.
        objects.Step();
        for (const Vector3f& p : objects.positions)
        {
            Vector4f weights;
            benchmark::DoNotOptimize(BruteForce(probes, p, weights));
        }
    }
}
BENCHMARK(BM_FindTetrahedronBruteForce)->Unit(benchmark::kMicrosecond);

// One 32 x 32 x 32 volume over the grid.
struct VolumeScene
{
    RecordingGfxDevice device;
    LightProbes& probes = *CreateLightProbes("grid");
    GraphicsSettings* graphics = nullptr;
    LightProbeProxyVolume* volume = nullptr;

    VolumeScene()
    {
        SetGfxDevice(&device);
        device.SetRendererForTest(17);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.has3DTextures = true;
        caps.npot = 2;
        caps.supportsTextureFormat[kTexFormatRGBAFloat] = true;
        graphics = static_cast<GraphicsSettings*>(
            CreateObjectFromType(&TypeRecords::GraphicsSettings, 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kManagerGraphicsSettings, graphics);
        graphics->GetTierSettings(caps.activeTier).enableLPPV = true;
        // A local object is moved into the probes, so the grid the search benchmarks read is left
        // as it was.
        LightProbeData data = bench::LightProbeGrid();
        probes.SetData(std::move(data));
        SetSceneLightProbes(&probes);
        CreateProxyVolumeManager();
        volume = new LightProbeProxyVolume(nullptr);
        volume->boundingBoxMode = kProxyBoxCustom;
        volume->customBoxSize = Vector3f(8, 8, 8);
        // A size of 8 around 4.5 spans 0.5 to 8.5 on each axis, the same box the one-thread loop
        // samples.
        volume->customBoxOrigin = Vector3f(4.5f, 4.5f, 4.5f);
        volume->resolutionMode = kProxyResolutionCustom;
        // The one-thread loop has the same 32 written into its bounds and positions, so a new
        // resolution must be set in both.
        volume->customResolution[0] = volume->customResolution[1] = volume->customResolution[2] = 32;
        volume->refreshMode = kProxyRefreshEveryFrame;
    }
};

VolumeScene& Scene()
{
    // Allocated once and never deleted, so the device and the volume it set up stay valid until
    // the process ends.
    static VolumeScene* scene = new VolumeScene();
    return *scene;
}

void BM_UpdateProxyVolume(benchmark::State& state)
{
    // Builds the scene before timing starts.
    Scene();
    for (auto _ : state)
        UpdateAllProxyVolumes();
}
BENCHMARK(BM_UpdateProxyVolume)->Unit(benchmark::kMicrosecond);

void BM_ProxyVolumeOneThreadLoop(benchmark::State& state)
{
    VolumeScene& scene = Scene();
    const LightProbeData& probes = scene.probes.GetData();
    // Sixteen floats per texel: four for each of the three colour channels and four for occlusion.
    std::vector<float> texels(size_t(32 * 32 * 32) * 16);
    for (auto _ : state)
    {
        // One hint runs through the whole scan. Successive texels mostly lie next to each other,
        // so the last tetrahedron is usually a good place to start.
        int32_t hint = 0;
        for (int k = 0; k < 32; ++k)
            for (int j = 0; j < 32; ++j)
                for (int i = 0; i < 32; ++i)
                {
                    // Samples sit at cell centres, 0.25 apart: index 0 gives 0.5 + 0.125 = 0.625
                    // and index 31 gives 8.375.
                    const Vector3f p(0.5f + (float(i) + 0.5f) * 8.0f / 32.0f, 0.5f + (float(j) + 0.5f) * 8.0f / 32.0f,
                                     0.5f + (float(k) + 0.5f) * 8.0f / 32.0f);
                    Vector4f weights, occlusion;
                    float hull;
                    SphericalHarmonicsL2 sh;
                    InterpolateLightProbe(probes, FindTetrahedron(probes, p, hint, weights, hull), weights, sh,
                                          occlusion);
                    // i varies fastest, then j, then k. Texel (1, 2, 3) starts at ((3 * 32 + 2) *
                    // 32 + 1) * 16 = 50192.
                    float* t = &texels[((size_t(k) * 32 + j) * 32 + i) * 16];
                    for (int c = 0; c < 3; ++c)
                    {
                        t[c * 4 + 0] = sh.Get(c, 3);
                        t[c * 4 + 1] = sh.Get(c, 1);
                        t[c * 4 + 2] = sh.Get(c, 2);
                        // The fourth value folds coefficient 6 into the constant term, and the
                        // first three are the linear coefficients in the order 3, 1, 2.
                        t[c * 4 + 3] = sh.Get(c, 0) - sh.Get(c, 6);
                    }
                    std::copy(&occlusion.x, &occlusion.x + 4, t + 12);
                }
        benchmark::DoNotOptimize(texels.data());
    }
}
BENCHMARK(BM_ProxyVolumeOneThreadLoop)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    // The bounds in the labels are only printed, and nothing here fails when a ratio exceeds them.
    bench::PrintRatio(times, "cached search / brute force (<= 0.05)", "BM_FindTetrahedronCached",
                      "BM_FindTetrahedronBruteForce");
    bench::PrintRatio(times, "volume update, 4 workers / one thread (<= 0.5)", "BM_UpdateProxyVolume",
                      "BM_ProxyVolumeOneThreadLoop");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    // A single queue serves the whole run, and its 4 workers are the number named in the volume
    // ratio's label.
    CreateJobQueue("Corva Job System", "Worker Thread", 4);
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
