// 10,000 closest-hit rays into 1,000 static boxes and a 10,000-triangle mesh
// floor: through the physics kit layer's scene raycast (with a pre-filter
// that passes everything), beside Bullet's own ray test over a world of the
// same shapes. Then the all-hits form: every hit as a touch into a
// 128-entry buffer, beside Bullet's all-hits callback. The ratios are
// printed after the run.
#include "bench/BenchmarkSupport.h"
#include "bench/PhysicsKitBenchSupport.h"

#include "Platform/PhysicsKit/PxPhysicsAPI.h"

#include <btBulletCollisionCommon.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace physicskit;

constexpr int kBoxes = 1000;
constexpr int kRays = 10000;
// 50 x 100 cells of two triangles.
constexpr int kCellsX = 50, kCellsZ = 100;
constexpr PxReal kCell = 1.0f;

using kitbench::Allocator;
using kitbench::Errors;
using kitbench::Inline;

// One memory buffer serving as both ends of the cooking: write appends at the end, and read goes
// on from its own position, which is never rewound.
struct Writer : PxOutputStream, PxInputStream
{
    PxU32 write(const void* src, PxU32 count) override
    {
        const unsigned char* p = static_cast<const unsigned char*>(src);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
    PxU32 read(void* dest, PxU32 count) override
    {
        // A read past the end is cut short: with 10 bytes left, a request for 16 copies 10 and
        // returns 10, and the next one returns 0.
        const size_t n = std::min<size_t>(count, bytes.size() - at);
        std::copy_n(bytes.data() + at, n, static_cast<unsigned char*>(dest));
        at += n;
        return static_cast<PxU32>(n);
    }
    std::vector<unsigned char> bytes;
    size_t at = 0;
};

// The scene is only queried and never stepped, so no pair is wanted.
PxFilterFlags NoPairs(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData, PxPairFlags&,
                      const void*, PxU32)
{
    return PxFilterFlag::eSUPPRESS;
}

struct PassAll : PxQueryFilterCallback
{
    // Decides what a ray collects: eBLOCK leaves the nearest hit as the one result, while eTOUCH
    // lets the ray run on and report each hit as a touch.
    PxQueryHitType::Enum type = PxQueryHitType::eBLOCK;
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape*, const PxRigidActor*, PxHitFlags&) override
    {
        return type;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return type; }
};

struct Collect : PxRaycastCallback
{
    Collect() : PxRaycastCallback(buffer, 128) {}
    // Touches come in batches of at most 128 and the buffer is used again for the next, so only
    // their number is kept. Returning true asks the query to go on; false would end it after the
    // first batch.
    PxAgain processTouches(const PxRaycastHit*, PxU32 n) override
    {
        total += n;
        return true;
    }
    PxRaycastHit buffer[128];
    long total = 0;
};

struct Box
{
    PxVec3 centre, half;
};

