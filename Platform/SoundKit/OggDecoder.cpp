/*
 * Decodes Ogg Vorbis through vorbisfile and picks a decoder for a byte source. The OggRead,
 * OggSeek and OggTell callbacks let vorbisfile pull bytes from a ByteSource, and OggDecoder turns
 * its output into interleaved floats. Open must succeed before Read, Seek or Tell is used, which
 * OpenOggDecoder ensures by handing out only opened decoders.
 */
#include "Platform/SoundKit/KitCore.h"
#include "Platform/SoundKit/KitDecoder.h"

#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace soundkit
{
namespace
{
size_t OggRead(void* buffer, size_t size, size_t count, void* source)
{
    if (size == 0 || count == 0)
        return 0;
    uint64_t bytes = static_cast<uint64_t>(size) * count;
    uint32_t want = bytes > 0x10000000u ? 0x10000000u : static_cast<uint32_t>(bytes);
    uint32_t got = 0;
    FMOD_RESULT result = static_cast<ByteSource*>(source)->Read(buffer, want, &got);
    // End of file is not an error: the short count is returned as it is. For a real failure errno
    // is set, because vorbisfile uses it to tell a failed read from the end of data when 0 comes
    // back.
    if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
    {
        errno = EIO;
        return 0;
    }
    // The result counts whole items, as with fread: 10 bytes read with size 4 gives 2.
    return got / size;
}

int OggSeek(void* source, ogg_int64_t offset, int whence)
{
    ByteSource* bytes = static_cast<ByteSource*>(source);
    int64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? static_cast<int64_t>(bytes->Tell())
                                        : static_cast<int64_t>(bytes->Size());
    int64_t target = base + offset;
    // Checked before the unsigned cast, which would turn a negative target into a huge offset.
    // From the end of a 1000-byte source, offset -200 gives 800.
    if (target < 0)
        return -1;
    return bytes->Seek(static_cast<uint64_t>(target)) == FMOD_OK ? 0 : -1;
}

long OggTell(void* source)
{
    return static_cast<long>(static_cast<ByteSource*>(source)->Tell());
}

class OggDecoder : public Decoder
{
public:
    explicit OggDecoder(ByteSource* source) : m_Source(source) {}
    ~OggDecoder() override
    {
        if (m_Open)
            ov_clear(&m_File);
        // Deleted after ov_clear, while vorbisfile no longer refers to it. The close callback is
        // null, so this is the one place the decoder frees its source.
        KitDelete(m_Source);
    }

    FMOD_RESULT Open()
    {
        ov_callbacks callbacks = {OggRead, OggSeek, nullptr, OggTell};
        if (ov_open_callbacks(m_Source, &m_File, nullptr, 0, callbacks) != 0)
            return FMOD_ERR_FORMAT;
        // Set before the checks below, so a file rejected by them still gets ov_clear in the
        // destructor.
        m_Open = true;
        vorbis_info* info = ov_info(&m_File, -1);
        if (info == nullptr || info->channels < 1 || info->channels > kMaxSoundChannels || info->rate < kMinSoundRate ||
            info->rate > kMaxSoundRate)
            return FMOD_ERR_FORMAT;
        // Chained streams with another layout are not ours.
        for (int link = 1; link < ov_streams(&m_File); ++link)
        {
            vorbis_info* other = ov_info(&m_File, link);
            if (other == nullptr || other->channels != info->channels || other->rate != info->rate)
                return FMOD_ERR_FORMAT;
        }
        channels = info->channels;
        rate = static_cast<int>(info->rate);
        // Link -1 asks for the total over all chained links, in frames rather than samples.
        ogg_int64_t total = ov_pcm_total(&m_File, -1);
        if (total < 0)
            return FMOD_ERR_FILE_BAD;
        lengthFrames = static_cast<uint64_t>(total);
        type = FMOD_SOUND_TYPE_OGGVORBIS;
        format = FMOD_SOUND_FORMAT_PCM16;
        bits = 16;
        return FMOD_OK;
    }

    FMOD_RESULT Read(float* out, uint32_t frames, uint32_t* framesRead) override
    {
        *framesRead = 0;
        while (*framesRead < frames)
        {
            float** pcm = nullptr;
            int section = 0;
            // May return fewer frames than asked, hence the loop. The pcm buffers belong to
            // vorbisfile, one per channel, so they are copied out before the next call.
            long got = ov_read_float(&m_File, &pcm, static_cast<int>(frames - *framesRead), &section);
            // A hole is a gap in the data; decoding carries on after it.
            if (got == OV_HOLE)
                continue;
            if (got < 0)
                return FMOD_ERR_FILE_BAD;
            // Frames already decoded still count: with 1000 left and 4096 asked, framesRead is
            // 1000 alongside the end-of-file result.
            if (got == 0)
                return FMOD_ERR_FILE_EOF;
            vorbis_info* info = ov_info(&m_File, section);
            if (info == nullptr || info->channels != channels)
                return FMOD_ERR_FILE_BAD;
            float* dest = out + static_cast<size_t>(*framesRead) * channels;
            // Interleaves the channels: in stereo, frame 3 of channel 1 lands at dest[7].
            for (long i = 0; i < got; ++i)
                for (int c = 0; c < channels; ++c)
                    dest[i * channels + c] = pcm[c][i];
            *framesRead += static_cast<uint32_t>(got);
        }
        return FMOD_OK;
    }

    FMOD_RESULT Seek(uint64_t frame) override
    {
        // A frame equal to the length is accepted and places the decoder at the end.
        if (frame > lengthFrames)
            return FMOD_ERR_INVALID_POSITION;
        return ov_pcm_seek(&m_File, static_cast<ogg_int64_t>(frame)) == 0 ? FMOD_OK : FMOD_ERR_FILE_COULDNOTSEEK;
    }

    uint64_t Tell() const override
    {
        ogg_int64_t at = ov_pcm_tell(const_cast<OggVorbis_File*>(&m_File));
        return at < 0 ? 0 : static_cast<uint64_t>(at);
    }

private:
    ByteSource* m_Source;
    OggVorbis_File m_File;
    bool m_Open = false;
};
} // namespace

// Takes ownership of source on success and failure alike, so the caller must not delete it
// afterwards.
FMOD_RESULT OpenOggDecoder(ByteSource* source, Decoder** decoder)
{
    *decoder = nullptr;
    OggDecoder* ogg = KitNew<OggDecoder>(source);
    if (ogg == nullptr)
    {
        KitDelete(source);
        return FMOD_ERR_MEMORY;
    }
    FMOD_RESULT result = ogg->Open();
    if (result != FMOD_OK)
    {
        // The destructor deletes source too; deleting it here as well would free it twice.
        KitDelete(ogg);
        return result;
    }
    *decoder = ogg;
    return FMOD_OK;
}

// Trusts a WAV or Ogg hint and probes the first bytes only for an unknown type. When no opener is
// chosen, source is deleted here.
FMOD_RESULT OpenDecoder(ByteSource* source, FMOD_SOUND_TYPE suggested, Decoder** decoder)
{
    *decoder = nullptr;
    switch (suggested)
    {
    case FMOD_SOUND_TYPE_WAV:
        return OpenWavDecoder(source, decoder);
    case FMOD_SOUND_TYPE_OGGVORBIS:
        return OpenOggDecoder(source, decoder);
    case FMOD_SOUND_TYPE_UNKNOWN:
        break;
    default:
        // Sound banks, MPEG and tracker modules have no decoder here.
        KitDelete(source);
        return FMOD_ERR_FORMAT;
    }
    uint8_t magic[4] = {};
    uint32_t got = 0;
    source->Read(magic, sizeof(magic), &got);
    // Rewinds past the probe, so the opener starts at the header. Fewer than 4 bytes read matches
    // neither format.
    source->Seek(0);
    if (got == 4 && std::memcmp(magic, "RIFF", 4) == 0)
        return OpenWavDecoder(source, decoder);
    if (got == 4 && std::memcmp(magic, "OggS", 4) == 0)
        return OpenOggDecoder(source, decoder);
    KitDelete(source);
    return FMOD_ERR_FORMAT;
}

void DestroyDecoder(Decoder* decoder)
{
    KitDelete(decoder);
}
} // namespace soundkit
