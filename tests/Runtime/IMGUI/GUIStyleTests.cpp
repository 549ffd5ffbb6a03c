/*
 * Checks how a style picks its state, lays out and colours its content, measures itself, and
 * handles labels, buttons, carets and selections. Most tests draw nothing: they ask the style for
 * a plan and compare its rectangles, colours and clips with worked values. The fixture supplies a
 * real font and text module, and its Begin starts an event on GUI state 0 with the mouse at a
 * chosen point. Tests that need another event or mouse position call Begin again, while the button
 * test also keeps one ID list across its events.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "tests/Runtime/IMGUI/IMGUITestSupport.h"
#include "tests/Runtime/Text/FontTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

namespace
{
using imguitest::RecordingGUIScriptCalls;

UTF16String Text(const char* utf8)
{
    return UTF16String(utf8, kMemUTF16String);
}

// Styles over real fonts and the real text module; GUI state 0 inside an
// event with its root clip.
class GUIStyleTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        ResetGUIStates();
        TextRendering::CreateTextRenderingModule();
        font = MakeDynamicFont(kLiberationSansPath, 16);
        style.font = font;
        // Leaves every test in a repaint, type 7, with the mouse away from the controls.
        Begin(7);
    }
    void TearDown() override
    {
        TextRendering::DestroyTextRenderingModule();
        // One test installs a default font of its own. Its ID must not stay behind once that font
        // is gone.
        SetDefaultGUIFont(0);
        ResetGUIStates();
        FontTest::TearDown();
    }

    // Starts an event of the type with the mouse at a point.
    GUIState& Begin(int32_t type, Vector2f mouse = Vector2f(-100.0f, -100.0f))
    {
        GUIState& state = GetGUIState(0);
        GUIEventData& event = state.GetEvent();
        // The event is filled in before BeginOnGUI receives it, and the clip rectangle is then
        // taken from the clip state that this call has set up. The default mouse position of -100,
        // -100 lies outside every rectangle used here.
        event.type = type;
        event.mousePosition = mouse;
        event.delta = Vector2f(0.0f, 0.0f);
        state.clipState.BeginOnGUI(event);
        SetGUIClipRect(state.clipState.GetVisibleRect());
        return state;
    }

    Texture2D* Image(int32_t width, int32_t height)
    {
        Texture2D* texture = MakeTexture();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0));
        return texture;
    }

    GUIContent Content(const char* text, Texture* image = nullptr)
    {
        GUIContent content;
        content.text.~UTF16String();
        new (&content.text) UTF16String(text, kMemUTF16String);
        // The content refers to its image by instance ID, with 0 for no image.
        content.image = image != nullptr ? image->GetInstanceID() : 0;
        return content;
    }

    TextRendering::Font* font = nullptr;
    GUIStyle style;
};

TEST_F(GUIStyleTest, ANewStyleHasItsDefaults)
{
    GUIStyle fresh;
    EXPECT_TRUE(fresh.name.empty());
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), fresh.normal.textColor);
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), fresh.onFocused.textColor);
    EXPECT_TRUE(fresh.richText);
    EXPECT_TRUE(fresh.stretchWidth);
    EXPECT_FALSE(fresh.stretchHeight);
    EXPECT_FALSE(fresh.wordWrap);
    EXPECT_EQ(0, fresh.imagePosition);
    // A fixed size of 0 means not fixed; the sizes are then calculated from the content.
    EXPECT_EQ(0.0f, fresh.fixedWidth);
}

TEST_F(GUIStyleTest, TheStateDrawnIsTheFirstWithABackground)
{
    Texture2D* texture = MakeTexture();
    enum
    {
        // Each value is the bit of one entry in the states array below: bit 0 is normal, bit 4, or
        // 16, is onNormal, and bit 7, or 128, is onFocused.
        N = 1,
        H = 2,
        A = 4,
        F = 8,
        ON = 16,
        OH = 32,
        OA = 64,
        OF = 128
    };
    struct Case
    {
        const char* name;
        int backgrounds;
        bool hover, active, on, focus, enabled;
        int expected;
    };
    // The flags are hover, active, on, focus and enabled, in that order. Focus without a focused
    // background falls back to hover even when the mouse is elsewhere. Disabled ignores everything
    // but the normal states: with only N and OH set, an "on" control ends at normal and not at
    // onHover.
    const Case cases[] = {
        {"nothing", N | H | A | F, false, false, false, false, true, N},
        {"hover", N | H, true, false, false, false, true, H},
        {"hover without background", N, true, false, false, false, true, N},
        {"active needs hover", N | H | A, false, true, false, false, true, N},
        {"active", N | H | A, true, true, false, false, true, A},
        {"active over focus", N | A | F, true, true, false, true, true, A},
        {"focused", N | F, false, false, false, true, true, F},
        {"focused without background takes hover", N | H, false, false, false, true, true, H},
        {"disabled", N | H | A | F, true, true, false, true, false, N},
        {"on", N | ON, false, false, true, false, true, ON},
        {"on without background", N, false, false, true, false, true, N},
        {"on hover", N | ON | OH, true, false, true, false, true, OH},
        {"on active", N | ON | OH | OA, true, true, true, false, true, OA},
        {"on focused", N | ON | OF, false, false, true, true, true, OF},
        {"on and disabled", N | ON | OH | OA | OF, true, true, true, true, false, ON},
        {"on disabled without on normal", N | OH, true, false, true, false, false, N},
    };
    for (const Case& c : cases)
    {
        GUIStyle s;
        GUIStyleState* states[] = {&s.normal,   &s.hover,   &s.active,   &s.focused,
                                   &s.onNormal, &s.onHover, &s.onActive, &s.onFocused};
        for (int i = 0; i < 8; ++i)
            if (c.backgrounds & (1 << i))
                states[i]->background = PPtr<Texture>(texture);
        // The choice comes back as a reference into the style, so its address tells which of the
        // eight states was picked.
        const GUIStyleState& chosen = s.ChooseStyleState(c.hover, c.active, c.on, c.focus, c.enabled);
        int index = -1;
        for (int i = 0; i < 8; ++i)
            if (&chosen == states[i])
                index = i;
        EXPECT_EQ(c.expected, 1 << index) << c.name;
    }
}

TEST_F(GUIStyleTest, ContentIsPlacedByImagePositionAndAlignment)
{
    // The offset of 10, 20 is there so that a layout that forgets the rectangle's origin fails.
    // The right edge is at 210 and the bottom at 120.
    const Rectf R(10, 20, 200, 100);
    struct Case
    {
        const char* name;
        int32_t position, alignment;
        Vector2f image, text;
        bool hasImage;
        Rectf imageRect;
        bool hasText;
        Rectf textRect;
    };
    // Alignments count row by row from 0, upper left, to 8, lower right. In the first case the 100
    // by 200 image is scaled to the height of 100 and becomes 50 by 100. The text starts one point
    // after it, at 10 + 50 + 1 = 61, and is centred on its height at 20 + (100 - 10) / 2 = 65. In
    // the centred case the whole is 101 wide and its left edge, 59.5, is rounded to 60.
    const Case cases[] = {
        // The image takes the room the text leaves, as far as the height allows.
        {"left, upper left", 0, 0, {100, 200}, {50, 10}, true, {10, 20, 50, 100}, true, {61, 65, 50, 10}},
        {"left, middle centre", 0, 4, {100, 200}, {50, 10}, true, {60, 20, 50, 100}, true, {111, 65, 50, 10}},
        {"left, grown", 0, 0, {40, 20}, {50, 10}, true, {10, 20, 150, 75}, true, {161, 52.5f, 50, 10}},
        {"left, no image", 0, 2, {0, 0}, {50, 10}, false, {}, true, {160, 20, 50, 10}},
        // The image shrinks to what the text leaves.
        {"left, shrunk", 0, 0, {300, 100}, {50, 10}, true, {10, 20, 150, 50}, true, {161, 40, 50, 10}},
        {"above, upper centre", 1, 1, {100, 200}, {50, 10}, true, {88, 20, 45, 90}, true, {85, 110, 50, 10}},
        {"image only, lower right", 2, 8, {40, 20}, {50, 10}, true, {170, 100, 40, 20}, false, {}},
        {"image only, never enlarged", 2, 0, {20, 10}, {0, 0}, true, {10, 20, 20, 10}, false, {}},
        {"text only, middle right", 3, 5, {40, 20}, {50, 10}, false, {}, true, {160, 65, 50, 10}},
        {"text only, empty text", 3, 0, {0, 0}, {0, 10}, false, {}, false, {}},
    };
    for (const Case& c : cases)
    {
        const GUIContentLayout layout =
            LayoutGUIContent(R, c.image, c.text, c.position, c.alignment, Vector2f(0.0f, 0.0f));
        EXPECT_EQ(c.hasImage, layout.hasImage) << c.name;
        EXPECT_EQ(c.hasText, layout.hasText) << c.name;
        // A rectangle is compared only when its part is present; the cases leave the others empty.
        if (c.hasImage)
        {
            EXPECT_EQ(c.imageRect, layout.image) << c.name;
        }
        if (c.hasText)
        {
            EXPECT_EQ(c.textRect, layout.text) << c.name;
        }
    }
    // The content offset moves everything.
    const GUIContentLayout moved = LayoutGUIContent(R, {0, 0}, {50, 10}, 3, 0, Vector2f(3.0f, -4.0f));
    EXPECT_EQ(Rectf(13, 16, 50, 10), moved.text);
}

TEST_F(GUIStyleTest, ABackgroundGrowsByTheOverflowAndFadesWhenDisabled)
{
    GUIState& state = GetGUIState(0);
    style.normal.background = PPtr<Texture>(MakeTexture());
    // The order is left, right, top, bottom. The rectangle snaps to 10, 21 with the fixed width of
    // 80, then grows to x = 10 - 2 = 8, y = 21 - 4 = 17, width 80 + 2 + 3 = 85 and height 30 + 4 +
    // 5 = 39.
    style.overflow = RectOffset{2, 3, 4, 5};
    style.fixedWidth = 80.0f;
    state.color = ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f);
    state.backgroundColor = ColorRGBAf(0.5f, 1.0f, 1.0f, 0.8f);
    for (bool enabled : {true, false})
    {
        state.enabled = enabled;
        const GUIStyleDrawPlan plan =
            style.PlanDraw(state, Rectf(10.4f, 20.6f, 50, 30), GUIContent(), false, false, false, false);
        ASSERT_TRUE(plan.hasBackground);
        // Fixed width, snapped to whole points, then the overflow.
        EXPECT_EQ(Rectf(8, 17, 85, 39), plan.backgroundRect) << enabled;
        // The general colour and the background colour are multiplied per channel, and disabling
        // halves the alpha: 1 * 0.8 = 0.8, then 0.4. Red and green each get their 0.5 from a
        // different one of the two colours.
        EXPECT_FLOAT_EQ(enabled ? 0.8f : 0.4f, plan.backgroundColor.a);
        EXPECT_FLOAT_EQ(0.5f, plan.backgroundColor.r);
        EXPECT_FLOAT_EQ(0.5f, plan.backgroundColor.g);
        EXPECT_EQ(nullptr, plan.text);
    }
    GUIStyle bare;
    EXPECT_FALSE(bare.PlanDraw(state, Rectf(0, 0, 10, 10), GUIContent(), false, false, false, false).hasBackground);
}

TEST_F(GUIStyleTest, TextAndImageColoursAndTheirRectangles)
{
    GUIState& state = GetGUIState(0);
    style.normal.textColor = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    // Top and bottom take 2 each from the height of 12. Left padding puts the image at 4, and the
    // text then starts at 4 + 16 + 1 = 21.
    style.padding = RectOffset{4, 4, 2, 2};
    state.contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f);
    Texture2D* image = Image(16, 8);
    const GUIContent content = Content("Label", image);
    // Eight points of content height hold the image at its own size.
    const GUIStyleDrawPlan plan = style.PlanDraw(state, Rectf(0, 0, 200, 12), content, false, false, false, false);
    ASSERT_NE(nullptr, plan.text);
    // The text multiplies its own colour by the content colour. The image takes the content colour
    // alone, so the red of the text must not tint it.
    EXPECT_EQ(ColorRGBAf(1.0f, 0.0f, 0.0f, 0.5f), plan.textColor);
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f), plan.imageColor);
    EXPECT_EQ(image, plan.image.Resolve());
    EXPECT_EQ(4.0f, plan.imageRect.x);
    EXPECT_EQ(Vector2f(16, 8), plan.imageRect.GetSize());
    // The text follows the image and a one-point gap.
    EXPECT_EQ(21.0f, plan.textRect.x);
    EXPECT_EQ(plan.text->GetRect().width, plan.textRect.width);
    EXPECT_FALSE(plan.narrowsClip);

    // Without the image its gap goes as well, so the text moves back to the padding at 4.
    style.imagePosition = kTextOnly;
    const GUIStyleDrawPlan textOnly = style.PlanDraw(state, Rectf(0, 0, 200, 40), content, false, false, false, false);
    EXPECT_EQ(nullptr, textOnly.image.Resolve());
    EXPECT_EQ(4.0f, textOnly.textRect.x);
    style.imagePosition = kImageOnly;
    EXPECT_EQ(nullptr, style.PlanDraw(state, Rectf(0, 0, 200, 40), content, false, false, false, false).text);
}

TEST_F(GUIStyleTest, AClippingStyleNarrowsTheClipOnlyWhenTheContentNeedsMore)
{
    GUIState& state = GetGUIState(0);
    style.clipping = 1;
    style.contentOffset = Vector2f(1.0f, 0.0f);
    style.clipOffset = Vector2f(2.0f, 0.0f);
    const GUIContent wide = Content("A text far wider than its little rectangle");
    const GUIStyleDrawPlan clipped = style.PlanDraw(state, Rectf(10, 10, 40, 30), wide, false, false, false, false);
    ASSERT_TRUE(clipped.narrowsClip);
    // Both offsets move the clip, 10 + 1 + 2 = 13, while its size stays 40 by 30 because the style
    // has no padding.
    EXPECT_EQ(Rectf(13, 10, 40, 30), clipped.contentClip);
    EXPECT_NE(nullptr, clipped.text);

    // The same clipping style leaves the clip alone when the text fits, so short labels cost no
    // clip change.
    const GUIContent small = Content("A");
    EXPECT_FALSE(style.PlanDraw(state, Rectf(10, 10, 40, 30), small, false, false, false, false).narrowsClip);
    style.clipping = 0;
    EXPECT_FALSE(style.PlanDraw(state, Rectf(10, 10, 40, 30), wide, false, false, false, false).narrowsClip);
}

TEST_F(GUIStyleTest, NothingIsDrawnWhileTheClipRectangleIsEmpty)
{
    GUIState& state = GetGUIState(0);
    style.normal.background = PPtr<Texture>(MakeTexture());
    Texture2D* image = Image(16, 8);
    // A region wholly outside its parent: the visible rectangle is empty.
    Vector2f scroll(0.0f, 0.0f);
    // The region starts at x = 100000, so none of it overlaps the root clip. The assertion after
    // it makes sure of that before the plan is checked.
    state.clipState.Push(state.GetEvent(), Rectf(100000, 0, 50, 50), scroll, Vector2f(0.0f, 0.0f), false);
    ASSERT_TRUE(IsGUIClipRectEmpty());
    const GUIStyleDrawPlan plan =
        style.PlanDraw(state, Rectf(0, 0, 100, 20), Content("Hidden", image), false, false, false, false);
    EXPECT_TRUE(plan.empty);
    // Background, text and image were all supplied, so an empty plan can only come from the clip.
    EXPECT_FALSE(plan.hasBackground);
    EXPECT_EQ(nullptr, plan.text);
    EXPECT_EQ(nullptr, plan.image.Resolve());
}

TEST_F(GUIStyleTest, ALabelDrawsOnlyInRepaints)
{
    GUIContent content = Content("Label");
    new (&content.tooltip) UTF16String("tip", kMemUTF16String);
    for (int32_t type : {0, 1, 4, 8})
    {
        // The mouse is inside the label for each type, so a missing tooltip is due to the event
        // and not to the position.
        GUIState& state = Begin(type, Vector2f(5, 5));
        GUIStyleDrawPlan plan;
        EXPECT_FALSE(DoLabel(state, style, Rectf(0, 0, 50, 20), content, &plan)) << type;
        EXPECT_EQ(0, state.mouseTooltip.GetLength()) << type;
    }
    GUIState& state = Begin(7, Vector2f(5, 5));
    GUIStyleDrawPlan plan;
    EXPECT_TRUE(DoLabel(state, style, Rectf(0, 0, 50, 20), content, &plan));
    EXPECT_NE(nullptr, plan.text);
    // The length of "tip": a repaint under the mouse also publishes the label's tooltip.
    EXPECT_EQ(3, state.mouseTooltip.GetLength());
}

TEST_F(GUIStyleTest, ControlsHoverAndActivateUnderTheMouse)
{
    Texture2D* texture = MakeTexture();
    // A state counts only if it has a background, so hover and active need one here. The three
    // text colours then show which state was picked.
    style.hover.background = PPtr<Texture>(texture);
    style.active.background = PPtr<Texture>(texture);
    style.normal.textColor = ColorRGBAf(0, 0, 1, 1);
    style.hover.textColor = ColorRGBAf(0, 1, 0, 1);
    style.active.textColor = ColorRGBAf(1, 0, 0, 1);
    const Rectf rect(0, 0, 50, 20);
    GUIContent content = Content("Button");
    new (&content.tooltip) UTF16String("tip", kMemUTF16String);
    struct Case
    {
        const char* name;
        Vector2f mouse;
        int32_t hot;
        ColorRGBAf colour;
        bool mouseUsed, tooltip;
    };
    // The control's ID is 9. With 3 hot instead, the control looks normal under the mouse but
    // still takes the mouse and shows its tooltip. When 9 is hot and the mouse is away, only the
    // tooltip remains.
    const Case cases[] = {
        {"away", {80, 5}, 0, ColorRGBAf(0, 0, 1, 1), false, false},
        {"over", {5, 5}, 0, ColorRGBAf(0, 1, 0, 1), true, true},
        {"over while hot", {5, 5}, 9, ColorRGBAf(1, 0, 0, 1), true, true},
        {"over while another is hot", {5, 5}, 3, ColorRGBAf(0, 0, 1, 1), true, true},
        {"hot but away", {80, 5}, 9, ColorRGBAf(0, 0, 1, 1), false, true},
    };
    for (const Case& c : cases)
    {
        GUIState& state = Begin(7, c.mouse);
        // Drawing sets this flag but nothing in this loop clears it, so each case has to start
        // from false.
        state.mouseUsed = false;
        state.SetHotControl(c.hot);
        const GUIStyleDrawPlan plan = DrawControl(state, style, rect, content, 9, false);
        EXPECT_EQ(c.colour, plan.textColor) << c.name;
        EXPECT_EQ(c.mouseUsed, state.mouseUsed) << c.name;
        EXPECT_EQ(c.tooltip ? 3 : 0, state.mouseTooltip.GetLength()) << c.name;
        EXPECT_EQ(0, state.keyboardTooltip.GetLength()) << c.name;
        // Empties the tooltip, so the next case cannot pass or fail on the text of this one.
        state.mouseTooltip.AssignNonOwned(nullptr, 0);
    }
    // With the mouse away and nothing hot, keyboard focus on 9 is the only reason left to show a
    // tooltip, and it goes to a field of its own.
    GUIState& state = Begin(7);
    state.SetHotControl(0);
    state.keyboardControl = 9;
    DrawControl(state, style, rect, content, 9, false);
    EXPECT_EQ(3, state.keyboardTooltip.GetLength());
    state.keyboardTooltip.AssignNonOwned(nullptr, 0);
}

TEST_F(GUIStyleTest, AButtonClicksOnceForAPressAndReleaseOverIt)
{
    RecordingGUIScriptCalls calls;
    // The one list serves all the events below, so the button keeps its ID from press to release.
    // With a new list each time, the release could not be matched to the hot control.
    IMGUIBehaviourState list;
    const Rectf rect(10, 10, 50, 20);
    // One event of a script's GUI code holding one button.
    auto run = [&](int32_t type, Vector2f mouse, uint16_t keyCode = 0)
    {
        GUIState& state = Begin(type, mouse);
        state.GetEvent().keyCode = keyCode;
        // Also sets changed back to false, so each check of it below speaks only of the latest
        // event.
        BeginGUIObject(state, list);
        const bool clicked = DoButton(state, style, rect, Content("OK"));
        EndGUIObject(state);
        return clicked;
    };
    GUIState& state = GetGUIState(0);
    // The press at 20, 15 is inside the rectangle, which spans 10 to 60 by 10 to 30. It makes the
    // button hot and uses up the event, but a click is reported only on release.
    EXPECT_FALSE(run(0, {20, 15}));
    EXPECT_EQ(kGUIUsed, state.GetEvent().type);
    const int32_t id = state.GetHotControl();
    EXPECT_NE(0, id);
    // A drag is used up as well while the button is hot, so nothing behind it reacts.
    EXPECT_FALSE(run(3, {22, 16}));
    EXPECT_EQ(kGUIUsed, state.GetEvent().type);
    EXPECT_TRUE(run(1, {25, 15}));
    EXPECT_TRUE(state.changed);
    EXPECT_EQ(0, state.GetHotControl());
    EXPECT_EQ(std::vector<std::string>({"TakeCapture", "RemoveCapture"}), calls.trace);
    // Once only: a second release does nothing.
    EXPECT_FALSE(run(1, {25, 15}));
    // The button is no longer hot, so it leaves the release for other controls.
    EXPECT_NE(kGUIUsed, state.GetEvent().type);

    // Released away from it: no click, the capture still ends.
    EXPECT_FALSE(run(0, {20, 15}));
    // At x = 200 the release is outside, yet the button was hot and must still let go. Otherwise
    // it would hold the mouse for good.
    EXPECT_FALSE(run(1, {200, 15}));
    EXPECT_FALSE(state.changed);
    EXPECT_EQ(0, state.GetHotControl());
    // A press away from it is not its own.
    EXPECT_FALSE(run(0, {200, 15}));
    EXPECT_EQ(0, state.GetHotControl());

    // Space clicks only with keyboard focus.
    EXPECT_FALSE(run(4, {200, 15}, 32));
    state.keyboardControl = id;
    // Key code 13 does nothing even with focus, whereas 32, the space, clicks at once without a
    // release. The mouse stays at 200, so the keyboard alone is at work.
    EXPECT_FALSE(run(4, {200, 15}, 13));
    EXPECT_TRUE(run(4, {200, 15}, 32));
    EXPECT_TRUE(state.changed);
    EXPECT_EQ(id, list.entries[0].id);
}

TEST_F(GUIStyleTest, SizesOfTextsAndImages)
{
    GUIState& state = GetGUIState(0);
    // Adds 3 + 5 = 8 to every width and 2 + 4 = 6 to every height below, unless a size is fixed.
    style.padding = RectOffset{3, 5, 2, 4};
    const GUIContent text = Content("Hello");
    TextRendering::TextMeshGenerator* generator =
        style.GetGenerator(text, Rectf(), ColorRGBAf(1, 1, 1, 1), 1.0f, false);
    ASSERT_NE(nullptr, generator);
    // The reference size comes from the text module itself, so the test does not depend on the
    // font's exact metrics.
    const Vector2f textSize = generator->GetRect().GetSize();
    ASSERT_GT(textSize.x, 0.0f);
    EXPECT_EQ(Vector2f(textSize.x + 8, textSize.y + 6), style.CalcSize(state, text, Vector2f(0, 0)));

    Texture2D* image = Image(100, 50);
    struct Case
    {
        const char* name;
        int32_t position;
        Vector2f constraints;
        Vector2f size;
    };
    // A constraint of 0 leaves that direction free. With 50 by 40 for a 100 by 50 image, the
    // factors are 0.5 and 0.8; the smaller one wins and gives 50 by 25. An image-only style
    // ignores the constraints.
    const Case cases[] = {
        {"image left", 0, {0, 0}, {100, 50}},
        {"width-constrained keeps the aspect", 0, {50, 0}, {50, 25}},
        {"height-constrained", 0, {0, 20}, {40, 20}},
        {"both, width tighter", 0, {50, 40}, {50, 25}},
        {"above, height-constrained", 1, {0, 25}, {50, 25}},
        {"image only", 2, {10, 10}, {100, 50}},
    };
    for (const Case& c : cases)
    {
        style.imagePosition = c.position;
        EXPECT_EQ(Vector2f(c.size.x + 8, c.size.y + 6), style.CalcSize(state, Content("", image), c.constraints))
            << c.name;
    }
    style.imagePosition = kImageLeft;
    // Nothing at all: one line high.
    EXPECT_EQ(Vector2f(8, style.GetLineHeight() + 6), style.CalcSize(state, GUIContent(), Vector2f(0, 0)));
    // Fixed sizes replace the result as a whole, so the padding is not added to them: 70 stays 70
    // and not 78.
    style.fixedWidth = 70;
    style.fixedHeight = 12;
    EXPECT_EQ(Vector2f(70, 12), style.CalcSize(state, text, Vector2f(0, 0)));
    style.fixedHeight = 0;
    EXPECT_EQ(70.0f, style.CalcSize(state, text, Vector2f(0, 0)).x);
}

// Offsets come from skin files: two of them summed as ints overflowed
// (UBSan: signed integer overflow in CalcSize).
TEST_F(GUIStyleTest, OffsetsBeyondHalfTheIntRangeAddUpAsFloats)
{
    GUIState& state = GetGUIState(0);
    // Twice this value is -4294967170, far below the smallest int32_t, so the two paddings have to
    // be converted to float before they are added.
    const int32_t low = std::numeric_limits<int32_t>::min() + 63;
    const int32_t high = std::numeric_limits<int32_t>::max();
    style.padding = RectOffset{low, low, high, high};
    const Vector2f size = style.CalcSize(state, GUIContent(), Vector2f(0, 0));
    EXPECT_FLOAT_EQ(2.0f * float(low), size.x);
    EXPECT_FLOAT_EQ(style.GetLineHeight() + 2.0f * float(high), size.y);
    float minWidth = 0.0f;
    float maxWidth = 0.0f;
    style.CalcMinMaxWidth(state, Content("Hello"), minWidth, maxWidth);
    // The horizontal padding is hugely negative and the result is not clamped to 0. The height
    // stays positive because the vertical padding is hugely positive.
    EXPECT_LT(minWidth, 0.0f);
    EXPECT_GT(style.CalcHeight(state, Content("Hello"), 100.0f), 0.0f);
}

TEST_F(GUIStyleTest, HeightsAndWidthsForLayout)
{
    GUIState& state = GetGUIState(0);
    style.padding = RectOffset{3, 5, 2, 4};
    style.wordWrap = true;
    const GUIContent text = Content("A wrapping label with enough words to fill two hundred points of width");
    const float tw = style.GetGenerator(text, Rectf(), ColorRGBAf(1, 1, 1, 1), 1.0f, false)->GetRect().width;
    // The wrapping minimum is 32 points plus the padding of 8. A text narrower than 32 could not
    // show where that number comes from.
    ASSERT_GT(tw, 32.0f);
    float minWidth = 0, maxWidth = 0;
    style.CalcMinMaxWidth(state, text, minWidth, maxWidth);
    EXPECT_EQ(32.0f + 8.0f, minWidth);
    EXPECT_EQ(tw + 8.0f, maxWidth);
    // Without wrapping the text cannot get narrower, so the minimum rises from 40 to the full
    // width.
    style.wordWrap = false;
    style.CalcMinMaxWidth(state, text, minWidth, maxWidth);
    EXPECT_EQ(tw + 8.0f, minWidth);
    Texture2D* image = Image(20, 60);
    style.CalcMinMaxWidth(state, Content("", image), minWidth, maxWidth);
    EXPECT_EQ(28.0f, minWidth);
    // A fixed width sets both limits and, at 15, is allowed to be smaller than the text needs.
    style.fixedWidth = 15;
    style.CalcMinMaxWidth(state, text, minWidth, maxWidth);
    EXPECT_EQ(15.0f, minWidth);
    EXPECT_EQ(15.0f, maxWidth);
    style.fixedWidth = 0;

    // Wrapped into a narrow width the text takes more lines.
    style.wordWrap = true;
    // Includes the vertical padding of 6, so oneLine - 6 is the height of a bare line. The checks
    // below build on that.
    const float oneLine = style.CalcHeight(state, Content("Short"), 500);
    const float wrapped = style.CalcHeight(state, text, 60);
    EXPECT_GT(wrapped, 2 * (oneLine - 6));
    style.imagePosition = kImageAbove;
    // Above the text, the image adds its full height: 60 for the image, one line of text and 6 of
    // padding.
    EXPECT_EQ(60.0f + (oneLine - 6) + 6, style.CalcHeight(state, Content("Short", image), 500));
    style.imagePosition = kImageOnly;
    EXPECT_EQ(66.0f, style.CalcHeight(state, Content("Short", image), 500));
    // As with the width, a fixed height wins over wrapping, image and padding.
    style.fixedHeight = 9;
    EXPECT_EQ(9.0f, style.CalcHeight(state, text, 60));
}

TEST_F(GUIStyleTest, LineHeightFollowsTheFontSize)
{
    // This is the spacing at the font's own size of 16. A style's font size scales it, so 32 gives
    // 20 * 32 / 16 = 40.
    font->SetLineSpacing(20.0f);
    EXPECT_EQ(20.0f, style.GetLineHeight());
    style.fontSize = 32;
    EXPECT_EQ(40.0f, style.GetLineHeight());
    style.fontSize = 4000;
    // The font size is capped at 500 for this calculation: 4000 gives 20 * 500 / 16 = 625 and not
    // 5000.
    EXPECT_EQ(20.0f * 500.0f / 16.0f, style.GetLineHeight());
}

TEST_F(GUIStyleTest, AStyleWithoutFontUsesTheDefaultFont)
{
    GUIStyle plain;
    TextRendering::Font* fallback = MakeDynamicFont(kDejaVuSansPath, 12);
    SetDefaultGUIFont(fallback->GetInstanceID());
    EXPECT_EQ(fallback, GetStyleFont(plain));
    // The default is only a fallback; a style with a font of its own keeps it.
    EXPECT_EQ(font, GetStyleFont(style));
    // Neither: the built-in font, which this engine has not loaded.
    SetDefaultGUIFont(0);
    LogCapture log;
    EXPECT_EQ(nullptr, GetStyleFont(plain));
    EXPECT_EQ(1u, imguitest::CountOf(log.Text(), "Couldn't load default font or font material!"));
    // Without a font the height is 0 and not an error, so callers must cope with lines that have
    // no height.
    EXPECT_EQ(0.0f, plain.GetLineHeight());
}

TEST_F(GUIStyleTest, CaretsAndCharactersThatFit)
{
    GUIState& state = GetGUIState(0);
    style.padding = RectOffset{10, 10, 0, 0};
    const Rectf rect(0, 0, 300, 30);
    const GUIContent text = Content("Caret");
    const Vector2f start = style.GetCursorPixelPosition(state, rect, text, 0);
    // "Caret" has five characters, so index 5 is the position after the last one.
    const Vector2f end = style.GetCursorPixelPosition(state, rect, text, 5);
    EXPECT_EQ(10.0f, start.x);
    EXPECT_GT(end.x, start.x);
    style.contentOffset = Vector2f(2, 0);
    style.clipOffset = Vector2f(1, 0);
    // The padding of 10 and both offsets add up: 10 + 2 + 1 = 13.
    EXPECT_EQ(13.0f, style.GetCursorPixelPosition(state, rect, text, 0).x);
    // The end of the text has moved by the same 3 points. Another 50 beyond it still gives the
    // last index, 5, and not a failure.
    EXPECT_EQ(5, style.GetCursorStringIndex(state, rect, text, Vector2f(end.x + 3 + 50, end.y)));
    EXPECT_EQ(0, style.GetCursorStringIndex(state, rect, text, Vector2f(13, start.y)));

    const UTF16String many = Text("iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii");
    const int32_t fitWide = style.CharactersThatFit(many, 1000);
    // The width passed in includes the padding, so 40 leaves 40 - 10 - 10 = 20 points for
    // characters.
    const int32_t fitPadded = style.CharactersThatFit(many, 40);
    EXPECT_EQ(32, fitWide);
    // 40 less the padding leaves 20 points.
    GUIStyle unpadded = style;
    unpadded.padding = RectOffset{};
    EXPECT_EQ(unpadded.CharactersThatFit(many, 20), fitPadded);
    EXPECT_LT(fitPadded, fitWide);
}

TEST_F(GUIStyleTest, TheCursorAtTheEndOfAFullTextStaysInside)
{
    GUIState& state = GetGUIState(0);
    const GUIContent text = Content("Caret");
    // Measured in a rectangle with plenty of room, so this is where the text ends before any
    // adjustment.
    const float endX = style.GetCursorPixelPosition(state, Rectf(0, 0, 500, 30), text, 5).x;
    ASSERT_GT(endX, 0.0f);
    const ColorRGBAf cursorColor(1, 0, 0, 1);
    const ColorRGBAf none(0, 0, 0, 0);
    struct Case
    {
        float width;
        int32_t index;
        float x;
    };
    const float middleX = style.GetCursorPixelPosition(state, Rectf(0, 0, 500, 30), text, 2).x;
    // The cursor is one point wide. In a rectangle that ends exactly at endX it would fall
    // outside, so it moves back to endX - 1. With 3 points less it still moves only that one
    // point, and a cursor in the middle of the text is not moved.
    const Case cases[] = {{500, 5, endX}, {endX, 5, endX - 1}, {endX - 3, 5, endX - 1}, {endX, 2, middleX}};
    for (const Case& c : cases)
    {
        // Equal indices ask for a cursor; different ones ask for a selection.
        const GUITextEditPlan plan =
            style.PlanDrawWithTextSelection(state, Rectf(0, 0, c.width, 30), text, c.index, c.index, cursorColor, none,
                                            false, false, false, true, false);
        ASSERT_EQ(1u, plan.cursorOrSelection.size()) << c.width;
        EXPECT_EQ(c.x, plan.cursorOrSelection[0].rect.x) << c.width << " " << c.index;
        EXPECT_EQ(1.0f, plan.cursorOrSelection[0].rect.width);
        EXPECT_EQ(style.GetLineHeight(), plan.cursorOrSelection[0].rect.height);
        EXPECT_EQ(cursorColor, plan.cursorOrSelection[0].color);
        EXPECT_TRUE(plan.underline.empty());
    }
    // Without keyboard focus, or disabled, no cursor.
    EXPECT_TRUE(style
                    .PlanDrawWithTextSelection(state, Rectf(0, 0, 500, 30), text, 2, 2, cursorColor, none, false, false,
                                               false, false, false)
                    .cursorOrSelection.empty());
    state.enabled = false;
    GUIColoredRect cursor;
    // The result tells whether there is a cursor to draw, and the rectangle is filled through the
    // last argument.
    EXPECT_FALSE(style.PlanCursor(state, Rectf(0, 0, 500, 30), text, 2, cursorColor, cursor));
    state.enabled = true;
    ASSERT_TRUE(style.PlanCursor(state, Rectf(0, 0, 500, 30), text, 2, cursorColor, cursor));
    EXPECT_EQ(middleX, cursor.rect.x);
}

TEST_F(GUIStyleTest, SelectionsCoverOneOrSeveralLines)
{
    GUIState& state = GetGUIState(0);
    style.wordWrap = true;
    style.padding = RectOffset{5, 5, 0, 0};
    // The padding of 5 leaves the content running from x = 5 to x = 85, 80 points wide. The
    // selection rectangles below end at these edges.
    const Rectf rect(0, 0, 90, 200);
    const GUIContent text = Content("one two three four five six seven eight");
    const ColorRGBAf selection(0, 0, 1, 0.5f);
    const float L = style.GetLineHeight();
    ASSERT_GT(L, 0.0f);

    const Vector2f a = style.GetCursorPixelPosition(state, rect, text, 1);
    const Vector2f b = style.GetCursorPixelPosition(state, rect, text, 2);
    // The single-line case holds only if both characters ended up on the same line after wrapping.
    ASSERT_EQ(a.y, b.y);
    // The two indices are passed in reverse, as after selecting backwards; the rectangle must
    // still start at the lower one.
    const GUITextEditPlan one = style.PlanDrawWithTextSelection(state, rect, text, 2, 1, ColorRGBAf(), selection, false,
                                                                false, false, true, false);
    ASSERT_EQ(1u, one.cursorOrSelection.size());
    EXPECT_EQ(Rectf(a.x, a.y, b.x + 1 - a.x, L), one.cursorOrSelection[0].rect);
    EXPECT_EQ(selection, one.cursorOrSelection[0].color);

    const Vector2f far = style.GetCursorPixelPosition(state, rect, text, 30);
    ASSERT_GT(far.y, a.y + L) << "the text must wrap onto three lines at least";
    const GUITextEditPlan several = style.PlanDrawWithTextSelection(state, rect, text, 1, 30, ColorRGBAf(), selection,
                                                                    false, false, false, true, false);
    // The first rectangle runs from the start to the right edge at 85, and the last from the left
    // edge at 5 to one point past the end. Every full line between them shares a single block 80
    // points wide, so a longer selection still gives three rectangles.
    ASSERT_EQ(3u, several.cursorOrSelection.size());
    EXPECT_EQ(Rectf(a.x, a.y, 85 - a.x, L), several.cursorOrSelection[0].rect);
    EXPECT_EQ(Rectf(5, a.y + L, 80, far.y - (a.y + L)), several.cursorOrSelection[1].rect);
    EXPECT_EQ(Rectf(5, far.y, far.x + 1 - 5, L), several.cursorOrSelection[2].rect);
}

TEST_F(GUIStyleTest, ACompositionIsUnderlinedAndTheCursorSitsAtItsEnd)
{
    GUIState& state = GetGUIState(0);
    style.normal.textColor = ColorRGBAf(0, 1, 0, 1);
    const GUIContent text = Content("Compose");
    const Rectf rect(0, 0, 500, 30);
    const float L = style.GetLineHeight();
    const Vector2f start = style.GetCursorPixelPosition(state, rect, text, 2);
    const Vector2f end = style.GetCursorPixelPosition(state, rect, text, 6);
    const GUITextEditPlan plan = style.PlanDrawWithTextSelection(state, rect, text, 2, 6, ColorRGBAf(1, 1, 1, 1),
                                                                 ColorRGBAf(), false, false, false, true, true);
    ASSERT_EQ(1u, plan.underline.size());
    // At least one point, so the line stays visible with small fonts; 3% of the line height takes
    // over only above about 33 points.
    const float thickness = std::max(0.03f * L, 1.0f);
    EXPECT_EQ(Rectf(start.x, start.y + 0.95f * L - thickness, end.x + 1 - start.x, thickness), plan.underline[0].rect);
    // The underline takes the colour of the text, not the white passed in for the cursor.
    EXPECT_EQ(ColorRGBAf(0, 1, 0, 1), plan.underline[0].color);
    ASSERT_EQ(1u, plan.cursorOrSelection.size());
    // Indices 2 and 6 differ, yet a composition gives a cursor at its end and no selection.
    EXPECT_EQ(end.x, plan.cursorOrSelection[0].rect.x);
    EXPECT_EQ(1.0f, plan.cursorOrSelection[0].rect.width);

    // A clipping style cuts both to its content rectangle.
    style.clipping = 1;
    // The content rectangle is 500 - 4 - 4 = 492 wide and 30 - 4 - 4 = 22 high, starting at 4, 4.
    style.padding = RectOffset{4, 4, 4, 4};
    const GUITextEditPlan clipped = style.PlanDrawWithTextSelection(state, rect, text, 2, 6, ColorRGBAf(1, 1, 1, 1),
                                                                    ColorRGBAf(), false, false, false, true, true);
    EXPECT_TRUE(clipped.narrowsClip);
    EXPECT_EQ(Rectf(4, 4, 492, 22), clipped.underlineClip);
    EXPECT_EQ(Rectf(4, 4, 492, 22), clipped.selectionClip);
}
} // namespace
