/*
 * Holds one-shot marks from the moment something is announced until the frame step that acts on
 * it. Notify functions set a mark, Take functions read and clear it, and the two delivery
 * functions turn a taken mark into a script call, a message or the keyboard. The marks are plain
 * bools without a lock, so they belong to one thread.
 */
#include "Runtime/Platform/iOS/ApplicationNotices.h"

#include "Classes/Corva/KeyboardDelegate.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/Player/PlayerScripting.h"

namespace
{
bool s_DisplayListChanged = false;
bool s_WillPause = false;
bool s_WillResume = false;
bool s_KeyboardRequested = false;

// Marks do not count: two notifications before one Take give a single delivery.
bool Take(bool& mark)
{
    const bool was = mark;
    mark = false;
    return was;
}

void SendApplicationPause(bool paused)
{
    MessageData data;
    data.SetData(paused, &TypeRecords::Bool);
    SendMessageToEveryGameObject(kOnApplicationPause, data);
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

void ShowRequestedKeyboard()
{
    if (TakeKeyboardRequested())
        KeyboardShow();
}

void DeliverApplicationNotices()
{
    // Each mark is cleared before its call runs, so one set again during that call waits for the
    // next delivery.
    if (TakeDisplayListChanged())
        InvokePlayerManagedMethod(PlayerManagedMethod::kFireDisplaysUpdated);
    if (TakeWillPause())
        SendApplicationPause(true);
    if (TakeWillResume())
        SendApplicationPause(false);
}
