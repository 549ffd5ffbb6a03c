/*
 * Exercises the managed web request API as scripts see it, with a local server behind it where
 * something is sent. A call passes from the managed object through its native one to the server,
 * and the tests look at all three: getters and exceptions, the native object's fields, and what
 * the server recorded. They cover redirects, URL resolution, argument checks, refusals after
 * sending, and release by Dispose or by finalizer. Requests are registered with Keep for the
 * fixture to dispose, except where release itself is tested.
 */
#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Networking/WebRequestShells.h"
#include "Managed/CorvaEngine/Networking/WebRequestUtils.h"
#include "Runtime/Network/CorvaWebRequestError.h"
#include "tests/Runtime/Network/WebRequestTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassLibrary/Uri.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <functional>
#include <string>

namespace WebTests
{
namespace
{
using CorvaEngine::Networking::DownloadHandlerBuffer;
using CorvaEngine::Networking::UploadHandlerRaw;
using CorvaEngineInternal::WebRequestUtils;
using ManagedRequest = CorvaEngine::Networking::CorvaWebRequest;

::CorvaWebRequest& Native(ManagedRequest* request)
{
    // Reads through m_Ptr, which is null after Dispose, so this may be called only while the
    // request is alive.
    return *static_cast<::CorvaWebRequest*>(request->m_Ptr.value);
}

// The managed requests a test made; disposed at its end.
class WebRequestApiTest : public WebRequestTest
{
protected:
    void TearDown() override
    {
        // A second Dispose raises nothing, so a test may also dispose a request it has registered.
        for (ManagedRequest* request : m_Requests)
            request->Dispose();
        for (CorvaEngine::AsyncOperation* operation : m_Operations)
            operation->InternalDestroy();
        WebRequestTest::TearDown();
    }

    ManagedRequest* Keep(ManagedRequest* request)
    {
        m_Requests.push_back(request);
        return request;
    }
    ManagedRequest* Post(const std::string& url, const std::string& method, const std::string& body)
    {
        return Keep(ManagedRequest::New(Text(url), Text(method), DownloadHandlerBuffer::New(),
                                        UploadHandlerRaw::New(Bytes(body))));
    }
    void SendAndWait(ManagedRequest* request)
    {
        m_Operations.push_back(request->Send());
        ASSERT_TRUE(PumpUntil([&] { return request->get_isDone(); }));
    }

