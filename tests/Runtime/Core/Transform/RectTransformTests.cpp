/*
 * Checks how a UI::RectTransform turns its anchors, anchored position, size delta and pivot into a
 * rectangle and a local position, and when it tells other components about a change. The tests
 * build small hierarchies through the fixture's MakeRect and MakeRootRect, then change them
 * through setters, which lay out at once, or through ReadStoredFields, which leaves the rectangle
 * dirty until a later layout. Messages land in the shared TestEvents list, so a test clears that
 * list after its setup and before the step it examines. Further tests cover sizing from a sprite,
 * reparenting, replacing a plain transform, serialization and the animation binding of the local
 * z. Those that install a manager, a callback or an animation module put the global back to null
 * before they end.
 */
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Core/Transform/RectTransformTestSupport.h"
#include "tests/Runtime/Graphics/TestSprites.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
using UI::RectTransform;

// Moves a float by a number of representable values by adding to its bit pattern as an integer.
// The pattern holds a sign and a magnitude, so a positive step moves away from zero for either
// sign: stepping -100 by 10 gives a value slightly below -100. Stepping the largest finite value
// upwards would give infinity.
float StepULP(float value, int32_t steps)
{
    int32_t bits;
    // Copying the bytes reads the pattern without breaking the aliasing rules, which a pointer
    // cast would do.
    std::memcpy(&bits, &value, sizeof(bits));
    bits += steps;
    std::memcpy(&value, &bits, sizeof(bits));
    return value;
}

// Pins the tolerance from both sides: ten steps still compare equal and eleven do not, for
// positive and for negative values.
TEST(RectTransformCompare, WithinTenUnitsInTheLastPlace)
{
    const float max = std::numeric_limits<float>::max();
    // The two zeros must compare equal although their bit patterns lie 2^31 apart, so a plain
    // difference of the patterns cannot decide that case. The case at the largest float steps down
    // by three, since a step up would leave the finite range.
    struct Case
    {
        float a;
        float b;
        bool equal;
    } cases[] = {
        {100.0f, StepULP(100.0f, 5), true},
        {100.0f, StepULP(100.0f, 10), true},
        {100.0f, StepULP(100.0f, 11), false},
        {-100.0f, StepULP(-100.0f, 10), true},
        {-100.0f, StepULP(-100.0f, 11), false},
        {0.0f, -0.0f, true},
        // The smallest values of opposite signs are a few units apart, yet unequal.
        {StepULP(0.0f, 1), StepULP(-0.0f, 1), false},
        {max, StepULP(max, -3), true},
        {1.0f, 2.0f, false},
    };
    for (const Case& c : cases)
    {
        // Both argument orders are checked, because the result must not depend on which value is
        // the larger.
        EXPECT_EQ(c.equal, UI::CompareApproximatelyULP(c.a, c.b)) << c.a << " vs " << c.b;
        EXPECT_EQ(c.equal, UI::CompareApproximatelyULP(c.b, c.a)) << c.b << " vs " << c.a;
    }
    // For vectors both components have to be within the tolerance. One differing component is
    // enough for inequality, and small drifts in opposite directions do not add up.
    EXPECT_FALSE(UI::CompareApproximatelyULP(Vector2f(1.0f, 1.0f), Vector2f(1.0f, 1.5f)));
    EXPECT_TRUE(UI::CompareApproximatelyULP(Vector2f(1.0f, 1.0f), Vector2f(StepULP(1.0f, 3), StepULP(1.0f, -3))));
}

// A new rect transform is 100 by 100 around a central pivot, so its own rectangle runs from -50 to
// 50 on both axes. The rectangle is relative to the pivot, not to the parent.
TEST_F(RectTransformTest, ConstructedWithTheDefaultLayout)
{
    RectTransform& rect = MakeRect("Panel");
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect.GetAnchorMin());
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect.GetAnchorMax());
    EXPECT_EQ(Vector2f(0.0f, 0.0f), rect.GetAnchoredPosition());
    EXPECT_EQ(Vector2f(100.0f, 100.0f), rect.GetSizeDelta());
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect.GetPivot());
    // A root lays out in an empty rectangle at the origin.
    EXPECT_TRUE(Near(rect.GetRect(), Rectf(-50.0f, -50.0f, 100.0f, 100.0f)));
    EXPECT_TRUE(Near(rect.GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f)));
}

// One layout with its inputs and the three results expected inside a parent rectangle of 200 by
// 100 whose lower-left corner is the parent's origin.
struct LayoutCase
{
    const char* name;
    Vector2f anchorMin;
    Vector2f anchorMax;
    Vector2f anchoredPosition;
    Vector2f sizeDelta;
    Vector2f pivot;
    // The laid out rectangle in the parent's coordinates, as x, y, width and height.
    Rectf inParent;
    // Where the pivot lands in the parent's coordinates. It equals the corner of inParent plus the
    // pivot times the size.
    Vector2f localPosition;
    // The same rectangle seen from its own pivot, so its corner is minus the pivot times the size.
    Rectf rect;
};

// Adds the layout cases as a parameter to the rect transform fixture, which still supplies the
// engine set-up and MakeRect.
class RectTransformLayout : public RectTransformTest, public testing::WithParamInterface<LayoutCase>
{
};

