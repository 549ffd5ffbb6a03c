/*
 * Runs small graphs of audio clips and mixers through whole frames and checks what reaches the
 * sound kit: the tree of channel groups, volumes, start and end clocks, sample positions and the
 * rendered sound. The usual path is to create playables, connect them, hang them under an output
 * with NewOutput and call GraphFrame, which evaluates the graph at the kit clock, applies the
 * outputs and updates the manager. GraphFrame renders nothing, so the kit clock moves on only when
 * a test calls Render; expected delays are therefore written as offsets from the clock that
 * GraphFrame returns. Tests that loop over cases destroy their output and playables and flush
 * after each case, because GraphFrame applies every output still in the graph.
 */
#include "Runtime/Audio/AudioModule.h"
#include "tests/Runtime/Audio/AudioPlayableTestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Two inputs are the smallest mixer whose clips each need a group of their own; with one input the
// clip or mixer below shares the group above it, as the later tests check.
TEST_F(AudioPlayableTest, TheGroupTreeMirrorsTheGraph)
{
    AudioSource& source = AddSource(MakeObject("Speaker"));
    AudioMixerPlayable* mixer = CreateAudioMixerPlayable(*graph, 2, false);
    AudioClipPlayable* first = CreateAudioClipPlayable(*graph, MakeClip(1.0f), false);
    AudioClipPlayable* second = CreateAudioClipPlayable(*graph, MakeClip(1.0f), false);
    ASSERT_TRUE(Connect(first, mixer, 0, 0));
    ASSERT_TRUE(Connect(second, mixer, 0, 1));
    NewOutput(mixer, &source);
    GraphFrame();

    // The mixer's group hangs in the source's dry group, each clip's below it.
    ASSERT_NE(nullptr, mixer->GetChannelGroup());
    EXPECT_TRUE(mixer->OwnsGroup());
    EXPECT_EQ(source.GetDryGroup(), ParentOf(mixer->GetChannelGroup()));
    for (AudioClipPlayable* clip : {first, second})
    {
        ASSERT_NE(nullptr, clip->GetChannelGroup());
        EXPECT_TRUE(clip->OwnsGroup());
        EXPECT_NE(mixer->GetChannelGroup(), clip->GetChannelGroup());
        EXPECT_EQ(mixer->GetChannelGroup(), ParentOf(clip->GetChannelGroup()));
        // Owning a group is not enough: the kit channel itself must have been moved into it, so
        // the group is read back from the channel.
        EXPECT_EQ(clip->GetChannelGroup(), ChannelGroupOf(*clip));
    }
    EXPECT_TRUE(mixer->UsesAudibility());
    // The mixer's unit heads its group.
    FMOD::DSP* head = nullptr;
    mixer->GetChannelGroup()->getDSPHead(&head);
    EXPECT_EQ(mixer->GetDSP(), head);
    EXPECT_NE(nullptr, mixer->GetDSPConnection());
}

// The same one-clip graph is run with and without a target source, because only the parent group
// may differ: the source's dry group, or the manager's no-effects group when the target is null.
TEST_F(AudioPlayableTest, ASingleClipUnderAnOutputPlaysInTheTargetsDryGroupOrTheManagersGroup)
{
    struct Case
    {
        bool withTarget;
    };
    for (const Case& c : {Case{true}, Case{false}})
    {
        SCOPED_TRACE(c.withTarget ? "target" : "no target");
        AudioSource* source = c.withTarget ? &AddSource(MakeObject("Speaker")) : nullptr;
        AudioClipPlayable* clip = CreateAudioClipPlayable(*graph, MakeClip(1.0f), false);
        AudioPlayableOutput& output = NewOutput(clip, source);
        GraphFrame();
        FMOD::ChannelGroup* expected = c.withTarget ? source->GetDryGroup() : manager->GetChannelGroup_NoFX_UseVolume();
        ASSERT_NE(nullptr, expected);
        EXPECT_EQ(expected, ParentOf(clip->GetChannelGroup()));
        EXPECT_EQ(clip->GetChannelGroup(), ChannelGroupOf(*clip));
        // Applying the output uses up both marks left by evaluation: the structure change is
        // handled and the pending clock is back to 0, which stands for nothing pending.
        EXPECT_FALSE(output.IsStructureChanged());
        EXPECT_EQ(0u, output.GetPendingDSPClock());
        // It sounds: 2048 frames of lead, then the clip.
        const std::vector<float> out = Render(8192);
        EXPECT_GT(Peak(out), 0.1f);
        // The output goes before the playable it reads from, and the flush completes the removal
        // before the next case adds its own output to the same graph.
        DestroyOutput(&output);
        DestroyPlayable(*graph, GetPlayableHandle(*clip));
        FlushDestroyedPlayables(*graph);
    }
}

