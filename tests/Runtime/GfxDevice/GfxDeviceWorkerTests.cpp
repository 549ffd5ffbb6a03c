/*
 * Drives the GfxDeviceWorker in two ways. Some tests have no render thread: they hand a stream of
 * commands to RunCommand on the test's own thread, or destroy the client with a request still
 * queued. The others go through a GfxDeviceClient, whose writes reach a second thread by way of
 * the ring, and they submit or sync before looking at what that thread did. Results are read from
 * the log, from the worker's state and from the calls that a recording device behind it has kept.
 * GPU-program requests travel beside the ring in a queue, and a command in the ring tells the
 * worker to serve them.
 */
#include "Runtime/GfxDevice/GfxDeviceWorker.h"

#include "Runtime/Services/Threads/Thread.h"
#include "tests/Runtime/GfxDevice/GfxThreadedTestSupport.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// Google Test builds a new fixture for each test, so the version override and the device factories
// are set up and undone around every one of them.
class GfxDeviceWorkerTest : public testing::Test
{
protected:
    void SetUp() override { SetShellOSVersionOverride(60100); }
    void TearDown() override { SetShellOSVersionOverride(0); }

    // Commands written into a growable stream, then read in place.
    struct Script
    {
        Script() { writer.Create(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread); }
        void Id(uint32_t id) { gfxstream::WriteValue<uint32_t>(writer, id); }
        // Writes 16 bytes: the id, then three 32-bit values in the order the handler reads them.
        // Changing their number or order puts every later id in the script out of step.
        void Draw(uint32_t topology, uint32_t vertices, uint32_t instances)
        {
            Id(kGfxCommandDrawNullGeometry);
            gfxstream::WriteValue<uint32_t>(writer, topology);
            gfxstream::WriteValue<uint32_t>(writer, vertices);
            gfxstream::WriteValue<uint32_t>(writer, instances);
        }
        // The reader is a view on the writer's buffer, with the address and size as they are at
        // this call. Write all commands first: later ones lie beyond the size given here, and a
        // growing buffer may move.
        ThreadedStreamBuffer& Reader()
        {
            reader.CreateReadOnly(writer.GetReadBuffer(), writer.GetCurrentSize());
            return reader;
        }
        ThreadedStreamBuffer writer;
        ThreadedStreamBuffer reader;
    };

    // As a member it is constructed before SetUp and destroyed after TearDown, so it outlasts
    // every client that a test body creates.
    ScopedTestDeviceFactories factories;
};

// The worker reads exactly one id per command: an id without a handler has
// no payload it could skip, so the next four bytes are the next command.
TEST_F(GfxDeviceWorkerTest, UnhandledIDsAreReportedWithTheCommandBeforeThem)
{
    TestClient test(false);
    GfxDeviceWorker& worker = *test.client->GetWorker();
    Script script;
    script.Id(10000);
    script.Id(10189);
    script.Id(10125);
    script.Draw(kPrimitiveLines, 6, 2);
    script.Id(10021);
    ThreadedStreamBuffer& stream = script.Reader();

    LogCapture capture;
    std::vector<uint32_t> lastCommands;
    // Five calls for five ids, although the stream holds eight 32-bit values: the draw takes its
    // three payload values itself. Had an unknown id skipped anything, the draw would be misread
    // and the expected call would be missing.
    for (int i = 0; i < 5; ++i)
    {
        worker.RunCommand(stream);
        lastCommands.push_back(worker.GetLastCommand());
    }
    ASSERT_EQ(4u, capture.lines.size()) << capture.Text();
    EXPECT_NE(std::string::npos, capture.lines[0].text.find("Gfx command not handled: 10000 (Last command: 0)"));
    EXPECT_NE(std::string::npos, capture.lines[1].text.find("Gfx command not handled: 10189 (Last command: 10000)"));
    EXPECT_NE(std::string::npos, capture.lines[2].text.find("Gfx command not handled: 10125 (Last command: 10189)"));
    // An unhandled id still becomes the last command, as the two reports before this one show.
    // Here the last command is the draw, whose id is 10168.
    EXPECT_NE(std::string::npos, capture.lines[3].text.find("Gfx command not handled: 10021 (Last command: 10168)"));
    EXPECT_EQ((std::vector<uint32_t>{10000, 10189, 10125, 10168, 10021}), lastCommands);
    // The draw arrives with its arguments intact after three unknown ids, so the stream was still
    // in step.
    EXPECT_EQ((std::vector<std::string>{gfxrecord::Call("DrawNullGeometry", kPrimitiveLines, 6, 2)}),
              test.real->CallsNamed({"DrawNullGeometry"}));
}

