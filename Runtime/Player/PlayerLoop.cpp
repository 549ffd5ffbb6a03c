/*
 * Runs one frame by calling a table of function slots in three fixed groups: initialisation once,
 * the fixed-step group as often as the time manager grants a step, then the update group. Default
 * phases and modules fill the same table, and an empty slot is skipped. Drawing and presenting are
 * separate steps joined by a pending flag: RenderFrame draws and sets it, PresentFrame shows the
 * frame and clears it. The phases share their state through plain file-level variables without
 * locks.
 */
#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Messages/NativeScriptMessageQueue.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureModuleHooks.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/RenderTexture/AsyncUploadManager.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Platform/iOS/ApplicationNotices.h"
#include "Runtime/Platform/iOS/DisplayManager.h"
#include "Runtime/Platform/iOS/TimeSinceStartup.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/FrameTiming.h"
#include "Runtime/Player/PlayerScripting.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Input/GUIEventManager.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Cleared by static initialisation; only start-up and the modules write it.
constinit PlayerLoopTable s_Table = {};

bool s_InPlayerLoop = false;
FrameTimingStamps s_FrameTiming;
// Sampled once at the start of PlayerLoop, so the phases of one frame agree even if play starts or
// stops midway.
bool s_PlayingThisFrame = false;
bool s_RenderFlag = true;
bool s_PresentPending = false;
// Asks for a present even when nothing was drawn; PresentPhase uses the request up.
bool s_PresentForced = false;
bool s_MouseUsedAtUpdateStart = false;
int32_t s_TargetFrameRate = -1;
TargetFrameRateObserver s_TargetFrameRateObserver = nullptr;

