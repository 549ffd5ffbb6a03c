/*
 * Tests the adapters through which the kit reports errors, allocates memory and runs its tasks.
 * The error stream and the allocator are called directly and their effect is read from the log or
 * the block. For the dispatcher, CountingTask records from inside run and release what happened to
 * it, and the test thread waits on those atomic counters before it looks at the results or lets a
 * task go out of scope. The last test replaces the counting tasks with a real scene step on the
 * same job queue.
 */
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Physics/ErrorStream.h"
#include "Runtime/Physics/NovodexAllocator.h"
#include "Runtime/Physics/PhysxJobDispatcher.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Threads/Thread.h"
#include "tests/Runtime/Physics/PhysicsTestSupport.h"
#include "tests/TestSupport/SpinUntil.h"

#include <atomic>
#include <memory>

using namespace physicskit;

namespace
{
struct ReportCase
{
    const char* name;
    PxErrorCode::Enum code;
    // 0: dropped.
    int32_t mode;
    bool withFileAndLine;
};

void PrintTo(const ReportCase& report, std::ostream* out)
{
    *out << report.name;
}

class ErrorStreamCodeTest : public testing::TestWithParam<ReportCase>
{
};

TEST_P(ErrorStreamCodeTest, EachCodeIsLoggedOnceOrDropped)
{
    const ReportCase& report = GetParam();
    LoggedEntries log;
    ErrorStream stream;
    stream.reportError(report.code, "the kit says no", "KitFile.cpp", 321);
    const std::vector<LoggedEntries::Entry> entries = log.Entries();
    // A dropped code must leave no entry at all, and there is then nothing further to compare.
    if (report.mode == 0)
    {
        EXPECT_TRUE(entries.empty());
        return;
    }
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("[Physics.PhysX] the kit says no", entries[0].message);
    EXPECT_EQ(report.mode, entries[0].mode);
    EXPECT_EQ(report.withFileAndLine ? "KitFile.cpp" : "", entries[0].file);
    EXPECT_EQ(report.withFileAndLine ? 321 : 0, entries[0].line);
}

// Debug information becomes a plain log entry without a location, the two kinds of warning are
// dropped, and the remaining codes become errors that name the kit's file and line.
const ReportCase kReportCases[] = {
    {"DebugInfo", PxErrorCode::eDEBUG_INFO, kLogModeLog, false},
    {"DebugWarning", PxErrorCode::eDEBUG_WARNING, 0, false},
    {"PerformanceWarning", PxErrorCode::ePERF_WARNING, 0, false},
    {"InvalidParameter", PxErrorCode::eINVALID_PARAMETER, kLogModeError, true},
    {"InvalidOperation", PxErrorCode::eINVALID_OPERATION, kLogModeError, true},
    {"OutOfMemory", PxErrorCode::eOUT_OF_MEMORY, kLogModeError, true},
    {"InternalError", PxErrorCode::eINTERNAL_ERROR, kLogModeError, true},
    {"Abort", PxErrorCode::eABORT, kLogModeError, true},
};

INSTANTIATE_TEST_SUITE_P(Codes, ErrorStreamCodeTest, testing::ValuesIn(kReportCases),
                         [](const testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

TEST(ErrorStreamTest, TheKitsTextIsNeverAFormat)
{
    LoggedEntries log;
    ErrorStream stream;
    // Used as a format string, this text would read arguments that do not exist, and %n would even
    // write through one. It has to arrive in the log character for character, including the
    // doubled percent sign.
    stream.reportError(PxErrorCode::eINVALID_OPERATION, "%s %d %n %%", "f.cpp", 1);
    ASSERT_EQ(1u, log.Size());
    EXPECT_EQ("[Physics.PhysX] %s %d %n %%", log.Entries()[0].message);
}

TEST(ErrorStreamTest, LongTextsAreCut)
{
    const std::string prefix = "[Physics.PhysX] ";
    // The limit includes the prefix. The first length fills the message exactly and must lose
    // nothing; the second is far longer and must be cut to the same total size.
    for (size_t length : {ErrorStream::kMaxMessageLength - prefix.size(), size_t(20000)})
    {
        SCOPED_TRACE(length);
        const std::string text(length, 'k');
        LoggedEntries log;
        ErrorStream().reportError(PxErrorCode::eINTERNAL_ERROR, text.c_str(), "f.cpp", 1);
        ASSERT_EQ(1u, log.Size());
        const std::string logged = log.Entries()[0].message;
        EXPECT_EQ(ErrorStream::kMaxMessageLength, logged.size());
        EXPECT_EQ(prefix + text.substr(0, ErrorStream::kMaxMessageLength - prefix.size()), logged);
    }
}

TEST(NovodexAllocatorTest, BlocksAreAlignedAndComeFromThePhysicsLabel)
{
    NovodexAllocator allocator;
    BaseAllocator* physics = GetMemoryManager().GetAllocator(kMemPhysics);
    ASSERT_NE(nullptr, physics);
    // The sizes around 16 would show an allocator that aligns only when the size happens to be a
    // multiple of the alignment.
    for (size_t size : {size_t(1), size_t(15), size_t(16), size_t(17), size_t(1000), size_t(1 << 20)})
    {
        SCOPED_TRACE(size);
        void* block = allocator.allocate(size, "PxThing", "Kit.cpp", 7);
        ASSERT_NE(nullptr, block);
        // PhysX requires 16-byte alignment from its allocator callback, whatever size it asks for.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
        EXPECT_TRUE(physics->Contains(block));
        // Writes to the whole requested size, so a block that is too small has a chance to show up
        // when it is freed.
        std::memset(block, 0xAB, size);
        allocator.deallocate(block);
    }
}

// A task that counts what the dispatcher does with it.
class CountingTask : public PxLightCpuTask
{
public:
    void run() override
    {
        onWorker.store(!CurrentThreadIsMainThread());
        runs.fetch_add(1);
        // Both then and dispatcher have to be set before the task is submitted; a task without a
        // follow-up leaves them null.
        if (then != nullptr)
        {
            // From a worker: the submission must come back at once.
            dispatcher->submitTask(*then);
            submittedFromRun.store(true);
        }
    }
    const char* getName() const override { return "CountingTask"; }
    void release() override
    {
        // True only if run has finished exactly once by now, so a release that comes too early or
        // after a second run is recorded.
        releasedAfterRun.store(runs.load() == 1);
        PxLightCpuTask::release();
        // Last: once it is counted the test may free the task.
        releases.fetch_add(1);
    }

    // Atomic because a worker writes them while the test thread polls.
    std::atomic<int> runs{0};
    std::atomic<int> releases{0};
    std::atomic<bool> onWorker{false};
    std::atomic<bool> releasedAfterRun{false};
    std::atomic<bool> submittedFromRun{false};
    PxCpuDispatcher* dispatcher = nullptr;
    PxBaseTask* then = nullptr;
};

class PhysxJobDispatcherTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The queue goes first, since its workers may still use the job free lists. The lists are
        // checked for existence because one test never creates a queue.
        DestroyJobQueue();
        if (JobFreeListsExist())
            DestroyJobFreeLists();
    }
    PhysxJobDispatcher dispatcher;
};

TEST_F(PhysxJobDispatcherTest, EveryTaskRunsOnceOnAWorkerAndIsReleasedAfter)
{
    CreateJobQueue("Corva Job System", "Worker Thread", 3);
    // The dispatcher reports the workers plus one, so 3 workers give 4, and no queue at all gives
    // 1.
    EXPECT_EQ(static_cast<PxU32>(GetJobQueueWorkerCount() + 1), dispatcher.getWorkerCount());
    EXPECT_EQ(4u, dispatcher.getWorkerCount());

    constexpr int kTasks = 64;
    std::vector<std::unique_ptr<CountingTask>> tasks;
    for (int i = 0; i < kTasks; ++i)
        tasks.push_back(std::make_unique<CountingTask>());
    for (auto& task : tasks)
        dispatcher.submitTask(*task);
    // The wait is on releases and not on runs, because the dispatcher still touches a task after
    // run returns and the vector frees the tasks at the end of the test.
    ASSERT_TRUE(SpinUntil(
        [&]
        {
            for (auto& task : tasks)
                if (task->releases.load() == 0)
                    return false;
            return true;
        }));
    for (auto& task : tasks)
    {
        EXPECT_EQ(1, task->runs.load());
        EXPECT_EQ(1, task->releases.load());
        EXPECT_TRUE(task->releasedAfterRun.load());
        EXPECT_TRUE(task->onWorker.load());
    }
}

TEST_F(PhysxJobDispatcherTest, ATaskSubmittedFromAWorkerDoesNotWait)
{
    // One worker: a submission that waited for its job would never return.
    CreateJobQueue("Corva Job System", "Worker Thread", 1);
    // Both tasks live on the stack, so the test waits for both releases before it leaves. The
    // second cannot start until the single worker has come back from the first.
    CountingTask second;
    CountingTask first;
    first.dispatcher = &dispatcher;
    first.then = &second;
    dispatcher.submitTask(first);
    ASSERT_TRUE(SpinUntil([&] { return second.releases.load() == 1 && first.releases.load() == 1; }));
    EXPECT_TRUE(first.submittedFromRun.load());
    EXPECT_EQ(1, second.runs.load());
    EXPECT_TRUE(second.onWorker.load());
}

TEST_F(PhysxJobDispatcherTest, WithoutAJobQueueTheTaskRunsAtOnce)
{
    ASSERT_EQ(nullptr, GetJobQueue());
    EXPECT_EQ(1u, dispatcher.getWorkerCount());
    CountingTask task;
    dispatcher.submitTask(task);
    // No wait is needed here: without a queue, submitTask runs and releases the task on the
    // calling thread before it returns.
    EXPECT_EQ(1, task.runs.load());
    EXPECT_EQ(1, task.releases.load());
    EXPECT_FALSE(task.onWorker.load());
}

// The kit's own step runs through the dispatcher on the worker queue.
TEST_F(PhysxJobDispatcherTest, AKitStepRunsOnTheWorkers)
{
    CreateJobQueue("Corva Job System", "Worker Thread", 2);
    EnsureObjectModelStarted();
    PhysicsManager::InitializeClass();
    PxScene* scene = GetPhysicsScene();
    ASSERT_NE(nullptr, scene);
    PxRigidDynamic* body = GetPhysicsObject()->createRigidDynamic(PxTransform(PxVec3(0.0f, 10.0f, 0.0f)));
    ASSERT_NE(nullptr, body);
    PxShape* shape = GetPhysicsObject()->createShape(PxSphereGeometry(0.5f), *GetKitDefaultMaterial());
    ASSERT_NE(nullptr, shape);
    body->attachShape(*shape);
    // The body took its own reference when the shape was attached, so the creator's reference is
    // given up here and the shape goes away with the body.
    shape->release();
    scene->addActor(*body);
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(scene->simulate(0.02f));
        // Blocks until the step is finished; the next simulate call is not allowed before the
        // results were fetched.
        ASSERT_TRUE(scene->fetchResults(true));
    }
    EXPECT_LT(body->getGlobalPose().p.y, 10.0f);
    // A step that this thread ran itself, because no worker had started it,
    // leaves its job queued with a reference to the step; the queue's
    // shutdown abandons queued jobs, so they run here.
    while (ExecuteJobFromQueue())
    {
    }
    // The body is released while the scene and the kit object still exist, before the class
    // clean-up.
    body->release();
    PhysicsManager::CleanupClass();
}
} // namespace
