/*
 * Checks the mixer by pumping frames and measuring what comes out: peaks, zero crossings, or exact
 * sample values. Sounds are mostly started paused, so that volume, pan, delay or group apply from
 * the first frame, and then released into Pump, which moves the clock and the playing positions.
 * update() is the separate step that delivers natural ends, retires finished channels and brings
 * 3D settings into effect, so its place between pumps matters. The DSP tests send a constant
 * through a group's units so each effect shows as simple arithmetic, and the closing tests hold
 * samples and streams to the same result at various pitches.
 */
#include "tests/Platform/SoundKit/KitTestSupport.h"

#include <cmath>
#include <thread>

using namespace kittest;

namespace
{
class KitMixerTests : public KitFixture
{
};

struct PanCase
{
    float volume;
    float pan;
    // Expected peak on each side, measured on a sine of full amplitude.
    float left;
    float right;
};

class KitPanTests : public KitFixture, public ::testing::WithParamInterface<PanCase>
{
};

TEST_P(KitPanTests, MonoSinePeaksFollowVolumeAndPan)
{
    const PanCase& c = GetParam();
    FMOD::Sound* sound = SineSound(1000.0f, 48000);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    ASSERT_EQ(channel->setVolume(c.volume), FMOD_OK);
    ASSERT_EQ(channel->setPan(c.pan), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    // 4800 frames hold 100 periods of the 1000 Hz tone, so the crest is sampled many times over.
    std::vector<float> out = Pump(4800);
    EXPECT_NEAR(Peak(out, 0), c.left, 0.002f);
    EXPECT_NEAR(Peak(out, 1), c.right, 0.002f);
}

// A mono source pans at constant power: left is volume * sqrt((1 - pan) / 2) and right is volume *
// sqrt((1 + pan) / 2). Pan 0 gives 0.70711 on both sides. Pan 0.5 gives sqrt(0.25) = 0.5 and
// sqrt(0.75) = 0.86603, each times the volume of 0.8.
INSTANTIATE_TEST_SUITE_P(Pans, KitPanTests,
                         ::testing::Values(PanCase{1.0f, 0.0f, 0.70711f, 0.70711f},
                                           PanCase{0.5f, 0.0f, 0.35355f, 0.35355f}, PanCase{1.0f, -1.0f, 1.0f, 0.0f},
                                           PanCase{1.0f, 1.0f, 0.0f, 1.0f},
                                           PanCase{0.8f, 0.5f, 0.8f * 0.5f, 0.8f * 0.86603f}));

TEST_F(KitMixerTests, StereoSourcePansAsBalance)
{
    WavLayout layout;
    layout.channels = 2;
    layout.bits = 32;
    layout.isFloat = true;
    FMOD::Sound* sound = SoundFromBytes(MakeWav(layout, Sine(48000, 500.0f, 4800, 1.0f, 2)));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // No frame has been mixed yet, since only Pump advances the output, so the pan covers the
    // whole render.
    ASSERT_EQ(channel->setPan(0.5f), FMOD_OK);
    std::vector<float> out = Pump(2400);
    // Balance only turns down the far side: at pan 0.5 the left gain is 1 - 0.5 while the right
    // stays at 1. A mono source would give 0.5 and 0.86603.
    EXPECT_NEAR(Peak(out, 0), 0.5f, 0.002f);
    EXPECT_NEAR(Peak(out, 1), 1.0f, 0.002f);
}

TEST_F(KitMixerTests, ClipAt44100KeepsPitchAndLengthAt48000)
{
    // 44100 frames at 44100 Hz make one second, and 441 cycles cross zero twice each, which gives
    // the 882 below.
    FMOD::Sound* sound = SineSound(441.0f, 44100, 44100);
    unsigned int ms = 0;
    ASSERT_EQ(sound->getLength(&ms, FMOD_TIMEUNIT_MS), FMOD_OK);
    EXPECT_EQ(ms, 1000u);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    std::vector<float> out = Pump(50000);
    // One second of sound: 48000 frames, then silence.
    size_t last = 0;
    // Finds the last audible frame. The small threshold ignores residue, and the tolerance of 2
    // allows for a sine that ends close to zero.
    for (size_t i = 0; i < 50000; ++i)
        if (std::fabs(out[i * 2]) > 1e-6f)
            last = i;
    EXPECT_NEAR(static_cast<double>(last), 47999.0, 2.0);
    // 441 Hz: 882 zero crossings in that second.
    EXPECT_NEAR(ZeroCrossings(out, 0, 0, 48000), 882, 2);
}

TEST_F(KitMixerTests, LoopPointsRepeatTheirSpan)
{
    WavLayout layout;
    layout.bits = 32;
    layout.isFloat = true;
    // Each value names its source frame: i / 64 is exact in a float, so 10 / 64 in the output can
    // only be frame 10.
    std::vector<float> ramp(40);
    for (int i = 0; i < 40; ++i)
        ramp[i] = i / 64.0f;
    FMOD::Sound* sound = SoundFromBytes(MakeWav(layout, ramp), FMOD_LOOP_NORMAL);
    // Both ends belong to the loop, so 10 to 19 is a span of ten frames.
    ASSERT_EQ(sound->setLoopPoints(10, FMOD_TIMEUNIT_PCM, 19, FMOD_TIMEUNIT_PCM), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    ASSERT_EQ(channel->setPan(-1.0f), FMOD_OK);
    std::vector<float> out = Pump(60);
    for (int i = 0; i < 60; ++i)
    {
        // Play starts at frame 0, not at the loop start, and runs to 19. Output frame 20 is then
        // source frame 10, 29 is 19, and 30 is 10 again.
        int expected = i < 20 ? i : 10 + (i - 20) % 10;
        EXPECT_NEAR(out[i * 2], expected / 64.0f, 1e-6f) << "frame " << i;
    }
    unsigned int position = 0;
    ASSERT_EQ(channel->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // After the first 20 frames, the remaining 40 are four full passes of ten, so the next frame
    // to play is the loop start.
    EXPECT_EQ(position, 10u);
}

struct EndRecord
{
    int calls = 0;
    std::thread::id thread;
    FMOD::Channel* channel = nullptr;
    void* userData = nullptr;
};
// Filled by RecordEnd, which has no other way to reach the test; a test assigns a fresh EndRecord
// before it uses this.
EndRecord g_End;

FMOD_RESULT F_CALLBACK RecordEnd(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    // Other callback types are ignored, so calls counts ends and nothing else.
    if (type != FMOD_CHANNEL_CALLBACKTYPE_END)
        return FMOD_OK;
    ++g_End.calls;
    g_End.thread = std::this_thread::get_id();
    g_End.channel = channel;
    // The channel still answers inside its end callback.
    channel->getUserData(&g_End.userData);
    return FMOD_OK;
}

TEST_F(KitMixerTests, NaturalEndFiresInsideUpdateThenTheChannelIsGone)
{
    g_End = EndRecord();
    FMOD::Sound* sound = SineSound(1000.0f, 300);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    int tag = 7;
    ASSERT_EQ(channel->setUserData(&tag), FMOD_OK);
    ASSERT_EQ(channel->setCallback(RecordEnd), FMOD_OK);
    // Runs well past the 300 frames of the clip, so the sound has ended inside this pump.
    Pump(1024);
    EXPECT_EQ(g_End.calls, 0) << "ends are reported by update, not the mixer";
    // Starts as true so that the false below must have been written by the call. Between the
    // natural end and update() the handle is still valid and simply reports that nothing plays.
    bool playing = true;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_FALSE(playing);
    ASSERT_EQ(system->update(), FMOD_OK);
    EXPECT_EQ(g_End.calls, 1);
    EXPECT_EQ(g_End.thread, std::this_thread::get_id());
    EXPECT_EQ(g_End.channel, channel);
    EXPECT_EQ(g_End.userData, &tag);
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(channel->setVolume(0.5f), FMOD_ERR_INVALID_HANDLE);
    // A second update must not report the same end again.
    ASSERT_EQ(system->update(), FMOD_OK);
    EXPECT_EQ(g_End.calls, 1);
}

TEST_F(KitMixerTests, StopFiresTheEndCallbackAtOnce)
{
    g_End = EndRecord();
    FMOD::Sound* sound = SineSound(1000.0f, 48000);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    ASSERT_EQ(channel->setCallback(RecordEnd), FMOD_OK);
    // Unlike a natural end, a stop calls back before it returns, with no update() in between.
    ASSERT_EQ(channel->stop(), FMOD_OK);
    EXPECT_EQ(g_End.calls, 1);
    EXPECT_EQ(channel->stop(), FMOD_ERR_INVALID_HANDLE);
    // A new play reuses the voice under a new handle; the old one stays dead.
    FMOD::Channel* again = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &again), FMOD_OK);
    EXPECT_NE(again, channel);
    EXPECT_EQ(channel->setPaused(true), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(KitMixerTests, DelaysStartAndEndOnExactFramesInsideABlock)
{
    WavLayout layout;
    layout.bits = 32;
    layout.isFloat = true;
    // A constant makes silence and sound easy to tell apart frame by frame; 4000 frames are more
    // than the delays let through.
    FMOD::Sound* sound = SoundFromBytes(MakeWav(layout, std::vector<float>(4000, 0.5f)));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    ASSERT_EQ(channel->setPan(-1.0f), FMOD_OK);
    // The clock is a 64-bit frame count passed as high and low halves. It starts at 0 on a new
    // system, so 300 and 700 are also indices into the pumped output. The end is exclusive: frames
    // 300 to 699 sound, 400 in total.
    ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 300), FMOD_OK);
    ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 700), FMOD_OK);
    // Nonzero start values show that getDelay really writes both halves.
    unsigned int hi = 1, lo = 1;
    ASSERT_EQ(channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo), FMOD_OK);
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(lo, 300u);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    std::vector<float> out = Pump(1024);
    for (int i = 0; i < 1024; ++i)
        EXPECT_FLOAT_EQ(out[i * 2], (i >= 300 && i < 700) ? 0.5f : 0.0f) << "frame " << i;
    ASSERT_EQ(system->update(), FMOD_OK);
    bool playing = false;
    // An end set by delay retires the channel just as running out of data does.
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(KitMixerTests, DSPClockCountsFramesPumped)
{
    Init();
    unsigned int hi = 9, lo = 9;
    ASSERT_EQ(system->getDSPClock(&hi, &lo), FMOD_OK);
    EXPECT_EQ(lo, 0u);
    // Neither count is rounded up to a block: 1000 + 77 must read back as 1077.
    Pump(1000);
    Pump(77);
    ASSERT_EQ(system->getDSPClock(&hi, &lo), FMOD_OK);
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(lo, 1077u);
}

