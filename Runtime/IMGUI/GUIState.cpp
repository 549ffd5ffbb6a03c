/*
 * Keeps one GUI state per display, all pointing to a single control record; the set is built on
 * first access and freed at cleanup or reset. BeginGUIObject attaches a script's control ID list
 * to a state, GetControlIDFullPath then matches hints against that list in call order, and
 * EndGUIObject detaches it. In events of type 4 the same walk notes the neighbours of the focused
 * control, which GetNextKeyboardControl reads afterwards. An ID stays the same between events as
 * long as the GUI code asks for its hints in the same order.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/IMGUI/GUIScriptCalls.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
constinit GUIScriptCalls* s_GUIScriptCalls = nullptr;

// Made on first use; the states' named-control maps and tooltips hold
// labelled memory, so the cleanup pass frees them before the memory manager goes.
struct GUIStates
{
    GUIControlRecord controls;
    GUIState* states[kGUIDisplayCount] = {};
};
GUIStates* s_States = nullptr;

GUIStates& States()
{
    if (s_States == nullptr)
    {
        s_States = CORVA_NEW(GUIStates, kMemDefault)();
        for (int32_t display = 0; display < kGUIDisplayCount; ++display)
        {
            s_States->states[display] = CORVA_NEW(GUIState, kMemDefault)(display);
            // The constructor leaves this pointer null, and the inline hot control accessors
            // dereference it unchecked, so a state is usable only once this line has run.
            s_States->states[display]->controls = &s_States->controls;
        }
    }
    return *s_States;
}

// Does nothing when no states exist. Clearing the pointer lets the next States() call build a new
// set, but references handed out earlier dangle from here on.
void DestroyGUIStates(void*)
{
    if (s_States == nullptr)
        return;
    for (GUIState* state : s_States->states)
        CORVA_DELETE(state, kMemDefault);
    CORVA_DELETE(s_States, kMemDefault);
    s_States = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_GUIStatesRegistration(nullptr, &DestroyGUIStates);

// Types 1 and 3 upwards take the keyboard focus; 0, 2 and negative types do not. DoButton passes
// 0, so its ID is neither tracked for Tab nor given a rectangle.
bool IsFocusable(int32_t focusType)
{
    return focusType == 1 || focusType > 2;
}
} // namespace

void SetGUIScriptCalls(GUIScriptCalls* calls)
{
    s_GUIScriptCalls = calls;
}

GUIScriptCalls* GetGUIScriptCalls()
{
    return s_GUIScriptCalls;
}

GUIState::GUIState(int32_t display)
    : controls(nullptr), displayIndex(display), m_Event(CORVA_NEW(GUIEventData, kMemDefault)(display))
{
}

GUIState::~GUIState()
{
    FreeGUIWindows(*this);
    if (m_OwnsEvent)
        CORVA_DELETE(m_Event, kMemDefault);
}

void GUIState::SetNativeEvent(GUIEventData* event)
{
    // Passing the current event again must change nothing: without that test the state would free
    // its own event and then keep the dangling pointer.
    if (event == nullptr || event == m_Event)
        return;
    if (m_OwnsEvent)
        CORVA_DELETE(m_Event, kMemDefault);
    m_Event = event;
    m_OwnsEvent = false;
}

GUIState& GetGUIState(int32_t displayIndex)
{
    GUIStates& states = States();
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount)
    {
        LogReportFormat(kLogModeError, 0, "GetGUIState: display index %d is out of range (0 to %d); display 0 used",
                        displayIndex, kGUIDisplayCount - 1);
        return *states.states[0];
    }
    return *states.states[displayIndex];
}

GUIControlRecord& GetGUIControlRecord()
{
    return States().controls;
}

void ResetGUIStates()
{
    DestroyGUIStates(nullptr);
}

int32_t GetControlIDFullPath(GUIState& state, int32_t hint, int32_t focusType, const Rectf* rect)
{
    IMGUIBehaviourState* list = state.controlIDs;
    if (list == nullptr)
        return state.controls->nextControlID++;
    const int32_t type = state.GetEvent().type;
    if (type == kGUIUsed)
        return -1;

    const bool focusable = IsFocusable(focusType);
    int32_t id = 0;
    size_t used = list->entries.size();
    // Starting at the read position instead of 0 lets two controls with the same hint get separate
    // entries. With entries A, B, C holding IDs 5, 6, 7, a pass that asks for A and then C skips
    // B, and C still gets 7.
    for (size_t i = size_t(list->readPosition); i < list->entries.size(); ++i)
    {
        if (list->entries[i].hint == hint)
        {
            used = i;
            list->readPosition = int32_t(i + 1);
            id = list->entries[i].id;
            break;
        }
    }
    if (id == 0)
    {
        id = state.controls->nextControlID++;
        list->entries.push_back(IMGUIControlIDEntry{hint, id, focusable ? 1 : 0, {-1.0f, -1.0f, -1.0f, -1.0f}});
        used = list->entries.size() - 1;
        // The read position now lies past the end, so the hints still to come in this pass are
        // appended with new IDs too.
        list->readPosition = int32_t(list->entries.size());
    }

    if (type == 4 && state.enabled && focusable)
    {
        // State 1 means the focused control has not been met, 2 that the next focusable one is
        // wanted, 3 that both neighbours are settled. With focusable IDs 5, 6, 7 and focus on 6,
        // the list ends with first 5, previous 5, next 7 and last 7.
        switch (list->trackingState)
        {
        case 1:
            if (list->firstFocusable == -1)
                list->firstFocusable = id;
            if (id == state.keyboardControl)
            {
                list->trackingState = 2;
                list->found = true;
            }
            else
                list->previousFocusable = id;
            break;
        case 2:
            list->nextFocusable = id;
            list->trackingState = 3;
            break;
        default:
            break;
        }
        list->lastFocusable = id;
    }

    if (rect != nullptr && type != 8 && type != kGUIUsed && focusable)
    {
        IMGUIControlIDEntry& entry = list->entries[used];
        entry.rect[0] = rect->x;
        entry.rect[1] = rect->y;
        entry.rect[2] = rect->width;
        entry.rect[3] = rect->height;
    }
    return id;
}

int32_t GetNextKeyboardControl(IMGUIBehaviourState* const* lists, size_t count, bool forward)
{
    if (count == 0)
        return 0;
    size_t found = count;
    for (size_t i = 0; i < count; ++i)
    {
        if (lists[i]->found)
        {
            found = i;
            break;
        }
    }
    const bool haveFound = found < count;
    if (forward)
    {
        if (haveFound && lists[found]->nextFocusable != -1)
            return lists[found]->nextFocusable;
        // The walk starts after the focused list and reaches that list last, so Tab on the last
        // control of a lone list wraps to its first.
        const size_t start = haveFound ? (found + 1) % count : 0;
        for (size_t step = 0; step < count; ++step)
        {
            const IMGUIBehaviourState& list = *lists[(start + step) % count];
            if (list.firstFocusable != -1)
                return list.firstFocusable;
        }
        return 0;
    }
    if (haveFound && lists[found]->previousFocusable != -1)
        return lists[found]->previousFocusable;
    // Adding count before subtracting step keeps the unsigned index from going below zero. With 3
    // lists and the focus in list 0, start is 2 and the lists are visited as 2, 1, 0.
    const size_t start = haveFound ? (found + count - 1) % count : count - 1;
    for (size_t step = 0; step < count; ++step)
    {
        const IMGUIBehaviourState& list = *lists[(start + count - step) % count];
        if (list.lastFocusable != -1)
            return list.lastFocusable;
    }
    return 0;
}

// The entries are kept while the read position and focus notes are reset; that is how IDs survive
// from event to event. The list must outlive the matching EndGUIObject call.
void BeginGUIObject(GUIState& state, IMGUIBehaviourState& controlIDs)
{
    controlIDs.readPosition = 0;
    controlIDs.trackingState = 1;
    controlIDs.firstFocusable = -1;
    controlIDs.lastFocusable = -1;
    controlIDs.previousFocusable = -1;
    controlIDs.nextFocusable = -1;
    controlIDs.found = false;
    state.controlIDs = &controlIDs;
    state.color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    state.backgroundColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    state.contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    state.enabled = true;
    state.changed = false;
    state.depth = 1;
    ++state.guiDepthCounter;
}

void EndGUIObject(GUIState& state)
{
    state.mouseTooltip.AssignNonOwned(nullptr, 0);
    state.keyboardTooltip.AssignNonOwned(nullptr, 0);
    state.controlIDs = nullptr;
    --state.guiDepthCounter;
}

void SetHotControlWithCapture(GUIState& state, int32_t id)
{
    if (GUIScriptCalls* calls = GetGUIScriptCalls())
    {
        if (id != 0)
            calls->TakeCapture();
        else
            calls->RemoveCapture();
    }
    state.SetHotControl(id);
}

// The map is keyed by name, so an earlier name is found by a scan over the IDs. If the new name
// belonged to another control, that control loses it.
void NameGUIControl(GUIState& state, const core::string& name, int32_t controlID, int32_t contextValue)
{
    GUIState::NamedControlMap& names = state.namedControls;
    for (GUIState::NamedControlMap::iterator it = names.begin(); it != names.end(); ++it)
    {
        if (it->second.first == controlID)
        {
            names.erase(it);
            break;
        }
    }
    names[name] = std::make_pair(controlID, contextValue);
}
