/*
 * Tests an audio manager from stored settings through start-up, restart and shutdown, against a
 * sound kit whose calls can be traced and made to fail. Most tests set the manager's fields first,
 * then call Start(), because start-up takes its values from those fields. Tracing and injected
 * failures must likewise be in place before the call under test. The tests then compare the
 * recorded kit calls, the logged messages and the state that the kit or the manager reports. Later
 * tests build extra channel groups and units to check the reverb reroute by itself, and call the
 * memory label and file callback functions directly.
 */
#include "tests/Runtime/Audio/AudioManagerTestSupport.h"

#include "Runtime/Audio/SampleClip.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Wraps the kit's C string in a std::string, so that tests can join it to a message with + and
// compare it by content and not by pointer.
std::string KitText(FMOD_RESULT result)
{
    return FMOD_ErrorString(result);
}

// The settings in their stored layout, written by hand.
struct StoredSettings
{
    // The defaults here are the values the Reset test expects, so a test needs to set only the
    // fields it cares about.
    float volume = 1.0f, rolloff = 1.0f, doppler = 1.0f;
    int32_t speakerMode = 2, sampleRate = 0, dspBufferSize = 0, virtualVoices = 512, realVoices = 32;
    std::string spatializer, ambisonic;
    bool disable = false, virtualize = true;

    // Builds the byte stream field by field. With the defaults it is 44 bytes: 32 for the eight
    // numbers, 4 for each empty string's length, 2 for the flags and 2 of padding.
    dynamic_array<uint8_t> Bytes() const
    {
        dynamic_array<uint8_t> out;
        // Copies the value as it lies in memory, so numbers come out in the byte order of the
        // machine running the test.
        auto raw = [&](const void* p, size_t n)
        {
            const uint8_t* b = static_cast<const uint8_t*>(p);
            for (size_t i = 0; i < n; ++i)
                out.push_back(b[i]);
        };
        // Pads to a multiple of 4 counted from the start of the stream, and adds nothing when the
        // size already is one.
        auto align = [&]
        {
            while (out.size() % 4 != 0)
                out.push_back(0);
        };
        // A string is a 4-byte length, its characters without a terminator, then padding.
        // "Spatial" takes 4 + 7 = 11 bytes and is padded to 12; "Decoder X" takes 4 + 9 = 13 and
        // is padded to 16.
        auto text = [&](const std::string& s)
        {
            const int32_t n = static_cast<int32_t>(s.size());
            raw(&n, 4);
            raw(s.data(), s.size());
            align();
        };
        raw(&volume, 4), raw(&rolloff, 4), raw(&doppler, 4);
        raw(&speakerMode, 4), raw(&sampleRate, 4), raw(&dspBufferSize, 4), raw(&virtualVoices, 4), raw(&realVoices, 4);
        text(spatializer), text(ambisonic);
        // The two flags take one byte each, side by side, and only the pair is padded. Aligning
        // after the first flag would shift the second by three bytes.
        const uint8_t flags[2] = {disable, virtualize};
        raw(flags, 2);
        align();
        return out;
    }
};

void Load(AudioManager& manager, const StoredSettings& settings)
{
    dynamic_array<uint8_t> bytes = settings.Bytes();
    ReadObjectFields<BinaryStreamReader>(manager, bytes);
}
} // namespace

TEST_F(AudioManagerTest, SettingsAreStoredInOrderWithTheirTypesAndAlignment)
{
    // The order here is the storage order that Bytes() must follow. Each string appears as a
    // nested array of a size and characters, and "(aligned)" marks the places where padding
    // follows.
    const std::vector<std::string> expected = {
        "Base: AudioManager",
        "  m_Volume: float",
        "  Rolloff Scale: float",
        "  Doppler Factor: float",
        "  Default Speaker Mode: int",
        "  m_SampleRate: int",
        "  m_DSPBufferSize: int",
        "  m_VirtualVoiceCount: int",
        "  m_RealVoiceCount: int",
        "  m_SpatializerPlugin: string (aligned)",
        "    Array: Array (aligned)",
        "      size: int",
        "      data: char",
        "  m_AmbisonicDecoderPlugin: string (aligned)",
        "    Array: Array (aligned)",
        "      size: int",
        "      data: char",
        "  m_DisableAudio: bool",
        "  m_VirtualizeEffects: bool (aligned)",
    };
    EXPECT_EQ(expected, DescribeTypeTree(*manager));

    // Each value differs from its default and from the other numbers, so a field that is skipped
    // or swapped with a neighbour shows up below.
    StoredSettings stored;
    stored.volume = 0.5f;
    stored.rolloff = 2.0f;
    stored.doppler = 3.0f;
    stored.speakerMode = 5;
    stored.sampleRate = 44100;
    stored.dspBufferSize = 1024;
    stored.virtualVoices = 100;
    stored.realVoices = 16;
    stored.spatializer = "Spatial";
    stored.ambisonic = "Decoder X";
    stored.disable = true;
    stored.virtualize = false;
    Load(*manager, stored);
    EXPECT_EQ(0.5f, manager->m_Volume);
    EXPECT_EQ(2.0f, manager->m_RolloffScale);
    EXPECT_EQ(3.0f, manager->m_DopplerFactor);
    EXPECT_EQ(5, manager->m_DefaultSpeakerMode);
    EXPECT_EQ(44100, manager->m_SampleRate);
    EXPECT_EQ(1024, manager->m_DSPBufferSize);
    EXPECT_EQ(100, manager->m_VirtualVoiceCount);
    EXPECT_EQ(16, manager->m_RealVoiceCount);
    EXPECT_STREQ("Spatial", manager->m_SpatializerPlugin.c_str());
    EXPECT_STREQ("Decoder X", manager->m_AmbisonicDecoderPlugin.c_str());
    EXPECT_TRUE(manager->m_DisableAudio);
    EXPECT_FALSE(manager->m_VirtualizeEffects);
    // Written back byte for byte.
    dynamic_array<uint8_t> written = WriteObjectFields(*manager);
    // Comparing whole streams also covers lengths and padding. For these values that is 32 + 12 +
    // 16 + 4 = 64 bytes.
    dynamic_array<uint8_t> original = stored.Bytes();
    EXPECT_EQ(std::vector<uint8_t>(original.begin(), original.end()),
              std::vector<uint8_t>(written.begin(), written.end()));
}

