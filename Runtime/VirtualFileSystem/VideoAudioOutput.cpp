#include "Runtime/VirtualFileSystem/VideoAudioOutput.h"

#include "Runtime/Audio/AudioSampleProvider.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
AudioSource* ResolveTarget(const VideoAudioTrack& track)
{
    return PPtr<AudioSource>(track.target).Resolve();
}
} // namespace

uint32_t WriteSampleRing(AudioSampleRing& ring, const float* samples, uint32_t sampleCount, uint16_t channels)
{
    const uint32_t frameBytes = uint32_t(channels) * sizeof(float);
    const uint32_t read = ring.readIndex.load(std::memory_order_acquire);
    const uint32_t write = ring.writeIndex.load(std::memory_order_relaxed);
    const uint32_t used = write - read;
    const uint32_t freeBytes = used < ring.capacity ? ring.capacity - used : 0;
    uint64_t count = std::min<uint64_t>(freeBytes, uint64_t(sampleCount) * sizeof(float));
    count -= count % frameBytes;
    // A frame may straddle the end: were it held back to the next lap, a
    // frame size that does not divide the capacity (3 or 6 channels) would
    // leave too little room before the end for ever, and the ring would stop.
    const uint32_t at = write & (ring.capacity - 1);
    const uint64_t first = std::min<uint64_t>(count, ring.capacity - at);
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(samples);
    uint8_t* const data = reinterpret_cast<uint8_t*>(ring.data);
    std::memcpy(data + at, bytes, first);
    std::memcpy(data, bytes + first, count - first);
    // After the copy and with a full barrier: the mixer never sees an index
    // ahead of the data.
    ring.writeIndex.fetch_add(uint32_t(count), std::memory_order_seq_cst);
    return uint32_t(count / sizeof(float));
}

bool VideoAudioHasTarget(const VideoAudioTrackTable& table, uint16_t track)
{
    return track < table.size() && ResolveTarget(table[track]) != nullptr;
}

bool VideoAudioIsTrackEnabled(const VideoAudioTrackTable& table, uint16_t track)
{
    return track < table.size() && table[track].enabled;
}

bool VideoAudioConfigureTrack(VideoAudioTrackTable& table, uint16_t track, uint16_t channels, uint32_t sampleRate)
{
    if (channels == 0 || sampleRate == 0 || track >= table.size())
        return true;
    VideoAudioTrack& entry = table[track];
    entry.channels = channels;
    if (AudioSource* source = ResolveTarget(entry))
    {
        AudioSampleProvider* provider = source->CreateVideoAudioTrack(channels, sampleRate);
        if (entry.sampleProvider != nullptr)
            entry.sampleProvider->Release();
        entry.sampleProvider = provider;
    }
    return true;
}

bool VideoAudioPushSamples(VideoAudioTrackTable& table, uint16_t track, const float* samples, uint32_t frameCount)
{
    if (track >= table.size())
        return false;
    const VideoAudioTrack& entry = table[track];
    AudioSampleProvider* provider = entry.sampleProvider;
    if (provider == nullptr || provider->RefusesInput())
        return false;
    AudioSampleRing& ring = provider->GetRing();
    const uint32_t frameBytes = uint32_t(entry.channels) * sizeof(float);
    // Positions modulo a capacity that is not a power of two, or a frame
    // that cannot fit, would write past the buffer or never make progress.
    const bool powerOfTwo = ring.capacity != 0 && (ring.capacity & (ring.capacity - 1)) == 0;
    if (!powerOfTwo || frameBytes == 0 || frameBytes > ring.capacity || ring.data == nullptr)
    {
        if (provider->TakeRingReport())
            LogReportFormat(kLogModeError, 0,
                            "VideoPlayback audio buffer of %u bytes cannot take frames of %u channels: audio dropped.",
                            ring.capacity, uint32_t(entry.channels));
        return false;
    }
    const uint64_t sampleCount = uint64_t(frameCount) * entry.channels;
    // No more than a full ring can fit, which also keeps the count in 32 bits.
    const uint32_t attempt = uint32_t(std::min<uint64_t>(sampleCount, ring.capacity / sizeof(float)));
    const uint64_t written = WriteSampleRing(ring, samples, attempt, entry.channels);
    if (written < sampleCount)
        LogReportFormat(kLogModeWarning, 0, "VideoPlayback audio buffer overflow.  %u sample frames discarded.",
                        uint32_t((sampleCount - written) / entry.channels));
    return true;
}

void VideoAudioReleaseTracks(VideoAudioTrackTable& table)
{
    for (VideoAudioTrack& track : table)
    {
        if (track.sampleProvider != nullptr)
            track.sampleProvider->Release();
        track.sampleProvider = nullptr;
    }
    table.clear();
}
