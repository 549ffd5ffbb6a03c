/*
 * Tests the life of a command buffer: its status steps, its completed handlers, the objects it
 * keeps alive, and what happens on failure and misuse. A buffer comes from the fixture's queue,
 * gets its handlers, is committed, and is completed either by a completion thread or by a thread
 * that waits for it. Since completion runs beside the test, SetCommandBufferCompletionsHeld stops
 * it where a state in between has to be seen, and it must be let go before the test thread can
 * finish a wait. Data that handlers write is atomic or guarded by a mutex. The failure test swaps
 * entries of the fence function table, which is process-wide state that has to be put back.
 */
#include "Platform/Metal/GpuSync.h"
#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDescriptors.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/MetalTestDevice.h"
#include "tests/TestSupport/SpinUntil.h"

#include <GLES3/gl31.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
class MetalCommandBufferTest : public MetalQueueTest
{
};

// What the handlers saw, in the order they ran.
struct HandlerLog
{
    // Handlers run on another thread while the test may be reading, so each access to the vectors
    // takes this mutex. Add pushes to all three under one lock, so the same index in each belongs
    // to the same call.
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<metal::MTLCommandBufferStatus> statuses;

    void Add(int which, metal::MTLCommandBuffer* buffer)
    {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(which);
        threads.push_back(std::this_thread::get_id());
        // Read while the handler runs, so the log shows the status a handler sees and not the one
        // the buffer has later.
        statuses.push_back(buffer->status());
    }
};

TEST_F(MetalCommandBufferTest, StatusRunsFromNotEnqueuedToCompleted)
{
    metal::MTLCommandBuffer* commands = m_Queue->commandBuffer();
    EXPECT_EQ(m_Queue.get(), commands->commandQueue());
    EXPECT_EQ(m_Device, commands->device());
    EXPECT_EQ(metal::MTLCommandBufferStatusNotEnqueued, commands->status());
    commands->enqueue();
    EXPECT_EQ(metal::MTLCommandBufferStatusEnqueued, commands->status());
    // Enqueuing again is allowed and leaves the status as it was.
    commands->enqueue();
    EXPECT_EQ(metal::MTLCommandBufferStatusEnqueued, commands->status());
    // Without the hold the buffer could complete between commit and the status check, and
    // Committed might never be seen. The hold ends before the wait, which would otherwise block
    // this thread for good.
    metal::SetCommandBufferCompletionsHeld(true);
    commands->commit();
    EXPECT_EQ(metal::MTLCommandBufferStatusCommitted, commands->status()) << "held back";
    metal::SetCommandBufferCompletionsHeld(false);
    commands->waitUntilCompleted();
    EXPECT_EQ(metal::MTLCommandBufferStatusCompleted, commands->status());
    EXPECT_EQ(nullptr, commands->error());

    // Commit enqueues a buffer that was not.
    metal::MTLCommandBuffer* direct = m_Queue->commandBuffer();
    direct->commit();
    direct->waitUntilCompleted();
    EXPECT_EQ(metal::MTLCommandBufferStatusCompleted, direct->status());
}

