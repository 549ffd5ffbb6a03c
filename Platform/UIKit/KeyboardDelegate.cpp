/*
 * Holds the on-screen keyboard's parameters, text and flags in one process-wide state that the
 * functions here read and write. CorvaSetKeyboardParams starts a session by replacing the
 * parameters and resetting the text and flags; hiding marks it done.
 */
#include "Platform/UIKit/KeyboardDelegate.h"

namespace
{
struct KeyboardState
{
    KeyboardParams params;
    std::string text;
    bool active = false;
    bool done = false;
    bool inputHiddenWish = false;
};

KeyboardState& Keyboard()
{
    static KeyboardState keyboard;
    return keyboard;
}

int64_t PlatformKeyboardType(int32_t type)
{
    // The table is indexed by the caller's type: 7 gives 7, 8 gives 0 and 9 gives 9. Values
    // outside it, such as -1 or 11, also give 0.
    static const int64_t kTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10};
    return type >= 0 && type < int32_t(sizeof(kTypes) / sizeof(kTypes[0])) ? kTypes[type] : 0;
}

bool IsPad(int64_t type)
{
    return type == 4 || type == 5 || type == 6 || type == 8;
}
} // namespace

void CorvaSetKeyboardParams(int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                            const char* text, const char* placeholder)
{
    KeyboardState& keyboard = Keyboard();
    keyboard.params.text = text != nullptr ? text : "";
    keyboard.params.placeholder = placeholder != nullptr ? placeholder : "";
    keyboard.params.keyboardType = PlatformKeyboardType(keyboardType);
    keyboard.params.autocorrectionType = autocorrection ? 0 : 1;
    keyboard.params.keyboardAppearance = alert ? 1 : 0;
    keyboard.params.multiline = multiline;
    keyboard.params.secure = secure;
    // The edited text starts as a copy; later CorvaKeyboardSetText calls leave params.text at its
    // initial value.
    keyboard.text = keyboard.params.text;
    keyboard.active = true;
    keyboard.done = false;
}

const KeyboardParams& CorvaGetKeyboardParams()
{
    return Keyboard().params;
}

const std::string& CorvaKeyboardGetText()
{
    return Keyboard().text;
}

void CorvaKeyboardSetText(const char* text)
{
    Keyboard().text = text != nullptr ? text : "";
}

bool CorvaKeyboardIsActive()
{
    return Keyboard().active;
}

bool CorvaKeyboardIsDone()
{
    return Keyboard().done;
}

void CorvaKeyboardShow()
{
    Keyboard().active = true;
}

void CorvaKeyboardHide()
{
    KeyboardState& keyboard = Keyboard();
    keyboard.active = false;
    keyboard.done = true;
}

void CorvaKeyboardSetInputHidden(bool hidden)
{
    // Only the wish is stored. CorvaKeyboardIsInputHidden weighs it against the current keyboard
    // type, so it survives a change of parameters and may apply again: with type 4 the answer is
    // false, with type 0 true.
    Keyboard().inputHiddenWish = hidden;
}

bool CorvaKeyboardIsInputHidden()
{
    const KeyboardState& keyboard = Keyboard();
    return keyboard.inputHiddenWish && !IsPad(keyboard.params.keyboardType);
}
