#include "Runtime/Network/CorvaWebRequest.h"

#include "Platform/Network/CurlGlobal.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Utilities/Version.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Network/CorvaWebRequestAsyncOperation.h"
#include "Runtime/Network/CorvaWebRequestError.h"
#include "Runtime/Network/CorvaWebRequestManager.h"
#include "Runtime/Network/DownloadHandlerBuffer.h"
#include "Runtime/Network/UploadHandlerRaw.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Network/WebRequestTestSupport.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace WebTests
{
namespace
{
TEST_F(WebRequestTest, AGetRunsThroughItsStatesIntoABuffer)
{
    Gate answer;
    LocalHTTPServer server(Routed({{"/get", [&](const RecordedRequest&)
                                    {
                                        answer.WaitFor(20.0);
                                        return Answer(200, "payload");
                                    }}}));
    CorvaWebRequest* request = NewRequest(server.URL("/get"));
    DownloadHandlerBuffer* buffer = AttachBuffer(*request);
    EXPECT_EQ(1u, request->GetState());
    EXPECT_EQ(0, request->GetResponseCode());
    ASSERT_EQ(0u, request->Begin());
    EXPECT_EQ(35u, request->Begin());
    EXPECT_EQ(31u, request->SetDownloadHandler(nullptr));
    EXPECT_EQ(31u, request->SetUploadHandler(nullptr));
    ASSERT_TRUE(server.WaitForRequests(1, 20.0));
    EXPECT_EQ(2u, request->GetState());
    answer.Signal();
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(3u, request->GetState());
    EXPECT_EQ(0u, request->GetError());
    EXPECT_EQ(200, request->GetResponseCode());
    EXPECT_EQ("payload", BodyOf(*buffer));
    EXPECT_TRUE(buffer->IsDone());
    EXPECT_FLOAT_EQ(1.0f, request->GetDownloadProgress());
    EXPECT_EQ(7u, request->GetDownloadedBytes());
    EXPECT_EQ(35u, request->Begin());
    const RecordedRequest sent = server.Requests()[0];
    ASSERT_NE(nullptr, sent.Header("X-Corva-Version"));
    EXPECT_EQ(GetCorvaVersion(), *sent.Header("X-Corva-Version"));
    EXPECT_EQ("GET", sent.method);
    request->Release();
}

struct ContentTypeCase
{
    const char* name;
    const char* handlerType;
    const char* callerName; // null: the caller sets none
    const char* sent;
};

class ContentTypeTest : public WebRequestTest, public testing::WithParamInterface<ContentTypeCase>
{
};

TEST_P(ContentTypeTest, APostSendsItsBodyWithAContentType)
{
    const ContentTypeCase& c = GetParam();
    LocalHTTPServer server(Routed({{"/post", [](const RecordedRequest&) { return Answer(200, ""); }}}));
    CorvaWebRequest* request = NewRequest(server.URL("/post"));
    request->SetMethod(kWebRequestMethodPost);
    UploadHandlerRaw* upload = CORVA_NEW(UploadHandlerRaw, kMemWebRequest)("the body", 8);
    upload->SetContentType(core::string(c.handlerType));
    ASSERT_EQ(0u, request->SetUploadHandler(upload));
    upload->Release();
    if (c.callerName != nullptr)
    {
        ASSERT_EQ(0u, request->GetRequestHeaders().SetValidated(c.callerName, "caller/type", true));
    }
    RunToEnd(*request);
    EXPECT_EQ(3u, request->GetState());
    ASSERT_EQ(1u, server.RequestCount());
    const RecordedRequest sent = server.Requests()[0];
    EXPECT_EQ("the body", sent.body);
    int contentTypes = 0;
    for (const auto& header : sent.headers)
        contentTypes += HeaderNameEquals(header.first, "Content-Type") ? 1 : 0;
    EXPECT_EQ(1, contentTypes);
    ASSERT_NE(nullptr, sent.Header("Content-Type"));
    EXPECT_EQ(c.sent, *sent.Header("Content-Type"));
    EXPECT_EQ(8u, request->GetUploadedBytes());
    request->Release();
}

INSTANTIATE_TEST_SUITE_P(Table, ContentTypeTest,
                         testing::Values(ContentTypeCase{"HandlersType", "text/plain", nullptr, "text/plain"},
                                         ContentTypeCase{"DefaultType", "", nullptr, "application/octet-stream"},
                                         ContentTypeCase{"CallersType", "text/plain", "Content-Type", "caller/type"},
                                         ContentTypeCase{"CallersTypeInLowerCase", "", "content-type", "caller/type"},
                                         ContentTypeCase{"CallersTypeInUpperCase", "", "CONTENT-TYPE", "caller/type"}),
                         [](const testing::TestParamInfo<ContentTypeCase>& info) { return info.param.name; });

// ---- redirects ----

TEST_F(WebRequestTest, EachRedirectWaitsForTheNextDrainOfTheMainThreadCallbacks)
{
    LocalHTTPServer server(Routed({{"/a", [](const RecordedRequest&) { return Redirect(301, "/b"); }},
                                   {"/b", [](const RecordedRequest&) { return Redirect(302, "/c"); }},
                                   {"/c", [](const RecordedRequest&) {
                                        return Answer(200, "end", {{"X-Hop", "last"}});
                                    }}}));
    CorvaWebRequest* request = NewRequest(server.URL("/a"));
    DownloadHandlerBuffer* buffer = AttachBuffer(*request);
    ASSERT_EQ(0u, request->Begin());
    ASSERT_TRUE(server.WaitForRequests(1, 20.0));
    // Without a drain the run stays where the redirect left it.
    EXPECT_FALSE(server.WaitForRequests(2, 0.3));
    EXPECT_EQ(2u, request->GetState());
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() >= 2; }));
    EXPECT_FALSE(server.WaitForRequests(3, 0.3));
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() >= 3; }));
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));

    EXPECT_EQ(3u, request->GetState());
    EXPECT_EQ(200, request->GetResponseCode());
    EXPECT_EQ("end", BodyOf(*buffer));
    EXPECT_EQ(server.URL("/c"), request->GetURL().c_str());
    const ResponseHelper& responses = request->GetResponses();
    ASSERT_EQ(3u, responses.GetCount());
    EXPECT_EQ(301, responses.GetRecord(0).status.GetStatus());
    EXPECT_EQ(302, responses.GetRecord(1).status.GetStatus());
    EXPECT_EQ(200, responses.GetRecord(2).status.GetStatus());
    ASSERT_NE(nullptr, responses.GetRecord(2).headers.Find("X-Hop"));
    EXPECT_EQ(3u, server.RequestCount());
    EXPECT_EQ(2u, request->GetRedirectHelper().GetCount());
    request->Release();
}

