/*
 * Opens sounds, keeps their data and answers the calls of the public Sound class. OpenSoundData
 * picks a decoder from the mode and leaves a sound in one of three forms: fully decoded samples,
 * compressed bytes that each feed decodes for itself, or a live stream decoder. CreateFeed later
 * builds the playing side for the last two. The public methods look their handle up first, and
 * those that need the loaded data answer with an error until the open has finished.
 */
#include "Platform/SoundKit/KitObjects.h"
#include "Platform/SoundKit/KitWorker.h"

#include <algorithm>
#include <cstring>

namespace soundkit
{
namespace
{
// A user-fed sound: its read callback supplies PCM in the sound's format.
class UserDecoder : public Decoder
{
public:
    // Keeps a reference to the sound and reads its callbacks and handle at each call, so the
    // decoder must not outlive the sound.
    UserDecoder(SoundImpl& sound) : m_Sound(sound) {}

    FMOD_RESULT Read(float* out, uint32_t frames, uint32_t* framesRead) override
    {
        *framesRead = 0;
        // Cannot be zero, because OpenUser rejects formats without a sample size and channel
        // counts below one; the division below needs that.
        const uint32_t frameBytes = static_cast<uint32_t>(channels * BytesPerSample(format));
        uint8_t scratch[8192];
        // Stereo 16-bit frames take 4 bytes, so one chunk holds 2048 of them.
        const uint32_t perChunk = static_cast<uint32_t>(sizeof(scratch)) / frameBytes;
        while (*framesRead < frames)
        {
            // Running into the end returns end of file, but framesRead still counts what was
            // delivered. A read of 4096 stereo 16-bit frames from frame 2048 of 5000 asks for
            // 2048, then 904, and returns end of file with 2952 frames read.
            uint64_t left = lengthFrames > m_Frame ? lengthFrames - m_Frame : 0;
            if (left == 0)
                return FMOD_ERR_FILE_EOF;
            uint32_t want = std::min<uint32_t>(frames - *framesRead, perChunk);
            want = static_cast<uint32_t>(std::min<uint64_t>(want, left));
            // Bytes the callback leaves untouched are then zeros and not remains of the last
            // chunk. Without a callback the sound is silent for its whole length.
            std::memset(scratch, 0, want * frameBytes);
            FMOD_SOUND_PCMREADCALLBACK read = m_Sound.exinfo.pcmreadcallback;
            if (read != nullptr)
            {
                FMOD_RESULT result = read(m_Sound.handle, scratch, want * frameBytes);
                // Any failure of the callback other than end of file is reported as a bad file,
                // whatever code it returned.
                if (result != FMOD_OK)
                    return result == FMOD_ERR_FILE_EOF ? FMOD_ERR_FILE_EOF : FMOD_ERR_FILE_BAD;
            }
            ConvertToFloat(scratch, format, out + static_cast<size_t>(*framesRead) * channels, want * channels);
            *framesRead += want;
            m_Frame += want;
        }
        return FMOD_OK;
    }

    FMOD_RESULT Seek(uint64_t frame) override
    {
        // A position equal to the length is allowed; the next Read then returns end of file.
        if (frame > lengthFrames)
            return FMOD_ERR_INVALID_POSITION;
        m_Frame = frame;
        if (m_Sound.exinfo.pcmsetposcallback != nullptr)
            return m_Sound.exinfo.pcmsetposcallback(m_Sound.handle, 0, static_cast<unsigned int>(frame),
                                                    FMOD_TIMEUNIT_PCM);
        return FMOD_OK;
    }