TEST_F(AudioManagerTest, ResetGivesTheDefaults)
{
    // Values are given by position, so this list depends on the member order of StoredSettings.
    // Each one is off its default, which means Reset() has to write every one of these fields to
    // pass.
    Load(*manager, StoredSettings{0.1f, 5, 5, 6, 8000, 64, 9, 9, "a", "b", true, false});
    manager->Reset();
    EXPECT_EQ(1.0f, manager->m_Volume);
    EXPECT_EQ(1.0f, manager->m_RolloffScale);
    EXPECT_EQ(1.0f, manager->m_DopplerFactor);
    EXPECT_EQ(2, manager->m_DefaultSpeakerMode);
    EXPECT_EQ(0, manager->m_SampleRate);
    EXPECT_EQ(0, manager->m_DSPBufferSize);
    EXPECT_EQ(512, manager->m_VirtualVoiceCount);
    EXPECT_EQ(32, manager->m_RealVoiceCount);
    EXPECT_TRUE(manager->m_SpatializerPlugin.empty());
    EXPECT_TRUE(manager->m_AmbisonicDecoderPlugin.empty());
    EXPECT_FALSE(manager->m_DisableAudio);
    EXPECT_TRUE(manager->m_VirtualizeEffects);
    EXPECT_TRUE(manager->GetStoredDeviceIdentifier().IsZero());
    EXPECT_TRUE(manager->GetCurrentDeviceIdentifier().IsZero());
}

// One row of the clamp table: a value is put into the named field and the value left after
// CheckConsistency() is compared. Doubles can carry both the float and the int settings.
struct ClampCase
{
    const char* field;
    double stored;
    double kept;
};

// Adds the table row to the usual fixture, so each row runs as its own test with a fresh manager.
class AudioManagerClampTest : public AudioManagerTest, public ::testing::WithParamInterface<ClampCase>
{
};

// Finds the field by its name and runs the check on it. A new row must use one of the names listed
// below exactly, since a name found in neither list stores and compares nothing.
TEST_P(AudioManagerClampTest, CheckConsistencyKeepsTheRange)
{
    const ClampCase& c = GetParam();
    const std::string field = c.field;
    // The pointers and the name lists further down are matched by index, so a setting added to one
    // must be added at the same place in the other.
    float* floats[] = {&manager->m_Volume, &manager->m_RolloffScale, &manager->m_DopplerFactor};
    int* ints[] = {&manager->m_DefaultSpeakerMode, &manager->m_SampleRate, &manager->m_DSPBufferSize,
                   &manager->m_VirtualVoiceCount, &manager->m_RealVoiceCount};
    const char* floatNames[] = {"m_Volume", "Rolloff Scale", "Doppler Factor"};
    const char* intNames[] = {"Default Speaker Mode", "m_SampleRate", "m_DSPBufferSize", "m_VirtualVoiceCount",
                              "m_RealVoiceCount"};
    for (int i = 0; i < 3; ++i)
        if (field == floatNames[i])
        {
            *floats[i] = static_cast<float>(c.stored);
            manager->CheckConsistency();
            EXPECT_EQ(static_cast<float>(c.kept), *floats[i]);
        }
    for (int i = 0; i < 5; ++i)
        if (field == intNames[i])
        {
            *ints[i] = static_cast<int>(c.stored);
            manager->CheckConsistency();
            EXPECT_EQ(static_cast<int>(c.kept), *ints[i]);
        }
    // The equality works both ways: NaN must be reported, and a value that is merely out of range
    // must be clamped without this warning.
    const bool nan = std::isnan(c.stored);
    EXPECT_EQ(nan, Reported(std::string("Audio settings: \"") + c.field + "\" is not a number; using the default 1.",
                            kLogModeWarning));
}

// NaN needs its own rows because every ordered comparison with it is false, so a clamp made of
// plain comparisons would let it through. It is used only for the float fields; converting NaN to
// int is undefined.
const double kClampNaN = std::numeric_limits<double>::quiet_NaN();
// The rows probe the limits and values beyond them: 10.5 becomes 10 for the rolloff, 96001 becomes
// 96000 for the sample rate, and 0 becomes 1 for both voice counts. NaN gives the default 1, not a
// limit.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioManagerClampTest,
    ::testing::Values(ClampCase{"m_Volume", -0.5, 0}, ClampCase{"m_Volume", 0, 0}, ClampCase{"m_Volume", 1, 1},
                      ClampCase{"m_Volume", 1.5, 1}, ClampCase{"m_Volume", kClampNaN, 1},
                      ClampCase{"Rolloff Scale", -1, 0}, ClampCase{"Rolloff Scale", 10, 10},
                      ClampCase{"Rolloff Scale", 10.5, 10}, ClampCase{"Rolloff Scale", kClampNaN, 1},
                      ClampCase{"Doppler Factor", -1, 0}, ClampCase{"Doppler Factor", 10, 10},
                      ClampCase{"Doppler Factor", 11, 10}, ClampCase{"Doppler Factor", kClampNaN, 1},
                      ClampCase{"Default Speaker Mode", 0, 1}, ClampCase{"Default Speaker Mode", -3, 1},
                      ClampCase{"Default Speaker Mode", 1, 1}, ClampCase{"Default Speaker Mode", 7, 7},
                      ClampCase{"Default Speaker Mode", 9, 7}, ClampCase{"m_SampleRate", -5, 0},
                      ClampCase{"m_SampleRate", 96000, 96000}, ClampCase{"m_SampleRate", 96001, 96000},
                      ClampCase{"m_DSPBufferSize", -1, 0}, ClampCase{"m_DSPBufferSize", 8192, 8192},
                      ClampCase{"m_DSPBufferSize", 8193, 8192}, ClampCase{"m_VirtualVoiceCount", 0, 1},
                      ClampCase{"m_VirtualVoiceCount", 4095, 4095}, ClampCase{"m_VirtualVoiceCount", 5000, 4095},
                      ClampCase{"m_RealVoiceCount", 0, 1}, ClampCase{"m_RealVoiceCount", 255, 255},
                      ClampCase{"m_RealVoiceCount", 1000, 255}));