struct RedirectMethodCase
{
    int status;
    const char* nextMethod;
    bool bodyAgain;
};

TEST_F(WebRequestTest, RedirectsKeepOrChangeTheMethodAndTheBody)
{
    const RedirectMethodCase cases[] = {{301, "POST", false}, {302, "GET", false}, {303, "GET", false},
                                        {305, "POST", false}, {307, "POST", true}, {308, "POST", true}};
    for (const RedirectMethodCase& c : cases)
    {
        SCOPED_TRACE(c.status);
        const int status = c.status;
        LocalHTTPServer server(Routed({{"/from", [status](const RecordedRequest&) { return Redirect(status, "/to"); }},
                                       {"/to", [](const RecordedRequest&) { return Answer(200, "arrived"); }}}));
        CorvaWebRequest* request = NewRequest(server.URL("/from"));
        request->SetMethod(kWebRequestMethodPost);
        UploadHandlerRaw* upload = CORVA_NEW(UploadHandlerRaw, kMemWebRequest)("body!", 5);
        request->SetUploadHandler(upload);
        upload->Release();
        AttachBuffer(*request);
        RunToEnd(*request);
        EXPECT_EQ(3u, request->GetState());
        const std::vector<RecordedRequest> sent = server.Requests();
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ("POST", sent[0].method);
        EXPECT_EQ("body!", sent[0].body);
        EXPECT_EQ(c.nextMethod, sent[1].method);
        EXPECT_EQ(c.bodyAgain ? "body!" : "", sent[1].body);
        request->Release();
    }
}