    uint64_t Tell() const override { return m_Frame; }

private:
    SoundImpl& m_Sound;
    uint64_t m_Frame = 0;
};

// Decodes a whole sound into memory; the sound is as long as what decodes.
FMOD_RESULT DecodeAll(Decoder& decoder, SampleBuffer& samples, uint64_t* frames)
{
    const size_t chunk = 4096;
    const int channels = decoder.channels;
    size_t done = 0;
    // Growth follows the data actually decoded, never a header's claim.
    for (;;)
    {
        // Adds room for one chunk at a time, and the tail is cut off after the loop. A sound of
        // 10000 frames is read as 4096, 4096 and 1808.
        samples.resize((done + chunk) * channels);
        uint32_t got = 0;
        FMOD_RESULT result = decoder.Read(samples.data() + done * channels, chunk, &got);
        done += got;
        // A short read counts as the end even without an end-of-file result, so a decoder must
        // fill the whole chunk while it has data left.
        if (result == FMOD_ERR_FILE_EOF || (result == FMOD_OK && got < chunk))
            break;
        if (result != FMOD_OK)
        {
            // An error after some frames keeps those frames and counts as success; only a sound
            // that gave nothing at all fails.
            if (done == 0)
                return result;
            break;
        }
    }
    samples.resize(done * channels);
    samples.shrink_to_fit();
    *frames = done;
    return FMOD_OK;
}

// On success the caller owns the source; on failure it is deleted here and out stays null.
FMOD_RESULT OpenSource(SystemImpl& system, SoundImpl& sound, ByteSource** out)
{
    *out = nullptr;
    ByteSource* source = KitNew<ByteSource>();
    if (source == nullptr)
        return FMOD_ERR_MEMORY;
    FMOD_RESULT result;
    const FMOD_CREATESOUNDEXINFO& info = sound.exinfo;
    if ((sound.mode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT)) != 0)
    {
        // In memory, length counts from the start of the block and includes the offset: an offset
        // of 100 in a length of 1000 leaves 900 bytes. An offset past the length is refused, since
        // the unsigned subtraction would wrap to a huge size. Without the extra info the length is
        // 0.
        uint64_t offset = sound.hasExinfo ? info.fileoffset : 0;
        uint64_t length = sound.hasExinfo ? info.length : 0;
        result = offset > length
                     ? FMOD_ERR_FILE_BAD
                     : source->OpenMemory(static_cast<const uint8_t*>(sound.memory) + offset, length - offset);
    }
    else
    {
        FileCallbacks callbacks = system.files;
        // The sound's own file callbacks replace the system's only when all four are given; a
        // partial set is ignored as a whole.
        if (sound.hasExinfo && info.useropen != nullptr && info.userclose != nullptr && info.userread != nullptr &&
            info.userseek != nullptr)
            callbacks = FileCallbacks{info.useropen, info.userclose, info.userread, info.userseek};
        result = source->OpenFile(callbacks, sound.name.c_str(), sound.hasExinfo ? info.fileoffset : 0,
                                  sound.hasExinfo ? info.length : 0);
    }
    if (result != FMOD_OK)
    {
        KitDelete(source);
        return result;
    }
    *out = source;
    return FMOD_OK;
}

// The length taken here is the one the decoder announces. For sounds decoded in full it is
// replaced later by the number of frames that really came out.
void TakeFormat(SoundImpl& sound, const Decoder& decoder)
{
    sound.type = decoder.type;
    sound.format = decoder.format;
    sound.bits = decoder.bits;
    sound.channels = decoder.channels;
    sound.rate = decoder.rate;
    sound.lengthFrames = decoder.lengthFrames;
}

// Builds a sound from its read callback alone. A stream keeps the decoder and calls back while
// playing; any other sound calls back here until its full length is in memory, and the decoder is
// then destroyed.
FMOD_RESULT OpenUser(SoundImpl& sound)
{
    const FMOD_CREATESOUNDEXINFO& info = sound.exinfo;
    // These fields come from the caller and are divided by below, so they are checked before a
    // decoder exists.
    if (!sound.hasExinfo || info.numchannels < 1 || info.numchannels > kMaxSoundChannels ||
        info.defaultfrequency < kMinSoundRate || info.defaultfrequency > kMaxSoundRate ||
        BytesPerSample(info.format) == 0)
        return FMOD_ERR_INVALID_PARAM;
    UserDecoder* decoder = KitNew<UserDecoder>(sound);
    if (decoder == nullptr)
        return FMOD_ERR_MEMORY;
    decoder->channels = info.numchannels;
    decoder->rate = info.defaultfrequency;
    decoder->format = info.format;
    decoder->bits = BytesPerSample(info.format) * 8;
    decoder->type = FMOD_SOUND_TYPE_USER;
    // The length is given in bytes, and an incomplete last frame is dropped: 176400 bytes of
    // stereo 16-bit are 44100 frames.
    decoder->lengthFrames = info.length / static_cast<uint32_t>(info.numchannels * BytesPerSample(info.format));
    TakeFormat(sound, *decoder);
    if ((sound.mode & FMOD_CREATESTREAM) != 0)
    {
        // The sound owns the decoder from here on, and DestroySound ends it.
        sound.streamDecoder = decoder;
        return FMOD_OK;
    }
    uint64_t frames = 0;
    FMOD_RESULT result = DecodeAll(*decoder, sound.samples, &frames);
    DestroyDecoder(decoder);
    sound.lengthFrames = frames;
    return result;
}
} // namespace

