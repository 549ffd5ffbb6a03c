#pragma once

// What the connect client tests share: the connect settings in their slot
// (test mode, URLs at a local server), player and build settings, the
// preferences and the handler's folders under a scratch folder, fixed
// clocks, and a client that records each event it hands on.

#include "Runtime/Network/Connect/CorvaConnectClient.h"
#include "Runtime/Network/Connect/CorvaConnectSettings.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "tests/Runtime/Network/CloudWebService/CloudServiceTestSupport.h"

#include <mutex>
#include <string>
#include <vector>

namespace ConnectTests
{
using namespace CorvaEngine::Connect;
using CloudServiceTests::Exists;
using CloudServiceTests::ReadWhole;
using CloudServiceTests::WriteWhole;

inline std::string Str(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

constexpr uint64_t kWallClockMilliseconds = 1700000000123ull;
constexpr const char* kCloudProjectId = "project-1";

struct RecordedEvent
{
    std::string text;
    uint32_t flags;
    uint32_t kind;
    bool sendNow;
};

// The engine's client with every event it queues recorded first.
class RecordingClient : public CorvaConnectClient
{
public:
    bool QueueEventRecord(CorvaEngine::CloudWebService::EventRecord* record, bool sendNow) override;

    std::vector<RecordedEvent> Events();
    // The "type" of each recorded event, in order.
    std::vector<std::string> Types();
    void ClearEvents();

private:
    std::mutex m_Mutex;
    std::vector<RecordedEvent> m_Events;
};

// The events' "type" texts of a body of JSON lines or objects, in order.
std::vector<std::string> TypesIn(const std::string& text);
// The member's JSON text in an object text ("<absent>" when absent).
std::string MemberOf(const std::string& objectText, const char* name);

class ConnectTest : public CloudServiceTests::CloudServiceTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder the analytics handler works in for the test's app id.
    std::string HandlerFolder() const;
    // Starts a session for the client and pumps until it runs.
    void StartSession(RecordingClient& client, uint64_t sessionId);
    void Notify(int32_t state, uint64_t sessionId);
    // Destroys the client and the handler it used, and forgets what they stored.
    void ResetBetweenCases();
    void ReleaseHandler();

    CorvaConnectSettings* m_Settings = nullptr;
    PlayerSettings* m_PlayerSettings = nullptr;
    BuildSettings* m_BuildSettings = nullptr;
    // What the server answers for "/config".
    static inline std::mutex s_ConfigMutex;
    static inline std::string s_ConfigDocument;
    static inline int s_ConfigStatus = 200;
    void SetConfigDocument(const std::string& document);
    std::unique_ptr<LocalHTTPServer> m_Server;
    bool m_HookWasInstalled = false;
};
} // namespace ConnectTests
