// 1,000 boxes and spheres piling into an open container, 300 steps of 0.02 s:
// through the physics kit layer (every pair filtered and reporting found,
// persists, lost and points to a callback that only counts), beside Bullet's
// world driven directly with the same shapes, masses, margins, solver
// settings, sleeping and step. The ratio of the two is printed after the run.
#include "bench/BenchmarkSupport.h"
#include "bench/PhysicsKitBenchSupport.h"

#include "Platform/PhysicsKit/PxPhysicsAPI.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using namespace physicskit;

constexpr int kBodies = 1000;
constexpr int kSteps = 300;
constexpr PxReal kStep = 0.02f;
constexpr PxReal kHalf = 0.15f;
constexpr PxReal kOffset = 0.02f;
constexpr PxReal kSleepEnergy = 0.005f;
constexpr int kIterations = 4 * 4;

using kitbench::Allocator;
using kitbench::Errors;
using kitbench::Inline;

struct Counter : PxSimulationEventCallback
{
    long pairs = 0;
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair*, PxU32 n) override { pairs += n; }
    void onTrigger(PxTriggerPair*, PxU32) override {}
};

PxFilterFlags ReportEverything(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData,
                               PxPairFlags& flags, const void*, PxU32)
{
    flags = PxPairFlag::eCONTACT_DEFAULT | PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
            PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eNOTIFY_CONTACT_POINTS;
    return PxFilterFlag::eDEFAULT;
}

PxVec3 SpawnPoint(int i)
{
    return PxVec3(-2.25f + 0.5f * (i % 10), 1.0f + 0.5f * (i / 100), -2.25f + 0.5f * ((i / 10) % 10));
}

// Floor and four walls, as half extents and centres.
struct Slab
{
    PxVec3 half, centre;
};
const Slab kContainer[] = {
    {PxVec3(3.0f, 0.25f, 3.0f), PxVec3(0, -0.25f, 0)},   {PxVec3(0.25f, 2.0f, 3.0f), PxVec3(-2.75f, 2.0f, 0)},
    {PxVec3(0.25f, 2.0f, 3.0f), PxVec3(2.75f, 2.0f, 0)}, {PxVec3(3.0f, 2.0f, 0.25f), PxVec3(0, 2.0f, -2.75f)},
    {PxVec3(3.0f, 2.0f, 0.25f), PxVec3(0, 2.0f, 2.75f)},
};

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
        PxScene* scene = physics->createScene(desc);
        for (const Slab& slab : kContainer)
        {
            PxRigidStatic* wall = physics->createRigidStatic(PxTransform(slab.centre));
            wall->createShape(PxBoxGeometry(slab.half), *material)->setContactOffset(kOffset);
            scene->addActor(*wall);
        }
        for (int i = 0; i < kBodies; ++i)
        {
            PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(SpawnPoint(i)));
            PxShape* shape = i % 2 == 0 ? body->createShape(PxBoxGeometry(kHalf, kHalf, kHalf), *material)
                                        : body->createShape(PxSphereGeometry(kHalf), *material);
            shape->setContactOffset(kOffset);
            PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
            scene->addActor(*body);
        }
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
        {
            scene->simulate(kStep);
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
BENCHMARK(BM_KitPile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulletPile(benchmark::State& state)
{
    // Bullet's sleeping by velocity, set for the kit's energy threshold over
    // its wake-counter reset time; its contact threshold the two offsets.
    const btScalar savedDeactivation = gDeactivationTime;
    const btScalar savedBreaking = gContactBreakingThreshold;
    gDeactivationTime = 0.4f;
    gContactBreakingThreshold = 2.0f * kOffset;
    long manifolds = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        // Manifolds keep points within the two offsets, as the kit's pairs
        // do; by default Bullet scales that threshold by each shape's size
        // (to 0.01 for these bodies).
        dispatcher.setDispatcherFlags(dispatcher.getDispatcherFlags() &
                                      ~btCollisionDispatcher::CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = kIterations;
        world.getSolverInfo().m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
        world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
        std::vector<btCollisionShape*> shapes;
        std::vector<btRigidBody*> bodies;
        auto add = [&](btCollisionShape* shape, btScalar mass, const PxVec3& at)
        {
            btVector3 inertia(0, 0, 0);
            if (mass > 0)
                shape->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
            info.m_startWorldTransform.setOrigin(btVector3(at.x, at.y, at.z));
            info.m_friction = 0.6f;
            info.m_restitution = 0.0f;
            info.m_linearDamping = 0.0f;
            info.m_angularDamping = 0.05f;
            info.m_linearSleepingThreshold = std::sqrt(2.0f * kSleepEnergy);
            info.m_angularSleepingThreshold = std::sqrt(2.0f * kSleepEnergy / (0.4f * kHalf * kHalf));
            btRigidBody* body = new btRigidBody(info);
            world.addRigidBody(body);
            shapes.push_back(shape);
            bodies.push_back(body);
        };
        for (const Slab& slab : kContainer)
        {
            btBoxShape* box = new btBoxShape(btVector3(slab.half.x, slab.half.y, slab.half.z));
            box->setMargin(0.01f);
            box->setImplicitShapeDimensions(btVector3(slab.half.x, slab.half.y, slab.half.z) -
                                            btVector3(0.01f, 0.01f, 0.01f));
            add(box, 0.0f, slab.centre);
        }
        for (int i = 0; i < kBodies; ++i)
        {
            btCollisionShape* shape = nullptr;
            if (i % 2 == 0)
            {
                btBoxShape* box = new btBoxShape(btVector3(kHalf, kHalf, kHalf));
                box->setMargin(0.01f);
                box->setImplicitShapeDimensions(btVector3(kHalf - 0.01f, kHalf - 0.01f, kHalf - 0.01f));
                shape = box;
            }
            else
            {
                shape = new btSphereShape(kHalf);
            }
            add(shape, 1.0f, SpawnPoint(i));
        }
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
        {
            world.stepSimulation(kStep, 0, kStep);
            manifolds += dispatcher.getNumManifolds();
        }
        state.PauseTiming();
        for (btRigidBody* body : bodies)
        {
            world.removeRigidBody(body);
            delete body;
        }
        for (btCollisionShape* shape : shapes)
            delete shape;
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(manifolds);
    gDeactivationTime = savedDeactivation;
    gContactBreakingThreshold = savedBreaking;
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