// The three groups in call order. The order is the table's contract with
// the modules, not a numeric one: keep it as listed.
constexpr int8_t kInitializationOrder[] = {0,  1,  3,  2,  4,  5,  6,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                           19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
constexpr int8_t kFixedStepOrder[] = {37, 50, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49};
// Slot numbers are names, not positions: 80 runs after 74 but before 76, and 111 runs before 101.
// Slot 100 is in no group, so a function stored there is not run by CallGroup.
constexpr int8_t kUpdateOrder[] = {51, 52, 53, 54,  59,  55,  56,  57,  58,  60,  61,  62,  63,  64, 65, 66,
                                   67, 68, 69, 70,  71,  72,  73,  74,  79,  80,  112, 75,  76,  77, 81, 82,
                                   83, 84, 85, 86,  87,  88,  89,  90,  78,  91,  92,  93,  113, 94, 95, 96,
                                   97, 98, 99, 111, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110};

// The slot is read at the moment of the call, so a function replaced during a frame takes effect
// the next time its slot comes up.
inline void CallSlot(int32_t slot)
{
    if (PlayerLoopFunction function = s_Table.slots[slot])
        function();
}

template <size_t N> inline void CallGroup(const int8_t (&order)[N])
{
    for (int8_t slot : order)
        CallSlot(slot);
}

// Display hooks share the table but take an argument. They must be cast back to their real type
// before the call, so their slots must not be listed in a group, where CallSlot would call them
// without one.
inline void CallDisplayHook(int32_t slot, int32_t displayIndex)
{
    if (PlayerLoopFunction function = s_Table.slots[slot])
        reinterpret_cast<PlayerLoopDisplayFunction>(function)(displayIndex);
}

// Clears the re-entry flag however the frame ends.
struct PlayerLoopScope
{
    PlayerLoopScope() { s_InPlayerLoop = true; }
    ~PlayerLoopScope() { s_InPlayerLoop = false; }
    PlayerLoopScope(const PlayerLoopScope&) = delete;
    PlayerLoopScope& operator=(const PlayerLoopScope&) = delete;
};

void RunDelayedCalls(int32_t mask)
{
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->Update(mask);
}

// The device's ready state: 1 for a threadable device, which resets its
// statistics at the end of the frame; a direct device resets them early.
bool DeviceReadyStateIs(int32_t state)
{
    // Without a device the answer is false for both states, so a phase that gets true may use
    // GetGfxDevice() without a null check.
    GfxDevice* device = GetGfxDevice();
    return device != nullptr && (device->IsThreadable() ? 1 : 0) == state;
}

void SetBackBufferActive()
{
    if (void (*setActive)() = GetTextureModuleHooks().setBackBufferActive)
        setActive();
}

// The device's bound targets as SetRenderTargets takes them back.
GfxRenderTargetSetup SaveTargetBeforeGUIPass(const GfxDevice& device)
{
    GfxRenderTargetSetup setup;
    RenderSurface* depth = nullptr;
    setup.colorCount = device.GetActiveRenderSurfaces(setup.color, &depth);
    setup.depth = depth;
    const GfxCachedRenderState& state = device.GetCachedState();
    setup.mipLevel = state.activeMipLevel;
    setup.cubemapFace = state.activeCubemapFace;
    setup.depthSlice = state.activeDepthSlice;
    return setup;
}

bool SameTargets(const GfxRenderTargetSetup& a, const GfxRenderTargetSetup& b)
{
    if (a.colorCount != b.colorCount || a.depth != b.depth || a.mipLevel != b.mipLevel ||
        a.cubemapFace != b.cubemapFace || a.depthSlice != b.depthSlice)
        return false;
    // Only the first colorCount entries count; the second bound keeps the index inside the array
    // whatever the count says.
    for (int32_t i = 0; i < a.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (a.color[i] != b.color[i])
            return false;
    return true;
}

// --- The default phases ------------------------------------------------------

void TimeUpdatePhase()
{
    if (TimeManager* time = GetTimeManager())
        time->Update();
    // Motion vectors need last frame's matrices: renderers and cameras keep them.
    RenderManager* renderManager = GetRenderManager();
    if (renderManager != nullptr && renderManager->AnyCameraUsesMotionVectors())
    {
        if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
            updates->IncrementFrameIndex();
        renderManager->StorePreviousViewProjections();
    }
}

// Has the same effect as an empty slot when called, but leaves the slot non-null.
void NothingPhase() {}

void RendererSceneBeginFramePhase()
{
    if (!s_RenderFlag)
        return;
    if (RendererScene* scene = GetRendererScene())
        scene->BeginFrame();
}

void UpdateAllRenderersPhase()
{
    UpdateAllRenderers();
}

void ClearCameraIntermediateRenderersPhase()
{
    if (!s_RenderFlag || IsBatchMode())
        return;
    if (RenderManager* manager = GetRenderManager())
        manager->ClearCameraIntermediateRenderers();
}

// Unlike the camera version, this does not look at the render flag, so intermediate renderers are
// also dropped in a frame that is not drawn.
void ClearSceneIntermediateRenderersPhase()
{
    if (RendererScene* scene = GetRendererScene())
        scene->ClearIntermediateRenderers();
}

void MainThreadJobCompletionsPhase()
{
    if (BackgroundJobQueue* background = GetBackgroundJobQueue())
        background->RunMainThreadCallbacks();
}

// Shows a frame left pending before this point, for instance by RenderFrame(false) called outside
// the loop. It sits in slot 17, ahead of the statistics reset in slot 18. A threadable device is
// left to PresentPhase, which presents for it whether or not a frame is pending.
void PresentWaitingFramePhase()
{
    if (!IsBatchMode() && s_PresentPending && DeviceReadyStateIs(0))
        PresentFrame();
}

void ResetStatsWhenNotReadyPhase()
{
    if (DeviceReadyStateIs(0))
        GetGfxDevice()->ResetFrameStats();
}

void PreloadManagerPhase()
{
    GetPreloadManager().UpdateMainThread();
}

void TextCacheHookPhase()
{
    // Temporaries unused for more than 15 frames go first.
    if (RenderTextureManager* pool = GetRenderTextureManagerPointer())
        pool->GarbageCollect(15);
    CallSlot(kPlayerLoopHookTextCache);
}

// Uploads need a working device, so they are put off while it is absent or lost, and also while
// rendering is switched off.
void AsyncTextureUploadPhase()
{
    if (!s_RenderFlag)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && device->IsValidState())
        UpdateAsyncTextureUploads();
}

void InputUpdatePhase()
{
    if (!s_PlayingThisFrame)
        return;
    if (InputManager* input = GetInputManager())
        input->InputUpdate();
}

void StartOfFrameDelayedCallsPhase()
{
    RunDelayedCalls(kRunStartupFrame);
}

void FixedBehaviourUpdatePhase()
{
    if (s_PlayingThisFrame)
        if (FixedBehaviourManager* behaviours = GetFixedBehaviourManager())
            behaviours->Update();
}

void FixedStepDelayedCallsPhase()
{
    if (s_PlayingThisFrame)
        RunDelayedCalls(kRunFixedFrameRate);
}

void SynchronizationContextPhase()
{
    InvokePlayerManagedMethod(PlayerManagedMethod::kExecuteTasks);
}

// Runs early in the update group; ResetInputWhenMouseTakenPhase compares against this value near
// the end of the same group.
void RecordMouseUsedPhase()
{
    InputManager* input = GetInputManager();
    s_MouseUsedAtUpdateStart = input != nullptr && input->IsMouseUsed();
}

void SendMouseEventsPhase()
{
    if (!s_PlayingThisFrame)
        return;
    BuildSettings* build = GetBuildSettingsPtr();
    const PlayerScriptingInterface& scripting = GetPlayerScriptingInterface();
    if (build != nullptr && build->usesOnMouseEvents && scripting.sendMouseEvents != nullptr)
        scripting.sendMouseEvents(1);
}

void BehaviourUpdatePhase()
{
    if (BehaviourManager* behaviours = GetBehaviourManager())
        behaviours->Update();
}

void AfterUpdateDelayedCallsPhase()
{
    RunDelayedCalls(kRunDynamicFrameRate);
}

void NetworkUpdate(int32_t slot)
{
    if (!s_PlayingThisFrame)
        return;
    if (GameManager* manager = GetGameManager(slot))
        manager->NetworkUpdate();
}

void MasterServerUpdatePhase()
{
    NetworkUpdate(kManagerMasterServerInterface);
}

void NetworkManagerUpdatePhase()
{
    NetworkUpdate(kManagerNetworkManager);
}

void LateBehaviourUpdatePhase()
{
    if (LateBehaviourManager* behaviours = GetLateBehaviourManager())
        behaviours->Update();
}

// The third slot holds the managed before-render event by default, so functions in the first two
// run ahead of the scripts' handlers.
void BeforeRenderHooksPhase()
{
    CallSlot(kPlayerLoopHookBeforeRenderFirst);
    CallSlot(kPlayerLoopHookBeforeRenderSecond);
    CallSlot(kPlayerLoopHookBeforeRender);
}

void InvokeOnBeforeRenderHook()
{
    InvokePlayerManagedMethod(PlayerManagedMethod::kInvokeOnBeforeRender);
}

void CameraRenderHooksPhase()
{
    CallSlot(kPlayerLoopHookCameraRenderPre);
    CallSlot(kPlayerLoopHookCameraRenderPost);
}

void ScriptMessagesPhase()
{
    DeliverQueuedScriptMessages();
}

void BeforeRenderLateHooksPhase()
{
    CallSlot(kPlayerLoopHookBeforeRenderEarly);
    CallSlot(kPlayerLoopHookBeforeRenderLate);
}

// Shader changes are processed even when the frame is not drawn. Passing false leaves the
// presenting to PresentPhase, four slots later.
void RenderFramePhase()
{
    Shader::ProcessPendingShaderChanges();
    if (s_RenderFlag && !IsBatchMode())
        RenderFrame(false);
}

// Runs in slot 96, between drawing in 94 and presenting in 98, so these calls come while the
// finished frame is still waiting to be shown.
void EndOfFrameDelayedCallsPhase()
{
    if (!s_RenderFlag)
        return;
    RunDelayedCalls(kEndOfFrame);
    CallSlot(kPlayerLoopHookEndOfFrame);
}

// Closes the device's frame if one is open, then presents. With rendering off or in batch mode it
// returns before touching the forced flag, so a request made then waits for a later frame; without
// a device the request is dropped.
void PresentPhase()
{
    if (!s_RenderFlag || IsBatchMode())
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
    {
        s_PresentForced = false;
        return;
    }
    const int32_t readyState = device->IsThreadable() ? 1 : 0;
    if (device->IsInsideFrame())
        device->EndFrame();
    // A frame rendered to the back buffer is shown whether or not the device
    // is threaded; a direct device would otherwise show it only when forced.
    if (readyState == 1 || s_PresentPending || s_PresentForced)
        PresentFrame();
    s_PresentForced = false;
}

void AfterRenderHookPhase()
{
    if (s_RenderFlag)
        CallSlot(kPlayerLoopHookAfterRenderFrame);
}

void InputEndOfFramePhase()
{
    if (InputManager* input = GetInputManager())
        input->NextFrame();
}

void ClearGUIEventsPhase()
{
    if (GUIEventManager* events = GetGUIEventManager())
        events->Clear();
}

// Resets the input only when the mouse became used during this update: unused at the start and
// used now resets, while used at both points does not.
void ResetInputWhenMouseTakenPhase()
{
    InputManager* input = GetInputManager();
    if (input != nullptr && input->IsMouseUsed() && !s_MouseUsedAtUpdateStart)
        input->ResetInputState();
}

void AllocatorFramePhase()
{
    GetMemoryManager().FrameMaintenance(false);
}

// The late counterpart of ResetStatsWhenNotReadyPhase. A device's threadable state picks one of
// the two, so its statistics are reset at one point of the frame, not both.
void ResetStatsWhenReadyPhase()
{
    if (DeviceReadyStateIs(1))
        GetGfxDevice()->ResetFrameStats();
}

// The frame's device work: the geometry jobs end, and the dynamic vertex
// buffer's frame ends here unless a later phase ends it.
void EndFrameDeviceWork(GfxDevice& device)
{
    device.EndAllGeometryJobs();
    // When the frame ends elsewhere, the main-thread frame number must not be advanced here
    // either, hence the return before both.
    if (!device.DynamicVBOFrameEndsAtRender())
        return;
    // Jobs may still be filling the dynamic geometry, so their fences are waited for before its
    // frame is closed.
    if (device.UsesJobsForDynamicGeometry())
        device.WaitForPendingJobFences();
    device.EndDynamicVBOFrame(AdvanceDynamicVBOMainThreadFrame());
}
} // namespace

