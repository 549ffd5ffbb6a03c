/*
 * Exercises SoundChannel against the sound kit: parameters set before a kit channel exists, the
 * moment one attaches, the ways a channel ends, and effects. A sound is either loaded at once or
 * held back by a gate. On a held one the setters fill the instance's parameter buffer;
 * FinishLoading then opens the gate, waits for the kit and runs the manager's update, which starts
 * playback and applies the buffer. Kit call traces, injected results, collected reports and pumped
 * output show what reached the kit.
 */
#include "tests/Runtime/Audio/SoundTestSupport.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
class SoundChannelTests : public SoundManagerTest
{
protected:
    // Opened without FMOD_NONBLOCKING, so the sound is loaded on return and a channel created from
    // it gets its kit channel at once. The flags are 0, not kShareable, so a sound from here is
    // not handed out again.
    SoundHandle LoadedHandle(FMOD_MODE mode = FMOD_3D, size_t frames = 48000)
    {
        AddFile("a.wav", std::vector<float>(frames, 0.5f));
        return manager->GetHandle(Resource("a.wav"), -1, mode, 0, MakeClip("a.wav"), false);
    }
    // The true given to AddFile holds the file back until OpenGate. Until then the sound is still
    // loading and its channels have no kit channel, so what a test sets on them lands in the
    // buffer.
    SoundHandle LoadingHandle()
    {
        AddFile("slow.wav", std::vector<float>(48000, 0.5f), true);
        return manager->GetHandle(Resource("slow.wav"), -1, FMOD_NONBLOCKING | FMOD_3D, 0, MakeClip("slow.wav"), false);
    }
    // The order matters: the kit can finish opening the file only once the gate is open, and the
    // update attaches waiting channels only for sounds the kit has opened.
    void FinishLoading(const SoundHandle& handle)
    {
        OpenGate();
        WaitKitOpened(handle);
        manager->Update();
    }
    // The kit calls from the first playSound on.
    static std::vector<std::string> FromPlay(const std::vector<std::string>& trace)
    {
        // If nothing was played, find returns the end and the result is an empty list.
        auto play = std::find(trace.begin(), trace.end(), "System::playSound");
        return std::vector<std::string>(play, trace.end());
    }
};

TEST_F(SoundChannelTests, BufferedParametersApplyInTheirFixedOrder)
{
    SoundHandle handle = LoadingHandle();
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("g", &group), FMOD_OK);
    FMOD_VECTOR position{1, 2, 3};
    FMOD_REVERB_CHANNELPROPERTIES reverb{-100, -200, 0, nullptr};
    // Set in another order than they are applied.
    channel->set3DSpread(90.0f);
    channel->set3DPanLevel(0.5f);
    channel->set3DMinMaxDistance(2.0f, 20.0f);
    channel->set3DDopplerLevel(0.5f);
    channel->set3DAttributes(&position, nullptr);
    channel->setPan(0.25f);
    // Sets all four delay types, yet the expected trace has only three setDelay calls, because
    // type 0 stays behind in the buffer.
    for (int type = 0; type < 4; ++type)
        channel->setDelay(static_cast<FMOD_DELAYTYPE>(type), 1, 0);
    channel->setReverbProperties(&reverb);
    channel->setPriority(10);
    channel->setChannelGroup(group);
    channel->SetPositionPCM(5);
    channel->SetLoop(true);
    channel->setMute(true);
    // Tracing begins only now, so kit calls made during set-up are not recorded. FromPlay then
    // drops those made while the load completes.
    soundkit::SetTracing(true);
    FinishLoading(handle);
    std::vector<std::string> calls = FromPlay(KitTrace());
    std::vector<std::string> expected = {
        "System::playSound", "Channel::setUserData", "Channel::setCallback", "Channel::getFrequency",
        "Channel::setMute", "Channel::setMode", "Channel::setPosition", "Channel::setChannelGroup",
        "Channel::setPriority", "Channel::setReverbProperties", "Channel::setDelay", "Channel::setDelay",
        "Channel::setDelay", "Channel::setPan", "Channel::set3DAttributes", "Channel::set3DDopplerLevel",
        "Channel::set3DMinMaxDistance", "Channel::set3DPanLevel", "Channel::set3DSpread", "Channel::setVolume",
        "Channel::setFrequency", "Channel::setPaused",
        // The manager applies the buffer (now empty but for delay 0), volume and pause once more.
        "Channel::setVolume", "Channel::setPaused"};
    EXPECT_EQ(calls, expected);
    unsigned int hi = 0, lo = 0;
    // Each type was given a high word of 1, so reading 0 here shows that this delay never reached
    // the kit channel.
    ASSERT_EQ(channel->GetFMODChannel()->getDelay(FMOD_DELAYTYPE_END_MS, &hi, &lo), FMOD_OK);
    EXPECT_EQ(hi, 0u) << "a delay of type 0 is not applied from the buffer";
    // The bit for type 0 stays set even after the channel has attached.
    EXPECT_NE(channel->GetBuffer().pending & SoundChannelInstance::ParameterBuffer::kDelay0, 0u);
    bool mute = false;
    ASSERT_EQ(channel->GetFMODChannel()->getMute(&mute), FMOD_OK);
    EXPECT_TRUE(mute);
    FMOD::ChannelGroup* applied = nullptr;
    ASSERT_EQ(channel->GetFMODChannel()->getChannelGroup(&applied), FMOD_OK);
    EXPECT_EQ(applied, group);
}

