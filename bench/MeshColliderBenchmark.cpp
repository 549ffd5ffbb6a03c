// Mesh colliders beside the kit used directly: 1,000 static mesh colliders
// on one shared 2,048-triangle mesh beside the same kit actors and triangle
// shapes over one cooked mesh, cooking a 20,000-triangle mesh through
// CookCollisionMesh beside the kit's cook and create calls on the same
// arrays, and the module's box overlap over 200 box colliders beside the
// kit's overlap with a post-filter that counts the same shapes, and the
// particle batch over the same boxes beside sweeping every particle against
// every box. The ratios are the engine's time over the kit's.

#include "Platform/PhysicsKit/PxPhysicsAPI.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using namespace physicskit;

namespace
{
constexpr int kColliders = 1000;

// Indices are 16 bits wide, so a grid may hold at most 65,536 points: MakeGrid can go up to 255
// cells a side, 256 * 256 points, before its casts wrap.
struct Grid
{
    std::vector<Vector3f> points;
    std::vector<uint16_t> indices;
};

// A bumpy square of (cells x cells) quads, two triangles each.
Grid MakeGrid(int cells)
{
    Grid grid;
    // Quads share their corners, so a side has one point more than it has cells: 32 cells give 33
    // * 33 = 1,089 points and 32 * 32 * 2 = 2,048 triangles, while 100 cells give 10,201 points
    // and 20,000 triangles.
    const int side = cells + 1;
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
            grid.points.push_back(
                Vector3f(static_cast<float>(x), static_cast<float>((x * 7 + z * 3) % 5) * 0.1f, static_cast<float>(z)));
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x)
        {
            // Points are stored row by row along x, so the next row starts side points later. With
            // 32 cells, the quad at x = 2, z = 1 has a = 35, b = 36, c = 68 and d = 69. Both
            // triangles, a c b and b c d, wind the same way, so the surface faces one side
            // throughout.
            const uint16_t a = static_cast<uint16_t>(z * side + x);
            const uint16_t b = static_cast<uint16_t>(a + 1);
            const uint16_t c = static_cast<uint16_t>(a + side);
            const uint16_t d = static_cast<uint16_t>(c + 1);
            for (uint16_t index : {a, c, b, b, c, d})
                grid.indices.push_back(index);
        }
    return grid;
}

Mesh* MakeMesh(const Grid& grid)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetVertices(grid.points.data(), static_cast<uint32_t>(grid.points.size()));
    mesh->SetIndices(grid.indices.data(), static_cast<uint32_t>(grid.indices.size()), 0, kMeshTopologyTriangles,
                     Mesh::kIndices16Bit);
    return mesh;
}

// Cooks the grid into a byte stream and creates the kit's mesh from that stream; the caller owns
// the result and must release it. Returns null when cooking fails. The description only points
// into the grid's arrays, so the grid has to stay alive and unchanged until cooking is done.
PxTriangleMesh* KitCook(const Grid& grid)
{
    PxTriangleMeshDesc desc;
    desc.points.count = static_cast<PxU32>(grid.points.size());
    desc.points.stride = sizeof(Vector3f);
    desc.points.data = grid.points.data();
    desc.triangles.count = static_cast<PxU32>(grid.indices.size() / 3);
    // The stride is per triangle, not per index: three 16-bit indices, 6 bytes. It has to agree
    // with the 16-bit flag set below, or the kit would read the index array with the wrong width.
    desc.triangles.stride = 3 * sizeof(uint16_t);
    desc.triangles.data = grid.indices.data();
    desc.flags = PxMeshFlag::e16_BIT_INDICES;
    MemoryStream stream;
    if (!GetPhysicsCooking()->cookTriangleMesh(desc, stream))
        return nullptr;
    return GetPhysicsObject()->createTriangleMesh(stream);
}

// Built on the first call and kept for the whole run, so the engine's benchmark and the kit's read
// the very same arrays.
const Grid& SmallGrid()
{
    static const Grid grid = MakeGrid(32);
    return grid;
}

const Grid& LargeGrid()
{
    static const Grid grid = MakeGrid(100);
    return grid;
}

