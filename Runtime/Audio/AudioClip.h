#pragma once

#include "Runtime/Audio/SampleClip.h"
#include "Runtime/Audio/sound/SoundChannel.h"

#include <atomic>
#include <cstdint>

// The asset of one piece of sound: its description and where its encoded
// bytes lie, and at run time the sound opened from them.
class AudioClip : public SampleClip
{
    CORVA_DECLARE_OBJECT_CLASS(AudioClip, SampleClip)

public:
    AudioClip(MemLabel label, ObjectCreationMode mode);
    ~AudioClip() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    // On the loading thread: opens a preloaded clip's kit sound there, for
    // AfterLoad to hand to the sound manager.
    void AfterLoadThreaded() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    bool LoadAudioData();
    bool UnloadAudioData() override;
    // A channel of the clip's sound; a non-zero start time delays it to that
    // mixer clock.
    SoundChannel CreateChannel(bool paused, uint64_t startTime);
    SoundHandle::LoadState GetLoadState() const;
    float GetLength() const;
    int GetFrequency() const;
    unsigned int GetSampleCount() const;
    int GetCompressionFormat() const { return m_CompressionFormat; }
    const StreamedResource& GetResource() const { return m_Resource; }

    FMOD_MODE CalculateFMODMode() const;
    uint32_t GetHandleFlags(FMOD_MODE mode) const;
    bool LoadSound();
    void UnloadSound();
    bool HasThreadedSound() const { return m_ThreadedSound != nullptr; }

    static bool IsFormatSupported(const char* path);

    // Increased by every channel a source makes of the clip.
    std::atomic<uint32_t> m_PlayCount{0};

private:
    SoundHandle CreateSound();
    int EffectiveLoadType() const;

    SoundHandle::Instance* m_ThreadedSound;
};

template <class TransferFunction> void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Resource, "m_Resource");
        return;
    }
    else
    {
        transfer.Transfer(m_LoadType, "m_LoadType");
        transfer.Transfer(m_Channels, "m_Channels");
        transfer.Transfer(m_Frequency, "m_Frequency");
        transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
        transfer.Transfer(m_Length, "m_Length");
        transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
        transfer.Transfer(m_Ambisonic, "m_Ambisonic");
        transfer.Align();
        transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
        transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
        transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
        transfer.Transfer(m_Legacy3D, "m_Legacy3D");
        transfer.Align();
        transfer.Transfer(m_Resource, "m_Resource");
        transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
        transfer.Align();
    }
}

// The kit's sound type for the path's extension (any case); 0 when unknown.
FMOD_SOUND_TYPE GetSoundTypeFromExtension(const char* path);