// Loads the five fields of a case as stored data, runs one explicit layout and compares all three
// results. Going through stored data sets the fields together, where setters would lay out in
// between with a mixture of old and new values.
TEST_P(RectTransformLayout, InsideAParentRectangle)
{
    const LayoutCase& c = GetParam();
    // With the pivot at the lower-left corner the parent's rectangle starts at (0, 0), so an
    // anchor of 0.5 is simply x = 100 or y = 50.
    RectTransform& parent = MakeRootRect("Canvas", 200.0f, 100.0f);
    ASSERT_TRUE(Near(parent.GetRect(), Rectf(0.0f, 0.0f, 200.0f, 100.0f)));
    RectTransform& rect = MakeRect("Panel", &parent);
    ReadStoredFields(rect, {{"m_AnchorMin", c.anchorMin},
                            {"m_AnchorMax", c.anchorMax},
                            {"m_AnchoredPosition", c.anchoredPosition},
                            {"m_SizeDelta", c.sizeDelta},
                            {"m_Pivot", c.pivot}});
    // Reading fields only marks the rectangle dirty. The results below are valid once UpdateRect
    // has run, which also clears the mark.
    EXPECT_TRUE(rect.IsRectDirty());
    rect.UpdateRect(true);

    EXPECT_TRUE(Near(rect.GetRectInParentSpace(), c.inParent));
    const Vector3f local = rect.GetLocalPosition();
    EXPECT_TRUE(Near(Vector2f(local.x, local.y), c.localPosition));
    EXPECT_TRUE(Near(rect.GetRect(), c.rect));
    EXPECT_FALSE(rect.IsRectDirty());
}

