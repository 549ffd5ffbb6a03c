#pragma once

// A window: the root of a view tree, shown by the host (an SDL window,
// created without GL when headless). Its size follows the host window's;
// its root view controller's view fills it, and the interface orientation
// follows its shape. Main thread only.

#include "Platform/UIKit/View.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace uikit
{
class Screen;
class ViewController;

class Window : public View
{
public:
    // Hidden, on the main screen; frame in the screen's points.
    explicit Window(const Rect& frame);
    ~Window() override;

    void MakeKeyAndVisible();
    void SetHidden(bool hidden) override;
    bool IsKeyWindow() const;
    static Window* KeyWindow();
    static const std::vector<Window*>& AllWindows();

    // Installs the controller's view to fill the window (flexible width and
    // height); the old root's view leaves.
    void SetRootViewController(std::shared_ptr<ViewController> controller);
    ViewController* RootViewController() const { return m_Root.get(); }
    std::shared_ptr<Screen> GetScreen() const { return m_Screen; }
    // Null takes the window off every screen (hidden).
    void SetScreen(std::shared_ptr<Screen> screen);

    // The device's orientation where known and the root controller
    // autorotates to it; else taller-or-square shapes turn to 1 (else 2),
    // wider ones to 3 (else 4), the first the root controller supports, else
    // its first supported. The window's sides then exchange to fit it.
    int GetInterfaceOrientation() const { return m_Orientation; }

    // Pixels of the host window's drawable (differs from points on
    // high-DPI); the bounds' size where there is no host window.
    Size DrawablePixelSize() const;
    // The host's id of the window; 0 without a host window.
    uint32_t HostWindowID() const;
    static Window* FromHostWindowID(uint32_t id);
    // The host's window, for the layer's own sources; null without one.
    void* HostHandle() const { return m_Host; }

    // The host window took a new size (points): a flip of aspect turns the
    // interface first, with a size transition.
    void HostResized(Size size);
    // Orientation for size; a change is a transition when the window has a
    // root controller. resizing: only a flip of shape may turn it.
    void UpdateInterfaceOrientation(Size size, bool resizing);

    void LayoutSubviews() override;

private:
    friend class ViewController;
    void InstallRootView();
    uint32_t SupportedMask() const;
    int ChooseOrientation(Size size, bool fallBack) const;
    int PreferredOrientation(Size size) const;
    // An orientation of the other shape than the window's turns the window:
    // the host window's width and height exchange.
    void MatchSidesToOrientation();
    // The size with its sides exchanged when its shape is not the orientation's.
    static Size SidesFor(int orientation, Size size);

    void* m_Host = nullptr;
    std::shared_ptr<Screen> m_Screen;
    std::shared_ptr<ViewController> m_Root;
    int m_Orientation = 0;
    bool m_Visible = false;
};
} // namespace uikit
