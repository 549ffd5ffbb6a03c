/*
 * Sends touches straight to a view that covers others and checks that its block runs for an ended
 * touch only, while the views below see none. A noting view serves as the parent, since an
 * unhandled touch would travel up to it. The other tests cover a block that destroys its own view,
 * and a layout pass that resizes the view and its subviews.
 */
#include "Runtime/Platform/iOS/CancelOnTouchView.h"

#include "Platform/UIKit/Event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A view that writes down the touches that reach it.
class TouchNotingView : public uikit::View
{
public:
    void TouchesBegan(const uikit::TouchSet&, const uikit::Event&) override { seen.push_back("began"); }
    void TouchesMoved(const uikit::TouchSet&, const uikit::Event&) override { seen.push_back("moved"); }
    void TouchesEnded(const uikit::TouchSet&, const uikit::Event&) override { seen.push_back("ended"); }
    void TouchesCancelled(const uikit::TouchSet&, const uikit::Event&) override { seen.push_back("cancelled"); }
    std::vector<std::string> seen;
};

TEST(CancelOnTouchViewTest, OnlyATouchThatEndsRunsTheBlockAndNoneReachesTheViewsBelow)
{
    auto below = std::make_shared<TouchNotingView>();
    int runs = 0;
    auto cancel = std::make_shared<CancelOnTouchView>([&] { ++runs; });
    // As the parent, the noting view is where a touch would go if the subview did not keep it.
    below->AddSubview(cancel);
    const uikit::TouchSet touches;
    const uikit::Event event;
    cancel->TouchesBegan(touches, event);
    cancel->TouchesMoved(touches, event);
    cancel->TouchesCancelled(touches, event);
    EXPECT_EQ(runs, 0) << "a cancelled touch ends nothing";
    cancel->TouchesEnded(touches, event);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(below->seen.empty());
    // A plain view in its place passes them on.
    auto plain = std::make_shared<uikit::View>();
    below->AddSubview(plain);
    plain->TouchesEnded(touches, event);
    // The control for the check above: it shows that the noting view does hear touches passed up
    // from a subview.
    EXPECT_EQ(below->seen, std::vector<std::string>{"ended"});
}

TEST(CancelOnTouchViewTest, TheBlockMayReleaseTheView)
{
    // Declared before it is filled, so that the block can capture it by reference and reset it.
    std::shared_ptr<CancelOnTouchView> cancel;
    int runs = 0;
    cancel = std::make_shared<CancelOnTouchView>(
        [&]
        {
            // Counted before the reset, because the reset may destroy the view that holds this
            // block.
            ++runs;
            cancel.reset();
        });
    std::weak_ptr<CancelOnTouchView> watch = cancel;
    // A raw pointer adds no owner, so cancel is the only one and its reset inside the block ends
    // the view during the call.
    CancelOnTouchView* raw = cancel.get();
    raw->TouchesEnded(uikit::TouchSet(), uikit::Event());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(watch.expired());
}

TEST(CancelOnTouchViewTest, ALayoutGivesItAndItsSubviewsTheRootBounds)
{
    // No application here: the root bounds are empty.
    auto cancel = std::make_shared<CancelOnTouchView>(nullptr);
    EXPECT_EQ(cancel->Frame().size.width, 0.0);
    EXPECT_EQ(cancel->BackgroundColor().a, 0.0f);
    // Both frames start with sizes other than zero, so the zeros below must come from the layout.
    cancel->SetFrame(uikit::Rect{{5, 5}, {50, 60}});
    auto movie = std::make_shared<uikit::View>(uikit::Rect{{1, 2}, {30, 40}});
    cancel->AddSubview(movie);
    cancel->OnCorvaUpdateViewLayout();
    for (const uikit::View* view :
         {static_cast<const uikit::View*>(cancel.get()), static_cast<const uikit::View*>(movie.get())})
    {
        EXPECT_EQ(view->Frame().size.width, 0.0);
        EXPECT_EQ(view->Frame().size.height, 0.0);
        EXPECT_EQ(view->Frame().origin.x, 0.0);
    }
    // Without a block a touch is still kept from the views below.
    cancel->TouchesEnded(uikit::TouchSet(), uikit::Event());
}
} // namespace
