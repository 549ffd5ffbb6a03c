/*
 * Tests how the graphics device is chosen, created, installed and taken down. The command line
 * gives a requested threading mode, the shell's API number gives a renderer id, and both, with the
 * core count and the kind of run, decide between a plain device, a client with a render thread and
 * a client without one. Factories registered per renderer id make recording devices, so the tests
 * can read which device was made and what it was told. Nearly all of this state is global, so the
 * fixture sets it before each test and puts it back afterwards; options must be parsed before the
 * device is created.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Platform/UIKit/SystemInfo.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TextureModuleHooks.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Threads/Thread.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/GfxDevice/GfxThreadedTestSupport.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>
#include "tests/TestSupport/ProgramCommandLine.h"

namespace
{
// The steps seen by the installation test, in order. It is global because the callbacks are plain
// function pointers and cannot capture anything.
std::vector<std::string> g_Events;

// Device creation on the recording device with a shell whose answers each
// test sets; whatever creation installed is taken down after each test.
class GfxDeviceSetupTest : public testing::Test
{
protected:
    // Googletest calls this once per suite, and the derived fixtures inherit it, so it runs again
    // for each of their suites in the same process.
    static void SetUpTestSuite() { RunRuntimeInitializations(); }

    void SetUp() override
    {
        GetGraphicsCaps() = GraphicsCaps();
        GetTextureModuleHooks() = TextureModuleHooks();
        TextureIdMap::Uninitialize();
        SetRequestedGfxThreadingMode(kGfxThreadingAutomatic);
        SetGfxThreadingMode(0);
        SetShellRenderingAPI(3);
        SetShellOSVersionOverride(60100);
        systeminfo::SetProcessorCountOverride(4);
        // The slot is saved and then emptied, so that a filled slot later in the test can only
        // come from device creation.
        m_SavedSlot = GetPlayerLoopTable().slots[kPlayerLoopSlotEndDynamicVBOFrame];
        GetPlayerLoopTable().slots[kPlayerLoopSlotEndDynamicVBOFrame] = nullptr;
        settings = NewTestObject<PlayerSettings>();
        SetGameManager(kManagerPlayerSettings, settings);
        g_Events.clear();
        // Starts from a command line with no options, so the test runner's own arguments cannot
        // influence a test.
        Use({});
    }
    void TearDown() override
    {
        // The device goes first, while the player settings, the overrides and any thread platform
        // the test used are still in place.
        DestroyGfxDevice();
        TextureIdMap::Uninitialize();
        // The manager table lets go of the object before it is destroyed, so it does not keep a
        // dangling pointer.
        SetGameManager(kManagerPlayerSettings, nullptr);
        DestroySingleObject(settings);
        // Only tests that called UseBuildAPIs have build settings to remove.
        if (build != nullptr)
        {
            SetGameManager(kManagerBuildSettings, nullptr);
            DestroySingleObject(build);
        }
        RestoreProgramCommandLine();
        SetRequestedGfxThreadingMode(kGfxThreadingAutomatic);
        SetGfxThreadingMode(0);
        SetShellRenderingAPI(3);
        SetShellOSVersionOverride(0);
        SetShellGfxInitedCallback(nullptr);
        systeminfo::SetProcessorCountOverride(0);
        GetPlayerLoopTable().slots[kPlayerLoopSlotEndDynamicVBOFrame] = m_SavedSlot;
        GetTextureModuleHooks() = TextureModuleHooks();
        GetGraphicsCaps() = GraphicsCaps();
        SetThreadPlatform(nullptr);
    }

    // The command line after the program name.
    void Use(std::vector<const char*> arguments)
    {
        // The array is kept in a member so that the pointers passed on stay valid through
        // TearDown, which restores the program's own command line.
        m_Arguments = {"corva-player"};
        m_Arguments.insert(m_Arguments.end(), arguments.begin(), arguments.end());
        SetupCommandLineArguments(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }
    void UseBuildAPIs(std::vector<int32_t> apis)
    {
        // Call this at most once in a test: TearDown destroys only the object that build points to
        // at the end.
        build = NewTestObject<BuildSettings>();
        for (int32_t api : apis)
            build->m_GraphicsAPIs.push_back(api);
        SetGameManager(kManagerBuildSettings, build);
    }
    // As the shell starts: options first, then the device.
    GfxDevice* Start(std::vector<const char*> arguments)
    {
        Use(std::move(arguments));
        // Creation reads the requested mode, so without this step the threading options on the
        // command line would have no effect.
        ParseGfxThreadingOptions();
        return InitializeGfxDevice(0);
    }
    static bool NothingInstalled()
    {
        // Looks for the four traces of an installation. The slot check relies on SetUp having
        // emptied it.
        return GetGfxDevice() == nullptr && !TextureIdMap::IsInitialized() &&
               GetPlayerLoopTable().slots[kPlayerLoopSlotEndDynamicVBOFrame] == nullptr &&
               GetUncheckedRealGfxDevice() == nullptr;
    }

    // The members outlive TearDown, so the manager table and the factories still exist while the
    // device is destroyed.
    ManagerTableScope managers;
    ScopedTestDeviceFactories factories;
    PlayerSettings* settings = nullptr;
    BuildSettings* build = nullptr;

private:
    std::vector<const char*> m_Arguments;
    PlayerLoopFunction m_SavedSlot = nullptr;
};

// initial is the requested mode before parsing and requested the one expected after it. The
// options map to 0 for direct, 1 for mt and 2 for st.
struct OptionsCase
{
    const char* name;
    std::vector<const char*> arguments;
    int initial;
    int requested;
};

class GfxThreadingOptionsTest : public GfxDeviceSetupTest, public testing::WithParamInterface<OptionsCase>
{
};

// The order is a fixed precedence, not the position on the command line: direct beats st, and st
// beats mt. So "-force-gfx-mt -force-gfx-st" starting from 3 ends at 2.
TEST_P(GfxThreadingOptionsTest, TheFirstOfDirectStAndMtDecides)
{
    const OptionsCase& c = GetParam();
    Use(c.arguments);
    SetRequestedGfxThreadingMode(c.initial);
    ParseGfxThreadingOptions();
    EXPECT_EQ(c.requested, GetRequestedGfxThreadingMode());
}

// Most cases start from 3, which none of the options yields, so a changed value shows that an
// option was recognised. The names become part of the test names and must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, GfxThreadingOptionsTest,
    testing::Values(OptionsCase{"None", {}, 3, 3}, OptionsCase{"NoneKeepsAnEarlierValue", {}, 0, 0},
                    OptionsCase{"Direct", {"-force-gfx-direct"}, 3, 0}, OptionsCase{"St", {"-force-gfx-st"}, 3, 2},
                    OptionsCase{"Mt", {"-force-gfx-mt"}, 3, 1},
                    OptionsCase{"StOverMt", {"-force-gfx-mt", "-force-gfx-st"}, 3, 2},
                    OptionsCase{"DirectOverSt", {"-force-gfx-st", "-force-gfx-direct"}, 3, 0},
                    OptionsCase{"DirectOverAll", {"-force-gfx-mt", "-force-gfx-st", "-force-gfx-direct"}, 3, 0},
                    OptionsCase{"OptionCaseIgnored", {"-FORCE-GFX-MT"}, 3, 1},
                    OptionsCase{"LongerNameIsNoOption", {"-force-gfx-mtx"}, 3, 3}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

TEST_F(GfxDeviceSetupTest, TheShellsAPIGivesTheRendererAndOnlyMetalOfOursIsThreadable)
{
    // Pairs of shell API and renderer id. The APIs 2, 3 and 4 have their own renderer, and the
    // other numbers tried, negative ones included, fall back to 4. An API equal to a renderer id,
    // such as 16, gets no special treatment.
    const std::pair<int, int> apis[] = {{2, 8}, {3, 11}, {4, 16}, {0, 4}, {1, 4}, {5, 4}, {-1, 4}, {16, 4}};
    for (const auto& [api, renderer] : apis)
        EXPECT_EQ(renderer, RendererFromShellAPI(api)) << api;

    // Of the ids the shell's API can lead to here, 8, 11, 16 and 4, only 16 is in this set.
    const std::set<int> threadable = {1, 2, 12, 13, 14, 16, 18, 20, 21, 22};
    for (int renderer = -2; renderer <= 40; ++renderer)
        EXPECT_EQ(threadable.count(renderer) == 1, IsThreadableRenderer(renderer)) << renderer;
    // An id far above the range of the loop must not be taken for one of the low ids.
    EXPECT_FALSE(IsThreadableRenderer(1 << 20));
    for (int renderer : {8, 11, 17, 4})
        EXPECT_FALSE(IsThreadableRenderer(renderer)) << renderer;
}

TEST_F(GfxDeviceSetupTest, OnlyTheDeviceIDsAreMadeAndOnlyByTheirFactory)
{
    RegisterGfxDeviceFactory(17, &ScopedTestDeviceFactories::Make);
    // Renderer 12 gets a factory although it is not an id that can be created, so the loop further
    // down shows that the id is checked before the factory is asked.
    RegisterGfxDeviceFactory(12, &ScopedTestDeviceFactories::Make);
    for (int renderer : {8, 11, 16, 17})
    {
        ScopedTestDeviceFactories::s_Renderers.clear();
        GfxDevice* device = CreateRealGfxDevice(renderer);
        ASSERT_NE(nullptr, device) << renderer;
        EXPECT_EQ(std::vector<int>{renderer}, ScopedTestDeviceFactories::s_Renderers);
        // CreateRealGfxDevice installs nothing globally, so the caller owns the device and deletes
        // it.
        CORVA_DELETE(device, kMemGfxDevice);
    }
    ScopedTestDeviceFactories::s_Renderers.clear();
    for (int renderer : {12, 4, 0, -1, 23, 1000})
        EXPECT_EQ(nullptr, CreateRealGfxDevice(renderer)) << renderer;
    EXPECT_TRUE(ScopedTestDeviceFactories::s_Renderers.empty()) << "no factory is asked for another id";
    RegisterGfxDeviceFactory(12, nullptr);
    // Registering null removes a factory. Renderer 11 was created above, so the null result that
    // follows comes from the missing factory and not from the id.
    RegisterGfxDeviceFactory(11, nullptr);
    EXPECT_EQ(nullptr, CreateRealGfxDevice(11)) << "without its factory";

    LogCapture capture;
    // Renderer 23 is refused at registration with a log line, whereas 12 was merely left unused.
    RegisterGfxDeviceFactory(23, &ScopedTestDeviceFactories::Make);
    EXPECT_NE(std::string::npos, capture.Text().find("no device factory can be registered for renderer 23"));
}

// The order matters: the decision test uses the value as an index into its table of threading
// modes.
enum class Made
{
    Nothing,
    Direct,
    ClientWithRenderThread,
    ClientWithoutRenderThread,
};

struct DecisionCase
{
    const char* name;
    std::vector<const char*> arguments;
    int processors;
    int api;
    Made made;
};

class GfxDeviceDecisionTest : public GfxDeviceSetupTest, public testing::WithParamInterface<DecisionCase>
{
};

TEST_P(GfxDeviceDecisionTest, OptionsCoresRunKindAndRendererDecideHowTheDeviceRuns)
{
    const DecisionCase& c = GetParam();
    // These cases start and join real threads, so a deadlock should fail the test and not block
    // the run.
    HangGuard guard;
    systeminfo::SetProcessorCountOverride(c.processors);
    SetShellRenderingAPI(c.api);
    LogCapture capture;
    GfxDevice* device = Start(c.arguments);

    const bool client = c.made == Made::ClientWithRenderThread || c.made == Made::ClientWithoutRenderThread;
    // The mode in use, indexed by Made: 0 without a device or for a plain device, 1 for a client
    // with a render thread, 2 for a client without one.
    const int modes[] = {0, 0, 1, 2};
    EXPECT_EQ(modes[int(c.made)], GetGfxThreadingMode());
    const std::string text = capture.Text();
    if (c.made == Made::ClientWithRenderThread)
        EXPECT_NE(std::string::npos, text.find("GfxDevice: creating device client; threaded=1\n")) << text;
    else if (c.made == Made::ClientWithoutRenderThread)
        EXPECT_NE(std::string::npos, text.find("GfxDevice: creating device client; threaded=0\n")) << text;
    else
        EXPECT_EQ(std::string::npos, text.find("creating device client")) << text;

    if (c.made == Made::Nothing)
    {
        EXPECT_EQ(nullptr, device);
        EXPECT_TRUE(NothingInstalled());
        return;
    }
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(device, GetGfxDevice());
    // Exactly one real device is made, for the renderer that belongs to the shell's API, whether
    // or not a client wraps it.
    EXPECT_EQ(std::vector<int>{RendererFromShellAPI(c.api)}, ScopedTestDeviceFactories::s_Renderers);
    GfxDeviceClient* asClient = dynamic_cast<GfxDeviceClient*>(device);
    EXPECT_EQ(client, asClient != nullptr);
    if (!client)
    {
        // Without a client, the installed device is the very object the factory returned.
        EXPECT_EQ(ScopedTestDeviceFactories::s_Last, device);
        return;
    }
    EXPECT_EQ(ScopedTestDeviceFactories::s_Last, asClient->GetRealDevice());
    const bool threaded = c.made == Made::ClientWithRenderThread;
    EXPECT_EQ(threaded, asClient->IsThreaded());
    EXPECT_EQ(threaded, asClient->GetWorker()->HasRenderThread());
    EXPECT_EQ(threaded, asClient->IsSerializing());
    // The creation flags are 1 for a client with a render thread and 0 for one without.
    EXPECT_EQ(threaded ? 1u : 0u, asClient->GetCreationFlags());
    EXPECT_EQ(!threaded, IsRealGfxDeviceThread()) << "the render thread holds the device";
}

// The renderer is decisive first: API 2 gives renderer 8, which is not threadable, so even
// -force-gfx-mt yields a plain device. For Metal, -force-gfx-mt overrides both the single core and
// batch mode. With no option, two cores are enough for a render thread, while one core or an
// automated run gives a client without it: mode 2 and "threaded=0" in the log.
INSTANTIATE_TEST_SUITE_P(
    Cases, GfxDeviceDecisionTest,
    testing::Values(DecisionCase{"MetalTwoCores", {}, 2, 4, Made::ClientWithRenderThread},
                    DecisionCase{"MetalOneCore", {}, 1, 4, Made::ClientWithoutRenderThread},
                    DecisionCase{"MetalBatchMode", {"-batchmode"}, 4, 4, Made::ClientWithoutRenderThread},
                    DecisionCase{"MetalRunTests", {"-runTests"}, 4, 4, Made::ClientWithoutRenderThread},
                    DecisionCase{"MetalRunEditorTests", {"-runEditorTests"}, 4, 4, Made::ClientWithoutRenderThread},
                    DecisionCase{"MetalAutomated", {"-automated"}, 4, 4, Made::ClientWithoutRenderThread},
                    DecisionCase{"MtOneCore", {"-force-gfx-mt"}, 1, 4, Made::ClientWithRenderThread},
                    DecisionCase{"MtBatchMode", {"-force-gfx-mt", "-batchmode"}, 4, 4, Made::ClientWithRenderThread},
                    DecisionCase{"StManyCores", {"-force-gfx-st"}, 8, 4, Made::ClientWithoutRenderThread},
                    DecisionCase{"StOverMt", {"-force-gfx-st", "-force-gfx-mt"}, 4, 4, Made::ClientWithoutRenderThread},
                    DecisionCase{"DirectOverSt", {"-force-gfx-direct", "-force-gfx-st"}, 4, 4, Made::Direct},
                    DecisionCase{"DirectOverMt", {"-force-gfx-mt", "-force-gfx-direct"}, 4, 4, Made::Direct},
                    DecisionCase{"OpenGLES2WithMt", {"-force-gfx-mt"}, 4, 2, Made::Direct},
                    DecisionCase{"OpenGLES3", {}, 4, 3, Made::Direct},
                    DecisionCase{"OpenGLES3WithStOneCore", {"-force-gfx-st"}, 1, 3, Made::Direct},
                    DecisionCase{"APIFive", {}, 4, 5, Made::Nothing}, DecisionCase{"APIZero", {}, 4, 0, Made::Nothing},
                    DecisionCase{"APINegativeWithMt", {"-force-gfx-mt"}, 4, -1, Made::Nothing}),
    [](const testing::TestParamInfo<DecisionCase>& info) { return info.param.name; });

// Creation hands the device to the render thread, takes it back for the
// device's own set-up and gives it to the render thread again.
TEST_F(GfxDeviceSetupTest, AThreadedClientEndsWithTheRenderThreadHoldingTheDevice)
{
    HangGuard guard;
    SetShellRenderingAPI(4);
    GfxDevice* device = Start({});
    ASSERT_NE(nullptr, device);
    ThreadedTestDevice& real = *ScopedTestDeviceFactories::s_Last;
    // Each release paired with the next acquire is one hand-over, three in all. The first and last
    // go to the render thread, the middle one back to the creating thread. The device is told true
    // while the render thread holds it and false after it has come back.
    EXPECT_EQ((std::vector<std::string>{"ReleaseThreadOwnership", "AcquireThreadOwnership",
                                        gfxrecord::Call("SetIsRenderThread", true), "ReleaseThreadOwnership",
                                        "AcquireThreadOwnership", gfxrecord::Call("SetIsRenderThread", false),
                                        "ReleaseThreadOwnership", "AcquireThreadOwnership"}),
              real.CallsNamed({"AcquireThreadOwnership", "ReleaseThreadOwnership", "SetIsRenderThread"}));
    EXPECT_FALSE(IsRealGfxDeviceThread());
    GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(device);
    EXPECT_TRUE(client.GetWorker()->OwnsDevice());
    // The client's count is zero, so the creating thread has no ownership left to release.
    EXPECT_EQ(0, client.GetThreadOwnershipCount());
    EXPECT_EQ(16, client.GetRenderer()) << "linked";
}

TEST_F(GfxDeviceSetupTest, WithoutARenderThreadTheDeviceIsOnlyToldItIsNotTheRenderThread)
{
    SetShellRenderingAPI(4);
    systeminfo::SetProcessorCountOverride(1);
    ASSERT_NE(nullptr, Start({}));
    // With one core there is no hand-over, so neither ownership call may reach the device.
    EXPECT_EQ((std::vector<std::string>{gfxrecord::Call("SetIsRenderThread", false)}),
              ScopedTestDeviceFactories::s_Last->CallsNamed(
                  {"AcquireThreadOwnership", "ReleaseThreadOwnership", "SetIsRenderThread"}));
    EXPECT_TRUE(IsRealGfxDeviceThread());
}

// Notes the renderer id and then delegates to the usual factory, so s_Last and s_Renderers are
// kept up as in the other tests.
GfxDevice* RecordedFactory(int renderer)
{
    g_Events.push_back("factory " + std::to_string(renderer));
    return ScopedTestDeviceFactories::Make(renderer);
}

TEST_F(GfxDeviceSetupTest, InstallingRunsItsStepsInOrderAndTellsTheShellLast)
{
    // The fixture's shell API 3 leads to renderer 11, so this is the factory that creation will
    // ask.
    RegisterGfxDeviceFactory(11, &RecordedFactory);
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    auto before = []
    { g_Events.push_back(std::string("before creation, device ") + (IsGfxDevice() ? "set" : "unset")); };
    auto caps = []
    {
        g_Events.push_back(std::string("caps, device ") + (IsGfxDevice() ? "set" : "unset") + ", map " +
                           (TextureIdMap::IsInitialized() ? "made" : "not made"));
    };
    // The plus turns the lambda into a function pointer. Converting the same lambda again gives
    // the same pointer, which is what lets Unregister find it.
    callbacks.beforeGfxDeviceCreated.Register(+before);
    callbacks.graphicsCapabilitiesKnown.Register(+caps);
    TextureModuleHooks& hooks = GetTextureModuleHooks();
    hooks.createRenderSurfaceMap = []
    { g_Events.push_back(std::string("surface map, map ") + (TextureIdMap::IsInitialized() ? "made" : "not made")); };
    hooks.setBackBufferActive = [] { g_Events.push_back("back buffer active"); };
    SetShellGfxInitedCallback(
        []
        {
            g_Events.push_back(
                std::string("gfx inited, slot 71 ") +
                (GetPlayerLoopTable().slots[kPlayerLoopSlotEndDynamicVBOFrame] == &EndDynamicVBOFrameLater ? "set"
                                                                                                           : "unset"));
        });

    GfxDevice* device = Start({});
    // Unregistered before the first assertion, because a failed ASSERT leaves the test at once and
    // the global lists would keep these callbacks for later tests.
    callbacks.beforeGfxDeviceCreated.Unregister(+before);
    callbacks.graphicsCapabilitiesKnown.Unregister(+caps);
    ASSERT_NE(nullptr, device);
    // The state noted in each event pins the order down: the device is set before the capabilities
    // are announced, the texture id map is made after that but before the surface map hook, and
    // the player loop slot is filled before the shell hears of the device.
    EXPECT_EQ((std::vector<std::string>{"before creation, device unset", "factory 11", "caps, device set, map not made",
                                        "surface map, map made", "back buffer active", "gfx inited, slot 71 set"}),
              g_Events);
    EXPECT_EQ(32u, TextureIdMap::GetBucketCount());
}

// printed is text the log must contain, or null where the log is not checked.
struct FailureCase
{
    const char* name;
    int api;
    bool factoryFails;
    bool withoutFactory;
    int osVersion;
    const char* printed;
};

class GfxDeviceFailureTest : public GfxDeviceSetupTest, public testing::WithParamInterface<FailureCase>
{
};

// No device: null, nothing installed, the shell not told, the mode in use 0
// and no client left behind.
TEST_P(GfxDeviceFailureTest, NoDeviceInstallsNothing)
{
    const FailureCase& c = GetParam();
    HangGuard guard;
    SetShellRenderingAPI(c.api);
    SetShellOSVersionOverride(c.osVersion);
    ScopedTestDeviceFactories::s_Fail = c.factoryFails;
    if (c.withoutFactory)
        RegisterGfxDeviceFactory(RendererFromShellAPI(c.api), nullptr);
    // Static, so that a lambda without captures can reach it. It keeps its value from one case to
    // the next, hence the reset on the next line.
    static bool s_Told;
    s_Told = false;
    SetShellGfxInitedCallback([] { s_Told = true; });
    static int s_Hooks;
    s_Hooks = 0;
    GetTextureModuleHooks().createRenderSurfaceMap = [] { ++s_Hooks; };
    GetTextureModuleHooks().setBackBufferActive = [] { ++s_Hooks; };

    LogCapture capture;
    EXPECT_EQ(nullptr, Start({}));
    EXPECT_TRUE(NothingInstalled());
    EXPECT_FALSE(s_Told);
    EXPECT_EQ(0, s_Hooks);
    // This holds even when a threaded client was already begun: the mode must fall back to 0 and
    // this thread must count as the device's thread again.
    EXPECT_EQ(0, GetGfxThreadingMode());
    EXPECT_TRUE(IsRealGfxDeviceThread());
    if (c.printed != nullptr)
    {
        EXPECT_NE(std::string::npos, capture.Text().find(c.printed)) << capture.Text();
    }
}

// In the third case the client line is logged before the factory fails, which proves that the
// client had been started and had to be undone. The last case has a working factory, but the OS
// version alone stops the device.
INSTANTIATE_TEST_SUITE_P(Cases, GfxDeviceFailureTest,
                         testing::Values(FailureCase{"NoOpenGLESFactory", 3, false, true, 60100, nullptr},
                                         FailureCase{"OpenGLESFactoryFails", 3, true, false, 60100, nullptr},
                                         FailureCase{"MetalFactoryFailsBehindAThreadedClient", 4, true, false, 60100,
                                                     "GfxDevice: creating device client; threaded=1\n"},
                                         FailureCase{
                                             "MetalRefused", 4, false, false, 101202,
                                             "Metal support disabled for macOS versions 10.12.2 and 10.12.3\n"}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// created and logged are separate because a refusal can be silent. osVersion packs the version as
// major * 10000 + minor * 100 + patch, so 10.12.2 is 100000 + 1200 + 2 = 101202.
struct MetalCase
{
    const char* name;
    int osVersion;
    std::vector<const char*> arguments;
    bool withBuildSettings;
    std::vector<int32_t> buildAPIs;
    bool created;
    bool logged;
};

class GfxMetalRefusalTest : public GfxDeviceSetupTest, public testing::WithParamInterface<MetalCase>
{
};

TEST_P(GfxMetalRefusalTest, MacOS10122And10123RefuseMetalUnlessItIsAskedFor)
{
    const MetalCase& c = GetParam();
    SetShellOSVersionOverride(c.osVersion);
    // The arguments are set without parsing the threading options, because the real device is
    // created directly here and no client is involved.
    Use(c.arguments);
    // No build settings at all is a different case from settings with an empty API list, hence the
    // separate flag.
    if (c.withBuildSettings)
        UseBuildAPIs(c.buildAPIs);
    LogCapture capture;
    GfxDevice* device = CreateRealGfxDevice(16);
    EXPECT_EQ(c.created, device != nullptr);
    if (device != nullptr)
        CORVA_DELETE(device, kMemGfxDevice);
    const bool logged =
        capture.Text().find("Metal support disabled for macOS versions 10.12.2 and 10.12.3\n") != std::string::npos;
    EXPECT_EQ(c.logged, logged) << capture.Text();
}

// Metal is kept on the two versions if -force-metal is given or if 16 is the build's only API;
// {16, 11} is refused although Metal comes first. Batch mode refuses as well but without the
// message. Versions 101201 and 101204 mark both edges of the refused range.
INSTANTIATE_TEST_SUITE_P(
    Cases, GfxMetalRefusalTest,
    testing::Values(MetalCase{"Refused101202", 101202, {}, true, {11, 16}, false, true},
                    MetalCase{"Refused101203WithoutBuildSettings", 101203, {}, false, {}, false, true},
                    MetalCase{"ForceMetal", 101202, {"-force-metal"}, true, {11, 16}, true, false},
                    MetalCase{"MetalOnlyBuild", 101203, {}, true, {16}, true, false},
                    MetalCase{"MetalFirstOfTwo", 101202, {}, true, {16, 11}, false, true},
                    MetalCase{"RefusedQuietlyInBatchMode", 101202, {"-batchmode"}, true, {11}, false, false},
                    MetalCase{"Version101201", 101201, {}, true, {11, 16}, true, false},
                    MetalCase{"Version101204", 101204, {}, true, {11, 16}, true, false},
                    MetalCase{"Version110000", 110000, {}, false, {}, true, false}),
    [](const testing::TestParamInfo<MetalCase>& info) { return info.param.name; });

// The fields ending in Before are the player settings ahead of the start; jobs and mode are what
// they must hold afterwards.
struct JobsCase
{
    const char* name;
    std::vector<const char*> arguments;
    bool jobsBefore;
    int modeBefore;
    bool jobs;
    int mode;
};

class GfxJobsOptionTest : public GfxDeviceSetupTest, public testing::WithParamInterface<JobsCase>
{
};

TEST_P(GfxJobsOptionTest, ForceGfxJobsOverridesThePlayerSettings)
{
    const JobsCase& c = GetParam();
    settings->graphicsJobs = c.jobsBefore;
    settings->graphicsJobMode = c.modeBefore;
    // The override is applied as part of device creation, so a start that makes no device would
    // prove nothing about it.
    ASSERT_NE(nullptr, Start(c.arguments));
    EXPECT_EQ(c.jobs, settings->graphicsJobs);
    EXPECT_EQ(c.mode, settings->graphicsJobMode);
}

// Giving the option switches jobs on unless its value is "off", and only "native" (0) and "legacy"
// (1) change the mode. So "Native", "fast" or no value turns jobs on and keeps the earlier mode:
// values are case-sensitive, though option names are not. In the first two cases the mode starts
// at the opposite number, so that the change is visible.
INSTANTIATE_TEST_SUITE_P(
    Values, GfxJobsOptionTest,
    testing::Values(JobsCase{"Native", {"-force-gfx-jobs", "native"}, false, 1, true, 0},
                    JobsCase{"Legacy", {"-force-gfx-jobs", "legacy"}, false, 0, true, 1},
                    JobsCase{"Off", {"-force-gfx-jobs", "off"}, true, 1, false, 1},
                    JobsCase{"CapitalNativeIsUnrecognised", {"-force-gfx-jobs", "Native"}, false, 1, true, 1},
                    JobsCase{"OtherValue", {"-force-gfx-jobs", "fast"}, false, 0, true, 0},
                    JobsCase{"NoValue", {"-force-gfx-jobs"}, false, 1, true, 1},
                    JobsCase{"NoOptionKeepsOn", {}, true, 1, true, 1},
                    JobsCase{"NoOptionKeepsOff", {}, false, 0, false, 0}),
    [](const testing::TestParamInfo<JobsCase>& info) { return info.param.name; });

// Stands in for pthread_create, which reports failure through its return value and not through
// errno.
int FailThreadCreation(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
{
    return EAGAIN;
}

// A render thread that cannot start leaves a client that calls the device
// directly, and nothing ever waits for the thread.
TEST_F(GfxDeviceSetupTest, ARenderThreadThatCannotStartLeavesTheClientNonThreaded)
{
    HangGuard guard;
    // Only thread creation is replaced; the scheduling calls stay the real ones.
    ThreadPlatform failing = {&FailThreadCreation, pthread_getschedparam, pthread_setschedparam, sched_get_priority_min,
                              sched_get_priority_max};
    SetThreadPlatform(&failing);
    SetShellRenderingAPI(4);
    LogCapture capture;
    GfxDevice* device = Start({});
    // The platform struct lives on this stack frame, so the global pointer to it is cleared before
    // an assertion can end the test.
    SetThreadPlatform(nullptr);
    ASSERT_NE(nullptr, device);
    EXPECT_NE(std::string::npos, capture.Text().find("Could not create thread 'CorvaGfxDeviceWorker'"))
        << capture.Text();
    GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(device);
    EXPECT_FALSE(client.IsThreaded());
    EXPECT_FALSE(client.IsSerializing());
    EXPECT_FALSE(client.GetWorker()->HasRenderThread());
    // With no thread to read commands, the ring stream has no buffer.
    EXPECT_EQ(nullptr, client.GetRingStream().GetReadBuffer());
    // Metal on four cores asks for a render thread, mode 1. After the failure the mode in use is
    // 2, as if the client had been made without a thread from the start.
    EXPECT_EQ(2, GetGfxThreadingMode());
    EXPECT_TRUE(IsRealGfxDeviceThread());
    ThreadedTestDevice& real = *ScopedTestDeviceFactories::s_Last;
    // Drops the calls made during creation, so the comparison below sees just the three client
    // calls. The draw arrives at once, and the two ownership calls do not reach the device.
    real.calls.clear();
    client.DrawNullGeometry(kPrimitiveLines, 2, 1);
    client.AcquireThreadOwnership();
    client.ReleaseThreadOwnership();
    EXPECT_EQ((std::vector<std::string>{gfxrecord::Call("DrawNullGeometry", kPrimitiveLines, 2, 1)}), real.calls);
}

// A device whose dynamic VBO frame ends in the later phase.
class LaterFrameEndDevice : public RecordingGfxDevice
{
public:
    bool DynamicVBOFrameEndsAtRender() const override
    {
        // Recording the question shows below that it is asked first, before any fence is waited
        // for.
        Record("DynamicVBOFrameEndsAtRender");
        return endsAtRender;
    }
    bool endsAtRender = false;
};

TEST_F(GfxDeviceSetupTest, TheLaterFrameEndWaitsForTheFencesAndEndsTheFrameOnlyWhenNotDoneAtRender)
{
    LaterFrameEndDevice device;
    // Declared after the device, so it is destroyed first and the device is no longer installed
    // when its own lifetime ends.
    ScopedGfxDevice installed(&device);
    const uint32_t frame = GetDynamicVBOMainThreadFrame();
    EndDynamicVBOFrameLater();
    // The fences must come before the frame end, because jobs may still be writing into the
    // frame's buffers. The frame passed on is the one read before the call, and the counter then
    // moves on by one.
    EXPECT_EQ((std::vector<std::string>{"DynamicVBOFrameEndsAtRender", "WaitForPendingJobFences",
                                        gfxrecord::Call("EndDynamicVBOFrame", frame)}),
              device.calls);
    EXPECT_EQ(frame + 1, GetDynamicVBOMainThreadFrame());

    device.calls.clear();
    // When the frame already ends at render, the later phase must stop after asking. Ending it
    // here too would advance the counter twice for one frame.
    device.endsAtRender = true;
    EndDynamicVBOFrameLater();
    EXPECT_EQ(std::vector<std::string>{"DynamicVBOFrameEndsAtRender"}, device.calls);
    EXPECT_EQ(frame + 1, GetDynamicVBOMainThreadFrame());
}
} // namespace
