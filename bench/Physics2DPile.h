#pragma once

// The 500-body container pile that the 2D module's benchmarks step beside
// the bare solver step of the same scene in a world of its own.
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Solver/s2World.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/s2Scenes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace pile2d
{
constexpr int kBodies = 500;
constexpr float kDt = 0.02f;
constexpr int kSettleSteps = 500;

inline std::unique_ptr<s2World>& BareWorld()
{
    static std::unique_ptr<s2World> world;
    return world;
}

// The object model, the 2D module with its world and the time manager.
inline void StartModule()
{
    bench::StartObjectModel();
    SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
    bench::RunClassHooks();
    GetPhysicsManager2D()->CreateWorld(Vector2f(0.0f, -9.81f));
    TimeManager* time = static_cast<TimeManager*>(
        CreateObjectFromType(&TypeRecords::TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    SetGameManager(kManagerTimeManager, time);
}

// The container scene in the bare world; its bodies never sleep.
inline std::vector<s2Body*> BuildBareScene()
{
    BareWorld() = std::make_unique<s2World>(s2Vec2(0.0f, -9.81f));
    std::vector<s2Body*> bodies = s2scenes::BuildContainer(BareWorld().get(), kBodies);
    for (s2Body* body : bodies)
        body->m_flags &= ~s2Body::e_autoSleepFlag;
    return bodies;
}

// Both piles settle first, so that every timed step costs about the same
// however many steps each benchmark runs.
inline void Settle()
{
    for (int i = 0; i < kSettleSteps; ++i)
    {
        GetPhysicsManager2D()->Simulate(kDt);
        BareWorld()->Step(kDt, 8, 3);
    }
}

inline void BM_BareWorldStep(benchmark::State& state)
{
    s2World& world = *BareWorld();
    for (auto _ : state)
        world.Step(kDt, 8, 3);
    state.counters["contacts"] = static_cast<double>(world.GetContactCount());
    state.SetItemsProcessed(state.iterations() * kBodies);
}
} // namespace pile2d