    std::vector<ManagedRequest*> m_Requests;
    std::vector<CorvaEngine::AsyncOperation*> m_Operations;
};

// ---- redirects, through the engine assembly as the player builds it ----

struct RedirectCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    int status;
    const char* method;
    // "relative", "root" or "absolute"
    const char* location;
    const char* expectedMethod;
    // Whether the body must arrive at the second address too. If false, the second request has to
    // be empty.
    bool keepsBody;
};

class RedirectProofTest : public WebRequestApiTest, public testing::WithParamInterface<RedirectCase>
{
};

TEST_P(RedirectProofTest, ReachesTheTargetWithOneRecordPerHop)
{
    // Nothing of the tests' own is in the engine assembly: the class that
    // resolves redirects is the one that ships.
    ASSERT_EQ(0u, AddedCorvaEngineClassListCount());
    WebLog::Clear();
    const RedirectCase& c = GetParam();
    // The absolute redirect needs the server's address, which is known only once the server
    // exists, while the routes are needed to build it. The handler therefore goes through this
    // pointer, which is set before anything is sent.
    LocalHTTPServer* serverPointer = nullptr;
    LocalHTTPServer server(Routed({{"/from/start",
                                    [&](const RecordedRequest&)
                                    {
                                        // From /from/start, "../to/target" begins in /from/,
                                        // climbs to / and ends at /to/target, the same place the
                                        // other two forms name.
                                        const std::string location = c.location;
                                        if (location == "relative")
                                            return Redirect(c.status, "../to/target");
                                        if (location == "root")
                                            return Redirect(c.status, "/to/target");
                                        return Redirect(c.status, serverPointer->URL("/to/target"));
                                    }},
                                   {"/to/target", [](const RecordedRequest&) { return Answer(200, "the target"); }}}));
    serverPointer = &server;
    // Ten bytes, 4 + 1 + 5, with a zero in the middle, so a body cut at the first zero would not
    // match.
    const std::string body = std::string("body\0bytes", 10);
    ManagedRequest* request = Post(server.URL("/from/start"), c.method, body);
    SendAndWait(request);

    EXPECT_EQ(200, request->get_responseCode());
    EXPECT_EQ("the target", TextOf(request->get_downloadHandler()->get_data()));
    EXPECT_EQ(2u, Native(request).GetResponses().GetCount());
    const std::vector<RecordedRequest> seen = server.Requests();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("/to/target", seen[1].target);
    EXPECT_EQ(c.expectedMethod, seen[1].method);
    EXPECT_EQ(c.keepsBody ? body : std::string(), seen[1].body);
    EXPECT_EQ(0, WebLog::Count("Unable to find method")) << WebLog::Text();
    EXPECT_EQ(0, WebLog::Count("WebRequestUtils")) << WebLog::Text();
}

// The status decides what the second request keeps: after 302 a POST turns into a GET without a
// body, after 307 and 308 it stays a POST with its body. 301 is run with each of the three
// location forms.
INSTANTIATE_TEST_SUITE_P(Table, RedirectProofTest,
                         testing::Values(RedirectCase{"MovedGet", 301, "GET", "relative", "GET", false},
                                         RedirectCase{"FoundPostBecomesGet", 302, "POST", "root", "GET", false},
                                         RedirectCase{"TemporaryPostStays", 307, "POST", "absolute", "POST", true},
                                         RedirectCase{"PermanentPostStays", 308, "POST", "relative", "POST", true},
                                         RedirectCase{"MovedGetToRoot", 301, "GET", "root", "GET", false},
                                         RedirectCase{"MovedGetAbsolute", 301, "GET", "absolute", "GET", false}),
                         [](const testing::TestParamInfo<RedirectCase>& info) { return info.param.name; });

TEST_F(WebRequestApiTest, AnEmptyLocationEndsTheRequestWithTheRedirectCode)
{
    LocalHTTPServer server(Routed({{"/a", [](const RecordedRequest&) { return Redirect(302, ""); }}}));
    ManagedRequest* request = Keep(ManagedRequest::Get(Text(server.URL("/a"))));
    WebLog::Clear();
    SendAndWait(request);
    EXPECT_EQ(GetWebRequestErrorMessage(kWebErrorInvalidRedirect), System::String::ToUtf8(request->get_error()));
    // An empty Location leaves nowhere to go, so the request must end there and not ask the same
    // address again.
    EXPECT_EQ(1u, server.RequestCount());
    EXPECT_EQ(0, WebLog::Count("redirect failed")) << WebLog::Text();
}

// ---- URL resolution ----

struct UrlCase
{
    const char* base;
    const char* input;
    const char* expected; // null: raises
    // The exact exception class expected, or null when the call has to succeed.
    const Nakri::ClassInfo* raises;
};

TEST_F(WebRequestApiTest, RedirectToResolvesAgainstTheBase)
{
    // For "../../d/./e" the base /a/b/c has the directory /a/b/; two steps up reach /, and the "."
    // adds nothing, which gives /d/e. In the absolute case scheme and host become lower case, the
    // port goes because 443 is the default for https, and /x/../y shrinks to /y.
    const UrlCase cases[] = {
        // A leading slash keeps scheme, host and port and replaces the path.
        {"http://h:8080/a/b?q", "/x/y", "http://h:8080/x/y", nullptr},
        // Without one the redirect is taken from the base's directory.
        {"http://h/a/b", "c?d", "http://h/a/c?d", nullptr},
        {"http://h/a/b/c", "../../d/./e", "http://h/d/e", nullptr},
        // An absolute redirect comes back in its absolute form.
        {"http://h/a", "HTTPS://Other.Example:443/x/../y", "https://other.example/y", nullptr},
        {"http://h/a", "", nullptr, &System::IndexOutOfRangeException::s_Class},
        {"not absolute", "page", nullptr, &System::UriFormatException::s_Class},
    };
    for (const UrlCase& c : cases)
    {
        SCOPED_TRACE(c.input);
        std::string result;
        const Raised raised = RaisedBy(
            [&] { result = System::String::ToUtf8(WebRequestUtils::RedirectTo(Text(c.base), Text(c.input))); });
        // The class is null when nothing was raised, so this one comparison serves both kinds of
        // case.
        EXPECT_EQ(c.raises, raised.klass) << raised.message;
        if (c.expected != nullptr)
        {
            EXPECT_EQ(c.expected, result);
        }
    }
}

TEST_F(WebRequestApiTest, ResolveRequestUrlCompletesWhatScriptsWrite)
{
    const char* local = "http://local.test/base/";
    const UrlCase cases[] = {
        {local, "blob:http://x/1 2", "blob:http://x/1 2", nullptr},
        {local, "//cdn.test/x", "http://cdn.test/x", nullptr},
        {local, "/x?y", "http://local.test/x?y", nullptr},
        {local, "example.com/x", "http://example.com/x", nullptr},
        {local, "127.0.0.1:9000", "http://127.0.0.1:9000/", nullptr},
        {local, "levels/one", "http://local.test/base/levels/one", nullptr},
        {local, "https://Secure.test/a b", "https://secure.test/a%20b", nullptr},
        // Escapes the script wrote stay as written, never decoded.
        {local, "http://h/a%20b%26c%2Fd?e=%2F", "http://h/a%20b%26c%2Fd?e=%2F", nullptr},
        // Neither an absolute URL nor a reference to the local one.
        {local, "http://", nullptr, &System::UriFormatException::s_Class},
        {local, "http://bad host/", nullptr, &System::UriFormatException::s_Class},
    };
    for (const UrlCase& c : cases)
    {
        SCOPED_TRACE(c.input);
        std::string result;
        // The arguments are the other way round from RedirectTo: the script's text first, then the
        // local address.
        const Raised raised = RaisedBy(
            [&] { result = System::String::ToUtf8(WebRequestUtils::ResolveRequestUrl(Text(c.input), Text(c.base))); });
        EXPECT_EQ(c.raises, raised.klass) << raised.message;
        if (c.expected != nullptr)
        {
            EXPECT_EQ(c.expected, result);
        }
    }
}

TEST_F(WebRequestApiTest, EscapesReachTheServerByteForByte)
{
    // The route is the escaped path. A client that decoded it would ask for "/a b&c/d", where %2F
    // has become a separator and split one segment into two.
    LocalHTTPServer server(Routed({{"/a%20b%26c%2Fd", [](const RecordedRequest&) { return Answer(200, "ok"); }}}));
    ManagedRequest* request = Keep(ManagedRequest::Get(Text(server.URL("/a%20b%26c%2Fd"))));
    SendAndWait(request);
    ASSERT_EQ(1u, server.RequestCount());
    EXPECT_EQ("/a%20b%26c%2Fd", server.Requests()[0].target);
    EXPECT_EQ(200, request->get_responseCode());
}

// ---- the request's members ----

TEST_F(WebRequestApiTest, MethodNamesBecomeNumbersOrUpperCaseCustomMethods)
{
    struct MethodCase
    {
        const char* given;
        uint32_t number;
        const char* custom;
    };
    // Names are matched without regard to case. The ones numbered 0 to 3 have no custom text; the
    // others get number 4 and are kept in upper case, and "é" becoming "É" shows that this is not
    // limited to ASCII.
    const MethodCase cases[] = {
        {"post", 1, ""}, {"Get", 0, ""},        {"put", 2, ""},
        {"HEAD", 3, ""}, {"patch", 4, "PATCH"}, {"délete", 4, "DÉLETE"},
    };
    for (const MethodCase& c : cases)
    {
        SCOPED_TRACE(c.given);
        ManagedRequest* request = Keep(ManagedRequest::New(Text("http://127.0.0.1/"), Text(c.given)));
        EXPECT_EQ(c.number, Native(request).GetMethod());
        if (c.number == 4)
        {
            EXPECT_EQ(c.custom, std::string(Native(request).GetCustomMethod().c_str()));
        }
    }
    ManagedRequest* request = Keep(ManagedRequest::New(Text("http://127.0.0.1/"), Text("put")));
    // Both kinds of missing name must be refused without touching the method set before, so the
    // number stays at 2, that of PUT.
    for (System::String* empty : {Text(""), static_cast<System::String*>(nullptr)})
    {
        EXPECT_EQ(&System::ArgumentException::s_Class, RaisedBy([&] { request->set_method(empty); }).klass);
        EXPECT_EQ(2u, Native(request).GetMethod());
    }
}

TEST_F(WebRequestApiTest, DisposeReleasesOnceAndLeavesHandlersNotOwned)
{
    ManagedRequest* request = ManagedRequest::Get(Text("http://127.0.0.1/"));
    DownloadHandlerBuffer* kept = DownloadHandlerBuffer::New();
    // The buffer Get made is no longer the request's to dispose.
    CorvaEngine::Networking::DownloadHandler* replaced = request->get_downloadHandler();
    request->set_downloadHandler(kept);
    replaced->Dispose();
    // Has to be set before Dispose, which would otherwise release the handler along with the
    // request, as the second half of this test shows.
    request->set_ownsDownloadHandler(false);
    EXPECT_TRUE(request->get_ownsUploadHandler());
    request->Dispose();
    EXPECT_EQ(nullptr, request->m_Ptr.value);
    // Dispose empties the native pointer, so a second call finds nothing to release and must not
    // raise.
    EXPECT_EQ(nullptr, RaisedBy([&] { request->Dispose(); }).klass);
    // The handler is still whole.
    ASSERT_NE(nullptr, kept->m_Ptr.value);
    EXPECT_EQ("", TextOf(kept->get_data()));
    kept->Dispose();

    ManagedRequest* owning = ManagedRequest::Get(Text("http://127.0.0.1/"));
    auto* owned = static_cast<DownloadHandlerBuffer*>(owning->get_downloadHandler());
    owning->Dispose();
    EXPECT_EQ(nullptr, owned->m_Ptr.value);
    EXPECT_EQ("DownloadHandlerBuffer has already been destroyed", RaisedBy([&] { owned->get_data(); }).message);
}

TEST_F(WebRequestApiTest, ChangesAfterSendingGiveTheNativeTexts)
{
    LocalHTTPServer server(Routed({{"/a", [](const RecordedRequest&) { return Answer(200, "ok"); }}}));
    ManagedRequest* request = Keep(ManagedRequest::Get(Text(server.URL("/a"))));
    SendAndWait(request);
    // Each change has its own text, which proves which check answered. The null handlers show that
    // taking a handler away counts as a change too.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"CorvaWebRequest has already been sent; cannot begin sending the request again", [&] { request->Send(); }},
        {"CorvaWebRequest has already been sent and its request method can no longer be altered",
         [&] { request->set_method(Text("POST")); }},
        {"CorvaWebRequest has already been sent and its URL cannot be altered",
         [&] { request->set_url(Text("http://127.0.0.1/b")); }},
        {"CorvaWebRequest has already been sent and its request headers cannot be altered",
         [&] { request->SetRequestHeader(Text("X-A"), Text("1")); }},
        {"CorvaWebRequest has already been sent; cannot modify the upload handler",
         [&] { request->set_uploadHandler(nullptr); }},
        {"CorvaWebRequest has already been sent; cannot modify the download handler",
         [&] { request->set_downloadHandler(nullptr); }},
    };
    for (const auto& [text, change] : cases)
    {
        SCOPED_TRACE(text);
        const Raised raised = RaisedBy(change);
        EXPECT_EQ(&System::InvalidOperationException::s_Class, raised.klass);
        EXPECT_EQ(text, raised.message);
    }
}

