// 1,000 static box colliders: adding them (shape on its own static actor in
// the scene) beside creating the same kit actors and shapes directly, then
// moving them all through their Transforms beside setting the same kit
// poses directly. The ratios are the collider's time over the kit's.

#include "Platform/PhysicsKit/PxPhysicsAPI.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using namespace physicskit;

namespace
{
constexpr int kColliders = 1000;

// Centres lie 2 apart along x, so boxes with a half extent of 0.5 leave a gap of 1 between
// neighbours. The objects come without a collider, and the caller must hand the list to
// DestroyObjects.
std::vector<GameObject*> MakeObjects()
{
    std::vector<GameObject*> objects;
    for (int i = 0; i < kColliders; ++i)
    {
        GameObject* gameObject = CreateGameObject("Box", "Transform", nullptr);
        gameObject->GetTransformPtr()->SetPosition(Vector3f(static_cast<float>(i) * 2.0f, 0.0f, 0.0f));
        objects.push_back(gameObject);
    }
    return objects;
}

void DestroyObjects(std::vector<GameObject*>& objects)
{
    for (GameObject* gameObject : objects)
        DestroyObjectChecked(gameObject);
    objects.clear();
}

// Only the AddComponent calls are timed. Objects are made and destroyed with the clock paused, so
// every iteration starts with objects that have no collider yet.
void BM_AddBoxColliders(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<GameObject*> objects = MakeObjects();
        state.ResumeTiming();
        for (GameObject* gameObject : objects)
            benchmark::DoNotOptimize(AddComponent(*gameObject, &TypeRecords::BoxCollider));
        state.PauseTiming();
        DestroyObjects(objects);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddBoxColliders)->Unit(benchmark::kMicrosecond);

void BM_KitStaticBoxes(benchmark::State& state)
{
    PxPhysics& physics = *GetPhysicsObject();
    PxScene& scene = *GetPhysicsScene();
    PxMaterial& material = *GetKitDefaultMaterial();
    std::vector<PxRigidStatic*> actors;
    for (auto _ : state)
    {
        for (int i = 0; i < kColliders; ++i)
        {
            PxRigidStatic* actor = physics.createRigidStatic(PxTransform());
            PxShape* shape = actor->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), material, 0x0B);
            // The actor stores itself as the shape's user data, and the filter words and rest
            // offset are written as well, so that the kit side pays for this per-shape set-up too.
            shape->userData = actor;
            shape->setSimulationFilterData(PxFilterData(0, 1, 1, 0));
            shape->setQueryFilterData(PxFilterData(0, 1, 0, 0));
            shape->setRestOffset(0.0f);
            // The pose is set before addActor, so the actor enters the scene at its final place
            // and no move inside the scene is charged to the creation.
            actor->setGlobalPose(PxTransform(PxVec3(static_cast<float>(i) * 2.0f, 0.0f, 0.0f)));
            scene.addActor(*actor);
            actors.push_back(actor);
        }
        state.PauseTiming();
        // Releasing an actor also takes it out of the scene. Without this the scene would grow by
        // 1,000 actors per iteration and later iterations would measure a larger one. clear()
        // keeps the vector's capacity, so only early iterations pay for its growth.
        for (PxRigidStatic* actor : actors)
            actor->release();
        actors.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KitStaticBoxes)->Unit(benchmark::kMicrosecond);

// Colliders are added once before the loop, so the timing covers only the Transform writes and
// whatever they trigger in the colliders.
void BM_MoveBoxColliders(benchmark::State& state)
{
    std::vector<GameObject*> objects = MakeObjects();
    for (GameObject* gameObject : objects)
        AddComponent(*gameObject, &TypeRecords::BoxCollider);
    float offset = 0.0f;
    for (auto _ : state)
    {
        // The height changes on each pass, 0.25, 0.5, 0.75 and so on, so no write repeats the
        // previous position and could be dismissed as unchanged. BM_KitSetPoses follows the same
        // sequence.
        offset += 0.25f;
        for (int i = 0; i < kColliders; ++i)
            objects[i]->GetTransformPtr()->SetPosition(Vector3f(static_cast<float>(i) * 2.0f, offset, 0.0f));
    }
    DestroyObjects(objects);
}
BENCHMARK(BM_MoveBoxColliders)->Unit(benchmark::kMicrosecond);

// The shapes get no filter data or user data here, unlike in BM_KitStaticBoxes: the actors are
// built before timing and only the pose writes count.
void BM_KitSetPoses(benchmark::State& state)
{
    PxPhysics& physics = *GetPhysicsObject();
    PxScene& scene = *GetPhysicsScene();
    std::vector<PxRigidStatic*> actors;
    for (int i = 0; i < kColliders; ++i)
    {
        PxRigidStatic* actor = physics.createRigidStatic(PxTransform());
        actor->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *GetKitDefaultMaterial(), 0x0B);
        scene.addActor(*actor);
        actors.push_back(actor);
    }
    float offset = 0.0f;
    for (auto _ : state)
    {
        offset += 0.25f;
        for (int i = 0; i < kColliders; ++i)
            actors[i]->setGlobalPose(PxTransform(PxVec3(static_cast<float>(i) * 2.0f, offset, 0.0f)), true);
    }
    // The scene is shared by all benchmarks of the run, so the actors must leave it before the
    // next one starts.
    for (PxRigidStatic* actor : actors)
        actor->release();
}
BENCHMARK(BM_KitSetPoses)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nColliders / kit directly:\n");
    // These names carry no suffix, because Unit does not change a benchmark's name.
    bench::PrintRatio(times, "add 1,000 box colliders (target 1.5)", "BM_AddBoxColliders", "BM_KitStaticBoxes");
    bench::PrintRatio(times, "move 1,000 box colliders (target 2)", "BM_MoveBoxColliders", "BM_KitSetPoses");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    // The kit benchmarks dereference the scene pointer without a test, so the program has to stop
    // here when there is none.
    if (GetPhysicsScene() == nullptr)
    {
        std::fprintf(stderr, "the physics kit did not start\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