// The same shapes and rays for both sides.
struct World
{
    World()
    {
        // The fixed seed gives the same scene in every run. All the draws share this one
        // generator, so adding or moving a draw changes everything drawn after it.
        std::mt19937 random(11);
        // size is a half extent, so the highest box top is 8 + 1 = 9, below the height of 12 where
        // the rays start: no ray begins inside a box.
        std::uniform_real_distribution<float> x(0.0f, kCellsX * kCell), z(0.0f, kCellsZ * kCell), y(0.5f, 8.0f),
            size(0.2f, 1.0f);
        for (int i = 0; i < kBoxes; ++i)
            boxes.push_back(
                {PxVec3(x(random), y(random), z(random)), PxVec3(size(random), size(random), size(random))});
        // Inclusive bounds: 50 x 100 cells need 51 x 101 = 5,151 points, stored row by row along
        // x.
        for (int j = 0; j <= kCellsZ; ++j)
            for (int i = 0; i <= kCellsX; ++i)
                points.emplace_back(i * kCell, 0.0f, j * kCell);
        for (int j = 0; j < kCellsZ; ++j)
            for (int i = 0; i < kCellsX; ++i)
            {
                // For i = 2, j = 1 the corners are a = 1 * 51 + 2 = 53, b = 54, c = 104 and d =
                // 105, giving triangles (53, 104, 54) and (54, 104, 105). Both wind so that their
                // normals point up, towards the rays; the other order would turn the floor's back
                // to them.
                const PxU32 a = j * (kCellsX + 1) + i, b = a + 1, c = a + kCellsX + 1, d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        std::uniform_real_distribution<float> tilt(-0.3f, 0.3f);
        for (int i = 0; i < kRays; ++i)
        {
            origins.emplace_back(x(random), 12.0f, z(random));
            // With a tilt of up to 0.3 on each axis, a ray drifts at most 12 * 0.3 = 3.6 sideways
            // along an axis before it reaches the floor. Rays starting near the border can
            // therefore pass beside the floor and miss.
            directions.push_back(PxVec3(tilt(random), -1.0f, tilt(random)).getNormalized());
        }
    }
    std::vector<Box> boxes;
    std::vector<PxVec3> points;
    std::vector<PxU32> indices;
    std::vector<PxVec3> origins, directions;
};

const World& TheWorld()
{
    // Built on the first call, which comes from the constructor of Kit or Bullet and so falls
    // outside the timed loops. It lives to the end of the program, which Bullet's mesh relies on.
    static const World world;
    return world;
}

constexpr PxReal kLength = 30.0f;

struct Kit
{
    Kit()
    {
        const World& w = TheWorld();
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(physics->getTolerancesScale()));
        material = physics->createMaterial(0.5f, 0.5f, 0.0f);
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.filterShader = &NoPairs;
        desc.cpuDispatcher = &dispatcher;
        scene = physics->createScene(desc);
        for (const Box& b : w.boxes)
        {
            PxRigidStatic* actor = physics->createRigidStatic(PxTransform(b.centre));
            actor->createShape(PxBoxGeometry(b.half), *material);
            scene->addActor(*actor);
        }
        PxTriangleMeshDesc mesh;
        // Count, stride and data, in that order. The points are packed PxVec3s, and one triangle
        // is three consecutive indices.
        mesh.points = {static_cast<PxU32>(w.points.size()), sizeof(PxVec3), w.points.data()};
        mesh.triangles = {static_cast<PxU32>(w.indices.size() / 3), 3 * sizeof(PxU32), w.indices.data()};
        Writer stream;
        cooking->cookTriangleMesh(mesh, stream);
        // Reads back the bytes cookTriangleMesh has just written; the stream's read position is
        // still 0 here.
        PxTriangleMesh* floor = physics->createTriangleMesh(stream);
        PxRigidStatic* ground = physics->createRigidStatic(PxTransform());
        ground->createShape(PxTriangleMeshGeometry(floor), *material);
        // The shape holds its own reference to the mesh, so the one from createTriangleMesh can be
        // given up once the shape exists.
        floor->release();
        scene->addActor(*ground);
    }
    ~Kit()
    {
        cooking->release();
        physics->release();
        // The foundation goes last, because the cooking and physics objects were created on it.
        // The allocator and error callbacks it uses are members, which outlive this destructor's
        // body.
        foundation->release();
    }
    Allocator allocator;
    Errors errors;
    Inline dispatcher;
    PxFoundation* foundation;
    PxPhysics* physics;
    PxCooking* cooking;
    PxMaterial* material;
    PxScene* scene;
};