TEST_F(WebRequestApiTest, BadHeaderArgumentsRaiseBeforeTheNativeSide)
{
    ManagedRequest* request = Keep(ManagedRequest::Get(Text("http://127.0.0.1/")));
    // Compared with the count after the loop, so headers the request may already have do not
    // matter.
    const size_t before = Native(request).GetRequestHeaders().GetCount();
    const std::pair<System::String*, System::String*> cases[] = {
        {nullptr, Text("v")},
        {Text(""), Text("v")},
        {Text("X-Name"), nullptr},
        // Refused natively too, but the managed check comes first.
        {Text(""), nullptr},
    };
    for (const auto& [name, value] : cases)
    {
        // Before C++20 a lambda cannot capture a structured binding, so both names are bound again
        // as references.
        const Raised raised = RaisedBy([&, &name = name, &value = value] { request->SetRequestHeader(name, value); });
        EXPECT_EQ(&System::ArgumentException::s_Class, raised.klass) << raised.message;
    }
    EXPECT_EQ(before, Native(request).GetRequestHeaders().GetCount());
    // An empty value is accepted where a null one is refused.
    request->SetRequestHeader(Text("X-Name"), Text(""));
    ASSERT_NE(nullptr, Native(request).GetRequestHeaders().Find("X-Name"));
}
} // namespace
} // namespace WebTests