// Does the whole work of an open and returns its result; the open state is left to the caller. The
// format fields and loop points are meaningful only after success.
FMOD_RESULT OpenSoundData(SystemImpl& system, SoundImpl& sound)
{
    FMOD_RESULT result;
    if ((sound.mode & FMOD_OPENUSER) != 0)
        result = OpenUser(sound);
    else if ((sound.mode & FMOD_OPENRAW) != 0 && !sound.hasExinfo)
        result = FMOD_ERR_INVALID_PARAM; // headerless bytes need their layout
    else
    {
        ByteSource* source = nullptr;
        result = OpenSource(system, sound, &source);
        if (result == FMOD_OK)
        {
            FMOD_SOUND_TYPE suggested = sound.hasExinfo ? sound.exinfo.suggestedsoundtype : FMOD_SOUND_TYPE_UNKNOWN;
            const FMOD_CREATESOUNDEXINFO& info = sound.exinfo;
            // A source handed to this lambda is not deleted here afterwards, whether the open
            // succeeds or fails.
            auto open = [&](ByteSource* bytes, Decoder** out)
            {
                if ((sound.mode & FMOD_OPENRAW) != 0)
                    return OpenRawDecoder(bytes, info.numchannels, info.defaultfrequency, info.format, out);
                return OpenDecoder(bytes, suggested, out);
            };
            Decoder* decoder = nullptr;
            if ((sound.mode & FMOD_CREATESTREAM) != 0)
            {
                // A stream keeps its source open behind the decoder and reads as it plays, so
                // nothing is loaded in advance.
                result = open(source, &decoder);
                if (result == FMOD_OK)
                {
                    TakeFormat(sound, *decoder);
                    sound.streamDecoder = decoder;
                }
            }
            else
            {
                // Keep the bytes: compressed samples decode them per voice
                // while playing, samples decode them now.
                uint8_t* bytes = nullptr;
                uint64_t count = 0;
                result = source->ReadAll(&bytes, &count);
                // The original source is finished once its bytes are in memory, or once the read
                // has failed. Decoding goes on from a second source laid over those bytes.
                KitDelete(source);
                ByteSource* memory = result == FMOD_OK ? KitNew<ByteSource>() : nullptr;
                if (result == FMOD_OK && memory == nullptr)
                    result = FMOD_ERR_MEMORY;
                if (result == FMOD_OK)
                {
                    memory->OpenMemory(bytes, count);
                    result = open(memory, &decoder);
                }
                if (result == FMOD_OK)
                {
                    TakeFormat(sound, *decoder);
                    // Only Ogg Vorbis stays compressed. Any other type asked for as a compressed
                    // sample is decoded in full, and CreateFeed relies on this when it opens the
                    // kept bytes as Ogg Vorbis.
                    bool compressed =
                        (sound.mode & FMOD_CREATECOMPRESSEDSAMPLE) != 0 && decoder->type == FMOD_SOUND_TYPE_OGGVORBIS;
                    if (compressed)
                    {
                        sound.bytes = bytes;
                        sound.byteCount = count;
                        // The sound owns the block now, and clearing the local pointer keeps the
                        // KitFree below from releasing it.
                        bytes = nullptr;
                    }
                    else
                    {
                        uint64_t frames = 0;
                        result = DecodeAll(*decoder, sound.samples, &frames);
                        sound.lengthFrames = frames;
                    }
                }
                // The decoder goes before the bytes, since its source was opened over them.
                DestroyDecoder(decoder);
                KitFree(bytes, FMOD_MEMORY_SAMPLEDATA, "sound bytes");
            }
        }
    }
    if (result == FMOD_OK)
    {
        sound.loopStart = 0;
        // The loop end is the last frame played, not the one after it: 44100 frames loop from 0 to
        // 44099. An empty sound has both points at 0.
        sound.loopEnd = sound.lengthFrames > 0 ? sound.lengthFrames - 1 : 0;
        sound.defaultFrequency = static_cast<float>(sound.rate);
    }
    return result;
}