// A steady frame hands a running channel to its target only when the source
// has updated since: every later update must still reach the channel.
TEST_F(AudioPlayableTest, EachUpdateOfTheTargetSourceReachesAPlayingClipsChannel)
{
    AudioSource& source = AddSource(MakeObject("Speaker"));
    AudioClipPlayable* clip = CreateAudioClipPlayable(*graph, MakeClip(1.0f), true);
    NewOutput(clip, &source);
    GraphFrame();
    // The first frame starts the channel; the second one is the steady frame, in which nothing has
    // changed and the channel is already running.
    GraphFrame();
    SoundChannelInstance* instance = clip->GetChannel().GetInstance();
    ASSERT_NE(nullptr, instance);
    ASSERT_NE(nullptr, instance->GetFMODChannel());
    for (const float pan : {-0.75f, 0.5f, 0.25f})
    {
        SCOPED_TRACE(pan);
        AudioSourceScripting::SetPanStereo(&source, pan);
        // Frames without a change in between hand nothing new.
        GraphFrame();
        // The second frame must not undo or lose the value that the first one handed over.
        GraphFrame();
        // Pan runs from -1 to 1, so 99 cannot pass for a value read from the kit.
        float applied = 99.0f;
        ASSERT_EQ(FMOD_OK, instance->GetFMODChannel()->getPan(&applied));
        EXPECT_FLOAT_EQ(pan, applied);
        EXPECT_TRUE(clip->IsChannelPlaying());
    }
}

// Covers a mixer shrinking from two inputs to one while both clips play. The kept clip must move
// into the mixer's group without a break in its sound, and its old group may go only after that
// move.
TEST_F(AudioPlayableTest, DroppingOneOfTwoMixerInputsReleasesTheOtherClipsGroupAfterThePasses)
{
    AudioSource& source = AddSource(MakeObject("Speaker"));
    AudioMixerPlayable* mixer = CreateAudioMixerPlayable(*graph, 2, false);
    AudioClipPlayable* kept = CreateAudioClipPlayable(*graph, MakeClip(2.0f, 0.25f), false);
    AudioClipPlayable* dropped = CreateAudioClipPlayable(*graph, MakeClip(2.0f, 0.5f), false);
    ASSERT_TRUE(Connect(kept, mixer, 0, 0));
    ASSERT_TRUE(Connect(dropped, mixer, 0, 1));
    mixer->SetInputWeight(0, 1.0f);
    mixer->SetInputWeight(1, 1.0f);
    NewOutput(mixer, &source);
    GraphFrame();
    // Keep the pointer now: after the next frame the clip reports the mixer's group, and the old
    // one could no longer be looked up.
    FMOD::ChannelGroup* ownGroup = kept->GetChannelGroup();
    ASSERT_TRUE(kept->OwnsGroup());
    const std::vector<float> before = Render(8192);
    // The clips start after the 2048-frame lead, so a window from frame 4096 to 6144 holds only
    // steady sound of both, 0.25 + 0.5 = 0.75 before the output gain.
    const double both = MeanLeft(before, 4096, 2048);

    mixer->SetInputCount(1);
    // Tracing covers just this one frame, so that calls from the setup and from rendering stay out
    // of the order check.
    soundkit::SetTracing(true);
    GraphFrame();
    const std::vector<std::string> trace = soundkit::TakeTrace();
    soundkit::SetTracing(false);
    EXPECT_FALSE(kept->OwnsGroup());
    EXPECT_EQ(mixer->GetChannelGroup(), kept->GetChannelGroup());
    EXPECT_EQ(mixer->GetChannelGroup(), ChannelGroupOf(*kept));
    EXPECT_FALSE(GroupIsAlive(ownGroup));
    // The release is the last group call of the frame's structure passes.
    std::vector<std::string> groupCalls;
    // Keeps the calls that move channels, rewire units or release groups. A release that came
    // before one of the others would take away a group still in use by the passes.
    for (const std::string& call : trace)
        if (call == "ChannelGroup::release" || call == "Channel::setChannelGroup" || call == "DSP::getOutput")
            groupCalls.push_back(call);
    ASSERT_FALSE(groupCalls.empty());
    EXPECT_EQ("ChannelGroup::release", groupCalls.back());
    // The dropped clip is detached: silent, and no longer in the mixer's tree.
    EXPECT_EQ(nullptr, dropped->GetChannelGroup());
    const std::vector<float> out = Render(4096);
    const double keptOnly = MeanLeft(out, 1024, 2048);
    // Without this floor, two silent renders would satisfy the comparison below.
    ASSERT_GT(both, 0.05);
    // With both weights at 1 the kept clip gives 0.25 of the former 0.75, so a third of the level
    // must remain, whatever the output gain is.
    EXPECT_NEAR(both / 3.0, keptOnly, 1e-3);
}

