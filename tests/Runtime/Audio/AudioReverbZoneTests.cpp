/*
 * Checks reverb zones against a running audio manager: the properties a zone gives for a preset,
 * the clamping of its fields, the life of the kit reverb behind it, and what is heard. The fixture
 * adds a listener in SetUp, and the tests add zones and sources to the same scene. The audible
 * tests play a one-sample impulse, render it through the manager and judge what follows the peak,
 * as energy or as a decay time. For those, objects are placed and a frame is run before the
 * impulse plays.
 */
#include "Runtime/Audio/AudioReverbZone.h"
#include "tests/Runtime/Audio/AudioSourceTestSupport.h"

#include <limits>

namespace
{
const float kZoneNaN = std::numeric_limits<float>::quiet_NaN();

class AudioReverbZoneTest : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        ears = &MakeObject("Ears");
        AddListener(*ears);
    }

    AudioReverbZone& AddZone(GameObject& gameObject)
    {
        return *static_cast<AudioReverbZone*>(AddComponent(gameObject, &TypeRecords::AudioReverbZone));
    }

    // One full-scale sample, then silence.
    AudioClip* MakeImpulseClip()
    {
        std::vector<float> samples(64, 0.0f);
        samples[0] = 1.0f;
        // The count of clips so far goes into the file name, so two impulses in one test get
        // separate files.
        const std::string name = "impulse" + std::to_string(clips.size()) + ".wav";
        const std::vector<uint8_t> wav = MakeWav(samples);
        const std::string path = WriteFile(name, wav);
        AudioClip* clip = NewTestObject<AudioClip>();
        clip->Reset();
        clip->m_Resource.m_Source = path.c_str();
        clip->m_Resource.m_Offset = 0;
        clip->m_Resource.m_Size = wav.size();
        clip->m_Frequency = 48000;
        clip->m_Channels = 1;
        // 64 samples at 48000 Hz last about 1.33 ms. These format fields are set by hand, so they
        // have to change together with the samples above.
        clip->m_Length = 64.0f / 48000.0f;
        clip->m_BitsPerSample = 16;
        clips.push_back(clip);
        return clip;
    }

    // Plays the impulse and renders seconds of output; the left channel.
    std::vector<float> ImpulseResponse(AudioSource& source, float seconds)
    {
        // A frame runs between Play and the rendering so that the manager can act on the started
        // source. The output rate turns seconds into sample frames: 2.8 s at 48000 Hz asks for
        // about 134400.
        source.Play();
        Frame();
        const std::vector<float> out = Render(static_cast<unsigned int>(seconds * manager->GetOutputSampleRate()));
        const int channels = OutputChannels();
        std::vector<float> left(out.size() / channels);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = out[i * channels];
        return left;
    }

    // Energy after the dry impulse (the loudest sample).
    static double TailEnergy(const std::vector<float>& left)
    {
        // A later sample has to be strictly louder to win, so ties keep the earliest. Silence
        // leaves dry at 0 and gives an energy of 0.
        size_t dry = 0;
        for (size_t i = 0; i < left.size(); ++i)
            if (std::fabs(left[i]) > std::fabs(left[dry]))
                dry = i;
        double energy = 0.0;
        // Starting two past the peak keeps the peak and the sample right after it out of the tail.
        for (size_t i = dry + 2; i < left.size(); ++i)
            energy += static_cast<double>(left[i]) * left[i];
        return energy;
    }

    // The time to fall 60 dB, from the fall between -5 and -35 dB of the
    // tail's backward-integrated energy.
    static double DecaySeconds(const std::vector<float>& left, int rate)
    {
        size_t dry = 0;
        for (size_t i = 0; i < left.size(); ++i)
            if (std::fabs(left[i]) > std::fabs(left[dry]))
                dry = i;
        // remaining[i] is the energy from sample i to the end; the extra last element stays 0 and
        // starts the sum. The loop compares i before lowering it, so the body runs from the last
        // sample down to dry + 2.
        std::vector<double> remaining(left.size() + 1, 0.0);
        for (size_t i = left.size(); i-- > dry + 2;)
            remaining[i] = remaining[i + 1] + static_cast<double>(left[i]) * left[i];
        const double total = remaining[dry + 2];
        size_t at5 = 0, at35 = 0;
        for (size_t i = dry + 2; total > 0.0 && i < left.size(); ++i)
        {
            // The curve starts at 0 dB and cannot rise, since each step drops a square from the
            // sum, so the first sample at or under a threshold is the crossing. A silent tail has
            // a total of 0 and does not get here, which avoids dividing by zero.
            const double db = 10.0 * std::log10(remaining[i] / total);
            if (at5 == 0 && db <= -5.0)
                at5 = i;
            if (db <= -35.0)
            {
                at35 = i;
                break;
            }
        }
        // The timed fall is 30 dB, so it is doubled: 35760 samples at 48000 Hz are 0.745 s and
        // give 1.49 s. Index 0 can mean "not found" because the search starts at 2 or later.
        return at5 == 0 || at35 == 0 ? 0.0 : 2.0 * static_cast<double>(at35 - at5) / rate;
    }

    GameObject* ears = nullptr;
};

