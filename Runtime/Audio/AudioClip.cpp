#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

CORVA_IMPLEMENT_OBJECT_CLASS(AudioClip);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

namespace
{
const char* const kFile = "Runtime/Audio/AudioClip.cpp";

enum LoadType
{
    kDecompressOnLoad = 0,
    kCompressedInMemory = 1,
    kStreaming = 2,
};

bool IsAudioEnabled()
{
    const AudioManager* manager = GetAudioManager();
    return manager != nullptr && !manager->IsAudioDisabled() && manager->GetFMODSystem() != nullptr;
}

bool IsHardwareDecoded(int compressionFormat)
{
    return compressionFormat == 4 || compressionFormat == 5 || compressionFormat == 8;
}
} // namespace

AudioClip::AudioClip(MemLabel label, ObjectCreationMode mode) : SampleClip(label, mode), m_ThreadedSound(nullptr) {}

AudioClip::~AudioClip()
{
    if (m_ThreadedSound != nullptr)
        m_ThreadedSound->Dispose();
}

FMOD_MODE AudioClip::CalculateFMODMode() const
{
    FMOD_MODE mode =
        FMOD_LOOP_NORMAL | FMOD_3D | (IsHardwareDecoded(m_CompressionFormat) ? FMOD_HARDWARE : FMOD_SOFTWARE);
    if (m_IsTrackerFormat)
    {
        mode |= FMOD_ACCURATETIME;
        if (m_LoadInBackground)
            LogReport(kLogModeError,
                      "At present background loading of tracked music files is not supported and will therefore "
                      "block the system. Consider changing the load type of the AudioClip such that it is loaded when "
                      "the scene is initialized.",
                      GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;
    switch (EffectiveLoadType())
    {
    case kStreaming:
        mode |= FMOD_CREATESTREAM;
        break;
    case kCompressedInMemory:
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
        break;
    default:
        mode |= FMOD_CREATESAMPLE;
        break;
    }
    return mode;
}

int AudioClip::EffectiveLoadType() const
{
    // Types outside the three load as samples.
    int loadType = m_LoadType >= kDecompressOnLoad && m_LoadType <= kStreaming ? m_LoadType : kDecompressOnLoad;
    if (m_Channels < 3)
    {
        if (loadType == kStreaming && m_Length < 0.5f)
            loadType = kCompressedInMemory;
    }
    else if (loadType == kCompressedInMemory && m_CompressionFormat != 0)
        loadType = kStreaming;
    return loadType;
}

uint32_t AudioClip::GetHandleFlags(FMOD_MODE mode) const
{
    if ((mode & FMOD_CREATESTREAM) != 0 || (m_IsTrackerFormat && EffectiveLoadType() == kCompressedInMemory))
        return SoundHandle::kOneChannelPerSound;
    return 0;
}

SoundHandle AudioClip::CreateSound()
{
    if (!IsAudioEnabled() || m_Resource.m_Source.empty())
        return SoundHandle();
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return SoundHandle();
    const FMOD_MODE mode = CalculateFMODMode();
    return manager->GetHandle(m_Resource, m_SubsoundIndex, mode, GetHandleFlags(mode), this, false);
}

bool AudioClip::LoadSound()
{
    if (!IsAudioEnabled())
        return false;
    UnloadSound();
    m_Sound = CreateSound();
    return m_Sound.IsValid();
}

void AudioClip::UnloadSound()
{
    if (!IsAudioEnabled())
        return;
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this);
}

bool AudioClip::LoadAudioData()
{
    if (!IsAudioEnabled())
        return true;
    m_Sound = CreateSound();
    if (!m_PreloadAudioData)
        if (SoundManager* manager = GetSoundManager())
            manager->RegisterModifiedClip(this);
    return true;
}

bool AudioClip::UnloadAudioData()
{
    if (!IsAudioEnabled())
        return true;
    return SampleClip::UnloadAudioData();
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (!IsAudioEnabled())
        return SoundChannel();
    if (!m_Sound.IsValid())
        m_Sound = CreateSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (channel.IsValid() && startTime != 0)
        CORVA_KIT_CHECK(kFile,
                        channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<unsigned int>(startTime >> 32),
                                          static_cast<unsigned int>(startTime & 0xFFFFFFFFu)));
    return channel;
}

