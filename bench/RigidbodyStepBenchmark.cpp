// 1,000 boxes and spheres (bodies with box and sphere colliders) piling into
// an open container of static box colliders, 300 steps of 0.02 s through the
// physics manager's Simulate, with the pose write-back and a native
// "OnCollisionEnter" receiver on every body, beside Bullet's world driven
// directly with the same shapes, masses, margins, friction, solver settings,
// sleeping and step. The ratio of the two is printed after the run.
#include "Platform/PhysicsKit/PxPhysicsAPI.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "bench/BenchmarkSupport.h"
#include "bench/PhysicsKitBenchSupport.h"

#include <cstdio>
#include <vector>

using namespace physicskit;

namespace
{
using kitbench::kPileBodies;
using kitbench::kPileHalf;
using kitbench::Slab;

// Never set back to zero, so the printed figure is a total over all passes of the engine pile, not
// a count for one pile.
long g_Enters = 0;

// A native script on every body that handles "OnCollisionEnter" and counts it.
TypeRecord g_EnterCounterType;

class EnterCounter : public Corva::Component
{
public:
    // Both type getters return the address of the global record, which main fills in before any
    // counter is made. The class has no record of its own in TypeRecords.
    static const TypeRecord* GetTypeStatic() { return &g_EnterCounterType; }
    const TypeRecord* GetType() const override { return &g_EnterCounterType; }
    EnterCounter(MemLabel label, ObjectCreationMode mode) : Corva::Component(label, mode) {}
    // Must name the same message that main registers OnEnter for.
    uint32_t GetSupportedMessages() override { return Collider::SupportedMessageBit(kOnCollisionEnter); }
    // Static because it is registered as a plain function. The count needs neither the receiver
    // nor the collision data, so all the arguments are ignored.
    static void OnEnter(Object*, int32_t, MessageData*) { ++g_Enters; }
};

// Callers add colliders and bodies to the returned object afterwards, so those components join an
// object that already stands at its place.
GameObject* MakeAt(const PxVec3& position)
{
    GameObject* gameObject = CreateGameObject("Piece", "Transform", nullptr);
    gameObject->GetTransformPtr()->SetPosition(Vector3f(position.x, position.y, position.z));
    return gameObject;
}

void BM_RigidbodyPile(benchmark::State& state)
{
    PhysicsManager& manager = *GetPhysicsManagerPtr();
    for (auto _ : state)
    {
        // Building the container and the pieces stays off the clock; the 300 Simulate calls alone
        // are timed.
        state.PauseTiming();
        std::vector<GameObject*> objects;
        for (const Slab& slab : kitbench::kPileContainer)
        {
            GameObject* wall = MakeAt(slab.centre);
            // A slab stores half extents while SetSize takes full edge lengths, hence the
            // doubling: a half extent of 0.5 gives an edge of 1.
            static_cast<BoxCollider*>(AddComponent(*wall, &TypeRecords::BoxCollider))
                ->SetSize(Vector3f(slab.half.x, slab.half.y, slab.half.z) * 2.0f);
            objects.push_back(wall);
        }
        for (int i = 0; i < kPileBodies; ++i)
        {
            GameObject* piece = MakeAt(kitbench::PileSpawnPoint(i));
            // Even indices become boxes and odd ones spheres, so 1,000 bodies split into 500 of
            // each. A box edge equals a sphere's diameter, both being twice kPileHalf.
            if (i % 2 == 0)
                static_cast<BoxCollider*>(AddComponent(*piece, &TypeRecords::BoxCollider))
                    ->SetSize(Vector3f(2.0f * kPileHalf, 2.0f * kPileHalf, 2.0f * kPileHalf));
            else
                static_cast<SphereCollider*>(AddComponent(*piece, &TypeRecords::SphereCollider))->SetRadius(kPileHalf);
            // The walls above get a collider and no Rigidbody, which is what leaves them static.
            AddComponent(*piece, &TypeRecords::Rigidbody);
            AddComponent(*piece, &g_EnterCounterType);
            objects.push_back(piece);
        }
        state.ResumeTiming();
        // At 300 steps of 0.02 s, each pass covers 6 s of simulated time.
        for (int step = 0; step < kitbench::kPileSteps; ++step)
            manager.Simulate(kitbench::kPileStep);
        state.PauseTiming();
        // Everything made in this pass goes before the next one starts, since leftover pieces
        // would add bodies and contacts to the next pile.
        for (GameObject* gameObject : objects)
            DestroyObjectChecked(gameObject);
        // The clock has to be running when a pass ends, because the next pass, or the end of the
        // loop, stops it again.
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(g_Enters);
}
// A fixed iteration count makes the library append "/iterations:3" to the reported name, and
// PrintRatios looks the time up under that full name.
BENCHMARK(BM_RigidbodyPile)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same settings as the engine's scene, materials, colliders and bodies.
void BM_BulletPile(benchmark::State& state)
{
    // The settings are read from the live manager, scene and material, so a changed engine default
    // reaches the Bullet side too. All three must exist before this runs.
    const PhysicsManager& manager = *GetPhysicsManagerPtr();
    const PxScene& scene = *GetPhysicsScene();
    const PxMaterial& material = *GetKitDefaultMaterial();
    kitbench::PileSettings settings;
    settings.gravity = scene.getGravity();
    settings.friction = material.getStaticFriction();
    settings.restitution = material.getRestitution();
    // The engine pile never sets a drag on its pieces, so the class default is the value to match.
    settings.angularDamping = Rigidbody::kDefaultAngularDrag;
    settings.contactOffset = manager.GetDefaultContactOffset();
    settings.sleepEnergy = manager.m_SleepThreshold;
    settings.bounceThreshold = scene.getBounceThresholdVelocity();
    // The manager counts position iterations, and the scene's factor turns them into solver
    // iterations for Bullet. For instance, 6 with a factor of 4 would give 24.
    settings.iterations = manager.m_DefaultSolverIterations * static_cast<int>(PxScene::kSolverIterationsPerPosition);
    kitbench::RunBulletPile(state, settings);
}
BENCHMARK(BM_BulletPile)->Unit(benchmark::kMillisecond)->Iterations(3);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nBodies through Simulate / Bullet directly:\n");
    // Both names carry the iteration suffix; changing either Iterations call means changing the
    // name here as well.
    bench::PrintRatio(times, "1,000 bodies, 300 steps (target 1.2)", "BM_RigidbodyPile/iterations:3",
                      "BM_BulletPile/iterations:3");
    // Zero here means that no message reached a counter, as when a filter leaves out the engine
    // pile.
    std::printf("collision enters received: %ld\n", g_Enters);
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    // A class of the build that no game object here uses lends the counter its place.
    g_EnterCounterType = TypeRecords::FlareLayer;
    // Only the copy is changed: FlareLayer's own record stays as it was, and the fields not set
    // here keep the copied values.
    g_EnterCounterType.className = "EnterCounter";
    g_EnterCounterType.factory = &ProduceObject<EnterCounter>;
    g_EnterCounterType.isAbstract = false;
    GetMessageHandler().RegisterCallback(&g_EnterCounterType, kOnCollisionEnter, &EnterCounter::OnEnter,
                                         kOnCollisionEnter.parameterType);
    bench::RunClassHooks();
    // BM_BulletPile dereferences the scene without a check, so a missing one has to end the
    // program here.
    if (GetPhysicsScene() == nullptr)
    {
        std::fprintf(stderr, "the physics kit did not start\n");
        return 1;
    }
    PhysicsManager* manager = static_cast<PhysicsManager*>(
        CreateObjectFromType(&TypeRecords::PhysicsManager, 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    manager->AfterLoad(0);
    // Both benchmarks fetch the manager through GetPhysicsManagerPtr and use it unchecked, so it
    // must be in its slot before they run.
    SetGameManager(kManagerPhysicsManager, manager);
    CreateJobQueue("Corva Job System", "Worker Thread", 1);
    bench::RatioReporter reporter(PrintRatios);
    // The result is kept so that the teardown can run before main returns it.
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    DestroyJobQueue();
    // The slot is emptied before the manager is destroyed, so the global pointer does not outlive
    // the object.
    SetGameManager(kManagerPhysicsManager, nullptr);
    DestroySingleObject(manager);
    return result;
}
