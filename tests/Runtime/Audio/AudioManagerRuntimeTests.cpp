/*
 * Checks the audio manager's running state: pause accounting on the DSP clock, scheduled starts,
 * the state shared with DSP code, device changes and configuration notices. Pump() advances the
 * mixer clock by a chosen number of samples, so expected ticks can be worked out by hand. Failures
 * are produced by injecting a result for a named FMOD call, and call traces show how the manager
 * recovered. Device changes leave a pending notice or a reset request, which a later Update()
 * carries out. The final tests check the mute and solo rule and the smoothing calculation without
 * a manager.
 */
#include "tests/Runtime/Audio/AudioManagerTestSupport.h"

#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <algorithm>
#include <cstring>

namespace
{
AudioDeviceIdentifier DriverIdentifier(FMOD::System* system, int driver)
{
    AudioDeviceIdentifier identifier{};
    char name[64];
    // FMOD writes its GUID straight into the identifier, which relies on both types having the
    // same size and layout.
    EXPECT_EQ(FMOD_OK, system->getDriverInfo(driver, name, sizeof(name), reinterpret_cast<FMOD_GUID*>(&identifier)));
    return identifier;
}
} // namespace

TEST_F(AudioManagerTest, PauseAccountingCoversBothFlags)
{
    Start();
    Pump(1000);
    manager->SetPause(true);
    EXPECT_EQ(1000u, manager->GetPauseStartDSPClock());
    Pump(500);
    // A second pause with the same value records nothing new.
    manager->SetPause(true);
    EXPECT_EQ(1000u, manager->GetPauseStartDSPClock());
    manager->SetPlayerPaused(true);
    EXPECT_TRUE(manager->IsPaused(true));
    // The player pause still holds, so the span that began at 1000 stays open and no ticks are
    // added yet.
    manager->SetPause(false);
    EXPECT_EQ(0u, manager->GetPausedDSPTicks());
    Pump(250);
    // The clock stands at 1000 + 500 + 250 = 1750. The span is counted once from the first pause,
    // 1750 - 1000 = 750, not once per flag.
    manager->SetPlayerPaused(false);
    EXPECT_EQ(750u, manager->GetPausedDSPTicks());
    EXPECT_EQ(0u, manager->GetPauseStartDSPClock());
    EXPECT_FALSE(manager->IsPaused(false));

    Pump(100);
    manager->SetPause(true);
    EXPECT_TRUE(manager->IsPaused(false));
    // Passing true leaves out a pause made through SetPause() alone; passing false sees it.
    EXPECT_FALSE(manager->IsPaused(true));
    Pump(100);
    manager->SetPause(false);
    // The second span runs from 1850 to 1950 and adds 100 to the 750.
    EXPECT_EQ(850u, manager->GetPausedDSPTicks());
}

TEST_F(AudioManagerTest, APauseFromClockZeroIsCounted)
{
    Start();
    // A start clock of 0 is also what the manager reports when nothing is paused. The accounting
    // therefore cannot take a start of 0 to mean that no pause is open, or these 300 ticks would
    // be lost.
    ASSERT_EQ(0u, manager->GetDSPClock());
    manager->SetPlayerPaused(true);
    Pump(300);
    manager->SetPlayerPaused(false);
    EXPECT_EQ(300u, manager->GetPausedDSPTicks());
}