struct PresetCase
{
    int preset;
    int environment;
    int room;
    float decayTime;
    float diffusion;
    float density;
    unsigned int flags;
};

TEST_F(AudioReverbZoneTest, PresetsGiveTheirRowsAndOtherValuesTheZonesOwn)
{
    AudioReverbZone& zone = AddZone(MakeObject("Zone"));
    EXPECT_EQ(AudioReverbZone::kPresetGeneric, zone.GetReverbPreset());
    EXPECT_EQ(-1000, zone.m_Room);
    EXPECT_FLOAT_EQ(1.49f, zone.m_DecayTime);
    EXPECT_FLOAT_EQ(100.0f, zone.m_Density);
    EXPECT_FLOAT_EQ(10.0f, zone.GetMinDistance());
    EXPECT_FLOAT_EQ(15.0f, zone.GetMaxDistance());

    const PresetCase rows[] = {
        {0, -1, -10000, 1.0f, 0.0f, 0.0f, 0x33f},   {1, 0, -1000, 1.49f, 100.0f, 100.0f, 0x3f},
        {4, 3, -1000, 1.49f, 100.0f, 60.0f, 0x3f},  {18, 17, -1000, 1.49f, 27.0f, 100.0f, 0x1f},
        {25, 24, -1000, 17.23f, 100.0f, 100.0f, 0x1f}, {26, 25, -1000, 7.56f, 100.0f, 100.0f, 0x1f},
    };
    for (const PresetCase& row : rows)
    {
        SCOPED_TRACE(row.preset);
        const FMOD_REVERB_PROPERTIES p = zone.GetReverbProperties(row.preset);
        EXPECT_EQ(row.environment, p.Environment);
        EXPECT_EQ(row.room, p.Room);
        EXPECT_FLOAT_EQ(row.decayTime, p.DecayTime);
        EXPECT_FLOAT_EQ(row.diffusion, p.Diffusion);
        EXPECT_FLOAT_EQ(row.density, p.Density);
        EXPECT_EQ(row.flags, p.Flags);
        EXPECT_EQ(0, p.RoomLF);
        EXPECT_FLOAT_EQ(5000.0f, p.HFReference);
        EXPECT_FLOAT_EQ(250.0f, p.LFReference);
    }

    // The user setting, and any value outside the table, is the zone's own.
    zone.m_Room = -1234;
    // The generic row has 1.49 and 250 here, so a lookup that fell back to that row would fail the
    // checks below.
    zone.m_DecayTime = 3.5f;
    zone.m_LFReference = 100.0f;
    for (int preset : {27, -1, 28, 1000})
    {
        SCOPED_TRACE(preset);
        const FMOD_REVERB_PROPERTIES p = zone.GetReverbProperties(preset);
        EXPECT_EQ(-1, p.Environment);
        EXPECT_EQ(-1234, p.Room);
        EXPECT_FLOAT_EQ(3.5f, p.DecayTime);
        EXPECT_FLOAT_EQ(100.0f, p.LFReference);
        EXPECT_FLOAT_EQ(0.25f, p.ModulationTime);
        EXPECT_EQ(0x33fu, p.Flags);
    }
}

