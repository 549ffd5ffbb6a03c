// The 2D colliders' costs over the work they cannot avoid:
// - rebuilding a polygon collider whose one path is a 200-point castle wall
//   (tessellation, merging into convex pieces, shapes and fixtures) beside
//   triangulating the same outline alone (target ratio <= 2);
// - Simulate of the 500-body container pile built from Rigidbody2D and
//   box and circle colliders, with the contacts buffered and their messages
//   sent, beside the bare solver step of the same scene in a world of its own
//   (target ratio <= 1.3).

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/s2World.h"
#include "Runtime/Services/Geometry/Tessellator.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/s2Scenes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kBodies = 500;
constexpr float kDt = 0.02f;
constexpr int kSettleSteps = 500;
constexpr int kWallPoints = 200;

// A wall 50 long: a straight foot and a battlemented top of 198 points.
std::vector<Vector2f> WallOutline()
{
    std::vector<Vector2f> points = {Vector2f(0.0f, 0.0f), Vector2f(50.0f, 0.0f)};
    const int top = kWallPoints - 2;
    for (int i = 0; i < top; ++i)
    {
        const float x = 50.0f - 50.0f * static_cast<float>(i) / static_cast<float>(top - 1);
        const float y = (i % 4) < 2 ? 3.0f : 2.0f;
        points.push_back(Vector2f(x, y));
    }
    return points;
}

PolygonCollider2D* g_Wall = nullptr;
std::unique_ptr<s2World> g_BareWorld;

void BM_PolygonColliderRebuild(benchmark::State& state)
{
    s2World& world = *GetPhysicsManager2D()->GetWorld();
    for (auto _ : state)
    {
        g_Wall->RecreateFixtures(nullptr);
        // The next step would pair the new proxies and empty the broad
        // phase's move buffer; untimed, so that it does not grow from one
        // rebuild to the next.
        state.PauseTiming();
        world.m_contactManager.FindNewContacts();
        state.ResumeTiming();
    }
    state.counters["pieces"] = static_cast<double>(g_Wall->GetFixtures().size());
}
BENCHMARK(BM_PolygonColliderRebuild)->MinTime(1.0);

void BM_TriangulateOutline(benchmark::State& state)
{
    const std::vector<Vector2f> outline = WallOutline();
    size_t triangles = 0;
    for (auto _ : state)
    {
        Tessellator tessellator(kMemTempAlloc);
        tessellator.AddContour(outline.data(), sizeof(Vector2f), static_cast<int>(outline.size()));
        tessellator.Tessellate(Tessellator::kWindingOdd);
        triangles = tessellator.GetTriangleCount();
        benchmark::DoNotOptimize(tessellator.GetElements().data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_TriangulateOutline)->MinTime(1.0);

// The container scene in the bare world; its bodies never sleep.
std::vector<s2Body*> BuildBareScene()
{
    g_BareWorld = std::make_unique<s2World>(s2Vec2(0.0f, -9.81f));
    std::vector<s2Body*> bodies = s2scenes::BuildContainer(g_BareWorld.get(), kBodies);
    for (s2Body* body : bodies)
        body->m_flags &= ~s2Body::e_autoSleepFlag;
    return bodies;
}

GameObject& NewObject(const Vector2f& position)
{
    GameObject* gameObject = CreateGameObject("pile", "Transform", nullptr);
    gameObject->GetTransformPtr()->SetPosition(Vector3f(position.x, position.y, 0.0f));
    return *gameObject;
}

// The same scene from components: the container's floor and walls as three
// box colliders without a body, and per bare body a Rigidbody2D of the same
// mass with a box collider of 0.5 or a circle collider of radius 0.25.
void BuildColliderScene(const std::vector<s2Body*>& bareBodies)
{
    const struct
    {
        Vector2f center;
        Vector2f size;
    } container[] = {{Vector2f(0.0f, -0.25f), Vector2f(21.0f, 0.5f)},
                     {Vector2f(-10.25f, 10.0f), Vector2f(0.5f, 20.0f)},
                     {Vector2f(10.25f, 10.0f), Vector2f(0.5f, 20.0f)}};
    for (const auto& part : container)
    {
        BoxCollider2D* box =
            static_cast<BoxCollider2D*>(AddComponent(NewObject(part.center), &TypeRecords::BoxCollider2D));
        box->SetSize(part.size);
    }
    for (size_t i = 0; i < bareBodies.size(); ++i)
    {
        const s2Body& bare = *bareBodies[i];
        GameObject& gameObject = NewObject(Vector2f(bare.GetPosition().x, bare.GetPosition().y));
        Rigidbody2D* body = static_cast<Rigidbody2D*>(AddComponent(gameObject, &TypeRecords::Rigidbody2D));
        body->SetMass(bare.GetMass());
        body->SetAngularDrag(0.0f);
        body->SetSleepMode(kSleepNever);
        if (i % 2 == 0)
            static_cast<BoxCollider2D*>(AddComponent(gameObject, &TypeRecords::BoxCollider2D))
                ->SetSize(Vector2f(0.5f, 0.5f));
        else
            static_cast<CircleCollider2D*>(AddComponent(gameObject, &TypeRecords::CircleCollider2D))->SetRadius(0.25f);
    }
}

void BM_SimulateWithColliders(benchmark::State& state)
{
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    for (auto _ : state)
        manager.Simulate(kDt);
    state.counters["pairs"] = static_cast<double>(manager.GetContactPairCount());
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_SimulateWithColliders)->MinTime(2.0);

void BM_BareWorldStep(benchmark::State& state)
{
    for (auto _ : state)
        g_BareWorld->Step(kDt, 8, 3);
    state.counters["contacts"] = static_cast<double>(g_BareWorld->GetContactCount());
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_BareWorldStep)->MinTime(2.0);
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
    bench::RunClassHooks();
    GetPhysicsManager2D()->CreateWorld(Vector2f(0.0f, -9.81f));
    TimeManager* time = static_cast<TimeManager*>(
        CreateObjectFromType(&TypeRecords::TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    SetGameManager(kManagerTimeManager, time);

    // Far from the pile, so that the wall's rebuilds touch nothing.
    g_Wall = static_cast<PolygonCollider2D*>(
        AddComponent(NewObject(Vector2f(1000.0f, 0.0f)), &TypeRecords::PolygonCollider2D));
    const std::vector<Vector2f> outline = WallOutline();
    g_Wall->SetPoints(outline.data(), outline.size());

    BuildColliderScene(BuildBareScene());
    // Both piles settle first, so that every timed step costs about the same
    // however many steps each benchmark runs.
    for (int i = 0; i < kSettleSteps; ++i)
    {
        GetPhysicsManager2D()->Simulate(kDt);
        g_BareWorld->Step(kDt, 8, 3);
    }

    bench::RatioReporter reporter(
        [](const bench::RunTimes& times)
        {
            std::printf("\nratios:\n");
            bench::PrintRatio(times, "wall rebuild / triangulation (<= 2)", "BM_PolygonColliderRebuild/min_time:1.000",
                              "BM_TriangulateOutline/min_time:1.000");
            bench::PrintRatio(times, "Simulate / bare s2World::Step (<= 1.3)",
                              "BM_SimulateWithColliders/min_time:2.000", "BM_BareWorldStep/min_time:2.000");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
