// The UI manager's frame: 3 UI cameras, 200 items on 2D box colliders and 5
// touches that move every frame, against a hand-written loop making the
// same point tests for the same touches through the same cameras (aim: at
// most 1.3x). The managed bytes one frame allocates, in the steady state,
// are printed after the run (aim: 0).

#include "bench/BenchmarkSupport.h"

#include "Game/Scripts/GameScriptsImage.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Input.h"
#include "Managed/CorvaEngine/Physics2D.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/TestSupport/RecordingGfxDevice.h"
#include "tests/TestSupport/ShellTouches.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace
{
using PixToolkit::PixUICamera;
using PixToolkit::PixUIItem;
using PixToolkit::PixUIManager;

constexpr int32_t kItems = 200;
constexpr int32_t kTouches = 5;
constexpr int32_t kCameras = 3;
// At 320 x 480 and an orthographic half height of 5, one world unit is 48 pixels and the view is
// 6.67 units wide.
constexpr int kWidth = 320;
constexpr int kHeight = 480;

// Adds a MonoBehaviour of script class T and returns its managed instance, not the native
// component. Returns null if the component could not be added; the error text is dropped, so
// callers can only report that it failed.
template <class T> T* AddScript(GameObject& gameObject)
{
    core::string error;
    Corva::Component* added =
        AddComponent(gameObject, &TypeRecords::MonoBehaviour,
                     reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(T::StaticClass())), &error);
    return added != nullptr ? static_cast<T*>(static_cast<MonoBehaviour*>(added)->GetInstance()) : nullptr;
}

// Static data is scanned: the scene's managed objects stay alive.
struct Scene
{
    // Set by StartScene and used by both benchmarks, which therefore run against the same cameras,
    // items and fingers.
    PixUIManager* manager = nullptr;
    Nakri::Array<PixUICamera*>* cameras = nullptr;
    std::unique_ptr<ShellTouches> touches;
    // Position in the 200-frame back-and-forth movement. It carries on from one benchmark to the
    // next, so the fingers never jump between them.
    int step = 0;
    // Negative means not measured yet; PrintRatios then leaves the line out.
    double bytesPerFrame = -1.0;
};
Scene g_Scene;

// Two cameras in front see layers that hold one item each, far from the
// touches: every touch is tested through all three cameras.
bool StartScene()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kGameScriptsImageName));
    // Both assembly names must be in the list before this call for their scripts to be loaded with
    // it.
    mono->AfterLoad(0);
    InputManager* input = static_cast<InputManager*>(
        CreateObjectFromType(&TypeRecords::InputManager, 0, kMemBaseObject, kCreateObjectDefault));
    input->Reset();
    SetGameManager(kManagerInputManager, input);
    // The physics manager is installed first because GetPhysicsManager2D is used just below to
    // create the world, which in turn must exist before the first collider is added.
    SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
    Physics2DSettings* settings = static_cast<Physics2DSettings*>(
        CreateObjectFromType(&TypeRecords::Physics2DSettings, 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetGameManager(kManagerPhysics2DSettings, settings);
    GetPhysicsManager2D()->CreateWorld(settings->GetGravity());
    settings->AfterLoad(0);
    RenderManager::Create();

    // Touches are fed through a host of the screen's size, so they take the input path instead of
    // being written into Input directly.
    g_Scene.touches = std::make_unique<ShellTouches>(uikit::Size{kWidth, kHeight});
    if (!g_Scene.touches->Launched())
        return false;

    g_Scene.cameras = Nakri::Array<PixUICamera*>::New(kCameras);
    for (int32_t c = 0; c < kCameras; ++c)
    {
        GameObject* gameObject = CreateGameObject("UICamera", "Transform", "Camera", nullptr);
        gameObject->GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
        ::Camera& camera = *gameObject->QueryComponent<::Camera>();
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(5.0f);
        // A higher depth is further in front, so the camera with index 2 comes first. The array
        // has the same order, which the hand-written loop relies on.
        camera.SetDepth(float(c));
        // Camera 0 sees layer 0 only. Cameras 1 and 2 get 1 << 9 and 1 << 10, the layers of the
        // first two items.
        camera.SetCullingMask(c == 0 ? 1u : 1u << (8 + c));
        // Inactive while the script is added and its raycast mode is set, so the script is already
        // configured when the object is activated.
        gameObject->SetActive(false);
        PixUICamera* ui = AddScript<PixUICamera>(*gameObject);
        if (ui == nullptr)
            return false;
        ui->raycastMode = PixUICamera::Physics2D;
        gameObject->SetActive(true);
        g_Scene.cameras->GetData()[c] = ui;
    }
    // A grid of 20 x 10 items of 0.3 units over the screen's 6.67 x 10 units.
    for (int32_t i = 0; i < kItems; ++i)
    {
        GameObject* gameObject = CreateGameObject("Item", "Transform", nullptr);
        gameObject->SetActive(false);
        // Column i % 20 and row i / 20: item 47 is at column 7, row 2, so x = -3 + 2.1 = -0.9 and
        // y = -4.5 + 1.8 = -2.7.
        const float x = -3.0f + 0.3f * float(i % 20);
        const float y = -4.5f + 0.9f * float(i / 20);
        gameObject->GetTransformPtr()->SetPosition(Vector3f(x, y, 0.0f));
        // Items 0 and 1 leave the grid for layers 9 and 10 at x = 3.2. The rightmost finger, at
        // 240 of 320 pixels, is at about x = 1.67, so no touch hits them and the search always
        // goes on to camera 0.
        if (i < 2)
        {
            gameObject->SetLayer(9 + i);
            gameObject->GetTransformPtr()->SetPosition(Vector3f(3.2f, 4.8f - float(i), 0.0f));
        }
        // Slightly smaller than the grid step of 0.3 by 0.9, so neighbours do not overlap and a
        // point lies in one grid item at most.
        static_cast<BoxCollider2D*>(AddComponent(*gameObject, &TypeRecords::BoxCollider2D))
            ->SetSize(Vector2f(0.28f, 0.8f));
        if (AddScript<PixUIItem>(*gameObject) == nullptr)
            return false;
        gameObject->SetActive(true);
    }
    // Fetched once the cameras and items exist and are active.
    g_Scene.manager = PixUIManager::get_Instance();
    // The fingers go down and the manager handles that frame here, before timing, so the measured
    // frames contain moves only.
    for (int32_t t = 0; t < kTouches; ++t)
        g_Scene.touches->Down(t, 40.0f + 50.0f * float(t), 100.0f);
    g_Scene.touches->Frame();
    g_Scene.manager->Update();
    return g_Scene.manager != nullptr;
}

// Every finger one pixel along, back and forth, and the pool's delivery.
void MoveTouches()
{
    // The offset rises from 0 to 100 and falls again: step 1 puts the fingers at y = 102, step 100
    // at 300 and step 199 at 102 again. It differs between any two frames in a row, so no finger
    // rests.
    g_Scene.step = (g_Scene.step + 1) % 200;
    const float along = float(g_Scene.step < 100 ? g_Scene.step : 200 - g_Scene.step);
    for (int32_t t = 0; t < kTouches; ++t)
        g_Scene.touches->Move(t, 40.0f + 50.0f * float(t), 100.0f + 2.0f * along);
    // The moves reach the input state only with this call, so it has to come before the manager's
    // Update or the reads from Input.
    g_Scene.touches->Frame();
}

// Only the manager's Update is timed; moving the fingers happens with the clock paused, as in the
// hand-written benchmark. Fingers must move before each Update, or the manager would see an
// unchanged frame.
void BM_UIManagerFrame(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        MoveTouches();
        state.ResumeTiming();
        g_Scene.manager->Update();
    }
    // The steady state's managed allocations over 1,000 frames.
    const size_t before = Nakri::GetTotalAllocatedBytes();
    // Runs after the timed loop, so it does not affect the time. 1,000 frames are five full
    // back-and-forth cycles, and 24,000 bytes in total would be reported as 24.0 a frame. If the
    // library calls the function again, the last call's figure stays.
    for (int i = 0; i < 1000; ++i)
    {
        MoveTouches();
        g_Scene.manager->Update();
    }
    const size_t after = Nakri::GetTotalAllocatedBytes();
    // The moves themselves allocate nothing managed: what is left is the manager's.
    g_Scene.bytesPerFrame = double(after - before) / 1000.0;
}
BENCHMARK(BM_UIManagerFrame)->Unit(benchmark::kMicrosecond);

