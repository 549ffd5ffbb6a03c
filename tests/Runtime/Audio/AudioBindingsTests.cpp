#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioScripting.h"
#include "Runtime/Mono/Bindings/AudioBindings.h"
#include "Runtime/Mono/Bindings/AudioScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/RegistrationLists.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Runtime/Audio/AudioScriptingTestSupport.h"
#include "tests/Runtime/Audio/AudioSourceTestSupport.h"
#include "tests/Runtime/Audio/AudioTestScripts.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
using AudioScriptingTests::GetStandIns;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Compared whole against the logged message, so a change of wording in the engine has to be
// repeated here.
const char* const kDeprecatedDelay =
    "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!";

// A null klass means that nothing was raised. The message is empty in that case too, and also for
// an exception with an empty message, so klass is what tells the two apart.
struct Raised
{
    const Nakri::ClassInfo* klass = nullptr;
    std::string message;
};
// Runs the body under the runtime's guard, which hands back a managed exception instead of letting
// it leave the test. Class and text are copied out at once, so callers hold no reference to the
// exception object.
Raised RaisedBy(const std::function<void()>& body)
{
    Raised raised;
    if (System::Exception* exception = Nakri::RunGuarded(body))
    {
        raised.klass = exception->GetClass();
        raised.message = System::String::ToUtf8(exception->GetMessage());
    }
    return raised;
}

class AudioBindingsTest : public AudioSourceTest
{
public:
    // The base suite comes up before scripting is started; scripting is started through an Ensure
    // call because several suites derive from this fixture and each runs this.
    static void SetUpTestSuite()
    {
        AudioSourceTest::SetUpTestSuite();
        AudioScriptingTests::EnsureAudioScriptingStarted();
    }

protected:
    // The engine assembly is opened before the base set-up, so it is already there when objects
    // and their wrappers are made. The listener comes last because it needs the scene that the
    // base set-up prepares.
    void SetUp() override
    {
        GetStandIns().Reset();
        assembly = std::make_unique<AudioScriptingTests::ScopedEngineAssembly>();
        AudioSourceTest::SetUp();
        AddListener(MakeObject("Ears"));
    }
    // Mirrors SetUp: engine objects go first, while the assembly holding their managed classes is
    // still open, and the assembly is closed last.
    void TearDown() override
    {
        AudioSourceTest::TearDown();
        GetStandIns().Reset();
        assembly.reset();
    }

    // The cast is unchecked. The first test compares the wrappers' classes with the managed ones,
    // which is what the other tests rely on when they use this result.
    CorvaEngine::AudioSource* Managed(AudioSource& source)
    {
        return static_cast<CorvaEngine::AudioSource*>(GetOrCreateScriptingWrapper(&source));
    }
    CorvaEngine::AudioClip* Managed(AudioClip* clip)
    {
        return static_cast<CorvaEngine::AudioClip*>(GetOrCreateScriptingWrapper(clip));
    }
    // A source whose engine object is gone.
    CorvaEngine::AudioSource* DeadSource()
    {
        // The wrapper is fetched while the source still lives; destroying the object afterwards
        // leaves a managed object with no native one behind it. That differs from a null receiver,
        // and several tests try both.
        GameObject& gameObject = MakeObject("Gone");
        CorvaEngine::AudioSource* managed = Managed(AddSource(gameObject));
        DestroyGameObjectsRootsFirst({gameObject.GetInstanceID()});
        return managed;
    }
    // Message, mode and object must all match. The mode is compared for equality, so a report with
    // further mode bits is not counted. An instanceID of 0 selects warnings that name no object.
    size_t Warnings(const std::string& message, int32_t instanceID) const
    {
        return static_cast<size_t>(std::count_if(reports.begin(), reports.end(),
                                                 [&](const Report& r) {
                                                     return r.message == message && r.mode == kLogModeWarning &&
                                                            r.instanceID == instanceID;
                                                 }));
    }

    // Held by pointer so that a test can close the assembly and open it again halfway through, as
    // the test of missing cache entries does.
    std::unique_ptr<AudioScriptingTests::ScopedEngineAssembly> assembly;
};

// Checks two separate tables: the lookup by full signature must give exactly this function, and
// the registration list must hold the bare name once.
TEST_F(AudioBindingsTest, EveryWrapperSignatureResolvesToItsNativeRegisteredOnce)
{
    using Native = Nakri::InternalCallFunction;
    // The signature has the managed parameter types spelled out, because the lookup is made with
    // them. The function pointers have different types, so they are cast to one common type to be
    // compared.
    struct Case
    {
        const char* signature;
        Native native;
    };
    const Case cases[] = {
        {"CorvaEngine.AudioClip::get_length()", reinterpret_cast<Native>(&AudioClip_get_length)},
        {"CorvaEngine.AudioListener::get_volume()", reinterpret_cast<Native>(&AudioListener_get_volume)},
        {"CorvaEngine.AudioListener::set_pause(System.Boolean)", reinterpret_cast<Native>(&AudioListener_set_pause)},
        {"CorvaEngine.AudioSource::get_volume()", reinterpret_cast<Native>(&AudioSource_get_volume)},
        {"CorvaEngine.AudioSource::set_volume(System.Single)", reinterpret_cast<Native>(&AudioSource_set_volume)},
        {"CorvaEngine.AudioSource::set_pitch(System.Single)", reinterpret_cast<Native>(&AudioSource_set_pitch)},
        {"CorvaEngine.AudioSource::set_time(System.Single)", reinterpret_cast<Native>(&AudioSource_set_time)},
        {"CorvaEngine.AudioSource::get_clip()", reinterpret_cast<Native>(&AudioSource_get_clip)},
        {"CorvaEngine.AudioSource::set_clip(CorvaEngine.AudioClip)", reinterpret_cast<Native>(&AudioSource_set_clip)},
        {"CorvaEngine.AudioSource::Play(System.UInt64)", reinterpret_cast<Native>(&AudioSource_Play)},
        {"CorvaEngine.AudioSource::PlayDelayed(System.Single)", reinterpret_cast<Native>(&AudioSource_PlayDelayed)},
        {"CorvaEngine.AudioSource::Stop()", reinterpret_cast<Native>(&AudioSource_Stop)},
        {"CorvaEngine.AudioSource::INTERNAL_CALL_Pause(CorvaEngine.AudioSource)",
         reinterpret_cast<Native>(&AudioSource_INTERNAL_CALL_Pause)},
        {"CorvaEngine.AudioSource::INTERNAL_CALL_UnPause(CorvaEngine.AudioSource)",
         reinterpret_cast<Native>(&AudioSource_INTERNAL_CALL_UnPause)},
        {"CorvaEngine.AudioSource::get_isPlaying()", reinterpret_cast<Native>(&AudioSource_get_isPlaying)},
        {"CorvaEngine.AudioSource::PlayOneShot(CorvaEngine.AudioClip,System.Single)",
         reinterpret_cast<Native>(&AudioSource_PlayOneShot)},
        {"CorvaEngine.AudioSource::set_loop(System.Boolean)", reinterpret_cast<Native>(&AudioSource_set_loop)},
        {"CorvaEngine.AudioSource::set_playOnAwake(System.Boolean)",
         reinterpret_cast<Native>(&AudioSource_set_playOnAwake)},
        {"CorvaEngine.AudioSource::set_panStereo(System.Single)", reinterpret_cast<Native>(&AudioSource_set_panStereo)},
        {"CorvaEngine.AudioSource::set_spatialBlend(System.Single)",
         reinterpret_cast<Native>(&AudioSource_set_spatialBlend)},
        {"CorvaEngine.AudioSource::set_mute(System.Boolean)", reinterpret_cast<Native>(&AudioSource_set_mute)},
        {"CorvaEngine.AudioSource::set_minDistance(System.Single)",
         reinterpret_cast<Native>(&AudioSource_set_minDistance)},
        {"CorvaEngine.AudioSource::set_maxDistance(System.Single)",
         reinterpret_cast<Native>(&AudioSource_set_maxDistance)},
    };
    // Engine objects of the three types get wrappers of the managed classes.
    AudioClip* clip = MakeClip(0.1f);
    // One object carries both a source and a listener, so the two wrappers are told apart by
    // component and not by game object.
    GameObject& speaker = MakeObject("Speaker");
    EXPECT_EQ(Managed(AddSource(speaker))->GetClass(), CorvaEngine::AudioSource::StaticClass());
    EXPECT_EQ(GetOrCreateScriptingWrapper(&AddListener(speaker))->GetClass(),
              CorvaEngine::AudioListener::StaticClass());
    EXPECT_EQ(Managed(clip)->GetClass(), CorvaEngine::AudioClip::StaticClass());

    const InternalCallList list = GetInternalCallList();
    for (const Case& c : cases)
    {
        EXPECT_EQ(Nakri::LookupInternalCall(c.signature), c.native) << c.signature;
        // Keeps the part before the parenthesis, since the list is keyed without parameters:
        // "CorvaEngine.AudioSource::Play(System.UInt64)" becomes "CorvaEngine.AudioSource::Play".
        // A count of 0 would mean an unregistered call and 2 a duplicate; both fail.
        const std::string name(c.signature, std::string(c.signature).find('('));
        EXPECT_EQ(std::count_if(list.calls, list.calls + list.count,
                                [&](const InternalCallEntry& entry) { return name == entry.name; }),
                  1)
            << name;
    }
}