TEST_F(WebRequestTest, ARedirectToGetWithoutADownloadHandlerWarnsWithoutCredentials)
{
    LocalHTTPServer server(Routed(
        {{"/from", [](const RecordedRequest&) { return Redirect(303, "http://who:secret@127.0.0.1:1/to?q=1"); }}}));
    CorvaWebRequest* request = NewRequest(server.URL("/from"));
    request->SetMethod(kWebRequestMethodPost);
    RunToEnd(*request);
    EXPECT_EQ(1, WebLog::Count("Redirect to http://127.0.0.1:1/to?q=1 expects a GET, but DownloadHandler is not set"));
    EXPECT_EQ(std::string::npos, WebLog::Text().find("secret"));
    EXPECT_EQ(4u, request->GetState());
    EXPECT_EQ(8u, request->GetError());
    request->Release();
}

TEST_F(WebRequestTest, TheThirtyThirdRedirectExceedsTheLimit)
{
    LocalHTTPServer server(Routed({{"/loop", [](const RecordedRequest&) { return Redirect(302, "/loop"); }}}, 34));
    CorvaWebRequest* request = NewRequest(server.URL("/loop"));
    AttachBuffer(*request);
    RunToEnd(*request);
    EXPECT_EQ(4u, request->GetState());
    EXPECT_EQ(18u, request->GetError());
    EXPECT_STREQ("Redirect limit exceeded", GetWebRequestErrorMessage(request->GetError()));
    EXPECT_EQ(33u, server.RequestCount());
    EXPECT_EQ(33u, request->GetResponses().GetCount());
    request->Release();
}

