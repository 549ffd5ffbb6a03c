/*
 * Tests how an audio source turns its position, curves and flags into what the mixer gets:
 * attenuation, reverb send, spread, Doppler pitch, output groups and plugin units. Most of the
 * spatial tests set fields, call UpdateParameterCache and read the cache, while others play a clip
 * and inspect the channel or the rendered peak. The fixtures build on each other: a listener at
 * the origin, then a fake spatializer library, then a manager limited to one real voice. Case
 * tables keep the expected numbers beside their inputs.
 */
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "tests/Runtime/Audio/AudioSourceTestSupport.h"

#include <cstring>

namespace
{
class AudioSourceSpatialTest : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        listener = &AddListener(MakeObject("Ears"));
    }

    AudioListener* listener = nullptr;
};

// A curve with one key has the same value everywhere, so the source's distance does not affect the
// result. The keys are replaced behind the curve's back, and ResetCaches keeps it from answering
// with values cached for the old ones.
void SetSingleKey(AnimationCurve& curve, float value)
{
    const KeyframeFloat key(0.0f, value);
    curve.m_Curve.assign(&key, &key + 1);
    curve.ResetCaches();
}

TEST_F(AudioSourceSpatialTest, DistanceAttenuationPerRolloffMode)
{
    struct Case
    {
        int mode;
        float minDistance, maxDistance, rolloffScale, distance, expected;
    };
    // Logarithmic rolloff is min / (min + scale * (distance - min)): at distance 4 that is 1 / (1
    // + 3) = 0.25, and with scale 2 it is 1 / (1 + 6). Inside the minimum distance it stays 1.
    // Linear gives (11 - 6) / (11 - 1) = 0.5 and 0 past the maximum. Equal limits, a custom curve
    // with maximum 0 and the unknown mode 7 give 1.
    const Case cases[] = {
        {AudioSource::kRolloffLogarithmic, 1.0f, 500.0f, 1.0f, 0.5f, 1.0f},
        {AudioSource::kRolloffLogarithmic, 1.0f, 500.0f, 1.0f, 4.0f, 0.25f},
        {AudioSource::kRolloffLogarithmic, 1.0f, 500.0f, 2.0f, 4.0f, 1.0f / 7.0f},
        {AudioSource::kRolloffLogarithmic, 1.0f, 500.0f, 2.0f, 0.5f, 1.0f},
        {AudioSource::kRolloffLinear, 1.0f, 11.0f, 1.0f, 6.0f, 0.5f},
        {AudioSource::kRolloffLinear, 1.0f, 11.0f, 1.0f, 20.0f, 0.0f},
        {AudioSource::kRolloffLinear, 5.0f, 5.0f, 1.0f, 3.0f, 1.0f},
        {AudioSource::kRolloffCustom, 1.0f, 0.0f, 1.0f, 7.0f, 1.0f},
        {AudioSource::kRolloffCustom, 1.0f, 10.0f, 1.0f, 10.0f, 0.0f},
        {7, 1.0f, 10.0f, 1.0f, 5.0f, 1.0f},
    };
    AudioSource& source = AddSource(MakeObject("Speaker"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " distance " << c.distance);
        source.m_RolloffMode = c.mode;
        source.m_MinDistance = c.minDistance;
        source.m_MaxDistance = c.maxDistance;
        manager->m_RolloffScale = c.rolloffScale;
        EXPECT_FLOAT_EQ(c.expected, source.CalculateDistanceAttenuation(c.distance));
    }
}