TEST_F(SoundChannelTests, VelocityAloneIsNotApplied)
{
    SoundHandle handle = LoadingHandle();
    SoundChannel channel = handle.CreateChannel(true);
    FMOD_VECTOR velocity{4, 5, 6};
    // A velocity by itself does not cause a kit call at attach; it is the position that triggers
    // set3DAttributes.
    channel->set3DAttributes(nullptr, &velocity);
    soundkit::SetTracing(true);
    FinishLoading(handle);
    std::vector<std::string> calls = KitTrace();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Channel::set3DAttributes"), 0);

    // With the position the stored velocity goes along.
    SoundChannel second = handle.CreateChannel(true);
    SoundHandle other = LoadingHandle();
    (void)other;
    FMOD_VECTOR position{1, 0, 0};
    SoundChannel pending =
        manager->GetHandle(Resource("slow.wav"), -1, FMOD_NONBLOCKING, 0, nullptr, false).CreateChannel(true);
    pending->set3DAttributes(nullptr, &velocity);
    // The null velocity must leave the stored 4, 5, 6 alone. The y of 5 read back at the end
    // depends on that.
    pending->set3DAttributes(&position, nullptr);
    // Waits for each sound in the list, since the single update below starts channels only for
    // sounds the kit has opened. Dropping the temporary handle does not dispose a sound that is
    // still loading.
    for (ListNode<SoundHandle::Instance>* node = manager->m_LoadingSounds.begin();
         node != manager->m_LoadingSounds.end(); node = node->GetNext())
        WaitKitOpened(SoundHandle(node->GetOwner()));
    manager->Update();
    ASSERT_NE(pending->GetFMODChannel(), nullptr);
    FMOD_VECTOR gotPosition{}, gotVelocity{};
    ASSERT_EQ(pending->GetFMODChannel()->get3DAttributes(&gotPosition, &gotVelocity), FMOD_OK);
    EXPECT_EQ(gotPosition.x, 1.0f);
    EXPECT_EQ(gotVelocity.y, 5.0f);
}

