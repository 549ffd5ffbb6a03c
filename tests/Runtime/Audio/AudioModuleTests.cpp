/*
 * Tests the audio module at its three edges: the hooks that install and remove it, the player loop
 * phases that call it, and the calls it passes on to video players and the audio manager.
 * Recording doubles append a line to the shared g_Events for each call, so a single comparison
 * checks both which calls came and in what order. The audio interface, the graphics device and the
 * render flag are global, so the tests that replace them save the old value first and put it back
 * at the end.
 */
#include "Runtime/Audio/AudioModule.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/Runtime/Audio/AudioManagerTestSupport.h"
#include "tests/TestSupport/NullAudio.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Outlives each test, so a test clears it just before the calls it wants to observe.
std::vector<std::string> g_Events;

class RecordingPlayer : public AudioVideoPlayer
{
public:
    explicit RecordingPlayer(std::string name) : m_Name(std::move(name)) {}
    void OnQuitStop() override { g_Events.push_back(m_Name + " stop"); }
    void OnQuitReleaseTracks() override { g_Events.push_back(m_Name + " tracks"); }
    void OnQuitReleaseOutput() override { g_Events.push_back(m_Name + " output"); }
    void UpdateFrame() override { g_Events.push_back(m_Name + " frame"); }
    void OnSceneLoad() override { g_Events.push_back(m_Name + " scene"); }
    void OnHookA() override { g_Events.push_back(m_Name + " a"); }
    void OnHookB() override { g_Events.push_back(m_Name + " b"); }

private:
    std::string m_Name;
};

// Logs the three calls that the loop phases make; everything else keeps the behaviour of
// NullAudio.
class RecordingAudio : public NullAudio
{
public:
    void FixedUpdate() override { g_Events.push_back("fixed"); }
    void Update() override { g_Events.push_back("update"); }
    void VideoPlayersFrameUpdate() override { g_Events.push_back("video frame"); }
};

TEST(AudioModuleTests, RegistrationWritesAndClearsThePhases)
{
    IAudio* before = GetIAudio();
    // Starting from no interface lets the checks below tell which hook installs one.
    SetIAudio(nullptr);
    EXPECT_EQ(nullptr, GetIAudio());
    // A local set of callbacks, so invoking the hooks here runs none that other modules registered
    // elsewhere.
    GlobalCallbacks callbacks{};
    RegisterAudioModule(callbacks);
    EXPECT_EQ(1u, callbacks.moduleExtraHooks.GetNumRegistered());
    EXPECT_EQ(1u, callbacks.moduleInitializeHooks.GetNumRegistered());
    EXPECT_EQ(1u, callbacks.moduleCleanupHooks.GetNumRegistered());
    // The extra hook runs before initialization and must not create the module yet.
    callbacks.moduleExtraHooks.Invoke();
    EXPECT_EQ(nullptr, GetIAudio());

    callbacks.moduleInitializeHooks.Invoke();
    // An assertion and not an expectation, because the lines below call through this pointer.
    ASSERT_NE(nullptr, dynamic_cast<AudioModule*>(GetIAudio()));
    // Held by reference, so the checks after cleanup read the live table and not an old copy.
    PlayerLoopTable& table = GetPlayerLoopTable();
    EXPECT_EQ(&AudioFixedUpdatePhase, table.slots[39]);
    EXPECT_EQ(&AudioUpdatePhase, table.slots[77]);
    EXPECT_EQ(&AudioVideoFramePhase, table.slots[90]);
    // No audio manager: neutral answers.
    EXPECT_TRUE(GetIAudio()->IsAudioDisabled());
    EXPECT_EQ(0u, GetIAudio()->GetDSPClock());
    EXPECT_FALSE(GetIAudio()->SelectOutputDriver(nullptr));
    GetIAudio()->Update();

    callbacks.moduleCleanupHooks.Invoke();
    EXPECT_EQ(nullptr, GetIAudio());
    EXPECT_EQ(nullptr, table.slots[39]);
    EXPECT_EQ(nullptr, table.slots[77]);
    EXPECT_EQ(nullptr, table.slots[90]);
    SetIAudio(before);
}

TEST(AudioModuleTests, PhasesRunOnlyWhenTheirConditionsHold)
{
    IAudio* before = GetIAudio();
    RecordingAudio audio;
    SetIAudio(&audio);
    RecordingGfxDevice device;
    GfxDevice* previousDevice = GetGfxDevice();
    const bool previousRender = GetRenderFlag();

    struct Case
    {
        bool hasDevice;
        bool valid;
        bool render;
        bool runs;
    };
    // The first three rows each take away one condition, which shows that none of them can be
    // dropped; the last row has all three and runs.
    const Case cases[] = {
        {false, true, true, false}, {true, false, true, false}, {true, true, false, false}, {true, true, true, true}};
    for (const Case& c : cases)
    {
        g_Events.clear();
        SetGfxDevice(c.hasDevice ? &device : nullptr);
        device.validState = c.valid;
        SetRenderFlag(c.render);
        AudioVideoFramePhase();
        EXPECT_EQ(c.runs ? std::vector<std::string>{"video frame"} : std::vector<std::string>{}, g_Events)
            << c.hasDevice << c.valid << c.render;
    }
    SetGfxDevice(previousDevice);
    SetRenderFlag(previousRender);

    g_Events.clear();
    AudioUpdatePhase();
    AudioFixedUpdatePhase();
    // The fixed phase also depends on whether the game is playing this frame. The test reads that
    // state and does not set it, so either answer is accepted as long as the phase agrees with it.
    std::vector<std::string> expected = {"update"};
    if (IsPlayingThisFrame())
        expected.push_back("fixed");
    EXPECT_EQ(expected, g_Events);

    // With no interface installed both phases must return without calling anything.
    SetIAudio(nullptr);
    g_Events.clear();
    AudioUpdatePhase();
    AudioFixedUpdatePhase();
    EXPECT_TRUE(g_Events.empty());
    SetIAudio(before);
}

