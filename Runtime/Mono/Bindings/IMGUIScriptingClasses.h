#pragma once

// The immediate-mode GUI module's managed classes and the methods through
// which the native GUI code calls scripts, looked up once per load of the
// scripting assemblies; an entry is null while it does not exist.

namespace Nakri
{
class ClassInfo;
class MethodInfo;
} // namespace Nakri

struct alignas(16) IMGUIScriptingClasses
{
    // static Event.Internal_MakeMasterEventCurrent(int displayIndex)
    const Nakri::MethodInfo* makeMasterEventCurrent;
    // static GUI.CallWindowDelegate(...)
    const Nakri::MethodInfo* callWindowDelegate;
    const Nakri::ClassInfo* guiSkin;
    const Nakri::ClassInfo* guiStyle;
    // static GUITargetAttribute.GetGUITargetAttrValue(Type klass, string method)
    const Nakri::MethodInfo* getGUITargetAttrValue;
    const Nakri::MethodInfo* endContainerGUIFromException;
    // static GUIUtility.EndGUIFromException(Exception) -> bool
    const Nakri::MethodInfo* endGUIFromException;
    const Nakri::MethodInfo* processEvent;
    // static GUIUtility.BeginGUI(int skinMode, int instanceID, int layoutType)
    const Nakri::MethodInfo* beginGUI;
    // static GUIUtility.EndGUI(int layoutType)
    const Nakri::MethodInfo* endGUI;
    const Nakri::MethodInfo* removeCapture;
    const Nakri::MethodInfo* takeCapture;
    const Nakri::ClassInfo* sliderState;
    const Nakri::ClassInfo* stylePainter;
};

// Built on first use; main thread only.
const IMGUIScriptingClasses& GetIMGUIScriptingClasses();
// Null until the first use.
const IMGUIScriptingClasses* GetIMGUIScriptingClassesIfBuilt();