// The size is the anchor span times the parent's size plus the size delta, and the pivot sits at
// its fraction of the anchor span plus the anchored position. For StretchedWithMargins that is 200
// - 20 = 180 by 100 - 10 = 90, with the pivot at 100 + 5 = 105 and 50, so the corner is 105 - 90 =
// 15 and 50 - 45 = 5. For CornerPivotAndOffset the anchor point is (200, 0), the pivot (190, 20),
// and the full width of 40 lies to its left, which puts the corner at x = 150.
INSTANTIATE_TEST_SUITE_P(Cases, RectTransformLayout,
                         testing::Values(LayoutCase{"Defaults",
                                                    {0.5f, 0.5f},
                                                    {0.5f, 0.5f},
                                                    {0.0f, 0.0f},
                                                    {100.0f, 100.0f},
                                                    {0.5f, 0.5f},
                                                    {50.0f, 0.0f, 100.0f, 100.0f},
                                                    {100.0f, 50.0f},
                                                    {-50.0f, -50.0f, 100.0f, 100.0f}},
                                         LayoutCase{"Stretched",
                                                    {0.0f, 0.0f},
                                                    {1.0f, 1.0f},
                                                    {0.0f, 0.0f},
                                                    {0.0f, 0.0f},
                                                    {0.5f, 0.5f},
                                                    {0.0f, 0.0f, 200.0f, 100.0f},
                                                    {100.0f, 50.0f},
                                                    {-100.0f, -50.0f, 200.0f, 100.0f}},
                                         LayoutCase{"StretchedWithMargins",
                                                    {0.0f, 0.0f},
                                                    {1.0f, 1.0f},
                                                    {5.0f, 0.0f},
                                                    {-20.0f, -10.0f},
                                                    {0.5f, 0.5f},
                                                    {15.0f, 5.0f, 180.0f, 90.0f},
                                                    {105.0f, 50.0f},
                                                    {-90.0f, -45.0f, 180.0f, 90.0f}},
                                         LayoutCase{"CornerPivotAndOffset",
                                                    {1.0f, 0.0f},
                                                    {1.0f, 0.0f},
                                                    {-10.0f, 20.0f},
                                                    {40.0f, 30.0f},
                                                    {1.0f, 0.0f},
                                                    {150.0f, 20.0f, 40.0f, 30.0f},
                                                    {190.0f, 20.0f},
                                                    {-40.0f, 0.0f, 40.0f, 30.0f}}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// A setter compares the new value with the current one using the tolerance of ten steps. Within it
// the call stores nothing, lays out nothing and sends nothing; beyond it the layout and the
// message follow before the setter returns.
TEST_F(RectTransformTest, SetterWithinTheToleranceChangesNothing)
{
    RectTransform& parent = MakeRootRect("Canvas", 200.0f, 100.0f);
    RectTransform& rect = MakeRect("Panel", &parent);
    const Rectf before = rect.GetRect();
    // Setup may have recorded messages of its own, and the check for an empty list below must see
    // only what the setter causes.
    TestEvents().clear();

    // Five steps up on x and five down on y are both inside the tolerance, so the stored size
    // stays at 100 by 100.
    rect.SetSizeDelta(Vector2f(StepULP(100.0f, 5), StepULP(100.0f, -5)));
    EXPECT_EQ(Vector2f(100.0f, 100.0f), rect.GetSizeDelta());
    EXPECT_EQ(before, rect.GetRect());
    EXPECT_TRUE(TestEvents().empty());

    rect.SetSizeDelta(Vector2f(120.0f, 100.0f));
    EXPECT_TRUE(Near(rect.GetRect(), Rectf(-60.0f, -50.0f, 120.0f, 100.0f)));
    EXPECT_EQ(std::vector<std::string>{"OnRectTransformDimensionsChange:Panel"}, DimensionEvents());
}

// A direct move works backwards through the layout: the anchors keep their place and the anchored
// position absorbs the difference. The anchor point is (100, 50), so a local x of 110 becomes an
// anchored x of 10. The size is unchanged, hence a transform message but no dimension message.
TEST_F(RectTransformTest, MovingTheLocalPositionMovesTheAnchoredPosition)
{
    RectTransform& parent = MakeRootRect("Canvas", 200.0f, 100.0f);
    RectTransform& rect = MakeRect("Panel", &parent);
    ASSERT_TRUE(Near(rect.GetLocalPosition(), Vector3f(100.0f, 50.0f, 0.0f)));
    const Rectf before = rect.GetRect();
    TestEvents().clear();

    rect.SetLocalPositionAndNotify(Vector3f(110.0f, 50.0f, 0.0f));

    EXPECT_TRUE(Near(rect.GetAnchoredPosition(), Vector2f(10.0f, 0.0f)));
    EXPECT_TRUE(Near(rect.GetLocalPosition(), Vector3f(110.0f, 50.0f, 0.0f)));
    EXPECT_EQ(before, rect.GetRect());
    EXPECT_TRUE(DimensionEvents().empty());
    EXPECT_EQ(std::vector<std::string>{"OnTransformChanged:Panel:0x1"}, TestEventsStartingWith("OnTransformChanged"));
}

// OnTransformChanged recomputes the anchored position only for some flags. 0x101 and 0x201 carry
// the position bit 0x1 together with a bit that suppresses the update, and 0x02 has no position
// bit. 0x21 does update it.
TEST_F(RectTransformTest, ChangesFromTheLayoutOrMarkedAsIgnoredKeepTheAnchoredPosition)
{
    RectTransform& parent = MakeRootRect("Canvas", 200.0f, 100.0f);
    RectTransform& rect = MakeRect("Panel", &parent);
    // SetLocalPosition does not notify, so the anchored position is still zero here and the
    // handler can be called by hand with each flag value.
    rect.SetLocalPosition(Vector3f(130.0f, 60.0f, 0.0f));
    for (int32_t flags : {0x101, 0x201, 0x02})
    {
        rect.OnTransformChanged(flags);
        EXPECT_EQ(Vector2f(0.0f, 0.0f), rect.GetAnchoredPosition()) << flags;
    }
    // A driven change is stored without the update.
    rect.OnTransformChanged(0x21);
    // The anchor point is (100, 50), so the local position (130, 60) leaves an offset of (30, 10).
    EXPECT_TRUE(Near(rect.GetAnchoredPosition(), Vector2f(30.0f, 10.0f)));
    EXPECT_TRUE(Near(rect.GetLocalPosition(), Vector3f(130.0f, 60.0f, 0.0f)));
}

// A new root size travels down through children that are rect transforms and stops at a plain
// transform, so a rect transform below the plain one keeps its rectangle. The expected values
// follow from the root's new width of 300, which the child takes in full and the grandchild by
// half.
TEST_F(RectTransformTest, ARootChangeLaysOutRectChildrenAndSkipsPlainSubtrees)
{
    RectTransform& root = MakeRootRect("Root", 200.0f, 100.0f);
    RectTransform& child = MakeRect("Child", &root);
    RectTransform& grandchild = MakeRect("Grandchild", &child);
    GameObject& plain = Make("Plain", {&g_TestRecorderType});
    TransformOf(plain).SetParent(&root, false);
    RectTransform& underPlain = MakeRect("UnderPlain", &TransformOf(plain));
    ReadStoredFields(child,
                     {{"m_AnchorMin", {0.0f, 0.0f}}, {"m_AnchorMax", {1.0f, 1.0f}}, {"m_SizeDelta", {0.0f, 0.0f}}});
    ReadStoredFields(grandchild,
                     {{"m_AnchorMin", {0.0f, 0.0f}}, {"m_AnchorMax", {0.5f, 1.0f}}, {"m_SizeDelta", {0.0f, 0.0f}}});
    // Parents are laid out before their children, because each rectangle is computed from the
    // parent's current one. After this all three are up to date, and the dimension messages below
    // come from the size change alone.
    root.UpdateRect(false);
    child.UpdateRect(false);
    grandchild.UpdateRect(false);
    const Rectf underPlainBefore = underPlain.GetRect();
    TestEvents().clear();

    root.SetSizeDelta(Vector2f(300.0f, 100.0f));

    EXPECT_TRUE(Near(child.GetRect(), Rectf(-150.0f, -50.0f, 300.0f, 100.0f)));
    EXPECT_TRUE(Near(grandchild.GetRect(), Rectf(-75.0f, -50.0f, 150.0f, 100.0f)));
    EXPECT_EQ(underPlainBefore, underPlain.GetRect());
    // Children finish before their parent announces its own rectangle.
    EXPECT_EQ(
        (std::vector<std::string>{"OnRectTransformDimensionsChange:Grandchild", "OnRectTransformDimensionsChange:Child",
                                  "OnRectTransformDimensionsChange:Root"}),
        DimensionEvents());
    // The layout moved both; neither handler takes that for a direct move.
    EXPECT_TRUE(Near(child.GetLocalPosition(), Vector3f(150.0f, 50.0f, 0.0f)));
    // The child's rectangle begins at x = -150 from its own pivot. Anchors 0 to 0.5 of its width
    // of 300 span -150 to 0, and the central pivot falls at -75. Vertically the span is -50 to 50,
    // which gives 0.
    EXPECT_TRUE(Near(grandchild.GetLocalPosition(), Vector3f(-75.0f, 0.0f, 0.0f)));
    EXPECT_EQ(Vector2f(0.0f, 0.0f), child.GetAnchoredPosition());
    EXPECT_EQ(Vector2f(0.0f, 0.0f), grandchild.GetAnchoredPosition());
}

// A handler of the new rectangle may destroy the transform that announced it
// or the parent laying it out: the layout stops there instead of reading
// either after its free.
TEST_F(RectTransformTest, AHandlerDestroyingTheLaidOutTransformStopsTheLayout)
{
    {
        // Only the size of First depends on its parent. It has no stored size delta and keeps 100
        // by 100 on top of the stretched anchors, so it grows from 300 by 200 to 400 by 200, and
        // that announcement triggers the hook.
        SCOPED_TRACE("a child destroys its parent");
        RectTransform& root = MakeRootRect("Root", 200.0f, 100.0f);
        RectTransform& first = MakeRect("First", &root);
        MakeRect("Second", &root);
        ReadStoredFields(first, {{"m_AnchorMin", {0.0f, 0.0f}}, {"m_AnchorMax", {1.0f, 1.0f}}});
        root.UpdateRect(false);
        // The ID is captured instead of a reference, since the checks after the layout run when
        // root no longer exists. From then on neither root nor first may be touched.
        const int32_t rootID = root.GetGameObject().GetInstanceID();
        RecorderOf(first.GetGameObject()).hook = [rootID](TestRecorder&, const std::string& event)
        {
            // The lookup by ID gives null once the object is gone, so a message arriving later
            // cannot destroy it twice.
            Object* doomed = GetObjectTable()->Find(rootID);
            if (event == "OnRectTransformDimensionsChange" && doomed != nullptr)
                DestroyGameObjectHierarchy(*static_cast<GameObject*>(doomed));
        };
        TestEvents().clear();

        root.SetSizeDelta(Vector2f(300.0f, 100.0f));

        EXPECT_EQ(nullptr, GetObjectTable()->Find(rootID));
        EXPECT_EQ(std::vector<std::string>{"OnRectTransformDimensionsChange:First"}, DimensionEvents());
    }
    {
        // Here the announcement comes from AfterLoad and not from a parent's layout. Reading the
        // stored size sends no message, so the transform survives until AfterLoad even though the
        // hook is already in place.
        SCOPED_TRACE("a loaded transform destroys itself");
        RectTransform& rect = MakeRect("Loaded");
        const int32_t selfID = rect.GetGameObject().GetInstanceID();
        RecorderOf(rect.GetGameObject()).hook = [selfID](TestRecorder&, const std::string& event)
        {
            Object* doomed = GetObjectTable()->Find(selfID);
            if (event == "OnRectTransformDimensionsChange" && doomed != nullptr)
                DestroyGameObjectHierarchy(*static_cast<GameObject*>(doomed));
        };
        ReadStoredFields(rect, {{"m_SizeDelta", {30.0f, 40.0f}}});
        TestEvents().clear();

        rect.AfterLoad(0);

        EXPECT_EQ(nullptr, GetObjectTable()->Find(selfID));
        EXPECT_EQ(std::vector<std::string>{"OnRectTransformDimensionsChange:Loaded"}, DimensionEvents());
    }
}

// A move to another parent without keeping the world position leaves the layout fields alone and
// recomputes the place: the centre of 100 by 100 is (50, 50), that of 400 by 200 is (200, 100).
TEST_F(RectTransformTest, AReparentedRectLaysOutInItsNewParent)
{
    RectTransform& small = MakeRootRect("Small", 100.0f, 100.0f);
    RectTransform& large = MakeRootRect("Large", 400.0f, 200.0f);
    RectTransform& rect = MakeRect("Panel", &small);
    ASSERT_TRUE(Near(rect.GetLocalPosition(), Vector3f(50.0f, 50.0f, 0.0f)));

    rect.SetParent(&large, false);
    EXPECT_TRUE(Near(rect.GetLocalPosition(), Vector3f(200.0f, 100.0f, 0.0f)));
    EXPECT_EQ(Vector2f(0.0f, 0.0f), rect.GetAnchoredPosition());
}

// AfterLoad computes the rectangle in all five modes tried here. Modes 1, 4 and 8 leave out the
// message, while 0 and 16 send it.
TEST_F(RectTransformTest, AfterLoadAnnouncesOnlyOutsideSilentModes)
{
    struct Case
    {
        int32_t mode;
        bool announced;
    } cases[] = {{0, true}, {1, false}, {4, false}, {8, false}, {16, true}};
    for (const Case& c : cases)
    {
        // Each case builds new objects, so the loaded size of 10 by 20 differs from the initial
        // 100 by 100 every time and there is a change to announce.
        RectTransform& parent = MakeRootRect("Canvas", 200.0f, 100.0f);
        RectTransform& rect = MakeRect("Panel", &parent);
        ReadStoredFields(rect, {{"m_SizeDelta", {10.0f, 20.0f}}});
        TestEvents().clear();
        rect.AfterLoad(c.mode);
        EXPECT_TRUE(Near(rect.GetRect(), Rectf(-5.0f, -10.0f, 10.0f, 20.0f))) << c.mode;
        EXPECT_EQ(c.announced ? 1u : 0u, DimensionEvents().size()) << c.mode;
    }
}

// Stored data with m_Position and no m_AnchoredPosition fills the anchored position from it.
// Fields absent from the stored layout, such as the size delta here, keep their present values.
TEST_F(RectTransformTest, OldDataReadsThePositionIntoTheAnchoredPosition)
{
    RectTransform& rect = MakeRect("Panel");
    ReadStoredFields(rect, {{"m_Position", {12.0f, -7.0f}}, {"m_Pivot", {0.0f, 1.0f}}});
    EXPECT_EQ(Vector2f(12.0f, -7.0f), rect.GetAnchoredPosition());
    EXPECT_EQ(Vector2f(0.0f, 1.0f), rect.GetPivot());
    EXPECT_EQ(Vector2f(100.0f, 100.0f), rect.GetSizeDelta());
}

// Both resets mark the rectangle dirty instead of laying out at once. Reset restores the anchored
// position too, while ResetLayout leaves it.
TEST_F(RectTransformTest, ResetKeepsTheCachedRectangleAndMarksItDirty)
{
    RectTransform& rect = MakeRect("Panel");
    rect.SetSizeDelta(Vector2f(10.0f, 10.0f));
    rect.SetAnchoredPosition(Vector2f(3.0f, 4.0f));
    // The setters have already laid out, so the dirty mark seen after Reset can only come from
    // Reset.
    ASSERT_FALSE(rect.IsRectDirty());
    rect.Reset();
    EXPECT_TRUE(rect.IsRectDirty());
    EXPECT_EQ(Vector2f(100.0f, 100.0f), rect.GetSizeDelta());
    EXPECT_EQ(Vector2f(0.0f, 0.0f), rect.GetAnchoredPosition());

    // The layout reset keeps the anchored position.
    rect.SetAnchoredPosition(Vector2f(3.0f, 4.0f));
    rect.SetPivot(Vector2f(0.0f, 0.0f));
    rect.ResetLayout();
    EXPECT_EQ(Vector2f(3.0f, 4.0f), rect.GetAnchoredPosition());
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect.GetPivot());
    EXPECT_TRUE(rect.IsRectDirty());
}

// Adds sprites to the fixture for tests in which a SpriteRenderer on the same game object decides
// the size.
class RectTransformFromSprite : public RectTransformTest
{
protected:
    Sprite& MakeSprite(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits)
    {
        return m_Sprites.Make(rect, pivot, pixelsToUnits);
    }

    // The base fixture tears down first, so the sprites outlast that step and are destroyed after
    // it.
    void TearDown() override
    {
        RectTransformTest::TearDown();
        m_Sprites.DestroyAll();
    }

    TestSprites m_Sprites;
};

// ResetFromContext takes the size from the sprite's rectangle divided by its pixels per unit: 64
// by 32 at 32 gives 2 by 1. A renderer without a sprite gives 1 by 1, and without any renderer the
// size is the default 100 by 100. The pivot is copied only from a sprite whose rectangle is not
// empty.
TEST_F(RectTransformFromSprite, ResetFromContextSizesAfterTheSpriteRenderer)
{
    RectTransform& plain = MakeRect("Plain");
    plain.SetPivot(Vector2f(0.2f, 0.3f));
    plain.ResetFromContext();
    EXPECT_EQ(Vector2f(100.0f, 100.0f), plain.GetSizeDelta());
    EXPECT_EQ(Vector2f(0.2f, 0.3f), plain.GetPivot());

    struct Case
    {
        bool withSprite;
        Rectf spriteRect;
        Vector2f spritePivot;
        Vector2f sizeDelta;
        Vector2f pivot;
    } cases[] = {
        {false, {}, {}, {1.0f, 1.0f}, {0.2f, 0.3f}},
        {true, {0.0f, 0.0f, 64.0f, 32.0f}, {0.25f, 0.75f}, {2.0f, 1.0f}, {0.25f, 0.75f}},
        // A sprite without width sizes the rectangle but leaves the pivot.
        {true, {0.0f, 0.0f, 0.0f, 32.0f}, {0.25f, 0.75f}, {0.0f, 1.0f}, {0.2f, 0.3f}},
    };
    for (const Case& c : cases)
    {
        RectTransform& rect = MakeRect("Sprite");
        SpriteRenderer& renderer =
            *static_cast<SpriteRenderer*>(AddComponent(rect.GetGameObject(), &TypeRecords::SpriteRenderer));
        if (c.withSprite)
            renderer.SetSprite(&MakeSprite(c.spriteRect, c.spritePivot, 32.0f));
        // This pivot differs from the default and from the sprite's, so the result shows whether
        // the pivot was kept, replaced or reset.
        rect.SetPivot(Vector2f(0.2f, 0.3f));
        rect.ResetFromContext();
        EXPECT_TRUE(Near(rect.GetSizeDelta(), c.sizeDelta));
        EXPECT_TRUE(Near(rect.GetPivot(), c.pivot));
    }
}

// The new size is announced before the pivot is set: a handler destroying
// the transform ends the sizing there.
TEST_F(RectTransformFromSprite, AHandlerOfTheNewSizeMayDestroyTheTransform)
{
    RectTransform& rect = MakeRect("Sprite");
    SpriteRenderer& renderer =
        *static_cast<SpriteRenderer*>(AddComponent(rect.GetGameObject(), &TypeRecords::SpriteRenderer));
    renderer.SetSprite(&MakeSprite(Rectf(0.0f, 0.0f, 64.0f, 32.0f), Vector2f(0.25f, 0.75f), 32.0f));
    // The layout is brought up to date before the hook is installed, so the hook first acts on the
    // change from 100 by 100 to 2 by 1 made by ResetFromContext.
    rect.UpdateRect(false);
    const int32_t selfID = rect.GetGameObject().GetInstanceID();
    RecorderOf(rect.GetGameObject()).hook = [selfID](TestRecorder&, const std::string& event)
    {
        Object* doomed = GetObjectTable()->Find(selfID);
        if (event == "OnRectTransformDimensionsChange" && doomed != nullptr)
            DestroyGameObjectHierarchy(*static_cast<GameObject*>(doomed));
    };
    TestEvents().clear();

    // The hook destroys rect during this call, so the checks afterwards go through the ID and the
    // recorded messages.
    rect.ResetFromContext();

    EXPECT_EQ(nullptr, GetObjectTable()->Find(selfID));
    EXPECT_EQ(std::vector<std::string>{"OnRectTransformDimensionsChange:Sprite"}, DimensionEvents());
}

// Adding a rect transform to an object that has a plain transform replaces it, and the new one
// sizes itself from the sprite renderer already there. The x and y of the old local position end
// up in the anchored position.
TEST_F(RectTransformFromSprite, ARectTransformReplacingATransformSizesAfterTheSpriteRenderer)
{
    GameObject& gameObject = Make("Sprite", {&TypeRecords::SpriteRenderer});
    TransformOf(gameObject).SetLocalPositionAndNotify(Vector3f(3.0f, 4.0f, 5.0f));
    static_cast<SpriteRenderer*>(gameObject.QueryComponent(&TypeRecords::SpriteRenderer))
        ->SetSprite(&MakeSprite(Rectf(0.0f, 0.0f, 64.0f, 32.0f), Vector2f(0.25f, 0.75f), 32.0f));

    RectTransform* rect = static_cast<RectTransform*>(AddComponent(gameObject, &TypeRecords::UI_RectTransform));
    ASSERT_NE(nullptr, rect);
    EXPECT_TRUE(Near(rect->GetSizeDelta(), Vector2f(2.0f, 1.0f)));
    EXPECT_TRUE(Near(rect->GetPivot(), Vector2f(0.25f, 0.75f)));
    // The place taken over stays.
    EXPECT_EQ(Vector2f(3.0f, 4.0f), rect->GetAnchoredPosition());
}

// Only the deactivation for destroying a single component sends the removal message; a normal one
// stays silent. The message goes from the top down, unlike the dimension messages, and it also
// reaches a child whose transform is a plain one.
TEST_F(RectTransformTest, RemovalIsAnnouncedToTheSubtree)
{
    RectTransform& root = MakeRect("Root");
    MakeRect("Child", &root);
    GameObject& plain = Make("Plain", {&g_TestRecorderType});
    TransformOf(plain).SetParent(&root, false);
    TestEvents().clear();

    root.Deactivate(kNormalDeactivate);
    EXPECT_TRUE(TestEventsStartingWith("OnRectTransformRemoved").empty());
    root.Deactivate(kWillDestroySingleComponentDeactivate);
    EXPECT_EQ((std::vector<std::string>{"OnRectTransformRemoved:Root", "OnRectTransformRemoved:Child",
                                        "OnRectTransformRemoved:Plain"}),
              TestEventsStartingWith("OnRectTransformRemoved"));
}

// Collects the names of the transforms whose driven properties are reapplied. The engine takes a
// plain function pointer with no context, so the list has to be static and a test must clear it
// before use.
class ReapplyRecorder
{
public:
    static void Record(RectTransform& transform) { calls.push_back(transform.GetName()); }
    static inline std::vector<std::string> calls;
};

// The callback runs only while a manager is set in the kManagerMonoManager slot. Before that,
// neither a direct request nor a load reaches it, although the function is installed.
TEST_F(RectTransformTest, DrivenPropertiesAreReappliedOnlyWithAScriptManager)
{
    ManagerTableScope managers;
    UI::SetReapplyDrivenPropertiesFunction(&ReapplyRecorder::Record);
    ReapplyRecorder::calls.clear();
    RectTransform& rect = MakeRect("Panel");

    rect.SendReapplyDrivenProperties();
    rect.AfterLoad(0);
    EXPECT_TRUE(ReapplyRecorder::calls.empty());

    // A TimeManager is enough here, because what matters is that the slot is not null.
    GameManager* scriptManager = NewTestObject<TimeManager>();
    SetGameManager(kManagerMonoManager, scriptManager);
    rect.AfterLoad(0);
    rect.AfterLoad(8);
    rect.Deactivate(kNormalDeactivate);
    // The three calls above yield two entries in total.
    EXPECT_EQ((std::vector<std::string>{"Panel", "Panel"}), ReapplyRecorder::calls);

    // The slot is emptied before the manager is destroyed, so the table does not keep a dangling
    // pointer. Clearing the function keeps later tests from adding to the recorder's list.
    SetGameManager(kManagerMonoManager, nullptr);
    DestroySingleObject(scriptManager);
    UI::SetReapplyDrivenPropertiesFunction(nullptr);
}

// The binding knows a single float attribute, the z of the local position, and maps it from name
// to hash and back.
TEST(RectTransformPropertyBinding, ExposesTheLocalPositionZ)
{
    const UI::RectTransformPropertyBinding binding;
    EXPECT_EQ(0x79354C53u, UI::RectTransformPropertyBinding::GetLocalPositionZHash());

    GenericBinding generic;
    // A request with the second argument true and one for another axis are both refused, and a
    // refusal leaves the output binding as it was.
    EXPECT_FALSE(binding.GenerateBinding("m_LocalPosition.z", true, generic));
    EXPECT_FALSE(binding.GenerateBinding("m_LocalPosition.y", false, generic));
    EXPECT_EQ(0u, generic.attribute);
    ASSERT_TRUE(binding.GenerateBinding("m_LocalPosition.z", false, generic));
    const uint32_t hash = generic.attribute;
    EXPECT_EQ(0x79354C53u, hash);
    EXPECT_STREQ("m_LocalPosition.z", binding.GetAttributeName(hash));
    EXPECT_STREQ("", binding.GetAttributeName(hash + 1));
    dynamic_array<const char*> attributes;
    binding.GetAnimatableAttributes(attributes);
    ASSERT_EQ(1u, attributes.size());
    EXPECT_STREQ("m_LocalPosition.z", attributes[0]);
    EXPECT_EQ(0, binding.GetPPtrValue(BoundCurve()));
}

// BindValue accepts only a rect transform together with the binding's own attribute and returns
// null for anything else. Writing through the bound curve changes z, leaves x and y at (100, 50)
// and sends no transform message.
TEST_F(RectTransformTest, TheBindingReadsAndWritesTheLocalPositionZ)
{
    const UI::RectTransformPropertyBinding binding;
    RectTransform& parent = MakeRootRect("Canvas", 200.0f, 100.0f);
    RectTransform& rect = MakeRect("Panel", &parent);
    GameObject& plain = Make("Plain");
    TestEvents().clear();

    GenericBinding generic;
    ASSERT_TRUE(binding.GenerateBinding("m_LocalPosition.z", false, generic));
    BoundCurve bound;
    ASSERT_EQ(&TypeRecords::Float, binding.BindValue(rect, generic, bound));
    GenericBinding other = generic;
    other.attribute += 1;
    BoundCurve unbound;
    EXPECT_EQ(nullptr, binding.BindValue(rect, other, unbound));
    EXPECT_EQ(nullptr, binding.BindValue(TransformOf(plain), generic, unbound));
    binding.SetFloatValue(bound, 7.5f);
    EXPECT_FLOAT_EQ(7.5f, binding.GetFloatValue(bound));
    EXPECT_TRUE(Near(rect.GetLocalPosition(), Vector3f(100.0f, 50.0f, 7.5f)));
    EXPECT_TRUE(TestEventsStartingWith("OnTransformChanged").empty());

    // Setting the target by hand goes around BindValue. SetFloatValue and GetFloatValue still
    // check what they are given: for a plain transform the write has no effect and the read gives
    // 0.
    BoundCurve plainBound;
    plainBound.target = &TransformOf(plain);
    binding.SetFloatValue(plainBound, 3.0f);
    EXPECT_FLOAT_EQ(0.0f, binding.GetFloatValue(plainBound));
    EXPECT_FLOAT_EQ(0.0f, TransformOf(plain).GetLocalPosition().z);
}
} // namespace

