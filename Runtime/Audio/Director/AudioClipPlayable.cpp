/*
 * Drives one kit channel for a clip inside a playable graph. Seeks, delay changes and speed
 * changes are only recorded, in m_SeekRequired and m_ParametersChanged; ApplyPlayback consumes
 * those flags, starts or ends the channel against the DSP clock and hands it to the target source.
 * AdvanceTime counts the two delays down as the graph advances, while StartClip turns what is left
 * of them into clock values for the kit. m_Started records that the current play has been applied,
 * so clearing it makes the next playing frame call StartClip again.
 */
#include "Runtime/Audio/Director/AudioClipPlayable.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Bindings/AudioScriptingClasses.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>
#include <limits>

namespace
{
const char* const kAudioClipPlayableFile = "Runtime/Audio/Director/AudioClipPlayable.cpp";

// The clock seconds after clock at rate, rounded; saturated where the clock
// cannot count that far.
uint64_t AudioClipPlayableClockAfter(uint64_t clock, uint32_t rate, double seconds)
{
    constexpr uint64_t kLast = std::numeric_limits<uint64_t>::max();
    const double samples = static_cast<double>(rate) * seconds + 0.5;
    // The bound is 2^64, the first value a uint64_t cannot hold; converting it or more would be
    // undefined. The negated comparison sends NaN down this path too.
    if (!(samples < 18446744073709551616.0))
        return kLast;
    const uint64_t delay = samples > 0.0 ? static_cast<uint64_t>(samples) : 0;
    // Compares against the room left instead of adding first, since the sum could wrap to a clock
    // in the past. At rate 48000, 0.5 seconds after clock 1000 is 25000.
    return delay > kLast - clock ? kLast : clock + delay;
}

void SetAudioClipPlayableDelay(SoundChannelInstance& instance, FMOD_DELAYTYPE type, uint64_t clock)
{
    // The kit takes the 64-bit clock as two 32-bit halves, high word first.
    CORVA_KIT_CHECK(kAudioClipPlayableFile, instance.setDelay(type, static_cast<unsigned int>(clock >> 32),
                                                              static_cast<unsigned int>(clock & 0xFFFFFFFFu)));
}

bool IsUsableAudioClipPlayableDelay(double delay, const char* which, double stored)
{
    if (std::isfinite(delay) && delay >= 0.0)
        return true;
    LogReportFormat(kLogModeWarning, 0,
                    "AudioClipPlayable %s delay must be a finite number of seconds, not below 0: %g refused, the "
                    "delay stays %g.",
                    which, delay, stored);
    return false;
}
} // namespace

void AudioClipPlayable::PrepareFrame(const PlayableEvaluationContext& context)
{
    const float speed = context.info->effectiveSpeed;
    // The tolerance keeps rounding noise in the effective speed from raising the flag, which would
    // push each frame off the fast path of ApplyPlayback.
    if (std::fabs(speed - m_Speed) > 1e-6f)
    {
        m_Speed = speed;
        m_ParametersChanged = true;
    }
    AudioPlayable::PrepareFrame(context);
}

void AudioClipPlayable::SetTime(double time)
{
    // The channel is not touched here. The next playing frame stops it, and StartClip then creates
    // a new one at the new time.
    m_SeekRequired = true;
    AudioPlayable::SetTime(time);
}

const Nakri::ClassInfo* AudioClipPlayable::GetScriptClass() const
{
    return GetAudioScriptingClasses().audioClipPlayable;
}

void AudioClipPlayable::OnPlayerPause(bool paused)
{
    // Resuming needs no work: the pause cleared m_Started, so the next playing frame starts a
    // fresh channel at the local time reached.
    if (!paused)
        return;
    StopChannel();
    m_Started = false;
}

void AudioClipPlayable::OnPlayStateChanged(PlayState effectiveState)
{
    if (effectiveState != kPlayStatePaused || !m_Started)
        return;
    StopChannel();
    m_Started = false;
}

void AudioClipPlayable::OnDestroy()
{
    StopChannel();
    AudioPlayable::OnDestroy();
}

void AudioClipPlayable::AdvanceTime(double delta)
{
    // With an explicitly set time the delays are not consumed; the delta goes straight to the
    // base.
    if (HasFlags(kPlayableTimeSetExplicitly))
    {
        AudioPlayable::AdvanceTime(delta);
        return;
    }
    bool pauseDelayRanOut = false;
    if (m_PauseDelay > 0.0)
    {
        const double left = m_PauseDelay;
        m_PauseDelay = left > delta ? left - delta : 0.0;
        // Time past the pause point must not count: with 0.25 left and a delta of 0.5, only 0.25
        // is passed on and the delay has run out.
        if (delta > left)
            delta = left;
        pauseDelayRanOut = m_PauseDelay == 0.0;
    }
    // Waiting time is taken off the delta, so local time stands still until the delay is over: 0.1
    // waiting and a delta of 0.25 advance it by 0.15. The countdown writes the field directly,
    // without m_ParametersChanged, so it does not cause a restart.
    if (m_StartDelay > 0.0)
    {
        const double waiting = m_StartDelay;
        m_StartDelay = waiting > delta ? waiting - delta : 0.0;
        delta = delta > waiting ? delta - waiting : 0.0;
    }
    // The last slice of time is added before the state changes to paused.
    AudioPlayable::AdvanceTime(delta);
    if (pauseDelayRanOut)
        SetPlayState(kPlayStatePaused);
}