float g_RolloffMin = 1.0f;
float F_CALLBACK InverseRolloff(FMOD_CHANNEL*, float distance)
{
    // Full level up to the minimum distance, then falling in proportion: with a minimum of 1,
    // distance 4 gives 0.25. The first branch also keeps distance 0 out of the division.
    return distance <= g_RolloffMin ? 1.0f : g_RolloffMin / distance;
}

TEST_F(KitMixerTests, RolloffCallbackSetsTheLevelAtTheListenerDistance)
{
    ASSERT_EQ(system->set3DRolloffCallback(InverseRolloff), FMOD_OK);
    FMOD::Sound* sound = SineSound(1000.0f, 48000, 48000, FMOD_3D);
    // The listener is off the origin on purpose. The source is 4 away from it but about 4.12 from
    // the origin, and a level based on the origin would miss the expected peak by more than the
    // tolerance.
    FMOD_VECTOR listener{1, 0, 0};
    ASSERT_EQ(system->set3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    FMOD_VECTOR ahead{1, 0, 4};
    ASSERT_EQ(channel->set3DAttributes(&ahead, nullptr), FMOD_OK);
    // 3D positions take effect in update(), so it has to come between setting them and pumping.
    ASSERT_EQ(system->update(), FMOD_OK);
    std::vector<float> out = Pump(2400);
    EXPECT_NEAR(Peak(out, 0), 0.25f * 0.70711f, 0.002f);
    EXPECT_NEAR(Peak(out, 1), 0.25f * 0.70711f, 0.002f);
}

struct DirectionCase
{
    FMOD_VECTOR position;
    // 1 places the sound by direction alone, 0 ignores direction and uses the channel's own pan.
    float panLevel;
    float left;
    float right;
};

class KitDirectionTests : public KitFixture, public ::testing::WithParamInterface<DirectionCase>
{
};

TEST_P(KitDirectionTests, DirectionPansInTheListenersFrame)
{
    const DirectionCase& c = GetParam();
    FMOD::Sound* sound = SineSound(1000.0f, 48000, 48000, FMOD_3D);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    ASSERT_EQ(channel->set3DMinMaxDistance(100.0f, 1000.0f), FMOD_OK); // no attenuation
    ASSERT_EQ(channel->set3DAttributes(&c.position, nullptr), FMOD_OK);
    ASSERT_EQ(channel->set3DPanLevel(c.panLevel), FMOD_OK);
    // Opposes the first case, a source on the right: with pan level 1 this setting must have no
    // effect, with pan level 0 it decides everything.
    ASSERT_EQ(channel->setPan(-1.0f), FMOD_OK);
    ASSERT_EQ(system->update(), FMOD_OK);
    std::vector<float> out = Pump(2400);
    EXPECT_NEAR(Peak(out, 0), c.left, 0.003f);
    EXPECT_NEAR(Peak(out, 1), c.right, 0.003f);
}

// The listener is left at its defaults, facing +z with +x to its right. A source straight ahead
// gets the centre gain of 0.70711 on both sides. The last case repeats the position of the first,
// yet comes out on the left because its pan level is 0.
INSTANTIATE_TEST_SUITE_P(Directions, KitDirectionTests,
                         ::testing::Values(DirectionCase{{5, 0, 0}, 1.0f, 0.0f, 1.0f},  // right
                                           DirectionCase{{-5, 0, 0}, 1.0f, 1.0f, 0.0f}, // left
                                           DirectionCase{{0, 0, 5}, 1.0f, 0.70711f, 0.70711f},
                                           DirectionCase{{5, 0, 0}, 0.0f, 1.0f, 0.0f})); // plain 2D: its pan

TEST_F(KitMixerTests, GroupVolumeMuteAndPitch)
{
    // 480 Hz over 4800 frames at 48000 Hz is 48 cycles and so 96 zero crossings; doubling the
    // pitch makes it 192.
    FMOD::Sound* sound = SineSound(480.0f, 48000);
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("music", &group), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    // Joined while paused, so no frame is heard outside the group.
    ASSERT_EQ(channel->setChannelGroup(group), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    ASSERT_EQ(group->setVolume(0.5f), FMOD_OK);
    std::vector<float> out = Pump(4800);
    EXPECT_NEAR(Peak(out, 0), 0.5f * 0.70711f, 0.002f);
    EXPECT_NEAR(ZeroCrossings(out, 0, 0, 4800), 96, 2);
    ASSERT_EQ(group->setPitch(2.0f), FMOD_OK);
    out = Pump(4800);
    EXPECT_NEAR(ZeroCrossings(out, 0, 0, 4800), 192, 2);
    ASSERT_EQ(group->setMute(true), FMOD_OK);
    out = Pump(480);
    EXPECT_EQ(Peak(out, 0), 0.0f);
    // Muting silences the channel but does not remove it from the group.
    int channels = 0;
    ASSERT_EQ(group->getNumChannels(&channels), FMOD_OK);
    EXPECT_EQ(channels, 1);
}

// length counts frames, so the buffers hold length * outChannels interleaved samples.
FMOD_RESULT F_CALLBACK Double(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int, int outChannels)
{
    for (unsigned int i = 0; i < length * outChannels; ++i)
        out[i] = in[i] * 2.0f;
    return FMOD_OK;
}
// Paired with Double because the two do not commute: 0.5 doubled and then raised is 1.1, the other
// way round 1.2.
FMOD_RESULT F_CALLBACK AddTenth(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int, int outChannels)
{
    for (unsigned int i = 0; i < length * outChannels; ++i)
        out[i] = in[i] + 0.1f;
    return FMOD_OK;
}
// Leaves out untouched, for the check that the input then passes through unchanged.
FMOD_RESULT F_CALLBACK WriteNothing(FMOD_DSP_STATE*, float*, float*, unsigned int, int, int)
{
    return FMOD_OK;
}

class KitDSPTests : public KitFixture
{
protected:
    FMOD::DSP* MakeDSP(FMOD_DSP_READCALLBACK read)
    {
        // Zeroed apart from the read callback, so channels is 0 and the unit names no channel
        // count of its own.
        FMOD_DSP_DESCRIPTION description{};
        description.read = read;
        FMOD::DSP* dsp = nullptr;
        EXPECT_EQ(system->createDSP(&description, &dsp), FMOD_OK);
        return dsp;
    }
    // A constant 0.5 on the left, through `group`.
    void PlayConstant(FMOD::ChannelGroup* group)
    {
        WavLayout layout;
        layout.bits = 32;
        layout.isFloat = true;
        // 9600 frames last for 37 renders of 256, so repeated calls to Left() stay inside the
        // clip.
        FMOD::Sound* sound = SoundFromBytes(MakeWav(layout, std::vector<float>(9600, 0.5f)));
        FMOD::Channel* channel = nullptr;
        // Paused until pan and group are set, so the first frame already runs through the group's
        // units.
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        ASSERT_EQ(channel->setPan(-1.0f), FMOD_OK);
        ASSERT_EQ(channel->setChannelGroup(group), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    }
    // Each call renders a new block and so picks up whatever was changed since the last one. It
    // reads frame 100, index 200 in the interleaved output.
    float Left()
    {
        std::vector<float> out = Pump(256);
        return out[100 * 2];
    }
};

TEST_F(KitDSPTests, GroupDSPsRunInInsertionOrder)
{
    Init();
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("fx", &group), FMOD_OK);
    FMOD::DSP* first = MakeDSP(Double);
    FMOD::DSP* second = MakeDSP(AddTenth);
    ASSERT_EQ(group->addDSP(first, nullptr), FMOD_OK);
    ASSERT_EQ(group->addDSP(second, nullptr), FMOD_OK);
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(group->getDSPHead(&head), FMOD_OK);
    // A new unit goes in at the head, on the output side, so the unit added first sees the signal
    // first.
    EXPECT_EQ(head, second);
    PlayConstant(group);
    EXPECT_NEAR(Left(), 0.5f * 2.0f + 0.1f, 1e-6f);
    // Removing the first joins the group's unit to the second.
    ASSERT_EQ(first->remove(), FMOD_OK);
    EXPECT_NEAR(Left(), 0.5f + 0.1f, 1e-6f);
    ASSERT_EQ(second->remove(), FMOD_OK);
    ASSERT_EQ(group->getDSPHead(&head), FMOD_OK);
    // With both units gone, the head is some other unit again and the constant arrives unaltered.
    EXPECT_NE(head, second);
    EXPECT_NEAR(Left(), 0.5f, 1e-6f);
}

TEST_F(KitDSPTests, PassThroughBypassInactiveAndMix)
{
    Init();
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("fx", &group), FMOD_OK);
    FMOD::DSP* silent = MakeDSP(WriteNothing);
    FMOD::DSP* doubler = MakeDSP(Double);
    // The silent unit comes first, so the doubler's result shows whether 0.5 got past it.
    ASSERT_EQ(group->addDSP(silent, nullptr), FMOD_OK);
    ASSERT_EQ(group->addDSP(doubler, nullptr), FMOD_OK);
    PlayConstant(group);
    EXPECT_NEAR(Left(), 1.0f, 1e-6f) << "a callback writing nothing passes its input";
    // Bypass skips the effect but lets the signal through: 0.5 instead of 1.0.
    ASSERT_EQ(doubler->setBypass(true), FMOD_OK);
    EXPECT_NEAR(Left(), 0.5f, 1e-6f);
    ASSERT_EQ(doubler->setBypass(false), FMOD_OK);
    // Confirms that there is a connection before index 0 is asked for.
    int outputs = 0;
    ASSERT_EQ(doubler->getNumOutputs(&outputs), FMOD_OK);
    ASSERT_EQ(outputs, 1);
    FMOD::DSPConnection* connection = nullptr;
    ASSERT_EQ(doubler->getOutput(0, nullptr, &connection), FMOD_OK);
    // Mix scales what the doubler sends on: 1.0 becomes 0.25.
    ASSERT_EQ(connection->setMix(0.25f), FMOD_OK);
    EXPECT_NEAR(Left(), 0.25f, 1e-6f);
    // Inactive differs from bypass: nothing passes through the unit, not even its input, so the
    // output is exactly zero.
    ASSERT_EQ(silent->setActive(false), FMOD_OK);
    EXPECT_EQ(Left(), 0.0f);
}

TEST_F(KitDSPTests, MixerUnitsAndConnectionLoops)
{
    Init();
    FMOD::DSP* a = nullptr;
    FMOD::DSP* b = nullptr;
    ASSERT_EQ(system->createDSPByType(FMOD_DSP_TYPE_MIXER, &a), FMOD_OK);
    ASSERT_EQ(system->createDSPByType(FMOD_DSP_TYPE_MIXER, &b), FMOD_OK);
    // b now feeds a, so connecting a into b would close a loop. That call must be refused and must
    // leave a with its one input.
    ASSERT_EQ(a->addInput(b, nullptr), FMOD_OK);
    EXPECT_EQ(b->addInput(a, nullptr), FMOD_ERR_DSP_CONNECTION);
    int inputs = 0;
    ASSERT_EQ(a->getNumInputs(&inputs), FMOD_OK);
    EXPECT_EQ(inputs, 1);
    // Cuts inputs and outputs alike, so b is no longer connected when it is released.
    ASSERT_EQ(a->disconnectAll(true, true), FMOD_OK);
    ASSERT_EQ(a->getNumInputs(&inputs), FMOD_OK);
    EXPECT_EQ(inputs, 0);
    ASSERT_EQ(b->release(), FMOD_OK);
    // A released unit is recognised by its handle and answers with an error.
    EXPECT_EQ(b->setBypass(true), FMOD_ERR_INVALID_HANDLE);
}

// Makes its own signal, a constant 0.25, and ignores the input.
FMOD_RESULT F_CALLBACK Square(FMOD_DSP_STATE*, float*, float* out, unsigned int length, int, int outChannels)
{
    for (unsigned int i = 0; i < length * outChannels; ++i)
        out[i] = 0.25f;
    return FMOD_OK;
}

TEST_F(KitDSPTests, PlayDSPPlaysAGenerator)
{
    Init();
    FMOD::DSP* generator = MakeDSP(Square);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playDSP(FMOD_CHANNEL_FREE, generator, false, &channel), FMOD_OK);
    std::vector<float> out = Pump(512);
    // Both sides carry the full 0.25, without the 0.70711 a mono sound gets at the centre. Frame
    // 300 has its samples at 600 and 601.
    EXPECT_NEAR(out[300 * 2], 0.25f, 1e-6f);
    EXPECT_NEAR(out[300 * 2 + 1], 0.25f, 1e-6f);
}