PlayerLoopTable& GetPlayerLoopTable()
{
    return s_Table;
}

// The cast only stores the pointer; CallDisplayHook undoes it before calling. The slot is not
// range-checked, so it must be a valid index of the table.
void SetPlayerLoopDisplayHook(int32_t slot, PlayerLoopDisplayFunction hook)
{
    s_Table.slots[slot] = reinterpret_cast<PlayerLoopFunction>(hook);
}

void PlayerLoop()
{
    // This test must come before the scope object is made: a nested scope's destructor would clear
    // the flag while the outer frame is still running.
    if (s_InPlayerLoop)
    {
        LogReport(kLogModeError,
                  "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
                  "Please contact Customer Support with a sample project so that we can reproduce the problem and "
                  "troubleshoot it.");
        return;
    }
    PlayerLoopScope scope;
    s_FrameTiming.BeginFrame(GetTimeSinceBoot());
    s_PlayingThisFrame = IsGamePlaying();

    CallGroup(kInitializationOrder);
    s_FrameTiming.EndInitialization(GetTimeSinceBoot());
    uint32_t fixedSteps = 0;
    // If StepFixedTime answers true twice and then false, the group runs twice and fixedSteps is
    // 2. A frame may have no step at all, and without a time manager it has none.
    if (TimeManager* time = GetTimeManager())
        while (time->StepFixedTime())
        {
            CallGroup(kFixedStepOrder);
            ++fixedSteps;
        }
    s_FrameTiming.EndFixedSteps(GetTimeSinceBoot(), fixedSteps);
    CallGroup(kUpdateOrder);
    s_FrameTiming.EndFrame(GetTimeSinceBoot());
}

