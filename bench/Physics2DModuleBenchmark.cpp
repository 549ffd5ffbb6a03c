// One fixed step of the 2D physics module: Simulate (the solver step, the
// write-back of 500 awake bodies to their Transforms) followed by the update
// phase's interpolation, beside the bare solver step of the same scene in a
// world of its own. Prints the ratio; the module's cost over the solver
// should stay within a quarter.

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/s2World.h"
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

std::unique_ptr<s2World> g_BareWorld;

// The container scene in the bare world; its bodies never sleep.
std::vector<s2Body*> BuildBareScene()
{
    g_BareWorld = std::make_unique<s2World>(s2Vec2(0.0f, -9.81f));
    std::vector<s2Body*> bodies = s2scenes::BuildContainer(g_BareWorld.get(), kBodies);
    for (s2Body* body : bodies)
        body->m_flags &= ~s2Body::e_autoSleepFlag;
    return bodies;
}

// The same scene in the module's world: the container on a static body and
// one interpolating Rigidbody2D per body, with the same shape and mass.
void BuildModuleScene(const std::vector<s2Body*>& bareBodies)
{
    s2scenes::BuildContainer(GetPhysicsManager2D()->GetWorld(), 0);
    for (s2Body* bare : bareBodies)
    {
        GameObject* gameObject = CreateGameObject("body", "Transform", nullptr);
        gameObject->GetTransformPtr()->SetPosition(Vector3f(bare->GetPosition().x, bare->GetPosition().y, 0.0f));
        Rigidbody2D* body = static_cast<Rigidbody2D*>(AddComponent(*gameObject, &TypeRecords::Rigidbody2D));
        // The same mass and damping as the bare body, so that both piles move alike.
        body->SetMass(bare->GetMass());
        body->SetAngularDrag(0.0f);
        body->SetSleepMode(kSleepNever);
        body->SetInterpolation(kInterpolate);
        s2scenes::AddShape(body->GetBody(), *bare->GetFixtureList()->m_shape);
    }
}

void BM_ModuleSimulate(benchmark::State& state)
{
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    for (auto _ : state)
    {
        manager.Simulate(kDt);
        manager.Interpolate();
    }
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_ModuleSimulate)->MinTime(2.0);

void BM_BareWorldStep(benchmark::State& state)
{
    for (auto _ : state)
        g_BareWorld->Step(kDt, 8, 3);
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
    BuildModuleScene(BuildBareScene());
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
            std::printf("\nratio (target <= 1.25):\n");
            bench::PrintRatio(times, "Simulate / bare s2World::Step", "BM_ModuleSimulate/min_time:2.000",
                              "BM_BareWorldStep/min_time:2.000");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
