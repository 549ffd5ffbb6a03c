#pragma once

// The shell's on-screen keyboard, one per process. Headless: the keyboard
// is a record of what was asked for and what the player typed, which the
// host's input fills through CorvaKeyboardSetText and CorvaKeyboardHide.

#include <cstdint>
#include <string>

struct KeyboardParams
{
    std::string text;
    std::string placeholder;
    int64_t keyboardType = 0;
    int64_t autocorrectionType = 0;
    int64_t keyboardAppearance = 0;
    bool multiline = false;
    bool secure = false;
};

// Opens the keyboard with the engine's values: the keyboard type (0-10,
// others read as 0), autocorrection and alert flags, multi-line, secure, the
// initial text and the placeholder.
void CorvaSetKeyboardParams(int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                            const char* text, const char* placeholder);
const KeyboardParams& CorvaGetKeyboardParams();

const std::string& CorvaKeyboardGetText();
void CorvaKeyboardSetText(const char* text);
bool CorvaKeyboardIsActive();
bool CorvaKeyboardIsDone();
// Shows the keyboard again, or hides it (which ends the input as done).
void CorvaKeyboardShow();
void CorvaKeyboardHide();
// The engine's wish to hide the keyboard's input field; the pads (types 4,
// 5, 6 and 8) always show it.
void CorvaKeyboardSetInputHidden(bool hidden);
bool CorvaKeyboardIsInputHidden();