// Follows a weight to each place where it can land: a clip's input weight becomes its channel
// volume, and the weight of a mixer that shares its parent's group becomes the mix of its unit's
// connection. The rendered level then confirms that the two multiply.
TEST_F(AudioPlayableTest, WeightsBecomeChannelVolumesConnectionMixesAndAudibility)
{
    struct Case
    {
        float first, second, mixerWeight;
    };
    // The weighted sums are 0.5, 0.3125, 0.1875 and 0; the third, for example, is (0.5 * 0.5 +
    // 0.25 * 0.5) * 0.5. The first case must stay above zero, since the gain at the end is divided
    // by it.
    const Case cases[] = {{1.0f, 0.0f, 1.0f}, {0.25f, 0.75f, 1.0f}, {0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 1.0f}};
    std::vector<std::pair<double, double>> levels;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second) + " " + std::to_string(c.mixerWeight));
        // top (one input) <- mixer (two inputs) <- two clips of 0.5 and 0.25
        AudioMixerPlayable* top = CreateAudioMixerPlayable(*graph, 1, false);
        AudioMixerPlayable* mixer = CreateAudioMixerPlayable(*graph, 2, false);
        AudioClipPlayable* a = CreateAudioClipPlayable(*graph, MakeClip(1.0f, 0.5f), true);
        AudioClipPlayable* b = CreateAudioClipPlayable(*graph, MakeClip(1.0f, 0.25f), true);
        ASSERT_TRUE(Connect(a, mixer, 0, 0));
        ASSERT_TRUE(Connect(b, mixer, 0, 1));
        ASSERT_TRUE(Connect(mixer, top, 0, 0));
        mixer->SetInputWeight(0, c.first);
        mixer->SetInputWeight(1, c.second);
        top->SetInputWeight(0, c.mixerWeight);
        // Without a target: a source's update would give the channels its own volume.
        AudioPlayableOutput& output = NewOutput(top, nullptr);
        GraphFrame();

        EXPECT_FLOAT_EQ(c.first, a->GetChannel()->m_Volume);
        EXPECT_FLOAT_EQ(c.second, b->GetChannel()->m_Volume);
        // The single-input mixer shares the top's group: its own unit's
        // connection carries its weight.
        EXPECT_EQ(top->GetChannelGroup(), mixer->GetChannelGroup());
        float mix = -1.0f;
        ASSERT_NE(nullptr, mixer->GetDSPConnection());
        mixer->GetDSPConnection()->getMix(&mix);
        EXPECT_FLOAT_EQ(c.mixerWeight, mix);

        const std::vector<float> reference = Render(4096);
        // Skips the 2048 frames of lead and 256 more before measuring.
        const double level = MeanLeft(reference, 2048 + 256, 1024);
        // A second frame with unchanged weights must leave the level as it was; a weight applied
        // on top of the earlier one would show here.
        GraphFrame();
        const std::vector<float> out = Render(4096);
        const double again = MeanLeft(out, 256, 1024);
        // Constant clips: what comes out is proportional to the weighted sum.
        const double expected = (0.5 * c.first + 0.25 * c.second) * c.mixerWeight;
        // The tolerance below is relative to the level and would shrink to nothing for a silent
        // case, so silence gets an absolute bound.
        if (expected == 0.0)
        {
            EXPECT_NEAR(0.0, level, 1e-4);
            EXPECT_NEAR(0.0, again, 1e-4);
        }
        else
            EXPECT_NEAR(level, again, 1e-3 * level);
        levels.push_back({expected, again});

        DestroyOutput(&output);
        DestroySubgraph(*graph, GetPlayableHandle(*top));
        FlushDestroyedPlayables(*graph);
        Render(4096);
    }
    // One gain from the weighted sum to the output for every case.
    const double gain = levels[0].second / levels[0].first;
    // A gain of zero would make every expected level zero and let a silent output pass.
    ASSERT_GT(gain, 0.0);
    for (const auto& level : levels)
        EXPECT_NEAR(level.first * gain, level.second, 2e-3) << level.first;
}

