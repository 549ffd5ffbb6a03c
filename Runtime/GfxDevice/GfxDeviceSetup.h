#pragma once

#include <cstdint>

class GfxDevice;

// How the device is to run, as the command line asks (the requested mode);
// GetGfxThreadingMode tells the mode in use.
enum GfxThreadingModeRequest : int32_t
{
    // No client: the device is called on the main thread.
    kGfxThreadingDirect = 0,
    // A client with a render thread.
    kGfxThreadingThreaded = 1,
    // A client without a render thread.
    kGfxThreadingNonThreadedClient = 2,
    // Decided at device creation.
    kGfxThreadingAutomatic = 3,
};
int GetRequestedGfxThreadingMode();
void SetRequestedGfxThreadingMode(int mode);

// Bits of the creation flags.
constexpr uint32_t kGfxCreateThreaded = 1u << 0;
constexpr uint32_t kGfxCreateDirect = 1u << 2;

// The client's command ring.
constexpr uint32_t kGfxClientRingSize = 0x800000;

// The player's switch for a render thread: device creation then makes a
// client with a render thread whatever the renderer and the requested mode.
void SetGfxRenderThreadForced(bool forced);
bool IsGfxRenderThreadForced();

// At process start, after the command line is stored: "force-gfx-direct",
// else "force-gfx-st", else "force-gfx-mt" sets the requested mode (0, 2, 1);
// without any of them it keeps its value.
void ParseGfxThreadingOptions();

// The renderer id for the API the shell selected: 2 gives 8, 3 gives 11, 4
// gives 16, anything else 4 (no device).
int RendererFromShellAPI(int api);
// Whether a renderer may run behind a client (of the ids made here only Metal, 16).
bool IsThreadableRenderer(int renderer);

// Creates the device, installs it and tells the shell; null, with nothing
// installed, when no device can be made.
GfxDevice* InitializeGfxDevice(uint32_t flags);
// The real device (direct) or the client in front of it; null on failure.
GfxDevice* CreateGfxDeviceWithClient(int renderer, uint32_t flags);
// The API device for a renderer id (8, 11 and 17 OpenGL ES, 16 Metal), made
// by the factory registered for it; null for any other id, without a
// factory, or when the factory fails.
GfxDevice* CreateRealGfxDevice(int renderer);

// A factory returns a device allocated under the "GfxDevice" label, or null.
typedef GfxDevice* (*GfxDeviceFactory)(int renderer);
// Null removes the factory of that id.
void RegisterGfxDeviceFactory(int renderer, GfxDeviceFactory factory);

// The device's frame end in a later player-loop phase (slot 71) for the
// devices whose dynamic VBO frame does not end at render: waits for the
// job fences, then ends the dynamic VBO's frame.
void EndDynamicVBOFrameLater();
constexpr int32_t kPlayerLoopSlotEndDynamicVBOFrame = 71;