TEST_F(AudioReverbZoneTest, TheUserPresetKeepsTheValuesLastCopied)
{
    AudioReverbZone& zone = AddZone(MakeObject("Zone"));
    zone.SetReverbPreset(10); // the cave: 7.24 s
    zone.SetReverbPreset(AudioReverbZone::kPresetUser);
    EXPECT_FLOAT_EQ(7.24f, zone.m_DecayTime);
    EXPECT_EQ(16, zone.m_Reverb);
    // No frame runs between setting the preset and this read, so SetReverbPreset itself has to
    // pass the properties to the kit.
    FMOD_REVERB_PROPERTIES sent{};
    ASSERT_NE(nullptr, zone.GetKitReverb());
    ASSERT_EQ(FMOD_OK, zone.GetKitReverb()->getProperties(&sent));
    EXPECT_FLOAT_EQ(7.24f, sent.DecayTime);
    EXPECT_EQ(-1, sent.Environment);
    zone.SetReverbPreset(0);
    EXPECT_EQ(-10000, zone.m_Room);
    ASSERT_EQ(FMOD_OK, zone.GetKitReverb()->getProperties(&sent));
    EXPECT_EQ(-10000, sent.Room);
}

TEST_F(AudioReverbZoneTest, ConsistencyClampsEveryValueAndRaisesTheMaximum)
{
    AudioReverbZone& zone = AddZone(MakeObject("Zone"));
    // With the minimum above the maximum, it is the maximum that gives way and rises to 20. Apart
    // from the NaN, the fields below are pushed past one end of their range and have to come back
    // to that end.
    zone.SetMinDistance(20.0f);
    zone.SetMaxDistance(5.0f);
    zone.m_DecayTime = 50.0f;
    zone.m_HFReference = 100.0f;
    zone.m_Room = 500;
    zone.m_RoomHF = -20000;
    zone.m_RoomLF = 7;
    zone.m_DecayHFRatio = kZoneNaN;
    zone.m_Reflections = 5000;
    zone.m_ReflectionsDelay = -1.0f;
    zone.m_Reverb = 3000;
    zone.m_ReverbDelay = 0.5f;
    zone.m_LFReference = 5000.0f;
    zone.m_Diffusion = 101.0f;
    zone.m_Density = -3.0f;
    zone.CheckConsistency();
    EXPECT_FLOAT_EQ(20.0f, zone.GetMaxDistance());
    EXPECT_FLOAT_EQ(20.0f, zone.m_DecayTime);
    EXPECT_FLOAT_EQ(1000.0f, zone.m_HFReference);
    EXPECT_EQ(0, zone.m_Room);
    EXPECT_EQ(-10000, zone.m_RoomHF);
    EXPECT_EQ(0, zone.m_RoomLF);
    EXPECT_FLOAT_EQ(0.1f, zone.m_DecayHFRatio);
    EXPECT_EQ(1000, zone.m_Reflections);
    EXPECT_FLOAT_EQ(0.0f, zone.m_ReflectionsDelay);
    EXPECT_EQ(2000, zone.m_Reverb);
    EXPECT_FLOAT_EQ(0.1f, zone.m_ReverbDelay);
    EXPECT_FLOAT_EQ(1000.0f, zone.m_LFReference);
    EXPECT_FLOAT_EQ(100.0f, zone.m_Diffusion);
    EXPECT_FLOAT_EQ(0.0f, zone.m_Density);

    // Both distances end at 0: the negative minimum is clamped, and the NaN maximum comes out
    // equal to it.
    zone.SetMinDistance(-4.0f);
    zone.SetMaxDistance(kZoneNaN);
    zone.CheckConsistency();
    EXPECT_FLOAT_EQ(0.0f, zone.GetMinDistance());
    EXPECT_FLOAT_EQ(0.0f, zone.GetMaxDistance());
}

