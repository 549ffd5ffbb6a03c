/*
 * Checks that the collector treats the program's static variables as roots, first end to end and
 * then at the filter that picks the words to scan. The first test stores the only references to
 * three objects in statics of different kinds, collects, and watches the objects through weak
 * handles. The second calls PushPlausibleWords on made-up words and inspects the runs that
 * RecordPush collects in s_Pushed, which must be cleared before each call.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/StaticRoots.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{
// The only references to their objects: a zero-initialised static, an
// initialised one and one that points into the middle of its object.
System::Object* s_ZeroInitialised;
// Its address gives s_Initialised a non-null start value that is not a heap object, which places
// that pointer in the initialised data and not among the zeroed statics.
int s_Marker;
void* s_Initialised = &s_Marker;
std::byte* s_IntoTheMiddle;

// Kept at namespace scope because the callback receives only the two bounds and no context
// pointer. Each pair is half-open: `second` is one past the last word.
std::vector<std::pair<const uintptr_t*, const uintptr_t*>> s_Pushed;

void RecordPush(void* from, void* to)
{
    s_Pushed.emplace_back(static_cast<const uintptr_t*>(from), static_cast<const uintptr_t*>(to));
}
} // namespace

TEST(StaticRoots, TheProgramsStaticsKeepWhatTheyReferTo)
{
    Nakri::GCHandle weak[3];
    // The raw pointers are handled on a thread that ends, so that no leftover copy on this test's
    // own stack keeps the objects alive.
    ManagedTests::RunOnShortLivedThread(
        [&]
        {
            System::Object* objects[3];
            for (int i = 0; i < 3; ++i)
            {
                objects[i] = ManagedTests::Point::s_Class.New();
                weak[i] = Nakri::NewWeakGCHandle(objects[i]);
            }
            s_ZeroInitialised = objects[0];
            s_Initialised = objects[1];
            // An address 20 bytes into the object is not its start, so the collector has to find
            // the object from an interior pointer.
            s_IntoTheMiddle = reinterpret_cast<std::byte*>(objects[2]) + 20;
        });
    for (int i = 0; i < 3; ++i)
        Nakri::CollectGarbage();
    for (Nakri::GCHandle handle : weak)
        EXPECT_TRUE(ManagedTests::IsAlive(handle));

    // Held by nothing else: they go once the statics let go.
    s_ZeroInitialised = nullptr;
    // Back to the marker, which refers to no managed object, just as at program start.
    s_Initialised = &s_Marker;
    s_IntoTheMiddle = nullptr;
    EXPECT_TRUE(ManagedTests::CollectUntil(
        [&]
        {
            for (Nakri::GCHandle handle : weak)
            {
                if (ManagedTests::IsAlive(handle))
                    return false;
            }
            return true;
        }));
    for (Nakri::GCHandle handle : weak)
        Nakri::FreeGCHandle(handle);
}

TEST(StaticRoots, EveryWordThatMayPointIntoTheHeapIsHandedOver)
{
    // Both bounds count as inside: kInside contains kLow and kHigh themselves, kOutside the values
    // one below and one above. The addresses are invented, and the callback records only where the
    // words lie.
    constexpr uintptr_t kLow = 0x7f0000001000;
    constexpr uintptr_t kHigh = 0x7f0000801000;
    // Around the bounds and far from them: none may point into the heap.
    constexpr uintptr_t kOutside[] = {0, kLow - 1, kHigh + 1, ~uintptr_t(0), 42, kLow - 0x1000000};
    constexpr uintptr_t kInside[] = {kLow, kHigh, kLow + 0x400, kHigh - 8};
    // `length` is counted in words, and `plausible` lists the indices that receive an address
    // within the bounds.
    struct Case
    {
        std::size_t length;
        std::vector<std::size_t> plausible;
    };
    // Plausible words sit at the first and last index and on both sides of multiples of 8, such as
    // 7 and 8 or 15 and 16, where a filter working in blocks could lose one.
    const Case cases[] = {
        {0, {}},
        {5, {}},
        {5, {4}},
        {8, {0}},
        {8, {7}},
        {9, {8}},
        {16, {7, 8}},
        {17, {3, 16}},
        {24, {7, 8, 23}},
        {40, {0, 39}},
        {40, {}},
        {43, {9, 10, 42}},
        {64, {15, 16, 31}},
        {70, {1, 2, 3, 4, 5, 6, 7, 65}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "length " << test.length << ", first plausible "
                                        << (test.plausible.empty() ? -1 : int(test.plausible[0])));
        std::vector<uintptr_t> words(test.length);
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = kOutside[i % std::size(kOutside)];
        // The inside values are dealt out in turn: for {17, {3, 16}} word 3 gets kLow and word 16
        // gets kHigh, so the last word holds the inclusive upper bound.
        for (std::size_t i = 0; i < test.plausible.size(); ++i)
            words[test.plausible[i]] = kInside[i % std::size(kInside)];

        s_Pushed.clear();
        const uintptr_t* begin = words.data();
        const uintptr_t* end = words.data() + words.size();
        Nakri::Detail::PushPlausibleWords(begin, end, kLow, kHigh, &RecordPush);

        std::size_t pushedWords = 0;
        // Starting at `begin` makes the first comparison also reject a run that starts before the
        // range. A run may begin exactly where the previous one ended, but may not overlap it.
        const uintptr_t* previousEnd = begin;
        for (const auto& [from, to] : s_Pushed)
        {
            EXPECT_GE(from, previousEnd) << "runs in order, apart";
            EXPECT_LT(from, to);
            EXPECT_LE(to, end);
            previousEnd = to;
            pushedWords += std::size_t(to - from);
        }
        // A run may include implausible neighbours; what matters is that no plausible word is left
        // out.
        for (const std::size_t index : test.plausible)
        {
            bool covered = false;
            for (const auto& [from, to] : s_Pushed)
                covered = covered || (begin + index >= from && begin + index < to);
            EXPECT_TRUE(covered) << "word " << index;
        }
        if (test.plausible.empty())
        {
            EXPECT_TRUE(s_Pushed.empty());
        }
        // The point of the filter: far fewer words than the range.
        if (test.length >= 40 && test.plausible.size() <= 3)
        {
            // For length 40 with words 0 and 39 plausible, at most 20 words may be handed over, so
            // one run across the whole range would fail.
            EXPECT_LE(pushedWords, test.length / 2);
        }
    }
}
