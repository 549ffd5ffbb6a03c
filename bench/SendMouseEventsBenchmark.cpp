// One mouse-event pass (SendMouseEvents.DoSendMouseEvents) over 4 cameras
// and 200 colliders of each kind, beside the same 3D and 2D ray tests called
// directly from C++ with each camera's ray. The ray modules are stand-ins
// that test 200 spheres and 200 circles, so that both sides do the same ray
// work. The ratio (target <= 1.3) is printed after the run.

#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/SendMouseEvents.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
constexpr const char* kBenchImageName = "BenchMouseEvents.dll";
// Registers nothing, because the benchmark defines no script class of its own; the starting call
// still takes an image name and a callback.
void RegisterBenchImage(Nakri::ImageBuilder&) {}

// Also the number of calls StartScene expects each ray module to have received after one pass.
constexpr int kCameras = 4;
constexpr int kColliders = 200;

// Serves the 2D side as well: a circle is kept as a sphere whose centre has z = 0, so both modules
// run the same test.
struct Sphere
{
    Vector3f centre;
    float radius;
    GameObject* object;
};

// The nearest sphere the ray meets within the distance.
GameObject* NearestHit(const std::vector<Sphere>& spheres, const Ray& ray, float distance)
{
    GameObject* nearest = nullptr;
    // Starts at the caller's limit and shrinks with each hit, so one comparison rejects both what
    // is too far and what lies behind a nearer hit. An infinite limit works too.
    float best = distance;
    // With a unit direction the dot product below is a length in world units and can be compared
    // with the distance.
    const Vector3f direction = Normalize(ray.m_Direction);
    for (const Sphere& sphere : spheres)
    {
        const Vector3f offset = sphere.centre - ray.m_Origin;
        const float along = Dot(offset, direction);
        // Squared distance from the centre to the line of the ray, by Pythagoras. For an offset of
        // (0.3, 0, 10) along +z, along is 10 and apart is 100.09 - 100 = 0.09, which a radius of
        // 0.4 (0.16 squared) accepts.
        const float apart = SqrMagnitude(offset) - along * along;
        // The measure is the point nearest the centre, not the entry into the surface, so a sphere
        // whose centre lies behind the origin is a miss even if the origin is inside it. At equal
        // depth the later sphere wins.
        if (along < 0.0f || along > best || apart > sphere.radius * sphere.radius)
            continue;
        best = along;
        nearest = sphere.object;
    }
    return nearest;
}

// Keeps the object it hit in m_Last and leaves the RaycastHit untouched. GetHitGameObject ignores
// its argument, so it must be asked before the next Raycast replaces the answer.
class Spheres3D : public IRaycast
{
public:
    bool Raycast(const Ray& ray, int32_t, int32_t, RaycastHit&, float distance) override
    {
        ++calls;
        m_Last = NearestHit(spheres, ray, distance);
        // A miss has already set m_Last to null, so no earlier hit can be reported for this ray.
        return m_Last != nullptr;
    }
    void RaycastAll(const Ray&, int32_t, int32_t, RaycastHitArray&, float) override {}
    void CollideParticlesWithWorld(const dynamic_array<ParticleCollisionPacket>&, int32_t,
                                   const ParticleCollisionSettings&, dynamic_array<ParticleCollisionEvent>&,
                                   dynamic_array<ParticleForceRecord>&) override
    {
    }
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>&) override {}
    void TestParticlesAgainstColliders(dynamic_array<ParticleCollisionPacket>&,
                                       const dynamic_array<Corva::Component*>&) override
    {
    }
    GameObject* GetHitGameObject(const RaycastHit&) override { return m_Last; }

    std::vector<Sphere> spheres;
    // Never reset: it is exact for one pass only in StartScene, which reads it before the
    // benchmarks add their own calls.
    int calls = 0;

private:
    GameObject* m_Last = nullptr;
};

// Hands over its result as Spheres3D does, through m_Last, with the same need to fetch the object
// before the next ray.
class Circles2D : public IPhysics2D
{
public:
    bool GetFirstRayIntersection(const Ray& ray, float distance, int32_t, RaycastHit2D&) override
    {
        ++calls;
        m_Last = NearestHit(circles, ray, distance);
        return m_Last != nullptr;
    }
    GameObject* GetRayHitGameObject(const RaycastHit2D&) override { return m_Last; }
    void FixedUpdate() override {}
    void Interpolate() override {}
    System::Object* CreateCollision2D(const void*) override { return nullptr; }
    Vector2f GetRigidbodyVelocity(Corva::Component&) override { return Vector2f(); }
    bool IsRigidbodyKinematic(Corva::Component&) override { return false; }
    void CollideParticles(float, const dynamic_array<ParticleCollisionBlock2D>&, int32_t,
                          const ParticleCollisionParameters2D&, dynamic_array<ParticleCollision2D>&,
                          dynamic_array<ParticleForce2D>&) override
    {
    }
    void ApplyParticleForces(const dynamic_array<ParticleForce2D>&) override {}
    void TestSegments(dynamic_array<ParticleSegmentBlock2D>&, Corva::Component* const*, int32_t) override {}

