/*
 * Checks how the audio manager loads, updates, routes, silences and releases mixers, using a fake
 * mixer in place of a real asset. The fake writes its calls into a string log owned by the
 * fixture, and keeps the values it was given in public fields. Several fakes share that log, so a
 * test can compare the order of calls across mixers as well as within one. Tests set the fake's
 * fields first, then run a frame or call the manager directly, then compare log, fields and
 * reported errors.
 */
#include "Runtime/Audio/AudioMixerLink.h"
#include "tests/Runtime/Audio/AudioSourceTestSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// A mixer asset that records what the manager asks of it, in order.
class FakeMixer final : public IAudioMixer
{
public:
    // The log is held by reference and must outlive the mixer. The fixture's member does, as the
    // mixers are locals of the test bodies.
    explicit FakeMixer(std::string name, std::vector<std::string>& calls) : m_Name(std::move(name)), m_Calls(calls) {}

    const char* GetMixerName() const override { return m_Name.c_str(); }
    bool HasRuntimeMemory() const override { return hasMemory; }
    bool CreateRuntimeMemory(FMOD::System* system) override
    {
        Record("create");
        // Loading fails when the test clears canCreate or when no FMOD system is passed. The
        // manager learns of it through the return value and HasRuntimeMemory().
        hasMemory = canCreate && system != nullptr;
        return hasMemory;
    }
    void FinishRuntimeSetup() override { Record("finish"); }
    void ApplyInitialState() override { Record("initial state"); }
    void ReleaseRuntimeMemory() override
    {
        Record("release");
        hasMemory = false;
    }
    void GetGroupMuteSolo(dynamic_array<MixerGroupMuteSolo>& out) const override
    {
        // Appends without clearing, so the caller has to pass an empty array for indices to match
        // the groups.
        for (const MixerGroupMuteSolo& group : groups)
            out.push_back(group);
    }
    void SetGroupMuted(size_t index, bool value) override
    {
        // Grows on demand, as groups may be written in any order. Entries skipped by the growth
        // read as not muted.
        if (muted.size() <= index)
            muted.resize(index + 1);
        muted[index] = value;
    }
    int GetUpdateMode() const override { return updateMode; }
    bool IsSuspendEnabled() const override { return suspend; }
    float GetSuspendThresholdDecibels() const override { return thresholdDecibels; }
    void UpdateRuntime(float deltaTime, float threshold) override
    {
        Record("update");
        lastDelta = deltaTime;
        lastThreshold = threshold;
    }
    bool GetOutputGroup(IAudioMixer*& mixer, AudioMixerGroupID& group) const override
    {
        // Both outputs are written even when the answer is false, so a caller has to look at the
        // return value before using the mixer.
        mixer = output;
        group = outputGroup;
        return output != nullptr;
    }
    FMOD::ChannelGroup* GetGroupChannelGroup(const AudioMixerGroupID& group) override
    {
        // A group this mixer does not have gives null, which is what drives the fallback to the
        // device in the routing test.
        return group == ownGroup ? channelGroup : nullptr;
    }
    void ConnectOutput(FMOD::ChannelGroup* target) override
    {
        Record("connect");
        connectedTo = target;
    }
    // Zero stands for no group. Without the first check, a fake left at its default ID of 0 would
    // claim the sources that have no output group.
    bool OwnsGroup(int32_t instanceID) const override { return instanceID != 0 && instanceID == ownGroupInstanceID; }

    bool canCreate = true;
    bool hasMemory = false;
    // One root group, marked by parent index -1, neither muted nor soloed.
    std::vector<MixerGroupMuteSolo> groups{{-1, false, false}};
    std::vector<bool> muted;
    int updateMode = 0;
    bool suspend = false;
    float thresholdDecibels = 0.0f;
    // Starts at -1 so that a 0 passed by the manager can be told from UpdateRuntime() never having
    // run.
    float lastDelta = -1.0f;
    float lastThreshold = -1.0f;
    IAudioMixer* output = nullptr;
    AudioMixerGroupID outputGroup{};
    AudioMixerGroupID ownGroup{{1, 2, 3, 4}};
    int32_t ownGroupInstanceID = 0;
    FMOD::ChannelGroup* channelGroup = nullptr;
    FMOD::ChannelGroup* connectedTo = nullptr;

private:
    void Record(const char* call) { m_Calls.push_back(m_Name + " " + call); }

