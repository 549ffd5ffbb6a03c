/*
 * Checks the progress bar, the scrollbar and the scrollable area, from setting a value to what
 * moves, fires and is logged. All three keep a value clamped to 0 to 1 and turn it into a size or
 * a position, so most expected numbers come from one sum: value times travel, where travel is the
 * track minus the thumb or the content minus the window. Tests set fields while a component is
 * inactive, activate it, then drive it by setters, touches, wheel input or direct handler calls.
 * The handler counts on the shared manager show whether a drag, a repeat or a hover has let go of
 * its per-frame input.
 */
#include "Game/SpriteToolkit/Sprites/PixClippedSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSlicedSprite.h"
#include "Game/SpriteToolkit/UI/PixUIMask.h"
#include "Game/SpriteToolkit/UI/PixUIScrollableArea.h"
#include "Managed/CorvaEngine/Time.h"
#include "tests/Game/SpriteToolkit/UIWidgetTestSupport.h"

#include <cmath>

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixClippedSprite;
using PixToolkit::PixSlicedSprite;
using PixToolkit::PixUIProgressBar;
using PixToolkit::PixUIScrollableArea;
using PixToolkit::PixUIScrollAxis;
using PixToolkit::PixUIScrollbar;

// NaN compares false with everything, so a plain clamp by comparisons can let it through. The
// setters must reject it explicitly and keep the old value.
const float kNaN = std::nanf("");

class UIScrollTest : public UIWidgetTest
{
protected:
    // Builds a sprite on an object that stays inactive until its collection is set, so that it
    // wakes with its data in place. The mesh is looked for after activation, and a sprite without
    // one is accepted.
    template <class T> T* NewShaped(PixSpriteCollectionData* collection, const char* name)
    {
        GameObject* gameObject = MakeObject(name, false);
        AddComponent(*gameObject, &TypeRecords::MeshFilter);
        AddComponent(*gameObject, &TypeRecords::MeshRenderer);
        T* sprite = Script<T>(*gameObject);
        sprite->collection = collection;
        gameObject->SetActive(true);
        if (sprite->mesh)
            Adopt(sprite->mesh.Get());
        return sprite;
    }
    // Counts messages delivered to the item named Heard, whose SimulateClick is used as the
    // message to send.
    static int Clicks(const std::vector<std::string>& record)
    {
        return int(std::count(record.begin(), record.end(), std::string("Heard:click")));
    }
};

// ---- progress bar

TEST_F(UIScrollTest, TheProgressValueIsClampedAndCompletesOncePerRiseToOne)
{
    auto* bar = Component<PixUIProgressBar>("Bar");
    PixUIItem* heard = NewItem("Heard", 100, 100);
    bar->messageTarget = heard->get_gameObject();
    bar->completeMessageName = Text("SimulateClick");
    static int completions = 0;
    // The static outlives the test body, so it is reset in case the test runs again in the same
    // process.
    completions = 0;
    bar->add_OnProgressComplete(PixToolkit::PixUIEventHandler::New(nullptr, [](System::Object*) { ++completions; }));
    Activate(bar);
    Frame();
    TakeRecord();
    struct Step
    {
        float set;
        float value;
        int completions;
    };
    // Completion fires on reaching 1 from below: 2 is clamped to 1 and counts, a second 1 does
    // not, and after dropping to 0.5 the next 1 counts again. NaN leaves both value and count
    // alone.
    for (const Step& step :
         {Step{-1, 0, 0}, Step{2, 1, 1}, Step{1, 1, 1}, Step{0.5f, 0.5f, 1}, Step{1, 1, 2}, Step{kNaN, 1, 2}})
    {
        SCOPED_TRACE(step.set);
        Guarded([&] { bar->set_Value(step.set); });
        EXPECT_EQ(bar->get_Value(), step.value);
        EXPECT_EQ(completions, step.completions);
    }
    EXPECT_EQ(Clicks(TakeRecord()), 2) << "each completion sends its message";
    EXPECT_EQ(TakeErrors(),
              std::vector<std::string>{"PixUIProgressBar.Value: the value is not a finite number; ignored"});
}