// Writes its own slots without looking at what they hold and leaves the others as they are. A
// module that wants to replace a default must therefore store its function after this call.
void RegisterDefaultPlayerLoopCallbacks()
{
    PlayerLoopFunction* slots = s_Table.slots;
    slots[0] = &TimeUpdatePhase;
    slots[8] = &NothingPhase;
    slots[13] = &MainThreadJobCompletionsPhase;
    slots[16] = &NothingPhase;
    slots[17] = &PresentWaitingFramePhase;
    slots[18] = &ResetStatsWhenNotReadyPhase;
    slots[21] = &PreloadManagerPhase;
    slots[22] = &RendererSceneBeginFramePhase;
    slots[23] = &TextCacheHookPhase;
    slots[26] = &InputUpdatePhase;
    slots[29] = &StartOfFrameDelayedCallsPhase;
    slots[31] = &DeliverApplicationNotices;
    slots[37] = &NothingPhase;
    slots[40] = &FixedBehaviourUpdatePhase;
    slots[47] = &FixedStepDelayedCallsPhase;
    slots[48] = &SynchronizationContextPhase;
    slots[53] = &RecordMouseUsedPhase;
    slots[55] = &SendMouseEventsPhase;
    slots[60] = &BehaviourUpdatePhase;
    slots[62] = &AfterUpdateDelayedCallsPhase;
    slots[68] = &MasterServerUpdatePhase;
    slots[69] = &NetworkManagerUpdatePhase;
    slots[73] = &LateBehaviourUpdatePhase;
    slots[74] = &BeforeRenderHooksPhase;
    slots[76] = &CameraRenderHooksPhase;
    // The same phase as slot 62, giving the dynamic-rate delayed calls a second pass after the
    // late behaviours in slot 73.
    slots[80] = &AfterUpdateDelayedCallsPhase;
    slots[84] = &AsyncTextureUploadPhase;
    slots[85] = &UpdateAllRenderersPhase;
    slots[88] = &ScriptMessagesPhase;
    slots[93] = &BeforeRenderLateHooksPhase;
    slots[94] = &RenderFramePhase;
    slots[95] = &ClearCameraIntermediateRenderersPhase;
    slots[96] = &EndOfFrameDelayedCallsPhase;
    slots[98] = &PresentPhase;
    slots[99] = &ClearSceneIntermediateRenderersPhase;
    // Listed here by its place in the call order: 111 runs between 99 and 101.
    slots[111] = &AfterRenderHookPhase;
    slots[102] = &InputEndOfFramePhase;
    slots[103] = &ClearGUIEventsPhase;
    slots[105] = &ResetInputWhenMouseTakenPhase;
    slots[108] = &AllocatorFramePhase;
    slots[110] = &ResetStatsWhenReadyPhase;
    slots[kPlayerLoopHookBeforeRender] = &InvokeOnBeforeRenderHook;
}

