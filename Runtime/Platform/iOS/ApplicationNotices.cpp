#include "Runtime/Platform/iOS/ApplicationNotices.h"

namespace
{
bool s_DisplayListChanged = false;
bool s_WillPause = false;
bool s_WillResume = false;
bool s_KeyboardRequested = false;

bool Take(bool& mark)
{
    const bool was = mark;
    mark = false;
    return was;
}
} // namespace

void NotifyDisplayListChanged()
{
    s_DisplayListChanged = true;
}

void NotifyWillPause()
{
    s_WillPause = true;
}

void NotifyWillResume()
{
    s_WillResume = true;
}

void NotifyKeyboardRequested()
{
    s_KeyboardRequested = true;
}

bool TakeDisplayListChanged()
{
    return Take(s_DisplayListChanged);
}

bool TakeWillPause()
{
    return Take(s_WillPause);
}

bool TakeWillResume()
{
    return Take(s_WillResume);
}

bool TakeKeyboardRequested()
{
    return Take(s_KeyboardRequested);
}

bool WillPausePending()
{
    return s_WillPause;
}

bool WillResumePending()
{
    return s_WillResume;
}