void BM_AddMeshColliders(benchmark::State& state)
{
    Mesh* mesh = MakeMesh(SmallGrid());
    // Asks for the mesh's shared collision mesh before the loop, so that preparing it is not
    // charged to the first collider that uses it. The kit's side likewise cooks its mesh before
    // its loop.
    mesh->GetSharedTriangleCollisionMesh();
    std::vector<GameObject*> objects;
    for (auto _ : state)
    {
        // Creating and placing the objects stays outside the clock. What is timed is adding the
        // component, giving it the mesh and asking for its shape.
        state.PauseTiming();
        for (int i = 0; i < kColliders; ++i)
        {
            GameObject* gameObject = CreateGameObject("Mesh", "Transform", nullptr);
            // The small grid is 32 units wide, so steps of 40 leave a gap of 8 between
            // neighbouring colliders.
            gameObject->GetTransformPtr()->SetPosition(Vector3f(static_cast<float>(i) * 40.0f, 0.0f, 0.0f));
            objects.push_back(gameObject);
        }
        state.ResumeTiming();
        for (GameObject* gameObject : objects)
        {
            MeshCollider* collider = static_cast<MeshCollider*>(AddComponent(*gameObject, &TypeRecords::MeshCollider));
            collider->SetSharedMesh(mesh->GetInstanceID());
            benchmark::DoNotOptimize(collider->GetShape());
        }
        state.PauseTiming();
        // Each iteration must start from a scene without the previous thousand colliders, so they
        // are destroyed here with the clock stopped. The list is cleared as well, or the next pass
        // would add components to destroyed objects.
        for (GameObject* gameObject : objects)
            DestroyObjectChecked(gameObject);
        objects.clear();
        state.ResumeTiming();
    }
    DestroySingleObject(mesh);
}
BENCHMARK(BM_AddMeshColliders)->Unit(benchmark::kMicrosecond);

void BM_KitStaticMeshShapes(benchmark::State& state)
{
    PxPhysics& physics = *GetPhysicsObject();
    PxScene& scene = *GetPhysicsScene();
    PxMaterial& material = *GetKitDefaultMaterial();
    PxTriangleMesh* cooked = KitCook(SmallGrid());
    std::vector<PxRigidStatic*> actors;
    for (auto _ : state)
    {
        for (int i = 0; i < kColliders; ++i)
        {
            PxRigidStatic* actor = physics.createRigidStatic(PxTransform());
            PxShape* shape = actor->createShape(PxTriangleMeshGeometry(cooked, PxMeshScale()), material, 0x0B);
            shape->userData = actor;
            shape->setSimulationFilterData(PxFilterData(0, 1, 1, 0));
            shape->setQueryFilterData(PxFilterData(0, 1, 0, 0));
            shape->setRestOffset(0.0f);
            // The pose is set before the actor joins the scene, so it enters at its final place
            // and does not have to be moved there afterwards.
            actor->setGlobalPose(PxTransform(PxVec3(static_cast<float>(i) * 40.0f, 0.0f, 0.0f)));
            scene.addActor(*actor);
            actors.push_back(actor);
        }
        state.PauseTiming();
        for (PxRigidStatic* actor : actors)
            actor->release();
        actors.clear();
        state.ResumeTiming();
    }
    // Released only after the loop, since the geometry of every iteration's shapes is made from
    // this one mesh.
    cooked->release();
}
BENCHMARK(BM_KitStaticMeshShapes)->Unit(benchmark::kMicrosecond);

void BM_CookCollisionMesh(benchmark::State& state)
{
    Mesh* mesh = MakeMesh(LargeGrid());
    Matrix4x4f identity;
    identity.SetIdentity();
    for (auto _ : state)
    {
        // The result belongs to the caller, so each pass releases its own mesh. That release is
        // inside the timed loop here and in BM_KitCookAndCreate alike, so it weighs on both sides
        // of the ratio.
        PxTriangleMesh* cooked = static_cast<PxTriangleMesh*>(CookCollisionMesh(*mesh, false, false, identity, 0, 0));
        benchmark::DoNotOptimize(cooked);
        cooked->release();
    }
    DestroySingleObject(mesh);
}
BENCHMARK(BM_CookCollisionMesh)->Unit(benchmark::kMillisecond);

