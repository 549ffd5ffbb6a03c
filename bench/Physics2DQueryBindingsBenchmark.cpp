// A sound pulse's rays through the scripting API: a fan of 64 rays of length
// 20 from the middle of a room walled by 100 box colliders, each cast into an
// 8-element RaycastHit2D array through the internal call of
// Physics2D.RaycastNonAlloc, beside PhysicsQuery2D::Raycast into a native
// buffer on the same world. The ratio (aim: under 1.3x) and the collector's
// bytes per scripted fan (aim: 0) are printed after the run.

#include "bench/BenchmarkSupport.h"

#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/Physics2D.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// StartScene puts kWallBoxes / 4 boxes on a side with integer division, so the count must stay a
// multiple of four: 102 would still build only 100.
constexpr int kWallBoxes = 100;
constexpr int kRays = 64;
// Capacity of both the managed array and the native buffer, so that both sides cut off a ray's
// hits at the same number.
constexpr int kResults = 8;
constexpr float kRayLength = 20.0f;
constexpr const char* kBenchImageName = "BenchPhysics2D.dll";

void RegisterBenchImage(Nakri::ImageBuilder&) {}

// Shared by the setup, the two benchmarks and the report: StartScene fills the directions and the
// array, the benchmarks leave their counts, and PrintRatios reads them at the end.
struct Scene
{
    std::vector<Vector2f> directions;
    Nakri::Array<CorvaEngine::RaycastHit2D>* results = nullptr;
    int32_t scriptHits = 0;
    int32_t nativeHits = 0;
    // Stays negative when the scripted fan has not run, which tells that case from a measured 0.
    double bytesPerFan = -1.0;
};
Scene g_Scene;

void AddWallBox(const Vector2f& position)
{
    GameObject* gameObject = CreateGameObject("Wall", "Transform", nullptr);
    gameObject->GetTransformPtr()->SetPosition(Vector3f(position.x, position.y, 0.0f));
    BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*gameObject, &TypeRecords::BoxCollider2D));
    box->SetSize(Vector2f(1.0f, 1.0f));
}

bool StartScene()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->AfterLoad(0);

    SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
    Physics2DSettings* settings = static_cast<Physics2DSettings*>(
        CreateObjectFromType(&TypeRecords::Physics2DSettings, 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetGameManager(kManagerPhysics2DSettings, settings);
    // The world takes its gravity from the settings, so these are created and reset first.
    GetPhysicsManager2D()->CreateWorld(settings->GetGravity());
    settings->AfterLoad(0);

    // A square room 25 boxes a side (its corners shared), its walls 12 from
    // the middle: every ray of length 20 crosses one wall, some two boxes.
    const int perSide = kWallBoxes / 4;
    for (int i = 0; i < perSide; ++i)
    {
        // With 25 boxes a side the step is 0.96, so along runs from -12 to 11.04 and never reaches
        // 12. Each corner is therefore placed once, by the wall that starts there, and the unit
        // boxes overlap by 0.04, leaving no gap for a ray. The corner centres lie about 17 from
        // the middle, within the ray length of 20.
        const float along = -12.0f + 24.0f * static_cast<float>(i) / static_cast<float>(perSide);
        AddWallBox(Vector2f(along, -12.0f));
        AddWallBox(Vector2f(12.0f, along));
        AddWallBox(Vector2f(-along, 12.0f));
        AddWallBox(Vector2f(-12.0f, -along));
    }
    for (int i = 0; i < kRays; ++i)
    {
        // The half step keeps every ray off the axes and the diagonals: the first points at about
        // 0.049 radians, and the diagonal at 8/64 of a turn falls between the rays at 7.5/64 and
        // 8.5/64.
        const float angle = 6.2831853f * (static_cast<float>(i) + 0.5f) / static_cast<float>(kRays);
        g_Scene.directions.push_back(Vector2f(std::cos(angle), std::sin(angle)));
    }
    g_Scene.results = Nakri::Array<CorvaEngine::RaycastHit2D>::New(kResults);
    return g_Scene.results != nullptr;
}

int32_t ScriptFan()
{
    // Origin, direction and filter go to the internal call by address. The filter is built once
    // per fan, inside the timed work, with every layer bit set and an unbounded depth range. All
    // the rays share one results array; only the hit counts are added up.
    CorvaEngine::Vector2 origin(0.0f, 0.0f);
    CorvaEngine::ContactFilter2D filter = CorvaEngine::ContactFilter2D::CreateLegacyFilter(-1, -INFINITY, INFINITY);
    int32_t hits = 0;
    for (const Vector2f& d : g_Scene.directions)
    {
        CorvaEngine::Vector2 direction(d.x, d.y);
        hits += CorvaEngine::Physics2D::INTERNAL_CALL_Internal_RaycastNonAlloc(&origin, &direction, kRayLength, &filter,
                                                                               g_Scene.results);
    }
    return hits;
}

void BM_ScriptRaycastNonAllocFan(benchmark::State& state)
{
    g_Scene.scriptHits = ScriptFan(); // every hit collider gets its wrapper
    // Read after the untimed fan, so that wrappers made there do not count as a cost per fan. The
    // benchmark library may call this function several times with growing iteration counts; each
    // call measures afresh and the last one's figure is printed.
    const size_t before = Nakri::GetTotalAllocatedBytes();
    int64_t fans = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ScriptFan());
        ++fans;
    }
    g_Scene.bytesPerFan = fans > 0 ? double(Nakri::GetTotalAllocatedBytes() - before) / double(fans) : 0.0;
    state.counters["hits"] = g_Scene.scriptHits;
}
BENCHMARK(BM_ScriptRaycastNonAllocFan)->Unit(benchmark::kMicrosecond);

