/*
 * Exercises script audio filters end to end: a test behaviour owns a filter through the audio
 * module, the filter's DSP is linked into a listener's or a source's group, and rendered peaks
 * show whether the script ran. The fixture installs its own AudioModule before the base fixture
 * starts and puts the previous one back after the base has torn down. Enabled state lives in two
 * places, the DSP's bypass and an atomic flag that the callback reads, and several tests set them
 * apart on purpose. Tests call Render themselves, except in the last fixture, where the kit's
 * mixer thread runs the script while the test keeps changing its state.
 */
#include "Platform/ManagedRuntime/Array.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/ScriptCallbackBuffers.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "tests/Runtime/Audio/AudioScriptingTestSupport.h"
#include "tests/Runtime/Audio/AudioSourceTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Filled in once by SetUpTestSuite. GetType hands out its address, so it has static storage and
// must be set up before the first AddFilter.
TypeRecord g_TestAudioFilterType;

// A script behaviour with an OnAudioFilterRead method, as the script side
// will be: it owns its filter through the audio module and switches the
// bypass with its enabled state. Its "script" halves every sample, writes a
// constant, or throws.
class TestAudioFilter : public Behaviour, public IAudioFilterScript
{
public:
    enum Mode
    {
        kHalve,
        // Writes 0.25 whatever the input is, so the filter makes sound even when nothing feeds it.
        kConstant,
        kThrow,
    };

    static const TypeRecord* GetTypeStatic() { return &g_TestAudioFilterType; }
    const TypeRecord* GetType() const override { return &g_TestAudioFilterType; }