TEST(AudioModuleTests, VideoPlayerHooksForwardToEveryPlayer)
{
    RecordingPlayer first("first"), second("second");
    // The first player is left inactive, which is why "second frame" has no counterpart from the
    // first in the expected list.
    second.m_Active = true;
    first.m_UpdatedThisFrame = second.m_UpdatedThisFrame = true;
    RegisterAudioVideoPlayer(&first);
    RegisterAudioVideoPlayer(&second);
    // Registering the same player twice must not make it receive each hook twice.
    RegisterAudioVideoPlayer(&second);
    AudioModule module;
    g_Events.clear();
    module.VideoPlayersQuit();
    module.VideoPlayersFrameUpdate();
    module.VideoPlayersSceneLoad();
    module.VideoPlayersHookA();
    module.VideoPlayersHookB();
    // Quitting takes one player through stop, tracks and output before it touches the next,
    // instead of running each stage over all players.
    EXPECT_EQ((std::vector<std::string>{"first stop", "first tracks", "first output", "second stop", "second tracks",
                                        "second output", "second frame", "first scene", "second scene", "first a",
                                        "second a", "first b", "second b"}),
              g_Events);
    // The flag is cleared for the inactive player too, although it got no frame call.
    EXPECT_FALSE(first.m_UpdatedThisFrame);
    EXPECT_FALSE(second.m_UpdatedThisFrame);
    // The players are locals, so they must leave the registry before they are destroyed. One call
    // is enough for the player that was registered twice, as the empty log below shows.
    UnregisterAudioVideoPlayer(&first);
    UnregisterAudioVideoPlayer(&second);
    g_Events.clear();
    module.VideoPlayersQuit();
    EXPECT_TRUE(g_Events.empty());
}

TEST(AudioModuleTests, FormatSupport)
{
    AudioModule module;
    EXPECT_TRUE(module.IsFormatSupported("a.wav"));
    // The upper-case extension shows that the match ignores case.
    EXPECT_TRUE(module.IsFormatSupported("a.OGG"));
    EXPECT_FALSE(module.IsFormatSupported("a.mp3"));
    EXPECT_FALSE(module.IsFormatSupported("a.flac"));
}

TEST_F(AudioManagerTest, ModuleForwardsToTheManager)
{
    AudioModule module;
    EXPECT_FALSE(module.IsAudioDisabled());
    // The sound system has to exist before the rate, buffer, driver and clock checks, hence the
    // assertion that follows.
    module.AudioManagerAfterLoad(0);
    ASSERT_NE(nullptr, manager->GetFMODSystem());
    EXPECT_EQ(48000, module.GetOutputSampleRate());
    EXPECT_EQ(manager->GetDSPBufferSize(), module.GetDSPBufferSize());
    EXPECT_EQ(1, module.GetNumOutputDrivers());
    // The clock counts samples: rendering 512 of them from the start moves it from 0 to 512.
    Pump(512);
    EXPECT_EQ(512u, module.GetDSPClock());

    // There are two separate pauses. SetPause shows up in IsPaused(false) alone, while
    // SetPlayerPaused is what turns IsPaused(true) on; both must be lifted before IsPaused(false)
    // is false again.
    module.SetPause(true);
    EXPECT_TRUE(manager->IsPaused(false));
    EXPECT_FALSE(manager->IsPaused(true));
    module.SetPlayerPaused(true);
    EXPECT_TRUE(manager->IsPaused(true));
    module.SetPause(false);
    module.SetPlayerPaused(false);
    EXPECT_FALSE(manager->IsPaused(false));

    const uint8_t identifier[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    module.StoreDriverIdentifier(identifier);
    EXPECT_EQ(0, std::memcmp(identifier, manager->GetStoredDeviceIdentifier().words, 16));
    // A null identifier clears the stored one to zeroes.
    module.StoreDriverIdentifier(nullptr);
    EXPECT_TRUE(manager->GetStoredDeviceIdentifier().IsZero());
    // An identifier that matches no driver is refused, while null is accepted here. Without a
    // manager even null is refused, as the registration test checks.
    EXPECT_FALSE(module.SelectOutputDriver(identifier));
    EXPECT_TRUE(module.SelectOutputDriver(nullptr));

    // The update reaches the kit and the sound manager.
    soundkit::SetTracing(true);
    module.Update();
    std::vector<std::string> trace = Trace();
    EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), "System::update"));

    manager->m_DisableAudio = true;
    EXPECT_TRUE(module.IsAudioDisabled());
}
} // namespace
