/*
 * Runs the life of a view controller: loading its view on first use, presenting and dismissing
 * another controller, and working out the rotation between orientations. The presenting controller
 * owns the presented one, which points back with a raw pointer that is cleared on dismissal or
 * destruction. SetView moves the view's link to its controller along with the view. Appearance
 * calls and completions run before the presenting or dismissing call returns.
 */
#include "Platform/UIKit/ViewController.h"

#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/View.h"
#include "Platform/UIKit/Window.h"

#include <cmath>
#include <cstdio>

namespace uikit
{
namespace
{
// Portrait, none and unknown values share the angle zero.
double OrientationAngle(int orientation)
{
    switch (orientation)
    {
    case kOrientationPortraitUpsideDown:
        return M_PI;
    case kOrientationLandscapeRight:
        return M_PI / 2.0;
    case kOrientationLandscapeLeft:
        return -M_PI / 2.0;
    default:
        return 0.0;
    }
}
} // namespace

AffineTransform RotationBetweenOrientations(int from, int to)
{
    double angle = OrientationAngle(to) - OrientationAngle(from);
    // Brings the difference above -pi and up to pi, the shorter way round: landscape left to
    // upside down is pi + pi/2 = 3pi/2 and becomes -pi/2. A half turn always comes out as +pi.
    if (angle > M_PI)
        angle -= 2.0 * M_PI;
    if (angle <= -M_PI)
        angle += 2.0 * M_PI;
    AffineTransform t = AffineTransform::Rotation(angle);
    // Quarter turns are exact.
    auto snap = [](double& v)
    {
        // In floating point the cosine of pi/2 is about 6e-17, not 0. Only values this close to a
        // whole number are changed.
        const double r = std::round(v);
        if (std::fabs(v - r) < 1e-12)
            v = r;
    };
    snap(t.a);
    snap(t.b);
    snap(t.c);
    snap(t.d);
    return t;
}

void TransitionCoordinator::AnimateAlongsideTransition(Block animation, Block completion)
{
    if (animation)
        m_Animations.push_back(std::move(animation));
    if (completion)
        m_Completions.push_back(std::move(completion));
}

void TransitionCoordinator::Finish()
{
    std::vector<Block> animations;
    // Emptied before the blocks run, so a second Finish does not repeat them and a block may
    // register more without changing the list being walked.
    animations.swap(m_Animations);
    for (Block& block : animations)
        block();
    std::vector<Block> completions;
    // Taken only after the animations, so completions they register still run in this call.
    completions.swap(m_Completions);
    for (Block& block : completions)
        block();
}

ViewController::~ViewController()
{
    if (m_Presented)
    {
        // Others may keep the presented controller alive, so it must not go on pointing to this
        // one.
        m_Presented->m_Presenting = nullptr;
        if (m_Presented->m_View)
            m_Presented->m_View->RemoveFromSuperview();
    }
    // The view may belong to another controller by now; that link is left alone.
    if (m_View && m_View->m_Controller == this)
        m_View->m_Controller = nullptr;
}

void ViewController::PresentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion)
{
    if (!controller || controller.get() == this)
        return;
    // Refuses both when this one already presents and when the other is already presented
    // elsewhere.
    if (m_Presented || controller->m_Presenting != nullptr)
    {
        std::fprintf(stderr, "Warning: attempt to present a view controller while a presentation is in progress\n");
        return;
    }
    m_Presented = controller;
    controller->m_Presenting = this;
    controller->m_BeingPresented = true;
    // May load this controller's view. Without a window the presentation still holds and the
    // appearance calls are made, but the new view is added nowhere.
    View* own = GetView();
    Window* window = own != nullptr ? own->GetWindow() : nullptr;
    controller->ViewWillAppear(animated);
    // The presented view may be loaded only here, after ViewWillAppear.
    const std::shared_ptr<View> view = controller->ViewShared();
    if (window != nullptr && view)
    {
        view->SetFrame(window->Bounds());
        window->AddSubview(view);
    }
    controller->ViewDidAppear(animated);
    controller->m_BeingPresented = false;
    if (completion)
        completion();
}

void ViewController::DismissViewController(bool animated, std::function<void()> completion)
{
    // Kept alive to the end: the dismissal may drop the last other hold.
    std::shared_ptr<ViewController> dismissed;
    ViewController* presenting = nullptr;
    // What this one presents goes first; only a controller that presents nothing dismisses itself.
    if (m_Presented)
    {
        dismissed = m_Presented;
        presenting = this;
    }
    else if (m_Presenting != nullptr)
    {
        dismissed = shared_from_this();
        presenting = m_Presenting;
    }
    // The flag stops a second dismissal begun from one of the callbacks below.
    if (!dismissed || dismissed->m_BeingDismissed)
        return;
    dismissed->m_BeingDismissed = true;
    if (TransitioningDelegate* delegate = dismissed->m_TransitioningDelegate)
        delegate->AnimationControllerForDismissedController(dismissed.get());
    dismissed->ViewWillDisappear(animated);
    if (dismissed->m_View)
        dismissed->m_View->RemoveFromSuperview();
    dismissed->ViewDidDisappear(animated);
    dismissed->m_Presenting = nullptr;
    dismissed->m_BeingDismissed = false;
    // Released before the completion runs, so that the completion can present again without being
    // refused.
    if (presenting->m_Presented == dismissed)
        presenting->m_Presented.reset();
    if (completion)
        completion();
}

View* ViewController::GetView()
{
    return ViewShared().get();
}

std::shared_ptr<View> ViewController::ViewShared()
{
    if (!m_View)
    {
        // An override of LoadView must set the view before it calls GetView; with m_View still
        // null, loading would start over. If it sets none, a plain view is put in before
        // ViewDidLoad.
        LoadView();
        if (!m_View)
            SetView(std::make_shared<View>());
        ViewDidLoad();
    }
    return m_View;
}

void ViewController::LoadView()
{
    const std::shared_ptr<Screen> screen = Screen::Main();
    SetView(std::make_shared<View>(screen ? screen->Bounds() : Rect()));
}

void ViewController::SetView(std::shared_ptr<View> view)
{
    if (view == m_View)
        return;
    // Held to the end, because the old view's superview is still asked for after the member has
    // changed.
    std::shared_ptr<View> old = std::move(m_View);
    if (old && old->m_Controller == this)
        old->m_Controller = nullptr;
    m_View = std::move(view);
    if (m_View)
        m_View->m_Controller = this;
    // Only an old view that was really in the window is replaced there. By now m_View holds the
    // new view or null.
    if (m_RootOf != nullptr && old && old->Superview() == m_RootOf)
    {
        old->RemoveFromSuperview();
        m_RootOf->InstallRootView();
    }
}

int ViewController::GetInterfaceOrientation() const
{
    return m_RootOf != nullptr ? m_RootOf->GetInterfaceOrientation() : kOrientationNone;
}

void ViewController::ViewWillTransitionToSize(Size, TransitionCoordinator&) {}

void ViewController::ViewWillAppear(bool) {}

void ViewController::ViewDidAppear(bool) {}

void ViewController::ViewWillDisappear(bool) {}

void ViewController::ViewDidDisappear(bool) {}

void ViewController::AttemptRotationToDeviceOrientation()
{
    // Passes each window its present size, so the shape stays and only the orientation is asked
    // anew.
    for (Window* window : Window::AllWindows())
        window->UpdateInterfaceOrientation(window->Bounds().size, false);
}
} // namespace uikit
