#pragma once

#include "Runtime/Core/Containers/ThreadSharedObject.h"

#include <atomic>
#include <cstdint>

namespace FMOD
{
class System;
class Sound;
class Channel;
class ChannelGroup;
} // namespace FMOD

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
// rate. Shared between the source, which mixes it through a kit stream, and
// whoever pushes; the last release frees it (with the label "Video").
class AudioSampleProvider : public ThreadSharedObject<AudioSampleProvider>
{
public:
    // A ring of capacityBytes (the caller picks a power of two).
    AudioSampleProvider(MemLabel label, uint16_t channels, uint32_t sampleRate, uint32_t capacityBytes);
    ~AudioSampleProvider();

    // The capacity a provider of that format gets: about half a second.
    static uint32_t CapacityFor(uint16_t channels, uint32_t sampleRate);

    uint16_t GetChannelCount() const { return m_Channels; }
    uint32_t GetSampleRate() const { return m_SampleRate; }
    AudioSampleRing& GetRing() { return m_Ring; }

    // Set once the source stops mixing it for good: further pushes are refused.
    bool RefusesInput() const { return m_RefuseInput.load(std::memory_order_acquire); }
    void RefuseInput() { m_RefuseInput.store(true, std::memory_order_release); }

    // The mixer's side: up to count samples, whole frames, then silence up
    // to count. Answers the samples that came from the ring.
    uint32_t ReadSamples(float* out, uint32_t count);

    // True the first time only: a broken ring is reported once per provider.
    bool TakeRingReport() { return !m_RingReported.exchange(true, std::memory_order_relaxed); }

    // A looping kit stream that drains the ring, playing in the group.
    bool StartPlayback(FMOD::System& system, FMOD::ChannelGroup* group, float volume);
    // Stops and gives back the stream; nothing is read from the ring after.
    void StopPlayback();
    FMOD::Channel* GetChannel() const { return m_Channel; }

private:
    AudioSampleRing m_Ring;
    uint16_t m_Channels;
    uint32_t m_SampleRate;
    std::atomic<bool> m_RefuseInput;
    std::atomic<bool> m_RingReported;
    FMOD::Sound* m_Sound;
    FMOD::Channel* m_Channel;
};