TEST_F(AudioBindingsTest, PlayStartsPendingWithoutWarningAndRendersFromTheNextUpdate)
{
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeClip(1.0f));
    // Play() without an argument must not go down the deprecated delay path, hence the count of
    // zero below.
    Managed(source)->Play();
    // The source counts as playing from the call on, although its sound is still waiting for the
    // manager's update.
    EXPECT_TRUE(Managed(source)->get_isPlaying());
    EXPECT_EQ(0u, Count(kDeprecatedDelay));
    EXPECT_EQ(0.0f, Peak(Render(1024))) << "nothing before the manager's update";
    // The same render that was silent a moment ago is loud after this update, which shows that the
    // update is what starts the sound.
    Frame();
    EXPECT_GT(Peak(Render(1024)), 0.1f);
}

// Each case gets a fresh source, starts it with one kind of delay and looks for the first frame
// that sounds. Negative delays, minus infinity included, mean now; NaN and plus infinity start
// nothing and log one warning.
TEST_F(AudioBindingsTest, DelaysStartThatLateAndRefuseWhatNamesNoStart)
{
    const unsigned int rate = static_cast<unsigned int>(manager->GetOutputSampleRate());
    // The tolerance for a start: the measured frame may lie up to one mixer block away from the
    // computed one.
    const unsigned int block = static_cast<unsigned int>(manager->GetDSPBufferSize());
    struct Case
    {
        const char* name;
        std::function<void(CorvaEngine::AudioSource*)> play;
        double expectedSeconds; // -1: nothing plays
        // Also decides which object the warning is looked up under: the source's own ID when one
        // is expected, 0 otherwise.
        size_t deprecationWarnings;
    };
    // The integer form counts samples at 44100 a second: 11025 / 44100 = 0.25 seconds. The
    // expected value is then turned into output frames with the real output rate, so the two rates
    // need not agree.
    const Case cases[] = {
        {"samples", [](CorvaEngine::AudioSource* s) { s->Play(uint64_t(11025)); }, 0.25, 1},
        {"seconds", [](CorvaEngine::AudioSource* s) { s->PlayDelayed(0.5f); }, 0.5, 0},
        {"negative", [](CorvaEngine::AudioSource* s) { s->PlayDelayed(-1.0f); }, 0.0, 0},
        {"minus infinity", [](CorvaEngine::AudioSource* s) { s->PlayDelayed(-kInf); }, 0.0, 0},
        {"NaN", [](CorvaEngine::AudioSource* s) { s->PlayDelayed(kNaN); }, -1.0, 0},
        {"plus infinity", [](CorvaEngine::AudioSource* s) { s->PlayDelayed(kInf); }, -1.0, 0},
    };
    // Lets the mixer run for a second first, so the delays are measured from a clock that has
    // already moved away from zero.
    Render(rate);
    for (const Case& c : cases)
    {
        // Cleared for each case because the refused delays are checked by the total number of
        // reports.
        reports.clear();
        AudioSource& source = AddSource(MakeObject(c.name), MakeClip(2.0f));
        c.play(Managed(source));
        EXPECT_EQ(c.deprecationWarnings, Warnings(kDeprecatedDelay, c.deprecationWarnings ? source.GetInstanceID() : 0))
            << c.name;
        Frame();
        // The search covers one second of output, longer than the largest delay of 0.5 seconds,
        // and gives -1 if nothing sounds. At an output rate of 48000, for example, the 0.5 case
        // must begin within a block of frame 24000.
        const long first = FirstSoundingFrame(Render(rate));
        if (c.expectedSeconds < 0.0)
        {
            EXPECT_EQ(first, -1) << c.name;
            // A refused start must not leave the source pending either, unlike the huge but valid
            // delay of the next test.
            EXPECT_FALSE(Managed(source)->get_isPlaying()) << c.name;
            EXPECT_EQ(1u, reports.size()) << c.name << ": one warning";
        }
        else
            EXPECT_NEAR(static_cast<double>(first), c.expectedSeconds * rate, block) << c.name;
        // The clip lasts two seconds, so without this it would still sound in the next case and
        // hide that case's start.
        Managed(source)->Stop();
    }
}

// The largest 64-bit delay is a valid request, not a refused one: the source stays silent but
// counts as playing, because its start lies far in the future.
TEST_F(AudioBindingsTest, AHugeSampleDelaySaturatesInsteadOfWrapping)
{
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeClip(1.0f));
    Managed(source)->Play(std::numeric_limits<uint64_t>::max());
    Frame();
    EXPECT_EQ(-1, FirstSoundingFrame(Render(4096))) << "a wrapped start would be in the past and play now";
    EXPECT_TRUE(Managed(source)->get_isPlaying());
}

// Two parts on one source: first Stop must end both kinds of playback, then Pause and UnPause must
// keep the play position.
TEST_F(AudioBindingsTest, StopEndsOneShotsAndPauseResumesAtTheSameSample)
{
    AudioClip* clip = MakeClip(1.0f);
    AudioSource& source = AddSource(MakeObject("Speaker"), clip);
    CorvaEngine::AudioSource* managed = Managed(source);
    // The one-shot and the main sound run together, so the silence after Stop proves that both
    // have ended.
    managed->PlayOneShot(Managed(clip));
    managed->Play();
    Frame();
    Render(2048);
    managed->Stop();
    // Checked before the next update: the state changes with the call itself, while the silence is
    // checked after an update.
    EXPECT_FALSE(managed->get_isPlaying());
    Frame();
    EXPECT_EQ(0.0f, Peak(Render(1024)));

    managed->Play();
    Frame();
    Render(4096);
    managed->Pause();
    // Read straight after Pause. Rendering another 4096 frames must not move it, which is the
    // check that follows.
    const unsigned int paused = PositionOf(source.GetMainChannel());
    Frame();
    Render(4096);
    EXPECT_EQ(paused, PositionOf(source.GetMainChannel()));
    managed->UnPause();
    Frame();
    // No output is rendered between UnPause and this line, so the position must still be the
    // paused one. A restart from the beginning would show as 0.
    EXPECT_EQ(paused, PositionOf(source.GetMainChannel()));
    EXPECT_GT(Peak(Render(1024)), 0.1f);
}