// No voice or feed may still use the sound, because a feed borrows its stream decoder or reads its
// compressed bytes. The sound leaves the system's list and loses its handle first, so that no
// later lookup finds it half destroyed.
void DestroySound(SoundImpl* sound)
{
    SystemImpl& system = *sound->system;
    KitVector<SoundImpl*>& list = system.sounds;
    list.erase(std::remove(list.begin(), list.end(), sound), list.end());
    UnregisterHandle(sound->handle);
    // The decoder goes before the memory blocks, which it may still refer to.
    DestroyDecoder(sound->streamDecoder);
    KitFree(sound->bytes, FMOD_MEMORY_SAMPLEDATA, "sound bytes");
    KitFree(sound->memoryCopy, FMOD_MEMORY_SAMPLEDATA, "memory sound");
    KitDelete(sound);
}

// Prepares the ring and decoder for one playing voice. The sound must hold either compressed bytes
// or a stream decoder; fully decoded samples have neither and need no feed. The caller releases
// the result with DestroyFeed.
FMOD_RESULT CreateFeed(SoundImpl& sound, StreamFeed** out)
{
    *out = nullptr;
    StreamFeed* feed = KitNew<StreamFeed>();
    if (feed == nullptr)
        return FMOD_ERR_MEMORY;
    if (sound.bytes != nullptr)
    {
        // Each feed gets a decoder of its own over the shared bytes, so several voices can play
        // one compressed sample at different positions.
        ByteSource* memory = KitNew<ByteSource>();
        if (memory == nullptr)
        {
            KitDelete(feed);
            return FMOD_ERR_MEMORY;
        }
        memory->OpenMemory(sound.bytes, sound.byteCount);
        FMOD_RESULT result = OpenDecoder(memory, FMOD_SOUND_TYPE_OGGVORBIS, &feed->decoder);
        if (result != FMOD_OK)
        {
            KitDelete(feed);
            return result;
        }
        feed->ownsDecoder = true;
    }
    else
    {
        // A stream has just this one decoder, and the feed borrows it with ownsDecoder left unset.
        // Since the decoder holds the only read position, it is rewound for each new feed.
        feed->decoder = sound.streamDecoder;
        // A stream that cannot go back to its start plays nothing again.
        if (feed->decoder->Tell() != 0 && feed->decoder->Seek(0) != FMOD_OK)
            feed->failed = true;
    }
    feed->channels = sound.channels;
    size_t bytes = sound.system->streamBufferBytes;
    size_t frames = bytes / (sizeof(float) * static_cast<size_t>(sound.channels));
    // The ring holds at least two mixer blocks, however small the configured size. A setting of
    // 65536 bytes gives 8192 stereo float frames; one of 8192 bytes would give 1024, and with
    // blocks of 1024 it is raised to 2048.
    feed->capacityFrames = std::max<size_t>(frames, 2 * static_cast<size_t>(sound.system->blockLength));
    feed->ring.resize(feed->capacityFrames * sound.channels);
    // Copied when the feed is made; setLoopPoints writes to the sound and not to this copy.
    feed->loopStart = sound.loopStart;
    feed->loopEnd = sound.loopEnd;
    *out = feed;
    return FMOD_OK;
}

