/*
 * Calls the internal methods that join the managed web request classes to the native ones. Managed
 * objects are made bare with New, get their native part in m_Ptr from a create call and lose it in
 * InternalDestroy; the fixture's helpers do the first two and list the object for the last. The
 * tests follow one request from end to end, then take up refusals, error texts, handler lifetime
 * under garbage collection, and calls on objects that have no native part. Where a real transfer
 * could not easily give a certain native state, WebRequestTestPeer forces it.
 */
#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/Networking/WebRequestShells.h"
#include "Runtime/Mono/Bindings/WebRequestBindings.h"
#include "Runtime/Network/CorvaWebRequestError.h"
#include "Runtime/Network/CorvaWebRequestManager.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/Network/WebRequestTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/FinalizerThread.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Thread.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace WebTests
{
namespace
{
using ManagedRequest = CorvaEngine::Networking::CorvaWebRequest;
using ManagedDownload = CorvaEngine::Networking::DownloadHandler;
using ManagedBuffer = CorvaEngine::Networking::DownloadHandlerBuffer;
using ManagedUpload = CorvaEngine::Networking::UploadHandler;
using ManagedRaw = CorvaEngine::Networking::UploadHandlerRaw;

class WebRequestBindingsTest : public WebRequestTest
{
protected:
    // InternalDestroy raises nothing when the native part is already gone, so a test may destroy
    // an object that is also listed here. The base TearDown runs last, after everything has been
    // released.
    void TearDown() override
    {
        for (ManagedRequest* request : requests)
            request->InternalDestroy();
        for (ManagedDownload* handler : downloads)
            handler->InternalDestroy();
        for (ManagedUpload* handler : uploads)
            handler->InternalDestroy();
        // Cleared too: a later collection finalizes the managed object.
        for (CorvaEngine::AsyncOperation* operation : operations)
        {
            static_cast<AsyncOperation*>(operation->m_Ptr.value)->Release();
            operation->m_Ptr.value = nullptr;
        }
        WebRequestTest::TearDown();
    }

    ManagedRequest* NewManagedRequest(const std::string& url)
    {
        auto* request = static_cast<ManagedRequest*>(ManagedRequest::StaticClass()->New());
        // New alone leaves m_Ptr null; this call makes the native request. It can fail and leave
        // the pointer null, and setting the URL would then raise, so that is done only on a live
        // request.
        request->InternalCreate();
        requests.push_back(request);
        if (request->m_Ptr.value != nullptr)
            request->InternalSetUrl(Text(url.c_str()));
        return request;
    }
    ManagedBuffer* NewBuffer()
    {
        auto* handler = static_cast<ManagedBuffer*>(ManagedBuffer::StaticClass()->New());
        handler->InternalCreateBuffer();
        downloads.push_back(handler);
        return handler;
    }
    ManagedRaw* NewRaw(Nakri::Array<uint8_t>* data)
    {
        auto* handler = static_cast<ManagedRaw*>(ManagedRaw::StaticClass()->New());
        // Listed before the native part is made, so TearDown knows the handler even if the
        // creation raises. Its pointer is then null and destroying it does nothing.
        uploads.push_back(handler);
        handler->InternalCreateRaw(data);
        return handler;
    }
    CorvaEngine::AsyncOperation* Begin(ManagedRequest* request)
    {
        CorvaEngine::AsyncOperation* operation = request->InternalBegin();
        // TearDown reads m_Ptr of the listed operations, so a null one is not added.
        if (operation != nullptr)
            operations.push_back(operation);
        return operation;
    }
    static ::CorvaWebRequest& Native(ManagedRequest* request)
    {
        return *static_cast<::CorvaWebRequest*>(request->m_Ptr.value);
    }

    std::vector<ManagedRequest*> requests;
    std::vector<ManagedDownload*> downloads;
    std::vector<ManagedUpload*> uploads;
    std::vector<CorvaEngine::AsyncOperation*> operations;
};

TEST_F(WebRequestBindingsTest, ARequestRunsThroughTheManagedShells)
{
    // The server echoes the method, the X-Test header and the body in one text, so "PATCH yes
    // body" proves that all three came through. A missing header would show as "-".
    LocalHTTPServer server(Routed({{"/post", [](const RecordedRequest& sent)
                                    {
                                        const std::string* header = sent.Header("X-Test");
                                        return Answer(201,
                                                      sent.method + " " + (header ? *header : "-") + " " + sent.body);
                                    }}}));
    ManagedRequest* request = NewManagedRequest(server.URL("/post"));
    EXPECT_EQ(System::String::ToUtf8(request->InternalGetUrl()), server.URL("/post"));
    request->InternalSetCustomMethod(Text("PATCH"));
    request->InternalSetRequestHeader(Text("X-Test"), Text("yes"));
    Nakri::Array<uint8_t>* payload = Nakri::Array<uint8_t>::New(4);
    std::memcpy(payload->GetData(), "body", 4);
    ManagedRaw* upload = NewRaw(payload);
    upload->InternalSetContentType(Text("text/plain"));
    request->set_uploadHandler(upload);
    ManagedBuffer* buffer = NewBuffer();
    request->set_downloadHandler(buffer);
    // The getters must give back the very managed object that was set, not another one for the
    // same native handler.
    EXPECT_EQ(request->GetDownloadHandler(), buffer);
    EXPECT_EQ(request->get_downloadHandler(), buffer);
    EXPECT_EQ(request->GetUploadHandler(), upload);
    // Before sending, the buffer gives an empty array rather than null, and the response code is
    // 0.
    EXPECT_EQ(buffer->InternalGetData()->GetLength(), 0);
    EXPECT_EQ(request->get_responseCode(), 0);
    EXPECT_FALSE(request->get_isDone());

    CorvaEngine::AsyncOperation* operation = Begin(request);
    ASSERT_NE(operation, nullptr);
    EXPECT_NE(operation->m_Ptr.value, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return request->get_isDone(); }));
    EXPECT_FALSE(request->get_isNetworkError());
    EXPECT_EQ(request->get_error(), nullptr);
    EXPECT_EQ(request->get_responseCode(), 201);
    Nakri::Array<uint8_t>* data = buffer->InternalGetData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->GetData()), size_t(data->GetLength())), "PATCH yes body");

    // Sent once: the second begin is refused.
    const Raised again = RaisedBy([&] { request->InternalBegin(); });
    EXPECT_EQ(again.klass, System::InvalidOperationException::StaticClass());
    EXPECT_EQ(again.message, "CorvaWebRequest has already been sent; cannot begin sending the request again");
}

