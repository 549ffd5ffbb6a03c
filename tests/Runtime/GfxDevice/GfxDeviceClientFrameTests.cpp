// The client's frames, presents, device loss, fences and thread ownership:
// how far the main thread runs ahead of the render thread, and that every
// wait returns once the render thread is gone.

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "tests/Runtime/GfxDevice/GfxThreadedTestSupport.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using gfxrecord::Call;

class ClientFrameTest : public ClientTestBase
{
protected:
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    ScopedTestDeviceFactories factories;
};

// Frame N + 1 starts only once the render thread has presented frame N: a
// second BeginFrame cannot return while the present waits in the ring.
TEST_F(ClientFrameTest, BeginFrameWaitsUntilThePreviousPresentRan)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    test.Sync();
    test.real->calls.clear();
    RenderThreadHold hold(test);
    ASSERT_TRUE(hold.held);
    client.BeginFrame();
    client.EndFrame();
    client.PresentFrame();
    EXPECT_TRUE(client.IsPresentOutstanding());
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    std::thread next(
        [&]
        {
            started = true;
            client.BeginFrame();
            returned = true;
        });
    ASSERT_TRUE(SpinUntil([&] { return started.load(); }));
    // The present is held behind the render thread: nothing can have let it through.
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(0u, client.GetWorker()->GetPresentedFrame());
    hold.Release();
    next.join();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(client.IsPresentOutstanding());
    EXPECT_EQ(1u, client.GetWorker()->GetPresentedFrame());
    client.EndFrame();
    test.Sync();
    EXPECT_EQ((std::vector<std::string>{"BeginFrame", "EndFrame", "PresentFrame", "BeginFrame", "EndFrame"}),
              test.real->CallsNamed({"BeginFrame", "EndFrame", "PresentFrame", "PresentFrameWithTarget"}));
}

// Only the first of two presents before a frame starts carries the signal:
// the next BeginFrame takes exactly the one signal there is.
TEST_F(ClientFrameTest, TwoPresentsWithoutAFrameBetweenSignalOnce)
{
    {
        RingClient ring;
        ring.client.PresentFrame();
        ring.client.PresentFrameWithTarget(3);
        EXPECT_EQ((std::vector<uint32_t>{10088, 1, uint32_t(-1), 1, 10088, 0, 3, 2}), ring.WordsFrom(0));
        EXPECT_EQ(2u, ring.client.GetPresentCounter());
    }
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    for (int frame = 0; frame < 3; ++frame)
    {
        client.BeginFrame();
        client.EndFrame();
        client.PresentFrame();
        client.PresentFrame();
    }
    // Each BeginFrame took the one signal of its frame: a fourth waits for
    // the last frame's first present and returns.
    client.BeginFrame();
    client.EndFrame();
    test.Sync();
    EXPECT_EQ(6u, test.real->CountOf("PresentFrame"));
    EXPECT_EQ(6u, client.GetWorker()->GetPresentedFrame());
}

// The frame's begin and end: EndFrame without BeginFrame does nothing; a
// frame refreshes the cache key and its end merges the new declarations.
TEST_F(ClientFrameTest, EndFrameWithoutBeginFrameDoesNothing)
{
    RingClient ring;
    GfxDeviceClient& client = ring.client;
    client.EndFrame();
    EXPECT_EQ(0u, ring.Size());
    EXPECT_FALSE(client.IsInsideFrame());

    ring.real.cacheKey = 41;
    client.BeginFrame();
    EXPECT_TRUE(client.IsInsideFrame());
    EXPECT_EQ(41, client.GetDeviceCacheKey());
    client.EndFrame();
    EXPECT_FALSE(client.IsInsideFrame());
    client.EndFrame();
    EXPECT_EQ((std::vector<uint32_t>{10086, 10087}), ring.WordsFrom(0));
}

struct LossCase
{
    const char* name;
    bool recovers;
};

class ClientLossTest : public ClientFrameTest, public testing::WithParamInterface<LossCase>
{
};

INSTANTIATE_TEST_SUITE_P(Cases, ClientLossTest,
                         testing::Values(LossCase{"Recovers", true}, LossCase{"StaysLost", false}),
                         [](const testing::TestParamInfo<LossCase>& info) { return info.param.name; });

