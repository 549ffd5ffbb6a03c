/*
 * Drives a real UI manager through scripted fingers, mouse buttons and frames, then compares the
 * text log its events leave with an exact list. A test builds cameras and items, queues input with
 * Down, Move, Up or SetMouseButton, and runs Frame so the manager turns that input into events.
 * Handlers append to one shared record, which TakeRecord hands over and empties, so what is
 * compared is what happened since the last take. Raycast tests skip the input and call SortCameras
 * and RaycastForItem directly. Order inside a list matters as much as its content.
 */
#include "tests/Game/SpriteToolkit/UITestSupport.h"

#include "Managed/CorvaEngine/Time.h"

#include <functional>

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixUIEventHandler;
using PixToolkit::PixUIFloatEventHandler;
using PixToolkit::PixUIItemEventHandler;
using PixToolkit::PixUITouchEventHandler;

// Turns a touch into one line: phase/finger@x,y dx,dy. A finger that slid from 64,240 to 160,384
// reads "1/0@160,384 d96,144". In the records below phase 0 is began, 1 moved and 3 ended. The int
// casts cut off fractions, so expected strings suit positions that fall on whole pixels.
std::string Describe(const PixUITouch& touch)
{
    return std::to_string(touch.phase) + "/" + std::to_string(touch.fingerId) + "@" +
           std::to_string(int(touch.position.x)) + "," + std::to_string(int(touch.position.y)) + " d" +
           std::to_string(int(touch.deltaPosition.x)) + "," + std::to_string(int(touch.deltaPosition.y));
}

// Adds recording and finger shorthands to the UI scene fixture. Pixel maps world units to the
// screen at 48 pixels per unit around 160,240, so Pixel(-2, 0) is 64,240 and Pixel(2.5, 0.5) is
// 280,264.
class UIManagerTest : public UISceneTest
{
protected:
    // The manager's events recorded beside the items'.
    PixUIManager* RecordedManager()
    {
        PixUIManager* manager = Manager();
        // The handlers capture nothing and reach the log through the static Record(), so a null
        // target is enough. They share that log with the items' own entries, which is what lets a
        // test check the order between manager and item events.
        manager->add_OnAnyPress(PixUIEventHandler::New(nullptr, [](System::Object*) { Record().push_back("any"); }));
        manager->add_OnAnyItemPressed(PixUIItemEventHandler::New(nullptr, [](System::Object*, PixUIItem* item)
                                                                 { Record().push_back("anyItem:" + NameOf(item)); }));
        manager->add_OnTouchBegan(PixUITouchEventHandler::New(nullptr, [](System::Object*, PixUITouch t)
                                                              { Record().push_back("began " + Describe(t)); }));
        manager->add_OnTouchMoved(PixUITouchEventHandler::New(nullptr, [](System::Object*, PixUITouch t)
                                                              { Record().push_back("moved " + Describe(t)); }));
        manager->add_OnTouchEnded(PixUITouchEventHandler::New(nullptr, [](System::Object*, PixUITouch t)
                                                              { Record().push_back("ended " + Describe(t)); }));
        return manager;
    }
    // The finger number here is the platform's, not the one the events report: the engine assigns
    // its own from 0, so Down(1, ...) as the first finger is recorded as finger 0.
    void Down(int64_t finger, Vector2 at) { Touches().Down(finger, at.x, at.y); }
    void Move(int64_t finger, Vector2 at) { Touches().Move(finger, at.x, at.y); }
    void Up(int64_t finger, Vector2 at) { Touches().Up(finger, at.x, at.y); }
    // The mouse parked at a pixel: a touch there that ends, then frames
    // without touches.
    void ParkMouse(Vector2 at)
    {
        Down(90, at);
        Frame();
        Up(90, at);
        Frame();
        Frame();
        // Drops whatever the parking touch itself raised, so a test's first comparison starts from
        // an empty record.
        TakeRecord();
    }
    // Removes the began, moved and ended entries. The multi-touch records contain them and the
    // single-touch ones do not, so a test that runs in both modes can then expect one list for
    // both.
    static std::vector<std::string> WithoutRaw(const std::vector<std::string>& record)
    {
        std::vector<std::string> kept;
        // rfind with position 0 can match only at the start of the string, which makes it a prefix
        // test: "ended 3/0@64,240 d0,0" goes, "Child:up" stays.
        for (const std::string& entry : record)
            if (entry.rfind("began", 0) != 0 && entry.rfind("moved", 0) != 0 && entry.rfind("ended", 0) != 0)
                kept.push_back(entry);
        return kept;
    }
};

