/*
 * Checks the layer that turns plugin effect definitions into kit DSPs, using fake plugin functions
 * that record what they are given. The first fixture creates a real kit system and either calls
 * the description's callbacks directly or lets the kit mix, while the clock and flags come from
 * one process-wide AudioDSPState that it resets. The second fixture refreshes a list of effect
 * handles from fake libraries and checks which entries stay, move or go. The fakes reach their
 * record through a global pointer, so the fixture has to set it before a plugin function can run.
 */
#include "Runtime/Audio/AudioEffectHandle.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Player/NativePlugins.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// What the fake plugin functions saw.
struct PluginRecord
{
    // Points to the live state the host passed to create. The copy beside it keeps the values as
    // they were during that call, before the host can change them.
    AudioEffectState* created = nullptr;
    AudioEffectState createdCopy{};
    int creates = 0;
    int releases = 0;
    // Returned by the create, reset, process and set-parameter fakes. Anything but 0 counts as a
    // plugin failure; release ignores it and reports success.
    int result = 0;
    // Starts at -1, a value the tests never put in a creator buffer, so an unset record stands
    // out.
    float firstCreatorSample = -1.0f;
    std::vector<std::pair<int, float>> parameters;
};
// The plugin functions are plain function pointers without a context argument, so they find the
// current test's record here.
PluginRecord* s_Record = nullptr;

int FakeCreate(AudioEffectState* state)
{
    s_Record->created = state;
    s_Record->createdCopy = *state;
    ++s_Record->creates;
    return s_Record->result;
}
int FakeRelease(AudioEffectState*)
{
    ++s_Record->releases;
    return 0;
}
int FakeReset(AudioEffectState*)
{
    return s_Record->result;
}
// Notes the first creator sample as the plugin sees it, then overwrites it with 99. The test can
// thus tell whether the host cleared the buffer before the call, after it, or not at all.
int FakeProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    if (state->creatorBuffer != nullptr)
    {
        s_Record->firstCreatorSample = state->creatorBuffer[0];
        state->creatorBuffer[0] = 99.0f;
    }
    // Sized by the input channels alone, so the output must have room for as many; the Process
    // helper passes the same count for both.
    std::memcpy(out, in, sizeof(float) * length * inChannels);
    return s_Record->result;
}
int FakeSetParameter(AudioEffectState*, int index, float value)
{
    s_Record->parameters.push_back({index, value});
    return s_Record->result;
}

// Builds a definition that passes 0 for whatever it does not set. Functions left out, such as the
// one for setposition, therefore stay null, and there are no parameters unless a test adds them.
AudioEffectDefinition MakeDefinition(const char* name, uint64_t flags = 0)
{
    AudioEffectDefinition definition{};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    definition.apiVersion = 0x10400;
    definition.pluginVersion = 7;
    definition.channels = 2;
    definition.flags = flags;
    // The field is zeroed beforehand, so a name shorter than it ends in a terminator.
    std::strncpy(definition.name, name, sizeof(definition.name));
    definition.create = FakeCreate;
    definition.release = FakeRelease;
    definition.reset = FakeReset;
    definition.process = FakeProcess;
    definition.setFloatParameter = FakeSetParameter;
    return definition;
}

// Gives each test a kit system with loopback output, 48000 Hz, stereo, and blocks of 256 frames.
// Sound is pulled with mixLoopback, so the tests decide when a block is mixed.
class AudioEffectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Record = &record;
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_LOOPBACK), FMOD_OK);
        ASSERT_EQ(system->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 2, FMOD_DSP_RESAMPLER_LINEAR),
                  FMOD_OK);
        ASSERT_EQ(system->setDSPBufferSize(256, 4), FMOD_OK);
        ASSERT_EQ(system->init(16, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        // This state is shared by the whole process, so leftovers from an earlier test would
        // change the ticks and flags checked here.
        AudioDSPState& shared = GetAudioDSPState();
        shared.dspClock = 0;
        shared.flags = 0;
        shared.sampleRate = 48000;
        shared.dspBufferLength = 256;
    }
    void TearDown() override
    {
        // The system goes before the record pointer is cleared, so a plugin function called during
        // the release still has a record to write to.
        EXPECT_EQ(system->release(), FMOD_OK);
        s_Record = nullptr;
        GetAudioDSPState().dspClock = 0;
        GetAudioDSPState().flags = 0;
    }
    // Runs the kit's process callback of the instance directly.
    static FMOD_RESULT Process(const AudioEffectHandle& handle, FMOD::DSP* dsp, float* in, float* out,
                               unsigned int length, int channels)
    {
        // The instance is the one field the callback needs: it finds the plugin's state through
        // the DSP's user data.
        FMOD_DSP_STATE dspState{};
        dspState.instance = reinterpret_cast<FMOD_DSP*>(dsp);
        return handle.GetDescription()->kit.read(&dspState, in, out, length, channels, channels);
    }

    FMOD::System* system = nullptr;
    PluginRecord record;
};