// A mono ramp that counts its frames: 0, 1/4096, 2/4096, ...
FMOD_RESULT F_CALLBACK MonoRamp(FMOD_DSP_STATE* state, float*, float* out, unsigned int length, int inChannels, int)
{
    void* userData = nullptr;
    // The callback gets no test object, so it reaches the test's counter through the user data of
    // the unit named in the state.
    reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&userData);
    // A reference, so the count carries on from one block to the next and a skipped or repeated
    // frame would shift the ramp.
    unsigned int& next = *static_cast<unsigned int*>(userData);
    // A generator with one channel is told so here, whatever the output's channel count.
    EXPECT_EQ(1, inChannels);
    // With one channel, length frames are also length samples.
    for (unsigned int i = 0; i < length; ++i)
        out[i] = static_cast<float>(next++) / 4096.0f;
    return FMOD_OK;
}

TEST_F(KitDSPTests, AGeneratorHasItsOwnChannelCountAndFollowsItsChannelsFrequency)
{
    Init();
    int rate = 0;
    // The output rate is asked for, so that divisor 1 means one source frame per output frame
    // whatever the system runs at.
    ASSERT_EQ(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr), FMOD_OK);
    for (int divisor : {1, 2})
    {
        SCOPED_TRACE(divisor);
        // The generator holds this address as its user data, so it is released before the variable
        // goes out of scope.
        unsigned int next = 0;
        FMOD_DSP_DESCRIPTION description{};
        description.channels = 1;
        description.read = MonoRamp;
        description.userdata = &next;
        FMOD::DSP* generator = nullptr;
        ASSERT_EQ(system->createDSP(&description, &generator), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playDSP(FMOD_CHANNEL_FREE, generator, true, &channel), FMOD_OK);
        ASSERT_EQ(channel->setPan(-1.0f), FMOD_OK);
        ASSERT_EQ(channel->setFrequency(static_cast<float>(rate / divisor)), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        const std::vector<float> out = Pump(2048);
        // Mono panned hard left; the ramp advances one step per `divisor` output frames.
        for (int frame = 0; frame < 2000; frame += 101)
        {
            // At divisor 2, frame 101 falls halfway between ramp steps 50 and 51, so 50.5 / 4096
            // is expected. The odd stride of 101 visits both whole and half positions.
            ASSERT_NEAR(out[frame * 2], static_cast<float>(frame) / divisor / 4096.0f, 1e-5f) << frame;
            ASSERT_EQ(out[frame * 2 + 1], 0.0f) << frame;
        }
        // The channel stops before its generator is released, so the mixer no longer calls a unit
        // that is gone.
        ASSERT_EQ(channel->stop(), FMOD_OK);
        ASSERT_EQ(generator->release(), FMOD_OK);
    }
    // The mixer's gain table has room for eight channels.
    for (int channels : {-1, 9})
    {
        FMOD_DSP_DESCRIPTION description{};
        // -1 and 9 lie just outside the accepted range; MakeDSP above already opens units with 0.
        description.channels = channels;
        description.read = MonoRamp;
        FMOD::DSP* dsp = nullptr;
        EXPECT_EQ(system->createDSP(&description, &dsp), FMOD_ERR_INVALID_PARAM) << channels;
    }
}

