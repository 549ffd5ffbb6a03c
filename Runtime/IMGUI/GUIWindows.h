#pragma once

// The GUI windows of a GUI state: what scripts declare with GUI.Window and
// GUI.ModalWindow, kept from event to event, and the window pass that runs
// every window's function after the scripts' OnGUI of an event. Windows
// are in front-to-back order; a mouse down inside one brings it to the
// front, and a modal window takes every event from the others. Each window
// keeps its own control IDs. Main thread only.

#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <cstdint>
#include <memory>
#include <vector>

struct GUIState;

struct GUIWindow
{
    GUIWindow() = default;
    ~GUIWindow()
    {
        function.Release();
        skin.Release();
        style.Release();
    }
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;

    int32_t id = 0;
    Rectf rect;
    // A copy of the title the script gave; null for none.
    std::unique_ptr<GUIContent> title;
    // The window function, the skin it runs with and the window's style
    // (the native style drawn behind it), held while the window lives.
    ScriptingGCHandle function;
    ScriptingGCHandle skin;
    ScriptingGCHandle style;
    const GUIStyle* nativeStyle = nullptr;
    // The script that declared it.
    int32_t ownerInstanceID = 0;
    bool forceRect = false;
    float width = 0.0f;
    float height = 0.0f;
    // Front to back: 0 is the front.
    int32_t depth = 0;
    // Dragged or moved since the script last declared it: the script's
    // rectangle does not replace the window's.
    bool moved = false;
    // Declared in this event's layout round.
    bool declared = false;
    IMGUIBehaviourState controlIDs;
};

// What a script's GUI.Window or GUI.ModalWindow call gives.
struct GUIWindowDeclaration
{
    int32_t id = 0;
    Rectf rect;
    ScriptingObjectPtr function = nullptr;
    ScriptingObjectPtr skin = nullptr;
    ScriptingObjectPtr style = nullptr;
    const GUIStyle* nativeStyle = nullptr;
    const GUIContent* title = nullptr;
    bool forceRect = false;
    float width = 0.0f;
    float height = 0.0f;
    bool modal = false;
};

struct GUIWindowList
{
    // Front first.
    std::vector<std::unique_ptr<GUIWindow>> windows;
    std::unique_ptr<GUIWindow> modal;
    // The window whose function runs; null outside the pass.
    GUIWindow* current = nullptr;
    // The window that last came to the front by a click or a focus call; -1 for none.
    int32_t focusedID = -1;
    // A drag: where the mouse and the window started, in screen points.
    Vector2f dragMouseStart;
    Vector2f dragWindowStart;
};

// Declares the window (made on first use) and answers its rectangle: the
// script's one, unless the window was moved since its last declaration.
Rectf DoGUIWindow(GUIState& state, const GUIWindowDeclaration& declaration);
// The window with the ID (the list's, then the modal one), or null.
GUIWindow* FindGUIWindow(GUIState& state, int32_t id);
// A window whose rectangle differs takes it and is marked moved.
void MoveGUIWindow(GUIState& state, int32_t id, const Rectf& rect);
// Inside a window function: a press inside the position (window points)
// starts a drag of the current window with the hot control; dragging moves
// it, the release ends it. Outside a window function an error is logged.
void DragGUIWindow(GUIState& state, const Rectf& position);
// The window comes to the front; focusing also makes it the focused one.
void BringGUIWindowToFront(GUIState& state, int32_t id);
void FocusGUIWindow(GUIState& state, int32_t id);
bool HasModalGUIWindow(const GUIState& state);

// Around the layout round of the scripts' OnGUI: every window is undeclared
// before it, and a window still undeclared after it is dropped.
void ClearGUIWindowDeclarations(GUIState& state);
void DropUndeclaredGUIWindows(GUIState& state);
// The window pass for the state's event: a layout round, then the event
// (front to back until it is used; repaint back to front, each window's
// style and title drawn before its function). True when a window used the
// event.
bool DoGUIWindows(GUIState& state);
// Frees every window of the state.
void FreeGUIWindows(GUIState& state);