bool AudioClipPlayable::SetInputConnection(Playable*, int32_t)
{
    return false;
}

void AudioClipPlayable::AttachToGroup(FMOD::System*)
{
    // Without a channel there is nothing to attach; StartClip assigns the group itself when it
    // creates one.
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return;
    if (m_ChannelGroup != nullptr)
        CORVA_KIT_CHECK(kAudioClipPlayableFile, instance->setChannelGroup(m_ChannelGroup));
    instance->m_Paused = GetPlayState() == kPlayStatePaused;
    instance->UpdatePauseState();
}

void AudioClipPlayable::ApplyPlayback(FMOD::System* system, AudioSource* target, bool playing, uint64_t dspClock,
                                      uint32_t sampleRate)
{
    // The steady frame of a playing graph: the channel runs, nothing changed
    // and the source already has it. Tested first and apart from the rest,
    // so that this case costs a few loads.
    if (playing && m_Started && !m_ParametersChanged && !m_SeekRequired && target != nullptr)
    {
        // A started playable whose channel has no instance also leaves here, so it is not started
        // again until a flag is raised or m_Started is cleared.
        const SoundChannelInstance* instance = m_Channel.GetInstance();
        if (instance == nullptr ||
            (target->GetInstanceID() == m_HandedTo && target->GetPlayableChannelGeneration() == m_HandedGeneration))
            return;
    }
    ApplyChangedPlayback(system, target, playing, dspClock, sampleRate);
}

void AudioClipPlayable::ApplyChangedPlayback(FMOD::System*, AudioSource* target, bool playing, uint64_t dspClock,
                                             uint32_t sampleRate)
{
    if (!playing)
    {
        // The kit ends it at the frame's clock rather than now.
        if (m_Started)
            if (SoundChannelInstance* instance = m_Channel.GetInstance())
                SetAudioClipPlayableDelay(*instance, FMOD_DELAYTYPE_DSPCLOCK_END, dspClock);
    }
    else if (!m_Started || m_ParametersChanged || m_SeekRequired)
    {
        if (m_SeekRequired)
            StopChannel();
        StartClip(dspClock, sampleRate);
    }
    // Set even if StartClip produced no channel, so a play without a clip is not retried every
    // frame.
    m_Started = playing;
    m_SeekRequired = false;
    m_ParametersChanged = false;

    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return;
    if (target != nullptr)
    {
        // Once per update of the source, however many frames are applied.
        const int32_t targetID = target->GetInstanceID();
        const uint32_t generation = target->GetPlayableChannelGeneration();
        // A new generation means the source needs the channel again; the same source and
        // generation mean it already has it, and adding it twice is avoided.
        if (targetID != m_HandedTo || generation != m_HandedGeneration)
        {
            target->AddPlayableChannel(m_Channel);
            m_HandedTo = targetID;
            m_HandedGeneration = generation;
        }
        return;
    }
    // With no source to shape the sound, the channel is made flat and centred. The fast path
    // requires a target, so this runs on each apply.
    CORVA_KIT_CHECK(kAudioClipPlayableFile, instance->set3DPanLevel(0.0f));
    CORVA_KIT_CHECK(kAudioClipPlayableFile, instance->setPan(0.0f));
    FMOD_REVERB_CHANNELPROPERTIES reverb{0, 0, 0, nullptr};
    // Read first so that only Room changes and the other reverb properties are written back as
    // they were.
    CORVA_KIT_CHECK(kAudioClipPlayableFile, instance->getReverbProperties(&reverb));
    reverb.Room = -10000;
    CORVA_KIT_CHECK(kAudioClipPlayableFile, instance->setReverbProperties(&reverb));
}

