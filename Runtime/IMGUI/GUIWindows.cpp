/*
 * Keeps the windows that scripts declare and runs their functions for GUI events. Declarations
 * fill a list hung on the GUI state, ordered front to back, with a separate slot for one modal
 * window. Clearing the declared flags, letting scripts declare again and then dropping what stayed
 * unflagged keeps the list in step with the scripts. The event pass calls window functions by ID,
 * first for layout and then for the real event, and stops once one uses it. Dragging and moving
 * change the stored rectangle, which the next declaration hands back to the script.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/IMGUI/GUIScriptCalls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Services/Input/GUIEventData.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// Compared with the event's type directly; the layout value is also written into it for the pass
// that precedes the real event.
constexpr int32_t kWindowRepaint = 7;
constexpr int32_t kWindowLayout = 8;
// A passive control: the drag never takes the keyboard.
constexpr int32_t kWindowDragFocus = 2;

// 32-bit FNV-1a of the drag's fixed name, the hint of its control ID.
constexpr int32_t GUIWindowDragHint()
{
    // The hash stays unsigned because the multiplication is meant to wrap; signed overflow would
    // not be allowed in a constant expression.
    uint32_t hash = 2166136261u;
    for (const char* c = "GUI.DragWindow"; *c != 0; ++c)
        hash = (hash ^ uint8_t(*c)) * 16777619u;
    return int32_t(hash);
}

// Makes the list on first use. Functions that merely look at windows read the pointer themselves
// and accept null, so a state that never declares a window never allocates one.
GUIWindowList& GUIWindowListOf(GUIState& state)
{
    if (state.windowList == nullptr)
        state.windowList = CORVA_NEW(GUIWindowList, kMemEditorGui)();
    return *state.windowList;
}

bool SameGUIWindowText(const UTF16String& a, const UTF16String& b)
{
    // The length test comes first, so memcmp never reads past the shorter text and is not called
    // at all for two empty ones.
    return a.GetLength() == b.GetLength() &&
           (a.GetLength() == 0 || std::memcmp(a.GetText(), b.GetText(), size_t(a.GetLength()) * sizeof(UTF16)) == 0);
}

// A window's title changes only when the script gives another one.
void TakeGUIWindowTitle(GUIWindow& window, const GUIContent* title)
{
    if (title == nullptr)
    {
        window.title.reset();
        return;
    }
    if (window.title != nullptr && window.title->image == title->image && SameGUIWindowText(window.title->text, title->text) &&
        SameGUIWindowText(window.title->tooltip, title->tooltip))
        return;
    // The window keeps a content of its own, since the caller's pointer is not held after the
    // declaration. An unchanged title returns above without allocating.
    window.title.reset(new GUIContent{UTF16String(title->text, kMemEditorGui),
                                      UTF16String(title->tooltip, kMemEditorGui), title->image});
}

// Depth mirrors the index, 0 being the front-most window, so this has to follow any insertion,
// removal or reordering.
void RenumberGUIWindows(GUIWindowList& list)
{
    for (size_t i = 0; i < list.windows.size(); ++i)
        list.windows[i]->depth = int32_t(i);
}

// One window function for the current event, inside the window's clip.
void CallGUIWindow(GUIState& state, GUIWindowList& list, GUIWindow& window, GUIScriptCalls& calls)
{
    GUIEventData& event = state.GetEvent();
    // Counted before the window's own clip is pushed, so the unwinding loop below removes that
    // clip too. With 2 clips on entry, a function that leaves one extra push ends at 4, and two
    // pops restore 2.
    const size_t clips = state.clipState.GetCount();
    // Saved rather than cleared afterwards, so a call made from within another window's function
    // gives the outer window back as the current one.
    GUIWindow* previous = list.current;
    list.current = &window;
    BeginGUIObject(state, window.controlIDs);
    const int32_t depthCounter = state.guiDepthCounter;
    Vector2f scroll(0.0f, 0.0f);
    state.clipState.Push(event, window.rect, scroll, Vector2f(0.0f, 0.0f), false);
    const ScriptingObjectPtr exception =
        calls.CallWindowDelegate(window.function.Resolve(), window.id, window.ownerInstanceID, window.skin.Resolve(),
                                 window.forceRect ? 1 : 0, window.width, window.height, window.style.Resolve());
    // An exception that EndGUIFromException accepts ends the GUI quietly; others are logged
    // against the script that declared the window. Either way the cleanup below still runs.
    if (exception != nullptr && !calls.EndGUIFromException(exception))
        calls.LogException(exception, window.ownerInstanceID);
    // A function that failed half-way leaves its pushes behind.
    while (state.clipState.GetCount() > clips)
        state.clipState.Pop(event);
    state.guiDepthCounter = depthCounter;
    EndGUIObject(state);
    list.current = previous;
}

// The windows that take the event, front first, by ID: a window function
// may declare or drop windows while the pass walks them.
std::vector<int32_t> GUIWindowPassOrder(const GUIWindowList& list)
{
    std::vector<int32_t> ids;
    // While a modal window exists the pass holds its ID alone, so no other window function is
    // called.
    if (list.modal != nullptr)
        ids.push_back(list.modal->id);
    else
        for (const std::unique_ptr<GUIWindow>& window : list.windows)
            ids.push_back(window->id);
    return ids;
}
} // namespace

Rectf DoGUIWindow(GUIState& state, const GUIWindowDeclaration& declaration)
{
    GUIWindowList& list = GUIWindowListOf(state);
    GUIWindow* window = nullptr;
    if (declaration.modal)
    {
        // There is one modal slot: declaring a different ID replaces the window in it together
        // with its stored state, while the same ID keeps it.
        if (list.modal == nullptr || list.modal->id != declaration.id)
        {
            list.modal = std::make_unique<GUIWindow>();
            list.modal->id = declaration.id;
            list.modal->rect = declaration.rect;
        }
        window = list.modal.get();
    }
    else
    {
        for (const std::unique_ptr<GUIWindow>& each : list.windows)
            if (each->id == declaration.id)
                window = each.get();
        if (window == nullptr)
        {
            // A new window opens behind the others.
            list.windows.push_back(std::make_unique<GUIWindow>());
            window = list.windows.back().get();
            window->id = declaration.id;
            window->rect = declaration.rect;
            RenumberGUIWindows(list);
        }
    }
    // A move wins over the script's rectangle for exactly one declaration. The script still passes
    // the old position, gets the moved one as the return value, and from the next declaration on
    // its own rectangle counts again.
    if (window->moved)
        window->moved = false;
    else
        window->rect = declaration.rect;
    // Strong references are taken again only when the object differs, so repeating the same
    // declaration leaves them alone.
    if (window->function.Resolve() != declaration.function)
        window->function.AcquireStrong(declaration.function);
    if (window->skin.Resolve() != declaration.skin)
        window->skin.AcquireStrong(declaration.skin);
    if (window->style.Resolve() != declaration.style)
        window->style.AcquireStrong(declaration.style);
    // A plain pointer, refreshed by each declaration and not owned by the window.
    window->nativeStyle = declaration.nativeStyle;
    TakeGUIWindowTitle(*window, declaration.title);
    window->ownerInstanceID = state.scriptInstanceID;
    window->forceRect = declaration.forceRect;
    window->width = declaration.width;
    window->height = declaration.height;
    // Keeps the window through the next DropUndeclaredGUIWindows.
    window->declared = true;
    return window->rect;
}

// Looks through the ordinary windows before the modal one and never creates the list. The pointer
// is good until the window is dropped or replaced, which is why the event pass looks it up again
// by ID.
GUIWindow* FindGUIWindow(GUIState& state, int32_t id)
{
    GUIWindowList* list = state.windowList;
    if (list == nullptr)
        return nullptr;
    for (const std::unique_ptr<GUIWindow>& window : list->windows)
        if (window->id == id)
            return window.get();
    return list->modal != nullptr && list->modal->id == id ? list->modal.get() : nullptr;
}

void MoveGUIWindow(GUIState& state, int32_t id, const Rectf& rect)
{
    GUIWindow* window = FindGUIWindow(state, id);
    // An unchanged rectangle does not set the moved flag, so the script's next rectangle is taken
    // as usual.
    if (window == nullptr || window->rect == rect)
        return;
    window->rect = rect;
    window->moved = true;
}

void DragGUIWindow(GUIState& state, const Rectf& position)
{
    GUIWindowList* list = state.windowList;
    GUIWindow* window = list != nullptr ? list->current : nullptr;
    if (window == nullptr)
    {
        LogReport(kLogModeError, "GUI.DragWindow can only be called within a window function");
        return;
    }
    // Asked for on every event, before the switch, so that control IDs come out in the same
    // sequence in the layout pass and in the event that follows.
    const int32_t id = GetControlID(state, GUIWindowDragHint(), kWindowDragFocus);
    GUIEventData& event = state.GetEvent();
    // Inside the window function points are the window's own.
    const Vector2f screenMouse = event.mousePosition + Vector2f(window->rect.x, window->rect.y);
    switch (event.type)
    {
    case kGUIMouseDown:
        // The left button starts a drag inside the given area, which is in window coordinates, and
        // only while no other control is hot.
        if (event.button == 0 && position.Contains(event.mousePosition) && state.GetHotControl() == 0)
        {
            SetHotControlWithCapture(state, id);
            list->dragMouseStart = screenMouse;
            list->dragWindowStart = Vector2f(window->rect.x, window->rect.y);
            event.type = kGUIUsed;
        }
        break;
    case kGUIMouseDrag:
        if (state.GetHotControl() == id)
        {
            // Measured from the press, not from the previous event, so steps do not accumulate
            // error. A window at (100, 50) pressed at (110, 55) and dragged to (130, 60) goes to
            // (120, 55).
            const Vector2f moved = list->dragWindowStart + (screenMouse - list->dragMouseStart);
            MoveGUIWindow(state, window->id, Rectf(moved.x, moved.y, window->rect.width, window->rect.height));
            event.type = kGUIUsed;
        }
        break;
    case kGUIMouseUp:
        if (state.GetHotControl() == id)
        {
            SetHotControlWithCapture(state, 0);
            event.type = kGUIUsed;
        }
        break;
    default:
        break;
    }
}

void BringGUIWindowToFront(GUIState& state, int32_t id)
{
    GUIWindowList* list = state.windowList;
    if (list == nullptr)
        return;
    const auto found = std::find_if(list->windows.begin(), list->windows.end(),
                                    [id](const std::unique_ptr<GUIWindow>& window) { return window->id == id; });
    if (found == list->windows.end())
        return;
    // Rotating keeps the order of the rest: bringing C forward turns A, B, C into C, A, B.
    std::rotate(list->windows.begin(), found, found + 1);
    RenumberGUIWindows(*list);
}

void FocusGUIWindow(GUIState& state, int32_t id)
{
    if (FindGUIWindow(state, id) == nullptr)
        return;
    // A modal window is not in the ordered list, so for it this does nothing and only the focus
    // changes.
    BringGUIWindowToFront(state, id);
    state.windowList->focusedID = id;
}

bool HasModalGUIWindow(const GUIState& state)
{
    return state.windowList != nullptr && state.windowList->modal != nullptr;
}

// Starts a round of declarations: windows not declared again before DropUndeclaredGUIWindows are
// removed there.
void ClearGUIWindowDeclarations(GUIState& state)
{
    GUIWindowList* list = state.windowList;
    if (list == nullptr)
        return;
    for (const std::unique_ptr<GUIWindow>& window : list->windows)
        window->declared = false;
    if (list->modal != nullptr)
        list->modal->declared = false;
}

void DropUndeclaredGUIWindows(GUIState& state)
{
    GUIWindowList* list = state.windowList;
    if (list == nullptr)
        return;
    const size_t before = list->windows.size();
    // remove_if keeps the survivors in their front-to-back order.
    list->windows.erase(std::remove_if(list->windows.begin(), list->windows.end(),
                                       [](const std::unique_ptr<GUIWindow>& window) { return !window->declared; }),
                        list->windows.end());
    if (list->windows.size() != before)
        RenumberGUIWindows(*list);
    if (list->modal != nullptr && !list->modal->declared)
        list->modal.reset();
    // Checked after both removals, so the focus cannot stay on a window that has just gone.
    if (FindGUIWindow(state, list->focusedID) == nullptr)
        list->focusedID = -1;
}

bool DoGUIWindows(GUIState& state)
{
    GUIWindowList* list = state.windowList;
    GUIScriptCalls* calls = GetGUIScriptCalls();
    // All early returns stand before BeginOnGUI, so it is always matched by EndOnGUI at the
    // bottom.
    if (list == nullptr || calls == nullptr || (list->windows.empty() && list->modal == nullptr))
        return false;
    GUIEventData& event = state.GetEvent();
    const int32_t type = event.type;
    if (type == kGUIUsed)
        return false;
    state.clipState.SetPixelsPerPoint(state.pixelsPerPoint);
    state.clipState.BeginOnGUI(event);

    // A press inside a window brings the front-most such window forward.
    if (type == kGUIMouseDown && list->modal == nullptr)
        for (const std::unique_ptr<GUIWindow>& window : list->windows)
            if (window->rect.Contains(event.mousePosition))
            {
                // The ID is read before the reordering, after which this reference names a slot
                // holding a different window. The loop must also end here, as the list has changed
                // under it.
                list->focusedID = window->id;
                BringGUIWindowToFront(state, window->id);
                break;
            }

    std::vector<int32_t> order = GUIWindowPassOrder(*list);
    // Every event is preceded by a layout call of the windows; the real type is put back
    // afterwards.
    event.type = kWindowLayout;
    for (int32_t id : order)
        if (GUIWindow* window = FindGUIWindow(state, id))
            CallGUIWindow(state, *list, *window, *calls);
    event.type = type;

    bool used = false;
    if (type == kWindowRepaint)
    {
        // Painted back to front so that nearer windows cover farther ones: order 3, 1, 2 is drawn
        // as 2, 1, 3.
        for (auto it = order.rbegin(); it != order.rend(); ++it)
        {
            GUIWindow* window = FindGUIWindow(state, *it);
            if (window == nullptr)
                continue;
            if (window->nativeStyle != nullptr)
            {
                static const GUIContent s_NoTitle;
                const bool hover = window->rect.Contains(event.mousePosition);
                // The focused window shows through the style's "on" states, not its focused ones.
                // The background goes first, so the window's contents land on top of it.
                window->nativeStyle->Draw(state, window->rect, window->title != nullptr ? *window->title : s_NoTitle,
                                          hover, false, window->id == list->focusedID, false);
            }
            CallGUIWindow(state, *list, *window, *calls);
        }
    }
    else
    {
        for (int32_t id : order)
        {
            GUIWindow* window = FindGUIWindow(state, id);
            // An earlier window function may have dropped this one.
            if (window == nullptr)
                continue;
            CallGUIWindow(state, *list, *window, *calls);
            if (event.type == kGUIUsed)
            {
                used = true;
                break;
            }
        }
        // The modal window takes what it did not use as well.
        if (list->modal != nullptr && !used && type != kWindowLayout)
        {
            event.type = kGUIUsed;
            used = true;
        }
    }
    state.clipState.EndOnGUI(event);
    return used;
}

void FreeGUIWindows(GUIState& state)
{
    if (state.windowList == nullptr)
        return;
    CORVA_DELETE(state.windowList, kMemEditorGui);
    // Cleared so that later lookups see no list and a new declaration makes a fresh one.
    state.windowList = nullptr;
}
