#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Containers/ThreadSharedObject.h"

#include <atomic>
#include <cstdint>

// Interleaved float samples on their way to the mixer. One producer writes
// and then advances the write index; the mixer reads and then advances the
// read index. Both are byte counters that only grow; the place in the buffer
// is the index modulo the capacity, a power of two.
struct AudioSampleRing
{
    float* data = nullptr;
    uint32_t capacity = 0;
    std::atomic<uint32_t> readIndex{0};
    std::atomic<uint32_t> writeIndex{0};
};

// Samples that a producer outside the engine (the video player's audio tap)
// pushes for an audio source to mix, at the producer's channel count and
// rate. The source plays it as one of its own channels: a generator DSP
// that drains the ring, resampled by the kit from the producer's rate.
// Shared between the source and whoever pushes; the last release frees it
// (with the label "Video").
class AudioSampleProvider : public ThreadSharedObject<AudioSampleProvider>
{
public:
    // A ring of capacityBytes (the caller picks a power of two).
    AudioSampleProvider(MemLabel label, uint16_t channels, uint32_t sampleRate, uint32_t capacityBytes);
    ~AudioSampleProvider();

    // The ring a provider of that format gets: the largest power of two
    // below channels x rate x 8 bytes, one to two seconds of samples. 0 for
    // formats past the largest the video player decodes.
    static uint32_t CapacityFor(uint32_t channels, uint32_t sampleRate);
    static constexpr uint32_t kMaxChannels = 8;
    static constexpr uint32_t kMaxSampleRate = 384000;

    uint16_t GetChannelCount() const { return m_Channels; }
    uint32_t GetSampleRate() const { return m_SampleRate; }
    AudioSampleRing& GetRing() { return m_Ring; }

    // Set once the source stops mixing it for good: further pushes are refused.
    bool RefusesInput() const { return m_RefuseInput.load(std::memory_order_acquire); }
    void RefuseInput() { m_RefuseInput.store(true, std::memory_order_release); }

    // The mixer's side: up to count samples, whole frames, then silence up
    // to count. Answers the samples that came from the ring.
    uint32_t ReadFrames(float* out, uint32_t count);

    // The "Video Audio" DSP's read: the provider from the DSP's user data
    // fills the block from its ring, silence after what the ring held. Runs
    // on the kit's mixer thread.
    static FMOD_RESULT F_CALLBACK ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length,
                                               int inChannels, int outChannels);

    // True the first time only: a broken ring is reported once per provider.
    bool TakeRingReport() { return !m_RingReported.exchange(true, std::memory_order_relaxed); }

    // Makes the "Video Audio" DSP and plays it on a free kit channel, which
    // runs at once (in the master group until the caller routes it).
    bool Open(FMOD::System& system);
    // Stops the channel and gives back the DSP; nothing is read from the ring after.
    void Close();
    const SoundChannel& GetChannel() const { return m_Channel; }
    FMOD::DSP* GetDSP() const { return m_DSP; }

private:
    AudioSampleRing m_Ring;
    uint16_t m_Channels;
    uint32_t m_SampleRate;
    std::atomic<bool> m_RefuseInput;
    std::atomic<bool> m_RingReported;
    FMOD::DSP* m_DSP;
    SoundChannel m_Channel;
};