// The same touches read from Input, and the same point tests front camera
// first, by hand.
void BM_HandWrittenRaycasts(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        MoveTouches();
        state.ResumeTiming();
        const int32_t count = CorvaEngine::Input::get_touchCount();
        // Bounded by the real touch count as well as kTouches, so GetTouch is not asked for an
        // index that does not exist.
        for (int32_t t = 0; t < count && t < kTouches; ++t)
        {
            const CorvaEngine::Touch touch = CorvaEngine::Input::GetTouch(t);
            const CorvaEngine::Vector3 point(touch.position.x, touch.position.y, 0.0f);
            // From the front camera back, stopping at the first hit. The two front cameras find
            // nothing here, so each touch costs three point tests, 15 a frame for five touches.
            for (int32_t c = kCameras - 1; c >= 0; --c)
            {
                PixUICamera* ui = g_Scene.cameras->GetData()[c];
                CorvaEngine::Camera* camera = ui->get_HostCamera();
                const CorvaEngine::Vector3 world = camera->ScreenToWorldPoint(point);
                // A layer is tested only if both the script's raycast mask and the camera's
                // culling mask contain it, so what the camera does not draw cannot be hit.
                CorvaEngine::Collider2D* hit = CorvaEngine::Physics2D::OverlapPoint(
                    CorvaEngine::Vector2(world.x, world.y), ui->raycastMask & camera->get_cullingMask());
                if (hit != nullptr)
                {
                    // Finding the item on the collider is part of the work being compared. Its
                    // result is otherwise unused, so DoNotOptimize keeps it from being removed.
                    benchmark::DoNotOptimize(hit->GetComponent<PixUIItem>());
                    break;
                }
            }
        }
    }
}
BENCHMARK(BM_HandWrittenRaycasts)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "UI manager / hand-written (<=1.3)", "BM_UIManagerFrame", "BM_HandWrittenRaycasts");
    // Skipped when the manager benchmark did not run, for example when a filter left it out.
    if (g_Scene.bytesPerFrame >= 0.0)
        std::printf("managed bytes per UI manager frame: %.1f\n", g_Scene.bytesPerFrame);
}
} // namespace

int main(int argc, char** argv)
{
    // Must come first, since the scene creates managed objects of the game's script classes.
    if (!bench::StartScriptingBenchmark(kGameScriptsImageName, &RegisterGameScriptsImage))
        return 1;
    GetGraphicsCaps() = GraphicsCaps();
    RecordingGfxDevice device;
    // Recording is off, so the test device does not log calls during the run.
    device.recording = false;
    // Declared after the device it points to, so it is destroyed first and the device outlives its
    // installation.
    ScopedGfxDevice installed(&device);
    if (!StartScene())
    {
        std::fprintf(stderr, "the UI scene was not made\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    // g_Scene is global and would release the touches only after main, when the local device is
    // already gone. Releasing them here, with the result saved, ends the host while the device is
    // still installed.
    g_Scene.touches.reset();
    return result;
}