TEST_F(UIManagerTest, InstanceIsFoundOrMadeAndASecondManagerRemovesItself)
{
    // Must come before the first Manager() call, since that call makes the manager. The query on
    // its own creates nothing.
    EXPECT_EQ(PixUIManager::get_InstanceIfExists(), nullptr);
    PixUIManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(NameOf(manager->get_gameObject()), PixUIManager::kGameObjectName);
    EXPECT_EQ(Manager(), manager);
    EXPECT_EQ(PixUIManager::get_InstanceIfExists(), manager);

    // A manager placed in the scene is found, not made again.
    PixUIManager::ResetStatics();
    // With the statics cleared, the same pointer can come back only by finding the component that
    // is still in the scene.
    EXPECT_EQ(Manager(), manager);

    PixUICamera* camera = NewUICamera("Legacy");
    Guarded([&] { camera->set_enabled(false); });
    GameObject* legacyHolder = MakeObject("LegacyCamera", false);
    AddComponent(*legacyHolder, &TypeRecords::Camera);
    // Built inactive so that the legacy camera and mask are already set when SetActive(true)
    // brings the component to life.
    GameObject* second = MakeObject("Second", false);
    auto* extra = Script<PixUIManager>(*second);
    extra->legacyCamera =
        static_cast<CorvaEngine::Camera*>(GetOrCreateScriptingWrapper(legacyHolder->QueryComponent<::Camera>()));
    extra->legacyRaycastMask = 1 << 5;
    second->SetActive(true);
    Frame();
    // The duplicate goes, yet its setup work is kept: the camera it named gets a PixUICamera
    // carrying the mask it was given, 1 << 5.
    EXPECT_FALSE(CorvaEngine::Object::IsAlive(extra)) << "the second manager destroyed itself";
    EXPECT_EQ(Manager(), manager);
    PixUICamera* adopted = nullptr;
    Guarded([&] { adopted = Managed(legacyHolder)->GetComponent<PixUICamera>(); });
    ASSERT_TRUE(CorvaEngine::Object::IsAlive(adopted)) << "its legacy camera still became a UI camera";
    EXPECT_EQ(adopted->raycastMask, 1 << 5);
}