    TestAudioFilter(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    // Gives the filter back to the module and releases the foreign DSP before the base cleanup
    // runs. Both pointers are cleared, so a later GetAudioFilterDSP cannot return a released unit.
    void CleanupBeforeDestroy() override
    {
        if (IAudio* audio = GetIAudio())
            audio->DestroyCustomFilter(m_Filter);
        m_Filter = nullptr;
        if (m_Foreign != nullptr)
            m_Foreign->release();
        m_Foreign = nullptr;
        Behaviour::CleanupBeforeDestroy();
    }

    void AddToManager() override { SetFilterEnabled(true); }
    void RemoveFromManager() override { SetFilterEnabled(false); }

    // A foreign DSP takes precedence over the module's filter. Creates nothing: the result is null
    // until GetOrCreateAudioFilterDSP has run.
    FMOD::DSP* GetAudioFilterDSP() override
    {
        if (m_Foreign != nullptr)
            return m_Foreign;
        IAudio* audio = GetIAudio();
        return audio != nullptr ? audio->GetExistingCustomFilterDSP(m_Filter) : nullptr;
    }

    // Creates the DSP on demand, but refuses with null when there is no audio module, no game
    // object, or an inactive one.
    FMOD::DSP* GetOrCreateAudioFilterDSP() override
    {
        IAudio* audio = GetIAudio();
        if (audio == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
            return nullptr;
        // Stands for a behaviour whose DSP did not come from the audio module: a plain mixer unit
        // with no AudioCustomFilter behind it, which OnlyCustomFiltersCanBePlayed needs.
        if (foreign)
        {
            if (m_Foreign == nullptr)
                GetFMODSystem()->createDSPByType(FMOD_DSP_TYPE_MIXER, &m_Foreign);
            return m_Foreign;
        }
        // Must be read before CreateCustomFilter, which can make the DSP along with the filter.
        // Asked afterwards, a brand new DSP would look like an old one and keep its initial
        // bypass.
        const bool existed = audio->GetExistingCustomFilterDSP(m_Filter) != nullptr;
        if (m_Filter == nullptr)
            m_Filter = audio->CreateCustomFilter(this);
        FMOD::DSP* dsp = audio->GetCustomFilterDSP(m_Filter);
        // Applies the enabled state just to a DSP made by this call. An existing one keeps its
        // bypass, so repeated calls do not overwrite what SetDSPBypass set on it.
        if (dsp != nullptr && !existed)
            audio->SetDSPBypass(dsp, !m_Enabled.load());
        return dsp;
    }

    // Relaxed order is enough because the flag stands alone: no other data is published through
    // it.
    bool IsAudioFilterEnabled() const override { return m_Enabled.load(std::memory_order_relaxed); }

    // Plays the part of the managed call. A false result means the script threw, and the samples
    // are then left untouched. The counters are updated first, so a throwing call is counted too.
    bool InvokeAudioFilterRead(System::Array* samples, int channels) override
    {
        calls.fetch_add(1);
        lastChannels.store(channels);
        lastLength.store(samples->GetLength());
        if (mode == kThrow)
            return false;
        float* data = reinterpret_cast<float*>(samples->GetElements());
        // GetLength counts samples over all channels, so one loop covers the interleaved block.
        // With kHalve an input of 0.5 becomes 0.25. The mode is loaded again for each sample, so a
        // change from another thread can take effect in the middle of a block.
        for (int32_t i = 0; i < samples->GetLength(); ++i)
            data[i] = mode == kHalve ? data[i] * 0.5f : 0.25f;
        return true;
    }

    // The enabled state as the mixer thread reads it, without the bypass.
    void SetScriptEnabledOnly(bool enabled) { m_Enabled.store(enabled); }

    AudioCustomFilter* GetFilter() const { return m_Filter; }

    // The mode and the counters are atomic because the mixer thread uses them while the test
    // thread writes or polls them.
    std::atomic<Mode> mode{kHalve};
    // Set this before the DSP is first requested. It is a plain bool, read when
    // GetOrCreateAudioFilterDSP chooses which kind of DSP to return.
    bool foreign = false;
    std::atomic<int> calls{0};
    std::atomic<int> lastChannels{0};
    std::atomic<int32_t> lastLength{0};

private:
    // Updates the flag and, if a filter exists, the bypass. Without a filter the flag alone
    // remembers the state, and GetOrCreateAudioFilterDSP turns it into a bypass once the DSP is
    // made.
    void SetFilterEnabled(bool enabled)
    {
        m_Enabled.store(enabled);
        IAudio* audio = GetIAudio();
        if (audio != nullptr && m_Filter != nullptr)
            audio->SetDSPBypass(audio->GetExistingCustomFilterDSP(m_Filter), !enabled);
    }

    AudioCustomFilter* m_Filter = nullptr;
    FMOD::DSP* m_Foreign = nullptr;
    std::atomic<bool> m_Enabled{false};
};

// Puts a separate AudioModule in place for each test, on top of the clip, source and rendering
// helpers of AudioSourceTest.
class AudioCustomFilterTest : public AudioSourceTest
{
public:
    static void SetUpTestSuite()
    {
        AudioSourceTest::SetUpTestSuite();
        // The function-local static makes the registration happen once per process, although this
        // function runs again for the derived mixer thread suite.
        static const bool ready = []
        {
            MakeStandInType(g_TestAudioFilterType, TypeRecords::MonoBehaviour, "TestAudioFilter",
                            &ProduceObject<TestAudioFilter>);
            AudioScriptingTests::EnsureAudioScriptingStarted();
            return true;
        }();
        (void)ready;
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(IsScriptingRuntimeInitialized());
        // The module goes in before the base SetUp, so anything the base starts already finds it
        // through GetIAudio.
        previousAudio = GetIAudio();
        SetIAudio(&module);
        AudioSourceTest::SetUp();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: behaviours destroyed by the base still reach this module and can
        // hand back their filters. Restoring the previous module first would send them to the
        // wrong one.
        AudioSourceTest::TearDown();
        SetIAudio(previousAudio);
    }

    TestAudioFilter& AddFilter(GameObject& gameObject)
    {
        // The cast holds because the type record was registered with
        // ProduceObject<TestAudioFilter>.
        return *static_cast<TestAudioFilter*>(AddComponent(gameObject, &g_TestAudioFilterType));
    }

    // A 2D source of a constant 0.5, playing.
    AudioSource& PlayingSource(const char* name)
    {
        AudioSource& source = AddSource(MakeObject(name), MakeClip(1.0f));
        source.m_Loop = true;
        source.Play();
        // Play leaves the start pending until a frame has run; without this the first render would
        // be silent.
        Frame();
        return source;
    }

    // Whether the DSP sits in the group's chain (between its head and its unit).
    static bool Feeds(FMOD::ChannelGroup* group, FMOD::DSP* dsp)
    {
        // Walks from the head through input 0 of each unit, so it finds DSPs in the straight chain
        // and not on side inputs. A null group or DSP counts as not feeding.
        FMOD::DSP* unit = nullptr;
        if (group == nullptr || dsp == nullptr || group->getDSPHead(&unit) != FMOD_OK)
            return false;
        // The step limit ends the walk even if the links should form a loop.
        for (int steps = 0; unit != nullptr && steps < 16; ++steps)
        {
            if (unit == dsp)
                return true;
            FMOD::DSP* input = nullptr;
            if (unit->getInput(0, &input, nullptr) != FMOD_OK)
                return false;
            unit = input;
        }
        return false;
    }

    // Renders twice and measures the second block, so that a bypass or mode change made just
    // before has settled by then.
    float RenderedPeak()
    {
        Render(1024);
        return Peak(Render(1024));
    }

    AudioModule module;
    IAudio* previousAudio = nullptr;
};

TEST_F(AudioCustomFilterTest, AListenersFilterActsOnEverySourceFromTheIgnoreVolumeGroup)
{
    GameObject& ears = MakeObject("Ears");
    // Added while the object is inactive, so filter and listener come alive together in
    // SetActive(true) and the link is made on activation instead of on adding.
    ears.SetActive(false);
    TestAudioFilter& filter = AddFilter(ears);
    AddListener(ears);
    ears.SetActive(true);
    ASSERT_NE(nullptr, filter.GetAudioFilterDSP());
    EXPECT_TRUE(Feeds(manager->GetChannelGroup_FX_IgnoreVolume(), filter.GetAudioFilterDSP()));
    EXPECT_NE(nullptr, filter.GetFilter()->GetListener());

    PlayingSource("Speaker");
    // Both peaks go through the same path and differ just in the filter, so volume and panning
    // cancel out in the ratio: halved over plain gives 0.5.
    const float filtered = RenderedPeak();
    filter.SetEnabled(false);
    const float plain = RenderedPeak();
    // Guards the division below: with silence the ratio would mean nothing.
    ASSERT_GT(plain, 0.1f);
    EXPECT_NEAR(0.5f, filtered / plain, 1e-3f);
    EXPECT_EQ(OutputChannels(), filter.lastChannels.load());
    // The array length is frames times channels: a block of 256 frames in stereo, for example,
    // gives 512.
    EXPECT_EQ(manager->GetDSPBufferSize() * OutputChannels(), filter.lastLength.load());
}

// A disabled behaviour or a throwing script leaves the block as the kit gave
// it: the input, passed through.
TEST_F(AudioCustomFilterTest, ADisabledOrThrowingFilterPassesTheSoundThrough)
{
    GameObject& ears = MakeObject("Ears");
    AddListener(ears);
    TestAudioFilter& filter = AddFilter(ears);
    PlayingSource("Speaker");
    // This reference peak is taken with the DSP bypassed, so the cases below compare against sound
    // the filter has not touched.
    filter.SetEnabled(false);
    const float plain = RenderedPeak();
    filter.SetEnabled(true);

    // The bypass stays off, so the callback still runs, but it sees a disabled behaviour and must
    // copy the input without calling the script. The zero count below also relies on no block
    // having been mixed earlier while the script was enabled.
    filter.SetScriptEnabledOnly(false);
    EXPECT_FLOAT_EQ(plain, RenderedPeak()) << "disabled, not bypassed";
    EXPECT_EQ(0, filter.calls.load());

    filter.SetScriptEnabledOnly(true);
    filter.mode = TestAudioFilter::kThrow;
    EXPECT_FLOAT_EQ(plain, RenderedPeak()) << "throwing";
    EXPECT_GT(filter.calls.load(), 0);
}

TEST_F(AudioCustomFilterTest, AFilterAddedAtRunTimeArrivesThroughOnDidAddComponent)
{
    GameObject& ears = MakeObject("Ears");
    AddListener(ears);
    AudioSource& source = PlayingSource("Speaker");
    TestAudioFilter& onListener = AddFilter(ears);
    EXPECT_TRUE(Feeds(manager->GetChannelGroup_FX_IgnoreVolume(), onListener.GetAudioFilterDSP()));

    // The same behaviour type on a source's object goes into that source's wet group instead of
    // the listener's group.
    TestAudioFilter& onSource = AddFilter(*source.GetGameObjectPtr());
    EXPECT_TRUE(Feeds(source.GetWetGroup(), onSource.GetAudioFilterDSP()));
    EXPECT_EQ(&source, onSource.GetFilter()->GetSource());
    // The listener's filter halves the sound in both measurements, so the ratio isolates the
    // source's filter: a quarter of the signal over a half is 0.5.
    onSource.SetEnabled(false);
    const float once = RenderedPeak();
    onSource.SetEnabled(true);
    EXPECT_NEAR(0.5f, RenderedPeak() / once, 1e-3f);
}

TEST_F(AudioCustomFilterTest, AFilterWantedByASourceAndAListenerStaysWithTheFirst)
{
    // One filter sits on an object that has both a source and a listener, but a DSP can serve one
    // of them. Playing and adding the listener are swapped between the rounds, and the side that
    // comes first must keep the filter.
    for (bool listenerFirst : {true, false})
    {
        SCOPED_TRACE(listenerFirst);
        // Clears the previous round's reports, so the warning counted below belongs to this one.
        reports.clear();
        GameObject& both = MakeObject("Both");
        TestAudioFilter& filter = AddFilter(both);
        AudioSource& source = AddSource(both, MakeClip(1.0f));
        if (listenerFirst)
            AddListener(both);
        source.Play();
        if (!listenerFirst)
            AddListener(both);
        FMOD::DSP* dsp = filter.GetAudioFilterDSP();
        AudioCustomFilter* record = filter.GetFilter();
        EXPECT_LE(1u, Count(kAudioFilterSharedWarning));
        if (listenerFirst)
        {
            EXPECT_TRUE(Feeds(manager->GetChannelGroup_FX_IgnoreVolume(), dsp));
            // The record names just the side that won; the other pointer stays null.
            EXPECT_EQ(nullptr, record->GetSource());
        }
        else
        {
            EXPECT_TRUE(Feeds(source.GetWetGroup(), dsp));
            EXPECT_EQ(nullptr, record->GetListener());
        }
        // Stopping the source leaves the listener's filter where it is.
        source.Stop(true);
        if (listenerFirst)
        {
            EXPECT_TRUE(Feeds(manager->GetChannelGroup_FX_IgnoreVolume(), dsp));
        }
        // Removes this round's listener and source before the next one starts. The list is emptied
        // as well, so the destroyed objects are not handled again later.
        DestroyGameObjectsRootsFirst(objects);
        objects.clear();
    }
}

TEST_F(AudioCustomFilterTest, ASourceWithoutAClipPlaysItsFirstFilterAsAGenerator)
{
    AddListener(MakeObject("Ears"));
    GameObject& synth = MakeObject("Synth");
    TestAudioFilter& filter = AddFilter(synth);
    filter.mode = TestAudioFilter::kConstant;
    AudioSource& source = AddSource(synth);
    source.Play();
    // Without a clip, the source plays the filter's DSP itself on its channel.
    ASSERT_EQ(filter.GetAudioFilterDSP(), source.GetPlayingDSP());
    EXPECT_EQ(&source, filter.GetFilter()->GetSource());
    FMOD::Channel* kitChannel = source.GetMainChannel()->GetFMODChannel();
    ASSERT_NE(nullptr, kitChannel);
    FMOD_MODE mode = 0;
    float frequency = 0.0f;
    kitChannel->getMode(&mode);
    kitChannel->getFrequency(&frequency);
    EXPECT_NE(0u, mode & FMOD_3D);
    // A generator has no clip to take a rate from, so it is expected to run at the output rate.
    EXPECT_EQ(static_cast<float>(manager->GetOutputSampleRate()), frequency);
    EXPECT_EQ(0.0f, Peak(Render(1024))) << "a pending start";

    Frame();
    // The peak equals the script's constant, so the samples come from the filter and not from any
    // input.
    EXPECT_NEAR(0.25f, RenderedPeak(), 1e-3f);
    source.Stop(true);
    EXPECT_EQ(nullptr, source.GetPlayingDSP());
    // Stopping must also unlink the filter from the source, otherwise it would still count as
    // taken.
    EXPECT_EQ(nullptr, filter.GetFilter()->GetSource());
    EXPECT_EQ(0.0f, RenderedPeak());
}

TEST_F(AudioCustomFilterTest, OnlyCustomFiltersCanBePlayed)
{
    GameObject& synth = MakeObject("Synth");
    // Kept inactive until foreign is set, so activation cannot request an ordinary custom filter
    // first.
    synth.SetActive(false);
    AddFilter(synth).foreign = true;
    AudioSource& source = AddSource(synth);
    synth.SetActive(true);
    source.Play();
    bool found = false;
    // Compares the whole text, including the object's name in brackets, so rewording the message
    // breaks this test.
    for (const Report& report : reports)
        found |= report.message ==
                 "Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource "
                 "(Synth).";
    EXPECT_TRUE(found);
    EXPECT_FALSE(source.GetMainChannel().IsValid());
}

// The kit may hand a block with more input than output channels: the result
// never runs past the output.
TEST_F(AudioCustomFilterTest, TheCallbackWritesAtMostWhatTheOutputHolds)
{
    // The object has neither source nor listener, so nothing else asks for the DSP and the test
    // must create it. It is active, which GetOrCreateAudioFilterDSP requires.
    TestAudioFilter& filter = AddFilter(MakeObject("Filter"));
    FMOD::DSP* dsp = filter.GetOrCreateAudioFilterDSP();
    ASSERT_NE(nullptr, dsp);
    FMOD_DSP_STATE state{};
    state.instance = dsp;
    struct Case
    {
        int inChannels, outChannels;
    };
    // Both cases write 16 * 2 = 32 samples. With 4 in and 2 out that fills the output; with 2 in
    // and 4 out the remaining 32 stay as they were.
    for (const Case c : {Case{4, 2}, Case{2, 4}})
    {
        SCOPED_TRACE(c.inChannels);
        constexpr unsigned int kLength = 16;
        std::vector<float> in(kLength * c.inChannels, 1.0f);
        // Eight extra samples behind the output, preset to -7, reveal a write past its end.
        std::vector<float> out(kLength * c.outChannels + 8, -7.0f);
        AudioCustomFilter::ReadCallback(&state, in.data(), out.data(), kLength, c.inChannels, c.outChannels);
        const size_t written = kLength * std::min(c.inChannels, c.outChannels);
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(i < written ? 0.5f : -7.0f, out[i]) << i;
    }
}

TEST_F(AudioCustomFilterTest, TheSharedBuffersFitTheKitsBlockAndChannels)
{
    ScriptCallbackBuffers& buffers = manager->GetScriptCallbackBuffers();
    int outputs = 0, maxInputs = 0;
    manager->GetFMODSystem()->getSoftwareFormat(NULL, NULL, &outputs, &maxInputs, NULL, NULL);
    // The filter buffer is sized for the larger of output and input channels, since a block may
    // arrive with either count.
    EXPECT_EQ(manager->GetDSPBufferSize() * std::max(outputs, maxInputs), buffers.GetFilterBufferLength());
    EXPECT_EQ(4096, buffers.GetClipBufferLength());

    // The arrays are shared, so the mutex is held for as long as they are in use, not just for the
    // lookup.
    buffers.GetClipMutex().Lock();
    System::Array* whole = buffers.GetClipBuffer(4096);
    ASSERT_NE(nullptr, whole);
    // Index 511 is the last element of the 512 array requested next, so finding the 3 there shows
    // that the copy reaches its end.
    reinterpret_cast<float*>(whole->GetElements())[511] = 3.0f;
    System::Array* part = buffers.GetClipBuffer(512);
    ASSERT_NE(nullptr, part);
    EXPECT_NE(whole, part);
    EXPECT_EQ(512, part->GetLength());
    EXPECT_EQ(3.0f, reinterpret_cast<float*>(part->GetElements())[511]);
    // Kept for its length, and filled again from the cached array.
    reinterpret_cast<float*>(part->GetElements())[511] = 7.0f;
    EXPECT_EQ(part, buffers.GetClipBuffer(512));
    EXPECT_EQ(3.0f, reinterpret_cast<float*>(part->GetElements())[511]);
    EXPECT_EQ(whole, buffers.GetClipBuffer(4096)) << "the cached array stays";
    EXPECT_EQ(nullptr, buffers.GetClipBuffer(-1));
    buffers.GetClipMutex().Unlock();

    // The filter buffer lends its array the same way, and a longer request
    // gets the cached elements first.
    buffers.GetFilterMutex().Lock();
    const int32_t filterLength = buffers.GetFilterBufferLength();
    System::Array* block = buffers.GetFilterBuffer(filterLength);
    ASSERT_NE(nullptr, block);
    reinterpret_cast<float*>(block->GetElements())[filterLength - 1] = 5.0f;
    System::Array* longer = buffers.GetFilterBuffer(filterLength + 8);
    ASSERT_NE(nullptr, longer);
    EXPECT_EQ(filterLength + 8, longer->GetLength());
    EXPECT_EQ(5.0f, reinterpret_cast<float*>(longer->GetElements())[filterLength - 1]);
    EXPECT_EQ(0.0f, reinterpret_cast<float*>(longer->GetElements())[filterLength]);
    reinterpret_cast<float*>(longer->GetElements())[filterLength] = 6.0f;
    EXPECT_EQ(longer, buffers.GetFilterBuffer(filterLength + 8));
    EXPECT_EQ(0.0f, reinterpret_cast<float*>(longer->GetElements())[filterLength]) << "zeros past the cached ones";
    // Another length gets an array of its own, and the cached full-length one is still returned
    // afterwards.
    EXPECT_NE(longer, buffers.GetFilterBuffer(filterLength + 4));
    EXPECT_EQ(block, buffers.GetFilterBuffer(filterLength));
    buffers.GetFilterMutex().Unlock();

    // A new configuration reallocates for the kit as it is then.
    manager->m_DSPBufferSize = 512;
    manager->ReloadFMODSounds();
    EXPECT_EQ(512 * std::max(outputs, maxInputs), buffers.GetFilterBufferLength());
}

TEST_F(AudioCustomFilterTest, ARestartKeepsTheFilterWhereItWasWithItsBypass)
{
    GameObject& ears = MakeObject("Ears");
    AddListener(ears);
    TestAudioFilter& filter = AddFilter(ears);
    TestAudioFilter& loose = AddFilter(MakeObject("Loose"));
    // Sets the bypass behind the behaviour's back: the script stays enabled while its DSP is
    // bypassed. The restart can then be seen to restore the DSP's state and not the behaviour's.
    module.SetDSPBypass(filter.GetAudioFilterDSP(), true);
    EXPECT_NE(nullptr, loose.GetOrCreateAudioFilterDSP());

    manager->ReloadFMODSounds();
    // The DSP has to be fetched again after the reload; a pointer taken before it must not be
    // used.
    FMOD::DSP* dsp = filter.GetAudioFilterDSP();
    ASSERT_NE(nullptr, dsp);
    EXPECT_TRUE(Feeds(manager->GetChannelGroup_FX_IgnoreVolume(), dsp));
    bool bypass = false;
    dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass) << "the saved state, not the behaviour's";
    ASSERT_NE(nullptr, loose.GetAudioFilterDSP()) << "made again";
    loose.GetAudioFilterDSP()->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AudioCustomFilterTest, TheModulesFilterOperations)
{
    TestAudioFilter& owner = AddFilter(MakeObject("Owner"));
    // Made directly and not stored in the owner, so the owner's cleanup does not know it and the
    // test destroys it itself.
    AudioCustomFilter* filter = module.CreateCustomFilter(&owner);
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(&owner, filter->GetBehaviour());
    FMOD::DSP* dsp = module.GetExistingCustomFilterDSP(filter);
    ASSERT_NE(nullptr, dsp) << "made with the filter while audio runs";
    EXPECT_EQ(dsp, module.GetCustomFilterDSP(filter));
    bool bypass = false;
    dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass) << "a new filter starts bypassed";
    module.SetDSPBypass(dsp, false);
    dsp->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    EXPECT_EQ(filter, AudioCustomFilter::FromDSP(dsp));
    module.DestroyCustomFilter(filter);
    module.DestroyCustomFilter(nullptr);
    EXPECT_EQ(nullptr, module.GetExistingCustomFilterDSP(nullptr));
    EXPECT_EQ(nullptr, module.CreateCustomFilter(nullptr));
}