// The loudness of a one-shot is source volume times scale. The second half covers calls that must
// do nothing: scales that are not finite, and clips that are null or destroyed.
TEST_F(AudioBindingsTest, OneShotsScaleTheSourceVolumeAndIgnoreMissingClipsAndBadScales)
{
    AudioClip* clip = MakeClip(1.0f, 0.5f);
    AudioSource& source = AddSource(MakeObject("Speaker"));
    CorvaEngine::AudioSource* managed = Managed(source);
    managed->PlayOneShot(Managed(clip), 1.0f);
    Frame();
    // The reference level, taken at volume 1 and scale 1. The later peaks are compared with it as
    // ratios, so the clip's absolute level does not matter.
    const float full = Peak(Render(1024));
    ASSERT_GT(full, 0.1f);
    managed->Stop();
    // This volume stays on the source for the next two measurements: 0.8 * 0.5 = 0.4 with the
    // explicit scale, and 0.8 * 1 = 0.8 with the short form.
    managed->set_volume(0.8f);
    managed->PlayOneShot(Managed(clip), 0.5f);
    Frame();
    EXPECT_NEAR(Peak(Render(1024)), full * 0.4f, 0.005f);
    managed->Stop();
    managed->PlayOneShot(Managed(clip));
    Frame();
    EXPECT_NEAR(Peak(Render(1024)), full * 0.8f, 0.005f) << "the short form passes 1";
    managed->Stop();

    for (float scale : {kNaN, kInf, -kInf})
    {
        // Cleared in each round, so that the count of 1 belongs to this scale alone.
        reports.clear();
        managed->PlayOneShot(Managed(clip), scale);
        EXPECT_FALSE(managed->get_isPlaying()) << scale;
        EXPECT_EQ(1u, reports.size()) << scale;
    }

    AudioClip* goneClip = MakeClip(1.0f);
    // The wrapper has to be taken before the clip is destroyed; afterwards it stands for a clip
    // that is gone.
    CorvaEngine::AudioClip* dead = Managed(goneClip);
    DestroySingleObject(goneClip);
    // Takes the destroyed clip out of the fixture's list, so teardown does not touch it again.
    // This works because it was the last clip made.
    clips.pop_back();
    CorvaEngine::AudioSource* deadSource = DeadSource();
    // The clip is tested before the receiver: without a usable clip even a dead or null source
    // raises nothing. With a live clip the same receivers raise, as the test of dead receivers
    // shows. The native is called directly because a method cannot be called on a null pointer.
    for (CorvaEngine::AudioSource* receiver : {managed, deadSource, static_cast<CorvaEngine::AudioSource*>(nullptr)})
        for (CorvaEngine::AudioClip* nothing : {static_cast<CorvaEngine::AudioClip*>(nullptr), dead})
            EXPECT_EQ(nullptr, RaisedBy([&] { AudioSource_PlayOneShot(receiver, nothing, 1.0f); }).klass);
    EXPECT_FALSE(managed->get_isPlaying());
}

// Sets values outside the allowed ranges and reads most results from the native fields, so a
// getter that clamped on its own could not hide an unclamped store.
TEST_F(AudioBindingsTest, SettersClampFloorAndStore)
{
    AudioSource& source = AddSource(MakeObject("Speaker"));
    CorvaEngine::AudioSource* managed = Managed(source);
    managed->set_volume(1.5f);
    EXPECT_EQ(1.0f, managed->get_volume());
    managed->set_volume(-1.0f);
    EXPECT_EQ(0.0f, source.m_Volume);
    managed->set_panStereo(-2.0f);
    EXPECT_EQ(-1.0f, source.m_Pan2D);
    managed->set_spatialBlend(3.0f);
    // The blend is kept as a curve: 3 is clamped to 1 and stored as a single key at 0 with the
    // value 1.
    EXPECT_EQ((KeyList{{0.0f, 1.0f}}), Keys(source.m_PanLevelCustomCurve));
    managed->set_minDistance(-3.0f);
    EXPECT_EQ(0.0f, source.m_MinDistance);
    // The minimum is raised to 1 first, so that the maximum of 0.5 falls below it and has to be
    // lifted to 1.
    managed->set_minDistance(1.0f);
    managed->set_maxDistance(0.5f);
    EXPECT_EQ(1.0f, source.m_MaxDistance) << "at least the minimum";
    managed->set_loop(true);
    EXPECT_TRUE(source.m_Loop);
    managed->set_mute(true);
    EXPECT_TRUE(source.m_Mute);
    managed->set_playOnAwake(true);
    EXPECT_TRUE(source.m_PlayOnAwake);
    // Tried both ways, so a setter that ignored its argument and stored true would fail.
    managed->set_playOnAwake(false);
    EXPECT_FALSE(source.m_PlayOnAwake);
}

// A value that is not finite is dropped and the stored one kept. The check comes before the
// receiver test, which the last loop shows with a dead and a null source.
TEST_F(AudioBindingsTest, NonFiniteFloatsKeepTheValueWithOneWarning)
{
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeClip(1.0f));
    CorvaEngine::AudioSource* managed = Managed(source);
    const int32_t id = source.GetInstanceID();
    for (float value : {kNaN, kInf})
    {
        reports.clear();
        managed->set_volume(value);
        managed->set_pitch(value);
        managed->set_time(value);
        // One report for each of the three setters; the values compared below are those the source
        // had before the calls.
        EXPECT_EQ(3u, reports.size()) << value;
        EXPECT_EQ(1.0f, source.m_Volume);
        EXPECT_EQ(1.0f, source.m_Pitch);
        EXPECT_EQ(0u, source.GetStartPosition());
    }
    const std::string infinite = "Attempt to set pitch to infinite value from script ignored!";
    const std::string nan = "Attempt to set pitch to NaN value from script ignored!";
    reports.clear();
    // Minus infinity shares its text with plus infinity; NaN has a text of its own. On a live
    // source the warning carries the source's ID.
    managed->set_pitch(-kInf);
    EXPECT_EQ(1u, Warnings(infinite, id));
    CorvaEngine::AudioSource* dead = DeadSource();
    // With a NaN or infinite pitch these receivers raise nothing, since the value is refused
    // before the receiver is looked at. The warning then names no object, so its ID is 0.
    for (CorvaEngine::AudioSource* receiver : {dead, static_cast<CorvaEngine::AudioSource*>(nullptr)})
    {
        reports.clear();
        EXPECT_EQ(nullptr, RaisedBy([&] { AudioSource_set_pitch(receiver, kNaN); }).klass);
        EXPECT_EQ(nullptr, RaisedBy([&] { AudioSource_set_pitch(receiver, kInf); }).klass);
        EXPECT_EQ(1u, Warnings(nan, 0));
        EXPECT_EQ(1u, Warnings(infinite, 0));
    }
}

// At pitch 2 the clip is read twice as fast: 4800 rendered frames move the position by about 9600.
// The tolerance is one mixer block, doubled because the position moves at double speed.
TEST_F(AudioBindingsTest, PitchTwoHalvesThePeriod)
{
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeClip(2.0f));
    CorvaEngine::AudioSource* managed = Managed(source);
    managed->set_pitch(2.0f);
    managed->Play();
    Frame();
    Render(4800);
    EXPECT_NEAR(static_cast<double>(PositionOf(source.GetMainChannel())), 9600.0,
                static_cast<double>(manager->GetDSPBufferSize()) * 2);
}

// The time is turned into a frame of the clip with the clip's own rate, which is set to 44100 here
// to make the numbers exact.
TEST_F(AudioBindingsTest, TimeBecomesTheStartFrameNegativeIsZeroHugeSaturates)
{
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeClip(2.0f, 0.5f, 44100));
    CorvaEngine::AudioSource* managed = Managed(source);
    managed->set_time(1.5f);
    // 1.5 * 44100 = 66150.
    EXPECT_EQ(66150u, source.GetStartPosition());
    // Set after a nonzero position, so the zero that follows comes from this call and not from a
    // fresh source.
    managed->set_time(-2.0f);
    EXPECT_EQ(0u, source.GetStartPosition());
    // Far beyond what 32 bits can hold once multiplied by the rate, so the start frame stops at
    // 4294967295 instead of wrapping round to some small frame.
    managed->set_time(3e38f);
    EXPECT_EQ(std::numeric_limits<uint32_t>::max(), source.GetStartPosition());
}

