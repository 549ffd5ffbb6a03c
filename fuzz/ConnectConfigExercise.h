#pragma once

#include "Runtime/Network/Connect/ConnectConfig.h"
#include "Runtime/Network/Connect/PersistentValues.h"
#include "Runtime/Network/Connect/RemoteSettingsStore.h"
#include "Runtime/Serialization/JsonTransfer.h"

#include <cstdint>
#include <cstdlib>

// Outside bytes as a configuration document, dispatched to the "connect"
// and "prefs" listeners, and as the persistent values' text. The interval
// lists stay usable whatever the document says, and values read back from
// their own text are the same values.
inline void ExerciseConnectConfig(const uint8_t* data, size_t size)
{
    using namespace CorvaEngine::Connect;
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    const core::string text(reinterpret_cast<const char*>(data), size, kMemTempAlloc);

    struct Listened
    {
        ConnectConfig config;
        static void Read(void* self, const core::string&, JsonTransferReader& reader)
        {
            static_cast<Listened*>(self)->config.Read(reader);
        }
    } listened;
    ConfigListeners listeners;
    RemoteSettingsStore store;
    listeners.RegisterConfigListener(core::string("connect"), &Listened::Read, &listened);
    store.RegisterListener(listeners);
    listeners.DispatchConfigDocument(text);
    store.UnregisterListener(listeners);

    const ConfigValue config = listened.config.Get();
    for (const dynamic_array<int32_t>* list : {&config.appRunningTimeoutInSec, &config.session.dispatchRetryInSec})
    {
        check(!list->empty() && list->size() <= 20);
        for (int32_t seconds : *list)
            check(seconds > 0);
    }
    check(config.session.resumeTimeoutInSec > 0);

    PersistentValues values;
    values.ReadText(text);
    const core::string written = values.WriteText();
    PersistentValues again;
    again.ReadText(written);
    check(again.WriteText() == written);
}
