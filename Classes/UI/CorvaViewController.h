#pragma once

// The game's view controllers: the base posts the view notifications that
// other shell parts listen to and turns the delegate's content orientation
// with size transitions; the default controller autorotates among the
// orientations the engine allows, the four locked ones keep one orientation.
// Main thread only.

#include "Platform/UIKit/ViewController.h"

#include <cstdint>

namespace uikit
{
struct Notification;
}

// The view notifications.
constexpr const char* kCorvaViewWillLayoutSubviews = "kCorvaViewWillLayoutSubviews";
constexpr const char* kCorvaViewDidLayoutSubviews = "kCorvaViewDidLayoutSubviews";
constexpr const char* kCorvaViewWillDisappear = "kCorvaViewWillDisappear";
constexpr const char* kCorvaViewDidDisappear = "kCorvaViewDidDisappear";
constexpr const char* kCorvaViewWillAppear = "kCorvaViewWillAppear";
constexpr const char* kCorvaViewDidAppear = "kCorvaViewDidAppear";
// Only a rotation handler of systems before 8 would post these; every
// system the layer reports is newer, so nothing posts them.
constexpr const char* kCorvaInterfaceWillChangeOrientation = "kCorvaInterfaceWillChangeOrientation";
constexpr const char* kCorvaInterfaceDidChangeOrientation = "kCorvaInterfaceDidChangeOrientation";

// A view-event listener implements the handlers it wants among these.
class CorvaViewEventListener
{
public:
    virtual ~CorvaViewEventListener() = default;
};
struct CorvaViewWillLayoutSubviewsHandler
{
    virtual void ViewWillLayoutSubviews(const uikit::Notification& notification) = 0;
};
struct CorvaViewDidLayoutSubviewsHandler
{
    virtual void ViewDidLayoutSubviews(const uikit::Notification& notification) = 0;
};
struct CorvaViewWillDisappearHandler
{
    virtual void ViewWillDisappear(const uikit::Notification& notification) = 0;
};
struct CorvaViewDidDisappearHandler
{
    virtual void ViewDidDisappear(const uikit::Notification& notification) = 0;
};
struct CorvaViewWillAppearHandler
{
    virtual void ViewWillAppear(const uikit::Notification& notification) = 0;
};
struct CorvaViewDidAppearHandler
{
    virtual void ViewDidAppear(const uikit::Notification& notification) = 0;
};
struct CorvaInterfaceWillChangeOrientationHandler
{
    virtual void InterfaceWillChangeOrientation(const uikit::Notification& notification) = 0;
};
struct CorvaInterfaceDidChangeOrientationHandler
{
    virtual void InterfaceDidChangeOrientation(const uikit::Notification& notification) = 0;
};

// Registers the listener for each notification whose handler it implements
// (any sender); the remove takes it off all eight.
void CorvaAddViewEventListener(CorvaViewEventListener* listener);
void CorvaRemoveViewEventListener(CorvaViewEventListener* listener);

class CorvaViewControllerBase : public uikit::ViewController
{
public:
    bool ShouldAutorotate() const override { return true; }
    // Info.plist "UIStatusBarHidden", true when absent; read once.
    bool PrefersStatusBarHidden() const;
    // 1 (light content) for "UIStatusBarStyleLightContent", else 0; read once.
    int32_t PreferredStatusBarStyle() const;
    // All four edges.
    uint32_t PreferredScreenEdgesDeferringSystemGestures() const { return 15; }

    void ViewWillLayoutSubviews() override;
    void ViewDidLayoutSubviews() override;
    void ViewWillAppear(bool animated) override;
    void ViewDidAppear(bool animated) override;
    void ViewWillDisappear(bool animated) override;
    void ViewDidDisappear(bool animated) override;
    // The interface turns: the application delegate hears of it before the
    // new layout and again after it.
    void ViewWillTransitionToSize(uikit::Size size, uikit::TransitionCoordinator& coordinator) override;
};

class CorvaDefaultViewController : public CorvaViewControllerBase
{
public:
    // The orientations the engine allows for autorotation.
    uint32_t SupportedInterfaceOrientations() const override;
};

// A controller locked to one orientation.
class CorvaLockedViewController : public CorvaViewControllerBase
{
public:
    explicit CorvaLockedViewController(int32_t orientation) : m_Orientation(orientation) {}
    int32_t LockedOrientation() const { return m_Orientation; }
    uint32_t SupportedInterfaceOrientations() const override;
    // Tells the application delegate its orientation first.
    void ViewWillAppear(bool animated) override;

private:
    int32_t m_Orientation;
};

class CorvaPortraitOnlyViewController : public CorvaLockedViewController
{
public:
    CorvaPortraitOnlyViewController() : CorvaLockedViewController(1) {}
};
class CorvaPortraitUpsideDownOnlyViewController : public CorvaLockedViewController
{
public:
    CorvaPortraitUpsideDownOnlyViewController() : CorvaLockedViewController(2) {}
};
class CorvaLandscapeRightOnlyViewController : public CorvaLockedViewController
{
public:
    CorvaLandscapeRightOnlyViewController() : CorvaLockedViewController(3) {}
};
class CorvaLandscapeLeftOnlyViewController : public CorvaLockedViewController
{
public:
    CorvaLandscapeLeftOnlyViewController() : CorvaLockedViewController(4) {}
};

// An Info.plist value as a boolean: fallback when absent, and (with a
// warning) when it is neither a boolean nor a number.
bool InfoPlistBool(const char* key, bool fallback);
// An Info.plist integer: fallback when absent or (with a warning) not a number.
int64_t InfoPlistInteger(const char* key, int64_t fallback);
