// The echoes at speed: 2,000 live rays in a room of 200 edge walls, one
// LevelManager.Update per frame with the echo dots' update and late update
// (dots and trails), beside the same rays cast with Physics2D.RaycastNonAlloc
// once per ray per frame in a plain loop, the cost that casting only on
// arrival avoids. Prints the ratio (target below 0.5) and the managed bytes
// allocated over 600 frames after warm-up (target 0). The batches upload
// into engine meshes through the scripts' Mesh, on the tests' recording
// device (nothing is drawn).

#include "Game/Scripts/Echo/EchoDots.h"
#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Echo/QuadBatch.h"
#include "Game/Scripts/Echo/SoundRay.h"
#include "Game/Scripts/Echo/ZoneGrid.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Game/Scripts/Levels/Layers.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Physics2D.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "bench/BenchmarkSupport.h"
#include "bench/EchoBenchSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace
{
// main starts the scripting runtime, then MakeScene builds the room, the managers and the rays
// once and leaves them in the static pointers below. Both benchmarks run on that one scene and
// move the same simulated clock through NextFrame. BM_LevelManagerUpdate steps the level and the
// dots, while BM_CastEveryRayEveryFrame only reads the rays from wherever the level last left
// them. The first also records the allocation figure that PrintRatios prints at the end.
constexpr int kSegmentsPerSide = 50;
constexpr float kHalfSize = 25.0f;
constexpr int kPulses = 100;
constexpr int kRaysPerPulse = 20;
constexpr int kRays = kPulses * kRaysPerPulse;
constexpr int kWarmUpFrames = 600;
constexpr int kCountedFrames = 600;
constexpr double kFrame = 1.0 / 60.0;

// Simulated seconds, moved only by NextFrame, so the scene's time does not depend on how fast the
// benchmark runs.
double s_Now = 100.0;
double Clock()
{
    return s_Now;
}

TimeManager* s_Time = nullptr;
Game::LevelManager* s_Level = nullptr;
Game::EchoDots* s_Dots = nullptr;
Nakri::Array<CorvaEngine::RaycastHit2D>* s_Hits = nullptr;
// Stays at -1 until BM_LevelManagerUpdate has measured it, so a printed -1 means that benchmark
// did not get that far.
double s_BytesPerCountedFrames = -1.0;

// The clock must move before the time manager updates, because the manager reads it through Clock.
void NextFrame()
{
    s_Now += kFrame;
    s_Time->Update();
}

void AddWall(float x1, float y1, float x2, float y2)
{
    GameObject* wall = CreateGameObject("Wall", "Transform", nullptr);
    auto* edge = static_cast<EdgeCollider2D*>(AddComponent(*wall, &TypeRecords::EdgeCollider2D));
    const Vector2f points[] = {Vector2f(x1, y1), Vector2f(x2, y2)};
    edge->SetPoints(points, 2);
}

// Gives each batch its own object, with the mesh filter and renderer added before the script. It
// allocates a managed array, and MakeScene calls it inside RunGuarded.
Nakri::Array<Game::QuadBatch*>* Batches(int32_t count, bool dots)
{
    auto* batches = Nakri::Array<Game::QuadBatch*>::New(count);
    for (int32_t i = 0; i < count; ++i)
    {
        GameObject* holder = CreateGameObject("Batch", "Transform", nullptr);
        AddComponent(*holder, &TypeRecords::MeshFilter);
        AddComponent(*holder, &TypeRecords::MeshRenderer);
        batches->GetData()[i] = dots ? static_cast<Game::QuadBatch*>(bench::AddScript<Game::DotQuadBatch>(*holder))
                                     : bench::AddScript<Game::QuadBatch>(*holder);
    }
    return batches;
}

// Returns false when a script could not be added, when managed code raised, or when the ray count
// is wrong; main then exits before any benchmark runs.
bool MakeScene()
{
    s_Time = bench::StartEchoManagers(&Clock);
    // Meshes go to a device as they are made; static: it serves the whole run.
    static RecordingGfxDevice device;
    SetGfxDevice(&device);
    auto* shader =
        static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
    auto* material =
        static_cast<Material*>(CreateObjectFromType(&TypeRecords::Material, 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    material->SetShader(shader);

    // 200 walls: each side of the room in 50 segments.
    const float step = 2.0f * kHalfSize / float(kSegmentsPerSide);
    for (int i = 0; i < kSegmentsPerSide; ++i)
    {
        // The step is 50 / 50 = 1 unit, so i = 0 spans -25 to -24 and i = 49 spans 24 to 25. The
        // four walls of each pass run counter-clockwise: bottom rightwards, right upwards, top
        // leftwards, left downwards.
        const float a = -kHalfSize + step * float(i);
        const float b = a + step;
        AddWall(a, -kHalfSize, b, -kHalfSize);
        AddWall(kHalfSize, a, kHalfSize, b);
        AddWall(b, kHalfSize, a, kHalfSize);
        AddWall(-kHalfSize, b, -kHalfSize, a);
    }

    GameObject* scene = CreateGameObject("Echoes", "Transform", nullptr);
    Game::EchoSettings* settings = bench::AddScript<Game::EchoSettings>(*scene);
    s_Dots = bench::AddScript<Game::EchoDots>(*scene);
    s_Level = bench::AddScript<Game::LevelManager>(*scene);
    if (settings == nullptr || s_Dots == nullptr || s_Level == nullptr)
        return false;
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            s_Dots->settings = settings;
            s_Dots->material = static_cast<CorvaEngine::Material*>(GetOrCreateScriptingWrapper(material));
            // Room for every live trail in the active batches.
            s_Dots->activeBatches = Batches((kRays + 74) / 75, false);
            s_Dots->trailBatches = Batches(8, false);
            s_Dots->dotBatches = Batches(8, true);
            s_Level->echoSettings = settings;
            s_Level->echoDots = s_Dots;
            s_Level->zoneGrid = Game::ZoneGrid::New();
            NextFrame();
            NextFrame();
            s_Dots->Start();
            // Rays that never run out: no hit limit, energy for ever.
            for (int p = 0; p < kPulses; ++p)
            {
                // Places the pulses on a 10 by 10 grid from -20 to 20, at least 5 units inside the
                // walls: p = 0 lies at (-20, -20) and p = 99 at (20, 20).
                const float x = -20.0f + 40.0f * float(p % 10) / 9.0f;
                const float y = -20.0f + 40.0f * float(p / 10) / 9.0f;
                s_Level->EmitRays(kRaysPerPulse, -1, 0, x, y, 1.0e6f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 6.2831855f,
                                  CorvaEngine::Vector3(), 0.0f, 0.0f);
            }
            // Made once here, so the casting loop needs no new array; its length of one limits
            // each cast to one reported hit.
            s_Hits = Nakri::Array<CorvaEngine::RaycastHit2D>::New(1);
        });
    // The count must be exact, because both benchmarks report kRays items per frame whatever the
    // list holds.
    if (raised != nullptr || s_Level->rays->Count() != kRays)
    {
        std::fprintf(stderr, "the scene raised or lost rays\n");
        return false;
    }
    return true;
}

// Keeps the order of a game frame: time first, then the updates, and the late update after both.
void EchoFrame()
{
    NextFrame();
    s_Level->Update();
    s_Dots->Update();
    s_Dots->LateUpdate();
}

void BM_LevelManagerUpdate(benchmark::State& state)
{
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            // Google Benchmark may call this function several times while it settles the iteration
            // count. The warm-up and the counted frames then run again, outside the timed loop,
            // and the last call's byte figure is the one kept.
            for (int i = 0; i < kWarmUpFrames; ++i)
                EchoFrame();
            // This total counts bytes ever allocated and does not fall when memory is collected,
            // so the difference is what the counted frames allocated.
            const size_t before = GC_get_total_bytes();
            for (int i = 0; i < kCountedFrames; ++i)
                EchoFrame();
            s_BytesPerCountedFrames = double(GC_get_total_bytes() - before);
            for (auto _ : state)
                EchoFrame();
        });
    // An exception leaves the timed loop early, so the run is marked as failed instead of
    // reporting a time.
    if (raised != nullptr)
        state.SkipWithError("a frame raised");
    state.counters["rays"] = double(s_Level->rays->Count());
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_LevelManagerUpdate)->Unit(benchmark::kMicrosecond);

