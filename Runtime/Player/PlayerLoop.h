#pragma once

#include <cstdint>

// The frame's phase table: a flat array of function slots. Slots 0 to 113
// are phases that PlayerLoop calls in its fixed order (never 7 or 100);
// slot 100 and slots 114 to 125 are hooks that particular phases call.
// Modules write their own slots at start-up and clear them at shutdown.
constexpr int32_t kPlayerLoopSlotCount = 126;

typedef void (*PlayerLoopFunction)();
// Hooks 119 and 120 take the display index.
typedef void (*PlayerLoopDisplayFunction)(int32_t displayIndex);

enum PlayerLoopHookSlot : int32_t
{
    kPlayerLoopHookAfterRenderFrame = 100,
    kPlayerLoopHookCameraRenderPre = 115,
    kPlayerLoopHookCameraRenderPost = 116,
    kPlayerLoopHookBeforeRenderLate = 117,
    kPlayerLoopHookBeforeRenderEarly = 118,
    kPlayerLoopHookDisplayRendered = 119,
    kPlayerLoopHookDisplayGUI = 120,
    kPlayerLoopHookBeforeRenderFirst = 121,
    kPlayerLoopHookEndOfFrame = 122,
    kPlayerLoopHookBeforeRenderSecond = 123,
    kPlayerLoopHookBeforeRender = 124,
    kPlayerLoopHookTextCache = 125,
};

struct PlayerLoopTable
{
    PlayerLoopFunction slots[kPlayerLoopSlotCount];
};

// All slots null until start-up fills them.
PlayerLoopTable& GetPlayerLoopTable();
void SetPlayerLoopDisplayHook(int32_t slot, PlayerLoopDisplayFunction hook);

// One engine frame: the initialization group once, the fixed-step group once
// per owed fixed step, then the update, rendering and end-of-frame group.
// A call from inside a frame is refused with an error.
void PlayerLoop();
// Writes the engine's own phases and the before-render hook; other slots are left as they are.
void RegisterDefaultPlayerLoopCallbacks();

// Latched at the start of every frame from the object model's playing flag.
bool IsPlayingThisFrame();

// Set by the shell before every frame; false turns the rendering phases off.
void SetRenderFlag(bool render);
bool GetRenderFlag();

// -1 until a script sets one; the shell reads it for its display link.
void SetTargetFrameRate(int32_t frameRate);
int32_t GetTargetFrameRate();
// Told of every rate set (the shell's display link); null for none.
typedef void (*TargetFrameRateObserver)(int32_t frameRate);
void SetTargetFrameRateObserver(TargetFrameRateObserver observer);

// Renders the frame to every active display; with presentImmediately the
// frame is presented at once.
void RenderFrame(bool presentImmediately);
// Tells the platform, presents every display and clears present-pending.
void PresentFrame();

// The frame-presentation flags: present-pending is set by RenderFrame and
// cleared by PresentFrame; present-forced is set when a resolution change
// was applied this frame and cleared by the present phase.
bool IsPresentPending();
bool IsPresentForced();
void SetPresentForced(bool forced);

// What phase 53 saw of the input manager's mouse-used state.
bool GetMouseUsedAtUpdateStart();