TEST_F(AudioSourceSpatialTest, ReverbSendAndSpreadFollowTheirCurves)
{
    struct Case
    {
        float mix;
        int32_t millibels;
    };
    // Up to 1 the mix is converted as 2000 * log10(mix), so 0.5 gives -602, with -10000 as the
    // floor for 0. Above 1 it rises linearly by 10000 per unit: 1.08 gives 800 and 1.1 gives 1000,
    // which is also the ceiling, so 2.0 gives no more.
    const Case cases[] = {{1.0f, 0}, {0.5f, -602}, {1.08f, 800}, {1.1f, 1000}, {2.0f, 1000}, {0.0f, -10000}};
    AudioSource& source = AddSource(MakeObject("Speaker", Vector3f(0.0f, 0.0f, 5.0f)));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mix);
        SetSingleKey(source.m_ReverbZoneMixCustomCurve, c.mix);
        source.UpdateParameterCache();
        EXPECT_EQ(c.millibels, source.GetParameterCache().reverbSendLevel);
    }
    // Bypassing reverb zones sends nothing, whatever the send was.
    SetSingleKey(source.m_ReverbZoneMixCustomCurve, 2.0f);
    // Leaves the cache at its highest send, so the -10000 expected below cannot be a leftover from
    // an earlier case.
    source.UpdateParameterCache();
    source.m_BypassReverbZones = true;
    SetSingleKey(source.m_ReverbZoneMixCustomCurve, 0.5f);
    source.UpdateParameterCache();
    EXPECT_EQ(-10000, source.GetParameterCache().reverbSendLevel);

    SetSingleKey(source.m_SpreadCustomCurve, 0.5f);
    source.UpdateParameterCache();
    // The curve's value is a fraction of a full circle: 0.5 * 360 = 180 degrees.
    EXPECT_FLOAT_EQ(180.0f, source.GetParameterCache().spread);
    EXPECT_FLOAT_EQ(5.0f, source.GetParameterCache().distance);
}

TEST_F(AudioSourceSpatialTest, DopplerPitchOfARecedingSource)
{
    struct Case
    {
        float spatialBlend;
        float dopplerPitch;
    };
    // A full blend gives 1 - 34 / 340 = 0.9. A blend of 0.5 takes half of that change, 0.95, and a
    // 2D source keeps its pitch of 1.
    const Case cases[] = {{1.0f, 0.9f}, {0.5f, 0.95f}, {0.0f, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.spatialBlend);
        GameObject& speaker = MakeObject("Speaker", Vector3f(0.0f, 0.0f, 10.0f));
        AudioSource& source = AddSource(speaker, nullptr, false, c.spatialBlend);
        // Velocity comes from the difference between two updates, so this one sets the starting
        // position. Each case makes its own speaker and so carries no motion over from the case
        // before.
        source.UpdateParameterCache();
        // 34 units per second straight away from the listener.
        speaker.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, 10.68f));
        AdvanceTime(0.02f);
        source.UpdateParameterCache();
        // The move is 0.68 units in 0.02 seconds, which makes 34 units per second along z.
        EXPECT_NEAR(34.0f, source.GetParameterCache().velocity.z, 1e-3f);
        EXPECT_NEAR(c.dopplerPitch, source.GetParameterCache().dopplerPitch, 1e-5f);
    }
}

// A body's velocity, as the 3D physics module answers it.
class VelocityPhysics : public IPhysics
{
public:
    // Only GetBodyVelocity carries information; the other members do nothing or return neutral
    // values to complete the interface.
    explicit VelocityPhysics(const Vector3f& velocity) : m_Velocity(velocity) {}
    void SetBodyState(Corva::Component&, const PhysicsBodyState&) override {}
    void GetBodyState(Corva::Component&, PhysicsBodyState&) override {}
    Vector3f GetBodyVelocity(Corva::Component&) override { return m_Velocity; }
    Vector3f GetGravity() override { return Vector3f(0.0f, 0.0f, 0.0f); }
    bool GetBodyIsKinematic(Corva::Component&) override { return false; }
    void SetCapsuleHeight(Corva::Component&, float) override {}
    ScriptingObject* CreateScriptCollision(const Collision&) override { return nullptr; }
    int32_t GetColliderMaterialID(Corva::Component&) override { return 0; }

private:
    Vector3f m_Velocity;
};