TEST_F(WebRequestBindingsTest, EveryChangeIsRefusedAfterSending)
{
    LocalHTTPServer server(Routed({{"/", [](const RecordedRequest&) { return Answer(200, "ok"); }}}));
    ManagedRequest* request = NewManagedRequest(server.URL("/"));
    Begin(request);
    ASSERT_TRUE(PumpUntil([&] { return request->get_isDone(); }));
    ManagedBuffer* buffer = NewBuffer();
    ManagedRaw* upload = NewRaw(nullptr);
    // The refusal depends on the request and not on the new value: both handlers are fresh and
    // usable, and are turned away all the same. The numbered and the custom method share one text.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"CorvaWebRequest has already been sent and its request method can no longer be altered",
         [&] { request->InternalSetMethod(1); }},
        {"CorvaWebRequest has already been sent and its request method can no longer be altered",
         [&] { request->InternalSetCustomMethod(Text("PATCH")); }},
        {"CorvaWebRequest has already been sent and its URL cannot be altered",
         [&] { request->InternalSetUrl(Text("http://127.0.0.1/")); }},
        {"CorvaWebRequest has already been sent and its request headers cannot be altered",
         [&] { request->InternalSetRequestHeader(Text("X-A"), Text("b")); }},
        {"CorvaWebRequest has already been sent; cannot modify the upload handler",
         [&] { request->set_uploadHandler(upload); }},
        {"CorvaWebRequest has already been sent; cannot modify the download handler",
         [&] { request->set_downloadHandler(buffer); }},
    };
    for (const auto& [text, change] : changes)
    {
        const Raised raised = RaisedBy(change);
        EXPECT_EQ(raised.klass, System::InvalidOperationException::StaticClass()) << text;
        EXPECT_EQ(raised.message, text);
    }
}

