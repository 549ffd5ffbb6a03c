#pragma once

// A button: a title per control state, and target actions per control
// event, sent through the touch path (a touch that begins on the button and
// ends inside it is a touch-up-inside). Main thread only.

#include "Platform/UIKit/View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace uikit
{
enum ButtonType : int
{
    kButtonTypeCustom = 0,
    kButtonTypeSystem = 1,
};

enum ControlState : uint32_t
{
    kControlStateNormal = 0,
    kControlStateHighlighted = 1u << 0,
    kControlStateDisabled = 1u << 1,
};

enum ControlEvent : uint32_t
{
    kControlEventTouchDown = 1u << 0,
    kControlEventTouchUpInside = 1u << 6,
    kControlEventTouchUpOutside = 1u << 7,
};

class Button : public View
{
public:
    typedef std::function<void(View* sender)> Action;

    static std::shared_ptr<Button> WithType(int type);
    explicit Button(int type = kButtonTypeCustom) : m_Type(type) {}

    int GetButtonType() const { return m_Type; }
    // The state's title, else the normal state's.
    std::string TitleForState(uint32_t state) const;
    void SetTitle(std::string title, uint32_t state);
    bool IsHighlighted() const { return m_Highlighted; }

    // The action runs for every event in the mask, in the order added.
    void AddTarget(Action action, uint32_t events);
    void SendActionsForControlEvents(uint32_t events);

    void TouchesBegan(const TouchSet& touches, const Event& event) override;
    void TouchesEnded(const TouchSet& touches, const Event& event) override;
    void TouchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    struct Target
    {
        Action action;
        uint32_t events;
    };

    int m_Type;
    bool m_Highlighted = false;
    std::map<uint32_t, std::string> m_Titles;
    std::vector<Target> m_Targets;
};
} // namespace uikit
