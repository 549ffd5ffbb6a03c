#pragma once

// What the tests of requests and REST clients share: the test thread stands
// for the main thread and pumps the main-thread callbacks, the request
// manager is open, and small servers answer by path.

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/Network/Condition.h"
#include "Runtime/Network/CorvaWebRequest.h"
#include "Runtime/Network/DownloadHandlerBuffer.h"
#include "tests/Runtime/Network/WebTestSupport.h"
#include "tests/TestSupport/LocalHTTPServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Reaches what no API changes; the request names it as a friend.
struct WebRequestTestPeer
{
    static void SetTimeout(CorvaWebRequest& request, uint64_t milliseconds) { request.m_Timeout = milliseconds; }
    // Sent, but its run has not yet left the first state.
    static void SetBegun(CorvaWebRequest& request, bool begun) { request.m_Begun.store(begun); }
    static void SetStateAndError(CorvaWebRequest& request, uint32_t state, uint32_t code)
    {
        request.SetState(state);
        request.SetError(code);
    }
};

namespace WebTests
{
// Runs the main-thread callbacks until the condition holds; false after
// the time limit.
bool PumpUntil(const std::function<bool()>& condition, double seconds = 30.0);

// A server answering by path: each route gives the whole response.
typedef std::vector<std::pair<std::string, std::function<std::string(const RecordedRequest&)>>> Routes;
LocalHTTPServer::Options Routed(Routes routes, int maximumRequests = 64);
std::string Redirect(int status, const std::string& location);
std::string Answer(int status, const std::string& body,
                   const std::vector<std::pair<std::string, std::string>>& headers = {});

typedef network::Condition Gate;

// 1,000 of 100,000 bytes, the rest once the gate opens.
LocalHTTPServer::Handler HalfABody(Gate& rest);

// A fresh request of the open manager; the test holds its one reference.
CorvaWebRequest* NewRequest(const std::string& url);
// Begins and pumps until done.
void RunToEnd(CorvaWebRequest& request);
// A new buffer handler that only the request holds.
DownloadHandlerBuffer* AttachBuffer(CorvaWebRequest& request);
std::string BodyOf(DownloadHandlerBuffer& handler);

// What a managed call raised: its class and message, or nothing.
struct Raised
{
    const Nakri::ClassInfo* klass = nullptr;
    std::string message;
};
Raised RaisedBy(const std::function<void()>& body);

// Managed texts and byte arrays for the scripting-side calls.
System::String* Text(const std::string& text);
Nakri::Array<uint8_t>* Bytes(const std::string& bytes);
// "<null>" for a null array.
std::string TextOf(Nakri::Array<uint8_t>* bytes);

class WebRequestTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    ScopedMonoManager m_Scripting;
    size_t m_LiveRequestsBefore = 0;
};
} // namespace WebTests
