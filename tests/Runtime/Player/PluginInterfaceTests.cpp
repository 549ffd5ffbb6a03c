/*
 * Checks the function tables plug-ins are handed: an interface registry keyed by a two-part
 * identifier, a graphics table for device events and event ID ranges, camera render hooks, claims
 * on shader and program types, and reserved shader keywords. The state behind them belongs to the
 * whole process, so the suite runs the runtime initialisation once, and tests that need fresh
 * counters or empty hook lists hand their body to a child process. The device event test takes its
 * callbacks out again, and the concurrent one measures from wherever the counter stands. The last
 * test stays outside the fixture because it must see the registry before initialisation and after
 * cleanup.
 */
#include "Runtime/Player/PluginInterface.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Shaders/ShaderCompilerExtensions.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Plug-ins index the tables as C arrays of function pointers.
static_assert(offsetof(ICorvaInterfaces, GetInterface) == 0 * sizeof(void*));
// With 8-byte pointers the entries sit at bytes 0, 8, 16 and 24; moving one would make an already
// built plug-in call a different function.
static_assert(offsetof(ICorvaInterfaces, RegisterInterface) == 1 * sizeof(void*));
static_assert(offsetof(ICorvaInterfaces, GetInterfaceSplit) == 2 * sizeof(void*));
static_assert(offsetof(ICorvaInterfaces, RegisterInterfaceSplit) == 3 * sizeof(void*));
// The size catches an entry appended at the end, which the offsets alone would not notice.
static_assert(sizeof(ICorvaInterfaces) == 4 * sizeof(void*));
static_assert(offsetof(ICorvaGraphics, GetRenderer) == 0 * sizeof(void*));
static_assert(offsetof(ICorvaGraphics, RegisterDeviceEventCallback) == 1 * sizeof(void*));
static_assert(offsetof(ICorvaGraphics, UnregisterDeviceEventCallback) == 2 * sizeof(void*));
static_assert(offsetof(ICorvaGraphics, ReserveEventIDRange) == 3 * sizeof(void*));
// As above: a fifth entry changes the size even though the four offsets still hold.
static_assert(sizeof(ICorvaGraphics) == 4 * sizeof(void*));

class PluginInterfaceTest : public testing::Test
{
protected:
    // This registers the graphics table. Without it Graphics() would dereference the null that
    // GetInterface answers before initialisation.
    static void SetUpTestSuite() { RunRuntimeInitializations(); }

    static ICorvaInterfaces& Registry() { return *GetPluginInterfaceRegistry(); }
    // Goes through the registry as a plug-in would. The registry hands out untyped pointers, so
    // the cast is right only while the table registered under this identifier is an
    // ICorvaGraphics.
    static ICorvaGraphics& Graphics()
    {
        return *static_cast<ICorvaGraphics*>(Registry().GetInterface(kCorvaGraphicsInterfaceGUID));
    }
};

int g_Tables[8];

// The registrations are not taken back at the end, so other tests in this process need identifiers
// of their own.
TEST_F(PluginInterfaceTest, IdentifiersDifferInEitherHalfAndTheFirstRegistrationStays)
{
    // Pairs that share one half with another: a comparison of one half alone
    // would merge them.
    const std::pair<CorvaInterfaceGUID, void*> registered[] = {
        {{0x100, 5}, &g_Tables[0]}, {{0x100, 2}, &g_Tables[1]}, {{0x0FF, 5}, &g_Tables[2]},
        {{0x101, 0}, &g_Tables[3]}, {{0x100, 5}, &g_Tables[4]}, // a second registration of the first
    };
    // The two ways to register are mixed on purpose: the loop below looks up each entry both ways,
    // so both must work on the same map.
    Registry().RegisterInterface(registered[0].first, registered[0].second);
    Registry().RegisterInterfaceSplit(0x100, 2, &g_Tables[1]);
    Registry().RegisterInterface(registered[2].first, registered[2].second);
    Registry().RegisterInterfaceSplit(0x101, 0, &g_Tables[3]);
    // {0x100, 5} already belongs to g_Tables[0], so this call must change nothing. The loop stops
    // before index 4 and expects g_Tables[0] at index 0.
    Registry().RegisterInterfaceSplit(0x100, 5, &g_Tables[4]);

    for (int i = 0; i < 4; ++i)
    {
        const CorvaInterfaceGUID guid = registered[i].first;
        SCOPED_TRACE(i);
        EXPECT_EQ(registered[i].second, Registry().GetInterface(guid));
        EXPECT_EQ(registered[i].second, Registry().GetInterfaceSplit(guid.high, guid.low));
    }
    // {0x100, 3} falls between the registered low halves 2 and 5, which catches a lookup that
    // settles for a neighbour; {5, 0x100} is a registered pair with its halves exchanged.
    for (const CorvaInterfaceGUID unknown :
         {CorvaInterfaceGUID{0x100, 3}, CorvaInterfaceGUID{5, 0x100}, CorvaInterfaceGUID{0, 0}})
    {
        EXPECT_EQ(nullptr, Registry().GetInterface(unknown));
        EXPECT_EQ(nullptr, Registry().GetInterfaceSplit(unknown.high, unknown.low));
    }

    // A null table is no registration: the identifier stays free.
    Registry().RegisterInterfaceSplit(0x200, 1, nullptr);
    Registry().RegisterInterfaceSplit(0x200, 1, &g_Tables[5]);
    // Had the null been stored, the rule that the first registration stays would have kept
    // g_Tables[5] out.
    EXPECT_EQ(&g_Tables[5], Registry().GetInterfaceSplit(0x200, 1));
}

