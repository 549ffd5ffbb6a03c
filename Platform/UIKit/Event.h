#pragma once

// The event a touch handler receives (the live touches), and the key events
// that go to the key handler.

#include "Platform/UIKit/View.h"

#include <cstdint>
#include <functional>
#include <string>

namespace uikit
{
class Event
{
public:
    // Every live touch, in the order they began; the ones that change in
    // this call carry their new phase, the others are stationary.
    const TouchSet& AllTouches() const { return m_Touches; }
    TouchSet TouchesForView(const View* view) const;
    double Timestamp() const { return m_Timestamp; }

private:
    friend struct TouchTracker;
    TouchSet m_Touches;
    double m_Timestamp = 0.0;
};

struct KeyEvent
{
    enum Kind
    {
        kKeyDown,
        kKeyUp,
        kText,
    };
    Kind kind = kKeyDown;
    // SDL's key code and scan code, and its modifier bits.
    int32_t keyCode = 0;
    int32_t scanCode = 0;
    uint32_t modifiers = 0;
    bool repeat = false;
    // kText: the UTF-8 text typed.
    std::string text;
};

typedef std::function<void(const KeyEvent&)> KeyHandler;
// Key presses and text input go here (null drops them), except while a
// text input is first responder: it takes them.
void SetKeyHandler(KeyHandler handler);
// Sees every key event first, whether a text input takes it or the key
// handler does (null: none).
void SetKeyObserver(KeyHandler observer);

// The mouse wheel's steps (positive: away from the user, and to the right);
// null drops them.
typedef std::function<void(double x, double y)> ScrollHandler;
void SetScrollHandler(ScrollHandler handler);
} // namespace uikit
