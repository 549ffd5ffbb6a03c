// The scripts' 2D raycast: 10,000 Physics2D.RaycastNonAlloc calls per frame
// through the managed API into a field of 500 box colliders, beside 10,000
// bare s2World::RayCast calls with a nearest-hit callback on the same world.
// Beside those, the bare casts with what every query must do on top: the
// point test at the ray's start (the settings' queries-start-in-colliders,
// on by default) and, for each fixture met, the read of its collider's
// layer and Transform depth that the filter tests; and the bare casts with
// the query's own nearest-hit callback (its filter, its kept hit and the
// distance), without the start test or the scripting frames. Prints the
// ratios (target <= 1.3) and the collector's bytes per frame once every hit
// collider has its wrapper (0). The scripting manager is there, as in a
// game, so that every hit carries its collider's wrapper.

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Physics2D.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Physics2D/AttachedCollider2D.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Physics2D/Solver/s2World.h"
#include "Runtime/Physics2D/Solver/s2WorldCallbacks.h"
#include "bench/BenchmarkSupport.h"

#include "Platform/ManagedRuntime/BoehmGC.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
constexpr const char* kBenchImageName = "BenchPhysics2DQueries.dll";
void RegisterBenchImage(Nakri::ImageBuilder&) {}

constexpr int kColumns = 25;
constexpr int kRows = 20;
constexpr int kRays = 10000;
constexpr float kRayLength = 60.0f;

struct RayFan
{
    CorvaEngine::Vector2 origins[kRays];
    CorvaEngine::Vector2 directions[kRays];
};
RayFan g_Rays;
Nakri::Array<CorvaEngine::RaycastHit2D>* g_Results = nullptr;
double g_BytesPerFrame = -1.0;

