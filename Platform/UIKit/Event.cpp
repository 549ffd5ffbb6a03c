/*
 * Turns SDL wheel, key and text events into calls on handlers the program sets, and picks a view's
 * touches out of an event. A key event goes to the observer first, then to the text input being
 * edited or, without one, to the key handler. The three handlers are shared by the whole process,
 * and an empty one is skipped.
 */
#include "Platform/UIKit/Event.h"

#include "Platform/UIKit/HostInternal.h"
#include "Platform/UIKit/TextInput.h"
#include "Platform/UIKit/Touch.h"

#include <cstring>

namespace uikit
{
TouchSet Event::TouchesForView(const View* view) const
{
    TouchSet touches;
    for (const std::shared_ptr<Touch>& touch : m_Touches)
        if (touch->GetView() == view)
            touches.push_back(touch);
    return touches;
}

namespace
{
KeyHandler s_KeyHandler;
KeyHandler s_KeyObserver;
ScrollHandler s_ScrollHandler;
} // namespace

void SetKeyHandler(KeyHandler handler)
{
    s_KeyHandler = std::move(handler);
}

void SetKeyObserver(KeyHandler observer)
{
    s_KeyObserver = std::move(observer);
}

void SetScrollHandler(ScrollHandler handler)
{
    s_ScrollHandler = std::move(handler);
}

namespace host
{
void HandleWheelEvent(const SDL_Event& e)
{
    if (e.type != SDL_MOUSEWHEEL || !s_ScrollHandler)
        return;
    // SDL negates the steps of a flipped wheel; negating them again gives one direction for both
    // kinds.
    const double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
    const ScrollHandler handler = s_ScrollHandler;
    handler(flip * e.wheel.x, flip * e.wheel.y);
}

void HandleKeyEvent(const SDL_Event& e)
{
    KeyEvent key;
    if (e.type == SDL_TEXTINPUT)
    {
        key.kind = KeyEvent::kText;
        // The length is bounded by SDL's fixed array, so the read cannot run past its end.
        key.text.assign(e.text.text, strnlen(e.text.text, sizeof(e.text.text)));
    }
    else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP)
    {
        key.kind = e.type == SDL_KEYDOWN ? KeyEvent::kKeyDown : KeyEvent::kKeyUp;
        key.keyCode = e.key.keysym.sym;
        key.scanCode = e.key.keysym.scancode;
        key.modifiers = e.key.keysym.mod;
        key.repeat = e.key.repeat != 0;
    }
    else
        return;
    if (s_KeyObserver)
    {
        // Called through a copy, so an observer that replaces itself does not destroy the function
        // still running.
        const KeyHandler observer = s_KeyObserver;
        observer(key);
    }
    // The text being edited takes every key; the handler gets the rest.
    if (TextInput* editor = TextInput::FirstResponder())
    {
        editor->HandleKey(key);
        return;
    }
    if (!s_KeyHandler)
        return;
    const KeyHandler handler = s_KeyHandler;
    handler(key);
}
} // namespace host
} // namespace uikit
