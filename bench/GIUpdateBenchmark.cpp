// The GI kit's solve and the GI runtime's frame update beside plain code
// doing the same work: one solve of a 256 x 256 system with 8 point lights
// on 4 worker threads beside a single-threaded loop of the same formula, and
// a frame update with 1,000 unchanged lights beside a loop computing the
// same signatures.
#include "bench/BenchmarkSupport.h"

#include "Platform/GIKit/EnlightenSolver.h"
#include "Platform/GIKit/EnlightenUpdateManager.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Hashing/SpookyHash.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GI/Enlighten/CorvaGPUTexture.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIKitServices.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Runtime/GI/GISignatures.h"
#include "Runtime/GI/Light.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// One texel per sample gives 65,536 of each. The cluster layout below assumes this size, with 64
// tiles of 32 x 32 texels.
constexpr int32_t kGIBenchSize = 256;
constexpr int32_t kGIBenchLights = 8;

template <class T> Enlighten::DataSection GIBenchSection(const std::vector<T>& values, uint16_t elementSize)
{
    // The length comes from the vector's real size, while elementSize is the bytes in one logical
    // element. A sample is six floats, so its section says 24 although T is a 4-byte float.
    Enlighten::DataSection section;
    section.elementSize = elementSize;
    section.length = uint32_t(values.size() * sizeof(T));
    // The section gets its own copy, so the vector may be a temporary. Nothing here frees the
    // block directly; the workspace or core that takes the section is freed in the scene's
    // destructor.
    section.data = Geo::GeoAlloc(section.length, 16, "bench");
    std::memcpy(section.data, values.data(), section.length);
    return section;
}

// A 256 x 256 wavy surface of 64 clusters, one sample per texel, under 8
// point lights and a sky.
struct GIBenchScene
{
    Enlighten::InputWorkspace* workspace = nullptr;
    Enlighten::RadSystemCore* core = nullptr;
    std::vector<float> samples;
    std::vector<uint32_t> clusters;
    std::vector<uint32_t> image;
    std::vector<uint32_t> albedo;
    std::vector<Enlighten::StoredLight> lights;
    float table[16];
    float environment[27];
    static constexpr uint32_t kClusters = 64;

    GIBenchScene()
    {
        const int32_t count = kGIBenchSize * kGIBenchSize;
        for (int32_t i = 0; i < count; ++i)
        {
            const float x = float(i % kGIBenchSize) * 0.1f, z = float(i / kGIBenchSize) * 0.1f;
            // The unnormalised normal is (nx, 1, nz). Its y part is always positive, so the length
            // is at least 1 and the normals of a cluster cannot cancel out when they are summed.
            const float nx = 0.2f * std::sin(x), nz = 0.2f * std::cos(z);
            const float length = std::sqrt(nx * nx + 1.0f + nz * nz);
            // Six floats per sample, the position and then the unit normal. The hand loop relies
            // on this order, with the normal at offset 3.
            samples.insert(samples.end(), {x, 0.3f * std::sin(x + z), z, nx / length, 1.0f / length, nz / length});
            // Tiles are numbered row by row, eight to a row. Column 40 of row 70 falls in tile 1 +
            // 2 * 8 = 17.
            clusters.push_back(uint32_t((i % kGIBenchSize) / 32 + ((i / kGIBenchSize) / 32) * 8));
        }
        workspace = Enlighten::CreateInputWorkspace();
        workspace->systemId = Geo::GeoGuid{1, 1};
        workspace->samples = GIBenchSection(samples, 24);
        workspace->sampleClusters = GIBenchSection(clusters, 4);
        workspace->clusterBounds = GIBenchSection(std::vector<float>(kClusters * 6, 0.0f), 24);
        // Each tile has 32 * 32 = 1,024 samples, so this count must change if the tile size does.
        workspace->clusterSampleCounts = GIBenchSection(std::vector<uint32_t>(kClusters, 1024u), 4);
        core = Enlighten::CreateRadSystemCore();
        core->systemId = workspace->systemId;
        core->outputWidth = core->outputHeight = kGIBenchSize;
        core->numSamples = count;
        std::vector<int32_t> texels(static_cast<size_t>(count));
        // Texel i is lit by sample i, which lets the hand loop write its image with the sample
        // index.
        for (int32_t i = 0; i < count; ++i)
            texels[size_t(i)] = i;
        core->texelSamples = GIBenchSection(texels, 4);
        image.assign(size_t(count), 0);
        // The hand loop takes red from the lowest byte, so this is a red of 192 / 255, about 0.75,
        // with green and blue at about 0.5.
        albedo.assign(kClusters, 0xFF8080C0u);
        // Entry 0 belongs to the edge of the light's range and entry 15 to its centre, so the
        // weight rises from 0 at the radius to 1 at the light.
        for (int i = 0; i < 16; ++i)
            table[i] = float(i) / 15.0f;
        for (int l = 0; l < kGIBenchLights; ++l)
        {
            Enlighten::StoredLight light{};
            light.id = Geo::GeoGuid{100 + uint64_t(l), 1};
            light.type = Enlighten::kLightTypePoint;
            // The light keeps a pointer to the scene's own table, so the scene must stay where it
            // was built. The x positions run from 0 to 21 over a surface about 25.5 wide.
            light.point = Enlighten::PointLight{{1.0f, 0.8f, 0.6f, 1.0f},
                                                {3.0f * float(l), 2.0f, 12.0f, 1.0f},
                                                15.0f,
                                                table};
            lights.push_back(light);
        }
        std::vector<float> cube;
        for (int i = 0; i < 6 * 8 * 8; ++i)
            cube.insert(cube.end(), {0.3f, 0.4f, 0.5f, 1.0f});
        // Projected once here for the hand loop. The kit benchmark hands its manager a cube with
        // the same values, so both sides see one sky.
        Enlighten::ProjectEnvironmentCube(8, cube.data(), environment);
    }
    ~GIBenchScene()
    {
        Enlighten::FreeInputWorkspace(workspace);
        Enlighten::FreeRadSystemCore(core);
    }
};

