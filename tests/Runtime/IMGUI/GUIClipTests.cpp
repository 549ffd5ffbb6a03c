/*
 * Drives the clip stack as one GUI event would: BeginOnGUI pushes a root entry, Push and Pop nest
 * regions, and EndOnGUI checks the balance and removes the last entry. Along the way the event's
 * mouse position is rewritten into the innermost region's coordinates and restored on the way out.
 * For a repaint, a push also sets up the projection and the clip rectangle on the current graphics
 * device. The remaining tests cover the matrix and the small mask texture that turn that rectangle
 * into clipping.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"
#include "Runtime/Services/Input/GUIEventData.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Graphics/Texture/TextureTestSupport.h"
#include "tests/Runtime/IMGUI/IMGUITestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using imguitest::CountOf;

// Events are built with just the three fields the clip stack tests care about; the other fields
// keep what GUIEventData's own construction gives them.
GUIEventData MakeEvent(int32_t type, Vector2f mouse = Vector2f(0.0f, 0.0f), Vector2f delta = Vector2f(0.0f, 0.0f))
{
    GUIEventData event;
    event.type = type;
    event.mousePosition = mouse;
    event.delta = delta;
    return event;
}

// Compares member by member, so that a failure names the rectangle through what and shows which
// side is off.
void ExpectRect(const Rectf& expected, const Rectf& actual, const char* what)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
    EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
    EXPECT_FLOAT_EQ(expected.width, actual.width) << what;
    EXPECT_FLOAT_EQ(expected.height, actual.height) << what;
}

// The root's clip origin and its scroll offset cancel out: a mouse at 30 becomes 30 - (-10000) -
// 10000 = 30. That is why the event passes through unchanged, and why the global scroll offset
// starts at 0 rather than 10000.
TEST(GUIClipTest, BeginOnGUIPushesTheRootEntry)
{
    GUIClipState clip;
    GUIEventData event = MakeEvent(0, Vector2f(30.0f, 40.0f), Vector2f(2.0f, 3.0f));
    clip.BeginOnGUI(event);
    ASSERT_EQ(1u, clip.GetCount());
    const GUIClipEntry& root = clip.GetEntry(0);
    ExpectRect(Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f), root.clip, "clip");
    ExpectRect(Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f), root.pushed, "pushed");
    EXPECT_EQ(Vector2f(10000.0f, 10000.0f), root.scrollOffset);
    EXPECT_EQ(Vector2f(0.0f, 0.0f), root.globalScrollOffset);
    EXPECT_EQ(Vector2f(0.0f, 0.0f), root.renderOffset);
    EXPECT_EQ(1.0f, root.scale);
    // The root's content origin is the screen's.
    EXPECT_EQ(Vector2f(30.0f, 40.0f), event.mousePosition);
    EXPECT_EQ(Vector2f(2.0f, 3.0f), event.delta);
    EXPECT_TRUE(clip.IsMouseInside());
    ExpectRect(Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f), clip.GetVisibleRect(), "visible");
    EXPECT_EQ(1.0f, GetGUIClipScale());
}

// A child is given in its parent's coordinates and its clip is stored in screen coordinates.
// Cutting at the left or top moves the clip's origin, so the amount cut goes into the scroll
// offset to keep the content in place. Cutting at the right or bottom only shrinks the size.
TEST(GUIClipTest, PushesAreCutAtTheirParentsEdges)
{
    struct Case
    {
        const char* name;
        Rectf parent;
        Rectf child;
        Rectf clip;
        // The child's scroll offset after the push (it was (0, 0)).
        Vector2f scroll;
    };
    const Rectf root(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
    const Rectf parent(100.0f, 100.0f, 200.0f, 200.0f);
    // Over the left edge: x = 100 - 20 = 80 runs to 130, is cut at 100, and leaves a width of 30
    // and a scroll of -20. Wholly to the right, 400 lies past the parent's edge at 300, so the
    // width stops at 0 instead of becoming -100, while x stays 400.
    const Case cases[] = {
        {"inside the root", root, Rectf(10, 10, 100, 50), Rectf(10, 10, 100, 50), Vector2f(0, 0)},
        {"over the left edge", parent, Rectf(-20, 0, 50, 50), Rectf(100, 100, 30, 50), Vector2f(-20, 0)},
        {"over the top edge", parent, Rectf(0, -30, 50, 50), Rectf(100, 100, 50, 20), Vector2f(0, -30)},
        {"past the right edge", parent, Rectf(150, 0, 100, 50), Rectf(250, 100, 50, 50), Vector2f(0, 0)},
        {"past the bottom edge", parent, Rectf(0, 180, 50, 50), Rectf(100, 280, 50, 20), Vector2f(0, 0)},
        {"wholly right of it", parent, Rectf(300, 0, 50, 50), Rectf(400, 100, 0, 50), Vector2f(0, 0)},
        {"wholly below it", parent, Rectf(0, 250, 50, 50), Rectf(100, 350, 50, 0), Vector2f(0, 0)},
        {"wholly left of it", parent, Rectf(-100, 0, 50, 50), Rectf(100, 100, 0, 50), Vector2f(-100, 0)},
    };
    for (const Case& c : cases)
    {
        GUIClipState clip;
        GUIEventData event = MakeEvent(0);
        clip.BeginOnGUI(event);
        // A parent equal to the root marks the case that pushes straight into the root entry. The
        // others push their parent first, and its coordinates are also screen coordinates because
        // the root's origin is the screen's.
        if (c.parent != root)
        {
            Vector2f none(0.0f, 0.0f);
            clip.Push(event, c.parent, none, Vector2f(0.0f, 0.0f), false);
        }
        Vector2f scroll(0.0f, 0.0f);
        clip.Push(event, c.child, scroll, Vector2f(0.0f, 0.0f), false);
        const GUIClipEntry& top = *clip.GetTop();
        ExpectRect(c.clip, top.clip, c.name);
        EXPECT_GE(top.clip.width, 0.0f) << c.name;
        EXPECT_GE(top.clip.height, 0.0f) << c.name;
        // Push takes the scroll by reference and writes the adjusted value back, so the caller's
        // variable and the stored entry must agree.
        EXPECT_EQ(c.scroll, scroll) << c.name;
        EXPECT_EQ(c.scroll, top.scrollOffset) << c.name;
        // The entry also keeps the rectangle as it was passed, uncut and still in the parent's
        // coordinates.
        ExpectRect(c.child, top.pushed, c.name);
    }
}

// Follows two nested pushes and their pops. Global scroll and render offsets are sums over the
// pushed entries, while a clip is placed with its parent's origin and scroll.
TEST(GUIClipTest, ScrollAndRenderOffsetsAddUpThroughTheStack)
{
    GUIClipState clip;
    GUIEventData event = MakeEvent(0, Vector2f(50.0f, 60.0f));
    clip.BeginOnGUI(event);
    Vector2f outerScroll(-5.0f, -3.0f);
    clip.Push(event, Rectf(10, 20, 100, 80), outerScroll, Vector2f(1.0f, 2.0f), false);
    EXPECT_EQ(Vector2f(-5.0f, -3.0f), clip.GetTop()->globalScrollOffset);
    EXPECT_EQ(Vector2f(1.0f, 2.0f), clip.GetTop()->renderOffset);
    // Local mouse: minus the region's origin and its scroll offset.
    EXPECT_EQ(Vector2f(45.0f, 43.0f), event.mousePosition);
    // The part of the content that shows.
    ExpectRect(Rectf(5.0f, 3.0f, 100.0f, 80.0f), clip.GetVisibleRect(), "visible");

    Vector2f innerScroll(-2.0f, 0.0f);
    clip.Push(event, Rectf(10, 10, 30, 30), innerScroll, Vector2f(3.0f, 4.0f), false);
    // -5 - 2 = -7 across and -3 + 0 = -3 down; the render offsets add up the same way, 1 + 3 and 2
    // + 4.
    EXPECT_EQ(Vector2f(-7.0f, -3.0f), clip.GetTop()->globalScrollOffset);
    EXPECT_EQ(Vector2f(4.0f, 6.0f), clip.GetTop()->renderOffset);
    // The outer scroll shifts the inner region: 10 + 10 - 5 = 15 and 20 + 10 - 3 = 27. It lies
    // inside the outer clip, so its size is not cut.
    ExpectRect(Rectf(15.0f, 27.0f, 30.0f, 30.0f), clip.GetTop()->clip, "inner clip");

    clip.Pop(event);
    EXPECT_EQ(2u, clip.GetCount());
    // A pop must bring back the outer region's local mouse, not just drop the entry; the screen
    // position returns once the event has ended.
    EXPECT_EQ(Vector2f(45.0f, 43.0f), event.mousePosition);
    clip.Pop(event);
    clip.EndOnGUI(event);
    EXPECT_EQ(Vector2f(50.0f, 60.0f), event.mousePosition);
}

// The last argument of Push asks for the offset reset. The clip is still placed within the parent,
// at 100 + 10 and 100 + 20, but neither the scroll passed in nor the parent's render offset has a
// say.
TEST(GUIClipTest, AResetOffsetPushTakesItsOwnOriginAndIgnoresTheGUIMatrix)
{
    GUIClipState clip;
    GUIEventData event = MakeEvent(0);
    clip.BeginOnGUI(event);
    Vector2f parentScroll(0.0f, 0.0f);
    clip.Push(event, Rectf(100, 100, 200, 200), parentScroll, Vector2f(7.0f, 7.0f), false);
    Vector2f scroll(-40.0f, -50.0f);
    clip.Push(event, Rectf(10, 20, 50, 60), scroll, Vector2f(1.0f, 2.0f), true);
    const GUIClipEntry& top = *clip.GetTop();
    // The identity matrix has no translation: the caller's scroll is replaced.
    EXPECT_EQ(Vector2f(0.0f, 0.0f), scroll);
    EXPECT_EQ(Vector2f(0.0f, 0.0f), top.scrollOffset);
    EXPECT_NEAR(110.0f, top.clip.x, 0.001f);
    EXPECT_NEAR(120.0f, top.clip.y, 0.001f);
    EXPECT_NEAR(50.0f, top.clip.width, 0.001f);
    EXPECT_NEAR(60.0f, top.clip.height, 0.001f);
    // Its render offset is its own (the parent's is not added).
    EXPECT_NEAR(111.0f, top.renderOffset.x, 0.001f);
    EXPECT_NEAR(122.0f, top.renderOffset.y, 0.001f);
}

// A refused call logs its message and leaves the count as it was. Nothing can be pushed before
// BeginOnGUI has made the root entry, and Pop does not remove that entry; EndOnGUI does.
TEST(GUIClipTest, MisusedStacksAreRefusedWithTheirMessages)
{
    LogCapture log;
    GUIClipState clip;
    GUIEventData event = MakeEvent(0);
    Vector2f scroll(0.0f, 0.0f);
    clip.Push(event, Rectf(0, 0, 10, 10), scroll, Vector2f(0.0f, 0.0f), false);
    EXPECT_EQ(1u, CountOf(log.Text(), "GUIClip pushing empty stack not allowed."));
    EXPECT_EQ(0u, clip.GetCount());

    clip.BeginOnGUI(event);
    clip.Pop(event);
    EXPECT_EQ(1u, CountOf(log.Text(), "Invalid GUIClip stack popping"));
    EXPECT_EQ(1u, clip.GetCount());
}

TEST(GUIClipTest, AnUnbalancedEventIsReportedAtItsEnd)
{
    // The closing bracket without a partner is part of the logged text, and the comparison needs
    // it.
    const char* const pushingMore =
        "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)";
    const char* const poppingMore =
        "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)";
    struct Case
    {
        int32_t endType;
        // Pushes past the root; -1 empties the stack.
        int extraPushes;
        const char* expected;
    };
    // The balance is reported for the end types 0, 7 and 4 here, while 11 and 12 end silently
    // whether entries are left over or missing.
    const Case cases[] = {
        {0, 0, nullptr},  {7, 1, pushingMore}, {0, 2, pushingMore}, {4, -1, poppingMore},
        {11, 1, nullptr}, {12, 1, nullptr},    {12, -1, nullptr},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        GUIClipState clip;
        GUIEventData event = MakeEvent(0);
        clip.BeginOnGUI(event);
        for (int i = 0; i < c.extraPushes; ++i)
        {
            Vector2f scroll(0.0f, 0.0f);
            clip.Push(event, Rectf(0, 0, 10, 10), scroll, Vector2f(0.0f, 0.0f), false);
        }
        if (c.extraPushes < 0)
            clip.Reset();
        const size_t before = clip.GetCount();
        // The type changes only after the pushes, so those run as type 0 and the case's type
        // reaches EndOnGUI alone.
        event.type = c.endType;
        clip.EndOnGUI(event);
        const std::string text = log.Text();
        // expected is compared by address, which works because the cases hold these same two
        // pointers. Each message is counted in every case, so that the wrong one of the two also
        // fails.
        EXPECT_EQ(c.expected != nullptr && c.expected == pushingMore ? 1u : 0u, CountOf(text, pushingMore))
            << "type " << c.endType << " pushes " << c.extraPushes;
        EXPECT_EQ(c.expected != nullptr && c.expected == poppingMore ? 1u : 0u, CountOf(text, poppingMore))
            << "type " << c.endType << " pushes " << c.extraPushes;
        // The last entry goes in every case.
        EXPECT_EQ(before == 0 ? 0u : before - 1, clip.GetCount());
    }
}

// The left and top edges belong to the clip and the right and bottom ones do not: 10 is inside, 10
// + 20 = 30 is outside. So regions that touch never both claim a point.
TEST(GUIClipTest, TheMouseIsInsideOnlyWithinTheInnermostClip)
{
    struct Case
    {
        Vector2f mouse;
        bool inside;
    };
    const Case cases[] = {
        {{15.0f, 15.0f}, true},  {{10.0f, 10.0f}, true},  {{29.9f, 29.9f}, true},
        {{30.0f, 15.0f}, false}, {{15.0f, 30.0f}, false}, {{9.9f, 15.0f}, false},
    };
    for (const Case& c : cases)
    {
        GUIClipState clip;
        GUIEventData event = MakeEvent(3, c.mouse, Vector2f(1.0f, 2.0f));
        clip.BeginOnGUI(event);
        Vector2f scroll(0.0f, 0.0f);
        clip.Push(event, Rectf(10, 10, 20, 20), scroll, Vector2f(0.0f, 0.0f), false);
        EXPECT_EQ(c.inside, clip.IsMouseInside()) << c.mouse.x << ", " << c.mouse.y;
        // The mouse is made local whether or not it is inside, so it can be negative, while the
        // delta is a movement and is not shifted.
        EXPECT_EQ(c.mouse - Vector2f(10.0f, 10.0f), event.mousePosition);
        EXPECT_EQ(Vector2f(1.0f, 2.0f), event.delta);
    }
}

// The mask is 16 texels wide with a border of one, so its interior runs from 1/16 = 0.0625 to
// 15/16 = 0.9375. The scale is therefore 0.875 / size and the translation 0.0625 - origin * scale.
TEST(GUIClipTest, TheClipTextureMatrixMapsTheRectangleOntoTheMasksInterior)
{
    struct Case
    {
        Rectf rect;
        float m00, m03, m11, m13;
    };
    // For the second rectangle the x scale is 0.875 / 100 = 0.00875 and the translation 0.0625 -
    // 10 * 0.00875 = -0.025. The third has a negative origin and a side below one, and follows the
    // same formula.
    const Case cases[] = {
        {Rectf(0, 0, 200, 100), 0.004375f, 0.0625f, 0.00875f, 0.0625f},
        {Rectf(10, 20, 100, 50), 0.00875f, -0.025f, 0.0175f, -0.2875f},
        {Rectf(-35, 7, 1, 0.5f), 0.875f, 30.6875f, 1.75f, -12.1875f},
    };
    for (const Case& c : cases)
    {
        const Matrix4x4f m = CalculateGUIClipTextureMatrix(c.rect);
        EXPECT_FLOAT_EQ(c.m00, m.Get(0, 0));
        EXPECT_FLOAT_EQ(c.m03, m.Get(0, 3));
        EXPECT_FLOAT_EQ(c.m11, m.Get(1, 1));
        EXPECT_FLOAT_EQ(c.m13, m.Get(1, 3));
        EXPECT_EQ(0.0f, m.Get(2, 2));
        EXPECT_EQ(1.0f, m.Get(2, 3));
        EXPECT_EQ(1.0f, m.Get(3, 3));
        // The rectangle's corners land on the interior's edges.
        const Vector3f low = m.MultiplyPoint3(Vector3f(c.rect.x, c.rect.y, 0.0f));
        const Vector3f high = m.MultiplyPoint3(Vector3f(c.rect.GetXMax(), c.rect.GetYMax(), 0.0f));
        EXPECT_NEAR(0.0625f, low.x, 1e-5f);
        EXPECT_NEAR(0.0625f, low.y, 1e-5f);
        EXPECT_NEAR(0.9375f, high.x, 1e-5f);
        EXPECT_NEAR(0.9375f, high.y, 1e-5f);
    }
    // A side of zero gives an infinite scale and leaves the other axis alone, 0.875 / 10 = 0.0875.
    // A negative side gives positive infinity too, rather than a mirrored mapping.
    const Matrix4x4f empty = CalculateGUIClipTextureMatrix(Rectf(5, 5, 0, 10));
    EXPECT_EQ(std::numeric_limits<float>::infinity(), empty.Get(0, 0));
    EXPECT_FLOAT_EQ(0.0875f, empty.Get(1, 1));
    EXPECT_EQ(std::numeric_limits<float>::infinity(), CalculateGUIClipTextureMatrix(Rectf(0, 0, 5, -1)).Get(1, 1));
}

TEST(GUIClipTest, SetGUIClipRectStoresTheMatrixOnTheDevice)
{
    RecordingGfxDevice device;
    ScopedGfxDevice scope(&device);
    // Cleared first, so that the 1 checked below can come only from SetGUIClipRect.
    device.MutableCachedState().builtinParamsChanged = 0;
    SetGUIClipRect(Rectf(10, 20, 100, 50));
    EXPECT_EQ(Rectf(10, 20, 100, 50), GetGUIClipRect());
    EXPECT_FALSE(IsGUIClipRectEmpty());
    const Matrix4x4f& stored = device.GetCachedState().builtinMatrices[kBuiltinMatrixGUIClipTexture];
    EXPECT_FLOAT_EQ(0.00875f, stored.Get(0, 0));
    EXPECT_FLOAT_EQ(-0.2875f, stored.Get(1, 3));
    EXPECT_EQ(1, device.GetCachedState().builtinParamsChanged);
    // One side of zero is enough for the rectangle to count as empty, even with a height of 50.
    SetGUIClipRect(Rectf(10, 20, 0, 50));
    EXPECT_TRUE(IsGUIClipRectEmpty());
}

TEST(GUIClipTest, ARepaintProjectsTheRegionOntoItsScreenPixels)
{
    RunRuntimeInitializations();
    RecordingGfxDevice device;
    ScopedGfxDevice scope(&device);
    CorvaSetScreenSizeAndOrientation(800, 600, 1);
    GUIClipState clip;
    GUIEventData event = MakeEvent(7);
    clip.BeginOnGUI(event);
    // Drops what the device recorded during BeginOnGUI, so that the counts below belong to the
    // push alone.
    device.calls.clear();
    Vector2f scroll(0.0f, 0.0f);
    clip.Push(event, Rectf(100, 50, 200, 100), scroll, Vector2f(0.0f, 0.0f), false);

    ASSERT_EQ(1u, device.CountOf("SetViewport"));
    const RectInt viewport = device.GetViewport();
    // The viewport covers the whole screen, not the region. The region's place on screen comes
    // from the projection.
    EXPECT_EQ(0, viewport.x);
    EXPECT_EQ(0, viewport.y);
    EXPECT_EQ(800, viewport.width);
    EXPECT_EQ(600, viewport.height);
    EXPECT_EQ(1u, device.CountOf("SetViewMatrix"));

    // The region's corners in its own coordinates reach the clip-space
    // positions of screen pixels (100, 50) and (300, 150), y down.
    const Matrix4x4f& projection = device.GetProjectionMatrix();
    struct Corner
    {
        Vector2f local;
        float ndcX, ndcY;
    };
    // Half the screen is 400 by 300 pixels. The local origin sits at pixel (100, 50), so x = 100 /
    // 400 - 1 = -0.75 and y = 1 - 50 / 300, about 0.833. The last point is the region's centre,
    // which catches a mapping that is right only at the corners.
    const Corner corners[] = {
        {{0.0f, 0.0f}, 100.0f / 400.0f - 1.0f, 1.0f - 50.0f / 300.0f},
        {{200.0f, 100.0f}, 300.0f / 400.0f - 1.0f, 1.0f - 150.0f / 300.0f},
        {{100.0f, 50.0f}, 200.0f / 400.0f - 1.0f, 1.0f - 100.0f / 300.0f},
    };
    for (const Corner& c : corners)
    {
        const Vector3f p = projection.MultiplyPoint3(Vector3f(c.local.x, c.local.y, 0.0f));
        EXPECT_NEAR(c.ndcX, p.x, 1e-5f) << c.local.x << ", " << c.local.y;
        EXPECT_NEAR(c.ndcY, p.y, 1e-5f) << c.local.x << ", " << c.local.y;
    }
    // The visible rectangle becomes the clip rectangle.
    EXPECT_EQ(Rectf(0, 0, 200, 100), GetGUIClipRect());
    const Matrix4x4f& mask = device.GetCachedState().builtinMatrices[kBuiltinMatrixGUIClipTexture];
    EXPECT_FLOAT_EQ(0.004375f, mask.Get(0, 0));
    EXPECT_FLOAT_EQ(0.0625f, mask.Get(0, 3));

    // Other events leave the device alone.
    clip.Pop(event);
    clip.EndOnGUI(event);
    // The record is cleared again after the repaint has been closed, so a count of 0 covers both
    // the BeginOnGUI and the push of the input event.
    device.calls.clear();
    GUIEventData input = MakeEvent(0);
    clip.BeginOnGUI(input);
    clip.Push(input, Rectf(100, 50, 200, 100), scroll, Vector2f(0.0f, 0.0f), false);
    EXPECT_EQ(0u, device.CountOf("SetViewport"));
    EXPECT_EQ(0u, device.CountOf("SetProjectionMatrix"));
}

// The border has to stay one texel wide, because the clip texture matrix maps a rectangle's edges
// to 1/16 and 15/16 of this mask. Texel (0, 7) is 0 and (1, 1) is 255.
TEST(GUIClipTest, TheMaskIsOpaqueInsideAOnePixelTransparentBorder)
{
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool border = x == 0 || y == 0 || x == 15 || y == 15;
            EXPECT_EQ(border ? 0 : 255, GUIClipMaskValue(x, y)) << x << ", " << y;
        }
}
} // namespace

namespace
{
// Asking twice must give the same object, and the first request must also have published it under
// its global shader name. The engine set-up comes first, as the texture is created on demand.
TEST(GUIClipTest, TheMaskTextureIsMadeOnceAndBoundGlobally)
{
    RunRuntimeInitializations();
    EnsureTextureTestEngine();
    RecordingGfxDevice device;
    ScopedGfxDevice scope(&device);
    Texture2D* mask = GetGUIClipTexture();
    ASSERT_NE(nullptr, mask);
    EXPECT_EQ(mask, GetGUIClipTexture());
    EXPECT_STREQ("CorvaGUIClip", mask->GetName());
    EXPECT_EQ(16, mask->GetDataWidth());
    EXPECT_EQ(16, mask->GetDataHeight());
    EXPECT_EQ(kTexFormatAlpha8, mask->GetTextureFormat());
    EXPECT_EQ(0, mask->GetSettings().m_FilterMode);
    EXPECT_EQ(1, mask->GetSettings().m_WrapU);
    EXPECT_EQ(1, mask->GetSettings().m_WrapV);
    const uint8_t* pixels = mask->GetTextureData()->GetDataPtr();
    // Alpha8 takes one byte a texel, so a row is 16 bytes and the texel index is the byte index.
    // ASSERT stops at the first wrong texel instead of reporting up to 256.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(GUIClipMaskValue(x, y), pixels[y * 16 + x]) << x << ", " << y;

    FastPropertyName name;
    name.Init("_GUIClipTexture");
    const ShaderPropertySheet& globals = *GetGlobalShaderProperties();
    const int index = globals.FindProperty(name, kShaderParamTexture);
    // A negative index means that the property was not found, so the test must stop before using
    // it to read the texture value.
    ASSERT_GE(index, 0);
    EXPECT_EQ(mask->GetTextureID().m_ID, globals.GetTextureValue(index).texEnv.textureID);
}
} // namespace
