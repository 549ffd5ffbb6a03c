/*
 * Reads remote configuration and tells listeners about it. DispatchConfigDocument parses a text
 * once and hands the same reader to the callbacks of each key it finds; ReadConnectConfig takes
 * the "connect" part from such a reader, going down through section structs that each point at the
 * piece of ConfigValue they fill. ConnectConfig and ConfigListeners each guard their state with a
 * mutex of their own.
 */
#include "Runtime/Network/Connect/ConnectConfig.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialization/JsonTransfer.h"

namespace CorvaEngine
{
namespace Connect
{
namespace
{
// At most this many entries of an interval list are looked at.
constexpr size_t kConnectMaximumIntervals = 20;

// The positive entries among the first ones replace the list; a list with
// none keeps the old one. Zeros and negative values would turn into waits
// of no time or of about 2^32 seconds.
void ApplyConnectIntervals(dynamic_array<int32_t>& target, const dynamic_array<int32_t>& read)
{
    // With {0, 5, -3, 10} the target becomes {5, 10}; with {0, -1} nothing is kept and the target
    // stays. The limit counts entries read, not entries kept: of 25 entries the last five are
    // ignored even if the first 20 hold no positive one.
    dynamic_array<int32_t> kept(kMemCloudService);
    const size_t count = read.size() < kConnectMaximumIntervals ? read.size() : kConnectMaximumIntervals;
    for (size_t i = 0; i < count; ++i)
        if (read[i] > 0)
            kept.push_back(read[i]);
    if (!kept.empty())
        target = kept;
}

struct ConnectGroupingSection
{
    GroupingConfig* grouping;

    static const char* GetTypeString() { return "GroupingConfig"; }
    void Transfer(JsonTransferReader& reader)
    {
        reader.Transfer(grouping->maxNumInQueue, "max_num_in_queue");
        reader.Transfer(grouping->maxNumInGroup, "max_num_in_group");
        reader.Transfer(grouping->minWaitNumInGroup, "min_wait_num_in_group");
        reader.Transfer(grouping->maxTimeoutInSec, "max_timeout_in_sec");
        reader.Transfer(grouping->archivedSessionExpiryTimeInSec, "archived_session_expiry_time_in_sec");
        reader.Transfer(grouping->maxContinuousRequest, "max_continuous_request");
        reader.Transfer(grouping->maxContinuousRequestTimeoutInSec, "max_continuous_request_timeout_in_sec");
    }
};

struct ConnectSessionSection
{
    SessionConfig* session;

    static const char* GetTypeString() { return "SessionConfig"; }
    void Transfer(JsonTransferReader& reader)
    {
        // Starts at 0 so that a missing member looks like a refused value: both leave the earlier
        // timeout in place.
        int32_t resumeTimeout = 0;
        reader.Transfer(resumeTimeout, "resume_timeout_in_sec");
        if (resumeTimeout > 0)
            session->resumeTimeoutInSec = resumeTimeout;
        // Read into a temporary list first, so that entries are filtered before they reach the
        // configuration; an absent member leaves it empty, which keeps the old list.
        dynamic_array<int32_t> retries(kMemTempAlloc);
        reader.Transfer(retries, "dispatch_retry_in_sec");
        ApplyConnectIntervals(session->dispatchRetryInSec, retries);
        ConnectGroupingSection grouping = {&session->grouping};
        reader.Transfer(grouping, "grouping");
    }
};

struct ConnectSection
{
    ConfigValue* config;

    static const char* GetTypeString() { return "ConfigValue"; }
    void Transfer(JsonTransferReader& reader)
    {
        reader.Transfer(config->enabled, "enabled");
        reader.Transfer(config->eventsEndPoint, "events_end_point");
        reader.Transfer(config->eventsNewEndPoint, "events_new_end_point");
        reader.Transfer(config->protocolVersion, "protocol_version");
        dynamic_array<int32_t> intervals(kMemTempAlloc);
        reader.Transfer(intervals, "app_running_timeout_in_sec");
        ApplyConnectIntervals(config->appRunningTimeoutInSec, intervals);
        ConnectSessionSection session = {&config->session};
        reader.Transfer(session, "session");
    }
};
} // namespace

// Takes no lock itself. ConnectConfig::Read calls it with the mutex held; another caller must own
// the configuration it passes.
void ReadConnectConfig(JsonTransferReader& reader, ConfigValue& config)
{
    // Nested reads find nothing in a member that is not an object.
    ConnectSection section = {&config};
    reader.Transfer(section, "connect");
}

// Returns a whole copy, which the caller can use without the lock and which later documents do not
// change.
ConfigValue ConnectConfig::Get() const
{
    ScopedLock lock(m_Mutex);
    return m_Value;
}

void ConnectConfig::Read(JsonTransferReader& reader)
{
    // Held across the whole read, so Get sees a document's values either all applied or not at
    // all.
    ScopedLock lock(m_Mutex);
    ReadConnectConfig(reader, m_Value);
}

ConfigListeners::ConfigListeners() = default;

// The map holds owning raw pointers, so the lists are deleted here. No lock is taken: no other
// thread may still be using the object.
ConfigListeners::~ConfigListeners()
{
    for (auto& entry : m_Lists)
        CORVA_DELETE(entry.second, kMemCloudService);
}

// Finds the key's list or creates an empty one. The caller must hold m_Mutex. Lists stay in the
// map until the destructor, even after their last callback is unregistered, so the returned
// reference outlives later insertions.
ConfigListeners::CallbackList& ConfigListeners::ListFor(const core::string& key)
{
    auto found = m_Lists.find(key);
    if (found != m_Lists.end())
        return *found->second;
    CallbackList* list = CORVA_NEW(CallbackList, kMemCloudService)();
    m_Lists.insert(std::make_pair(key, list));
    return *list;
}

void ConfigListeners::RegisterConfigListener(const core::string& key, Callback callback, void* userData)
{
    ScopedLock lock(m_Mutex);
    ListFor(key).Register(callback, userData);
}

void ConfigListeners::UnregisterConfigListener(const core::string& key, Callback callback, void* userData)
{
    ScopedLock lock(m_Mutex);
    ListFor(key).Unregister(callback, userData);
}

bool ConfigListeners::IsRegistered(const core::string& key, Callback callback, void* userData)
{
    ScopedLock lock(m_Mutex);
    // Looks up directly instead of through ListFor, so a mere question adds no list to the map.
    auto found = m_Lists.find(key);
    return found != m_Lists.end() && found->second->IsRegistered(callback, userData);
}

void ConfigListeners::DispatchConfigDocument(const core::string& text)
{
    // Parsing comes before the lock, so registration on another thread does not wait for it.
    JsonTransferReader reader(text.c_str(), kNoTransferOptions, kMemCloudService);
    if (!reader.GetDocument().IsObject())
        return;
    // Held while the callbacks run. Once an unregister call on another thread returns, no dispatch
    // is still inside that callback, so its userData can go.
    ScopedLock lock(m_Mutex);
    for (auto& entry : m_Lists)
        if (reader.HasMember(entry.first.c_str()) != nullptr)
            entry.second->Invoke(entry.first, reader);
}
} // namespace Connect
} // namespace CorvaEngine