GIBenchScene& GetGIBenchScene()
{
    // Both solve benchmarks share this scene and its image. It is built at the first call, ahead
    // of the timed loops.
    static GIBenchScene scene;
    return scene;
}

void BM_KitSolve4Threads(benchmark::State& state)
{
    GIBenchScene& scene = GetGIBenchScene();
    Enlighten::UpdateManagerProperties properties;
    properties.m_IrradianceOutputFormat = Enlighten::kSolutionFormatRGB9E5;
    properties.m_ThreadGroup = CORVA_NEW(HLRTThreadGroup, kMemGI)(4);
    HLRTManager* manager = HLRTManager::Create(properties);
    Enlighten::CpuSystem* system = manager->AllocateSystem(scene.workspace, nullptr);
    system->SetSolutionSpace(manager->AllocateSolutionSpace(
        *system, scene.core,
        CorvaGPUTexture::Create(CorvaGPUTextureUpdater::Create(Enlighten::kGpuTextureFormatRGB9E5, kGIBenchSize * 4,
                                                               kGIBenchSize, kGIBenchSize,
                                                               reinterpret_cast<uint8_t*>(scene.image.data()), 1, 0)),
        nullptr, Enlighten::kSolutionFormatRGB9E5));
    manager->AddSystem(system);
    std::vector<float> cube;
    for (int i = 0; i < 6 * 8 * 8; ++i)
        cube.insert(cube.end(), {0.3f, 0.4f, 0.5f, 1.0f});
    manager->SetEnvironment(Geo::GeoGuid{0, 8}, 8, cube.data());
    Enlighten::SystemAlbedoData albedo;
    // This passes a pointer and not a copy. The static scene keeps the array alive for as long as
    // the worker may read it.
    albedo.albedo = scene.albedo.data();
    Enlighten::EnqueueCommand(manager->GetWorker(),
                              Enlighten::SetParameterCommand<Enlighten::BaseSystem, Geo::GeoGuid>(
                                  system->GetId(), &Enlighten::BaseSystem::SetEnvironmentId, Geo::GeoGuid{0, 8}));
    Enlighten::EnqueueCommand(manager->GetWorker(),
                              Enlighten::SetParameterCommand<Enlighten::BaseSystem, Enlighten::SystemAlbedoData>(
                                  system->GetId(), &Enlighten::BaseSystem::SetAlbedoData, albedo));
    for (const Enlighten::StoredLight& light : scene.lights)
        Enlighten::EnqueueCommand(manager->GetWorker(), Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>(
                                                            light.point, light.id, 0, 0, 0));
    // The environment, albedo and eight light commands are carried out here, so the timed loop
    // does not pay for the setup.
    manager->Flush();
    for (auto _ : state)
    {
        // Update sets the work going and Flush waits for it, so each iteration measures a finished
        // solve.
        manager->Update();
        manager->Flush();
    }
    manager->Release();
}
// The solve runs on other threads, so it is judged by wall time. UseRealTime also adds
// "/real_time" to the reported name, which the ratio lookup depends on.
BENCHMARK(BM_KitSolve4Threads)->Unit(benchmark::kMicrosecond)->UseRealTime();