void BM_KitCookAndCreate(benchmark::State& state)
{
    const Grid& grid = LargeGrid();
    for (auto _ : state)
    {
        PxTriangleMesh* cooked = KitCook(grid);
        benchmark::DoNotOptimize(cooked);
        cooked->release();
    }
}
BENCHMARK(BM_KitCookAndCreate)->Unit(benchmark::kMillisecond);

constexpr int kOverlapBoxes = 200;

// A 20 x 10 grid of unit box colliders two units apart, made once.
void EnsureOverlapBoxes()
{
    // The initialiser of a local static runs once, so the benchmarks that call this share one set
    // of boxes, which stay in the scene until the program ends. At a height of -100 they are well
    // away from the mesh colliders, which lie near height 0.
    static const bool made = []
    {
        for (int i = 0; i < kOverlapBoxes; ++i)
        {
            GameObject* gameObject = CreateGameObject("Box", "Transform", nullptr);
            // The remainder picks the column and the quotient the row: box 45 has column 5 and row
            // 2, so it stands at x = 10, z = 4.
            gameObject->GetTransformPtr()->SetPosition(
                Vector3f(static_cast<float>(i % 20) * 2.0f, -100.0f, static_cast<float>(i / 20) * 2.0f));
            AddComponent(*gameObject, &TypeRecords::BoxCollider);
        }
        // The program makes no physics manager: the module's overlap goes
        // through a query block of its own.
        static PhysicsQuery query;
        // An existing query block is left in place. The replacement is a local static because its
        // address is handed over here and is still used after this function has returned.
        if (GetPhysicsQueryPtr() == nullptr)
            SetPhysicsQueryOverride(&query);
        return true;
    }();
    (void)made;
}

// The query box covers about a quarter of the grid.
const Vector3f kOverlapCenter(10.0f, -100.0f, 5.0f);
// These are half sizes, so the query spans x from 5 to 15 and z from 0 to 10. With unit boxes it
// meets the columns at x = 6, 8, 10, 12 and 14 and the rows at z = 0 to 10: 5 * 6 = 30 shapes.
const Vector3f kOverlapHalfExtents(5.0f, 1.0f, 5.0f);

// Counts one reached collider; userData must point to an int, as the caller's counter does.
void CountOverlap(Corva::Component&, void* userData)
{
    ++*static_cast<int*>(userData);
}

void BM_OverlapBoxWithCallback(benchmark::State& state)
{
    EnsureOverlapBoxes();
    IPhysics& module = *GetIPhysics();
    int reached = 0;
    for (auto _ : state)
    {
        module.OverlapBoxWithCallback(kOverlapCenter, kOverlapHalfExtents, Quaternionf::identity, -1, 0, &CountOverlap,
                                      &reached);
        benchmark::DoNotOptimize(reached);
    }
    // The counter is never reset inside the loop, so it holds the sum over all iterations, and
    // dividing gives the shapes per query. It should equal the same counter of BM_KitOverlap; if
    // the two differ, the timings do not compare equal work.
    state.counters["shapes"] = static_cast<double>(reached) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OverlapBoxWithCallback)->Unit(benchmark::kMicrosecond);

// Counts hits without keeping them. The query asks for post-filtering only, so preFilter is there
// because the interface requires it. postFilter answers eNONE, which drops the hit and lets the
// query go on to the next shape, where a blocking answer could end it early.
struct CountingPostFilter : PxQueryFilterCallback
{
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape*, const PxRigidActor*, PxHitFlags&) override
    {
        return PxQueryHitType::eTOUCH;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit& hit) override
    {
        reached += hit.shape != nullptr ? 1 : 0;
        return PxQueryHitType::eNONE;
    }
    int reached = 0;
};

void BM_KitOverlap(benchmark::State& state)
{
    EnsureOverlapBoxes();
    PxScene& scene = *GetPhysicsScene();
    CountingPostFilter filter;
    const PxBoxGeometry box(kOverlapHalfExtents.x, kOverlapHalfExtents.y, kOverlapHalfExtents.z);
    const PxTransform pose(PxVec3(kOverlapCenter.x, kOverlapCenter.y, kOverlapCenter.z));
    const PxQueryFilterData data(PxQueryFlags(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePOSTFILTER));
    for (auto _ : state)
    {
        PxOverlapBuffer buffer;
        scene.overlap(box, pose, buffer, data, &filter);
        benchmark::DoNotOptimize(filter.reached);
    }
    state.counters["shapes"] = static_cast<double>(filter.reached) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_KitOverlap)->Unit(benchmark::kMicrosecond);

