#pragma once

// What the physics kit benchmarks share: the kit's callbacks on the C
// library and a dispatcher that runs each task at once.
#include "Platform/PhysicsKit/PxPhysicsAPI.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kitbench
{
using namespace physicskit;

struct Allocator : PxAllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override { std::free(ptr); }
};

struct Errors : PxErrorCallback
{
    void reportError(PxErrorCode::Enum code, const char* message, const char*, int) override
    {
        std::fprintf(stderr, "kit error %d: %s\n", static_cast<int>(code), message);
    }
};

struct Inline : PxCpuDispatcher
{
    void submitTask(PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
};
// The pile of the kit benchmarks: bodies of half size kHalf, boxes and
// spheres in turn, dropped into an open container of a floor and four walls.
constexpr int kPileBodies = 1000;
constexpr int kPileSteps = 300;
constexpr PxReal kPileStep = 0.02f;
constexpr PxReal kPileHalf = 0.15f;

inline PxVec3 PileSpawnPoint(int i)
{
    return PxVec3(-2.25f + 0.5f * (i % 10), 1.0f + 0.5f * (i / 100), -2.25f + 0.5f * ((i / 10) % 10));
}

// Floor and four walls, as half extents and centres.
struct Slab
{
    PxVec3 half, centre;
};
inline constexpr Slab kPileContainer[] = {
    {PxVec3(3.0f, 0.25f, 3.0f), PxVec3(0, -0.25f, 0)},   {PxVec3(0.25f, 2.0f, 3.0f), PxVec3(-2.75f, 2.0f, 0)},
    {PxVec3(0.25f, 2.0f, 3.0f), PxVec3(2.75f, 2.0f, 0)}, {PxVec3(3.0f, 2.0f, 0.25f), PxVec3(0, 2.0f, -2.75f)},
    {PxVec3(3.0f, 2.0f, 0.25f), PxVec3(0, 2.0f, 2.75f)},
};

// What the kit side was given, for Bullet's world.
struct PileSettings
{
    PxVec3 gravity = PxVec3(0, -9.81f, 0);
    PxReal friction = 0.6f;
    PxReal restitution = 0.0f;
    PxReal angularDamping = 0.05f;
    PxReal contactOffset = 0.02f;
    PxReal sleepEnergy = 0.005f;
    PxReal bounceThreshold = 2.0f;
    int iterations = 16;
};

// The pile in Bullet's world driven directly, each iteration of the state
// the kPileSteps steps.
inline void RunBulletPile(benchmark::State& state, const PileSettings& settings)
{
    // Bullet's sleeping by velocity, set for the kit's energy threshold over
    // its wake-counter reset time; its contact threshold the two offsets.
    const btScalar savedDeactivation = gDeactivationTime;
    const btScalar savedBreaking = gContactBreakingThreshold;
    gDeactivationTime = 0.4f;
    gContactBreakingThreshold = 2.0f * settings.contactOffset;
    const btScalar margin = settings.contactOffset * 0.5f;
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
        world.setGravity(btVector3(settings.gravity.x, settings.gravity.y, settings.gravity.z));
        world.getSolverInfo().m_numIterations = settings.iterations;
        world.getSolverInfo().m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
        world.getSolverInfo().m_restitutionVelocityThreshold = settings.bounceThreshold;
        std::vector<btCollisionShape*> shapes;
        std::vector<btRigidBody*> bodies;
        auto add = [&](btCollisionShape* shape, btScalar mass, const PxVec3& at)
        {
            btVector3 inertia(0, 0, 0);
            if (mass > 0)
                shape->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
            info.m_startWorldTransform.setOrigin(btVector3(at.x, at.y, at.z));
            info.m_friction = settings.friction;
            info.m_restitution = settings.restitution;
            info.m_linearDamping = 0.0f;
            info.m_angularDamping = settings.angularDamping;
            info.m_linearSleepingThreshold = std::sqrt(2.0f * settings.sleepEnergy);
            info.m_angularSleepingThreshold = std::sqrt(2.0f * settings.sleepEnergy / (0.4f * kPileHalf * kPileHalf));
            btRigidBody* body = new btRigidBody(info);
            world.addRigidBody(body);
            shapes.push_back(shape);
            bodies.push_back(body);
        };
        auto box = [&](const PxVec3& half)
        {
            btBoxShape* shape = new btBoxShape(btVector3(half.x, half.y, half.z));
            shape->setMargin(margin);
            shape->setImplicitShapeDimensions(btVector3(half.x, half.y, half.z) - btVector3(margin, margin, margin));
            return shape;
        };
        for (const Slab& slab : kPileContainer)
            add(box(slab.half), 0.0f, slab.centre);
        for (int i = 0; i < kPileBodies; ++i)
        {
            btCollisionShape* shape = i % 2 == 0
                                          ? static_cast<btCollisionShape*>(box(PxVec3(kPileHalf, kPileHalf, kPileHalf)))
                                          : new btSphereShape(kPileHalf);
            add(shape, 1.0f, PileSpawnPoint(i));
        }
        state.ResumeTiming();
        for (int step = 0; step < kPileSteps; ++step)
        {
            world.stepSimulation(kPileStep, 0, kPileStep);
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
} // namespace kitbench