uint32_t GIBenchEncode(float r, float g, float b)
{
    const float largest = std::max(r, std::max(g, b));
    // The lower bound on the value keeps log2 away from zero, so black gets exponent 0 and zero
    // mantissas. For (1, 0.5, 0.25) the exponent is 16, the denominator is 1/256 and the mantissas
    // are 256, 128 and 64.
    int exponent = std::max(-16, int(std::floor(std::log2(std::max(largest, 1e-30f))))) + 16;
    float denominator = std::ldexp(1.0f, exponent - 24);
    // Rounding can push the largest mantissa to 512, which does not fit in nine bits. A value of
    // 0.9999 starts with exponent 15 and rounds to 512, so the step is doubled and it is stored as
    // 256 with exponent 16.
    if (int(std::floor(largest / denominator + 0.5f)) == 512)
        denominator *= 2.0f, ++exponent;
    const auto m = [denominator](float v) { return uint32_t(std::min(511.0f, std::floor(v / denominator + 0.5f))); };
    return m(r) | (m(g) << 9) | (m(b) << 18) | (uint32_t(exponent) << 27);
}

float GIBenchFalloff(const float* table, float x)
{
    // x is the square of distance over radius, so 1 means the edge of the range.
    if (x >= 1.0f)
        return table[0];
    for (int i = 0; i < 15; ++i)
    {
        // The table distances are squared to compare with x without a square root. They run from
        // far to near, so entry i is the upper end of its segment.
        const float upper = Enlighten::kFalloffTableDistances[i] * Enlighten::kFalloffTableDistances[i];
        const float lower = Enlighten::kFalloffTableDistances[i + 1] * Enlighten::kFalloffTableDistances[i + 1];
        // At x = upper the result is table[i] and at x = lower it is table[i + 1], with a straight
        // line in squared distance between them. The last test keeps a segment of no width from
        // dividing by zero.
        if (x >= lower && x <= upper && upper > lower)
            return table[i] + (upper - x) / (upper - lower) * (table[i + 1] - table[i]);
    }
    return table[15];
}