TEST_F(AudioEffectTest, DescriptionCopiesDefinitionAndParameters)
{
    AudioEffectParameterDefinition parameters[2] = {};
    std::strcpy(parameters[0].name, "Gain");
    std::strcpy(parameters[0].unit, "dB");
    // A local array and not a literal, so that comparing pointers can show the description text
    // was copied.
    char text[] = "Output gain";
    parameters[0].description = text;
    parameters[0].min = -80.0f;
    parameters[0].max = 20.0f;
    parameters[0].defaultValue = 0.5f;
    // A value in a reserved field shows that the parameter definitions are copied whole, not field
    // by field from the known ones.
    parameters[0].reserved[2] = 0xABCD;
    std::strcpy(parameters[1].name, "Mix");
    parameters[1].max = 1.0f;
    parameters[1].defaultValue = 1.0f;
    AudioEffectDefinition definition = MakeDefinition("Gain Effect");
    definition.numParameters = 2;
    definition.parameterDefinitions = parameters;

    AudioEffectHandle handle(definition);
    const AudioEffectDescription& description = *handle.GetDescription();
    // The comparison is bytewise and includes the pointers, so the copied definition still refers
    // to the caller's parameter array. The description's own copy is in its parameters member.
    EXPECT_EQ(0, std::memcmp(&description.definition, &definition, sizeof(definition)));
    EXPECT_STREQ("Gain Effect", description.kit.name);
    ASSERT_EQ(2, description.kit.numparameters);
    const FMOD_DSP_PARAMETERDESC& gain = description.kit.paramdesc[0];
    EXPECT_EQ(-80.0f, gain.min);
    EXPECT_EQ(20.0f, gain.max);
    EXPECT_EQ(0.5f, gain.defaultval);
    EXPECT_STREQ("Gain", gain.name);
    EXPECT_STREQ("dB", gain.label);
    ASSERT_NE(nullptr, gain.description);
    EXPECT_NE(text, gain.description);
    EXPECT_STREQ("Output gain", gain.description);
    // A missing description text stays null instead of turning into an empty string.
    EXPECT_EQ(nullptr, description.kit.paramdesc[1].description);
    EXPECT_EQ(0xABCDu, description.parameters[0].reserved[2]);
    // The handle itself holds this one reference.
    EXPECT_EQ(1, description.referenceCount);
    EXPECT_NE(nullptr, description.kit.create);
    EXPECT_NE(nullptr, description.kit.read);
    EXPECT_NE(nullptr, description.kit.getparameter);

    // Parameters set through the kit reach the plugin.
    FMOD::DSP* dsp = CreateDSP(handle, system, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    EXPECT_EQ(FMOD_OK, dsp->setParameter(1, 0.75f));
    // Exactly one entry also shows that creating the DSP does not send the default values to the
    // plugin.
    ASSERT_EQ(1u, record.parameters.size());
    EXPECT_EQ(1, record.parameters[0].first);
    EXPECT_EQ(0.75f, record.parameters[0].second);
    EXPECT_EQ(FMOD_OK, dsp->release());
}

TEST_F(AudioEffectTest, DescriptionWithoutParametersHasNone)
{
    AudioEffectHandle handle(MakeDefinition("Plain"));
    EXPECT_EQ(0, handle.GetDescription()->kit.numparameters);
    EXPECT_EQ(nullptr, handle.GetDescription()->kit.paramdesc);
    EXPECT_EQ(nullptr, handle.GetDescription()->parameters);
}

TEST_F(AudioEffectTest, CreateDSPFillsTheStateAndHoldsAReference)
{
    struct Case
    {
        // The flags in the plugin's state combine two sources: the definition's creator buffer
        // flag, translated to its state counterpart, and the updating and paused bits of the
        // shared state.
        uint64_t definitionFlags;
        uint32_t sharedFlags;
        uint32_t expectedStateFlags;
    };
    const Case cases[] = {
        {0, 0, 0},
        {kAudioEffectUsesCreatorBuffer, 0, kAudioEffectStateUsesCreatorBuffer},
        {0, kAudioDSPStateUpdating | kAudioDSPStatePaused | 0x10, kAudioDSPStateUpdating | kAudioDSPStatePaused},
        {kAudioEffectUsesCreatorBuffer, kAudioDSPStatePaused,
         kAudioDSPStatePaused | kAudioEffectStateUsesCreatorBuffer},
    };
    for (const Case& c : cases)
    {
        // Merges both inputs into one number for the trace, so a failure names its case.
        SCOPED_TRACE(c.definitionFlags * 100 + c.sharedFlags);
        // The counters must start from zero in each case, since one create and one release are
        // expected.
        record = PluginRecord();
        // Flags and clock are set before CreateDSP because the state is filled in while the DSP is
        // being created.
        GetAudioDSPState().flags = c.sharedFlags;
        GetAudioDSPState().dspClock = 12345;
        AudioEffectHandle handle(MakeDefinition("Effect", c.definitionFlags));
        int creatorData = 0, secondData = 0;
        float buffer[4] = {};
        FMOD::DSP* dsp = CreateDSP(handle, system, &creatorData, buffer, &secondData, nullptr);
        ASSERT_NE(nullptr, dsp);
        ASSERT_EQ(1, record.creates);
        // Uses the snapshot taken inside create, so these checks show what the plugin can rely on
        // at that moment.
        const AudioEffectState& state = record.createdCopy;
        EXPECT_EQ(80u, state.structSize);
        EXPECT_EQ(48000u, state.sampleRate);
        EXPECT_EQ(12345u, state.currentDSPTick);
        // Stays 0 although the clock is at 12345: no block has been processed yet.
        EXPECT_EQ(0u, state.previousDSPTick);
        EXPECT_EQ(buffer, state.creatorBuffer);
        EXPECT_EQ(&creatorData, state.creatorData);
        EXPECT_EQ(&secondData, state.secondCreatorData);
        EXPECT_EQ(c.expectedStateFlags, state.flags);
        EXPECT_EQ(0u, state.reserved);
        EXPECT_EQ(&GetAudioDSPState(), state.dspState);
        EXPECT_EQ(nullptr, state.spatializerData);
        EXPECT_EQ(256u, state.dspBufferLength);
        EXPECT_EQ(0x10400u, state.hostAPIVersion);
        EXPECT_EQ(handle.GetDescription(), state.description);
        void* userData = nullptr;
        EXPECT_EQ(FMOD_OK, dsp->getUserData(&userData));
        // The kit's user data is the same state object the plugin received. The callbacks depend
        // on this link.
        EXPECT_EQ(record.created, userData);
        // One reference belongs to the handle and one to the instance; releasing the DSP returns
        // its own.
        EXPECT_EQ(2, handle.GetDescription()->referenceCount);
        EXPECT_EQ(FMOD_OK, dsp->release());
        EXPECT_EQ(1, record.releases);
        EXPECT_EQ(1, handle.GetDescription()->referenceCount);
    }
}

TEST_F(AudioEffectTest, InstancesOutliveTheirHandle)
{
    AudioEffectHandle* handle = new AudioEffectHandle(MakeDefinition("Effect"));
    FMOD::DSP* dsp = CreateDSP(*handle, system, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    // Fetched before the handle is deleted, because afterwards there is no other way to reach the
    // description.
    const AudioEffectDescription* description = handle->GetDescription();
    delete handle;
    // The description the instance uses is still there until it goes.
    EXPECT_EQ(1, description->referenceCount);
    FMOD_DSP_STATE dspState{};
    dspState.instance = reinterpret_cast<FMOD_DSP*>(dsp);
    EXPECT_EQ(FMOD_OK, description->kit.reset(&dspState));
    // This drops the last reference, so the description must not be read after it.
    EXPECT_EQ(FMOD_OK, dsp->release());
    EXPECT_EQ(1, record.releases);
}

TEST_F(AudioEffectTest, FailedCreateGivesNullAndFreesTheState)
{
    // Makes the create function refuse, whatever the exact number is.
    record.result = 5;
    AudioEffectHandle handle(MakeDefinition("Refuses", kAudioEffectIsSpatializer));
    AudioSpatializerData* spatial = nullptr;
    EXPECT_EQ(nullptr, CreateDSP(handle, system, nullptr, nullptr, nullptr, &spatial));
    // On failure the output pointer must not be left on spatializer data that belongs to a
    // discarded state.
    EXPECT_EQ(nullptr, spatial);
    // The reference taken for the failed instance has to be given back, otherwise the description
    // would outlive its handle.
    EXPECT_EQ(1, handle.GetDescription()->referenceCount);
    EXPECT_EQ(nullptr, CreateDSP(handle, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(AudioEffectTest, SpatializerDataStartsAsTwoIdentityMatrices)
{
    AudioEffectHandle handle(MakeDefinition("Spatial", kAudioEffectIsSpatializer));
    AudioSpatializerData* spatial = nullptr;
    FMOD::DSP* dsp = CreateDSP(handle, system, nullptr, nullptr, nullptr, &spatial);
    ASSERT_NE(nullptr, dsp);
    ASSERT_NE(nullptr, spatial);
    // The pointer handed to the caller and the one in the plugin's state are the same block, so
    // what the caller writes there is what the plugin reads.
    EXPECT_EQ(spatial, record.created->spatializerData);
    for (int i = 0; i < 16; ++i)
    {
        // In a 4x4 matrix stored as 16 floats the diagonal sits at 0, 5, 10 and 15, the multiples
        // of 5.
        const float expected = i % 5 == 0 ? 1.0f : 0.0f;
        EXPECT_EQ(expected, spatial->listenerMatrix[i]) << i;
        EXPECT_EQ(expected, spatial->sourceMatrix[i]) << i;
    }
    EXPECT_EQ(0.0f, spatial->spatialBlend);
    EXPECT_EQ(0.0f, spatial->unused);
    EXPECT_EQ(0.0f, spatial->spread);
    EXPECT_EQ(0.0f, spatial->stereoPan);
    EXPECT_EQ(nullptr, spatial->distanceAttenuationCallback);
    EXPECT_EQ(FMOD_OK, dsp->release());
}

TEST_F(AudioEffectTest, PluginFailuresAreUnsupportedAndAMissingStateAnInvalidHandle)
{
    AudioEffectHandle handle(MakeDefinition("Effect"));
    FMOD::DSP* dsp = CreateDSP(handle, system, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    FMOD_DSP_STATE dspState{};
    dspState.instance = reinterpret_cast<FMOD_DSP*>(dsp);
    record.result = 0;
    EXPECT_EQ(FMOD_OK, handle.GetDescription()->kit.reset(&dspState));
    EXPECT_EQ(FMOD_OK, handle.GetDescription()->kit.setparameter(&dspState, 3, 0.25f));
    ASSERT_EQ(1u, record.parameters.size());
    EXPECT_EQ(3, record.parameters[0].first);
    EXPECT_EQ(0.25f, record.parameters[0].second);
    // A negative result counts as a failure just as a positive one does: the kit gets one error
    // code, not the plugin's number.
    record.result = -2;
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, handle.GetDescription()->kit.reset(&dspState));
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, handle.GetDescription()->kit.setparameter(&dspState, 0, 1.0f));
    float samples[4] = {};
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, Process(handle, dsp, samples, samples, 2, 2));
    // Functions the plugin leaves out answer success.
    EXPECT_EQ(FMOD_OK, handle.GetDescription()->kit.setposition(&dspState, 10));

    void* state = nullptr;
    // The state is kept aside while the user data is null, which imitates a DSP whose state is
    // gone.
    ASSERT_EQ(FMOD_OK, dsp->getUserData(&state));
    ASSERT_EQ(FMOD_OK, dsp->setUserData(nullptr));
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, handle.GetDescription()->kit.reset(&dspState));
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, handle.GetDescription()->kit.setparameter(&dspState, 0, 1.0f));
    // The missing state is noticed before the missing plugin function: the same callback answered
    // success above.
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, handle.GetDescription()->kit.setposition(&dspState, 0));
    float value = 0.0f;
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, handle.GetDescription()->kit.getparameter(&dspState, 0, &value, nullptr));
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, Process(handle, dsp, samples, samples, 2, 2));
    // Put back before the release, so the DSP can find its plugin state again and clean it up.
    ASSERT_EQ(FMOD_OK, dsp->setUserData(state));
    record.result = 0;
    EXPECT_EQ(FMOD_OK, dsp->release());
}

