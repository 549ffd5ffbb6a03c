/*
 * Checks view geometry, the view tree, layout passes, hit testing and conversion of points. Most
 * tests build small trees without an application and call the views directly, with expected
 * numbers that can be worked out by hand. CountingView shows how often a view was laid out. The
 * last test needs the host fixture, because there a window event and a turn of the run loop drive
 * the resizing and the layout.
 */
#include "tests/Platform/UIKit/UIKitHostFixture.h"

#include "Platform/UIKit/View.h"
#include "Platform/UIKit/ViewController.h"
#include "Platform/UIKit/Window.h"

#include <cmath>

using namespace uikit;

namespace
{
class CountingView : public View
{
public:
    using View::View;
    // Only counts, so a test can tell a pass that skipped this view from one that laid it out.
    void LayoutSubviews() override { ++layouts; }
    int layouts = 0;
};

bool Near(Point a, Point b)
{
    // Rotation by M_PI / 2 leaves rounding errors far below this tolerance, so exact comparison
    // would fail.
    return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9;
}

bool Near(const Rect& a, const Rect& b)
{
    return Near(a.origin, b.origin) && std::fabs(a.size.width - b.size.width) < 1e-9 &&
           std::fabs(a.size.height - b.size.height) < 1e-9;
}
} // namespace

TEST(View, FrameFollowsBoundsCentreAndTransform)
{
    struct Case
    {
        AffineTransform transform;
        Rect expectedFrame;
    };
    // A 40 x 20 view centred on (100, 50).
    const Case cases[] = {
        {AffineTransform(), Rect{{80, 40}, {40, 20}}},
        {AffineTransform::Rotation(M_PI / 2), Rect{{90, 30}, {20, 40}}},
        {AffineTransform{2, 0, 0, 2, 0, 0}, Rect{{60, 30}, {80, 40}}},
        {AffineTransform{1, 0, 0, 1, 5, -5}, Rect{{85, 35}, {40, 20}}},
    };
    for (const Case& c : cases)
    {
        View view(Rect{{80, 40}, {40, 20}});
        view.SetTransform(c.transform);
        EXPECT_TRUE(Near(view.Frame(), c.expectedFrame)) << view.Frame().origin.x << "," << view.Frame().origin.y << " "
                                                         << view.Frame().size.width << "x" << view.Frame().size.height;
        // The frame is worked out from bounds, centre and transform, so a new transform must leave
        // the first two as they were.
        EXPECT_TRUE(Near(view.Bounds(), Rect{{0, 0}, {40, 20}}));
        EXPECT_TRUE(Near(view.Center(), Point{100, 50}));
    }
}

TEST(View, SubviewsAddRemoveAndComeToTheFront)
{
    auto parent = std::make_shared<View>(Rect{{}, {100, 100}});
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    auto c = std::make_shared<View>();
    parent->AddSubview(a);
    parent->AddSubview(b);
    parent->AddSubview(c);
    parent->BringSubviewToFront(a.get());
    // Subviews are listed from back to front, so the view brought to the front is last.
    EXPECT_EQ(parent->Subviews(), (std::vector<std::shared_ptr<View>>{b, c, a}));
    b->RemoveFromSuperview();
    EXPECT_EQ(b->Superview(), nullptr);
    EXPECT_EQ(parent->Subviews(), (std::vector<std::shared_ptr<View>>{c, a}));
    // Adding moves a view from its old parent; a view cannot hold its
    // ancestor.
    auto other = std::make_shared<View>();
    // No removal is needed first: adding to a new parent takes the view out of the old one's list.
    other->AddSubview(a);
    EXPECT_EQ(a->Superview(), other.get());
    EXPECT_EQ(parent->Subviews(), (std::vector<std::shared_ptr<View>>{c}));
    // The call is refused because other already holds a. Accepting it would make a ring of views
    // that own each other.
    a->AddSubview(other);
    EXPECT_EQ(other->Superview(), nullptr);
    // A parent that goes leaves its children without one.
    parent.reset();
    // The test's own pointer keeps c alive past its parent, so c must not go on pointing at the
    // destroyed view.
    EXPECT_EQ(c->Superview(), nullptr);
}

TEST(View, SetNeedsLayoutGivesOneLayoutOnTheNextPassParentsFirst)
{
    auto parent = std::make_shared<CountingView>(Rect{{}, {100, 100}});
    auto child = std::make_shared<CountingView>(Rect{{}, {10, 10}});
    parent->AddSubview(child);
    // New views start out needing layout, so the first pass reaches both without a request.
    parent->LayoutIfNeeded();
    EXPECT_EQ(parent->layouts, 1);
    EXPECT_EQ(child->layouts, 1);
    parent->LayoutIfNeeded();
    EXPECT_EQ(parent->layouts, 1);
    // Requests only mark the view. Three of them still give one layout, and not before the next
    // pass.
    for (int i = 0; i < 3; ++i)
        child->SetNeedsLayout();
    EXPECT_EQ(child->layouts, 1);
    parent->LayoutIfNeeded();
    // The pass starts at the parent but lays out only marked views, so the parent's count does not
    // move.
    EXPECT_EQ(parent->layouts, 1);
    EXPECT_EQ(child->layouts, 2);
    // A new size asks for a layout by itself.
    child->SetBounds(Rect{{}, {20, 10}});
    parent->LayoutIfNeeded();
    EXPECT_EQ(child->layouts, 3);
}

