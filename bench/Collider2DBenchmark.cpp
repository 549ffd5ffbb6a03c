// The 2D colliders' costs over the work they cannot avoid:
// - rebuilding a polygon collider whose one path is a 200-point castle wall
//   (tessellation, merging into convex pieces, shapes and fixtures) beside
//   triangulating the same outline alone (target ratio <= 2);
// - Simulate of the 500-body container pile built from Rigidbody2D and
//   box and circle colliders, with the contacts buffered and their messages
//   sent, beside the bare solver step of the same scene in a world of its own
//   (target ratio <= 1.3).

#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Services/Geometry/Tessellator.h"
#include "bench/Physics2DPile.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace pile2d;

constexpr int kWallPoints = 200;

// A wall 50 long: a straight foot and a battlemented top of 198 points.
std::vector<Vector2f> WallOutline()
{
    std::vector<Vector2f> points = {Vector2f(0.0f, 0.0f), Vector2f(50.0f, 0.0f)};
    const int top = kWallPoints - 2;
    for (int i = 0; i < top; ++i)
    {
        const float x = 50.0f - 50.0f * static_cast<float>(i) / static_cast<float>(top - 1);
        const float y = (i % 4) < 2 ? 3.0f : 2.0f;
        points.push_back(Vector2f(x, y));
    }
    return points;
}

PolygonCollider2D* g_Wall = nullptr;

void BM_PolygonColliderRebuild(benchmark::State& state)
{
    s2World& world = *GetPhysicsManager2D()->GetWorld();
    for (auto _ : state)
    {
        g_Wall->RecreateFixtures(nullptr);
        // The next step would pair the new proxies and empty the broad
        // phase's move buffer; untimed, so that it does not grow from one
        // rebuild to the next.
        state.PauseTiming();
        world.m_contactManager.FindNewContacts();
        state.ResumeTiming();
    }
    state.counters["pieces"] = static_cast<double>(g_Wall->GetFixtures().size());
}
BENCHMARK(BM_PolygonColliderRebuild)->MinTime(1.0);

void BM_TriangulateOutline(benchmark::State& state)
{
    const std::vector<Vector2f> outline = WallOutline();
    size_t triangles = 0;
    for (auto _ : state)
    {
        Tessellator tessellator(kMemTempAlloc);
        tessellator.AddContour(outline.data(), sizeof(Vector2f), static_cast<int>(outline.size()));
        tessellator.Tessellate(Tessellator::kWindingOdd);
        triangles = tessellator.GetTriangleCount();
        benchmark::DoNotOptimize(tessellator.GetElements().data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_TriangulateOutline)->MinTime(1.0);

GameObject& NewObject(const Vector2f& position)
{
    GameObject* gameObject = CreateGameObject("pile", "Transform", nullptr);
    gameObject->GetTransformPtr()->SetPosition(Vector3f(position.x, position.y, 0.0f));
    return *gameObject;
}

// The same scene from components: the container's floor and walls as three
// box colliders without a body, and per bare body a Rigidbody2D of the same
// mass with a box collider of 0.5 or a circle collider of radius 0.25. A
// material gives every collider the bare fixtures' friction, where the
// colliders' own fallback would be 0.4.
void BuildColliderScene(const std::vector<s2Body*>& bareBodies)
{
    PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(
        CreateObjectFromType(&TypeRecords::PhysicsMaterial2D, 0, kMemBaseObject, kCreateObjectDefault));
    material->SetFriction(bareBodies.front()->GetFixtureList()->GetFriction());
    material->SetBounciness(0.0f);
    auto addCollider = [material](GameObject& gameObject, const TypeRecord* type)
    {
        Collider2D* collider = static_cast<Collider2D*>(AddComponent(gameObject, type));
        collider->SetSharedMaterial(material->GetInstanceID());
        return collider;
    };
    const struct
    {
        Vector2f center;
        Vector2f size;
    } container[] = {{Vector2f(0.0f, -0.25f), Vector2f(21.0f, 0.5f)},
                     {Vector2f(-10.25f, 10.0f), Vector2f(0.5f, 20.0f)},
                     {Vector2f(10.25f, 10.0f), Vector2f(0.5f, 20.0f)}};
    for (const auto& part : container)
    {
        static_cast<BoxCollider2D*>(addCollider(NewObject(part.center), &TypeRecords::BoxCollider2D))
            ->SetSize(part.size);
    }
    for (size_t i = 0; i < bareBodies.size(); ++i)
    {
        const s2Body& bare = *bareBodies[i];
        GameObject& gameObject = NewObject(Vector2f(bare.GetPosition().x, bare.GetPosition().y));
        Rigidbody2D* body = static_cast<Rigidbody2D*>(AddComponent(gameObject, &TypeRecords::Rigidbody2D));
        body->SetMass(bare.GetMass());
        body->SetAngularDrag(0.0f);
        body->SetSleepMode(kSleepNever);
        if (i % 2 == 0)
            static_cast<BoxCollider2D*>(addCollider(gameObject, &TypeRecords::BoxCollider2D))
                ->SetSize(Vector2f(0.5f, 0.5f));
        else
            static_cast<CircleCollider2D*>(addCollider(gameObject, &TypeRecords::CircleCollider2D))->SetRadius(0.25f);
    }
}

void BM_SimulateWithColliders(benchmark::State& state)
{
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    for (auto _ : state)
        manager.Simulate(kDt);
    state.counters["pairs"] = static_cast<double>(manager.GetContactPairCount());
    state.counters["contacts"] = static_cast<double>(manager.GetWorld()->GetContactCount());
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_SimulateWithColliders)->MinTime(2.0);
BENCHMARK(BM_BareWorldStep)->MinTime(2.0);
} // namespace

int main(int argc, char** argv)
{
    StartModule();

    // Far from the pile, so that the wall's rebuilds touch nothing, and on
    // a static body of its own: on the ground body, every destroyed piece
    // would walk the ground's contacts with the pile, a cost of the scene.
    GameObject& wall = NewObject(Vector2f(1000.0f, 0.0f));
    static_cast<Rigidbody2D*>(AddComponent(wall, &TypeRecords::Rigidbody2D))->SetBodyType(kRigidbodyStatic);
    g_Wall = static_cast<PolygonCollider2D*>(AddComponent(wall, &TypeRecords::PolygonCollider2D));
    const std::vector<Vector2f> outline = WallOutline();
    g_Wall->SetPoints(outline.data(), outline.size());

    BuildColliderScene(BuildBareScene());
    Settle();

    bench::RatioReporter reporter(
        [](const bench::RunTimes& times)
        {
            std::printf("\nratios:\n");
            bench::PrintRatio(times, "wall rebuild / triangulation (<= 2)", "BM_PolygonColliderRebuild/min_time:1.000",
                              "BM_TriangulateOutline/min_time:1.000");
            bench::PrintRatio(times, "Simulate / bare s2World::Step (<= 1.3)",
                              "BM_SimulateWithColliders/min_time:2.000", "BM_BareWorldStep/min_time:2.000");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