TEST_F(AudioEffectTest, CreatorBufferIsClearedWhenTheClockSkips)
{
    // One process call: the clock it runs at, and the first creator sample the plugin should find
    // when the buffer was filled with 7.
    struct Step
    {
        uint64_t clock;
        float seenByPlugin;
    };
    // The first call follows tick 0; then exact blocks, a skip, exact again.
    const Step steps[] = {{512, 0.0f}, {768, 7.0f}, {1024, 7.0f}, {4096, 0.0f}, {4352, 7.0f}};
    // Without the creator buffer flag the host must leave the buffer alone, so the second round
    // expects the 7 at each step.
    for (bool usesCreatorBuffer : {true, false})
    {
        SCOPED_TRACE(usesCreatorBuffer);
        AudioEffectHandle handle(
            MakeDefinition("Effect", usesCreatorBuffer ? uint64_t(kAudioEffectUsesCreatorBuffer) : 0u));
        float creator[256 * 2];
        FMOD::DSP* dsp = CreateDSP(handle, system, nullptr, creator, nullptr, nullptr);
        ASSERT_NE(nullptr, dsp);
        GetAudioDSPState().dspClock = 256;
        std::vector<float> in(512, 0.5f), out(512, 0.0f);
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.clock);
            // The buffer counts as current when the clock is the previous tick plus the block of
            // 256. From 0 to 512 is a skip and clears it; 512 to 768 is exact and keeps it; 1024
            // to 4096 skips again.
            GetAudioDSPState().dspClock = step.clock;
            // Refilled before each call, so a 0 seen afterwards comes from a clear in this step
            // and not from the last one.
            std::fill(std::begin(creator), std::end(creator), 7.0f);
            ASSERT_EQ(FMOD_OK, Process(handle, dsp, in.data(), out.data(), 256, 2));
            EXPECT_EQ(usesCreatorBuffer ? step.seenByPlugin : 7.0f, record.firstCreatorSample);
            // With the flag, the host also clears the buffer after the plugin has used it, so even
            // the plugin's 99 is gone. Without it, the 99 and the untouched 7 at the end remain.
            EXPECT_EQ(usesCreatorBuffer ? 0.0f : 99.0f, creator[0]);
            EXPECT_EQ(usesCreatorBuffer ? 0.0f : 7.0f, creator[511]);
            // The tick is recorded on each call, with or without the flag, and the next step is
            // measured against it.
            EXPECT_EQ(step.clock, record.created->previousDSPTick);
        }
        EXPECT_EQ(FMOD_OK, dsp->release());
    }
}

