#pragma once

// The view the engine renders into. Its layer is made by the layer factory
// that InitializeForAPI installs for the rendering API: the OpenGL ES layer
// for 2 and 3, the Metal layer for 4; none for any other id, and none
// before the call, when the view has a plain layer.

#include "Platform/UIKit/View.h"

#include <cstdint>
#include <memory>

namespace uikit
{
class GLLayer;
}

class CorvaRenderingView : public uikit::View
{
public:
    typedef std::shared_ptr<uikit::Layer> (*LayerFactory)();

    explicit CorvaRenderingView(const uikit::Rect& frame) : uikit::View(frame) {}

    static void InitializeForAPI(int32_t api);
    // Null until InitializeForAPI installs one.
    static LayerFactory LayerClass();

    // The view's layer when it is an OpenGL ES or a Metal one, else null.
    std::shared_ptr<uikit::GLLayer> GLLayerPointer();

    // Into the touch pool.
    void TouchesBegan(const uikit::TouchSet& touches, const uikit::Event& event) override;
    void TouchesMoved(const uikit::TouchSet& touches, const uikit::Event& event) override;
    void TouchesEnded(const uikit::TouchSet& touches, const uikit::Event& event) override;
    void TouchesCancelled(const uikit::TouchSet& touches, const uikit::Event& event) override;

protected:
    std::shared_ptr<uikit::Layer> MakeLayer() override;

private:
    std::shared_ptr<uikit::Layer> m_Layer;
};