TEST_F(AudioManagerTest, StartUpRunsTheKitSetUpInOrder)
{
    // Tracing has to be on before Start(), or the first calls would be missing from the record.
    soundkit::SetTracing(true);
    Start();
    // Speaker mode, buffer size, format and channel count come before System::init because the kit
    // takes them only before it is initialised. The four groups are all created before the first
    // is attached, and the volumes and 3D settings come last, once the groups exist.
    const std::vector<std::string> expected = {
        "Memory_Initialize",
        "System_Create",
        "System::setFileSystem",
        "System::setStreamBufferSize",
        "System::setCallback",
        "System::set3DRolloffCallback",
        "System::getNumDrivers",
        "System::getDriver",
        "System::getDriverCaps",
        "System::setSpeakerMode",
        "System::setDSPBufferSize",
        "System::setSoftwareFormat",
        "System::setSoftwareChannels",
        "System::init",
        "System::getMasterChannelGroup",
        "System::createDSP",
        "ChannelGroup::addDSP",
        "System::createChannelGroup",
        "System::createChannelGroup",
        "System::createChannelGroup",
        "System::createChannelGroup",
        "ChannelGroup::addGroup",
        "ChannelGroup::addGroup",
        "ChannelGroup::addGroup",
        "ChannelGroup::addGroup",
        "System::update",
        "ChannelGroup::getDSPHead",
        // The kit's global reverb moves from the unit above the master head
        // into the first group's chain.
        "DSP::getNumOutputs",
        "DSP::getOutput",
        "DSP::getNumInputs",
        "DSP::getInput",
        "DSP::getNumInputs",
        "DSP::getInput",
        "DSP::getNumInputs",
        "DSP::getInput",
        "DSP::getInfo",
        "DSP::getInput",
        "DSP::getInfo",
        "DSP::disconnectAll",
        "DSP::addInput",
        "ChannelGroup::setVolume",
        "ChannelGroup::setVolume",
        "System::set3DSettings",
    };
    // The whole list is compared, so a kit call added to, removed from or moved within the
    // start-up has to be mirrored above.
    EXPECT_EQ(expected, Trace());
    EXPECT_TRUE(Errors().empty());
    // An assertion that stops the test, since the system pointer is dereferenced below.
    ASSERT_NE(nullptr, manager->GetFMODSystem());
    EXPECT_NE(nullptr, manager->GetSoundManager());
    EXPECT_EQ(manager->GetSoundManager(), GetSoundManager());
    EXPECT_NE(nullptr, manager->GetMasterDSP());
    // The loopback output shows that the tests run without a real sound device. The starting value
    // differs from it, so a getOutput() that wrote nothing would be noticed.
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_UNKNOWN;
    manager->GetFMODSystem()->getOutput(&output);
    EXPECT_EQ(FMOD_OUTPUTTYPE_LOOPBACK, output);
}

TEST_F(AudioManagerTest, ChannelGroupTreeAndTheGroupsThatFollowTheVolume)
{
    // Set before Start() so that the first start must already apply them, with no later update.
    manager->m_Volume = 0.25f;
    manager->m_RolloffScale = 3.5f;
    manager->m_DopplerFactor = 4.0f;
    Start();
    FMOD::ChannelGroup* master = manager->GetChannelGroup_FMODMaster();
    ASSERT_NE(nullptr, master);
    struct Group
    {
        FMOD::ChannelGroup* group;
        FMOD::ChannelGroup* parent;
        float volume;
    };
    // Each pair is an outer group that stays at full volume and an inner one that carries the
    // listener volume. Sounds put in the outer group therefore ignore the 0.25, while those in the
    // inner one are scaled by 1.0 * 0.25.
    const Group groups[] = {
        {manager->GetChannelGroup_FX_IgnoreVolume(), master, 1.0f},
        {manager->GetChannelGroup_FX_UseVolume(), manager->GetChannelGroup_FX_IgnoreVolume(), 0.25f},
        {manager->GetChannelGroup_NoFX_IgnoreVolume(), master, 1.0f},
        {manager->GetChannelGroup_NoFX_UseVolume(), manager->GetChannelGroup_NoFX_IgnoreVolume(), 0.25f}};
    for (const Group& g : groups)
    {
        ASSERT_NE(nullptr, g.group);
        FMOD::ChannelGroup* parent = nullptr;
        EXPECT_EQ(FMOD_OK, g.group->getParentGroup(&parent));
        EXPECT_EQ(g.parent, parent);
        float volume = 0.0f;
        EXPECT_EQ(FMOD_OK, g.group->getVolume(&volume));
        EXPECT_EQ(g.volume, volume);
    }
    // Four groups exist but only the two outer ones may hang directly from the master.
    int children = 0;
    master->getNumGroups(&children);
    EXPECT_EQ(2, children);
    EXPECT_EQ(0.25f, manager->GetVolume());
    // The kit is expected to get a Doppler scale of 0 although m_DopplerFactor is 4, while the
    // rolloff of 3.5 passes through unchanged. The -1 values cannot be mistaken for a result.
    float doppler = -1, distance = -1, rolloff = -1;
    manager->GetFMODSystem()->get3DSettings(&doppler, &distance, &rolloff);
    EXPECT_EQ(0.0f, doppler);
    EXPECT_EQ(1.0f, distance);
    EXPECT_EQ(3.5f, rolloff);
}

