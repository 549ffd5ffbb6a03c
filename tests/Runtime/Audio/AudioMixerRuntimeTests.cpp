/*
 * Tests the mixer from its level and transition maths up to whole mixers that route, blend, duck,
 * meter and suspend on a running kit. The shared fixture turns a layout into a constant block,
 * validates it and creates the runtime memory; tests then take turns between Update, which moves
 * values and states, and Pump, which pulls mixed audio. Tests of the AudioMixer object instead let
 * the manager's Update create the memory. The last fixture swaps the loopback for an output that
 * mixes on its own thread.
 */
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "tests/Runtime/Audio/AudioManagerTestSupport.h"
#include "tests/Runtime/Audio/AudioMixerTestSupport.h"

#include <cmath>
#include <functional>
#include <chrono>
#include <limits>
#include <thread>

namespace
{
const float kMixerInf = std::numeric_limits<float>::infinity();

// Keeps one constant block and the one runtime memory made from it. The block has to stay
// unchanged while the memory lives, because each update and the final destruction read it again
// through Constant().
class AudioMixerRuntimeTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        Start();
        system = manager->GetFMODSystem();
    }
    void TearDown() override
    {
        // The memory must go first: destroying it needs the system, and the base TearDown destroys
        // the manager that supplies it.
        if (memory != nullptr)
            DestroyAudioMixerMemory(memory, Constant(), system);
        memory = nullptr;
        AudioManagerTest::TearDown();
    }

    // Reads the block in place as its header, so it is valid only once Create has filled the
    // block. Storing 32-bit words gives the data the alignment of its fields.
    const AudioMixerConstant& Constant() const { return *reinterpret_cast<const AudioMixerConstant*>(block.data()); }

    AudioMixerMemory& Create(const MixerLayout& layout, bool suspend = false, int snapshot = 0)
    {
        block = BuildMixerConstant(layout);
        core::string why;
        // The validator takes a size in bytes while the block counts 32-bit words, hence the
        // factor 4.
        EXPECT_TRUE(ValidateAudioMixerConstant(block.data(), block.size() * 4, &why)) << why.c_str();
        memory = CreateAudioMixerMemory(Constant(), system, snapshot, suspend);
        return *memory;
    }

    void Update(float delta, float threshold = 0.0f)
    {
        UpdateAudioMixerMemory(Constant(), *memory, system, delta, threshold);
    }

    static FMOD::ChannelGroup* Parent(FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        group->getParentGroup(&parent);
        return parent;
    }

    // A channel playing a constant in the group (paused false).
    FMOD::Channel* PlayIn(FMOD::ChannelGroup* group, float value, int frames = 48000 * 4)
    {
        std::vector<float> samples(static_cast<size_t>(frames), value);
        const std::vector<uint8_t> wav = MakeWav(samples);
        // A memory sound has no file to tell its size, so the length must be passed along. The WAV
        // bytes die with this call, which is why the sound is loaded whole as a sample and not
        // streamed.
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(wav.size());
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(FMOD_OK, system->createSound(reinterpret_cast<const char*>(wav.data()),
                                               FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &info, &sound));
        sounds.push_back(sound);
        FMOD::Channel* channel = nullptr;
        // The channel starts paused so that no part of it is mixed before it sits in the requested
        // group.
        EXPECT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        EXPECT_EQ(FMOD_OK, channel->setChannelGroup(group));
        EXPECT_EQ(FMOD_OK, channel->setPaused(false));
        return channel;
    }

    FMOD::System* system = nullptr;
    std::vector<uint32_t> block;
    AudioMixerMemory* memory = nullptr;
    std::vector<FMOD::Sound*> sounds;
};

