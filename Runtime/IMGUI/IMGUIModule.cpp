/*
 * Carries queued input events and per-display repaints to the OnGUI of the registered behaviours,
 * and brackets one OnGUI call with its clip, control ID and managed begin/end state. The player
 * loop slot ends in DoGUIEvents, the display hook in RepaintDisplay, and both hand a copy of an
 * event to DoGUIEvent. That copies it into the display's GUIState, runs a layout round to learn
 * the scripts' depths, sorts by depth, then delivers the real event front first, or a repaint back
 * first. Keyboard focus outlives an event in GUIManager and is copied into the GUIState and back.
 * The current display is the top of a stack, so a successful push needs its pop.
 */
#include "Runtime/IMGUI/IMGUIModule.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/IMGUI/GUIScriptCalls.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Input/GUIEventManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>

namespace
{
constexpr int32_t kDisplayStackSize = 128;
constexpr int32_t kPlayerLoopSlotGUIEvents = 54;

int32_t s_DisplayStack[kDisplayStackSize];
// Index of the top entry, not a count: -1 is an empty stack and 127 a full one.
int32_t s_DisplayTop = -1;

// Both are set by CreateIMGUIModule and cleared by DestroyIMGUIModule; the hooks below test
// s_Manager because they can be called while it is null.
IMGUIModule* s_Module = nullptr;
GUIManager* s_Manager = nullptr;

// The script thunks cast without a runtime check, so a manager that uses them may hold
// MonoBehaviours only.
bool ScriptDoGUI(Behaviour& behaviour, int32_t layout, int32_t mode, int32_t displayIndex)
{
    return static_cast<MonoBehaviour&>(behaviour).DoGUI(layout, mode, displayIndex);
}

IMGUIBehaviourState& ScriptControlIDs(Behaviour& behaviour)
{
    return static_cast<MonoBehaviour&>(behaviour).GetGUIState();
}

int32_t ScriptDisplayMask(Behaviour& behaviour)
{
    return static_cast<MonoBehaviour&>(behaviour).GetGUITargetMask();
}

bool ScriptUsesLayout(Behaviour& behaviour)
{
    return static_cast<MonoBehaviour&>(behaviour).GetUseGUILayout();
}

constexpr GUIBehaviourThunks kScriptThunks = {&ScriptDoGUI, &ScriptControlIDs, &ScriptDisplayMask, &ScriptUsesLayout};

// Guards the arrays of kGUIDisplayCount entries, and in DoGUIEvent also the shift that builds a
// display's mask bit.
bool IsValidDisplay(int32_t displayIndex)
{
    return displayIndex >= 0 && displayIndex < kGUIDisplayCount;
}

// Without a time manager the events are still delivered, only stamped with time 0.
void DoGUIEventsPhase()
{
    GUIEventManager* queue = GetGUIEventManager();
    if (s_Manager == nullptr || queue == nullptr)
        return;
    TimeManager* time = GetTimeManager();
    s_Manager->DoGUIEvents(*queue, time != nullptr ? float(time->GetRealtimeSinceStartup()) : 0.0f);
}

// The flag makes IMGUIModule::DoGUI return false before it touches the GUI state; the manager's
// event walk itself goes on.
void SuppressGUI()
{
    GetGUIControlRecord().guiSuppressed = true;
}

void RestoreGUI()
{
    GetGUIControlRecord().guiSuppressed = false;
}

// Every module has one; the player never calls it.
void IMGUIModuleExtraHook() {}

void RepaintDisplayHook(int32_t displayIndex)
{
    if (s_Manager != nullptr)
        s_Manager->RepaintDisplay(displayIndex);
}
} // namespace

// An empty stack reads as display 0, so GetCurrentGUIState has a state to give outside an event
// too.
int32_t GetCurrentDisplayIndex()
{
    return s_DisplayTop < 0 ? 0 : s_DisplayStack[s_DisplayTop];
}

GUIState& GetCurrentGUIState()
{
    return GetGUIState(GetCurrentDisplayIndex());
}

