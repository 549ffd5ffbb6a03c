#pragma once

// A view controller: owns a view, answers which interface orientations it
// supports, and hears of layouts, appearance and size transitions of its
// view. Main thread only.

#include "Platform/UIKit/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace uikit
{
class View;
class Window;

// Interface orientations: 0 none, 1 portrait, 2 portrait upside down,
// 3 landscape right, 4 landscape left; the mask of o is 1 << o.
enum InterfaceOrientation : int
{
    kOrientationNone = 0,
    kOrientationPortrait = 1,
    kOrientationPortraitUpsideDown = 2,
    kOrientationLandscapeRight = 3,
    kOrientationLandscapeLeft = 4,
};
constexpr uint32_t kOrientationMaskAll = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4);

// The rotation from one interface orientation to another: portrait 0,
// upside down pi, landscape right pi/2, landscape left -pi/2.
AffineTransform RotationBetweenOrientations(int from, int to);

// What a size transition hands the controller: the rotation of the
// interface, and blocks to run alongside it and at its end (after the new
// layout).
class TransitionCoordinator
{
public:
    typedef std::function<void()> Block;

    explicit TransitionCoordinator(const AffineTransform& target) : m_Target(target) {}
    AffineTransform TargetTransform() const { return m_Target; }
    // Nothing animates here.
    double TransitionDuration() const { return 0.0; }
    void AnimateAlongsideTransition(Block animation, Block completion);

    // Runs the animations, then the completions, once.
    void Finish();

private:
    AffineTransform m_Target;
    std::vector<Block> m_Animations;
    std::vector<Block> m_Completions;
};

class ViewController : public std::enable_shared_from_this<ViewController>
{
public:
    ViewController() = default;
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Loads the view on first use (LoadView, then ViewDidLoad).
    View* GetView();
    std::shared_ptr<View> ViewShared();
    bool IsViewLoaded() const { return m_View != nullptr; }
    // Replaces the view; in a window whose root this is, the new view takes
    // the old one's place.
    void SetView(std::shared_ptr<View> view);
    virtual void LoadView();
    virtual void ViewDidLoad() {}

    virtual bool ShouldAutorotate() const { return true; }
    // A mask of 1 << orientation.
    virtual uint32_t SupportedInterfaceOrientations() const { return kOrientationMaskAll; }
    // The orientation of the window whose root this is; 0 otherwise.
    int GetInterfaceOrientation() const;

    // Before the window takes the new size: a flip between a portrait and a
    // landscape shape, with the interface's rotation as the target.
    virtual void ViewWillTransitionToSize(Size size, TransitionCoordinator& coordinator);
    virtual void ViewWillLayoutSubviews() {}
    virtual void ViewDidLayoutSubviews() {}
    virtual void ViewWillAppear(bool animated);
    virtual void ViewDidAppear(bool animated);
    virtual void ViewWillDisappear(bool animated);
    virtual void ViewDidDisappear(bool animated);

    // Each window's root controller is asked again which orientation it
    // wants for the window's shape; a change runs a transition.
    static void AttemptRotationToDeviceOrientation();

    // Presents controller over this one: its view fills this view's window,
    // above every other view. Views never animate here, so the presentation
    // is over when the call returns (IsBeingPresented holds during its
    // appearance calls). One at a time: a second is refused with a warning.
    void PresentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = nullptr);
    // Dismisses what this one presents or, presented itself, this one; the
    // dismissed controller's transitioning delegate is asked first.
    void DismissViewController(bool animated, std::function<void()> completion = nullptr);
    ViewController* PresentedViewController() const { return m_Presented.get(); }
    ViewController* PresentingViewController() const { return m_Presenting; }
    bool IsBeingPresented() const { return m_BeingPresented; }
    bool IsBeingDismissed() const { return m_BeingDismissed; }

    // Asked for the animation of a dismissal; null runs the default one.
    class TransitioningDelegate
    {
    public:
        virtual ~TransitioningDelegate() = default;
        virtual const void* AnimationControllerForDismissedController(ViewController* dismissed) = 0;
    };
    // Not owned.
    void SetTransitioningDelegate(TransitioningDelegate* delegate) { m_TransitioningDelegate = delegate; }
    TransitioningDelegate* GetTransitioningDelegate() const { return m_TransitioningDelegate; }

private:
    friend class Window;
    Window* m_RootOf = nullptr;
    std::shared_ptr<View> m_View;
    std::shared_ptr<ViewController> m_Presented;
    ViewController* m_Presenting = nullptr;
    bool m_BeingPresented = false;
    bool m_BeingDismissed = false;
    TransitioningDelegate* m_TransitioningDelegate = nullptr;
};
} // namespace uikit