// Two cameras look at the same spot. The high one draws only layer 8, where the blocker lies; the
// low one leaves layer 8 out of its raycasts and so can see only the button.
TEST_F(UIManagerTest, CamerasAreTriedByDepthAndTheFirstWithAColliderDecides)
{
    PixUICamera* low = NewUICamera("Low", 0.0f);
    PixUICamera* high = NewUICamera("High", 5.0f);
    Host(high).SetCullingMask(1u << 8);
    PixUIItem* item = NewItem("Button");
    GameObject* blocker = MakeObject("Blocker", false);
    blocker->SetLayer(8);
    static_cast<BoxCollider2D*>(AddComponent(*blocker, &TypeRecords::BoxCollider2D))->SetSize(Vector2f(2, 2));
    blocker->SetActive(true);
    low->raycastMask = ~(1 << 8);
    PixUIManager* manager = Manager();

    PixUIItem* hit = nullptr;
    Guarded(
        [&]
        {
            manager->SortCameras();
            // A failed ASSERT returns from the lambda, not from the test. It keeps the index below
            // from running on a short list, while the checks after Guarded still run.
            ASSERT_EQ(manager->sortedCameras->Count(), 2);
            EXPECT_EQ((*manager->sortedCameras)[0], high);
            hit = manager->RaycastForItem(Pixel(0, 0));
        });
    EXPECT_EQ(hit, nullptr) << "the high camera's collider carries no item and ends the search";
    Guarded(
        [&]
        {
            // With the high camera out of the search, the blocker no longer counts, and the low
            // camera finds the button at the same pixel.
            high->SuspendRaycasts();
            manager->SortCameras();
            hit = manager->RaycastForItem(Pixel(0, 0));
        });
    EXPECT_EQ(hit, item);
    Guarded([&] { hit = manager->RaycastForItem(Vector2(-50.0f, 9000.0f)); });
    EXPECT_EQ(hit, nullptr) << "off the screen nothing is hit";

    // By registration order, not depth: the low camera came first.
    Guarded([&] { high->ResumeRaycasts(); });
    CorvaEngine::Camera* shown = nullptr;
    Guarded([&] { shown = manager->GetCameraForObject(Managed(blocker)); });
    EXPECT_EQ(shown, high->get_HostCamera()) << "the low camera does not test layer 8";
    // -1 sets every bit, so layer 8 is now included. The low camera wins although its depth is 0
    // against 5, which shows that this lookup ignores depth.
    low->raycastMask = -1;
    Guarded([&] { shown = manager->GetCameraForObject(Managed(blocker)); });
    EXPECT_EQ(shown, low->get_HostCamera());
    low->raycastMask = ~(1 << 8);
    // Shows that the lookups so far logged nothing, and empties the error list so the one expected
    // below stands alone.
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    // Now neither camera tests layer 8: the lookup gives null and logs one error naming the
    // object.
    high->raycastMask = 0;
    Guarded([&] { shown = manager->GetCameraForObject(Managed(blocker)); });
    EXPECT_EQ(shown, nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"PixUIManager: no UI camera covers the layer of Blocker"});
}

// The camera's screen-to-world mapping is remembered between raycasts:
// a camera moved, turned, zoomed or given a new viewport between two
// raycasts at one pixel must hit through its new state.
TEST_F(UIManagerTest, ACameraChangedBetweenRaycastsAtOnePixelHitsThroughItsNewState)
{
    // No frame runs between the steps, so a mapping refreshed only once per frame would fail here.
    // Changes must be noticed at the raycast itself.
    PixUICamera* ui = NewUICamera("UI");
    PixUIItem* centre = NewItem("Centre");
    PixUIItem* right = NewItem("Right", 3.0f, 0.0f);
    PixUIManager* manager = Manager();
    Transform& transform = *NativeOf(ui)->GetTransformPtr();
    struct Step
    {
        const char* change;
        std::function<void()> apply;
        Vector2 pixel;
        PixUIItem* expected;
    };
    // The steps build on each other and cannot be reordered: each starts from the camera the
    // previous one left. The pixels are worked out while the array is built, before any step
    // touches the camera. Pixel(1.5, 0) is 72 pixels right of centre: 1.5 units at size 5, which
    // falls between the items, but 3 units at size 10, which is the right item.
    const Step steps[] = {
        {"start", [] {}, Pixel(0, 0), centre},
        {"moved right", [&] { transform.SetPosition(Vector3f(3.0f, 0.0f, -10.0f)); }, Pixel(0, 0), right},
        {"moved back", [&] { transform.SetPosition(Vector3f(0.0f, 0.0f, -10.0f)); }, Pixel(0, 0), centre},
        {"same camera, new pixel", [] {}, Pixel(1.5f, 0), nullptr},
        {"zoomed out", [&] { Host(ui).SetOrthographicSize(10.0f); }, Pixel(1.5f, 0), right},
        {"zoomed back", [&] { Host(ui).SetOrthographicSize(5.0f); }, Pixel(-3, 0), nullptr},
        {"turned half round", [&] { transform.SetRotation(Quaternionf(0.0f, 0.0f, 1.0f, 0.0f)); }, Pixel(-3, 0), right},
        {"turned back", [&] { transform.SetRotation(Quaternionf()); }, Pixel(0, 0), centre},
        {"right half of the screen", [&] { Host(ui).SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f)); },
         Pixel(0, 0), nullptr},
    };
    for (const Step& step : steps)
    {
        step.apply();
        // A value that is neither null nor an item, so a raycast that never ran cannot pass for a
        // miss.
        PixUIItem* hit = reinterpret_cast<PixUIItem*>(1);
        Guarded(
            [&]
            {
                manager->SortCameras();
                hit = manager->RaycastForItem(step.pixel);
            });
        EXPECT_EQ(hit, step.expected) << step.change;
    }
}