TEST_F(WebRequestTest, CredentialHeadersFollowARedirectOnlyToTheSameServer)
{
    LocalHTTPServer other(Routed({{"/to", [](const RecordedRequest&) { return Answer(200, "there"); }}}));
    const std::string elsewhere = other.URL("/to");
    LocalHTTPServer server(Routed({{"/same", [](const RecordedRequest&) { return Redirect(307, "/to"); }},
                                   {"/other", [elsewhere](const RecordedRequest&) { return Redirect(302, elsewhere); }},
                                   {"/to", [](const RecordedRequest&) { return Answer(200, "here"); }}}));
    struct Case
    {
        const char* path;
        LocalHTTPServer* target;
        bool credentialsKept;
    };
    const Case cases[] = {{"/same", &server, true}, {"/other", &other, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const size_t seenBefore = c.target->Requests().size();
        CorvaWebRequest* request = NewRequest(server.URL(c.path));
        HeaderHelper& headers = request->GetRequestHeaders();
        ASSERT_EQ(0u, headers.SetValidated("authorization", "Bearer secret-token", true));
        ASSERT_EQ(0u, headers.SetValidated("Cookie", "session=secret-cookie", true));
        ASSERT_EQ(0u, headers.SetValidated("X-Other", "kept", true));
        AttachBuffer(*request);
        RunToEnd(*request);
        EXPECT_EQ(3u, request->GetState());

        const std::vector<RecordedRequest> seen = c.target->Requests();
        ASSERT_EQ(seenBefore + (c.target == &server ? 2u : 1u), seen.size());
        const RecordedRequest& hop = seen.back();
        EXPECT_EQ("/to", hop.target);
        ASSERT_NE(nullptr, hop.Header("X-Other"));
        EXPECT_EQ(c.credentialsKept, hop.Header("Authorization") != nullptr);
        EXPECT_EQ(c.credentialsKept, hop.Header("Cookie") != nullptr);
        request->Release();
    }
    // The first hop always carried them.
    for (const RecordedRequest& sent : server.Requests())
    {
        if (sent.target != "/to")
        {
            EXPECT_NE(nullptr, sent.Header("Authorization"));
        }
    }
}

struct BadRedirectCase
{
    const char* name;
    std::string response;
    uint32_t error;
    int64_t responseCode;
};

class BadRedirectTest : public WebRequestTest, public testing::WithParamInterface<BadRedirectCase>
{
};

// As in the player, a managed exception that leaves a call from native code
// ends the program while it lives.
class FatalScriptExceptions
{
public:
    FatalScriptExceptions() { SetScriptingExceptionsFatal(true); }
    ~FatalScriptExceptions() { SetScriptingExceptionsFatal(false); }
};

// What a server answers ends only its own request: one started beside it
// goes on to its answer.
TEST_P(BadRedirectTest, EndsWithACode)
{
    const std::string response = GetParam().response;
    LocalHTTPServer server(Routed({{"/from", [response](const RecordedRequest&) { return response; }},
                                   {"/beside", [](const RecordedRequest&) { return Answer(200, "fine"); }}}));
    FatalScriptExceptions fatal;
    WebLog::Clear();
    CorvaWebRequest* beside = NewRequest(server.URL("/beside"));
    DownloadHandlerBuffer* besideBuffer = AttachBuffer(*beside);
    ASSERT_EQ(0u, beside->Begin());
    CorvaWebRequest* request = NewRequest(server.URL("/from"));
    AttachBuffer(*request);
    RunToEnd(*request);
    EXPECT_EQ(4u, request->GetState());
    EXPECT_EQ(GetParam().error, request->GetError());
    EXPECT_EQ(GetParam().responseCode, request->GetResponseCode());
    ASSERT_TRUE(PumpUntil([&] { return beside->IsDone(); }));
    EXPECT_EQ(200, beside->GetResponseCode());
    EXPECT_EQ("fine", BodyOf(*besideBuffer));
    EXPECT_EQ(2u, server.RequestCount());
    // The resolver's refusal is logged; nothing of it is left unhandled.
    EXPECT_EQ(GetParam().error == 2 ? 1 : 0, WebLog::Count("CorvaWebRequest redirect failed: ")) << WebLog::Text();
    request->Release();
    beside->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadRedirectTest,
    testing::Values(BadRedirectCase{"NoLocation", LocalHTTPServer::Response(302, "Found", {}, ""), 30, 302},
                    // A server must not lead the game to its own files.
                    BadRedirectCase{"ToAFile", Redirect(302, "file:///etc/hostname"), 4, 302},
                    BadRedirectCase{"ToAnotherScheme", Redirect(307, "ftp://127.0.0.1/x"), 4, 307},
                    // What the resolver cannot read leaves no URL: the next
                    // hop fails before any response.
                    BadRedirectCase{"Unresolvable", Redirect(301, "http://["), 2, 0},
                    BadRedirectCase{"UnclosedAddress", Redirect(302, "http://[::1"), 2, 0},
                    BadRedirectCase{"PortOutOfRange", Redirect(307, "http://127.0.0.1:99999/x"), 2, 0}),
    [](const testing::TestParamInfo<BadRedirectCase>& info) { return info.param.name; });

// ---- errors, time-outs and aborts ----

TEST_F(WebRequestTest, AnHTTPErrorStatusEndsInState5AndTheErrorHook)
{
    for (int status : {404, 500})
    {
        SCOPED_TRACE(status);
        LocalHTTPServer server(Routed({{"/x", [status](const RecordedRequest&) { return Answer(status, "oops"); }}}));
        CorvaWebRequest* request = NewRequest(server.URL("/x"));
        CountingDownloadHandler* download = CORVA_NEW(CountingDownloadHandler, kMemWebRequest)();
        request->SetDownloadHandler(download);
        RunToEnd(*request);
        EXPECT_EQ(5u, request->GetState());
        EXPECT_EQ(10u, request->GetError());
        EXPECT_STREQ("Generic/unknown HTTP error", GetWebRequestErrorMessage(request->GetError()));
        EXPECT_EQ(status, request->GetResponseCode());
        const std::vector<std::string> calls = download->Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ("error", calls.back());
        EXPECT_FALSE(download->IsDone());
        EXPECT_EQ("oops", download->Prefix());
        request->Release();
        download->Release();
    }
}

TEST_F(WebRequestTest, ATransportErrorAfterStatus200EndsInState4)
{
    // The connection closes 95 bytes short of the declared length.
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange)
        {
            exchange.Write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort");
            exchange.Close();
        }));
    CorvaWebRequest* request = NewRequest(server.URL("/cut"));
    AttachBuffer(*request);
    RunToEnd(*request);
    EXPECT_EQ(4u, request->GetState());
    EXPECT_TRUE(IsWebRequestErrorCode(request->GetError()));
    EXPECT_NE(10u, request->GetError());
    EXPECT_EQ(200, request->GetResponseCode());
    request->Release();
}

