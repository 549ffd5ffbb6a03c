/*
 * Drives the audio playables through their script-facing classes and checks the result on the
 * native objects behind them. The fixture joins a native playable graph to a started scripting
 * runtime, and its helpers cross between the two sides: Managed turns a native object into its
 * script wrapper, and Native turns a script handle back into the native playable or output. Calls
 * that may raise go through RunAudioCall, which turns a managed exception into plain strings. Most
 * tests run a table of cases, and each row builds its own playable so that no setting carries over
 * to the next.
 */
#include "Managed/CorvaEngine/Audio/AudioPlayables.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Runtime/Mono/Bindings/AudioBindings.h"
#include "Runtime/Mono/RegistrationLists.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Runtime/Audio/AudioPlayableTestSupport.h"
#include "tests/Runtime/Audio/AudioScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace
{
using ManagedClipPlayable = CorvaEngine::Audio::AudioClipPlayable;
using ManagedMixerPlayable = CorvaEngine::Audio::AudioMixerPlayable;
using ManagedAudioOutput = CorvaEngine::Audio::AudioPlayableOutput;

// What a call raised: the class name and message; empty when nothing was.
struct AudioCallOutcome
{
    std::string className;
    std::string message;
};
AudioCallOutcome RunAudioCall(const std::function<void()>& body)
{
    AudioCallOutcome outcome;
    // RunGuarded returns the raised exception, or null when the body ran to its end, so an empty
    // class name stands for success in the case tables.
    if (System::Exception* raised = Nakri::RunGuarded(body))
    {
        outcome.className = raised->GetClass()->GetName();
        outcome.message = System::String::ToUtf8(raised->GetMessage());
    }
    return outcome;
}

// The audio playables as scripts see them, over the engine assembly.
class AudioPlayableBindingTest : public AudioPlayableTest
{
public:
    // The scripting runtime is started once for the suite, after the base suite has set itself up;
    // SetUp below relies on it.
    static void SetUpTestSuite()
    {
        AudioPlayableTest::SetUpTestSuite();
        AudioScriptingTests::EnsureAudioScriptingStarted();
    }

protected:
    void SetUp() override
    {
        AudioScriptingTests::GetStandIns().Reset();
        assembly = std::make_unique<AudioScriptingTests::ScopedEngineAssembly>();
        AudioPlayableTest::SetUp();
    }
    void TearDown() override
    {
        // Runs SetUp backwards. The graph goes first, while the assembly that its script wrappers
        // belong to is still there, and the assembly goes last.
        AudioPlayableTest::TearDown();
        AudioScriptingTests::GetStandIns().Reset();
        assembly.reset();
    }

    CorvaEngine::Playables::PlayableGraph ManagedGraph()
    {
        // Reads the native handle as the script struct, which works as long as the two have the
        // same layout. The caller gets a copy that refers to the same graph.
        return *reinterpret_cast<CorvaEngine::Playables::PlayableGraph*>(&graphHandle);
    }
    CorvaEngine::AudioClip* Managed(AudioClip* clip)
    {
        // Asking twice for the same native object must give the same wrapper, because the tests
        // compare these pointers with what the script getters return.
        return static_cast<CorvaEngine::AudioClip*>(GetOrCreateScriptingWrapper(clip));
    }
    CorvaEngine::AudioSource* Managed(AudioSource& source)
    {
        return static_cast<CorvaEngine::AudioSource*>(GetOrCreateScriptingWrapper(&source));
    }
    static Playable* Native(const CorvaEngine::Playables::PlayableHandle& handle)
    {
        // The opposite cast of ManagedGraph: the script handle is read as a native one and
        // resolved to its object. A test that needs the audio type casts the result further.
        return reinterpret_cast<const PlayableHandle&>(handle).Get();
    }
    static PlayableOutput* Native(const CorvaEngine::Playables::PlayableOutputHandle& handle)
    {
        return reinterpret_cast<const PlayableOutputHandle&>(handle).Get();
    }
    // Script warnings come through the managed logger.
    size_t WarningsContaining(const std::string& text) const
    {
        // Counts over everything reported so far, so a test that wants the warnings of a single
        // call clears reports just before it.
        return size_t(std::count_if(reports.begin(), reports.end(),
                                    [&](const Report& report)
                                    { return report.message.find(text) != std::string::npos; }));
    }

    std::unique_ptr<AudioScriptingTests::ScopedEngineAssembly> assembly;
};

// Binding is by name, so a misspelt or missing entry would otherwise show up when a script first
// makes the call.
TEST_F(AudioPlayableBindingTest, EveryCallIsRegisteredOnceUnderItsName)
{
    const char* const names[] = {
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_GetClipInternal",
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_SetClipInternal",
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_GetLoopedInternal",
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_SetLoopedInternal",
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_GetIsPlayingInternal",
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_GetStartDelayInternal",
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_SetStartDelayInternal",
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_GetPauseDelayInternal",
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_SetPauseDelayInternal",
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_InternalCreateAudioClipPlayable",
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_ValidateType",
        "CorvaEngine.Audio.AudioMixerPlayable::INTERNAL_CALL_GetAutoNormalizeInternal",
        "CorvaEngine.Audio.AudioMixerPlayable::INTERNAL_CALL_SetAutoNormalizeInternal",
        "CorvaEngine.Audio.AudioMixerPlayable::INTERNAL_CALL_CreateAudioMixerPlayableInternal",
        "CorvaEngine.Audio.AudioPlayableOutput::INTERNAL_CALL_InternalGetTarget",
        "CorvaEngine.Audio.AudioPlayableOutput::INTERNAL_CALL_InternalSetTarget",
        "CorvaEngine.Playables.AudioPlayableGraphExtensions::INTERNAL_CALL_InternalCreateAudioOutput",
    };
    const InternalCallList list = GetInternalCallList();
    for (const char* name : names)
    {
        EXPECT_NE(nullptr, Nakri::LookupInternalCall(name)) << name;
        // The lookup alone would not notice a name listed twice, so the list is counted as well.
        // Comparing through std::string compares the text and not the addresses.
        EXPECT_EQ(1, std::count_if(list.calls, list.calls + list.count,
                                   [&](const InternalCallEntry& entry) { return std::string(name) == entry.name; }))
            << name;
    }
}

TEST_F(AudioPlayableBindingTest, CreatedPlayablesCarryTheirSettingsAndKnowTheirType)
{
    AudioClip* clip = MakeClip(1.5f);
    ManagedClipPlayable withClip = ManagedClipPlayable::Create(ManagedGraph(), Managed(clip), true);
    // The cast proves that the script call made a real clip playable and not just some playable;
    // the assertion keeps the lines below from using null.
    auto* native = dynamic_cast<AudioClipPlayable*>(Native(withClip.m_Handle));
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(clip, native->GetClip());
    EXPECT_TRUE(native->GetLooped());
    // Each setting is read on both sides, so a getter and a setter that were wrong in the same way
    // could not hide each other.
    EXPECT_EQ(Managed(clip), withClip.GetClip());
    EXPECT_TRUE(withClip.GetLooped());
    // The duration is the clip's length.
    EXPECT_DOUBLE_EQ(double(clip->GetLength()), native->GetDuration());
    withClip.SetLooped(false);
    EXPECT_FALSE(native->GetLooped());
    // Null is a valid clip: it clears the playable and comes back as null on both sides.
    withClip.SetClip(nullptr);
    EXPECT_EQ(nullptr, native->GetClip());
    EXPECT_EQ(nullptr, withClip.GetClip());

    ManagedClipPlayable withoutClip = ManagedClipPlayable::Create(ManagedGraph(), nullptr, false);
    // The expected duration comes from an ordinary playable and not from a number, so the check
    // follows the engine's default if that changes.
    Playable* plain = CreatePlayableInGraph(*graph, kAnyOutputKind);
    EXPECT_EQ(plain->GetDuration(), Native(withoutClip.m_Handle)->GetDuration());

    ManagedMixerPlayable mixer = ManagedMixerPlayable::Create(ManagedGraph(), 3, true);
    auto* nativeMixer = dynamic_cast<AudioMixerPlayable*>(Native(mixer.m_Handle));
    ASSERT_NE(nullptr, nativeMixer);
    EXPECT_EQ(3, nativeMixer->GetInputCount());
    EXPECT_TRUE(mixer.GetAutoNormalizeVolumes());
    mixer.SetAutoNormalizeVolumes(false);
    EXPECT_FALSE(nativeMixer->GetAutoNormalize());

    EXPECT_TRUE(ManagedClipPlayable::ValidateType(withClip.m_Handle));
    EXPECT_FALSE(ManagedClipPlayable::ValidateType(mixer.m_Handle));

    // A handle of the other kind: the value refuses it, the calls treat it as invalid.
    EXPECT_EQ("InvalidCastException", RunAudioCall([&] { ManagedClipPlayable().Construct(mixer.m_Handle); }).className);
    EXPECT_EQ("InvalidOperationException", RunAudioCall(
                                               [&]
                                               {
                                                   ManagedClipPlayable wrong;
                                                   // Writing the field directly gets past the check in
                                                   // Construct, so the getter itself has to notice the
                                                   // wrong type. It raises another exception than the
                                                   // constructor does.
                                                   wrong.m_Handle = mixer.m_Handle;
                                                   wrong.GetLooped();
                                               })
                                               .className);
    // A negative input count is refused before there is a mixer to return.
    EXPECT_EQ("ArgumentException",
              RunAudioCall([&] { ManagedMixerPlayable::Create(ManagedGraph(), -1, false); }).className);
    EXPECT_EQ("ArgumentNullException", RunAudioCall(
                                           [&]
                                           {
                                               ManagedClipPlayable null;
                                               // A null handle is told apart from one of the wrong
                                               // type: it gives ArgumentNullException, not
                                               // InvalidOperationException.
                                               null.m_Handle = CorvaEngine::Playables::PlayableHandle::get_Null();
                                               null.GetClip();
                                           })
                                           .className);
}

TEST_F(AudioPlayableBindingTest, PlayablesConvertToAndFromPlayableAndCompareByHandle)
{
    using CorvaEngine::Playables::Playable;
    using CorvaEngine::Playables::PlayableHandle;
    ManagedClipPlayable clip = ManagedClipPlayable::Create(ManagedGraph(), nullptr, false);
    ManagedMixerPlayable mixer = ManagedMixerPlayable::Create(ManagedGraph(), 2, false);

    // The conversion wraps the same handle and makes no new playable, so the round trip below ends
    // in a value equal to the first.
    const Playable generic = ManagedClipPlayable::op_Implicit(clip);
    EXPECT_TRUE(PlayableHandle::op_Equality(clip.m_Handle, generic.GetHandle()));
    EXPECT_TRUE(ManagedClipPlayable::op_Explicit(generic).Equals(clip));
    // Same arguments but a new playable, so the handles differ: equality is about identity, not
    // about settings.
    EXPECT_FALSE(ManagedClipPlayable::Create(ManagedGraph(), nullptr, false).Equals(clip));

    struct Case
    {
        const char* what;
        std::function<void()> body;
        const char* raised;
    };
    // An explicit conversion raises for a live playable of the other kind, but lets a null one
    // through, so scripts can convert an empty playable without guarding the call.
    const Case cases[] = {
        {"mixer as clip", [&] { ManagedClipPlayable::op_Explicit(ManagedMixerPlayable::op_Implicit(mixer)); },
         "InvalidCastException"},
        {"clip as mixer", [&] { ManagedMixerPlayable::op_Explicit(ManagedClipPlayable::op_Implicit(clip)); },
         "InvalidCastException"},
        {"null playable", [&] { ManagedClipPlayable::op_Explicit(Playable{PlayableHandle::get_Null()}); }, ""},
        {"mixer as mixer", [&] { ManagedMixerPlayable::op_Explicit(ManagedMixerPlayable::op_Implicit(mixer)); }, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.raised, RunAudioCall(c.body).className) << c.what;
}

TEST_F(AudioPlayableBindingTest, AnOutputConvertsToAndFromPlayableOutput)
{
    using CorvaEngine::Playables::PlayableOutput;
    using CorvaEngine::Playables::PlayableOutputHandle;
    using CorvaEngine::Playables::ScriptPlayableOutput;
    // Created without a target, since the conversions depend on the kind of output alone.
    ManagedAudioOutput audio = ManagedAudioOutput::Create(ManagedGraph(), System::String::New("Audio"), nullptr);
    const PlayableOutput generic = ManagedAudioOutput::op_Implicit(audio);
    EXPECT_TRUE(PlayableOutputHandle::op_Equality(audio.m_Handle, generic.GetHandle()));
    EXPECT_TRUE(PlayableOutputHandle::op_Equality(audio.m_Handle, ManagedAudioOutput::op_Explicit(generic).m_Handle));

    // A live output of another kind, which the conversion to an audio output has to refuse.
    const ScriptPlayableOutput script = ScriptPlayableOutput::Create(ManagedGraph(), System::String::New("Script"));
    struct Case
    {
        const char* what;
        PlayableOutput output;
        const char* raised;
    };
    // The same rule as for playables: null passes, the wrong kind raises, and the right kind keeps
    // its handle.
    const Case cases[] = {
        {"script output as audio", PlayableOutput(script.GetHandle()), "InvalidCastException"},
        {"null output", PlayableOutput(PlayableOutputHandle::get_Null()), ""},
        {"audio output", generic, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.raised, RunAudioCall([&] { ManagedAudioOutput::op_Explicit(c.output); }).className) << c.what;
}

TEST_F(AudioPlayableBindingTest, AnOutputIsNamedByItsCrcAndTakesItsTarget)
{
    AudioSource& source = AddSource(MakeObject("Speaker"));
    struct Case
    {
        const char* name;
        uint32_t hash;
    };
    // The accented name is given as UTF-8 bytes and goes through a managed string before it is
    // hashed, so this row also covers the conversion of text outside ASCII.
    for (const Case& c : {Case{"Audio", 0xd9bc1991u}, Case{"Musique \xc3\xa9", 0x842f9272u}, Case{"", 0u}})
    {
        ManagedAudioOutput output =
            ManagedAudioOutput::Create(ManagedGraph(), System::String::New(c.name), Managed(source));
        auto* native = dynamic_cast<AudioPlayableOutput*>(Native(output.m_Handle));
        ASSERT_NE(nullptr, native) << c.name;
        EXPECT_EQ(c.hash, native->GetNameHash()) << c.name;
        EXPECT_EQ(&source, native->GetTarget());
        // Creating an output with a target must leave it marked as changed.
        EXPECT_TRUE(native->IsStructureChanged());
        EXPECT_EQ(Managed(source), output.GetTarget());
        // The newest output heads the graph's list.
        EXPECT_EQ(native, graph->GetOutputs().begin()->GetOwner());
        // Clearing the target must be visible both natively and to the script.
        output.SetTarget(nullptr);
        EXPECT_EQ(nullptr, native->GetTarget());
        EXPECT_EQ(nullptr, output.GetTarget());
    }
}

TEST_F(AudioPlayableBindingTest, AShortStartDelayOnAPlayingClipWarnsAndIsSetAllTheSame)
{
    struct Case
    {
        double current, next;
        bool playing;
        size_t warnings;
    };
    // While the clip plays, a warning comes when the new delay is below 0.05 or when the old one
    // is short but not zero. So 0.02 to 0.1 warns, though 0.1 is long enough. An old delay of
    // 0.000001 counts as zero, exactly 0.05 does not warn, and a clip that is not playing never
    // does.
    const Case cases[] = {
        {0.0, 0.1, true, 0},   {0.0, 0.01, true, 1},     {0.02, 0.1, true, 1},   {0.02, 0.5, false, 0},
        {0.0, 0.01, false, 0}, {0.000001, 0.1, true, 0}, {0.05, 0.049, true, 1}, {0.05, 0.05, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.current) + " -> " + std::to_string(c.next) + (c.playing ? " playing" : ""));
        ManagedClipPlayable playable = ManagedClipPlayable::Create(ManagedGraph(), Managed(MakeClip(2.0f)), false);
        auto* native = static_cast<AudioClipPlayable*>(Native(playable.m_Handle));
        AudioPlayableOutput& output = NewOutput(native, nullptr);
        // IsPlaying becomes true once the graph has been updated and sound has been rendered, in
        // that order; setting a play state is not what this test relies on.
        if (c.playing)
        {
            GraphFrame();
            Render(4096);
            ASSERT_TRUE(playable.IsPlaying());
        }
        // The old delay is set on the native object, and the reports are cleared after it, so that
        // the count covers the script setter alone.
        native->SetStartDelay(c.current);
        reports.clear();
        playable.SetStartDelay(c.next);
        EXPECT_EQ(c.warnings, WarningsContaining("A start delay below 0.05 seconds"));
        // The warning does not stop the change: the new delay is stored in every row.
        EXPECT_EQ(c.next, playable.GetStartDelay());
        // The output goes before the playable it reads from, and the flush completes the removal,
        // so the next row renders without this clip.
        DestroyOutput(&output);
        DestroyPlayable(*graph, GetPlayableHandle(*native));
        FlushDestroyedPlayables(*graph);
    }
}

TEST_F(AudioPlayableBindingTest, AShortPauseDelayOnAPlayingPlayableIsRefused)
{
    struct Case
    {
        double current, next;
        bool playing;
        bool raises;
    };
    // Stricter than the start delay in two ways. The call raises instead of warning, and an old
    // delay of 0.000001 counts as a short one, so moving from it to 0.1 is refused; from exactly 0
    // the same move is allowed.
    const Case cases[] = {
        {0.0, 0.1, true, false},    {0.0, 0.01, true, true},     {0.02, 0.1, true, true},
        {0.02, 0.01, false, false}, {0.000001, 0.1, true, true}, {0.05, 0.05, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.current) + " -> " + std::to_string(c.next) + (c.playing ? " playing" : ""));
        ManagedClipPlayable playable = ManagedClipPlayable::Create(ManagedGraph(), nullptr, false);
        Playable* native = Native(playable.m_Handle);
        static_cast<AudioClipPlayable*>(native)->SetPauseDelay(c.current);
        // Here the play state alone decides, so it is set directly and nothing has to be rendered.
        native->SetPlayState(c.playing ? kPlayStatePlaying : kPlayStatePaused);
        const AudioCallOutcome outcome = RunAudioCall([&] { playable.SetPauseDelay(c.next); });
        EXPECT_EQ(c.raises ? "ArgumentException" : "", outcome.className);
        if (c.raises)
        {
            EXPECT_NE(std::string::npos, outcome.message.find("A pause delay below 0.05 seconds")) << outcome.message;
        }
        // A refused call must leave the old value: going from 0.02 to 0.1 while playing still
        // reads 0.02 afterwards.
        EXPECT_EQ(c.raises ? c.current : c.next, playable.GetPauseDelay());
    }
}

TEST_F(AudioPlayableBindingTest, PlaySegmentSetsTheDurationAndThePauseDelay)
{
    struct Case
    {
        double startTime, startDelay, duration;
        double expectedDuration, expectedPause;
    };
    // The duration is the start time plus the length, 1.0 + 2.0 = 3.0, and the pause delay is the
    // start delay plus the length, 0.5 + 2.0 = 2.5. A length of zero or less means an open end:
    // the largest double as duration and no pause delay.
    const Case cases[] = {
        {1.0, 0.5, 2.0, 3.0, 2.5},
        {1.0, 0.5, 0.0, std::numeric_limits<double>::max(), 0.0},
        {0.0, 0.25, -1.0, std::numeric_limits<double>::max(), 0.0},
    };
    for (const Case& c : cases)
    {
        ManagedClipPlayable playable = ManagedClipPlayable::Create(ManagedGraph(), nullptr, false);
        // A short pause delay would be refused through its setter; the segment sets it directly.
        Native(playable.m_Handle)->SetPlayState(kPlayStatePlaying);
        // The zero row takes the overload without a length, and the negative row passes its length
        // explicitly; both must give the same open end.
        if (c.duration == 0.0)
            playable.PlaySegment(c.startTime, c.startDelay);
        else
            playable.PlaySegment(c.startTime, c.startDelay, c.duration);
        EXPECT_EQ(c.expectedDuration, Native(playable.m_Handle)->GetDuration()) << c.duration;
        EXPECT_EQ(c.expectedPause, playable.GetPauseDelay()) << c.duration;
        EXPECT_EQ(c.startDelay, playable.GetStartDelay()) << c.duration;
    }
}

TEST_F(AudioPlayableBindingTest, AScriptGraphPlaysThroughItsTargetSource)
{
    AudioSource& source = AddSource(MakeObject("Speaker"));
    // The clip and the output are made through the script classes, so the sound measured below
    // depends on the bindings and not just on the native graph.
    ManagedClipPlayable playable = ManagedClipPlayable::Create(ManagedGraph(), Managed(MakeClip(1.0f)), false);
    ManagedAudioOutput output =
        ManagedAudioOutput::Create(ManagedGraph(), System::String::New("Music"), Managed(source));
    // Joins the clip to the output; until then the output has nothing to play.
    static_cast<AudioPlayableOutput*>(Native(output.m_Handle))->SetSourcePlayable(Native(playable.m_Handle));
    // The graph has to be updated before rendering so that the new connection takes effect. The
    // peak is then compared with a threshold well above silence, not with an exact level.
    GraphFrame();
    EXPECT_GT(Peak(Render(8192)), 0.1f);
    EXPECT_TRUE(playable.IsPlaying());
}
} // namespace
