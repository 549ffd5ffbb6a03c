/*
 * Finds by name the CorvaEngine classes and methods that the native GUI code needs and keeps them
 * in one cached record. The first GetIMGUIScriptingClasses call has the cache run
 * FillIMGUIScriptingClasses; later calls reuse the result. Callers must test an entry before using
 * it, since a failed lookup leaves it null.
 */
#include "Runtime/Mono/Bindings/IMGUIScriptingClasses.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingLookup.h"

namespace
{
// Only names are given, with no parameter types, so it cannot tell overloads of a method apart.
const Nakri::MethodInfo* Method(const char* className, const char* methodName)
{
    return FindScriptingMethodOrLog(kCorvaEngineImageName, "CorvaEngine", className, methodName);
}

// The early return writes no entry, so the nulls that callers test for must already be in the
// record.
void FillIMGUIScriptingClasses(IMGUIScriptingClasses& record)
{
    // Without a scripting manager no assembly is open: nothing to find, and
    // nothing missing to report (the manager rebuilds the caches it opens).
    if (GetMonoManagerPtr() == nullptr)
        return;
    // The strings must match the managed names exactly; a renamed method is logged and its calls
    // are then skipped.
    record.makeMasterEventCurrent = Method("Event", "Internal_MakeMasterEventCurrent");
    record.callWindowDelegate = Method("GUI", "CallWindowDelegate");
    record.guiSkin = FindScriptingClassOrLog(kCorvaEngineImageName, "CorvaEngine", "GUISkin");
    record.guiStyle = FindScriptingClassOrLog(kCorvaEngineImageName, "CorvaEngine", "GUIStyle");
    record.getGUITargetAttrValue = Method("GUITargetAttribute", "GetGUITargetAttrValue");
    record.endContainerGUIFromException = Method("GUIUtility", "EndContainerGUIFromException");
    record.endGUIFromException = Method("GUIUtility", "EndGUIFromException");
    record.processEvent = Method("GUIUtility", "ProcessEvent");
    record.beginGUI = Method("GUIUtility", "BeginGUI");
    record.endGUI = Method("GUIUtility", "EndGUI");
    record.removeCapture = Method("GUIUtility", "RemoveCapture");
    record.takeCapture = Method("GUIUtility", "TakeCapture");
    record.sliderState = FindScriptingClassOrLog(kCorvaEngineImageName, "CorvaEngine", "SliderState");
    // Only an editor paints styles by hand.
    record.stylePainter = FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "StylePainter");
}

using IMGUIScriptingClassCache = ScriptingClassCache<IMGUIScriptingClasses, &FillIMGUIScriptingClasses>;
} // namespace

const IMGUIScriptingClasses& GetIMGUIScriptingClasses()
{
    return *IMGUIScriptingClassCache::Get();
}

// For callers that must not set off the lookups themselves.
const IMGUIScriptingClasses* GetIMGUIScriptingClassesIfBuilt()
{
    return IMGUIScriptingClassCache::GetIfBuilt();
}
