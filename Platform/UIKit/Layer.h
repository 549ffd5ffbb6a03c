#pragma once

// What a view draws into: bounds follow the view's, the contents scale its
// content scale factor.

#include "Platform/UIKit/Geometry.h"

namespace uikit
{
class View;

class Layer
{
public:
    Layer() = default;
    virtual ~Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    Rect Bounds() const { return m_Bounds; }
    void SetBounds(const Rect& bounds) { m_Bounds = bounds; }
    double ContentsScale() const { return m_ContentsScale; }
    void SetContentsScale(double scale) { m_ContentsScale = scale > 0.0 ? scale : 1.0; }
    bool IsOpaque() const { return m_Opaque; }
    void SetOpaque(bool opaque) { m_Opaque = opaque; }
    // The view that owns the layer, or null.
    View* Delegate() const { return m_View; }

private:
    friend class View;
    Rect m_Bounds;
    double m_ContentsScale = 1.0;
    bool m_Opaque = false;
    View* m_View = nullptr;
};
} // namespace uikit