    std::vector<Sphere> circles;
    int calls = 0;

private:
    GameObject* m_Last = nullptr;
};

// The engine is given the addresses of these two, so they live at namespace scope and outlast
// every pass.
Spheres3D g_Spheres;
Circles2D g_Circles;
std::vector<::Camera*> g_Cameras;

// Sets up the scene and runs one untimed pass. Both call counters start at 0 and must then be
// exactly 4, one call per camera, or the result is false; it can therefore succeed only once per
// process.
bool StartScene()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->AfterLoad(0);
    ReportScreenGeometry(1000, 500, kLandscapeLeft);
    RenderManager::Create();
    auto* input = static_cast<InputManager*>(
        CreateObjectFromType(&TypeRecords::InputManager, 0, kMemBaseObject, kCreateObjectDefault));
    // BM_DirectRayTests later fetches the mouse position through GetInputManager, so the manager
    // has to be installed here.
    SetGameManager(kManagerInputManager, input);
    for (int i = 0; i < kCameras; ++i)
    {
        GameObject* holder = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        // The cameras stand side by side at x = 0, 0.5, 1 and 1.5, so the same pointer gives each
        // of them a different ray.
        holder->GetTransformPtr()->SetPosition(Vector3f(float(i) * 0.5f, 0.0f, -10.0f));
        g_Cameras.push_back(holder->QueryComponent<::Camera>());
    }
    // Spread over the view, so that some rays pass near several of them.
    for (int i = 0; i < kColliders; ++i)
    {
        // A grid of 20 columns and 10 rows with seven depths. For i = 47 the centre is (-3, -3,
        // 10): 47 % 20 - 10, 47 / 20 - 5 and 47 % 7 * 2.
        const Vector3f centre(float(i % 20) - 10.0f, float(i / 20) - 5.0f, float(i % 7) * 2.0f);
        g_Spheres.spheres.push_back(Sphere{centre, 0.4f, CreateGameObject("Box", "Transform", nullptr)});
        g_Circles.circles.push_back(
            Sphere{Vector3f(centre.x, centre.y, 0.0f), 0.4f, CreateGameObject("Disc", "Transform", nullptr)});
    }
    // Both modules must be in place before the warm-up pass, whose calls to them are counted.
    SetIRaycast(&g_Spheres);
    SetIPhysics2D(&g_Circles);
    // The wrappers, the camera list and the calls' first lookups before the timing.
    CorvaEngine::SendMouseEvents::DoSendMouseEvents(1);
    // Every camera asked both modules, as the direct side does.
    return CorvaEngine::SendMouseEvents::s_Cameras != nullptr &&
           CorvaEngine::SendMouseEvents::s_Cameras->GetLength() == kCameras && g_Spheres.calls == kCameras &&
           g_Circles.calls == kCameras;
}

void BM_DoSendMouseEvents(benchmark::State& state)
{
    for (auto _ : state)
        CorvaEngine::SendMouseEvents::DoSendMouseEvents(1);
}
BENCHMARK(BM_DoSendMouseEvents);

void BM_DirectRayTests(benchmark::State& state)
{
    // Read once outside the timed loop, so the direct side measures the camera rays and the tests
    // but not the input query.
    const Vector3f mouse = GetInputManager()->GetMousePosition();
    const Vector2f pointer(mouse.x, mouse.y);
    for (auto _ : state)
    {
        // Cleared for every pass. Within a pass a later camera's hit replaces an earlier one,
        // while a miss leaves the earlier hit standing.
        GameObject* hits[2] = {};
        for (::Camera* camera : g_Cameras)
        {
            const CameraRay cameraRay = camera->ScreenPointToRay(pointer);
            const Ray ray(cameraRay.origin, cameraRay.direction);
            const float dz = cameraRay.direction.z;
            // Length of ray that spans the depth between the clip planes, for cameras looking
            // along z as these do. With planes at 1 and 101 and dz = 0.5 it is 200. A ray almost
            // parallel to the planes gets no limit, which avoids dividing by a value near zero.
            const float distance = std::fabs(dz) < 1e-6f ? std::numeric_limits<float>::infinity()
                                                         : std::fabs((camera->GetFar() - camera->GetNear()) / dz);
            RaycastHit hit3D;
            if (g_Spheres.Raycast(ray, -1, 0, hit3D, distance))
                hits[0] = g_Spheres.GetHitGameObject(hit3D);
            RaycastHit2D hit2D;
            if (g_Circles.GetFirstRayIntersection(ray, distance, -1, hit2D))
                hits[1] = g_Circles.GetRayHitGameObject(hit2D);
        }
        // Without this the compiler could drop work whose results nobody reads.
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_DirectRayTests);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nratio (target <= 1.3):\n");
    bench::PrintRatio(times, "DoSendMouseEvents / direct ray tests", "BM_DoSendMouseEvents", "BM_DirectRayTests");
}
} // namespace

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return 1;
    // Runs only after the runtime has started, since it creates objects and calls managed code. On
    // failure no benchmark runs, so no ratio is printed for a pass that skipped ray tests.
    if (!StartScene())
    {
        std::fprintf(stderr, "the mouse-event pass finds no cameras\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