TEST_F(WebRequestBindingsTest, ChangesAreTestedAgainAfterTheConversion)
{
    // Sent between the first test and the conversion: the state is still the
    // first one, but the request no longer takes changes.
    ManagedRequest* request = NewManagedRequest("http://127.0.0.1:1/");
    {
        // Makes the native request claim that it has begun while its state still passes the first
        // test. That first test would answer with "has already been sent", so the different text
        // expected below comes from the second one.
        WebRequestTestPeer::SetBegun(Native(request), true);
        const std::function<void()> changes[] = {
            [&] { request->InternalSetUrl(Text("http://127.0.0.1/other")); },
            [&] { request->InternalSetCustomMethod(Text("PUT")); },
            [&] { request->InternalSetRequestHeader(Text("X-A"), Text("b")); },
            [&] { request->set_downloadHandler(nullptr); },
        };
        for (const auto& change : changes)
        {
            const Raised raised = RaisedBy(change);
            EXPECT_EQ(raised.klass, System::InvalidOperationException::StaticClass());
            EXPECT_EQ(raised.message, "Cannot modify request at this time");
        }
        // The begin operation itself refuses the second begin.
        EXPECT_EQ(RaisedBy([&] { request->InternalBegin(); }).message, "Request already transmitted");
        EXPECT_EQ(System::String::ToUtf8(request->InternalGetUrl()), "http://127.0.0.1:1/");
        // Put back before TearDown destroys the request, which was not really sent.
        WebRequestTestPeer::SetBegun(Native(request), false);
    }
}

TEST_F(WebRequestBindingsTest, HeaderRules)
{
    ManagedRequest* request = NewManagedRequest("http://127.0.0.1:1/");
    struct Case
    {
        const char* name;
        const char* value;
        const char* message;
    };
    // One case for each rule: a name the system sets itself, a space inside a name, and a line
    // break in a value, which would end the header and start another on the wire.
    const Case cases[] = {
        {"Content-Length", "3", "Cannot override system-specified headers"},
        {"Bad Name", "x", "Header name contains invalid characters"},
        {"X-Value", "line\r\nInjected: 1", "Header value contains invalid characters"},
    };
    for (const Case& c : cases)
    {
        const Raised raised = RaisedBy([&] { request->InternalSetRequestHeader(Text(c.name), Text(c.value)); });
        EXPECT_EQ(raised.klass, System::InvalidOperationException::StaticClass()) << c.name;
        EXPECT_EQ(raised.message, c.message) << c.name;
    }
    EXPECT_EQ(Native(request).GetRequestHeaders().Find("X-Value"), nullptr);
    request->InternalSetRequestHeader(Text("X-Ok"), Text("1"));
    // Setting a name again replaces its value, so "2" is found below.
    request->InternalSetRequestHeader(Text("X-Ok"), Text("2"));
    ASSERT_NE(Native(request).GetRequestHeaders().Find("X-Ok"), nullptr);
    EXPECT_EQ(*Native(request).GetRequestHeaders().Find("X-Ok"), "2");
}