TEST_F(AudioManagerTest, ScheduledStartsLeaveOutPausedTime)
{
    Start();
    // One second of mixer time paused.
    Pump(256);
    manager->SetPause(true);
    Pump(48000);
    manager->SetPause(false);
    ASSERT_EQ(48000u, manager->GetPausedDSPTicks());
    struct Case
    {
        double time;
        uint64_t clockNow;
        uint64_t start;
    };
    // A positive time is a point on the clock without pauses, so the paused 48000 ticks are added:
    // 2.0 s gives 48000 + 96000 = 144000. A negative time is a delay from clockNow: 0.5 s gives
    // 60000 + 24000 = 84000, with no paused ticks added. Zero stays 0, meaning no scheduled start.
    const Case cases[] = {{2.0, 60000, 48000 + 96000},
                          {-0.5, 60000, 60000 + 24000},
                          {0.0, 60000, 0},
                          {0.25, 0, 48000 + 12000},
                          // Times beyond the clock's range stop at its end.
                          {1e300, 0, UINT64_MAX},
                          {-1e300, 60000, UINT64_MAX},
                          {-4e14, UINT64_MAX - 5, UINT64_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(c.start, manager->ScheduledStartClock(c.time, 48000, c.clockNow)) << c.time;
}

TEST_F(AudioManagerTest, UpdateWritesRateAndFlagsOfTheSharedState)
{
    Start();
    // The player pause follows only once the build settings exist.
    ManagerTableScope table;
    BuildSettings* buildSettings = NewTestObject<BuildSettings>();
    SetGameManager(kManagerBuildSettings, buildSettings);
    // Bit 0x10 does not belong to Update() and has to survive it. The wrong sample rate of 1 shows
    // that the rate is really written.
    GetAudioDSPState().flags = 0x10;
    GetAudioDSPState().sampleRate = 1;
    struct Case
    {
        int32_t pause;
        uint32_t flags;
    };
    // Bit 0x01 is set in all cases, and 0x02 follows the player pause: 0x10 + 0x01 = 0x11 running,
    // 0x13 paused. The last case checks that 0x02 is cleared again.
    const Case cases[] = {
        {kPlayerRunning, 0x11}, {kPlayerPaused, 0x13}, {kPlayerPausedInactive, 0x13}, {kPlayerRunning, 0x11}};
    for (const Case& c : cases)
    {
        SetPlayerPause(c.pause, false);
        manager->Update();
        EXPECT_EQ(c.flags, GetAudioDSPState().flags.load()) << c.pause;
        EXPECT_EQ(48000u, GetAudioDSPState().sampleRate.load());
    }
    // The player pause is global state, so it is put back before later tests run.
    SetPlayerPause(kPlayerRunning, false);
    DestroySingleObject(buildSettings);
}

TEST_F(AudioManagerTest, SystemCallbackAnswers)
{
    Start();
    FMOD::System* system = manager->GetFMODSystem();
    int word = 1;
    // For a created thread the first data pointer is required; the second alone is refused.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM,
              AudioManager::SystemCallback(system, FMOD_SYSTEM_CALLBACKTYPE_THREADCREATED, nullptr, &word));
    EXPECT_EQ(FMOD_OK, AudioManager::SystemCallback(system, FMOD_SYSTEM_CALLBACKTYPE_THREADCREATED, &word, nullptr));
    EXPECT_EQ(FMOD_OK, AudioManager::SystemCallback(system, FMOD_SYSTEM_CALLBACKTYPE_BADDSPCONNECTION, nullptr, &word));
    EXPECT_FALSE(manager->IsConfigurationChangePending());

    // No drivers to switch to: nothing changes.
    soundkit::InjectResult("System::getNumDrivers", FMOD_ERR_OUTPUT_ENUMERATION);
    EXPECT_EQ(FMOD_ERR_OUTPUT_ENUMERATION,
              AudioManager::SystemCallback(system, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr));
    EXPECT_FALSE(manager->IsConfigurationChangePending());
    EXPECT_FALSE(manager->IsResetRequested());

    // The device in use is selected again: a notice on the next update.
    int notices = 0;
    // The lambda captures nothing, so it reaches the local counter through a static pointer. That
    // pointer dangles after the test, which makes the Unregister() at the end necessary.
    static int* s_Notices;
    s_Notices = &notices;
    auto notice = [] { ++*s_Notices; };
    EngineCallbacks::Get().audioConfigurationChanged.Register(notice);
    EXPECT_EQ(FMOD_OK,
              AudioManager::SystemCallback(system, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr));
    EXPECT_TRUE(manager->IsConfigurationChangePending());
    EXPECT_FALSE(manager->IsResetRequested());
    manager->Update();
    EXPECT_EQ(1, notices);
    EXPECT_FALSE(manager->IsConfigurationChangePending());

    // The selection fails: a warning, and the next update restarts the kit.
    soundkit::InjectResult("System::setDriver", FMOD_ERR_OUTPUT_INIT);
    EXPECT_EQ(FMOD_OK,
              AudioManager::SystemCallback(system, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr));
    EXPECT_TRUE(manager->IsResetRequested());
    bool warned = false;
    // The text is compared at its start and end, leaving FMOD's error description between the
    // brackets open. rfind with position 0 tests for a prefix.
    for (const Report& report : reports)
        warned |= report.message.rfind("Default audio device was changed, but the audio system failed to initialize "
                                       "it (",
                                       0) == 0 &&
                  report.message.find("). Attempting to reset sound system.") != std::string::npos &&
                  (report.mode & kLogModeWarning) != 0;
    EXPECT_TRUE(warned);
    soundkit::SetTracing(true);
    manager->Update();
    std::vector<std::string> trace = Trace();
    EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), "System::close"));
    EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), "System::init"));
    EXPECT_FALSE(manager->IsResetRequested());
    // The restart sends a notice of its own, on top of the one from the earlier reselection.
    EXPECT_EQ(2, notices);
    EngineCallbacks::Get().audioConfigurationChanged.Unregister(notice);
}

