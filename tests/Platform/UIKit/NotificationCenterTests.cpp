/*
 * Checks whom a post reaches, what it carries and what a removal guarantees during a delivery or
 * from another thread. Post runs the matching handlers on the calling thread before it returns, so
 * results can be compared right after it. Observers and senders are told apart by address alone,
 * which is why plain ints can play both parts. Each test has a center of its own, so registrations
 * do not carry over.
 */
#include "Platform/UIKit/NotificationCenter.h"

#include "tests/TestSupport/SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace uikit;

TEST(NotificationCenter, DeliversByNameAndSenderWithNullMatchingAny)
{
    NotificationCenter center;
    // Both hold 0, but only their addresses count, and two objects alive together have different
    // ones.
    const int senderA = 0, senderB = 0;
    struct Registration
    {
        const char* name;
        const void* sender;
        const char* tag;
    };
    const Registration registrations[] = {
        {"ping", nullptr, "ping/any"},
        {"ping", &senderA, "ping/A"},
        {nullptr, &senderB, "any/B"},
        {nullptr, nullptr, "any/any"},
    };
    std::vector<std::string> seen;
    for (const Registration& r : registrations)
        center.AddObserver(r.tag, r.name, r.sender, [&seen, r](const Notification&) { seen.push_back(r.tag); });
    struct Post
    {
        const char* name;
        const void* object;
        std::vector<std::string> expected;
    };
    // The expected order is that of registration. "ping" from B skips ping/A, whose sender
    // differs, and reaches any/B by sender alone; a post without an object reaches only observers
    // that named no sender.
    const Post posts[] = {
        {"ping", &senderA, {"ping/any", "ping/A", "any/any"}},
        {"ping", &senderB, {"ping/any", "any/B", "any/any"}},
        {"pong", &senderA, {"any/any"}},
        {"pong", nullptr, {"any/any"}},
    };
    for (const Post& p : posts)
    {
        seen.clear();
        center.Post(p.name, p.object);
        EXPECT_EQ(seen, p.expected) << p.name;
    }
}

TEST(NotificationCenter, CarriesTheObjectAndUserInfo)
{
    NotificationCenter center;
    const int observer = 0, sender = 0;
    Notification received;
    // The handler copies the notification out, so its parts can be looked at after the post has
    // returned.
    center.AddObserver(&observer, "url", nullptr, [&](const Notification& n) { received = n; });
    Value info = Value::Dictionary();
    info.Set("url", Value::String("corva://level/3"));
    center.Post("url", &sender, info);
    EXPECT_EQ(received.name, "url");
    EXPECT_EQ(received.object, &sender);
    ASSERT_NE(received.userInfo.Find("url"), nullptr);
    EXPECT_EQ(received.userInfo.Find("url")->Text(), "corva://level/3");
}

TEST(NotificationCenter, RemovalDuringADeliveryIsSafeAndFinal)
{
    NotificationCenter center;
    const int first = 0, second = 0;
    int firstCalls = 0, secondCalls = 0;
    // The first removes the second (and itself) while the post is on.
    center.AddObserver(&first, "tick", nullptr,
                       [&](const Notification&)
                       {
                           ++firstCalls;
                           // The second observer's turn has not come yet in this very post, so the
                           // center has to check for removal before each call; walking a plain
                           // copy of the list would still call it.
                           center.RemoveObserver(&second);
                           // The handler removes itself while it runs, so a removal must not wait
                           // for a delivery on its own thread, or this would never return.
                           center.RemoveObserver(&first, "tick", nullptr);
                       });
    center.AddObserver(&second, "tick", nullptr, [&](const Notification&) { ++secondCalls; });
    center.Post("tick", nullptr);
    center.Post("tick", nullptr);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, AnObserverThatUnregistersInItsDestructorIsNeverCalledAgain)
{
    NotificationCenter center;
    // Holds references to the center and the counter and registers its own address, so both must
    // outlive it. The removal in the destructor names no notification and so covers the observer
    // as a whole.
    struct Listener
    {
        NotificationCenter& center;
        int& calls;
        Listener(NotificationCenter& c, int& n) : center(c), calls(n)
        {
            center.AddObserver(this, "tick", nullptr, [this](const Notification&) { ++calls; });
        }
        ~Listener() { center.RemoveObserver(this); }
    };
    int calls = 0;
    auto listener = std::make_unique<Listener>(center, calls);
    // A listener deleted from inside a delivery to another observer.
    const int killer = 0;
    // Registered after the listener, so the first post counts one call and then destroys it. In
    // the second post the reset finds an empty pointer and does nothing.
    center.AddObserver(&killer, "tick", nullptr, [&](const Notification&) { listener.reset(); });
    center.Post("tick", nullptr);
    EXPECT_EQ(calls, 1);
    center.Post("tick", nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, PostsAreDeliveredOnThePostingThreadAndRemovalWaitsForThem)
{
    NotificationCenter center;
    const int observer = 0;
    // inside says that the handler has started, release lets it go on, and finished is its last
    // step.
    std::atomic<bool> inside{false}, release{false}, finished{false};
    std::thread::id deliveredOn;
    center.AddObserver(&observer, "work", nullptr,
                       [&](const Notification&)
                       {
                           // A plain variable is enough: it is written once in this handler and
                           // read only after the poster has been joined.
                           deliveredOn = std::this_thread::get_id();
                           inside = true;
                           // Keeps the delivery open, so that the removal is sure to fall in the
                           // middle of it.
                           while (!release)
                               std::this_thread::yield();
                           finished = true;
                       });
    std::thread poster([&] { center.Post("work", nullptr); });
    // Taken before the join, since a joined thread object no longer has the id.
    const std::thread::id posterId = poster.get_id();
    ASSERT_TRUE(SpinUntil([&] { return inside.load(); }));
    std::atomic<bool> removing{false};
    std::thread remover(
        [&]
        {
            removing = true;
            center.RemoveObserver(&observer);
            // By now the handler on the poster's thread has returned.
            EXPECT_TRUE(finished.load());
        });
    // The flag is set just before the removal is called, so it cannot show that the call has begun
    // to wait; the yields below give it time for that.
    ASSERT_TRUE(SpinUntil([&] { return removing.load(); }));
    // Give a removal that does not wait the time to return early.
    for (int i = 0; i < 10000; ++i)
        std::this_thread::yield();
    // This has to come before the joins: the remover waits for the handler, and the handler waits
    // for this flag.
    release = true;
    remover.join();
    poster.join();
    EXPECT_EQ(deliveredOn, posterId);
    center.Post("work", nullptr);
}