TEST_F(AudioEffectTest, BuiltinHandleCreatesTheKitUnit)
{
    AudioEffectHandle handle(FMOD_DSP_TYPE_MIXER);
    // A handle for one of the kit's own units has no definition, so code that goes through handles
    // must check for null before reading a name or flags.
    EXPECT_EQ(nullptr, handle.GetDefinition());
    FMOD::DSP* dsp = CreateDSP(handle, system, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
    EXPECT_EQ(FMOD_OK, dsp->getType(&type));
    EXPECT_EQ(FMOD_DSP_TYPE_MIXER, type);
    EXPECT_EQ(FMOD_OK, dsp->release());
}

TEST_F(AudioEffectTest, MasterClockAdvancesByTheFramesMixedAndPassesAudio)
{
    AudioEffectHandle handle(GetMasterClockDefinition());
    EXPECT_EQ(136u, handle.GetDefinition()->structSize);
    EXPECT_EQ(64u, handle.GetDefinition()->parameterStructSize);
    EXPECT_STREQ("MasterDSP", handle.GetDefinition()->name);
    FMOD::DSP* dsp = CreateDSP(handle, system, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);

    float in[6] = {0.1f, -0.2f, 0.3f, -0.4f, 0.5f, -0.6f};
    float out[6] = {};
    GetAudioDSPState().dspClock = 1000;
    ASSERT_EQ(FMOD_OK, Process(handle, dsp, in, out, 3, 2));
    EXPECT_EQ(0, std::memcmp(in, out, sizeof(in)));
    // The clock counts frames, not samples: six floats in stereo are three frames, so 1000 becomes
    // 1003.
    EXPECT_EQ(1003u, GetAudioDSPState().dspClock.load());

    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(FMOD_OK, system->getMasterChannelGroup(&master));
    ASSERT_EQ(FMOD_OK, master->addDSP(dsp, nullptr));
    GetAudioDSPState().dspClock = 0;
    std::vector<float> mixed(2 * 1280);
    // Here the kit drives the callback: 1280 frames are five blocks of 256, and the clock must
    // advance by their sum.
    ASSERT_EQ(FMOD_OK, system->mixLoopback(mixed.data(), 1280));
    EXPECT_EQ(1280u, GetAudioDSPState().dspClock.load());
    EXPECT_EQ(FMOD_OK, dsp->release());
}

// Libraries the test fills: one array of definitions per library.
class FakeLibraries : public AudioPluginLibraries
{
public:
    int GetLibraryCount() override { return static_cast<int>(libraries.size()); }
    int GetEffectDefinitions(int library, AudioEffectDefinition*** definitions) override
    {
        // An index outside the range reports no effects and leaves the output pointer as it was.
        if (library < 0 || library >= GetLibraryCount())
            return 0;
        *definitions = libraries[library].data();
        return static_cast<int>(libraries[library].size());
    }
    // The pointers handed out lead into these vectors, so they are valid until a test assigns a
    // new set; each assignment is followed by a refresh.
    std::vector<std::vector<AudioEffectDefinition*>> libraries;
};

class AudioEffectListTest : public ::testing::Test
{
protected:
    void SetUp() override { SetAudioPluginLibraries(&fake); }
    void TearDown() override
    {
        // The list is released while the fake libraries are still installed, and the global
        // pointer is cleared before the fake itself is destroyed.
        ReleaseAudioEffectList(list);
        SetAudioPluginLibraries(nullptr);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        // Builtin entries have no definition to take a name from and appear under a fixed label.
        for (const AudioEffectHandle* handle : list)
            names.push_back(handle->GetDefinition() != nullptr ? handle->GetDefinition()->name : "<builtin>");
        return names;
    }

    FakeLibraries fake;
    AudioEffectList list;
};

TEST_F(AudioEffectListTest, NoLibrariesGiveAnEmptyList)
{
    SetAudioPluginLibraries(nullptr);
    RefreshAudioEffectList(list);
    EXPECT_EQ(0u, list.size());
    // Room for many entries is reserved even when nothing is found.
    EXPECT_GE(list.capacity(), 1024u);
}

// Static storage, because the registered function hands out pointers to these definitions and the
// list refers to them after it returns.
CorvaAudioEffectDefinition g_StaticPluginEffects[2];
// The null in the middle checks that the refresh skips an empty slot and still reaches the entry
// behind it.
CorvaAudioEffectDefinition* g_StaticPluginEffectList[3] = {&g_StaticPluginEffects[0], nullptr,
                                                           &g_StaticPluginEffects[1]};

int StaticPluginEffects(CorvaAudioEffectDefinition*** definitions)
{
    *definitions = g_StaticPluginEffectList;
    // Counts the slots including the null one, not the usable effects.
    return 3;
}

TEST_F(AudioEffectListTest, AStaticallyRegisteredPluginsEffectsAreFoundByName)
{
    // Plug-in records cannot be taken back: the registering runs in a child.
    if (testing_child::DelegateToChild({}))
        return;
    RunRuntimeInitializations();
    std::strcpy(g_StaticPluginEffects[0].name, "Corva Echo");
    g_StaticPluginEffects[0].flags = 2;
    std::strcpy(g_StaticPluginEffects[1].name, "Corva Tilt");
    g_StaticPluginEffects[1].flags = 4;
    // Must come before the refresh, which picks up the plugins registered by then. With no library
    // provider set, these effects are still found; NoLibrariesGiveAnEmptyList expects none in its
    // own process, so this must not run there.
    RegisterStaticNativePlugin(nullptr, nullptr, &StaticPluginEffects);
    SetAudioPluginLibraries(nullptr);
    RefreshAudioEffectList(list);

    struct Case
    {
        const char* name;
        bool found;
    };
    const Case cases[] = {{"Corva Echo", true}, {"Corva Tilt", true}, {"Corva Reverb", false}};
    for (const Case& c : cases)
    {
        const bool found = std::any_of(list.begin(), list.end(),
                                       [&](const AudioEffectHandle* handle)
                                       {
                                           return handle->GetDefinition() != nullptr &&
                                                  std::string(handle->GetDefinition()->name) == c.name;
                                       });
        EXPECT_EQ(found, c.found) << c.name;
    }
    EXPECT_EQ(2u, list.size()) << "the empty entry is skipped";
    dynamic_array<AudioEffectHandle*> tilt;
    // The mask 4 matches the flags given to the second definition; the first has 2 and is left
    // out.
    FindAudioEffectsOfKind(list, 4, tilt);
    ASSERT_EQ(1u, tilt.size());
    EXPECT_STREQ("Corva Tilt", tilt[0]->GetDefinition()->name);
}

TEST_F(AudioEffectListTest, RefreshKeepsOneEntryPerNameAndCompactsWithTheLast)
{
    AudioEffectDefinition a = MakeDefinition("A"), b = MakeDefinition("B"), c = MakeDefinition("C"),
                          d = MakeDefinition("D"), aAgain = MakeDefinition("A");
    // The second library offers another definition also named A. Names decide, so the first one
    // stays and the list has four entries, not five.
    fake.libraries = {{&a, &b}, {&aAgain, &c, &d}};
    RefreshAudioEffectList(list);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "D"}), Names());
    AudioEffectHandle* first = list[0];

    RefreshAudioEffectList(list);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "D"}), Names());
    // The same handle object survives a refresh, so pointers to entries whose effect is still
    // offered remain usable.
    EXPECT_EQ(first, list[0]);

    // B vanishes: the last entry fills its place.
    fake.libraries = {{&a}, {&c, &d}};
    RefreshAudioEffectList(list);
    // The order is not kept on removal: taking B out of A, B, C, D moves D into its slot, which
    // gives A, D, C.
    EXPECT_EQ((std::vector<std::string>{"A", "D", "C"}), Names());

    // A name offered by another library after all keeps its first entry.
    fake.libraries = {{}, {&c, &d, &aAgain}};
    RefreshAudioEffectList(list);
    EXPECT_EQ((std::vector<std::string>{"A", "D", "C"}), Names());
    // A is now offered by a different definition in a different library, but the matching name is
    // enough to keep the old handle.
    EXPECT_EQ(first, list[0]);

    fake.libraries = {};
    RefreshAudioEffectList(list);
    EXPECT_TRUE(Names().empty());
}