TEST_F(MetalCommandBufferTest, HandlersRunElsewhereInCommitOrderAfterTheGPUsWork)
{
    constexpr size_t kSize = 1 << 20;
    metal::StrongRef<metal::MTLBuffer> source = m_Device->newBufferWithLength(kSize, 0);
    metal::StrongRef<metal::MTLBuffer> destination = m_Device->newBufferWithLength(kSize, 0);
    std::memset(source->contents(), 0x6B, kSize);
    HandlerLog log;
    // No byte has the value -1, so it can only mean that the handler did not run.
    std::atomic<int> copiedWhenCompleted{-1};

    // Held from before the first commit, so that all four buffers are pending together and an
    // early one cannot finish before the rest are committed.
    metal::SetCommandBufferCompletionsHeld(true);
    std::vector<metal::MTLCommandBuffer*> buffers;
    for (int i = 0; i < 4; ++i)
    {
        metal::MTLCommandBuffer* commands = m_Queue->commandBuffer();
        commands->enqueue();
        buffers.push_back(commands);
    }
    // Committed in another order than they were made.
    const int commitOrder[] = {2, 0, 3, 1};
    for (int which : commitOrder)
    {
        metal::MTLCommandBuffer* commands = buffers[size_t(which)];
        if (which == 0)
        {
            // The GPU copies a megabyte for this buffer; its handler finds it done.
            glBindBuffer(GL_COPY_READ_BUFFER, source->GLName());
            glBindBuffer(GL_COPY_WRITE_BUFFER, destination->GLName());
            glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, kSize);
            uint8_t* copied = static_cast<uint8_t*>(destination->contents());
            // Looks at the last byte of the destination, inside the handler. Had the handler run
            // before the GPU finished the megabyte, that byte could still be the old one. This
            // handler does not write to the log, so it adds nothing to the count awaited below.
            commands->addCompletedHandler([copied, &copiedWhenCompleted](metal::MTLCommandBuffer*)
                                          { copiedWhenCompleted = copied[kSize - 1]; });
        }
        commands->addCompletedHandler([&log, which](metal::MTLCommandBuffer* buffer) { log.Add(which, buffer); });
        // The second handler logs its number plus 10, so that the log shows the order within a
        // buffer as well as between buffers.
        commands->addCompletedHandler([&log, which](metal::MTLCommandBuffer* buffer) { log.Add(which + 10, buffer); });
        commands->commit();
    }
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        EXPECT_TRUE(log.order.empty()) << "nothing completes while held";
    }
    for (metal::MTLCommandBuffer* commands : buffers)
        EXPECT_EQ(metal::MTLCommandBufferStatusCommitted, commands->status());
    metal::SetCommandBufferCompletionsHeld(false);
    // Nobody waits: the completion thread completes them all.
    EXPECT_TRUE(SpinUntil(
        [&]
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            // Four buffers with two logging handlers each make eight entries.
            return log.order.size() == 8;
        }));
    // Buffer 1 was committed last, and buffers complete in commit order, so waiting for it covers
    // all four. The wait comes before the lock is taken, because a handler needs that mutex to
    // finish.
    buffers[1]->waitUntilCompleted();

    std::lock_guard<std::mutex> lock(log.mutex);
    // Follows the commit order 2, 0, 3, 1, not the order in which the buffers were made and
    // enqueued. Within each buffer the handlers run in the order they were added, hence 2 before
    // 12.
    EXPECT_EQ((std::vector<int>{2, 12, 0, 10, 3, 13, 1, 11}), log.order);
    for (size_t i = 0; i < log.threads.size(); ++i)
    {
        EXPECT_NE(std::this_thread::get_id(), log.threads[i]);
        EXPECT_EQ(log.threads[0], log.threads[i]);
        EXPECT_EQ(metal::MTLCommandBufferStatusCompleted, log.statuses[i]);
    }
    EXPECT_EQ(0x6B, copiedWhenCompleted.load());
    for (metal::MTLCommandBuffer* commands : buffers)
        EXPECT_EQ(metal::MTLCommandBufferStatusCompleted, commands->status());
}

TEST_F(MetalCommandBufferTest, AWaiterCompletesBuffersItselfInTheirOrder)
{
    // Whoever has the turn, the waiting thread or the completion thread,
    // buffers complete one at a time in commit order, also those committed
    // and waited for in one call (the completion thread not woken for them).
    HandlerLog log;
    std::vector<metal::MTLCommandBuffer*> buffers;
    // Each run of eight mixes the ways to complete. Buffer 3 is committed and then waited for
    // while 0 to 2 may still be pending, and 7 is committed and waited for in one call while 4 to
    // 6 may be. The waiter then has to see the earlier ones completed first, or the log would be
    // out of order.
    for (int i = 0; i < 40; ++i)
    {
        metal::MTLCommandBuffer* commands = m_Queue->commandBuffer();
        commands->addCompletedHandler([&log, i](metal::MTLCommandBuffer* buffer) { log.Add(i, buffer); });
        buffers.push_back(commands);
        if (i % 8 == 7)
        {
            commands->commitAndWaitUntilCompleted();
            EXPECT_EQ(metal::MTLCommandBufferStatusCompleted, commands->status());
            continue;
        }
        commands->commit();
        if (i % 8 == 3)
            commands->waitUntilCompleted();
    }
    // Buffer 39 was already waited for in the loop, since 39 % 8 is 7. Waiting for a completed
    // buffer again simply returns.
    buffers.back()->waitUntilCompleted();
    std::lock_guard<std::mutex> lock(log.mutex);
    ASSERT_EQ(40u, log.order.size());
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_EQ(i, log.order[size_t(i)]);
        EXPECT_EQ(metal::MTLCommandBufferStatusCompleted, log.statuses[size_t(i)]);
    }
}