TEST_F(AudioManagerTest, SelectOutputDriver)
{
    soundkit::SetLoopbackDriverCountForTests(3);
    Start();
    FMOD::System* system = manager->GetFMODSystem();
    const AudioDeviceIdentifier first = DriverIdentifier(system, 0), third = DriverIdentifier(system, 2);
    ASSERT_FALSE(first == third);
    int driver = -1;

    // Driver 0 is in use already, so selecting it succeeds without a notice.
    EXPECT_TRUE(manager->SelectOutputDriver(&first));
    EXPECT_FALSE(manager->IsConfigurationChangePending());

    EXPECT_TRUE(manager->SelectOutputDriver(&third));
    system->getDriver(&driver);
    EXPECT_EQ(2, driver);
    EXPECT_TRUE(manager->GetCurrentDeviceIdentifier() == third);
    EXPECT_TRUE(manager->IsConfigurationChangePending());
    manager->SendConfigurationChanged();

    // The output device fails to open: the previous driver comes back.
    soundkit::InjectResult("System::setDriver", FMOD_ERR_OUTPUT_INIT);
    soundkit::SetTracing(true);
    EXPECT_FALSE(manager->SelectOutputDriver(&first));
    std::vector<std::string> trace = Trace();
    // The first call is the one that fails, the second puts driver 2 back. The current identifier
    // must stay with the third device as well.
    EXPECT_EQ(2, std::count(trace.begin(), trace.end(), "System::setDriver"));
    system->getDriver(&driver);
    EXPECT_EQ(2, driver);
    EXPECT_TRUE(manager->GetCurrentDeviceIdentifier() == third);

    // Another failure tries the next match; there is none.
    soundkit::InjectResult("System::setDriver", FMOD_ERR_INVALID_PARAM);
    EXPECT_FALSE(manager->SelectOutputDriver(&first));
    trace = Trace();
    // With this error the manager moves on to look for another driver with the same identifier
    // instead of restoring the old one, so a single call is traced.
    EXPECT_EQ(1, std::count(trace.begin(), trace.end(), "System::setDriver"));

    AudioDeviceIdentifier unknown{{1, 2, 3, 4}};
    EXPECT_FALSE(manager->SelectOutputDriver(&unknown));

    // No identifier selects driver 0 and forgets the current one.
    EXPECT_TRUE(manager->SelectOutputDriver(nullptr));
    system->getDriver(&driver);
    EXPECT_EQ(0, driver);
    EXPECT_TRUE(manager->GetCurrentDeviceIdentifier().IsZero());

    // The stored identifier is kept apart from the current one: setting it is checked through its
    // own getter, and null clears it to zero.
    manager->SetOutputDeviceIdentifier(&third);
    EXPECT_TRUE(manager->GetStoredDeviceIdentifier() == third);
    manager->SetOutputDeviceIdentifier(nullptr);
    EXPECT_TRUE(manager->GetStoredDeviceIdentifier().IsZero());
}

namespace
{
// The handler is a plain function without an argument for the manager, so the test passes it, and
// the count, through these variables.
AudioManager* s_Restarting = nullptr;
int s_Notices = 0;
void RestartFromHandler()
{
    ++s_Notices;
    // Ends the recursion after ten notices should the manager's own limit fail, so the test
    // reports a wrong count instead of overflowing the stack.
    if (s_Notices < 10)
        s_Restarting->ReloadFMODSounds();
}
} // namespace

TEST_F(AudioManagerTest, NestedConfigurationChangesStopAfterTwo)
{
    Start();
    s_Restarting = manager;
    s_Notices = 0;
    EngineCallbacks::Get().audioConfigurationChanged.Register(RestartFromHandler);
    // The reload sends notice 1, whose handler reloads and causes notice 2. The reload inside that
    // one reaches the limit, so an error is reported in place of a third notice.
    manager->ReloadFMODSounds();
    EngineCallbacks::Get().audioConfigurationChanged.Unregister(RestartFromHandler);
    EXPECT_EQ(2, s_Notices);
    EXPECT_EQ((std::vector<std::string>{
                  "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                  "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                  "AudioSettings.SetConfiguration in response to device changes."}),
              Errors());
    // The depth is back: the next notice is delivered.
    s_Notices = 9;
    EngineCallbacks::Get().audioConfigurationChanged.Register(RestartFromHandler);
    manager->ReloadFMODSounds();
    EngineCallbacks::Get().audioConfigurationChanged.Unregister(RestartFromHandler);
    EXPECT_EQ(10, s_Notices);
    EXPECT_NE(nullptr, manager->GetSoundManager());
}

