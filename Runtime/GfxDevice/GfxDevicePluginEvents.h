#pragma once

// The devices' side of the native plug-ins' device events: initialise (0)
// once a device is ready and shutdown (1) when it goes. The plug-in
// registry installs the receiver; until then the events go nowhere.

enum GfxDeviceEventType : int
{
    kGfxDeviceEventInitialize = 0,
    kGfxDeviceEventShutdown = 1,
};

typedef void (*GfxDeviceEventReceiver)(void* nativeDevice, int renderer, int event);
// Null removes the receiver.
void SetGfxDeviceEventReceiver(GfxDeviceEventReceiver receiver);
void SendGfxDeviceEventToPlugins(void* nativeDevice, int renderer, int event);
