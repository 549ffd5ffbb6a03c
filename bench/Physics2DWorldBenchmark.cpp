// The 2D solver's world step and ray casts beside Chipmunk2D's, in the same
// run: three scenes built identically in both engines (the same shapes,
// densities, effective friction, gravity and step).
//   pile:      500 boxes and circles dropped into a static container, 300
//              steps from the drop;
//   pyramid:   a pyramid of 20 layers of unit boxes, 300 steps;
//   raycasts:  10,000 nearest-hit ray casts into the settled pile.
// Prints the iteration counts and our time over the peer's for each.

#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2World.h"
#include "Runtime/Physics2D/Solver/s2WorldCallbacks.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/s2Scenes.h"

#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr float kDt = 1.0f / 60.0f;
constexpr float kGravity = -10.0f;
constexpr int32_t kVelocityIterations = 8;
constexpr int32_t kPositionIterations = 3;
// Chipmunk's default: one count for its whole iterative solver.
constexpr int kPeerIterations = 10;
constexpr int kSteps = 300;
constexpr int kPileBodies = 500;
constexpr float kPileWidth = 20.0f;
constexpr float kPileHeight = 20.0f;
constexpr int kPyramidRows = 20;
constexpr int kRays = 10000;
// Ours mixes friction as the geometric mean, Chipmunk as the product: each
// peer shape takes the square root so that the pair's friction is the same.
constexpr float kFriction = 0.6f;
constexpr float kDensity = 1.0f;

// The rays of the ray-cast scene: from above the container down into it.
struct Ray
{
    s2Vec2 p1;
    s2Vec2 p2;
};

const std::vector<Ray>& Rays()
{
    static const std::vector<Ray> rays = []
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> x(-0.5f * kPileWidth, 0.5f * kPileWidth);
        std::vector<Ray> result(kRays);
        for (Ray& ray : result)
        {
            ray.p1.Set(x(random), kPileHeight + 5.0f);
            ray.p2.Set(x(random), -1.0f);
        }
        return result;
    }();
    return rays;
}

// --- ours ---------------------------------------------------------------

std::unique_ptr<s2World> OurWorld()
{
    return std::make_unique<s2World>(s2Vec2(0.0f, kGravity));
}

// Sleeping is off in both engines: their rules for it differ, and the scenes
// compare the work of a step.
void KeepAwake(s2World* world)
{
    for (s2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        body->m_flags &= ~s2Body::e_autoSleepFlag;
}

void StepOurs(s2World* world, int steps)
{
    for (int i = 0; i < steps; ++i)
        world->Step(kDt, kVelocityIterations, kPositionIterations);
}

class ClosestHit : public s2RayCastCallback
{
public:
    float ReportFixture(s2Fixture*, const s2Vec2& point, const s2Vec2&, float fraction) override
    {
        hit = point;
        return fraction;
    }
    s2Vec2 hit;
};

void BM_OursPile(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<s2World> world = OurWorld();
        s2scenes::BuildContainer(world.get(), kPileBodies, kPileWidth, kPileHeight);
        KeepAwake(world.get());
        state.ResumeTiming();
        StepOurs(world.get(), kSteps);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}

void BM_OursPyramid(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<s2World> world = OurWorld();
        s2scenes::BuildPyramid(world.get(), kPyramidRows);
        KeepAwake(world.get());
        state.ResumeTiming();
        StepOurs(world.get(), kSteps);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}

void BM_OursRayCasts(benchmark::State& state)
{
    std::unique_ptr<s2World> world = OurWorld();
    s2scenes::BuildContainer(world.get(), kPileBodies, kPileWidth, kPileHeight);
    StepOurs(world.get(), kSteps);
    const std::vector<Ray>& rays = Rays();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Ray& ray : rays)
        {
            ClosestHit callback;
            world->RayCast(&callback, ray.p1, ray.p2);
            sum += callback.hit.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}

// --- Chipmunk2D -----------------------------------------------------------

// A space and everything added to it, removed and freed together.
class PeerSpace
{
public:
    PeerSpace()
    {
        m_space = cpSpaceNew();
        cpSpaceSetGravity(m_space, cpv(0.0, kGravity));
        cpSpaceSetIterations(m_space, kPeerIterations);
        // Its default sleep time threshold is infinite: nothing sleeps.
    }
    ~PeerSpace()
    {
        for (cpShape* shape : m_shapes)
        {
            cpSpaceRemoveShape(m_space, shape);
            cpShapeFree(shape);
        }
        for (cpBody* body : m_bodies)
        {
            cpSpaceRemoveBody(m_space, body);
            cpBodyFree(body);
        }
        cpSpaceFree(m_space);
    }
    PeerSpace(const PeerSpace&) = delete;
    PeerSpace& operator=(const PeerSpace&) = delete;

    void AddStaticBox(float x0, float y0, float x1, float y1)
    {
        Add(cpBoxShapeNew2(cpSpaceGetStaticBody(m_space), cpBBNew(x0, y0, x1, y1), 0.0));
    }

    void AddBox(const s2Vec2& position, float width, float height)
    {
        const cpFloat mass = kDensity * width * height;
        cpBody* body = AddBody(mass, cpMomentForBox(mass, width, height), position);
        Add(cpBoxShapeNew(body, width, height, 0.0));
    }

    void AddCircle(const s2Vec2& position, float radius)
    {
        const cpFloat mass = kDensity * CP_PI * radius * radius;
        cpBody* body = AddBody(mass, cpMomentForCircle(mass, 0.0, radius, cpvzero), position);
        Add(cpCircleShapeNew(body, radius, cpvzero));
    }

    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i)
            cpSpaceStep(m_space, kDt);
    }

    cpSpace* Space() { return m_space; }