TEST_F(WebRequestBindingsTest, MethodsAndTexts)
{
    ManagedRequest* request = NewManagedRequest("http://127.0.0.1:1/");
    request->InternalSetCustomMethod(Text("PATCH"));
    EXPECT_EQ(Native(request).GetMethod(), 4u);
    EXPECT_EQ(Native(request).GetCustomMethod(), "PATCH");
    // Going back to a numbered method must also clear the custom name, so that the two cannot
    // disagree.
    request->InternalSetMethod(1);
    EXPECT_EQ(Native(request).GetMethod(), 1u);
    EXPECT_EQ(Native(request).GetCustomMethod(), "");
    // A null text is the empty one.
    request->InternalSetUrl(nullptr);
    EXPECT_EQ(System::String::ToUtf8(request->InternalGetUrl()), "");
    request->InternalSetUrl(Text("http://127.0.0.1/\xc3\xa9"));
    EXPECT_EQ(Native(request).GetURL(), "http://127.0.0.1/\xc3\xa9");
}

TEST_F(WebRequestBindingsTest, StatesAndErrors)
{
    LocalHTTPServer server(Routed({{"/missing", [](const RecordedRequest&) { return Answer(404, "no"); }}}));
    ManagedRequest* http = NewManagedRequest(server.URL("/missing"));
    EXPECT_EQ(http->get_error(), nullptr);
    Begin(http);
    ASSERT_TRUE(PumpUntil([&] { return http->get_isDone(); }));
    // An HTTP error status is still a completed exchange: the state is 5 and no network error is
    // reported, yet get_error gives a text. The refused connection below ends in state 4, with a
    // network error and response code 0.
    EXPECT_EQ(Native(http).GetState(), 5u);
    EXPECT_FALSE(http->get_isNetworkError());
    EXPECT_EQ(http->get_responseCode(), 404);
    EXPECT_EQ(System::String::ToUtf8(http->get_error()), "Generic/unknown HTTP error");

    // Nothing listens on port 1 of the loopback address.
    ManagedRequest* refused = NewManagedRequest("http://127.0.0.1:1/");
    Begin(refused);
    ASSERT_TRUE(PumpUntil([&] { return refused->get_isDone(); }));
    EXPECT_EQ(Native(refused).GetState(), 4u);
    EXPECT_TRUE(refused->get_isNetworkError());
    EXPECT_EQ(refused->get_responseCode(), 0);
    ASSERT_NE(refused->get_error(), nullptr);
    EXPECT_EQ(System::String::ToUtf8(refused->get_error()), GetWebRequestErrorMessage(Native(refused).GetError()));
}

TEST_F(WebRequestBindingsTest, ErrorMessageTable)
{
    // Indexed by error code, so an entry's position matters: entry 5 is "Malformed URL" and entry
    // 10 "Generic/unknown HTTP error". Null marks the codes without a text, which are 0, 1, 39 and
    // 40. An entry put in or taken out shifts the codes of those after it.
    const char* const messages[] = {
        nullptr,
        nullptr,
        "Unknown Error",
        "Backend Initialization Error",
        "Unsupported Protocol",
        "Malformed URL",
        "Cannot resolve proxy",
        "Cannot resolve destination host",
        "Cannot connect to destination host",
        "Access denied",
        "Generic/unknown HTTP error",
        "Unable to write data",
        "Unable to read data",
        "Out of memory",
        "Request timeout",
        "Error during HTTP POST transmission",
        "Unable to complete SSL connection",
        "Request aborted",
        "Redirect limit exceeded",
        "Received no data in response",
        "Destination host does not support SSL",
        "Failed to transmit data",
        "Failed to receive data",
        "Destination host has an erroneous SSL certificate",
        "Unable to load SSL Cipher for verification",
        "SSL CA certificate error",
        "Unrecognized content-encoding",
        "Login failed",
        "SSL shutdown failed",
        "Redirect limit is invalid",
        "Encountered invalid redirect (missing Location header?)",
        "Cannot modify request at this time",
        "Header name contains invalid characters",
        "Header value contains invalid characters",
        "Cannot override system-specified headers",
        "Request already transmitted",
        "Invalid HTTP Method",
        "Not implemented",
        "No Internet Connection",
        nullptr,
        nullptr,
    };
    // get_error shows the message of a finished request with an error.
    ManagedRequest* request = NewManagedRequest("http://127.0.0.1:1/");
    ::CorvaWebRequest& native = Native(request);
    // Codes 0 to 40 are the table's 41 entries. The bound is written out, so it has to change
    // along with the table.
    for (uint32_t code = 0; code <= 40; ++code)
    {
        const char* message = GetWebRequestErrorMessage(code);
        if (messages[code] == nullptr)
            EXPECT_EQ(message, nullptr) << code;
        else
            ASSERT_NE(message, nullptr) << code;
        if (message != nullptr && messages[code] != nullptr)
        {
            EXPECT_STREQ(message, messages[code]) << code;
        }
        // State 4 is the one the refused connection ends in. Forcing it makes get_error show this
        // code's text without any traffic; for code 39 both sides of the comparison are "(null)".
        WebRequestTestPeer::SetStateAndError(native, 4, code);
        System::String* text = request->get_error();
        EXPECT_EQ(text != nullptr ? System::String::ToUtf8(text) : std::string("(null)"),
                  messages[code] != nullptr ? messages[code] : "(null)")
            << code;
    }
    // Takes the forced error away before TearDown destroys the request, which was not sent.
    WebRequestTestPeer::SetStateAndError(native, 1, 0);
}