// Checks start clock, end clock, start position and pitch together, because the start delay and
// the speed decide them jointly.
TEST_F(AudioPlayableTest, TheStartDelayAndSpeedPlaceTheChannelOnTheKitClock)
{
    // Speed scales both delays unless it is within 1e-6 of 1; a start delay
    // under the 2048-frame lead is raised to it and the clip skips the rest.
    struct Case
    {
        // Both delays are in seconds of graph time and count from the evaluated frame.
        double startDelay, pauseDelay;
        float speed;
        // Offsets in output frames from the frame's clock. A pauseFrames of 0 means that no end is
        // set, in which case the kit's end delay reads 0 and not the clock.
        uint64_t startFrames, pauseFrames;
        // The sample position at which the channel is expected to start, making up for the time
        // lost to the lead.
        unsigned int skipped;
    };
    // At 48 kHz, 0.1 s is 4800 frames and at speed 2 it is 2400; a pause delay of 0.25 s at speed
    // 0.5 becomes 0.5 s, or 24000 frames. A start delay of 0.02 s is 960 frames, so it is raised
    // to 2048 and the clip skips the 1088 between. The speed of 1.0000005 counts as 1 and leaves
    // 4800 and 24000 unscaled.
    const Case cases[] = {
        {0.0, 0.0, 1.0f, 2048, 0, 2048},        {0.1, 0.0, 1.0f, 4800, 0, 0},
        {0.1, 0.5, 2.0f, 2400, 12000, 0},       {0.1, 0.5, 1.0000005f, 4800, 24000, 0},
        {0.02, 0.0, 1.0f, 2048, 0, 2048 - 960}, {0.0, 0.25, 0.5f, 2048, 24000, 2048},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.startDelay) + " " + std::to_string(c.pauseDelay) + " " + std::to_string(c.speed));
        AudioClipPlayable* clip = CreateAudioClipPlayable(*graph, MakeRampClip(48000), false);
        clip->SetStartDelay(c.startDelay);
        clip->SetPauseDelay(c.pauseDelay);
        clip->SetSpeed(c.speed);
        AudioPlayableOutput& output = NewOutput(clip, nullptr);
        const uint64_t clock = GraphFrame();
        ASSERT_TRUE(clip->IsStarted());
        ASSERT_NE(nullptr, clip->GetChannel().GetInstance());
        EXPECT_EQ(clock + c.startFrames, Delay(*clip, FMOD_DELAYTYPE_DSPCLOCK_START));
        EXPECT_EQ(c.pauseFrames == 0 ? 0 : clock + c.pauseFrames, Delay(*clip, FMOD_DELAYTYPE_DSPCLOCK_END));
        EXPECT_EQ(c.skipped, ChannelPosition(*clip));
        EXPECT_FLOAT_EQ(c.speed, clip->GetChannel()->m_Pitch);
        DestroyOutput(&output);
        DestroyPlayable(*graph, GetPlayableHandle(*clip));
        FlushDestroyedPlayables(*graph);
    }
}

// Confirms by ear, as it were, what the delay test reads from the channel: the ramp clip's sample
// value gives away the position that is really heard at each output frame.
TEST_F(AudioPlayableTest, ADelayOfZeroSoundsTheClipFromTheSkippedPosition2048FramesAfterTheClock)
{
    AudioClipPlayable* clip = CreateAudioClipPlayable(*graph, MakeRampClip(48000), false);
    NewOutput(clip, nullptr);
    const uint64_t clock = GraphFrame();
    // The clock has not moved since the evaluation, so frame 0 of the render below is exactly the
    // returned clock and frame 2048 is the scheduled start.
    ASSERT_EQ(clock, KitClock());
    const std::vector<float> out = Render(8192);
    const long first = FirstSoundingFrame(out);
    // The ramp's first samples are below the threshold: the sound is found
    // at the ramp's own slope, which tells where it began.
    ASSERT_GE(first, 2048);
    ASSERT_LE(first, 2048 + 16);
    // The ramp rises evenly, so two single frames 1024 apart give the rise per sample with the
    // output gain included.
    const double slope = (MeanLeft(out, 4096, 1) - MeanLeft(out, 3072, 1)) / 1024.0;
    ASSERT_GT(slope, 0.0);
    const double startValue = MeanLeft(out, 2048, 1);
    // Dividing by the slope cancels the gain and leaves a position in samples. It is 2048 and not
    // 0, because the clip skips what it would have played during the lead.
    EXPECT_NEAR(2048.0, startValue / slope, 2.0);
}

// A time past the end starts no channel for a one-shot clip and wraps for a looped one, while
// times with no usable position must still give a defined result.
TEST_F(AudioPlayableTest, ALocalTimeBeyondTheClipStartsNothingUnlessTheClipLoops)
{
    struct Case
    {
        double time;
        bool looped;
        bool starts;
        unsigned int position;
    };
    // A one-second clip at 48 kHz; the lead adds 2048 frames to the time's position.
    const Case cases[] = {
        {0.5, false, true, 24000 + 2048},
        {1.5, false, false, 0},
        {1.5, true, true, (72000 + 2048) % 48000},
        {-3.0, false, true, 2048},
        {std::numeric_limits<double>::quiet_NaN(), false, true, 2048},
        {std::numeric_limits<double>::infinity(), false, false, 0},
        {std::numeric_limits<double>::infinity(), true, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.time) + (c.looped ? " looped" : ""));
        AudioClipPlayable* clip = CreateAudioClipPlayable(*graph, MakeRampClip(48000), c.looped);
        clip->SetTime(c.time);
        AudioPlayableOutput& output = NewOutput(clip, nullptr);
        GraphFrame();
        EXPECT_EQ(c.starts, clip->GetChannel().GetInstance() != nullptr);
        if (c.starts)
        {
            EXPECT_EQ(c.position, ChannelPosition(*clip));
        }
        DestroyOutput(&output);
        DestroyPlayable(*graph, GetPlayableHandle(*clip));
        FlushDestroyedPlayables(*graph);
    }
}

