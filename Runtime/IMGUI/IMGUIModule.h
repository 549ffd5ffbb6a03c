#pragma once

#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/Containers/FixedBlockPool.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Services/Input/GUIEventData.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

struct GlobalCallbacks;
class GUIEventManager;

// The immediate-mode GUI module: one script's OnGUI for one event.
class IMGUIModule : public IIMGUI
{
public:
    bool DoGUI(int32_t displayIndex, IMGUIBehaviourState& controlIDs, int32_t layout, int32_t mode,
               System::Object* instance, const Nakri::MethodInfo* method, int32_t instanceID) override;
    void AddGUIBehaviour(ListNode<Behaviour>& node) override;
    const Nakri::ClassInfo* GetGUIStyleClass() override;
    int32_t GetGUITargetDisplayMask(const Nakri::ClassInfo* klass) override;
};

// How the manager reaches a GUI behaviour: its OnGUI call and its lists.
typedef bool (*GUIBehaviourDoGUI)(Behaviour& behaviour, int32_t layout, int32_t mode, int32_t displayIndex);
typedef IMGUIBehaviourState& (*GUIBehaviourControlIDs)(Behaviour& behaviour);
struct GUIBehaviourThunks
{
    GUIBehaviourDoGUI doGUI;
    GUIBehaviourControlIDs controlIDs;
    // The display mask and whether the behaviour uses GUI layout.
    int32_t (*displayMask)(Behaviour& behaviour);
    bool (*usesLayout)(Behaviour& behaviour);
};

// Delivers the queued GUI events and the per-display repaints to every GUI
// behaviour. One per process, main thread only.
class GUIManager
{
public:
    // Script behaviours unless other thunks are given.
    explicit GUIManager(const GUIBehaviourThunks* thunks = nullptr);
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    void AddGUIBehaviour(ListNode<Behaviour>& node);
    // Every queued event but mouse moves; used ones leave the queue.
    void DoGUIEvents(GUIEventManager& queue, float realtime);
    void RepaintDisplay(int32_t displayIndex);
    // Runs the event through every GUI behaviour; the event comes back used
    // (type 12) when a behaviour used it.
    void DoGUIEvent(GUIEventData& event, bool inputOrder);

    bool GetMouseUsed() const { return m_MouseUsed; }
    float GetLastInputTime(int32_t displayIndex) const;
    int32_t GetKeyboardControl(int32_t displayIndex) const;
    void SetKeyboardControl(int32_t displayIndex, int32_t id);

private:
    struct DepthNode
    {
        int32_t depth;
        Behaviour* behaviour;
        int32_t instanceID;
        GUIBehaviourDoGUI doGUI;
        GUIBehaviourControlIDs controlIDs;
        DepthNode* next;
        DepthNode* previous;
    };
    static_assert(sizeof(DepthNode) == 56, "depth nodes fill the pool's 56-byte blocks");

    struct DisplayValues
    {
        int32_t keyboardControl = 0;
        int32_t keyboardFocusAllowed = 1;
    };

    void ClearDepthList();
    void AppendDepthNode(const DepthNode& node);
    void SortDepthList();

    List<Behaviour> m_Behaviours;
    bool m_MouseUsed = false;
    DepthNode* m_DepthFirst = nullptr;
    DepthNode* m_DepthLast = nullptr;
    int32_t m_DepthCount = 0;
    float m_LastInputTime[kGUIDisplayCount] = {};
    GUIEventData m_LastEvents[kGUIDisplayCount];
    DisplayValues m_Displays[kGUIDisplayCount];
    FixedBlockPool m_DepthPool;
    GUIBehaviourThunks m_Thunks;
};

// The display whose event is processed (0 with none) and its GUI state.
int32_t GetCurrentDisplayIndex();
GUIState& GetCurrentGUIState();
// The display stack holds 128 entries; a push past them is refused.
bool PushGUIDisplay(int32_t displayIndex);
void PopGUIDisplay();

// What Event.type reads on the state, and what one control reads.
int32_t GetEventTypeForState(const GUIState& state);
int32_t GetEventTypeForControl(const GUIState& state, int32_t controlID);
// The same for an event of that type on the state (one that is not current).
int32_t GetEventTypeForState(const GUIState& state, int32_t type);
int32_t GetEventTypeForControl(const GUIState& state, int32_t type, int32_t controlID);

// Null outside module start-up and shutdown.
GUIManager* GetGUIManager();
void CreateIMGUIModule();
void DestroyIMGUIModule();
void RegisterIMGUIModule(GlobalCallbacks& callbacks);
