#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

class AudioSampleProvider;
struct AudioSampleRing;

// One audio track of a playing video, as the video playback keeps it.
struct VideoAudioTrack
{
    // Instance ID of the audio source that plays the track; 0 for none.
    int32_t target = 0;
    // The track's hold on its source's provider (a counted reference), or null.
    AudioSampleProvider* sampleProvider = nullptr;
    uint16_t channels = 0;
    bool enabled = false;
};

typedef dynamic_array<VideoAudioTrack> VideoAudioTrackTable;

// Every query and change names one track; tracks past the table's end are
// refused. The table is its owner's to guard: it is configured and released
// on the main thread while no push runs; pushes only read it.
bool VideoAudioHasTarget(const VideoAudioTrackTable& table, uint16_t track);
bool VideoAudioIsTrackEnabled(const VideoAudioTrackTable& table, uint16_t track);
// Stores the format and, when the target is alive, takes a new provider from
// it in place of the old. Always true; 0 channels or rate change nothing.
bool VideoAudioConfigureTrack(VideoAudioTrackTable& table, uint16_t track, uint16_t channels, uint32_t sampleRate);
// Pushes frameCount interleaved frames of the track's channel count; what
// does not fit is dropped with a warning. False without a provider, when it
// refuses input or when its ring cannot take whole frames. The audio tap's
// thread is the ring's only producer.
bool VideoAudioPushSamples(VideoAudioTrackTable& table, uint16_t track, const float* samples, uint32_t frameCount);
// Lets go of every track's provider and empties the table.
void VideoAudioReleaseTracks(VideoAudioTrackTable& table);

// Copies as many whole frames of the samples as there is room for into the
// ring, in up to two parts around its end, then advances the write index;
// answers the samples written. The ring's capacity is a power of two holding
// at least one frame.
uint32_t WriteSampleRing(AudioSampleRing& ring, const float* samples, uint32_t sampleCount, uint16_t channels);
