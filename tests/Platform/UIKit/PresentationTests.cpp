/*
 * Checks modal presentation through the window, the presenting controller and the presented one. A
 * noting controller writes its appearance calls into a string log owned by the test, and
 * completion blocks append to that same log, so one vector comparison settles both which calls
 * came and in what order. A transitioning delegate collects the controllers it is asked about on
 * dismissal. The first test follows one present and dismiss cycle, and the second looks at who
 * keeps the presented controller alive.
 */
#include "tests/Platform/UIKit/UIKitHostFixture.h"

#include "Platform/UIKit/View.h"
#include "Platform/UIKit/ViewController.h"
#include "Platform/UIKit/Window.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Writes down its appearance calls and whether it was being presented or
// dismissed during them.
class AppearanceNotingController : public uikit::ViewController
{
public:
    // Keeps a reference, so the log has to outlive the controller.
    explicit AppearanceNotingController(std::vector<std::string>& log) : m_Log(log) {}
    void ViewWillAppear(bool) override { Note("will appear"); }
    void ViewDidAppear(bool) override { Note("did appear"); }
    void ViewWillDisappear(bool) override { Note("will disappear"); }
    void ViewDidDisappear(bool) override { Note("did disappear"); }

private:
    // The two flags are read at the moment of the call, so an entry such as "will appear
    // presenting" proves the state was already set when the callback ran.
    void Note(const char* call)
    {
        m_Log.push_back(std::string(call) + (IsBeingPresented() ? " presenting" : "") +
                        (IsBeingDismissed() ? " dismissing" : ""));
    }
    std::vector<std::string>& m_Log;
};

struct DismissalNotingDelegate : uikit::ViewController::TransitioningDelegate
{
    // Returning null supplies no custom animation; being asked is what the test looks for.
    const void* AnimationControllerForDismissedController(uikit::ViewController* dismissed) override
    {
        asked.push_back(dismissed);
        return nullptr;
    }
    std::vector<uikit::ViewController*> asked;
};

TEST_F(UIKitHostTest, APresentedControllerCoversTheWindowUntilItIsDismissed)
{
    auto window = std::make_shared<uikit::Window>(uikit::Rect{{}, {300, 400}});
    auto root = std::make_shared<uikit::ViewController>();
    window->SetRootViewController(root);
    window->MakeKeyAndVisible();
    Turn();
    std::vector<std::string> log;
    auto presented = std::make_shared<AppearanceNotingController>(log);
    DismissalNotingDelegate delegate;
    presented->SetTransitioningDelegate(&delegate);

    // Without animation the completion has run by the time the call returns, after both appearance
    // calls, so the log can be compared at once.
    root->PresentViewController(presented, false, [&] { log.push_back("presented"); });
    EXPECT_EQ(log, (std::vector<std::string>{"will appear presenting", "did appear presenting", "presented"}));
    EXPECT_EQ(root->PresentedViewController(), presented.get());
    EXPECT_EQ(presented->PresentingViewController(), root.get());
    // The flag holds during the callbacks and is cleared again afterwards.
    EXPECT_FALSE(presented->IsBeingPresented());
    // Fatal on failure, because back() on an empty list is undefined.
    ASSERT_FALSE(window->Subviews().empty());
    EXPECT_EQ(window->Subviews().back().get(), presented->GetView()) << "in front of the root's view";
    EXPECT_EQ(presented->GetView()->Frame().size.width, 300.0);
    EXPECT_EQ(presented->GetView()->Frame().size.height, 400.0);

    // One at a time.
    std::vector<std::string> otherLog;
    auto other = std::make_shared<AppearanceNotingController>(otherLog);
    // A second presentation while one is up is ignored: the first stays, and the newcomer gets
    // neither callbacks nor a presenter.
    root->PresentViewController(other, false);
    EXPECT_EQ(root->PresentedViewController(), presented.get());
    EXPECT_TRUE(otherLog.empty());
    EXPECT_EQ(other->PresentingViewController(), nullptr);

    // Dismissed by itself: the delegate is asked, the view leaves.
    log.clear();
    presented->DismissViewController(false, [&] { log.push_back("dismissed"); });
    EXPECT_EQ(log, (std::vector<std::string>{"will disappear dismissing", "did disappear dismissing", "dismissed"}));
    EXPECT_EQ(delegate.asked, std::vector<uikit::ViewController*>{presented.get()});
    EXPECT_EQ(root->PresentedViewController(), nullptr);
    EXPECT_EQ(presented->PresentingViewController(), nullptr);
    EXPECT_FALSE(presented->IsBeingDismissed());
    EXPECT_EQ(presented->GetView()->Superview(), nullptr);

    // Nothing presented: nothing to dismiss.
    log.clear();
    // Neither the completion nor the delegate is called, so the count stays at the one from
    // before.
    root->DismissViewController(false, [&] { log.push_back("dismissed"); });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(delegate.asked.size(), 1u);
}

TEST_F(UIKitHostTest, ThePresenterDismissesAndItsReleaseLetsThePresentedViewGo)
{
    auto window = std::make_shared<uikit::Window>(uikit::Rect{{}, {200, 200}});
    auto root = std::make_shared<uikit::ViewController>();
    window->SetRootViewController(root);
    std::vector<std::string> log;
    auto presented = std::make_shared<AppearanceNotingController>(log);
    // Watches the controller without keeping it alive.
    std::weak_ptr<uikit::ViewController> watch = presented;
    root->PresentViewController(presented, false);
    // Drops the test's own reference, which leaves the presenter's as the one under test.
    presented.reset();
    EXPECT_FALSE(watch.expired()) << "the presenter holds it";
    root->DismissViewController(false);
    EXPECT_TRUE(watch.expired());

    auto again = std::make_shared<AppearanceNotingController>(log);
    auto presenter = std::make_shared<uikit::ViewController>();
    window->SetRootViewController(presenter);
    presenter->PresentViewController(again, false);
    // Makes sure the view was really in the hierarchy, or the null superview checked at the end
    // would prove nothing.
    ASSERT_NE(again->GetView()->Superview(), nullptr);
    window->SetRootViewController(root);
    // Replacing the root and then dropping this reference releases the presenter while it is still
    // presenting. The test still holds the presented controller, so its cleared links can be
    // inspected.
    presenter.reset();
    EXPECT_EQ(again->PresentingViewController(), nullptr);
    EXPECT_EQ(again->GetView()->Superview(), nullptr);
}
} // namespace
