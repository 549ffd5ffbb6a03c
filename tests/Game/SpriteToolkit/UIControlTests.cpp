/*
 * Drives the UI camera, the sound player and the drag, hover and sound controls with scripted
 * touches and simulated item events, then checks state, messages, sounds and logged errors. A
 * control is attached to an item whose object is switched off, given its fields, and only then
 * activated. Touches are queued first and take effect in the next Frame, so each step is touch,
 * frame, check. TakeErrors, TakeRecord and the sound recorder's Take empty what they return, so
 * each check sees only what came since the last one.
 */
#include "tests/Game/SpriteToolkit/UITestSupport.h"

#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixUIAudioManager;
using PixToolkit::PixUIBaseItemControl;
using PixToolkit::PixUIDragItem;
using PixToolkit::PixUIHoverItem;
using PixToolkit::PixUISoundItem;

// What reached the game's audio: clip names, in order.
class RecordingSoundOutput final : public PixToolkit::PixUISoundOutput
{
public:
    // Keeps the clip's name and not its pointer, so the record can be compared with plain strings
    // and does not depend on the clip staying alive.
    void PlayClip(CorvaEngine::AudioClip* clip, float volume) override
    {
        played.push_back(NameOf(clip));
        volumes.push_back(volume);
    }
    // Swapping hands over the names and leaves the list empty, so the next call returns only later
    // sounds. The volumes are not cleared with them.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(played);
        return taken;
    }
    std::vector<std::string> played;
    // Grows over the whole life of the recorder, so after a Take its entries no longer line up
    // with those of played. The front is the first sound ever played.
    std::vector<float> volumes;
};

class UIControlTest : public UISceneTest
{
protected:
    // GoogleTest destroys the fixture after TearDown, so the clips outlast anything that TearDown
    // still does with the controls using them.
    ~UIControlTest() override
    {
        for (AudioClip* clip : m_Clips)
            DestroySingleObject(clip);
    }
    // Makes a named native clip and returns its managed wrapper. The name is all the tests need,
    // since it is what the recorder stores; the native clip is remembered for the destructor.
    CorvaEngine::AudioClip* Clip(const char* name)
    {
        AudioClip* clip = NewTestObject<AudioClip>();
        clip->SetName(name);
        m_Clips.push_back(clip);
        return static_cast<CorvaEngine::AudioClip*>(GetOrCreateScriptingWrapper(clip));
    }
    // Switches the item's object off before adding the script, so that the control does not wake
    // until Activate. What it reads on waking, such as its clips or state object, has to be set in
    // between.
    template <class T> T* Control(PixUIItem* item)
    {
        GameObject* gameObject = NativeOf(item);
        gameObject->SetActive(false);
        T* control = Script<T>(*gameObject);
        control->uiItem = item;
        return control;
    }
    static void Activate(CorvaEngine::Component* component) { NativeOf(component)->SetActive(true); }

private:
    std::vector<AudioClip*> m_Clips;
};

// Covers the mask arithmetic, suspending and resuming, and the registry of cameras, which holds a
// camera only while it is enabled.
TEST_F(UIControlTest, UICamerasMaskSuspendAndRefuseWhatTheyCannotDo)
{
    PixUICamera* camera = NewUICamera("UI");
    Host(camera).SetCullingMask(0b0110);
    camera->raycastMask = 0b0011;
    int32_t mask = 0;
    Guarded([&] { mask = camera->get_EffectiveMask(); });
    // The camera renders 0b0110 and tests 0b0011; only bit 1 is in both.
    EXPECT_EQ(mask, 0b0010) << "only layers both tested and rendered";

    Guarded([&] { camera->SuspendRaycasts(); });
    EXPECT_EQ(camera->raycastMask, 0);
    Guarded([&] { camera->ResumeRaycasts(); });
    EXPECT_EQ(camera->raycastMask, 0b0011);
    // Suspends do not nest. The first saves 0b0011 and sets the mask to 0, the second saves that 0
    // over it, and the resume then restores 0.
    Guarded(
        [&]
        {
            camera->SuspendRaycasts();
            camera->SuspendRaycasts();
            camera->ResumeRaycasts();
        });
    EXPECT_EQ(camera->raycastMask, 0) << "a second suspend saved the empty mask";
    EXPECT_EQ(PixUIManager::registeredCameras->Count(), 1);

    // The object stays inactive until the script is on it, so the check for a camera runs at
    // SetActive, when the errors are already being collected.
    GameObject* bare = MakeObject("NoCamera", false);
    auto* orphan = Script<PixUICamera>(*bare);
    bare->SetActive(true);
    PixUICamera* perspective = NewUICamera("Perspective", 0.0f, PixUICamera::Physics2D, false);
    EXPECT_FALSE(orphan->get_enabled());
    EXPECT_FALSE(perspective->get_enabled());
    EXPECT_EQ(PixUIManager::registeredCameras->Count(), 1) << "neither registered";
    // The messages come in the order of activation: first the object without a camera, then the
    // perspective one.
    EXPECT_EQ(TakeErrors(),
              (std::vector<std::string>{"PixUICamera needs a camera on its game object; switched off",
                                        "PixUICamera in 2D mode needs an orthographic camera; switched off"}));
    Guarded([&] { camera->set_enabled(false); });
    EXPECT_EQ(PixUIManager::registeredCameras->Count(), 0);
}

