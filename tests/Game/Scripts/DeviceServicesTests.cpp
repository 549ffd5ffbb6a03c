/*
 * Drives the haptic, device layout and store review services through fake native entry points and
 * compares the recorded calls with tables of expected ones. The haptic fixture installs functions
 * that write to static members; a test sets the support answer, runs an init for some generation,
 * plays three kinds of feedback and reads back what got through. That state outlives a single
 * test, so the fixture resets it on the way in and turns support off on the way out.
 */
#include "Game/Scripts/Data/DeviceServices.h"

#include <gtest/gtest.h>

#include <vector>

namespace GameScriptsTests
{
namespace
{
using Game::DeviceInfo;
using Game::HapticFeedback;

// A plugin that records what it is asked.
struct FakePlugin
{
    // Static because the entry points are functions without an object that could carry the state.
    static inline bool supported = true;
    static inline int asked = 0;
    static inline std::vector<int> played;

    // All three kinds go into one list, so their values are kept apart: a notification is stored
    // as 100 plus its type, an impact as its bare style and a selection as -1. PlayEach thus
    // records 2, 101, -1.
    static void Notification(int32_t type) { played.push_back(100 + type); }
    static void Impact(int32_t style) { played.push_back(style); }
    static void Selection() { played.push_back(-1); }
    static bool IsSupported()
    {
        ++asked;
        return supported;
    }
};

class HapticFeedbackTest : public testing::Test
{
protected:
    HapticFeedbackTest()
    {
        FakePlugin::supported = true;
        FakePlugin::asked = 0;
        FakePlugin::played.clear();
        HapticFeedback::SetNativeEntryPoints(&kFake);
    }
    ~HapticFeedbackTest() override
    {
        // Unsupported again for whoever runs next.
        FakePlugin::supported = false;
        // Generation 25 does not ask the platform, so this init leaves support off. It runs before
        // the entry points are taken away, so that no later play call finds support on with
        // nothing behind it.
        HapticFeedback::InitForGeneration(25);
        HapticFeedback::SetNativeEntryPoints(nullptr);
    }
    static void PlayEach()
    {
        HapticFeedback::Impact(2);
        HapticFeedback::Notification(1);
        HapticFeedback::Selection();
    }

    static constexpr HapticFeedback::NativeEntryPoints kFake = {&FakePlugin::Notification, &FakePlugin::Impact,
                                                                &FakePlugin::Selection, &FakePlugin::IsSupported};
};

TEST_F(HapticFeedbackTest, NothingPlaysBeforeInit)
{
    HapticFeedback::InitForGeneration(25);
    // Cleared after the init, so the zero expected below covers the play calls and the support
    // query alone.
    FakePlugin::asked = 0;
    PlayEach();
    EXPECT_TRUE(FakePlugin::played.empty());
    EXPECT_FALSE(HapticFeedback::get_IsSupported());
    EXPECT_EQ(FakePlugin::asked, 0);
}

TEST_F(HapticFeedbackTest, OnlyTheListedGenerationsAskThePlatformAndEveryInitAsksAgain)
{
    const struct Case
    {
        int32_t generation;
        bool asks;
    } cases[] = {{0, true},   {31, true},  {32, true},     {10001, true},  {10002, true}, {10003, true}, {25, false},
                 {30, false}, {33, false}, {10000, false}, {10004, false}, {-1, false},   {1, false},    {34, false}};
    for (const Case& c : cases)
    {
        FakePlugin::asked = 0;
        FakePlugin::played.clear();
        HapticFeedback::InitForGeneration(c.generation);
        // The second init with the same generation shows that the answer is not remembered: two
        // inits have to ask twice.
        HapticFeedback::InitForGeneration(c.generation);
        EXPECT_EQ(FakePlugin::asked, c.asks ? 2 : 0) << c.generation;
        EXPECT_EQ(HapticFeedback::get_IsSupported(), c.asks) << c.generation;
        PlayEach();
        const std::vector<int> expected = c.asks ? std::vector<int>{2, 101, -1} : std::vector<int>();
        EXPECT_EQ(FakePlugin::played, expected) << c.generation;
    }
}

TEST_F(HapticFeedbackTest, AListedDeviceWithoutPlatformSupportPlaysNothing)
{
    FakePlugin::supported = false;
    // Generation 31 is one that asks, so here the platform's answer alone decides that nothing
    // plays.
    HapticFeedback::InitForGeneration(31);
    EXPECT_EQ(FakePlugin::asked, 1);
    PlayEach();
    EXPECT_TRUE(FakePlugin::played.empty());
}

TEST_F(HapticFeedbackTest, InitReadsThisHostsGeneration)
{
    // A desktop host is a model the table does not know: generation 0.
    HapticFeedback::Init();
    EXPECT_EQ(FakePlugin::asked, 1);
    EXPECT_TRUE(HapticFeedback::get_IsSupported());
}

TEST(DeviceInfo, TabletsOfTheTableUseTheTabletLayoutAndEveryOtherGenerationThePhoneLayout)
{
    // Layout and age are independent: 2 is old with the phone layout, 7 is old with the tablet
    // layout, and 12 has the tablet layout without being old. A number such as -7 falls back to
    // the phone layout and not old.
    const struct Case
    {
        int32_t generation;
        bool phone;
        bool old;
    } cases[] = {
        {0, true, false},  {2, true, true},    {3, true, true},      {7, false, true},      {8, true, true},
        {10, false, true}, {12, false, false}, {15, false, true},    {16, false, false},    {19, false, false},
        {20, false, true}, {23, false, false}, {24, false, false},   {27, false, false},    {28, false, false},
        {25, true, false}, {30, true, false},  {31, true, false},    {32, true, false},     {34, true, false},
        {35, true, false}, {36, true, false},  {10001, true, false}, {10002, false, false}, {10003, true, false},
        {-7, true, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(DeviceInfo::UsesPhoneLayout(c.generation), c.phone) << c.generation;
        EXPECT_EQ(DeviceInfo::IsOldDevice(c.generation), c.old) << c.generation;
    }
    EXPECT_TRUE(DeviceInfo::UsesPhoneLayout());
}

TEST(StoreReview, EachRequestAsksThePlatformOnce)
{
    // Static so that the lambda can count without a capture. The assignment below is still needed,
    // because the initialiser runs only once even if the test is repeated in the same process.
    static int requests = 0;
    requests = 0;
    Game::StoreReview::SetNativeEntryPoint([] { ++requests; });
    Game::StoreReview::RequestReview();
    EXPECT_EQ(requests, 1);
    Game::StoreReview::RequestReview();
    EXPECT_EQ(requests, 2);
    Game::StoreReview::SetNativeEntryPoint(nullptr);
    // This host has no review controller: the request does nothing.
    Game::StoreReview::RequestReview();
    EXPECT_EQ(requests, 2);
}
} // namespace
} // namespace GameScriptsTests