// Walks one clip through a scheduled end, the pause itself, an idle paused frame and a restart,
// each frame building on the time and delays left by the one before.
TEST_F(AudioPlayableTest, PausingEndsTheChannelAtTheFrameClockAndPlayingAgainStartsAtTheLocalTime)
{
    // The pause delay runs out in the second frame: the playable pauses
    // itself, and the kit ends its channel at that frame's clock.
    AudioClipPlayable* clip = CreateAudioClipPlayable(*graph, MakeRampClip(96000), false);
    clip->SetPauseDelay(0.2);
    NewOutput(clip, nullptr);
    // The frame's advance comes first: the channel ends at what is left.
    const uint64_t started = GraphFrame(0.06);
    // The advance of 0.06 s leaves 0.14 s of the 0.2 s pause delay, and 0.14 * 48000 is 6720
    // frames.
    EXPECT_EQ(started + 6720, Delay(*clip, FMOD_DELAYTYPE_DSPCLOCK_END));
    EXPECT_NEAR(0.14, clip->GetPauseDelay(), 1e-12);
    Render(4096);
    // A copy of the first channel, kept so that the restart can be shown to use a new one.
    SoundChannel first = clip->GetChannel();
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(clip->IsChannelPlaying());

    // Only 0.14 s of the delay is left, so the step of 0.2 s is cut short: the local time stops at
    // 0.06 + 0.14 = 0.2 and not at 0.26.
    const uint64_t pausedAt = GraphFrame(0.2);
    EXPECT_EQ(kPlayStatePaused, clip->GetPlayState());
    EXPECT_NEAR(0.2, clip->GetTime(), 1e-12);
    EXPECT_FALSE(clip->IsStarted());
    EXPECT_EQ(pausedAt, Delay(*clip, FMOD_DELAYTYPE_DSPCLOCK_END));
    // The kit has to render past the end clock before the channel stops, and the update lets the
    // manager take notice.
    Render(1024);
    manager->Update();
    EXPECT_FALSE(clip->IsChannelPlaying());
    // The next frame's effective pause finds nothing started.
    GraphFrame(0.06);
    EXPECT_NEAR(0.2, clip->GetTime(), 1e-12);

    clip->SetPlayState(kPlayStatePlaying);
    GraphFrame(0.0);
    ASSERT_TRUE(clip->IsStarted());
    ASSERT_NE(nullptr, clip->GetChannel().GetInstance());
    EXPECT_NE(first.GetInstance(), clip->GetChannel().GetInstance());
    // The restart resumes at 0.2 s, which is frame 9600, and adds the 2048 frames of lead as any
    // other start does.
    EXPECT_EQ(9600u + 2048u, ChannelPosition(*clip));
}

// Unlike a pause delay that runs out, a pause set from outside drops the channel within the next
// frame, with no rendering needed in between.
TEST_F(AudioPlayableTest, APausedPlayableStopsItsChannelAtOnce)
{
    AudioClipPlayable* clip = CreateAudioClipPlayable(*graph, MakeClip(1.0f), false);
    NewOutput(clip, nullptr);
    GraphFrame();
    ASSERT_TRUE(clip->GetChannel().IsValid());
    // The copy outlives the clip's own hold on the channel, so its validity can be asked after the
    // clip has let go.
    SoundChannel channel = clip->GetChannel();
    clip->SetPlayState(kPlayStatePaused);
    GraphFrame();
    EXPECT_FALSE(clip->IsStarted());
    EXPECT_FALSE(channel.IsValid());
}

