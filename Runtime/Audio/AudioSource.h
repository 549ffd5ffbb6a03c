#pragma once

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioEffectHandle.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Services/Curves/AnimationCurve.h"

#include <cmath>
#include <cstdint>

class AudioManager;
class AudioSampleProvider;

// The output mixer group a source may name. This program has no audio
// mixers, so the reference is kept as stored and never resolves.
struct AudioMixerGroupReference
{
    int32_t m_InstanceID = 0;

    static const char* GetTypeString() { return "PPtr<AudioMixerGroup>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferPPtr(m_InstanceID, transfer);
    }
};

// What one update works out for a source and hands every channel it owns.
struct AudioSourceParameterCache
{
    Vector3f position;
    Vector3f velocity;
    float distance;
    Vector3f relativeVelocity;
    Vector3f direction;
    float spatialBlendLevel;
    float spread;
    float stereoPan;
    float minDistance;
    float maxDistance;
    int32_t reverbSendLevel;
    float dopplerPitch;
    float dopplerLevel;
    Matrix4x4f sourceMatrix;
    Matrix4x4f listenerMatrix;
    int32_t outputChannelCount;
    float attenuation;
    uint32_t spatializeChangeCount;
    float volume;
    bool mute;
    int32_t priority;

    void Clear();
};

// The ambisonic decoder's parameter block: the spatializer block's layout,
// the output channel count, and one value per decoder parameter (+infinity
// until read from the decoder).
struct AudioAmbisonicData
{
    AudioSpatializerData shared;
    int32_t outputChannelCount;
    dynamic_array<float> parameters;

    AudioAmbisonicData();
};

// Plays sound in a scene: a main channel from its clip (or its first script
// filter as a generator), any number of one-shot channels, starts scheduled
// on the mixer clock, and once per update the spatial parameters pushed to
// every channel it owns.
class AudioSource : public AudioBehaviour
{
    CORVA_DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour)

