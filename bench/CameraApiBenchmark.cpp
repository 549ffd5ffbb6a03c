// The scripts' camera calls: Camera.main among 100 tagged game objects (the
// main camera's the last of them), and 100,000 WorldToScreenPoint calls per
// iteration through the managed API, beside the camera operations called
// directly from C++ on the same camera. Prints the ratios (target <= 1.5).

#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
// Compares calls through the managed camera class with the native calls, both on one camera.
// StartScene sets up the engine assembly, the screen and the tagged objects, then stores the
// camera, its scripting wrapper and a fixed table of points in globals. The four benchmarks only
// read these, in script and native pairs with the same input. main needs the scripting runtime
// running before StartScene, which creates the wrapper.
constexpr const char* kBenchImageName = "BenchCamera.dll";
// The image registers nothing: the benchmarks call the managed API from C++, but
// StartScriptingBenchmark takes an image.
void RegisterBenchImage(Nakri::ImageBuilder&) {}

constexpr int kTaggedObjects = 100;
constexpr uint16_t kMainCameraTag = 5;
constexpr uint16_t kOtherTag = 1;
constexpr int kPoints = 100000;

::Camera* g_Camera = nullptr;
CorvaEngine::Camera* g_Managed = nullptr;
Vector3f g_Points[kPoints];

// 99 tagged objects without a camera, then the main camera on a 1000 x 500
// screen, a little off the origin and turned, so that the conversions do
// their whole work.
bool StartScene()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    // The assembly's name has to be in the list before AfterLoad runs on the manager.
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->AfterLoad(0);
    ReportScreenGeometry(1000, 500, kLandscapeLeft);
    for (int i = 0; i < kTaggedObjects - 1; ++i)
        CreateGameObject("tagged", "Transform", nullptr)->SetTag(kOtherTag);
    GameObject* holder = CreateGameObject("Main Camera", "Transform", "Camera", nullptr);
    holder->SetTag(kMainCameraTag);
    holder->GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, -10.0f));
    // Sine and cosine of 5 degrees in y and w: a turn of 10 degrees about the vertical axis.
    holder->GetTransformPtr()->SetRotation(Quaternionf(0.0f, 0.0871557f, 0.0f, 0.9961947f));
    g_Camera = holder->QueryComponent<::Camera>();
    g_Managed = static_cast<CorvaEngine::Camera*>(GetOrCreateScriptingWrapper(g_Camera));
    // x runs from -20 to 20, y from -11 to 11 and z from 0 to 16; point 7 is (-13, -4, 7). The
    // three periods share no factor, so the points repeat only after 16031.
    for (int i = 0; i < kPoints; ++i)
        g_Points[i] = Vector3f(float(i % 41) - 20.0f, float(i % 23) - 11.0f, float(i % 17));
    // The wrappers and the calls' first lookups before the timing.
    const Vector3f native = g_Camera->WorldToScreenPoint(g_Points[7]);
    const CorvaEngine::Vector3 managed =
        g_Managed->WorldToScreenPoint(CorvaEngine::Vector3(g_Points[7].x, g_Points[7].y, g_Points[7].z));
    // Compared without tolerance: the managed path must give the very floats of the native one,
    // and Camera.main must return the same wrapper object, not just an equal camera.
    return g_Managed != nullptr && CorvaEngine::Camera::get_main() == g_Managed && managed.x == native.x &&
           managed.y == native.y && managed.z == native.z;
}

void BM_ScriptCameraMain(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CorvaEngine::Camera::get_main());
}
BENCHMARK(BM_ScriptCameraMain);

// The same search without the managed layer, so the difference from BM_ScriptCameraMain is that
// layer's cost.
void BM_NativeFindMainCamera(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FindMainCameraComponent());
}
BENCHMARK(BM_NativeFindMainCamera);

void BM_ScriptWorldToScreenPoint(benchmark::State& state)
{
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kPoints; ++i)
        {
            const Vector3f& p = g_Points[i];
            // Building the managed vector from the native one is part of the timed script call.
            // The sum uses each result, so that no call can be optimised away.
            sum += g_Managed->WorldToScreenPoint(CorvaEngine::Vector3(p.x, p.y, p.z)).x;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Counts single conversions, so the items per second are calls, not passes over the table.
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ScriptWorldToScreenPoint)->Unit(benchmark::kMillisecond);

void BM_NativeWorldToScreenPoint(benchmark::State& state)
{
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kPoints; ++i)
            sum += g_Camera->WorldToScreenPoint(g_Points[i]).x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
// The same unit as the script version, since PrintRatio divides the two times as they stand.
BENCHMARK(BM_NativeWorldToScreenPoint)->Unit(benchmark::kMillisecond);

// Script time over native time: 3 ms against 2 ms prints 1.50, which just meets the target.
void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nratio (target <= 1.5):\n");
    bench::PrintRatio(times, "Camera.main / FindMainCameraComponent", "BM_ScriptCameraMain", "BM_NativeFindMainCamera");
    bench::PrintRatio(times, "WorldToScreenPoint script / native", "BM_ScriptWorldToScreenPoint",
                      "BM_NativeWorldToScreenPoint");
}
} // namespace

// If the runtime or the scene fails to start, the program returns 1 before any benchmark runs, so
// no ratio comes from a half-built scene.
int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return 1;
    if (!StartScene())
    {
        std::fprintf(stderr, "the scene's main camera does not answer\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