TEST_F(SoundChannelTests, ClampsOnceAttachedRawValuesStoredAndPassedAtAttach)
{
    SoundHandle loaded = LoadedHandle();
    SoundChannel attached = loaded.CreateChannel(true);
    ASSERT_NE(attached->GetFMODChannel(), nullptr);
    EXPECT_EQ(attached->set3DMinMaxDistance(5.0f, 2.0f), FMOD_OK);
    EXPECT_EQ(attached->set3DPanLevel(1.5f), FMOD_OK);
    EXPECT_EQ(attached->set3DSpread(400.0f), FMOD_OK);
    float minimum = 0, maximum = 0, level = 0, spread = 0;
    FMOD::Channel* kit = attached->GetFMODChannel();
    ASSERT_EQ(kit->get3DMinMaxDistance(&minimum, &maximum), FMOD_OK);
    ASSERT_EQ(kit->get3DPanLevel(&level), FMOD_OK);
    ASSERT_EQ(kit->get3DSpread(&spread), FMOD_OK);
    // Distances 5 and 2 reach the kit as 5 and 5, the maximum being raised to the minimum. The pan
    // level goes from 1.5 to 1 and the spread from 400 to 360.
    EXPECT_EQ(minimum, 5.0f);
    EXPECT_EQ(maximum, 5.0f);
    EXPECT_EQ(level, 1.0f);
    EXPECT_EQ(spread, 360.0f);
    // Clamping affects only what is sent to the kit; the buffer keeps the caller's 2 and 1.5.
    EXPECT_EQ(attached->GetBuffer().maxDistance, 2.0f);
    EXPECT_EQ(attached->GetBuffer().panLevel, 1.5f);

    // Before the kit channel: stored as given and handed over unchanged,
    // which this kit refuses (reported, and the buffer is clear all the same).
    SoundHandle loading = LoadingHandle();
    SoundChannel pending = loading.CreateChannel(true);
    pending->set3DMinMaxDistance(5.0f, 2.0f);
    pending->set3DPanLevel(1.5f);
    // Drops older reports, so the ones searched below come from the attach.
    reports.clear();
    FinishLoading(loading);
    ASSERT_NE(pending->GetFMODChannel(), nullptr);
    bool minMaxReported = false, levelReported = false;
    for (const Report& report : reports)
    {
        // The two failures arrive as separate reports, so each flag gathers its result over the
        // whole loop. The text is searched for rather than compared, as a file and line come
        // before it.
        minMaxReported |=
            report.message.find("Error executing channel->set3DMinMaxDistance(minDistance, maxDistance) (" +
                                std::string(FMOD_ErrorString(FMOD_ERR_INVALID_PARAM))) != std::string::npos;
        levelReported |= report.message.find("Error executing channel->set3DPanLevel(panLevel)") != std::string::npos;
    }
    EXPECT_TRUE(minMaxReported);
    EXPECT_TRUE(levelReported);
    EXPECT_EQ(pending->GetBuffer().pending & SoundChannelInstance::ParameterBuffer::kMinMaxDistance, 0u);
}

TEST_F(SoundChannelTests, NotReadyPositionIsAppliedByALaterUpdate)
{
    SoundHandle handle = LoadedHandle(FMOD_DEFAULT);
    SoundChannel channel = handle.CreateChannel(true);
    // One not-ready answer: the immediate call is refused and the retry from Update goes through.
    soundkit::InjectResult("Channel::setPosition", FMOD_ERR_NOTREADY);
    reports.clear();
    // The refusal is hidden from the caller: the setter answers FMOD_OK, reports nothing and keeps
    // the position pending in the buffer.
    EXPECT_EQ(channel->SetPositionPCM(1000), FMOD_OK);
    EXPECT_TRUE(reports.empty());
    EXPECT_NE(channel->GetBuffer().pending & SoundChannelInstance::ParameterBuffer::kPositionPCM, 0u);
    unsigned int position = 0;
    ASSERT_EQ(channel->GetFMODChannel()->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(position, 0u);
    manager->Update();
    ASSERT_EQ(channel->GetFMODChannel()->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(position, 1000u);
    // The bit has to go with the successful call; left set, it would mark the position as still to
    // be applied.
    EXPECT_EQ(channel->GetBuffer().pending & SoundChannelInstance::ParameterBuffer::kPositionPCM, 0u);
}

TEST_F(SoundChannelTests, WithoutAKitChannelItIsVirtualAndNotPlaying)
{
    SoundHandle handle = LoadingHandle();
    SoundChannel channel = handle.CreateChannel(false);
    // Both start as the opposite of what is expected, so a call that writes nothing fails the
    // test.
    bool isVirtual = false, playing = true;
    EXPECT_EQ(channel->isVirtual(&isVirtual), FMOD_OK);
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(isVirtual);
    EXPECT_FALSE(playing);
    unsigned int hi = 9, lo = 9;
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 2, 3);
    // There is no kit channel to ask, so the 2 and 3 can only come from what setDelay stored.
    EXPECT_EQ(channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo), FMOD_OK);
    EXPECT_EQ(hi, 2u);
    EXPECT_EQ(lo, 3u);
    // Stopping one without a kit channel destroys it at once.
    SoundChannel copy = channel;
    channel->Stop();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(copy.IsValid());
    // The destroyed channel must also leave the pending list, or the sound would try to start it
    // once loaded.
    EXPECT_TRUE(handle.GetInstance()->m_PendingChannels.empty());
}