void DestroyFeed(StreamFeed* feed)
{
    // A borrowed stream decoder stays with the sound, which may be played again.
    if (feed->ownsDecoder)
        DestroyDecoder(feed->decoder);
    KitDelete(feed);
}
} // namespace soundkit

using namespace soundkit;

// Takes the kit lock for the rest of the calling function and declares the sound under the given
// name. It expands to several statements, so it belongs at the top level of a function body, never
// under an unbraced if. The final return leaves its semicolon to the caller.
#define KIT_SOUND(sound)                                                                                               \
    KitGuard guard(KitLock());                                                                                         \
    SoundImpl* sound = Lookup<SoundImpl>(this, Kind::Sound);                                                           \
    if (sound == nullptr)                                                                                              \
    return FMOD_ERR_INVALID_HANDLE

// For calls that need the loaded data. A sound still loading answers not ready, and one that
// failed answers with the error of its open each time. The acquire load makes fields written
// before a release store of the state visible here.
#define KIT_READY_SOUND(sound)                                                                                         \
    KIT_SOUND(sound);                                                                                                  \
    if (sound->openState.load(std::memory_order_acquire) == FMOD_OPENSTATE_LOADING)                                    \
        return FMOD_ERR_NOTREADY;                                                                                      \
    if (sound->openState.load(std::memory_order_acquire) == FMOD_OPENSTATE_ERROR)                                      \
    return sound->openResult