// On the render thread an id without a handler means the ring is out of
// step with its writer: reported as anywhere else, and a debug build stops.
TEST_F(GfxDeviceWorkerTest, AnUnknownIDOnTheRenderThreadIsReportedAndStopsADebugBuild)
{
    HangGuard guard;
    // Shared by both builds. With NDEBUG the draw must still reach the device after the unknown
    // id; otherwise the process is expected to die before the draw matters.
    const auto writeUnknownThenDraw = [](TestClient& test)
    {
        // Past the client's own check, as a stream out of step would read.
        gfxstream::WriteValue<uint32_t>(test.client->GetRingStream(), 10125);
        test.client->DrawNullGeometry(kPrimitiveLines, 6, 2);
        test.Sync();
    };
#ifdef NDEBUG
    TestClient test(true);
    LogCapture capture;
    writeUnknownThenDraw(test);
    EXPECT_NE(std::string::npos, capture.Text().find("Gfx command not handled: 10125 (Last command: 0)"))
        << capture.Text();
    EXPECT_EQ((std::vector<std::string>{gfxrecord::Call("DrawNullGeometry", kPrimitiveLines, 6, 2)}),
              test.real->CallsNamed({"DrawNullGeometry"}));
#else
    // The threadsafe style runs the test binary again for the child process instead of continuing
    // from a plain fork, which matters because the statement starts a render thread.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The pattern is matched against the child's stderr, so the hook has to be in place before the
    // client exists and can log. The parentheses are escaped because the pattern is a regular
    // expression.
    EXPECT_DEATH(
        {
            // The report, which comes first, goes where the death test reads.
            SetPrintfConsoleHook(
                [](int, const char* format, va_list args)
                {
                    vfprintf(stderr, format, args);
                    return false;
                });
            TestClient test(true);
            writeUnknownThenDraw(test);
        },
        "Gfx command not handled: 10125 \\(Last command: 0\\).*the render thread read a command id without a "
        "handler");
#endif
}

// Ids in the range that no command has, and ids outside it, have no handler;
// every id the client writes has one.
TEST_F(GfxDeviceWorkerTest, EveryIDTheClientWritesHasAHandler)
{
    for (GfxCommand command : kGfxClientCommands)
        EXPECT_TRUE(GfxDeviceWorker::HasCommandHandler(command)) << command;
    // Zero belongs here too: it is what the reports give as the last command when none has run
    // yet.
    const uint32_t withoutHandler[] = {0,     10000, 10021, 10025, 10028, 10029, 10040, 10045,     10117,
                                       10125, 10132, 10138, 10146, 10172, 10179, 10189, 0xFFFFFFFF};
    for (uint32_t command : withoutHandler)
        EXPECT_FALSE(GfxDeviceWorker::HasCommandHandler(command)) << command;
}