SoundHandle::LoadState AudioClip::GetLoadState() const
{
    if (!IsAudioEnabled() || !m_Sound.IsValid())
        return SoundHandle::kNone;
    return m_Sound->GetLoadState();
}

float AudioClip::GetLength() const
{
    return m_Length;
}

int AudioClip::GetFrequency() const
{
    return m_Frequency;
}

unsigned int AudioClip::GetSampleCount() const
{
    // Corrupt data may hold any length: no frames for a NaN or negative one,
    // and the largest count for one that does not fit.
    const double samples = static_cast<double>(m_Length) * static_cast<double>(m_Frequency);
    if (!(samples > 0.0))
        return 0;
    if (samples >= static_cast<double>(std::numeric_limits<unsigned int>::max()))
        return std::numeric_limits<unsigned int>::max();
    return static_cast<unsigned int>(samples);
}

void AudioClip::AfterLoadThreaded()
{
    if (!IsAudioEnabled() || !m_PreloadAudioData || EffectiveLoadType() == kStreaming || m_Resource.m_Source.empty() ||
        m_ThreadedSound != nullptr)
        return;
    SoundHandle::Instance* instance = nullptr;
    if (CreateFMODSoundInstance(&instance, m_Resource.m_Source.c_str(), CalculateFMODMode(), this,
                                static_cast<uint32_t>(m_Resource.m_Size), static_cast<uint32_t>(m_Resource.m_Offset),
                                nullptr) == FMOD_OK)
        m_ThreadedSound = instance;
}

void AudioClip::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    if ((mode & 2) != 0 && m_ThreadedSound != nullptr)
    {
        SoundManager* manager = GetSoundManager();
        SoundHandle::Instance* instance = m_ThreadedSound;
        m_ThreadedSound = nullptr;
        if (manager == nullptr)
        {
            instance->Dispose();
            return;
        }
        m_Sound = manager->IntegrateFMODSound(instance, m_Resource, GetHandleFlags(instance->m_Mode), m_SubsoundIndex,
                                              SoundHandle::kLoadingContainer);
    }
    else if ((mode & 2) == 0 && m_PreloadAudioData && EffectiveLoadType() != kStreaming)
        LoadSound();
}

void AudioClip::CleanupBeforeDestroy()
{
    UnloadSound();
    m_ModifiedNode.RemoveFromList();
    Super::CleanupBeforeDestroy();
}

FMOD_SOUND_TYPE GetSoundTypeFromExtension(const char* path)
{
    if (path == nullptr)
        return FMOD_SOUND_TYPE_UNKNOWN;
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (dot == nullptr || (slash != nullptr && slash > dot))
        return FMOD_SOUND_TYPE_UNKNOWN;
    std::string extension(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Entry
    {
        const char* extension;
        FMOD_SOUND_TYPE type;
    };
    static const Entry kTypes[] = {{"ogg", FMOD_SOUND_TYPE_OGGVORBIS}, {"mp2", FMOD_SOUND_TYPE_MPEG},
                                   {"mp3", FMOD_SOUND_TYPE_MPEG},      {"wav", FMOD_SOUND_TYPE_WAV},
                                   {"s3m", FMOD_SOUND_TYPE_S3M},       {"it", FMOD_SOUND_TYPE_IT},
                                   {"xm", FMOD_SOUND_TYPE_XM},         {"mod", FMOD_SOUND_TYPE_MOD}};
    for (const Entry& entry : kTypes)
        if (extension == entry.extension)
            return entry.type;
    return FMOD_SOUND_TYPE_UNKNOWN;
}

bool AudioClip::IsFormatSupported(const char* path)
{
    const FMOD_SOUND_TYPE type = GetSoundTypeFromExtension(path);
    return type != FMOD_SOUND_TYPE_UNKNOWN && type != FMOD_SOUND_TYPE_MPEG;
}
