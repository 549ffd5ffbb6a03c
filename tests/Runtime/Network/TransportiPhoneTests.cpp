#include "Runtime/Network/TransportiPhone.h"

#include "Platform/Network/Condition.h"
#include "Platform/Network/CurlGlobal.h"
#include "Runtime/Network/CorvaWebRequestError.h"
#include "Runtime/Network/DownloadHandlerBuffer.h"
#include "Runtime/Network/HeaderHelper.h"
#include "Runtime/Network/ResponseHelper.h"
#include "Runtime/Network/UploadHandlerRaw.h"
#include "tests/Runtime/Network/WebTestSupport.h"
#include "tests/TestSupport/LocalHTTPServer.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace WebTests
{
namespace
{
typedef network::Condition Gate;

// The transport with the order of its callbacks recorded.
class RecordingTransport : public TransportiPhone
{
public:
    void OnErrorStatus(int32_t status, const char* reasonText) override
    {
        Add("error status " + std::to_string(status));
        TransportiPhone::OnErrorStatus(status, reasonText);
    }
    void OnResponse(int32_t status, int32_t expectedLength, const char* headerText) override
    {
        Add("response " + std::to_string(status));
        TransportiPhone::OnResponse(status, expectedLength, headerText);
    }
    void OnFailure(int32_t code, const char* description) override
    {
        Add("failure " + std::to_string(code));
        TransportiPhone::OnFailure(code, description);
    }
    void OnEnded() override
    {
        Add("ended");
        TransportiPhone::OnEnded();
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }

private:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back(event);
    }
    std::mutex m_Mutex;
    std::vector<std::string> m_Events;
};

// What one hop needs besides the transport.
struct Hop
{
    core::string url{kMemWebRequest};
    uint64_t timeoutMilliseconds = 0;
    uint32_t method = kWebRequestMethodGet;
    core::string customMethod{kMemWebRequest};
    HeaderHelper headers;
    UploadHandler* upload = nullptr;
    DownloadHandler* download = nullptr;
    ResponseRecord record;

    uint32_t Begin(TransportiPhone& transport)
    {
        return transport.Begin(url, timeoutMilliseconds, method, customMethod, headers, upload, download, &record);
    }
};

class TransportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WebLog::Clear();
        network::SetCertificateAuthorityFile("");
    }
    void TearDown() override
    {
        network::SetCertificateAuthorityFile("");
        corvawww::JoinIdleQueueThreads();
    }
};

TEST_F(TransportTest, SendsTheMethodText)
{
    struct MethodCase
    {
        uint32_t method;
        const char* custom;
        const char* sent;
    };
    const MethodCase cases[] = {{0, "", "GET"},        {1, "", "POST"},         {2, "", "PUT"},     {3, "", "HEAD"},
                                {4, "PATCH", "PATCH"}, {7, "PATCH", "unknown"}, {99, "", "unknown"}};
    LocalHTTPServer server(Answering(nullptr));
    for (const MethodCase& c : cases)
    {
        SCOPED_TRACE(c.sent);
        EXPECT_STREQ(c.sent, TransportiPhone::GetMethodText(c.method, core::string(c.custom)));
        TransportiPhone transport;
        Hop hop;
        hop.url = server.URL("/m").c_str();
        hop.method = c.method;
        hop.customMethod = c.custom;
        EXPECT_EQ(0u, hop.Begin(transport));
        EXPECT_EQ(0u, transport.WaitForResult());
        EXPECT_EQ(200, hop.record.status.GetStatus());
    }
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(7u, requests.size());
    for (size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(cases[i].sent, requests[i].method);
}

TEST_F(TransportTest, SendsTheHeadersInListOrder)
{
    LocalHTTPServer server(Answering(nullptr));
    TransportiPhone transport;
    Hop hop;
    hop.url = server.URL("/").c_str();
    hop.headers.Set("X-Second", "2", true);
    hop.headers.Set("X-First", "1", true);
    hop.headers.Set("X-Third", "3 (with comment)", true);
    hop.headers.Set("x-second", "again", false);
    ASSERT_EQ(0u, hop.Begin(transport));
    transport.Close();
    ASSERT_EQ(1u, server.RequestCount());
    const RecordedRequest request = server.Requests()[0];
    std::vector<std::pair<std::string, std::string>> sent;
    for (const auto& header : request.headers)
        if (header.first.rfind("X-", 0) == 0)
            sent.push_back(header);
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                  {"X-Second", "2,again"}, {"X-First", "1"}, {"X-Third", "3 (with comment)"}}),
              sent);
}