// Covers a camera component that is destroyed and replaced while its UI camera lives on, so a
// remembered host must be checked before it is handed out.
TEST_F(UIManagerTest, TheHostCameraIsTheObjectsLiveCameraWithinAFrameAndAfter)
{
    PixUICamera* ui = NewUICamera("UI");
    Manager();
    Frame();
    CorvaEngine::Camera* host = nullptr;
    Guarded([&] { host = ui->get_HostCamera(); });
    ASSERT_TRUE(CorvaEngine::Object::IsAlive(host));
    // Gone in the middle of a frame: no dead camera is handed out.
    DestroyObjectChecked(&Host(ui));
    Guarded([&] { host = ui->get_HostCamera(); });
    EXPECT_EQ(host, nullptr);
    // One added in the same frame is found at once, and still the next frame.
    Object* added = AddComponent(*NativeOf(ui), &TypeRecords::Camera);
    ASSERT_NE(added, nullptr);
    Guarded([&] { host = ui->get_HostCamera(); });
    // The added camera is the native object and the host its managed wrapper, so the wrapper's
    // native pointer is what gets compared.
    EXPECT_EQ(GetCachedNativePointer(host), added);
    Frame();
    Guarded([&] { host = ui->get_HostCamera(); });
    EXPECT_EQ(GetCachedNativePointer(host), added);
}

TEST_F(UIManagerTest, A3DRayReachesFarMinusNearAndDeadCamerasAreDropped)
{
    PixUICamera* camera = NewUICamera("Perspective", 0.0f, PixUICamera::Physics3D, false);
    PixUIItem* item = NewItem("Box", 0, 0, nullptr, false);
    PixUIManager* manager = Manager();
    struct Case
    {
        float nearPlane, farPlane;
        bool hit;
    };
    // The box's face is 9 units in front of the camera; the ray starts on
    // the near plane, so it reaches as far as the far plane.
    for (const Case& c :
         {Case{0.3f, 20.0f, true}, Case{0.3f, 8.0f, false}, Case{5.0f, 12.0f, true}, Case{5.0f, 8.9f, false}})
    {
        Host(camera).SetNear(c.nearPlane);
        Host(camera).SetFar(c.farPlane);
        PixUIItem* hit = nullptr;
        Guarded(
            [&]
            {
                manager->SortCameras();
                hit = manager->RaycastForItem(Vector2(kWidth / 2, kHeight / 2));
            });
        EXPECT_EQ(hit, c.hit ? item : nullptr) << "near " << c.nearPlane << ", far " << c.farPlane;
    }

    // A camera the list holds that dies without its disable (never enabled,
    // registered by a script): the next sort drops it.
    GameObject* holder = MakeObject("Stray", false);
    AddComponent(*holder, &TypeRecords::Camera);
    auto* stray = Script<PixUICamera>(*holder);
    // Registered by hand because the inactive object never enables the component. That leaves two
    // entries, and the sort after the destruction must bring the list back to the one live camera.
    Guarded([&] { PixUIManager::RegisterCamera(stray); });
    ASSERT_EQ(PixUIManager::registeredCameras->Count(), 2);
    DestroyObjectChecked(holder);
    Guarded([&] { manager->SortCameras(); });
    ASSERT_EQ(PixUIManager::registeredCameras->Count(), 1);
    EXPECT_EQ((*PixUIManager::registeredCameras)[0], camera);
}