TEST_F(UIScrollTest, TheFirstBarSetFollowsTheValueAndOnlyInPlay)
{
    PixClippedSprite* clipped = NewShaped<PixClippedSprite>(TenQuads(), "Clipped");
    GameObject* scaled = MakeObject("Scaled");
    auto* bar = Component<PixUIProgressBar>("Bar");
    // Both targets are set at once to show the order of choice: the clipped sprite wins, and the
    // scalable bar gets its turn when the sprite is cleared.
    bar->clippedSpriteBar = clipped;
    bar->scalableBar = TransformOf(scaled);
    Activate(bar);
    Frame();
    Guarded([&] { bar->set_Value(0.25f); });
    EXPECT_EQ(clipped->get_ClipTopRight(), Vector2(0.25f, 1.0f));
    EXPECT_EQ(LocalScale(scaled).x, 1.0f) << "only the clipped sprite follows";
    bar->clippedSpriteBar = nullptr;
    Guarded([&] { bar->set_Value(0.5f); });
    EXPECT_VEC3_NEAR(LocalScale(scaled), 0.5f, 1, 1);

    SetGamePlaying(false);
    // Outside play mode the value is stored but not shown, so the scale keeps the 0.5 from the
    // last set in play.
    Guarded([&] { bar->set_Value(0.75f); });
    EXPECT_EQ(bar->get_Value(), 0.75f);
    EXPECT_VEC3_NEAR(LocalScale(scaled), 0.5f, 1, 1) << "nothing shown outside play mode";
    SetGamePlaying(true);
}

TEST_F(UIScrollTest, ASlicedBarRunsFromItsEndCapsToItsStartWidth)
{
    // A 100 x 20-texel quad whose side borders are each a tenth of it.
    PixSlicedSprite* sliced =
        NewShaped<PixSlicedSprite>(NewCollection({QuadDefinition("panel", 1.0f, 0.2f)}), "Sliced");
    // A tenth of 100 texels is 10 on each side, so the smallest width that still holds both end
    // caps is 20.
    sliced->borderLeft = sliced->borderRight = 0.1f;
    Guarded([&] { sliced->set_Dimensions(Vector2(300, 40)); });
    auto* bar = Component<PixUIProgressBar>("Bar");
    bar->slicedSpriteBar = sliced;
    // Written to the field, not through the setter, so the bar wakes full.
    bar->percent = 1.0f;
    Activate(bar);
    Frame();
    EXPECT_TRUE(bar->slicedSizesReady);
    EXPECT_EQ(bar->fullSlicedSize, Vector2(300, 40));
    EXPECT_NEAR(bar->emptySlicedSize.x, 20.0f, 1e-3) << "the two end caps";
    Guarded([&] { bar->set_Value(0.0f); });
    EXPECT_NEAR(sliced->get_Dimensions().x, 20.0f, 1e-3);
    Guarded([&] { bar->set_Value(0.5f); });
    // The width runs from 20 to 300, so half is 20 + 0.5 * 280 = 160, not the 150 that half of the
    // full width would give.
    EXPECT_NEAR(sliced->get_Dimensions().x, 160.0f, 1e-3);
    EXPECT_EQ(sliced->get_Dimensions().y, 40.0f);
    // Measuring again would give caps of 30 + 10 = 40. The width of 20 shows that the first
    // measurement is kept.
    sliced->borderLeft = 0.3f;
    Guarded([&] { bar->set_Value(0.0f); });
    EXPECT_NEAR(sliced->get_Dimensions().x, 20.0f, 1e-3) << "measured once";

    // A definition without its size entry: logged, shown as it is.
    PixSpriteDefinition* bare = QuadDefinition("bare");
    // One entry leaves the bounds without the size that the caps are worked out from.
    bare->meshBounds = ArrayOf<Vector3>({{0, 0, 0}});
    PixSlicedSprite* unmeasured = NewShaped<PixSlicedSprite>(NewCollection({bare}, 1, "Bare"), "Unmeasured");
    Guarded([&] { unmeasured->set_Dimensions(Vector2(80, 30)); });
    auto* other = Component<PixUIProgressBar>("Other");
    other->slicedSpriteBar = unmeasured;
    // Drops errors logged while the incomplete sprite was built, so the first one left comes from
    // the bar.
    TakeErrors();
    Activate(other);
    Guarded([&] { other->set_Value(0.5f); });
    EXPECT_FALSE(other->slicedSizesReady);
    EXPECT_EQ(unmeasured->get_Dimensions(), Vector2(80, 30));
    // The value is still accepted; just the picture stays at 80 x 30.
    EXPECT_EQ(other->get_Value(), 0.5f);
    const std::vector<std::string> errors = TakeErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(),
              "PixUIProgressBar on Other: the sliced bar's sprite has no size to measure; shown as it is");
}

// ---- scrollbar