struct BodyCase
{
    const char* name;
    uint64_t remaining;
    std::vector<uint64_t> reads;
    uint32_t result;
    size_t bodyLength;
    int32_t readCalls;
};

class TransportBodyTest : public TransportTest, public testing::WithParamInterface<BodyCase>
{
};

TEST_P(TransportBodyTest, ReadsTheBodyBeforeTheStart)
{
    const BodyCase& c = GetParam();
    LocalHTTPServer server(Answering(nullptr));
    ScriptedUploadHandler* upload = CORVA_NEW(ScriptedUploadHandler, kMemWebRequest)(c.remaining, c.reads);
    {
        TransportiPhone transport;
        Hop hop;
        hop.url = server.URL("/upload").c_str();
        hop.method = kWebRequestMethodPost;
        hop.upload = upload;
        EXPECT_EQ(c.result, hop.Begin(transport));
    }
    EXPECT_EQ(c.readCalls, upload->readCalls);
    if (c.result == kWebErrorAborted)
    {
        // Refused before any connection was started.
        EXPECT_EQ(0u, server.RequestCount());
        EXPECT_EQ(0, server.ConnectionCount());
    }
    else
    {
        ASSERT_EQ(1u, server.RequestCount());
        const RecordedRequest request = server.Requests()[0];
        EXPECT_EQ(std::string(c.bodyLength, 'u'), request.body);
        const std::string* length = request.Header("Content-Length");
        if (c.bodyLength == 0)
        {
            EXPECT_EQ(nullptr, length);
        }
        else
        {
            ASSERT_NE(nullptr, length);
            EXPECT_EQ(std::to_string(c.bodyLength), *length);
            EXPECT_EQ(c.bodyLength, upload->sent.load());
        }
    }
    upload->Release();
}

INSTANTIATE_TEST_SUITE_P(Table, TransportBodyTest,
                         testing::Values(BodyCase{"WholeInPieces", 10, {4, 4, 2}, 0, 10, 3},
                                         BodyCase{"ZeroEndsEarly", 10, {4, 0}, 0, 4, 2},
                                         BodyCase{"NoPayloadAborts", 10, {4, 0xFFFFFFFFull}, 17, 0, 2},
                                         BodyCase{"NothingRemainingIsNotRead", 0, {0xFFFFFFFFull}, 0, 0, 0}),
                         [](const testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

TEST_F(TransportTest, EmptyRawUploadStartsWithoutABody)
{
    LocalHTTPServer server(Answering(nullptr));
    UploadHandlerRaw* upload = CORVA_NEW(UploadHandlerRaw, kMemWebRequest)(nullptr, 0);
    TransportiPhone transport;
    Hop hop;
    hop.url = server.URL("/").c_str();
    hop.method = kWebRequestMethodPost;
    hop.upload = upload;
    // Reading it would refuse the hop with 17.
    EXPECT_EQ(0u, hop.Begin(transport));
    transport.Close();
    ASSERT_EQ(1u, server.RequestCount());
    EXPECT_EQ("", server.Requests()[0].body);
    EXPECT_EQ(nullptr, server.Requests()[0].Header("Content-Length"));
    upload->Release();
}

TEST_F(TransportTest, AResponseReachesTheRecordAndTheHandler)
{
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange)
        {
            exchange.Write(LocalHTTPServer::Response(
                200, "Fine", {{"Content-Type", "text/plain"}, {"X-Twice", "a"}, {"x-twice", "b"}}, "hello"));
        }));
    CountingDownloadHandler* download = CORVA_NEW(CountingDownloadHandler, kMemWebRequest)();
    RecordingTransport transport;
    Hop hop;
    hop.url = server.URL("/").c_str();
    hop.download = download;
    ASSERT_EQ(0u, hop.Begin(transport));
    EXPECT_EQ(0u, transport.WaitForResult());
    transport.Close();
    EXPECT_EQ((std::vector<std::string>{"response 200", "ended"}), transport.Events());
    EXPECT_EQ((std::vector<std::string>{"length 5", "length 5", "data 5"}), download->Calls());
    EXPECT_EQ("hello", download->Prefix());
    EXPECT_TRUE(download->HasReceivedHeaders());
    EXPECT_STREQ("text/plain", download->GetContentType().c_str());
    ASSERT_NE(nullptr, hop.record.headers.Find("status"));
    EXPECT_STREQ("HTTP/1.1 200 OK", hop.record.headers.Find("Status")->c_str());
    // The shell joins repeats with ", " already.
    EXPECT_STREQ("a, b", hop.record.headers.Find("X-Twice")->c_str());
    download->Release();
}

