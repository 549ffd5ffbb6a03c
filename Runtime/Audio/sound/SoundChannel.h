#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/sound/SoundManager.h"

#include <cstdint>

class AudioEffectHandle;

// Where channel instances find plug-in effects and make their DSPs; the
// audio manager installs it (its plug-in lookup by kind and the plug-in
// effects' DSP creation).
class EffectDSPProvider
{
public:
    virtual ~EffectDSPProvider() = default;
    // The configured plug-in effect of a kind mask, or null.
    virtual AudioEffectHandle* FindPluginEffect(int kindMask) = 0;
    // A new kit DSP of the effect, or null.
    virtual FMOD::DSP* CreateDSP(AudioEffectHandle* effect, FMOD::System* system, void* effectData) = 0;
};
EffectDSPProvider* GetEffectDSPProvider();
void SetEffectDSPProvider(EffectDSPProvider* provider);

// A reference to one playing channel object; it never keeps it alive.
class SoundChannel
{
public:
    SoundChannel() : m_Data(nullptr) {}
    SoundChannel(const SoundChannel& other);
    ~SoundChannel();
    SoundChannel& operator=(const SoundChannel& other);

    static SoundChannel Create(const SoundHandle& handle, bool paused);

    // Null once the channel has ended or was stopped.
    SoundChannelInstance* operator->() const { return m_Data != nullptr ? m_Data->GetTarget() : nullptr; }
    SoundChannelInstance* GetInstance() const { return operator->(); }
    bool IsValid() const { return operator->() != nullptr; }

private:
    friend class SoundChannelInstance;
    explicit SoundChannel(WeakPtr<SoundChannelInstance>::SharedData* data);
    WeakPtr<SoundChannelInstance>::SharedData* m_Data;
};

// One playback of a sound: holds the kit channel once there is one and
// buffers every parameter until then.
class SoundChannelInstance
{
public:
    struct ParameterBuffer
    {
        FMOD_VECTOR position{0, 0, 0};
        FMOD_VECTOR velocity{0, 0, 0};
        float dopplerLevel = 0.0f;
        float minDistance = 0.0f;
        float maxDistance = 0.0f;
        float panLevel = 0.0f;
        float spread = 0.0f;
        FMOD::ChannelGroup* channelGroup = nullptr;
        uint32_t delayHi[4] = {};
        uint32_t delayLo[4] = {};
        float pan = 0.0f;
        uint32_t positionPCM = 0;
        int priority = 0;
        FMOD_REVERB_CHANNELPROPERTIES reverb{0, 0, 0, nullptr};
        bool mute = false;
        bool loop = false;

        enum Pending : uint32_t
        {
            kPosition = 1u << 0,
            kVelocity = 1u << 1,
            kDopplerLevel = 1u << 2,
            kMinMaxDistance = 1u << 3,
            kPanLevel = 1u << 4,
            kSpread = 1u << 5,
            kChannelGroup = 1u << 6,
            kDelay0 = 1u << 7, // one flag per delay type: kDelay0 << type
            kPan = 1u << 11,
            kPositionPCM = 1u << 12,
            kPriority = 1u << 13,
            kReverb = 1u << 14,
            kMute = 1u << 15,
            kLoop = 1u << 16,
            kAny = 1u << 31,
        };
        uint32_t pending = 0;

        void Apply(FMOD::Channel* channel);
    };

    SoundChannelInstance(const SoundHandle& handle, bool paused);
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    void SetFMODChannel(FMOD::Channel* channel);
    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    void ApplyBufferedParameters();

    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float spread);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE type, unsigned int hi, unsigned int lo);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT SetLoop(bool loop);
    FMOD_RESULT SetPositionPCM(unsigned int position);

    FMOD_RESULT getDelay(FMOD_DELAYTYPE type, unsigned int* hi, unsigned int* lo);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT isPlaying(bool* playing);
    FMOD_RESULT isVirtual(bool* isVirtual);

    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void Stop();
    void Update();
    void Refresh3DSettings(uint32_t version);
    // The channel's effect DSP (made once, from the plug-in effect of that
    // kind), on the kit channel when there is one; null when there is none.
    FMOD::DSP* GetOrCreateEffectDSP(int kind, void* effectData);

    static FMOD_RESULT F_CALLBACK FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type,
                                                      void* data1, void* data2);

    const ParameterBuffer& GetBuffer() const { return m_Buffer; }
    const SoundHandle& GetSoundHandle() const { return m_SoundHandle; }
    SoundChannel GetChannel() const;

    ParameterBuffer m_Buffer;
    SoundUserDataGeneric m_UserData;
    FMOD::Channel* m_FMODChannel = nullptr;
    SoundHandle m_SoundHandle;
    ListNode<SoundChannelInstance> m_SoundNode;
    ListNode<SoundChannelInstance> m_PendingNode;
    ListNode<SoundChannelInstance> m_ManagerNode;
    float m_Volume = 1.0f;
    float m_VolumeScale = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    float m_RolloffGain = 1.0f;
    uint32_t m_SettingsVersion = 0;
    bool m_Paused = false;
    FMOD::DSP* m_EffectDSP = nullptr;
    float m_EffectGain = 1.0f;
    bool m_HasVolumeScale = false;
    WeakPtr<SoundChannelInstance>::SharedData* m_WeakData;
};

template <> inline const char* SoundUserDataGeneric::GetUserDataString<SoundChannelInstance>()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
}
