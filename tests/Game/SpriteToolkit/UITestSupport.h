/*
 * Builds the engine state a UI test needs in the fixture's constructor and takes it down again in
 * the destructor, so that one test does not see the managers, statics or events of the one before.
 * A test makes a camera and items, then calls Frame, which moves the clock, delivers touches,
 * reads the input and runs the scripts in that order. The handlers NewItem attaches write to one
 * static record, which a test empties with TakeRecord and narrows with Plain or Only. The clock
 * value and the record outlive a fixture, which is why the constructor sets both again.
 */
#pragma once

// A UI scene on top of the sprite scene: a time manager on a clock the test
// moves, an input manager, a 320 x 480 screen with cameras, touches through
// the host (made on first use) and frames run by hand. Events the items and
// the manager raise are written to one record.

#include "Game/SpriteToolkit/UI/PixUIControls.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Game/SpriteToolkit/UI/PixUITime.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Game/SpriteToolkit/SpriteToolkitTestSupport.h"
#include "tests/TestSupport/ShellTouches.h"

#include <memory>
#include <string>
#include <vector>

namespace SpriteToolkitTests
{
using PixToolkit::PixUICamera;
using PixToolkit::PixUIItem;
using PixToolkit::PixUIManager;
using PixToolkit::PixUITouch;

// What the UI raised, in order: "name:event".
inline std::vector<std::string>& Record()
{
    static std::vector<std::string> record;
    return record;
}

inline std::vector<std::string> TakeRecord()
{
    // The swap leaves the shared record empty, so the next call returns only what was raised after
    // this one.
    std::vector<std::string> taken;
    taken.swap(Record());
    return taken;
}

inline std::string NameOf(CorvaEngine::Object* object)
{
    return object != nullptr ? System::String::ToUtf8(object->get_name()) : std::string("none");
}

class UISceneTest : public SpriteSceneTest
{
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 480;

    UISceneTest()
    {
        // A static local runs its initializer once per process, so the camera hook and the
        // callback lookup are not repeated for later fixtures.
        static const bool started = []
        {
            ClassImplementation::Find(&TypeRecords::Camera)->initializeHook();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)started;
        // Set before the time manager is made and reset, so it starts from 50 and not from where
        // the last test left the clock.
        Now() = 50.0;
        TimeManager::SetTimeSource(&Clock);
        time = NewTestObject<TimeManager>();
        time->Reset();
        LoadTimeSettings(*time, 0.02f, 0.25f);
        time->ResetTime(true);
        SetGameManager(kManagerTimeManager, time);
        // The test body starts with the clock at 50.5 and two time updates already done.
        AdvanceClock(0.25);
        AdvanceClock(0.25);
        InputManager::InitializeClass();
        input = NewTestObject<InputManager>();
        SetGameManager(kManagerInputManager, input);
        ResetScreenState();
        ReportScreenGeometry(kWidth, kHeight, kPortrait);
        RenderManager::Create();
        // Done here as well as in the destructor, so a test starts without a UI manager whatever
        // ran earlier in the process.
        ResetUIStatics();
        Record().clear();
        log.entries.clear();
    }
    ~UISceneTest() override
    {
        // Touches exist only if the test asked for them. They are settled while the input manager
        // is still registered.
        if (touches)
        {
            touches->Settle();
            touches.reset();
        }
        // The test's objects go first, while the render, input and time managers their teardown
        // may reach are still there.
        DestroyMade();
        ResetUIStatics();
        RenderManager::Destroy();
        ResetScreenState();
        // The slot is emptied before its object is destroyed, so it never points at a dead
        // manager. The time manager below goes the same way.
        SetGameManager(kManagerInputManager, nullptr);
        DestroySingleObject(input);
        SetGameManager(kManagerTimeManager, nullptr);
        DestroySingleObject(time);
        TimeManager::SetTimeSource(nullptr);
        Record().clear();
    }