TEST_F(SoundChannelTests, EveryChannelIsNullAfterTheEnd)
{
    SoundHandle handle = LoadedHandle(FMOD_DEFAULT, 300);
    SoundChannel channel = handle.CreateChannel(false);
    SoundChannel copy = channel;
    ASSERT_TRUE(channel.IsValid());
    // Pumping 1024 frames runs well past the sound's 300, so playback is over in the mix before
    // the handles learn of it.
    Pump(1024);
    EXPECT_TRUE(channel.IsValid()) << "ends are reported by the kit's update";
    ASSERT_EQ(system->update(), FMOD_OK);
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(copy.IsValid());
    // The end unlinks the channel from two lists, the manager's and the sound's own.
    EXPECT_TRUE(manager->m_Channels.empty());
    EXPECT_TRUE(handle.GetInstance()->m_Channels.empty());

    SoundChannel stopped = handle.CreateChannel(false);
    // No system->update follows, so the callback has to arrive during Stop itself.
    stopped->Stop();
    EXPECT_FALSE(stopped.IsValid()) << "a kit stop ends it through the callback";
}

TEST_F(SoundChannelTests, RefusedStopsLeaveTheSoundsListsAnyway)
{
    SoundHandle handle = LoadedHandle(FMOD_DEFAULT);
    SoundChannel channel = handle.CreateChannel(false);
    // With -1 the refusal stays in force until ClearInjections, so repeating the stop would not
    // help.
    soundkit::InjectResult("Channel::stop", FMOD_ERR_INTERNAL, -1);
    SoundHandle::Instance* instance = handle.GetInstance();
    instance->Dispose();
    EXPECT_TRUE(channel.IsValid()) << "refused: it plays on";
    // The channel must leave the list although its stop failed. A loop that relied on successful
    // stops to empty the list would not end.
    EXPECT_TRUE(instance->m_Channels.empty());
    soundkit::ClearInjections();
    // Destroying the disposed sound releases the kit sound, which ends its channel.
    manager->Update();
    EXPECT_TRUE(manager->m_DisposedSounds.empty());
    EXPECT_FALSE(channel.IsValid());

    // The destructor's loop gives up on a refused stop as well.
    SoundHandle again = LoadedHandle(FMOD_DEFAULT);
    SoundChannel playing = again.CreateChannel(false);
    soundkit::InjectResult("Channel::stop", FMOD_ERR_INTERNAL, -1);
    // Marks and queues the sound by hand instead of calling Dispose. Its channel is then still
    // listed when the update destroys the sound, which leaves the refused stop to the destructor.
    again.GetInstance()->m_Disposed = true;
    manager->m_DisposedSounds.push_back(again.GetInstance()->m_Node);
    // The test lets go of its own handle before the update destroys the instance.
    again = SoundHandle();
    manager->Update();
    EXPECT_TRUE(manager->m_DisposedSounds.empty());
    soundkit::ClearInjections();
}

