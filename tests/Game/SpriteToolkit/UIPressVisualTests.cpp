/*
 * Drives three button visuals, a scale tween, an up/down button and an up/down/hover button,
 * through presses, releases and hovers, and checks what they show after each step. Some tests send
 * touches at world positions and step frames, so the whole input path runs; others call the item's
 * Simulate and Hover methods directly, so the result can be checked between frames. Each helper
 * switches its item off, sets the control's fields and switches it on again, because the controls
 * read their setup as they wake. Events reach the tests through a shared record, which the hover
 * helper empties before it returns.
 */
#include "Game/SpriteToolkit/UI/PixUIPressVisuals.h"
#include "Managed/CorvaEngine/Time.h"
#include "tests/Game/SpriteToolkit/UIWidgetTestSupport.h"

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixUITweenItem;
using PixToolkit::PixUIUpDownButton;
using PixToolkit::PixUIUpDownHoverButton;

// Builds the tween button shared by the scale tests and measures how long a scale change takes in
// frames.
class UIPressVisualTest : public UIWidgetTest
{
protected:
    // A tween item on a button at the origin whose object starts at scale 2.
    PixUITweenItem* NewTween(float duration = 0.1f, bool heldDown = true)
    {
        NewUICamera("UI");
        PixUIItem* item = NewItem("Button");
        Deactivate(item);
        // The scale has to be 2 before Activate, because the tween takes its upScale at wake-up.
        // With 2 instead of 1, a release that grew to a fixed scale of 1 would be caught.
        NativeOf(item)->GetTransformPtr()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
        auto* tween = Control<PixUITweenItem>(item);
        tween->tweenDuration = duration;
        tween->canButtonBeHeldDown = heldDown;
        Activate(item);
        Manager();
        Frame();
        return tween;
    }
    // Frames of 0.02 s until the scale is s on every axis, at most limit.
    int FramesUntilScale(PixUITweenItem* tween, float s, int limit = 30)
    {
        // The frame runs before the check, so the smallest result is 1 even if the scale is
        // already s. A scale not reached within the limit gives -1, which fails the lower bounds
        // that callers test.
        for (int frames = 1; frames <= limit; ++frames)
        {
            Frame();
            if (LocalScale(tween) == Vector3(s, s, s))
                return frames;
        }
        return -1;
    }
};