namespace FMOD
{
// Voices are ended before the data they play from is freed. If the file thread still works on the
// sound, only the handle goes now and the rest is left to that thread.
FMOD_RESULT Sound::release()
{
    KIT_ENTRY("Sound::release");
    KIT_SOUND(sound);
    // Its channels end first, through their callbacks.
    for (VoiceImpl* voice : sound->system->voices)
        if (voice->handle != nullptr && voice->sound == sound)
        {
            EndVoice(guard, *voice);
            // Ending a voice runs a callback, which may itself release this sound. The pointer is
            // therefore looked up again before it is used, and a sound already gone counts as
            // success.
            if (Lookup<SoundImpl>(this, Kind::Sound) != sound)
                return FMOD_OK;
        }
    if (sound->openState.load(std::memory_order_acquire) == FMOD_OPENSTATE_LOADING)
    {
        // The file thread finishes the open, then frees it.
        sound->releaseRequested = true;
        // The handle becomes invalid at once, so later calls fail even though the object lives on
        // until the open ends.
        UnregisterHandle(sound->handle);
        return FMOD_OK;
    }
    DestroySound(sound);
    return FMOD_OK;
}

FMOD_RESULT Sound::getSystemObject(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_SOUND(sound);
    *system = sound->system->handle;
    return FMOD_OK;
}

FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving,
                                bool* diskbusy)
{
    KIT_ENTRY("Sound::getOpenState");
    SoundImpl* sound = Lookup<SoundImpl>(this, Kind::Sound);
    if (sound == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // Read once, so that the values reported below agree with each other. The state is atomic, and
    // no KitGuard is held here.
    int state = sound->openState.load(std::memory_order_acquire);
    if (openstate != nullptr)
        *openstate = static_cast<FMOD_OPENSTATE>(state);
    if (percentbuffered != nullptr)
        *percentbuffered = state == FMOD_OPENSTATE_READY ? 100 : 0;
    if (starving != nullptr)
        *starving = false;
    if (diskbusy != nullptr)
        *diskbusy = state == FMOD_OPENSTATE_LOADING;
    // The failure itself is what the sound's other calls answer.
    return FMOD_OK;
}

FMOD_RESULT Sound::getNumSubSounds(int* numsubsounds)
{
    KIT_ENTRY("Sound::getNumSubSounds");
    if (numsubsounds == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_READY_SOUND(sound);
    *numsubsounds = 0;
    return FMOD_OK;
}

FMOD_RESULT Sound::getSubSound(int, Sound** subsound)
{
    KIT_ENTRY("Sound::getSubSound");
    if (subsound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *subsound = nullptr;
    KIT_READY_SOUND(sound);
    // No container formats here, so no sub-sounds.
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype)
{
    KIT_ENTRY("Sound::getLength");
    if (length == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_READY_SOUND(sound);
    // Worked out in 64 bits, where multiplying by 1000 or by the frame size does not overflow.
    // 66150 frames at 44100 Hz give 1500 ms, with fractions cut off. The result is capped at the
    // largest 32-bit value rather than wrapped.
    uint64_t value;
    if (lengthtype == FMOD_TIMEUNIT_PCM)
        value = sound->lengthFrames;
    else if (lengthtype == FMOD_TIMEUNIT_MS)
        value = sound->rate > 0 ? sound->lengthFrames * 1000u / static_cast<uint64_t>(sound->rate) : 0;
    else if (lengthtype == FMOD_TIMEUNIT_PCMBYTES)
        value = sound->lengthFrames * sound->channels * static_cast<uint64_t>(BytesPerSample(sound->format));
    else
        return FMOD_ERR_INVALID_PARAM;
    *length = static_cast<unsigned int>(std::min<uint64_t>(value, 0xFFFFFFFFu));
    return FMOD_OK;
}

FMOD_RESULT Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits)
{
    KIT_READY_SOUND(sound);
    if (type != nullptr)
        *type = sound->type;
    if (format != nullptr)
        *format = sound->format;
    if (channels != nullptr)
        *channels = sound->channels;
    if (bits != nullptr)
        *bits = sound->bits;
    return FMOD_OK;
}

FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    KIT_ENTRY("Sound::getDefaults");
    KIT_READY_SOUND(sound);
    if (frequency != nullptr)
        *frequency = sound->defaultFrequency;
    if (volume != nullptr)
        *volume = sound->defaultVolume;
    if (pan != nullptr)
        *pan = sound->defaultPan;
    if (priority != nullptr)
        *priority = sound->defaultPriority;
    return FMOD_OK;
}

FMOD_RESULT Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    KIT_ENTRY("Sound::setDefaults");
    KIT_READY_SOUND(sound);
    // Tested first because std::clamp would let NaN through. All checks come before the first
    // write, so a refused call changes nothing.
    if (!IsFinite(frequency) || !IsFinite(volume) || !IsFinite(pan))
        return FMOD_ERR_INVALID_FLOAT;
    // Both 0 and 256 are accepted. A bad priority is refused, while frequency, volume and pan are
    // moved into range.
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    sound->defaultFrequency = std::max(frequency, 0.0f);
    sound->defaultVolume = std::clamp(volume, 0.0f, 1.0f);
    sound->defaultPan = std::clamp(pan, -1.0f, 1.0f);
    sound->defaultPriority = priority;
    return FMOD_OK;
}

// Each point may use its own unit; both are turned into frames before they are compared.
FMOD_RESULT Sound::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend,
                                 FMOD_TIMEUNIT loopendtype)
{
    KIT_ENTRY("Sound::setLoopPoints");
    KIT_READY_SOUND(sound);
    auto toFrames = [&](unsigned int value, FMOD_TIMEUNIT unit, uint64_t* frame)
    {
        // Results are rounded down to a whole frame: 500 ms at 44100 Hz is frame 22050, and byte
        // 10 of stereo 16-bit is frame 2.
        if (unit == FMOD_TIMEUNIT_PCM)
            *frame = value;
        else if (unit == FMOD_TIMEUNIT_MS)
            *frame = static_cast<uint64_t>(value) * static_cast<uint64_t>(sound->rate) / 1000u;
        else if (unit == FMOD_TIMEUNIT_PCMBYTES)
            *frame = value / static_cast<uint64_t>(sound->channels * std::max(1, BytesPerSample(sound->format)));
        else
            return false;
        return true;
    };
    uint64_t start = 0;
    uint64_t end = 0;
    if (!toFrames(loopstart, loopstarttype, &start) || !toFrames(loopend, loopendtype, &end))
        return FMOD_ERR_INVALID_PARAM;
    // The end is the last frame of the loop and must exist. In a sound of 44100 frames at 44100 Hz
    // an end of 1000 ms is frame 44100 and is refused, while frame 44099 is accepted. Equal points
    // make a loop of one frame.
    if (start > end || end >= sound->lengthFrames)
        return FMOD_ERR_INVALID_PARAM;
    sound->loopStart = start;
    sound->loopEnd = end;
    return FMOD_OK;
}