    // The managers and sound players a test made die with it: they live on
    // objects of their own that survive scene loads.
    template <class T> static void DestroyAll()
    {
        // Finds one, destroys its whole game object and searches again until nothing is found.
        // This ends only because a destroyed object is no longer found.
        for (;;)
        {
            T* found = nullptr;
            Guarded([&] { found = CorvaEngine::Object::FindObjectOfType<T>(); });
            if (found == nullptr)
                return;
            DestroyObjectChecked(NativeOf(found));
        }
    }
    static void ResetUIStatics()
    {
        // The live objects go before the statics are reset, so anything their destruction writes
        // to the statics is cleared too.
        DestroyAll<PixUIManager>();
        DestroyAll<PixToolkit::PixUIAudioManager>();
        PixUIManager::ResetStatics();
        PixToolkit::PixUIAudioManager::ResetStatics();
        PixToolkit::PixUITime::ResetStatics();
        PixToolkit::PixUISoundItem::SetSoundOutput(nullptr);
    }

    ShellTouches& Touches()
    {
        if (!touches)
        {
            touches = std::make_unique<ShellTouches>(uikit::Size{kWidth, kHeight});
            EXPECT_TRUE(touches->Launched());
        }
        return *touches;
    }

    void AdvanceClock(double seconds)
    {
        // The clock value has to move before the update, since the time manager reads it through
        // Clock.
        Now() += seconds;
        time->Update();
    }
    // One player frame: the touches delivered, the axes, the update phase, the
    // coroutines, the late update, the input's frame end.
    void Frame(double seconds = 0.02)
    {
        // The clock moves first, so the touches and scripts of this frame see its new time.
        AdvanceClock(seconds);
        if (touches)
            touches->Frame();
        input->InputUpdate();
        Guarded(
            [&]
            {
                GetBehaviourManager()->Update();
                // Coroutines run after the update phase, so they see what Update changed in the
                // same frame and can overwrite it.
                calls->Update(kRunDynamicFrameRate);
                GetLateBehaviourManager()->Update();
            });
        // Comes last, because the scripts above must have read this frame's input before it is
        // ended.
        input->NextFrame();
    }
    void Frames(int count, double seconds = 0.02)
    {
        for (int i = 0; i < count; ++i)
            Frame(seconds);
    }
    void SetMouseButton(bool down) { input->SetKeyState(kMouseButtonKeyCode, down); }

    PixUIManager* Manager()
    {
        PixUIManager* manager = nullptr;
        Guarded([&] { manager = PixUIManager::get_Instance(); });
        return manager;
    }

    // An orthographic camera at (0, 0, -10) showing 10 units of height
    // (48 pixels a unit), with a UI camera in mode.
    PixUICamera* NewUICamera(const char* name, float depth = 0.0f, int32_t mode = PixUICamera::Physics2D,
                             bool orthographic = true)
    {
        // The null pointer ends the list of component names.
        GameObject* gameObject = CreateGameObject(name, "Transform", "Camera", nullptr);
        Own(gameObject);
        gameObject->GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
        ::Camera& camera = *gameObject->QueryComponent<::Camera>();
        camera.SetOrthographic(orthographic);
        // The size is half the visible height: 10 units over 480 pixels give the 48 pixels a unit
        // that Pixel counts on.
        camera.SetOrthographicSize(5.0f);
        camera.SetDepth(depth);
        // Switched off while the script is added, so raycastMode is already set when the object
        // becomes active.
        gameObject->SetActive(false);
        auto* ui = Script<PixUICamera>(*gameObject);
        ui->raycastMode = mode;
        gameObject->SetActive(true);
        return ui;
    }
    static ::Camera& Host(PixUICamera* camera)
    {
        return *static_cast<::Camera*>(GetCachedNativePointer(camera->get_HostCamera()));
    }

    // An item on a 2 x 2 box collider at world (x, y), with its parent and
    // every event recorded under its name.
    PixUIItem* NewItem(const char* name, float x = 0.0f, float y = 0.0f, PixUIItem* parent = nullptr,
                       bool collider2D = true, float size = 2.0f)
    {
        GameObject* gameObject = MakeObject(name, false);
        if (parent != nullptr)
            gameObject->GetTransformPtr()->SetParent(NativeOf(parent)->GetTransformPtr());
        // Set after the parent, so (x, y) stays a world position wherever the parent is.
        gameObject->GetTransformPtr()->SetPosition(Vector3f(x, y, 0.0f));
        if (collider2D)
            static_cast<BoxCollider2D*>(AddComponent(*gameObject, &TypeRecords::BoxCollider2D))
                ->SetSize(Vector2f(size, size));
        else
            static_cast<BoxCollider*>(AddComponent(*gameObject, &TypeRecords::BoxCollider))
                ->SetSize(Vector3f(size, size, size));
        auto* item = Script<PixUIItem>(*gameObject);
        item->hasParentItem = parent != nullptr;
        RecordEvents(item);
        // Activated last, so the collider, the parent flag and the handlers are in place before
        // the item starts.
        gameObject->SetActive(true);
        return item;
    }
    static GameObject* NativeOf(CorvaEngine::Component* component)
    {
        return &static_cast<Corva::Component*>(GetCachedNativePointer(component))->GetGameObject();
    }
    // The screen pixel of world (x, y) under NewUICamera's cameras.
    static Vector2 Pixel(float x, float y) { return Vector2(kWidth / 2 + 48.0f * x, kHeight / 2 + 48.0f * y); }