// Wrappers are compared by address: scripts compare object references, so one clip must keep
// giving the same managed object.
TEST_F(AudioBindingsTest, ClipGivesOneWrapperAndNullOrDestroyedClears)
{
    AudioClip* clip = MakeClip(1.0f);
    AudioSource& source = AddSource(MakeObject("Speaker"));
    CorvaEngine::AudioSource* managed = Managed(source);
    // A source without a clip gives null, not a wrapper around nothing.
    EXPECT_EQ(nullptr, managed->get_clip());
    managed->set_clip(Managed(clip));
    EXPECT_EQ(Managed(clip), managed->get_clip());
    EXPECT_EQ(managed->get_clip(), managed->get_clip());
    managed->set_clip(nullptr);
    // Read from the native source, to show that the clip was really taken off and not just hidden
    // by the getter.
    EXPECT_EQ(nullptr, source.GetAudioClip());

    AudioClip* gone = MakeClip(1.0f);
    CorvaEngine::AudioClip* dead = Managed(gone);
    // A live clip is put back first. Without it the source would already be empty, and clearing it
    // with the dead wrapper would prove nothing.
    managed->set_clip(Managed(clip));
    DestroySingleObject(gone);
    clips.pop_back();
    // The managed object itself is not null here, but its native clip is gone, and it clears the
    // source just as null does.
    managed->set_clip(dead);
    EXPECT_EQ(nullptr, source.GetAudioClip());
}

// Covers the clip getter and the static listener calls, which take no receiver.
TEST_F(AudioBindingsTest, ClipLengthListenerVolumeAndPause)
{
    AudioClip* clip = MakeClip(1.25f);
    EXPECT_EQ(clip->GetLength(), Managed(clip)->get_length());
    EXPECT_EQ(manager->GetVolume(), CorvaEngine::AudioListener::get_volume());

    AudioSource& source = AddSource(MakeObject("Speaker"), clip);
    // Looping keeps the source sounding through the three measurements, so silence can come only
    // from the pause.
    source.m_Loop = true;
    Managed(source)->Play();
    Frame();
    EXPECT_GT(Peak(Render(1024)), 0.1f);
    // Pausing the listener silences the output without a call on the source, and taking the pause
    // back brings the sound back without another Play.
    CorvaEngine::AudioListener::set_pause(true);
    Frame();
    EXPECT_EQ(0.0f, Peak(Render(1024)));
    CorvaEngine::AudioListener::set_pause(false);
    Frame();
    EXPECT_GT(Peak(Render(1024)), 0.1f);
}

// Goes through the members twice, since a dead wrapper and a null pointer are different inputs. In
// both cases the class must be NullReferenceException and the message empty.
TEST_F(AudioBindingsTest, DeadReceiversRaiseNullReferenceWithAnEmptyMessage)
{
    CorvaEngine::AudioSource* dead = DeadSource();
    AudioClip* clip = MakeClip(1.0f);
    // PlayOneShot ignores the call when it has no clip, before it looks at the receiver, so a live
    // clip is needed to reach the receiver test.
    CorvaEngine::AudioClip* liveClip = Managed(clip);
    // These go through the wrapper's methods, so the way from the wrapper to its native is covered
    // too.
    const std::pair<const char*, std::function<void(CorvaEngine::AudioSource*)>> members[] = {
        {"get_volume", [](CorvaEngine::AudioSource* s) { s->get_volume(); }},
        {"set_volume", [](CorvaEngine::AudioSource* s) { s->set_volume(1.0f); }},
        {"set_pitch", [](CorvaEngine::AudioSource* s) { s->set_pitch(1.0f); }},
        {"set_time", [](CorvaEngine::AudioSource* s) { s->set_time(1.0f); }},
        {"get_clip", [](CorvaEngine::AudioSource* s) { s->get_clip(); }},
        {"set_clip", [](CorvaEngine::AudioSource* s) { s->set_clip(nullptr); }},
        {"Play", [](CorvaEngine::AudioSource* s) { s->Play(); }},
        {"PlayDelayed", [](CorvaEngine::AudioSource* s) { s->PlayDelayed(1.0f); }},
        {"Stop", [](CorvaEngine::AudioSource* s) { s->Stop(); }},
        {"Pause", [](CorvaEngine::AudioSource* s) { s->Pause(); }},
        {"UnPause", [](CorvaEngine::AudioSource* s) { s->UnPause(); }},
        {"isPlaying", [](CorvaEngine::AudioSource* s) { s->get_isPlaying(); }},
        {"PlayOneShot", [&](CorvaEngine::AudioSource* s) { s->PlayOneShot(liveClip); }},
        {"set_loop", [](CorvaEngine::AudioSource* s) { s->set_loop(true); }},
        {"set_playOnAwake", [](CorvaEngine::AudioSource* s) { s->set_playOnAwake(true); }},
        {"set_panStereo", [](CorvaEngine::AudioSource* s) { s->set_panStereo(0.0f); }},
        {"set_spatialBlend", [](CorvaEngine::AudioSource* s) { s->set_spatialBlend(0.0f); }},
        {"set_mute", [](CorvaEngine::AudioSource* s) { s->set_mute(true); }},
        {"set_minDistance", [](CorvaEngine::AudioSource* s) { s->set_minDistance(1.0f); }},
        {"set_maxDistance", [](CorvaEngine::AudioSource* s) { s->set_maxDistance(1.0f); }},
    };
    for (const auto& [name, member] : members)
    {
        // The init capture is needed because C++17 does not let a lambda capture a structured
        // binding by its name.
        const Raised raised = RaisedBy([&, &member = member] { member(dead); });
        EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass()) << name;
        EXPECT_EQ(raised.message, "") << name;
    }
    // A null receiver reaches the natives as it is.
    using Source = CorvaEngine::AudioSource*;
    // The natives are called as plain functions here, because calling a member function on a null
    // pointer is undefined in C++. Play appears twice, as a delay of 0 and a nonzero one differ in
    // whether the deprecation warning is logged.
    const std::pair<const char*, std::function<void()>> natives[] = {
        {"get_volume", [] { AudioSource_get_volume(nullptr); }},
        {"set_volume", [] { AudioSource_set_volume(nullptr, 1.0f); }},
        {"set_pitch", [] { AudioSource_set_pitch(nullptr, 1.0f); }},
        {"set_time", [] { AudioSource_set_time(nullptr, 1.0f); }},
        {"get_clip", [] { AudioSource_get_clip(nullptr); }},
        {"set_clip", [] { AudioSource_set_clip(nullptr, nullptr); }},
        {"Play", [] { AudioSource_Play(nullptr, 0); }},
        {"Play with a delay", [] { AudioSource_Play(nullptr, 100); }},
        {"PlayDelayed", [] { AudioSource_PlayDelayed(nullptr, 1.0f); }},
        {"Stop", [] { AudioSource_Stop(nullptr); }},
        {"Pause", [] { AudioSource_INTERNAL_CALL_Pause(Source(nullptr)); }},
        {"UnPause", [] { AudioSource_INTERNAL_CALL_UnPause(Source(nullptr)); }},
        {"isPlaying", [] { AudioSource_get_isPlaying(nullptr); }},
        {"PlayOneShot", [&] { AudioSource_PlayOneShot(nullptr, liveClip, 1.0f); }},
        {"set_loop", [] { AudioSource_set_loop(nullptr, ScriptingBool(true)); }},
        {"set_playOnAwake", [] { AudioSource_set_playOnAwake(nullptr, ScriptingBool(true)); }},
        {"set_panStereo", [] { AudioSource_set_panStereo(nullptr, 0.0f); }},
        {"set_spatialBlend", [] { AudioSource_set_spatialBlend(nullptr, 0.0f); }},
        {"set_mute", [] { AudioSource_set_mute(nullptr, ScriptingBool(true)); }},
        {"set_minDistance", [] { AudioSource_set_minDistance(nullptr, 1.0f); }},
        {"set_maxDistance", [] { AudioSource_set_maxDistance(nullptr, 1.0f); }},
    };
    for (const auto& [name, native] : natives)
    {
        const Raised raised = RaisedBy(native);
        EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass()) << "null, " << name;
        EXPECT_EQ(raised.message, "") << "null, " << name;
    }
    // The deprecation warning comes before the receiver test, so it names no object.
    for (CorvaEngine::AudioSource* receiver : {dead, static_cast<CorvaEngine::AudioSource*>(nullptr)})
    {
        reports.clear();
        // Any nonzero delay takes the deprecated path. The call logs its warning and still raises,
        // so both effects are checked.
        EXPECT_EQ(RaisedBy([&] { AudioSource_Play(receiver, 100); }).klass,
                  System::NullReferenceException::StaticClass());
        EXPECT_EQ(1u, Warnings(kDeprecatedDelay, 0));
    }
    AudioClip* gone = MakeClip(1.0f);
    CorvaEngine::AudioClip* deadClip = Managed(gone);
    DestroySingleObject(gone);
    clips.pop_back();
    // The clip's length getter has a receiver of its own kind, and a destroyed clip and a null one
    // must raise alike.
    for (CorvaEngine::AudioClip* nothing : {deadClip, static_cast<CorvaEngine::AudioClip*>(nullptr)})
        EXPECT_EQ(RaisedBy([&] { AudioClip_get_length(nothing); }).klass,
                  System::NullReferenceException::StaticClass());
}

