// The toolkit's scrollable list: 100 rows, each a sliced sprite and a text
// mesh on a layout under a sizer, swiped with inertia for 300 frames (the UI
// manager's pass with the area's swipe update), beside a hand-written loop
// that finds the item under each frame's touch as the manager must (the
// touch, the camera's world point, the 2D point query, the item on the
// collider found) and moves the same content transform by the same offsets
// (aim: at most 1.5x; the loop that only moves is still printed); and the sizer's reshape of its 100 rows beside a loop calling their
// SetBounds with precomputed corners (aim: at most 2x). The managed bytes
// of a steady swipe frame are printed after the run (aim: 0).

#include "bench/BenchmarkSupport.h"

#include "Game/Scripts/GameScriptsImage.h"
#include "Game/SpriteToolkit/Sprites/PixSlicedSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"
#include "Game/SpriteToolkit/Text/PixFontData.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Game/SpriteToolkit/UI/PixUILayout.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Game/SpriteToolkit/UI/PixUIScrollableArea.h"
#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Input.h"
#include "Managed/CorvaEngine/Physics2D.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/TestSupport/RecordingGfxDevice.h"
#include "tests/TestSupport/ShellTouches.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using PixToolkit::PixUICamera;
using PixToolkit::PixUIItem;
using PixToolkit::PixUILayout;
using PixToolkit::PixUILayoutContainerSizer;
using PixToolkit::PixUILayoutItem;
using PixToolkit::PixUIManager;
using PixToolkit::PixUIScrollableArea;

constexpr int32_t kRows = 100;
// At 1/60 s a frame this is five simulated seconds a swipe. The press, 20 drag frames and the
// release take frames 0 to 21, which leaves 278 frames for the inertia.
constexpr int kSwipeFrames = 300;
constexpr int kDragFrames = 20;
constexpr int kWidth = 320;
constexpr int kHeight = 480;
constexpr double kFrameSeconds = 1.0 / 60.0;

// The managed instance is returned rather than the native component, and null when the component
// could not be added. The error text is dropped, so callers have only the null to go by.
template <class T> T* AddScript(GameObject& gameObject)
{
    core::string error;
    Corva::Component* added =
        AddComponent(gameObject, &TypeRecords::MonoBehaviour,
                     reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(T::StaticClass())), &error);
    return added != nullptr ? static_cast<T*>(static_cast<MonoBehaviour*>(added)->GetInstance()) : nullptr;
}

// Simulated seconds. The time manager reads them through Clock and only AdvanceTime moves them, so
// the inertia sees the same 1/60 s steps however fast the benchmark runs.
double g_Now = 100.0;
double Clock()
{
    return g_Now;
}

// Static data is scanned: the scene's managed objects stay alive.
struct Scene
{
    TimeManager* time = nullptr;
    PixUIManager* manager = nullptr;
    PixUICamera* uiCamera = nullptr;
    PixUIScrollableArea* area = nullptr;
    PixUILayoutContainerSizer* sizer = nullptr;
    CorvaEngine::Transform* content = nullptr;
    Nakri::Array<PixUILayout*>* rows = nullptr;
    std::unique_ptr<ShellTouches> touches;
    // Place in the swipe schedule, 0 to 299. Every benchmark that calls DeliverTouches moves this
    // one counter on, so a run starts wherever the one before it stopped, perhaps in the middle of
    // a swipe.
    int frame = 0;
    bool upwards = true;
    // The content's local positions of one swipe up and one down, and the
    // rows' world corners after a reshape.
    std::vector<Vector3> offsets;
    std::vector<Vector3> corners;
    // Negative until BM_ScrollableListSwipe has measured it; PrintRatios leaves its line out in
    // that case, as when a filter skips that benchmark.
    double bytesPerFrame = -1.0;
};
Scene g_Scene;