// True obliges the caller to call PopGUIDisplay once; after false nothing was pushed, and a pop
// would remove the entry of an outer event.
bool PushGUIDisplay(int32_t displayIndex)
{
    if (s_DisplayTop + 1 >= kDisplayStackSize)
    {
        LogReport(kLogModeError, "GUI display stack is full (128 nested events); the event is not processed");
        return false;
    }
    s_DisplayStack[++s_DisplayTop] = displayIndex;
    return true;
}

void PopGUIDisplay()
{
    if (s_DisplayTop >= 0)
        --s_DisplayTop;
}

int32_t GetEventTypeForState(const GUIState& state)
{
    return GetEventTypeForState(state, state.GetEvent().type);
}

// A disabled state is decided first: only repaint (7), layout (8) and used pass, wherever the
// mouse is. On an enabled state with the mouse outside the clip, just the five types listed below
// turn into ignore; a repaint, for example, keeps its type.
int32_t GetEventTypeForState(const GUIState& state, int32_t type)
{
    if (!state.enabled)
        return type == 7 || type == 8 || type == kGUIUsed ? type : kGUIIgnore;
    if (state.clipState.IsMouseInside())
        return type;
    const bool outside = type == kGUIMouseDown || type == kGUIMouseUp || type == 9 || type == 10 || type == 16;
    return outside ? kGUIIgnore : type;
}

int32_t GetEventTypeForControl(const GUIState& state, int32_t controlID)
{
    return GetEventTypeForControl(state, state.GetEvent().type, controlID);
}

// Without a hot control this is the state's answer. With one, mouse and key types are held back
// from the other controls while the mouse is outside the clip: with hot control 5, a type 0 event
// reads 0 for control 5 and ignore for control 7. Types that are neither pass unchanged, even on a
// disabled state.
int32_t GetEventTypeForControl(const GUIState& state, int32_t type, int32_t controlID)
{
    const int32_t hot = state.GetHotControl();
    if (hot == 0)
        return GetEventTypeForState(state, type);
    if (type > 21)
        return type;
    const bool mouse = (type >= 0 && type <= 3) || type == 20 || type == 21;
    const bool key = type >= 4 && type <= 6;
    if (!mouse && !key)
        return type;
    if (!state.enabled)
        return kGUIIgnore;
    if (state.clipState.IsMouseInside() || controlID == hot)
        return type;
    // Keys still reach the control with keyboard focus when another control is hot and the mouse
    // is outside.
    if (key && controlID == state.keyboardControl)
        return type;
    return kGUIIgnore;
}

// Runs one script's OnGUI on the display's current event and answers whether that event is used
// afterwards. Past the guard, BeginGUIObject is matched by EndGUIObject on the exception path and
// the normal one alike.
bool IMGUIModule::DoGUI(int32_t displayIndex, IMGUIBehaviourState& controlIDs, int32_t layout, int32_t mode,
                        System::Object* instance, const Nakri::MethodInfo* method, int32_t instanceID)
{
    GUIScriptCalls* calls = GetGUIScriptCalls();
    if (GetGUIControlRecord().guiSuppressed || calls == nullptr)
        return false;
    GUIState& state = GetGUIState(displayIndex);
    GUIEventData& event = state.GetEvent();
    state.clipState.SetPixelsPerPoint(state.pixelsPerPoint);
    state.clipState.BeginOnGUI(event);
    BeginGUIObject(state, controlIDs);
    // The windows this script declares are its own.
    const int32_t outerInstanceID = state.scriptInstanceID;
    state.scriptInstanceID = instanceID;
    // The destructor puts the outer script's ID back on each of the returns below, so a call
    // nested in another script's OnGUI does not leave its own ID behind.
    struct RestoreInstanceID
    {
        GUIState& state;
        int32_t instanceID;
        ~RestoreInstanceID() { state.scriptInstanceID = instanceID; }
    } restoreInstanceID{state, outerInstanceID};

    // One managed sequence: an exception ends it where it was raised.
    ScriptingObjectPtr exception = calls->BeginGUI(mode, instanceID, layout);
    // A failed BeginGUI skips the script and goes straight to the exception path.
    if (exception == nullptr)
        exception = calls->InvokeOnGUI(instance, method);
    if (exception != nullptr)
    {
        // This takes the place of EndGUI, and the clip state is reset instead of ended. An
        // exception reported as handled is not logged, and the call then answers like a normal
        // one.
        const bool handled = calls->EndGUIFromException(exception);
        // Unbalanced pushes of the failing script must not reach the next one.
        state.clipState.Reset();
        EndGUIObject(state);
        if (!handled)
        {
            calls->LogException(exception, instanceID);
            return false;
        }
        return state.GetEvent().type == kGUIUsed;
    }
    // An exception from EndGUI is logged only after the control IDs and clip state are closed, and
    // it does not change the answer.
    exception = calls->EndGUI(layout);
    EndGUIObject(state);
    state.clipState.EndOnGUI(state.GetEvent());
    if (exception != nullptr)
        calls->LogException(exception, instanceID);
    return state.GetEvent().type == kGUIUsed;
}