// Works on an open engine assembly: three classes and three methods are found, and the seventh
// entry, the camera class, stays null without a log entry about it.
TEST_F(AudioBindingsTest, TheCacheHasItsSevenEntriesBuiltOnceAndReplacedByARebuild)
{
    reports.clear();
    // Starts from a fresh cache, so the reports checked below include those of this build.
    RebuildScriptingClassCaches();
    const AudioScriptingClasses& classes = GetAudioScriptingClasses();
    // The variant that does not build gives the same object, so both ways of asking share one
    // cache.
    EXPECT_EQ(&classes, GetAudioScriptingClassesIfBuilt());
    EXPECT_EQ(&classes, &GetAudioScriptingClasses()) << "built once";
    EXPECT_EQ(classes.audioClipPlayable,
              FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine.Audio", "AudioClipPlayable"));
    EXPECT_EQ(classes.audioMixerPlayable,
              FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine.Audio", "AudioMixerPlayable"));
    EXPECT_EQ(classes.audioPlayableOutput,
              FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine.Audio", "AudioPlayableOutput"));
    // These are asserted rather than expected, because the names are read through the pointers
    // next.
    ASSERT_NE(nullptr, classes.invokePCMReaderCallback_Internal);
    ASSERT_NE(nullptr, classes.invokePCMSetPositionCallback_Internal);
    ASSERT_NE(nullptr, classes.invokeOnAudioConfigurationChanged);
    EXPECT_EQ(std::string(classes.invokePCMReaderCallback_Internal->GetName()), "InvokePCMReaderCallback_Internal");
    EXPECT_EQ(std::string(classes.invokePCMSetPositionCallback_Internal->GetName()),
              "InvokePCMSetPositionCallback_Internal");
    EXPECT_EQ(std::string(classes.invokeOnAudioConfigurationChanged->GetName()), "InvokeOnAudioConfigurationChanged");
    EXPECT_EQ(nullptr, classes.webCamDevice);
    // Other modules' caches may log what they miss; not the camera list.
    for (const Report& report : reports)
        EXPECT_EQ(report.message.find("WebCamDevice"), std::string::npos) << report.message;
    // The class pointer is copied out, so the comparison after the rebuild does not read through
    // the reference to the earlier cache.
    const auto* first = classes.audioClipPlayable;
    RebuildScriptingClassCaches();
    EXPECT_EQ(first, GetAudioScriptingClasses().audioClipPlayable);
}

// Without the engine assembly every class and method of the cache is missing:
// each is logged, the camera list is not. The cache is built on its first
// use, once, and a rebuild after the assembly is open replaces it.
TEST_F(AudioBindingsTest, TheCacheLogsWhatIsMissingButTheCameraListAndIsReplacedByARebuild)
{
    // The order matters: the assembly is closed, a manager without it is loaded, and only then are
    // the caches dropped. A cache built earlier would still hold the classes it had found.
    assembly.reset();
    MonoManager* bare = NewTestObject<MonoManager>();
    bare->AfterLoad(0);
    CleanupScriptingClassCaches();
    ASSERT_EQ(nullptr, GetAudioScriptingClassesIfBuilt());
    reports.clear();
    // Kept as a pointer so that a second call can be compared by address. This first call is the
    // one that builds the cache and logs.
    const AudioScriptingClasses* missing = &GetAudioScriptingClasses();
    EXPECT_EQ(missing, GetAudioScriptingClassesIfBuilt());
    std::vector<std::string> errors;
    for (const Report& report : reports)
    {
        EXPECT_EQ(report.message.find("WebCamDevice"), std::string::npos) << report.message;
        // Collects errors only, in the order they were logged, because other reports may be mixed
        // in.
        if (report.mode == kLogModeError)
            errors.push_back(report.message);
    }
    const std::vector<std::string> expected = {
        "Unable to find type [CorvaEngine.dll]CorvaEngine.Audio.AudioClipPlayable",
        "Unable to find type [CorvaEngine.dll]CorvaEngine.Audio.AudioMixerPlayable",
        "Unable to find type [CorvaEngine.dll]CorvaEngine.Audio.AudioPlayableOutput",
        "Unable to find method InvokePCMReaderCallback_Internal in [CorvaEngine.dll]CorvaEngine.AudioClip",
        "Unable to find method InvokePCMSetPositionCallback_Internal in [CorvaEngine.dll]CorvaEngine.AudioClip",
        "Unable to find method InvokeOnAudioConfigurationChanged in [CorvaEngine.dll]CorvaEngine.AudioSettings",
    };
    // Comparing whole lists fixes the order too: first the three types, then the three methods. A
    // further error would fail the test as well.
    EXPECT_EQ(expected, errors);
    EXPECT_EQ(nullptr, missing->audioClipPlayable);
    EXPECT_EQ(nullptr, missing->invokeOnAudioConfigurationChanged);
    // A failed lookup is remembered like a successful one: the second call gives the same cache
    // and logs nothing, instead of searching again.
    reports.clear();
    EXPECT_EQ(missing, &GetAudioScriptingClasses()) << "built once";
    EXPECT_TRUE(reports.empty());

    // The bare manager is removed before the assembly is opened again, so the rebuild finds the
    // classes through the newly opened one. The pointer to the earlier cache is not used after
    // this.
    DestroySingleObject(bare);
    assembly = std::make_unique<AudioScriptingTests::ScopedEngineAssembly>();
    RebuildScriptingClassCaches();
    const AudioScriptingClasses& found = GetAudioScriptingClasses();
    EXPECT_NE(nullptr, found.audioClipPlayable);
    EXPECT_NE(nullptr, found.invokePCMReaderCallback_Internal);
    EXPECT_NE(nullptr, found.invokeOnAudioConfigurationChanged);
}

TEST_F(AudioBindingsTest, TheNoticeReachesTheHandlerAndDoesNothingWithoutOne)
{
    const Nakri::MethodInfo* notice = GetAudioScriptingClasses().invokeOnAudioConfigurationChanged;
    ASSERT_NE(nullptr, notice);
    CorvaEngine::AudioSettings::InvokeOnAudioConfigurationChanged(true);
    EXPECT_EQ(std::vector<bool>{true}, GetStandIns().configurationChanges);
    CorvaEngine::AudioSettings::s_OnAudioConfigurationChanged = nullptr;
    EXPECT_EQ(nullptr, RaisedBy([] { CorvaEngine::AudioSettings::InvokeOnAudioConfigurationChanged(false); }).klass);
    // Still the one entry from the first call: with the handler gone, the second call neither
    // raised nor recorded anything.
    EXPECT_EQ(1u, GetStandIns().configurationChanges.size());
}

// The engine calls the clip's entries by their method handles, on any clip:
// one without callbacks must take the call and leave the block alone. The
// stream thread reads the callbacks at fixed places after the native pointer.
TEST_F(AudioBindingsTest, ClipEntriesWithoutCallbacksDoNothingAndTheCallbacksFollowTheNativePointer)
{
    const AudioScriptingClasses& classes = GetAudioScriptingClasses();
    ASSERT_NE(nullptr, classes.invokePCMReaderCallback_Internal);
    ASSERT_NE(nullptr, classes.invokePCMSetPositionCallback_Internal);
    CorvaEngine::AudioClip* managed = Managed(MakeClip(1.0f));
    // Confirms that the clip has no callbacks at all; otherwise the calls below would test
    // something else.
    ASSERT_EQ(nullptr, managed->m_PCMReaderCallback);
    ASSERT_EQ(nullptr, managed->m_PCMSetPositionCallback);
    // Filled with 0.5 and not left at zero, so that a reader which cleared the block would be
    // noticed too.
    Nakri::Array<float>* samples = Nakri::Array<float>::New(4);
    for (int32_t i = 0; i < samples->GetLength(); ++i)
        (*samples)[i] = 0.5f;

    // Receives what the invoked method raises. Null after each call means that the method returned
    // normally.
    System::Exception* exception = nullptr;
    ScriptingInvocation reader(managed, classes.invokePCMReaderCallback_Internal);
    reader.Arguments().AddArray(samples);
    reader.Invoke(&exception);
    EXPECT_EQ(nullptr, exception);
    for (int32_t i = 0; i < samples->GetLength(); ++i)
        EXPECT_EQ(0.5f, (*samples)[i]) << i;
    ScriptingInvocation setPosition(managed, classes.invokePCMSetPositionCallback_Internal);
    setPosition.Arguments().AddInt(100);
    setPosition.Invoke(&exception);
    EXPECT_EQ(nullptr, exception);

    // The expected places are worked out from the real offset of m_CachedPtr, so they hold for any
    // object header size. With 8-byte pointers the two callbacks lie 8 and 16 bytes after it.
    const Nakri::FieldInfo* pointer = CorvaEngine::Object::StaticClass()->FindField("m_CachedPtr");
    ASSERT_NE(nullptr, pointer);
    const std::vector<const Nakri::FieldInfo*>& fields = CorvaEngine::AudioClip::StaticClass()->GetFields();
    // The class must declare exactly these two fields. Another one would fail here, before it
    // could shift the callbacks.
    ASSERT_EQ(2u, fields.size());
    const struct
    {
        const Nakri::ClassInfo* type;
        int32_t offset;
    } expected[] = {
        {CorvaEngine::AudioClip::PCMReaderCallback::StaticClass(), pointer->GetOffset() + int32_t(sizeof(void*))},
        {CorvaEngine::AudioClip::PCMSetPositionCallback::StaticClass(),
         pointer->GetOffset() + 2 * int32_t(sizeof(void*))},
    };
    for (size_t i = 0; i < fields.size(); ++i)
    {
        EXPECT_EQ(expected[i].type, fields[i]->GetType()) << fields[i]->GetName();
        EXPECT_EQ(expected[i].offset, fields[i]->GetOffset()) << fields[i]->GetName();
        // A static field is not part of the object, so its offset would say nothing about where a
        // callback lies in the instance.
        EXPECT_FALSE(fields[i]->IsStatic()) << fields[i]->GetName();
    }
}

// Writes i + 1 into sample i, after what an earlier reader wrote.
std::vector<int> g_ReaderOrder;
// Assigns, while SecondReader adds. In the right order a sample becomes 0.25 + 0.25 = 0.5; the
// other way round the assignment would wipe out the addition and leave 0.25.
void FirstReader(System::Object*, Nakri::Array<float>* data)
{
    g_ReaderOrder.push_back(1);
    for (int32_t i = 0; i < data->GetLength(); ++i)
        (*data)[i] = 0.25f;
}
void SecondReader(System::Object*, Nakri::Array<float>* data)
{
    g_ReaderOrder.push_back(2);
    for (int32_t i = 0; i < data->GetLength(); ++i)
        (*data)[i] += 0.25f;
}
// Notes that it was called but leaves the block as it was handed over, so whatever was already in
// the block is what gets used.
void SilentReader(System::Object*, Nakri::Array<float>*)
{
    g_ReaderOrder.push_back(0);
}

// Two delegates combined into one must run in the order they were added, and the block must hold
// the result of both when it is copied into the sound.
TEST_F(AudioBindingsTest, AGeneratedClipRendersWhatItsReadersWriteInOrder)
{
    AudioClip* clip = NewTestObject<AudioClip>();
    clip->Reset();
    // Made by hand and not with MakeClip, so it has to be put into the fixture's list here.
    clips.push_back(clip);
    CorvaEngine::AudioClip* managed = Managed(clip);
    // Combine returns the general delegate type, hence the cast back. The null target goes with
    // plain functions, which ignore their first parameter.
    managed->m_PCMReaderCallback = static_cast<CorvaEngine::AudioClip::PCMReaderCallback*>(
        System::MulticastDelegate::Combine(CorvaEngine::AudioClip::PCMReaderCallback::New(nullptr, &FirstReader),
                                           CorvaEngine::AudioClip::PCMReaderCallback::New(nullptr, &SecondReader)));
    // The list is a global that other tests write to as well, so entries from earlier readers must
    // go first.
    g_ReaderOrder.clear();
    // With false as the last argument the readers run during this call, before anything plays, so
    // their order can be checked straight away. The callback has to be set before it.
    ASSERT_TRUE(clip->CreateUserSound("Generated", 48000, 1, 48000, false));
    ASSERT_GE(g_ReaderOrder.size(), 2u);
    EXPECT_EQ(1, g_ReaderOrder[0]);
    EXPECT_EQ(2, g_ReaderOrder[1]);
    AudioSource& source = AddSource(MakeObject("Speaker"));
    CorvaEngine::AudioSource* speaker = Managed(source);
    speaker->set_clip(managed);
    speaker->Play();
    Frame();
    const float generated = Peak(Render(1024));
    speaker->Stop();
    // The same level from a stored clip of 0.5 throughout.
    speaker->set_clip(Managed(MakeClip(1.0f, 0.5f)));
    speaker->Play();
    Frame();
    // The stored clip holds 0.5, which is what the two readers add up to. Comparing two rendered
    // peaks leaves out whatever the mixer does to the level.
    EXPECT_NEAR(generated, Peak(Render(1024)), 0.005f);
    EXPECT_GT(generated, 0.1f);
}

TEST_F(AudioBindingsTest, AReaderThatWritesNothingRendersSilenceNotAnotherClipsSamples)
{
    // A clip whose reader fills the shared block, then one whose reader does not.
    AudioClip* loud = NewTestObject<AudioClip>();
    loud->Reset();
    clips.push_back(loud);
    AudioScriptingTests::AttachStandIns(*loud);
    // Must be set before CreateUserSound, which is when the reader fills the block.
    GetStandIns().fill = 0.75f;
    ASSERT_TRUE(loud->CreateUserSound("Loud", 4800, 1, 48000, false));

    AudioClip* quietClip = NewTestObject<AudioClip>();
    quietClip->Reset();
    clips.push_back(quietClip);
    Managed(quietClip)->m_PCMReaderCallback = CorvaEngine::AudioClip::PCMReaderCallback::New(nullptr, &SilentReader);
    // The order of the two clips is the point: the loud one has just filled the shared block with
    // 0.75, so a block handed on without being cleared would be heard from this one.
    ASSERT_TRUE(quietClip->CreateUserSound("Quiet", 4800, 1, 48000, false));
    AudioSource& source = AddSource(MakeObject("Speaker"), quietClip);
    Managed(source)->Play();
    Frame();
    EXPECT_EQ(0.0f, Peak(Render(1024)));
}

// Writes 0.75 everywhere, then raises: none of it may play.
void WritingThenRaisingReader(System::Object*, Nakri::Array<float>* data)
{
    // Recorded before the raise, so the length of the list equals the number of calls even though
    // none of them returns normally.
    g_ReaderOrder.push_back(3);
    for (int32_t i = 0; i < data->GetLength(); ++i)
        (*data)[i] = 0.75f;
    Nakri::RaiseArgumentException("the reader raised");
}

std::vector<int32_t> g_Positions;
void RecordPosition(System::Object*, int32_t position)
{
    g_Positions.push_back(position);
}

// A raising reader does not make the clip fail: creation succeeds, each raise is logged with the
// clip's ID, and the samples stay silent although 0.75 had been written to the block.
TEST_F(AudioBindingsTest, ARaisingReaderIsLoggedAgainstItsClipAndItsBlockIsNotCopied)
{
    AudioClip* clip = NewTestObject<AudioClip>();
    clip->Reset();
    clips.push_back(clip);
    Managed(clip)->m_PCMReaderCallback =
        CorvaEngine::AudioClip::PCMReaderCallback::New(nullptr, &WritingThenRaisingReader);
    g_ReaderOrder.clear();
    reports.clear();
    ASSERT_TRUE(clip->CreateUserSound("Raising", 4800, 1, 48000, false));
    ASSERT_FALSE(g_ReaderOrder.empty());
    size_t logged = 0;
    // The mode is tested as a bit, because a report may carry other bits besides the exception
    // one.
    for (const Report& report : reports)
        if ((report.mode & kLogModeException) != 0)
        {
            ++logged;
            EXPECT_EQ(clip->GetInstanceID(), report.instanceID) << report.message;
            EXPECT_NE(report.message.find("the reader raised"), std::string::npos) << report.message;
        }
    // Ties the log to the calls: a raise that was swallowed, or one that was logged twice, would
    // make the two numbers differ.
    EXPECT_EQ(g_ReaderOrder.size(), logged) << "one report a block";
    AudioSource& source = AddSource(MakeObject("Speaker"), clip);
    Managed(source)->Play();
    Frame();
    EXPECT_EQ(0.0f, Peak(Render(1024))) << "the raising reader's samples are not used";
}

TEST_F(AudioBindingsTest, SettingTheTimeOfAPlayingScriptStreamReachesItsSetPositionDelegate)
{
    AudioClip* clip = NewTestObject<AudioClip>();
    clip->Reset();
    clips.push_back(clip);
    // Attached before the position callback is replaced, so the stream has a reader for its
    // samples while this test supplies just the position part.
    AudioScriptingTests::AttachStandIns(*clip);
    CorvaEngine::AudioClip* managed = Managed(clip);
    managed->m_PCMSetPositionCallback = CorvaEngine::AudioClip::PCMSetPositionCallback::New(nullptr, &RecordPosition);
    // The last argument makes this a stream, so its samples are asked for during playback. It
    // holds 96000 samples at 48000 a second, which is 2 seconds, so 0.5 lies well inside it.
    ASSERT_TRUE(clip->CreateUserSound("Stream", 96000, 1, 48000, true));
    AudioSource& source = AddSource(MakeObject("Speaker"), clip);
    Managed(source)->Play();
    Frame();
    Render(1024);
    // Creating or starting the stream may already have set a position; only the one caused by
    // set_time is to be left.
    g_Positions.clear();
    Managed(source)->set_time(0.5f);
    // 0.5 * 48000 = 24000, given to the delegate in samples and exactly once.
    EXPECT_EQ(std::vector<int32_t>{24000}, g_Positions);
}

// The kit asks a script clip for blocks through its read callback: after the
// first block of a length, the managed reader is handed the same array.
TEST_F(AudioBindingsTest, ReaderBlocksAfterTheFirstAllocateNoManagedMemory)
{
    AudioClip* clip = NewTestObject<AudioClip>();
    clip->Reset();
    clips.push_back(clip);
    AudioScriptingTests::AttachStandIns(*clip);
    ASSERT_TRUE(clip->CreateUserSound("Stream", 480000, 2, 48000, true));
    // Goes down to the raw sound because the read callback is called directly below, with the
    // handle the kit would pass.
    SoundHandle::Instance* instance = clip->m_Sound.GetInstance();
    ASSERT_TRUE(instance != nullptr && instance->m_Sound != nullptr);
    FMOD_SOUND* sound = reinterpret_cast<FMOD_SOUND*>(instance->m_Sound);
    GetStandIns().fill = 0.25f;
    // The cached array's own length, then the kit's usual block.
    for (unsigned int bytes : {16384u, 8192u})
    {
        std::vector<float> block(bytes / sizeof(float));
        // The warm-up for this length, left out of the measurement, since the first block of a
        // length may still allocate its managed array.
        ASSERT_EQ(FMOD_OK, AudioClip::ScriptPCMReadCallback(sound, block.data(), bytes));
        const int readsBefore = GetStandIns().readerCalls.load();
        // The collector's running total of allocated bytes does not go down after a collection, so
        // an equal value later means that nothing was allocated in between.
        const size_t before = GC_get_total_bytes();
        for (int i = 0; i < 8; ++i)
        {
            // Zeroed before each call, so the 0.25 found at the end must have been written by the
            // last call and reached the end of the block.
            std::fill(block.begin(), block.end(), 0.0f);
            AudioClip::ScriptPCMReadCallback(sound, block.data(), bytes);
        }
        EXPECT_EQ(before, GC_get_total_bytes()) << bytes;
        // Guards the allocation check: a callback that skipped the managed reader would allocate
        // nothing either.
        EXPECT_EQ(readsBefore + 8, GetStandIns().readerCalls.load()) << bytes;
        EXPECT_EQ(0.25f, block.back()) << bytes;
    }
}

// A script component whose class has OnAudioFilterRead, on a playing source,
// with the audio module that makes its filter.
class AudioFilterScriptTest : public AudioBindingsTest
{
protected:
    // The module is installed before the base set-up, so it is in place when components are
    // created. The call counter is static and shared by the filter's instances, so it starts again
    // from 0.
    void SetUp() override
    {
        previousAudio = GetIAudio();
        SetIAudio(&module);
        AudioBindingsTest::SetUp();
        AudioScriptingTests::HalvingFilter::s_Calls = 0;
    }
    // The components are destroyed while the module is still installed; only then is the earlier
    // one put back.
    void TearDown() override
    {
        AudioBindingsTest::TearDown();
        SetIAudio(previousAudio);
    }

    // A looping 2D source of a constant, playing.
    AudioSource& PlayingSource()
    {
        AudioSource& source = AddSource(MakeObject("Speaker"), MakeClip(1.0f, 0.5f));
        // Keeps the constant level going however long a test renders.
        source.m_Loop = true;
        Managed(source)->Play();
        Frame();
        return source;
    }
    // Adds the component with a managed class attached. A failure is reported with the engine's
    // own text, and null is returned, which callers check before use.
    MonoBehaviour* AddHalvingFilter(GameObject& gameObject)
    {
        core::string error;
        auto* klass = reinterpret_cast<ScriptingClassPtr>(
            const_cast<Nakri::ClassInfo*>(AudioScriptingTests::HalvingFilter::StaticClass()));
        auto* behaviour =
            static_cast<MonoBehaviour*>(AddComponent(gameObject, &TypeRecords::MonoBehaviour, klass, &error));
        EXPECT_NE(nullptr, behaviour) << error.c_str();
        return behaviour;
    }
    static CorvaEngine::Behaviour* ScriptOf(MonoBehaviour* behaviour)
    {
        return behaviour != nullptr ? static_cast<CorvaEngine::Behaviour*>(behaviour->GetInstance()) : nullptr;
    }
    // The first block after the update is thrown away, so that a change of filter or state has
    // settled before the peak is taken.
    float RenderedPeak()
    {
        Frame();
        Render(1024);
        return Peak(Render(1024));
    }

    // A member and not a local, because the engine keeps a pointer to it for the whole test.
    // TearDown withdraws that pointer before the fixture is destroyed.
    AudioModule module;
    IAudio* previousAudio = nullptr;
};

// One source is measured without a filter, with it, with it disabled and with it enabled again;
// the unfiltered peak is the reference throughout.
TEST_F(AudioFilterScriptTest, TheScriptHalvesWhatRendersAndDisabledPassesItUnchanged)
{
    AudioSource& source = PlayingSource();
    const float unfiltered = RenderedPeak();
    ASSERT_GT(unfiltered, 0.1f);
    CorvaEngine::Behaviour* script = ScriptOf(AddHalvingFilter(source.GetGameObject()));
    ASSERT_NE(nullptr, script);
    EXPECT_NEAR(RenderedPeak(), unfiltered * 0.5f, 0.005f);
    EXPECT_GT(AudioScriptingTests::HalvingFilter::s_Calls.load(), 0);

    script->set_enabled(false);
    Frame();
    // Read after the update that takes in the disabling. A full peak alone could also come from a
    // filter whose output was ignored, so the unchanged count is checked as well.
    const int calls = AudioScriptingTests::HalvingFilter::s_Calls.load();
    EXPECT_NEAR(RenderedPeak(), unfiltered, 0.005f);
    EXPECT_EQ(calls, AudioScriptingTests::HalvingFilter::s_Calls.load()) << "a disabled script is not called";

    script->set_enabled(true);
    EXPECT_NEAR(RenderedPeak(), unfiltered * 0.5f, 0.005f);
}

TEST_F(AudioFilterScriptTest, FilterBlocksAfterTheFirstAllocateNoManagedMemory)
{
    AudioSource& source = PlayingSource();
    ASSERT_NE(nullptr, AddHalvingFilter(source.GetGameObject()));
    // Runs the filter once beforehand, so that arrays it keeps for reuse are already allocated
    // when counting begins.
    RenderedPeak();
    const int callsBefore = AudioScriptingTests::HalvingFilter::s_Calls.load();
    const size_t before = GC_get_total_bytes();
    for (int block = 0; block < 8; ++block)
        Render(1024);
    EXPECT_EQ(before, GC_get_total_bytes());
    // Without this the equal byte count could simply mean that the filter never ran.
    EXPECT_GT(AudioScriptingTests::HalvingFilter::s_Calls.load(), callsBefore);
}

// The kit's own mixer thread runs the script while the main thread keeps
// replacing the behaviour's instance and class cache.
class AudioFilterScriptMixerThreadTest : public AudioFilterScriptTest
{
protected:
    // Set in the constructor because the fixture is built before SetUp runs, so the flag is
    // already there when the audio system is brought up.
    AudioFilterScriptMixerThreadTest() { onKitThreads = true; }
};

// A race test: the main thread swaps the instance again and again while the mixer calls into it.
// It passes if the filter keeps being called and the behaviour still has its class at the end.
TEST_F(AudioFilterScriptMixerThreadTest, TheInstanceIsReplacedWhileTheMixerThreadFilters)
{
    ASSERT_NE(nullptr, manager->GetFMODSystem());
    AudioSource& source = PlayingSource();
    MonoBehaviour* behaviour = AddHalvingFilter(source.GetGameObject());
    ASSERT_NE(nullptr, behaviour);
    const Nakri::ClassInfo* klass = AudioScriptingTests::HalvingFilter::StaticClass();
    // Bounds the loop. If the mixer never reaches 40 calls, the loop ends after 20 seconds and the
    // count check below fails, instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int rebuilds = 0;
    while (AudioScriptingTests::HalvingFilter::s_Calls.load() < 40 && std::chrono::steady_clock::now() < deadline)
    {
        // The last behaviour of its class: each release frees the class cache.
        behaviour->RebuildMonoInstance(klass, nullptr, nullptr);
        ++rebuilds;
        Frame();
        // Gives the mixer thread a chance to run, so that swaps and filter calls interleave.
        std::this_thread::yield();
    }
    EXPECT_GE(AudioScriptingTests::HalvingFilter::s_Calls.load(), 40);
    // If 40 calls had been reached before the first round, nothing would have been replaced and
    // the test would have shown nothing.
    EXPECT_GT(rebuilds, 0);
    EXPECT_EQ(klass, behaviour->GetClass());
    // Ends the sound before teardown starts to take the objects apart, as the mixer thread is
    // still running.
    source.Stop(true);
}

TEST_F(AudioBindingsTest, AFrameOfSettersOnAHundredSourcesAllocatesNoManagedMemory)
{
    AudioClip* clip = MakeClip(0.5f);
    // Fetched before counting starts, like the sources' wrappers, since creating a wrapper
    // allocates managed memory.
    CorvaEngine::AudioClip* managedClip = Managed(clip);
    std::vector<CorvaEngine::AudioSource*> sources;
    for (int i = 0; i < 100; ++i)
        sources.push_back(Managed(AddSource(MakeObject("Speaker"), clip)));
    // Stands for one game frame of a script: three setters and a query on each source, a one-shot
    // where none is playing, then the update and some output.
    auto frame = [&](float step)
    {
        for (CorvaEngine::AudioSource* source : sources)
        {
            source->set_volume(0.5f + step);
            source->set_pitch(1.0f + step);
            source->set_panStereo(step);
            if (!source->get_isPlaying())
                source->PlayOneShot(managedClip);
        }
        Frame();
        Render(512);
    };
    frame(0.0f); // the first calls look their natives up
    const size_t before = GC_get_total_bytes();
    // Different steps make the setters store new values: volume goes from 0.5 to 0.6 and 0.7, so a
    // shortcut for unchanged values cannot hide an allocation.
    frame(0.1f);
    frame(0.2f);
    EXPECT_EQ(before, GC_get_total_bytes());
}

// The two natives are called on a worker thread, where each must report the wrong thread and leave
// the source alone.
TEST_F(AudioBindingsTest, OffTheMainThreadStopAndIsPlayingReportAndChangeNothing)
{
    AudioSource& source = AddSource(MakeObject("Speaker"), MakeClip(1.0f));
    CorvaEngine::AudioSource* managed = Managed(source);
    managed->Play();
    // Starts as true so that the false seen later must come from the worker's call.
    bool playing = true;
    // Fetched on the main thread and passed to the worker, which has to enter the domain through
    // the scope before it handles managed objects.
    Nakri::Domain* domain = GetAudioScriptingDomain();
    std::thread worker(
        [&]
        {
            AudioScriptingThreadScope scope(domain);
            AudioSource_Stop(managed);
            playing = AudioSource_get_isPlaying(managed).IsTrue();
        });
    // The worker writes to a local of this test; joining comes first, so the value can be read
    // without a race.
    worker.join();
    EXPECT_FALSE(playing);
    EXPECT_EQ(1u, Count("Function void AudioSource::Stop(bool) may only be called from main thread!"));
    EXPECT_EQ(1u, Count("Function bool AudioSource::IsPlaying() may only be called from main thread!"));
    // Asked again on the main thread. The worker got false while the sound was in fact playing,
    // and its Stop had no effect.
    EXPECT_TRUE(managed->get_isPlaying()) << "still playing";
}
} // namespace
