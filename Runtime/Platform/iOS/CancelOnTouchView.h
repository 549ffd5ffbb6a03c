#pragma once

#include "Classes/UI/CorvaView.h"
#include "Platform/UIKit/View.h"

#include <functional>

// A clear view over the whole screen that ends a full-screen movie: a touch
// that ends anywhere runs the block; no touch reaches the views below it.
class CancelOnTouchView : public uikit::View, public CorvaViewLayoutListener
{
public:
    // Frame: the bounds of the application's root view (empty without one).
    explicit CancelOnTouchView(std::function<void()> onTouch);

    void TouchesBegan(const uikit::TouchSet& touches, const uikit::Event& event) override;
    void TouchesMoved(const uikit::TouchSet& touches, const uikit::Event& event) override;
    void TouchesEnded(const uikit::TouchSet& touches, const uikit::Event& event) override;
    void TouchesCancelled(const uikit::TouchSet& touches, const uikit::Event& event) override;

    // It and every subview take the root view's bounds again.
    void OnCorvaUpdateViewLayout() override;

private:
    std::function<void()> m_OnTouch;
};