TEST_F(UIPressVisualTest, ThePressShrinksToTheDownScaleAndTheReleaseGrowsBackOverUITime)
{
    // The second pass stops game time. The same frame counts must hold there, so the tween cannot
    // depend on scaled time.
    for (const float timeScale : {1.0f, 0.0f})
    {
        SCOPED_TRACE(timeScale);
        PixUITweenItem* tween = NewTween();
        Guarded([&] { CorvaEngine::Time::set_timeScale(timeScale); });
        EXPECT_VEC3_NEAR(tween->upScale, 2.0f, 2.0f, 2.0f) << "taken at wake-up";
        DownAt(0, 0);
        Frame();
        EXPECT_TRUE(tween->tweenInProgress);
        Frames(2);
        // Three frames, 0.06 s, have passed since the press, so a 0.1 s shrink must be strictly
        // between its two ends.
        const float midway = LocalScale(tween).x;
        EXPECT_LT(midway, 2.0f);
        EXPECT_GT(midway, 0.9f);
        // These 2 to 4 frames add to the 3 already run, giving 5 to 7 frames or 0.10 to 0.14 s
        // from the press, the same band as the growth below.
        const int shrink = FramesUntilScale(tween, 0.9f);
        EXPECT_GE(shrink, 2);
        EXPECT_LE(shrink, 4) << "about 0.1 s from the press";
        Frames(5);
        EXPECT_FALSE(tween->tweenInProgress);
        EXPECT_VEC3_NEAR(LocalScale(tween), 0.9f, 0.9f, 0.9f) << "held: stays small";

        UpAt(0, 0);
        // No frame runs between the release and this count, so the whole growth is counted,
        // including the frame that handles the release.
        const int grow = FramesUntilScale(tween, 2.0f);
        EXPECT_GE(grow, 5);
        EXPECT_LE(grow, 7);
        // Time scale, touches, objects and UI statics outlive a loop pass, so they are put back
        // here and the next pass builds its own camera and button.
        Guarded([] { CorvaEngine::Time::set_timeScale(1.0f); });
        Touches().Settle();
        DestroyMade();
        ResetUIStatics();
    }
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

TEST_F(UIPressVisualTest, AZeroDurationSnapsOnPressAndRelease)
{
    PixUITweenItem* tween = NewTween(0.0f);
    // No frame runs between this call and the checks, so the new scale must be set inside the call
    // itself and no animation may be left pending.
    Guarded([&] { tween->uiItem->SimulateDown(false); });
    EXPECT_VEC3_NEAR(LocalScale(tween), 0.9f, 0.9f, 0.9f);
    EXPECT_FALSE(tween->tweenInProgress);
    Guarded([&] { tween->uiItem->SimulateUp(false); });
    EXPECT_VEC3_NEAR(LocalScale(tween), 2.0f, 2.0f, 2.0f);
}

TEST_F(UIPressVisualTest, AReleaseDuringTheShrinkRetargetsItKeepingItsElapsedTime)
{
    PixUITweenItem* tween = NewTween();
    Guarded([&] { tween->uiItem->SimulateDown(false); });
    // Time since the press runs 0.03, 0.06, 0.09, 0.12 s. The tween must still run at 0.09 and be
    // done at 0.12. Had the release at 0.03 restarted the 0.1 s, the growth would last until 0.13
    // and the final check would fail.
    Frame(0.03);
    Guarded([&] { tween->uiItem->SimulateUp(false); });
    EXPECT_TRUE(tween->tweenInProgress) << "the same animation runs on";
    const Vector3 turned = LocalScale(tween);
    EXPECT_LT(turned.x, 2.0f);
    Frame(0.03);
    EXPECT_GT(LocalScale(tween).x, turned.x) << "now growing";
    Frame(0.03);
    EXPECT_TRUE(tween->tweenInProgress);
    Frame(0.03);
    EXPECT_FALSE(tween->tweenInProgress) << "over about 0.1 s after the press";
    EXPECT_VEC3_NEAR(LocalScale(tween), 2.0f, 2.0f, 2.0f);
}

TEST_F(UIPressVisualTest, WithoutHoldingDownOnePressShrinksAndGrowsBackOnce)
{
    PixUITweenItem* tween = NewTween(0.1f, false);
    DownAt(0, 0);
    Frame();
    // The helper returns -1 on a miss, so a result above 0 means the scale was reached. The finger
    // stays down through both counts.
    EXPECT_GT(FramesUntilScale(tween, 0.9f), 0);
    EXPECT_GT(FramesUntilScale(tween, 2.0f), 0) << "grows back while still held";
    // Extra frames give a tween that wrongly looped time to start another shrink.
    Frames(3);
    EXPECT_FALSE(tween->tweenInProgress) << "the finished growth starts nothing more";
    UpAt(0, 0);
    Frames(3);
    EXPECT_VEC3_NEAR(LocalScale(tween), 2.0f, 2.0f, 2.0f) << "the release does nothing";
    EXPECT_FALSE(tween->tweenInProgress);
}

TEST_F(UIPressVisualTest, UpDownButtonsShowTheirStateUntilUpOrRelease)
{
    for (const bool onRelease : {false, true})
    {
        SCOPED_TRACE(onRelease);
        PixUIItem* item = NewItem("Button");
        Deactivate(item);
        auto* button = Control<PixUIUpDownButton>(item);
        GameObject* up = MakeObject("Up");
        GameObject* down = MakeObject("Down");
        button->upStateObject = Managed(up);
        button->downStateObject = Managed(down);
        button->useOnReleaseInsteadOfOnUp = onRelease;
        Activate(item);
        // The handler is a lambda without captures, so what it reads and writes must be static.
        // Both are set afresh on each pass, as the button of the previous pass is gone.
        static PixUIUpDownButton* watched = nullptr;
        static std::vector<bool> downAtUp;
        watched = button;
        downAtUp.clear();
        // Added after Activate, so it runs behind handlers the button added while waking. With
        // useOnReleaseInsteadOfOnUp false it therefore sees isDown already cleared; with true it
        // still sees it set, as the release comes after the up.
        item->add_OnUp(
            PixToolkit::PixUIEventHandler::New(nullptr, [](System::Object*) { downAtUp.push_back(watched->isDown); }));
        Frame();
        EXPECT_TRUE(up->IsActive());
        EXPECT_FALSE(down->IsActive());
        Guarded([&] { item->SimulateDown(false); });
        EXPECT_FALSE(up->IsActive());
        EXPECT_TRUE(down->IsActive());
        Guarded([&] { item->SimulateClick(); });
        // Comparing the whole list also proves that the click raised exactly one up.
        EXPECT_EQ(downAtUp, (std::vector<bool>{onRelease})) << "still down at the up only when the release ends it";
        EXPECT_TRUE(up->IsActive());
        EXPECT_FALSE(down->IsActive());
        DestroyMade();
    }
}

// Adds a hover button whose over changes and sent messages can both be read from the record.
class UIHoverButtonTest : public UIPressVisualTest
{
protected:
    // With sharedDownAndHover the down and hover states use one object, which must stay visible
    // while either state holds.
    PixUIUpDownHoverButton* NewHoverButton(bool sharedDownAndHover)
    {
        PixUIItem* item = NewItem("Row");
        Deactivate(item);
        auto* button = Control<PixUIUpDownHoverButton>(item);
        button->upStateObject = Managed(MakeObject("Up"));
        button->downStateObject = Managed(MakeObject("Down"));
        button->hoverOverStateObject = sharedDownAndHover
                                           ? button->downStateObject
                                           : CorvaEngine::Ref<CorvaEngine::GameObject>(Managed(MakeObject("Hover")));
        // The message calls SimulateClick on the Heard item, so a delivered message shows up in
        // the record as "Heard:click".
        button->toggleOverMessageName = Text("SimulateClick");
        item->messageTarget = NewItem("Heard", 50, 50)->get_gameObject();
        button->add_OnToggleOver(PixToolkit::PixUIUpDownHoverButtonEventHandler::New(
            nullptr, [](System::Object*, PixUIUpDownHoverButton* b)
            { Record().push_back(std::string("over:") + (b->get_IsOver() ? "yes" : "no")); }));
        Activate(item);
        Frame();
        // Drops whatever waking and the first frame recorded, so a test sees just the events it
        // causes.
        TakeRecord();
        return button;
    }
    // The order is up, down, hover. For a button with a shared object the last two are equal by
    // construction.
    static std::vector<bool> Shown(PixUIUpDownHoverButton* button)
    {
        return {button->upStateObject->get_activeSelf(), button->downStateObject->get_activeSelf(),
                button->hoverOverStateObject->get_activeSelf()};
    }
    // Puts the over entries first and the clicks after them, whatever their order in the record,
    // so a match says nothing about which came first.
    static std::vector<std::string> Reports(const std::vector<std::string>& record)
    {
        std::vector<std::string> kept = Only(record, "over:");
        for (const std::string& entry : record)
            if (entry == "Heard:click")
                kept.push_back(entry);
        return kept;
    }
};

TEST_F(UIHoverButtonTest, OnlyChangesOfTheCombinedOverStateAreReported)
{
    PixUIUpDownHoverButton* button = NewHoverButton(false);
    PixUIItem* item = button->uiItem.Get();
    EXPECT_EQ(Shown(button), (std::vector<bool>{true, false, false}));
    Guarded([&] { item->HoverOver(nullptr); });
    EXPECT_EQ(Shown(button), (std::vector<bool>{false, false, true}));
    // Over means down or hovered. The press under a hover and the release that leaves the hover do
    // not change that, so four input steps give two reports.
    Guarded([&] { item->SimulateDown(false); });
    EXPECT_EQ(Shown(button), (std::vector<bool>{false, true, true})) << "down and hover show together";
    Guarded([&] { item->SimulateUp(false); });
    Guarded([&] { item->HoverOut(nullptr); });
    EXPECT_EQ(Shown(button), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Reports(TakeRecord()), (std::vector<std::string>{"over:yes", "over:no"}))
        << "the hover and the leave only, and no message";

    // One object for down and hover shows while either holds.
    PixUIUpDownHoverButton* shared = NewHoverButton(true);
    Guarded([&] { shared->uiItem->SimulateDown(false); });
    EXPECT_EQ(Shown(shared), (std::vector<bool>{false, true, true}));
    Guarded([&] { shared->uiItem->HoverOver(nullptr); });
    // The release clears down but the hover remains, so the shared object must not be switched off
    // by the down state alone.
    Guarded([&] { shared->uiItem->SimulateUp(false); });
    EXPECT_EQ(Shown(shared), (std::vector<bool>{false, true, true}));
    Guarded([&] { shared->uiItem->HoverOut(nullptr); });
    EXPECT_EQ(Shown(shared), (std::vector<bool>{true, false, false}));
}

TEST_F(UIHoverButtonTest, IsOverFromOutsideReportsAndSends)
{
    PixUIUpDownHoverButton* button = NewHoverButton(false);
    Guarded([&] { button->uiItem->SimulateDown(false); });
    TakeRecord();
    // The press already made the button over, so this set changes nothing: no report, no message,
    // and isHover stays false.
    Guarded([&] { button->set_IsOver(true); });
    EXPECT_EQ(Reports(TakeRecord()), std::vector<std::string>{}) << "already over by the press";
    EXPECT_FALSE(button->isHover);

    // Setting over to false has to clear the press as well, or the combined state would stay true.
    Guarded([&] { button->set_IsOver(false); });
    EXPECT_FALSE(button->isDown);
    EXPECT_EQ(Shown(button), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Reports(TakeRecord()), (std::vector<std::string>{"over:no", "Heard:click"}));

    // From outside, over is turned on as a hover, not as a press. Unlike the hover in the test
    // above, a change made this way also sends the message.
    Guarded([&] { button->set_IsOver(true); });
    EXPECT_TRUE(button->isHover);
    EXPECT_EQ(Shown(button), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(Reports(TakeRecord()), (std::vector<std::string>{"over:yes", "Heard:click"}));
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}
} // namespace
} // namespace SpriteToolkitTests