void BM_HandSolveLoop(benchmark::State& state)
{
    GIBenchScene& scene = GetGIBenchScene();
    const size_t count = scene.samples.size() / 6;
    std::vector<float> direct(count * 3);
    // The mean bounced light is carried from one iteration to the next, so bounces build up over
    // the run. It stays bounded, because a round passes on at most about 0.75 * 0.9 = 0.68 of it.
    std::vector<float> previous(3, 0.0f);
    for (auto _ : state)
    {
        for (size_t s = 0; s < count; ++s)
        {
            const float* p = &scene.samples[s * 6];
            float rgb[3] = {0, 0, 0};
            for (const Enlighten::StoredLight& light : scene.lights)
            {
                const float d[3] = {light.point.position[0] - p[0], light.point.position[1] - p[1],
                                    light.point.position[2] - p[2]};
                const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                // Written as negations so that a NaN distance is skipped as well. A sample exactly
                // at the light is skipped because the cosine below divides by the distance.
                if (!(distance < light.point.radius) || !(distance > 0.0f))
                    continue;
                const float ratio = distance / light.point.radius;
                // A surface that faces away gives a negative cosine, which is clamped so that it
                // takes no light instead of losing some.
                const float cosine = std::max(0.0f, (p[3] * d[0] + p[4] * d[1] + p[5] * d[2]) / distance);
                const float w = GIBenchFalloff(light.point.falloffTable, ratio * ratio) * cosine;
                for (int i = 0; i < 3; ++i)
                    rgb[i] += light.point.colour[i] * w;
            }
            std::memcpy(&direct[s * 3], rgb, sizeof(rgb));
        }
        // Seven floats per cluster: three for the direct light, three for the summed normal and
        // one for the number of samples.
        std::vector<float> sums(GIBenchScene::kClusters * 7, 0.0f);
        for (size_t s = 0; s < count; ++s)
        {
            float* sum = &sums[size_t(scene.clusters[s]) * 7];
            for (int i = 0; i < 3; ++i)
                sum[i] += direct[s * 3 + size_t(i)], sum[3 + i] += scene.samples[s * 6 + 3 + size_t(i)];
            sum[6] += 1.0f;
        }
        double weighted[3] = {0, 0, 0}, area = 0;
        for (uint32_t c = 0; c < GIBenchScene::kClusters; ++c)
        {
            const float* sum = &sums[size_t(c) * 7];
            float n[3] = {sum[3], sum[4], sum[5]};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // The summed normal is scaled back to length 1, giving one mean direction per cluster
            // for the sky lookup.
            for (float& v : n)
                v /= length;
            float sky[3];
            Enlighten::EvaluateEnvironment(scene.environment, n, sky);
            for (int i = 0; i < 3; ++i)
            {
                const float a = float((scene.albedo[c] >> (8 * i)) & 0xFF) / 255.0f;
                // The cluster's mean direct light, its sky light and the last bounce are added,
                // tinted by the albedo and scaled by 0.9. Multiplying by the sample count makes
                // the division by area below a mean over samples, not over clusters.
                weighted[i] += double(a * (sum[i] / sum[6] + sky[i] + previous[size_t(i)]) * 0.9f) * sum[6];
            }
            area += sum[6];
        }
        // Replaced after all clusters are done, so each of them has used the same earlier value.
        for (int i = 0; i < 3; ++i)
            previous[size_t(i)] = float(weighted[i] / area);
        for (size_t s = 0; s < count; ++s)
        {
            float sky[3];
            Enlighten::EvaluateEnvironment(scene.environment, &scene.samples[s * 6 + 3], sky);
            // The image holds the sky and the bounced light. Direct light reaches it only by way
            // of previous.
            scene.image[s] = GIBenchEncode(sky[0] + previous[0], sky[1] + previous[1], sky[2] + previous[2]);
        }
        benchmark::DoNotOptimize(scene.image.data());
    }
}
BENCHMARK(BM_HandSolveLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

constexpr int kGIBenchSceneLights = 1000;

struct GIBenchLights
{
    std::vector<std::unique_ptr<Light>> lights;
    GIBenchLights()
    {
        for (int i = 0; i < kGIBenchSceneLights; ++i)
        {
            lights.push_back(std::make_unique<Light>(kMemDefault, 5000 + i, nullptr));
            SharedLightData& data = lights.back()->GetWritableLightData();
            // Every third light is a spot, which makes 334 spots and 666 points.
            data.type = i % 3 == 0 ? kLightSpot : kLightPoint;
            data.localToWorld.SetTranslate(Vector3f(float(i), 1.0f, float(i % 17)));
            // The fields above were written straight into the shared data, so Precalc follows them
            // and comes before the light is enabled.
            lights.back()->Precalc();
            lights.back()->SetEnabled(true);
        }
    }
};

void BM_FrameUpdate1000UnchangedLights(benchmark::State& state)
{
    static GIBenchLights lights;
    EnlightenRuntimeManager* runtime = GetEnlightenRuntimeManager();
    runtime->UpdateGIData("");
    // One update and its flush run before timing, so the cost of meeting 1,000 new lights is left
    // out and the loop sees unchanged ones.
    runtime->Update();
    runtime->GetUpdateManager()->Flush();
    for (auto _ : state)
    {
        runtime->Update();
        // The frame does not wait for the solve; the next frame would skip
        // while it runs, so the wait stays outside the measured time.
        state.PauseTiming();
        runtime->GetUpdateManager()->Flush();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FrameUpdate1000UnchangedLights)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The signature the runtime keeps for a light, by hand: the same values
// hashed in the same order, so the hashes are the engine's.
Hash128 GIBenchHandSignature(Light& light)
{
    // The signature is of the light's current values.
    light.EnsureTransformUpToDate();
    const SharedLightData& d = light.GetLightData();
    uint64_t h1 = 0, h2 = 0;
    // Both hash halves go in as seeds and come back updated, so each call builds on the one
    // before. Changing the order or the size of any step changes the final signature.
    const auto add = [&h1, &h2](const void* p, size_t n) { SpookyHash128(p, n, &h1, &h2); };
    // Copied into a 32-bit integer so that exactly four bytes are hashed, whatever size the enum
    // has.
    const int32_t type = d.type;
    add(&type, 4);
    int32_t q[16];
    // The matrix is reduced to thousandths, so movements too small to change the rounded number
    // leave the signature alone. 1.2344 gives 1234. Truncation goes towards zero, so -1.2344 gives
    // -1233, and the engine's hash must be matched in this too.
    for (int k = 0; k < 16; ++k)
        q[k] = int32_t(std::trunc(double(d.localToWorld.GetPtr()[k]) * 1000.0 + 0.5));
    // The matrix is hashed on its own from zero seeds, and its 16-byte result is then added as one
    // value. Feeding the 64 bytes straight into h1 and h2 would give another signature.
    uint64_t f1 = 0, f2 = 0;
    SpookyHash128(q, sizeof(q), &f1, &f2);
    const uint64_t frame[2] = {f1, f2};
    add(frame, 16);
    add(&d.range, 4);
    add(&d.spotAngle, 4);
    // Gathered into one array because the colour goes in as a single 16-byte step. Four steps of
    // four bytes would hash differently.
    const float colour[4] = {d.color.r, d.color.g, d.color.b, d.color.a};
    add(colour, 16);
    add(&d.intensity, 4);
    add(&d.bounceIntensity, 4);
    const int32_t shadows = d.shadows.type;
    add(&shadows, 4);
    add(&d.colorTemperature, 4);
    // Zeros still change the hash. Leaving one out, or giving it another width, would make the
    // comparison with the engine's signature fail.
    const uint8_t zero8 = 0;
    add(&zero8, 1);
    add(&zero8, 1);
    const uint32_t zero32 = 0;
    const uint64_t zero64 = 0;
    add(&zero32, 4);
    add(&zero32, 4);
    add(&zero64, 8);
    // Added last because the engine side adds the bake output after the light signature is
    // complete.
    const uint32_t bake = d.GetBakeOutput();
    add(&bake, 4);
    return Hash128(h1, h2);
}

void BM_HandLightSignatures(benchmark::State& state)
{
    static GIBenchLights lights;
    // Sized before timing, so the loop writes into memory that is already there.
    std::vector<Hash128> signatures(lights.lights.size());
    // The loop computes what the runtime computes, or the ratio means nothing.
    for (const std::unique_ptr<Light>& light : lights.lights)
    {
        GISignatureBuilder engine;
        // The builder continues from the finished light signature, so the bake output is chained
        // onto it just as the hand version does.
        engine.hash = ComputeGILightSignature(*light);
        engine.AddValue(uint32_t(light->GetLightData().GetBakeOutput()));
        if (!(engine.hash == GIBenchHandSignature(*light)))
        {
            // Returning before the timed loop means that a mismatch is reported as an error and no
            // time is measured for this benchmark.
            state.SkipWithError("the hand-written signature differs from the runtime's");
            return;
        }
    }
    for (auto _ : state)
    {
        for (size_t i = 0; i < lights.lights.size(); ++i)
            signatures[i] = GIBenchHandSignature(*lights.lights[i]);
        benchmark::DoNotOptimize(signatures.data());
    }
}
BENCHMARK(BM_HandLightSignatures)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PrintGIUpdateRatios(const bench::RunTimes& times)
{
    // Both names carry the "/real_time" ending that UseRealTime adds. Without it they would not
    // match the reported benchmarks.
    bench::PrintRatio(times, "kit solve 256x256, 8 lights, 4 threads / single-threaded loop (at most 0.5)",
                      "BM_KitSolve4Threads/real_time", "BM_HandSolveLoop/real_time");
    bench::PrintRatio(times, "frame update, 1,000 unchanged lights / signature loop (at most 1.5)",
                      "BM_FrameUpdate1000UnchangedLights/real_time", "BM_HandLightSignatures/real_time");
}

bool QuietGIBenchConsole(int, const char*, va_list)
{
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    // The object model comes first because the settings object below is created through it.
    bench::StartObjectModel();
    SetPrintfConsoleHook(&QuietGIBenchConsole);
    LightmapSettings* settings = static_cast<LightmapSettings*>(
        CreateObjectFromType(&TypeRecords::LightmapSettings, 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kManagerLightmapSettings, settings);
    // Realtime lightmaps are switched on in the registered settings before the runtime is
    // initialised.
    settings->GetGISettings().m_EnableRealtimeLightmaps = true;
    // The light manager is created before the runtime and before a benchmark enables its lights.
    CreateLightManager();
    InitializeEnlightenRuntime();
    bench::RatioReporter reporter(PrintGIUpdateRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