TEST_F(AudioManagerTest, SecondAfterLoadReappliesOrRestarts)
{
    Start();
    FMOD::System* system = manager->GetFMODSystem();
    soundkit::SetTracing(true);
    // Volume and rolloff can change on a running system, so the load makes just these three calls
    // and no restart.
    manager->m_Volume = 0.5f;
    manager->m_RolloffScale = 2.0f;
    manager->AfterLoad(0);
    EXPECT_EQ((std::vector<std::string>{"ChannelGroup::setVolume", "ChannelGroup::setVolume", "System::set3DSettings"}),
              Trace());
    float volume = 0;
    manager->GetChannelGroup_NoFX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(0.5f, volume);

    // The voice count is fixed when the kit is initialised, so changing it takes a close and a new
    // init.
    manager->m_RealVoiceCount = 8;
    manager->AfterLoad(0);
    std::vector<std::string> trace = Trace();
    EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), "System::close"));
    EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), "System::init"));
    // The restart closes and initialises the same system object again, so the pointer taken before
    // it still matches.
    EXPECT_EQ(system, manager->GetFMODSystem());
    EXPECT_EQ(8, manager->GetAppliedSettings().realVoiceCount);
    // The close released the old groups, so the group is fetched again here, and the volume must
    // have been applied afresh to the new one.
    manager->GetChannelGroup_FX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(0.5f, volume);
}

TEST_F(AudioManagerTest, SpeakerModeFollowsTheDriverAndFallsBackToStereo)
{
    // For each configured mode, the mode the kit ends up in and whether the fallback warning is
    // logged.
    struct Case
    {
        int configured;
        FMOD_SPEAKERMODE started;
        bool warned;
    };
    // The loopback driver reports stereo.
    const Case cases[] = {{1, FMOD_SPEAKERMODE_MONO, false},
                          {2, FMOD_SPEAKERMODE_STEREO, false},
                          {5, FMOD_SPEAKERMODE_STEREO, false},
                          {7, FMOD_SPEAKERMODE_STEREO, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.configured);
        // Drops the messages of the previous case, so that a warning is credited only to the case
        // that caused it.
        reports.clear();
        ReplaceManager();
        manager->m_DefaultSpeakerMode = c.configured;
        Start();
        ASSERT_NE(nullptr, manager->GetFMODSystem());
        // None of the cases expects this starting value, so a query that wrote nothing would fail
        // the comparison.
        FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_RAW;
        manager->GetFMODSystem()->getSpeakerMode(&mode);
        EXPECT_EQ(c.started, mode);
        EXPECT_EQ(c.warned, Reported("FMOD could not set speaker mode to the one specified in the project settings. "
                                     "Falling back to stereo.",
                                     kLogModeWarning));
        // The applied settings record the configured mode and not the one in force: mode 7 stays 7
        // here even though stereo is running.
        EXPECT_EQ(c.configured, manager->GetAppliedSettings().speakerMode);
        EXPECT_TRUE(Errors().empty());
    }
}

TEST_F(AudioManagerTest, SpeakerModeChannelCounts)
{
    // Without a system the answer is 2 channels.
    EXPECT_EQ(2, manager->GetSpeakerModeChannelCount());
    // Indexed by mode - 1, so mode 4 expects counts[3], which is 5. The count follows the
    // configured mode: mode 5 gives 6 channels even though the loopback driver makes the kit start
    // in stereo.
    const int counts[] = {1, 2, 4, 5, 6, 8, 2};
    for (int mode = 1; mode <= 7; ++mode)
    {
        ReplaceManager();
        manager->m_DefaultSpeakerMode = mode;
        Start();
        EXPECT_EQ(counts[mode - 1], manager->GetSpeakerModeChannelCount()) << mode;
    }
}

TEST_F(AudioManagerTest, ZeroBufferSizeTakesTheKitDefaultReadOnce)
{
    Start();
    const unsigned int kitDefault = manager->GetDefaultDSPBufferLength();
    ASSERT_NE(0u, kitDefault);
    EXPECT_EQ(static_cast<int>(kitDefault), manager->GetDSPBufferSize());
    // An explicit size comes between the two zero settings. If the default were read again after
    // this, it could come back as 512.
    manager->m_DSPBufferSize = 512;
    manager->AfterLoad(0);
    EXPECT_EQ(512, manager->GetDSPBufferSize());
    manager->m_DSPBufferSize = 0;
    manager->AfterLoad(0);
    EXPECT_EQ(kitDefault, manager->GetDefaultDSPBufferLength());
    EXPECT_EQ(static_cast<int>(kitDefault), manager->GetDSPBufferSize());
    // The shared state must hold the length in use, not the stored 0.
    EXPECT_EQ(kitDefault, GetAudioDSPState().dspBufferLength.load());
}

TEST_F(AudioManagerTest, RateRefusedWithInvalidParameterIsRetriedAtTheKitRate)
{
    manager->m_SampleRate = 22050;
    // Without a count the injected failure hits one call. The request for 22050 is refused, the
    // second call goes through at 48000, and no error is logged.
    soundkit::InjectResult("System::setSoftwareFormat", FMOD_ERR_INVALID_PARAM);
    soundkit::SetTracing(true);
    Start();
    std::vector<std::string> trace = Trace();
    EXPECT_EQ(2, std::count(trace.begin(), trace.end(), "System::setSoftwareFormat"));
    EXPECT_TRUE(Errors().empty());
    ASSERT_NE(nullptr, manager->GetFMODSystem());
    EXPECT_EQ(48000, manager->GetOutputSampleRate());
    EXPECT_EQ(48000u, GetAudioDSPState().sampleRate.load());

    // Another refusal is not retried.
    reports.clear();
    ReplaceManager();
    // The same call now fails with a different code. The start gives up, leaves no system, and
    // reports it under the driver capabilities message.
    soundkit::InjectResult("System::setSoftwareFormat", FMOD_ERR_FORMAT);
    Start();
    EXPECT_EQ(nullptr, manager->GetFMODSystem());
    EXPECT_TRUE(Reported("FMOD failed to get driver capabilities ... " + KitText(FMOD_ERR_FORMAT), kLogModeError));
}