TEST_F(AudioReverbZoneTest, TheManagerMovesReleasesAndRecreatesTheZonesReverb)
{
    GameObject& place = MakeObject("Zone", Vector3f(1.0f, 2.0f, 3.0f));
    AudioReverbZone& zone = AddZone(place);
    ASSERT_EQ(1u, manager->GetReverbZones().size());
    // This pointer is kept through the test. It still answers after the zone is disabled, which
    // shows that disabling switches the reverb off without releasing it.
    FMOD::Reverb* reverb = zone.GetKitReverb();
    ASSERT_NE(nullptr, reverb);
    bool active = false;
    reverb->getActive(&active);
    EXPECT_TRUE(active);
    FMOD_VECTOR at{};
    float minimum = 0.0f, maximum = 0.0f;
    ASSERT_EQ(FMOD_OK, reverb->get3DAttributes(&at, &minimum, &maximum));
    EXPECT_FLOAT_EQ(3.0f, at.z);
    EXPECT_FLOAT_EQ(10.0f, minimum);
    EXPECT_FLOAT_EQ(15.0f, maximum);

    // Each frame moves the reverb; its properties wait for UpdateReverb.
    place.GetTransformPtr()->SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    // Written straight to the field, with no setter to pass it on, so the kit still reports the
    // generic -1000 after the frame.
    zone.m_Room = -5000;
    Frame();
    ASSERT_EQ(FMOD_OK, reverb->get3DAttributes(&at, &minimum, &maximum));
    EXPECT_FLOAT_EQ(6.0f, at.z);
    FMOD_REVERB_PROPERTIES sent{};
    reverb->getProperties(&sent);
    EXPECT_EQ(-1000, sent.Room);

    // Disabled: switched off and out of the list; enabled again: on.
    zone.SetEnabled(false);
    EXPECT_TRUE(manager->GetReverbZones().empty());
    reverb->getActive(&active);
    EXPECT_FALSE(active);
    zone.SetEnabled(true);
    EXPECT_EQ(1u, manager->GetReverbZones().size());
    reverb->getActive(&active);
    EXPECT_TRUE(active);

    // Closing the kit gives the reverb back; the restart makes a new one.
    manager->ReloadFMODSounds();
    ASSERT_NE(nullptr, zone.GetKitReverb());
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, reverb->getActive(&active)) << "the old reverb went with the old system";
    zone.GetKitReverb()->getActive(&active);
    EXPECT_TRUE(active);
    // No frame has run since the restart, so the new reverb has to be created at the zone's
    // present position, not at the one it started with.
    zone.GetKitReverb()->get3DAttributes(&at, &minimum, &maximum);
    EXPECT_FLOAT_EQ(6.0f, at.z);
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());

    // The ID is read while the object exists and taken off the fixture's list before the
    // destruction, so that the list does not name a destroyed object.
    const int32_t placeID = place.GetInstanceID();
    objects.erase(std::remove(objects.begin(), objects.end(), placeID), objects.end());
    DestroyObjectChecked(&place);
    EXPECT_TRUE(manager->GetReverbZones().empty());
}

struct AudibleCase
{
    const char* name;
    int preset;
    bool bypass;
    float listenerZ;
    bool tail;
};

class AudioReverbZoneAudibleTest : public AudioReverbZoneTest, public ::testing::WithParamInterface<AudibleCase>
{
};

TEST_P(AudioReverbZoneAudibleTest, AnImpulseInsideAZoneRingsOnlyWhenItShould)
{
    const AudibleCase& c = GetParam();
    AudioReverbZone& zone = AddZone(MakeObject("Zone"));
    zone.SetReverbPreset(c.preset);
    ears->GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, c.listenerZ));
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeImpulseClip());
    source.m_BypassReverbZones = c.bypass;
    Frame();
    const std::vector<float> left = ImpulseResponse(source, 1.0f);
    // The dry cases demand exactly 0, because silence follows the impulse in the clip and even a
    // faint reverb would add energy.
    if (c.tail)
        EXPECT_GT(TailEnergy(left), 1e-4) << c.name;
    else
        EXPECT_EQ(0.0, TailEnergy(left)) << c.name;
}

// A new zone's distances are 10 and 15, so a listener at 12 is past the minimum and still hears
// the tail, while 16 is out of reach. The last two cases keep the listener at 0 and silence the
// reverb by preset or by source.
INSTANTIATE_TEST_SUITE_P(Cases, AudioReverbZoneAudibleTest,
                         ::testing::Values(AudibleCase{"inside", 1, false, 0.0f, true},
                                           AudibleCase{"between the distances", 1, false, 12.0f, true},
                                           AudibleCase{"beyond the maximum", 1, false, 16.0f, false},
                                           AudibleCase{"preset off", 0, false, 0.0f, false},
                                           AudibleCase{"bypassing zones", 1, true, 0.0f, false}));

TEST_F(AudioReverbZoneTest, TheGenericZonesTailFallsSixtyDecibelsInItsDecayTime)
{
    AddZone(MakeObject("Zone"));
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeImpulseClip());
    Frame();
    // A 1.49 s decay passes -35 dB after about 0.87 s, so cutting the response at 2.8 s hardly
    // bends the energy curve where it is measured.
    const std::vector<float> left = ImpulseResponse(source, 2.8f);
    // Results from about 1.12 to 1.86 s pass. The 0 that DecaySeconds returns when it finds no
    // such fall does not.
    EXPECT_NEAR(1.49, DecaySeconds(left, manager->GetOutputSampleRate()), 1.49 * 0.25);
}
} // namespace
