#include "Runtime/Network/CorvaWebRequestManager.h"

#include "Runtime/Network/CorvaWebRequest.h"
#include "Runtime/Network/DownloadHandlerBuffer.h"
#include "Runtime/Network/WebRequestModule.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "tests/Runtime/Network/WebRequestTestSupport.h"
#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace WebTests
{
namespace
{
const char kNotInitialized[] = "Cannot create web request without initializing the system";

TEST(WebRequestManagerTest, RefusesRequestsOutsideInitialisationAndCleanup)
{
    WebLog::Clear();
    CorvaWebRequestManager manager;
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_EQ(nullptr, manager.CreateRequest());
    EXPECT_EQ(1, WebLog::Count(kNotInitialized));
    manager.InitializeEngine();
    EXPECT_TRUE(manager.IsInitialized());
    manager.CleanupEngine();
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_EQ(nullptr, manager.CreateRequest());
    EXPECT_EQ(2, WebLog::Count(kNotInitialized));
    EXPECT_EQ(0u, manager.GetLiveRequestCount());
}

TEST_F(WebRequestTest, RequestsRegisterOnCreationAndTheLastTakesThePlaceOfOneThatGoes)
{
    CorvaWebRequestManager& manager = *GetWebRequestManager();
    CorvaWebRequest* made[] = {NewRequest("http://127.0.0.1:1/"), NewRequest("http://127.0.0.1:1/"),
                               NewRequest("http://127.0.0.1:1/")};
    const size_t first = m_LiveRequestsBefore;
    ASSERT_EQ(first + 3, manager.GetLiveRequestCount());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(made[i], manager.GetLiveRequest(first + i));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(made[0]) % 16);

    made[0]->Release();
    ASSERT_EQ(first + 2, manager.GetLiveRequestCount());
    EXPECT_EQ(made[2], manager.GetLiveRequest(first));
    EXPECT_EQ(made[1], manager.GetLiveRequest(first + 1));
    made[1]->Release();
    made[2]->Release();
}

TEST(WebRequestModuleTest, TheRegistrarIsListedAndItsHooksOpenAndCloseTheManager)
{
    const ModuleRegistrarList& list = GetModuleRegistrarList();
    bool listed = false;
    for (size_t i = 0; i < list.count; ++i)
        listed |= list.registrars[i] == &RegisterWebRequestModule;
    EXPECT_TRUE(listed);

    GlobalCallbacks callbacks{};
    RegisterWebRequestModule(callbacks);
    EXPECT_EQ(1u, callbacks.moduleExtraHooks.GetNumRegistered());
    EXPECT_EQ(1u, callbacks.moduleInitializeHooks.GetNumRegistered());
    EXPECT_EQ(1u, callbacks.moduleCleanupHooks.GetNumRegistered());
    CorvaWebRequestManager& manager = *GetWebRequestManager();
    callbacks.moduleCleanupHooks.Invoke();
    EXPECT_FALSE(manager.IsInitialized());
    callbacks.moduleInitializeHooks.Invoke();
    EXPECT_TRUE(manager.IsInitialized());
}

TEST_F(WebRequestTest, CleanupEndsRunningRequestsAndLetsPausedRunsFinish)
{
    Gate rest;
    LocalHTTPServer streaming(Answering(HalfABody(rest)));
    LocalHTTPServer redirecting(Routed({{"/from", [](const RecordedRequest&) { return Redirect(302, "/to"); }}}));
    CorvaWebRequest* transferring = NewRequest(streaming.URL("/big"));
    DownloadHandlerBuffer* buffer = AttachBuffer(*transferring);
    CorvaWebRequest* paused = NewRequest(redirecting.URL("/from"));
    AttachBuffer(*paused);

    ASSERT_EQ(0u, transferring->Begin());
    ASSERT_EQ(0u, paused->Begin());
    ASSERT_TRUE(SpinUntil([&] { return buffer->GetReceivedBytes() >= 1000; }));
    // The redirect waits for a drain the test does not give it.
    ASSERT_TRUE(SpinUntil(
        [&]
        {
            const ResponseRecord* last = paused->GetResponses().GetLast();
            return last != nullptr && last->status.GetStatus() == 302;
        }));
    EXPECT_EQ(2u, transferring->GetState());
    EXPECT_EQ(2u, paused->GetState());

    CorvaWebRequestManager& manager = *GetWebRequestManager();
    manager.CleanupEngine();
    EXPECT_FALSE(manager.IsInitialized());
    // Every run has ended by the time the cleanup returns.
    EXPECT_EQ(0, manager.GetLiveRunCount());
    for (CorvaWebRequest* request : {transferring, paused})
    {
        EXPECT_EQ(4u, request->GetState());
        EXPECT_EQ(17u, request->GetError());
        EXPECT_EQ(1, request->GetRefCount());
        request->Release();
    }
    EXPECT_EQ(1u, redirecting.RequestCount());
    rest.Signal();
    manager.InitializeEngine();
}
} // namespace
} // namespace WebTests