TEST_F(AudioEffectListTest, BuiltinEntriesStay)
{
    AudioEffectDefinition a = MakeDefinition("A");
    fake.libraries = {{&a}};
    RefreshAudioEffectList(list);
    // The test does not delete this handle; it belongs to the list, which TearDown passes to
    // ReleaseAudioEffectList.
    list.push_back(CORVA_NEW(AudioEffectHandle, kMemAudio)(FMOD_DSP_TYPE_MIXER));
    fake.libraries = {};
    RefreshAudioEffectList(list);
    // The refresh removes A, whose library is gone, but an entry without a definition has no name
    // to look up and stays.
    EXPECT_EQ((std::vector<std::string>{"<builtin>"}), Names());
}

TEST_F(AudioEffectListTest, KindLookupMatchesAnySharedFlag)
{
    AudioEffectDefinition plain = MakeDefinition("Plain"),
                          spatial = MakeDefinition("Spatial", kAudioEffectIsSpatializer),
                          ambisonic = MakeDefinition("Ambi", kAudioEffectIsAmbisonicDecoder),
                          both = MakeDefinition("Both", kAudioEffectIsSpatializer | kAudioEffectIsAmbisonicDecoder);
    fake.libraries = {{&plain, &spatial, &ambisonic, &both}};
    RefreshAudioEffectList(list);
    // Added to check that the lookup passes over an entry without a definition; returning it would
    // make the name lookup below read through null.
    list.push_back(CORVA_NEW(AudioEffectHandle, kMemAudio)(FMOD_DSP_TYPE_MIXER));
    struct Case
    {
        uint64_t mask;
        std::vector<std::string> names;
    };
    // One shared bit is enough for a match: the mask 6 finds effects with 2, with 4 and with both.
    // The mask 8 matches nothing, and results follow the order of the list.
    const Case cases[] = {{2, {"Spatial", "Both"}}, {4, {"Ambi", "Both"}}, {6, {"Spatial", "Ambi", "Both"}}, {8, {}}};
    for (const Case& c : cases)
    {
        dynamic_array<AudioEffectHandle*> found;
        FindAudioEffectsOfKind(list, c.mask, found);
        std::vector<std::string> names;
        for (AudioEffectHandle* handle : found)
            names.push_back(handle->GetDefinition()->name);
        EXPECT_EQ(c.names, names) << c.mask;
    }
}
} // namespace