// Follows one finger through leaving and returning, then three fingers at once. A press belongs to
// the finger that began it, and an item is tracked once however many fingers land on it.
TEST_F(UIManagerTest, MultiTouchPressesTrackAndReleaseByFinger)
{
    NewUICamera("UI");
    PixUIItem* left = NewItem("Left", -2, 0);
    NewItem("Right", 2, 0);
    PixUIManager* manager = RecordedManager();
    Frame();
    TakeRecord();

    // A press, a slide off and back, and the end: up on leaving, no second
    // down, release without click.
    Down(1, Pixel(-2, 0));
    Frame();
    // The order within a frame is fixed: the raw touch first, then the item's own down, then the
    // manager's notice for that item, and the any-press last.
    EXPECT_EQ(Plain(TakeRecord()),
              (std::vector<std::string>{"began 0/0@64,240 d0,0", "Left:down", "anyItem:Left", "any"}));
    EXPECT_EQ(manager->get_PressedItem(), left);
    // From 64,240 to 160,384 is a delta of 96,144. Leaving the item raises its up at once,
    // although the finger is still on the screen.
    Move(1, Pixel(0, 3));
    Frame();
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"moved 1/0@160,384 d96,144", "Left:up"}));
    Move(1, Pixel(-2, 0));
    Frame();
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"moved 1/0@64,240 d-96,-144"}));
    EXPECT_EQ(left->get_Touch().position, Pixel(-2, 0)) << "the item keeps the touch it lost";
    Up(1, Pixel(-2, 0));
    Frame();
    // The up was already raised on leaving, so the end brings the release alone. A click needs a
    // finger that is still pressing the item.
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"ended 3/0@64,240 d0,0", "Left:release"}));

    // Two fingers on one item: one press, two item notices; a finger on
    // nothing is an any-press without an item.
    Down(1, Pixel(2, 0));
    Down(2, Pixel(2.5f, 0.5f));
    Down(3, Pixel(0, 4));
    Frame();
    // Three fingers went down in this frame, two of them on the item, yet the any-press comes
    // once: it is raised per frame, not per touch.
    EXPECT_EQ(Only(TakeRecord(), "any"), (std::vector<std::string>{"anyItem:Right", "anyItem:Right", "any"}));
    // The tracked list and PressedItem answer different questions. The list still holds the right
    // item, while PressedItem follows the latest press, here the third finger's, and is null.
    EXPECT_EQ(manager->pressedItems->Count(), 1);
    EXPECT_EQ(manager->get_PressedItem(), nullptr) << "the newest press hit nothing";
    // The engine's finger IDs are its pool's slots.
    EXPECT_TRUE(manager->IsTouchActive(1));
    EXPECT_EQ(manager->GetTouchByFinger(1).position, Pixel(2.5f, 0.5f));
    // An unknown finger yields a touch with phase 0, the same value as began, so the phase cannot
    // tell whether a finger exists. IsTouchActive can.
    EXPECT_EQ(manager->GetTouchByFinger(7).phase, 0);
    EXPECT_FALSE(manager->IsTouchActive(7));
    Up(2, Pixel(2.5f, 0.5f));
    Frame();
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"ended 3/1@280,264 d0,0"}))
        << "the untracked second finger ends nothing on the item";
    Up(1, Pixel(2, 0));
    Up(3, Pixel(0, 4));
    Frame();
    EXPECT_EQ(Only(Plain(TakeRecord()), "Right"),
              (std::vector<std::string>{"Right:click", "Right:up", "Right:release"}));
    EXPECT_EQ(manager->pressedItems->Count(), 0);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

// Six fingers go down in one frame and the sixth is left out: it has neither a began nor an ended
// entry.
TEST_F(UIManagerTest, MultiTouchTakesFiveTouchesInTheEnginesOrder)
{
    NewUICamera("UI");
    RecordedManager();
    Frame();
    for (int finger = 0; finger < 6; ++finger)
        Down(finger, Vector2(10.0f + 10 * finger, 240.0f));
    Frame();
    EXPECT_EQ(Only(TakeRecord(), "began"),
              (std::vector<std::string>{"began 0/0@10,240 d0,0", "began 0/1@20,240 d0,0", "began 0/2@30,240 d0,0",
                                        "began 0/3@40,240 d0,0", "began 0/4@50,240 d0,0"}));
    for (int finger = 0; finger < 6; ++finger)
        Up(finger, Vector2(10.0f + 10 * finger, 240.0f));
    Frame();
    EXPECT_EQ(Only(TakeRecord(), "ended").size(), 5u);
}