TEST_F(AudioSourceSpatialTest, ASourceWithABodyTakesTheBodysVelocityNotItsMove)
{
    GameObject& speaker = MakeObject("Speaker", Vector3f(0.0f, 0.0f, 10.0f));
    ASSERT_NE(nullptr, AddComponent(speaker, &TypeRecords::Rigidbody));
    AudioSource& source = AddSource(speaker, nullptr, false, 1.0f);

    // Without the physics module the body answers no velocity.
    IPhysics* previous = GetIPhysics();
    // The module pointer is global, so it has to be put back before the test ends. No ASSERT may
    // stand between here and the restoring call, since it would return early and leave the pointer
    // changed.
    SetIPhysics(nullptr);
    speaker.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, 10.68f));
    AdvanceTime(0.02f);
    source.UpdateParameterCache();
    // The transform moved at 34 units per second, yet the answer is 0: having a body is enough to
    // stop the move from being used.
    EXPECT_FLOAT_EQ(0.0f, source.GetParameterCache().velocity.z);

    VelocityPhysics physics(Vector3f(0.0f, 0.0f, 34.0f));
    SetIPhysics(&physics);
    // Moving back by 0.68 units would give -34 if the transform were used. The body reports +34,
    // so the sign shows which of the two was taken.
    speaker.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
    AdvanceTime(0.02f);
    source.UpdateParameterCache();
    // Restored before the expectations, and before the local physics object goes out of scope,
    // which would leave the global pointer dangling.
    SetIPhysics(previous);
    EXPECT_FLOAT_EQ(34.0f, source.GetParameterCache().velocity.z);
    EXPECT_NEAR(0.9f, source.GetParameterCache().dopplerPitch, 1e-5f);
}

TEST_F(AudioSourceSpatialTest, A3DSourceRendersAtItsAttenuationThroughTheRolloffCallback)
{
    // Half a unit away is inside the minimum distance, so this position renders at full gain and
    // serves as the reference.
    GameObject& speaker = MakeObject("Speaker", Vector3f(0.0f, 0.0f, 0.5f));
    AudioSource& source = AddSource(speaker, MakeClip(1.0f), false, 1.0f);
    source.m_Loop = true;
    source.Play();
    Frame();
    // The first block after a change is thrown away and the peak is taken from the second, once
    // the new gain has settled.
    Render(1024);
    const float near = Peak(Render(1024));
    ASSERT_GT(near, 0.1f);

    speaker.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, 4.0f));
    Frame();
    Render(1024);
    // Comparing with the near peak cancels the clip's own level and leaves the attenuation alone:
    // 1 / 4 = 0.25 at distance 4.
    EXPECT_NEAR(0.25f, Peak(Render(1024)) / near, 0.01f);
    EXPECT_FLOAT_EQ(0.25f, source.GetMainChannel()->m_RolloffGain);

    // Only a channel instance's own record counts.
    FMOD::Channel* kitChannel = source.GetMainChannel()->GetFMODChannel();
    EXPECT_FLOAT_EQ(0.25f, AudioSource::RolloffCallback(kitChannel, 4.0f));
    SoundUserDataGeneric other;
    // The record holds the same address but registered as a custom filter. The callback must go by
    // the record's type and answer 1, not treat the pointer as a channel instance and answer 0.25.
    // A channel without user data gets 1 as well.
    other.Set(reinterpret_cast<AudioCustomFilter*>(source.GetMainChannel().GetInstance()));
    kitChannel->setUserData(&other);
    EXPECT_EQ(1.0f, AudioSource::RolloffCallback(kitChannel, 4.0f));
    kitChannel->setUserData(nullptr);
    EXPECT_EQ(1.0f, AudioSource::RolloffCallback(kitChannel, 4.0f));
    // The channel must have its own record back before the local one goes out of scope, as it is
    // still playing.
    kitChannel->setUserData(&source.GetMainChannel()->m_UserData);
}

