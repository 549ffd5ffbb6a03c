// One fixed step of the 2D physics module: Simulate (the solver step, the
// write-back of 500 awake bodies to their Transforms) followed by the update
// phase's interpolation, beside the bare solver step of the same scene in a
// world of its own. Prints the ratio; the module's cost over the solver
// should stay within a quarter.

#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "bench/Physics2DPile.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace pile2d;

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
BENCHMARK(BM_BareWorldStep)->MinTime(2.0);
} // namespace

int main(int argc, char** argv)
{
    StartModule();
    BuildModuleScene(BuildBareScene());
    Settle();

    bench::RatioReporter reporter(
        [](const bench::RunTimes& times)
        {
            std::printf("\nratio (target <= 1.25):\n");
            bench::PrintRatio(times, "Simulate / bare s2World::Step", "BM_ModuleSimulate/min_time:2.000",
                              "BM_BareWorldStep/min_time:2.000");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