void IMGUIModule::AddGUIBehaviour(ListNode<Behaviour>& node)
{
    if (s_Manager != nullptr)
        s_Manager->AddGUIBehaviour(node);
}

const Nakri::ClassInfo* IMGUIModule::GetGUIStyleClass()
{
    return FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "GUIStyle");
}

// Bit n stands for display n. The default of 1, display 0 only, is also the answer when the lookup
// fails, whatever it may have written to the mask.
int32_t IMGUIModule::GetGUITargetDisplayMask(const Nakri::ClassInfo* klass)
{
    int32_t mask = 1;
    GUIScriptCalls* calls = GetGUIScriptCalls();
    if (calls == nullptr || !calls->GetGUITargetAttrValue(klass, "OnGUI", mask))
        return 1;
    return mask;
}

// The thunks are copied, so the caller's struct need not outlive the constructor. One pool block
// holds exactly one DepthNode.
GUIManager::GUIManager(const GUIBehaviourThunks* thunks)
    : m_DepthPool(kMemPoolAlloc, sizeof(DepthNode), 4096), m_Thunks(thunks != nullptr ? *thunks : kScriptThunks)
{
    // Gives RepaintDisplay an event to start from before the queue has reported one for that
    // display.
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
        m_LastEvents[display] = GUIEventData(display);
}

GUIManager::~GUIManager()
{
    ClearDepthList();
    m_Behaviours.clear();
}

// Unlinking first means a behaviour that is added again moves to the end of the list instead of
// being linked twice.
void GUIManager::AddGUIBehaviour(ListNode<Behaviour>& node)
{
    node.RemoveFromList();
    m_Behaviours.push_back(node);
}

float GUIManager::GetLastInputTime(int32_t displayIndex) const
{
    return IsValidDisplay(displayIndex) ? m_LastInputTime[displayIndex] : 0.0f;
}

int32_t GUIManager::GetKeyboardControl(int32_t displayIndex) const
{
    return IsValidDisplay(displayIndex) ? m_Displays[displayIndex].keyboardControl : 0;
}

// Writes the saved value, which DoGUIEvent loads into the GUI state when the display's next event
// starts.
void GUIManager::SetKeyboardControl(int32_t displayIndex, int32_t id)
{
    if (IsValidDisplay(displayIndex))
        m_Displays[displayIndex].keyboardControl = id;
}

void GUIManager::ClearDepthList()
{
    for (DepthNode* node = m_DepthFirst; node != nullptr;)
    {
        // The link has to be read before the node goes back to the pool.
        DepthNode* next = node->next;
        m_DepthPool.Deallocate(node);
        node = next;
    }
    m_DepthFirst = m_DepthLast = nullptr;
    m_DepthCount = 0;
}

// The links in the passed values are ignored; the new node becomes the last one.
void GUIManager::AppendDepthNode(const DepthNode& values)
{
    DepthNode* node = static_cast<DepthNode*>(m_DepthPool.Allocate());
    *node = values;
    node->next = nullptr;
    node->previous = m_DepthLast;
    if (m_DepthLast != nullptr)
        m_DepthLast->next = node;
    else
        m_DepthFirst = node;
    m_DepthLast = node;
    ++m_DepthCount;
}

