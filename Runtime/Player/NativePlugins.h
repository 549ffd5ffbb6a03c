#pragma once

#include <cstdint>

// The native plug-ins' records and the dispatchers that walk them: device
// events, render events and the audio-effect definitions. No plug-in is
// loaded from disk here; statically linked ones register their functions.

struct CorvaAudioEffectDefinition;

extern "C"
{
    typedef void (*NativePluginDeviceEventFunc)(void* deviceData, int renderer, int eventType);
    typedef void (*NativePluginRenderEventFunc)(int eventID);
    // Points *definitions at the plug-in's array of effect definitions and
    // answers their count.
    typedef int (*NativePluginAudioEffectsFunc)(CorvaAudioEffectDefinition*** definitions);
}

struct NativePluginRecord
{
    // The loaded library of a dynamic plug-in; null for a linked one.
    void* library;
    NativePluginDeviceEventFunc deviceEvent;
    NativePluginRenderEventFunc renderEvent;
    NativePluginAudioEffectsFunc audioEffects;
};

// Device event types.
enum GfxDeviceEventType
{
    kGfxDeviceEventInitialize = 0,
    kGfxDeviceEventShutdown = 1,
};

// The renderer number before the first initialise event.
constexpr int kRendererBeforeFirstDevice = 4;

// Appends a statically linked plug-in's record, between the runtime
// initialisation and cleanup (logged and ignored outside them). A record
// without any of the three functions is ignored. Register before the device
// exists: the render thread walks the list without a lock.
void RegisterStaticNativePlugin(NativePluginDeviceEventFunc deviceEvent, NativePluginRenderEventFunc renderEvent,
                                NativePluginAudioEffectsFunc audioEffects);

// Given by the device on the thread that creates or destroys it: an
// initialise event records the renderer; every device-event callback and
// then every plug-in hears of the event, in order.
void NotifyGfxDeviceEvent(void* deviceData, int renderer, int eventType);
// The current renderer (see kRendererBeforeFirstDevice).
int GetCurrentPluginRenderer();

// The device's plug-in event: on the thread that runs device commands, each
// plug-in's render-event function runs between the real device's plug-in
// brackets. Without a device nothing runs.
void IssuePluginRenderEvents(int eventID);

int GetNativePluginCount();
// The plug-in's effect count, from its function; 0 for an index outside the
// list or a plug-in without effects.
int GetNativePluginAudioEffects(int pluginIndex, CorvaAudioEffectDefinition*** definitions);