TEST(AudioMixerLevels, DecibelsBecomeGains)
{
    // Gain is 10^(dB / 20), so -6.0206 dB gives 0.5, except that -80 dB and below give 0. A
    // tolerance of 0 demands the exact result for silence and for unit gain.
    const struct
    {
        float db;
        float gain;
        float tolerance;
    } cases[] = {{-80.0f, 0.0f, 0.0f},   {-80.5f, 0.0f, 0.0f},       {-200.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
                 {10.0f, 3.1623f, 0.025f}, {-6.0206f, 0.5f, 0.003f}, {-79.9f, 1.0116e-4f, 2e-6f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.gain, AudioMixerDecibelToGain(c.db), c.tolerance) << c.db;
    // A value that is not a number must come out silent, and infinite decibels must still give a
    // finite gain, or one bad value would spread through the mix.
    EXPECT_EQ(0.0f, AudioMixerDecibelToGain(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(std::isfinite(AudioMixerDecibelToGain(kMixerInf)));
}

TEST(AudioMixerLevels, TransitionShapes)
{
    // Type 1 is 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625, and t = 2 is held at 1.
    // Type 2 squares t and type 3 takes its root. Type 4 jumps as soon as t leaves 0, type 5 only
    // when it reaches 1. The unknown types 6 and -1 give 0, which leaves a value at its start.
    const struct
    {
        int type;
        float t;
        float value;
    } cases[] = {{0, 0.5f, 0.5f},     {1, 0.5f, 0.5f},  {1, 0.25f, 0.15625f}, {1, 2.0f, 1.0f},   {2, 0.5f, 0.25f},
                 {3, 0.25f, 0.5f},    {4, 0.0f, 0.0f},  {4, 1e-6f, 1.0f},     {5, 0.99f, 0.0f},  {5, 1.0f, 1.0f},
                 {6, 0.5f, 0.0f},     {-1, 1.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.value, AudioMixerTransition(c.type, c.t), 1e-6f) << c.type << " at " << c.t;
}

// ---- Validation

struct DamageCase
{
    // Also becomes the test's name once spaces are replaced, so it must be unique and hold just
    // letters, digits and spaces.
    const char* name;
    // Runs before the block is built, for damage a layout can describe; blockChange edits the
    // finished words. Either may be null, which makes an empty function that the test skips.
    std::function<void(MixerLayout&)> layoutChange;
    std::function<void(std::vector<uint32_t>&)> blockChange;
};

class AudioMixerValidationTest : public AudioMixerRuntimeTest, public ::testing::WithParamInterface<DamageCase>
{
};

TEST_P(AudioMixerValidationTest, ADamagedConstantIsRefusedWithOneErrorAndTheMixerStaysUninitialised)
{
    // The undamaged layout has three groups, three values and two effects, so 3 is the first bad
    // group or value index and 2 the first bad effect index in the cases below.
    MixerLayout layout = ThreeGroupMixer();
    layout.effects = {{kAudioMixerEffectAttenuation, 1, kAudioMixerNone, kAudioMixerNone, kAudioMixerNone, false, {}},
                    {1, 2, kAudioMixerNone, 0, kAudioMixerNone, false, {1}}};
    layout.exposed = {2};
    if (GetParam().layoutChange)
        GetParam().layoutChange(layout);
    std::vector<uint32_t> words = BuildMixerConstant(layout);
    if (GetParam().blockChange)
        GetParam().blockChange(words);
    AudioMixer mixer("Damaged");
    // Cleared so that the count of one covers SetConstant alone. The second clear does the same
    // for the manager's update, which has to report the missing initialisation itself.
    reports.clear();
    EXPECT_FALSE(mixer.SetConstant(words.data(), words.size() * 4));
    ASSERT_EQ(1u, Errors().size()) << ::testing::PrintToString(Errors());
    EXPECT_EQ(nullptr, mixer.GetConstant());
    reports.clear();
    manager->Update();
    EXPECT_FALSE(mixer.HasRuntimeMemory());
    EXPECT_TRUE(Reported("Mixer is not initialized", kLogModeError));
}

// The block is indexed by 32-bit words, so the byte position of a header field is divided by 4.
// The offset stored in the field counts bytes, which is why adding 2 to it misaligns the array.
const size_t kGroupsField = offsetof(AudioMixerConstant, groups) / 4;
const size_t kEffectsField = offsetof(AudioMixerConstant, effects) / 4;
const size_t kSnapshotsField = offsetof(AudioMixerConstant, snapshots) / 4;

// Two cases aim at 32-bit overflow. An offset of 0xFFFFFFF0 wraps past zero once a size above 16
// is added, and a count of 0x40000000 times a 4-byte element is exactly 2^32, which wraps to 0 and
// would slip through a plain end check. The parent cases keep the order that a group's parent
// comes before it in the list, with -1 for the master.
INSTANTIATE_TEST_SUITE_P(
    Damage, AudioMixerValidationTest,
    ::testing::Values(
        DamageCase{"groups past the end", nullptr, [](std::vector<uint32_t>& w) { w[kGroupsField] += 4096; }},
        DamageCase{"misaligned effects", nullptr, [](std::vector<uint32_t>& w) { w[kEffectsField] += 2; }},
        DamageCase{"snapshots wrapping", nullptr, [](std::vector<uint32_t>& w) { w[kSnapshotsField] = 0xFFFFFFF0u; }},
        DamageCase{"huge group count", nullptr, [](std::vector<uint32_t>& w) { w[0] = 0x40000000u; }},
        DamageCase{"truncated", nullptr, [](std::vector<uint32_t>& w) { w.resize(w.size() - 3); }},
        DamageCase{"header only", nullptr, [](std::vector<uint32_t>& w) { w.resize(3); }},
        DamageCase{"no snapshot", [](MixerLayout& s) { s.snapshots.clear(); }, nullptr},
        DamageCase{"no group", [](MixerLayout& s) { s.groups.clear(); }, nullptr},
        DamageCase{"master with a parent", [](MixerLayout& s) { s.groups[0].parent = 0; }, nullptr},
        DamageCase{"parent after child", [](MixerLayout& s) { s.groups[1].parent = 2; }, nullptr},
        DamageCase{"own parent", [](MixerLayout& s) { s.groups[2].parent = 2; }, nullptr},
        DamageCase{"volume parameter", [](MixerLayout& s) { s.groups[1].volume = 3; }, nullptr},
        DamageCase{"effect group", [](MixerLayout& s) { s.effects[0].group = 3; }, nullptr},
        DamageCase{"send target", [](MixerLayout& s) { s.effects[0].sendTarget = 2; }, nullptr},
        DamageCase{"dry reference", [](MixerLayout& s) { s.effects[1].dryReference = 7; }, nullptr},
        DamageCase{"wet parameter", [](MixerLayout& s) { s.effects[1].wet = 3; }, nullptr},
        DamageCase{"effect parameter", [](MixerLayout& s) { s.effects[1].parameters = {0, 3}; }, nullptr},
        DamageCase{"snapshot sizes differ", [](MixerLayout& s) { s.snapshots[1].values.pop_back(); }, nullptr},
        DamageCase{"override index", [](MixerLayout& s) { s.snapshots[1].overrides = {{1, 9}}; }, nullptr},
        DamageCase{"exposed index", [](MixerLayout& s) { s.exposed = {3}; }, nullptr},
        DamageCase{"sidechain count", [](MixerLayout& s) { s.sidechainBuffers = 3; }, nullptr},
        DamageCase{"a group without a name", nullptr,
                   [](std::vector<uint32_t>& w)
                   {
                       // The names' size shrinks to the first name only.
                       w[offsetof(AudioMixerConstant, groupNameBytes) / 4] = 7;
                   }},
        DamageCase{"unterminated effect names", [](MixerLayout& s) { s.effectNames = {"Echo"}; },
                   [](std::vector<uint32_t>& w) { --w[offsetof(AudioMixerConstant, effectNameBytes) / 4]; }}),
    [](const ::testing::TestParamInfo<DamageCase>& info)
    {
        // GoogleTest accepts only letters, digits and underscores in parameter names.
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// ---- Creation, routing, snapshots

TEST_F(AudioMixerRuntimeTest, TheMasterHangsUnderTheMuteGroupUntilTheOutputConnects)
{
    AudioMixerMemory& m = Create(ThreeGroupMixer());
    ASSERT_NE(nullptr, m.muteGroup);
    bool muted = false;
    m.muteGroup->getMute(&muted);
    EXPECT_TRUE(muted);
    EXPECT_EQ(m.muteGroup, Parent(m.groups[0]));
    EXPECT_EQ(m.groups[0], Parent(m.groups[1]));
    EXPECT_EQ(m.groups[0], Parent(m.groups[2]));
    FMOD::Channel* channel = PlayIn(m.groups[1], 0.5f);
    // The channel plays at half scale, yet the output must be exactly 0 while the whole tree hangs
    // under the mute group.
    EXPECT_EQ(0.0f, Pump(1024)[512]);
    ConnectAudioMixerOutput(Constant(), m, manager->GetChannelGroup_FX_IgnoreVolume());
    EXPECT_EQ(manager->GetChannelGroup_FX_IgnoreVolume(), Parent(m.groups[0]));
    EXPECT_GT(std::fabs(Pump(1024)[1000]), 0.1f);
    channel->stop();
}

TEST_F(AudioMixerRuntimeTest, SnapshotsBlendsAndExposedValuesDriveTheFaders)
{
    MixerLayout layout = ThreeGroupMixer();
    // Exposed slot 0 stands for value 1, so exposedValues[0] below drives currentValues[1].
    layout.exposed = {1};
    AudioMixerMemory& m = Create(layout);
    EXPECT_FLOAT_EQ(1.0f, m.meters[1].targetGain.load());

    // Linear over one second: half way after half a second.
    m.startValues.assign(m.currentValues.begin(), m.currentValues.end());
    // A blend runs from the start values to the target snapshot, so the current values are copied
    // first and progress goes back to 0. Without the copy the values would jump to an old start.
    m.targetSnapshot = 1;
    m.progress = 0.0f;
    m.transitionTime = 1.0f;
    Update(0.5f);
    // Value 0 goes from 0 to -20 dB, so half way is -10. The blend is done in decibels and the
    // gain is taken from the result.
    EXPECT_FLOAT_EQ(-10.0f, m.currentValues[0]);
    EXPECT_NEAR(AudioMixerDecibelToGain(-10.0f), m.meters[0].targetGain.load(), 1e-6f);
    Update(0.5f);
    EXPECT_FLOAT_EQ(-6.0f, m.currentValues[1]);

    // A script's value wins over every snapshot until it is given back.
    m.exposedValues[0] = -40.0f;
    Update(0.1f);
    EXPECT_FLOAT_EQ(-40.0f, m.currentValues[1]);
    m.startValues.assign(m.currentValues.begin(), m.currentValues.end());
    m.targetSnapshot = 0;
    m.progress = 0.0f;
    Update(1.0f);
    EXPECT_FLOAT_EQ(-40.0f, m.currentValues[1]);
    // Negative infinity marks an exposed slot as not set, so it cannot serve as a level.
    m.exposedValues[0] = -kMixerInf;
    Update(0.0f);
    // The move to snapshot 0 had already finished under the script's value, so an update of zero
    // length is enough to show that snapshot's 0 dB.
    EXPECT_FLOAT_EQ(0.0f, m.currentValues[1]);
}

TEST_F(AudioMixerRuntimeTest, TheMixerObjectTransitionsAndBlendsThroughTheManager)
{
    MixerLayout layout = ThreeGroupMixer();
    layout.snapshots[1].transition = 5; // jumps at the end
    layout.snapshots[1].overrides = {{0, 2}}; // group 2 moves linearly
    const std::vector<uint32_t> words = BuildMixerConstant(layout);
    AudioMixer mixer("Mixer");
    ASSERT_TRUE(mixer.SetConstant(words.data(), words.size() * 4));
    // SetConstant only supplies the data; the manager's update creates the runtime memory and
    // connects the master to a group.
    manager->Update();
    ASSERT_TRUE(mixer.HasRuntimeMemory());
    AudioMixerMemory& m = *mixer.GetMemory();
    EXPECT_EQ(manager->GetChannelGroup_FX_UseVolume(), Parent(m.groups[0]));

    // One of two seconds puts t at 0.5. Type 5 still gives 0 there, so value 0 stays put, while
    // the override takes value 2 half of its way.
    mixer.TransitionToSnapshot(1, 2.0f);
    mixer.UpdateRuntime(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(0.0f, m.currentValues[0]) << "type 5 waits for the end";
    EXPECT_FLOAT_EQ(-6.0f, m.currentValues[2]) << "the override is linear";
    mixer.UpdateRuntime(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(-20.0f, m.currentValues[0]);

    // One part of snapshot 0 to three of snapshot 1.
    const int snapshots[] = {0, 1};
    const float weights[] = {1.0f, 3.0f};
    // The weights are divided by their sum: value 0 becomes (1 · 0 + 3 · -20) / 4 = -15 and value
    // 1 becomes (3 · -6) / 4 = -4.5. A transition time of 0 must finish within an update of zero
    // length.
    mixer.TransitionToSnapshots(snapshots, weights, 2, 0.0f);
    mixer.UpdateRuntime(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(-15.0f, m.currentValues[0]);
    EXPECT_FLOAT_EQ(-4.5f, m.currentValues[1]);
}

TEST_F(AudioMixerRuntimeTest, MuteAndSoloRouteGroupsIntoTheMuteGroup)
{
    const std::vector<uint32_t> words = BuildMixerConstant(ThreeGroupMixer());
    AudioMixer mixer("Mixer");
    ASSERT_TRUE(mixer.SetConstant(words.data(), words.size() * 4));
    manager->Update();
    AudioMixerMemory& m = *mixer.GetMemory();
    // Lookups go by group ID while solo and mute take the group's index, so the tests pair the two
    // here.
    const AudioMixerGroupID music = MixerSpecGroupID(1), effects = MixerSpecGroupID(2);
    EXPECT_EQ(m.groups[1], mixer.GetGroupChannelGroup(music));
    // A solo changes what the lookup returns for the others: their callers get the mute group to
    // play into, while the soloed group still gives its own.
    mixer.SetGroupSolo(1, true);
    EXPECT_EQ(m.groups[1], mixer.GetGroupChannelGroup(music));
    EXPECT_EQ(m.muteGroup, mixer.GetGroupChannelGroup(effects));
    mixer.SetGroupSolo(1, false);
    mixer.SetGroupMute(0, true);
    EXPECT_EQ(m.muteGroup, mixer.GetGroupChannelGroup(music)) << "a muted parent mutes its children";
    mixer.SetGroupMute(0, false);
    EXPECT_EQ(m.groups[2], mixer.GetGroupChannelGroup(effects));
    // An unknown ID gives null and not the mute group, so a caller can tell a missing group from a
    // silenced one.
    EXPECT_EQ(nullptr, mixer.GetGroupChannelGroup(MixerSpecGroupID(9)));
}

struct BypassCase
{
    const char* name;
    int32_t type;
    float wetDb;
    bool groupBypass;
    bool effectBypass;
    bool bypassed;
};

class AudioMixerBypassTest : public AudioMixerRuntimeTest, public ::testing::WithParamInterface<BypassCase>
{
};

TEST_P(AudioMixerBypassTest, TheBypassRule)
{
    const BypassCase& c = GetParam();
    MixerLayout layout = ThreeGroupMixer();
    layout.groups[1].bypass = c.groupBypass;
    // The wet level becomes value 3, right behind the layout's own three. Both snapshots must grow
    // together, or the constant is refused.
    layout.snapshots[0].values.push_back(c.wetDb);
    layout.snapshots[1].values.push_back(c.wetDb);
    // The receive gives the send a sidechain to feed.
    layout.effects = {{kAudioMixerEffectReceive, 2, kAudioMixerNone, kAudioMixerNone, kAudioMixerNone, false, {}},
                    {c.type, 1, 0, 3, kAudioMixerNone, c.effectBypass, {}}};
    AudioMixerMemory& m = Create(layout);
    // Only the effect under test, entry 1, is looked at; entry 0 is the receive that a send needs
    // as its target.
    ASSERT_NE(nullptr, m.effects[1].dsp);
    bool bypass = false;
    m.effects[1].dsp->getBypass(&bypass);
    EXPECT_EQ(c.bypassed, bypass) << c.name;
}

// A kit effect is bypassed when its wet level is silent, its group bypasses or it is marked
// itself. A send goes by its level and ignores the group's bypass. The fader stays active in both
// of its cases, since bypassing it would let the signal through at full level instead of silencing
// it.
INSTANTIATE_TEST_SUITE_P(
    Rules, AudioMixerBypassTest,
    ::testing::Values(BypassCase{"kit effect at 0 dB", 1, 0.0f, false, false, false},
                      BypassCase{"kit effect silent", 1, -80.0f, false, false, true},
                      BypassCase{"kit effect in a bypassing group", 1, 0.0f, true, false, true},
                      BypassCase{"kit effect marked", 1, 0.0f, false, true, true},
                      BypassCase{"send silent", kAudioMixerEffectSend, -80.0f, false, false, true},
                      BypassCase{"send at 0 dB in a bypassing group", kAudioMixerEffectSend, 0.0f, true, false, false},
                      BypassCase{"fader silent", kAudioMixerEffectAttenuation, -80.0f, false, false, false},
                      BypassCase{"fader marked", kAudioMixerEffectAttenuation, 0.0f, true, true, false}),
    [](const ::testing::TestParamInfo<BypassCase>& info)
    {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

TEST_F(AudioMixerRuntimeTest, TheDryLevelTakesTheReferencesLinearWetLevel)
{
    MixerLayout layout = ThreeGroupMixer();
    // These become values 3 and 4: -6.0206 dB is a gain of 0.5 and -12.0412 dB one of 0.25.
    for (MixerSpecSnapshot& s : layout.snapshots)
        s.values.insert(s.values.end(), {-6.0206f, -12.0412f});
    // Two kit effects with wet levels; the second's dry level follows the first.
    layout.effects = {{1, 1, kAudioMixerNone, 3, kAudioMixerNone, false, {}}, {1, 1, kAudioMixerNone, 4, 0, false, {}}};
    AudioMixerMemory& m = Create(layout);
    ASSERT_NE(nullptr, m.effects[0].dry);
    ASSERT_NE(nullptr, m.effects[1].dry);
    float mix = 0.0f;
    m.effects[0].wet->getMix(&mix);
    EXPECT_NEAR(0.5f, mix, 0.003f);
    m.effects[0].dry->getMix(&mix);
    // Without a reference, the dry level is what the wet level leaves over: 1 - 0.5.
    EXPECT_NEAR(0.5f, mix, 0.003f);
    m.effects[1].dry->getMix(&mix);
    // The second effect's own dry share, 1 - 0.25 = 0.75, is scaled by the wet level 0.5 of the
    // effect it refers to, which gives 0.375.
    EXPECT_NEAR((1.0f - 0.25f) * 0.5f, mix, 0.003f);
}

TEST_F(AudioMixerRuntimeTest, ASendFeedsItsReceiveAndASendWithoutATargetMakesNothing)
{
    MixerLayout layout = ThreeGroupMixer();
    for (MixerSpecSnapshot& s : layout.snapshots)
        s.values.push_back(0.0f);
    // The receive is entry 0, which the first send targets. The second send has no target: it must
    // end up without a DSP and without logging an error.
    layout.effects = {{kAudioMixerEffectReceive, 2, kAudioMixerNone, kAudioMixerNone, kAudioMixerNone, false, {}},
                    {kAudioMixerEffectSend, 1, 0, 3, kAudioMixerNone, false, {}},
                    {kAudioMixerEffectSend, 1, kAudioMixerNone, 3, kAudioMixerNone, false, {}}};
    AudioMixerMemory& m = Create(layout);
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
    EXPECT_EQ(nullptr, m.effects[2].dsp);
    ConnectAudioMixerOutput(Constant(), m, manager->GetChannelGroup_FX_IgnoreVolume());
    FMOD::Channel* channel = PlayIn(m.groups[1], 0.25f);
    // The first 4096 frames are thrown away so that gain ramps and the send's delay have settled
    // before the level is measured.
    Pump(4096);
    const std::vector<float> out = Pump(1024);
    // The dry path and the received copy: twice the channel's level.
    const float single = 0.25f * 0.70710678f;
    // A mono channel reaches each stereo side at about 0.7071, so one path gives 0.25 · 0.7071 =
    // 0.1768 and both together 0.3536. Index 600 · 2 is the left side of frame 600.
    EXPECT_NEAR(2.0f * single, out[600 * 2], 0.002f);
    channel->stop();
}

// Runs the same input through a reference version in double precision and compares sample by
// sample. The reference carries its envelope from one sample to the next, so the loop order
// matters.
TEST(AudioMixerDuck, TheCompressorFollowsItsFormula)
{
    AudioMixerDuckState state;
    state.parameters[kDuckThreshold] = -20.0f;
    state.parameters[kDuckRatio] = 4.0f;
    state.parameters[kDuckAttack] = 0.01f;
    state.parameters[kDuckRelease] = 0.1f;
    state.parameters[kDuckMakeUp] = 3.0f;
    state.parameters[kDuckKnee] = 6.0f;
    state.parameters[kDuckSidechainMix] = 0.75f;
    const int channels = 2, frames = 4800;
    const double rate = 48000.0;
    std::vector<float> in(frames * channels), side(frames * channels), out(frames * channels);
    for (int i = 0; i < frames * channels; ++i)
    {
        in[i] = 0.5f * static_cast<float>(std::sin(i * 0.01));
        // The sidechain switches between loud and nearly silent every 1200 samples, which is 600
        // stereo frames or 12.5 ms, so both the attack and the release get exercised.
        side[i] = (i / 1200) % 2 == 0 ? 0.9f * static_cast<float>(std::sin(i * 0.03)) : 0.01f;
    }
    ProcessAudioMixerDuck(state, in.data(), side.data(), out.data(), frames, channels, static_cast<float>(rate));

    const double* none = nullptr;
    (void)none;
    const double p[] = {-20.0, 4.0, 0.01, 0.1, 3.0, 6.0, 0.75};
    // The envelope steps once per interleaved sample, so the channel count enters the exponent.
    // With a 10 ms attack that is 1/960: after 960 samples, or 480 frames, about 1% of the gap is
    // left.
    const double attack = 1.0 - std::pow(0.00999999, 1.0 / (channels * p[2] * rate));
    const double release = 1.0 - std::pow(0.00999999, 1.0 / (channels * p[3] * rate));
    // The make-up gain h is 10^0.15, about 1.41. The other two are power ratios, hence a tenth in
    // place of a twentieth: o is 100, which scales the envelope so that 1 means the threshold, and
    // k is about 0.25, the knee's lower edge.
    const double h = std::pow(10.0, 0.05 * p[4]), o = std::pow(10.0, -0.1 * p[0]), k = std::pow(10.0, -0.1 * p[5]);
    // Ratio 4 gives (0.25 - 1) / 2 = -0.375. The half is there because the envelope holds squared
    // levels while the gain applies to amplitudes.
    const double slope = (1.0 / p[1] - 1.0) * 0.5;
    double envelope = 0.0;
    double worst = 0.0;
    int ducked = 0;
    for (int i = 0; i < frames * channels; ++i)
    {
        const double x = in[i], s = side[i];
        // The detector listens to a blend, here a quarter input and three quarters sidechain, but
        // the gain is applied to the input alone.
        const double d = x + (s - x) * p[6];
        const double v = d * d + 1e-11;
        envelope += (v - envelope) * (envelope < v ? attack : release) + 1e-16;
        const double b = o * envelope;
        double gain = h;
        // Below the knee only the make-up gain applies; inside it the reduction grows with the
        // square of the distance from the lower edge; above it the plain ratio holds. The pieces
        // meet: at b = 1/k, a is 12 and the exponent 144 · -0.375 · 0.025 / 6 = -0.225, the same
        // as 0.6 · -0.375 from the branch above the knee.
        if (b >= k)
        {
            if (b < 1.0 / k)
            {
                const double a = 10.0 * std::log10(b) + p[5];
                gain = h * std::pow(10.0, a * a * slope * 0.025 / p[5]);
            }
            else
                gain = h * std::pow(b, slope);
        }
        // Counts samples clearly below the make-up gain; without it, an input that caused no
        // ducking could still match the reference.
        ducked += gain < h * 0.9;
        worst = std::max(worst, std::fabs(out[i] - x * gain));
    }
    EXPECT_LT(worst, 1e-4);
    EXPECT_GT(ducked, 100) << "the loud sidechain ducks";
}

TEST(AudioMixerMeter, AFullScaleSineMetersHalfPowerAndUnitPeak)
{
    AudioMixerFaderRecord record;
    record.SetCoefficients(48000.0f);
    record.flags = kAudioMixerFaderMetering | kAudioMixerFaderApplyGain;
    record.targetGain = 0.5f;
    const int frames = 48000;
    std::vector<float> in(frames * 2), out(frames * 2);
    for (int i = 0; i < frames; ++i)
        in[i * 2] = in[i * 2 + 1] = static_cast<float>(std::sin(2.0 * 3.14159265358979 * 1000.0 * i / 48000.0));
    // The first block ramps to the target gain; the rest is steady.
    ProcessAudioMixerFader(record, in.data(), out.data(), 480, 2);
    // Frame 479 is the last of the 480, where the ramp has to have arrived at 0.5.
    EXPECT_NEAR(0.5f * in[479 * 2], out[479 * 2], 1e-6f);
    record.targetGain = 1.0f;
    // The offset of 960 floats skips the 480 stereo frames already processed, so the signal goes
    // on without a break.
    ProcessAudioMixerFader(record, in.data() + 960, out.data() + 960, frames - 480, 2);
    // Sample 1000 belongs to frame 500, 20 frames into the second call. It must equal the input
    // exactly, so the change from gain 0.5 to 1 is no longer audible there.
    EXPECT_EQ(in[1000], out[1000]) << "unit gain copies";
    // Despite its name the field holds the mean square with no root taken: a full-scale sine gives
    // 0.5, where a true RMS would be 0.707.
    EXPECT_NEAR(0.5f, record.maxRMS.load(), 0.02f);
    EXPECT_NEAR(1.0f, record.maxPeak.load(), 0.01f);
    EXPECT_GE(record.maxRMSHold.load(), record.maxRMS.load());
    EXPECT_NEAR(1.0f, record.maxPeakHold.load(), 0.01f);
}

TEST_F(AudioMixerRuntimeTest, TheMixerSuspendsASecondAfterTheLastChannelAndResumesWithTheFirst)
{
    AudioMixerMemory& m = Create(ThreeGroupMixer(), true);
    ConnectAudioMixerOutput(Constant(), m, manager->GetChannelGroup_FX_IgnoreVolume());
    FMOD::DSP* head = nullptr;
    // Whether the mixer is suspended shows in the active flag of the master group's head DSP.
    m.groups[0]->getDSPHead(&head);
    bool active = false;
    // Dividing by 10 and not 20 makes this a power, 1e-8 for -80 dB, in line with the meters' mean
    // squares.
    const float threshold = std::pow(10.0f, -80.0f / 10.0f);

    // Made idle: the first update suspends it at once.
    head->getActive(&active);
    EXPECT_FALSE(active);
    FMOD::Channel* channel = PlayIn(m.groups[1], 0.5f);
    // The wake-up takes an update: playing a channel in the group does not by itself switch the
    // head on in this test's sequence.
    Update(0.02f, threshold);
    head->getActive(&active);
    EXPECT_TRUE(active);
    Update(0.02f, threshold);
    // The countdown is in output frames, so 48000 is one second at 48 kHz.
    EXPECT_EQ(48000, m.meters[0].suspendCountdown.load()) << "a second from now, while it plays";
    Pump(24000);
    channel->stop();
    Update(0.02f, threshold);
    head->getActive(&active);
    EXPECT_TRUE(active);
    Pump(24000);
    Update(0.02f, threshold);
    head->getActive(&active);
    EXPECT_TRUE(active) << "half a second after the stop";
    Pump(48000);
    Update(0.02f, threshold);
    head->getActive(&active);
    EXPECT_FALSE(active) << "a second and a half after, the level long under the threshold";
    // A suspended mixer reads -1, which keeps "no countdown running" apart from a countdown that
    // has reached 0.
    EXPECT_EQ(-1, m.meters[0].suspendCountdown.load());

    channel = PlayIn(m.groups[2], 0.5f);
    Update(0.02f, threshold);
    head->getActive(&active);
    EXPECT_TRUE(active);
    EXPECT_EQ(48000, m.meters[0].suspendCountdown.load()) << "the resume starts the second again";

    // A resume that lasts one update: the mixer still suspends a second later.
    channel->stop();
    // The channel is gone before a second update can see it playing, so the countdown set by the
    // resume itself has to run out; 72000 frames are a second and a half.
    Update(0.02f, threshold);
    head->getActive(&active);
    EXPECT_TRUE(active);
    Pump(72000);
    Update(0.02f, threshold);
    head->getActive(&active);
    EXPECT_FALSE(active);
}
} // namespace

namespace
{
// The kit mixes on its own thread (the paced no-sound output): the DSP
// callbacks run there while the main thread moves snapshots, mutes groups,
// reads meters and moves a reverb.
class AudioMixerKitThreadTest : public AudioMixerRuntimeTest
{
protected:
    void SetUp() override
    {
        // Calls the base fixture directly and skips AudioMixerRuntimeTest's SetUp, which would
        // start the kit on the loopback output before another one could be chosen.
        AudioManagerTest::SetUp();
        soundkit::SetDefaultOutputForTests(FMOD_OUTPUTTYPE_NOSOUND);
        Start();
        system = manager->GetFMODSystem();
    }

    uint64_t Clock() const
    {
        unsigned int hi = 0, lo = 0;
        system->getDSPClock(&hi, &lo);
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. The low half alone would wrap after about a day at 48 kHz.
        return (static_cast<uint64_t>(hi) << 32) | lo;
    }
};

TEST_F(AudioMixerKitThreadTest, TheDSPsRunOnTheMixerThreadBesideTheUpdates)
{
    MixerLayout layout = ThreeGroupMixer();
    // The eight values become indices 3 to 10: the send's wet level is 3 and the duck's seven
    // parameters are 4 to 10.
    for (MixerSpecSnapshot& s : layout.snapshots)
        s.values.insert(s.values.end(), {0.0f, -10.0f, 2.0f, 0.01f, 0.1f, 0.0f, 6.0f, 1.0f});
    layout.effects = {
        {kAudioMixerEffectDuckVolume, 2, kAudioMixerNone, kAudioMixerNone, kAudioMixerNone, false,
         {4, 5, 6, 7, 8, 9, 10}},
        {kAudioMixerEffectSend, 1, 0, 3, kAudioMixerNone, false, {}},
        {kAudioMixerEffectAttenuation, 1, kAudioMixerNone, kAudioMixerNone, kAudioMixerNone, false, {}},
    };
    AudioMixerMemory& m = Create(layout, true);
    ConnectAudioMixerOutput(Constant(), m, manager->GetChannelGroup_FX_IgnoreVolume());
    FMOD::Channel* music = PlayIn(m.groups[1], 0.5f);
    FMOD::Channel* effects = PlayIn(m.groups[2], 0.25f);
    FMOD::Reverb* reverb = nullptr;
    ASSERT_EQ(FMOD_OK, system->createReverb(&reverb));
    FMOD_REVERB_PROPERTIES properties{};
    properties.Room = -1000;
    properties.DecayTime = 1.0f;
    properties.DecayHFRatio = 0.8f;
    properties.Reverb = 200;
    properties.HFReference = 5000.0f;
    properties.Diffusion = 100.0f;
    reverb->setProperties(&properties);

    const uint64_t start = Clock();
    float loudest = 0.0f;
    // Until the kit's thread has mixed a fifth of a second, however long that takes.
    for (int i = 0; Clock() < start + 9600 && i < 20000; ++i)
    {
        // Fifty updates of 0.005 add up to 0.25 seconds of mixer time, so each 0.1-second move
        // finishes before the next one heads for the other snapshot.
        if (i % 50 == 0)
        {
            m.startValues.assign(m.currentValues.begin(), m.currentValues.end());
            m.targetSnapshot = (i / 50) % 2;
            m.progress = 0.0f;
            m.transitionTime = 0.1f;
        }
        Update(0.005f, 1e-8f);
        SetAudioMixerGroupMuted(Constant(), m, 2, i % 2 == 0);
        const FMOD_VECTOR at{0.0f, 0.0f, static_cast<float>(i % 20)};
        reverb->set3DAttributes(&at, 5.0f, 15.0f);
        // The kit's thread writes the meters while this one reads them, hence the atomic load.
        loudest = std::max(loudest, m.meters[0].maxPeak.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(Clock(), start + 9600);
    // A clock that moves shows only that the kit mixes; a peak above zero shows that the master's
    // fader DSP processed sound.
    EXPECT_GT(loudest, 0.0f);
    // The channels and the reverb belong to the running system, so they are let go before TearDown
    // destroys the mixer memory and the manager.
    music->stop();
    effects->stop();
    reverb->release();
}
} // namespace