TEST_F(AudioSourceSpatialTest, TheCacheReachesAChannelInThirteenSteps)
{
    AudioSource& source = AddSource(MakeObject("Speaker", Vector3f(0.0f, 0.0f, 4.0f)), MakeClip(1.0f), false, 1.0f);
    source.Play();
    Frame();
    // A new spatialize setting makes the channel refresh its 3D state.
    source.SetSpatialize(true);
    source.UpdateParameterCache();
    // The comparison below is exact and ordered, so calls from the set-up must not be in the
    // trace; this result is dropped on purpose.
    Trace();
    soundkit::SetTracing(true);
    EXPECT_FALSE(source.ApplyCacheToChannel(source.GetMainChannel()));
    std::vector<std::string> calls;
    // The prefix with its colons keeps out calls on channel groups and DSP units, which also take
    // place.
    for (const std::string& call : Trace())
        if (call.rfind("Channel::", 0) == 0)
            calls.push_back(call);
    // Fifteen calls make up the thirteen steps, because the reverb properties and the cone
    // orientation are each read before they are written. The order is part of the test.
    const std::vector<std::string> expected = {
        "Channel::set3DAttributes",
        "Channel::set3DPanLevel",
        "Channel::set3DSpread",
        "Channel::setPan",
        "Channel::set3DMinMaxDistance",
        "Channel::getReverbProperties",
        "Channel::setReverbProperties",
        "Channel::setFrequency",
        "Channel::set3DDopplerLevel",
        "Channel::get3DConeOrientation",
        "Channel::set3DConeOrientation",
        "Channel::setVolume",
        "Channel::setMute",
        "Channel::setPriority",
        "Channel::isVirtual",
    };
    EXPECT_EQ(expected, calls);
    EXPECT_FLOAT_EQ(0.25f, source.GetMainChannel()->m_RolloffGain);
    EXPECT_EQ(1.0f, source.GetMainChannel()->m_EffectGain) << "no ambisonic decoder";
}

TEST_F(AudioSourceSpatialTest, TheOutputGroupFollowsTheBypassAndVolumeFlags)
{
    struct Case
    {
        bool bypassListenerEffects;
        bool ignoreListenerVolume;
        // A pointer to the manager's getter, not a group, so the table can be laid out without
        // calling the manager and each case looks its group up when it runs.
        FMOD::ChannelGroup* (AudioManager::*group)() const;
    };
    const Case cases[] = {
        {true, true, &AudioManager::GetChannelGroup_NoFX_IgnoreVolume},
        {true, false, &AudioManager::GetChannelGroup_NoFX_UseVolume},
        {false, true, &AudioManager::GetChannelGroup_FX_IgnoreVolume},
        {false, false, &AudioManager::GetChannelGroup_FX_UseVolume},
    };
    AudioSource& source = AddSource(MakeObject("Speaker"));
    // Creates the dry and wet groups without playing anything; the routing below has nothing to
    // connect until they exist.
    source.SetupGroups();
    ASSERT_NE(nullptr, source.GetDryGroup());
    ASSERT_NE(nullptr, source.GetWetGroup());
    auto parentOf = [](FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        group->getParentGroup(&parent);
        return parent;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bypassListenerEffects << c.ignoreListenerVolume);
        source.m_BypassListenerEffects = c.bypassListenerEffects;
        source.ignoreListenerVolume = c.ignoreListenerVolume;
        // Tries both settings in every case. As the next case starts with false again, the dry
        // group is also seen moving back under the wet one.
        for (bool bypassEffects : {false, true})
        {
            source.m_BypassEffects = bypassEffects;
            source.UpdateOutputRouting();
            FMOD::ChannelGroup* output = (manager->*c.group)();
            EXPECT_EQ(output, parentOf(source.GetWetGroup()));
            // The dry group normally feeds the wet group, where the effects are. With effects
            // bypassed it goes straight to the output and skips them; the wet group hangs on the
            // output either way.
            EXPECT_EQ(bypassEffects ? output : source.GetWetGroup(), parentOf(source.GetDryGroup()));
        }
    }
}

// ---- Plugins

struct SpatializerRecord
{
    // Returned by the create callback; anything but 0 makes the creation fail.
    int createResult = 0;
    int creates = 0;
};
SpatializerRecord s_Spatializer;

int SpatializerCreate(AudioEffectState*)
{
    ++s_Spatializer.creates;
    return s_Spatializer.createResult;
}

int SpatializerProcess(AudioEffectState*, float* in, float* out, unsigned int length, int inChannels, int)
{
    // Passes the interleaved input through unchanged, length frames of inChannels samples each.
    // The output must have at least as many channels, which holds for the two-channel set-up
    // declared below.
    std::memcpy(out, in, sizeof(float) * length * inChannels);
    return 0;
}

