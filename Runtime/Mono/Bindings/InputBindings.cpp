/*
 * Answers scripts' questions about keys, mouse buttons, axes, joysticks, touches and layers, and
 * drives the on-screen keyboard. Key and mouse button queries funnel into TestKey, which checks
 * the code and then asks the input manager; touches come from the platform layer. Where the input
 * or tag manager does not exist, the queries give neutral answers instead of failing. Each managed
 * keyboard owns a native record through its pointer field, but text, active and done state are
 * read from a keyboard that all of them share.
 */
#include "Runtime/Mono/Bindings/InputBindings.h"

#include "Classes/Corva/KeyboardDelegate.h"
#include "Managed/CorvaEngine/Input.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"
#include "Runtime/Platform/iOS/JoystickNames.h"
#include "Runtime/Services/Input/InputManager.h"

#include "Platform/ManagedRuntime/String.h"

#include <cstddef>

// Scripts read the record through the managed Touch: one layout for both.
static_assert(sizeof(CorvaEngine::Touch) == sizeof(ScriptTouch));
// Equal sizes would not reveal two fields that had changed places, so offsets are compared as
// well.
static_assert(offsetof(CorvaEngine::Touch, position) == offsetof(ScriptTouch, positionX));
static_assert(offsetof(CorvaEngine::Touch, viewPosition) == offsetof(ScriptTouch, viewPositionX));
static_assert(offsetof(CorvaEngine::Touch, positionDelta) == offsetof(ScriptTouch, positionDeltaX));
static_assert(offsetof(CorvaEngine::Touch, tapCount) == offsetof(ScriptTouch, tapCount));
static_assert(offsetof(CorvaEngine::Touch, phase) == offsetof(ScriptTouch, phase));
static_assert(offsetof(CorvaEngine::Touch, force) == offsetof(ScriptTouch, force));
static_assert(offsetof(CorvaEngine::Touch, azimuthAngle) == offsetof(ScriptTouch, azimuthAngle));

namespace
{
enum KeySet
{
    kHeld,
    kPressed,
    kReleased,
};

// Valid indices are 0 to 6; they map to consecutive key codes starting at kMouseButtonKeyCode.
constexpr int32_t kMouseButtonCount = 7;

bool TestKey(int32_t key, KeySet set)
{
    // Key 0 means "no key" and is simply never held. It has to be handled before the range check,
    // which would raise for it: 0 gives false, while -1 and kKeyCodeCount raise.
    if (key == 0)
        return false;
    if (key < 1 || key >= kKeyCodeCount)
        RaiseArgumentException("Invalid KeyCode enum.");
    const InputManager* input = GetInputManager();
    // Tested after the range check, so an invalid code raises even when there is no input manager.
    if (input == nullptr)
        return false;
    switch (set)
    {
    case kHeld:
        return input->GetKey(key);
    case kPressed:
        return input->GetKeyDown(key);
    case kReleased:
        return input->GetKeyUp(key);
    }
    return false;
}

bool TestMouseButton(int32_t button, KeySet set)
{
    // TestKey alone would not catch a bad index: -1 or 7 would just be added to the base and could
    // name some other valid key.
    if (button < 0 || button >= kMouseButtonCount)
        RaiseArgumentException("Invalid mouse button index.");
    return TestKey(kMouseButtonKeyCode + button, set);
}

// The keyboard's native record, owned through the managed pointer field: the
// placeholder and what the shell keeps of the opened keyboard (its type,
// flags and a copy of the text).
struct KeyboardRecord
{
    // The shell receives a pointer to these characters when the keyboard is opened, and the record
    // keeps them in place for as long as it lives.
    core::string placeholder;
    CorvaKeyboardObject shell;
};

// Gives null both for a null wrapper and for one without a record; the functions below treat
// either as "no keyboard".
KeyboardRecord* RecordOf(const CorvaEngine::TouchScreenKeyboard* self)
{
    return self != nullptr ? static_cast<KeyboardRecord*>(self->m_Ptr.value) : nullptr;
}
} // namespace

ScriptingBool Input_GetKeyInt(int32_t key)
{
    return ScriptingBool(TestKey(key, kHeld));
}

ScriptingBool Input_GetKeyString(System::String* name)
{
    const core::string keyName = ScriptingStringToCoreString(name);
    const int32_t key = InputManager::StringToKey(keyName.c_str());
    // StringToKey reports an unknown name as 0. Passed on to TestKey, that would quietly read as a
    // key that is not held.
    if (key == 0)
        RaiseArgumentException("Input Key named: %s is unknown", keyName.c_str());
    return ScriptingBool(TestKey(key, kHeld));
}

ScriptingBool Input_GetKeyDownInt(int32_t key)
{
    return ScriptingBool(TestKey(key, kPressed));
}

float Input_GetAxis(System::String* axisName)
{
    const InputManager* input = GetInputManager();
    // The converted name is a temporary that lives until the end of the full expression, so its
    // characters stay valid throughout the GetAxis call.
    return input != nullptr ? input->GetAxis(ScriptingStringToCoreString(axisName).c_str()) : 0.0f;
}

float Input_GetAxisRaw(System::String* axisName)
{
    const InputManager* input = GetInputManager();
    return input != nullptr ? input->GetAxisRaw(ScriptingStringToCoreString(axisName).c_str()) : 0.0f;
}