// Lowest depth, the front, comes first. Depths A=0, B=-1, C=0 become B, A, C: B walks past A to
// the head, while C stops behind A because the test is a strict greater-than.
void GUIManager::SortDepthList()
{
    // Stable insertion sort: equal depths keep their list order, and the
    // lists are short.
    DepthNode* sorted = nullptr;
    DepthNode* sortedLast = nullptr;
    for (DepthNode* node = m_DepthFirst; node != nullptr;)
    {
        DepthNode* next = node->next;
        DepthNode* after = sortedLast;
        while (after != nullptr && after->depth > node->depth)
            after = after->previous;
        // The node goes right behind 'after', or to the head when that is null; the end pointer
        // moves only when nothing follows the node.
        node->previous = after;
        node->next = after != nullptr ? after->next : sorted;
        if (node->next != nullptr)
            node->next->previous = node;
        else
            sortedLast = node;
        if (after != nullptr)
            after->next = node;
        else
            sorted = node;
        node = next;
    }
    m_DepthFirst = sorted;
    m_DepthLast = sortedLast;
}

void GUIManager::DoGUIEvents(GUIEventManager& queue, float realtime)
{
    // Taken before delivery, because used events are removed below. A display without a last event
    // keeps its older one for repaints.
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
        if (const GUIEventData* last = queue.GetLastEventForDisplay(display))
            m_LastEvents[display] = *last;

    // Removal waits until the walk is over, so the index i stays right while events are delivered.
    dynamic_array<size_t> usedIndices(kMemTempAlloc);
    for (size_t i = 0; i < queue.GetEventCount(); ++i)
    {
        const GUIEventData& queued = *queue.GetEventAt(i);
        if (queued.type == kGUIMouseMove)
            continue;
        // The time is stamped whether or not a behaviour goes on to use the event.
        if ((queued.type == kGUIMouseDown || queued.type == kGUIMouseUp || queued.type == 4) &&
            IsValidDisplay(queued.displayIndex))
            m_LastInputTime[queued.displayIndex] = realtime;
        // Works on a copy, since DoGUIEvent writes the resulting type back; the queued entry keeps
        // its own.
        GUIEventData event = queued;
        DoGUIEvent(event, true);
        if (event.type == kGUIUsed)
            usedIndices.push_back(i);
    }
    // Highest index first, so a removal does not shift those still to come: with 1 and 3 used,
    // removing 1 first would move event 3 to index 2.
    for (size_t i = usedIndices.size(); i-- > 0;)
        queue.RemoveEventAt(usedIndices[i]);
}

void GUIManager::RepaintDisplay(int32_t displayIndex)
{
    if (!IsValidDisplay(displayIndex))
        return;
    GUIEventData& event = m_LastEvents[displayIndex];
    event.type = 7;
    event.displayIndex = displayIndex;
    // A second copy keeps the type that DoGUIEvent writes back out of the stored event.
    GUIEventData repaint = event;
    DoGUIEvent(repaint, false);
}