// A lost device: the open frame is ended, the real device recovers with this
// thread holding it, and the frame opens again only when it did.
TEST_P(ClientLossTest, HandleInvalidStateRunsItsStepsAndReopensTheFrame)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    client.BeginFrame();
    test.Sync();
    test.real->calls.clear();
    test.real->recovers = GetParam().recovers;
    test.real->validState = false;
    EXPECT_FALSE(client.IsValidState());
    const bool recovered = client.HandleInvalidState();
    EXPECT_EQ(GetParam().recovers, recovered);
    EXPECT_EQ(GetParam().recovers, client.IsInsideFrame());
    test.Sync();
    std::vector<std::string> expected = {"EndFrame",           "ReleaseThreadOwnership", "AcquireThreadOwnership",
                                         "HandleInvalidState", "ReleaseThreadOwnership", "AcquireThreadOwnership"};
    if (GetParam().recovers)
        expected.push_back("BeginFrame");
    // The sync's own exchange.
    for (const char* name :
         {"ReleaseThreadOwnership", "AcquireThreadOwnership", "ReleaseThreadOwnership", "AcquireThreadOwnership"})
        expected.push_back(name);
    EXPECT_EQ(expected, test.real->CallsNamed({"BeginFrame", "EndFrame", "HandleInvalidState", "AcquireThreadOwnership",
                                               "ReleaseThreadOwnership"}));
    if (GetParam().recovers)
    {
        EXPECT_TRUE(client.HandleInvalidState()) << "valid again: nothing to do";
        return;
    }
    // The next frame tries again; a device that comes back opens it.
    test.real->recovers = true;
    client.BeginFrame();
    EXPECT_TRUE(client.HandleInvalidState());
    EXPECT_TRUE(client.IsInsideFrame());
    EXPECT_TRUE(client.IsValidState());
}

TEST_F(ClientFrameTest, FenceNumbersNeverTakeZero)
{
    EXPECT_EQ(1u, NextCPUFence(0xFFFFFFFFu));
    EXPECT_EQ(1u, NextCPUFence(0));
    EXPECT_EQ(6u, NextCPUFence(5));

    RingClient ring;
    EXPECT_EQ(1, ring.client.GetNextCPUFence());
    EXPECT_EQ(1, ring.client.InsertCPUFence());
    EXPECT_EQ(2, ring.client.InsertCPUFence());
    EXPECT_EQ(3, ring.client.GetNextCPUFence());
    EXPECT_EQ((std::vector<uint32_t>{10092, 10092}), ring.WordsFrom(0));

    // Without a render thread there are no fences and nothing waits.
    TestClient direct(false);
    EXPECT_EQ(0, direct.client->InsertCPUFence());
    EXPECT_EQ(0, direct.client->GetNextCPUFence());
    direct.client->WaitOnCPUFence(5);
}

// A fence compares by its signed distance: one not handed out yet is
// reported and not waited for, a passed one (also from before a wrap) returns.
TEST_F(ClientFrameTest, AFenceNotHandedOutIsReportedAndNotWaitedFor)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    const int passed = client.InsertCPUFence();
    test.Sync();
    RenderThreadHold hold(test);
    ASSERT_TRUE(hold.held);
    {
        LogCapture capture;
        client.WaitOnCPUFence(client.GetNextCPUFence());
        EXPECT_EQ(1u, Count(capture.Text(), "CPU fence is invalid or very old!")) << capture.Text();
    }
    LogCapture capture;
    client.WaitOnCPUFence(passed);
    client.WaitOnCPUFence(int(0xFFFFFFF0u));
    EXPECT_EQ("", capture.Text());
}

// One fence, several threads waiting for it: each wakes when it is passed.
TEST_F(ClientFrameTest, SeveralWaitersOnOneFenceAllWake)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    RenderThreadHold hold(test);
    ASSERT_TRUE(hold.held);
    const int fence = client.InsertCPUFence();
    constexpr int kWaiters = 3;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back(
            [&]
            {
                client.WaitOnCPUFence(fence);
                ++woken;
            });
    ASSERT_TRUE(SpinUntil([&] { return client.GetWorker()->GetFenceWaiterCount() == uint32_t(kWaiters); }));
    EXPECT_EQ(0, woken.load());
    hold.Release();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(kWaiters, woken.load());
    EXPECT_EQ(uint32_t(fence), client.GetWorker()->GetFenceCounter());
}