// The player is made on first request and handed out again afterwards. A second one placed in the
// scene has to give way, and the first must remain the instance.
TEST_F(UIControlTest, TheSoundPlayerIsOnePerSceneWithItsOwnSource)
{
    PixUIAudioManager* player = nullptr;
    Guarded([&] { player = PixUIAudioManager::get_Instance(); });
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(NameOf(player->get_gameObject()), PixUIAudioManager::kGameObjectName);
    EXPECT_TRUE(player->audioSource);
    Guarded([&] { EXPECT_EQ(player->GetComponent<CorvaEngine::AudioSource>(), player->audioSource.Get()); });
    EXPECT_FALSE(static_cast<::AudioSource*>(GetCachedNativePointer(player->audioSource.Get()))->m_PlayOnAwake)
        << "the source it adds does not play on awake";
    Guarded([&] { EXPECT_EQ(PixUIAudioManager::get_Instance(), player); });

    GameObject* second = MakeObject("Second", false);
    auto* extra = Script<PixUIAudioManager>(*second);
    second->SetActive(true);
    // The extra player is looked at only after a frame, when its removal has taken effect.
    Frame();
    EXPECT_FALSE(CorvaEngine::Object::IsAlive(extra));
    Guarded([&] { EXPECT_EQ(PixUIAudioManager::get_Instance(), player); });

    // A source already on the object is taken as it is.
    DestroyAll<PixUIAudioManager>();
    // The statics are cleared as well as the objects, so that the player placed below starts as
    // the first one and is not measured against the old instance.
    PixUIAudioManager::ResetStatics();
    GameObject* holder = MakeObject("WithSource", false);
    auto* own = static_cast<::AudioSource*>(AddComponent(*holder, &TypeRecords::AudioSource));
    // Set to true because a source the player adds itself has false here. If the value survives,
    // the player took over the existing source without changing its settings.
    own->m_PlayOnAwake = true;
    auto* placed = Script<PixUIAudioManager>(*holder);
    holder->SetActive(true);
    EXPECT_EQ(GetCachedNativePointer(placed->audioSource.Get()), own);
    EXPECT_TRUE(own->m_PlayOnAwake);
}

