#pragma once

#include "Runtime/Mono/ScriptingGCHandle.h"

#include <cstdint>

namespace Nakri
{
class ClassInfo;
class MethodInfo;
} // namespace Nakri
namespace System
{
class Object;
}

// The managed methods the immediate-mode GUI calls; the GUI bindings install
// them over their class cache. Calls that run script code return the
// exception they raised, or null.
class GUIScriptCalls
{
public:
    virtual ~GUIScriptCalls() {}
    // Event.Internal_MakeMasterEventCurrent.
    virtual void MakeMasterEventCurrent(int32_t displayIndex) = 0;
    // GUIUtility.BeginGUI.
    virtual ScriptingObjectPtr BeginGUI(int32_t mode, int32_t instanceID, int32_t layout) = 0;
    // The script's OnGUI on its managed object.
    virtual ScriptingObjectPtr InvokeOnGUI(System::Object* instance, const Nakri::MethodInfo* method) = 0;
    // GUIUtility.EndGUI.
    virtual ScriptingObjectPtr EndGUI(int32_t layout) = 0;
    // GUI.CallWindowDelegate for one window in the current event.
    virtual ScriptingObjectPtr CallWindowDelegate(ScriptingObjectPtr function, int32_t id, int32_t instanceID,
                                                  ScriptingObjectPtr skin, int32_t forceRect, float width,
                                                  float height, ScriptingObjectPtr style) = 0;
    // GUIUtility.EndGUIFromException: true when it handled the exception.
    virtual bool EndGUIFromException(ScriptingObjectPtr exception) = 0;
    // The exception's report for the behaviour.
    virtual void LogException(ScriptingObjectPtr exception, int32_t instanceID) = 0;
    // GUIUtility.TakeCapture and GUIUtility.RemoveCapture.
    virtual void TakeCapture() = 0;
    virtual void RemoveCapture() = 0;
    // GUITargetAttribute.GetGUITargetAttrValue for the class and method name;
    // false when the method is missing, the call fails or raises.
    virtual bool GetGUITargetAttrValue(const Nakri::ClassInfo* klass, const char* methodName, int32_t& mask) = 0;
    // SendMouseEvents.SetMouseMoved.
    virtual void SetMouseMoved() = 0;
};

// Null until the bindings install theirs; without it no script GUI code runs.
void SetGUIScriptCalls(GUIScriptCalls* calls);
GUIScriptCalls* GetGUIScriptCalls();
