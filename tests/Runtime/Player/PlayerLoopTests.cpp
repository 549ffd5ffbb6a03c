/*
 * Runs PlayerLoop and RenderFrame with a slot table under the test's control and compares what
 * ran, and in which order, with lists written out here. Recorders and hooks leave their mark in
 * g_Calls, and a recording device keeps its own list of calls. A test fills the table with
 * recorders to see the bare order of the slots, or with the default callbacks to see what the
 * engine's phases do. The table, the flags and the pending present are global, so the fixture sets
 * them before a test and puts them back afterwards.
 */
#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GfxDevice/TextureModuleHooks.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Platform/iOS/ApplicationNotices.h"
#include "Runtime/Platform/iOS/DisplayManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerScripting.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
// What ran, in order: slot numbers for the recorders, words for the rest.
std::vector<std::string> g_Calls;

// Table entries are functions without arguments, so the slot number has to be part of the
// function: RecordSlot<60> notes "60".
template <int Slot> void RecordSlot()
{
    g_Calls.push_back(std::to_string(Slot));
}

// Expands to one function pointer per number, in order, so that entry n notes n. The outer braces
// are for the table, the inner ones for the array in it.
template <int... Slots> constexpr PlayerLoopTable MakeRecorders(std::integer_sequence<int, Slots...>)
{
    return PlayerLoopTable{{&RecordSlot<Slots>...}};
}

// The sequence runs from 0 to kPlayerLoopSlotCount - 1 and so covers the whole table, including
// slots that the loop itself does not run.
constexpr PlayerLoopTable kRecorders = MakeRecorders(std::make_integer_sequence<int, kPlayerLoopSlotCount>());

// Display hooks take the display's index, which is why they have recorders apart from the slot
// ones.
void RecordDisplayHook119(int32_t display)
{
    g_Calls.push_back("119 display " + std::to_string(display));
}

void RecordDisplayHook120(int32_t display)
{
    g_Calls.push_back("120 display " + std::to_string(display));
}

// A presentation shows as a call with 1 followed by a call with 0.
void RecordPresentationHook(int32_t presenting)
{
    g_Calls.push_back("present hook " + std::to_string(presenting));
}

// Gives the same text as RecordSlot, which lets the orders below be written as plain numbers.
std::vector<std::string> Numbers(std::initializer_list<int> slots)
{
    std::vector<std::string> out;
    for (int slot : slots)
        out.push_back(std::to_string(slot));
    return out;
}

// The loop's call orders, written out once more here as the check.
const std::vector<std::string> kInitialization =
    Numbers({0,  1,  3,  2,  4,  5,  6,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
             19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36});
// Not in numeric order: slot 50 comes second, right after 37.
const std::vector<std::string> kFixedStep = Numbers({37, 50, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49});
// The numbers jump here: 59 runs before 55, 112 between 80 and 75, 78 after 90, 113 between 93 and
// 94, and 111 stands where 100 would be expected.
const std::vector<std::string> kUpdate =
    Numbers({51, 52, 53,  54, 59, 55,  56, 57, 58, 60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70, 71,
             72, 73, 74,  79, 80, 112, 75, 76, 77, 81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  78, 91,
             92, 93, 113, 94, 95, 96,  97, 98, 99, 111, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110});

std::vector<std::string> Concatenate(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (const std::vector<std::string>& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Gives a test an empty slot table, rendering switched on and, on request, a clock that it moves
// itself.
class PlayerLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedTable = GetPlayerLoopTable();
        // Empty slots are skipped by the loop, so a test sees just the phases it puts in.
        GetPlayerLoopTable() = PlayerLoopTable{};
        g_Calls.clear();
        SetRenderFlag(true);
        SetIsBatchMode(false);
    }
    void TearDown() override
    {
        GetPlayerLoopTable() = m_SavedTable;
        SetRenderFlag(true);
        SetPresentForced(false);
        // The hook goes before the present below, which would otherwise add lines to the test's
        // list.
        SetPresentationHook(nullptr);
        // A frame rendered but not presented would leave its mark on the next test, so it is
        // presented here.
        if (IsPresentPending())
            PresentFrame();
        // Set only if the test called InstallTime. The clock function is taken back before the
        // manager is destroyed.
        if (m_Time != nullptr)
        {
            TimeManager::SetTimeSource(nullptr);
            DestroySingleObject(m_Time);
        }
    }

    // A time manager in its slot whose clock the test moves, with the
    // first fixed step after its reset already taken.
    TimeManager& InstallTime()
    {
        // Puts the manager in its slot because the loop asks the manager there whether a fixed
        // step is due. TearDown destroys it.
        m_Time = NewTestObject<TimeManager>();
        SetGameManager(kManagerTimeManager, m_Time);
        s_Now = 0.0;
        // The clock function captures nothing, so the time it returns has to be a static member.
        TimeManager::SetTimeSource([] { return s_Now; });
        m_Time->Reset();
        m_Time->ResetTime(true);
        // The update right after a reset only reads the clock; the next one takes a nominal step.
        m_Time->Update();
        m_Time->Update();
        // Takes the steps still owed, so that the number of fixed steps in the next frame depends
        // on the time the test adds.
        while (m_Time->StepFixedTime())
        {
        }
        return *m_Time;
    }
    // Moves the clock first and lets the manager read it next. It needs InstallTime before it, as
    // the manager is null until then.
    void AdvanceFrame(double seconds)
    {
        s_Now += seconds;
        m_Time->Update();
    }

    // Replaces the entire table, default callbacks included.
    static void InstallRecorders() { GetPlayerLoopTable() = kRecorders; }

    ManagerTableScope m_Managers;
    PlayerLoopTable m_SavedTable;
    TimeManager* m_Time = nullptr;
    static inline double s_Now = 0.0;
};