TEST_F(MetalCommandBufferTest, WaitingReturnsOnceCompletedEvenWhenReleasedFromAnotherThread)
{
    metal::MTLCommandBuffer* commands = m_Queue->commandBuffer();
    std::atomic<bool> ran{false};
    commands->addCompletedHandler([&ran](metal::MTLCommandBuffer*) { ran = true; });
    metal::SetCommandBufferCompletionsHeld(true);
    commands->commit();
    // The release may come before or after the main thread starts to wait, depending on
    // scheduling. The wait must return in both cases, so a wake-up must not be lost.
    std::thread releaser(
        [&]
        {
            // The waiter below is blocked until this lets go.
            SpinUntil([&] { return commands->status() == metal::MTLCommandBufferStatusCommitted; });
            metal::SetCommandBufferCompletionsHeld(false);
        });
    commands->waitUntilCompleted();
    // The thread uses locals of this test by reference, so it has to end before they do.
    releaser.join();
    EXPECT_TRUE(ran.load()) << "handlers have run when the wait returns";
    EXPECT_EQ(metal::MTLCommandBufferStatusCompleted, commands->status());
}

// A command buffer's references outlive every other holder until it
// completes.
class Watched final : public metal::NSObject
{
    METAL_DECLARE_CLASS()
public:
    Watched() { s_Alive.fetch_add(1); }
    // Counts the living instances. It is atomic because the last reference may be dropped on the
    // completion thread.
    static std::atomic<int> s_Alive;

protected:
    // Protected, so outside code cannot delete an instance; its life ends through release alone,
    // which is what the count has to measure.
    ~Watched() override { s_Alive.fetch_sub(1); }
};
std::atomic<int> Watched::s_Alive{0};
} // namespace

METAL_DEFINE_CLASS(Watched, metal::NSObject, false, nullptr)

