#include "tests/Platform/SoundKit/KitTestSupport.h"

#include <cmath>
#include <cstring>

using namespace kittest;

namespace
{
FMOD_REVERB_PROPERTIES ReverbRow(int room, float decay, float hfRatio, int reflections, float reflectionsDelay,
                                 int reverb, float reverbDelay, float diffusion)
{
    FMOD_REVERB_PROPERTIES p{};
    p.Environment = 0;
    p.EnvDiffusion = 1.0f;
    p.Room = room;
    p.RoomHF = -100;
    p.DecayTime = decay;
    p.DecayHFRatio = hfRatio;
    p.DecayLFRatio = 1.0f;
    p.Reflections = reflections;
    p.ReflectionsDelay = reflectionsDelay;
    p.Reverb = reverb;
    p.ReverbDelay = reverbDelay;
    p.ModulationTime = 0.25f;
    p.HFReference = 5000.0f;
    p.LFReference = 250.0f;
    p.Diffusion = diffusion;
    p.Density = 100.0f;
    p.Flags = 0x3f;
    return p;
}

// The generic environment: a 1.49 s decay.
FMOD_REVERB_PROPERTIES Generic()
{
    return ReverbRow(-1000, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100.0f);
}

class KitReverbTests : public KitFixture
{
protected:
    void SetUp() override
    {
        KitFixture::SetUp();
        Init();
    }

    // One full-scale sample, then silence, played now (2D, centred).
    FMOD::Channel* PlayImpulse(int reverbRoom = 0)
    {
        WavLayout layout;
        layout.bits = 32;
        layout.isFloat = true;
        std::vector<float> frames(64, 0.0f);
        frames[0] = 1.0f;
        FMOD::Sound* sound = SoundFromBytes(MakeWav(layout, frames));
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        FMOD_REVERB_CHANNELPROPERTIES send{0, reverbRoom, 0, nullptr};
        EXPECT_EQ(channel->setReverbProperties(&send), FMOD_OK);
        EXPECT_EQ(channel->setPaused(false), FMOD_OK);
        return channel;
    }

    FMOD::Reverb* MakeReverb(const FMOD_REVERB_PROPERTIES& properties, FMOD_VECTOR at, float minimum, float maximum)
    {
        FMOD::Reverb* reverb = nullptr;
        EXPECT_EQ(system->createReverb(&reverb), FMOD_OK);
        EXPECT_EQ(reverb->set3DAttributes(&at, minimum, maximum), FMOD_OK);
        EXPECT_EQ(reverb->setProperties(&properties), FMOD_OK);
        EXPECT_EQ(reverb->setActive(true), FMOD_OK);
        return reverb;
    }

    void ListenAt(FMOD_VECTOR at)
    {
        FMOD_VECTOR forward{0, 0, 1}, up{0, 1, 0};
        ASSERT_EQ(system->set3DListenerAttributes(0, &at, nullptr, &forward, &up), FMOD_OK);
    }