// No time manager is installed, and the fixed-step group does not run at all in that case.
TEST_F(PlayerLoopTest, TheGroupsRunInTheirOrdersWithoutSlotsSevenAndAHundred)
{
    InstallRecorders();
    PlayerLoop();
    EXPECT_EQ(Concatenate({kInitialization, kUpdate}), g_Calls);
}

// How far the clock moves before the frame, and how many times the fixed group has to run in it.
struct FixedStepCase
{
    const char* name;
    double frameSeconds;
    int groups;
};

class PlayerLoopFixedStepTest : public PlayerLoopTest, public testing::WithParamInterface<FixedStepCase>
{
};

// The fixed groups lie between initialization and update. A frame of 0.065 s holds three steps of
// 0.02 s and runs the group three times; one of 0.01 s holds none.
TEST_P(PlayerLoopFixedStepTest, TheFixedGroupRunsOncePerOwedStep)
{
    InstallTime();
    InstallRecorders();
    // The fixed step is 0.02 s.
    AdvanceFrame(GetParam().frameSeconds);
    PlayerLoop();
    std::vector<std::string> expected = kInitialization;
    for (int i = 0; i < GetParam().groups; ++i)
        expected.insert(expected.end(), kFixedStep.begin(), kFixedStep.end());
    expected.insert(expected.end(), kUpdate.begin(), kUpdate.end());
    EXPECT_EQ(expected, g_Calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerLoopFixedStepTest,
                         testing::Values(FixedStepCase{"NoneDue", 0.01, 0}, FixedStepCase{"One", 0.025, 1},
                                         FixedStepCase{"Three", 0.065, 3}),
                         [](const testing::TestParamInfo<FixedStepCase>& info) { return info.param.name; });

TEST_F(PlayerLoopTest, DefaultsFillOnlyTheEngineOwnSlots)
{
    RegisterDefaultPlayerLoopCallbacks();
    // The fixture left the table empty, so a slot that is filled now was filled by the
    // registration.
    std::vector<int> written;
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        if (GetPlayerLoopTable().slots[slot] != nullptr)
            written.push_back(slot);
    // The default slots whose work this build has: not 1, 14, 19, 83,
    // 101 or 104 (the upload settings, the screen manager, the main-thread
    // work list and shaders are absent).
    const std::vector<int> expected = {0,  8,  13, 16, 17, 18, 21, 22,  23,  26,  29,  31,  37,  40,
                                       47, 48, 53, 55, 60, 62, 68, 69,  73,  74,  76,  80,  84,  85,
                                       88, 93, 94, 95, 96, 98, 99, 102, 103, 105, 108, 110, 111, 124};
    EXPECT_EQ(expected, written);

    // Modules' slots are left as they are.
    GetPlayerLoopTable().slots[45] = &RecordSlot<45>;
    // A second registration on a table in use: slot 45 is not a default slot, so its recorder has
    // to survive.
    RegisterDefaultPlayerLoopCallbacks();
    EXPECT_EQ(&RecordSlot<45>, GetPlayerLoopTable().slots[45]);
}

TEST_F(PlayerLoopTest, DefaultPhasesCallTheirHooksInOrder)
{
    // Recorders in every slot that is not a default phase; the defaults run
    // with the managers absent and show only through their hooks.
    RegisterDefaultPlayerLoopCallbacks();
    // A copy taken before the recorders go in. It tells later which slots held a default phase.
    const PlayerLoopTable defaults = GetPlayerLoopTable();
    PlayerLoopTable& table = GetPlayerLoopTable();
    // The slots from 114 on are hooks that phases call from within, and the loop's orders do not
    // list them. They get a recorder even where a default stands, as in slot 124, so that the call
    // shows.
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        if (table.slots[slot] == nullptr || slot >= 114)
            table.slots[slot] = kRecorders.slots[slot];
    // A hook as well, though numbered below 114: the default phase in slot 111 calls it.
    table.slots[100] = kRecorders.slots[100];

    PlayerLoop();

    // Maps a default phase to the hooks it has to call, in their order; the phase in slot 93 calls
    // 118 before 117.
    const std::map<int, std::vector<std::string>> hooks = {
        {23, Numbers({125})},      {74, Numbers({121, 123, 124})}, {76, Numbers({115, 116})},
        {93, Numbers({118, 117})}, {96, Numbers({122})},           {111, Numbers({100})},
    };
    std::vector<std::string> expected;
    // Walks the loop's order and replaces each default phase with what can be seen of it. Slot 75
    // holds a recorder and gives "75", slot 74 gives its three hooks, and slot 73, a default
    // without hooks, gives nothing.
    for (const std::string& slotText : Concatenate({kInitialization, kUpdate}))
    {
        const int slot = std::stoi(slotText);
        if (defaults.slots[slot] == nullptr)
            expected.push_back(slotText);
        else if (hooks.count(slot) != 0)
            expected.insert(expected.end(), hooks.at(slot).begin(), hooks.at(slot).end());
    }
    EXPECT_EQ(expected, g_Calls);
}

// Calls the loop twice from within a phase, so that a refusal which cleared the flag of the outer
// frame would let the second call through.
void CallPlayerLoopAgain()
{
    g_Calls.push_back("inner");
    PlayerLoop();
    PlayerLoop();
}

TEST_F(PlayerLoopTest, ARecursiveCallIsRefusedAndTheOuterFrameFinishes)
{
    InstallRecorders();
    GetPlayerLoopTable().slots[60] = &CallPlayerLoopAgain;
    LogCapture capture;
    PlayerLoop();

    std::vector<std::string> expected = kInitialization;
    // Slot 60 shows as a single "inner": the two refused calls add no slots, and the outer frame
    // goes on with the slots after it.
    for (const std::string& slot : kUpdate)
        expected.push_back(slot == "60" ? "inner" : slot);
    EXPECT_EQ(expected, g_Calls);
    const std::string message = "An abnormal situation has occurred: the PlayerLoop internal function has been called "
                                "recursively. Please contact Customer Support with a sample project so that we can "
                                "reproduce the problem and troubleshoot it.";
    // One line for each of the two refused calls. The lines are then searched for the message, not
    // compared as a whole.
    ASSERT_EQ(2u, capture.lines.size()) << capture.Text();
    for (const LogCapture::Line& line : capture.lines)
        EXPECT_NE(std::string::npos, line.text.find(message)) << line.text;

    // The flag was cleared: the next frame runs.
    g_Calls.clear();
    // The recorder has to come back first, or the next frame would call itself again.
    GetPlayerLoopTable().slots[60] = &RecordSlot<60>;
    PlayerLoop();
    EXPECT_EQ(Concatenate({kInitialization, kUpdate}), g_Calls);
}

// A type of its own, so that the expectation below cannot be met by another exception.
struct ThrowingPhase
{
};

void Throw()
{
    throw ThrowingPhase();
}

TEST_F(PlayerLoopTest, APhaseLeavingByAnExceptionClearsTheReentryFlag)
{
    // The only slot filled in this table, so the second frame has a single entry to show.
    GetPlayerLoopTable().slots[60] = &Throw;
    EXPECT_THROW(PlayerLoop(), ThrowingPhase);
    GetPlayerLoopTable().slots[60] = &RecordSlot<60>;
    LogCapture capture;
    PlayerLoop();
    // With the flag still set the second call would be refused: the list would be empty and a
    // message logged.
    EXPECT_EQ(Numbers({60}), g_Calls);
    EXPECT_TRUE(capture.lines.empty()) << capture.Text();
}

// The device's calls without its queries, which the loop asks at every turn.
// The device's calls without the GUI pass's look at the bound targets
// before and after it.
std::vector<std::string> WithoutTargetQueries(const std::vector<std::string>& calls)
{
    static const char* const kQueries[] = {"GetActiveRenderSurfaces", "GetActiveRenderTargetCount",
                                           "GetActiveRenderColorSurface", "GetActiveRenderDepthSurface"};
    std::vector<std::string> kept;
    for (const std::string& call : calls)
    {
        // Takes the name before the first space, "SetCurrentDisplay" out of "SetCurrentDisplay 0".
        // An entry without a space is taken whole, as the search then returns the largest
        // position.
        const std::string name = call.substr(0, call.find(' '));
        if (std::find(std::begin(kQueries), std::end(kQueries), name) == std::end(kQueries))
            kept.push_back(call);
    }
    return kept;
}

// Leaves out three more queries but keeps IsValidState, whose place and number matter to the tests
// with a lost device.
std::vector<std::string> FrameCalls(const RecordingGfxDevice& device)
{
    return WithoutTargetQueries(
        device.CallsExcept({"IsThreadable", "DynamicVBOFrameEndsAtRender", "UsesJobsForDynamicGeometry"}));
}

// The frame end of the dynamic vertex buffer hands over the main thread's
// frame number, which moves on with every rendered frame.
std::string EndDynamicVBOFrameCall(uint32_t frame)
{
    // Uses the recorder's own formatting, so the text agrees with what the device writes for the
    // same call.
    return gfxrecord::Call("EndDynamicVBOFrame", frame);
}

// The render flag and batch mode with a recording device: what the render,
// end-of-frame, present and after-render phases do.
struct RenderGateCase
{
    const char* name;
    bool render;
    bool batchMode;
    // Whether a frame is rendered and presented. It takes the render flag set and batch mode off.
    bool renders;
    // The end of the combined list: the statistics reset on the device, then the slot numbers of
    // the hooks that ran.
    std::vector<std::string> after;
};

class PlayerLoopRenderGateTest : public PlayerLoopTest, public testing::WithParamInterface<RenderGateCase>
{
};

TEST_P(PlayerLoopRenderGateTest, RenderingPhasesFollowTheFlags)
{
    RecordingGfxDevice device;
    ScopedGfxDevice installed(&device);
    RegisterDefaultPlayerLoopCallbacks();
    PlayerLoopTable& table = GetPlayerLoopTable();
    // These two slots are hooks called from default phases, so the recorders show whether those
    // phases got that far.
    table.slots[kPlayerLoopHookEndOfFrame] = &RecordSlot<kPlayerLoopHookEndOfFrame>;
    table.slots[kPlayerLoopHookAfterRenderFrame] = &RecordSlot<kPlayerLoopHookAfterRenderFrame>;
    SetRenderFlag(GetParam().render);
    SetIsBatchMode(GetParam().batchMode);
    g_Calls.clear();
    // Read before the loop, since the rendered frame hands over this number and moves it on.
    const uint32_t frame = GetDynamicVBOMainThreadFrame();
    PlayerLoop();
    // Switched off here because TearDown does not reset it.
    SetIsBatchMode(false);
    // The device's and the hooks' calls in one list. The texture-upload step
    // (slot 84) needs only the render flag and a valid device: one time slice
    // with the quality level's 2 ms and 4 MiB, in batch mode too.
    std::vector<std::string> expected;
    if (GetParam().render)
        expected = {"IsValidState", "AsyncUploadTimeSlice 2 4 0"};
    if (GetParam().renders)
        expected.insert(expected.end(),
                        {"IsValidState", "BeginFrame", "SetCurrentDisplay 0", "GetSRGBWrite", "SetSRGBWrite false",
                         "SetSRGBWrite false", "EndAllGeometryJobs", EndDynamicVBOFrameCall(frame), "EndFrame",
                         "PresentFrameWithTarget -1", "PresentFrame"});
    expected.insert(expected.end(), GetParam().after.begin(), GetParam().after.end());
    std::vector<std::string> all = FrameCalls(device);
    // The hooks are put after the device's calls whatever their real place among them. The
    // comparison therefore shows the order within either list, not between the two.
    all.insert(all.end(), g_Calls.begin(), g_Calls.end());
    EXPECT_EQ(expected, all);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerLoopRenderGateTest,
    testing::Values(RenderGateCase{"Rendering", true, false, true, {"ResetFrameStats", "122", "100"}},
                    // The end-of-frame calls and the after-render hook need only the render flag.
                    RenderGateCase{"BatchMode", true, true, false, {"ResetFrameStats", "122", "100"}},
                    RenderGateCase{"NoRenderFlag", false, false, false, {"ResetFrameStats"}}),
    [](const testing::TestParamInfo<RenderGateCase>& info) { return info.param.name; });

// A frame with a device that cannot be brought back, then one in which the same device recovers.
TEST_F(PlayerLoopTest, ALostDeviceSkipsTheFrameWithALogAndStillPresents)
{
    RecordingGfxDevice device;
    device.validState = false;
    device.recovers = false;
    // For a device that is not threadable the statistics are reset at the start of the frame, so
    // that ResetFrameStats leads both lists.
    device.threadable = false;
    ScopedGfxDevice installed(&device);
    RegisterDefaultPlayerLoopCallbacks();
    LogCapture capture;
    PlayerLoop();
    ASSERT_EQ(1u, capture.lines.size());
    EXPECT_NE(std::string::npos, capture.lines[0].text.find(
                                     "Skipped rendering frame because GfxDevice is in invalid state (device lost)"));
    // The upload step (slot 84) asks first and skips a lost device; slot 98
    // still asked; nothing rendered and nothing forced presents nothing.
    EXPECT_EQ((std::vector<std::string>{"ResetFrameStats", "IsValidState", "IsValidState", "HandleInvalidState"}),
              FrameCalls(device));
    EXPECT_FALSE(IsPresentPending());

    // A device that recovers renders the frame.
    device.calls.clear();
    // The device is still lost when this frame begins; HandleInvalidState is what brings it back.
    device.recovers = true;
    capture.lines.clear();
    const uint32_t frame = GetDynamicVBOMainThreadFrame();
    PlayerLoop();
    EXPECT_TRUE(capture.lines.empty()) << capture.Text();
    // The state is asked again after the recovery, and that answer lets the frame begin. From
    // there on the calls are those of an ordinary frame.
    EXPECT_EQ((std::vector<std::string>{"ResetFrameStats", "IsValidState", "IsValidState", "HandleInvalidState",
                                        "IsValidState", "BeginFrame", "SetCurrentDisplay 0", "GetSRGBWrite",
                                        "SetSRGBWrite false", "SetSRGBWrite false", "EndAllGeometryJobs",
                                        EndDynamicVBOFrameCall(frame), "EndFrame", "PresentFrameWithTarget -1",
                                        "PresentFrame"}),
              FrameCalls(device));
    EXPECT_FALSE(IsPresentPending()) << "rendered and presented in the same frame";
}

TEST_F(PlayerLoopTest, ARecoveryThatLeavesTheDeviceLostSkipsTheFrame)
{
    // The device says it handled the loss but stays lost: one skip, no endless asking.
    struct StaysLost : RecordingGfxDevice
    {
        // Reports success and leaves the device invalid. It notes the call itself because it does
        // not go through the base class.
        bool HandleInvalidState() override
        {
            calls.push_back("HandleInvalidState");
            return true;
        }
    } device;
    device.validState = false;
    ScopedGfxDevice installed(&device);
    LogCapture capture;
    // Called directly and not through the loop, so the upload step's query is missing from the
    // list.
    RenderFrame(false);
    EXPECT_EQ((std::vector<std::string>{"IsValidState", "HandleInvalidState", "IsValidState"}), device.calls);
    ASSERT_EQ(1u, capture.lines.size());
    EXPECT_NE(std::string::npos, capture.lines[0].text.find("Skipped rendering frame"));
    EXPECT_FALSE(IsPresentPending());
}

// Crosses threading with a forced present; the forced case shows that force and a rendered frame
// together still present once.
struct PresentCase
{
    const char* name;
    bool threadable;
    bool forced;
};

class PlayerLoopPresentTest : public PlayerLoopTest, public testing::WithParamInterface<PresentCase>
{
};

// A rendered frame is presented in the frame that rendered it, threaded or
// not (a frame that renders nothing is in ALostDeviceSkipsTheFrame...).
TEST_P(PlayerLoopPresentTest, PresentsEveryRenderedFrameThreadedOrNot)
{
    RecordingGfxDevice device;
    device.threadable = GetParam().threadable;
    ScopedGfxDevice installed(&device);
    RegisterDefaultPlayerLoopCallbacks();
    // Standing in for a resolution change that the screen manager applied this frame.
    static bool s_Force;
    // Renewed for each case, as the static keeps its value from one to the next.
    s_Force = GetParam().forced;
    GetPlayerLoopTable().slots[101] = nullptr;
    // Takes the place of the default phase in slot 93, which runs ahead of rendering in slot 98.
    // The force is thus set before the present phase looks at it.
    GetPlayerLoopTable().slots[93] = []
    {
        if (s_Force)
            SetPresentForced(true);
    };
    SetPresentationHook(&RecordPresentationHook);
    // The second frame shows that nothing is carried over from the first, neither a force nor a
    // pending present.
    for (int frame = 1; frame <= 2; ++frame)
    {
        SCOPED_TRACE(frame);
        device.calls.clear();
        g_Calls.clear();
        PlayerLoop();
        EXPECT_EQ(1u, device.CountOf("PresentFrameWithTarget"));
        // The frame has to be ended before it is presented; the list checks the order and not just
        // the calls.
        EXPECT_EQ(device.CallsNamed({"EndFrame", "PresentFrameWithTarget"}),
                  (std::vector<std::string>{"EndFrame", "PresentFrameWithTarget -1"}));
        EXPECT_FALSE(IsPresentForced()) << "the present phase clears it";
        EXPECT_FALSE(IsPresentPending());
        EXPECT_EQ((std::vector<std::string>{"present hook 1", "present hook 0"}), g_Calls);
        // The frame statistics are reset once: early for a device that is not threadable, at the end otherwise.
        const std::vector<std::string> order = device.CallsNamed({"ResetFrameStats", "BeginFrame"});
        EXPECT_EQ(GetParam().threadable ? (std::vector<std::string>{"BeginFrame", "ResetFrameStats"})
                                        : (std::vector<std::string>{"ResetFrameStats", "BeginFrame"}),
                  order);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerLoopPresentTest,
                         testing::Values(PresentCase{"Threaded", true, false}, PresentCase{"Direct", false, false},
                                         PresentCase{"DirectAndForced", false, true}),
                         [](const testing::TestParamInfo<PresentCase>& info) { return info.param.name; });

// The first frame is rendered and presented in one call; the second begins inside an open frame
// and leaves its present to the test.
TEST_F(PlayerLoopTest, EachActiveDisplayRendersWithItsHooks)
{
    RecordingGfxDevice device;
    ScopedGfxDevice installed(&device);
    SetPlayerLoopDisplayHook(kPlayerLoopHookDisplayRendered, &RecordDisplayHook119);
    SetPlayerLoopDisplayHook(kPlayerLoopHookDisplayGUI, &RecordDisplayHook120);
    SetPresentationHook(&RecordPresentationHook);
    uint32_t frame = GetDynamicVBOMainThreadFrame();
    // With true RenderFrame presents what it drew; with false, as below, the present stays
    // pending.
    RenderFrame(true);
    EXPECT_EQ((std::vector<std::string>{"119 display 0", "120 display 0", "present hook 1", "present hook 0"}),
              g_Calls);
    // Keeps the dynamic vertex buffer queries that FrameCalls drops, which shows them between the
    // end of the geometry jobs and the end of the buffer's frame.
    EXPECT_EQ((std::vector<std::string>{"IsValidState", "BeginFrame", "SetCurrentDisplay 0", "GetSRGBWrite",
                                        "SetSRGBWrite false", "SetSRGBWrite false", "EndAllGeometryJobs",
                                        "DynamicVBOFrameEndsAtRender", "UsesJobsForDynamicGeometry",
                                        EndDynamicVBOFrameCall(frame), "EndFrame", "PresentFrameWithTarget -1",
                                        "PresentFrame"}),
              WithoutTargetQueries(device.calls))
        << "the GUI pass binds nothing again when the back buffer stayed bound";
    EXPECT_FALSE(IsPresentPending());
    EXPECT_EQ(frame + 1, GetDynamicVBOMainThreadFrame());

    // Already inside a frame: no second begin. The GUI pass and the splash
    // screen draw without sRGB writes, which come back afterwards.
    device.SetSRGBWrite(true);
    device.calls.clear();
    device.SetInsideFrameForTest(true);
    RenderFrame(false);
    // No BeginFrame, EndFrame or present. The setting is read, switched off and set to true again
    // at the end; the frame before ended with false because it had started with false.
    EXPECT_EQ((std::vector<std::string>{"IsValidState", "SetCurrentDisplay 0", "GetSRGBWrite", "SetSRGBWrite false",
                                        "SetSRGBWrite true", "EndAllGeometryJobs", EndDynamicVBOFrameCall(frame + 1)}),
              FrameCalls(device));
    EXPECT_TRUE(device.GetSRGBWrite());
    EXPECT_TRUE(IsPresentPending());
    // Takes the pending present that the second frame left.
    PresentFrame();
}

namespace
{
// The hooks are plain functions without user data, so the device and surfaces of the test have to
// reach them through these globals.
RecordingGfxDevice* s_GUIPassDevice = nullptr;
RenderSurface* s_CameraColor = nullptr;
RenderSurface* s_CameraDepth = nullptr;
RenderSurface* s_GUIColor = nullptr;

// Puts the bound colour surface into words. Whatever is neither the back buffer nor the GUI's
// target has to be the camera's, and the two expectations fail for an unknown surface instead of
// naming it wrongly.
std::string DescribeBoundTarget()
{
    GfxDevice& device = *s_GUIPassDevice;
    RenderSurface* color = device.GetActiveRenderColorSurface(0);
    if (color == device.GetBackBufferColorSurface())
        return "the back buffer";
    if (color == s_GUIColor)
        return "the GUI's own target";
    EXPECT_EQ(color, s_CameraColor);
    EXPECT_EQ(device.GetActiveRenderDepthSurface(), s_CameraDepth);
    return "the camera target, mip " + std::to_string(device.GetCachedState().activeMipLevel) + " face " +
           std::to_string(device.GetCachedState().activeCubemapFace);
}

// Goes through SetRenderTargets, so that the device's cached mip level and cubemap face change
// along with the surfaces.
void BindForGUIPassTest(RenderSurface* color, RenderSurface* depth, int32_t mip, int32_t face)
{
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = color;
    setup.depth = depth;
    setup.mipLevel = mip;
    setup.cubemapFace = face;
    s_GUIPassDevice->SetRenderTargets(setup);
}

void BindBackBufferForTest()
{
    // Noted before binding: the other way round the text would name the back buffer each time and
    // hide what had been bound.
    g_Calls.push_back("back buffer bound over " + DescribeBoundTarget());
    BindForGUIPassTest(s_GUIPassDevice->GetBackBufferColorSurface(), s_GUIPassDevice->GetBackBufferDepthSurface(), 0,
                       -1);
}
} // namespace

// The cameras of a display may leave a render texture bound: the GUI pass
// draws into the back buffer all the same, and the cameras' target is bound
// again after it, whatever the GUI itself left bound.
TEST_F(PlayerLoopTest, TheGUIPassDrawsIntoTheBackBufferAndBindsTheCamerasTargetAgain)
{
    RecordingGfxDevice device;
    ScopedGfxDevice installed(&device);
    s_GUIPassDevice = &device;
    s_CameraColor = device.AllocRenderSurface(true);
    s_CameraDepth = device.AllocRenderSurface(false);
    s_GUIColor = device.AllocRenderSurface(true);
    // The hooks are global and the fixture does not restore them, so the test keeps a copy and
    // puts it back at the end.
    const TextureModuleHooks savedHooks = GetTextureModuleHooks();
    GetTextureModuleHooks().setBackBufferActive = &BindBackBufferForTest;
    // Plays a camera that leaves its render texture bound, with a mip level and face that are easy
    // to recognize afterwards.
    SetPlayerLoopDisplayHook(kPlayerLoopHookDisplayRendered,
                             [](int32_t) { BindForGUIPassTest(s_CameraColor, s_CameraDepth, 2, 3); });
    struct Case
    {
        const char* name;
        void (*gui)(int32_t);
    };
    const Case cases[] = {
        {"the GUI binds nothing", [](int32_t) { g_Calls.push_back("GUI into " + DescribeBoundTarget()); }},
        {"the GUI leaves a target of its own bound",
         [](int32_t)
         {
             g_Calls.push_back("GUI into " + DescribeBoundTarget());
             BindForGUIPassTest(s_GUIColor, nullptr, 0, -1);
         }},
    };
    // Both cases have to give the same four lines: what the GUI leaves bound makes no difference.
    for (const Case& c : cases)
    {
        g_Calls.clear();
        device.calls.clear();
        SetPlayerLoopDisplayHook(kPlayerLoopHookDisplayGUI, c.gui);
        RenderFrame(false);
        // The first bind opens the display. The second is the GUI pass leaving the camera's
        // target, and the GUI then draws. The last line finds the camera's target bound once more,
        // which in the second case proves that the GUI's own target was replaced.
        EXPECT_EQ((std::vector<std::string>{"back buffer bound over the back buffer",
                                            "back buffer bound over the camera target, mip 2 face 3",
                                            "GUI into the back buffer",
                                            "back buffer bound over the camera target, mip 2 face 3"}),
                  g_Calls)
            << c.name;
        // Ends the case: RenderFrame(false) left the present pending.
        PresentFrame();
    }
    GetTextureModuleHooks() = savedHooks;
    device.DeallocRenderSurface(s_CameraColor);
    device.DeallocRenderSurface(s_CameraDepth);
    device.DeallocRenderSurface(s_GUIColor);
    s_GUIPassDevice = nullptr;
    s_GUIColor = nullptr;
}

// A camera of the render manager that notes its renders among the hooks.
class RecordingCamera : public RenderManagerCamera
{
public:
    RecordingCamera(const char* name_, bool target) : name(name_), targetTexture(target) {}
    // The same depth for both cameras of the test, so depth cannot explain the order in which they
    // render.
    float GetDepth() const override { return 0.0f; }
    // The one answer in which the two cameras differ; it decides whether a camera renders before
    // the frame or within it.
    bool HasTargetTexture() const override { return targetTexture; }
    bool IsEnabled() const override { return true; }
    int32_t GetTargetDisplay() const override { return 0; }
    uint32_t GetDepthTextureMode() const override { return 0; }
    bool AspectFollowsScreen() const override { return false; }
    CameraCullingResult* CreateCullingResult() override { return new CameraCullingResult(); }
    // Pairs with CreateCullingResult: what is made with new there is released with delete here.
    // The two have to change together.
    CameraCullingResultDeleter GetCullingResultDeleter() const override
    {
        return [](CameraCullingResult* result) { delete result; };
    }
    void Cull(CameraCullingResult&) override {}
    void PreRenderSetup() override {}
    // Draws nothing and leaves its name, so that the render has its place among the hooks.
    void Render(CameraCullingResult&, uint32_t, CameraRenderCallback, void*) override
    {
        g_Calls.push_back(std::string(name) + " renders");
    }
    void ClearIntermediateRenderers() override {}
    void UpdateAspect() override {}
    void StorePreviousViewProjection() override {}
    uint32_t GetCullingMask() const override { return ~0u; }
    bool UsesReplacementShader() const override { return false; }
    bool IsStereoEnabled() const override { return false; }
    void RenderStereo(CameraCullingResult&, CameraEyeRenderFunction&) override {}
    void RenderEye(CameraCullingResult&, uint32_t) override {}

    const char* name;
    bool targetTexture;
};

TEST_F(PlayerLoopTest, TextureCamerasRenderBeforeTheFrameAndScreenCamerasBeforeTheDisplayHooks)
{
    struct FrameMarks : RecordingGfxDevice
    {
        // Notes the start of the frame in the same list as the cameras, then calls the base class
        // so that the device does enter the frame.
        void BeginFrame() override
        {
            g_Calls.push_back("BeginFrame");
            RecordingGfxDevice::BeginFrame();
        }
    } device;
    ScopedGfxDevice installed(&device);
    RenderManager::Create();
    RecordingCamera screen("screen", false);
    RecordingCamera texture("texture", true);
    // The screen camera is added first and still renders second, so the order does not follow from
    // adding them.
    GetRenderManager()->AddCamera(&screen);
    GetRenderManager()->AddCamera(&texture);
    SetPlayerLoopDisplayHook(kPlayerLoopHookDisplayRendered, &RecordDisplayHook119);
    RenderFrame(false);
    EXPECT_EQ((std::vector<std::string>{"texture renders", "BeginFrame", "screen renders", "119 display 0"}), g_Calls);
    // The cameras are locals, so they leave the manager before it is destroyed and before they go
    // out of scope.
    GetRenderManager()->RemoveCamera(&screen);
    GetRenderManager()->RemoveCamera(&texture);
    RenderManager::Destroy();
    PresentFrame();
}

// The first frame leaves the buffer's frame open, the second closes it, and the frame number shows
// the difference.
TEST_F(PlayerLoopTest, AFrameEndThatALaterPhaseTakesIsLeftToIt)
{
    // A device whose dynamic vertex buffer ends its frame later, waiting for its jobs first when it uses them.
    struct LaterFrameEnd : RecordingGfxDevice
    {
        bool DynamicVBOFrameEndsAtRender() const override { return endsAtRender; }
        bool UsesJobsForDynamicGeometry() const override { return usesJobs; }
        bool endsAtRender = false;
        bool usesJobs = true;
    } device;
    ScopedGfxDevice installed(&device);
    const uint32_t frame = GetDynamicVBOMainThreadFrame();
    RenderFrame(false);
    EXPECT_EQ(0u, device.CountOf("EndDynamicVBOFrame"));
    EXPECT_EQ(0u, device.CountOf("WaitForPendingJobFences"));
    // The number moves on when the buffer's frame ends, and here it has not ended.
    EXPECT_EQ(frame, GetDynamicVBOMainThreadFrame());

    // From now on the frame ends while rendering. As this device uses jobs, the wait for their
    // fences has to come between ending the geometry jobs and ending the buffer's frame.
    device.endsAtRender = true;
    device.calls.clear();
    RenderFrame(false);
    // Still the number read at the start, since the first frame did not use it up.
    EXPECT_EQ(
        (std::vector<std::string>{"EndAllGeometryJobs", "WaitForPendingJobFences", EndDynamicVBOFrameCall(frame)}),
        device.CallsNamed({"EndAllGeometryJobs", "WaitForPendingJobFences", "EndDynamicVBOFrame"}));
    PresentFrame();
}

TEST_F(PlayerLoopTest, WithoutADeviceTheRenderAndPresentPhasesDoNothing)
{
    RegisterDefaultPlayerLoopCallbacks();
    SetPresentationHook(&RecordPresentationHook);
    // A present is asked for without a device to carry it out. The hook must stay silent, yet the
    // request is cleared and cannot reach a later frame.
    SetPresentForced(true);
    PlayerLoop();
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_FALSE(IsPresentPending());
    EXPECT_FALSE(IsPresentForced());
}

// The reset depends on a change during the frame: the mouse was free at the start and taken at the
// end.
TEST_F(PlayerLoopTest, AMouseTakenDuringTheFrameResetsTheInputAtItsEnd)
{
    InputManager* input = NewTestObject<InputManager>();
    SetGameManager(kManagerInputManager, input);
    RegisterDefaultPlayerLoopCallbacks();
    struct Case
    {
        bool atStart;
        bool atEnd;
        bool resets;
    };
    // The four combinations of start and end; free and then taken is the one that resets.
    for (const Case& c :
         {Case{false, false, false}, Case{false, true, true}, Case{true, true, false}, Case{true, false, false}})
    {
        SCOPED_TRACE(std::to_string(c.atStart) + " then " + std::to_string(c.atEnd));
        input->SetMouseUsed(c.atStart);
        // Statics, because the phase put into slot 54 is a plain function and cannot capture the
        // case. They are assigned anew in each pass.
        static InputManager* s_Input;
        static bool s_AtEnd;
        s_Input = input;
        s_AtEnd = c.atEnd;
        // The GUI takes (or lets go of) the mouse between slots 53 and 105.
        GetPlayerLoopTable().slots[54] = [] { s_Input->SetMouseUsed(s_AtEnd); };
        constexpr int32_t kKeyA = 97;
        // A held key makes the reset visible: it is still down after the frame unless the input
        // was reset.
        input->SetKeyState(kKeyA, true);
        PlayerLoop();
        // The value noted at the start of the update, which the change in slot 54 must not alter.
        EXPECT_EQ(c.atStart, GetMouseUsedAtUpdateStart());
        EXPECT_EQ(!c.resets, input->GetKey(kKeyA));
        // Released by hand for the cases without a reset, so that the next one starts with the key
        // up.
        input->SetKeyState(kKeyA, false);
    }
    DestroySingleObject(input);
}

void RecordManagedMethod(PlayerManagedMethod method)
{
    // Indexed by the enumeration's value, so the names have to stay in the order of its members.
    const char* names[] = {"CallLowMemory", "InvokeOnBeforeRender", "ExecuteTasks", "FireDisplaysUpdated"};
    g_Calls.push_back(names[static_cast<int>(method)]);
}

TEST_F(PlayerLoopTest, TheScriptingPhasesCallTheirManagedMethods)
{
    PlayerScriptingInterface scripting;
    scripting.invokeMethod = &RecordManagedMethod;
    // Has a function of its own since it passes an argument, which is noted along with the name.
    scripting.sendMouseEvents = [](int32_t argument)
    { g_Calls.push_back("DoSendMouseEvents " + std::to_string(argument)); };
    SetPlayerScriptingInterface(scripting);
    BuildSettings* build = NewTestObject<BuildSettings>();
    build->usesOnMouseEvents = false;
    SetGameManager(kManagerBuildSettings, build);
    InstallTime();
    RegisterDefaultPlayerLoopCallbacks();
    // Leaves a notice for the first frame to find, which calls FireDisplaysUpdated.
    NotifyDisplayListChanged();

    // Enough time for one fixed step of 0.02 s, and ExecuteTasks shows in this frame. The 0.01 s
    // added for the second frame bring no further call of it.
    AdvanceFrame(0.025);
    PlayerLoop();
    EXPECT_EQ((std::vector<std::string>{"FireDisplaysUpdated", "ExecuteTasks", "InvokeOnBeforeRender"}), g_Calls);

    // The notice was taken; mouse events only when the build says scripts use them.
    g_Calls.clear();
    build->usesOnMouseEvents = true;
    AdvanceFrame(0.01);
    PlayerLoop();
    EXPECT_EQ((std::vector<std::string>{"DoSendMouseEvents 1", "InvokeOnBeforeRender"}), g_Calls);

    // The interface is global and TearDown does not reset it, so an empty one is put back here.
    SetPlayerScriptingInterface(PlayerScriptingInterface());
    // The slot is emptied first, so that it does not point to a destroyed object.
    SetGameManager(kManagerBuildSettings, nullptr);
    DestroySingleObject(build);
}

TEST_F(PlayerLoopTest, FlagsAndTheTargetFrameRate)
{
    EXPECT_EQ(-1, GetTargetFrameRate());
    SetTargetFrameRate(45);
    EXPECT_EQ(45, GetTargetFrameRate());
    // Puts back the value that the test found at its start, for the tests that run after it.
    SetTargetFrameRate(-1);

    SetRenderFlag(false);
    EXPECT_FALSE(GetRenderFlag());
    SetRenderFlag(true);
    EXPECT_TRUE(GetRenderFlag());

    // Asked from slot 0, the first that the loop runs, so the flag has to be set before any phase
    // begins.
    GetPlayerLoopTable().slots[0] = [] { g_Calls.push_back(IsPlayingThisFrame() ? "playing" : "not playing"); };
    PlayerLoop();
    EXPECT_EQ(std::vector<std::string>{"playing"}, g_Calls);
}
} // namespace
