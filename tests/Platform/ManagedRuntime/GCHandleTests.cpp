/*
 * Tests the handles through which native code refers to managed objects: strong ones keep the
 * target alive, weak ones read null once it is gone. Handles are plain numbers, so tests can hold
 * them without holding the object, and they create short-lived targets on another thread to keep
 * addresses off their own stack. Freed numbers are handed out again, which makes the order of
 * frees and new handles matter throughout. Misuse is expected to be reported and to leave the
 * table intact.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include <set>
#include <thread>
#include <vector>

TEST(GCHandle, StrongKeepsItsTargetUntilFreed)
{
    // Only the numbers leave the lambda; the object's address stays on the thread that ends.
    Nakri::GCHandle strong = Nakri::kNullGCHandle;
    Nakri::GCHandle weak = Nakri::kNullGCHandle;
    ManagedTests::RunOnShortLivedThread(
        [&]
        {
            ManagedTests::Point* point = static_cast<ManagedTests::Point*>(ManagedTests::Point::s_Class.New());
            point->x = 1234;
            strong = Nakri::NewStrongGCHandle(point);
            weak = Nakri::NewWeakGCHandle(point);
        });
    ASSERT_NE(strong, Nakri::kNullGCHandle);
    ASSERT_NE(weak, Nakri::kNullGCHandle);

    // The strong handle is now the only intended reference, so the target has to survive all three
    // collections on its account.
    for (int i = 0; i < 3; ++i)
        Nakri::CollectGarbage();
    EXPECT_TRUE(ManagedTests::IsAlive(weak));
    // Read on a thread of its own, as the target was made: the test's own
    // frame keeps no copy of its address for the collector to find later.
    int32_t x = 0;
    ManagedTests::RunOnShortLivedThread(
        [&] { x = static_cast<ManagedTests::Point*>(Nakri::GetGCHandleTarget(strong))->x; });
    EXPECT_EQ(x, 1234);

    Nakri::FreeGCHandle(strong);
    // Retries, since a single collection need not clear the target at once.
    EXPECT_TRUE(ManagedTests::CollectUntil([&] { return !ManagedTests::IsAlive(weak); }));
    // A weak handle whose target is gone still occupies its slot and has to be freed like any
    // other.
    Nakri::FreeGCHandle(weak);
}

TEST(GCHandle, WeakReadsNullOnceUnreachableAndKeepsNothingAlive)
{
    Nakri::GCHandle weak = Nakri::kNullGCHandle;
    int32_t tag = ManagedTests::NewTag();
    ManagedTests::RunOnShortLivedThread(
        [&]
        {
            ManagedTests::Finalizable* object =
                static_cast<ManagedTests::Finalizable*>(ManagedTests::Finalizable::s_Class.New());
            object->tag = tag;
            weak = Nakri::NewWeakGCHandle(object);
            // Read while the local pointer still holds the object, so a collection cannot have
            // cleared it.
            EXPECT_EQ(Nakri::GetGCHandleTarget(weak), object);
        });
    EXPECT_TRUE(ManagedTests::CollectUntil([&] { return !ManagedTests::IsAlive(weak); }));
    // Only the weak handle referred to it: it was collected, not just unlinked.
    EXPECT_TRUE(ManagedTests::FinalizerLog::Get().WaitFor(tag));
    EXPECT_EQ(Nakri::GetGCHandleTarget(weak), nullptr);
    Nakri::FreeGCHandle(weak);
}

TEST(GCHandle, NumbersAreKindTaggedAndNeverTheEngineNone)
{
    System::Object* object = ManagedTests::Point::s_Class.New();
    std::vector<Nakri::GCHandle> handles;
    for (int i = 0; i < 64; ++i)
    {
        handles.push_back(Nakri::NewStrongGCHandle(object));
        handles.push_back(Nakri::NewWeakGCHandle(object));
    }
    // The set drops duplicates, so equal sizes mean that all 128 numbers differ, between strong
    // and weak handles as well.
    std::set<Nakri::GCHandle> distinct(handles.begin(), handles.end());
    EXPECT_EQ(distinct.size(), handles.size());
    for (Nakri::GCHandle handle : handles)
    {
        EXPECT_NE(handle, Nakri::kNullGCHandle);
        EXPECT_NE(handle, 0xFFFFFFFFu);
        EXPECT_EQ(Nakri::GetGCHandleTarget(handle), object);
        Nakri::FreeGCHandle(handle);
    }
}

TEST(GCHandle, NullTargetsAreAllowed)
{
    // A null target still takes a slot: the handle itself is not null, although reading it gives
    // null just as a cleared one does.
    const Nakri::GCHandle strong = Nakri::NewStrongGCHandle(nullptr);
    const Nakri::GCHandle weak = Nakri::NewWeakGCHandle(nullptr);
    ASSERT_NE(strong, Nakri::kNullGCHandle);
    ASSERT_NE(weak, Nakri::kNullGCHandle);
    EXPECT_EQ(Nakri::GetGCHandleTarget(strong), nullptr);
    EXPECT_EQ(Nakri::GetGCHandleTarget(weak), nullptr);
    ManagedTests::ReportCapture reports;
    Nakri::FreeGCHandle(strong);
    Nakri::FreeGCHandle(weak);
    // No error shows that slots with a null target count as in use and are not mistaken for freed
    // ones.
    EXPECT_TRUE(reports.Errors().empty());
}

TEST(GCHandle, FreedOnAnotherThreadAndReused)
{
    System::Object* object = ManagedTests::Point::s_Class.New();
    for (bool weak : {false, true})
    {
        SCOPED_TRACE(weak ? "weak" : "strong");
        const Nakri::GCHandle handle = weak ? Nakri::NewWeakGCHandle(object) : Nakri::NewStrongGCHandle(object);
        // The join makes sure the slot is back before the next handle is requested.
        std::thread([&] { Nakri::FreeGCHandle(handle); }).join();
        const Nakri::GCHandle reused = weak ? Nakri::NewWeakGCHandle(object) : Nakri::NewStrongGCHandle(object);
        // The same number comes back, so a stale copy of a freed handle would now reach whatever
        // the new one refers to.
        EXPECT_EQ(reused, handle);
        EXPECT_EQ(Nakri::GetGCHandleTarget(reused), object);
        Nakri::FreeGCHandle(reused);
    }
}

TEST(GCHandle, DoubleFreeAndUnissuedNumbersAreReportedAndChangeNothing)
{
    System::Object* first = ManagedTests::Point::s_Class.New();
    System::Object* second = ManagedTests::Point::s_Class.New();
    const Nakri::GCHandle freed = Nakri::NewStrongGCHandle(first);
    const Nakri::GCHandle live = Nakri::NewStrongGCHandle(second);
    Nakri::FreeGCHandle(freed);

    ManagedTests::ReportCapture reports;
    Nakri::FreeGCHandle(freed);
    EXPECT_TRUE(reports.HasError("is not in use"));
    EXPECT_EQ(Nakri::GetGCHandleTarget(freed), nullptr);
    // None of these was handed out here. The last two share their upper bits and differ only in
    // the low two, giving 0x3FFFFE and 0x3FFFFD.
    for (Nakri::GCHandle never : {0x3u, 0x7FFFFFFEu, 0xFFFFFFFFu, (0xFFFFFu << 2) | 2u, (0xFFFFFu << 2) | 1u})
    {
        SCOPED_TRACE(never);
        Nakri::FreeGCHandle(never);
        EXPECT_EQ(Nakri::GetGCHandleTarget(never), nullptr);
    }
    // Twelve calls above used a number that is not in use: a free and a read for the freed handle
    // and for each of the five others. At least eleven must have been reported.
    EXPECT_GE(reports.Errors().size(), 11u);

    // The table still works: the live handle, and the freed slot comes back once.
    EXPECT_EQ(Nakri::GetGCHandleTarget(live), second);
    // Had the double free put the slot on offer twice, both new handles would get the same number
    // and freeing one would pull the target from under the other.
    const Nakri::GCHandle again = Nakri::NewStrongGCHandle(first);
    const Nakri::GCHandle next = Nakri::NewStrongGCHandle(first);
    EXPECT_EQ(again, freed);
    EXPECT_NE(next, freed);
    EXPECT_NE(next, live);
    for (Nakri::GCHandle handle : {live, again, next})
        Nakri::FreeGCHandle(handle);
}

TEST(GCHandle, HundredThousandMadeAndFreed)
{
    constexpr int kCount = 100000;
    System::Object* object = ManagedTests::Point::s_Class.New();
    std::vector<Nakri::GCHandle> handles;
    handles.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        // Even positions are strong and odd ones weak, so front() below is a strong handle and
        // back(), at 99999, a weak one.
        handles.push_back(i % 2 == 0 ? Nakri::NewStrongGCHandle(object) : Nakri::NewWeakGCHandle(object));
        ASSERT_NE(handles.back(), Nakri::kNullGCHandle);
    }
    Nakri::CollectGarbage();
    EXPECT_EQ(Nakri::GetGCHandleTarget(handles.front()), object);
    EXPECT_EQ(Nakri::GetGCHandleTarget(handles.back()), object);
    ManagedTests::ReportCapture reports;
    for (Nakri::GCHandle handle : handles)
        Nakri::FreeGCHandle(handle);
    EXPECT_TRUE(reports.Errors().empty());
}

TEST(GCHandle, RefusesWhatIsNotAManagedObject)
{
    ManagedTests::ReportCapture reports;
    // Static storage starts out zeroed and lies outside the managed heap. The second address, 8
    // bytes in, is also no longer aligned to 16.
    alignas(16) static std::byte notAnObject[64];
    EXPECT_EQ(Nakri::NewWeakGCHandle(reinterpret_cast<System::Object*>(notAnObject)), Nakri::kNullGCHandle);
    EXPECT_EQ(Nakri::NewStrongGCHandle(reinterpret_cast<System::Object*>(notAnObject + 8)), Nakri::kNullGCHandle);
    EXPECT_EQ(reports.Errors().size(), 2u);
}

// Over several pages of the weak table: a target reachable through a kept
// object stays, an unreachable one reads null, a freed handle's slot is
// left as freed.
TEST(GCHandle, WeakTargetsAcrossPagesClearedOnlyWhenUnreachable)
{
    constexpr int kCount = 10000;
    std::vector<Nakri::GCHandle> weak(kCount);
    // Holds handle numbers, not addresses, so the holder objects live only through their strong
    // handles.
    std::vector<Nakri::GCHandle> holders;
    ManagedTests::RunOnShortLivedThread(
        [&]
        {
            for (int i = 0; i < kCount; ++i)
            {
                auto* point = static_cast<ManagedTests::Point*>(ManagedTests::Point::s_Class.New());
                point->x = i;
                weak[size_t(i)] = Nakri::NewWeakGCHandle(point);
                // Every third point gets a holder, which is the only thing that keeps it reachable
                // after the thread ends.
                if (i % 3 == 0)
                {
                    auto* holder = static_cast<ManagedTests::Holder*>(ManagedTests::Holder::s_Class.New());
                    holder->target = point;
                    holders.push_back(Nakri::NewStrongGCHandle(holder));
                }
            }
        });
    const auto kept = [](int i) { return i % 3 == 0; };
    // The two groups overlap: 6 is both kept and freed, so its slot must stay freed though its
    // point lives. 1 is only freed, and 2 is neither, so its handle must come to read null.
    const auto freed = [](int i) { return i % 5 == 1; };
    // The frees come after all weak handles are made, so no freed slot is reused here and the
    // repeated frees further down hit slots that are really free.
    for (int i = 0; i < kCount; ++i)
        if (freed(i))
            Nakri::FreeGCHandle(weak[size_t(i)]);

    EXPECT_TRUE(ManagedTests::CollectUntil(
        [&]
        {
            for (int i = 0; i < kCount; ++i)
                if (!kept(i) && !freed(i) && ManagedTests::IsAlive(weak[size_t(i)]))
                    return false;
            return true;
        }));
    // Counting gives one failure with a total instead of up to thousands of separate ones.
    int wrong = 0;
    for (int i = 0; i < kCount; ++i)
    {
        if (!kept(i) || freed(i))
            continue;
        const auto* point = static_cast<const ManagedTests::Point*>(Nakri::GetGCHandleTarget(weak[size_t(i)]));
        // Comparing x also catches a slot that refers to the wrong point: the handle at 9 has to
        // lead to the point whose x is 9.
        wrong += point == nullptr || point->x != i ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
    ManagedTests::ReportCapture reports;
    for (int i = 0; i < kCount; ++i)
        if (freed(i))
            Nakri::FreeGCHandle(weak[size_t(i)]); // still freed: reported once each
    // The freed positions run 1, 6, 11 up to 9996, which makes 2000, each reported once.
    EXPECT_EQ(reports.Errors().size(), size_t(kCount / 5));
    // This covers handles whose targets were cleared, too; freeing them is ordinary use, so the
    // error count must not move.
    for (int i = 0; i < kCount; ++i)
        if (!freed(i))
            Nakri::FreeGCHandle(weak[size_t(i)]);
    for (Nakri::GCHandle holder : holders)
        Nakri::FreeGCHandle(holder);
    EXPECT_EQ(reports.Errors().size(), size_t(kCount / 5));
}