TEST_F(WebRequestTest, ASlowServerTimesTheRequestOut)
{
    LocalHTTPServer server(Answering(
        [](ServerExchange& exchange)
        {
            if (!exchange.Write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"))
                return;
            // A byte every 20 ms: the hop runs past its time-out.
            for (int i = 0; i < 1000 && exchange.Write("x"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }));
    CorvaWebRequest* request = NewRequest(server.URL("/slow"));
    AttachBuffer(*request);
    WebRequestTestPeer::SetTimeout(*request, 300);
    RunToEnd(*request);
    EXPECT_EQ(4u, request->GetState());
    EXPECT_EQ(14u, request->GetError());
    request->Release();
}

TEST_F(WebRequestTest, AnAbortMidTransferEndsWith17AndReleasingAtOnceIsSafe)
{
    Gate rest;
    LocalHTTPServer server(Answering(HalfABody(rest)));
    CorvaWebRequest* request = NewRequest(server.URL("/big"));
    CountingDownloadHandler* download = CORVA_NEW(CountingDownloadHandler, kMemWebRequest)();
    request->SetDownloadHandler(download);
    request->AddRef();
    ASSERT_EQ(0u, request->Begin());
    ASSERT_TRUE(SpinUntil([&] { return download->GetReceivedBytes() >= 1000; }));
    request->Abort();
    const uint64_t received = download->GetReceivedBytes();
    request->Release();
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(4u, request->GetState());
    EXPECT_EQ(17u, request->GetError());
    request->Release();
    rest.Signal();
    server.Stop();
    EXPECT_EQ(received, download->GetReceivedBytes());
    EXPECT_EQ("error", download->Calls().back());
    download->Release();
}

TEST_F(WebRequestTest, AnAbortBeforePrepareEndsWith17)
{
    LocalHTTPServer server(Routed({}));
    CorvaWebRequest* request = NewRequest(server.URL("/"));
    request->Abort();
    RunToEnd(*request);
    EXPECT_EQ(4u, request->GetState());
    EXPECT_EQ(17u, request->GetError());
    EXPECT_EQ(0u, server.RequestCount());
    request->Release();
}

TEST_F(WebRequestTest, TheLastReleaseWhileRunningAbortsAndTheRunFreesTheRequest)
{
    Gate rest;
    LocalHTTPServer server(Answering(HalfABody(rest)));
    CorvaWebRequest* request = NewRequest(server.URL("/big"));
    CountingDownloadHandler* download = CORVA_NEW(CountingDownloadHandler, kMemWebRequest)();
    request->SetDownloadHandler(download);
    ASSERT_EQ(2, download->GetRefCount());
    ASSERT_EQ(0u, request->Begin());
    ASSERT_TRUE(SpinUntil([&] { return download->GetReceivedBytes() >= 1000; }));
    request->Release();
    // The abort ends the hop at once; the run then lets the request go.
    ASSERT_TRUE(PumpUntil([&] { return download->GetRefCount() == 1; }, 10.0));
    EXPECT_EQ(m_LiveRequestsBefore, GetWebRequestManager()->GetLiveRequestCount());
    EXPECT_EQ("error", download->Calls().back());
    rest.Signal();
    download->Release();
}

// ---- the download handler's part ----

TEST_F(WebRequestTest, CompletionWaitsWhileTheHandlerIsBusyAndTakesItsErrorCode)
{
    LocalHTTPServer server(Routed({{"/", [](const RecordedRequest&) { return Answer(200, "data"); }}}));
    for (uint32_t finalError : {0u, 22u})
    {
        SCOPED_TRACE(finalError);
        CorvaWebRequest* request = NewRequest(server.URL("/"));
        CountingDownloadHandler* download = CORVA_NEW(CountingDownloadHandler, kMemWebRequest)();
        download->busyPolls = 3;
        download->errorCode = finalError;
        request->SetDownloadHandler(download);
        RunToEnd(*request);
        EXPECT_EQ(finalError, request->GetError());
        EXPECT_EQ(finalError == 0 ? 3u : 4u, request->GetState());
        const std::vector<std::string> calls = download->Calls();
        ASSERT_GE(calls.size(), 5u);
        EXPECT_EQ((std::vector<std::string>{"busy", "busy", "busy", "finished", "complete"}),
                  std::vector<std::string>(calls.end() - 5, calls.end()));
        request->Release();
        download->Release();
    }
}

TEST_F(WebRequestTest, DeferredCompletionRunsOnTheMainThreadAndThenResumes)
{
    LocalHTTPServer server(Routed({{"/", [](const RecordedRequest&) { return Answer(200, "data"); }}}));
    CorvaWebRequest* request = NewRequest(server.URL("/"));
    CountingDownloadHandler* download = CORVA_NEW(CountingDownloadHandler, kMemWebRequest)();
    download->deferred = true;
    request->SetDownloadHandler(download);
    ASSERT_EQ(0u, request->Begin());
    // Finish waits for a drain before the handler completes.
    ASSERT_TRUE(SpinUntil(
        [&]
        {
            const std::vector<std::string> calls = download->Calls();
            return !calls.empty() && calls.back() == "finished";
        }));
    EXPECT_FALSE(request->IsDone());
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(3u, request->GetState());
    EXPECT_EQ("complete", download->Calls().back());
    EXPECT_TRUE(download->completedOnMainThread.load());
    request->Release();
    download->Release();
}

// ---- the asynchronous operation ----

TEST_F(WebRequestTest, TheOperationReportsProgressAndNotifiesOnceOnTheMainThread)
{
    LocalHTTPServer server(Routed({{"/", [](const RecordedRequest&) { return Answer(200, "data"); }}}));
    struct ProgressCase
    {
        bool upload;
        bool download;
        float uploadProgress;
        float downloadProgress;
        float expected;
    };
    const ProgressCase cases[] = {{false, false, 0, 0, 0.0f},
                                  {true, true, 0.25f, 0.75f, 0.5f},
                                  {true, false, 0.4f, 0, 0.4f},
                                  {false, true, 0, 0.6f, 0.6f},
                                  {true, true, 1.5f, 1.5f, 1.0f}};
    GameObject* behaviour = NewTestObject<GameObject>();
    for (const ProgressCase& c : cases)
    {
        CorvaWebRequest* request = NewRequest(server.URL("/"));
        if (c.upload)
        {
            ScriptedUploadHandler* upload = CORVA_NEW(ScriptedUploadHandler, kMemWebRequest)(0, {});
            upload->progress = c.uploadProgress;
            request->SetUploadHandler(upload);
            upload->Release();
        }
        if (c.download)
        {
            CountingDownloadHandler* download = CORVA_NEW(CountingDownloadHandler, kMemWebRequest)();
            download->progress = c.downloadProgress;
            request->SetDownloadHandler(download);
            download->Release();
        }
        CorvaWebRequestAsyncOperation* operation = CORVA_NEW(CorvaWebRequestAsyncOperation, kMemWebRequest)(request);
        request->SetAsyncOperation(operation);
        EXPECT_FALSE(operation->IsDone());
        EXPECT_FLOAT_EQ(c.expected, operation->GetProgress());

        struct Notice
        {
            int calls = 0;
            std::thread::id thread;
        } notice;
        operation->SetCoroutineCallback(
            [](Object*, void* data)
            {
                Notice& n = *static_cast<Notice*>(data);
                ++n.calls;
                n.thread = std::this_thread::get_id();
            },
            behaviour, &notice, nullptr);
        ASSERT_EQ(0u, request->Begin());
        ASSERT_TRUE(PumpUntil([&] { return notice.calls > 0; }));
        EXPECT_TRUE(operation->IsDone());
        EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
        EXPECT_EQ(std::this_thread::get_id(), notice.thread);
        // The request let go of the operation; the operation goes with the
        // test's reference and lets go of the request. The request's run
        // may hold its own reference a little longer: it ends on its
        // thread after scheduling the notice.
        EXPECT_EQ(1, operation->GetRefCount());
        operation->Release();
        EXPECT_TRUE(PumpUntil([&] { return request->GetRefCount() == 1; }));
        RunMainThreadCallbacks();
        EXPECT_EQ(1, notice.calls);
        request->Release();
    }
    DestroySingleObject(behaviour);
}

// ---- TLS ----

TEST_F(WebRequestTest, HTTPSWithTheTestCertificateAndAMismatchedOne)
{
    TemporaryFolder folder;
    for (bool matching : {true, false})
    {
        SCOPED_TRACE(matching ? "matching" : "another name");
        const TestCertificate certificate = TestCertificate::Make(matching ? "IP:127.0.0.1" : "DNS:other.example");
        ASSERT_FALSE(certificate.certificatePEM.empty());
        network::SetCertificateAuthorityFile(folder.Write("ca.pem", certificate.certificatePEM));
        LocalHTTPServer::Options options = Routed({{"/", [](const RecordedRequest&) { return Answer(200, "tls"); }}});
        options.certificate = &certificate;
        LocalHTTPServer server(options);
        CorvaWebRequest* request = NewRequest(server.URL("/"));
        DownloadHandlerBuffer* buffer = AttachBuffer(*request);
        RunToEnd(*request);
        if (matching)
        {
            EXPECT_EQ(3u, request->GetState());
            EXPECT_EQ("tls", BodyOf(*buffer));
        }
        else
        {
            EXPECT_EQ(4u, request->GetState());
            EXPECT_EQ(23u, request->GetError());
        }
        request->Release();
    }
}

// ---- credentials stay out of the log ----

TEST_F(WebRequestTest, NoCredentialOrCookieReachesTheLog)
{
    LocalHTTPServer server(
        Routed({{"/a", [](const RecordedRequest&) { return Redirect(302, "/b"); }},
                {"/b", [](const RecordedRequest&) { return Redirect(303, "http://u:secret@127.0.0.1:1/"); }},
                {"/c", [](const RecordedRequest&) { return Answer(500, "no"); }}}));
    const std::string authority = "http://user:secret-password@127.0.0.1:" + std::to_string(server.Port());
    // A redirect chain into the warning and a refused connection; an error status.
    const std::pair<const char*, uint32_t> runs[] = {{"/a", 4u}, {"/c", 5u}};
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.first);
        CorvaWebRequest* request = NewRequest(authority + run.first);
        request->SetMethod(kWebRequestMethodPost);
        ASSERT_EQ(0u, request->GetRequestHeaders().SetValidated("Authorization", "Bearer secret-token", true));
        ASSERT_EQ(0u, request->GetRequestHeaders().SetValidated("Cookie", "session=secret-cookie", true));
        RunToEnd(*request);
        EXPECT_EQ(run.second, request->GetState());
        request->Release();
    }
    const std::string log = WebLog::Text();
    EXPECT_NE(std::string::npos, log.find("expects a GET"));
    EXPECT_EQ(std::string::npos, log.find("secret"));
    // The credentials went where they belong: the server got the headers.
    ASSERT_NE(nullptr, server.Requests()[0].Header("Authorization"));
    EXPECT_EQ("Bearer secret-token", *server.Requests()[0].Header("Authorization"));
}
} // namespace
} // namespace WebTests