namespace
{
using UI::RectTransform;

// Keeping the world position also keeps the size, so the anchored position and the size delta have
// to absorb the change of parent while the anchors stay.
TEST_F(RectTransformTest, ReparentingWithTheWorldPositionKeepsTheRectangleInPlace)
{
    RectTransform& small = MakeRootRect("Small", 200.0f, 100.0f);
    RectTransform& large = MakeRootRect("Large", 400.0f, 300.0f);
    large.SetPosition(Vector3f(1000.0f, 0.0f, 0.0f));
    RectTransform& fixed = MakeRect("Fixed", &small);
    fixed.SetAnchoredPosition(Vector2f(10.0f, 5.0f));
    RectTransform& stretched = MakeRect("Stretched", &small);
    ReadStoredFields(stretched,
                     {{"m_AnchorMin", {0.0f, 0.0f}}, {"m_AnchorMax", {1.0f, 1.0f}}, {"m_SizeDelta", {0.0f, 0.0f}}});
    // Reading the stretched fields left the rectangle dirty, and the position and size noted in
    // the loop must be those of the finished layout.
    stretched.UpdateRect(false);

    for (RectTransform* rect : {&fixed, &stretched})
    {
        const Vector3f position = rect->GetPosition();
        const Vector2f size = rect->GetRect().GetSize();
        ASSERT_TRUE(rect->SetParent(&large, true));
        EXPECT_EQ(&large, rect->GetParent());
        EXPECT_TRUE(Near(rect->GetPosition(), position, 1e-3f)) << rect->GetName();
        EXPECT_TRUE(Near(rect->GetRect().GetSize(), size)) << rect->GetName();
    }
    // The anchor point moves from (100, 50) in the small parent to (1000 + 200, 150) in the large
    // one, a shift of (1100, 100) that is taken off the old offset (10, 5). Neighbouring floats
    // above 1024 are about 0.00012 apart, which is more than the default tolerance, hence the
    // wider one.
    EXPECT_TRUE(Near(fixed.GetAnchoredPosition(), Vector2f(10.0f - 1100.0f, 5.0f - 100.0f), 1e-3f));
    EXPECT_TRUE(Near(fixed.GetSizeDelta(), Vector2f(100.0f, 100.0f)));
    // A fully stretched rectangle would grow to 400 by 300. Staying at 200 by 100 takes a size
    // delta of -200 on both axes.
    EXPECT_TRUE(Near(stretched.GetSizeDelta(), Vector2f(-200.0f, -200.0f)));

    // Without keeping the world position the layout follows the new parent.
    RectTransform& follower = MakeRect("Follower", &small);
    follower.SetParent(&large, false);
    EXPECT_TRUE(Near(follower.GetLocalPosition(), Vector3f(200.0f, 150.0f, 0.0f)));
}

// The new transform takes over the old one's component index 0, its parent, its children and its
// local position including z. With a plain transform as parent the anchor point is the origin, so
// the anchored position equals the local x and y.
TEST_F(RectTransformTest, ARectTransformReplacingATransformTakesItsPlace)
{
    GameObject& parent = Make("Parent");
    GameObject& gameObject = Make("Panel");
    GameObject& child = Make("Child");
    TransformOf(gameObject).SetParent(&TransformOf(parent), false);
    TransformOf(child).SetParent(&TransformOf(gameObject), false);
    TransformOf(gameObject).SetLocalPositionAndNotify(Vector3f(3.0f, 4.0f, 5.0f));
    // The old transform is destroyed by the replacement, so its ID is taken beforehand to check
    // that it is gone.
    const int32_t oldID = TransformOf(gameObject).GetInstanceID();

    Corva::Component* added = AddComponent(gameObject, &TypeRecords::UI_RectTransform);
    ASSERT_NE(nullptr, added);
    RectTransform& rect = *static_cast<RectTransform*>(added);
    EXPECT_FALSE(IsAlive(oldID));
    EXPECT_EQ(&rect, gameObject.GetComponentPtrAtIndex(0));
    EXPECT_EQ(&TransformOf(parent), rect.GetParent());
    EXPECT_EQ(&rect, TransformOf(child).GetParent());
    EXPECT_EQ(Vector2f(3.0f, 4.0f), rect.GetAnchoredPosition());
    EXPECT_TRUE(Near(rect.GetLocalPosition(), Vector3f(3.0f, 4.0f, 5.0f)));
    EXPECT_TRUE(HierarchyIsConsistent(rect));
}

// A game object put together with both kinds of transform is reduced to one by CheckConsistency,
// which logs the merge. The rect transform survives at index 0 and takes its anchored position
// from the x and y of the removed transform.
TEST_F(RectTransformTest, AMergedTransformLeavesItsPositionToTheRectTransform)
{
    GameObject& gameObject = Track(NewLooseGameObject("Panel"));
    TransformOf(gameObject).SetSerializedLocalTRS(Vector3f(7.0f, 8.0f, 9.0f), Quaternionf::identity, Vector3f::one);
    Corva::Component& rect = NewLooseComponent(gameObject, &TypeRecords::UI_RectTransform);
    LogCapture log;
    gameObject.CheckConsistency();
    EXPECT_EQ(1, CountOccurrences(log.Text(), "GameObject has multiple Transform components! Merged into single one."));
    ASSERT_EQ(&rect, gameObject.GetComponentPtrAtIndex(0));
    ASSERT_EQ(1, gameObject.GetComponentCount());
    EXPECT_EQ(Vector2f(7.0f, 8.0f), static_cast<RectTransform&>(rect).GetAnchoredPosition());
}

TEST_F(RectTransformTest, SerializedFieldsFollowTheTransformsWithTheFlowFlag)
{
    RectTransform& rect = MakeRect("Panel");
    TypeTree tree;
    GenerateTypeTree(rect, tree, kNoTransferOptions);
    std::vector<std::string> names;
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        names.push_back(child.Name());
        // The first six names belong to the plain transform. The check comes after the push, so it
        // applies from the seventh field on, the five pairs of floats of 8 bytes each.
        if (names.size() > 6)
        {
            EXPECT_STREQ("Vector2f", child.Type()) << child.Name();
            EXPECT_EQ(8, child.Node().m_ByteSize) << child.Name();
            EXPECT_NE(0u, child.Node().m_MetaFlag & 0x200000u) << child.Name();
        }
    }
    EXPECT_STREQ("RectTransform", tree.Root().Type());
    EXPECT_EQ((std::vector<std::string>{"m_GameObject", "m_LocalRotation", "m_LocalPosition", "m_LocalScale",
                                        "m_Children", "m_Father", "m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition",
                                        "m_SizeDelta", "m_Pivot"}),
              names);
}

