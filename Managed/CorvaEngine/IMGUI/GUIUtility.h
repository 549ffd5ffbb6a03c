#pragma once

#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Attribute.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
class Type;
namespace Collections::Generic
{
template <class K, class V> class Dictionary;
}
} // namespace System

namespace CorvaEngine
{
class GUISkin;

// Passed through to the engine's control-ID allocator.
enum class FocusType : int32_t
{
    Native = 0,
    Keyboard = 1,
    Passive = 2,
};

// A pass that ends with this exception (also wrapped in invocation
// exceptions) is not logged.
class GUIExitException : public System::Exception
{
    NAKRI_CLASS(GUIExitException, System::Exception)

public:
    static GUIExitException* New();
};

// The displays on which an OnGUI method runs, a bit per display.
class GUITargetAttribute : public System::Attribute
{
    NAKRI_CLASS(GUITargetAttribute, System::Attribute)

public:
    // Called by the engine with the script's class and "OnGUI": the first
    // attribute of exactly this class on that method gives the mask, else -1.
    static int32_t GetGUITargetAttrValue(System::Type* scriptClass, System::String* methodName);

    static void Register(Nakri::ImageBuilder& image);

    int32_t targetDisplayMask = -1;
};

// One state object per control ID, kept for the whole run.
class GUIStateObjectCache : public System::Object
{
    NAKRI_CLASS(GUIStateObjectCache, System::Object)

public:
    // The stored object when its class is exactly the type's; otherwise a
    // new one made with the parameterless constructor replaces it.
    static System::Object* Get(System::Type* type, int32_t controlID);
};

class GUIUtility : public System::Object
{
    NAKRI_CLASS(GUIUtility, System::Object)

public:
    using CaptureHook = void (*)();
    using ProcessEventHook = bool (*)(int32_t instanceID, System::IntPtr nativeEvent);
    using ExceptionHook = bool (*)(System::Exception* exception);

    // The native GUI pass calls these by name.
    static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t layoutKind);
    static void EndGUI(int32_t layoutKind);
    static bool EndGUIFromException(System::Exception* exception);
    static bool EndContainerGUIFromException(System::Exception* exception);
    static bool ProcessEvent(int32_t instanceID, System::IntPtr nativeEvent);
    static void TakeCapture();
    static void RemoveCapture();

    static int32_t GetControlID(int32_t hint, FocusType focus);
    static int32_t GetControlID(int32_t hint, FocusType focus, Rect position);
    static int32_t get_hotControl();
    static void set_hotControl(int32_t value);
    static int32_t get_keyboardControl();
    static void set_mouseUsed(bool value);
    static float get_pixelsPerPoint();
    static GUISkin* GetDefaultSkin();
    static System::Object* GetControlStateObject(System::Type* type, int32_t controlID);
    // Raises ArgumentException outside a GUI pass.
    static void CheckOnGUI();
    static void Internal_ExitGUI();
    static int32_t Internal_GetGUIDepth();

    static int32_t s_SkinMode;
    static int32_t s_OriginalID;
    // Tools may set these; nothing in the player does.
    static CaptureHook s_TakeCaptureHook;
    static CaptureHook s_RemoveCaptureHook;
    static ProcessEventHook s_ProcessEventHook;
    static ExceptionHook s_ContainerExceptionHook;

    static void Register(Nakri::ImageBuilder& image);
};

class GUIClip : public System::Object
{
    NAKRI_CLASS(GUIClip, System::Object)

public:
    static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset);
    static void Pop();
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::FocusType);
