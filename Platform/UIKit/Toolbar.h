#pragma once

// A bar of items: custom views and system buttons (Done, Cancel) whose
// action runs when a touch lifts on them. Items are laid out left to right:
// a custom view keeps its width, a button takes kBarButtonWidth points.

#include "Platform/UIKit/View.h"

#include <functional>
#include <memory>
#include <vector>

namespace uikit
{
enum BarButtonSystemItem : int
{
    kBarButtonSystemItemDone = 0,
    kBarButtonSystemItemCancel = 1,
};

constexpr double kBarButtonWidth = 60.0;

struct BarButtonItem
{
    // A custom view's item, or a system item's (-1 for none).
    std::shared_ptr<View> customView;
    int systemItem = -1;
    int style = 0;
    std::function<void()> action;
};

class Toolbar : public View
{
public:
    explicit Toolbar(const Rect& frame) : View(frame) {}

    const std::vector<BarButtonItem>& Items() const { return m_Items; }
    // Custom views become subviews.
    void SetItems(std::vector<BarButtonItem> items);
    // The item's rectangle in the bar.
    Rect ItemFrame(size_t index) const;

    void LayoutSubviews() override;
    void TouchesEnded(const TouchSet& touches, const Event& event) override;

private:
    std::vector<BarButtonItem> m_Items;
};
} // namespace uikit