private:
    cpBody* AddBody(cpFloat mass, cpFloat moment, const s2Vec2& position)
    {
        cpBody* body = cpSpaceAddBody(m_space, cpBodyNew(mass, moment));
        cpBodySetPosition(body, cpv(position.x, position.y));
        m_bodies.push_back(body);
        return body;
    }

    void Add(cpShape* shape)
    {
        cpShapeSetFriction(shape, std::sqrt(kFriction));
        cpSpaceAddShape(m_space, shape);
        m_shapes.push_back(shape);
    }

    cpSpace* m_space;
    std::vector<cpShape*> m_shapes;
    std::vector<cpBody*> m_bodies;
};

// The container and grid of s2scenes::BuildContainer.
void BuildPeerContainer(PeerSpace* space, int count, float width, float height)
{
    const float half = 0.5f * width;
    space->AddStaticBox(-half - 0.5f, -0.5f, half + 0.5f, 0.0f);
    space->AddStaticBox(-half - 0.5f, 0.0f, -half, height);
    space->AddStaticBox(half, 0.0f, half + 0.5f, height);
    const int columns = static_cast<int>(width / 0.75f) - 1;
    for (int i = 0; i < count; ++i)
    {
        const int row = i / columns;
        const int column = i % columns;
        const s2Vec2 position(-half + 0.75f * static_cast<float>(column + 1), 0.5f + 0.75f * static_cast<float>(row));
        if (i % 2 == 0)
            space->AddBox(position, 0.5f, 0.5f);
        else
            space->AddCircle(position, 0.25f);
    }
}

// The ground and boxes of s2scenes::BuildPyramid.
void BuildPeerPyramid(PeerSpace* space, int rows)
{
    const float groundHalf = static_cast<float>(rows) + 10.0f;
    space->AddStaticBox(-groundHalf, -1.0f, groundHalf, 0.0f);
    for (int row = 0; row < rows; ++row)
    {
        const int count = rows - row;
        const float x0 = -0.5f * static_cast<float>(count - 1);
        for (int i = 0; i < count; ++i)
            space->AddBox(s2Vec2(x0 + static_cast<float>(i), 0.5f + static_cast<float>(row)), 1.0f, 1.0f);
    }
}

void BM_PeerPile(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto space = std::make_unique<PeerSpace>();
        BuildPeerContainer(space.get(), kPileBodies, kPileWidth, kPileHeight);
        state.ResumeTiming();
        space->Step(kSteps);
        state.PauseTiming();
        space.reset();
        state.ResumeTiming();
    }
}

void BM_PeerPyramid(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto space = std::make_unique<PeerSpace>();
        BuildPeerPyramid(space.get(), kPyramidRows);
        state.ResumeTiming();
        space->Step(kSteps);
        state.PauseTiming();
        space.reset();
        state.ResumeTiming();
    }
}

void BM_PeerRayCasts(benchmark::State& state)
{
    PeerSpace space;
    BuildPeerContainer(&space, kPileBodies, kPileWidth, kPileHeight);
    space.Step(kSteps);
    const std::vector<Ray>& rays = Rays();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (const Ray& ray : rays)
        {
            cpSegmentQueryInfo info;
            if (cpSpaceSegmentQueryFirst(space.Space(), cpv(ray.p1.x, ray.p1.y), cpv(ray.p2.x, ray.p2.y), 0.0,
                                         CP_SHAPE_FILTER_ALL, &info) != nullptr)
                sum += info.point.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}

// Each scene's two engines one after the other, so that the load of a shared
// machine changes as little as possible between the two halves of a ratio.
BENCHMARK(BM_OursPile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursPyramid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPyramid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursRayCasts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerRayCasts)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    printf("\nIterations: ours %d velocity + %d position per step, Chipmunk2D %d; dt 1/60, %d steps per scene run, "
           "no sleeping\n",
           kVelocityIterations, kPositionIterations, kPeerIterations, kSteps);
    printf("Ratios, our time over Chipmunk2D's (target <= 1.0):\n");
    const char* scenes[] = {"Pile", "Pyramid", "RayCasts"};
    for (const char* scene : scenes)
    {
        const double ours = times[std::string("BM_Ours") + scene];
        const double peer = times[std::string("BM_Peer") + scene];
        if (ours > 0.0 && peer > 0.0)
            printf("  %-9s: %.3f\n", scene, ours / peer);
    }
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
