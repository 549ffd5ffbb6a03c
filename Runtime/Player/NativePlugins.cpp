/*
 * Keeps the list of native plug-ins and passes device events, render events and audio-effect
 * queries on to their functions. The list lives from the runtime initialisation to the cleanup,
 * and the render-event handler is installed and removed with it. Outside that time the list
 * pointer is null, and the dispatchers and queries treat this as having no plug-ins.
 */
#include "Runtime/Player/NativePlugins.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <atomic>

namespace
{
typedef dynamic_array<NativePluginRecord> NativePluginList;

// Changed only between the runtime initialisation and the device's creation,
// read by the device's threads afterwards.
constinit NativePluginList* s_Plugins = nullptr;
// Read by plug-ins from any thread.
constinit std::atomic<int> s_CurrentRenderer{kRendererBeforeFirstDevice};

void CreatePluginList(void*)
{
    if (s_Plugins == nullptr)
        s_Plugins = CORVA_NEW(NativePluginList, kMemDefault)(kMemDefault);
    SetPluginRenderEventHandler(&IssuePluginRenderEvents);
}

void DestroyPluginList(void*)
{
    // The handler is removed first, so no new render event is sent to the list while it is being
    // freed.
    SetPluginRenderEventHandler(nullptr);
    CORVA_DELETE(s_Plugins, kMemDefault);
    s_Plugins = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_PluginListLifetime(&CreatePluginList, &DestroyPluginList, 0);
} // namespace

void RegisterStaticNativePlugin(NativePluginDeviceEventFunc deviceEvent, NativePluginRenderEventFunc renderEvent,
                                NativePluginAudioEffectsFunc audioEffects)
{
    if (deviceEvent == nullptr && renderEvent == nullptr && audioEffects == nullptr)
        return;
    if (s_Plugins == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "Native plugin registered outside the runtime's lifetime");
    s_Plugins->push_back(NativePluginRecord{nullptr, deviceEvent, renderEvent, audioEffects});
}

void NotifyGfxDeviceEvent(void* deviceData, int renderer, int eventType)
{
    // Stored before the callbacks run, so one that asks GetCurrentPluginRenderer gets the new
    // number. Other event types leave it alone: after a shutdown event the last renderer can still
    // be read.
    if (eventType == kGfxDeviceEventInitialize)
        s_CurrentRenderer.store(renderer, std::memory_order_relaxed);
    EngineCallbacks::Get().gfxDeviceEvent.Invoke(eventType);
    if (s_Plugins == nullptr)
        return;
    // A device-event function must not register a plug-in: appending may move the records this
    // loop is walking.
    for (const NativePluginRecord& plugin : *s_Plugins)
        if (plugin.deviceEvent != nullptr)
            plugin.deviceEvent(deviceData, renderer, eventType);
}

int GetCurrentPluginRenderer()
{
    // Relaxed order is enough for the number by itself; it does not make other data written by the
    // storing thread visible to the reader.
    return s_CurrentRenderer.load(std::memory_order_relaxed);
}

void IssuePluginRenderEvents(int eventID)
{
    if (!IsGfxDevice() || s_Plugins == nullptr)
        return;
    GfxDevice* real = GetRealGfxDevice();
    for (const NativePluginRecord& plugin : *s_Plugins)
    {
        if (plugin.renderEvent == nullptr)
            continue;
        // The brackets go around each call, not around the loop: three plug-ins with render
        // functions give three pairs, and a record without one gives none.
        real->BeforePluginRender();
        plugin.renderEvent(eventID);
        real->AfterPluginRender();
    }
}

int GetNativePluginCount()
{
    return s_Plugins != nullptr ? static_cast<int>(s_Plugins->size()) : 0;
}

int GetNativePluginAudioEffects(int pluginIndex, CorvaAudioEffectDefinition*** definitions)
{
    // The count is 0 when there is no list, so this test also guards the dereference below. With
    // two plug-ins, indices 0 and 1 pass; for others definitions is left unwritten.
    if (pluginIndex < 0 || pluginIndex >= GetNativePluginCount())
        return 0;
    const NativePluginRecord& plugin = (*s_Plugins)[static_cast<size_t>(pluginIndex)];
    return plugin.audioEffects != nullptr ? plugin.audioEffects(definitions) : 0;
}
