#include "Platform/UIKit/ViewController.h"

#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/View.h"
#include "Platform/UIKit/Window.h"

#include <cmath>

namespace uikit
{
namespace
{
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
    if (angle > M_PI)
        angle -= 2.0 * M_PI;
    if (angle <= -M_PI)
        angle += 2.0 * M_PI;
    AffineTransform t = AffineTransform::Rotation(angle);
    // Quarter turns are exact.
    auto snap = [](double& v)
    {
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
    animations.swap(m_Animations);
    for (Block& block : animations)
        block();
    std::vector<Block> completions;
    completions.swap(m_Completions);
    for (Block& block : completions)
        block();
}

ViewController::~ViewController()
{
    if (m_View && m_View->m_Controller == this)
        m_View->m_Controller = nullptr;
}

View* ViewController::GetView()
{
    return ViewShared().get();
}

std::shared_ptr<View> ViewController::ViewShared()
{
    if (!m_View)
    {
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
    std::shared_ptr<View> old = std::move(m_View);
    if (old && old->m_Controller == this)
        old->m_Controller = nullptr;
    m_View = std::move(view);
    if (m_View)
        m_View->m_Controller = this;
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
    for (Window* window : Window::AllWindows())
        window->UpdateInterfaceOrientation(window->Bounds().size, false);
}
} // namespace uikit