void AudioClipPlayable::StartClip(uint64_t dspClock, uint32_t sampleRate)
{
    AudioClip* clip = m_Clip.Resolve();
    if (clip == nullptr || sampleRate == 0)
        return;
    double startDelay = m_StartDelay;
    double pauseDelay = m_PauseDelay;
    // Delays are in local seconds, the clock in real ones: at speed 2 a delay of 1 lasts 0.5.
    // Speeds near zero or below skip the division, which would blow up or flip the sign.
    if (m_Speed > 1e-5f && std::fabs(m_Speed - 1.0f) > 1e-6f)
    {
        startDelay /= m_Speed;
        pauseDelay /= m_Speed;
    }
    // A channel that is still valid keeps its position and only gets new delays below.
    if (!m_Channel.IsValid())
    {
        const double minimumLead = 2048.0 / sampleRate;
        const double frequency = clip->GetFrequency();
        // A negative or NaN local time plays from the start.
        const double time = GetTime() > 0.0 ? GetTime() : 0.0;
        double position = std::floor(frequency * time);
        // A start closer than the lead is moved back to it, and the position skips what would have
        // played meanwhile. At rate 48000 the lead is about 0.0427 seconds, so a 44100 Hz clip
        // with no delay skips 1882 samples.
        if (startDelay < minimumLead)
        {
            position += std::floor((minimumLead - startDelay) * frequency + 0.5);
            startDelay = minimumLead;
        }
        const unsigned int length = clip->GetSampleCount();
        if (position > length)
        {
            // Past the end, an unlooped clip gets no channel at all. A looped one wraps: position
            // 2500 in 1000 samples becomes 500. The length test also keeps fmod from dividing by
            // zero.
            if (length == 0 || !m_Looped)
                return;
            // An infinite time has no place in the loop: from the start.
            position = std::isfinite(position) ? std::fmod(position, static_cast<double>(length)) : 0.0;
        }
        m_Channel = clip->CreateChannel(true, 0);
        // The source has not seen this channel yet, so the hand-over in ApplyChangedPlayback must
        // run again.
        m_HandedTo = 0;
        SoundChannelInstance* instance = m_Channel.GetInstance();
        if (instance == nullptr)
            return;
        instance->m_Pitch = m_Speed;
        instance->UpdatePitch();
        ReportKitResult(instance->SetPositionPCM(static_cast<unsigned int>(position)), kAudioClipPlayableFile, __LINE__,
                        "m_Channel.SetPositionPCM(totalSeekPCM)");
        if (m_ChannelGroup != nullptr)
            ReportKitResult(instance->setChannelGroup(m_ChannelGroup), kAudioClipPlayableFile, __LINE__,
                            "m_Channel.setChannelGroup(m_ChannelGroup)");
        ReportKitResult(instance->SetLoop(m_Looped), kAudioClipPlayableFile, __LINE__, "m_Channel.SetLoop(m_Looped)");
    }
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return;
    if (startDelay > 0.0)
        SetAudioClipPlayableDelay(*instance, FMOD_DELAYTYPE_DSPCLOCK_START,
                                  AudioClipPlayableClockAfter(dspClock, sampleRate, startDelay));
    if (pauseDelay > 0.0)
        SetAudioClipPlayableDelay(*instance, FMOD_DELAYTYPE_DSPCLOCK_END,
                                  AudioClipPlayableClockAfter(dspClock, sampleRate, pauseDelay));
    // Unpaused last, once position, group, loop and delays are in place, so that nothing is heard
    // with half the settings.
    instance->m_Paused = false;
    instance->UpdatePauseState();
}

void AudioClipPlayable::Detach(FMOD::System* system)
{
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return;
    // Paused before the move, so the channel is not heard directly through the master group.
    instance->m_Paused = true;
    instance->UpdatePauseState();
    FMOD::ChannelGroup* master = nullptr;
    if (CORVA_KIT_CHECK(kAudioClipPlayableFile, system->getMasterChannelGroup(&master)) == FMOD_OK)
        CORVA_KIT_CHECK(kAudioClipPlayableFile, instance->setChannelGroup(master));
}

void AudioClipPlayable::SetWeight(float weight)
{
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return;
    instance->m_Volume = weight;
    instance->UpdateVolume();
}

void AudioClipPlayable::SetClip(AudioClip* clip)
{
    StopChannel();
    m_Clip = PPtr<AudioClip>(clip);
}

void AudioClipPlayable::SetLooped(bool looped)
{
    m_Looped = looped;
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        CORVA_KIT_CHECK(kAudioClipPlayableFile, instance->SetLoop(looped));
}

bool AudioClipPlayable::IsChannelPlaying() const
{
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return false;
    // Stays false if the kit call fails without writing a result.
    bool playing = false;
    instance->isPlaying(&playing);
    return playing;
}

void AudioClipPlayable::SetStartDelay(double delay)
{
    if (!IsUsableAudioClipPlayableDelay(delay, "start", m_StartDelay))
        return;
    // Setting the same delay again raises no flag and so does not reschedule the channel.
    if (delay != m_StartDelay)
        m_ParametersChanged = true;
    m_StartDelay = delay;
}

void AudioClipPlayable::SetPauseDelay(double delay)
{
    if (!IsUsableAudioClipPlayableDelay(delay, "pause", m_PauseDelay))
        return;
    if (delay != m_PauseDelay)
        m_ParametersChanged = true;
    m_PauseDelay = delay;
}

bool AudioClipPlayable::ValidateType(const Playable& playable)
{
    return dynamic_cast<const AudioClipPlayable*>(&playable) != nullptr;
}

void AudioClipPlayable::StopChannel()
{
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->Stop();
    // Dropping the handle is what lets StartClip create a new channel, since it reuses a valid
    // one.
    m_Channel = SoundChannel();
    m_HandedTo = 0;
}

AudioClipPlayable* CreateAudioClipPlayable(PlayableGraph& graph, AudioClip* clip, bool looped)
{
    AudioClipPlayable* playable = CORVA_NEW(AudioClipPlayable, kMemDirector)();
    AddPlayable(graph, *playable);
    // No channel exists yet, so these two calls only store their values.
    playable->SetClip(clip);
    playable->SetLooped(looped);
    return playable;
}