class OneSpatializerLibrary : public AudioPluginLibraries
{
public:
    OneSpatializerLibrary()
    {
        definition.structSize = sizeof(AudioEffectDefinition);
        definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
        definition.apiVersion = kAudioEffectHostAPIVersion;
        definition.channels = 2;
        definition.flags = kAudioEffectIsSpatializer;
        std::strncpy(definition.name, "Test Spatializer", sizeof(definition.name));
        definition.create = SpatializerCreate;
        definition.process = SpatializerProcess;
        pointer = &definition;
    }
    int GetLibraryCount() override { return 1; }
    // Hands out the address of the pointer member as an array of one entry. The library must
    // therefore stay alive and in place while it is registered; the fixture holds it as a member
    // for that reason. An unknown index yields no definitions.
    int GetEffectDefinitions(int library, AudioEffectDefinition*** definitions) override
    {
        if (library != 0)
            return 0;
        *definitions = &pointer;
        return 1;
    }
    AudioEffectDefinition definition{};
    AudioEffectDefinition* pointer = nullptr;
};

class AudioSourcePluginTest : public AudioSourceSpatialTest
{
protected:
    void SetUp() override
    {
        s_Spatializer = SpatializerRecord();
        // The library is registered before the base set-up starts the manager and removed only
        // after the base has torn it down, so the manager does not run without it. The record is
        // global and is reset first, so a failure asked for by one test does not reach the next.
        SetAudioPluginLibraries(&library);
        AudioSourceSpatialTest::SetUp();
    }
    void TearDown() override
    {
        AudioSourceSpatialTest::TearDown();
        SetAudioPluginLibraries(nullptr);
    }

    // The group whose chain (from its head to its unit) holds the DSP.
    static FMOD::ChannelGroup* GroupHolding(FMOD::DSP* dsp, std::initializer_list<FMOD::ChannelGroup*> groups)
    {
        for (FMOD::ChannelGroup* group : groups)
        {
            FMOD::DSP* unit = nullptr;
            group->getDSPHead(&unit);
            // Follows the first input from unit to unit. The limit of 16 steps ends the walk even
            // if the chain were to loop. The groups are tried in the order given and the first hit
            // wins, so callers name the dry group, which feeds the wet one, first.
            for (int steps = 0; unit != nullptr && steps < 16; ++steps)
            {
                if (unit == dsp)
                    return group;
                FMOD::DSP* input = nullptr;
                if (unit->getInput(0, &input, nullptr) != FMOD_OK)
                    break;
                unit = input;
            }
        }
        return nullptr;
    }

    AudioSource& SpatializedSource(const char* name)
    {
        AudioSource& source = AddSource(MakeObject(name), MakeClip(1.0f), false, 1.0f);
        // Set before the clip is played, because the plugin unit is created during Play.
        source.m_Spatialize = true;
        return source;
    }

    OneSpatializerLibrary library;
};

TEST_F(AudioSourcePluginTest, TheSpatializerSitsInTheDryOrTheWetGroup)
{
    struct Case
    {
        bool postEffects;
        bool bypassEffects;
        bool wet;
    };
    // Placing the spatializer after the effects puts it in the wet group. With effects bypassed
    // the dry group no longer passes through the wet one, so the spatializer has to stay in the
    // dry group to be heard.
    const Case cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
    manager->m_SpatializerPlugin = "Test Spatializer";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.postEffects << c.bypassEffects);
        AudioSource& source = SpatializedSource("Spatial");
        source.m_SpatializePostEffects = c.postEffects;
        source.m_BypassEffects = c.bypassEffects;
        source.Play();
        ASSERT_NE(nullptr, source.GetSpatializerDSP());
        EXPECT_EQ(c.wet ? source.GetWetGroup() : source.GetDryGroup(),
                  GroupHolding(source.GetSpatializerDSP(), {source.GetDryGroup(), source.GetWetGroup()}));
        source.Update();
        EXPECT_EQ(-10000, source.GetParameterCache().reverbSendLevel) << "a spatializer sends nothing to reverb";
        EXPECT_EQ(1.0f, source.GetMainChannel()->m_RolloffGain) << "the spatializer attenuates";
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(AudioSourcePluginTest, AMissingOrFailingSpatializerIsReported)
{
    struct Case
    {
        const char* plugin;
        int createResult;
        const char* warning;
    };
    // The two ways to fail have their own texts: no plugin under the configured name, and a plugin
    // that is found but whose create callback returns an error.
    const Case cases[] = {
        {"Missing Spatializer", 0,
         "Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project "
         "settings, but the associated plugin was not found or initialized properly. Please make sure that the "
         "selected spatializer is compatible with the target."},
        {"Test Spatializer", 1,
         "Audio source failed to initialize audio spatializer. Please check that the project audio settings and make "
         "sure that the selected spatializer is compatible with the target."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.plugin);
        manager->m_SpatializerPlugin = c.plugin;
        s_Spatializer.createResult = c.createResult;
        // Emptied for each case, so a warning from the previous one cannot satisfy the check.
        reports.clear();
        AudioSource& source = SpatializedSource("Spatial");
        source.Play();
        EXPECT_EQ(nullptr, source.GetSpatializerDSP());
        EXPECT_TRUE(Reported(c.warning, kLogModeWarning));
        EXPECT_TRUE(source.GetMainChannel().IsValid()) << "plays without the plugin";
    }
}

