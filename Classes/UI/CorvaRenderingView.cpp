/*
 * Picks the kind of layer the rendering view gets and sends its touches to the touch pool.
 * InitializeForAPI sets a factory shared by all these views, and MakeLayer uses whichever is set
 * when it runs.
 */
#include "Classes/UI/CorvaRenderingView.h"

#include "Classes/Corva/TouchPool.h"
#include "Platform/Metal/MetalLayer.h"
#include "Platform/UIKit/GLLayer.h"

namespace
{
CorvaRenderingView::LayerFactory s_LayerClass = nullptr;

std::shared_ptr<uikit::Layer> MakeGLLayer()
{
    return std::make_shared<uikit::GLLayer>();
}

std::shared_ptr<uikit::Layer> MakeMetalLayer()
{
    return std::make_shared<metal::MetalLayer>();
}
} // namespace

void CorvaRenderingView::InitializeForAPI(int32_t api)
{
    // An id other than 2, 3 or 4 also clears a factory set earlier, and MakeLayer then falls back
    // to the base view's layer.
    s_LayerClass = api == 2 || api == 3 ? &MakeGLLayer : api == 4 ? &MakeMetalLayer : nullptr;
}

CorvaRenderingView::LayerFactory CorvaRenderingView::LayerClass()
{
    return s_LayerClass;
}

std::shared_ptr<uikit::GLLayer> CorvaRenderingView::GLLayerPointer()
{
    // Called for its effect, not its result: m_Layer is set only in MakeLayer.
    GetLayer();
    return std::dynamic_pointer_cast<uikit::GLLayer>(m_Layer);
}

std::shared_ptr<uikit::Layer> CorvaRenderingView::MakeLayer()
{
    m_Layer = s_LayerClass != nullptr ? s_LayerClass() : uikit::View::MakeLayer();
    return m_Layer;
}

void CorvaRenderingView::TouchesBegan(const uikit::TouchSet& touches, const uikit::Event& event)
{
    CorvaTouchesBegan(touches, event);
}

void CorvaRenderingView::TouchesMoved(const uikit::TouchSet& touches, const uikit::Event& event)
{
    CorvaTouchesMoved(touches, event);
}

void CorvaRenderingView::TouchesEnded(const uikit::TouchSet& touches, const uikit::Event& event)
{
    CorvaTouchesEnded(touches, event);
}

void CorvaRenderingView::TouchesCancelled(const uikit::TouchSet& touches, const uikit::Event& event)
{
    CorvaTouchesCancelled(touches, event);
}