TEST_F(UIControlTest, TheControlBaseForwardsTheTargetAndWantsAReceiver)
{
    PixUIItem* item = NewItem("Button");
    auto* control = Control<PixUIHoverItem>(item);
    Activate(control);
    GameObject* target = MakeObject("Target");
    Guarded([&] { control->set_MessageTarget(Managed(target)); });
    EXPECT_EQ(item->messageTarget.Get(), Managed(target));
    Guarded([&] { EXPECT_EQ(control->get_MessageTarget(), Managed(target)); });

    // This control has no uiItem, and the item is where the target is stored. Setting it is
    // therefore ignored and reading it gives null, without an error.
    auto* loose = Script<PixUIHoverItem>(*MakeObject("Loose"));
    Guarded([&] { loose->set_MessageTarget(Managed(target)); });
    Guarded([&] { EXPECT_EQ(loose->get_MessageTarget(), nullptr); });

    // The target's own item hears the message by name.
    PixUIItem* heard = NewItem("Heard");
    Guarded([&] { control->set_MessageTarget(heard->get_gameObject()); });
    // Drops whatever was recorded so far, so that the empty result below speaks only for the
    // nameless message.
    TakeRecord();
    Guarded([&] { control->SendNamedMessage(Text(""), nullptr); });
    EXPECT_EQ(TakeRecord(), std::vector<std::string>{}) << "no name, no message";
    // The name is that of a method on the target's item. Running it leaves the four events of a
    // simulated click in the record, which proves that the message arrived.
    Guarded([&] { control->SendNamedMessage(Text("SimulateClick"), nullptr); });
    EXPECT_EQ(Plain(TakeRecord()),
              (std::vector<std::string>{"Heard:down", "Heard:up", "Heard:click", "Heard:release"}));
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

TEST_F(UIControlTest, DraggingKeepsTheGrabPointLeavesTheColliderAndStopsWhenDisabled)
{
    NewUICamera("UI");
    PixUIItem* item = NewItem("Handle", 1, 1);
    auto* drag = Control<PixUIDragItem>(item);
    Activate(drag);
    Manager();
    // One frame before the first touch lets the control and the manager start.
    Frame();
    // Reads the transform within Guarded and returns a copy, so the checks can use it outside.
    auto position = [&]
    {
        CorvaEngine::Vector3 at;
        Guarded([&] { at = drag->get_transform()->get_position(); });
        return at;
    };

    // Grabbed half a unit left of its centre.
    Touches().Down(1, Pixel(0.5f, 1).x, Pixel(0.5f, 1).y);
    Frame();
    EXPECT_TRUE(drag->isDragging);
    EXPECT_NEAR(position().x, 1.0f, 1e-4) << "no jump to the finger";
    // The item's centre was at x = 1 and the finger at 0.5, so the drag keeps an offset of 0.5: a
    // finger at 3.5 puts the centre at 4. Vertically the finger was on the centre, so y follows it
    // exactly.
    Touches().Move(1, Pixel(3.5f, -2).x, Pixel(3.5f, -2).y);
    Frame();
    EXPECT_NEAR(position().x, 4.0f, 1e-4);
    EXPECT_NEAR(position().y, -2.0f, 1e-4);
    // Far off the collider's old place: still dragging.
    Touches().Move(1, Pixel(-2.5f, 3).x, Pixel(-2.5f, 3).y);
    Frame();
    EXPECT_NEAR(position().x, -2.0f, 1e-4);
    EXPECT_NEAR(position().y, 3.0f, 1e-4);
    EXPECT_EQ(position().z, 0.0f);

    // Disabled with the finger still down, so the drag has to end without a release event. The
    // move that follows must then leave the item where it was.
    Guarded([&] { drag->set_enabled(false); });
    EXPECT_FALSE(drag->isDragging);
    Touches().Move(1, Pixel(0, 0).x, Pixel(0, 0).y);
    Frame();
    EXPECT_NEAR(position().x, -2.0f, 1e-4) << "the disabled drag no longer moves";
    Touches().Up(1, Pixel(0, 0).x, Pixel(0, 0).y);
    Frame();
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

// Moving an item needs a camera that covers its layer, to turn the touch into a place in the
// world. If that camera is lost during a drag, the move is skipped and reported, but the drag
// itself goes on.
TEST_F(UIControlTest, ADragThatNoCameraShowsSkipsItsMoves)
{
    PixUICamera* camera = NewUICamera("UI");
    PixUIItem* item = NewItem("Handle");
    auto* drag = Control<PixUIDragItem>(item);
    Activate(drag);
    Manager();
    Frame();
    Touches().Down(1, Pixel(0, 0).x, Pixel(0, 0).y);
    Frame();
    ASSERT_TRUE(drag->isDragging);
    // The mask is emptied only after the press was accepted; with an empty mask from the start
    // there would be no drag to test.
    camera->raycastMask = 0;
    Touches().Move(1, Pixel(2, 2).x, Pixel(2, 2).y);
    Frame();
    CorvaEngine::Vector3 at;
    Guarded([&] { at = drag->get_transform()->get_position(); });
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"PixUIManager: no UI camera covers the layer of Handle"});
    // The release must still reach the item although no camera covers it now, or the drag would
    // never end.
    Touches().Up(1, Pixel(2, 2).x, Pixel(2, 2).y);
    Frame();
    EXPECT_FALSE(drag->isDragging);
    TakeErrors();
}

TEST_F(UIControlTest, HoverItemsSwitchTheirStateObjectsOnlyOnChange)
{
    PixUIItem* item = NewItem("Button");
    auto* hover = Control<PixUIHoverItem>(item);
    GameObject* over = MakeObject("Over");
    hover->overStateObject = Managed(over);
    // The state message goes to an item that records it.
    PixUIItem* heard = NewItem("Heard");
    hover->hoverMessageName = Text("SimulateClick");
    item->messageTarget = heard->get_gameObject();
    // Static because the handler is a lambda without captures and cannot reach a local variable.
    // It is set to zero separately, since a static keeps its value when the test is repeated in
    // one process.
    static int toggles = 0;
    toggles = 0;
    hover->add_OnToggleHover(
        PixToolkit::PixUIHoverItemEventHandler::New(nullptr, [](System::Object*, PixUIHoverItem*) { ++toggles; }));
    Activate(hover);
    Frame();
    EXPECT_FALSE(over->IsActive()) << "Start shows the out state";

    // Goes through the item and not the control, so it also shows that the control listens to its
    // item's hover events.
    Guarded([&] { item->HoverOver(nullptr); });
    EXPECT_TRUE(hover->get_IsOver());
    EXPECT_TRUE(over->IsActive());
    EXPECT_EQ(toggles, 1);
    // The button records its own events too, so the record is filtered down to the item that
    // receives the message.
    EXPECT_EQ(Only(Plain(TakeRecord()), "Heard"),
              (std::vector<std::string>{"Heard:down", "Heard:up", "Heard:click", "Heard:release"}));
    // Setting the state it already has must return early; otherwise the event and the message
    // would be sent again.
    Guarded([&] { hover->set_IsOver(true); });
    EXPECT_EQ(toggles, 1) << "unchanged: no event";
    EXPECT_EQ(Only(Plain(TakeRecord()), "Heard"), std::vector<std::string>{}) << "unchanged: no message";
    Guarded([&] { item->HoverOut(nullptr); });
    EXPECT_FALSE(over->IsActive());
    EXPECT_EQ(toggles, 2);
    TakeErrors();

    Guarded([&] { hover->set_enabled(false); });
    Guarded([&] { item->HoverOver(nullptr); });
    EXPECT_EQ(toggles, 2) << "a disabled hover item does not listen";
}