// Calls are logged as "callback:event" in the order they happen. The callbacks receive no user
// pointer, so the log has to be a global.
std::vector<std::string> g_DeviceEvents;

// Each N instantiates a separate function with its own address, which is what registration and
// removal tell callbacks apart by.
template <int N> void DeviceEventCallback(int eventType)
{
    g_DeviceEvents.push_back(std::to_string(N) + ":" + std::to_string(eventType));
}

TEST_F(PluginInterfaceTest, DeviceEventCallbacksAreAddedRemovedInOrderAndRefusedPastCapacity)
{
    // Uses the literal halves instead of the named constant, so that changing the identifier
    // plug-ins were built with shows up here.
    ASSERT_NE(nullptr, Registry().GetInterfaceSplit(0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull));
    // The graphics table registers into this engine array, so the test can count its entries and
    // raise events on it directly.
    CallbackArray<int>& callbacks = EngineCallbacks::Get().gfxDeviceEvent;
    // Other parts may have registered already, so the checks are relative to this count.
    const uint32_t before = callbacks.GetNumRegistered();
    g_DeviceEvents.clear();
    Graphics().RegisterDeviceEventCallback(&DeviceEventCallback<1>);
    Graphics().RegisterDeviceEventCallback(&DeviceEventCallback<2>);
    Graphics().RegisterDeviceEventCallback(&DeviceEventCallback<3>);
    Graphics().RegisterDeviceEventCallback(nullptr);
    Graphics().UnregisterDeviceEventCallback(&DeviceEventCallback<2>);
    Graphics().UnregisterDeviceEventCallback(&DeviceEventCallback<4>); // never registered
    // Three were added and one removed; the null callback and the removal of one that was not
    // registered leave the count alone.
    ASSERT_EQ(before + 2, callbacks.GetNumRegistered());
    callbacks.Invoke(1);
    EXPECT_EQ((std::vector<std::string>{"1:1", "3:1"}), g_DeviceEvents);

    // The same callback is accepted again and again, each time taking another slot, until the
    // array is full.
    while (callbacks.GetNumRegistered() < kMaxCallback)
        Graphics().RegisterDeviceEventCallback(&DeviceEventCallback<5>);
    {
        LogCapture capture;
        Graphics().RegisterDeviceEventCallback(&DeviceEventCallback<6>);
        EXPECT_NE(std::string::npos, capture.Text().find("Callback registration failed. Increase kMaxCallback."));
    }
    EXPECT_EQ(kMaxCallback, callbacks.GetNumRegistered());
    EXPECT_FALSE(callbacks.IsRegistered(&DeviceEventCallback<6>));

    // Loops until no copy is left, because the fill above registered the same callback several
    // times.
    while (callbacks.IsRegistered(&DeviceEventCallback<5>))
        Graphics().UnregisterDeviceEventCallback(&DeviceEventCallback<5>);
    Graphics().UnregisterDeviceEventCallback(&DeviceEventCallback<1>);
    Graphics().UnregisterDeviceEventCallback(&DeviceEventCallback<3>);
    // The array outlives this test, so it must end as it began.
    EXPECT_EQ(before, callbacks.GetNumRegistered());
}