class UIScrollbarTest : public UIScrollTest
{
protected:
    // A vertical scrollbar at the origin, its track 4 long and its thumb 1.
    PixUIScrollbar* NewScrollbar(PixUIScrollAxis axis = PixUIScrollAxis::Vertical)
    {
        // The bar is returned inactive so a test can add items and fields before Activate. A track
        // of 4 and a thumb of 1 leave 3 units of travel, the number behind the positions expected
        // below.
        NewUICamera("UI");
        GameObject* holder = nullptr;
        auto* bar = Component<PixUIScrollbar>("Scrollbar", &holder);
        bar->scrollAxis = axis;
        bar->barLength = 4;
        bar->thumbLength = 1;
        GameObject* thumb = MakeObject("Thumb");
        // As a child of the bar, the thumb has a local position that reads directly as distance
        // along the track.
        thumb->GetTransformPtr()->SetParent(holder->GetTransformPtr());
        bar->thumbTransform = TransformOf(thumb);
        bar->add_OnScroll(PixToolkit::PixUIScrollbarEventHandler::New(
            nullptr, [](System::Object*, PixUIScrollbar* b)
            { Record().push_back("scroll " + std::to_string(b->get_Value())); }));
        Manager();
        return bar;
    }
    // Counts the handlers that receive per-frame input. It looks the manager up without creating
    // one, and a missing manager or an empty event counts as 0.
    static int InputHandlers()
    {
        PixUIManager* manager = PixUIManager::get_InstanceIfExists();
        return manager != nullptr && manager->OnInputUpdate != nullptr ? manager->OnInputUpdate->GetInvocationCount()
                                                                       : 0;
    }
    static int WheelHandlers()
    {
        PixUIManager* manager = PixUIManager::get_InstanceIfExists();
        return manager != nullptr && manager->OnScrollWheel != nullptr ? manager->OnScrollWheel->GetInvocationCount()
                                                                       : 0;
    }
};

TEST_F(UIScrollbarTest, EverySetFiresAndSendsAndPlacesTheThumb)
{
    PixUIScrollbar* bar = NewScrollbar();
    PixUIItem* track = NewItem("Track", 50, 50);
    bar->barItem = track;
    // The scroll message goes to the target of the bar item, so the track item needs one for the
    // clicks to be counted.
    track->messageTarget = NewItem("Heard", 100, 100)->get_gameObject();
    bar->scrollMessageName = Text("SimulateClick");
    auto* highlight = Component<PixUIProgressBar>("Highlight");
    Activate(highlight);
    bar->highlightProgressBar = highlight;
    Activate(bar);
    Frame();
    TakeRecord();
    Guarded([&] { bar->set_Value(0.3f); });
    // The same value again must fire and send again. The scrollable area differs: there an
    // unchanged value raises no event.
    Guarded([&] { bar->set_Value(0.3f); });
    const std::vector<std::string> record = TakeRecord();
    EXPECT_EQ(Only(record, "scroll"), (std::vector<std::string>{"scroll 0.300000", "scroll 0.300000"}));
    EXPECT_EQ(Clicks(record), 2);
    EXPECT_NEAR(highlight->get_Value(), 0.3f, 1e-6);
    Guarded([&] { bar->set_Value(1.0f); });
    // At value 1 the thumb has used its whole travel, 4 - 1 = 3, downwards for a vertical bar.
    EXPECT_VEC3_NEAR(LocalPosition(bar->thumbTransform.Get()), 0, -3, 0) << "down the track for a vertical bar";
    // The silent set still clamps, 5 becoming 1, so the single recorded event belongs to the set
    // before it.
    Guarded([&] { bar->SetScrollPercentWithoutEvent(5.0f); });
    EXPECT_EQ(bar->get_Value(), 1.0f);
    EXPECT_EQ(Only(TakeRecord(), "scroll"), std::vector<std::string>{"scroll 1.000000"})
        << "the silent set fires nothing";

    PixUIScrollbar* across = NewScrollbar(PixUIScrollAxis::Horizontal);
    Activate(across);
    Guarded([&] { across->set_Value(0.5f); });
    EXPECT_VEC3_NEAR(LocalPosition(across->thumbTransform.Get()), 1.5f, 0, 0);
}