TEST_F(AudioManagerTest, FailedInitMovesToTheNoSoundOutput)
{
    // One failure only: the first init is refused and the second, on the no-sound output,
    // succeeds. The failure table below injects without end to make both fail.
    soundkit::InjectResult("System::init", FMOD_ERR_OUTPUT_INIT);
    Start();
    ASSERT_NE(nullptr, manager->GetFMODSystem());
    EXPECT_EQ((std::vector<std::string>{
                  "FMOD failed to initialize the output device, attempting to initialize the null output."}),
              Errors());
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_UNKNOWN;
    manager->GetFMODSystem()->getOutput(&output);
    EXPECT_EQ(FMOD_OUTPUTTYPE_NOSOUND, output);
    // Falling back to no sound does not count as disabling audio, so the sound manager exists and
    // later calls work as usual.
    EXPECT_FALSE(manager->IsAudioDisabled());
    EXPECT_NE(nullptr, manager->GetSoundManager());
    // The no-sound output answers every call.
    float volume = 0.0f;
    EXPECT_EQ(FMOD_OK, manager->GetChannelGroup_FX_UseVolume()->getVolume(&volume));
}

// One row per kit call that can stop the start-up, with the state the manager must be left in.
struct StartFailureCase
{
    // Spelled as in the trace, because the injection is matched by this name.
    const char* call;
    FMOD_RESULT result;
    // The text before the kit's own error text, including its trailing space.
    const char* message;
    // True where the failure turns audio off for the run, so that the next load does not try
    // again.
    bool disablesAudio;
    // Whether a system pointer remains after the failed start. It is false for System_Create,
    // where none was made, and for each row that disables audio.
    bool keepsSystem;
};

class AudioManagerStartFailureTest : public AudioManagerTest, public ::testing::WithParamInterface<StartFailureCase>
{
};

TEST_P(AudioManagerStartFailureTest, EachStepReportsItsMessage)
{
    const StartFailureCase& c = GetParam();
    // The -1 keeps the call failing until ClearInjections(). System::init needs this, since a
    // single failure would be absorbed by the retry on the no-sound output.
    soundkit::InjectResult(c.call, c.result, -1);
    Start();
    // Must come before the AfterLoad() below, or the retry would run into the same failure.
    soundkit::ClearInjections();
    EXPECT_TRUE(Reported(std::string(c.message) + KitText(c.result), kLogModeError))
        << ::testing::PrintToString(Errors());
    // The stored error text is the kit's part alone; the message in front of it goes only to the
    // log.
    EXPECT_EQ(KitText(c.result), manager->GetLastErrorText().c_str());
    EXPECT_EQ(static_cast<int>(c.result), manager->GetLastErrorCode());
    EXPECT_EQ(c.disablesAudio, manager->IsAudioDisabled());
    EXPECT_EQ(c.keepsSystem, manager->GetFMODSystem() != nullptr);
    EXPECT_EQ(nullptr, manager->GetSoundManager());
    EXPECT_EQ(nullptr, GetSoundManager());
    // Starts at a non-zero value, so the 0 expected afterwards proves that the call writes the
    // count even when it returns null.
    size_t count = 7;
    EXPECT_EQ(nullptr, manager->GetAudioEffectDefinitions(count));
    EXPECT_EQ(0u, count);

    // A disabled run stays without a system; a later failure lets the next load retry.
    manager->AfterLoad(0);
    // For System::getDriverCaps audio is disabled and the system must still be null; for
    // System_Create the load now has to make one.
    EXPECT_EQ(!c.disablesAudio, manager->GetFMODSystem() != nullptr);
}

// In start-up order, the rows from System::getDriverCaps to System::init disable audio and drop
// the system. Failures before or after that stretch leave audio enabled.
INSTANTIATE_TEST_SUITE_P(Table, AudioManagerStartFailureTest,
                         ::testing::Values(StartFailureCase{"System_Create", FMOD_ERR_MEMORY,
                                                            "FMOD failed to initialize ... ", false, false},
                                           StartFailureCase{"System::setStreamBufferSize", FMOD_ERR_INVALID_PARAM,
                                                            "FMOD failed to initialize ... ", false, true},
                                           StartFailureCase{"System::setCallback", FMOD_ERR_INVALID_PARAM,
                                                            "FMOD failed to setup system callbacks ... ", false, true},
                                           StartFailureCase{"System::set3DRolloffCallback", FMOD_ERR_INVALID_PARAM,
                                                            "FMOD failed to setup channel callbacks ... ", false, true},
                                           StartFailureCase{"System::getDriverCaps", FMOD_ERR_OUTPUT_ENUMERATION,
                                                            "FMOD failed to get driver capabilities ... ", true, false},
                                           StartFailureCase{"System::setSpeakerMode", FMOD_ERR_INVALID_SPEAKER,
                                                            "FMOD failed to set speaker mode ... ", true, false},
                                           StartFailureCase{"System::setDSPBufferSize", FMOD_ERR_INVALID_PARAM,
                                                            "FMOD failed to set DSP Buffer size ... ", true, false},
                                           StartFailureCase{"System::setSoftwareChannels", FMOD_ERR_INVALID_PARAM,
                                                            "FMOD failed to set software channel count ... ", true,
                                                            false},
                                           StartFailureCase{"System::init", FMOD_ERR_OUTPUT_INIT,
                                                            "FMOD failed to initialize ... ", true, false},
                                           StartFailureCase{"System::getMasterChannelGroup", FMOD_ERR_INTERNAL,
                                                            "FMOD failed to setup channel groups ... ", false, true},
                                           StartFailureCase{"System::createChannelGroup", FMOD_ERR_MEMORY,
                                                            "FMOD failed to setup channel groups ... ", false, true},
                                           StartFailureCase{"ChannelGroup::addGroup", FMOD_ERR_INVALID_PARAM,
                                                            "FMOD failed to setup channel groups ... ", false, true}));