// Calls AdvanceTime directly, with a null clip and no output, since the time arithmetic needs no
// sound.
TEST_F(AudioPlayableTest, AdvanceTimeWaitsOutTheStartDelayAndPausesAtThePauseDelay)
{
    struct Case
    {
        double startDelay, pauseDelay, delta;
        // The local time and what remains of both delays after one advance by delta.
        double time, startLeft, pauseLeft;
        bool paused;
    };
    // A start delay eats into the step first: 0.2 of a 0.25 step leaves a time of 0.05. The pause
    // delay runs alongside it rather than after it, so delays of 0.05 and 0.1 also give 0.05 of
    // playing time before the clip pauses.
    const Case cases[] = {
        {0.0, 0.0, 0.25, 0.25, 0.0, 0.0, false},  {0.5, 0.0, 0.25, 0.0, 0.25, 0.0, false},
        {0.2, 0.0, 0.25, 0.05, 0.0, 0.0, false},  {0.0, 0.1, 0.25, 0.1, 0.0, 0.0, true},
        {0.0, 0.5, 0.25, 0.25, 0.0, 0.25, false}, {0.05, 0.1, 0.25, 0.05, 0.0, 0.0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.startDelay) + " " + std::to_string(c.pauseDelay));
        AudioClipPlayable* clip = CreateAudioClipPlayable(*graph, nullptr, false);
        clip->SetStartDelay(c.startDelay);
        clip->SetPauseDelay(c.pauseDelay);
        clip->AdvanceTime(c.delta);
        EXPECT_NEAR(c.time, clip->GetTime(), 1e-12);
        EXPECT_NEAR(c.startLeft, clip->GetStartDelay(), 1e-12);
        EXPECT_NEAR(c.pauseLeft, clip->GetPauseDelay(), 1e-12);
        EXPECT_EQ(c.paused, clip->GetPlayState() == kPlayStatePaused);

        // A time set in the frame is not advanced, and the delays wait.
        clip->SetTime(2.0);
        clip->AdvanceTime(c.delta);
        EXPECT_EQ(2.0, clip->GetTime());
        EXPECT_NEAR(c.startLeft, clip->GetStartDelay(), 1e-12);
        // By the end of this further advance the mark of an explicitly set time must be gone, or
        // the time would stay frozen in later frames.
        clip->AdvanceTime(0.0);
        EXPECT_FALSE(clip->HasFlags(kPlayableTimeSetExplicitly));
        DestroyPlayable(*graph, GetPlayableHandle(*clip));
        FlushDestroyedPlayables(*graph);
    }
}

// Three callbacks are told apart: a player pause of false changes nothing, a player pause of true
// sent through the runtime reaches the clip, and an effective pause stops it as well.
TEST_F(AudioPlayableTest, ThePlayersPauseAndAnEffectivePauseStopTheChannel)
{
    AudioClipPlayable* clip = CreateAudioClipPlayable(*graph, MakeClip(1.0f), false);
    NewOutput(clip, nullptr);
    GraphFrame();
    ASSERT_TRUE(clip->IsStarted());
    clip->OnPlayerPause(false);
    EXPECT_TRUE(clip->IsStarted());
    EXPECT_TRUE(clip->GetChannel().IsValid());
    runtime->OnPlayerPauseChanged(true);
    EXPECT_FALSE(clip->IsStarted());
    EXPECT_FALSE(clip->GetChannel().IsValid());

    // The next frame starts it again; an effective pause stops it.
    GraphFrame();
    // The player's pause stopped the channel but left the clip's play state alone, so a plain
    // frame is enough to start it again.
    ASSERT_TRUE(clip->GetChannel().IsValid());
    clip->OnPlayStateChanged(kPlayStatePaused);
    EXPECT_FALSE(clip->IsStarted());
    EXPECT_FALSE(clip->GetChannel().IsValid());
}

TEST_F(AudioPlayableTest, BadDelaysAreRefusedAndKeepTheStoredValue)
{
    AudioClipPlayable* clip = CreateAudioClipPlayable(*graph, MakeClip(1.0f), false);
    clip->SetStartDelay(0.25);
    clip->SetPauseDelay(0.5);
    for (double bad : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(bad);
        // Cleared for each value, so that the count below is exactly one warning from each of the
        // two setters.
        reports.clear();
        clip->SetStartDelay(bad);
        clip->SetPauseDelay(bad);
        EXPECT_EQ(0.25, clip->GetStartDelay());
        EXPECT_EQ(0.5, clip->GetPauseDelay());
        size_t warnings = 0;
        for (const Report& report : reports)
            if (report.mode == kLogModeWarning &&
                report.message.find("delay must be a finite number") != std::string::npos)
                ++warnings;
        EXPECT_EQ(2u, warnings);
    }
    // A huge delay is kept and saturates the kit clock rather than wrapping.
    clip->SetStartDelay(1e300);
    NewOutput(clip, nullptr);
    const uint64_t clock = GraphFrame();
    ASSERT_NE(nullptr, clip->GetChannel().GetInstance());
    EXPECT_EQ(std::numeric_limits<uint64_t>::max(), Delay(*clip, FMOD_DELAYTYPE_DSPCLOCK_START));
    EXPECT_GT(Delay(*clip, FMOD_DELAYTYPE_DSPCLOCK_START), clock);
}