TEST_F(GfxDeviceWorkerTest, TheRenderThreadTakesTheDeviceAndRecordsItselfAsItsOwner)
{
    TestClient test(true);
    GfxDeviceWorker& worker = *test.client->GetWorker();
    ASSERT_TRUE(worker.HasRenderThread());
    const Thread& thread = *worker.GetThread();
    EXPECT_STREQ("CorvaGfxDeviceWorker", thread.GetName());
    EXPECT_EQ(0x40000u, thread.GetTemporaryAllocatorSize());
    EXPECT_EQ(-1, thread.GetProcessorMask());
    EXPECT_EQ(kNormalPriority, thread.GetPriority());
    EXPECT_EQ(-1, worker.GetThreadAffinity());
    EXPECT_EQ(2, worker.GetThreadPriority());

    // The render thread owns the device: this thread is not its owner any more.
    ASSERT_TRUE(SpinUntil([] { return !IsRealGfxDeviceThread(); }));
    // The device's record is filled in from the render thread, so the test syncs with that thread
    // before reading it.
    test.Sync();
    EXPECT_TRUE(test.real->renderThreadOwnsDevice);
    EXPECT_EQ("CorvaGfxDeviceW", test.real->renderThreadName) << "the kernel keeps 15 characters";
    const std::vector<std::string> ownership =
        test.real->CallsNamed({"AcquireThreadOwnership", "ReleaseThreadOwnership", "SetIsRenderThread"});
    // Guards the range below, which takes the first three entries. Later ownership calls are
    // allowed, so the whole list is not compared.
    ASSERT_GE(ownership.size(), 3u);
    // The order is the hand-over itself: the device is released before it is acquired again, and
    // it is marked as a render thread's device after that.
    EXPECT_EQ((std::vector<std::string>{"ReleaseThreadOwnership", "AcquireThreadOwnership",
                                        gfxrecord::Call("SetIsRenderThread", true)}),
              std::vector<std::string>(ownership.begin(), ownership.begin() + 3));
    EXPECT_FALSE(IsRealGfxDeviceThread());
    EXPECT_TRUE(worker.OwnsDevice());
}

TEST_F(GfxDeviceWorkerTest, QuitLeavesTheCommandsAfterItUnexecuted)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    client.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    // Quit sits between one triangle draw and three line draws in the same submission. The
    // differing arguments tell from the record which side of it was executed.
    client.WriteCommand(kGfxCommandQuit);
    for (int i = 0; i < 3; ++i)
        client.DrawNullGeometry(kPrimitiveLines, 2, 1);
    client.SubmitCommands();
    // Quit is handled on the other thread, so the checks below wait until that thread has really
    // ended.
    ASSERT_TRUE(SpinUntil([&] { return !client.GetWorker()->IsRenderThreadRunning(); }));
    EXPECT_TRUE(client.GetWorker()->GetQuitFlag());
    {
        // The answer sent before the thread ended is still there to take.
        LogCapture capture;
        EXPECT_TRUE(client.GetWorker()->WaitForReply());
        EXPECT_EQ("", capture.Text());
    }
    EXPECT_EQ((std::vector<std::string>{gfxrecord::Call("DrawNullGeometry", kPrimitiveTriangles, 3, 1)}),
              test.real->CallsNamed({"DrawNullGeometry"}));

    // Nothing answers now: a command that waits says so and returns, and
    // destruction sends no quit to the ended thread.
    LogCapture capture;
    client.AcquireThreadOwnership();
    EXPECT_NE(std::string::npos,
              capture.Text().find("GfxDeviceWorker: the render thread has ended; nothing answers a command that "
                                  "waits for it"))
        << capture.Text();
    client.ReleaseThreadOwnership();
    // The flag is a local of the test and not a field of the device, so it can still be read once
    // the device is gone. It has to be hooked up before Destroy.
    bool destroyed = false;
    test.real->destroyed = &destroyed;
    test.Destroy();
    EXPECT_TRUE(destroyed);
}

// One draw is 16 bytes in the ring, so positions are counted in draws times 16. After 127 draws
// nothing is released, after 128 and after 255 the position is 2048, and after 256 it is 4096.
struct ReleaseCase
{
    int commandsBefore;
    // The ring's released read position while the command after them runs.
    uint32_t released;
};

class GfxDeviceWorkerReleaseTest : public GfxDeviceWorkerTest, public testing::WithParamInterface<ReleaseCase>
{
};