TEST_F(AudioManagerTest, DisabledAudioNeverMakesASystem)
{
    manager->m_DisableAudio = true;
    soundkit::SetTracing(true);
    Start();
    // Start-up, a direct init, a reload and an update are all tried, and the trace must stay
    // empty: the flag has to be respected on each path.
    EXPECT_FALSE(manager->InitFMOD());
    manager->ReloadFMODSounds();
    manager->Update();
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(nullptr, manager->GetFMODSystem());
    EXPECT_EQ(nullptr, manager->GetSoundManager());
    // With no system these queries must still answer: 0 for clock, rate, buffer size and drivers,
    // and 2 for the channel count.
    EXPECT_EQ(0u, manager->GetDSPClock());
    EXPECT_EQ(0, manager->GetOutputSampleRate());
    EXPECT_EQ(0, manager->GetDSPBufferSize());
    EXPECT_EQ(0, manager->GetNumOutputDrivers());
    EXPECT_EQ(2, manager->GetSpeakerModeChannelCount());
}

TEST_F(AudioManagerTest, CheckFMODResultJoinsMessageAndKitText)
{
    EXPECT_TRUE(manager->CheckFMODResult(FMOD_OK, "never shown "));
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(0, manager->GetLastErrorCode());
    // The last value has no text of its own in the kit and yields "Unknown error.". It must stay
    // last, because the checks after the loop expect it to be the latest error.
    const FMOD_RESULT results[] = {FMOD_ERR_INVALID_HANDLE, FMOD_ERR_NOTREADY, static_cast<FMOD_RESULT>(120)};
    for (FMOD_RESULT result : results)
    {
        reports.clear();
        EXPECT_FALSE(manager->CheckFMODResult(result, "Step failed: "));
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ("Step failed: " + KitText(result), reports[0].message);
        // The mode is a set of flags, so the error bit is tested and not the whole value.
        EXPECT_NE(0, reports[0].mode & kLogModeError);
        EXPECT_EQ(KitText(result), manager->GetLastErrorText().c_str());
        EXPECT_EQ(static_cast<int>(result), manager->GetLastErrorCode());
    }
    EXPECT_STREQ("Unknown error.", manager->GetLastErrorText().c_str());
    // A success leaves the last error in place: the code is still 120 after this call.
    EXPECT_TRUE(manager->CheckFMODResult(FMOD_OK, "x"));
    EXPECT_EQ(120, manager->GetLastErrorCode());
}

TEST_F(AudioManagerTest, CommonCheckNamesFileLineAndCall)
{
    // Two single failures at separate steps. The second hits the first setVolume call, the one for
    // the FX group, and the other group's call succeeds, which gives two errors in all.
    soundkit::InjectResult("ChannelGroup::addDSP", FMOD_ERR_DSP_CONNECTION);
    soundkit::InjectResult("ChannelGroup::setVolume", FMOD_ERR_INVALID_HANDLE);
    Start();
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(2u, errors.size());
    const std::string prefix = "Runtime/Audio/AudioManager.cpp(";
    const std::string suffix = ") : Error executing m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL) (" +
                               KitText(FMOD_ERR_DSP_CONNECTION) + ")";
    // Guards the subtraction below: the message must be longer than both fixed parts together, or
    // the unsigned length would wrap around.
    ASSERT_GT(errors[0].size(), prefix.size() + suffix.size()) << errors[0];
    EXPECT_EQ(prefix, errors[0].substr(0, prefix.size()));
    EXPECT_EQ(suffix, errors[0].substr(errors[0].size() - suffix.size()));
    const std::string line = errors[0].substr(prefix.size(), errors[0].size() - prefix.size() - suffix.size());
    EXPECT_FALSE(line.empty());
    // Only checks that the line number is made of digits, so edits that move the call within
    // AudioManager.cpp do not break the test.
    EXPECT_EQ(std::string::npos, line.find_first_not_of("0123456789")) << line;
    EXPECT_NE(std::string::npos,
              errors[1].find("Error executing m_ChannelGroup_FX_UseVolume->setVolume(m_ListenerVolume) ("));
    // The start goes on.
    EXPECT_NE(nullptr, manager->GetSoundManager());
}

TEST_F(AudioManagerTest, StartUpSetsTheStreamBufferIn64000RawBytes)
{
    Start();
    unsigned int size = 0;
    // The unit is checked with the size because 64000 means something quite different in another
    // unit; in milliseconds it would be 64 seconds.
    FMOD_TIMEUNIT unit = 0;
    ASSERT_EQ(FMOD_OK, soundkit::GetStreamBufferSizeForTests(manager->GetFMODSystem(), &size, &unit));
    EXPECT_EQ(64000u, size);
    EXPECT_EQ(FMOD_TIMEUNIT_RAWBYTES, unit);
}

TEST_F(AudioManagerTest, CloseReloadAndCleanupOrders)
{
    Start();
    int notices = 0;
    // The callback captures nothing, so it reaches the local counter through a static pointer.
    static int* s_Notices;
    s_Notices = &notices;
    auto notice = [] { ++*s_Notices; };
    EngineCallbacks::Get().audioConfigurationChanged.Register(notice);
    soundkit::SetTracing(true);
    manager->ReloadFMODSounds();
    // Has to happen while the counter is still alive, since a later notice would write through the
    // static pointer to a local that is gone.
    EngineCallbacks::Get().audioConfigurationChanged.Unregister(notice);
    std::vector<std::string> trace = Trace();
    ASSERT_GE(trace.size(), 7u);
    // The groups and the unit belong to the system, so they are released before it closes. A
    // reload starts with these calls and then sets the same system up again.
    const std::vector<std::string> close = {"ChannelGroup::release", "ChannelGroup::release", "ChannelGroup::release",
                                            "ChannelGroup::release", "DSP::release",          "DSP::setUserData",
                                            "System::close"};
    EXPECT_EQ(close, std::vector<std::string>(trace.begin(), trace.begin() + 7));
    EXPECT_EQ("System::setStreamBufferSize", trace[7]);
    EXPECT_EQ(1, notices);
    EXPECT_NE(nullptr, manager->GetSoundManager());
    EXPECT_FALSE(manager->IsConfigurationChangePending());

    // Reading the trace empties it. This drops what is left, so the next read holds only the calls
    // made by the destruction.
    Trace();
    FMOD::System* system = manager->GetFMODSystem();
    (void)system;
    DestroyManager();
    // Destroying the manager closes as a reload does, then also releases the system, which a
    // reload keeps.
    std::vector<std::string> expected = close;
    expected.push_back("System::release");
    EXPECT_EQ(expected, Trace());
    // The global accessor must not keep pointing at a sound manager that went away with its owner.
    EXPECT_EQ(nullptr, GetSoundManager());
}

