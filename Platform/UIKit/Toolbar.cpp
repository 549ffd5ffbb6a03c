/*
 * Lays out a bar's items from left to right and runs a button's action when a touch ends on it.
 * ItemFrame computes the slots from the current items on each call, and both layout and touch
 * handling use it, so what is drawn and what is hit agree.
 */
#include "Platform/UIKit/Toolbar.h"

#include "Platform/UIKit/Touch.h"

namespace uikit
{
void Toolbar::SetItems(std::vector<BarButtonItem> items)
{
    // A view that has since moved to another parent is left there.
    for (const BarButtonItem& item : m_Items)
        if (item.customView && item.customView->Superview() == this)
            item.customView->RemoveFromSuperview();
    m_Items = std::move(items);
    for (const BarButtonItem& item : m_Items)
        if (item.customView)
            AddSubview(item.customView);
    SetNeedsLayout();
}

Rect Toolbar::ItemFrame(size_t index) const
{
    // With a custom view 100 points wide and then two buttons, index 2 gives x = 100 + 60 = 160.
    // An index past the end gives a default Rect.
    double x = 0.0;
    for (size_t i = 0; i < m_Items.size(); ++i)
    {
        const double width = m_Items[i].customView ? m_Items[i].customView->Frame().size.width : kBarButtonWidth;
        if (i == index)
            return Rect{{x, 0.0}, {width, Bounds().size.height}};
        x += width;
    }
    return Rect();
}

void Toolbar::LayoutSubviews()
{
    for (size_t i = 0; i < m_Items.size(); ++i)
    {
        if (!m_Items[i].customView)
            continue;
        const Rect slot = ItemFrame(i);
        Rect frame = m_Items[i].customView->Frame();
        // Only x changes; the view's own width feeds ItemFrame.
        frame.origin.x = slot.origin.x;
        m_Items[i].customView->SetFrame(frame);
    }
}

void Toolbar::TouchesEnded(const TouchSet& touches, const Event&)
{
    for (const std::shared_ptr<Touch>& touch : touches)
    {
        const Point at = touch->LocationInView(this);
        for (size_t i = 0; i < m_Items.size(); ++i)
        {
            if (m_Items[i].customView || !m_Items[i].action || !ItemFrame(i).Contains(at))
                continue;
            // A copy: the action may replace the items.
            const std::function<void()> action = m_Items[i].action;
            action();
            // One call runs at most one action.
            return;
        }
    }
}
} // namespace uikit
