#pragma once

// The launch screen between launch and the first frame: the view keeps the
// launch image it picked (by device, screen size, scale and orientation)
// upright while the interface turns. The layer draws no images: the window
// shows the clear colour until the first frame. One instance at a time.
// Main thread only.

#include "Classes/UI/CorvaViewController.h"
#include "Platform/UIKit/View.h"

#include <cstdint>
#include <memory>
#include <string>

namespace uikit
{
class Value;
class Window;
} // namespace uikit

// What the launch screen reads once at its creation.
struct LaunchScreenSettings
{
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeRight = false;
    bool landscapeLeft = false;
    bool rotating = false;
    bool useStoryboard = false;
    int32_t fixedOrientation = 1;

    bool AnyPortrait() const { return portrait || portraitUpsideDown; }
    bool AnyLandscape() const { return landscapeRight || landscapeLeft; }
    uint32_t SupportedMask() const;
};
// From the Info.plist, the device idiom, the main screen's size in points
// and whether the system is 8 or later; the flags as the launch screen keeps
// them (a fixed screen drops what it does not show).
LaunchScreenSettings ComputeLaunchScreenSettings(const uikit::Value& info, int32_t idiom, uikit::Size screen,
                                                 bool osAtLeast8);

// The launch image's file name (without ".png") for the device idiom, the
// screen's size in points, its scale and the orientation.
struct LaunchImageQuery
{
    int32_t idiom = 0;
    uikit::Size screen;
    double scale = 1.0;
    bool osAtLeast7 = true;
    int32_t orientation = 1;
    LaunchScreenSettings settings;
};
std::string LaunchImageFileName(const LaunchImageQuery& query);

class SplashScreen : public uikit::View
{
public:
    explicit SplashScreen(const uikit::Rect& frame);
    ~SplashScreen() override;
    static SplashScreen* Instance();

    // Tells the engine the size and orientation, then picks the image.
    void UpdateOrientation(int32_t orientation);
    void LayoutSubviews() override;
    void FreeSubviews();

    // The file name tried last, and the bundle's file found for it ("" when
    // there is none: the image stays empty).
    const std::string& ImageName() const { return m_ImageName; }
    const std::string& ImagePath() const { return m_ImagePath; }
    uikit::View* ImageView() const { return m_ImageView.get(); }

private:
    std::shared_ptr<uikit::View> m_ImageView;
    std::string m_ImageName;
    std::string m_ImagePath;
};

class SplashScreenController : public CorvaViewControllerBase
{
public:
    ~SplashScreenController() override;
    static SplashScreenController* Instance();
    static const LaunchScreenSettings& Settings();

    void Create(const std::shared_ptr<uikit::Window>& window);
    bool ShouldAutorotate() const override { return true; }
    uint32_t SupportedInterfaceOrientations() const override;
    // A rotating launch screen follows the turn; a fixed one is turned back
    // at the end.
    void ViewWillTransitionToSize(uikit::Size size, uikit::TransitionCoordinator& coordinator) override;

private:
    std::shared_ptr<SplashScreen> m_View;
};

// A new launch screen in the window (the current one replaced), and its removal.
void ShowSplashScreen(const std::shared_ptr<uikit::Window>& window);
void HideSplashScreen();
