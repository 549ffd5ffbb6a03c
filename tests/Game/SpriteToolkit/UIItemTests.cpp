/*
 * Checks the toolkit's own UI clock and the press, release and hover rules of UI items. The clock
 * tests change the time scale and advance time by hand, then compare the UI delta and the progress
 * of two animators. The item tests call Press, Release, SetCurrentOverItem and the hover methods
 * directly and compare the order of the recorded callbacks, written as the item's name and the
 * event. A starred entry comes from the second callback of a notification; Plain leaves those out
 * where just the path through the parents matters.
 */
#include "tests/Game/SpriteToolkit/UITestSupport.h"

#include "Managed/CorvaEngine/Time.h"

#include <cmath>

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixUITime;

using UIClockTest = UISceneTest;

// The order matters: the default of 1/60 can be seen only until Init runs, and the steps then
// overwrite the delta that Init set.
TEST_F(UIClockTest, TicksDivideTheScaleOutOrUseCappedRealTimeWhilePaused)
{
    EXPECT_FLOAT_EQ(PixUITime::get_DeltaTime(), 1.0f / 60.0f) << "before Init";
    Guarded([] { PixUITime::Init(); });
    EXPECT_FLOAT_EQ(PixUITime::get_DeltaTime(), 0.25f) << "Init reads the largest frame delta";

    struct Step
    {
        float timeScale;
        double frame;
        float expected;
    };
    // In normal play the scaled delta is divided by the scale: a real 0.02 s at scale 0.5 advances
    // game time by 0.01, and 0.01 / 0.5 gives 0.02 back. At scale 0 or 0.0005 real time is used
    // instead, limited to 1/15 s, so 0.2 and 1.0 both become 0.0667 while 0.03 passes unchanged.
    const Step steps[] = {
        {1.0f, 0.02, 0.02f}, {0.5f, 0.02, 0.02f},    {2.0f, 0.05, 0.05f},   {0.0f, 0.2, 0.06666667f},
        {0.0f, 0.03, 0.03f}, {0.0005f, 0.04, 0.04f}, {0.001f, 0.04, 0.04f}, {0.0005f, 1.0, 0.06666667f},
    };
    for (const Step& step : steps)
    {
        // The scale has to be set before the clock advances, since both the frame's scaled delta
        // and the tick depend on it.
        Guarded([&] { CorvaEngine::Time::set_timeScale(step.timeScale); });
        AdvanceClock(step.frame);
        Guarded([] { PixUITime::Tick(); });
        EXPECT_NEAR(PixUITime::get_DeltaTime(), step.expected, 1e-5)
            << "time scale " << step.timeScale << ", frame " << step.frame;
    }
}