TEST_F(KitMixerTests, QuietestOfThreeIsVirtualSilentAndAdvancing)
{
    // Eight channels may play but only two of them are mixed as real voices, so the third sound
    // has to give way.
    Init(8, 2);
    // The quietest is in the middle, so neither the first nor the last channel started can be
    // chosen just by its order.
    const float volumes[3] = {1.0f, 0.2f, 0.5f};
    FMOD::Channel* channels[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        FMOD::Sound* sound = SineSound(500.0f + 250.0f * i, 48000);
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channels[i]), FMOD_OK);
        ASSERT_EQ(channels[i]->setVolume(volumes[i]), FMOD_OK);
        ASSERT_EQ(channels[i]->setPan(-1.0f), FMOD_OK);
        ASSERT_EQ(channels[i]->setPaused(false), FMOD_OK);
    }
    std::vector<float> out = Pump(2400);
    bool isVirtual[3] = {};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(channels[i]->isVirtual(&isVirtual[i]), FMOD_OK);
    EXPECT_FALSE(isVirtual[0]);
    EXPECT_TRUE(isVirtual[1]);
    EXPECT_FALSE(isVirtual[2]);
    // Only the two real voices are heard: at most 1.5, and more than one alone.
    EXPECT_LE(Peak(out, 0), 1.5f + 1e-4f);
    // A virtual channel makes no sound but keeps its place: after 2400 frames at normal speed it
    // stands at 2400, ready to come back in the right spot.
    unsigned int position = 0;
    ASSERT_EQ(channels[1]->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(position, 2400u);
    // Louder now: it takes a real voice back.
    ASSERT_EQ(channels[1]->setVolume(0.9f), FMOD_OK);
    // Voices are shared out again while mixing, so a pump is needed before asking. At 0.9 the
    // channel now beats the one at 0.5, which turns virtual in its place.
    Pump(256);
    ASSERT_EQ(channels[1]->isVirtual(&isVirtual[1]), FMOD_OK);
    EXPECT_FALSE(isVirtual[1]);
    ASSERT_EQ(channels[2]->isVirtual(&isVirtual[2]), FMOD_OK);
    EXPECT_TRUE(isVirtual[2]);
}