// Writes one rect transform as raw bytes and reads them into another that has no game object. This
// stream carries no field names, so the order in which the fields are written is the format.
TEST_F(RectTransformTest, StreamReadersMarkTheRectangleDirty)
{
    RectTransform& source = MakeRect("Panel");
    source.SetSizeDelta(Vector2f(30.0f, 20.0f));
    source.SetPivot(Vector2f(0.0f, 1.0f));
    source.SetAnchoredPosition(Vector2f(-4.0f, 6.0f));
    dynamic_array<uint8_t> bytes = WriteObjectFields(source, kTransferCloning);
    // The transform's ten floats, then five pairs.
    ASSERT_EQ(80u, bytes.size());
    float stored[10];
    std::memcpy(stored, bytes.data() + 40, sizeof(stored));
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, -4.0f, 6.0f, 30.0f, 20.0f, 0.0f, 1.0f}),
              std::vector<float>(stored, stored + 10));

    RectTransform* copy = static_cast<RectTransform*>(
        CreateObjectFromType(&TypeRecords::UI_RectTransform, 0, kMemBaseObject, kCreateObjectDefault));
    // A layout first clears the dirty mark, so finding it set after the read shows that the
    // reader's transfer set it.
    copy->UpdateRect(false);
    ASSERT_FALSE(copy->IsRectDirty());
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kTransferCloning, copy->GetInstanceID(), copy->GetMemoryLabel());
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    copy->VirtualTransfer(reader);
    reader.GetCacheReader().End();
    EXPECT_TRUE(copy->IsRectDirty());
    EXPECT_EQ(Vector2f(30.0f, 20.0f), copy->GetSizeDelta());
    EXPECT_EQ(Vector2f(0.0f, 1.0f), copy->GetPivot());
    EXPECT_EQ(Vector2f(-4.0f, 6.0f), copy->GetAnchoredPosition());
    // No explicit layout ran since the read, so GetRect itself brings the dirty rectangle up to
    // date. With the pivot at the upper left, the 20 units of height lie below it, from -20 to 0.
    EXPECT_TRUE(Near(copy->GetRect(), Rectf(0.0f, -20.0f, 30.0f, 20.0f)));
    // The copy was created directly and not through the fixture, so the test has to destroy it.
    DestroySingleObject(copy);
}
} // namespace