FMOD_RESULT Sound::getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend,
                                 FMOD_TIMEUNIT loopendtype)
{
    KIT_READY_SOUND(sound);
    // Points are reported in frames only, although setLoopPoints also takes milliseconds and
    // bytes.
    if (loopstarttype != FMOD_TIMEUNIT_PCM || loopendtype != FMOD_TIMEUNIT_PCM)
        return FMOD_ERR_UNSUPPORTED;
    if (loopstart != nullptr)
        *loopstart = static_cast<unsigned int>(sound->loopStart);
    if (loopend != nullptr)
        *loopend = static_cast<unsigned int>(sound->loopEnd);
    return FMOD_OK;
}

// Works while the sound is still loading, since it touches nothing but the mode. Flags outside the
// changeable set, such as those that chose how the sound was opened, are ignored.
FMOD_RESULT Sound::setMode(FMOD_MODE mode)
{
    KIT_ENTRY("Sound::setMode");
    KIT_SOUND(sound);
    const FMOD_MODE changeable = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI | FMOD_2D | FMOD_3D |
                                 FMOD_3D_HEADRELATIVE | FMOD_3D_WORLDRELATIVE;
    // Loop modes exclude each other, as do 2D and 3D, so a group is cleared only when the call
    // names one of its flags. A looping 3D sound given just FMOD_2D becomes 2D and keeps looping.
    if ((mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) != 0)
        sound->mode &= ~(FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI);
    if ((mode & (FMOD_2D | FMOD_3D)) != 0)
        sound->mode &= ~(FMOD_2D | FMOD_3D);
    sound->mode |= mode & changeable;
    return FMOD_OK;
}

FMOD_RESULT Sound::getMode(FMOD_MODE* mode)
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_SOUND(sound);
    *mode = sound->mode;
    return FMOD_OK;
}

FMOD_RESULT Sound::setUserData(void* userdata)
{
    KIT_ENTRY("Sound::setUserData");
    SoundImpl* sound = Lookup<SoundImpl>(this, Kind::Sound);
    if (sound == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // An atomic exchange of the pointer, so neither this nor getUserData holds a KitGuard. The
    // release store and the acquire load let a reader see what was written behind the pointer
    // before it was set.
    sound->userData.store(userdata, std::memory_order_release);
    return FMOD_OK;
}

FMOD_RESULT Sound::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* sound = Lookup<SoundImpl>(this, Kind::Sound);
    if (sound == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    *userdata = sound->userData.load(std::memory_order_acquire);
    return FMOD_OK;
}
} // namespace FMOD