TEST_F(UIClockTest, AUIAnimatorPlaysWhileAPlainOneIsPausedByTimeScaleZero)
{
    std::vector<PixSpriteDefinition*> definitions;
    // Four frames at 10 a second last 0.4 s, longer than the 0.25 s played below, so the end of
    // the clip does not affect the result.
    for (int i = 0; i < 4; ++i)
        definitions.push_back(QuadDefinition(("f" + std::to_string(i)).c_str()));
    PixSpriteCollectionData* collection = NewCollection(definitions);
    auto* library = Script<PixToolkit::PixSpriteAnimation>(*MakeObject("Library"));
    auto* clip =
        static_cast<PixToolkit::PixSpriteAnimationClip*>(PixToolkit::PixSpriteAnimationClip::StaticClass()->New());
    clip->name = Text("walk");
    clip->fps = 10.0f;
    clip->frames = Nakri::Array<PixToolkit::PixSpriteAnimationFrame*>::New(4);
    for (int i = 0; i < 4; ++i)
    {
        auto* frame = static_cast<PixToolkit::PixSpriteAnimationFrame*>(
            PixToolkit::PixSpriteAnimationFrame::StaticClass()->New());
        frame->spriteCollection = collection;
        frame->spriteId = i;
        clip->frames->GetData()[i] = frame;
    }
    library->clips = Nakri::Array<PixToolkit::PixSpriteAnimationClip*>::NewCopying(1, &clip, 1);

    // Builds a sprite with an animator on the same object and starts the clip. The two variants
    // differ only in the animator's class and the object's name, so a difference in clipTime comes
    // from the clock each class uses.
    auto animated = [&](bool ui)
    {
        PixSprite* sprite = NewSprite(collection, 0, ui ? "UISprite" : "PlainSprite");
        GameObject* gameObject = NativeOf(sprite);
        PixToolkit::PixSpriteAnimator* animator = ui ? Script<PixToolkit::PixUISpriteAnimator>(*gameObject)
                                                     : Script<PixToolkit::PixSpriteAnimator>(*gameObject);
        animator->library = library;
        Guarded([&] { animator->Play(clip); });
        return animator;
    };
    PixToolkit::PixSpriteAnimator* plain = animated(false);
    PixToolkit::PixSpriteAnimator* ui = animated(true);
    Manager();
    // Time is stopped only after both clips have started, so the plain animator is a running one
    // that gets no time.
    Guarded([] { CorvaEngine::Time::set_timeScale(0.0f); });
    // Steps of 0.05 s lie below the clock's limit of 1/15 s, so no real time is cut off. Since
    // clipTime counts in frames, 0.25 s becomes 2.5.
    Frames(5, 0.05);
    EXPECT_EQ(plain->clipTime, 0.0f) << "the plain animator stands still";
    // Five frames of 0.05 s real time at 10 frames a second.
    EXPECT_NEAR(ui->clipTime, 2.5f, 1e-3);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

using UIItemTest = UISceneTest;

TEST_F(UIItemTest, NotificationsRunCallbackItemCallbackThenTheNamedMessage)
{
    PixUIItem* item = NewItem("Button");
    GameObject* target = MakeObject("Target");
    item->messageTarget = Managed(target);
    // The target has no method of this name, and the click message's name is empty; neither may
    // log an error or stop the callbacks.
    item->downMessageName = Text("NoSuchReceiver");
    item->clickMessageName = Text("");
    TakeRecord();
    Guarded([&] { EXPECT_TRUE(item->Press(TouchAt(0, 3, Vector2(1, 2)))); });
    // Releasing an item that is still pressed sends click first, then up, then release.
    Guarded([&] { item->Release(); });
    EXPECT_EQ(TakeRecord(), (std::vector<std::string>{"Button:down", "Button:down*", "Button:click", "Button:click*",
                                                      "Button:up", "Button:up*", "Button:release", "Button:release*"}));
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{}) << "the item's messages need no receiver";
}

TEST_F(UIItemTest, PressesOnPressedDisabledAndForwardingItems)
{
    PixUIItem* grand = NewItem("Grand");
    // Only the grandparent opts in to its children's presses. The parent between them stays out,
    // which tests that forwarding goes past it instead of ending there.
    grand->acceptChildPresses = true;
    PixUIItem* parent = NewItem("Parent", 0, 0, grand);
    PixUIItem* child = NewItem("Child", 0, 0, parent);
    EXPECT_EQ(child->get_ParentItem(), parent);
    TakeRecord();

    Guarded([&] { EXPECT_TRUE(child->Press(TouchAt(0, 1, Vector2(5, 5)))); });
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"Child:down", "Grand:down"}))
        << "the parent without acceptChildPresses is skipped, the grandparent is reached";
    EXPECT_FALSE(parent->get_IsPressed());
    EXPECT_EQ(parent->get_Touch().fingerId, 1) << "the skipped parent still stores the touch";

    // The second finger is refused as a whole: Press returns false, nothing is forwarded and the
    // stored touch stays that of finger 1.
    Guarded([&] { EXPECT_FALSE(child->Press(TouchAt(0, 2, Vector2(9, 9)))); });
    EXPECT_EQ(child->get_Touch().fingerId, 1) << "a pressed item keeps its touch";
    EXPECT_EQ(TakeRecord(), std::vector<std::string>{});

    // Release walks the entire chain. The parent was never pressed and so reports release alone,
    // without click or up.
    Guarded([&] { child->Release(); });
    EXPECT_EQ(Plain(TakeRecord()),
              (std::vector<std::string>{"Child:click", "Child:up", "Child:release", "Parent:release", "Grand:click",
                                        "Grand:up", "Grand:release"}));

    Guarded([&] { child->set_enabled(false); });
    // Press returns true although the disabled child does not become pressed, because the touch is
    // still passed up to the grandparent.
    Guarded([&] { EXPECT_TRUE(child->Press(TouchAt(0, 4, Vector2()))); });
    EXPECT_FALSE(child->get_IsPressed());
    Guarded([&] { child->Release(); });
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"Grand:down", "Child:release", "Parent:release",
                                                             "Grand:click", "Grand:up", "Grand:release"}))
        << "a disabled item downs nothing but forwards, and releases without click or up";
}

