#pragma once

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
enum class TouchScreenKeyboardType : int32_t
{
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
};

// What the native keyboard is made with: each flag is 1 or 0.
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    uint32_t keyboardType = 0;
    uint32_t autocorrection = 0;
    uint32_t multiline = 0;
    uint32_t secure = 0;
    uint32_t alert = 0;
};

// The on-screen keyboard. Without a native keyboard (after Destroy) the
// text is empty and the flags false.
class TouchScreenKeyboard : public System::Object
{
    NAKRI_CLASS(TouchScreenKeyboard, System::Object)

public:
    void Construct(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline,
                   bool secure, bool alert, System::String* textPlaceholder);

    static TouchScreenKeyboard* Open(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                     bool multiline, bool secure, bool alert, System::String* textPlaceholder);
    // No placeholder.
    static TouchScreenKeyboard* Open(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                     bool multiline, bool secure, bool alert);

    System::String* get_text();
    // Whether the shell hides the input field above the keyboard.
    static void set_hideInput(bool value);
    bool get_active();
    void set_active(bool value);
    bool get_done();
    // Deletes the native keyboard, once.
    void Destroy();

    static void Finalize(System::Object* object);
    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::TouchScreenKeyboardType);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::TouchScreenKeyboard_InternalConstructorHelperArguments);