void BM_NativeRaycastFan(benchmark::State& state)
{
    const PhysicsQuery2D& query = GetPhysicsManager2D()->GetPhysicsQuery();
    const ContactFilter2D filter = []
    {
        const CorvaEngine::ContactFilter2D managed =
            CorvaEngine::ContactFilter2D::CreateLegacyFilter(-1, -INFINITY, INFINITY);
        ContactFilter2D native;
        static_assert(sizeof(native) == sizeof(managed));
        // The bytes are copied as they are, so both structs must lay out their fields alike. The
        // static_assert stops the build on a difference in size, but not on two fields of equal
        // size changing places.
        std::memcpy(static_cast<void*>(&native), &managed, sizeof(native));
        return native;
    }();
    RaycastHit2D buffer[kResults];
    const Vector2f origin(0.0f, 0.0f);
    int32_t hits = 0;
    for (auto _ : state)
    {
        // Reset for each fan, so that the value left after the loop is the count of one fan, like
        // scriptHits, and not a total over the iterations.
        hits = 0;
        for (const Vector2f& direction : g_Scene.directions)
            hits += query.Raycast(origin, direction, filter, nullptr, false, buffer, kResults, kRayLength);
        benchmark::DoNotOptimize(buffer);
    }
    g_Scene.nativeHits = hits;
    state.counters["hits"] = hits;
}
BENCHMARK(BM_NativeRaycastFan)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    // The times are looked up by the registered function names, so renaming a benchmark means
    // changing them here too. The hit counts show whether both sides did the same work, without
    // which the ratio says little.
    bench::PrintRatio(times, "script / native 64-ray fan (<1.3)", "BM_ScriptRaycastNonAllocFan", "BM_NativeRaycastFan");
    std::printf("hits per fan: script %d, native %d; collector bytes per scripted fan: %.1f\n", g_Scene.scriptHits,
                g_Scene.nativeHits, g_Scene.bytesPerFan);
}
} // namespace

// The benchmarks are registered before main but run only inside RunBenchmarks, so g_Scene is
// filled by the time they use it. The scripting runtime starts before StartScene, which creates
// managed objects.
int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return 1;
    if (!StartScene())
    {
        std::fprintf(stderr, "the 2D room did not start\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