// The render thread holds inside the command after the draws (a GPU-program
// request that waits at the device), so the released position can be read
// while it stands still.
TEST_P(GfxDeviceWorkerReleaseTest, TheReadSpaceIsReleasedAfterEvery128Commands)
{
    const ReleaseCase& c = GetParam();
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    // Set before the command is submitted, or the render thread could pass through the device
    // without stopping.
    test.real->holdPrograms = true;
    GpuProgram* result = nullptr;
    // There is no real record behind this pointer; it is the address of the result under another
    // type.
    GpuProgramCreationRecord* output = reinterpret_cast<GpuProgramCreationRecord*>(&result);
    GpuProgramCreationRequest request;
    request.programType = 1;
    request.output = output;
    request.result = &result;
    // The request must be in the queue before its command is executed, since the command carries
    // no reference to it.
    client.GetWorker()->QueueGpuProgramRequest(&request);
    for (int i = 0; i < c.commandsBefore; ++i)
        client.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    client.WriteCommand(kGfxCommandCreateGpuProgram);
    client.SubmitCommands();

    ASSERT_TRUE(SpinUntil([&] { return test.real->entered.load(); }));
    // With 127 draws the held command is the 128th, but it has not finished, so it does not count
    // yet and the position is still 0.
    EXPECT_EQ(c.released, client.GetRingStream().GetPublishedReadPosition());
    // Opening the device has to come before the wait, because the render thread stands inside it
    // and cannot answer until then. The wait in turn keeps the request, a local, alive until it is
    // answered.
    test.real->open = true;
    request.done.Wait();
    // The recording device derives its result from the program type: type 1 gives 0x1001, and the
    // next test gets 0x1005 and 0x1006 for types 5 and 6.
    EXPECT_EQ(reinterpret_cast<GpuProgram*>(0x1001), result);
    test.Sync();
}

INSTANTIATE_TEST_SUITE_P(Counts, GfxDeviceWorkerReleaseTest,
                         testing::Values(ReleaseCase{127, 0}, ReleaseCase{128, 128 * 16}, ReleaseCase{255, 128 * 16},
                                         ReleaseCase{256, 256 * 16}),
                         [](const testing::TestParamInfo<ReleaseCase>& info)
                         { return "Draws" + std::to_string(info.param.commandsBefore); });

// Two threads queue a request each, one after the other; one request
// command serves both, oldest first, and a later one finds nothing.
TEST_F(GfxDeviceWorkerTest, TheRequestCommandAnswersEveryQueuedRequestOnceOldestFirst)
{
    HangGuard guard;
    TestClient test(true);
    GfxDeviceClient& client = *test.client;
    struct Requester
    {
        // Starts as a value that is neither null nor an expected result, so a request that was not
        // answered shows up in the comparison.
        GpuProgram* result = reinterpret_cast<GpuProgram*>(1);
        GpuProgramCreationRequest request;
        std::atomic<bool> queued{false};
        std::atomic<bool> answered{false};
        std::thread thread;
    };
    Requester requesters[2];
    for (int i = 0; i < 2; ++i)
    {
        Requester& r = requesters[i];
        r.request.programType = 5 + i;
        const uint8_t source[] = {1, 2, 3, uint8_t(i)};
        r.request.source.assign(source, source + 4);
        r.request.output = reinterpret_cast<GpuProgramCreationRecord*>(&r);
        r.request.result = &r.result;
        r.thread = std::thread(
            [&r, &client]
            {
                client.GetWorker()->QueueGpuProgramRequest(&r.request);
                r.queued = true;
                r.request.done.Wait();
                r.answered = true;
            });
        // Waiting for each request to be queued before starting the next thread fixes the order:
        // type 5 is the older one, type 6 the newer.
        ASSERT_TRUE(SpinUntil([&] { return r.queued.load(); }));
    }
    client.WriteCommand(kGfxCommandCreateGpuProgram);
    // By the time this second command runs the queue is empty. Exactly two recorded calls show
    // that it neither repeats a request nor waits for a new one.
    client.WriteCommand(kGfxCommandCreateGpuProgram);
    client.SubmitCommands();
    for (Requester& r : requesters)
        r.thread.join();
    test.Sync();
    EXPECT_EQ(reinterpret_cast<GpuProgram*>(0x1005), requesters[0].result);
    EXPECT_EQ(reinterpret_cast<GpuProgram*>(0x1006), requesters[1].result);
    EXPECT_EQ((std::vector<std::string>{gfxrecord::Call("CreateGpuProgram", 5, 4ul),
                                        gfxrecord::Call("CreateGpuProgram", 6, 4ul)}),
              test.real->CallsNamed({"CreateGpuProgram"}));
}