    static void RecordEvents(PixUIItem* item)
    {
        using Handler = PixToolkit::PixUIEventHandler;
        using ItemHandler = PixToolkit::PixUIItemEventHandler;
        // These handlers are bound to the item and get it as self. The item handlers further down
        // have no target and take the item from their argument; their events end in '*' to tell
        // the two kinds apart.
        item->add_OnDown(Handler::New(item, [](System::Object* self) { Note(self, "down"); }));
        item->add_OnUp(Handler::New(item, [](System::Object* self) { Note(self, "up"); }));
        item->add_OnClick(Handler::New(item, [](System::Object* self) { Note(self, "click"); }));
        item->add_OnRelease(Handler::New(item, [](System::Object* self) { Note(self, "release"); }));
        item->add_OnHoverOver(Handler::New(item, [](System::Object* self) { Note(self, "over"); }));
        item->add_OnHoverOut(Handler::New(item, [](System::Object* self) { Note(self, "out"); }));
        item->add_OnDownUIItem(ItemHandler::New(nullptr, [](System::Object*, PixUIItem* i) { Note(i, "down*"); }));
        item->add_OnUpUIItem(ItemHandler::New(nullptr, [](System::Object*, PixUIItem* i) { Note(i, "up*"); }));
        item->add_OnClickUIItem(ItemHandler::New(nullptr, [](System::Object*, PixUIItem* i) { Note(i, "click*"); }));
        item->add_OnReleaseUIItem(
            ItemHandler::New(nullptr, [](System::Object*, PixUIItem* i) { Note(i, "release*"); }));
        item->add_OnHoverOverUIItem(ItemHandler::New(nullptr, [](System::Object*, PixUIItem* i) { Note(i, "over*"); }));
        item->add_OnHoverOutUIItem(ItemHandler::New(nullptr, [](System::Object*, PixUIItem* i) { Note(i, "out*"); }));
    }
    static void Note(System::Object* object, const char* event)
    {
        Record().push_back(NameOf(static_cast<CorvaEngine::Object*>(object)) + ":" + event);
    }

    // Only the no-argument events, which is what most orders need.
    static std::vector<std::string> Plain(const std::vector<std::string>& record)
    {
        std::vector<std::string> plain;
        // Keeps "A:down" and drops "A:down*". Entries must not be empty, since back() needs a last
        // character.
        for (const std::string& entry : record)
            if (entry.back() != '*')
                plain.push_back(entry);
        return plain;
    }

    // The entries that start with prefix.
    static std::vector<std::string> Only(const std::vector<std::string>& record, const std::string& prefix)
    {
        std::vector<std::string> kept;
        // A search from position 0 can match only at the start. The prefix "Item" also keeps
        // "Item2:down", so include the colon to get one item.
        for (const std::string& entry : record)
            if (entry.rfind(prefix, 0) == 0)
                kept.push_back(entry);
        return kept;
    }

    void Own(GameObject* gameObject) { Adopt(Managed(gameObject)); }

    static PixUITouch TouchAt(int32_t phase, int32_t finger, Vector2 at)
    {
        return PixUITouch(phase, finger, at, Vector2(), 0.0f);
    }

    static double& Now()
    {
        // Static, because Clock is handed over as a plain function and has no fixture to read
        // from.
        static double now = 0.0;
        return now;
    }
    static double Clock() { return Now(); }

    TimeManager* time = nullptr;
    InputManager* input = nullptr;
    // Stays null until Touches is called, and Frame then skips touch delivery.
    std::unique_ptr<ShellTouches> touches;
};
} // namespace SpriteToolkitTests