// A quad 1 by 0.2 units centred on the origin, its corners in the order bottom left, bottom right,
// top left, top right; the uvs follow the same order. The second bounds entry is the full size of
// the quad, not half of it.
PixToolkit::PixSpriteDefinition* Panel()
{
    auto* definition =
        static_cast<PixToolkit::PixSpriteDefinition*>(PixToolkit::PixSpriteDefinition::StaticClass()->New());
    definition->name = System::String::New("panel");
    const Vector3 positions[4] = {{-0.5f, -0.1f, 0}, {0.5f, -0.1f, 0}, {-0.5f, 0.1f, 0}, {0.5f, 0.1f, 0}};
    definition->vertexPositions = Nakri::Array<Vector3>::NewCopying(4, positions, 4);
    const Vector2 uvs[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    definition->vertexUvs = Nakri::Array<Vector2>::NewCopying(4, uvs, 4);
    const Vector3 bounds[2] = {{0, 0, 0}, {1, 0.2f, 0}};
    definition->meshBounds = Nakri::Array<Vector3>::NewCopying(2, bounds, 2);
    definition->untrimmedMeshBounds = Nakri::Array<Vector3>::NewCopying(2, bounds, 2);
    definition->unitsPerTexel = Vector2(0.01f, 0.01f);
    return definition;
}

// Gives each of the 128 character codes its own glyph, so every letter, digit and space of the row
// labels has one. Glyph c takes the strip from c/128 to (c+1)/128 of the texture: 'A', code 65,
// runs from 0.5078 to 0.5156. An advance of 0.8 over a width of 0.75 leaves a gap of 0.05.
PixToolkit::PixFontData* Font()
{
    GameObject* holder = CreateGameObject("Font", "Transform", nullptr);
    auto* font = AddScript<PixToolkit::PixFontData>(*holder);
    if (font == nullptr)
        return nullptr;
    font->lineHeight = 1.0f;
    font->characters = Nakri::Array<PixToolkit::PixFontChar*>::New(128);
    for (int32_t c = 0; c < 128; ++c)
    {
        auto* glyph = static_cast<PixToolkit::PixFontChar*>(PixToolkit::PixFontChar::StaticClass()->New());
        glyph->posTopLeft = Vector3(0.0f, 1.0f, 0.0f);
        glyph->posBottomRight = Vector3(0.75f, 0.0f, 0.0f);
        glyph->uvTopLeft = Vector3(float(c) / 128.0f, 1.0f, 0.0f);
        glyph->uvBottomRight = Vector3(float(c + 1) / 128.0f, 0.0f, 0.0f);
        glyph->advance = 0.8f;
        font->characters->GetData()[c] = glyph;
    }
    font->GetActiveData();
    return font;
}

// The clock moves before the time manager reads it, so each update sees one frame's step.
// g_Scene.time must be set before the first call.
void AdvanceTime()
{
    g_Now += kFrameSeconds;
    g_Scene.time->Update();
}

// Builds the managers first, then the camera, the sprite and font data, the background, the list
// with its rows, and last the area that ties them together. Several objects are made inactive,
// given their scripts and fields, and only then activated, so that those scripts first become
// active with their settings in place. False means that a script could not be added or the touches
// did not launch, and main then gives up.
bool StartScene()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kGameScriptsImageName));
    mono->AfterLoad(0);
    TimeManager::SetTimeSource(&Clock);
    g_Scene.time = static_cast<TimeManager*>(
        CreateObjectFromType(&TypeRecords::TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
    g_Scene.time->Reset();
    g_Scene.time->ResetTime(true);
    SetGameManager(kManagerTimeManager, g_Scene.time);
    AdvanceTime();
    InputManager* input = static_cast<InputManager*>(
        CreateObjectFromType(&TypeRecords::InputManager, 0, kMemBaseObject, kCreateObjectDefault));
    input->Reset();
    SetGameManager(kManagerInputManager, input);
    SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
    Physics2DSettings* settings = static_cast<Physics2DSettings*>(
        CreateObjectFromType(&TypeRecords::Physics2DSettings, 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetGameManager(kManagerPhysics2DSettings, settings);
    // The world takes its gravity from the settings, so they need their Reset first, and the
    // physics manager has to be installed before it can be asked for here.
    GetPhysicsManager2D()->CreateWorld(settings->GetGravity());
    settings->AfterLoad(0);
    RenderManager::Create();

    g_Scene.touches = std::make_unique<ShellTouches>(uikit::Size{kWidth, kHeight});
    if (!g_Scene.touches->Launched())
        return false;

    GameObject* cameraObject = CreateGameObject("UICamera", "Transform", "Camera", nullptr);
    cameraObject->GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    ::Camera& camera = *cameraObject->QueryComponent<::Camera>();
    camera.SetOrthographic(true);
    // Half the height of the view: it shows 10 units from top to bottom and, at 320 by 480, about
    // 6.67 across. One pixel is then 10/480, or about 0.021 units, and a drag of 180 pixels is
    // 3.75 units.
    camera.SetOrthographicSize(5.0f);
    cameraObject->SetActive(false);
    PixUICamera* ui = AddScript<PixUICamera>(*cameraObject);
    if (ui == nullptr)
        return false;
    ui->raycastMode = PixUICamera::Physics2D;
    cameraObject->SetActive(true);
    g_Scene.uiCamera = ui;

    GameObject* atlas = CreateGameObject("Atlas", "Transform", nullptr);
    auto* collection = AddScript<PixToolkit::PixSpriteCollectionData>(*atlas);
    PixToolkit::PixFontData* font = Font();
    if (collection == nullptr || font == nullptr)
        return false;
    collection->definitions = Nakri::Array<PixToolkit::PixSpriteDefinition*>::New(1);
    collection->definitions->GetData()[0] = Panel();

    // The background over the whole screen; the content under it.
    GameObject* background = CreateGameObject("Background", "Transform", nullptr);
    background->SetActive(false);
    // The only collider made in this scene. The rows get meshes but no colliders, so a touch
    // anywhere on the list is found through this box and lands on the background item, the one the
    // area is given below.
    static_cast<BoxCollider2D*>(AddComponent(*background, &TypeRecords::BoxCollider2D))->SetSize(Vector2f(6.6f, 10.0f));
    PixUIItem* backgroundItem = AddScript<PixUIItem>(*background);
    background->SetActive(true);
    GameObject* list = CreateGameObject("List", "Transform", nullptr);
    list->GetTransformPtr()->SetParent(background->GetTransformPtr());
    // Set after the parenting and in world space: the list's origin lies at the top of the 10-unit
    // view, 3 units left of its middle.
    list->GetTransformPtr()->SetPosition(Vector3f(-3.0f, 5.0f, 0.0f));
    list->SetActive(false);
    g_Scene.sizer = AddScript<PixUILayoutContainerSizer>(*list);
    if (backgroundItem == nullptr || g_Scene.sizer == nullptr)
        return false;
    // The height of 60 is six times the visible length of 10 given to the area below, so a swipe
    // has room to move the list.
    g_Scene.sizer->boundsMin = Vector3(0.0f, -60.0f, 0.0f);
    g_Scene.sizer->boundsMax = Vector3(6.0f, 0.0f, 0.0f);
    g_Scene.sizer->spacing = 0.05f;
    list->SetActive(true);

    // Held in g_Scene so that the row layouts stay reachable, and so that the two reshape
    // benchmarks can walk them by index.
    g_Scene.rows = Nakri::Array<PixUILayout*>::New(kRows);
    for (int32_t i = 0; i < kRows; ++i)
    {
        GameObject* rowObject = CreateGameObject("Row", "Transform", nullptr);
        PixUILayout* row = AddScript<PixUILayout>(*rowObject);
        GameObject* panelObject = CreateGameObject("Panel", "Transform", nullptr);
        panelObject->SetActive(false);
        AddComponent(*panelObject, &TypeRecords::MeshFilter);
        AddComponent(*panelObject, &TypeRecords::MeshRenderer);
        auto* panel = AddScript<PixToolkit::PixSlicedSprite>(*panelObject);
        GameObject* textObject = CreateGameObject("Label", "Transform", nullptr);
        textObject->SetActive(false);
        AddComponent(*textObject, &TypeRecords::MeshFilter);
        AddComponent(*textObject, &TypeRecords::MeshRenderer);
        auto* label = AddScript<PixToolkit::PixTextMesh>(*textObject);
        // All three scripts are checked together before the first of them is used; one missing
        // script fails the whole scene.
        if (row == nullptr || panel == nullptr || label == nullptr)
            return false;
        panel->collection = collection;
        panel->anchor = 6;
        panelObject->GetTransformPtr()->SetParent(rowObject->GetTransformPtr());
        panelObject->SetActive(true);
        label->data->dataVersion = 1;
        label->data->font = font;
        label->data->text = System::String::New(("Row " + std::to_string(i)).c_str());
        // The longest label, "Row 99", has six characters, so none is cut.
        label->data->maxCharacters = 16;
        textObject->GetTransformPtr()->SetParent(rowObject->GetTransformPtr());
        // The local position is given after the parenting, so it is measured from the row: 0.1 to
        // the right and 0.1 down from the row's origin.
        textObject->GetTransformPtr()->SetLocalPosition(Vector3f(0.1f, -0.1f, 0.0f));
        textObject->SetActive(true);
        PixUILayoutItem* sprite = PixUILayoutItem::New();
        sprite->sprite = panel;
        sprite->gameObj = static_cast<CorvaEngine::GameObject*>(GetOrCreateScriptingWrapper(panelObject));
        // The panel is tied to all four edges of its row, while the label below is tied only to
        // the left and top ones. Each row therefore gives a reshape two items with different
        // snapping.
        sprite->snapLeft = sprite->snapRight = sprite->snapTop = sprite->snapBottom = true;
        row->layoutItems->Add(sprite);
        PixUILayoutItem* text = PixUILayoutItem::New();
        text->gameObj = static_cast<CorvaEngine::GameObject*>(GetOrCreateScriptingWrapper(textObject));
        text->snapLeft = text->snapTop = true;
        row->layoutItems->Add(text);
        // The rows join the sizer in index order, each with a fresh item whose fields are left at
        // their defaults.
        g_Scene.sizer->AddLayout(row, PixUILayoutItem::New());
        g_Scene.rows->GetData()[i] = row;
    }

    GameObject* areaObject = CreateGameObject("Area", "Transform", nullptr);
    areaObject->SetActive(false);
    g_Scene.area = AddScript<PixUIScrollableArea>(*areaObject);
    if (g_Scene.area == nullptr)
        return false;
    g_Scene.area->backgroundItem = backgroundItem;
    g_Scene.area->contentContainer = static_cast<CorvaEngine::GameObject*>(GetOrCreateScriptingWrapper(list));
    g_Scene.area->visibleAreaLength = 10.0f;
    // Read after the loop above because the sizer's inner size has to take in all the rows.
    g_Scene.area->contentLength = g_Scene.sizer->get_InnerSize().y;
    areaObject->SetActive(true);
    // The transform that the area scrolls and that the hand-written loops move, so both sides pay
    // for the same children.
    g_Scene.content = g_Scene.area->contentContainer->get_transform();

    g_Scene.manager = PixUIManager::get_Instance();
    g_Scene.manager->Update();
    return g_Scene.manager != nullptr;
}

// One frame of the swipe schedule: the press, 20 frames of drag, the
// release, then inertia; up, then down the next time.
void DeliverTouches()
{
    const int f = g_Scene.frame;
    const float x = 160.0f;
    const float start = g_Scene.upwards ? 120.0f : 360.0f;
    const float step = g_Scene.upwards ? 9.0f : -9.0f;
    if (f == 0)
        g_Scene.touches->Down(1, x, start);
    else if (f <= kDragFrames)
        g_Scene.touches->Move(1, x, start + step * float(f));
    else if (f == kDragFrames + 1)
        g_Scene.touches->Up(1, x, start + step * float(kDragFrames));
    // The touch queued above is delivered first and the clock moved after it, so the caller's
    // manager update finds both the new touch and the new time.
    g_Scene.touches->Frame();
    AdvanceTime();
    // The direction flips when the counter wraps, so 600 calls bring the schedule back to where it
    // was.
    if (++g_Scene.frame == kSwipeFrames)
    {
        g_Scene.frame = 0;
        g_Scene.upwards = !g_Scene.upwards;
    }
}

// Leaves out the press, the release and the frame after each, that is frames 0, 1, 21 and 22. Of
// 300 frames 296 count, or 592 over the two recorded swipes.
bool SteadyFrame(int frame)
{
    return frame > 1 && frame != kDragFrames + 1 && frame != kDragFrames + 2;
}

// A frame is a few microseconds: pausing the clock around each frame's
// touches would time the pause itself. Every frame delivers its touches in
// the timed loop, and the ratio takes the delivery alone (BM_TouchDelivery)
// off both sides.
void BM_ScrollableListSwipe(benchmark::State& state)
{
    for (auto _ : state)
    {
        DeliverTouches();
        g_Scene.manager->Update();
    }
    // Two whole swipes: the offsets for the hand-written loop, and the bytes
    // of the frames between the press and the release's subscriptions.
    while (g_Scene.frame != 0 || !g_Scene.upwards)
    {
        // The timed loop can stop at any frame. These untimed frames run the schedule on to the
        // start of an upward swipe, so that the recording below covers one whole swipe each way.
        DeliverTouches();
        g_Scene.manager->Update();
    }
    // The library may call this function several times with growing iteration counts. Each call
    // records afresh and the last recording is the one the other benchmarks use.
    g_Scene.offsets.clear();
    size_t bytes = 0;
    int steadyFrames = 0;
    for (int i = 0; i < 2 * kSwipeFrames; ++i)
    {
        // Read before DeliverTouches, which already moves the counter on to the next frame.
        const int frame = g_Scene.frame;
        DeliverTouches();
        // Taken after the touches are delivered, so what the simulated touches allocate is not
        // charged to the manager.
        const size_t before = Nakri::GetTotalAllocatedBytes();
        g_Scene.manager->Update();
        const size_t after = Nakri::GetTotalAllocatedBytes();
        if (SteadyFrame(frame))
        {
            bytes += after - before;
            ++steadyFrames;
        }
        g_Scene.offsets.push_back(g_Scene.content->get_localPosition());
    }
    g_Scene.bytesPerFrame = double(bytes) / double(steadyFrames);
}
// Registered ahead of the hand-written loops because it fills the offsets they replay. If a filter
// leaves it out, the offsets stay empty and those loops skip the move.
BENCHMARK(BM_ScrollableListSwipe)->Unit(benchmark::kMicrosecond);

// The same content transform moved to the same places.
void BM_HandWrittenSwipe(benchmark::State& state)
{
    size_t index = 0;
    for (auto _ : state)
    {
        DeliverTouches();
        if (!g_Scene.offsets.empty())
        {
            g_Scene.content->set_localPosition(g_Scene.offsets[index]);
            // Wraps after the 600 recorded places, so the loop can run for any number of
            // iterations.
            index = (index + 1) % g_Scene.offsets.size();
        }
    }
}
BENCHMARK(BM_HandWrittenSwipe)->Unit(benchmark::kMicrosecond);

// The hand loop with the hit test the manager cannot skip: each frame's
// touch, or the mouse as the manager reads it when there is none, its world
// point through the UI camera, the 2D collider at that point and the item on
// it, and the point in the area's own space that a drag is measured in; then
// the same move. Without the hit test the loop above does less than
// the path must (it never finds what is under the finger).
void BM_HandWrittenHitAndSwipe(benchmark::State& state)
{
    // The camera, the mask and the area's transform are fetched once, outside the timed loop, so
    // the loop pays only for the work done on each touch.
    CorvaEngine::Camera* camera = g_Scene.uiCamera->get_HostCamera();
    const int32_t mask = g_Scene.uiCamera->get_EffectiveMask();
    CorvaEngine::Transform* area = g_Scene.area->get_transform();
    size_t index = 0;
    int64_t hits = 0;
    for (auto _ : state)
    {
        DeliverTouches();
        bool touching = true;
        Vector2 position;
        if (CorvaEngine::Input::get_touchCount() > 0)
            position = CorvaEngine::Input::GetTouch(0).position;
        else if (CorvaEngine::Input::GetMouseButtonDown(0) || CorvaEngine::Input::GetMouseButton(0) ||
                 CorvaEngine::Input::GetMouseButtonUp(0))
        {
            const Vector3 mouse = CorvaEngine::Input::get_mousePosition();
            position = Vector2(mouse.x, mouse.y);
        }
        else
            touching = false;
        if (touching)
        {
            // The camera is orthographic, so the depth passed here does not change the x and y
            // that the 2D query uses. The touches' x of 160 is the middle of the screen and
            // becomes world x 0.
            const Vector3 world = camera->ScreenToWorldPoint(Vector3(position.x, position.y, 0.0f));
            CorvaEngine::Collider2D* collider = CorvaEngine::Physics2D::OverlapPoint(Vector2(world.x, world.y), mask);
            // The query may find nothing, so the collider is checked before it is asked for its
            // item, and the item again before it counts as a hit.
            PixUIItem* item =
                CorvaEngine::Object::IsAlive(collider) ? collider->GetComponent<PixUIItem>() : nullptr;
            hits += CorvaEngine::Object::IsAlive(item) ? 1 : 0;
            // Nothing else uses this point; without DoNotOptimize the compiler could drop the
            // work.
            benchmark::DoNotOptimize(area->InverseTransformPoint(world));
        }
        if (!g_Scene.offsets.empty())
        {
            g_Scene.content->set_localPosition(g_Scene.offsets[index]);
            index = (index + 1) % g_Scene.offsets.size();
        }
    }
    // Shows that the hit test really finds the item. Touches exist only in about 22 of 300 frames,
    // so over whole swipes a value near 0.07 is expected, not 1.
    state.counters["items_found_per_frame"] = double(hits) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_HandWrittenHitAndSwipe)->Unit(benchmark::kMicrosecond);

// What both swipe loops spend on the simulated touches and clock.
void BM_TouchDelivery(benchmark::State& state)
{
    for (auto _ : state)
        DeliverTouches();
}
BENCHMARK(BM_TouchDelivery)->Unit(benchmark::kMicrosecond);

// After the timed reshapes it stores each row's corners for BM_HandWrittenSetBounds: entry 2i is
// the minimum of row i and entry 2i + 1 its maximum, 200 entries in all.
void BM_SizerReshape(benchmark::State& state)
{
    for (auto _ : state)
        g_Scene.sizer->Refresh();
    g_Scene.corners.clear();
    for (int32_t i = 0; i < kRows; ++i)
    {
        PixUILayout* row = g_Scene.rows->GetData()[i];
        g_Scene.corners.push_back(row->GetMinBounds());
        g_Scene.corners.push_back(row->GetMaxBounds());
    }
}
BENCHMARK(BM_SizerReshape)->Unit(benchmark::kMicrosecond);

void BM_HandWrittenSetBounds(benchmark::State& state)
{
    // The size test ends the loop at once when BM_SizerReshape has not run and there are no
    // corners. With all 200, the last row reads entries 198 and 199.
    for (auto _ : state)
        for (int32_t i = 0; i < kRows && size_t(2 * i + 1) < g_Scene.corners.size(); ++i)
            g_Scene.rows->GetData()[i]->SetBounds(g_Scene.corners[size_t(2 * i)], g_Scene.corners[size_t(2 * i + 1)]);
}
BENCHMARK(BM_HandWrittenSetBounds)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    const double touches = times["BM_TouchDelivery"];
    const double swipe = times["BM_ScrollableListSwipe"] - touches;
    const double moves = times["BM_HandWrittenSwipe"] - touches;
    const double hitAndMoves = times["BM_HandWrittenHitAndSwipe"] - touches;
    if (touches > 0.0 && swipe > 0.0 && hitAndMoves > 0.0)
        std::printf("%-40s %6.2f  (%.3f us vs %.3f us, touches %.3f us taken off both)\n",
                    "list swipe / hand-written hit test and moves (<=1.5)", swipe / hitAndMoves, swipe, hitAndMoves,
                    touches);
    if (touches > 0.0 && swipe > 0.0 && moves > 0.0)
        std::printf("%-40s %6.2f  (%.3f us vs %.3f us, touches %.3f us taken off both)\n",
                    "list swipe / hand-written moves", swipe / moves, swipe, moves, touches);
    // Neither side delivers touches, so the times are compared as they are.
    bench::PrintRatio(times, "sizer reshape / hand-written SetBounds (<=2)", "BM_SizerReshape",
                      "BM_HandWrittenSetBounds");
    if (g_Scene.bytesPerFrame >= 0.0)
        std::printf("managed bytes per steady swipe frame: %.1f\n", g_Scene.bytesPerFrame);
    // The swipes must move the list: its lowest and highest places.
    float low = 0.0f, high = 0.0f;
    // Both ends start at 0, so the printed range takes in 0 and reads 0.00 to 0.00 when nothing
    // was recorded.
    for (const Vector3& offset : g_Scene.offsets)
    {
        low = std::min(low, offset.y);
        high = std::max(high, offset.y);
    }
    std::printf("content y over the recorded swipes: %.2f to %.2f\n", low, high);
}
} // namespace

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kGameScriptsImageName, &RegisterGameScriptsImage))
        return 1;
    GetGraphicsCaps() = GraphicsCaps();
    RecordingGfxDevice device;
    // The device stands in for a real one; with recording off it does not gather calls over the
    // many frames of the run.
    device.recording = false;
    // Declared after the device, so it is destroyed before the device it refers to.
    ScopedGfxDevice installed(&device);
    if (!StartScene())
    {
        std::fprintf(stderr, "the scrollable list was not made\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    // The touches live in a static and would otherwise last until after main, when the device
    // above is already gone.
    g_Scene.touches.reset();
    TimeManager::SetTimeSource(nullptr);
    return result;
}
