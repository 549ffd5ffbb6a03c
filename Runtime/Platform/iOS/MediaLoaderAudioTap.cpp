/*
 * Builds an audio tap from four callbacks that share one MediaLoaderAudioTapStorage, created in
 * init and deleted in finalize. Prepare sizes the storage's sample array; process then pulls the
 * source audio, interleaves it there, marks the platform's buffers empty and pushes the samples to
 * the player's audio tracks. If the array is too small, process leaves the audio in the platform's
 * mix instead.
 */
#include "Runtime/Platform/iOS/MediaLoaderAudioTap.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Platform/iOS/AVFoundationMediaLoader.h"
#include "Runtime/VirtualFileSystem/VideoAudioOutput.h"

#include <limits>

MediaLoaderAudioTapStorage::MediaLoaderAudioTapStorage() : samples(kMemVideo) {}

namespace
{
void MediaLoaderTapInit(media::AudioProcessingTap*, void* clientInfo, void** tapStorage)
{
    MediaLoaderAudioTapStorage* storage = CORVA_NEW(MediaLoaderAudioTapStorage, kMemVideo)();
    // Only the pointer is kept: finalize deletes the storage and leaves the player record alone,
    // so the record has to stay valid while process can still run.
    storage->playerPriv = static_cast<PlayerPriv*>(clientInfo);
    *tapStorage = storage;
}

void MediaLoaderTapPrepare(media::AudioProcessingTap* tap, int64_t maxFrames,
                           const media::AudioStreamDescription& format)
{
    MediaLoaderAudioTapStorage* storage = GetMediaLoaderAudioTapStorage(*tap);
    // The platform's announced sizes are outside input: a product that
    // overflows, or a huge one, sizes nothing (its audio passes through).
    uint64_t count = 0;
    // For 4096 frames of 2 channels this gives 8192 floats; the cap is 16777216. A count of 0
    // leaves the array empty, so process returns early for any block that holds samples.
    if (maxFrames <= 0 || __builtin_mul_overflow(uint64_t(maxFrames), uint64_t(format.channelsPerFrame), &count) ||
        count > (1u << 24))
        count = 0;
    storage->samples.resize_uninitialized(size_t(count));
}

void MediaLoaderTapProcess(media::AudioProcessingTap* tap, int64_t numberFrames, uint32_t,
                           media::AudioBufferList& bufferList, int64_t* numberFramesOut, uint32_t*)
{
    MediaLoaderAudioTapStorage* storage = GetMediaLoaderAudioTapStorage(*tap);
    if (!tap->GetSourceAudio(numberFrames, bufferList, numberFramesOut))
    {
        *numberFramesOut = 0;
        return;
    }
    const size_t buffers = bufferList.buffers.size();
    uint64_t needed = 0;
    if (numberFrames < 0 || __builtin_mul_overflow(uint64_t(numberFrames), uint64_t(buffers), &needed) ||
        storage->samples.size() < needed)
        return; // more than prepared for: the platform plays it unchanged
    float* out = storage->samples.data();
    for (size_t c = 0; c < buffers; ++c)
    {
        const float* in = bufferList.buffers[c].data;
        // One buffer per channel goes in, interleaved frames come out: with 2 buffers, frame 3 of
        // channel 1 lands at 3 * 2 + 1 = 7. A buffer without data is written as zeros, so the
        // other channels keep their places.
        for (int64_t k = 0; k < numberFrames; ++k)
            out[size_t(k) * buffers + c] = in != nullptr ? in[k] : 0.0f;
        bufferList.buffers[c].dataByteSize = 0;
    }
    *numberFramesOut = 0;
    // Tested after the buffers were emptied, so a stopped tap pushes nothing and still keeps the
    // track out of the platform's mix.
    if (storage->stopped.load(std::memory_order_acquire))
        return;
    PlayerPriv* priv = storage->playerPriv;
    if (priv != nullptr && priv->playback != nullptr)
        VideoAudioPushSamples(priv->playback->audioTracks, storage->trackIndex, out, uint32_t(numberFrames));
}

void MediaLoaderTapFinalize(media::AudioProcessingTap* tap)
{
    MediaLoaderAudioTapStorage* storage = GetMediaLoaderAudioTapStorage(*tap);
    CORVA_DELETE(storage, kMemVideo);
}
} // namespace

MediaLoaderAudioTapStorage* GetMediaLoaderAudioTapStorage(media::AudioProcessingTap& tap)
{
    return static_cast<MediaLoaderAudioTapStorage*>(tap.GetStorage());
}

std::shared_ptr<media::AudioProcessingTap> CreateMediaLoaderAudioTap(PlayerPriv* playerPriv)
{
    media::AudioProcessingTapCallbacks callbacks;
    callbacks.version = 0;
    callbacks.clientInfo = playerPriv;
    callbacks.init = &MediaLoaderTapInit;
    callbacks.prepare = &MediaLoaderTapPrepare;
    callbacks.process = &MediaLoaderTapProcess;
    callbacks.finalize = &MediaLoaderTapFinalize;
    return media::AudioProcessingTap::Create(callbacks);
}