TEST_F(UIScrollbarTest, TrackPressesJumpTheThumbThere)
{
    PixUIScrollbar* bar = NewScrollbar();
    // Centred at -2 and 4 long, the track covers y from 0 down to -4, which matches the bar's own
    // length from its origin.
    bar->barItem = NewItem("Track", 0, -2, nullptr, true, 4);
    Activate(bar);
    Frame();
    DownAt(0, -1.5f);
    Frame();
    EXPECT_NEAR(bar->get_Value(), 0.5f, 1e-3) << "1.5 of the 3 units the thumb travels";
    UpAt(0, -1.5f);
    Frame();
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

TEST_F(UIScrollbarTest, TheThumbDragsByItsGrabPoint)
{
    // The thumb moves in its parent's space: a track object at (2, 0).
    PixUIScrollbar* dragged = NewScrollbar();
    GameObject* trackObject = MakeObject("TrackObject");
    trackObject->GetTransformPtr()->SetPosition(Vector3f(2, 0, 0));
    PixUIItem* thumb = NewItem("ThumbItem", 2, 0, nullptr, true, 1);
    // The thumb has to stay at world (2, 0) when it gets its parent, because the press at (2,
    // 0.25) must land on it. Its local position and its world position now differ by 2 in x, so
    // mixing up the two spaces would show.
    NativeOf(thumb)->GetTransformPtr()->SetParent(trackObject->GetTransformPtr());
    dragged->thumbItem = thumb;
    dragged->thumbTransform = TransformOf(thumb);
    Activate(dragged);
    Frame();
    TakeRecord();
    DownAt(2, 0.25f);
    Frame();
    EXPECT_TRUE(dragged->isThumbDown);
    // The offset is the thumb minus the touch, 0 - 0.25. Keeping it stops the thumb from jumping
    // to the finger at the press.
    EXPECT_VEC3_NEAR(dragged->thumbGrabOffset, 0, -0.25f, 0);
    MoveTo(2, -1.75f);
    Frame();
    // The touch at -1.75 plus the offset of -0.25 puts the thumb at -2, which is 2 of its 3 units
    // of travel.
    EXPECT_NEAR(dragged->get_Value(), 2.0f / 3.0f, 2e-3);
    EXPECT_NEAR(WorldPosition(thumb).y, -2.0f, 2e-2) << "the grab point stays under the finger";
    UpAt(2, -1.75f);
    Frame();
    EXPECT_FALSE(dragged->isThumbDown);
    EXPECT_EQ(InputHandlers(), 0);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

TEST_F(UIScrollbarTest, AHeldArrowStepsThenRepeatsAtItsInterval)
{
    PixUIScrollbar* bar = NewScrollbar();
    bar->upButton = NewItem("Up", 3, 3);
    bar->percent = 0.9f;
    Activate(bar);
    Frame();
    DownAt(3, 3);
    Frame();
    // The press steps at once, from 0.9 to 0.8, before any repeat delay is counted.
    EXPECT_NEAR(bar->get_Value(), 0.8f, 1e-5) << "one step at the press";
    // Frames of 0.05 s: the first repeat after 0.55 s, then every 0.45 s.
    std::vector<int> stepFrames;
    float last = bar->get_Value();
    // The 22 frames cover 1.1 s: long enough for the repeats near 0.6 and 1.05 s, too short for a
    // third. A bar that stepped on every update after the first repeat would give 11 steps.
    for (int frame = 1; frame <= 22; ++frame)
    {
        Frame(0.05);
        if (bar->get_Value() != last)
            stepFrames.push_back(frame);
        last = bar->get_Value();
    }
    ASSERT_EQ(stepFrames.size(), 2u) << "not every update after the first repeat";
    // Frame 11 lands right on 0.55 s and frame 12 is the first one past it.
    EXPECT_EQ(stepFrames[0], 12);
    // An interval of 0.45 s is 9 frames; 10 is allowed because the summed frame times may fall
    // just short of it.
    EXPECT_GE(stepFrames[1] - stepFrames[0], 9);
    EXPECT_LE(stepFrames[1] - stepFrames[0], 10);
    UpAt(3, 3);
    Frame();
    EXPECT_EQ(bar->repeatDirection, 0);
    EXPECT_EQ(InputHandlers(), 0);
}

TEST_F(UIScrollbarTest, TheWheelStepsWhileTheTrackIsHovered)
{
    PixUIScrollbar* bar = NewScrollbar();
    PixUIItem* track = NewItem("Track", 50, 50);
    bar->barItem = track;
    bar->percent = 0.5f;
    Activate(bar);
    Frame();
    // The bar listens to the wheel from hover to leave, which the handler count shows directly.
    Guarded([&] { track->HoverOver(nullptr); });
    EXPECT_EQ(WheelHandlers(), 1);
    input->AddMouseScroll(3.0f);
    Frames(2);
    EXPECT_NEAR(bar->get_Value(), 0.4f, 1e-5) << "wheel up lowers a vertical bar";
    Guarded([&] { track->HoverOut(nullptr); });
    // Turned the other way after the leave: a handler still attached would bring the value back up
    // from 0.4.
    input->AddMouseScroll(-3.0f);
    Frames(2);
    EXPECT_NEAR(bar->get_Value(), 0.4f, 1e-5);
    EXPECT_EQ(WheelHandlers(), 0);
}

TEST_F(UIScrollbarTest, LayoutsResizeTheTrackAndADisabledBarLeavesNoHandlers)
{
    PixUIScrollbar* bar = NewScrollbar();
    bar->barItem = NewItem("Track", 50, 50);
    bar->thumbItem = NewItem("ThumbItem", 60, 60);
    bar->upButton = NewItem("Up", 70, 70);
    auto* layout = Component<PixToolkit::PixUILayout>("Layout");
    Activate(layout);
    Activate(bar);
    Guarded([&] { bar->set_BarLayoutItem(layout); });
    // Moving the lower edge down by 2 lengthens the vertical track from 4 to 6.
    Guarded([&] { layout->Reshape(Vector3(0, -2, 0), Vector3(), true); });
    EXPECT_EQ(bar->barLength, 6.0f);

    Guarded(
        [&]
        {
            // Called directly to start a thumb drag, a wheel hover and an arrow repeat together,
            // which touches could not easily do. The drag and the repeat each take one input
            // handler, hence 2.
            bar->ThumbDown();
            bar->TrackHoverOver();
            bar->UpButtonDown();
        });
    EXPECT_EQ(InputHandlers(), 2);
    EXPECT_EQ(WheelHandlers(), 1);
    // Disabling in the middle of all three must detach every handler and clear the press state,
    // since no release or leave event will arrive to do it.
    Guarded([&] { bar->set_enabled(false); });
    EXPECT_EQ(InputHandlers(), 0);
    EXPECT_EQ(WheelHandlers(), 0);
    EXPECT_FALSE(bar->isThumbDown);
    EXPECT_EQ(bar->repeatDirection, 0);
    Guarded([&] { layout->Refresh(); });
    EXPECT_EQ(bar->barLength, 6.0f);

    // A track no longer than its thumb has no travel: value 0, not a division by 0.
    bar->barLength = 1;
    Guarded([&] { bar->SetValueFromWorldPos(Vector3(0, -3, 0)); });
    EXPECT_EQ(bar->get_Value(), 0.0f);
    Guarded([&] { bar->set_Value(kNaN); });
    EXPECT_EQ(bar->get_Value(), 0.0f);
    // The NaN is the one error expected, so the track without travel must be handled silently.
    EXPECT_EQ(TakeErrors(),
              std::vector<std::string>{"PixUIScrollbar.Value: the value is not a finite number; ignored"});
}

// ---- scrollable area

class UIScrollAreaTest : public UIScrollTest
{
protected:
    // An area at the origin over a 6 x 6 background item whose content holds
    // a 3 x 3 button; content 10 and window 4 unless set otherwise.
    PixUIScrollableArea* NewArea(PixUIScrollAxis axis = PixUIScrollAxis::Vertical, bool withScrollbar = false,
                                 float contentLength = 10, float window = 4)
    {
        NewUICamera("UI");
        background = NewItem("Background", 0, 0, nullptr, true, 6);
        // The row covers the middle of the background, and a swipe that starts on it must reach
        // the background too.
        background->acceptChildPresses = true;
        content = MakeObject("Content");
        content->GetTransformPtr()->SetParent(NativeOf(background)->GetTransformPtr());
        row = NewItem("Row", 0, 0, background, true, 3);
        // The row's item parent is the background, but its transform hangs under the content, so
        // it moves with the scrolling.
        NativeOf(row)->GetTransformPtr()->SetParent(content->GetTransformPtr());
        GameObject* holder = nullptr;
        area = Component<PixUIScrollableArea>("Area", &holder);
        area->scrollAxis = axis;
        area->contentLength = contentLength;
        area->visibleAreaLength = window;
        area->contentContainer = Managed(content);
        area->backgroundItem = background;
        if (withScrollbar)
        {
            scrollbar = Component<PixUIScrollbar>("Scrollbar");
            scrollbar->scrollAxis = axis;
            // The scrollbar is active before the area wakes, so the area starts with a working bar
            // and can switch its object on or off itself.
            Activate(scrollbar);
            area->scrollBar = scrollbar;
        }
        area->add_OnScroll(PixToolkit::PixUIScrollableAreaEventHandler::New(
            nullptr, [](System::Object*, PixUIScrollableArea*) { Record().push_back("area:scroll"); }));
        // The area is activated last, with its lengths, items and handler in place. The frame and
        // the emptied record after it keep start-up events out of the tests.
        holder->SetActive(true);
        Manager();
        Frame();
        TakeRecord();
        return area;
    }
    Vector3 Offset()
    {
        Vector3 offset;
        Guarded([&] { offset = area->get_ContentOffset(); });
        return offset;
    }
    static int InputHandlers()
    {
        PixUIManager* manager = PixUIManager::get_InstanceIfExists();
        return manager != nullptr && manager->OnInputUpdate != nullptr ? manager->OnInputUpdate->GetInvocationCount()
                                                                       : 0;
    }
    // Frames until the swipe is over, at most limit.
    int SettleSwipe(int limit = 400)
    {
        // Steps a frame before looking, so a finished swipe gives at least 1 and one still running
        // at the limit gives -1.
        for (int frames = 1; frames <= limit; ++frames)
        {
            Frame();
            if (!area->isSwipeScrolling)
                return frames;
        }
        return -1;
    }

    // NewArea fills these in. The loops destroy their objects at the end of a pass, so use them
    // after the NewArea of the same pass; scrollbar is set just when one was asked for.
    PixUIItem* background = nullptr;
    PixUIItem* row = nullptr;
    GameObject* content = nullptr;
    PixUIScrollableArea* area = nullptr;
    PixUIScrollbar* scrollbar = nullptr;
};

TEST_F(UIScrollAreaTest, TheValueMovesTheContentAlongItsAxis)
{
    for (const PixUIScrollAxis axis : {PixUIScrollAxis::Vertical, PixUIScrollAxis::Horizontal})
    {
        SCOPED_TRACE(int(axis));
        NewArea(axis);
        // The travel is 10 - 4 = 6, so 0.5 is an offset of 3: up for a vertical area, to the left
        // for a horizontal one.
        Guarded([&] { area->set_Value(0.5f); });
        const Vector3 local = LocalPosition(content);
        if (axis == PixUIScrollAxis::Vertical)
            EXPECT_VEC3_NEAR(local, 0, 3, 0);
        else
            EXPECT_VEC3_NEAR(local, -3, 0, 0) << "a growing offset moves the content left";
        EXPECT_EQ(Only(TakeRecord(), "area:"), std::vector<std::string>{"area:scroll"});
        // An unchanged value must stay quiet here, unlike on the scrollbar, where each set fires.
        Guarded([&] { area->set_Value(0.5f); });
        Guarded([&] { area->SetScrollPercentWithoutEvent(2.0f); });
        EXPECT_EQ(area->get_Value(), 1.0f);
        EXPECT_EQ(Only(TakeRecord(), "area:"), std::vector<std::string>{}) << "unchanged or silent: no event";
        Guarded([&] { area->set_Value(kNaN); });
        EXPECT_EQ(area->get_Value(), 1.0f);
        EXPECT_EQ(TakeErrors().size(), 1u);
        DestroyMade();
        ResetUIStatics();
    }
}

TEST_F(UIScrollAreaTest, LengthChangesKeepTheScrolledDistanceAndSwitchTheScrollbar)
{
    NewArea(PixUIScrollAxis::Vertical, true);
    EXPECT_TRUE(NativeOf(scrollbar)->IsActive());
    Guarded([&] { area->set_Value(0.5f); });
    EXPECT_NEAR(scrollbar->get_Value(), 0.5f, 1e-6) << "the scrollbar follows";
    // The offset of 3 is kept and the value worked out again: 3 / (16 - 4) = 0.25. Keeping the
    // value instead would make the content jump.
    Guarded([&] { area->set_ContentLength(16); });
    EXPECT_NEAR(area->get_Value(), 0.25f, 1e-6);
    EXPECT_NEAR(Offset().y, 3.0f, 1e-4);
    // Window and content are both 16, so the travel is 0: the value falls to 0 and the scrollbar
    // has nothing to scroll.
    Guarded([&] { area->set_VisibleAreaLength(16); });
    EXPECT_EQ(area->get_Value(), 0.0f) << "no distance to scroll, no division by it";
    EXPECT_FALSE(NativeOf(scrollbar)->IsActive());
    // With the window longer than the content the travel would be -4, and the offset must still be
    // 0.
    Guarded([&] { area->set_VisibleAreaLength(20); });
    EXPECT_EQ(Offset().y, 0.0f);
    // An infinite length is refused with one error and the old length of 16 stays.
    Guarded([&] { area->set_ContentLength(std::numeric_limits<float>::infinity()); });
    EXPECT_EQ(area->get_ContentLength(), 16.0f);
    EXPECT_EQ(TakeErrors().size(), 1u);
    // 5 is below the content of 16 again, so the scrollbar must come back.
    Guarded([&] { area->set_VisibleAreaLength(5); });
    EXPECT_TRUE(NativeOf(scrollbar)->IsActive());

    // The window follows its layout and the content its container.
    auto* window = Component<PixToolkit::PixUILayout>("Window");
    Activate(window);
    Guarded([&] { area->set_BackgroundLayoutItem(window); });
    // Moving the lower edge by 3 turns the window of 5 into 8.
    Guarded([&] { window->Reshape(Vector3(0, -3, 0), Vector3(), true); });
    EXPECT_EQ(area->get_VisibleAreaLength(), 8.0f);
    auto* list = Component<PixToolkit::PixUILayoutContainerSizer>("List");
    Activate(list);
    Guarded([&] { area->set_ContentLayoutContainer(list); });
    // Adding an entry changes the container's inner size, and the area must take it over without
    // being told.
    Guarded([&] { list->AddLayout(Component<PixToolkit::PixUILayout>("Entry"), PixToolkit::PixUILayoutItem::New()); });
    EXPECT_EQ(area->get_ContentLength(), list->get_InnerSize().y);
}

TEST_F(UIScrollAreaTest, ATapStillClicksButADragPullsTheContentWithARubberBand)
{
    NewArea();
    DownAt(0, 0);
    Frame();
    UpAt(0, 0);
    Frame();
    EXPECT_EQ(Only(Plain(TakeRecord()), "Row:click"), std::vector<std::string>{"Row:click"}) << "a tap";
    EXPECT_EQ(InputHandlers(), 0) << "a tap leaves nothing running";

    // Pulled down 1 unit past the top with a window of 4.
    DownAt(0, 0);
    Frame();
    MoveTo(0, -1);
    Frame();
    EXPECT_TRUE(area->isSwipeScrolling);
    // Past the end the content lags behind the finger: 1 unit of pull shows as 0.875.
    EXPECT_NEAR(Offset().y, -0.875f, 1e-3);
    // The stored percent is about -0.875 / 6 = -0.15, while get_Value reports the clamped 0. Code
    // that needs the pulled position cannot use the getter.
    EXPECT_LT(area->percent, 0.0f) << "the value leaves [0, 1] while pulled";
    EXPECT_EQ(area->get_Value(), 0.0f);
    UpAt(0, -1);
    Frame();
    EXPECT_EQ(Only(Plain(TakeRecord()), "Row:click"), std::vector<std::string>{}) << "the drag cancelled the button";
    EXPECT_GT(SettleSwipe(), 0);
    // Compared exactly, because the spring has to finish on the end itself and not merely near it.
    EXPECT_EQ(Offset().y, 0.0f) << "sprung back exactly";
    EXPECT_EQ(InputHandlers(), 0);

    // Dragged and brought back over the button: still no click.
    DownAt(0, 0);
    Frame();
    MoveTo(0, 0.5f);
    Frame();
    // Back at its starting point the touch looks like a tap again, but the drag has already
    // cancelled the row's press and must not give it back.
    MoveTo(0, 0);
    Frame();
    UpAt(0, 0);
    Frame();
    EXPECT_EQ(Only(Plain(TakeRecord()), "Row:click"), std::vector<std::string>{});
    SettleSwipe();
}

TEST_F(UIScrollAreaTest, InertiaCarriesOnAndSpringsBackAtTheFarEndAtAnyTimeScale)
{
    // With a time scale of 0 the glide and the spring must still run, so they need time that
    // ignores the scale.
    for (const float timeScale : {1.0f, 0.0f})
    {
        SCOPED_TRACE(timeScale);
        NewArea();
        Guarded([&] { CorvaEngine::Time::set_timeScale(timeScale); });
        DownAt(0, -2);
        Frame();
        MoveTo(0, -1);
        Frame();
        MoveTo(0, 0);
        Frame();
        // The finger went up from -2 to 0 in two moves of 1, and the content followed it one to
        // one inside its range.
        EXPECT_NEAR(Offset().y, 2.0f, 1e-3);
        UpAt(0, 0);
        Frame();
        Frames(3);
        // The release left the offset at 2, so the extra half unit can come just from the speed of
        // the drag.
        EXPECT_GT(Offset().y, 2.5f) << "carried on after the release";
        EXPECT_GT(SettleSwipe(), 0);
        EXPECT_EQ(Offset().y, 6.0f) << "back to content minus window exactly";
        EXPECT_EQ(area->get_Value(), 1.0f);
        EXPECT_EQ(InputHandlers(), 0);
        Guarded([] { CorvaEngine::Time::set_timeScale(1.0f); });
        Touches().Settle();
        DestroyMade();
        ResetUIStatics();
    }
}

TEST_F(UIScrollAreaTest, AValueFromOutsideOrTheScrollbarEndsTheSwipe)
{
    NewArea(PixUIScrollAxis::Vertical, true);
    DownAt(0, 0);
    Frame();
    MoveTo(0, 1);
    Frame();
    ASSERT_TRUE(area->isSwipeScrolling);
    // Set while the finger is still down. The outside value wins, so the swipe, the press flag and
    // the input handler must all go, or the next frame would pull the content back to the finger.
    Guarded([&] { scrollbar->set_Value(0.75f); });
    EXPECT_NEAR(area->get_Value(), 0.75f, 1e-6);
    EXPECT_FALSE(area->isSwipeScrolling);
    EXPECT_FALSE(area->isBackgroundDown);
    EXPECT_EQ(InputHandlers(), 0);
    UpAt(0, 1);
    Frame();

    // Shorter content than the window: no drag at all.
    Guarded([&] { area->set_ContentLength(3); });
    DownAt(0, 0);
    Frame();
    MoveTo(0, 2);
    Frame();
    EXPECT_FALSE(area->isSwipeScrolling);
    EXPECT_EQ(Offset().y, 0.0f);
    UpAt(0, 2);
    Frame();
}

TEST_F(UIScrollAreaTest, TheWheelScrollsWhileTheBackgroundIsHovered)
{
    // A step of 0.1 is expected with and without a scrollbar, so a wheel turn must not be applied
    // by both the area and its bar.
    for (const bool withScrollbar : {false, true})
    {
        SCOPED_TRACE(withScrollbar);
        NewArea(PixUIScrollAxis::Vertical, withScrollbar);
        Guarded([&] { area->set_Value(0.5f); });
        Guarded([&] { background->HoverOver(nullptr); });
        input->AddMouseScroll(3.0f);
        Frames(2);
        EXPECT_NEAR(area->get_Value(), 0.4f, 1e-5) << "wheel up scrolls back";
        input->AddMouseScroll(-3.0f);
        Frames(2);
        EXPECT_NEAR(area->get_Value(), 0.5f, 1e-5);
        Guarded([&] { background->HoverOut(nullptr); });
        // After the leave the same turn that gave 0.4 before must change nothing.
        input->AddMouseScroll(3.0f);
        Frames(2);
        EXPECT_NEAR(area->get_Value(), 0.5f, 1e-5);
        DestroyMade();
        ResetUIStatics();
    }
}

TEST_F(UIScrollAreaTest, MeasuringTakesTheActiveMeshesAndTheOrigin)
{
    NewArea();
    // A 2 x 3 mask centred 2 below the origin, and a larger hidden one.
    auto* mask = Component<PixToolkit::PixUIMask>("Mask");
    mask->size = Vector2(2, 3);
    NativeOf(mask)->GetTransformPtr()->SetParent(content->GetTransformPtr());
    // The mask covers y from -3.5 to -0.5. The measured length is 3.5 and not the mask's own 3,
    // because the origin counts as the start of the content.
    NativeOf(mask)->GetTransformPtr()->SetLocalPosition(Vector3f(0, -2, 0));
    Activate(mask);
    auto* hidden = Component<PixToolkit::PixUIMask>("Hidden");
    hidden->size = Vector2(20, 20);
    NativeOf(hidden)->GetTransformPtr()->SetParent(content->GetTransformPtr());
    Activate(hidden);
    // This one wakes first and is then switched off, so it is left out for being inactive. Its 20
    // units, from 10 down to -10, would swamp the result.
    Deactivate(hidden);
    float length = 0;
    Guarded([&] { length = area->MeasureContentLength(); });
    EXPECT_NEAR(length, 3.5f, 1e-4) << "from -3.5 up to the origin";

    // With no active mesh left the length falls back to 0.9 * 4 = 3.6 and one error is logged. The
    // list below holds just that error, so the first measurement logged none.
    Deactivate(mask);
    Guarded([&] { length = area->MeasureContentLength(); });
    EXPECT_NEAR(length, 3.6f, 1e-4) << "nine tenths of the window";
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{PixUIScrollableArea::kNothingToMeasureError});
}
} // namespace
} // namespace SpriteToolkitTests