// 10,000 particles over the box grid, each a short step in its own
// direction, radius 0.05, in packets of four.
constexpr int kParticles = 10000;
constexpr float kParticleRadius = 0.05f;

const dynamic_array<ParticleCollisionPacket>& Particles()
{
    // The seed is fixed and the packets are built once, so the engine's batch and the sweep over
    // every box work on identical particles.
    static const dynamic_array<ParticleCollisionPacket> packets = []
    {
        dynamic_array<ParticleCollisionPacket> made(kMemDefault);
        uint32_t seed = 12345u;
        auto next = [&seed]
        {
            // A linear congruential step that wraps modulo 2^32. Dropping the low 8 bits leaves a
            // 24-bit number, which a float holds exactly, so the division by 2^24 gives a value
            // from 0 up to but not including 1.
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        for (int i = 0; i < kParticles; ++i)
        {
            // Every fourth particle opens a new packet: particle 5 goes to packet 1, lane 1. As
            // 10,000 is a multiple of four, all 2,500 packets are full, and
            // BM_SweepEveryParticleAgainstEveryBox relies on this when it reads all four lanes of
            // each.
            if (i % 4 == 0)
                made.emplace_back();
            ParticleCollisionPacket& packet = made.back();
            const int lane = i % 4;
            // Starts are spread over x from -1 to 39, y from -101.5 to -98.5 and z from -1 to 19,
            // a little beyond the boxes on every side, so some particles hit and others pass by.
            // Each end lies at most 0.2 away from its start on any axis.
            const Vector3f start(next() * 40.0f - 1.0f, -101.5f + next() * 3.0f, next() * 20.0f - 1.0f);
            const Vector3f step(next() - 0.5f, next() - 0.5f, next() - 0.5f);
            const Vector3f end = start + step * 0.4f;
            packet.index[lane] = i;
            packet.startX[lane] = start.x;
            packet.startY[lane] = start.y;
            packet.startZ[lane] = start.z;
            packet.endX[lane] = end.x;
            packet.endY[lane] = end.y;
            packet.endZ[lane] = end.z;
            packet.radius[lane] = kParticleRadius;
            packet.result[lane] = 0;
        }
        return made;
    }();
    return packets;
}

ParticleCollisionSettings ParticleSettings()
{
    ParticleCollisionSettings settings;
    settings.maxCandidates = 256;
    return settings;
}

void BM_CollideParticlesWithWorld(benchmark::State& state)
{
    EnsureOverlapBoxes();
    IRaycast& raycast = *GetIRaycast();
    dynamic_array<ParticleCollisionEvent> events(kMemDefault);
    dynamic_array<ParticleForceRecord> forces(kMemDefault);
    for (auto _ : state)
    {
        // Both lists are emptied before each call, so the events counter read after the loop is
        // that of one batch and not a running total.
        events.clear();
        forces.clear();
        raycast.CollideParticlesWithWorld(Particles(), kParticles, ParticleSettings(), events, forces);
        benchmark::DoNotOptimize(events.data());
    }
    state.counters["events"] = static_cast<double>(events.size());
}
BENCHMARK(BM_CollideParticlesWithWorld)->Unit(benchmark::kMillisecond);

// Gathers every box as a candidate.
struct GatherEveryShape : PxQueryFilterCallback
{
    // Collects in the pre-filter and answers eNONE, so the kit drops each shape before testing its
    // exact geometry. The pointers are borrowed from the scene, which holds the boxes for the
    // whole run.
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor*, PxHitFlags&) override
    {
        shapes.push_back(shape);
        return PxQueryHitType::eNONE;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eNONE; }
    std::vector<const PxShape*> shapes;
};