TEST_F(PluginInterfaceTest, EventIDRangesStartAfterSevenAndRefuseToWrap)
{
    // The exact numbers below hold only for a counter nobody has used yet, hence the separate
    // process.
    if (testing_child::DelegateToChild({}))
        return;
    // The answer is the last ID of the range: the counter starts at 7, so two IDs are 8 and 9, and
    // the next two are 10 and 11.
    EXPECT_EQ(9, Graphics().ReserveEventIDRange(2));
    EXPECT_EQ(11, Graphics().ReserveEventIDRange(2));
    // A count of 0 reserves nothing and reports where the counter stands; the concurrent test
    // relies on this.
    EXPECT_EQ(11, Graphics().ReserveEventIDRange(0));
    // With the counter at 11, INT_MAX - 10 is the smallest count that no longer fits: the sum
    // would be INT_MAX + 1. Negative counts are refused too, as they would move the counter back
    // over IDs already given out.
    for (const int refused : {INT_MAX - 10, INT_MAX, -1, INT_MIN})
    {
        SCOPED_TRACE(refused);
        LogCapture capture;
        EXPECT_EQ(11, Graphics().ReserveEventIDRange(refused)) << "the counter as it stands";
        EXPECT_NE(std::string::npos, capture.Text().find("ReserveEventIDRange"));
    }
    // Up to the last value that fits, and no further.
    EXPECT_EQ(INT_MAX, Graphics().ReserveEventIDRange(INT_MAX - 11));
    LogCapture capture;
    // The counter is at its maximum, so even one more ID would wrap; the refusal again answers the
    // unchanged counter.
    EXPECT_EQ(INT_MAX, Graphics().ReserveEventIDRange(1));
}

TEST_F(PluginInterfaceTest, ConcurrentReservationsGetDisjointRanges)
{
    constexpr int kThreads = 6;
    constexpr int kCalls = 2000;
    constexpr int kCount = 3;
    // Each thread appends to its own vector only, so the recording needs no lock.
    std::vector<std::vector<int>> ends(kThreads);
    // Earlier tests in this process may have moved the counter, so the expected IDs are computed
    // from its current position.
    const int start = Graphics().ReserveEventIDRange(0);
    {
        // All threads start together, so that their calls overlap.
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(
                [&, t]
                {
                    // A simple barrier: each thread counts itself in and yields until all six have
                    // arrived.
                    ready.fetch_add(1);
                    while (ready.load() < kThreads)
                        std::this_thread::yield();
                    for (int i = 0; i < kCalls; ++i)
                        ends[t].push_back(Graphics().ReserveEventIDRange(kCount));
                });
        // Joining comes before the results are read, and before the vector and the counter that
        // the threads refer to are destroyed.
        for (std::thread& thread : threads)
            thread.join();
    }
    std::vector<int> all;
    for (const std::vector<int>& some : ends)
        all.insert(all.end(), some.begin(), some.end());
    // Which thread gets which range is up to the scheduler, so only the sorted set of answers can
    // be predicted.
    std::sort(all.begin(), all.end());
    // Each answer ends a range of kCount: together they tile the IDs after start.
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(start + kCount * int(i + 1), all[i]) << "at " << i;
    // 6 threads times 2000 calls times 3 IDs moves the counter by 36000 in total.
    EXPECT_EQ(start + kThreads * kCalls * kCount, Graphics().ReserveEventIDRange(0));
}

// Render and query hooks write to the same log, so one comparison covers which hooks ran, in what
// order and with what arguments.
std::vector<std::string> g_Hooks;
// What each query hook answers, by hook.
bool g_QueryAnswers[2];

template <int N> void RenderHook(int phase, int index)
{
    g_Hooks.push_back("render" + std::to_string(N) + " " + std::to_string(phase) + " " + std::to_string(index));
}

// N also indexes g_QueryAnswers, so only 0 and 1 are valid here. The answer is read at call time,
// which lets each case set it beforehand.
template <int N> bool QueryHook(int argument, int kind)
{
    g_Hooks.push_back("query" + std::to_string(N) + " " + std::to_string(argument) + " " + std::to_string(kind));
    return g_QueryAnswers[N];
}