System::Array* Input_GetJoystickNames()
{
    dynamic_array<core::string> names(kMemTempAlloc);
    GetScriptJoystickNames(GetInputManager(), names);
    // With no joysticks this is an empty array, not null.
    System::Array* array =
        NewScriptingArray(System::String::StaticClass(), sizeof(System::String*), int32_t(names.size()));
    if (array == nullptr)
        Nakri::Raise(nullptr);
    for (size_t i = 0; i < names.size(); ++i)
        SetScriptingArrayElementPointer(array, int32_t(i), CreateScriptingString(names[i].c_str()));
    return array;
}

ScriptingBool Input_GetMouseButton(int32_t button)
{
    return ScriptingBool(TestMouseButton(button, kHeld));
}

ScriptingBool Input_GetMouseButtonDown(int32_t button)
{
    return ScriptingBool(TestMouseButton(button, kPressed));
}

ScriptingBool Input_GetMouseButtonUp(int32_t button)
{
    return ScriptingBool(TestMouseButton(button, kReleased));
}

void Input_INTERNAL_get_mousePosition(Vector3f* position)
{
    RequireNonNullArgument(position);
    const InputManager* input = GetInputManager();
    *position = input != nullptr ? input->GetMousePosition() : Vector3f(0.0f, 0.0f, 0.0f);
    // Scripts get z as 0 whatever the input manager stores there.
    position->z = 0.0f;
}

System::String* Input_get_inputString()
{
    const InputManager* input = GetInputManager();
    if (input == nullptr)
        return CreateScriptingString("");
    const core::string& text = input->GetInputString();
    return CreateScriptingStringWithLength(text.data(), text.size());
}

void Input_INTERNAL_CALL_GetTouch(int32_t index, ScriptTouch* touch)
{
    // The negative test comes first, so the cast to unsigned cannot change the value. With two
    // touches, 0 and 1 pass and 2 raises.
    if (index < 0 || uint32_t(index) >= CorvaGetTouchCount())
        RaiseArgumentException("Index out of bounds.");
    RequireNonNullArgument(touch);
    // Filled locally and copied only on success, so a failed read leaves the caller's touch as it
    // was.
    ScriptTouch copied;
    if (!CorvaGetTouch(uint32_t(index), &copied))
        RaiseCorvaException("Internal error.");
    *touch = copied;
}

int32_t Input_get_touchCount()
{
    return int32_t(CorvaGetTouchCount());
}

ScriptingBool Input_get_multiTouchEnabled()
{
    return ScriptingBool(CorvaIsMultiTouchEnabled());
}

void TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper(
    CorvaEngine::TouchScreenKeyboard* self,
    CorvaEngine::TouchScreenKeyboard_InternalConstructorHelperArguments* arguments, System::String* text,
    System::String* placeholder)
{
    if (self == nullptr || arguments == nullptr)
        return;
    KeyboardRecord* record = CORVA_NEW(KeyboardRecord, kMemInput){ScriptingStringToCoreString(placeholder), {}};
    // Lives only until this function returns, unlike the placeholder, which is kept in the record.
    const core::string initialText = ScriptingStringToCoreString(text);
    // Opening prepares the shell's keyboard; it comes up at the frame's
    // keyboard update.
    CorvaKeyboardOpen(&record->shell, initialText.c_str(), int32_t(arguments->keyboardType),
                      arguments->autocorrection != 0, arguments->multiline != 0, arguments->secure != 0,
                      arguments->alert != 0, record->placeholder.c_str());
    // Running the constructor again on the same wrapper replaces its record; without this the old
    // one would leak when the pointer is overwritten.
    if (KeyboardRecord* previous = RecordOf(self))
        CORVA_DELETE(previous, kMemInput);
    // The wrapper owns the record from here on, and TouchScreenKeyboard_Destroy frees it.
    self->m_Ptr.value = record;
}

// The record only decides whether there is an answer; the text itself comes from the shell's
// keyboard, not from this wrapper.
System::String* TouchScreenKeyboard_get_text(CorvaEngine::TouchScreenKeyboard* self)
{
    if (RecordOf(self) == nullptr)
        return CreateScriptingString("");
    return CreateScriptingString(KeyboardGetText());
}

// Takes no keyboard, so the setting is not tied to one wrapper.
void TouchScreenKeyboard_set_hideInput(ScriptingBool hidden)
{
    KeyboardSetInputHidden(hidden.IsTrue());
}

ScriptingBool TouchScreenKeyboard_get_active(CorvaEngine::TouchScreenKeyboard* self)
{
    return ScriptingBool(RecordOf(self) != nullptr && KeyboardIsActive());
}

void TouchScreenKeyboard_set_active(CorvaEngine::TouchScreenKeyboard* self, ScriptingBool active)
{
    if (RecordOf(self) == nullptr)
        return;
    if (active.IsTrue())
        KeyboardShow();
    else
        KeyboardHide();
}

ScriptingBool TouchScreenKeyboard_get_done(CorvaEngine::TouchScreenKeyboard* self)
{
    return ScriptingBool(RecordOf(self) != nullptr && KeyboardIsDone());
}

void TouchScreenKeyboard_Destroy(CorvaEngine::TouchScreenKeyboard* self)
{
    KeyboardRecord* record = RecordOf(self);
    if (record == nullptr)
        return;
    CORVA_DELETE(record, kMemInput);
    // Clearing the pointer makes a second Destroy return early and lets the other functions see
    // that the keyboard is gone.
    self->m_Ptr.value = nullptr;
}

int32_t LayerMask_NameToLayer(System::String* layerName)
{
    const TagManager* tags = GetTagManager();
    // Without a tag manager the result is -1, which cannot be mistaken for layer 0.
    return tags != nullptr ? tags->StringToLayer(ScriptingStringToCoreString(layerName)) : -1;
}