// The same candidates and sweeps, every particle against every box.
void BM_SweepEveryParticleAgainstEveryBox(benchmark::State& state)
{
    EnsureOverlapBoxes();
    const dynamic_array<ParticleCollisionPacket>& packets = Particles();
    int found = 0;
    for (auto _ : state)
    {
        GatherEveryShape gather;
        PxOverlapBuffer buffer;
        // The box spans x from -6 to 44, y from -105 to -95 and z from -6 to 24, which takes in
        // the whole grid. The colliders have no rigid body, so asking for static shapes is enough.
        GetPhysicsScene()->overlap(PxBoxGeometry(25.0f, 5.0f, 15.0f), PxTransform(PxVec3(19.0f, -100.0f, 9.0f)), buffer,
                                   PxQueryFilterData(PxQueryFlags(PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER)),
                                   &gather);
        found = 0;
        // The sphere is shrunk by the same amount by which the sweep is lengthened: the radius
        // falls from 0.05 to 0.04245 and the length grows by 0.00755. The front of the swept
        // sphere therefore still ends 0.05 beyond the particle's end point. Change one factor and
        // the other has to follow.
        const PxSphereGeometry sphere(kParticleRadius * (1.0f - 0.151f));
        for (const ParticleCollisionPacket& packet : packets)
            for (int lane = 0; lane < 4; ++lane)
            {
                const PxVec3 start(packet.startX[lane], packet.startY[lane], packet.startZ[lane]);
                const PxVec3 travel = PxVec3(packet.endX[lane], packet.endY[lane], packet.endZ[lane]) - start;
                const float length = travel.magnitude();
                // The kit's sweep wants a unit direction, with the distance given apart. The
                // division requires every particle to move by more than zero.
                const PxVec3 direction = travel * (1.0f / length);
                // Also the mark for no hit: if it still has this value after all the boxes, the
                // particle does not count as found.
                float nearest = PX_MAX_F32;
                for (const PxShape* shape : gather.shapes)
                {
                    PxSweepHit hit;
                    // With eMTD, a sphere that already touches a box at its start reports its
                    // penetration as a distance of zero or less, which is below any hit further
                    // along the path and so wins as the nearest.
                    if (PxGeometryQuery::sweep(direction, length + 0.151f * kParticleRadius, sphere, PxTransform(start),
                                               shape->getGeometry().any(),
                                               shape->getActor()->getGlobalPose() * shape->getLocalPose(), hit,
                                               PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eMTD) &&
                        hit.distance < nearest)
                        nearest = hit.distance;
                }
                found += nearest < PX_MAX_F32 ? 1 : 0;
            }
        benchmark::DoNotOptimize(found);
    }
    state.counters["events"] = static_cast<double>(found);
}
BENCHMARK(BM_SweepEveryParticleAgainstEveryBox)->Unit(benchmark::kMillisecond);

// In each pair the engine's benchmark comes first and the kit's second, so 1.3 means that the
// engine takes 30 percent longer. The strings must match the names of the registered functions, or
// the times are not found.
void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nMesh colliders / kit directly:\n");
    bench::PrintRatio(times, "add 1,000 mesh colliders on one shared mesh (target 1.3)", "BM_AddMeshColliders",
                      "BM_KitStaticMeshShapes");
    bench::PrintRatio(times, "cook a 20,000-triangle mesh (target 1.3)", "BM_CookCollisionMesh", "BM_KitCookAndCreate");
    bench::PrintRatio(times, "box overlap over 200 box colliders (target 1.2)", "BM_OverlapBoxWithCallback",
                      "BM_KitOverlap");
    bench::PrintRatio(times, "10,000 particles over 200 boxes (target 0.5)", "BM_CollideParticlesWithWorld",
                      "BM_SweepEveryParticleAgainstEveryBox");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    // The benchmarks dereference the scene without checking it, so the program stops here with an
    // error code when there is none.
    if (GetPhysicsScene() == nullptr)
    {
        std::fprintf(stderr, "the physics kit did not start\n");
        return 1;
    }
    // The module that cooks the meshes' shared kit meshes.
    static GlobalCallbacks callbacks{};
    // The overlap benchmark dereferences the module, so it has to exist before the run begins.
    // Registration only happens when no module is present yet, and the initialisation hooks are
    // invoked right after it.
    if (GetIPhysics() == nullptr)
    {
        RegisterPhysicsModule(callbacks);
        callbacks.moduleInitializeHooks.Invoke();
    }
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
