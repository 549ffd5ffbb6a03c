/*
 * Carries samples from a producer to FMOD's mixer as a generator DSP playing on a channel of its
 * own. Open builds the DSP, hands it this object as user data and starts the channel; from then on
 * ReadCallback finds the provider through that user data and ReadFrames drains the ring into the
 * mix block. The producer advances the write index and the mixer the read index, so the two sides
 * share the ring without a lock. Close has to run before the ring's memory goes, which the
 * destructor ensures.
 */
#include "Runtime/Audio/AudioSampleProvider.h"

#include "Runtime/Audio/AudioKitCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
const char* const kProviderFile = "Runtime/Audio/AudioSampleProvider.cpp";

// Positioned and looped like a clip channel: the source's updates move it.
constexpr FMOD_MODE kVideoAudioChannelMode = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL;

bool IsPowerOfTwo(uint32_t value)
{
    // The bit test alone would accept 0, so that is ruled out first. For 12, 12 & 11 is 8 and the
    // value is refused; for 16, 16 & 15 is 0.
    return value != 0 && (value & (value - 1)) == 0;
}
} // namespace

AudioSampleProvider::AudioSampleProvider(MemLabel label, uint16_t channels, uint32_t sampleRate, uint32_t capacityBytes)
    : ThreadSharedObject<AudioSampleProvider>(label), m_Channels(channels), m_SampleRate(sampleRate),
      m_RefuseInput(false), m_RingReported(false), m_DSP(nullptr)
{
    m_Ring.data = static_cast<float*>(CORVA_MALLOC(label, capacityBytes));
    // After a failed allocation the capacity is 0, which ReadFrames refuses as no power of two, so
    // the provider plays silence.
    m_Ring.capacity = m_Ring.data != nullptr ? capacityBytes : 0;
}

AudioSampleProvider::~AudioSampleProvider()
{
    // The DSP's callback reads the ring through a raw pointer to this object, so the DSP goes
    // before the memory.
    Close();
    CORVA_FREE(GetMemoryLabel(), m_Ring.data);
}

uint32_t AudioSampleProvider::CapacityFor(uint32_t channels, uint32_t sampleRate)
{
    if (channels == 0 || sampleRate == 0 || channels > kMaxChannels || sampleRate > kMaxSampleRate)
        return 0;
    // In 64 bits, so no product wraps.
    const uint64_t limit = uint64_t(channels) * sampleRate * 8 - 1;
    // The limit is one less than the product, so a product that is itself a power of two gives the
    // next lower one. Stereo at 48000 Hz: 2 x 48000 x 8 = 768000, which gives 524288 bytes, about
    // 1.4 seconds.
    uint64_t capacity = 1;
    while (capacity * 2 <= limit)
        capacity *= 2;
    return uint32_t(capacity);
}

uint32_t AudioSampleProvider::ReadFrames(float* out, uint32_t count)
{
    uint8_t* const target = reinterpret_cast<uint8_t*>(out);
    const uint64_t wanted = uint64_t(count) * sizeof(float);
    const uint32_t frameBytes = uint32_t(m_Channels) * sizeof(float);
    uint64_t taken = 0;
    if (IsPowerOfTwo(m_Ring.capacity) && frameBytes != 0)
    {
        const uint32_t read = m_Ring.readIndex.load(std::memory_order_relaxed);
        const uint32_t write = m_Ring.writeIndex.load(std::memory_order_acquire);
        // Unsigned subtraction stays right when the counters wrap: read 4294967288 and write 8
        // give 16 bytes. The minimum keeps the copy inside the buffer.
        const uint32_t available = std::min(write - read, m_Ring.capacity);
        taken = std::min<uint64_t>(available, wanted);
        // A partial frame stays in the ring, or the channels would swap places: 20 stereo bytes
        // yield 16.
        taken -= taken % frameBytes;
        const uint32_t at = read & (m_Ring.capacity - 1);
        // The copy splits at the buffer's end: with capacity 1024, position 1000 and 48 bytes, 24
        // come from the end and 24 from the start.
        const uint64_t first = std::min<uint64_t>(taken, m_Ring.capacity - at);
        const uint8_t* const source = reinterpret_cast<const uint8_t*>(m_Ring.data);
        std::memcpy(target, source + at, first);
        std::memcpy(target + first, source, taken - first);
        // Handed back after the copy: the producer may overwrite it now. The
        // mixer alone moves this index, so a release store advances it.
        if (taken != 0)
            m_Ring.readIndex.store(read + uint32_t(taken), std::memory_order_release);
    }
    std::memset(target + taken, 0, wanted - taken);
    return uint32_t(taken / sizeof(float));
}

FMOD_RESULT F_CALLBACK AudioSampleProvider::ReadCallback(FMOD_DSP_STATE* state, float*, float* out, unsigned int length,
                                                       int inChannels, int)
{
    const uint64_t total = uint64_t(length) * uint64_t(inChannels > 0 ? inChannels : 0);
    void* userData = nullptr;
    // The read fills what the ring lacks with silence.
    if (state != nullptr && total <= UINT32_MAX &&
        CORVA_KIT_CHECK(kProviderFile, reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&userData)) ==
            FMOD_OK &&
        userData != nullptr)
        static_cast<AudioSampleProvider*>(userData)->ReadFrames(out, uint32_t(total));
    else
        std::memset(out, 0, size_t(total) * sizeof(float));
    return FMOD_OK;
}
bool AudioSampleProvider::Open(FMOD::System& system)
{
    Close();
    FMOD_DSP_DESCRIPTION description;
    std::memset(&description, 0, sizeof(description));
    std::strncpy(description.name, "Video Audio", sizeof(description.name) - 1);
    description.channels = m_Channels;
    description.read = &AudioSampleProvider::ReadCallback;
    description.userdata = this;
    FMOD::DSP* dsp = nullptr;
    if (CORVA_KIT_CHECK(kProviderFile, system.createDSP(&description, &dsp)) != FMOD_OK || dsp == nullptr)
        return false;
    FMOD::Channel* kitChannel = nullptr;
    // Started paused, so that the mode and the producer's rate are set before the first block is
    // mixed.
    if (CORVA_KIT_CHECK(kProviderFile, system.playDSP(FMOD_CHANNEL_FREE, dsp, true, &kitChannel)) != FMOD_OK ||
        kitChannel == nullptr)
    {
        CORVA_KIT_CHECK(kProviderFile, dsp->release());
        return false;
    }
    CORVA_KIT_CHECK(kProviderFile, kitChannel->setMode(kVideoAudioChannelMode));
    CORVA_KIT_CHECK(kProviderFile, kitChannel->setFrequency(float(m_SampleRate)));
    m_DSP = dsp;
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    if (m_Channel.IsValid())
    {
        m_Channel->SetFMODChannel(kitChannel);
        m_Channel->m_Paused = false;
        m_Channel->UpdatePauseState();
    }
    return true;
}

void AudioSampleProvider::Close()
{
    // The channel stops before the DSP it plays is released.
    if (m_Channel.IsValid())
        m_Channel->Stop();
    m_Channel = SoundChannel();
    if (m_DSP != nullptr)
        CORVA_KIT_CHECK(kProviderFile, m_DSP->release());
    m_DSP = nullptr;
}
