/*
 * Gives request tests their common steps: building canned server replies, creating requests,
 * running them to completion and checking that none is left over. Nothing completes unless the
 * test thread pumps, so waiting goes through PumpUntil, which alternates between a condition and
 * the main-thread callbacks. The fixture compares the manager's live request count before and
 * after each test, so a test must release the requests it creates.
 */
#include "tests/Runtime/Network/WebRequestTestSupport.h"

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include "Classes/Corva/WWWConnection.h"
#include "Platform/Network/CurlGlobal.h"
#include "Runtime/Network/CorvaWebRequestManager.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "Runtime/Services/Threads/Thread.h"

#include <algorithm>
#include <thread>

namespace WebTests
{
bool PumpUntil(const std::function<bool()>& condition, double seconds)
{
    // The condition is tested before the clock, so one that already holds returns true without
    // running a callback. The limit is checked between rounds only, and a slow callback can
    // overrun it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        RunMainThreadCallbacks();
        std::this_thread::yield();
    }
    return true;
}

LocalHTTPServer::Options Routed(Routes routes, int maximumRequests)
{
    LocalHTTPServer::Options options;
    options.maximumRequests = maximumRequests;
    options.handler = [routes = std::move(routes)](ServerExchange& exchange)
    {
        // Without a '?', find gives npos and substr keeps the whole target; "/a?x=1" is matched as
        // "/a". The first route with that path wins.
        const std::string path = exchange.request.target.substr(0, exchange.request.target.find('?'));
        for (const auto& route : routes)
        {
            if (route.first == path)
            {
                exchange.Write(route.second(exchange.request));
                return;
            }
        }
        exchange.Write(LocalHTTPServer::Response(404, "Not Found", {}, "no route"));
    };
    return options;
}

std::string Redirect(int status, const std::string& location)
{
    return LocalHTTPServer::Response(status, "Redirect", {{"Location", location}}, "redirect body");
}

std::string Answer(int status, const std::string& body, const std::vector<std::pair<std::string, std::string>>& headers)
{
    return LocalHTTPServer::Response(status, "Answer", headers, body);
}

LocalHTTPServer::Handler HalfABody(Gate& rest)
{
    return [&rest](ServerExchange& exchange)
    {
        exchange.Write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'a'));
        // The headers promise 100,000 bytes: 1,000 go out before the wait and 99,000 after it. The
        // wait's result is ignored, so the rest is written however it ends. The gate is captured
        // by reference and must outlive the server's use of this handler.
        rest.WaitFor(20.0);
        exchange.Write(std::string(99000, 'b'));
    };
}

CorvaWebRequest* NewRequest(const std::string& url)
{
    CorvaWebRequest* request = GetWebRequestManager()->CreateRequest();
    if (request != nullptr)
        request->SetURL(core::string(url.c_str(), kMemWebRequest));
    return request;
}

void RunToEnd(CorvaWebRequest& request)
{
    ASSERT_EQ(0u, request.Begin());
    ASSERT_TRUE(PumpUntil([&] { return request.IsDone(); }));
}

DownloadHandlerBuffer* AttachBuffer(CorvaWebRequest& request)
{
    DownloadHandlerBuffer* handler = CORVA_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    EXPECT_EQ(0u, request.SetDownloadHandler(handler));
    // Drops the creator's reference, so the returned pointer is good only while the request keeps
    // the handler.
    handler->Release();
    return handler;
}

std::string BodyOf(DownloadHandlerBuffer& handler)
{
    return std::string(reinterpret_cast<const char*>(handler.GetData()), handler.GetDataLength());
}

void WebRequestTest::SetUp()
{
    WebLog::Clear();
    network::SetCertificateAuthorityFile("");
    GetWebRequestManager()->InitializeEngine();
    m_LiveRequestsBefore = GetWebRequestManager()->GetLiveRequestCount();
}

void WebRequestTest::TearDown()
{
    // Every run ends and every request the test let go of is freed.
    EXPECT_TRUE(PumpUntil([] { return GetWebRequestManager()->GetLiveRunCount() == 0; }));
    // PumpUntil stops as soon as no run is live, so callbacks queued by the last run may still be
    // waiting; this runs them before the requests are counted.
    RunMainThreadCallbacks();
    EXPECT_EQ(m_LiveRequestsBefore, GetWebRequestManager()->GetLiveRequestCount());
    network::SetCertificateAuthorityFile("");
    corvawww::JoinIdleQueueThreads();
}

Raised RaisedBy(const std::function<void()>& body)
{
    // A body that raises nothing leaves klass null and the message empty.
    Raised raised;
    if (System::Exception* exception = Nakri::RunGuarded(body))
    {
        raised.klass = exception->GetClass();
        raised.message = System::String::ToUtf8(exception->GetMessage());
    }
    return raised;
}

System::String* Text(const std::string& text)
{
    return System::String::New(text.data(), text.size());
}

Nakri::Array<uint8_t>* Bytes(const std::string& bytes)
{
    auto* array = Nakri::Array<uint8_t>::New(int32_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), array->GetData());
    return array;
}

std::string TextOf(Nakri::Array<uint8_t>* bytes)
{
    // Null gets its own text, so a test can tell it from an empty array, which gives "".
    return bytes == nullptr ? std::string("<null>")
                            : std::string(reinterpret_cast<const char*>(bytes->GetData()), size_t(bytes->GetLength()));
}
} // namespace WebTests