TEST_F(AudioPlayableTest, ANullClipOrMissingKitStartsNothing)
{
    AudioClipPlayable* clip = CreateAudioClipPlayable(*graph, nullptr, false);
    AudioPlayableOutput& output = NewOutput(clip, nullptr);
    GraphFrame();
    EXPECT_EQ(nullptr, clip->GetChannel().GetInstance());
    EXPECT_EQ(nullptr, clip->GetClip());

    // GraphFrame reads the clock through the manager, so from here on the stage function is called
    // directly with a list made by hand.
    DestroyManager();
    reports.clear();
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(&output);
    AudioPlayableOutput::OnApplyFMOD(outputs);
    EXPECT_TRUE(Reported("AudioPlayableOutput::OnApplyFMOD: Could not get FMOD System.", kLogModeError));
}

// A playable reachable from itself would send a plain recursive walk round forever; reaching the
// checks after GraphFrame already shows that the walk ends.
TEST_F(AudioPlayableTest, ACycleThroughTheRawPortsIsWalkedOnce)
{
    AudioMixerPlayable* a = CreateAudioMixerPlayable(*graph, 1, false);
    AudioMixerPlayable* b = CreateAudioMixerPlayable(*graph, 2, false);
    AudioClipPlayable* clip = CreateAudioClipPlayable(*graph, MakeClip(1.0f), false);
    ASSERT_TRUE(Connect(b, a, 0, 0));
    ASSERT_TRUE(Connect(clip, b, 0, 0));
    // Connect refuses a -> b; the halves do not.
    b->SetInputPortPlayable(1, a);
    NewOutput(a, nullptr);
    GraphFrame();
    EXPECT_TRUE(clip->IsStarted());
    EXPECT_NE(nullptr, b->GetChannelGroup());
    // Opens the loop again, so that the teardown destroys a graph without a cycle.
    b->SetInputPortPlayable(1, nullptr);
}

TEST_F(AudioPlayableTest, TheOutputNamesItselfRegistersItsStageFunctionAndTakesAudioPlayables)
{
    struct Case
    {
        const char* name;
        uint32_t hash;
    };
    for (const Case& c : {Case{"Audio", 0xd9bc1991u}, Case{"Musique \xc3\xa9", 0x842f9272u}, Case{"", 0u}})
        EXPECT_EQ(c.hash, CreateAudioOutput(*graph, c.name)->GetNameHash()) << c.name;

    AudioPlayableOutput* output = CreateAudioOutput(*graph, "Audio");
    dynamic_array<StageCallbackEntry> entries(kMemTempAlloc);
    output->CollectStageCallbacks(entries);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(&AudioPlayableOutput::OnApplyFMOD, entries[0].function);
    EXPECT_EQ(5, entries[0].stage);
    runtime->RebuildStageLists();
    // Four audio outputs are in the graph by now, yet the function is listed once: it takes all
    // outputs in a single call.
    ASSERT_EQ(1u, runtime->GetStageCallbacks(5).size());
    EXPECT_EQ(&AudioPlayableOutput::OnApplyFMOD, runtime->GetStageCallbacks(5)[0].function);

    LogCapture quiet;
    EXPECT_FALSE(output->SetSourcePlayable(CreatePlayableInGraph(*graph, kAnimationOutputKind)));
    AudioClipPlayable* clip = CreateAudioClipPlayable(*graph, nullptr, false);
    EXPECT_TRUE(output->SetSourcePlayable(clip));
    EXPECT_TRUE(AudioClipPlayable::ValidateType(*clip));
    EXPECT_FALSE(AudioClipPlayable::ValidateType(*CreateAudioMixerPlayable(*graph, 0, true)));
    // The audio output kind alone does not make a clip playable; the check looks at the playable's
    // actual type.
    EXPECT_FALSE(AudioClipPlayable::ValidateType(*CreatePlayableInGraph(*graph, kAudioOutputKind)));
    // A clip playable takes no inputs.
    EXPECT_FALSE(Connect(CreateAudioClipPlayable(*graph, nullptr, false), clip, 0, 0));
}