TEST_F(WebRequestBindingsTest, HandlersAndTheirManagedObjects)
{
    // A raw upload needs payload data; null makes an empty one.
    auto* empty = static_cast<ManagedRaw*>(ManagedRaw::StaticClass()->New());
    // An array of length 0 is refused, while a null array is accepted below. The failed creation
    // must leave m_Ptr null.
    const Raised raised = RaisedBy([&] { empty->InternalCreateRaw(Nakri::Array<uint8_t>::New(0)); });
    EXPECT_EQ(raised.klass, System::ArgumentException::StaticClass());
    EXPECT_EQ(raised.message, "Cannot create a data handler without payload data");
    EXPECT_EQ(empty->m_Ptr.value, nullptr);
    ManagedRaw* none = NewRaw(nullptr);
    ASSERT_NE(none->m_Ptr.value, nullptr);
    EXPECT_EQ(static_cast<::UploadHandler*>(none->m_Ptr.value)->GetRemaining(), 0u);

    ManagedRequest* request = NewManagedRequest("http://127.0.0.1:1/");
    EXPECT_EQ(request->GetUploadHandler(), nullptr);
    EXPECT_EQ(request->GetDownloadHandler(), nullptr);
    // A handler whose managed object let go of it: the request still holds it.
    ManagedBuffer* buffer = NewBuffer();
    request->set_downloadHandler(buffer);
    request->set_uploadHandler(none);
    // Destroying the managed side only lets go of its own hold on the native handler. The request
    // keeps another, so it still has a handler but no managed object to return. Its getters must
    // then raise, because null would mean that no handler was set.
    buffer->InternalDestroy();
    none->InternalDestroy();
    EXPECT_EQ(buffer->m_Ptr.value, nullptr);
    const Raised gone = RaisedBy([&] { request->GetDownloadHandler(); });
    EXPECT_EQ(gone.klass, System::NullReferenceException::StaticClass());
    EXPECT_EQ(gone.message, "DownloadHandler has already been destroyed");
    EXPECT_EQ(RaisedBy([&] { request->get_downloadHandler(); }).message, "DownloadHandler has already been destroyed");
    EXPECT_EQ(RaisedBy([&] { request->GetUploadHandler(); }).message, "UploadHandler has already been destroyed");
    // Null takes the handler away.
    request->set_downloadHandler(nullptr);
    EXPECT_EQ(request->GetDownloadHandler(), nullptr);
}

