#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Services/Callbacks/CallbackArray.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <atomic>
#include <cstdint>
#include <map>

class JsonTransferReader;

namespace CorvaEngine
{
namespace Connect
{
// How the cloud service groups and paces uploads.
struct GroupingConfig
{
    uint32_t maxNumInQueue = 300;
    uint32_t maxNumInGroup = 30;
    // Read and kept; nothing uses it.
    uint32_t minWaitNumInGroup = 1;
    uint32_t maxTimeoutInSec = 300;
    uint32_t archivedSessionExpiryTimeInSec = 2592000;
    uint32_t maxContinuousRequest = 20;
    uint32_t maxContinuousRequestTimeoutInSec = 60;
};

struct SessionConfig
{
    // Read and kept; the session tracker has its own limit.
    int32_t resumeTimeoutInSec = 1800;
    dynamic_array<int32_t> dispatchRetryInSec = dynamic_array<int32_t>({1, 2, 30, 60, 120, 300}, kMemCloudService);
    GroupingConfig grouping;
};

// The connect client's remote configuration. Documents only change the
// values they name: nothing goes back to a default between documents.
struct ConfigValue
{
    bool enabled = true;
    // The endpoints are settings: empty, nothing is sent there.
    core::string eventsEndPoint = core::string(kMemCloudService);
    core::string eventsNewEndPoint = core::string(kMemCloudService);
    // Not read from documents.
    core::string configEndPoint = core::string(kMemCloudService);
    // Below 0: keep the client's own.
    int32_t protocolVersion = -1;
    dynamic_array<int32_t> appRunningTimeoutInSec =
        dynamic_array<int32_t>({60, 120, 120, 300, 600, 900}, kMemCloudService);
    SessionConfig session;
};

// Reads the root object's "connect" member into the configuration; a root
// or member that is not an object changes nothing.
void ReadConnectConfig(JsonTransferReader& reader, ConfigValue& config);

// The "connect" configuration under its own lock: documents are read into
// it on the cloud service's scheduler thread, the client reads copies on the
// main thread.
class ConnectConfig
{
public:
    ConfigValue Get() const;
    void Read(JsonTransferReader& reader);

    // Whether the client's "connect" listener is registered.
    std::atomic<bool> listenerRegistered{false};

private:
    mutable Mutex m_Mutex;
    ConfigValue m_Value;
};

// Who hears which section of a configuration document: per key text a list
// of callbacks (key, reader positioned at the document's root). Registered
// on the main thread, called on the scheduler thread: one lock covers both.
class ConfigListeners
{
public:
    typedef CallbackArray<const core::string&, JsonTransferReader&> CallbackList;
    typedef CallbackList::FunctionWithUserDataType Callback;

    ConfigListeners();
    ~ConfigListeners();
    ConfigListeners(const ConfigListeners&) = delete;
    ConfigListeners& operator=(const ConfigListeners&) = delete;

    void RegisterConfigListener(const core::string& key, Callback callback, void* userData);
    void UnregisterConfigListener(const core::string& key, Callback callback, void* userData);
    bool IsRegistered(const core::string& key, Callback callback, void* userData);

    // Parses the text; for each key in key order whose member the root
    // object has, calls the key's callbacks in order. Text that does not
    // parse, or whose root is not an object, reaches nobody.
    void DispatchConfigDocument(const core::string& text);

private:
    CallbackList& ListFor(const core::string& key);

    Mutex m_Mutex;
    std::map<core::string, CallbackList*> m_Lists;
};
} // namespace Connect
} // namespace CorvaEngine