TEST_F(TransportTest, AnErrorStatusStillDeliversTheBody)
{
    LocalHTTPServer server(
        Answering([](ServerExchange& exchange)
                  { exchange.Write(LocalHTTPServer::Response(404, "Gone Fishing", {}, "no such page")); }));
    CountingDownloadHandler* download = CORVA_NEW(CountingDownloadHandler, kMemWebRequest)();
    RecordingTransport transport;
    Hop hop;
    hop.url = server.URL("/missing").c_str();
    hop.download = download;
    EXPECT_EQ(10u, hop.Begin(transport));
    EXPECT_EQ(10u, transport.WaitForResult());
    transport.Close();
    EXPECT_EQ((std::vector<std::string>{"error status 404", "response 404", "ended"}), transport.Events());
    EXPECT_EQ(404, hop.record.status.GetStatus());
    EXPECT_STREQ("Not Found", transport.GetErrorText().c_str());
    EXPECT_EQ("no such page", download->Prefix());
    download->Release();
}

TEST_F(TransportTest, ARedirectStopsTheHopAndItsDataIsIgnored)
{
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange) {
            exchange.Write(LocalHTTPServer::Response(302, "Found", {{"Location", "/next"}}, "redirect body"));
        }));
    CountingDownloadHandler* download = CORVA_NEW(CountingDownloadHandler, kMemWebRequest)();
    RecordingTransport transport;
    Hop hop;
    hop.url = server.URL("/first").c_str();
    hop.download = download;
    ASSERT_EQ(0u, hop.Begin(transport));
    EXPECT_EQ(0u, transport.WaitForResult());
    EXPECT_EQ(302, transport.GetCurrentStatus());
    ASSERT_NE(nullptr, hop.record.headers.Find("location"));
    EXPECT_EQ(server.URL("/next"), hop.record.headers.Find("Location")->c_str());
    EXPECT_EQ(1u, server.RequestCount());

    // Bytes for a redirect never reach the handler; once the status is a
    // final one they do, after their length.
    transport.OnData("late", 4, 4);
    EXPECT_TRUE(download->Calls().empty());
    hop.record.status.SetStatus(200);
    transport.OnData("late", 4, 9);
    EXPECT_EQ((std::vector<std::string>{"length 9", "data 4"}), download->Calls());
    transport.Close();
    download->Release();
}

TEST_F(TransportTest, TheEndForgetsTheDownloadHandler)
{
    LocalHTTPServer server(Answering(nullptr));
    CountingDownloadHandler* download = CORVA_NEW(CountingDownloadHandler, kMemWebRequest)();
    TransportiPhone transport;
    Hop hop;
    hop.url = server.URL("/").c_str();
    hop.download = download;
    ASSERT_EQ(0u, hop.Begin(transport));
    transport.Close();
    const size_t calls = download->Calls().size();
    transport.OnData("after", 5, 5);
    transport.OnResponse(200, 5, nullptr);
    EXPECT_EQ(calls, download->Calls().size());
    download->Release();
}