// The kit's own mixer thread runs the script while the main thread keeps
// changing the behaviour's state.
class AudioCustomFilterMixerThreadTest : public AudioCustomFilterTest
{
protected:
    // Set in the constructor, which runs before SetUp, so the setting is in place when the audio
    // system is created.
    AudioCustomFilterMixerThreadTest() { onKitThreads = true; }
};

TEST_F(AudioCustomFilterMixerThreadTest, TheFilterRunsOnTheMixerThread)
{
    ASSERT_NE(nullptr, manager->GetFMODSystem());
    GameObject& ears = MakeObject("Ears");
    AddListener(ears);
    TestAudioFilter& filter = AddFilter(ears);
    AudioSource& source = PlayingSource("Speaker");
    // A time limit keeps the test from hanging when the mixer does not run; the count is then
    // checked after the loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; filter.calls.load() < 40 && std::chrono::steady_clock::now() < deadline; ++round)
    {
        // The two patterns have different periods, so the six rounds of a cycle cover each pairing
        // of enabled state and mode. Round 0 is disabled with kHalve, round 1 enabled with
        // kConstant.
        filter.SetScriptEnabledOnly(round % 3 != 0);
        filter.mode = round % 2 == 0 ? TestAudioFilter::kHalve : TestAudioFilter::kConstant;
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(filter.calls.load(), 40);
    source.Stop(true);
    filter.SetEnabled(false);
}
} // namespace
