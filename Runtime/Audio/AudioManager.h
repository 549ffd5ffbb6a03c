#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/AudioEffectHandle.h"
#include "Runtime/Audio/AudioMixerLink.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Serialization/TransferObject.h"

#include <atomic>
#include <cstdint>

class AudioListener;
class AudioReverbZone;
class AudioSource;
class ScriptCallbackBuffers;
class SoundManager;

// What the kit's iOS output takes at init: the session category and routing.
struct AudioSessionRecord
{
    uint32_t category;
    uint8_t forceSpeaker;
    uint8_t mixWithOthers;
    uint8_t padding[2];
};
static_assert(sizeof(AudioSessionRecord) == 8);

AudioSessionRecord MakeAudioSessionRecord(bool muteOtherAudioSources, bool prepareForRecording,
                                          bool forceSpeakersWhenRecording);

// A 16-byte output-device identifier; all zeros names none.
struct AudioDeviceIdentifier
{
    uint32_t words[4];
    bool operator==(const AudioDeviceIdentifier& other) const;
    bool IsZero() const;
};

// Owns the kit's system object for the whole run: starts it from the audio
// settings, builds the channel-group tree every sound is mixed into and tears
// it all down again at shutdown or for a restart.
class AudioManager : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager)

public:
    AudioManager(MemLabel label, ObjectCreationMode mode);
    ~AudioManager() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    bool InitFMOD();
    void CloseFMOD();
    void ReloadFMODSounds();
    // False for a failed result, after keeping its text and code and
    // logging message followed by the kit's text.
    bool CheckFMODResult(FMOD_RESULT result, const char* message);
    // Keeps the failed result's text and code as the last error, unlogged.
    void RecordKitError(FMOD_RESULT result);

    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    FMOD::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    int GetSpeakerModeChannelCount() const;
    const core::string& GetLastErrorText() const { return m_LastErrorString; }
    int GetLastErrorCode() const { return m_LastErrorCode; }
    unsigned int GetDefaultDSPBufferLength() const { return m_DefaultDSPBufferLength; }

    // Plugin effects: the list refreshed from the loaded libraries; null
    // with count 0 while audio is disabled or nothing is offered.
    AudioEffectHandle* const* GetAudioEffectDefinitions(size_t& count);
    void GetAudioEffectsOfKind(dynamic_array<AudioEffectHandle*>& out, uint64_t kindMask);
    bool HasSpatializerPlugin() const { return !m_SpatializerPlugin.empty(); }
    AudioEffectHandle* GetSpatializerPlugin();
    AudioEffectHandle* GetAmbisonicDecoderPlugin(uint64_t kindMask);

    // The running side: once per frame and per fixed step.
    void Update();
    void FixedUpdate();
    void SetPause(bool pause);
    void SetPlayerPaused(bool paused);
    bool IsPaused(bool ignoreListenerPause) const;
    float GetVolume() const { return m_ListenerVolume; }
    uint64_t GetDSPClock() const;
    int GetOutputSampleRate() const;
    int GetDSPBufferSize() const;
    int GetNumOutputDrivers() const;
    uint64_t GetPausedDSPTicks() const { return m_PausedDSPTicks; }
    uint64_t GetPauseStartDSPClock() const { return m_PauseStartDSPClock; }
    // The mixer clock at which a source scheduled for time seconds starts:
    // positive times are on the audio clock that leaves out every pause,
    // negative ones a delay from clockNow.
    uint64_t ScheduledStartClock(double time, int sampleRate, uint64_t clockNow) const;

    // The registries, oldest first. A member that joins again moves to the end.
    void AddListener(AudioListener& listener);
    // The first registered listener, or null.
    AudioListener* GetListener() const;
    void AddSource(AudioSource& source);
    // Out of the playing and the scheduled sources.
    void RemoveSource(AudioSource& source);
    // A pending start at time seconds (0 now, negative a delay from the
    // update that starts it, positive on the audio clock).
    void ScheduleSource(AudioSource& source, double time);
    // Enabled reverb zones; each frame's update moves their reverbs.
    void AddReverbZone(AudioReverbZone& zone);
    void RemoveReverbZone(AudioReverbZone& zone);
    const List<AudioReverbZone>& GetReverbZones() const { return m_ReverbZones; }
    const List<AudioListener>& GetListeners() const { return m_Listeners; }
    const List<AudioSource>& GetPlayingSources() const { return m_Sources; }
    const List<AudioSource>& GetScheduledSources() const { return m_ScheduledSources; }
    // Made on first use; main thread.
    ScriptCallbackBuffers& GetScriptCallbackBuffers();
    ScriptCallbackBuffers* GetScriptCallbackBuffersIfMade() const { return m_ScriptCallbackBuffers; }

    // Mixers join while they live; each frame's update runs their runtime.
    void AddMixer(IAudioMixer& mixer);
    void RemoveMixer(IAudioMixer& mixer);
    const List<IAudioMixer>& GetMixers() const { return m_Mixers; }
    // True once the mixer's runtime memory exists (made here when missing).
    bool EnsureMixerLoaded(IAudioMixer& mixer);
    // Silences the groups by their mute and solo flags, then routes the
    // mixer it outputs to and the mixer itself.
    void UpdateMixerMuteSolo(IAudioMixer& mixer);
    void UpdateMixerRouting(IAudioMixer& mixer);
    FMOD::ChannelGroup* GetMixerGroupChannelGroup(IAudioMixer& mixer, const AudioMixerGroupID& group);
    void ReleaseMixerMemory(IAudioMixer& mixer);
    // The playing sources that output to the mixer (all for null) route again.
    void RerouteSourcesOfMixer(IAudioMixer* mixer);

    bool SelectOutputDriver(const AudioDeviceIdentifier* identifier);
    void SetOutputDeviceIdentifier(const AudioDeviceIdentifier* identifier);
    const AudioDeviceIdentifier& GetStoredDeviceIdentifier() const { return m_StoredDeviceIdentifier; }
    const AudioDeviceIdentifier& GetCurrentDeviceIdentifier() const { return m_CurrentDeviceIdentifier; }
    void SendConfigurationChanged();
    // The kit's system callback.
    static FMOD_RESULT F_CALLBACK SystemCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void* data1,
                                                 void* data2);
    bool IsConfigurationChangePending() const { return m_ConfigurationChanged.load(); }
    bool IsResetRequested() const { return m_ResetRequested.load(); }

    // The serialized settings.
    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    int m_DefaultSpeakerMode;
    int m_SampleRate;
    int m_DSPBufferSize;
    int m_VirtualVoiceCount;
    int m_RealVoiceCount;
    core::string m_SpatializerPlugin;
    core::string m_AmbisonicDecoderPlugin;
    bool m_DisableAudio;
    bool m_VirtualizeEffects;

    // The settings the kit was last started with.
    struct AppliedSettings
    {
        int speakerMode;
        int sampleRate;
        int dspBufferSize;
        int virtualVoiceCount;
        int realVoiceCount;
    };
    const AppliedSettings& GetAppliedSettings() const { return m_Applied; }

