#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/Interlocked.h"
#include "Platform/ManagedRuntime/ClassLibrary/Monitor.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <atomic>
#include <thread>

using System::Threading::Monitor;

TEST(Monitor, TwoThreadsExcludeEachOtherWhileOneReenters)
{
    System::Object* shared = ManagedTests::Point::s_Class.New();
    ASSERT_NE(shared, nullptr);
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    int counter = 0; // guarded by the monitor alone
    auto work = [&] {
        for (int i = 0; i < 2000; ++i)
        {
            Monitor::Enter(shared);
            Monitor::Enter(shared);
            if (inside.fetch_add(1) != 0)
                overlaps.fetch_add(1);
            ++counter;
            inside.fetch_sub(1);
            Monitor::Exit(shared);
            EXPECT_TRUE(Monitor::IsEntered(shared));
            Monitor::Exit(shared);
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, 4000);
    EXPECT_FALSE(Monitor::IsEntered(shared));
}

TEST(Monitor, AnotherThreadWaitsUntilTheLastLevelIsLeft)
{
    System::Object* shared = ManagedTests::Point::s_Class.New();
    Monitor::Enter(shared);
    Monitor::Enter(shared);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        Monitor::Enter(shared);
        entered = true;
        Monitor::Exit(shared);
    });
    Monitor::Exit(shared);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    Monitor::Exit(shared);
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST(Monitor, MisuseRaises)
{
    System::Object* object = ManagedTests::Point::s_Class.New();
    struct Case
    {
        const char* what;
        std::function<void()> call;
        const Nakri::ClassInfo* raised;
    };
    const Case cases[] = {
        {"enter null", [] { Monitor::Enter(nullptr); }, &System::ArgumentNullException::s_Class},
        {"exit null", [] { Monitor::Exit(nullptr); }, &System::ArgumentNullException::s_Class},
        {"exit unheld", [&] { Monitor::Exit(object); }, &System::InvalidOperationException::s_Class},
    };
    for (const Case& c : cases)
    {
        System::Exception* raised = Nakri::RunGuarded(c.call);
        ASSERT_NE(raised, nullptr) << c.what;
        EXPECT_EQ(raised->GetClass(), c.raised) << c.what;
    }
    // Held by another thread: this one may not leave it (an attached thread:
    // the raise allocates).
    Monitor::Enter(object);
    ManagedTests::RunOnShortLivedThread([&] {
        System::Exception* raised = Nakri::RunGuarded([&] { Monitor::Exit(object); });
        EXPECT_NE(raised, nullptr);
        EXPECT_FALSE(Monitor::IsEntered(object));
    });
    EXPECT_TRUE(Monitor::IsEntered(object));
    Monitor::Exit(object);
}

TEST(Interlocked, CompareExchangeStoresOnlyOverTheComparand)
{
    System::Object* a = ManagedTests::Point::s_Class.New();
    System::Object* b = ManagedTests::Point::s_Class.New();
    System::Object* slot = a;
    EXPECT_EQ(System::Threading::Interlocked::CompareExchange(&slot, b, nullptr), a);
    EXPECT_EQ(slot, a);
    EXPECT_EQ(System::Threading::Interlocked::CompareExchange(&slot, b, a), a);
    EXPECT_EQ(slot, b);
    EXPECT_EQ(System::Threading::Interlocked::CompareExchange(&slot, nullptr, b), b);
    EXPECT_EQ(slot, nullptr);
    System::Exception* raised =
        Nakri::RunGuarded([&] { System::Threading::Interlocked::CompareExchange(nullptr, a, b); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), &System::NullReferenceException::s_Class);
}

TEST(Interlocked, RacingThreadsEachWinOnce)
{
    System::Object* tokens[2] = {ManagedTests::Point::s_Class.New(), ManagedTests::Point::s_Class.New()};
    System::Object* slot = nullptr;
    std::atomic<int> wins{0};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] {
            if (System::Threading::Interlocked::CompareExchange(&slot, tokens[i], nullptr) == nullptr)
                wins.fetch_add(1);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wins.load(), 1);
    EXPECT_TRUE(slot == tokens[0] || slot == tokens[1]);
}