void GUIManager::DoGUIEvent(GUIEventData& event, bool inputOrder)
{
    const int32_t d = event.displayIndex;
    // States exist for displays 0 to 7 only; an event of another display
    // changes nothing.
    if (!IsValidDisplay(d))
    {
        LogReportFormat(kLogModeError, 0, "GUI event of display %d ignored: displays run from 0 to %d", d,
                        kGUIDisplayCount - 1);
        return;
    }
    if (!PushGUIDisplay(d))
        return;
    GUIScriptCalls* calls = GetGUIScriptCalls();
    if (calls != nullptr)
        calls->MakeMasterEventCurrent(d);
    GUIState& state = GetGUIState(d);
    // Scripts see and change the state's copy; only its type returns to the caller's event at the
    // end.
    state.GetEvent() = event;
    state.keyboardControl = m_Displays[d].keyboardControl;
    state.keyboardFocusAllowed = m_Displays[d].keyboardFocusAllowed != 0;
    state.pixelsPerPoint = 1.0f;

    if (m_Behaviours.empty())
    {
        m_MouseUsed = false;
        event.type = state.GetEvent().type;
        PopGUIDisplay();
        return;
    }

    int32_t tabDirection = 0;
    // Setting bit 16 maps both 9 and 25 to 25, so exactly these two key codes match. Modifier bit
    // 0 reverses the direction.
    if (event.type == 4 && (event.keyCode == 9 || (event.keyCode | 16) == 25))
        tabDirection = (event.modifiers & 1) != 0 ? -1 : 1;

    // Layout behaviours are collected; the others run at once in list order.
    dynamic_array<DepthNode> collected(kMemTempAlloc);
    // A modal window takes every input event: the scripts see only their
    // layout and repaint.
    const int32_t eventType = state.GetEvent().type;
    // Starting as used keeps input from the behaviours called directly in the walk below. The type
    // was read beforehand, as those calls may change it.
    bool used = HasModalGUIWindow(state) && eventType != 7 && eventType != 8;
    // The walk goes over a snapshot: a call may destroy or unlink any
    // behaviour, and one that left the list is not called any more.
    struct Visit
    {
        ListNode<Behaviour>* node;
        int32_t instanceID;
    };
    dynamic_array<Visit> visits(kMemTempAlloc);
    for (ListNode<Behaviour>* node = m_Behaviours.begin(); node != m_Behaviours.end(); node = node->GetNext())
        visits.push_back(Visit{node, node->GetOwner()->GetInstanceID()});
    for (const Visit& visit : visits)
    {
        // The ID must resolve before the node is touched, because a destroyed behaviour may have
        // taken its node with it.
        Behaviour* alive = PPtr<Behaviour>(visit.instanceID);
        if (alive == nullptr || !visit.node->IsInList())
            continue;
        Behaviour& behaviour = *alive;
        // A mask of 5, for example, lets displays 0 and 2 through.
        if ((m_Thunks.displayMask(behaviour) & (1 << d)) == 0)
            continue;
        if (m_Thunks.usesLayout(behaviour))
        {
            // Depth 0 is a placeholder until the layout round has run.
            collected.push_back(
                DepthNode{0, &behaviour, visit.instanceID, m_Thunks.doGUI, m_Thunks.controlIDs, nullptr, nullptr});
            continue;
        }
        if (!used)
            used = m_Thunks.doGUI(behaviour, 0, 0, d);
    }

    ClearDepthList();
    if (!collected.empty())
    {
        // The real type is parked while the state shows layout, and put back before the event is
        // delivered.
        const int32_t type = state.GetEvent().type;
        state.GetEvent().type = 8;
        // The scripts declare their windows again in every layout round.
        ClearGUIWindowDeclarations(state);
        for (const DepthNode& node : collected)
        {
            Behaviour* behaviour = PPtr<Behaviour>(node.instanceID);
            if (behaviour == nullptr)
                continue;
            node.doGUI(*behaviour, 1, 0, d);
            DepthNode withDepth = node;
            // The depth must be read right after this script's layout call, before the next script
            // can set its own.
            withDepth.depth = state.depth;
            AppendDepthNode(withDepth);
        }
        SortDepthList();
        DropUndeclaredGUIWindows(state);
        state.GetEvent().type = type;
        // Asked again because the layout round may just have declared or dropped the modal window.
        used = used || (HasModalGUIWindow(state) && eventType != 7 && eventType != 8);
    }

    if (!inputOrder)
    {
        state.mouseUsed = false;
        m_MouseUsed = false;
        // Back to front, so that the front script draws last and ends up on top; the return values
        // do not stop a repaint.
        for (DepthNode* node = m_DepthLast; node != nullptr; node = node->previous)
            if (Behaviour* behaviour = PPtr<Behaviour>(node->instanceID))
                node->doGUI(*behaviour, 1, 0, d);
        // Windows draw over the scripts' GUI.
        DoGUIWindows(state);
    }
    else
    {
        state.mouseUsed = m_MouseUsed;
        if (!used)
        {
            for (DepthNode* node = m_DepthFirst; node != nullptr && !used; node = node->next)
                if (Behaviour* behaviour = PPtr<Behaviour>(node->instanceID))
                    used = node->doGUI(*behaviour, 1, 0, d);
        }
        // What the scripts left goes to the windows (a modal one takes it all).
        if (!used || HasModalGUIWindow(state))
            used = DoGUIWindows(state) || used;
        // A press that nobody took clears keyboard focus. The caller's event still has the
        // original type here, while the state's may have become used.
        if (event.type == kGUIMouseDown && !used)
            state.keyboardControl = 0;
        if (event.type == kGUIMouseDown || event.type == kGUIMouseUp)
            state.mouseUsed = used || state.mouseUsed;
    }

    // Focus moves only if nobody used the key. Behaviours without layout take no part, as they are
    // not in the depth list; the others are visited front to back.
    if (tabDirection != 0 && !used && m_DepthCount > 0)
    {
        dynamic_array<IMGUIBehaviourState*> lists(kMemTempAlloc);
        for (DepthNode* node = m_DepthFirst; node != nullptr; node = node->next)
            if (Behaviour* behaviour = PPtr<Behaviour>(node->instanceID))
                lists.push_back(&node->controlIDs(*behaviour));
        state.keyboardControl = GetNextKeyboardControl(lists.data(), lists.size(), tabDirection > 0);
    }

    // Saves the focus for the display's next event, including changes made by scripts or the code
    // above.
    m_Displays[d].keyboardControl = state.keyboardControl;
    m_Displays[d].keyboardFocusAllowed = state.keyboardFocusAllowed ? 1 : 0;
    m_MouseUsed = state.mouseUsed;
    if (m_MouseUsed && calls != nullptr)
        calls->SetMouseMoved();
    event.type = state.GetEvent().type;
    PopGUIDisplay();
}