TEST_F(TransportTest, StoresAnyStatusTheShellReports)
{
    for (int32_t status : {-5, 0, 999, 70000, 2147483647})
    {
        SCOPED_TRACE(status);
        TransportiPhone transport;
        EXPECT_EQ(-1, transport.GetCurrentStatus());
        Hop hop;
        // An empty URL fails in the shell before anything is sent.
        EXPECT_EQ(2u, hop.Begin(transport));
        transport.OnResponse(status, 0, "Status: HTTP/1.1 x\n");
        EXPECT_EQ(status, transport.GetCurrentStatus());
        EXPECT_EQ(status >= 400 ? 10u : 2u, transport.WaitForResult());
        EXPECT_FALSE(hop.record.status.IsRedirect());
    }
}

// The hop's own time-out is tested where bytes move: in the data and the
// body-sent callbacks. Once it has passed, neither reaches a handler.
TEST_F(TransportTest, TheDataAndBodyCallbacksEndAHopPastItsTimeOut)
{
    for (const bool body : {false, true})
    {
        SCOPED_TRACE(body ? "body sent" : "data");
        for (const uint64_t timeoutMilliseconds : {uint64_t(0), uint64_t(1)})
        {
            SCOPED_TRACE(timeoutMilliseconds);
            ScriptedUploadHandler* upload = CORVA_NEW(ScriptedUploadHandler, kMemWebRequest)(0, {});
            TransportiPhone transport;
            Hop hop;
            hop.upload = upload;
            hop.timeoutMilliseconds = timeoutMilliseconds;
            // An empty URL fails in the shell before anything is sent.
            EXPECT_EQ(2u, hop.Begin(transport));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (body)
                transport.OnBodySent(7);
            else
                transport.OnData("x", 1, 1);
            if (timeoutMilliseconds == 0)
            {
                // No time-out of its own: the failure's code stays.
                EXPECT_EQ(2u, transport.GetResult());
                EXPECT_FALSE(transport.IsAborted());
                EXPECT_EQ(body ? 7u : 0u, upload->sent.load());
            }
            else
            {
                EXPECT_EQ(14u, transport.GetResult());
                EXPECT_TRUE(transport.IsAborted());
                EXPECT_STREQ("The connection timed out.", transport.GetErrorText().c_str());
                EXPECT_EQ(0u, upload->sent.load());
            }
            transport.Close();
            upload->Release();
        }
    }
}

struct MappingCase
{
    int32_t platformCode;
    uint32_t code;
    const char* message;
};

TEST(TransportMappingTest, MapsEveryPlatformErrorRow)
{
    const MappingCase cases[] = {
        {-1207, 2, "Unknown Error"},
        {-1206, 23, "Destination host has an erroneous SSL certificate"},
        {-1204, 23, "Destination host has an erroneous SSL certificate"},
        {-1202, 23, "Destination host has an erroneous SSL certificate"},
        {-1201, 23, "Destination host has an erroneous SSL certificate"},
        {-1200, 16, "Unable to complete SSL connection"},
        {-1199, 2, "Unknown Error"},
        {-1102, 12, "Unable to read data"},
        {-1017, 2, "Unknown Error"},
        {-1016, 26, "Unrecognized content-encoding"},
        {-1015, 26, "Unrecognized content-encoding"},
        {-1014, 2, "Unknown Error"},
        {-1010, 30, "Encountered invalid redirect (missing Location header?)"},
        {-1009, 38, "No Internet Connection"},
        {-1007, 18, "Redirect limit exceeded"},
        {-1004, 8, "Cannot connect to destination host"},
        {-1003, 7, "Cannot resolve destination host"},
        {-1002, 2, "Unknown Error"},
        {-1001, 14, "Request timeout"},
        {-999, 17, "Request aborted"},
        {-3003, 11, "Unable to write data"},
        {-72007, 14, "Request timeout"},
        {122, 27, "Login failed"},
        {300, 20, "Destination host does not support SSL"},
        {303, 32, "Header name contains invalid characters"},
        {305, 5, "Malformed URL"},
        {306, 6, "Cannot resolve proxy"},
        {42, 2, "Unknown Error"},
        {0, 2, "Unknown Error"},
        {-1, 2, "Unknown Error"},
        {301, 2, "Unknown Error"},
        {304, 2, "Unknown Error"},
    };
    TransportiPhone transport;
    for (const MappingCase& c : cases)
    {
        SCOPED_TRACE(c.platformCode);
        const std::string description = "failure " + std::to_string(c.platformCode);
        transport.OnFailure(c.platformCode, description.c_str());
        EXPECT_EQ(c.code, transport.GetResult());
        EXPECT_STREQ(c.message, GetWebRequestErrorMessage(transport.GetResult()));
        EXPECT_EQ(description, transport.GetErrorText().c_str());
    }
    // Without a description the last one stays.
    transport.OnFailure(-1009, nullptr);
    EXPECT_EQ(38u, transport.GetResult());
    EXPECT_STREQ("failure 304", transport.GetErrorText().c_str());
}