namespace
{
// An animation module that notes the bindings registered with it and otherwise does nothing. It
// does not own the binding pointers it keeps.
class RecordingAnimation : public IAnimation
{
public:
    void RegisterCustomBinding(const TypeRecord* type, int32_t customBindingType, IAnimationBinding* binding) override
    {
        registrations.push_back({type, customBindingType, binding});
    }
    AnimationClipBindingConstant* GetClipBindingConstant(AnimationClip*) override { return nullptr; }
    AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const AnimationFloatCurves*,
                                                               const System::Object*) override
    {
        return nullptr;
    }
    void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*&) override {}

    struct Registration
    {
        const TypeRecord* type;
        int32_t customBindingType;
        IAnimationBinding* binding;
    };
    std::vector<Registration> registrations;
};

// The class's initialize hook creates the binding and registers it with the animation module if
// one is set; the cleanup hook ends its life. The registered binding is therefore used only before
// cleanupHook runs.
TEST_F(RectTransformTest, TheBindingIsRegisteredWithTheAnimationModuleWhenPresent)
{
    const ClassImplementation* rect = ClassImplementation::Find(&TypeRecords::UI_RectTransform);
    ASSERT_NE(nullptr, rect);
    ASSERT_NE(nullptr, rect->cleanupHook);

    RecordingAnimation animation;
    SetIAnimation(&animation);
    rect->initializeHook();
    // The module is a local object, so the global pointer is cleared as soon as the hook has
    // returned. The recorded registrations stay readable in the local object.
    SetIAnimation(nullptr);
    ASSERT_EQ(1u, animation.registrations.size());
    const RecordingAnimation::Registration& registration = animation.registrations[0];
    EXPECT_EQ(&TypeRecords::UI_RectTransform, registration.type);
    EXPECT_EQ(28, registration.customBindingType);
    ASSERT_NE(nullptr, registration.binding);
    EXPECT_STREQ(
        "m_LocalPosition.z",
        static_cast<const UI::RectTransformPropertyBinding*>(registration.binding)->GetAttributeName(0x79354C53u));
    rect->cleanupHook();

    // Without the module nothing is registered or made.
    rect->initializeHook();
    rect->cleanupHook();
}
} // namespace