// The item dies while a finger still holds it. The next frame must drop it from the list, and
// lifting the finger afterwards must not log an error for the dead item.
TEST_F(UIManagerTest, DestroyedPressedItemsLeaveTheTrackedList)
{
    NewUICamera("UI");
    PixUIItem* item = NewItem("Doomed");
    PixUIManager* manager = RecordedManager();
    Frame();
    Down(1, Pixel(0, 0));
    Frame();
    ASSERT_EQ(manager->pressedItems->Count(), 1);
    DestroyObjectChecked(NativeOf(item));
    Frame();
    EXPECT_EQ(manager->pressedItems->Count(), 0);
    EXPECT_EQ(manager->get_PressedItem(), nullptr);
    Up(1, Pixel(0, 0));
    Frame();
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

TEST_F(UIManagerTest, TheMouseEmulatesATouchWhenThereAreNone)
{
    NewUICamera("UI");
    PixUIItem* item = NewItem("Button");
    RecordedManager();
    // The emulated touch appears wherever the mouse is, so the mouse has to be over the button
    // before the button state changes.
    ParkMouse(Pixel(0, 0));

    SetMouseButton(true);
    Frame(0.05);
    // The emulated touch goes through the same events as a finger and is told apart by its finger
    // number, 9999, which is MouseFingerId.
    EXPECT_EQ(Plain(TakeRecord()),
              (std::vector<std::string>{"began 0/9999@160,240 d0,0", "Button:down", "anyItem:Button", "any"}));
    Frame(0.05);
    EXPECT_EQ(item->get_Touch().phase, PixUITouch::kStationary) << "back at the press point";
    EXPECT_EQ(item->get_Touch().fingerId, PixUITouch::MouseFingerId);
    EXPECT_NEAR(item->get_Touch().deltaTime, 0.05f, 1e-5) << "the UI clock's frame time";
    TakeRecord();
    SetMouseButton(false);
    Frame(0.05);
    EXPECT_EQ(Plain(TakeRecord()),
              (std::vector<std::string>{"ended 3/9999@160,240 d0,0", "Button:click", "Button:up", "Button:release"}));
}

// In this mode one finger at a time owns the press. Raw touch events are absent from the records,
// so the lists start with item events.
TEST_F(UIManagerTest, SingleTouchTakesTheLastBeganTouchAndASecondFingerEndsThePress)
{
    NewUICamera("UI");
    PixUIItem* left = NewItem("Left", -2, 0);
    NewItem("Right", 2, 0);
    PixUIManager* manager = RecordedManager();
    Guarded([&] { manager->set_MultiTouch(false); });
    Frame();
    TakeRecord();

    Down(1, Pixel(-2, 0));
    Down(2, Pixel(2, 0));
    Frame();
    // Both fingers begin in the same frame and the later one wins; the left item hears nothing at
    // all.
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"Right:down", "anyItem:Right", "any"}));
    Up(1, Pixel(-2, 0));
    Frame();
    EXPECT_EQ(Plain(TakeRecord()), std::vector<std::string>{}) << "only the pressing finger counts";
    Down(3, Pixel(-2, 0));
    Frame();
    // The new finger takes over: the old item gets up and release but no click, and this is
    // finished before the new item's down.
    EXPECT_EQ(Plain(TakeRecord()),
              (std::vector<std::string>{"Right:up", "Right:release", "Left:down", "anyItem:Left", "any"}));
    EXPECT_EQ(manager->get_PressedItem(), left);
    Up(3, Pixel(-2, 0));
    // Finger 2 lost its press to finger 3, so its end adds nothing for the right item.
    Up(2, Pixel(2, 0));
    Frame();
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"Left:click", "Left:up", "Left:release"}));
    EXPECT_EQ(manager->get_PressedItem(), nullptr);
}

