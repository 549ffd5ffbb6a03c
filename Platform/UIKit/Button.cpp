/*
 * Turns touches on a button into control events and calls the actions registered for them. A touch
 * down highlights the button, and the end of the touch sends an inside or outside event only if
 * that highlight still stands.
 */
#include "Platform/UIKit/Button.h"

#include "Platform/UIKit/Touch.h"

namespace uikit
{
std::shared_ptr<Button> Button::WithType(int type)
{
    return std::make_shared<Button>(type);
}

std::string Button::TitleForState(uint32_t state) const
{
    // A state without its own title falls back to the normal one, then to an empty string.
    auto found = m_Titles.find(state);
    if (found == m_Titles.end())
        found = m_Titles.find(kControlStateNormal);
    return found != m_Titles.end() ? found->second : std::string();
}

void Button::SetTitle(std::string title, uint32_t state)
{
    m_Titles[state] = std::move(title);
}

void Button::AddTarget(Action action, uint32_t events)
{
    if (action && events != 0)
        m_Targets.push_back(Target{std::move(action), events});
}

void Button::SendActionsForControlEvents(uint32_t events)
{
    // An action may add targets or release the button's owner: work on a copy.
    const std::shared_ptr<View> keepAlive = weak_from_this().lock();
    const std::vector<Target> targets = m_Targets;
    for (const Target& target : targets)
        if ((target.events & events) != 0)
            target.action(this);
}

void Button::TouchesBegan(const TouchSet&, const Event&)
{
    m_Highlighted = true;
    SendActionsForControlEvents(kControlEventTouchDown);
}

void Button::TouchesEnded(const TouchSet& touches, const Event&)
{
    if (!m_Highlighted)
        return;
    // Cleared before the actions run, so they already see the button released.
    m_Highlighted = false;
    bool inside = false;
    // One touch within the bounds is enough for touch-up-inside.
    for (const std::shared_ptr<Touch>& touch : touches)
        if (touch != nullptr && Bounds().Contains(touch->LocationInView(this)))
            inside = true;
    SendActionsForControlEvents(inside ? kControlEventTouchUpInside : kControlEventTouchUpOutside);
}

void Button::TouchesCancelled(const TouchSet&, const Event&)
{
    // No event is sent, and a later TouchesEnded finds no highlight and returns.
    m_Highlighted = false;
}
} // namespace uikit
