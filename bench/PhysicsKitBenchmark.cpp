// 1,000 boxes and spheres piling into an open container, 300 steps of 0.02 s:
// through the physics kit layer (every pair filtered and reporting found,
// persists, lost and points to a callback that only counts), beside Bullet's
// world driven directly with the same shapes, masses, margins, solver
// settings, sleeping and step. The ratio of the two is printed after the run.
#include "bench/BenchmarkSupport.h"
#include "bench/PhysicsKitBenchSupport.h"

#include "Platform/PhysicsKit/PxPhysicsAPI.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using namespace physicskit;

constexpr int kBodies = kitbench::kPileBodies;
constexpr int kSteps = kitbench::kPileSteps;
constexpr PxReal kStep = kitbench::kPileStep;
constexpr PxReal kHalf = kitbench::kPileHalf;
// Reaches Bullet through PileSettings, where RunBulletPile turns it into a shape margin of 0.5 *
// 0.02 = 0.01 and a breaking threshold of 2 * 0.02 = 0.04, so a change here moves both sides.
constexpr PxReal kOffset = 0.02f;

using kitbench::Allocator;
using kitbench::Errors;
using kitbench::Inline;

struct Counter : PxSimulationEventCallback
{
    long pairs = 0;
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    // n is the number of pairs in one report. The sum runs on over the steps of every iteration,
    // because the counter lives outside the benchmark loop.
    void onContact(const PxContactPairHeader&, const PxContactPair*, PxU32 n) override { pairs += n; }
    void onTrigger(PxTriggerPair*, PxU32) override {}
};

// The notify flags are what make the kit gather pairs and contact points for onContact, so the
// measured steps include the cost of reporting. With eCONTACT_DEFAULT alone the pairs would still
// collide, but the counter would stay at 0.
PxFilterFlags ReportEverything(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData,
                               PxPairFlags& flags, const void*, PxU32)
{
    flags = PxPairFlag::eCONTACT_DEFAULT | PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
            PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eNOTIFY_CONTACT_POINTS;
    return PxFilterFlag::eDEFAULT;
}

using kitbench::kPileContainer;
using kitbench::PileSpawnPoint;
using kitbench::Slab;

void BM_KitPile(benchmark::State& state)
{
    Allocator allocator;
    Errors errors;
    Inline dispatcher;
    Counter counter;
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    PxPhysics* physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    PxMaterial* material = physics->createMaterial(0.6f, 0.6f, 0.0f);
    for (auto _ : state)
    {
        state.PauseTiming();
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.filterShader = &ReportEverything;
        desc.cpuDispatcher = &dispatcher;
        desc.simulationEventCallback = &counter;
        // A new scene for each iteration makes every run start from the same drop and not from a
        // settled pile; the foundation, physics and material are shared by all of them.
        PxScene* scene = physics->createScene(desc);
        for (const Slab& slab : kPileContainer)
        {
            PxRigidStatic* wall = physics->createRigidStatic(PxTransform(slab.centre));
            wall->createShape(PxBoxGeometry(slab.half), *material)->setContactOffset(kOffset);
            scene->addActor(*wall);
        }
        for (int i = 0; i < kBodies; ++i)
        {
            PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PileSpawnPoint(i)));
            PxShape* shape = i % 2 == 0 ? body->createShape(PxBoxGeometry(kHalf, kHalf, kHalf), *material)
                                        : body->createShape(PxSphereGeometry(kHalf), *material);
            shape->setContactOffset(kOffset);
            // Comes after createShape, since the inertia is worked out from the shapes attached to
            // the body. The mass of 1 is the one RunBulletPile gives its bodies.
            PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
            scene->addActor(*body);
        }
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
        {
            scene->simulate(kStep);
            // Waits for the step to finish; each simulate needs its fetchResults before the next
            // one may start.
            scene->fetchResults(true);
        }
        state.PauseTiming();
        scene->release();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(counter.pairs);
    physics->release();
    foundation->release();
}
// A fixed iteration count becomes part of the reported name, "BM_KitPile/iterations:3".
// PrintRatios looks the times up by that name, so a new count must be changed there too.
BENCHMARK(BM_KitPile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulletPile(benchmark::State& state)
{
    // The defaults for gravity, friction and restitution repeat the numbers BM_KitPile passes to
    // its scene and material; a change to either must be made in both.
    kitbench::PileSettings settings;
    settings.contactOffset = kOffset;
    kitbench::RunBulletPile(state, settings);
}
BENCHMARK(BM_BulletPile)->Unit(benchmark::kMillisecond)->Iterations(3);

void PrintRatios(const bench::RunTimes& times)
{
    const double kit = times["BM_KitPile/iterations:3"];
    const double bullet = times["BM_BulletPile/iterations:3"];
    if (kit > 0.0 && bullet > 0.0)
        std::printf("kit layer / Bullet directly = %.2f\n", kit / bullet);
}
} // namespace

int main(int argc, char** argv)
{
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
