#include "Runtime/Audio/AudioSampleProvider.h"

#include "Runtime/Audio/AudioKitCheck.h"

#include <algorithm>
#include <cstring>

namespace
{
const char* const kFile = "Runtime/Audio/AudioSampleProvider.cpp";

// Played as a 2D loop that never reaches its end in practice: at 48 kHz
// stereo the length below lasts three hours, and then the loop goes on.
constexpr FMOD_MODE kProviderMode = FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_SOFTWARE | FMOD_2D | FMOD_LOOP_NORMAL;

bool IsPowerOfTwo(uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

FMOD_RESULT F_CALLBACK ReadProviderSamples(FMOD_SOUND* sound, void* data, unsigned int length)
{
    void* userData = nullptr;
    if (reinterpret_cast<FMOD::Sound*>(sound)->getUserData(&userData) != FMOD_OK || userData == nullptr)
    {
        std::memset(data, 0, length);
        return FMOD_OK;
    }
    static_cast<AudioSampleProvider*>(userData)->ReadSamples(static_cast<float*>(data), length / sizeof(float));
    return FMOD_OK;
}
} // namespace

AudioSampleProvider::AudioSampleProvider(MemLabel label, uint16_t channels, uint32_t sampleRate, uint32_t capacityBytes)
    : ThreadSharedObject<AudioSampleProvider>(label), m_Channels(channels), m_SampleRate(sampleRate),
      m_RefuseInput(false), m_RingReported(false), m_Sound(nullptr), m_Channel(nullptr)
{
    m_Ring.data = static_cast<float*>(CORVA_MALLOC(label, capacityBytes));
    m_Ring.capacity = m_Ring.data != nullptr ? capacityBytes : 0;
}

AudioSampleProvider::~AudioSampleProvider()
{
    StopPlayback();
    CORVA_FREE(GetMemoryLabel(), m_Ring.data);
}

uint32_t AudioSampleProvider::CapacityFor(uint16_t channels, uint32_t sampleRate)
{
    const uint64_t halfSecond = uint64_t(channels) * sizeof(float) * sampleRate / 2;
    uint32_t capacity = 4096;
    while (capacity < halfSecond && capacity < (uint32_t(1) << 30))
        capacity <<= 1;
    return capacity;
}

uint32_t AudioSampleProvider::ReadSamples(float* out, uint32_t count)
{
    uint8_t* const target = reinterpret_cast<uint8_t*>(out);
    const uint64_t wanted = uint64_t(count) * sizeof(float);
    const uint32_t frameBytes = uint32_t(m_Channels) * sizeof(float);
    uint64_t taken = 0;
    if (IsPowerOfTwo(m_Ring.capacity) && frameBytes != 0)
    {
        const uint32_t read = m_Ring.readIndex.load(std::memory_order_relaxed);
        const uint32_t write = m_Ring.writeIndex.load(std::memory_order_acquire);
        const uint32_t available = std::min(write - read, m_Ring.capacity);
        taken = std::min<uint64_t>(available, wanted);
        taken -= taken % frameBytes;
        const uint32_t at = read & (m_Ring.capacity - 1);
        const uint64_t first = std::min<uint64_t>(taken, m_Ring.capacity - at);
        const uint8_t* const source = reinterpret_cast<const uint8_t*>(m_Ring.data);
        std::memcpy(target, source + at, first);
        std::memcpy(target + first, source, taken - first);
        // Handed back after the copy: the producer may overwrite it now.
        m_Ring.readIndex.fetch_add(uint32_t(taken), std::memory_order_seq_cst);
    }
    std::memset(target + taken, 0, wanted - taken);
    return uint32_t(taken / sizeof(float));
}

bool AudioSampleProvider::StartPlayback(FMOD::System& system, FMOD::ChannelGroup* group, float volume)
{
    StopPlayback();
    const unsigned int frameBytes = unsigned(m_Channels) * sizeof(float);
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.length = (0xffffffffu / frameBytes) * frameBytes;
    exinfo.numchannels = m_Channels;
    exinfo.defaultfrequency = int(m_SampleRate);
    exinfo.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    exinfo.pcmreadcallback = &ReadProviderSamples;
    exinfo.userdata = this;
    if (CORVA_KIT_CHECK(kFile, system.createSound(nullptr, kProviderMode, &exinfo, &m_Sound)) != FMOD_OK)
    {
        m_Sound = nullptr;
        return false;
    }
    if (CORVA_KIT_CHECK(kFile, system.playSound(FMOD_CHANNEL_FREE, m_Sound, true, &m_Channel)) != FMOD_OK)
    {
        m_Channel = nullptr;
        StopPlayback();
        return false;
    }
    if (group != nullptr)
        CORVA_KIT_CHECK(kFile, m_Channel->setChannelGroup(group));
    CORVA_KIT_CHECK(kFile, m_Channel->setVolume(volume));
    CORVA_KIT_CHECK(kFile, m_Channel->setPaused(false));
    return true;
}

void AudioSampleProvider::StopPlayback()
{
    if (m_Channel != nullptr)
        m_Channel->stop();
    m_Channel = nullptr;
    if (m_Sound != nullptr)
        CORVA_KIT_CHECK(kFile, m_Sound->release());
    m_Sound = nullptr;
}