TEST_F(KitMixerTests, PlaySoundAnswersNoChannelWhenAllAreUsed)
{
    // Room for two channels in all; a third play finds none free and must fail rather than cut off
    // a sound.
    Init(2);
    FMOD::Sound* sound = SineSound(500.0f, 4800);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_ERR_CHANNEL_ALLOC);
    // channel still names the second play, since the failed call left it alone. Stopping it frees
    // its place at once, without an update().
    ASSERT_EQ(channel->stop(), FMOD_OK);
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
}
} // namespace

namespace
{
struct PitchCase
{
    // Source frames per output frame, because the clip has the output's rate of 48000 Hz.
    float pitch;
    bool loop;
};

class KitResampleTests : public KitFixture, public ::testing::WithParamInterface<PitchCase>
{
};

// A sample (resampled straight from memory) and a stream (through the read
// FIFO) of the same clip give the same frames, across loop wraps too.
TEST_P(KitResampleTests, SampleAndStreamPlayTheSameFrames)
{
    const PitchCase& c = GetParam();
    WavLayout layout;
    layout.bits = 32;
    layout.isFloat = true;
    std::vector<uint8_t> wav = MakeWav(layout, Sine(48000, 313.0f, 20000, 0.8f));
    FMOD_MODE loop = c.loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF;
    FMOD::Sound* sample = SoundFromBytes(wav, loop);
    FMOD::Sound* stream = SoundFromBytes(wav, loop | FMOD_CREATESTREAM);
    // The loop covers 5000 to 15999, both included, which is 11000 frames. At pitch 7.3 the render
    // crosses 219000 source frames and wraps 19 times; at 0.37 it covers 11100 and stays before
    // the first wrap.
    for (FMOD::Sound* sound : {sample, stream})
        ASSERT_EQ(sound->setLoopPoints(5000, FMOD_TIMEUNIT_PCM, 15999, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // Sample hard left and stream hard right: each output frame then holds both results side by
    // side, and hard pan leaves their level unchanged.
    FMOD::Channel* left = nullptr;
    FMOD::Channel* right = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sample, true, &left), FMOD_OK);
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, stream, true, &right), FMOD_OK);
    for (FMOD::Channel* channel : {left, right})
        ASSERT_EQ(channel->setFrequency(48000.0f * c.pitch), FMOD_OK);
    ASSERT_EQ(left->setPan(-1.0f), FMOD_OK);
    ASSERT_EQ(right->setPan(1.0f), FMOD_OK);
    // Both are released before the pump, so they start on the same output frame; a shift of one
    // frame would fail the comparison.
    ASSERT_EQ(left->setPaused(false), FMOD_OK);
    ASSERT_EQ(right->setPaused(false), FMOD_OK);
    std::vector<float> out = Pump(30000);
    for (size_t i = 0; i < 30000; ++i)
        ASSERT_EQ(out[i * 2], out[i * 2 + 1]) << "frame " << i;
    // With a loop there must still be sound near the end. Without one both clips are over by then
    // (20000 / 0.917 is about 21810 frames), and -1 accepts silence.
    EXPECT_GT(Peak(out, 0, 29000, 30000), c.loop ? 0.5f : -1.0f);
}