public:
    enum RolloffMode
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };
    enum UpdateMode
    {
        kUpdateUndecided = 0,
        kUpdateFixed = 1,
        kUpdateFrame = 2,
    };

    AudioSource(MemLabel label, ObjectCreationMode mode);
    ~AudioSource() override;

    static void InitializeClass();

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    void AddToManager() override;
    void RemoveFromManager() override;
    // The audio manager's frame and fixed-step hooks.
    void OnAudioUpdate();
    void OnAudioFixedUpdate();
    // The per-frame (or per-fixed-step) update.
    void Update() override;

    // time 0: now; negative: after -time seconds; positive: at that time on
    // the audio clock. The start always waits for the manager's next update.
    void Play(double time = 0.0);
    void PlayOneShot(AudioClip& clip, float volumeScale = 1.0f);
    void Stop(bool stopOneShots);
    void Pause();
    void UnPause();
    void UpdatePauseState();
    bool IsPlaying();

    AudioClip* GetAudioClip() const { return m_AudioClip.Resolve(); }
    void SetAudioClip(AudioClip* clip);
    void SetTime(float seconds);
    void SetPitch(float pitch);
    void SetLoop(bool loop);
    void SetSpatialize(bool spatialize);
    void SetSpatialBlend(float blend);
    void ApplyParameters();
    void ReleaseSoundKitResources();

    // A provider of pushed samples (a video's audio track) that this source
    // mixes as one of its channels: muted while the source is disabled, and
    // closed for good (refusing input) when the source is destroyed or the
    // kit shuts down. The caller gets its own reference; null while audio
    // does not run, for 0 channels or rate, for a format past the largest,
    // or when the kit has no channel for it.
    AudioSampleProvider* CreateVideoAudioTrack(uint16_t channels, uint32_t sampleRate);
    size_t GetVideoSampleProviderCount() const { return m_VideoSampleProviders.size(); }

    // A channel that an audio playable output plays through this source: the
    // next update gives it the source's settings like its own channels. Once
    // per generation: the list is emptied, and the generation stepped, by
    // each update.
    void AddPlayableChannel(const SoundChannel& channel);
    uint32_t GetPlayableChannelGeneration() const { return m_ChannelScratchGeneration; }

    // Spatial mixing and routing.
    void UpdateParameterCache();
    float CalculateDistanceAttenuation(float distance) const;
    // True when the channel is virtual.
    bool ApplyCacheToChannel(const SoundChannel& channel);
    void SetupGroups();
    void UpdateOutputRouting();
    void ApplyFilters();
    bool GetFilterDSPs(dynamic_array<FMOD::DSP*>& out, bool create);
    void ReleaseFilterDSPsIfIdle(bool force);
    void SetEffectsActive(bool active);
    void SetupAmbisonicDecoder(const SoundChannel& channel);
    // The kit's 3D rolloff callback: the channel instance's rolloff gain.
    static float F_CALLBACK RolloffCallback(FMOD_CHANNEL* channel, float distance);

    const AudioSourceParameterCache& GetParameterCache() const { return cache; }
    const SoundChannel& GetMainChannel() const { return m_Channel; }
    size_t GetOneShotCount() const { return m_OneShots.size(); }
    template <class F> void ForEachOneShotChannel(F f) const
    {
        for (const ListNode<OneShot>* node = m_OneShots.begin(); node != m_OneShots.end(); node = node->GetNext())
            f(node->GetOwner()->channel);
    }
    FMOD::ChannelGroup* GetDryGroup() const { return m_dryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_wetGroup; }
    FMOD::DSP* GetPlayingDSP() const { return m_PlayingDSP; }
    FMOD::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    const AudioAmbisonicData* GetAmbisonicData() const { return m_AmbisonicData; }
    bool HasScheduledStart() const { return m_HasScheduledStart; }
    bool IsPausedByScript() const { return m_PausedByScript; }
    bool AreEffectsDeactivated() const { return m_EffectsDeactivated; }
    int GetUpdateMode() const { return m_UpdateMode; }
    uint32_t GetStartPosition() const { return m_StartPosition; }
    bool IsLoadedFromOlderVersion() const { return m_LoadedFromOlderVersion; }

    // The serialized settings.
    AudioMixerGroupReference m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake;
    float m_Volume;
    float m_Pitch;
    bool m_Loop;
    bool m_Mute;
    bool m_Spatialize;
    bool m_SpatializePostEffects;
    int m_Priority;
    float m_DopplerLevel;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Pan2D;
    int m_RolloffMode;
    bool m_BypassEffects;
    bool m_BypassListenerEffects;
    bool m_BypassReverbZones;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;

    bool ignoreListenerPause;
    bool ignoreListenerVolume;

    // The manager's registries: playing sources and pending starts.
    ListNode<AudioSource> m_SourceNode;
    ListNode<AudioSource> m_ScheduledNode;
    double m_ScheduledTime;
    bool m_HasScheduledStart;

private:
    struct OneShot
    {
        OneShot() : node(this) {}
        ListNode<OneShot> node;
        SoundChannel channel;
    };

    // The legacy rolloff of version-1 data as a custom curve.
    void BuildLegacyRolloffCurve(float minVolume, float maxVolume, float rolloffFactor);
    bool IsActiveAndEnabled() const;
    void DecideUpdateMode();
    // Where a play begins: groups, spatializer, routing, the clip's data.
    void PrepareToPlay(AudioClip* clip);
    bool PlayFilterAsGenerator();
    void DropOneShots();
    // The manager when audio runs and this source is enabled; warns about a
    // disabled source, and about an ambisonic clip on a spatialized source
    // with the outcome ("may not", "will not") of the caller.
    AudioManager* ManagerToPlayWith(const AudioClip* clip, const char* outcome);
    // The parts of stopping and of giving back kit objects that need
    // nothing of the game object, which may be gone when this is destroyed.
    void StopOwnPlayback(bool stopOneShots);
    void ReleaseOwnKitObjects();
    // Everything but the video tracks, which a disabled source keeps muted.
    void ReleaseSourceKitObjects();
    void ReleaseVideoSampleProviders();

    AudioSourceParameterCache cache;
    dynamic_array<SoundChannel> m_ChannelScratch;
    uint32_t m_ChannelScratchGeneration = 0;
    dynamic_array<AudioSampleProvider*> m_VideoSampleProviders;
    List<OneShot> m_OneShots;
    SoundChannel m_Channel;
    FMOD::ChannelGroup* m_dryGroup;
    FMOD::ChannelGroup* m_wetGroup;
    bool m_PlayOnAwakeDeferred;
    int m_UpdateMode;
    bool m_PauseRecorded;
    uint64_t m_PauseStartClock;
    uint32_t m_StartPosition;
    bool m_PausedByScript;
    bool m_EffectsDeactivated;
    bool m_SharedFilterWarned;
    FMOD::DSP* m_PlayingDSP;
    FMOD::DSP* m_SpatializerDSP;
    AudioSpatializerData* m_SpatializerData;
    AudioAmbisonicData* m_AmbisonicData;
    bool m_LoadedFromOlderVersion;
};

