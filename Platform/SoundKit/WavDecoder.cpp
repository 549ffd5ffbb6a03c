/*
 * Turns PCM bytes, from a WAV file or headerless, into interleaved float frames. Both open
 * functions go through OpenPcmDecoder, which builds a PcmDecoder and runs ParseWav or SetRaw on it
 * to fix the format, length and frame size. That set-up must succeed before Read or Seek, which
 * depend on the frame size. Read then pulls whole frames through a small stack buffer into
 * ConvertToFloat. The decoder owns its byte source from the start, so the open functions consume
 * the source even when they fail.
 */
#include "Platform/SoundKit/KitCore.h"
#include "Platform/SoundKit/KitDecoder.h"

#include <cstring>

namespace soundkit
{
namespace
{
// Builds the value byte by byte, so neither alignment nor the host's byte order matters: 44 AC in
// the file gives 0xAC44, 44100.
uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t ReadU32(const uint8_t* p)
{
    // Each byte is widened before its shift; as an int, a top byte of 0x80 or more would overflow
    // at << 24.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Interleaved PCM frames from a region of the source: a WAV file's data
// chunk, or headerless bytes laid out as the caller says.
class PcmDecoder : public Decoder
{
public:
    explicit PcmDecoder(ByteSource* source) : m_Source(source) {}
    ~PcmDecoder() override { KitDelete(m_Source); }

    FMOD_RESULT ParseWav();
    FMOD_RESULT SetRaw(int rawChannels, int rawRate, FMOD_SOUND_FORMAT rawFormat);
    FMOD_RESULT Read(float* out, uint32_t frames, uint32_t* framesRead) override;
    FMOD_RESULT Seek(uint64_t frame) override;
    uint64_t Tell() const override { return m_Frame; }

private:
    ByteSource* m_Source;
    // A byte offset into the source; it stays 0 for raw data.
    uint64_t m_DataStart = 0;
    // The next frame Read will deliver; it must move in step with the source's position.
    uint64_t m_Frame = 0;
    uint32_t m_FrameBytes = 0;
};

// Walks the chunks in file order, skipping unknown ones, and stops at the first data chunk with
// the source placed on its first frame.
FMOD_RESULT PcmDecoder::ParseWav()
{
    uint8_t header[12];
    uint32_t got = 0;
    m_Source->Read(header, sizeof(header), &got);
    if (got < sizeof(header) || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return FMOD_ERR_FORMAT;

    bool haveFormat = false;
    uint16_t tag = 0;
    uint16_t blockAlign = 0;
    // 64 bits wide, so adding a chunk size near 4 GiB cannot wrap and send the walk backwards.
    uint64_t position = 12;
    const uint64_t size = m_Source->Size();
    while (position + 8 <= size)
    {
        uint8_t chunk[8];
        if (m_Source->Seek(position) != FMOD_OK)
            return FMOD_ERR_FILE_BAD;
        m_Source->Read(chunk, 8, &got);
        if (got < 8)
            break;
        const uint32_t chunkSize = ReadU32(chunk + 4);
        const uint64_t body = position + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (chunkSize < 16 || body + chunkSize > size)
                return FMOD_ERR_FILE_BAD;
            uint8_t fmt[40] = {};
            // Reads at most the 40 bytes of the extensible layout; a shorter chunk leaves zeros, a
            // longer tail is skipped.
            uint32_t want = chunkSize < sizeof(fmt) ? chunkSize : static_cast<uint32_t>(sizeof(fmt));
            m_Source->Read(fmt, want, &got);
            if (got < want)
                return FMOD_ERR_FILE_BAD;
            tag = ReadU16(fmt);
            channels = ReadU16(fmt + 2);
            uint32_t sampleRate = ReadU32(fmt + 4);
            blockAlign = ReadU16(fmt + 12);
            bits = ReadU16(fmt + 14);
            if (tag == kFormatExtensible)
            {
                if (chunkSize < 40)
                    return FMOD_ERR_FILE_BAD;
                // The sub-format GUID starts with the plain format tag.
                tag = ReadU16(fmt + 24);
                // Fewer valid bits than the container are accepted and read at full width: 24
                // valid bits in 32 are treated as PCM32.
                uint16_t validBits = ReadU16(fmt + 18);
                if (validBits > bits)
                    return FMOD_ERR_FORMAT;
            }
            if (channels < 1 || channels > kMaxSoundChannels || sampleRate < kMinSoundRate ||
                sampleRate > kMaxSoundRate)
                return FMOD_ERR_FORMAT;
            rate = static_cast<int>(sampleRate);
            if (tag == kFormatPCM && bits == 8)
                format = FMOD_SOUND_FORMAT_PCM8;
            else if (tag == kFormatPCM && bits == 16)
                format = FMOD_SOUND_FORMAT_PCM16;
            else if (tag == kFormatPCM && bits == 24)
                format = FMOD_SOUND_FORMAT_PCM24;
            else if (tag == kFormatPCM && bits == 32)
                format = FMOD_SOUND_FORMAT_PCM32;
            else if (tag == kFormatFloat && bits == 32)
                format = FMOD_SOUND_FORMAT_PCMFLOAT;
            else
                return FMOD_ERR_FORMAT;
            // Stereo 24-bit gives 2 * 3 = 6, and the header must agree, so padded frames are
            // refused. The checks above keep this above zero for the division below.
            m_FrameBytes = static_cast<uint32_t>(channels) * static_cast<uint32_t>(bits / 8);
            if (blockAlign != m_FrameBytes)
                return FMOD_ERR_FORMAT;
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!haveFormat)
                return FMOD_ERR_FORMAT;
            // A data chunk longer than the file plays what is there.
            uint64_t available = size - body;
            // With a stated size of 1000 but 602 bytes left and 4-byte frames, 602 bytes count,
            // giving 150 frames; the odd 2 bytes are dropped.
            uint64_t bytes = chunkSize < available ? chunkSize : available;
            m_DataStart = body;
            lengthFrames = bytes / m_FrameBytes;
            type = FMOD_SOUND_TYPE_WAV;
            return m_Source->Seek(m_DataStart) == FMOD_OK ? FMOD_OK : FMOD_ERR_FILE_BAD;
        }
        // Chunks are padded to an even size: one of 27 bytes is followed by a pad byte, so the
        // next starts 28 after the body.
        position = body + chunkSize + (chunkSize & 1u);
    }
    return haveFormat ? FMOD_ERR_FILE_BAD : FMOD_ERR_FORMAT;
}

FMOD_RESULT PcmDecoder::SetRaw(int rawChannels, int rawRate, FMOD_SOUND_FORMAT rawFormat)
{
    // Checked before any field is set; it also guarantees a nonzero frame size.
    if (rawChannels < 1 || rawChannels > kMaxSoundChannels || rawRate < kMinSoundRate || rawRate > kMaxSoundRate ||
        BytesPerSample(rawFormat) == 0)
        return FMOD_ERR_INVALID_PARAM;
    channels = rawChannels;
    rate = rawRate;
    format = rawFormat;
    bits = BytesPerSample(rawFormat) * 8;
    type = FMOD_SOUND_TYPE_RAW;
    m_FrameBytes = static_cast<uint32_t>(channels * BytesPerSample(rawFormat));
    // A trailing partial frame is not played.
    lengthFrames = m_Source->Size() / m_FrameBytes;
    return m_Source->Seek(0) == FMOD_OK ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

// At the end of the data it returns FMOD_OK with fewer frames than asked, possibly 0, so callers
// must check framesRead. FMOD_ERR_FILE_EOF means the source ran dry before lengthFrames.
FMOD_RESULT PcmDecoder::Read(float* out, uint32_t frames, uint32_t* framesRead)
{
    *framesRead = 0;
    uint8_t scratch[4096];
    // Rounds down to whole frames: 1024 of 4 bytes, or 682 of 6 bytes, leaving 4 bytes unused.
    const uint32_t framesPerChunk = static_cast<uint32_t>(sizeof(scratch)) / m_FrameBytes;
    while (*framesRead < frames && m_Frame < lengthFrames)
    {
        uint64_t left = lengthFrames - m_Frame;
        uint32_t want = frames - *framesRead;
        if (want > framesPerChunk)
            want = framesPerChunk;
        if (want > left)
            want = static_cast<uint32_t>(left);
        uint32_t got = 0;
        FMOD_RESULT result = m_Source->Read(scratch, want * m_FrameBytes, &got);
        uint32_t whole = got / m_FrameBytes;
        // Converts before testing for a short read, so frames that did arrive are delivered along
        // with the error.
        ConvertToFloat(scratch, format, out + static_cast<size_t>(*framesRead) * channels, whole * channels);
        *framesRead += whole;
        m_Frame += whole;
        if (whole < want)
            return result == FMOD_ERR_FILE_EOF || result == FMOD_OK ? FMOD_ERR_FILE_EOF : result;
    }
    return FMOD_OK;
}

FMOD_RESULT PcmDecoder::Seek(uint64_t frame)
{
    // The frame just past the last is allowed; reading there yields nothing.
    if (frame > lengthFrames)
        return FMOD_ERR_INVALID_POSITION;
    FMOD_RESULT result = m_Source->Seek(m_DataStart + frame * m_FrameBytes);
    // Moves only after the source has moved, so a failed seek does not change Tell.
    if (result == FMOD_OK)
        m_Frame = frame;
    return result;
}
} // namespace

namespace
{
template <class Setup> FMOD_RESULT OpenPcmDecoder(ByteSource* source, Decoder** decoder, Setup setup)
{
    *decoder = nullptr;
    PcmDecoder* pcm = KitNew<PcmDecoder>(source);
    if (pcm == nullptr)
    {
        // No decoder exists yet to own the source, so it is freed here.
        KitDelete(source);
        return FMOD_ERR_MEMORY;
    }
    FMOD_RESULT result = setup(*pcm);
    if (result != FMOD_OK)
    {
        // The destructor frees the source too; deleting it here as well would free it twice.
        KitDelete(pcm);
        return result;
    }
    *decoder = pcm;
    return FMOD_OK;
}
} // namespace

FMOD_RESULT OpenWavDecoder(ByteSource* source, Decoder** decoder)
{
    return OpenPcmDecoder(source, decoder, [](PcmDecoder& pcm) { return pcm.ParseWav(); });
}

FMOD_RESULT OpenRawDecoder(ByteSource* source, int channels, int rate, FMOD_SOUND_FORMAT format, Decoder** decoder)
{
    // Capturing by reference is fine because the lambda runs before this call returns.
    return OpenPcmDecoder(source, decoder, [&](PcmDecoder& pcm) { return pcm.SetRaw(channels, rate, format); });
}

// Zero marks a format without PCM samples, which SetRaw relies on to refuse it.
int BytesPerSample(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        return 1;
    case FMOD_SOUND_FORMAT_PCM16:
        return 2;
    case FMOD_SOUND_FORMAT_PCM24:
        return 3;
    case FMOD_SOUND_FORMAT_PCM32:
    case FMOD_SOUND_FORMAT_PCMFLOAT:
        return 4;
    default:
        return 0;
    }
}

// Counts single samples, not frames, so Read passes frames times channels.
void ConvertToFloat(const void* in, FMOD_SOUND_FORMAT format, float* out, uint32_t samples)
{
    const uint8_t* p = static_cast<const uint8_t*>(in);
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: // unsigned, centred on 128
        // 0 becomes -1.0, 128 becomes 0.0 and 255 becomes 0.9921875.
        for (uint32_t i = 0; i < samples; ++i)
            out[i] = (static_cast<int>(p[i]) - 128) * (1.0f / 128.0f);
        break;
    case FMOD_SOUND_FORMAT_PCM16:
        for (uint32_t i = 0; i < samples; ++i)
            out[i] = static_cast<int16_t>(ReadU16(p + 2 * i)) * (1.0f / 32768.0f);
        break;
    case FMOD_SOUND_FORMAT_PCM24:
        for (uint32_t i = 0; i < samples; ++i)
        {
            const uint8_t* s = p + 3 * i;
            // Loads the sample into the top 24 bits so that the shift back carries its sign down:
            // 00 00 80 becomes -8388608, which scales to -1.0.
            int32_t value =
                static_cast<int32_t>((static_cast<uint32_t>(s[0]) << 8) | (static_cast<uint32_t>(s[1]) << 16) |
                                     (static_cast<uint32_t>(s[2]) << 24)) >>
                8;
            out[i] = value * (1.0f / 8388608.0f);
        }
        break;
    case FMOD_SOUND_FORMAT_PCM32:
        // Scales in double so that rounding to float happens once; the largest value, 2147483647,
        // rounds to exactly 1.0.
        for (uint32_t i = 0; i < samples; ++i)
            out[i] = static_cast<float>(static_cast<int32_t>(ReadU32(p + 4 * i)) * (1.0 / 2147483648.0));
        break;
    case FMOD_SOUND_FORMAT_PCMFLOAT:
        for (uint32_t i = 0; i < samples; ++i)
        {
            // Copying the bits avoids an unaligned or mistyped load. Finite values beyond 1.0 pass
            // unclamped.
            uint32_t raw = ReadU32(p + 4 * i);
            float value;
            std::memcpy(&value, &raw, sizeof(value));
            // Garbage floats must not poison the mix.
            out[i] = std::isfinite(value) ? value : 0.0f;
        }
        break;
    default:
        // Writes silence, so the output is filled for an unknown format too.
        for (uint32_t i = 0; i < samples; ++i)
            out[i] = 0.0f;
        break;
    }
}
} // namespace soundkit
