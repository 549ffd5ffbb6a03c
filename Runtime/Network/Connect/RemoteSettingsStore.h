#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <cstdint>
#include <map>

class JsonTransferReader;

namespace CorvaEngine
{
namespace Connect
{
class ConfigListeners;

// The remote settings that a configuration's "prefs" section carries, by
// name. Filled on the cloud service's scheduler thread; the scripts hear of
// each fill on the main thread through RemoteSettings.CallOnUpdate.
class RemoteSettingsStore
{
public:
    enum EntryType : int32_t
    {
        kInteger = 0,
        kFloat = 1,
        kBoolean = 2,
        kText = 3,
    };
    struct Entry
    {
        core::string name;
        int32_t type = kInteger;
        // Integers, floating-point values and booleans (0 or 1).
        double number = 0.0;
        core::string text;
    };

    RemoteSettingsStore() = default;
    RemoteSettingsStore(const RemoteSettingsStore&) = delete;
    RemoteSettingsStore& operator=(const RemoteSettingsStore&) = delete;

    // Listens to the "prefs" section of the documents dispatched there.
    void RegisterListener(ConfigListeners& listeners);
    void UnregisterListener(ConfigListeners& listeners);
    bool IsListenerRegistered() const { return m_ListenerRegistered; }

    // Replaces every entry with the root object's "prefs" members; a member
    // that is not an object changes nothing.
    void Fill(JsonTransferReader& reader);

    bool Find(const core::string& name, Entry& out) const;
    size_t Count() const;

private:
    static void OnPrefsSection(void* store, const core::string& key, JsonTransferReader& reader);

    mutable Mutex m_Mutex;
    std::map<core::string, Entry> m_Entries;
    bool m_ListenerRegistered = false;
};
} // namespace Connect
} // namespace CorvaEngine