template <class TransferFunction> void AudioSource::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsReading())
        m_LoadedFromOlderVersion = !transfer.IsCurrentVersion();

    if constexpr (TransferFunction::IsConvertingReader())
    {
        if (transfer.IsVersionAtMost(1))
        {
            // The first layout: three legacy rolloff values instead of the
            // distance settings and curves.
            float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 0.1f;
            transfer.Transfer(m_AudioClip, "m_audioClip");
            transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
            transfer.Transfer(m_Volume, "m_Volume");
            transfer.Transfer(m_Pitch, "m_Pitch");
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(m_Loop, "Loop");
            BuildLegacyRolloffCurve(minVolume, maxVolume, rolloffFactor);
            m_RolloffMode = kRolloffCustom;
            return;
        }
    }

    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");

    if constexpr (TransferFunction::IsConvertingReader())
    {
        // Version 2 kept curve times in distance units; they are fractions
        // of the maximum distance now. A distance that cannot divide leaves
        // the curves as stored.
        if (transfer.IsVersion(2) && m_MaxDistance > 0.0f && std::isfinite(m_MaxDistance))
        {
            const float factor = 1.0f / m_MaxDistance;
            m_RolloffCustomCurve.StretchTime(factor);
            m_PanLevelCustomCurve.StretchTime(factor);
            m_SpreadCustomCurve.StretchTime(factor);
        }
    }
}

// The script-facing operations of the source (the managed class's internal
// calls bind to them). A null receiver does nothing.
namespace AudioSourceScripting
{
float GetVolume(const AudioSource* self);
void SetVolume(AudioSource* self, float volume);
void SetPitch(AudioSource* self, float pitch);
// A non-finite time is refused with a warning; negative ones start at 0.
void SetTime(AudioSource* self, float seconds);
AudioClip* GetClip(const AudioSource* self);
void SetClip(AudioSource* self, AudioClip* clip);
// delay: sample frames at 44100 Hz (deprecated).
void Play(AudioSource* self, uint64_t delay);
// The start argument of a delay in samples: that many 44100ths of a second
// from now.
double StartForSampleDelay(uint64_t delay);
// NaN and +infinity are refused with a warning; a negative delay plays at once.
void PlayDelayed(AudioSource* self, float seconds);
void Stop(AudioSource* self);
void Pause(AudioSource* self);
void UnPause(AudioSource* self);
bool IsPlaying(AudioSource* self);
// A non-finite scale is refused with a warning and nothing plays.
void PlayOneShot(AudioSource* self, AudioClip* clip, float volumeScale);
void SetLoop(AudioSource* self, bool loop);
void SetPlayOnAwake(AudioSource* self, bool playOnAwake);
void SetPanStereo(AudioSource* self, float pan);
void SetSpatialBlend(AudioSource* self, float blend);
void SetMute(AudioSource* self, bool mute);
void SetMinDistance(AudioSource* self, float distance);
void SetMaxDistance(AudioSource* self, float distance);
} // namespace AudioSourceScripting