// Nested ownership exchanges the device once; an owned call exchanges it for
// the call; a null buffer needs no exchange.
TEST_F(ClientFrameTest, NestedOwnershipExchangesOnceAndOwnedCallsTakeTheDevice)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    test.Sync();
    test.real->calls.clear();
    const auto exchanges = [&] { return test.real->CallsNamed({"AcquireThreadOwnership", "ReleaseThreadOwnership"}); };
    client.AcquireThreadOwnership();
    client.AcquireThreadOwnership();
    EXPECT_EQ(2, client.GetThreadOwnershipCount());
    client.ReleaseThreadOwnership();
    EXPECT_FALSE(client.IsSerializing()) << "still held";
    client.ReleaseThreadOwnership();
    EXPECT_TRUE(client.IsSerializing());
    test.Sync();
    EXPECT_EQ(8u, exchanges().size()) << "one exchange, then the sync's";
    test.real->calls.clear();

    client.GetNativeGfxDevice();
    client.GetNativeTexturePointer(TextureID(3));
    test.Sync();
    EXPECT_EQ((std::vector<std::string>{"ReleaseThreadOwnership", "AcquireThreadOwnership", "GetNativeGfxDevice",
                                        "ReleaseThreadOwnership", "AcquireThreadOwnership"}),
              std::vector<std::string>(test.real->calls.begin(), test.real->calls.begin() + 5));
    EXPECT_EQ(12u, exchanges().size()) << "each owned call exchanged the device";
    EXPECT_EQ(Call("GetNativeTexturePointer", TextureID(3)), test.real->CallsNamed({"GetNativeTexturePointer"})[0]);
    test.real->calls.clear();
    EXPECT_EQ(nullptr, client.GetNativeBufferPointer(nullptr));
    EXPECT_EQ(nullptr, client.GetNativeBufferPointerSecondary(nullptr));
    EXPECT_EQ(nullptr, client.GetNativeComputeBufferPointer(ComputeBufferID(0)));
    EXPECT_TRUE(test.real->calls.empty());
}

// Once the render thread has ended every wait says so once and returns.
TEST_F(ClientFrameTest, EveryWaitReturnsWithOneErrorOnceTheRenderThreadHasEnded)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    client.BeginFrame();
    client.EndFrame();
    client.PresentFrame();
    const int fence = client.InsertCPUFence();
    // The present and the fence are passed; the thread ends after them.
    client.WriteCommand(kGfxCommandQuit);
    client.SubmitCommands();
    ASSERT_TRUE(SpinUntil([&] { return !client.GetWorker()->IsRenderThreadRunning(); }));
    ASSERT_TRUE(client.GetWorker()->WaitForReply()) << "the quit's own answer";
    const char* ended = "GfxDeviceWorker: the render thread has ended";
    {
        LogCapture capture;
        client.BeginFrame();
        client.WaitOnCPUFence(fence);
        EXPECT_EQ("", capture.Text()) << "signals sent before the end are still there";
        client.EndFrame();
    }
    struct Wait
    {
        const char* name;
        std::function<void()> wait;
    };
    const int unpassed = client.InsertCPUFence();
    client.PresentFrame();
    const Wait waits[] = {
        {"present", [&] { client.BeginFrame(); }},
        {"fence", [&] { client.WaitOnCPUFence(unpassed); }},
        {"reply", [&] { client.FinishRendering(); }},
        {"acquire", [&] { client.AcquireThreadOwnership(); }},
        {"release", [&] { client.ReleaseThreadOwnership(); }},
    };
    for (const Wait& w : waits)
    {
        LogCapture capture;
        w.wait();
        EXPECT_EQ(1u, Count(capture.Text(), ended)) << w.name << ": " << capture.Text();
    }
    bool destroyed = false;
    test.real->destroyed = &destroyed;
    test.Destroy();
    EXPECT_TRUE(destroyed);
}
} // namespace