TEST_F(SoundChannelTests, OtherThreadsTouchNothing)
{
    SoundHandle handle = LoadedHandle(FMOD_DEFAULT);
    SoundChannel channel = handle.CreateChannel(true);
    reports.clear();
    // Starts as an error, so the FMOD_OK checked later must have been returned by setPan.
    FMOD_RESULT result = FMOD_ERR_INTERNAL;
    std::thread other(
        [&]
        {
            result = channel->setPan(0.75f);
            channel->Stop();
        });
    // Joining before the checks keeps the reads of result and the reports from racing with the
    // thread.
    other.join();
    EXPECT_EQ(result, FMOD_OK);
    // The refused setter must not change even the buffer; 0.75 may appear neither here nor on the
    // kit channel.
    EXPECT_EQ(channel->GetBuffer().pan, 0.0f);
    EXPECT_TRUE(channel.IsValid());
    EXPECT_TRUE(
        Reported("Function FMOD_RESULT SoundChannelInstance::setPan(float) may only be called from main thread!"));
    EXPECT_TRUE(Reported("Function void SoundChannelInstance::Stop() may only be called from main thread!"));
    float pan = 1.0f;
    ASSERT_EQ(channel->GetFMODChannel()->getPan(&pan), FMOD_OK);
    EXPECT_EQ(pan, 0.0f);
}

TEST_F(SoundChannelTests, RefreshReappliesTheConeOnceAVersionChanges)
{
    SoundHandle handle = LoadedHandle();
    SoundChannel channel = handle.CreateChannel(true);
    soundkit::SetTracing(true);
    // Version 0 matches what the new channel starts with, so nothing is sent. The first 3 differs
    // and causes one read and one write of the cone orientation; the second 3 matches again. Three
    // refreshes thus give two kit calls.
    channel->Refresh3DSettings(0);
    channel->Refresh3DSettings(3);
    channel->Refresh3DSettings(3);
    EXPECT_EQ(KitTrace(), (std::vector<std::string>{"Channel::get3DConeOrientation", "Channel::set3DConeOrientation"}));
}

TEST_F(SoundChannelTests, AStreamedClipLetsGoOfItsSoundWhenPlaybackEnds)
{
    AddFile("music.wav", std::vector<float>(4800, 0.25f));
    SampleClip* clip = MakeClip("music.wav");
    clip->m_Sound = manager->GetHandle(Resource("music.wav"), -1, FMOD_CREATESTREAM, 0, clip, false);
    ASSERT_TRUE(clip->m_Sound.IsValid());
    SoundChannel channel = clip->m_Sound.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // Ending playback clears the clip's m_Sound, the only handle to the sound that the test has
    // kept. After the next update the sound is gone from the loaded list.
    channel->Stop();
    EXPECT_FALSE(clip->m_Sound.IsValid());
    manager->Update();
    EXPECT_TRUE(manager->m_LoadedSounds.empty());
}

// Replaces what reaches it with a level of its own, so its place on a channel shows in the mix.
FMOD_RESULT F_CALLBACK Constant(FMOD_DSP_STATE*, float*, float* out, unsigned int length, int, int outChannels)
{
    // The length counts frames, and the output is interleaved, so there are length times
    // outChannels floats to fill.
    for (unsigned int i = 0; i < length * outChannels; ++i)
        out[i] = 0.125f;
    return FMOD_OK;
}

// Knows a single effect, of kind 4, and records what it is asked for. Its own address serves as
// the effect handle, a mere token that CreateDSP compares with the one it gets back.
class FakeEffects : public EffectDSPProvider
{
public:
    AudioEffectHandle* FindPluginEffect(int kindMask) override
    {
        // Recorded before the answer is chosen, so kinds that get null are listed too.
        kinds.push_back(kindMask);
        return kindMask == 4 && installed ? reinterpret_cast<AudioEffectHandle*>(this) : nullptr;
    }
    FMOD::DSP* CreateDSP(AudioEffectHandle* effect, FMOD::System* system, void* effectData) override
    {
        EXPECT_EQ(effect, reinterpret_cast<AudioEffectHandle*>(this));
        data = effectData;
        ++creates;
        FMOD_DSP_DESCRIPTION description{};
        description.read = Constant;
        FMOD::DSP* dsp = nullptr;
        EXPECT_EQ(system->createDSP(&description, &dsp), FMOD_OK);
        return dsp;
    }
    // False makes FindPluginEffect answer null for kind 4 as well.
    bool installed = true;
    std::vector<int> kinds;
    // The effectData of the latest CreateDSP call.
    void* data = nullptr;
    int creates = 0;
};

