#pragma once

// The loading indicator over the launch screen; one instance at a time.
// Main thread only.

#include "Platform/UIKit/View.h"

#include <cstdint>

class ActivityIndicator : public uikit::View
{
public:
    ActivityIndicator(int32_t style, uikit::View* parent);
    static ActivityIndicator* Instance();

    int32_t Style() const { return m_Style; }
    bool IsAnimating() const { return m_Animating; }
    void StartAnimating() { m_Animating = true; }
    void StopAnimating() { m_Animating = false; }
    // Centred in the parent's bounds.
    void LayoutSubviews() override;

private:
    int32_t m_Style;
    uikit::View* m_Parent;
    bool m_Animating = false;
};

// Only for a style of 0 or more, and only when none is shown.
void ShowActivityIndicator(uikit::View* parent, int32_t style);
void HideActivityIndicator();