TEST_F(UIManagerTest, HoverFollowsTheMouseOnlyWhenTrackedAndNeverWhileHeld)
{
    NewUICamera("UI");
    PixUIItem* item = NewItem("Button");
    item->hoverEnabled = true;
    PixUIManager* manager = RecordedManager();
    Guarded([&] { manager->set_MultiTouch(false); });
    // The mouse already lies on the button, so the empty record that follows is due to tracking
    // being off, not to a missed item.
    ParkMouse(Pixel(0, 0));
    Frame();
    EXPECT_EQ(Plain(TakeRecord()), std::vector<std::string>{}) << "hover tracking is off by default";

    manager->hoverTracking = true;
    Frame();
    EXPECT_EQ(Plain(TakeRecord()), std::vector<std::string>{"Button:over"});
    Frame();
    EXPECT_EQ(Plain(TakeRecord()), std::vector<std::string>{});
    SetMouseButton(true);
    Frame();
    // The press ends the hover, and the out falls between the item notice and the any-press.
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"Button:down", "anyItem:Button", "Button:out", "any"}));
    SetMouseButton(false);
    Frame();
    EXPECT_EQ(Plain(TakeRecord()),
              (std::vector<std::string>{"Button:click", "Button:up", "Button:release", "Button:over"}))
        << "the frame the button goes up hovers again";
    Frame();
    EXPECT_EQ(Plain(TakeRecord()), std::vector<std::string>{});
}

// Runs once per touch mode, each time in a scene of its own, since the pass ends by destroying the
// objects and resetting the statics.
TEST_F(UIManagerTest, InputOffReleasesEverythingAndSilencesTheUpdate)
{
    for (const bool multi : {true, false})
    {
        SCOPED_TRACE(multi ? "multi-touch" : "single-touch");
        NewUICamera("UI");
        NewItem("Button");
        PixUIManager* manager = RecordedManager();
        Guarded([&] { manager->set_MultiTouch(multi); });
        int updates = 0;
        // The target slot carries the address of the local counter, and the handler casts it back.
        // This gives a handler without captures access to a local variable.
        manager->add_OnInputUpdate(PixUIEventHandler::New(reinterpret_cast<System::Object*>(&updates),
                                                          [](System::Object* counter)
                                                          { ++*reinterpret_cast<int*>(counter); }));
        Frame();
        Down(1, Pixel(0, 0));
        Frame();
        TakeRecord();
        Guarded([&] { manager->set_InputEnabled(false); });
        // No frame has run since the setter, so the release happens inside set_InputEnabled
        // itself. It comes without a click.
        EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"Button:up", "Button:release"}));
        // Clears the count from the earlier frames, so zero after two frames means that the update
        // event was silent while input was off.
        updates = 0;
        Frames(2);
        EXPECT_EQ(updates, 0);
        EXPECT_EQ(TakeRecord(), std::vector<std::string>{});
        Guarded([&] { manager->set_InputEnabled(true); });
        Up(1, Pixel(0, 0));
        Frame();
        EXPECT_EQ(updates, 1);
        // The finger was down all along, but its press was dropped with the input. Its end
        // therefore finds nothing to release.
        EXPECT_EQ(Only(Plain(TakeRecord()), "Button"), std::vector<std::string>{}) << "input starts from no press";
        // The handler points at this pass's counter, so the scene is torn down before the counter
        // goes out of scope.
        DestroyMade();
        ResetUIStatics();
        TakeRecord();
    }
}

TEST_F(UIManagerTest, SwitchingTheModeReleasesThePressesOfTheOldOne)
{
    NewUICamera("UI");
    NewItem("Button");
    PixUIManager* manager = RecordedManager();
    Frame();
    Down(1, Pixel(0, 0));
    Frame();
    TakeRecord();
    Guarded([&] { manager->set_MultiTouch(false); });
    // As with switching input off, the setter itself ends the old presses, before any frame in the
    // new mode.
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"Button:up", "Button:release"}));
    EXPECT_TRUE(manager->get_InputEnabled());
    EXPECT_FALSE(manager->get_MultiTouch());
    Up(1, Pixel(0, 0));
    Frame();
}