namespace WebTests
{
namespace
{
// Finalizers run in any order on the finalizer thread: the request's
// releases its owned handlers unless they went first.
TEST_F(WebRequestApiTest, FinalizersReleaseEachObjectOnceInEitherOrder)
{
    for (bool handlersFirst : {false, true})
    {
        SCOPED_TRACE(handlersFirst ? "handlers first" : "request first");
        // Not passed to Keep, because the finalizers called below are what releases the request
        // and its handlers.
        ManagedRequest* request = ManagedRequest::New(Text("http://127.0.0.1/"), Text("PUT"),
                                                      DownloadHandlerBuffer::New(), UploadHandlerRaw::New(Bytes("u")));
        // Both handlers are fetched now, since a request without its native part no longer gives
        // them out.
        CorvaEngine::Networking::DownloadHandler* download = request->get_downloadHandler();
        CorvaEngine::Networking::UploadHandler* upload = request->GetUploadHandler();
        if (handlersFirst)
        {
            CorvaEngine::Networking::DownloadHandler::Finalize(download);
            CorvaEngine::Networking::UploadHandler::Finalize(upload);
        }
        // If the handlers are still alive the request has to release them; if they went first it
        // must notice and leave them. Either way the three pointers are null afterwards.
        EXPECT_EQ(nullptr, Nakri::RunGuarded([&] { ManagedRequest::Finalize(request); }));
        EXPECT_EQ(nullptr, request->m_Ptr.value);
        EXPECT_EQ(nullptr, download->m_Ptr.value);
        EXPECT_EQ(nullptr, upload->m_Ptr.value);
        // A second run finds nothing left to release.
        EXPECT_EQ(nullptr, Nakri::RunGuarded([&] { CorvaEngine::Networking::DownloadHandler::Finalize(download); }));
        EXPECT_EQ(nullptr, Nakri::RunGuarded([&] { ManagedRequest::Finalize(request); }));
    }
}
} // namespace
} // namespace WebTests
