/*
 * Keeps at most one loading indicator in s_Indicator: ShowActivityIndicator creates it and adds it
 * to a parent, and HideActivityIndicator takes it out and drops it, after which another can be
 * shown.
 */
#include "Classes/UI/ActivityIndicator.h"

#include "Classes/Corva/DisplayManager.h"
#include "Platform/UIKit/Screen.h"

namespace
{
std::shared_ptr<ActivityIndicator> s_Indicator;

// The platform's indicator sizes: 37 points for the large style, else 20.
double IndicatorSide(int32_t style)
{
    return style == 0 ? 37.0 : 20.0;
}
} // namespace

ActivityIndicator::ActivityIndicator(int32_t style, uikit::View* parent)
    : uikit::View(uikit::Rect{{0.0, 0.0}, {IndicatorSide(style), IndicatorSide(style)}}), m_Style(style),
      m_Parent(parent)
{
}

ActivityIndicator* ActivityIndicator::Instance()
{
    return s_Indicator.get();
}

// Works from the parent's current bounds, so each layout centres it anew: a 320 by 480 parent
// gives the centre (160, 240).
void ActivityIndicator::LayoutSubviews()
{
    if (m_Parent != nullptr)
    {
        const uikit::Rect bounds = m_Parent->Bounds();
        SetCenter(uikit::Point{bounds.size.width / 2.0, bounds.size.height / 2.0});
    }
    uikit::View::LayoutSubviews();
}

void ShowActivityIndicator(uikit::View* parent, int32_t style)
{
    // While one is shown a further call is ignored, even with another parent or style.
    if (s_Indicator || style < 0 || parent == nullptr)
        return;
    s_Indicator = std::make_shared<ActivityIndicator>(style, parent);
    s_Indicator->SetContentScaleFactor(ScreenScaleFactor(uikit::Screen::Main().get()));
    parent->AddSubview(s_Indicator);
    s_Indicator->StartAnimating();
}

void HideActivityIndicator()
{
    if (!s_Indicator)
        return;
    s_Indicator->StopAnimating();
    // Must come before the reset, which clears the pointer used here.
    s_Indicator->RemoveFromSuperview();
    s_Indicator.reset();
}
