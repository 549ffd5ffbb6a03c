#include "Runtime/Network/Connect/RemoteSettingsStore.h"

#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Network/Connect/ConnectConfig.h"
#include "Runtime/Serialization/JsonTransfer.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace CorvaEngine
{
namespace Connect
{
namespace
{
const char* const kRemoteSettingsPrefsKey = "prefs";

// On the main thread: the scripts' RemoteSettings raises its Updated event.
void RunRemoteSettingsUpdated(void*)
{
    ScriptingInvocation invocation("CorvaEngine.dll", "CorvaEngine", "RemoteSettings", "CallOnUpdate");
    if (invocation.GetMethod() == nullptr)
    {
        LogReportFormat(kLogModeError, 0, "Unable to find method %s in [%s]%s.%s", "CallOnUpdate", "CorvaEngine.dll",
                        "CorvaEngine", "RemoteSettings");
        return;
    }
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
}
} // namespace

void RemoteSettingsStore::RegisterListener(ConfigListeners& listeners)
{
    if (m_ListenerRegistered)
        return;
    listeners.RegisterConfigListener(core::string(kRemoteSettingsPrefsKey), &OnPrefsSection, this);
    m_ListenerRegistered = true;
}

void RemoteSettingsStore::UnregisterListener(ConfigListeners& listeners)
{
    if (!m_ListenerRegistered)
        return;
    listeners.UnregisterConfigListener(core::string(kRemoteSettingsPrefsKey), &OnPrefsSection, this);
    m_ListenerRegistered = false;
}

void RemoteSettingsStore::OnPrefsSection(void* store, const core::string&, JsonTransferReader& reader)
{
    static_cast<RemoteSettingsStore*>(store)->Fill(reader);
}

void RemoteSettingsStore::Fill(JsonTransferReader& reader)
{
    const JsonValue* prefs = reader.HasMember(kRemoteSettingsPrefsKey);
    if (prefs == nullptr || !prefs->IsObject())
        return;
    ScopedLock lock(m_Mutex);
    m_Entries.clear();
    for (auto member = prefs->MemberBegin(); member != prefs->MemberEnd(); ++member)
    {
        const JsonValue& value = member->value;
        Entry entry;
        entry.name.assign(member->name.GetString(), member->name.GetStringLength());
        if (value.IsInt())
        {
            entry.type = kInteger;
            entry.number = value.GetInt();
        }
        else if (value.IsDouble())
        {
            entry.type = kFloat;
            entry.number = value.GetDouble();
        }
        else if (value.IsBool())
        {
            entry.type = kBoolean;
            entry.number = value.GetBool() ? 1.0 : 0.0;
        }
        else if (value.IsString())
        {
            entry.type = kText;
            entry.text.assign(value.GetString(), value.GetStringLength());
        }
        else
        {
            // Null, arrays, objects and integers beyond 32 bits have no type here.
            continue;
        }
        // The first member of a name stays.
        m_Entries.insert(std::make_pair(entry.name, entry));
    }
    ScheduleMainThreadCallback(&RunRemoteSettingsUpdated, nullptr);
}

bool RemoteSettingsStore::Find(const core::string& name, Entry& out) const
{
    ScopedLock lock(m_Mutex);
    auto found = m_Entries.find(name);
    if (found == m_Entries.end())
        return false;
    out = found->second;
    return true;
}

size_t RemoteSettingsStore::Count() const
{
    ScopedLock lock(m_Mutex);
    return m_Entries.size();
}
} // namespace Connect
} // namespace CorvaEngine