bool IsPlayingThisFrame()
{
    return s_PlayingThisFrame;
}

// The phases read the flag when they run, so a change made during a frame already affects the
// phases still to come.
void SetRenderFlag(bool render)
{
    s_RenderFlag = render;
}

bool GetRenderFlag()
{
    return s_RenderFlag;
}

// The value is stored before the observer is told, so an observer that reads GetTargetFrameRate
// sees the new rate. It is told on each call, even when the rate has not changed.
void SetTargetFrameRate(int32_t frameRate)
{
    s_TargetFrameRate = frameRate;
    if (s_TargetFrameRateObserver != nullptr)
        s_TargetFrameRateObserver(frameRate);
}

// There is room for one observer: a new one replaces the last, and null removes it. It is not
// called with the present rate here, only at the next SetTargetFrameRate.
void SetTargetFrameRateObserver(TargetFrameRateObserver observer)
{
    s_TargetFrameRateObserver = observer;
}

int32_t GetTargetFrameRate()
{
    return s_TargetFrameRate;
}

// Draws the offscreen cameras once, then the cameras, hooks and GUI of each active display, and
// marks the result as waiting to be presented. An absent or lost device returns early and leaves
// the pending flag as it was.
void RenderFrame(bool presentImmediately)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // A recovery that reports success and leaves the device lost skips the
    // frame too, instead of asking again for ever.
    if (!device->IsValidState() && (!device->HandleInvalidState() || !device->IsValidState()))
    {
        LogReport(kLogModeLog, "Skipped rendering frame because GfxDevice is in invalid state (device lost)");
        return;
    }
    RenderManager* cameras = GetRenderManager();
    if (cameras != nullptr)
        cameras->RenderOffscreenCameras();
    SetBackBufferActive();
    // A frame that is already open is continued. Unless presentImmediately is set, it stays open
    // on return and PresentPhase ends it.
    if (!device->IsInsideFrame())
        device->BeginFrame();
    const int32_t displayCount = GetDisplayCount();
    for (int32_t display = 0; display < displayCount; ++display)
    {
        // An inactive display gets neither cameras nor hooks, but keeps its number: with displays
        // 0 and 2 active, the hooks receive 0 and 2.
        if (!IsDisplayActive(display))
            continue;
        device->SetCurrentDisplay(display);
        if (cameras != nullptr)
            cameras->RenderCameras(display, nullptr, nullptr);
        CallDisplayHook(kPlayerLoopHookDisplayRendered, display);
        // The GUI and the splash screen draw into the back buffer, whatever
        // the cameras left bound, and their colours as they are; the target
        // the cameras left is bound again after them.
        const GfxRenderTargetSetup saved = SaveTargetBeforeGUIPass(*device);
        SetBackBufferActive();
        // The previous setting is kept and put back, so turning sRGB conversion off for the
        // overlay does not leak into the next display's cameras.
        const bool sRGBWrite = device->GetSRGBWrite();
        device->SetSRGBWrite(false);
        CallDisplayHook(kPlayerLoopHookDisplayGUI, display);
        DrawSplashScreenOverlay();
        device->SetSRGBWrite(sRGBWrite);
        // The bound targets are read again after the overlay, so the device is asked to rebind
        // only when something really changed.
        if (!SameTargets(saved, SaveTargetBeforeGUIPass(*device)))
            device->SetRenderTargets(saved);
    }
    EndFrameDeviceWork(*device);
    SetBackBufferActive();
    s_PresentPending = true;
    if (presentImmediately)
    {
        // The device's frame must be ended before it is presented, the same order as in
        // PresentPhase. PresentFrame then clears the flag set just above, so the frame is not
        // shown again as pending.
        device->EndFrame();
        PresentFrame();
    }
}

// Calls the presentation hook with 1 before and 0 after the present. Both calls happen even
// without a device, so the hook sees them in pairs.
void PresentFrame()
{
    CallPresentationHook(1);
    if (GfxDevice* device = GetGfxDevice())
        device->PresentFrameWithTarget(-1);
    // Cleared before the closing hook call, so a hook that asks IsPresentPending then gets false.
    s_PresentPending = false;
    CallPresentationHook(0);
}

bool IsPresentPending()
{
    return s_PresentPending;
}

bool IsPresentForced()
{
    return s_PresentForced;
}

// A request stays set until PresentPhase gets past its render-flag and batch-mode test, or until
// it is withdrawn with false.
void SetPresentForced(bool forced)
{
    s_PresentForced = forced;
}

// Until RecordMouseUsedPhase has run in a frame, this is still the value from the frame before.
bool GetMouseUsedAtUpdateStart()
{
    return s_MouseUsedAtUpdateStart;
}
