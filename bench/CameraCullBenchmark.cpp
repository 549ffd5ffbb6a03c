// Camera culling of 10,000 mesh renderers with random boxes (about half in
// view, one layer with a cull distance), on one and on four workers, beside
// a plain loop testing the same world boxes against the same six planes and
// writing the visible indices; and the render set-up per camera. The ratios
// are the engine's time over the plain loop's.

#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

namespace
{
constexpr int kRenderers = 10000;

struct Scene
{
    Camera* camera = nullptr;
    std::vector<MeshRenderer*> renderers;
};

// A function-local static builds the scene on the first call, so each benchmark gets the same
// objects whichever one runs first. Every caller fetches it before its timing loop, which keeps
// the building out of the measurements.
Scene& TheScene()
{
    static Scene scene = []
    {
        Scene made;
        ReportScreenGeometry(1000, 500, kLandscapeLeft);
        InstallCameraRenderSteps();
        Mesh* mesh =
            static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        // The triangle spans -0.5 to 0.5 in x and y and 0 to 0.5 in z, so its box has a volume in
        // all three axes.
        const Vector3f positions[] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0, 0.5f, 0.5f)};
        mesh->SetVertices(positions, 3);
        mesh->RecalculateBounds();
        // The fixed seed repeats the layout from run to run of one build. The distribution's
        // algorithm and the order in which the arguments below are evaluated are left to the
        // compiler and library, so visible counts may differ between toolchains.
        std::mt19937 random(7);
        // A camera at the origin looking down +z with a 60 degree view: boxes
        // spread over a half-space either side of its view axis.
        std::uniform_real_distribution<float> lateral(-300.0f, 300.0f), depth(-200.0f, 900.0f);
        for (int i = 0; i < kRenderers; ++i)
        {
            GameObject* gameObject = CreateGameObject("Mesh", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
            gameObject->GetTransformPtr()->SetPosition(
                Vector3f(lateral(random), lateral(random) * 0.5f, depth(random)));
            // Indices 0, 10, up to 9990 match, which puts 1,000 of the 10,000 renderers on the
            // layer that gets the cull distance of 300 below.
            if (i % 10 == 0)
                gameObject->SetLayer(3);
            made.renderers.push_back(gameObject->QueryComponent<MeshRenderer>());
        }
        GameObject* cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        made.camera = cameraObject->QueryComponent<Camera>();
        made.camera->SetLayerCullDistance(3, 300.0f);
        // No benchmark body updates the renderers itself, so this one update has to come after the
        // last object is placed.
        GetRendererUpdateManager().IncrementFrameIndex();
        GetRendererUpdateManager().UpdateAllJobified(*GetRendererScene());
        return made;
    }();
    return scene;
}

void BM_CameraCull(benchmark::State& state)
{
    Scene& scene = TheScene();
    // The library may call this function several times per argument while it settles the iteration
    // count, so each call makes its own queue and destroys it again. Both stay outside the timed
    // loop.
    CreateJobQueue("Corva Job System", "Worker Thread", int32_t(state.range(0)));
    size_t visible = 0;
    for (auto _ : state)
    {
        // A fresh result object per iteration means that its construction and destruction are part
        // of the measured time.
        CameraCullingResult results;
        scene.camera->CullWithFlags(results, 0);
        visible = results.visibleRenderers.size();
        benchmark::DoNotOptimize(results.visibleIndices[0].data());
    }
    DestroyJobQueue();
    state.counters["visible"] = double(visible);
}
// The work is spread over worker threads, so wall time is measured; the calling thread's CPU time
// would leave the workers' share out.
BENCHMARK(BM_CameraCull)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainCull(benchmark::State& state)
{
    Scene& scene = TheScene();
    SceneCullingParameters parameters;
    scene.camera->CalculateCullingParameters(parameters);
    RendererScene& rendererScene = *GetRendererScene();
    // The boxes are copied before timing, so the loop reads one plain array and does not touch the
    // scene.
    std::vector<AABB> boxes(rendererScene.GetBoundsConst(), rendererScene.GetBoundsConst() + rendererScene.GetCount());
    std::vector<int32_t> visible(boxes.size());
    for (auto _ : state)
    {
        int32_t count = 0;
        // Indices are packed from the front: if boxes 0, 2 and 5 pass, visible starts 0, 2, 5 and
        // count is 3. The vector has room for every box, so no growth check is needed. Only the
        // six planes are tested here; the layer's cull distance is not.
        for (size_t i = 0; i < boxes.size(); ++i)
            if (IntersectAABBPlanes(boxes[i], parameters.planes, 6))
                visible[size_t(count++)] = int32_t(i);
        benchmark::DoNotOptimize(visible.data());
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCull)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SetupRender(benchmark::State& state)
{
    Scene& scene = TheScene();
    RecordingGfxDevice device;
    device.recording = false;
    // Declared after the device, so it is destroyed first and the device outlives its
    // installation.
    ScopedGfxDevice installed(&device);
    ShaderPassContext context;
    for (auto _ : state)
    {
        scene.camera->SetupRender(context, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetupRender)->Unit(benchmark::kNanosecond)->UseRealTime();

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nCamera culling / plain plane loop:\n");
    // The keys must equal the registered names, to which Arg adds "/1" or "/4" and UseRealTime
    // adds "/real_time".
    bench::PrintRatio(times, "cull, 1 worker (target 1.5)", "BM_CameraCull/1/real_time", "BM_PlainCull/real_time");
    bench::PrintRatio(times, "cull, 4 workers (target below 1)", "BM_CameraCull/4/real_time", "BM_PlainCull/real_time");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
