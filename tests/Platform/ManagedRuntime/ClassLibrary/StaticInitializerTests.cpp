/*
 * Checks that a static initializer runs once however it is accessed, and that a finalizer chain
 * reaches its base step. The initializers and their counters live for the whole process and
 * remember that they have run, so each one belongs to a single test. The finalizer steps write
 * their names to a shared list, which is cleared before each chain.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/FinalizerChain.h"
#include "Platform/ManagedRuntime/ClassLibrary/StaticInitializer.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::atomic<int> s_Runs{0};
// Not atomic: the threads read it after Ensure returns, so they depend on Ensure to make the
// finished write visible.
int s_StaticValue = 0;

void SlowInitializer()
{
    s_Runs.fetch_add(1);
    // Widens the time between the start of the run and the store, so that the other thread is
    // likely to arrive in between. If Ensure let it through early, it would read 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s_StaticValue = 42;
}
Nakri::StaticInitializer s_Slow(&SlowInitializer);

std::atomic<int> s_FailingRuns{0};
void FailingInitializer()
{
    s_FailingRuns.fetch_add(1);
    Nakri::RaiseInvalidOperationException("initializer failed");
}
Nakri::StaticInitializer s_Failing(&FailingInitializer);

// The initializer function comes before its StaticInitializer object, so it reaches the object
// through this pointer, which must be set before the first Ensure.
Nakri::StaticInitializer* s_ReentrantSelf = nullptr;
int s_ReentrantDepth = 0;
void ReentrantInitializer()
{
    ++s_ReentrantDepth;
    s_ReentrantSelf->Ensure();
}
Nakri::StaticInitializer s_Reentrant(&ReentrantInitializer);

std::vector<std::string> s_FinalizerSteps;
void BaseFinalizer(System::Object*)
{
    s_FinalizerSteps.push_back("base");
}
} // namespace

TEST(StaticInitializer, RacedByTwoThreadsRunsOnce)
{
    std::atomic<bool> go{false};
    int seen[2] = {0, 0};
    auto access = [&](int slot) {
        // Holds both threads here until both have been created, so that they reach Ensure close
        // together.
        while (!go.load())
            std::this_thread::yield();
        s_Slow.Ensure();
        seen[slot] = s_StaticValue;
    };
    std::thread first(access, 0);
    std::thread second(access, 1);
    go = true;
    first.join();
    second.join();
    s_Slow.Ensure();
    EXPECT_EQ(s_Runs.load(), 1);
    EXPECT_EQ(seen[0], 42);
    EXPECT_EQ(seen[1], 42);
    EXPECT_TRUE(s_Slow.HasRun());
}

TEST(StaticInitializer, AFailureIsRaisedAgainAtEveryAccess)
{
    for (int i = 0; i < 3; ++i)
    {
        System::Exception* raised = Nakri::RunGuarded([] { s_Failing.Ensure(); });
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(System::String::ToUtf8(raised->GetMessage()), "initializer failed");
    }
    // Three accesses raised, but the function ran once: the first failure is kept and raised again
    // without another attempt.
    EXPECT_EQ(s_FailingRuns.load(), 1);
}

TEST(StaticInitializer, TheInitializingThreadPassesThrough)
{
    s_ReentrantSelf = &s_Reentrant;
    // The initializer calls Ensure on itself. That inner call has to return at once: waiting would
    // hang the thread on its own work, and running again would recurse without end.
    s_Reentrant.Ensure();
    s_Reentrant.Ensure();
    EXPECT_EQ(s_ReentrantDepth, 1);
}

TEST(FinalizerChain, BaseStepRunsAfterTheOwnStepAlsoWhenItRaises)
{
    // The chain continues at the class passed in, not at the object's own class, so a Point can
    // stand in for an instance here.
    static constinit Nakri::ClassInfo base{Nakri::DescribeClass<ManagedTests::Holder>(
        "Test", "ChainBase", Nakri::kClassNoFlags, &BaseFinalizer)};
    System::Object* object = ManagedTests::Point::s_Class.New();
    s_FinalizerSteps.clear();
    EXPECT_EQ(Nakri::RunGuarded([&] {
                  Nakri::RunFinalizerChain(object, &base, [](System::Object*) { s_FinalizerSteps.push_back("own"); });
              }),
              nullptr);
    EXPECT_EQ(s_FinalizerSteps, (std::vector<std::string>{"own", "base"}));

    s_FinalizerSteps.clear();
    // The exception from the own step must wait until the base step has run, and must still reach
    // the caller afterwards.
    System::Exception* raised = Nakri::RunGuarded([&] {
        Nakri::RunFinalizerChain(object, &base, [](System::Object*) {
            s_FinalizerSteps.push_back("own");
            Nakri::RaiseInvalidOperationException("own step failed");
        });
    });
    EXPECT_EQ(s_FinalizerSteps, (std::vector<std::string>{"own", "base"}));
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(System::String::ToUtf8(raised->GetMessage()), "own step failed");
}