// 500 unit boxes on a 2-unit grid; rays from points left of the field in
// every direction of a half turn, so most hit and some pass between boxes.
bool StartScene()
{
    // Hits name their colliders by their wrappers, of the engine image's classes.
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kBenchImageName));
    mono->AfterLoad(0);
    SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
    Physics2DSettings* settings = static_cast<Physics2DSettings*>(
        CreateObjectFromType(&TypeRecords::Physics2DSettings, 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetGameManager(kManagerPhysics2DSettings, settings);
    GetPhysicsManager2D()->CreateWorld(Vector2f(0.0f, 0.0f));
    settings->AfterLoad(0);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
        {
            GameObject* gameObject = CreateGameObject("box", "Transform", nullptr);
            gameObject->GetTransformPtr()->SetPosition(Vector3f(2.0f * column, 2.0f * row, 0.0f));
            auto* box = static_cast<BoxCollider2D*>(AddComponent(*gameObject, &TypeRecords::BoxCollider2D));
            box->SetSize(Vector2f(1.0f, 1.0f));
        }
    for (int i = 0; i < kRays; ++i)
    {
        const float angle = -1.5f + 3.0f * float(i) / float(kRays);
        g_Rays.origins[i] = CorvaEngine::Vector2(-3.0f, float(i % 40));
        g_Rays.directions[i] = CorvaEngine::Vector2(std::cos(angle), std::sin(angle));
    }
    g_Results = Nakri::Array<CorvaEngine::RaycastHit2D>::New(1);
    // A cast into the field's middle hits a box and must name it.
    const int32_t hits =
        CorvaEngine::Physics2D::RaycastNonAlloc(CorvaEngine::Vector2(-3.0f, 0.0f), CorvaEngine::Vector2(1.0f, 0.0f),
                                                g_Results, kRayLength, CorvaEngine::Physics2D::kDefaultRaycastLayers);
    if (hits != 1 || g_Results->GetData()[0].get_collider() == nullptr)
    {
        std::fprintf(stderr, "the cast's hit has no collider wrapper\n");
        return false;
    }
    return true;
}

int32_t ScriptFrame()
{
    int32_t hits = 0;
    for (int i = 0; i < kRays; ++i)
        hits += CorvaEngine::Physics2D::RaycastNonAlloc(g_Rays.origins[i], g_Rays.directions[i], g_Results, kRayLength,
                                                        CorvaEngine::Physics2D::kDefaultRaycastLayers);
    return hits;
}

void BM_ScriptRaycastNonAlloc(benchmark::State& state)
{
    ScriptFrame(); // every hit collider gets its wrapper
    const size_t before = GC_get_total_bytes();
    int64_t frames = 0;
    int32_t hits = 0;
    for (auto _ : state)
    {
        hits = ScriptFrame();
        benchmark::DoNotOptimize(hits);
        ++frames;
    }
    state.counters["hits"] = hits;
    g_BytesPerFrame = frames > 0 ? double(GC_get_total_bytes() - before) / double(frames) : 0.0;
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_ScriptRaycastNonAlloc);

class NearestHit final : public s2RayCastCallback
{
public:
    float ReportFixture(s2Fixture* fixture, const s2Vec2& point, const s2Vec2& normal, float fraction) override
    {
        m_Fixture = fixture;
        m_Point = point;
        m_Normal = normal;
        m_Fraction = fraction;
        return fraction;
    }
    s2Fixture* m_Fixture = nullptr;
    s2Vec2 m_Point;
    s2Vec2 m_Normal;
    float m_Fraction = 1.0f;
};

// The nearest hit, reading what the query's filter reads of each fixture met.
class NearestHitReadingTheFilter final : public s2RayCastCallback
{
public:
    float ReportFixture(s2Fixture* fixture, const s2Vec2&, const s2Vec2&, float fraction) override
    {
        const Collider2D* collider =
            static_cast<const Collider2D*>(static_cast<IAttachedCollider2D*>(fixture->GetUserData()));
        const GameObject& gameObject = collider->GetGameObject();
        benchmark::DoNotOptimize(gameObject.GetLayer());
        benchmark::DoNotOptimize(gameObject.GetTransformPtr()->GetPosition().z);
        m_Fixture = fixture;
        return fraction;
    }
    s2Fixture* m_Fixture = nullptr;
};

class NothingAtTheStart final : public s2QueryCallback
{
public:
    bool ReportFixture(s2Fixture* fixture) override
    {
        benchmark::DoNotOptimize(fixture);
        return true;
    }
};

// The fan cast straight into the world, with or without the point query at
// each ray's start.
template <class Nearest, bool kStartTest> void CastBare(benchmark::State& state)
{
    const s2World& world = *GetPhysicsManager2D()->GetWorld();
    int32_t hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (int i = 0; i < kRays; ++i)
        {
            const s2Vec2 start(g_Rays.origins[i].x, g_Rays.origins[i].y);
            if constexpr (kStartTest)
            {
                NothingAtTheStart atStart;
                s2AABB point;
                point.lowerBound = point.upperBound = start;
                world.QueryAABB(&atStart, point);
            }
            Nearest nearest;
            const s2Vec2 end(start.x + g_Rays.directions[i].x * kRayLength,
                             start.y + g_Rays.directions[i].y * kRayLength);
            world.RayCast(&nearest, start, end);
            hits += nearest.m_Fixture != nullptr ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * kRays);
}

void BM_BareWorldRayCast(benchmark::State& state)
{
    CastBare<NearestHit, false>(state);
}
BENCHMARK(BM_BareWorldRayCast);

void BM_BareWorldRayCastWithQueryReads(benchmark::State& state)
{
    CastBare<NearestHitReadingTheFilter, true>(state);
}
BENCHMARK(BM_BareWorldRayCastWithQueryReads);

// The query's callback on the legacy filter of the scripts' default layers,
// keeping one hit.
void BM_BareWorldRayCastWithQueryCallback(benchmark::State& state)
{
    const s2World& world = *GetPhysicsManager2D()->GetWorld();
    ::ContactFilter2D filter;
    filter.useTriggers = GetPhysics2DSettingsPtr()->GetQueriesHitTriggers();
    filter.useLayerMask = true;
    filter.layerMask = CorvaEngine::Physics2D::kDefaultRaycastLayers;
    filter.useDepth = true;
    filter.minDepth = -std::numeric_limits<float>::infinity();
    filter.maxDepth = std::numeric_limits<float>::infinity();
    filter.NormalizeForQuery();
    RaycastHit2D storage[1];
    int32_t hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (int i = 0; i < kRays; ++i)
        {
            const Vector2f start(g_Rays.origins[i].x, g_Rays.origins[i].y);
            const Vector2f end(start.x + g_Rays.directions[i].x * kRayLength,
                               start.y + g_Rays.directions[i].y * kRayLength);
            RaycastHit2DList kept(storage, 0, 1, kMemTempAlloc);
            Raycast2DQuery cast(filter, nullptr, start, end, kept, 1);
            world.RayCast(&cast, s2Vec2(start.x, start.y), s2Vec2(end.x, end.y));
            cast.FinishDistances();
            hits += kept.empty() ? 0 : 1;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_BareWorldRayCastWithQueryCallback);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nratio (target <= 1.3):\n");
    bench::PrintRatio(times, "Physics2D.RaycastNonAlloc / s2World::RayCast", "BM_ScriptRaycastNonAlloc",
                      "BM_BareWorldRayCast");
    bench::PrintRatio(times, "the start test and the filter's reads alone / s2World::RayCast",
                      "BM_BareWorldRayCastWithQueryReads", "BM_BareWorldRayCast");
    bench::PrintRatio(times, "the query's own callback alone / s2World::RayCast",
                      "BM_BareWorldRayCastWithQueryCallback", "BM_BareWorldRayCast");
    std::printf("collector bytes per frame of 10,000 casts: %.1f\n", g_BytesPerFrame);
}
} // namespace

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return 1;
    if (!StartScene())
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
