/*
 * Tests the REST client and the sinks that receive its answers, mostly against a local HTTP
 * server. A test sets the URL, headers, body and sink, starts a call, and pumps until it is done;
 * it then compares the requests the server recorded with what the client and sink report. Several
 * tests hold their own reference to the request, because resetting the client gives up the
 * client's while the transfer goes on. The later tests drive the download handler and the file
 * sink directly, without a server, and the last one joins both in a file download.
 */
#include "Runtime/Network/WebRequestRestClient.h"

#include "Runtime/Network/CorvaWebRequestManager.h"
#include "Runtime/Network/RestFileDownloader.h"
#include "Runtime/Network/WebFileDownloader.h"
#include "Runtime/Network/WebRequestDownloadHandler.h"
#include "tests/Runtime/Network/WebRequestTestSupport.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace WebTests
{
namespace
{
using namespace CorvaEngine::CloudWebService;

typedef WebFileDownloader<WebRequestRestClient, WebRequestRestHeaderMap> FileDownload;

// A sink that counts what reaches it and tells a listener.
class CountingSink : public RestDownloader, public IRestDownloaderListener
{
public:
    // The sink is its own listener, so the notice of completion comes back to OnRequestDone on the
    // same object, which checks that it was handed itself.
    CountingSink() : RestDownloader(this) {}
    size_t OnData(const void* bytes, size_t length) override
    {
        // Counted before the base class sees the bytes, so the total is what arrived, whether or
        // not the base accepts it.
        received.fetch_add(length);
        return RestDownloader::OnData(bytes, length);
    }
    void OnRequestDone(RestDownloader* sink) override
    {
        EXPECT_EQ(this, sink);
        notices.fetch_add(1);
    }

    // Atomic, since a test polls the count while the transfer may still be delivering.
    std::atomic<size_t> received{0};
    std::atomic<int> notices{0};
};

// A file that cannot be opened gives an empty string, just as an empty file does, so a test that
// needs the difference has to check for existence as well.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text goes through c_str(), so it ends at the first zero byte.
core::string EngineText(const std::string& text)
{
    return core::string(text.c_str(), kMemWebRequest);
}

bool PumpUntilDone(IRestClient& client)
{
    return PumpUntil([&] { return client.IsDone(); });
}

TEST_F(WebRequestTest, RestCallsSendTheStoredURLBodyAndHeadersButNoRefusedOnes)
{
    LocalHTTPServer server(Routed({{"/rest", [](const RecordedRequest&) { return Answer(200, "ok"); }}}));
    WebRequestRestClient client;
    client.SetUrl(EngineText(server.URL("/rest")));
    client.SetHeader(EngineText("X-Game"), EngineText("one"));
    // This header and the next two are accepted into the client's list but must not reach the
    // server as set: one name is reserved for the transport, one contains a space, and one value
    // holds a control character.
    client.SetHeader(EngineText("Host"), EngineText("elsewhere"));
    client.SetHeader(EngineText("Bad Name"), EngineText("x"));
    client.SetHeader(EngineText("X-Control"), EngineText("bad\x01"));
    // Get and Post return true on failure, so false here means that the call was started.
    ASSERT_FALSE(client.Get());
    ASSERT_TRUE(PumpUntilDone(client));
    const char body[] = "a=1&b=2";
    // Leaves out the terminating zero of the array, so the body is 7 bytes long.
    client.SetBody(body, sizeof(body) - 1);
    client.SetHeader(EngineText("Content-Type"), EngineText("application/x-www-form-urlencoded"));
    // The URL and headers are not set again: the client keeps them between calls, which is why
    // X-Game is expected on both requests.
    ASSERT_FALSE(client.Post());
    ASSERT_TRUE(PumpUntilDone(client));
    EXPECT_STREQ("application/x-www-form-urlencoded",
                 client.GetRequest()->GetUploadHandler()->GetContentType().c_str());

    const std::vector<RecordedRequest> sent = server.Requests();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("GET", sent[0].method);
    EXPECT_EQ("", sent[0].body);
    EXPECT_EQ("POST", sent[1].method);
    EXPECT_EQ("a=1&b=2", sent[1].body);
    EXPECT_EQ("application/x-www-form-urlencoded", *sent[1].Header("Content-Type"));
    for (const RecordedRequest& request : sent)
    {
        ASSERT_NE(nullptr, request.Header("X-Game"));
        EXPECT_EQ("one", *request.Header("X-Game"));
        EXPECT_NE(nullptr, request.Header("X-Corva-Version"));
        EXPECT_EQ(nullptr, request.Header("Bad Name"));
        EXPECT_EQ(nullptr, request.Header("X-Control"));
        // The server still sees a Host header, the one made from the URL.
        EXPECT_NE("elsewhere", *request.Header("Host"));
    }
    // The client keeps its own list as it was set.
    ASSERT_NE(nullptr, client.GetRequestHeader("host"));
    // The lookup ignores letter case, and the stored list still holds the value that was held back
    // from sending.
    EXPECT_STREQ("elsewhere", client.GetRequestHeader("host")->c_str());
}

// A header spelled "content-type" is sent like any other, but only "Content-Type" is also copied
// to the upload handler, whose content type therefore stays empty here.
TEST_F(WebRequestTest, OnlyTheExactContentTypeSpellingIsRememberedForTheBody)
{
    LocalHTTPServer server(Routed({{"/rest", [](const RecordedRequest&) { return Answer(200, "ok"); }}}));
    WebRequestRestClient client;
    client.SetUrl(EngineText(server.URL("/rest")));
    client.SetHeader(EngineText("content-type"), EngineText("text/csv"));
    client.SetBody("1,2", 3);
    ASSERT_FALSE(client.Post());
    ASSERT_TRUE(PumpUntilDone(client));
    EXPECT_STREQ("", client.GetRequest()->GetUploadHandler()->GetContentType().c_str());
    ASSERT_NE(nullptr, server.Requests()[0].Header("Content-Type"));
    EXPECT_EQ("text/csv", *server.Requests()[0].Header("Content-Type"));
}

TEST_F(WebRequestTest, APostAnswered404ReachesTheSinksFailureAndTheCodeIsKept)
{
    LocalHTTPServer server(Routed({{"/rest", [](const RecordedRequest&) { return Answer(404, "none"); }}}));
    CountingSink sink;
    WebRequestRestClient client;
    client.SetUrl(EngineText(server.URL("/rest")));
    client.SetDownloadListener(&sink);
    client.SetBody("x", 1);
    ASSERT_FALSE(client.Post());
    ASSERT_TRUE(PumpUntilDone(client));
    EXPECT_TRUE(sink.IsDone());
    EXPECT_TRUE(sink.IsFailed());
    EXPECT_EQ(1, sink.notices.load());
    // The four bytes of "none": the body of an error answer is still delivered to the sink,
    // although the request ends in failure.
    EXPECT_EQ(4u, sink.received.load());
    EXPECT_EQ(404u, client.GetResponseCode());
    // Reset drops the request, so the code read afterwards has to come from the copy the client
    // kept.
    client.Reset();
    EXPECT_EQ(404u, client.GetResponseCode());
    sink.ClearDone();
    EXPECT_FALSE(sink.IsDone());
}

TEST_F(WebRequestTest, ResponseHeadersAreTheAnswersInAnyLetterCase)
{
    // Both answers carry X-Where with different values, so the test can tell whose headers the
    // client returns.
    LocalHTTPServer server(
        Routed({{"/a",
                 [](const RecordedRequest&) {
                     return LocalHTTPServer::Response(302, "Found", {{"Location", "/b"}, {"X-Where", "redirect"}}, "");
                 }},
                {"/b", [](const RecordedRequest&) {
                     return Answer(200, "ok", {{"X-Where", "answer"}});
                 }}}));
    CountingSink sink;
    WebRequestRestClient client;
    client.SetUrl(EngineText(server.URL("/a")));
    client.SetDownloadListener(&sink);
    ASSERT_FALSE(client.Get());
    // Read during the redirect, the code is the redirect's and not kept.
    ASSERT_TRUE(SpinUntil(
        [&]
        {
            const ResponseRecord* last = client.GetRequest()->GetResponses().GetLast();
            return last != nullptr && last->status.GetStatus() == 302;
        }));
    EXPECT_EQ(302u, client.GetResponseCode());
    // While the redirect is the last response, its headers are not offered as the answer's.
    EXPECT_EQ(0u, client.GetResponseHeaders().GetCount());
    ASSERT_TRUE(PumpUntilDone(client));
    EXPECT_EQ(200u, client.GetResponseCode());
    for (const char* name : {"X-Where", "x-where", "X-WHERE", "x-wHeRe"})
    {
        ASSERT_NE(nullptr, client.GetResponseHeader(name)) << name;
        EXPECT_STREQ("answer", client.GetResponseHeader(name)->c_str()) << name;
    }
    // Location was sent with the redirect alone, so finding it would mean that headers of the two
    // responses were mixed.
    EXPECT_EQ(nullptr, client.GetResponseHeader("Location"));
    EXPECT_EQ(nullptr, client.GetResponseHeader("X-Missing"));
}

// The sink hears of success before the request marks itself done; a
// listener that reads the answer's headers at once (the cloud service takes
// the configuration's ETag so) must find them.
TEST_F(WebRequestTest, TheAnswersHeadersAreReadableWhenTheSinkHearsOfSuccess)
{
    LocalHTTPServer server(Routed({{"/c", [](const RecordedRequest&) { return Answer(200, "{}", {{"ETag", "\"t\""}}); }}}));
    // Looks at the client from inside the success callback, which is the moment under test, and
    // stores what it saw for checking afterwards.
    struct HeaderReadingSink : RestDownloader
    {
        void OnSuccess() override
        {
            requestWasDone = client->GetRequest()->IsDone();
            const core::string* tag = client->GetResponseHeader("ETag");
            seen = tag != nullptr ? std::string(tag->c_str()) : std::string("<none>");
            // The base call is what marks the sink as done; without it the IsDone check below
            // would fail.
            RestDownloader::OnSuccess();
        }
        WebRequestRestClient* client = nullptr;
        // Starts as true, so the test also fails if OnSuccess is not reached.
        bool requestWasDone = true;
        std::string seen;
    };
    HeaderReadingSink sink;
    WebRequestRestClient client;
    // Set before the call starts, since OnSuccess uses the pointer without a check. The sink is
    // declared before the client and so outlives it.
    sink.client = &client;
    client.SetUrl(EngineText(server.URL("/c")));
    client.SetDownloadListener(&sink);
    ASSERT_FALSE(client.Get());
    ASSERT_TRUE(PumpUntilDone(client));
    ASSERT_TRUE(sink.IsDone());
    EXPECT_FALSE(sink.requestWasDone);
    EXPECT_EQ("\"t\"", sink.seen);
}

// A client reset while its POST still runs (its handler shut down mid-send)
// frees its owner's body: the transfer sends its own copy.
TEST_F(WebRequestTest, APostSendsItsBodyAfterTheOwnerFreedItAndResetTheClient)
{
    LocalHTTPServer server(Routed({{"/rest", [](const RecordedRequest&) { return Answer(200, "ok"); }}}));
    CorvaWebRequest* request = nullptr;
    {
        auto body = std::make_unique<std::string>(4096, 'e');
        WebRequestRestClient client;
        client.SetUrl(EngineText(server.URL("/rest")));
        client.SetBody(body->data(), body->size());
        ASSERT_FALSE(client.Post());
        request = client.GetRequest();
        // Taken before Reset, after which the client no longer gives out the request. This
        // reference keeps it alive beyond the client's scope, until the Release below.
        request->AddRef();
        // Freed before the reset and while the request may still be sending, so a transfer that
        // pointed into the owner's memory would show up as a wrong body.
        body.reset();
        client.Reset();
    }
    // Pumps on the request itself, since the client is already gone.
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    request->Release();
    const std::vector<RecordedRequest> sent = server.Requests();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(std::string(4096, 'e'), sent[0].body);
}

TEST_F(WebRequestTest, ResetDetachesSoALaterAnswerNeverReachesTheSink)
{
    // Holds back the rest of the body until it is signalled, so the reset is sure to fall in the
    // middle of the answer.
    Gate rest;
    LocalHTTPServer server(Answering(HalfABody(rest)));
    CountingSink sink;
    CorvaWebRequest* request = nullptr;
    {
        WebRequestRestClient client;
        client.SetUrl(EngineText(server.URL("/big")));
        client.SetDownloadListener(&sink);
        ASSERT_FALSE(client.Get());
        request = client.GetRequest();
        request->AddRef();
        // Waits for real data first; otherwise a sink that was not connected at all would pass the
        // test too.
        ASSERT_TRUE(SpinUntil([&] { return sink.received.load() >= 1000; }));
        client.Reset();
        EXPECT_EQ(nullptr, client.GetRequest());
    }
    // Read after the reset and before the gate opens, so any byte delivered later makes the
    // comparison below fail.
    const size_t received = sink.received.load();
    rest.Signal();
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(3u, request->GetState());
    EXPECT_EQ(received, sink.received.load());
    EXPECT_FALSE(sink.IsDone());
    EXPECT_EQ(0, sink.notices.load());
    request->Release();
}

TEST_F(WebRequestTest, RestCallsFailWhenNoRequestCanBeMade)
{
    // With the engine cleaned up no request can be created. It is initialized again at the end,
    // because the manager is shared and later tests need it.
    GetWebRequestManager()->CleanupEngine();
    WebRequestRestClient client;
    client.SetUrl(EngineText("http://127.0.0.1:1/"));
    EXPECT_TRUE(client.Get());
    EXPECT_TRUE(client.Post());
    // A failed start leaves no finished request behind, so a caller that waits for IsDone without
    // looking at the return value would wait on.
    EXPECT_FALSE(client.IsDone());
    EXPECT_EQ(0u, client.GetResponseCode());
    GetWebRequestManager()->InitializeEngine();
}

TEST(WebRequestDownloadHandlerTest, ProgressAndDetaching)
{
    CountingSink sink;
    WebRequestDownloadHandler* handler = CORVA_NEW(WebRequestDownloadHandler, kMemWebRequest)(&sink);
    // Without a declared length the handler reports 0.5, before and after the first bytes.
    EXPECT_FLOAT_EQ(0.5f, handler->GetProgress());
    EXPECT_EQ(nullptr, handler->GetData());
    EXPECT_EQ(4u, handler->ReceiveData("abcd", 4));
    EXPECT_FLOAT_EQ(0.5f, handler->GetProgress());
    // Four bytes have arrived against a declared length of 2, which gives 4 / 2 = 2.0.
    handler->ReceiveContentLength(2);
    EXPECT_EQ(4u, handler->GetDataLength());
    // Against the declared length, not capped.
    EXPECT_FLOAT_EQ(2.0f, handler->GetProgress());
    // From here on the handler accepts no bytes and passes on neither completion nor failure, so
    // the sink keeps its 4 bytes and stays open.
    handler->Detach();
    EXPECT_EQ(0u, handler->ReceiveData("ef", 2));
    handler->CompleteContent();
    handler->OnError();
    EXPECT_EQ(4u, sink.received.load());
    EXPECT_FALSE(sink.IsDone());
    EXPECT_FALSE(handler->IsDone());
    handler->Release();

    // The sink can be used again because the detached handler left it unfinished. Completion sets
    // the progress to 1 even though no bytes arrived.
    handler = CORVA_NEW(WebRequestDownloadHandler, kMemWebRequest)(&sink);
    handler->CompleteContent();
    EXPECT_FLOAT_EQ(1.0f, handler->GetProgress());
    EXPECT_TRUE(sink.IsDone());
    EXPECT_FALSE(sink.IsFailed());
    handler->Release();
}

TEST(RestFileDownloaderTest, MakesItsFoldersAndReplacesTheFileOnceBytesArrive)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/one/two/file.bin";
    // Made by hand, as std::ofstream does not create folders; the old file has to exist before
    // Open.
    std::filesystem::create_directories(folder.Path() + "/one/two");
    std::ofstream(path) << "the old and longer content";
    RestFileDownloader sink;
    ASSERT_TRUE(sink.Open(EngineText(path)));
    // Opened lazily: the old content stays until bytes arrive.
    EXPECT_EQ("the old and longer content", ReadFile(path));
    // The new content is shorter than the old, so leftover bytes would show if the file were
    // overwritten without being emptied. The two pieces add up to 3 + 4 = 7 bytes.
    EXPECT_EQ(3u, sink.OnData("new", 3));
    EXPECT_EQ(4u, sink.OnData(" one", 4));
    sink.OnSuccess();
    EXPECT_EQ("new one", ReadFile(path));
    EXPECT_EQ(7u, sink.GetWrittenTotal());
    EXPECT_TRUE(sink.IsDone());

    // Where no file exists yet, Open makes the missing folders and an empty file at once.
    RestFileDownloader fresh;
    const std::string deep = folder.Path() + "/a/b/c/new.bin";
    ASSERT_TRUE(fresh.Open(EngineText(deep)));
    EXPECT_TRUE(std::filesystem::is_regular_file(deep));
    EXPECT_EQ("", ReadFile(deep));
}

TEST(RestFileDownloaderTest, RefusesWhatCannotBeAFileAndStopsAfterAFailedOpen)
{
    TemporaryFolder folder;
    RestFileDownloader sink;
    EXPECT_FALSE(sink.Open(EngineText(folder.Path())));
    const std::string file = folder.Write("plain", "x");
    // The path would need a folder below an existing plain file, which cannot be made.
    EXPECT_FALSE(sink.Open(EngineText(file + "/below/name")));

    const std::string path = folder.Path() + "/gone/file.bin";
    ASSERT_TRUE(sink.Open(EngineText(path)));
    // Open succeeded, but the file is opened for writing when the first bytes come. Removing the
    // folder in between makes that second open fail, and OnData reports it by taking 0 bytes.
    std::filesystem::remove_all(folder.Path() + "/gone");
    EXPECT_EQ(0u, sink.OnData("abc", 3));
    // The folder coming back does not make it write again.
    std::filesystem::create_directories(folder.Path() + "/gone");
    EXPECT_EQ(0u, sink.OnData("abc", 3));
    EXPECT_FALSE(std::filesystem::exists(path));
    // The failed open does not finish the sink by itself; the test reports the failure as a
    // request would.
    sink.OnFailure();
    EXPECT_TRUE(sink.IsFailed());
}

// The body alone decides the method: an empty one gives GET, any other POST. The second pass
// writes to the same target, so the file must then hold the POST answer.
TEST_F(WebRequestTest, AFileDownloadUsesGetWithoutABodyAndPostWithOne)
{
    LocalHTTPServer server(
        Routed({{"/file", [](const RecordedRequest& request) { return Answer(200, "file for " + request.method); }}}));
    TemporaryFolder folder;
    for (const char* body : {"", "query"})
    {
        SCOPED_TRACE(body);
        FileDownload download;
        // Unlike Get and Post on the client, Download returns true when it has started.
        ASSERT_TRUE(download.Download(EngineText(server.URL("/file")), EngineText(folder.Path() + "/sub"),
                                      EngineText("target.txt"), EngineText(body)));
        ASSERT_TRUE(PumpUntil([&] { return download.IsDone(); }));
        EXPECT_FALSE(download.IsFailed());
        const bool post = body[0] != '\0';
        EXPECT_EQ(post ? "file for POST" : "file for GET", ReadFile(folder.Path() + "/sub/target.txt"));
        // The server records the requests of both passes, so the last one belongs to this pass.
        const RecordedRequest sent = server.Requests().back();
        EXPECT_EQ(post ? "POST" : "GET", sent.method);
        EXPECT_EQ(body, sent.body);
    }
}
} // namespace
} // namespace WebTests
