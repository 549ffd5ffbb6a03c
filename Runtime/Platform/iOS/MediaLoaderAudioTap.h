#pragma once

#include "Platform/Media/AudioProcessingTap.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct PlayerPriv;

// What one routed audio track's tap keeps: the owner's record, the
// interleaving array (sized when the tap is prepared), the track and the
// stopped flag that the main thread sets and the audio thread reads.
struct MediaLoaderAudioTapStorage
{
    PlayerPriv* playerPriv = nullptr;
    dynamic_array<float> samples;
    uint16_t trackIndex = 0;
    std::atomic<bool> stopped{false};

    MediaLoaderAudioTapStorage();
};

// A tap that takes a track's decoded audio out of the platform's mix into
// the owner's track (by the storage's track index), leaving silence.
std::shared_ptr<media::AudioProcessingTap> CreateMediaLoaderAudioTap(PlayerPriv* playerPriv);
MediaLoaderAudioTapStorage* GetMediaLoaderAudioTapStorage(media::AudioProcessingTap& tap);