    // Energy of the left channel after the dry impulse (frame 0).
    static double TailEnergy(const std::vector<float>& stereo)
    {
        double energy = 0.0;
        for (size_t i = 2; i < stereo.size() / 2; ++i)
            energy += static_cast<double>(stereo[i * 2]) * stereo[i * 2];
        return energy;
    }
};

// The decay by backward integration of the tail's energy: the time from
// -5 dB to -35 dB, doubled, is the time to fall 60 dB.
double DecaySeconds(const std::vector<float>& stereo, int rate)
{
    const size_t frames = stereo.size() / 2;
    std::vector<double> remaining(frames + 1, 0.0);
    for (size_t i = frames; i-- > 2;)
        remaining[i] = remaining[i + 1] + static_cast<double>(stereo[i * 2]) * stereo[i * 2];
    const double total = remaining[2];
    if (total <= 0.0)
        return 0.0;
    size_t at5 = 0, at35 = 0;
    for (size_t i = 2; i < frames; ++i)
    {
        const double db = 10.0 * std::log10(remaining[i] / total);
        if (at5 == 0 && db <= -5.0)
            at5 = i;
        if (db <= -35.0)
        {
            at35 = i;
            break;
        }
    }
    if (at5 == 0 || at35 == 0)
        return 0.0;
    return 2.0 * static_cast<double>(at35 - at5) / rate;
}

struct DecayCase
{
    const char* name;
    FMOD_REVERB_PROPERTIES properties;
};

class KitReverbDecayTests : public KitReverbTests, public ::testing::WithParamInterface<DecayCase>
{
};

TEST_P(KitReverbDecayTests, AnImpulseInsideAZoneFallsSixtyDecibelsOverTheDecayTime)
{
    const FMOD_REVERB_PROPERTIES& properties = GetParam().properties;
    MakeReverb(properties, FMOD_VECTOR{0, 0, 0}, 10.0f, 15.0f);
    PlayImpulse();
    std::vector<float> out = Pump(static_cast<unsigned int>((properties.DecayTime * 1.5f + 0.5f) * 48000));
    EXPECT_GT(TailEnergy(out), 1e-4);
    const double decay = DecaySeconds(out, 48000);
    EXPECT_NEAR(decay, properties.DecayTime, properties.DecayTime * 0.25) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Presets, KitReverbDecayTests,
    ::testing::Values(DecayCase{"generic", Generic()},
                      DecayCase{"room", ReverbRow(-1000, 0.4f, 0.83f, -1646, 0.002f, 53, 0.003f, 100.0f)},
                      DecayCase{"auditorium", ReverbRow(-1000, 4.32f, 0.59f, -789, 0.02f, -289, 0.03f, 100.0f)},
                      DecayCase{"stone corridor", ReverbRow(-1000, 2.7f, 0.79f, -1214, 0.013f, 395, 0.02f, 100.0f)},
                      DecayCase{"bright", ReverbRow(-1000, 2.91f, 1.3f, -602, 0.015f, -302, 0.022f, 100.0f)},
                      DecayCase{"dry diffusion", ReverbRow(-1000, 1.49f, 0.54f, -2560, 0.162f, -229, 0.088f, 0.0f)}),
    [](const ::testing::TestParamInfo<DecayCase>& info)
    {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

struct SilentCase
{
    const char* name;
    FMOD_VECTOR listener;
    int room;     // the reverb's Room
    int send;     // the channel's reverb send
    bool active;
};

class KitReverbSilenceTests : public KitReverbTests, public ::testing::WithParamInterface<SilentCase>
{
};

TEST_P(KitReverbSilenceTests, NoTail)
{
    const SilentCase& c = GetParam();
    FMOD_REVERB_PROPERTIES properties = Generic();
    properties.Room = c.room;
    FMOD::Reverb* reverb = MakeReverb(properties, FMOD_VECTOR{0, 0, 0}, 10.0f, 15.0f);
    ASSERT_EQ(reverb->setActive(c.active), FMOD_OK);
    ListenAt(c.listener);
    PlayImpulse(c.send);
    std::vector<float> out = Pump(48000);
    EXPECT_NEAR(out[0], 0.70711f, 1e-4f) << c.name;
    EXPECT_EQ(TailEnergy(out), 0.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, KitReverbSilenceTests,
                         ::testing::Values(SilentCase{"beyond the maximum", {0, 0, 15.5f}, -1000, 0, true},
                                           SilentCase{"at the maximum", {0, 15.0f, 0}, -1000, 0, true},
                                           SilentCase{"room off", {0, 0, 0}, -10000, 0, true},
                                           SilentCase{"no send", {0, 0, 0}, -1000, -10000, true},
                                           SilentCase{"inactive", {0, 0, 0}, -1000, 0, false}),
                         [](const ::testing::TestParamInfo<SilentCase>& info)
                         {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

// The tail's peak, as a share of the tail heard from inside the minimum distance.
struct WeightCase
{
    float listenerZ;
    float share;
};

class KitReverbWeightTests : public KitReverbTests, public ::testing::WithParamInterface<WeightCase>
{
protected:
    float TailPeak(float listenerZ, int send)
    {
        MakeReverb(Generic(), FMOD_VECTOR{0, 0, 0}, 10.0f, 20.0f);
        ListenAt(FMOD_VECTOR{0, 0, listenerZ});
        PlayImpulse(send);
        std::vector<float> out = Pump(24000);
        return Peak(out, 0, 2);
    }
};

TEST_P(KitReverbWeightTests, TheTailFollowsTheListenersPlaceAndTheSendLevel)
{
    const WeightCase& c = GetParam();
    const float inside = TailPeak(0.0f, 0);
    ASSERT_GT(inside, 1e-3f);
    // A fresh system for the second take: the first tail is still ringing.
    TearDown();
    SetUp();
    EXPECT_NEAR(TailPeak(c.listenerZ, 0), inside * c.share, inside * 0.01f);
    TearDown();
    SetUp();
    // -600 mB of send: half the amplitude.
    EXPECT_NEAR(TailPeak(c.listenerZ, -600), inside * c.share * 0.501187f, inside * 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Places, KitReverbWeightTests,
                         ::testing::Values(WeightCase{5.0f, 1.0f}, WeightCase{10.0f, 1.0f}, WeightCase{12.5f, 0.75f},
                                           WeightCase{15.0f, 0.5f}, WeightCase{19.0f, 0.1f}));

TEST_F(KitReverbTests, OverlappingZonesWeighAtMostOne)
{
    // Two identical zones, both around the listener: no louder than one.
    MakeReverb(Generic(), FMOD_VECTOR{0, 0, 0}, 10.0f, 15.0f);
    PlayImpulse();
    const float one = Peak(Pump(24000), 0, 2);
    TearDown();
    SetUp();
    MakeReverb(Generic(), FMOD_VECTOR{0, 0, 0}, 10.0f, 15.0f);
    MakeReverb(Generic(), FMOD_VECTOR{1, 0, 0}, 10.0f, 15.0f);
    PlayImpulse();
    EXPECT_NEAR(Peak(Pump(24000), 0, 2), one, one * 0.01f);
}

TEST_F(KitReverbTests, TheReverbUnitFeedsTheUnitAboveTheMasterHead)
{
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(master->getDSPHead(&head), FMOD_OK);
    int count = 0;
    ASSERT_EQ(head->getNumOutputs(&count), FMOD_OK);
    ASSERT_EQ(count, 1);
    FMOD::DSP* top = nullptr;
    ASSERT_EQ(head->getOutput(0, &top, nullptr), FMOD_OK);
    ASSERT_EQ(top->getNumInputs(&count), FMOD_OK);
    ASSERT_EQ(count, 2);
    FMOD::DSP* reverb = nullptr;
    ASSERT_EQ(top->getInput(1, &reverb, nullptr), FMOD_OK);
    char name[32] = {};
    ASSERT_EQ(reverb->getInfo(name, nullptr, nullptr, nullptr, nullptr), FMOD_OK);
    EXPECT_STREQ(name, "SFX Reverb");
    // The kit's own units stay.
    EXPECT_EQ(reverb->release(), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(top->release(), FMOD_ERR_INVALID_PARAM);

    // A unit added to the master group sits under the top unit.
    FMOD::DSP* mixer = nullptr;
    ASSERT_EQ(system->createDSPByType(FMOD_DSP_TYPE_MIXER, &mixer), FMOD_OK);
    ASSERT_EQ(master->addDSP(mixer, nullptr), FMOD_OK);
    FMOD::DSP* above = nullptr;
    ASSERT_EQ(mixer->getOutput(0, &above, nullptr), FMOD_OK);
    EXPECT_EQ(above, top);
    // Rerouted into a group's chain, the reverb still sounds.
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("target", &group), FMOD_OK);
    FMOD::DSP* groupHead = nullptr;
    ASSERT_EQ(group->getDSPHead(&groupHead), FMOD_OK);
    ASSERT_EQ(reverb->disconnectAll(false, true), FMOD_OK);
    ASSERT_EQ(groupHead->addInput(reverb, nullptr), FMOD_OK);
    MakeReverb(Generic(), FMOD_VECTOR{0, 0, 0}, 10.0f, 15.0f);
    PlayImpulse();
    EXPECT_GT(TailEnergy(Pump(24000)), 1e-4);
    ASSERT_EQ(group->setMute(true), FMOD_OK);
    Pump(48000 * 3);
    PlayImpulse();
    EXPECT_EQ(TailEnergy(Pump(24000)), 0.0);
}
} // namespace