    std::string m_Name;
    std::vector<std::string>& m_Calls;
};

class AudioManagerMixerTest : public AudioSourceTest
{
protected:
    std::vector<std::string> calls;
};

TEST_F(AudioManagerMixerTest, TheFirstUpdateLoadsEachMixerThenRunsItByItsClock)
{
    FakeMixer game("Game", calls), menu("Menu", calls);
    menu.updateMode = 1;
    menu.suspend = true;
    menu.thresholdDecibels = -30.0f;
    manager->AddMixer(game);
    manager->AddMixer(menu);
    // Halving the time scale makes the scaled and unscaled deltas differ. Mode 0 must then receive
    // the scaled one and mode 1 the unscaled one.
    time->SetTimeScale(0.5f);
    Frame(0.04f);
    EXPECT_EQ(
        (std::vector<std::string>{"Game create", "Game finish", "Game connect", "Game initial state", "Game update",
                                  "Menu create", "Menu finish", "Menu connect", "Menu initial state", "Menu update"}),
        calls);
    EXPECT_EQ(manager->GetChannelGroup_FX_UseVolume(), game.connectedTo) << "no output group: the device";
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), game.lastDelta);
    EXPECT_FLOAT_EQ(time->GetUnscaledDeltaTime(), menu.lastDelta);
    EXPECT_NE(game.lastDelta, menu.lastDelta);
    EXPECT_EQ(0.0f, game.lastThreshold) << "suspension off";
    // As a power ratio, -30 dB is 10^(-30/10) = 0.001. The amplitude formula would give
    // 10^(-30/20), about 0.032.
    EXPECT_FLOAT_EQ(0.001f, menu.lastThreshold) << "-30 dB as a power ratio";

    calls.clear();
    // Adding the mixer again puts it behind Menu. Its runtime memory survived the removal, so the
    // log shows an update without a second create.
    manager->RemoveMixer(game);
    manager->AddMixer(game);
    Frame();
    EXPECT_EQ((std::vector<std::string>{"Menu update", "Game update"}), calls) << "loaded once, oldest first";
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AudioManagerMixerTest, AMixerThatCannotBeLoadedIsReportedEveryFrame)
{
    FakeMixer broken("Broken", calls);
    broken.canCreate = false;
    manager->AddMixer(broken);
    Frame();
    Frame();
    // After a failed create nothing else is called on the mixer, and the next frame tries again.
    EXPECT_EQ((std::vector<std::string>{"Broken create", "Broken create"}), calls);
    EXPECT_EQ((std::vector<std::string>{"Mixer is not initialized", "Mixer is not initialized"}), Errors());
}

TEST_F(AudioManagerMixerTest, LoadingSilencesGroupsByMuteAndSolo)
{
    FakeMixer mixer("Mixer", calls);
    // The first number is the parent's index. Group 1 is muted, and group 2 falls silent with it
    // as its child; group 3 hangs from the root and stays audible.
    mixer.groups = {{-1, false, false}, {0, true, false}, {1, false, false}, {0, false, false}};
    manager->AddMixer(mixer);
    Frame();
    EXPECT_EQ((std::vector<bool>{false, true, true, false}), mixer.muted);
    // One solo silences the groups outside it, the root's own flag included. The new result has to
    // replace the old one without reloading the mixer.
    mixer.groups[3].solo = true;
    manager->UpdateMixerMuteSolo(mixer);
    EXPECT_EQ((std::vector<bool>{true, true, true, false}), mixer.muted);
}