private:
    bool InitNormal();
    void CopySettingsToApplied();
    void UpdatePauseAccounting();
    void ApplyVolumeAndRolloff();
    void StartScheduledSources();
    void UpdateMixers();
    bool IsMixerGlueActive() const { return m_FMODSystem != nullptr && !m_DisableAudio; }
    static void AllocateScriptCallbackBuffers(void* manager);

    float m_ListenerVolume;
    bool m_IsPaused;
    bool m_PlayerPaused;
    FMOD::System* m_FMODSystem;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVolume;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVolume;
    FMOD_CAPS m_DriverCaps;
    FMOD_SPEAKERMODE m_DriverSpeakerMode;
    AppliedSettings m_Applied;
    core::string m_LastErrorString;
    int m_LastErrorCode;
    uint64_t m_PausedDSPTicks;
    uint64_t m_PauseStartDSPClock;
    bool m_PauseRecorded;
    unsigned int m_DefaultDSPBufferLength;
    SoundManager* m_SoundManager;
    // Written by the kit's system callback on its own threads.
    std::atomic<bool> m_ConfigurationChanged;
    std::atomic<bool> m_DeviceWasChanged;
    std::atomic<bool> m_ResetRequested;
    int m_ConfigurationChangedDepth;
    FMOD::DSP* m_MasterDSP;
    AudioEffectList m_AudioEffects;
    AudioDeviceIdentifier m_StoredDeviceIdentifier;
    AudioDeviceIdentifier m_CurrentDeviceIdentifier;
    ScriptCallbackBuffers* m_ScriptCallbackBuffers;
    List<AudioListener> m_Listeners;
    List<AudioSource> m_Sources;
    List<AudioSource> m_ScheduledSources;
    List<IAudioMixer> m_Mixers;
    List<AudioReverbZone> m_ReverbZones;
};

template <class TransferFunction> void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Align();
    transfer.Transfer(m_AmbisonicDecoderPlugin, "m_AmbisonicDecoderPlugin");
    transfer.Align();
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    transfer.Align();
}

// Which groups are silent: with any group soloed, those neither soloed nor
// below a soloed one; otherwise those muted or below a muted one.
void ComputeMixerGroupSilencing(const MixerGroupMuteSolo* groups, size_t count, bool* silenced);

// The mixer runtime's smoothing pair for amount a over n steps:
// (1 - (1 - a)^(1/n), (1 - a)^(1/n)); (1, n) for n <= 0.
void ComputeSmoothingCoefficient(float a, float n, float& coefficient, float& remainder);

// Moves the kit's global reverb unit from the unit above the master group's
// head to the unit two levels below it, so its signal passes the head units.
void RerouteKitReverbUnit(FMOD::ChannelGroup* master);

// The memory label of a kit allocation of that type.
MemLabel GetFMODMemoryLabel(FMOD_MEMORY_TYPE type);

// The kit's file callbacks over the engine's file system.
FMOD_RESULT F_CALLBACK AudioFileOpen(const char* name, int unicode, unsigned int* fileSize, void** handle,
                                     void** userData);
FMOD_RESULT F_CALLBACK AudioFileClose(void* handle, void* userData);
FMOD_RESULT F_CALLBACK AudioFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead,
                                     void* userData);
FMOD_RESULT F_CALLBACK AudioFileSeek(void* handle, unsigned int position, void* userData);

// The manager in slot 3; null when none is loaded.
AudioManager* GetAudioManager();
// Null while audio is disabled or not started.
FMOD::System* GetFMODSystem();