uint16_t ClosedPort()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    close(listener);
    return ntohs(address.sin_port);
}

TEST_F(TransportTest, AClosedPortCannotBeConnected)
{
    RecordingTransport transport;
    Hop hop;
    hop.url = ("http://user:secret@127.0.0.1:" + std::to_string(ClosedPort()) + "/").c_str();
    EXPECT_EQ(8u, hop.Begin(transport));
    EXPECT_EQ((std::vector<std::string>{"failure -1004", "ended"}), transport.Events());
    EXPECT_FALSE(transport.GetErrorText().empty());
    EXPECT_EQ(std::string::npos, std::string(transport.GetErrorText().c_str()).find("secret"));
    EXPECT_EQ(std::string::npos, WebLog::Text().find("secret"));
}

// ---- aborts and time-outs ----

TEST_F(TransportTest, AbortWithoutAConnectionRefusesLaterHops)
{
    LocalHTTPServer server(Answering(nullptr));
    TransportiPhone transport;
    transport.Abort();
    EXPECT_EQ(17u, transport.GetResult());
    EXPECT_TRUE(transport.IsAborted());
    Hop hop;
    hop.url = server.URL("/").c_str();
    EXPECT_EQ(17u, hop.Begin(transport));
    EXPECT_EQ(17u, hop.Begin(transport));
    EXPECT_EQ(0, server.ConnectionCount());
}

TEST_F(TransportTest, AbortDuringTheBodyEndsTheHopWith17)
{
    Gate rest;
    LocalHTTPServer server(Answering(
        [&](ServerExchange& exchange)
        {
            exchange.Write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'a'));
            rest.WaitFor(20.0);
            exchange.Write(std::string(99000, 'b'));
        }));
    CountingDownloadHandler* download = CORVA_NEW(CountingDownloadHandler, kMemWebRequest)();
    TransportiPhone transport;
    Hop hop;
    hop.url = server.URL("/").c_str();
    hop.download = download;
    std::atomic<uint32_t> result{0xFFu};
    std::thread job([&] { result = hop.Begin(transport); });
    ASSERT_TRUE(SpinUntil([&] { return download->GetReceivedBytes() >= 1000; }));
    transport.Abort();
    const uint64_t received = download->GetReceivedBytes();
    job.join();
    EXPECT_EQ(17u, result.load());
    EXPECT_EQ(17u, transport.GetResult());
    transport.WaitAndCancel();
    transport.Close();
    rest.Signal();
    server.Stop();
    // Nothing arrives once the abort has returned.
    EXPECT_EQ(received, download->GetReceivedBytes());
    EXPECT_EQ(17u, hop.Begin(transport));
    download->Release();
}

TEST_F(TransportTest, AbortRacingTheHopAndItsCloseIsSafe)
{
    LocalHTTPServer::Options options = Answering(nullptr);
    options.maximumRequests = 1000;
    LocalHTTPServer server(options);
    const core::string url(server.URL("/").c_str());
    for (int round = 0; round < 20; ++round)
    {
        TransportiPhone transport;
        std::atomic<bool> started{false};
        std::atomic<uint32_t> result{0xFFu};
        std::thread job(
            [&]
            {
                Hop hop;
                hop.url = url;
                started = true;
                result = hop.Begin(transport);
                transport.WaitAndCancel();
                transport.Close();
            });
        ASSERT_TRUE(SpinUntil([&] { return started.load(); }));
        for (int i = 0; i < round % 4; ++i)
            std::this_thread::yield();
        transport.Abort();
        job.join();
        EXPECT_TRUE(result.load() == 0u || result.load() == 17u) << result.load();
        EXPECT_EQ(17u, transport.GetResult());
    }
}

