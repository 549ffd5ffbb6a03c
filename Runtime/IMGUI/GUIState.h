#pragma once

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/UTF16String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/Services/Input/GUIEventData.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <cstdint>
#include <map>
#include <utility>

struct GUIWindowList;

// One record for all displays.
struct GUIControlRecord
{
    int32_t nextControlID = 1;
    int32_t hotControl = 0;
    bool hoverAllowed = true;
    // While set no OnGUI runs and events pass through unused.
    bool guiSuppressed = false;
};

// A display's immediate-mode GUI state: what scripts' GUI code reads and
// changes while an event of that display is processed. Main thread only.
struct GUIState
{
    // Control name -> (control ID, the naming caller's context value or -1).
    typedef std::map<core::string, std::pair<int32_t, int32_t>, std::less<core::string>,
                     stl_allocator<std::pair<const core::string, std::pair<int32_t, int32_t>>, kMemInput>>
        NamedControlMap;

    explicit GUIState(int32_t display = 0);
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    // The current event; the state's own one unless a script's event was made current.
    GUIEventData& GetEvent() { return *m_Event; }
    const GUIEventData& GetEvent() const { return *m_Event; }
    // Makes a script-provided event current, freeing the state's own one.
    void SetNativeEvent(GUIEventData* event);
    bool OwnsEvent() const { return m_OwnsEvent; }

    // The hot control, shared by every display.
    int32_t GetHotControl() const { return controls->hotControl; }
    void SetHotControl(int32_t id) { controls->hotControl = id; }

    int32_t keyboardControl = 0;
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf backgroundColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    bool enabled = true;
    bool changed = false;
    // The depth a script sets; 1 when each script's GUI code begins.
    int32_t depth = 0;
    bool keyboardFocusAllowed = true;
    UTF16String mouseTooltip;
    UTF16String keyboardTooltip;
    // Only while a script's GUI code runs.
    IMGUIBehaviourState* controlIDs = nullptr;
    GUIClipState clipState;
    // The GUI consumed the mouse, or a control under it was drawn.
    bool mouseUsed = false;
    GUIControlRecord* controls;
    // How many script GUI calls are running.
    int32_t guiDepthCounter = 0;
    float pixelsPerPoint = 1.0f;
    int32_t displayIndex;

    // The bindings read these.
    bool secondInputFlag = false;
    // The time offset the text cursor blinks from.
    float cursorFlashOffset = 0.0f;
    // The state's GUI windows; null until one is declared.
    GUIWindowList* windowList = nullptr;
    // The script whose GUI code runs; 0 outside it.
    int32_t scriptInstanceID = 0;

    // Empty (and without storage) until a control is first named.
    NamedControlMap namedControls;

private:
    GUIEventData* m_Event;
    bool m_OwnsEvent = true;
};

// One GUI state per display.
constexpr int32_t kGUIDisplayCount = 8;

// The GUI state of a display 0 to 7; any other index is reported once per
// call and gives display 0's state. Main thread only.
GUIState& GetGUIState(int32_t displayIndex);
// The shared control record.
GUIControlRecord& GetGUIControlRecord();
// Back to new states and a new control record (module start and stop).
void ResetGUIStates();

// The control ID for the hint in the current GUI code. Outside a script's
// GUI call the shared counter's next number; -1 in a used event.
int32_t GetControlIDFullPath(GUIState& state, int32_t hint, int32_t focusType, const Rectf* rect);
inline int32_t GetControlID(GUIState& state, int32_t hint, int32_t focusType, const Rectf* rect = nullptr)
{
    // The common case: the same hint as last event at the read position,
    // with no keyboard tracking and no rectangle to record.
    IMGUIBehaviourState* list = state.controlIDs;
    if (list != nullptr && rect == nullptr && size_t(list->readPosition) < list->entries.size())
    {
        const int32_t type = state.GetEvent().type;
        const IMGUIControlIDEntry& entry = list->entries[size_t(list->readPosition)];
        if (entry.hint == hint && entry.id != 0 && type != kGUIUsed && type != 4)
        {
            ++list->readPosition;
            return entry.id;
        }
    }
    return GetControlIDFullPath(state, hint, focusType, rect);
}
// Tab (forward) and Shift+Tab across the lists in depth order; 0 when no
// list holds a focusable control.
int32_t GetNextKeyboardControl(IMGUIBehaviourState* const* lists, size_t count, bool forward);

// Beginning and ending a script's GUI code on the state.
void BeginGUIObject(GUIState& state, IMGUIBehaviourState& controlIDs);
void EndGUIObject(GUIState& state);

// Sets the hot control after the managed capture call (TakeCapture for an
// ID, RemoveCapture for 0).
void SetHotControlWithCapture(GUIState& state, int32_t id);

// Names the control; a control has one name at most, so an earlier name of
// the same control is dropped.
void NameGUIControl(GUIState& state, const core::string& name, int32_t controlID, int32_t contextValue);