// The sounds follow the order of the item's events, and that order differs: a real touch ends with
// click, up, release, a simulated click with up, click, release.
TEST_F(UIControlTest, SoundItemsPlayInTheItemsOrderDelayedInRealTimeAndSilencedWhenSimulated)
{
    RecordingSoundOutput output;
    PixUISoundItem::SetSoundOutput(&output);
    NewUICamera("UI");
    PixUIItem* item = NewItem("Button");
    auto* sound = Control<PixUISoundItem>(item);
    sound->downButtonSound = Clip("down");
    sound->upButtonSound = Clip("up");
    sound->clickButtonSound = Clip("click");
    sound->releaseButtonSound = Clip("release");
    Activate(sound);
    Manager();
    Frame();

    Touches().Down(1, Pixel(0, 0).x, Pixel(0, 0).y);
    Frame();
    EXPECT_EQ(output.Take(), std::vector<std::string>{"down"});
    Touches().Up(1, Pixel(0, 0).x, Pixel(0, 0).y);
    Frame();
    EXPECT_EQ(output.Take(), (std::vector<std::string>{"click", "up", "release"}));
    EXPECT_EQ(output.volumes.front(), 1.0f);

    // False asks for silence. The control is switched off for the length of the call and back on
    // afterwards, which the check of get_enabled confirms.
    Guarded([&] { item->SimulateDown(false); });
    Guarded([&] { item->SimulateUp(false); });
    EXPECT_EQ(output.Take(), std::vector<std::string>{}) << "silent simulated presses";
    EXPECT_TRUE(sound->get_enabled()) << "the sound item is enabled again";
    Guarded([&] { item->SimulateClick(); });
    EXPECT_EQ(output.Take(), (std::vector<std::string>{"down", "up", "click", "release"}));

    // Half a second of real time while the game stands still.
    sound->playDelay = 0.5f;
    // With the game's time stopped, a delay counted in scaled time would never run out, so a sound
    // that still plays shows that real time is used.
    Guarded([] { CorvaEngine::Time::set_timeScale(0.0f); });
    Guarded([&] { item->SimulateDown(true); });
    // Four frames make 0.4 seconds, short of the delay of 0.5; two more make 0.6, past it. Neither
    // check falls on 0.5 itself, where rounding of the steps could decide the result.
    Frames(4, 0.1);
    EXPECT_EQ(output.Take(), std::vector<std::string>{});
    Frames(2, 0.1);
    EXPECT_EQ(output.Take(), std::vector<std::string>{"down"});
    Frames(5, 0.1);
    EXPECT_EQ(output.Take(), std::vector<std::string>{}) << "each delayed sound plays once";
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

// A handler is added only for an event that has a clip when the control is enabled, and the clip
// may change before the control is disabled.
TEST_F(UIControlTest, ASoundItemRemovesExactlyTheHandlersItAdded)
{
    RecordingSoundOutput output;
    PixUISoundItem::SetSoundOutput(&output);
    PixUIItem* item = NewItem("Button");
    auto* sound = Control<PixUISoundItem>(item);
    sound->clickButtonSound = Clip("click");
    Activate(sound);
    // Cleared while enabled: the disable must still remove its handler.
    sound->clickButtonSound = nullptr;
    // If the disable went by the clip, now null, it would leave the old handler in place. The
    // enable below would add another, and one click would play twice.
    Guarded([&] { sound->set_enabled(false); });
    sound->clickButtonSound = Clip("click again");
    Guarded([&] { sound->set_enabled(true); });
    Guarded([&] { item->SimulateClick(); });
    // The sound is that of the clip assigned last, so the old clip is not held on to either.
    EXPECT_EQ(output.Take(), std::vector<std::string>{"click again"}) << "one handler, not two";
}
} // namespace
} // namespace SpriteToolkitTests