GUIManager* GetGUIManager()
{
    return s_Manager;
}

void CreateIMGUIModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = CORVA_NEW(IMGUIModule, kMemDefault)();
    SetIIMGUI(s_Module);
    s_Manager = CORVA_NEW(GUIManager, kMemDefault)();
    ResetGUIStates();
    GetGUIState(0);
    GetPlayerLoopTable().slots[kPlayerLoopSlotGUIEvents] = &DoGUIEventsPhase;
    SetPlayerLoopDisplayHook(kPlayerLoopHookDisplayGUI, &RepaintDisplayHook);
    EngineCallbacks::Get().suppressGUI.Register(&SuppressGUI);
    EngineCallbacks::Get().restoreGUI.Register(&RestoreGUI);
}

void DestroyIMGUIModule()
{
    if (s_Module == nullptr)
        return;
    PlayerLoopTable& table = GetPlayerLoopTable();
    // The slot is cleared only if it still holds this module's function, so a later owner keeps
    // its entry.
    if (table.slots[kPlayerLoopSlotGUIEvents] == &DoGUIEventsPhase)
        table.slots[kPlayerLoopSlotGUIEvents] = nullptr;
    // The display hook sits in the same table under the plain slot type, hence the cast for the
    // comparison.
    if (table.slots[kPlayerLoopHookDisplayGUI] == reinterpret_cast<PlayerLoopFunction>(&RepaintDisplayHook))
        table.slots[kPlayerLoopHookDisplayGUI] = nullptr;
    EngineCallbacks::Get().suppressGUI.Unregister(&SuppressGUI);
    EngineCallbacks::Get().restoreGUI.Unregister(&RestoreGUI);
    CORVA_DELETE(s_Manager, kMemDefault);
    s_Manager = nullptr;
    ResetGUIStates();
    SetIIMGUI(nullptr);
    CORVA_DELETE(s_Module, kMemDefault);
    s_Module = nullptr;
}

// Nothing is created here; the module comes to life when the initialize hook runs.
void RegisterIMGUIModule(GlobalCallbacks& callbacks)
{
    callbacks.moduleExtraHooks.Register(&IMGUIModuleExtraHook);
    callbacks.moduleInitializeHooks.Register(&CreateIMGUIModule);
    callbacks.moduleCleanupHooks.Register(&DestroyIMGUIModule);
}
