#pragma once

#include "Platform/SoundKit/KitFile.h"
#include "Platform/SoundKit/SoundKit.h"

#include <cstdint>

namespace soundkit
{
constexpr int kMaxSoundChannels = 8;
constexpr int kMinSoundRate = 100;
constexpr int kMaxSoundRate = 384000;

// Turns a sound's bytes into interleaved float frames.
class Decoder
{
public:
    virtual ~Decoder() = default;
    // Fewer frames than asked means the end of the data; an error result
    // means the data broke off (the frames read so far are valid).
    virtual FMOD_RESULT Read(float* out, uint32_t frames, uint32_t* framesRead) = 0;
    virtual FMOD_RESULT Seek(uint64_t frame) = 0;
    // The source frame the next Read starts at.
    virtual uint64_t Tell() const = 0;

    int channels = 0;
    int rate = 0;
    uint64_t lengthFrames = 0;
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int bits = 0;
};

// Takes ownership of the source in every case. Suggested type 0 detects the
// format from the bytes.
FMOD_RESULT OpenDecoder(ByteSource* source, FMOD_SOUND_TYPE suggested, Decoder** decoder);
FMOD_RESULT OpenWavDecoder(ByteSource* source, Decoder** decoder);
FMOD_RESULT OpenOggDecoder(ByteSource* source, Decoder** decoder);
// Headerless PCM: every byte of the source is frames of the given layout.
// 37 for a layout we cannot play.
FMOD_RESULT OpenRawDecoder(ByteSource* source, int channels, int rate, FMOD_SOUND_FORMAT format, Decoder** decoder);
void DestroyDecoder(Decoder* decoder);

// Bytes per sample of a PCM format, 0 for none.
int BytesPerSample(FMOD_SOUND_FORMAT format);
// Converts `samples` samples of a PCM format to floats.
void ConvertToFloat(const void* in, FMOD_SOUND_FORMAT format, float* out, uint32_t samples);
} // namespace soundkit
