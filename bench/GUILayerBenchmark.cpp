// The GUI layer's hit test over 1,000 elements beside a plain loop over the
// same elements: their instance IDs in a sorted array, each looked up,
// tested against the camera's mask and its rectangle, the largest z kept.
// Prints the ratio (target <= 1.5), and for scale the ratio to a loop over
// the rectangles alone, without the objects.

#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Times GUILayer::HitTest at one fixed point against two hand-written loops over the same random
// rectangles. GetScene builds the camera, layer and elements on first use, and the three
// benchmarks share the result without changing it. main has to start the object model and run the
// class hooks before that, since the scene is made of real game objects and components.
constexpr int kElements = 1000;

// Empty until GetScene fills it, which has to happen before the first element is added. Elements
// report its address as their type.
TypeRecord g_BenchElementType;

class BenchElement : public GUIElement
{
public:
    static const TypeRecord* GetTypeStatic() { return &g_BenchElementType; }
    const TypeRecord* GetType() const override { return &g_BenchElementType; }
    BenchElement(MemLabel label, ObjectCreationMode mode) : GUIElement(label, mode) {}
    void RenderGUIElement(const RectInt&, ShaderPassContext&) override {}
    // Ignores the camera rectangle it is given, so the answer is the stored rect and the plain
    // loop can read that member directly.
    Rectf GetScreenRect(const Rectf&) override { return rect; }

    Rectf rect;
};

struct Scene
{
    GUILayer* layer = nullptr;
    Camera* camera = nullptr;
    // Sorted after the scene is built, while rects and zs stay in creation order. Index i
    // therefore pairs rects with zs, but not with ids.
    std::vector<int32_t> ids;
    std::vector<Rectf> rects;
    std::vector<float> zs;
    // The centre of the 1000 by 500 screen reported in GetScene.
    Vector2f point{500.0f, 250.0f};
};

Scene& GetScene()
{
    // Built once, on the first call. The benchmarks call GetScene ahead of their timed loops, so
    // the construction is not measured.
    static Scene s_Scene = []
    {
        Scene scene;
        // A type of its own in the text element's place of the type tree.
        g_BenchElementType = TypeRecords::TextRenderingPrivate_GUIText;
        // The copied record still has the text element's name, factory and abstract flag. The new
        // factory is what makes the cast of AddComponent's result to BenchElement below valid.
        g_BenchElementType.className = "BenchElement";
        g_BenchElementType.factory = &ProduceObject<BenchElement>;
        g_BenchElementType.isAbstract = false;
        ReportScreenGeometry(1000, 500, kLandscapeLeft);
        GameObject* holder = CreateGameObject("camera", "Transform", "Camera", "GUILayer", nullptr);
        scene.camera = holder->QueryComponent<Camera>();
        scene.layer = holder->QueryComponent<GUILayer>();
        // The fixed seed gives the same elements on every run, so results can be compared between
        // runs.
        std::mt19937 random(170);
        for (int i = 0; i < kElements; ++i)
        {
            GameObject* gameObject = CreateGameObject("element", "Transform", nullptr);
            // About one element in eight goes to layer 2, which the plain loop masks out.
            gameObject->SetLayer(random() % 8 == 0 ? 2u : 0u);
            // Only 100 different depths for 1,000 elements, so equal z values are certain to
            // occur.
            const float z = float(random() % 100);
            gameObject->GetTransformPtr()->SetLocalPosition(Vector3f(0.0f, 0.0f, z));
            auto* element = static_cast<BenchElement*>(AddComponent(*gameObject, &g_BenchElementType));
            // x is at most 899 and y at most 399, so with sides of 100 every rectangle ends by 999
            // and 499, inside the screen.
            element->rect = Rectf(float(random() % 900), float(random() % 400), 100.0f, 100.0f);
            scene.ids.push_back(element->GetInstanceID());
            scene.rects.push_back(element->rect);
            scene.zs.push_back(z);
        }
        std::sort(scene.ids.begin(), scene.ids.end());
        // What a render of the layer does first.
        GetGUIElementManager()->ApplyPendingChanges();
        return scene;
    }();
    return s_Scene;
}

void BM_GUILayerHitTest(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.layer->HitTest(scene.point));
}
BENCHMARK(BM_GUILayerHitTest);

void BM_PlainHitTestLoop(benchmark::State& state)
{
    Scene& scene = GetScene();
    const ObjectTable& table = *GetObjectTable();
    for (auto _ : state)
    {
        Camera& camera = *scene.camera;
        // Done again in each iteration, since HitTest also starts from a screen point. With the
        // camera covering the whole screen, (500, 250) becomes (0.5, 0.5) here and (500, 250)
        // again below.
        const Vector3f v = camera.ScreenToViewportPoint(Vector3f(scene.point.x, scene.point.y, camera.GetNear()));
        const ScreenManager& screen = GetScreenManager();
        const Vector2f point(v.x * float(screen.GetWidth()), v.y * float(screen.GetHeight()));
        // 4 is 1 << 2, so elements on layer 2 fail the mask test below whatever the camera's
        // culling mask says.
        const uint32_t mask = camera.GetCullingMask() & ~4u;
        BenchElement* best = nullptr;
        // Lower than any finite z, so the first element hit is accepted even at depth 0.
        float bestZ = -std::numeric_limits<float>::infinity();
        for (int32_t id : scene.ids)
        {
            // The cast is unchecked and relies on ids holding nothing but BenchElement instances.
            auto* element = static_cast<BenchElement*>(table.Find(id));
            if (element == nullptr || (mask & (1u << element->GetGameObject().GetLayer())) == 0)
                continue;
            const Rectf& r = element->rect;
            // Left and top edges count as inside, right and bottom ones do not. For x = 500, a
            // rectangle starting at 400 misses (500 < 500 fails) and one starting at 401 hits.
            if (!(r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height))
                continue;
            const float z = element->GetTransformPtr()->GetLocalPosition().z;
            // Strictly greater, so among equal depths the lowest instance ID wins, the IDs being
            // walked in ascending order.
            if (z > bestZ)
            {
                bestZ = z;
                best = element;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_PlainHitTestLoop);

// Layers are not consulted, so an element on layer 2 can win here. The run gives a scale for the
// cost, not the same answer.
void BM_RectanglesAlone(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        int best = -1;
        float bestZ = -std::numeric_limits<float>::infinity();
        for (size_t i = 0; i < scene.rects.size(); ++i)
        {
            const Rectf& r = scene.rects[i];
            if (r.x <= scene.point.x && scene.point.x < r.x + r.width && r.y <= scene.point.y &&
                scene.point.y < r.y + r.height && scene.zs[i] > bestZ)
            {
                bestZ = scene.zs[i];
                best = int(i);
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_RectanglesAlone);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "hit test / plain loop (<= 1.5)", "BM_GUILayerHitTest", "BM_PlainHitTestLoop");
    bench::PrintRatio(times, "hit test / rectangles alone", "BM_GUILayerHitTest", "BM_RectanglesAlone");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