TEST_F(PluginInterfaceTest, CameraRenderHooksAreCalledAndQueriedByKind)
{
    if (testing_child::DelegateToChild({}))
        return;
    // Includes kind 0, which answers true when every hook says false: with no hook at all the
    // answer is still false.
    for (int kind : {0, 1, 2, 3})
        EXPECT_FALSE(QueryCameraRenderHooks(7, kind)) << "an empty list answers false for kind " << kind;
    CallCameraRenderHooks(1, 0);
    EXPECT_TRUE(g_Hooks.empty());

    // Either function of a pair may be missing: the pairs below add one that only renders and one
    // that only answers queries.
    RegisterCameraRenderHook(&RenderHook<0>, &QueryHook<0>);
    RegisterCameraRenderHook(nullptr, nullptr); // nothing to call: ignored
    RegisterCameraRenderHook(&RenderHook<1>, nullptr);
    RegisterCameraRenderHook(nullptr, &QueryHook<1>);
    CallCameraRenderHooks(1, 4);
    CallCameraRenderHooks(0, 4);
    // Hooks run in registration order with both arguments passed through, and the entry without a
    // render function is skipped.
    EXPECT_EQ((std::vector<std::string>{"render0 1 4", "render1 1 4", "render0 0 4", "render1 0 4"}), g_Hooks);

    struct Case
    {
        int kind;
        bool answers[2];
        bool expected;
        std::vector<std::string> asked;
    };
    // Kind 0 is true when no hook says true and kind 1 when one does; both stop asking at the
    // first true, as {true, false} under kind 0 shows by leaving out query1. Kind 2 asks every
    // hook but answers false, and other kinds ask none.
    const Case cases[] = {
        {0, {false, false}, true, {"query0 7 0", "query1 7 0"}},
        {0, {false, true}, false, {"query0 7 0", "query1 7 0"}},
        {0, {true, false}, false, {"query0 7 0"}},
        {1, {false, false}, false, {"query0 7 1", "query1 7 1"}},
        {1, {false, true}, true, {"query0 7 1", "query1 7 1"}},
        {1, {true, true}, true, {"query0 7 1"}},
        {2, {true, true}, false, {"query0 7 2", "query1 7 2"}},
        {3, {true, true}, false, {}},
        {-1, {true, true}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " answers " << c.answers[0] << c.answers[1]);
        g_QueryAnswers[0] = c.answers[0];
        g_QueryAnswers[1] = c.answers[1];
        // The log still holds the calls of the previous case, which would otherwise count as asked
        // here.
        g_Hooks.clear();
        EXPECT_EQ(c.expected, QueryCameraRenderHooks(7, c.kind));
        EXPECT_EQ(c.asked, g_Hooks);
    }
}

TEST_F(PluginInterfaceTest, ShaderAndProgramClaimsAreBitsOfTheTypeModulo32)
{
    // Claims add up for the life of the process, so the unclaimed state checked first needs a
    // process of its own.
    if (testing_child::DelegateToChild({}))
        return;
    EXPECT_FALSE(PluginClaimsShaderType(0));
    EXPECT_FALSE(PluginClaimsProgramType(0));
    RegisterShaderProgramClaim(0, 0); // claims nothing: ignored
    // The first mask holds shader types and the second program types; each of these calls fills
    // one and leaves the other as it was.
    RegisterShaderProgramClaim(1u << 3, 0);
    RegisterShaderProgramClaim(0, 1u << 0 | 1u << 31);

    struct Case
    {
        int type;
        bool shader;
        bool program;
    };
    // 35 is 32 + 3 and 63 is 32 + 31, so they fall on the claimed bits 3 and 31. Types 0 and 3
    // each appear in one mask only, which shows that the masks are kept apart.
    const Case cases[] = {{3, true, false},  {35, true, false}, {0, false, true},  {32, false, true},
                          {31, false, true}, {63, false, true}, {1, false, false}, {4, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.shader, PluginClaimsShaderType(c.type));
        EXPECT_EQ(c.program, PluginClaimsProgramType(c.type));
    }
    // The shader system asks the same claims by program stage.
    EXPECT_TRUE(ExtensionHandlesStage(0));
    // Bit 3 is claimed as a shader type only, and stages are checked against the program claims.
    EXPECT_FALSE(ExtensionHandlesStage(3));
}

