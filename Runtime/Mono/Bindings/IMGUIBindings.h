#pragma once

// The internal calls of CorvaEngine.Event, CorvaEngine.GUI,
// CorvaEngine.GUILayoutUtility, CorvaEngine.GUISettings,
// CorvaEngine.GUIUtility and CorvaEngine.GUIClip (their registered names are
// in the internal-calls list), the conversion of scripts' GUI contents, and
// the GUI module's calls into scripts over the module's class cache.

#include "Managed/CorvaEngine/IMGUI/Event.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Vector2.h"

#include <cstdint>

struct GUIContent;
struct GUIEventData;
namespace System
{
class Object;
class String;
} // namespace System

// A script's GUIContent (text, image, tooltip) in the shared temporary native
// content, valid until the next conversion; a null content warns "GUIContent
// is null. Use GUIContent.none." and gives empty texts and no image.
GUIContent& GUIContentToTemporaryNative(System::Object* content);
// The same into the second temporary content, so that a prefix label can be
// converted while the first is in use.
GUIContent& GUIContentToSecondTemporaryNative(System::Object* content);

void Event_Init(CorvaEngine::Event* self, int32_t displayIndex);
void Event_Cleanup(CorvaEngine::Event* self);
int32_t Event_get_rawType(CorvaEngine::Event* self);
int32_t Event_get_type(CorvaEngine::Event* self);
int32_t Event_GetTypeForControl(CorvaEngine::Event* self, int32_t controlID);
void Event_Internal_GetMousePosition(CorvaEngine::Event* self, CorvaEngine::Vector2* result);
int32_t Event_get_modifiers(CorvaEngine::Event* self);
uint16_t Event_get_character(CorvaEngine::Event* self);
System::String* Event_get_commandName(CorvaEngine::Event* self);
int32_t Event_get_keyCode(CorvaEngine::Event* self);
void Event_Internal_SetNativeEvent(System::IntPtr event);
void Event_set_displayIndex(CorvaEngine::Event* self, int32_t displayIndex);
void Event_Internal_Use(CorvaEngine::Event* self);

void GUI_set_changed(ScriptingBool changed);
void GUI_INTERNAL_CALL_DoLabel(const CorvaEngine::Rect* position, System::Object* content, System::IntPtr style);
ScriptingBool GUI_INTERNAL_CALL_DoButton(const CorvaEngine::Rect* position, System::Object* content,
                                         System::IntPtr style);
// The window's rectangle in result (moved where it was dragged); style is
// the managed style and nativeStyle its record.
void GUI_INTERNAL_CALL_DoWindow(int32_t id, const CorvaEngine::Rect* clientRect, System::Object* func,
                                System::Object* title, System::Object* style, System::IntPtr nativeStyle,
                                System::Object* skin, ScriptingBool modal, CorvaEngine::Rect* result);
void GUI_INTERNAL_CALL_DragWindow(const CorvaEngine::Rect* position);
void GUI_BringWindowToFront(int32_t windowID);
void GUI_FocusWindow(int32_t windowID);
ScriptingBool GUI_get_usePageScrollbars();
void GUI_InternalRepaintEditorWindow();

void GUILayoutUtility_INTERNAL_CALL_Internal_GetWindowRect(int32_t windowID, CorvaEngine::Rect* result);
void GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, const CorvaEngine::Rect* rect);

float GUISettings_Internal_GetCursorFlashSpeed();

float GUIUtility_Internal_GetPixelsPerPoint();
int32_t GUIUtility_GetControlID(int32_t hint, int32_t focusType);
int32_t GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(int32_t hint, int32_t focusType,
                                                            const CorvaEngine::Rect* rect);
int32_t GUIUtility_Internal_GetHotControl();
void GUIUtility_Internal_SetHotControl(int32_t id);
int32_t GUIUtility_Internal_GetKeyboardControl();
System::Object* GUIUtility_Internal_GetDefaultSkin(int32_t skinMode);
void GUIUtility_Internal_ExitGUI();
int32_t GUIUtility_Internal_GetGUIDepth();
void GUIUtility_set_mouseUsed(ScriptingBool used);

void GUIClip_INTERNAL_CALL_Internal_Push(const CorvaEngine::Rect* screenRect, const CorvaEngine::Vector2* scrollOffset,
                                         const CorvaEngine::Vector2* renderOffset, ScriptingBool resetOffset);
void GUIClip_Internal_Pop();
