#pragma once

// A rectangle of a window's view tree: bounds, frame, centre and affine
// transform, subviews, layout on the next pass, autoresizing, hit testing,
// point conversion and the touch handlers. Main thread only.

#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/Layer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace uikit
{
class Event;
class Touch;
class ViewController;
class Window;

typedef std::vector<std::shared_ptr<Touch>> TouchSet;

enum AutoresizingMask : uint32_t
{
    kAutoresizingNone = 0,
    kAutoresizingFlexibleWidth = 1u << 1,
    kAutoresizingFlexibleHeight = 1u << 4,
};

class View : public std::enable_shared_from_this<View>
{
public:
    explicit View(const Rect& frame = Rect());
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The frame is the bounds' size, transformed, around the centre, in the
    // superview's coordinates. Setting it with a transform other than the
    // identity moves the centre only.
    Rect Frame() const;
    void SetFrame(const Rect& frame);
    Rect Bounds() const { return m_Bounds; }
    virtual void SetBounds(const Rect& bounds);
    Point Center() const { return m_Center; }
    void SetCenter(Point center) { m_Center = center; }
    const AffineTransform& Transform() const { return m_Transform; }
    void SetTransform(const AffineTransform& transform) { m_Transform = transform; }
    // Clear unless set; the layer draws no view, it keeps what was asked.
    Color BackgroundColor() const { return m_BackgroundColor; }
    void SetBackgroundColor(Color color) { m_BackgroundColor = color; }
    bool IsHidden() const { return m_Hidden; }
    virtual void SetHidden(bool hidden) { m_Hidden = hidden; }

    View* Superview() const { return m_Superview; }
    // The window at the root of the tree, or null.
    Window* GetWindow() const;
    const std::vector<std::shared_ptr<View>>& Subviews() const { return m_Subviews; }
    // Moves view (from wherever it is) to the front of the subviews.
    void AddSubview(const std::shared_ptr<View>& view);
    void RemoveFromSuperview();
    void BringSubviewToFront(View* view);

    // LayoutSubviews runs once on the next layout pass (or LayoutIfNeeded)
    // however often this is called before it.
    void SetNeedsLayout() { m_NeedsLayout = true; }
    bool NeedsLayout() const { return m_NeedsLayout; }
    // Lays out this view and its subviews where they need it, parents first.
    void LayoutIfNeeded();
    virtual void LayoutSubviews() {}

    uint32_t AutoresizingMask() const { return m_AutoresizingMask; }
    void SetAutoresizingMask(uint32_t mask) { m_AutoresizingMask = mask; }
    bool AutoresizesSubviews() const { return m_AutoresizesSubviews; }
    void SetAutoresizesSubviews(bool autoresizes) { m_AutoresizesSubviews = autoresizes; }

    double ContentScaleFactor() const { return m_ContentScaleFactor; }
    void SetContentScaleFactor(double scale);
    bool IsMultipleTouchEnabled() const { return m_MultipleTouch; }
    void SetMultipleTouchEnabled(bool enabled) { m_MultipleTouch = enabled; }
    bool IsExclusiveTouch() const { return m_ExclusiveTouch; }
    void SetExclusiveTouch(bool exclusive) { m_ExclusiveTouch = exclusive; }
    bool IsUserInteractionEnabled() const { return m_UserInteraction; }
    void SetUserInteractionEnabled(bool enabled) { m_UserInteraction = enabled; }
    bool IsAccessibilityElement() const { return m_AccessibilityElement; }
    void SetIsAccessibilityElement(bool element) { m_AccessibilityElement = element; }
    uint64_t AccessibilityTraits() const { return m_AccessibilityTraits; }
    void SetAccessibilityTraits(uint64_t traits) { m_AccessibilityTraits = traits; }

    // The deepest visible, interactive view under point (in this view's
    // coordinates), front subviews first; null when the point is outside.
    virtual View* HitTest(Point point, const Event* event);
    virtual bool PointInside(Point point, const Event* event) const;
    // view null: the window's coordinates.
    Point ConvertPointToView(Point point, const View* view) const;
    Point ConvertPointFromView(Point point, const View* view) const;

    // Made on first use by MakeLayer.
    Layer& GetLayer();

    // By default a view passes its touches on to its superview.
    virtual void TouchesBegan(const TouchSet& touches, const Event& event);
    virtual void TouchesMoved(const TouchSet& touches, const Event& event);
    virtual void TouchesEnded(const TouchSet& touches, const Event& event);
    virtual void TouchesCancelled(const TouchSet& touches, const Event& event);

    // The controller whose view this is, or null.
    ViewController* OwningViewController() const { return m_Controller; }

    // Views never animate here; the switch is kept for the shell.
    static bool AreAnimationsEnabled();
    static void SetAnimationsEnabled(bool enabled);

protected:
    virtual std::shared_ptr<Layer> MakeLayer();

private:
    friend class ViewController;
    void ResizeSubviews(Size oldSize, Size newSize);
    Point ToSuperview(Point point) const;
    Point FromSuperview(Point point) const;
    Point ToRoot(Point point) const;
    Point FromRoot(Point point) const;

    Rect m_Bounds;
    Point m_Center;
    AffineTransform m_Transform;
    bool m_Hidden = false;
    Color m_BackgroundColor;
    bool m_NeedsLayout = true;
    uint32_t m_AutoresizingMask = kAutoresizingNone;
    bool m_AutoresizesSubviews = true;
    double m_ContentScaleFactor = 1.0;
    bool m_MultipleTouch = false;
    bool m_ExclusiveTouch = false;
    bool m_UserInteraction = true;
    bool m_AccessibilityElement = false;
    uint64_t m_AccessibilityTraits = 0;
    View* m_Superview = nullptr;
    ViewController* m_Controller = nullptr;
    std::vector<std::shared_ptr<View>> m_Subviews;
    std::shared_ptr<Layer> m_Layer;
};
} // namespace uikit