TEST_F(PluginInterfaceTest, ReservedKeywordsJoinTheKeywordTableAndMatchKeywordSets)
{
    CorvaShaderCompilerExtPluginConfigure* configure = GetShaderCompilerExtPluginConfigure();
    ASSERT_NE(nullptr, configure);
    // A copy, so that the comparison after the null call is with the earlier state.
    const ShaderKeywordSet before = configure->GetReservedKeywords();
    configure->ReserveKeyword(nullptr);
    EXPECT_EQ(before, configure->GetReservedKeywords()) << "a null name is ignored";

    // From here calls go through the interface type, as they do from a plug-in.
    ICorvaShaderCompilerExtPluginConfigure& plugin = *configure;
    plugin.ReserveKeyword("PLUGIN_RESERVED_KEYWORD");
    // Gives the index the map holds for the name; the checks on the sets below fail if the
    // reservation used another one.
    const int index = ShaderKeywordMap::Create("PLUGIN_RESERVED_KEYWORD");
    ASSERT_GE(index, 32) << "a new name, after the built-in keywords";
    EXPECT_STREQ("PLUGIN_RESERVED_KEYWORD", ShaderKeywordMap::GetName(index));

    ShaderKeywordSet with;
    with.Enable(5);
    with.Enable(index);
    ShaderKeywordSet without;
    without.Enable(5);
    // Takes a neighbouring index, so the two sets differ only in the reserved keyword. At 255 the
    // neighbour below is used, as 256 would be the next.
    without.Enable(index == 255 ? 254 : index + 1);
    EXPECT_TRUE(UsesReservedKeyword(with));
    EXPECT_FALSE(UsesReservedKeyword(without));
    EXPECT_FALSE(UsesReservedKeyword(ShaderKeywordSet()));
    EXPECT_TRUE(ExtensionClaimsKeywords(with)) << "the shader system sees the reservation";

    // Masks accumulate: 0x5 and 0x10 together give 0x15.
    plugin.AddFirstMask(0x5);
    plugin.AddFirstMask(0x10);
    plugin.AddSecondMask(0x80000000u);
    // Only the bits added here are compared, so bits that others have set do not matter.
    EXPECT_EQ(0x15u, configure->GetFirstMask() & 0x15u);
    EXPECT_EQ(0x80000000u, configure->GetSecondMask() & 0x80000000u);
}

// Like g_Tables, these serve only as distinct addresses to register.
int g_Early;
int g_Late;

// In a child of its own, where nothing has run the runtime initialisation:
// the map comes first (before the graphics interface and the other parts'
// registrations at order 0), and the cleanup frees it all.
TEST(PluginInterfaceLifetime, TheRegistryLivesFromTheRuntimeInitialisationToItsCleanup)
{
    if (testing_child::DelegateToChild({}))
        return;
    // The same reference is used before, during and after the lifetime: the registry object stays,
    // and only what it holds comes and goes.
    ICorvaInterfaces& registry = *GetPluginInterfaceRegistry();
    EXPECT_EQ(nullptr, registry.GetInterface(kCorvaGraphicsInterfaceGUID));
    EXPECT_EQ(nullptr, GetShaderCompilerExtPluginConfigure());
    // Both must be registered before the initialisations run. Order -2 comes before the map is
    // created and order 0 after it, so the same kind of call is refused in one and accepted in the
    // other.
    RegisterRuntimeInitializeAndCleanup::Register(
        [](void*) { GetPluginInterfaceRegistry()->RegisterInterfaceSplit(0x51, 1, &g_Early); }, nullptr, -2);
    RegisterRuntimeInitializeAndCleanup::Register(
        [](void*) { GetPluginInterfaceRegistry()->RegisterInterfaceSplit(0x52, 1, &g_Late); }, nullptr, 0);
    {
        LogCapture capture;
        RunRuntimeInitializations();
        EXPECT_NE(std::string::npos, capture.Text().find("outside the runtime's lifetime"))
            << "before the map exists nothing registers";
    }
    // The refused registration is dropped, not queued until the map exists.
    EXPECT_EQ(nullptr, registry.GetInterfaceSplit(0x51, 1));
    EXPECT_EQ(&g_Late, registry.GetInterfaceSplit(0x52, 1));
    ASSERT_NE(nullptr, registry.GetInterface(kCorvaGraphicsInterfaceGUID));
    EXPECT_EQ(kRendererBeforeFirstDevice,
              static_cast<ICorvaGraphics*>(registry.GetInterface(kCorvaGraphicsInterfaceGUID))->GetRenderer());
    EXPECT_NE(nullptr, GetShaderCompilerExtPluginConfigure());

    // Lookups after this must answer null again instead of reaching into the freed map.
    RunRuntimeCleanups();
    EXPECT_EQ(nullptr, registry.GetInterface(kCorvaGraphicsInterfaceGUID));
    EXPECT_EQ(nullptr, registry.GetInterfaceSplit(0x52, 1));
    EXPECT_EQ(nullptr, GetShaderCompilerExtPluginConfigure());
    EXPECT_FALSE(QueryCameraRenderHooks(0, 0));
    EXPECT_EQ(0, GetNativePluginCount());
}
} // namespace