TEST(View, HitTestingFindsTheFrontmostVisibleInteractiveView)
{
    auto root = std::make_shared<View>(Rect{{}, {200, 200}});
    auto left = std::make_shared<View>(Rect{{0, 0}, {100, 200}});
    auto overlap = std::make_shared<View>(Rect{{50, 50}, {100, 100}});
    auto inner = std::make_shared<View>(Rect{{10, 10}, {20, 20}});
    root->AddSubview(left);
    root->AddSubview(overlap);
    overlap->AddSubview(inner);
    struct Case
    {
        Point at;
        View* expected;
    };
    // The point (65, 65) is (15, 15) inside overlap, which falls within inner's 10 to 30. The
    // point (120, 120) misses inner and stays with overlap. Points outside the root hit nothing.
    const Case cases[] = {
        {{10, 10}, left.get()},   {{120, 120}, overlap.get()}, {{65, 65}, inner.get()},
        {{190, 190}, root.get()}, {{250, 10}, nullptr},        {{-1, 10}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(root->HitTest(c.at, nullptr), c.expected) << c.at.x << "," << c.at.y;
    overlap->SetHidden(true);
    // A hidden view is passed over, and the point falls to the sibling behind it.
    EXPECT_EQ(root->HitTest(Point{75, 75}, nullptr), left.get());
    overlap->SetHidden(false);
    overlap->SetUserInteractionEnabled(false);
    // Turning off interaction takes out the subviews too: this point hit inner before.
    EXPECT_EQ(root->HitTest(Point{65, 65}, nullptr), left.get());
    // A turned view is hit where it is drawn.
    overlap->SetUserInteractionEnabled(true);
    // Half size about the centre (100, 100) leaves overlap covering 75 to 125 in both directions.
    overlap->SetTransform(AffineTransform{0.5, 0, 0, 0.5, 0, 0});
    EXPECT_EQ(root->HitTest(Point{60, 60}, nullptr), left.get());
    EXPECT_EQ(root->HitTest(Point{120, 120}, nullptr), overlap.get());
    // Undoing the scale gives 50 + (83 - 100) * 2 = 16 along each axis inside overlap, which lies
    // within inner.
    EXPECT_EQ(root->HitTest(Point{83, 83}, nullptr), inner.get());
}

TEST(View, PointsConvertThroughTheTree)
{
    auto root = std::make_shared<View>(Rect{{}, {200, 200}});
    auto child = std::make_shared<View>(Rect{{20, 30}, {100, 50}});
    auto grandchild = std::make_shared<View>(Rect{{5, 5}, {10, 10}});
    root->AddSubview(child);
    child->AddSubview(grandchild);
    // A null view stands for the top of the tree: (1, 2) + (5, 5) + (20, 30) = (26, 37). Stopping
    // at the child leaves out the last step.
    EXPECT_TRUE(Near(grandchild->ConvertPointToView(Point{1, 2}, nullptr), Point{26, 37}));
    EXPECT_TRUE(Near(grandchild->ConvertPointToView(Point{1, 2}, child.get()), Point{6, 7}));
    EXPECT_TRUE(Near(child->ConvertPointFromView(Point{26, 37}, nullptr), Point{6, 7}));
    // A scrolled bounds origin moves what the subviews show.
    child->SetBounds(Rect{{10, 0}, {100, 50}});
    // The bounds origin is subtracted on the way up: x is 0 + 5 - 10 + 20 = 15, while y is 0 + 5 +
    // 30 = 35.
    EXPECT_TRUE(Near(grandchild->ConvertPointToView(Point{0, 0}, nullptr), Point{15, 35}));
}

TEST_F(UIKitHostTest, ResizingTheWindowResizesItsFlexibleViews)
{
    auto window = ShowWindow(Size{400, 300});
    View* root = window->RootViewController()->GetView();
    auto widthOnly = std::make_shared<CountingView>(Rect{{10, 10}, {100, 50}});
    // Only the width may stretch, so the margins and the height keep their values when the parent
    // grows.
    widthOnly->SetAutoresizingMask(kAutoresizingFlexibleWidth);
    auto fixed = std::make_shared<View>(Rect{{10, 100}, {100, 50}});
    root->AddSubview(widthOnly);
    root->AddSubview(fixed);
    Turn();
    // The turn ran the layout pass; nothing here calls LayoutIfNeeded.
    EXPECT_EQ(widthOnly->layouts, 1);

    // The event alone carries the new size; the test does not resize the host window itself.
    Push(WindowEvent(*window, SDL_WINDOWEVENT_SIZE_CHANGED, 500, 340));
    Turn();
    EXPECT_TRUE(Near(window->Bounds(), Rect{{}, {500, 340}}));
    EXPECT_TRUE(Near(root->Frame(), Rect{{}, {500, 340}}));
    // The window grew by 100 in width and this view takes all of it, from 100 to 200; the 40 added
    // in height do not reach it.
    EXPECT_TRUE(Near(widthOnly->Frame(), Rect{{10, 10}, {200, 50}}));
    EXPECT_TRUE(Near(fixed->Frame(), Rect{{10, 100}, {100, 50}}));
    // The new width asked for one more layout, done within the same turn.
    EXPECT_EQ(widthOnly->layouts, 2);
}