// What the finalizers of handlers no script disposed did.
struct Finalized
{
    // Guards the counters, which the finalizers write while the test waits on changed.
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    int nativeFreed = 0;
};
// A finalizer is a plain function that receives only the object, so it reaches the counters
// through this pointer. It must be set before a watched finalizer can run and stay valid until the
// last one has.
Finalized* s_Finalized = nullptr;

// Runs the handler's real finalizer and records whether the native part was freed. The pointer is
// read first, because Finalize clears it. Afterwards it serves only as an address: if no allocator
// claims it, the memory was given back, and the comparison adds 1 to nativeFreed, otherwise 0.
template <class Handler> void WatchedFinalizer(System::Object* object)
{
    void* native = static_cast<Handler*>(object)->m_Ptr.value;
    Handler::Finalize(object);
    std::lock_guard<std::mutex> lock(s_Finalized->mutex);
    ++s_Finalized->calls;
    s_Finalized->nativeFreed += native != nullptr && GetMemoryManager().GetAllocatorContainingPtr(native) == nullptr;
    s_Finalized->changed.notify_all();
}

// A handler a request let go of (replaced by another, or by none) that no
// script disposed: only its own managed object holds it then, so the
// collector finalizes that object, which releases the native handler. While
// a request uses a handler, its managed object stays.
TEST_F(WebRequestBindingsTest, AReplacedHandlerNoScriptDisposedIsCollectedWithItsNativeHandler)
{
    // Its collections finalize only its own garbage.
    if (testing_child::DelegateToChild({}))
        return;
    Finalized finalized;
    s_Finalized = &finalized;
    ManagedRequest* request = NewManagedRequest("http://127.0.0.1:1/");
    ManagedBuffer* kept = NewBuffer();
    // Made on a thread that then ends, so that no stack still points at them.
    std::thread thread(
        [&]
        {
            // A thread must be attached to the runtime before it makes managed objects. ASSERT
            // ends only this lambda; the count of four checked below then fails as well.
            ASSERT_NE(Nakri::AttachCurrentThread(Nakri::GetRootDomain()), nullptr);
            // Two rounds with one download and one upload handler each make the four finalizations
            // expected below.
            for (int i = 0; i < 2; ++i)
            {
                // Not made with NewBuffer, whose list would have TearDown touch the object after
                // it has been collected.
                auto* download = static_cast<ManagedBuffer*>(ManagedBuffer::StaticClass()->New());
                download->InternalCreateBuffer();
                Nakri::FinalizerThread::RegisterFinalizer(download, &WatchedFinalizer<ManagedDownload>);
                request->set_downloadHandler(download);
                auto* upload = static_cast<ManagedRaw*>(ManagedRaw::StaticClass()->New());
                upload->InternalCreateRaw(nullptr);
                Nakri::FinalizerThread::RegisterFinalizer(upload, &WatchedFinalizer<ManagedUpload>);
                request->set_uploadHandler(upload);
            }
            // The first pair was replaced by the second, the second by these.
            request->set_downloadHandler(kept);
            request->set_uploadHandler(nullptr);
        });
    thread.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    {
        std::unique_lock<std::mutex> lock(finalized.mutex);
        // Finalizers need not have run when a collection returns, so the loop collects again and
        // waits up to 50 ms each time, for about 20 seconds at most.
        while (finalized.calls < 4 && std::chrono::steady_clock::now() < deadline)
        {
            // Unlocked during the collection, because a finalizer needs the mutex to record its
            // call and would be held up otherwise.
            lock.unlock();
            Nakri::CollectGarbage();
            lock.lock();
            finalized.changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        EXPECT_EQ(finalized.calls, 4);
        EXPECT_EQ(finalized.nativeFreed, 4);
    }
    // The handler in use keeps its managed object through collections.
    for (int i = 0; i < 3; ++i)
        Nakri::CollectGarbage();
    EXPECT_EQ(request->GetDownloadHandler(), kept);
    // The counters end with this function, so the pointer to them must not outlive it.
    s_Finalized = nullptr;
}

TEST_F(WebRequestBindingsTest, DestroyedObjectsAndQuietDestroys)
{
    // Without a create call m_Ptr stays null, which is also what InternalDestroy leaves, so these
    // three stand for destroyed objects. They are not listed in the fixture, as they have nothing
    // to release.
    auto* request = static_cast<ManagedRequest*>(ManagedRequest::StaticClass()->New());
    auto* buffer = static_cast<ManagedBuffer*>(ManagedBuffer::StaticClass()->New());
    auto* raw = static_cast<ManagedRaw*>(ManagedRaw::StaticClass()->New());
    const std::function<void()> requestCalls[] = {
        [&] { request->InternalBegin(); },
        [&] { request->InternalSetMethod(0); },
        [&] { request->InternalSetCustomMethod(Text("X")); },
        [&] { request->get_error(); },
        [&] { request->InternalGetUrl(); },
        [&] { request->InternalSetUrl(Text("x")); },
        [&] { request->get_responseCode(); },
        [&] { request->get_isDone(); },
        [&] { request->get_isNetworkError(); },
        [&] { request->InternalSetRequestHeader(Text("a"), Text("b")); },
        [&] { request->GetUploadHandler(); },
        [&] { request->set_uploadHandler(nullptr); },
        [&] { request->GetDownloadHandler(); },
        [&] { request->get_downloadHandler(); },
        [&] { request->set_downloadHandler(nullptr); },
    };
    for (const auto& call : requestCalls)
    {
        const Raised raised = RaisedBy(call);
        EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
        EXPECT_EQ(raised.message, "CorvaWebRequest has already been destroyed");
    }
    // The text names the concrete class here, DownloadHandlerBuffer, whereas the request's getters
    // speak of a DownloadHandler.
    EXPECT_EQ(RaisedBy([&] { buffer->InternalGetData(); }).message, "DownloadHandlerBuffer has already been destroyed");
    EXPECT_EQ(RaisedBy([&] { raw->InternalSetContentType(Text("a")); }).message,
              "UploadHandlerRaw has already been destroyed");
    // Destroying is the exception to the rule above: it accepts an object without a native part,
    // and the native function accepts a null object. TearDown relies on the former when a test has
    // already destroyed something.
    for (const auto& destroy : {std::function<void()>([&] { request->InternalDestroy(); }),
                                std::function<void()>([&] { buffer->InternalDestroy(); }),
                                std::function<void()>([&] { raw->InternalDestroy(); }),
                                std::function<void()>([] { CorvaWebRequest_InternalDestroy(nullptr); })})
        EXPECT_EQ(RaisedBy(destroy).klass, nullptr);
}

TEST_F(WebRequestBindingsTest, NoRequestWithoutTheSystem)
{
    // Shuts the web request system down for the whole process, so InitializeEngine at the end has
    // to bring it back for TearDown and for later tests.
    GetWebRequestManager()->CleanupEngine();
    WebLog::Clear();
    auto* request = static_cast<ManagedRequest*>(ManagedRequest::StaticClass()->New());
    // Creation reports its failure in the log and leaves m_Ptr null instead of raising. The
    // exception comes with the next call that needs the native request, as the get_isDone check
    // shows.
    request->InternalCreate();
    EXPECT_EQ(request->m_Ptr.value, nullptr);
    const std::string log = WebLog::Text();
    EXPECT_NE(log.find("Cannot create web request without initializing the system"), std::string::npos);
    EXPECT_NE(log.find("Unable to initialize CorvaWebRequest"), std::string::npos);
    EXPECT_EQ(RaisedBy([&] { request->get_isDone(); }).message, "CorvaWebRequest has already been destroyed");
    GetWebRequestManager()->InitializeEngine();
}
} // namespace
} // namespace WebTests