TEST_F(AudioManagerTest, CloseReleasesTheClipsSounds)
{
    Start();
    SampleClip* clip = NewTestObject<SampleClip>();
    const std::string path = WriteFile("clip.wav", MakeWav(std::vector<float>(4800, 0.5f)));
    StreamedResource resource{core::string(path.c_str()), 0, 0};
    // The clip holds the handle itself, so the close below has to reach a sound that is still in
    // use.
    clip->m_Sound = manager->GetSoundManager()->GetHandle(resource, -1, FMOD_DEFAULT, 0, clip, false);
    ASSERT_TRUE(clip->m_Sound.IsValid()) << ::testing::PrintToString(Errors());
    // Shows that the sound really was loaded with its 4800 samples; otherwise an invalid handle
    // after the close would prove nothing.
    EXPECT_EQ(SoundHandle::kLoaded, clip->m_Sound->GetLoadState());
    EXPECT_EQ(4800u, clip->m_Sound->GetLengthPCM());
    // The clip outlives the kit's sound, so closing must invalidate its handle and not leave it
    // pointing at freed data.
    manager->CloseFMOD();
    EXPECT_FALSE(clip->m_Sound.IsValid());
    DestroySingleObject(clip);
}

TEST_F(AudioManagerTest, SessionRecordBytes)
{
    struct Case
    {
        bool mute, prepare, force;
        uint8_t bytes[8];
    };
    // Byte 0 is 4 when preparing, otherwise 2 when muted, otherwise 1, so preparing wins over
    // mute. Byte 4 is the force flag and byte 5 is 1 unless muted: mute and prepare without force
    // give 4, then zeros throughout.
    const Case cases[] = {
        {false, false, false, {1, 0, 0, 0, 0, 1, 0, 0}}, {true, false, false, {2, 0, 0, 0, 0, 0, 0, 0}},
        {false, true, false, {4, 0, 0, 0, 0, 1, 0, 0}},  {true, true, false, {4, 0, 0, 0, 0, 0, 0, 0}},
        {false, false, true, {1, 0, 0, 0, 1, 1, 0, 0}},  {true, false, true, {2, 0, 0, 0, 1, 0, 0, 0}},
        {false, true, true, {4, 0, 0, 0, 1, 1, 0, 0}},   {true, true, true, {4, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const AudioSessionRecord record = MakeAudioSessionRecord(c.mute, c.prepare, c.force);
        uint8_t bytes[8];
        // Copies the raw record so that the fixed layout is compared, including the bytes expected
        // to be zero.
        std::memcpy(bytes, &record, 8);
        EXPECT_EQ(0, std::memcmp(c.bytes, bytes, 8)) << c.mute << c.prepare << c.force;
    }
}

TEST_F(AudioManagerTest, MasterClockCountsTheFramesMixed)
{
    Start();
    // The clock is read and not taken to be 0, so the test does not depend on what start-up has
    // mixed.
    const uint64_t start = GetAudioDSPState().dspClock.load();
    EXPECT_EQ(manager->GetDSPClock(), start);
    // Two uneven blocks, 1000 + 24 = 1024 frames, show that the clock advances by frames and not
    // by mix calls.
    Pump(1000);
    Pump(24);
    EXPECT_EQ(start + 1024, GetAudioDSPState().dspClock.load());
    EXPECT_EQ(manager->GetDSPClock(), GetAudioDSPState().dspClock.load());
}

namespace
{
// A stand-in master: its head sits under the real master's head (the
// parent), with two levels of groups below it (the target), and the parent
// fed by units named "SFX Reverb", "Other" and "SFX Reverb 2".
struct RerouteStandIn
{
    explicit RerouteStandIn(AudioManager& manager)
    {
        FMOD::System* system = manager.GetFMODSystem();
        FMOD::ChannelGroup *below = nullptr, *target = nullptr;
        EXPECT_EQ(FMOD_OK, system->createChannelGroup("stand-in", &standIn));
        EXPECT_EQ(FMOD_OK, system->createChannelGroup("below", &below));
        EXPECT_EQ(FMOD_OK, system->createChannelGroup("target", &target));
        EXPECT_EQ(FMOD_OK, manager.GetChannelGroup_FMODMaster()->addGroup(standIn));
        EXPECT_EQ(FMOD_OK, standIn->addGroup(below));
        EXPECT_EQ(FMOD_OK, below->addGroup(target));
        FMOD::DSP* standInHead = nullptr;
        standIn->getDSPHead(&standInHead);
        standInHead->getOutput(0, &parent, nullptr);
        target->getDSPHead(&targetHead);

        // Zeroed, so only the name is set, and the one description serves all three units with the
        // name replaced each time.
        FMOD_DSP_DESCRIPTION description{};
        std::strcpy(description.name, "SFX Reverb");
        EXPECT_EQ(FMOD_OK, system->createDSP(&description, &reverb));
        std::strcpy(description.name, "Other");
        EXPECT_EQ(FMOD_OK, system->createDSP(&description, &other));
        // Begins with the name being searched for, so a match on the prefix alone would move this
        // unit by mistake.
        std::strcpy(description.name, "SFX Reverb 2");
        EXPECT_EQ(FMOD_OK, system->createDSP(&description, &reverbLike));
        for (FMOD::DSP* unit : {reverb, other, reverbLike})
            EXPECT_EQ(FMOD_OK, parent->addInput(unit, nullptr));
    }
    ~RerouteStandIn()
    {
        for (FMOD::DSP* unit : {reverb, other, reverbLike})
            if (unit != nullptr)
                unit->release();
    }

    FMOD::ChannelGroup* standIn = nullptr;
    FMOD::DSP *parent = nullptr, *targetHead = nullptr;
    FMOD::DSP *reverb = nullptr, *other = nullptr, *reverbLike = nullptr;
};
} // namespace

TEST_F(AudioManagerTest, OnlyTheSFXReverbUnitIsRerouted)
{
    Start();
    RerouteStandIn units(*manager);
    ASSERT_NE(nullptr, units.reverb);

    RerouteKitReverbUnit(units.standIn);
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
    // Gives the single unit that this one feeds, or null if it feeds none or several. A reverb
    // that was joined to the target but not cut from its old parent has two outputs, gives null
    // and fails.
    auto outputOf = [](FMOD::DSP* unit)
    {
        FMOD::DSP* out = nullptr;
        int count = 0;
        unit->getNumOutputs(&count);
        if (count != 1)
            return static_cast<FMOD::DSP*>(nullptr);
        unit->getOutput(0, &out, nullptr);
        return out;
    };
    EXPECT_EQ(units.targetHead, outputOf(units.reverb));
    EXPECT_EQ(units.parent, outputOf(units.other));
    EXPECT_EQ(units.parent, outputOf(units.reverbLike));
}

TEST_F(AudioManagerTest, TheRerouteReportsEachFailedCallAsWritten)
{
    Start();
    struct Case
    {
        const char* kitCall;
        const char* text;
    };
    // The text is the expression as written in the reroute's source, since the error message
    // quotes it. Renaming a local variable there changes the message and needs the same change
    // here.
    const Case cases[] = {
        {"ChannelGroup::getDSPHead", "m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)"},
        {"DSP::getOutput", "dspMaster->getOutput(0, &dspMasterParent, NULL)"},
        {"DSP::getInput", "dspMaster->getInput(0, &dspTarget, NULL)"},
        {"DSP::getInfo", "dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)"},
        {"DSP::disconnectAll", "dspToBeRerouted->disconnectAll(false, true)"},
        {"DSP::addInput", "dspTarget->addInput(dspToBeRerouted, NULL)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kitCall);
        RerouteStandIn units(*manager);
        reports.clear();
        soundkit::InjectResult(c.kitCall, FMOD_ERR_INTERNAL);
        RerouteKitReverbUnit(units.standIn);
        // Removes a failure that was not used, so it cannot hit the release of the units or the
        // next case.
        soundkit::ClearInjections();
        const std::vector<std::string> errors = Errors();
        ASSERT_FALSE(errors.empty());
        const std::string expected =
            std::string(") : Error executing ") + c.text + " (" + KitText(FMOD_ERR_INTERNAL) + ")";
        EXPECT_NE(std::string::npos, errors[0].find(expected)) << errors[0];
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the message begins with the file name.
        EXPECT_EQ(0u, errors[0].rfind("Runtime/Audio/AudioManager.cpp(", 0)) << errors[0];
    }
}

TEST_F(AudioManagerTest, MemoryLabelPerKitType)
{
    struct Case
    {
        FMOD_MEMORY_TYPE type;
        MemLabel label;
    };
    // The last rows cover values that are no single known type. A high bit beside a known type is
    // ignored, so 0x00010004 still gets the sample label. The unknown 0x10 and the combination 0x3
    // get the general one; testing bit by bit would wrongly give 0x3 the stream label.
    const Case cases[] = {{FMOD_MEMORY_NORMAL, kMemFMOD},
                          {FMOD_MEMORY_STREAM_FILE, kMemFMODStream},
                          {FMOD_MEMORY_STREAM_DECODE, kMemFMODStream},
                          {FMOD_MEMORY_SAMPLEDATA, kMemFMODSample},
                          {FMOD_MEMORY_DSP_OUTPUTBUFFER, kMemFMODExtraDSP},
                          {0x10, kMemFMOD},
                          {0x00010004, kMemFMODSample},
                          {0x3, kMemFMOD}};
    for (const Case& c : cases)
        EXPECT_EQ(c.label, GetFMODMemoryLabel(c.type)) << c.type;
}

TEST_F(AudioManagerTest, FileCallbacksReadThroughTheFileSystem)
{
    std::vector<uint8_t> bytes(100);
    // Each byte holds its own offset, so a value read back tells where in the file it came from.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    const std::string path = WriteFile("data.bin", bytes);

    unsigned int size = 0;
    void* handle = nullptr;
    ASSERT_EQ(FMOD_OK, AudioFileOpen(path.c_str(), 0, &size, &handle, nullptr));
    EXPECT_EQ(100u, size);
    uint8_t buffer[64] = {};
    unsigned int read = 0;
    // Seeking to 10 and reading 20 bytes covers offsets 10 to 29, hence 10 in the first place and
    // 29 in the last.
    EXPECT_EQ(FMOD_OK, AudioFileSeek(handle, 10, nullptr));
    EXPECT_EQ(FMOD_OK, AudioFileRead(handle, buffer, 20, &read, nullptr));
    EXPECT_EQ(20u, read);
    EXPECT_EQ(10, buffer[0]);
    EXPECT_EQ(29, buffer[19]);
    // Only 10 of the 100 bytes remain after offset 90. The short read returns the end-of-file code
    // but still delivers those 10 bytes and their count, so a caller must not discard the data on
    // that code.
    EXPECT_EQ(FMOD_OK, AudioFileSeek(handle, 90, nullptr));
    EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioFileRead(handle, buffer, 64, &read, nullptr));
    EXPECT_EQ(10u, read);
    EXPECT_EQ(99, buffer[9]);
    EXPECT_EQ(FMOD_OK, AudioFileClose(handle, nullptr));

    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, AudioFileOpen((folder + "/missing.wav").c_str(), 0, &size, &handle, nullptr));
    // A null handle is answered with an error code and not dereferenced; closing gives a different
    // code from reading and seeking.
    EXPECT_EQ(FMOD_ERR_FILE_BAD, AudioFileClose(nullptr, nullptr));
    EXPECT_EQ(FMOD_ERR_INTERNAL, AudioFileRead(nullptr, buffer, 4, &read, nullptr));
    EXPECT_EQ(FMOD_ERR_INTERNAL, AudioFileSeek(nullptr, 0, nullptr));
}
