#pragma once

// The game's full-screen view: it keeps the size its surface was built for
// and the content orientation the engine settled on, and rebuilds the main
// display's surface when its bounds change or the engine wants another
// surface. Main thread only.

#include "Classes/UI/CorvaRenderingView.h"

#include <cstdint>

// A subview that wants to hear of the game view's layouts.
struct CorvaViewLayoutListener
{
    virtual ~CorvaViewLayoutListener() = default;
    virtual void OnCorvaUpdateViewLayout() = 0;
};

class CorvaView : public CorvaRenderingView
{
public:
    // Scale factor 1.
    explicit CorvaView(const uikit::Rect& frame);
    CorvaView(const uikit::Rect& frame, double scaleFactor);
    // The main screen's bounds and scale factor.
    static std::shared_ptr<CorvaView> InitFromMainScreen();

    // The engine is told the size in pixels (truncated) and the content
    // orientation, which it may swap to match the aspect.
    void OnUpdateSurfaceSize(uikit::Size size);
    void LayoutSubviews() override;
    // o is 0 for none: the content orientation becomes n; otherwise it
    // turns as the interface turns from o to n.
    void WillRotateToOrientation(int32_t newOrientation, int32_t oldOrientation);
    // After a bounds change: the surface rebuilt and one frame drawn.
    void DidRotate();
    void RecreateGLESSurfaceIfNeeded();
    void RecreateGLESSurface();

    int32_t ContentOrientation() const { return m_CurOrientation; }
    uikit::Size SurfaceSize() const { return m_SurfaceSize; }
    bool NeedsRecreate() const { return m_RecreateView; }

private:
    void InitImpl(const uikit::Rect& frame, double scaleFactor);

    uikit::Size m_SurfaceSize;
    int32_t m_CurOrientation = 0;
    bool m_RecreateView = false;
};
