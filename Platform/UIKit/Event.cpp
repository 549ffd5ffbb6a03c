#include "Platform/UIKit/Event.h"

#include "Platform/UIKit/HostInternal.h"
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
}

void SetKeyHandler(KeyHandler handler)
{
    s_KeyHandler = std::move(handler);
}

namespace host
{
void HandleKeyEvent(const SDL_Event& e)
{
    if (!s_KeyHandler)
        return;
    KeyEvent key;
    if (e.type == SDL_TEXTINPUT)
    {
        key.kind = KeyEvent::kText;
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
    const KeyHandler handler = s_KeyHandler;
    handler(key);
}
} // namespace host
} // namespace uikit