TEST_F(GfxDeviceWorkerTest, RequestsStillQueuedAtDestructionAreAnsweredWithNoProgram)
{
    TestClient test(false);
    // Not null at the start, so the null expected at the end must have been written by the worker.
    GpuProgram* result = reinterpret_cast<GpuProgram*>(1);
    GpuProgramCreationRequest request;
    request.result = &result;
    test.client->GetWorker()->QueueGpuProgramRequest(&request);
    test.Destroy();
    // The wait returns because destruction answers the request; a request dropped silently would
    // leave its thread blocked here.
    request.done.Wait();
    EXPECT_EQ(nullptr, result);
}

// The three forms of a data block, read back as the client wrote them.
TEST_F(GfxDeviceWorkerTest, ADataBlockArrivesByPointerAndStreamedThroughASmallerRing)
{
    HangGuard guard;
    constexpr uint32_t kRing = 8192;
    GfxDeviceClient client(kMemGfxDevice, true, 1, kRing);
    GfxDeviceWorker& worker = *client.GetWorker();
    // 3 * 8192 + 5 is 24581 bytes, so the copy cannot lie in the ring at once and has to be read
    // while it is being written. The 5 extra bytes make the size no multiple of 4, which tests how
    // the value after the block is found.
    std::vector<uint8_t> block(3 * kRing + 5);
    // The cast keeps the low byte: index 36 gives 253, and index 37 gives 260, stored as 4.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7 + 1);
    const uint32_t marker = 0xC0FFEE;

    std::vector<uint8_t> received;
    const void* pointer = nullptr;
    uint32_t after = 0;
    // This thread takes the render thread's part and must run before the copy is written, as the
    // writer needs space freed by a reader to get through the block.
    std::thread reader(
        [&]
        {
            ThreadedStreamBuffer& ring = client.GetRingStream();
            EXPECT_EQ(7u, gfxstream::ReadValue<uint32_t>(ring));
            // The pointer form brings over the address alone, hence size 0. The block must stay
            // alive until it has been read.
            pointer = worker.ReadDataBlock(ring, true, 0);
            const uint8_t* copy =
                static_cast<const uint8_t*>(worker.ReadDataBlock(ring, false, uint32_t(block.size())));
            // Copied out before ReleaseScratch, after which the returned memory may no longer be
            // used.
            received.assign(copy, copy + block.size());
            worker.ReleaseScratch();
            after = gfxstream::ReadValue<uint32_t>(ring);
            ring.EndRead();
        });
    client.WriteValue<uint32_t>(7);
    // These writes must mirror the reader's calls one for one, since nothing in the stream tells
    // the reader which form comes next.
    client.WriteDataPointer(block.data());
    client.WriteDataCopy(block.data(), uint32_t(block.size()));
    client.WriteValue<uint32_t>(marker);
    client.SubmitCommands();
    // The reader fills plain variables, so they may be compared only after the join.
    reader.join();
    EXPECT_EQ(block.data(), pointer);
    EXPECT_EQ(block, received);
    // The marker arrives whole only if reader and writer agree on where the block of odd length
    // ends.
    EXPECT_EQ(marker, after);
}
} // namespace