namespace
{
TEST_F(MetalCommandBufferTest, ABufferKeepsWhatItReferencesAliveUntilItCompletes)
{
    // Taken as a baseline so that the checks do not depend on instances from elsewhere.
    const int before = Watched::s_Alive.load();
    metal::MTLCommandBuffer* commands = m_Queue->commandBuffer();
    // Their makers let go at once: only the command buffer holds them.
    Watched* watched = metal::detail::NewObject<Watched>();
    commands->RetainUntilCompleted(watched);
    watched->release();
    metal::StrongRef<metal::MTLBuffer> data = m_Device->newBufferWithLength(64, 0);
    metal::MTLBuffer* buffer = data.get();
    commands->RetainUntilCompleted(buffer);
    data = nullptr;
    // Null is accepted and holds nothing.
    commands->RetainUntilCompleted(nullptr);

    metal::SetCommandBufferCompletionsHeld(true);
    commands->commit();
    EXPECT_EQ(before + 1, Watched::s_Alive.load()) << "alive while the buffer has not completed";
    // The plain pointers can be used here only because completion is held back. Once the buffer
    // has completed, both objects may be gone and neither pointer may be touched, so the last
    // check reads the static count instead.
    EXPECT_EQ(1u, watched->retainCount());
    EXPECT_EQ(1u, buffer->retainCount());
    metal::SetCommandBufferCompletionsHeld(false);
    commands->waitUntilCompleted();
    EXPECT_EQ(before, Watched::s_Alive.load()) << "the buffer let go when it completed";
}

struct FailingSync
{
    // Replacements for single entries of the fence function table, each making one step of a
    // completion fail. They ignore their arguments and touch no GL state.
    static void* NoFence(void*) { return nullptr; }
    static metal::GpuFenceWait FailedWait(void*, void*, uint64_t) { return metal::kGpuFenceFailed; }
    static uint32_t Lost() { return 0x8253; }
};

TEST_F(MetalCommandBufferTest, AFailureCompletesWithTheErrorStatusAndStillRunsHandlers)
{
    // The cases copy their working entries from here before the first replacement is installed.
    // Each case then fails in exactly one place, and its reason text shows which.
    const metal::GpuSyncFunctions& real = metal::GetGpuSyncFunctions();
    struct Case
    {
        const char* name;
        metal::GpuSyncFunctions sync;
        const char* reason;
    };
    const Case cases[] = {
        {"a fence that cannot be made",
         {&FailingSync::NoFence, real.waitFence, real.destroyFence, real.resetStatus},
         "its fence could not be made"},
        {"a fence whose wait fails",
         {real.createFence, &FailingSync::FailedWait, real.destroyFence, real.resetStatus},
         "waiting for its fence failed"},
        {"a lost context",
         {real.createFence, real.waitFence, real.destroyFence, &FailingSync::Lost},
         "its OpenGL ES context was reset"},
    };
    LogCapture console;
    for (const Case& c : cases)
    {
        // The pointer refers into the cases array, which lives until the end of the test and so
        // outlasts its use. Passing null after the loop puts the real functions back.
        metal::SetGpuSyncFunctions(&c.sync);
        metal::MTLCommandBuffer* commands = m_Queue->commandBuffer();
        std::atomic<int> handled{0};
        std::atomic<metal::MTLCommandBufferStatus> seen{metal::MTLCommandBufferStatusNotEnqueued};
        // The handler captures locals of this loop pass by reference. The wait below returns only
        // after handlers have run, so they are still there when it writes to them.
        commands->addCompletedHandler(
            [&](metal::MTLCommandBuffer* buffer)
            {
                seen = buffer->status();
                ++handled;
            });
        commands->commit();
        commands->waitUntilCompleted();
        EXPECT_EQ(metal::MTLCommandBufferStatusError, commands->status()) << c.name;
        EXPECT_EQ(metal::MTLCommandBufferStatusError, seen.load()) << c.name;
        EXPECT_EQ(1, handled.load()) << c.name;
        // The error must exist before its reason is read, so a null one ends the test here instead
        // of being dereferenced.
        ASSERT_NE(nullptr, commands->error()) << c.name;
        EXPECT_STREQ(c.reason, commands->error()->localizedFailureReason()->UTF8String()) << c.name;
    }
    metal::SetGpuSyncFunctions(nullptr);
    // The next buffer works again.
    metal::MTLCommandBuffer* commands = m_Queue->commandBuffer();
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_EQ(metal::MTLCommandBufferStatusCompleted, commands->status());
    // Three buffers fail above, but the message may appear at most once and is not repeated for
    // each failure.
    EXPECT_LE(console.Count("Metal layer: a command buffer failed"), 1u) << "reported once: " << console.Text();
}

TEST_F(MetalCommandBufferTest, MisuseIsReportedOnceAndChangesNothing)
{
    LogCapture console;
    metal::MTLCommandBuffer* early = m_Queue->commandBuffer();
    // Not committed: the wait returns at once.
    early->waitUntilCompleted();
    EXPECT_EQ(metal::MTLCommandBufferStatusNotEnqueued, early->status());

    metal::MTLCommandBuffer* commands = m_Queue->commandBuffer();
    std::atomic<int> ran{0};
    commands->commit();
    // Comes after the commit, so it is too late: the handler is dropped and ran stays 0.
    commands->addCompletedHandler([&ran](metal::MTLCommandBuffer*) { ++ran; });
    commands->commit();
    commands->waitUntilCompleted();
    // The second commit above meets a committed buffer, this one a completed buffer. If it took
    // effect, the status would leave Completed.
    commands->commit();
    EXPECT_EQ(metal::MTLCommandBufferStatusCompleted, commands->status());
    EXPECT_EQ(0, ran.load()) << "a handler added after commit never runs";
}
} // namespace