// A child sits on a larger area that also takes its children's presses, so one finger holds both.
// Cancelling must end the child's part and leave the area's press whole.
TEST_F(UIManagerTest, CancelChildPressesEndsThePressesBelowAnItem)
{
    NewUICamera("UI");
    PixUIItem* area = NewItem("Area", 0, 0, nullptr, true, 6.0f);
    area->acceptChildPresses = true;
    NewItem("Child", 0, 0, area);
    PixUIManager* manager = RecordedManager();
    for (const bool multi : {true, false})
    {
        SCOPED_TRACE(multi ? "multi-touch" : "single-touch");
        Guarded([&] { manager->set_MultiTouch(multi); });
        Frame();
        Down(1, Pixel(0, 0));
        Frame();
        // The press goes from the child up to the area, but the manager's item notice names just
        // the child that was hit.
        EXPECT_EQ(WithoutRaw(Plain(TakeRecord())),
                  (std::vector<std::string>{"Child:down", "Area:down", "anyItem:Child", "any"}));
        Guarded([&] { manager->CancelChildPresses(area); });
        // The cancel raises the child's up at once, and its release waits until the finger lifts.
        // The area keeps its press and still gets its click.
        EXPECT_EQ(WithoutRaw(Plain(TakeRecord())), std::vector<std::string>{"Child:up"});
        // Both passes share one scene, so the finger has to lift before the next mode begins.
        Up(1, Pixel(0, 0));
        Frame();
        EXPECT_EQ(WithoutRaw(Plain(TakeRecord())),
                  (std::vector<std::string>{"Child:release", "Area:click", "Area:up", "Area:release"}));
    }
}

TEST_F(UIManagerTest, TheScrollWheelIsRaisedWhenItMoves)
{
    PixUIManager* manager = Manager();
    // Static so that the handler can reach it without a capture. It is cleared because it would
    // otherwise keep the values of an earlier run in the same process.
    static std::vector<float> steps;
    steps.clear();
    manager->add_OnScrollWheel(
        PixUIFloatEventHandler::New(nullptr, [](System::Object*, float value) { steps.push_back(value); }));
    Frame();
    input->AddMouseScroll(3.0f);
    Frame();
    // A second frame without wheel movement, which must add no entry: one scroll gives one event.
    Frame();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_GT(steps[0], 0.0f);
}

TEST_F(UIManagerTest, AFingerFirstSeenMovingRaisesNoMoveUntilItMovesAgain)
{
    NewUICamera("UI");
    PixUIManager* manager = RecordedManager();
    Frame();
    // The finger goes down while input is off: its began is never seen.
    Guarded([&] { manager->set_InputEnabled(false); });
    Down(1, Vector2(100, 240));
    Frame();
    Guarded([&] { manager->set_InputEnabled(true); });
    Move(1, Vector2(120, 240));
    Frame();
    // First seen at 120, the finger has no earlier position known to the manager, so nothing is
    // raised. That position becomes the base for the next delta.
    EXPECT_EQ(Only(TakeRecord(), "moved"), std::vector<std::string>{});
    Move(1, Vector2(150, 240));
    Frame();
    // The delta is 150 - 120 = 30. Counting from the unseen down at 100 would give 50.
    EXPECT_EQ(Only(TakeRecord(), "moved"), std::vector<std::string>{"moved 1/0@150,240 d30,0"});
    Up(1, Vector2(150, 240));
    Frame();
}

// The first handler removes the second while the event is being raised. The raise in progress must
// still reach both, and the removal takes effect from the next frame.
TEST_F(UIManagerTest, HandlersThatUnsubscribeWhileRaisedStillRunThisFrameOnly)
{
    PixUIManager* manager = Manager();
    static int first = 0, second = 0;
    first = second = 0;
    static PixUIEventHandler* secondHandler = nullptr;
    secondHandler = PixUIEventHandler::New(nullptr, [](System::Object*) { ++second; });
    PixUIEventHandler* firstHandler =
        PixUIEventHandler::New(manager,
                               [](System::Object* self)
                               {
                                   ++first;
                                   static_cast<PixUIManager*>(self)->remove_OnInputUpdate(secondHandler);
                               });
    manager->add_OnInputUpdate(firstHandler);
    manager->add_OnInputUpdate(secondHandler);
    Frame();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1) << "the frame raises the list as it was";
    Frame();
    // In this frame the first handler asks to remove a handler that is already gone; the call
    // changes nothing and the raise goes on.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
    // The pointer is static and would otherwise outlive the test and its handler.
    secondHandler = nullptr;
}
} // namespace
} // namespace SpriteToolkitTests