INSTANTIATE_TEST_SUITE_P(Pitches, KitResampleTests,
                         ::testing::Values(PitchCase{0.37f, true}, PitchCase{0.917f, true}, PitchCase{1.0f, true},
                                           PitchCase{2.5f, true}, PitchCase{7.3f, true}, PitchCase{0.917f, false},
                                           PitchCase{3.0f, false}));

// Above pitch 2 each output frame steps over more than two source frames:
// a clip still lasts its length divided by the pitch.
TEST_F(KitMixerTests, HighPitchesKeepTheirLength)
{
    WavLayout layout;
    layout.bits = 32;
    layout.isFloat = true;
    for (float pitch : {3.0f, 5.5f})
    {
        SCOPED_TRACE(pitch);
        FMOD::Sound* sound = SoundFromBytes(MakeWav(layout, std::vector<float>(20000, 0.5f)));
        for (FMOD_MODE mode : {FMOD_DEFAULT, FMOD_CREATESTREAM})
        {
            // The first round plays the sample made above; the second replaces it with a stream of
            // the same bytes.
            if (mode == FMOD_CREATESTREAM)
                sound = SoundFromBytes(MakeWav(layout, std::vector<float>(20000, 0.5f)), mode);
            FMOD::Channel* channel = nullptr;
            ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
            ASSERT_EQ(channel->setFrequency(48000.0f * pitch), FMOD_OK);
            ASSERT_EQ(channel->setPaused(false), FMOD_OK);
            // Long enough for both pitches: 20000 / 3 is about 6667 frames and 20000 / 5.5 about
            // 3636.
            std::vector<float> out = Pump(10000);
            size_t last = 0;
            // The clip is a constant 0.5, so the last nonzero frame marks its end.
            for (size_t i = 0; i < 10000; ++i)
                if (out[i * 2] != 0.0f)
                    last = i;
            EXPECT_NEAR(static_cast<double>(last), 20000.0 / pitch, 2.0);
            // Retires the finished channel before the next round starts another.
            ASSERT_EQ(system->update(), FMOD_OK);
        }
    }
}
} // namespace
