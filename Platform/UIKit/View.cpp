/*
 * Implements the view tree: geometry, parent and child links, layout, hit testing and the passing
 * on of touches. A view owns its subviews through shared pointers and each points back with a raw
 * one, so adding, removing and destroying update both sides. A new size goes from SetFrame through
 * SetBounds to the layer and the subviews and marks the view for layout, which LayoutIfNeeded
 * carries out later. Points are converted by climbing to the root and coming down again, one
 * superview at a time.
 */
#include "Platform/UIKit/View.h"

#include "Platform/UIKit/ViewController.h"
#include "Platform/UIKit/Window.h"

#include <algorithm>

namespace uikit
{
namespace
{
bool s_AnimationsEnabled = true;
}

// The position is kept as the centre and the bounds start at the origin: a frame at (10, 20) of
// size 100 x 40 gives the centre (60, 40).
View::View(const Rect& frame) : m_Bounds{Point{}, frame.size}, m_Center{frame.MidX(), frame.MidY()} {}

// Subviews and the layer may outlive this view when others hold them, so their raw pointers back
// to it are cleared.
View::~View()
{
    for (const std::shared_ptr<View>& child : m_Subviews)
        child->m_Superview = nullptr;
    if (m_Layer)
        m_Layer->m_View = nullptr;
}

Rect View::Frame() const
{
    // Laid around zero first, so that the transform acts about the view's middle; the centre is
    // added last. The origin of the bounds plays no part.
    const Rect centred{Point{-m_Bounds.size.width * 0.5, -m_Bounds.size.height * 0.5}, m_Bounds.size};
    Rect frame = m_Transform.Apply(centred);
    frame.origin.x += m_Center.x;
    frame.origin.y += m_Center.y;
    return frame;
}

void View::SetFrame(const Rect& frame)
{
    m_Center = Point{frame.MidX(), frame.MidY()};
    // Under another transform the frame's size is not that of the bounds, so it cannot be copied
    // back.
    if (m_Transform.IsIdentity())
        SetBounds(Rect{m_Bounds.origin, frame.size});
}

void View::SetBounds(const Rect& bounds)
{
    const Size oldSize = m_Bounds.size;
    m_Bounds = bounds;
    if (m_Layer)
        m_Layer->SetBounds(bounds);
    // A change of origin alone neither asks for layout nor resizes subviews.
    if (!(oldSize == bounds.size))
    {
        m_NeedsLayout = true;
        if (m_AutoresizesSubviews)
            ResizeSubviews(oldSize, bounds.size);
    }
}

// Adds the parent's whole change to each flexible side and keeps the child's frame origin. Widths
// stop at zero and the cut is not remembered: with no transform, a child 40 wide in a parent going
// from 100 to 50 and back goes to 0, then to 50.
void View::ResizeSubviews(Size oldSize, Size newSize)
{
    const double dw = newSize.width - oldSize.width;
    const double dh = newSize.height - oldSize.height;
    // A copy, because SetBounds is virtual and an override may change the list during the walk.
    const std::vector<std::shared_ptr<View>> children = m_Subviews;
    for (const std::shared_ptr<View>& child : children)
    {
        const uint32_t mask = child->m_AutoresizingMask;
        if ((mask & (kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight)) == 0)
            continue;
        Rect frame = child->Frame();
        if (mask & kAutoresizingFlexibleWidth)
            frame.size.width = std::max(0.0, frame.size.width + dw);
        if (mask & kAutoresizingFlexibleHeight)
            frame.size.height = std::max(0.0, frame.size.height + dh);
        child->SetFrame(frame);
    }
}

Window* View::GetWindow() const
{
    const View* view = this;
    while (view->m_Superview != nullptr)
        view = view->m_Superview;
    // The root counts only if it is a Window; for a detached tree the cast gives null.
    return dynamic_cast<Window*>(const_cast<View*>(view));
}

void View::AddSubview(const std::shared_ptr<View>& view)
{
    if (!view || view.get() == this)
        return;
    // Taking in an ancestor would close a cycle, and the climbs to the root would never end.
    for (const View* ancestor = this; ancestor != nullptr; ancestor = ancestor->m_Superview)
        if (ancestor == view.get())
            return;
    // The argument may be the very element in the old parent's list that the removal moves from,
    // so a reference of its own is needed.
    const std::shared_ptr<View> keep = view;
    keep->RemoveFromSuperview();
    m_Subviews.push_back(keep);
    keep->m_Superview = this;
    m_NeedsLayout = true;
}

void View::RemoveFromSuperview()
{
    View* parent = m_Superview;
    if (parent == nullptr)
        return;
    m_Superview = nullptr;
    // The parent's list may hold the last reference.
    std::shared_ptr<View> keep;
    auto found = std::find_if(parent->m_Subviews.begin(), parent->m_Subviews.end(),
                              [this](const std::shared_ptr<View>& v) { return v.get() == this; });
    if (found != parent->m_Subviews.end())
    {
        keep = std::move(*found);
        parent->m_Subviews.erase(found);
    }
    parent->m_NeedsLayout = true;
}

// The end of the list is the front. A pointer that is no subview of this one changes nothing.
void View::BringSubviewToFront(View* view)
{
    auto found = std::find_if(m_Subviews.begin(), m_Subviews.end(),
                              [view](const std::shared_ptr<View>& v) { return v.get() == view; });
    if (found == m_Subviews.end())
        return;
    std::shared_ptr<View> keep = std::move(*found);
    m_Subviews.erase(found);
    m_Subviews.push_back(std::move(keep));
}

void View::LayoutIfNeeded()
{
    // The tree may change under a layout: hold this view.
    const std::shared_ptr<View> keep = weak_from_this().lock();
    if (m_NeedsLayout)
    {
        // Cleared before the callbacks, so that a SetNeedsLayout made during them survives for the
        // next pass.
        m_NeedsLayout = false;
        ViewController* controller = m_Controller;
        if (controller != nullptr)
            controller->ViewWillLayoutSubviews();
        LayoutSubviews();
        // The layout may have given the view another controller, so the saved pointer is used only
        // while it is still the owner.
        if (controller != nullptr && m_Controller == controller)
            controller->ViewDidLayoutSubviews();
    }
    // Visited even when this view needed no layout, since a deeper one may. Subviews removed
    // during the walk are skipped, and those added wait for a later pass.
    const std::vector<std::shared_ptr<View>> children = m_Subviews;
    for (const std::shared_ptr<View>& child : children)
        if (child->m_Superview == this)
            child->LayoutIfNeeded();
}

void View::SetContentScaleFactor(double scale)
{
    // Zero, negative and NaN scales all become 1.
    m_ContentScaleFactor = scale > 0.0 ? scale : 1.0;
    if (m_Layer)
        m_Layer->SetContentsScale(m_ContentScaleFactor);
}

bool View::PointInside(Point point, const Event*) const
{
    return m_Bounds.Contains(point);
}

View* View::HitTest(Point point, const Event* event)
{
    // A view that fails here takes its whole subtree out, so by default a subview reaching beyond
    // its parent's bounds is not hit there.
    if (m_Hidden || !m_UserInteraction || !PointInside(point, event))
        return nullptr;
    for (auto it = m_Subviews.rbegin(); it != m_Subviews.rend(); ++it)
    {
        View* hit = (*it)->HitTest((*it)->FromSuperview(point), event);
        if (hit != nullptr)
            return hit;
    }
    return this;
}

// With bounds of 100 x 40 at the origin, centre (60, 40) and no transform, (0, 0) becomes (-50,
// -20) from the middle and then (10, 20). FromSuperview undoes these steps in reverse order.
Point View::ToSuperview(Point p) const
{
    const Point offset{p.x - m_Bounds.MidX(), p.y - m_Bounds.MidY()};
    const Point turned = m_Transform.Apply(offset);
    return Point{m_Center.x + turned.x, m_Center.y + turned.y};
}

Point View::FromSuperview(Point p) const
{
    const Point turned = m_Transform.Inverted().Apply(Point{p.x - m_Center.x, p.y - m_Center.y});
    return Point{turned.x + m_Bounds.MidX(), turned.y + m_Bounds.MidY()};
}

// The root's own coordinates are the window's.
Point View::ToRoot(Point p) const
{
    for (const View* view = this; view->m_Superview != nullptr; view = view->m_Superview)
        p = view->ToSuperview(p);
    return p;
}

Point View::FromRoot(Point p) const
{
    // Gathered upwards but applied from the root down, because each step needs a point in its
    // superview's coordinates.
    std::vector<const View*> chain;
    for (const View* view = this; view->m_Superview != nullptr; view = view->m_Superview)
        chain.push_back(view);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = (*it)->FromSuperview(p);
    return p;
}

// Goes by way of the root, so the result has meaning only when both views share one; this is not
// checked.
Point View::ConvertPointToView(Point point, const View* view) const
{
    const Point root = ToRoot(point);
    return view != nullptr ? view->FromRoot(root) : root;
}

Point View::ConvertPointFromView(Point point, const View* view) const
{
    const Point root = view != nullptr ? view->ToRoot(point) : point;
    return FromRoot(root);
}

Layer& View::GetLayer()
{
    if (!m_Layer)
    {
        m_Layer = MakeLayer();
        // Bounds and scale set before the layer existed are handed over here; from then on the
        // setters pass them on.
        m_Layer->m_View = this;
        m_Layer->SetBounds(m_Bounds);
        m_Layer->SetContentsScale(m_ContentScaleFactor);
    }
    return *m_Layer;
}

std::shared_ptr<Layer> View::MakeLayer()
{
    return std::make_shared<Layer>();
}

// Climbs until an override does not pass the touches on; at the root they are dropped.
void View::TouchesBegan(const TouchSet& touches, const Event& event)
{
    if (m_Superview != nullptr)
        m_Superview->TouchesBegan(touches, event);
}

void View::TouchesMoved(const TouchSet& touches, const Event& event)
{
    if (m_Superview != nullptr)
        m_Superview->TouchesMoved(touches, event);
}

void View::TouchesEnded(const TouchSet& touches, const Event& event)
{
    if (m_Superview != nullptr)
        m_Superview->TouchesEnded(touches, event);
}

void View::TouchesCancelled(const TouchSet& touches, const Event& event)
{
    if (m_Superview != nullptr)
        m_Superview->TouchesCancelled(touches, event);
}

bool View::AreAnimationsEnabled()
{
    return s_AnimationsEnabled;
}

void View::SetAnimationsEnabled(bool enabled)
{
    s_AnimationsEnabled = enabled;
}
} // namespace uikit
