#include "Platform/UIKit/GLLayer.h"

#include "Platform/UIKit/HostInternal.h"

#include <cmath>

namespace uikit
{
GLLayer::~GLLayer()
{
    // A context still current with it keeps it until it moves on.
    if (m_Pbuffer != nullptr)
        eglDestroySurface(host::EglDisplay(), static_cast<EGLSurface>(m_Pbuffer));
}

int GLLayer::DrawableWidth() const
{
    return static_cast<int>(std::lround(Bounds().size.width * ContentsScale()));
}

int GLLayer::DrawableHeight() const
{
    return static_cast<int>(std::lround(Bounds().size.height * ContentsScale()));
}
} // namespace uikit