TEST_F(TransportTest, AHopPastItsTimeOutEndsWith14)
{
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange)
        {
            // Trickles: never idle long enough for the connection's own limit.
            if (!exchange.Write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"))
                return;
            for (int i = 0; i < 1000 && exchange.Write("x"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the slow server under test
        }));
    CountingDownloadHandler* download = CORVA_NEW(CountingDownloadHandler, kMemWebRequest)();
    TransportiPhone transport;
    Hop hop;
    hop.url = server.URL("/slow").c_str();
    hop.download = download;
    hop.timeoutMilliseconds = 400;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(14u, hop.Begin(transport));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(elapsed, 0.4);
    EXPECT_LT(elapsed, 5.0);
    EXPECT_STREQ("The connection timed out.", transport.GetErrorText().c_str());
    EXPECT_TRUE(transport.IsAborted());
    EXPECT_LT(download->GetReceivedBytes(), 1000u);
    transport.Close();
    EXPECT_EQ(17u, hop.Begin(transport));
    download->Release();
}

// ---- TLS ----

class SecureTransportTest : public TransportTest
{
protected:
    void Trust(const TestCertificate& certificate)
    {
        network::SetCertificateAuthorityFile(m_Folder.Write("ca.pem", certificate.certificatePEM));
    }
    TemporaryFolder m_Folder;
};

TEST_F(SecureTransportTest, TrustedCertificateWorksAndAnotherNameGives23)
{
    for (bool matching : {true, false})
    {
        SCOPED_TRACE(matching ? "matching" : "another name");
        const TestCertificate certificate = TestCertificate::Make(matching ? "IP:127.0.0.1" : "DNS:other.example");
        ASSERT_FALSE(certificate.certificatePEM.empty());
        Trust(certificate);
        LocalHTTPServer::Options options = Answering(
            [](ServerExchange& exchange) { exchange.Write(LocalHTTPServer::Response(200, "OK", {}, "secure")); });
        options.certificate = &certificate;
        LocalHTTPServer server(options);
        DownloadHandlerBuffer* download = CORVA_NEW(DownloadHandlerBuffer, kMemWebRequest)();
        TransportiPhone transport;
        Hop hop;
        hop.url = server.URL("/").c_str();
        hop.download = download;
        const uint32_t result = hop.Begin(transport);
        transport.Close();
        if (matching)
        {
            EXPECT_EQ(0u, result);
            EXPECT_EQ("secure",
                      std::string(reinterpret_cast<const char*>(download->GetData()), download->GetDataLength()));
        }
        else
        {
            EXPECT_EQ(23u, result);
            EXPECT_EQ(0u, server.RequestCount());
        }
        download->Release();
    }
}

// ---- a large body ----

uint64_t ResidentBytes()
{
    std::ifstream status("/proc/self/statm");
    uint64_t size = 0;
    uint64_t resident = 0;
    status >> size >> resident;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(TransportTest, StreamsALargeBodyWithoutHoldingIt)
{
    constexpr size_t kChunk = 1 << 20;
    constexpr size_t kChunks = 64;
    const std::string chunk(kChunk, 'z');
    LocalHTTPServer server(Answering(
        [&](ServerExchange& exchange)
        {
            if (!exchange.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kChunk * kChunks) + "\r\n\r\n"))
                return;
            for (size_t i = 0; i < kChunks && exchange.Write(chunk); ++i)
            {
            }
        }));
    CountingDownloadHandler* download = CORVA_NEW(CountingDownloadHandler, kMemWebRequest)();
    TransportiPhone transport;
    Hop hop;
    hop.url = server.URL("/large").c_str();
    hop.download = download;
    const uint64_t before = ResidentBytes();
    ASSERT_EQ(0u, hop.Begin(transport));
    transport.Close();
    const uint64_t after = ResidentBytes();
    EXPECT_EQ(kChunk * kChunks, download->GetReceivedBytes());
    EXPECT_EQ(std::string(CountingDownloadHandler::kPrefixLimit, 'z'), download->Prefix());
    EXPECT_LE(download->LargestChunk(), kChunk);
    EXPECT_LT(after, before + 32 * kChunk);
    download->Release();
}
} // namespace
} // namespace WebTests