TEST_F(UIItemTest, ExitOverItemsAndAncestors)
{
    PixUIItem* container = NewItem("Container");
    container->acceptChildPresses = true;
    PixUIItem* child = NewItem("Child", 0, 0, container);
    PixUIItem* sibling = NewItem("Sibling", 0, 0, container);
    PixUIItem* outside = NewItem("Outside");
    EXPECT_TRUE(container->IsAncestorOf(child));
    EXPECT_FALSE(child->IsAncestorOf(container));
    EXPECT_FALSE(container->IsAncestorOf(nullptr));
    TakeRecord();

    // The press is forwarded to the container, so two items hold the same touch and each must
    // decide for itself whether the touch has left it. Being over the child itself changes
    // nothing.
    Guarded([&] { child->Press(TouchAt(0, 1, Vector2())); });
    Guarded([&] { child->SetCurrentOverItem(child); });
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"Child:down", "Container:down"}));
    // The sibling is not below the child, so the child is exited. It is below the container, which
    // therefore stays pressed and can still click on release.
    Guarded([&] { child->SetCurrentOverItem(sibling); });
    EXPECT_EQ(Plain(TakeRecord()), std::vector<std::string>{"Child:up"}) << "the container still holds the touch";
    Guarded([&] { child->Release(); });
    EXPECT_EQ(Plain(TakeRecord()),
              (std::vector<std::string>{"Child:release", "Container:click", "Container:up", "Container:release"}));

    Guarded([&] { child->Press(TouchAt(0, 1, Vector2())); });
    TakeRecord();
    // This item is below neither of the two, so both get up and lose the chance to click.
    Guarded([&] { child->SetCurrentOverItem(outside); });
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"Child:up", "Container:up"}));
    // The child was already exited above, so a second Exit must not send up again.
    Guarded([&] { child->Exit(); });
    EXPECT_EQ(TakeRecord(), std::vector<std::string>{}) << "Exit on an item no longer pressed";
}

TEST_F(UIItemTest, HoverChainsAndSimulatedClicks)
{
    PixUIItem* panel = NewItem("Panel");
    panel->hoverEnabled = true;
    PixUIItem* left = NewItem("Left", 0, 0, panel);
    PixUIItem* right = NewItem("Right", 0, 0, panel);
    left->hoverEnabled = right->hoverEnabled = true;
    TakeRecord();

    bool found = true;
    // With no previous item the whole chain is newly entered, and the result is false. The return
    // value tells whether the previous item was met on the way up.
    Guarded([&] { found = left->HoverOver(nullptr); });
    EXPECT_FALSE(found);
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"Left:over", "Panel:over"}));
    // The panel is already hovered from the first call and gets no second over; only the right
    // item is new.
    Guarded([&] { found = right->HoverOver(left); });
    EXPECT_FALSE(found) << "the previous item is not on the new chain";
    // Leaving goes up from the left item and stops at the panel, because the panel is also an
    // ancestor of the item now hovered.
    Guarded([&] { left->HoverOut(right); });
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"Right:over", "Left:out"})) << "the panel stays hovered";
    // Here the previous item is the direct parent, so it is found. Nothing is recorded, since both
    // items are hovered already; the next check would show any extra entry.
    Guarded([&] { found = right->HoverOver(panel); });
    EXPECT_TRUE(found);
    Guarded([&] { right->HoverOut(nullptr); });
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"Right:out", "Panel:out"}));

    // A simulated click has its own order, with up before click, unlike Release, which sends click
    // before up.
    Guarded([&] { right->SimulateClick(); });
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"Right:down", "Right:up", "Right:click", "Right:release"}))
        << "nothing reaches the panel";
    EXPECT_FALSE(right->get_IsPressed());
    // Down and up can also be simulated separately, and each then records its own event without
    // click or release.
    Guarded([&] { right->SimulateDown(false); });
    Guarded([&] { right->SimulateUp(true); });
    EXPECT_EQ(Plain(TakeRecord()), (std::vector<std::string>{"Right:down", "Right:up"}));
}
} // namespace
} // namespace SpriteToolkitTests
