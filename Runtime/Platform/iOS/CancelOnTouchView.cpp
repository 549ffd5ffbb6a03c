/*
 * Covers the root view's bounds, swallows touches and runs a block when a touch ends. The frame is
 * computed at construction and again at each layout update, both times from the app controller's
 * current root view.
 */
#include "Runtime/Platform/iOS/CancelOnTouchView.h"

#include "Classes/CorvaAppController.h"

namespace
{
uikit::Rect CancelOnTouchRootBounds()
{
    CorvaAppController* controller = CorvaAppController::Current();
    // Without a controller or a root view the bounds are an empty rectangle.
    uikit::View* root = controller != nullptr ? controller->GetRootView() : nullptr;
    return root != nullptr ? root->Bounds() : uikit::Rect();
}
} // namespace

CancelOnTouchView::CancelOnTouchView(std::function<void()> onTouch)
    : uikit::View(CancelOnTouchRootBounds()), m_OnTouch(std::move(onTouch))
{
    SetBackgroundColor(uikit::Color());
}

void CancelOnTouchView::TouchesBegan(const uikit::TouchSet&, const uikit::Event&) {}

void CancelOnTouchView::TouchesMoved(const uikit::TouchSet&, const uikit::Event&) {}

void CancelOnTouchView::TouchesEnded(const uikit::TouchSet&, const uikit::Event&)
{
    // A copy: the block may end the movie and release this view.
    const std::function<void()> onTouch = m_OnTouch;
    if (onTouch)
        onTouch();
}

// A cancelled touch does not run the block; only an ended one does.
void CancelOnTouchView::TouchesCancelled(const uikit::TouchSet&, const uikit::Event&) {}

void CancelOnTouchView::OnCorvaUpdateViewLayout()
{
    const uikit::Rect bounds = CancelOnTouchRootBounds();
    SetFrame(bounds);
    // Only direct subviews are resized; deeper ones are left to their parents.
    for (const std::shared_ptr<uikit::View>& subview : Subviews())
        subview->SetFrame(bounds);
}
