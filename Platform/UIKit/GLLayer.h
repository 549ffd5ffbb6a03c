#pragma once

// The layer whose drawable a GL context gives a renderbuffer its storage
// from (RenderbufferStorageFromDrawable) and presents (PresentRenderbuffer):
// in a window, the window's GL surface; headless, a pbuffer of the layer's
// size in pixels.

#include "Platform/UIKit/Layer.h"

#include <functional>
#include <string>

namespace uikit
{
constexpr const char* kColorFormatRGBA8 = "EAGLColorFormatRGBA8";

class GLLayer : public Layer
{
public:
    GLLayer() = default;
    ~GLLayer() override;

    // Drawable properties: the contents are not kept between presents, and
    // the colour format is RGBA8 (the only one).
    bool RetainedBacking() const { return m_RetainedBacking; }
    void SetRetainedBacking(bool retained) { m_RetainedBacking = retained; }
    const std::string& ColorFormat() const { return m_ColorFormat; }
    void SetColorFormat(std::string format) { m_ColorFormat = std::move(format); }

    // The drawable's size: the bounds times the contents scale, rounded.
    int DrawableWidth() const;
    int DrawableHeight() const;

    // Called by PresentRenderbuffer after the copy into the default
    // framebuffer and before the swap, with that framebuffer bound for
    // reading (tests and the player read the frame back there). Headless,
    // a present without an observer makes no copy: set one only for the
    // frames to be read.
    typedef std::function<void(GLLayer& layer)> PresentObserver;
    void SetPresentObserver(PresentObserver observer) { m_PresentObserver = std::move(observer); }
    const PresentObserver& GetPresentObserver() const { return m_PresentObserver; }

private:
    friend class GLContext;
    bool m_RetainedBacking = false;
    std::string m_ColorFormat = kColorFormatRGBA8;
    PresentObserver m_PresentObserver;
    // Headless: the pbuffer (an EGLSurface) and its size.
    void* m_Pbuffer = nullptr;
    int m_PbufferWidth = 0;
    int m_PbufferHeight = 0;
};
} // namespace uikit
