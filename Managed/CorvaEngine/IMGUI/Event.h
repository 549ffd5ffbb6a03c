#pragma once

#include "Managed/CorvaEngine/Vector2.h"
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
// The kinds of immediate-mode GUI events; the native event record shares the codes.
enum class EventType : int32_t
{
    MouseDown = 0,
    MouseUp = 1,
    MouseMove = 2,
    MouseDrag = 3,
    KeyDown = 4,
    KeyUp = 5,
    ScrollWheel = 6,
    Repaint = 7,
    Layout = 8,
    DragUpdated = 9,
    DragPerform = 10,
    Ignore = 11,
    Used = 12,
    ValidateCommand = 13,
    ExecuteCommand = 14,
    DragExited = 15,
    ContextClick = 16,
    MouseEnterWindow = 20,
    MouseLeaveWindow = 21,
};

// Modifier keys held during an event, a bit set.
enum class EventModifiers : int32_t
{
    None = 0,
    Shift = 1,
    Control = 2,
    Alt = 4,
    Command = 8,
    Numeric = 16,
    CapsLock = 32,
    FunctionKey = 64,
};

// One immediate-mode GUI event, read from its native record. The engine
// makes the master event current before GUI code runs; scripts read it
// through get_current.
class Event : public System::Object
{
    NAKRI_CLASS(Event, System::Object)

public:
    static Event* New(int32_t displayIndex);
    void Construct(int32_t displayIndex);

    static Event* get_current();
    // Called by the engine by name before it dispatches GUI code.
    static void Internal_MakeMasterEventCurrent(int32_t displayIndex);

    EventType get_rawType();
    EventType get_type();
    EventType GetTypeForControl(int32_t controlID);
    Vector2 get_mousePosition();
    EventModifiers get_modifiers();
    char16_t get_character();
    System::String* get_commandName();
    int32_t get_keyCode();
    void set_displayIndex(int32_t displayIndex);
    bool get_isKey();
    bool get_isMouse();
    // Warns for repaint and layout events, and uses the event all the same.
    void Use();

    int32_t GetHashCode();
    bool Equals(System::Object* other);
    System::String* ToString();

    static void Finalize(System::Object* object);
    void Init(int32_t displayIndex);
    void Cleanup();
    void Internal_GetMousePosition(Vector2* result);
    static void Internal_SetNativeEvent(System::IntPtr event);
    void Internal_Use();

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::EventType);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::EventModifiers);
