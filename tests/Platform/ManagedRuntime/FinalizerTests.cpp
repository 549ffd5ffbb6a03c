/*
 * Checks when and where finalizers run: on their own named thread, never on one that merely
 * allocates. Each test makes an unreachable object, keeps only its number tag, and waits for the
 * log to show that tag. Objects are created on a thread that soon ends, so that no stack left
 * behind holds their address.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/FinalizerThread.h"

#include <thread>

namespace
{
class InheritsFinalizer : public ManagedTests::Finalizable
{
    NAKRI_CLASS(InheritsFinalizer, ManagedTests::Finalizable)
};

// The cast is unchecked, so klass must be Finalizable or derive from it. The tag is returned in
// place of a pointer, because a pointer in the caller's frame could keep the object alive.
int32_t MakeGarbage(const Nakri::ClassInfo& klass)
{
    const int32_t tag = ManagedTests::NewTag();
    ManagedTests::RunOnShortLivedThread([&] { static_cast<ManagedTests::Finalizable*>(klass.New())->tag = tag; });
    return tag;
}
} // namespace

constinit Nakri::ClassInfo InheritsFinalizer::s_Class{
    Nakri::DescribeClass<InheritsFinalizer>("Test", "InheritsFinalizer", Nakri::kClassReferenceFree)};

TEST(Finalizer, RunsOnTheFinalizerThread)
{
    const int32_t tag = MakeGarbage(ManagedTests::Finalizable::s_Class);
    ManagedTests::FinalizerRecord record;
    ASSERT_TRUE(ManagedTests::FinalizerLog::Get().WaitFor(tag, &record));
    // The literal fixes the name itself, while the next check ties it to the constant; renaming
    // the constant alone fails here.
    EXPECT_EQ(record.threadName, "GC Finalizer");
    EXPECT_EQ(record.threadName, Nakri::FinalizerThread::kName);
    EXPECT_NE(record.thread, std::this_thread::get_id());
}

TEST(Finalizer, NeverRunsInsideAnotherThreadsAllocation)
{
    const int32_t tag = MakeGarbage(ManagedTests::Finalizable::s_Class);
    // Allocations here trigger collections; the finalizer still waits for its
    // own thread.
    const std::thread::id self = std::this_thread::get_id();
    // Stops once the tag is logged. At 4096 bytes of elements a round, the full loop allocates
    // about 80 MB.
    for (int i = 0; i < 20000 && !ManagedTests::FinalizerLog::Get().Contains(tag); ++i)
        Nakri::Array<int64_t>::New(512);
    ManagedTests::FinalizerRecord record;
    ASSERT_TRUE(ManagedTests::FinalizerLog::Get().WaitFor(tag, &record));
    EXPECT_NE(record.thread, self);
    EXPECT_EQ(record.threadName, "GC Finalizer");
}

TEST(Finalizer, InheritedByClassesWithoutTheirOwn)
{
    EXPECT_TRUE(ManagedTests::FinalizerLog::Get().WaitFor(MakeGarbage(InheritsFinalizer::s_Class)));
}

TEST(Finalizer, OneThatRaisesIsReportedAsUnhandledAndTheNextStillRuns)
{
    ManagedTests::UnhandledLog& log = ManagedTests::UnhandledLog::Get();
    const int32_t raising = MakeGarbage(ManagedTests::RaisingFinalizable::s_Class);
    // Waiting for the raising finalizer first fixes the order: the second object is made only
    // afterwards, so its log entry proves that the thread outlived the exception.
    ASSERT_TRUE(ManagedTests::FinalizerLog::Get().WaitFor(raising));
    EXPECT_TRUE(log.WaitFor("raised by a finalizer"));
    const int32_t next = MakeGarbage(ManagedTests::Finalizable::s_Class);
    EXPECT_TRUE(ManagedTests::FinalizerLog::Get().WaitFor(next));
}