class SoundChannelEffectTests : public SoundChannelTests
{
protected:
    void SetUp() override
    {
        SoundChannelTests::SetUp();
        SetEffectDSPProvider(&effects);
    }
    void TearDown() override
    {
        // The provider is a member of this fixture, so the pointer to it has to be withdrawn
        // before the fixture goes away.
        SetEffectDSPProvider(nullptr);
        SoundChannelTests::TearDown();
    }
    FakeEffects effects;
};

TEST_F(SoundChannelEffectTests, MadeOnceFromThePluginOfTheKindAndAddedToTheKitChannel)
{
    SoundHandle handle = LoadedHandle(FMOD_DEFAULT);
    SoundChannel channel = handle.CreateChannel(false);
    // Only its address counts, which must arrive unchanged as effectData.
    int block = 0;
    FMOD::DSP* dsp = channel->GetOrCreateEffectDSP(4, &block);
    ASSERT_NE(dsp, nullptr);
    EXPECT_EQ(effects.kinds, std::vector<int>{4});
    EXPECT_EQ(effects.data, &block);
    EXPECT_EQ(channel->m_EffectDSP, dsp);
    std::vector<float> out = Pump(512);
    // The output is interleaved stereo, so 600 and 601 are the left and right samples of frame
    // 300. The clip alone would give about 0.354 there.
    EXPECT_FLOAT_EQ(out[600], 0.125f) << "the effect runs on the channel";
    EXPECT_FLOAT_EQ(out[601], 0.125f);
    // The second request gets the DSP kept in m_EffectDSP, without another CreateDSP call.
    EXPECT_EQ(channel->GetOrCreateEffectDSP(4, &block), dsp);
    EXPECT_EQ(effects.creates, 1);
}

TEST_F(SoundChannelEffectTests, AChannelStillLoadingGetsItsEffectWhenItAttaches)
{
    SoundHandle handle = LoadingHandle();
    SoundChannel channel = handle.CreateChannel(false);
    // The DSP is made right away although there is no kit channel to add it to; attaching has to
    // add it later.
    FMOD::DSP* dsp = channel->GetOrCreateEffectDSP(4, nullptr);
    ASSERT_NE(dsp, nullptr);
    FinishLoading(handle);
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    std::vector<float> out = Pump(512);
    EXPECT_FLOAT_EQ(out[600], 0.125f);
}

TEST_F(SoundChannelEffectTests, NoPluginOfTheKindOrNoProviderGivesNone)
{
    SoundHandle handle = LoadedHandle(FMOD_DEFAULT);
    SoundChannel channel = handle.CreateChannel(false);
    soundkit::SetTracing(true);
    // Three ways to have no effect, tried in turn: a kind the fake does not know, a known kind
    // with its plugin switched off, and no provider at all.
    EXPECT_EQ(channel->GetOrCreateEffectDSP(2, nullptr), nullptr);
    effects.installed = false;
    EXPECT_EQ(channel->GetOrCreateEffectDSP(4, nullptr), nullptr);
    SetEffectDSPProvider(nullptr);
    EXPECT_EQ(channel->GetOrCreateEffectDSP(4, nullptr), nullptr);
    EXPECT_EQ(effects.creates, 0);
    EXPECT_TRUE(KitTrace().empty());
    std::vector<float> out = Pump(512);
    // A centred mono sound plays on each side at sqrt(0.5), about 0.707, so the clip's 0.5 comes
    // out at about 0.354.
    EXPECT_FLOAT_EQ(out[600], 0.5f * std::sqrt(0.5f)) << "the clip plays as it is";
}
} // namespace