TEST_F(AudioManagerMixerTest, AMixerOutputsIntoAnotherMixersGroupOrElseTheDevice)
{
    FMOD::ChannelGroup* submix = nullptr;
    ASSERT_EQ(FMOD_OK, manager->GetFMODSystem()->createChannelGroup("Submix", &submix));
    FakeMixer master("Master", calls), music("Music", calls);
    master.channelGroup = submix;
    music.output = &master;
    music.outputGroup = master.ownGroup;
    // Neither mixer was added to the manager, so loading works without registration. Master
    // connects twice: once in its own load, and once more while Music's routing brings its output
    // up to date. Music gets its initial state only after it is connected.
    EXPECT_TRUE(manager->EnsureMixerLoaded(music));
    // Loading the music mixer routes its output mixer first, which loads it.
    EXPECT_EQ(
        (std::vector<std::string>{"Music create", "Music finish", "Master create", "Master finish", "Master connect",
                                  "Master initial state", "Master connect", "Music connect", "Music initial state"}),
        calls);
    EXPECT_EQ(submix, music.connectedTo);
    EXPECT_EQ(manager->GetChannelGroup_FX_UseVolume(), master.connectedTo);

    // A group the output mixer does not have.
    music.outputGroup = AudioMixerGroupID{{9, 9, 9, 9}};
    manager->UpdateMixerRouting(music);
    EXPECT_EQ(manager->GetChannelGroup_FX_UseVolume(), music.connectedTo);
    EXPECT_EQ((std::vector<std::string>{
                  "Invalid AudioMixerGroup output for mixer: Music, routing directly to device output."}),
              Errors());

    // An output mixer that cannot be loaded.
    reports.clear();
    FakeMixer broken("Broken", calls);
    broken.canCreate = false;
    music.output = &broken;
    // Two errors are expected: one from the failed load of the output mixer, one from the routing
    // that then falls back to the device.
    manager->UpdateMixerRouting(music);
    EXPECT_EQ((std::vector<std::string>{
                  "Mixer is not initialized",
                  "Invalid AudioMixerGroup output for mixer: Music, routing directly to device output."}),
              Errors());
    EXPECT_EQ(nullptr, manager->GetMixerGroupChannelGroup(broken, broken.ownGroup));
    // The test created this group through FMOD directly, so it releases it too.
    submix->release();
}

TEST_F(AudioManagerMixerTest, ARestartReleasesTheMixersWhichLoadAgainOnTheNextUpdate)
{
    FakeMixer mixer("Mixer", calls);
    manager->AddMixer(mixer);
    Frame();
    calls.clear();
    // The restart drops the mixer's runtime memory but keeps it registered, which is why the next
    // Frame() loads it without another AddMixer().
    manager->ReloadFMODSounds();
    EXPECT_EQ(std::vector<std::string>{"Mixer release"}, calls);
    EXPECT_FALSE(mixer.hasMemory);
    Frame();
    EXPECT_TRUE(mixer.hasMemory);

    // The manager's end empties the registry; the mixer stays.
    manager->CleanupBeforeDestroy();
    EXPECT_FALSE(mixer.m_MixerNode.IsInList());
    ReplaceManager();
}

TEST_F(AudioManagerMixerTest, ReroutingReachesTheSourcesOfTheMixer)
{
    FakeMixer mixer("Mixer", calls);
    mixer.ownGroupInstanceID = 4242;
    AudioSource& routed = AddSource(MakeObject("Routed"), MakeClip(1.0f));
    AudioSource& other = AddSource(MakeObject("Other"), MakeClip(1.0f));
    // The source refers to its group by instance ID, and OwnsGroup() of the fake matches the same
    // number.
    routed.m_OutputAudioMixerGroup.m_InstanceID = 4242;
    routed.Play();
    other.Play();
    Frame();
    soundkit::SetTracing(true);
    manager->RerouteSourcesOfMixer(&mixer);
    const std::vector<std::string> one = Trace();
    // Null selects the sources of all mixers, here also the one without an output group.
    manager->RerouteSourcesOfMixer(nullptr);
    const std::vector<std::string> both = Trace();
    const auto reparents = [](const std::vector<std::string>& trace)
    { return std::count(trace.begin(), trace.end(), "ChannelGroup::getParentGroup"); };
    // The parent group lookups serve as a measure of rerouting. If one source costs n lookups, two
    // alike sources must cost 2n.
    EXPECT_GT(reparents(one), 0);
    EXPECT_EQ(2 * reparents(one), reparents(both));
}

TEST_F(AudioManagerMixerTest, WithoutARunningKitMixersAreLeftAlone)
{
    ReplaceManager();
    // The flag has to be set before Start(), hence the fresh manager.
    manager->m_DisableAudio = true;
    Start();
    FakeMixer mixer("Mixer", calls);
    manager->AddMixer(mixer);
    Frame();
    EXPECT_FALSE(manager->EnsureMixerLoaded(mixer));
    manager->UpdateMixerRouting(mixer);
    manager->UpdateMixerMuteSolo(mixer);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(Errors().empty());
}
} // namespace
