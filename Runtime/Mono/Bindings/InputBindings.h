#pragma once

// The natives behind the scripting API's Input, TouchScreenKeyboard and
// LayerMask (their registered names are in the internal-calls list).

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/TouchScreenKeyboard.h"
#include "Classes/Corva/TouchPool.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>

namespace System
{
class Array;
class String;
} // namespace System

// Key code 0 is never held; one outside 1-569 raises ArgumentException
// "Invalid KeyCode enum.". Held means held now or pressed this frame.
ScriptingBool Input_GetKeyInt(int32_t key);
// An unknown name raises ArgumentException "Input Key named: <name> is unknown".
ScriptingBool Input_GetKeyString(System::String* name);
ScriptingBool Input_GetKeyDownInt(int32_t key);
float Input_GetAxis(System::String* axisName);
float Input_GetAxisRaw(System::String* axisName);
// The shell's controller names, then the input manager's.
System::Array* Input_GetJoystickNames();
// A button outside 0-6 raises ArgumentException "Invalid mouse button index.".
ScriptingBool Input_GetMouseButton(int32_t button);
ScriptingBool Input_GetMouseButtonDown(int32_t button);
ScriptingBool Input_GetMouseButtonUp(int32_t button);
void Input_INTERNAL_get_mousePosition(Vector3f* position);
System::String* Input_get_inputString();
// An index outside the touches raises ArgumentException "Index out of
// bounds."; a touch the shell cannot give raises CorvaException "Internal error.".
void Input_INTERNAL_CALL_GetTouch(int32_t index, ScriptTouch* touch);
int32_t Input_get_touchCount();
ScriptingBool Input_get_multiTouchEnabled();

// The on-screen keyboard: without a native record each call gives the
// neutral answer ("", false, nothing).
void TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper(
    CorvaEngine::TouchScreenKeyboard* self,
    CorvaEngine::TouchScreenKeyboard_InternalConstructorHelperArguments* arguments, System::String* text,
    System::String* placeholder);
System::String* TouchScreenKeyboard_get_text(CorvaEngine::TouchScreenKeyboard* self);
void TouchScreenKeyboard_set_hideInput(ScriptingBool hidden);
ScriptingBool TouchScreenKeyboard_get_active(CorvaEngine::TouchScreenKeyboard* self);
void TouchScreenKeyboard_set_active(CorvaEngine::TouchScreenKeyboard* self, ScriptingBool active);
ScriptingBool TouchScreenKeyboard_get_done(CorvaEngine::TouchScreenKeyboard* self);
void TouchScreenKeyboard_Destroy(CorvaEngine::TouchScreenKeyboard* self);

// The layer the tag manager gives the name; -1 for none.
int32_t LayerMask_NameToLayer(System::String* layerName);