TEST_F(AudioManagerTest, QueriesOfTheRunningKit)
{
    Start();
    EXPECT_EQ(48000, manager->GetOutputSampleRate());
    EXPECT_EQ(1, manager->GetNumOutputDrivers());
    EXPECT_GT(manager->GetDSPBufferSize(), 0);
    soundkit::InjectResult("System::getNumDrivers", FMOD_ERR_OUTPUT_ENUMERATION);
    // A failed query answers 0 drivers and reports an error. The comparison takes just the middle
    // of the message, so the text around it may vary.
    EXPECT_EQ(0, manager->GetNumOutputDrivers());
    ASSERT_EQ(1u, Errors().size());
    EXPECT_NE(std::string::npos, Errors()[0].find(") : Error executing m_FMODSystem->getNumDrivers(&numDrivers) ("));
}

TEST(AudioMixerRules, SilencingFollowsSoloThenMute)
{
    // 0 root, 1 and 2 under it, 3 under 1.
    struct Case
    {
        const char* name;
        std::vector<MixerGroupMuteSolo> groups;
        std::vector<bool> silenced;
    };
    // Without a solo, a mute silences its group and everything below it. With one, a group is
    // heard if it or a group above it is soloed, and a mute on the soloed group is ignored.
    // Parents of a soloed leaf still count as silenced. In the last case, parent 5 is out of range
    // and groups 1 and 3 name themselves; such links are treated as no parent, so the walk cannot
    // loop.
    const Case cases[] = {
        {"nothing set",
         {{-1, false, false}, {0, false, false}, {0, false, false}, {1, false, false}},
         {false, false, false, false}},
        {"muted branch",
         {{-1, false, false}, {0, true, false}, {0, false, false}, {1, false, false}},
         {false, true, false, true}},
        {"muted root",
         {{-1, true, false}, {0, false, false}, {0, false, false}, {1, false, false}},
         {true, true, true, true}},
        {"solo beats mute",
         {{-1, false, false}, {0, true, true}, {0, false, false}, {1, false, false}},
         {true, false, true, false}},
        {"soloed leaf",
         {{-1, false, false}, {0, false, false}, {0, false, false}, {1, false, true}},
         {true, true, true, false}},
        {"broken parents",
         {{5, false, false}, {1, true, false}, {0, false, false}, {3, false, false}},
         {false, true, false, false}},
    };
    for (const Case& c : cases)
    {
        // A plain array, because std::vector<bool> packs its bits and cannot supply a bool
        // pointer. Its size ties the cases to at most four groups, and the comparison needs
        // exactly four.
        bool silenced[4] = {};
        ComputeMixerGroupSilencing(c.groups.data(), c.groups.size(), silenced);
        EXPECT_EQ(c.silenced, std::vector<bool>(silenced, silenced + 4)) << c.name;
    }
}

TEST(AudioMixerRules, SmoothingCoefficient)
{
    float coefficient = 0, remainder = 0;
    // The numbers fit a step split in two: covering 0.75 leaves 0.25, and two steps that each
    // leave 0.5 leave 0.5 * 0.5 = 0.25. The coefficient is 1 - 0.5.
    ComputeSmoothingCoefficient(0.75f, 2.0f, coefficient, remainder);
    EXPECT_FLOAT_EQ(0.5f, remainder);
    EXPECT_FLOAT_EQ(0.5f, coefficient);
    ComputeSmoothingCoefficient(0.5f, 1.0f, coefficient, remainder);
    EXPECT_FLOAT_EQ(0.5f, coefficient);
    // With zero or fewer steps there is nothing to divide by. The coefficient becomes 1, a full
    // jump to the target, and the remainder output carries the step count itself, as the -3 below
    // shows.
    ComputeSmoothingCoefficient(0.5f, 0.0f, coefficient, remainder);
    EXPECT_EQ(1.0f, coefficient);
    EXPECT_EQ(0.0f, remainder);
    ComputeSmoothingCoefficient(0.5f, -3.0f, coefficient, remainder);
    EXPECT_EQ(1.0f, coefficient);
    EXPECT_EQ(-3.0f, remainder);
}
