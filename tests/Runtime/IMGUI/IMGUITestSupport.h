/*
 * Stands in for the managed side of the GUI, so that tests can check which calls the engine makes
 * and in what order. A recorder installs itself on construction; from then on the overridden calls
 * add a line to one trace and return a default, a preset answer or the result of a body the test
 * supplied. A test sets the bodies and answers first, runs the engine code, then compares the
 * trace or counts a part of it.
 */
#pragma once

#include "Runtime/Core/Behaviour.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/IMGUI/GUIScriptCalls.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace imguitest
{
// The managed GUI calls, written down as a trace; OnGUI runs the current
// behaviour's body.
class RecordingGUIScriptCalls : public GUIScriptCalls
{
public:
    // The destructor clears the installed pointer whatever it holds, so two recorders must not
    // overlap: the end of either one leaves none installed.
    RecordingGUIScriptCalls() { SetGUIScriptCalls(this); }
    ~RecordingGUIScriptCalls() override { SetGUIScriptCalls(nullptr); }
    RecordingGUIScriptCalls(const RecordingGUIScriptCalls&) = delete;
    RecordingGUIScriptCalls& operator=(const RecordingGUIScriptCalls&) = delete;

    void MakeMasterEventCurrent(int32_t displayIndex) override
    {
        trace.push_back("MakeMasterEventCurrent " + std::to_string(displayIndex));
    }
    ScriptingObjectPtr BeginGUI(int32_t mode, int32_t instanceID, int32_t layout) override
    {
        // The ID is reduced to zero or nonzero, so an expected trace needs no run-time value: mode
        // 0, ID 1234 and layout 1 give "BeginGUI 0 id 1".
        trace.push_back("BeginGUI " + std::to_string(mode) + " " + (instanceID != 0 ? "id" : "0") + " " +
                        std::to_string(layout));
        return nullptr;
    }
    ScriptingObjectPtr InvokeOnGUI(System::Object*, const Nakri::MethodInfo*) override
    {
        // Written before the body runs, so whatever the body records comes after this line.
        trace.push_back("OnGUI " + currentName);
        if (onGUI)
            return onGUI();
        return nullptr;
    }
    ScriptingObjectPtr EndGUI(int32_t layout) override
    {
        trace.push_back("EndGUI " + std::to_string(layout));
        return nullptr;
    }
    ScriptingObjectPtr CallWindowDelegate(ScriptingObjectPtr, int32_t id, int32_t, ScriptingObjectPtr, int32_t,
                                          float, float, ScriptingObjectPtr) override
    {
        trace.push_back("Window " + std::to_string(id));
        if (onWindow)
            return onWindow(id);
        return nullptr;
    }
    bool EndGUIFromException(ScriptingObjectPtr) override
    {
        trace.push_back("EndGUIFromException");
        return handlesExceptions;
    }
    void LogException(ScriptingObjectPtr, int32_t) override { trace.push_back("LogException"); }
    void TakeCapture() override { trace.push_back("TakeCapture"); }
    void RemoveCapture() override { trace.push_back("RemoveCapture"); }
    bool GetGUITargetAttrValue(const Nakri::ClassInfo*, const char* methodName, int32_t& mask) override
    {
        trace.push_back(std::string("GetGUITargetAttrValue ") + methodName);
        // On failure mask keeps the caller's value; a mask of 0 still counts as an answer.
        if (attributeMask < 0)
            return false;
        mask = attributeMask;
        return true;
    }
    void SetMouseMoved() override { trace.push_back("SetMouseMoved"); }

    std::vector<std::string> trace;
    std::string currentName;
    std::function<ScriptingObjectPtr()> onGUI;
    // A window function's body.
    std::function<ScriptingObjectPtr(int32_t id)> onWindow;
    bool handlesExceptions = false;
    // Negative: the attribute query fails.
    int32_t attributeMask = -1;
};

inline size_t CountOf(const std::string& text, const std::string& part)
{
    // Matches don't overlap, as the search resumes after the whole part: "aa" is found twice in
    // "aaaa". The part must not be empty, or the search would not advance.
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
} // namespace imguitest