// Destroying from the mixer down must free the groups of all three playables and the clips'
// channels, not just those of the root.
TEST_F(AudioPlayableTest, DestroyingThePlayablesReleasesTheirKitObjects)
{
    AudioMixerPlayable* mixer = CreateAudioMixerPlayable(*graph, 2, false);
    AudioClipPlayable* a = CreateAudioClipPlayable(*graph, MakeClip(1.0f), false);
    AudioClipPlayable* b = CreateAudioClipPlayable(*graph, MakeClip(1.0f), false);
    ASSERT_TRUE(Connect(a, mixer, 0, 0));
    ASSERT_TRUE(Connect(b, mixer, 0, 1));
    NewOutput(mixer, nullptr);
    GraphFrame();
    // Groups and channel are noted while the playables exist, since they cannot be asked once they
    // are destroyed.
    FMOD::ChannelGroup* groups[] = {mixer->GetChannelGroup(), a->GetChannelGroup(), b->GetChannelGroup()};
    SoundChannel channel = a->GetChannel();
    for (FMOD::ChannelGroup* group : groups)
        ASSERT_TRUE(GroupIsAlive(group));
    DestroySubgraph(*graph, GetPlayableHandle(*mixer));
    FlushDestroyedPlayables(*graph);
    for (FMOD::ChannelGroup* group : groups)
        EXPECT_FALSE(GroupIsAlive(group));
    EXPECT_FALSE(channel.IsValid());
}
} // namespace

namespace
{
// One failed kit call must cost one report and one missing group, not the whole frame.
TEST_F(AudioPlayableTest, AKitFailureIsReportedAndThePassesGoOn)
{
    AudioMixerPlayable* mixer = CreateAudioMixerPlayable(*graph, 2, false);
    AudioClipPlayable* a = CreateAudioClipPlayable(*graph, MakeClip(1.0f), false);
    AudioClipPlayable* b = CreateAudioClipPlayable(*graph, MakeClip(1.0f), false);
    ASSERT_TRUE(Connect(a, mixer, 0, 0));
    ASSERT_TRUE(Connect(b, mixer, 0, 1));
    mixer->SetInputWeight(0, 1.0f);
    mixer->SetInputWeight(1, 1.0f);
    NewOutput(mixer, nullptr);
    // The mixer's group is not made.
    soundkit::InjectResult("System::createChannelGroup", FMOD_ERR_MEMORY, 1);
    GraphFrame();
    soundkit::ClearInjections();
    size_t failures = 0;
    for (const Report& report : reports)
        if (report.message.find("Error executing") != std::string::npos &&
            report.message.find("createChannelGroup") != std::string::npos)
            ++failures;
    EXPECT_EQ(1u, failures);
    EXPECT_EQ(nullptr, mixer->GetChannelGroup());
    // The clips go on: each in a group of its own under the manager's group, playing.
    for (AudioClipPlayable* clip : {a, b})
    {
        EXPECT_TRUE(clip->IsStarted());
        // With no group at the mixer, the clips attach to the nearest one above it, here the
        // manager's group because the output has no target.
        EXPECT_EQ(manager->GetChannelGroup_NoFX_UseVolume(), ParentOf(clip->GetChannelGroup()));
    }
    EXPECT_GT(Peak(Render(8192)), 0.1f);
}
} // namespace

namespace
{
// Runs the runtime's own stages instead of GraphFrame, to show that the clock read at the frame's
// start travels through the output to the channel's start delay.
TEST_F(AudioPlayableTest, TheRuntimesFrameHandsItsAudioClockToTheOutputsStageFunction)
{
    AudioModule module;
    IAudio* const saved = GetIAudio();
    // The runtime gets its audio clock through this interface. The module is a local object, so
    // the former one is put back before the test ends.
    SetIAudio(&module);
    // Made in the usual order: the output before the graph plays.
    PlayableGraph* played = CreatePlayableGraph(*runtime);
    const PlayableGraphHandle playedHandle = GetGraphHandle(*played);
    AudioClipPlayable* clip = CreateAudioClipPlayable(*played, MakeClip(1.0f), false);
    AudioPlayableOutput* output = CreateAudioOutput(*played, "Audio");
    output->SetSourcePlayable(clip);
    played->Play();
    runtime->ProcessGraphCommands();

    runtime->FrameStart();
    runtime->RunStageWithCommands(played->GetUpdateStage());
    const uint64_t clock = runtime->GetFrameTime().audioClockSamples;
    ASSERT_NE(0u, clock);
    // Evaluation only stores the clock in the output; nothing starts until stage 5 runs the audio
    // function, which uses the clock and sets it back to 0.
    EXPECT_EQ(clock, output->GetPendingDSPClock());
    EXPECT_FALSE(clip->IsStarted());
    runtime->RunStageWithCommands(5);
    EXPECT_TRUE(clip->IsStarted());
    EXPECT_EQ(0u, output->GetPendingDSPClock());
    // The new channel gets its kit channel in this update, so it comes before the delay is read.
    manager->Update();
    EXPECT_EQ(clock + 2048, Delay(*clip, FMOD_DELAYTYPE_DSPCLOCK_START));

    // The fixture's teardown destroys only its own graph, so this one is destroyed here, while the
    // module is still installed.
    DestroyGraph(playedHandle);
    runtime->ProcessGraphCommands();
    SetIAudio(saved);
}
} // namespace