struct Bullet
{
    Bullet() : dispatcher(&configuration), world(&dispatcher, &broadphase, &configuration)
    {
        const World& w = TheWorld();
        for (const Box& b : w.boxes)
        {
            shapes.emplace_back(new btBoxShape(btVector3(b.half.x, b.half.y, b.half.z)));
            add(shapes.back().get(), btVector3(b.centre.x, b.centre.y, b.centre.z));
        }
        btIndexedMesh part;
        part.m_numTriangles = static_cast<int>(w.indices.size() / 3);
        // Bullet keeps these pointers and does not copy the arrays, so the vectors of TheWorld
        // must neither grow nor die while the mesh is in use.
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(w.indices.data());
        part.m_triangleIndexStride = 3 * sizeof(PxU32);
        part.m_numVertices = static_cast<int>(w.points.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(w.points.data());
        part.m_vertexStride = sizeof(PxVec3);
        mesh.addIndexedMesh(part, PHY_INTEGER);
        // The constructor builds the tree over the triangles, so the mesh part has to be added
        // before it. The flag asks for quantized bounds in that tree.
        shapes.emplace_back(new btBvhTriangleMeshShape(&mesh, true));
        add(shapes.back().get(), btVector3(0, 0, 0));
        world.updateAabbs();
    }
    ~Bullet()
    {
        // Members are destroyed in reverse order, so objects and shapes go before world. Without
        // this loop the world's destructor would walk over pointers to deleted objects.
        for (auto& object : objects)
            world.removeCollisionObject(object.get());
    }
    void add(btCollisionShape* shape, const btVector3& at)
    {
        objects.emplace_back(new btCollisionObject());
        objects.back()->setCollisionShape(shape);
        // Set before the object is added, since the world computes its broadphase bounds from the
        // transform at that moment.
        objects.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        world.addCollisionObject(objects.back().get());
    }
    // The order of these members matters: the dispatcher takes the configuration, and the world
    // takes all three before it, so each must be constructed earlier than its user.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btCollisionWorld world;
    btTriangleIndexVertexArray mesh;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
};

void BM_KitClosestRays(benchmark::State& state)
{
    Kit kit;
    PassAll filter;
    const World& w = TheWorld();
    // ePREFILTER is what makes the query call the filter for each candidate shape, so its cost is
    // part of the kit's time. postFilter is not asked for.
    const PxQueryFilterData data(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
    long hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kRays; ++i)
        {
            PxRaycastBuffer hit;
            hits += kit.scene->raycast(w.origins[i], w.directions[i], kLength, hit, PxHitFlag::eDEFAULT, data, &filter);
        }
    // Hits per pass over all rays, not the running sum: 4 iterations with 39,600 hits show 9,900.
    // Comparing it with the Bullet benchmark's counter shows whether both sides find the same.
    state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_KitClosestRays)->Unit(benchmark::kMillisecond);

void BM_BulletClosestRays(benchmark::State& state)
{
    Bullet bullet;
    const World& w = TheWorld();
    long hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kRays; ++i)
        {
            const btVector3 from(w.origins[i].x, w.origins[i].y, w.origins[i].z);
            // Bullet takes the two ends of a segment where the kit takes a unit direction and a
            // length, so the end is derived here, within the timed loop.
            const PxVec3 end = w.origins[i] + w.directions[i] * kLength;
            const btVector3 to(end.x, end.y, end.z);
            // A new callback for each ray, because it carries the closest fraction found so far
            // and would cut the next ray short.
            btCollisionWorld::ClosestRayResultCallback hit(from, to);
            bullet.world.rayTest(from, to, hit);
            hits += hit.hasHit();
        }
    state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_BulletClosestRays)->Unit(benchmark::kMillisecond);

void BM_KitAllHits(benchmark::State& state)
{
    Kit kit;
    PassAll filter;
    // Replaces the blocking default; with eBLOCK the hits would not arrive as touches and Collect
    // would have nothing to add up.
    filter.type = PxQueryHitType::eTOUCH;
    const World& w = TheWorld();
    const PxQueryFilterData data(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
    long hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kRays; ++i)
        {
            // Made anew for each ray so that total starts at 0; setting up its 128 entries is part
            // of the measured time.
            Collect all;
            kit.scene->raycast(w.origins[i], w.directions[i], kLength, all, PxHitFlag::eDEFAULT, data, &filter);
            hits += all.total;
        }
    state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_KitAllHits)->Unit(benchmark::kMillisecond);

void BM_BulletAllHits(benchmark::State& state)
{
    Bullet bullet;
    const World& w = TheWorld();
    long hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kRays; ++i)
        {
            const btVector3 from(w.origins[i].x, w.origins[i].y, w.origins[i].z);
            const PxVec3 end = w.origins[i] + w.directions[i] * kLength;
            const btVector3 to(end.x, end.y, end.z);
            btCollisionWorld::AllHitsRayResultCallback all(from, to);
            bullet.world.rayTest(from, to, all);
            // The callback appends one entry for each hit, so the array's size is the ray's hit
            // count.
            hits += all.m_collisionObjects.size();
        }
    state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_BulletAllHits)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    // These benchmarks are registered without a fixed iteration count, so their reported names are
    // the plain function names. The ratio is printed only if both times are positive, which also
    // keeps the divisor from being zero.
    const double kit = times["BM_KitClosestRays"];
    const double bullet = times["BM_BulletClosestRays"];
    if (kit > 0.0 && bullet > 0.0)
        std::printf("closest rays: kit layer / Bullet directly = %.2f (target at most 1.3)\n", kit / bullet);
    const double kitAll = times["BM_KitAllHits"];
    const double bulletAll = times["BM_BulletAllHits"];
    if (kitAll > 0.0 && bulletAll > 0.0)
        std::printf("all hits: kit layer / Bullet directly = %.2f\n", kitAll / bulletAll);
}
} // namespace

int main(int argc, char** argv)
{
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
