#pragma once

#include "Runtime/Audio/SampleClip.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <atomic>
#include <cstdint>
#include <string>

class AudioDownloadStream;
class ScriptCallbackBuffers;
namespace Nakri
{
class Domain;
class MethodInfo;
} // namespace Nakri

// What a clip fed by a download or by a script keeps beside its fields.
struct AudioClipLegacyData
{
    FMOD_SOUND_TYPE soundType = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT sampleFormat = FMOD_SOUND_FORMAT_NONE;
    // Under the audio data mutex.
    dynamic_array<uint8_t> queuedData = dynamic_array<uint8_t>(kMemAudioData);
    int generated = 0;
    int lengthFrames = 0;
    bool stream = true;
    // Retained while referenced.
    AudioDownloadStream* downloadStream = nullptr;
    bool legacy = false;
    const Nakri::MethodInfo* pcmReaderCallback = nullptr;
    const Nakri::MethodInfo* pcmSetPositionCallback = nullptr;
    Nakri::Domain* domain = nullptr;
    // The audio manager's; the callbacks run off the main thread and must
    // not make them.
    ScriptCallbackBuffers* buffers = nullptr;
    bool streamed = false;
    bool compressed = false;
};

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

    // A clip fed by the download: its type from typeOverride or, when that is
    // 0, from the URL's extension. False (with the reason logged) for an
    // unknown type and for a tracker file that is to be streamed.
    bool CreateFromDownload(AudioDownloadStream* stream, const char* url, bool streamed, bool compressed,
                            FMOD_SOUND_TYPE typeOverride);
    // A clip whose float samples the managed clip's PCM reader callback
    // produces; false for a length, channel count or frequency the kit
    // cannot take.
    bool CreateUserSound(const char* name, int lengthFrames, int channels, int frequency, bool stream);
    const AudioClipLegacyData* GetLegacyData() const { return m_LegacyData; }

    // The kit's callbacks of a script-generated sound, on its stream thread
    // (or the creating thread for a sample).
    static FMOD_RESULT F_CALLBACK ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, unsigned int datalen);
    static FMOD_RESULT F_CALLBACK ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int subsound, unsigned int position,
                                                               FMOD_TIMEUNIT postype);

    // Increased by every channel a source makes of the clip.
    std::atomic<uint32_t> m_PlayCount{0};

private:
    SoundHandle CreateSound();
    SoundHandle CreateSoundFromDownload();
    SoundHandle CreateScriptGeneratedSound();
    int EffectiveLoadType() const;
    AudioClipLegacyData& GetOrCreateLegacyData();
    void ReleaseDownloadStream();

    AudioClipLegacyData* m_LegacyData;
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

// The kit's file callbacks over a download stream, whose address the kit is
// given as the file name (see MakeDownloadStreamName).
FMOD_RESULT F_CALLBACK AudioDownloadOpen(const char* name, int unicode, unsigned int* fileSize, void** handle,
                                         void** userData);
FMOD_RESULT F_CALLBACK AudioDownloadClose(void* handle, void* userData);
FMOD_RESULT F_CALLBACK AudioDownloadRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead,
                                         void* userData);
FMOD_RESULT F_CALLBACK AudioDownloadSeek(void* handle, unsigned int position, void* userData);
// The kit copies file names as text: the stream travels as its address
// written out, never as raw bytes.
std::string MakeDownloadStreamName(const AudioDownloadStream* stream);