TEST_F(AudioSourcePluginTest, AmbisonicClipsWarnWithoutADecoder)
{
    AudioClip* clip = MakeClip(1.0f);
    clip->m_Ambisonic = true;
    AudioSource& source = AddSource(MakeObject("Speaker"), clip);
    source.m_Spatialize = true;
    source.Play();
    source.PlayOneShot(*clip, 1.0f);
    // Play and PlayOneShot each try for a decoder, which gives two warnings. The spatialization
    // warnings below differ in "may not" and "will not", and each wording appears once.
    EXPECT_EQ(2u, Count("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be "
                        "created successfully. Make sure an ambisonic decoder is selected in the audio settings."));
    EXPECT_EQ(1u, Count("Playing an ambisonic audio clip on a spatialized audio source is not expected. "
                        "Spatialization, distance attenuation, and SetSpatializerFloat script calls may not work as "
                        "expected."));
    EXPECT_EQ(1u, Count("Playing an ambisonic audio clip on a spatialized audio source is not expected. "
                        "Spatialization, distance attenuation, and SetSpatializerFloat script calls will not work as "
                        "expected."));
    // The ambisonic data exists even though no decoder was made; it just has no parameters.
    ASSERT_NE(nullptr, source.GetAmbisonicData());
    EXPECT_TRUE(source.GetAmbisonicData()->parameters.empty());
}

class AudioSourceVirtualTest : public AudioSourcePluginTest, public testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        // Holds back the start in the base set-up, so the voice count and the plugin are in place
        // when Start() runs below.
        startManager = false;
        AudioSourcePluginTest::SetUp();
        manager->m_RealVoiceCount = 1;
        manager->m_VirtualizeEffects = GetParam();
        manager->m_SpatializerPlugin = "Test Spatializer";
        Start();
    }
};

// One real voice: the less important source turns virtual.
TEST_P(AudioSourceVirtualTest, EffectsGoOffWhenEveryChannelIsVirtual)
{
    AudioSource& loud = AddSource(MakeObject("Loud"), MakeClip(1.0f));
    // A lower number is more important, so with a single real voice this source keeps it and the
    // one at 256 goes virtual.
    loud.m_Priority = 0;
    AudioSource& quiet = SpatializedSource("Quiet");
    quiet.m_Priority = 256;
    loud.Play();
    quiet.Play();
    Frame();
    // The mixer has to run before it can take the voice away, and the second Frame lets the source
    // notice and react.
    Render(1024);
    Frame();
    bool isVirtual = false;
    quiet.GetMainChannel()->GetFMODChannel()->isVirtual(&isVirtual);
    ASSERT_TRUE(isVirtual);
    ASSERT_NE(nullptr, quiet.GetSpatializerDSP());
    bool active = true;
    quiet.GetSpatializerDSP()->getActive(&active);
    EXPECT_EQ(GetParam(), quiet.AreEffectsDeactivated());
    // With the setting on, the plugin unit is switched off along with its virtual channel; with it
    // off, the unit stays active although nothing is heard.
    EXPECT_EQ(!GetParam(), active);
}

INSTANTIATE_TEST_SUITE_P(VirtualizeEffects, AudioSourceVirtualTest, testing::Bool());
} // namespace