void BM_CastEveryRayEveryFrame(benchmark::State& state)
{
    const int32_t mask = Game::Layers::WallMask();
    Game::LevelManager::RayList* rays = s_Level->rays.Get();
    int32_t hits = 0;
    for (auto _ : state)
    {
        // Advances time here as well, so both sides of the ratio pay for the clock and the time
        // manager.
        NextFrame();
        // Restarts each frame, so the counter reports the hits of the last frame, from 0 to 2,000,
        // and not a running sum.
        hits = 0;
        for (int32_t i = 0; i < rays->Count(); ++i)
        {
            const Game::SoundRay* ray = (*rays)[i];
            // The velocity serves as the cast direction. The level is not updated in this loop, so
            // the rays stay put and each frame repeats the same casts.
            hits += CorvaEngine::Physics2D::RaycastNonAlloc(CorvaEngine::Vector2(ray->position.x, ray->position.y),
                                                            CorvaEngine::Vector2(ray->velocity.x, ray->velocity.y),
                                                            s_Hits, Game::SoundRay::kCastDistance, mask);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_CastEveryRayEveryFrame)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nratio (target < 0.5):\n");
    bench::PrintRatio(times, "LevelManager.Update / a cast per ray", "BM_LevelManagerUpdate",
                      "BM_CastEveryRayEveryFrame");
    std::printf("managed bytes allocated over %d frames after %d of warm-up (target 0): %.0f\n", kCountedFrames,
                kWarmUpFrames, s_BytesPerCountedFrames);
}
} // namespace

// The scripting runtime must be up before MakeScene adds script components and allocates managed
// arrays.
int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kGameScriptsImageName, &RegisterGameScriptsImage))
        return 1;
    if (!MakeScene())
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
