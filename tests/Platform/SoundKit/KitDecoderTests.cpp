/*
 * Checks what the sound system makes of WAV, Ogg and headerless bytes, opened whole or from inside
 * a larger file, in blocking, non-blocking, compressed and streamed modes, and of sounds fed by
 * callbacks. Tests typically store bytes under a name in files.files, open them with OpenFile or
 * OpenRaw, and compare format, length and rendered output with numbers worked out from the input.
 * A non-blocking open has to go through WaitOpened before the sound is asked anything else. Plain
 * callbacks have no test object to write to, so they count into file-level globals that the tests
 * reset first.
 */
#include "tests/Platform/SoundKit/KitTestSupport.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using namespace kittest;

namespace
{
class KitDecoderTests : public KitFixture
{
protected:
    FMOD_RESULT OpenFile(const char* name, FMOD_MODE mode, FMOD::Sound** sound, unsigned int offset = 0,
                         unsigned int length = 0, FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN)
    {
        // Starting the system this late lets a test install its own file callbacks on it before
        // the first open.
        if (!initialised)
            Init();
        FMOD_CREATESOUNDEXINFO info{};
        // FMOD reads the structure's size from this field, so it must be set whenever the
        // structure is passed.
        info.cbsize = sizeof(info);
        info.fileoffset = offset;
        // Zero for both offset and length means the whole file.
        info.length = length;
        info.suggestedsoundtype = type;
        return system->createSound(name, mode, &info, sound);
    }
    // Waits on the sound's own state, never on a clock.
    FMOD_OPENSTATE WaitOpened(FMOD::Sound* sound)
    {
        // The deadline only keeps a stuck open from hanging the run; normally the change of state
        // ends the loop.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
        while (std::chrono::steady_clock::now() < deadline)
        {
            sound->getOpenState(&state, nullptr, nullptr);
            if (state != FMOD_OPENSTATE_LOADING)
                break;
            std::this_thread::yield();
        }
        // After a timeout this is still FMOD_OPENSTATE_LOADING, which fails a caller expecting
        // READY or ERROR.
        return state;
    }
    // Plays the sound hard left and returns its left channel.
    std::vector<float> RenderLeft(FMOD::Sound* sound, unsigned int frames)
    {
        FMOD::Channel* channel = nullptr;
        // Started paused so the pan is in place before the first frame is mixed.
        FMOD_RESULT played = system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
        // ASSERT cannot be used in a function that returns a value, so a check plus an early
        // return does its work.
        EXPECT_EQ(played, FMOD_OK);
        if (played != FMOD_OK)
            return {};
        channel->setPan(-1.0f);
        channel->setPaused(false);
        std::vector<float> out = Pump(frames);
        // Output is interleaved stereo: frame 3 has its left sample at index 6 and its right one
        // at 7.
        std::vector<float> left(frames);
        for (unsigned int i = 0; i < frames; ++i)
            left[i] = out[i * 2];
        return left;
    }
};

// The bytes inside a larger file, padded on both sides.
std::vector<uint8_t> Embedded(const std::vector<uint8_t>& bytes, size_t before, size_t after)
{
    // The padding is not zero, so a decoder that strays over either edge produces noise rather
    // than silence that could go unnoticed. With before = 1000 the real bytes start at file offset
    // 1000, the value to pass as the offset.
    std::vector<uint8_t> file(before, 0xEE);
    file.insert(file.end(), bytes.begin(), bytes.end());
    file.insert(file.end(), after, 0xEE);
    return file;
}

// The tests that loop over these wait for the sound when FMOD_NONBLOCKING is set; the other modes
// are ready when createSound returns.
constexpr FMOD_MODE kEveryOpenMode[] = {FMOD_DEFAULT, FMOD_NONBLOCKING, FMOD_CREATECOMPRESSEDSAMPLE, FMOD_CREATESTREAM};

struct FormatCase
{
    int bits;
    bool isFloat;
    bool extensible;
    int channels;
    // Largest difference accepted per sample. It is not consulted for more than two channels,
    // where only format and length are checked.
    float tolerance;
};

class KitWavFormatTests : public KitDecoderTests, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P(KitWavFormatTests, DecodesEveryLayout)
{
    const FormatCase& c = GetParam();
    WavLayout layout;
    layout.bits = c.bits;
    layout.isFloat = c.isFloat;
    layout.extensible = c.extensible;
    layout.channels = c.channels;
    std::vector<float> frames = Sine(48000, 300.0f, 1000, 0.9f, c.channels);
    // The first channel keeps the sine and the others get it at -0.5, so a decoder that swaps or
    // mixes channels gives a clearly different left side. In stereo, index 0 is scaled by 1 and
    // index 1 by -0.5.
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] *= (i % c.channels == 0) ? 1.0f : -0.5f;
    files.files["a.wav"] = MakeWav(layout, frames);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(OpenFile("a.wav", FMOD_DEFAULT, &sound), FMOD_OK);
    FMOD_SOUND_TYPE type;
    FMOD_SOUND_FORMAT format;
    int channels = 0, bits = 0;
    ASSERT_EQ(sound->getFormat(&type, &format, &channels, &bits), FMOD_OK);
    EXPECT_EQ(type, FMOD_SOUND_TYPE_WAV);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(bits, c.bits);
    unsigned int length = 0;
    // Length counts frames, not samples: the eight-channel case holds 8000 samples and still
    // answers 1000.
    ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(length, 1000u);
    if (c.channels <= 2)
    {
        std::vector<float> left = RenderLeft(sound, 1000);
        float worst = 0.0f;
        for (int i = 0; i < 1000; ++i)
        {
            // Hard left: a stereo source's left channel as it is; mono at full level.
            worst = std::max(worst, std::fabs(left[i] - frames[static_cast<size_t>(i) * c.channels]));
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

// Tolerances follow the sample size: one 8-bit step is 1/128, about 0.0078, and one 16-bit step
// 1/32768, about 0.00003. The 24-bit and 32-bit cases are held to a millionth.
INSTANTIATE_TEST_SUITE_P(Layouts, KitWavFormatTests,
                         ::testing::Values(FormatCase{8, false, false, 1, 0.01f},
                                           FormatCase{16, false, false, 1, 1e-4f},
                                           FormatCase{24, false, false, 2, 1e-6f},
                                           FormatCase{32, false, false, 1, 1e-6f},
                                           FormatCase{32, true, false, 2, 1e-6f}, FormatCase{16, false, true, 2, 1e-4f},
                                           FormatCase{32, true, true, 1, 1e-6f}, FormatCase{16, false, false, 6, 1.0f},
                                           FormatCase{16, false, true, 8, 1.0f}));

TEST_F(KitDecoderTests, OggInsideALargerFileBlockingAndNonBlocking)
{
    // 22050 frames at 44100 Hz last half a second, which gives the 500 ms expected below.
    std::vector<float> frames = Sine(44100, 440.0f, 22050, 0.5f);
    std::vector<uint8_t> ogg = MakeOgg(1, 44100, frames);
    ASSERT_FALSE(ogg.empty());
    files.files["bank"] = Embedded(ogg, 1000, 500);
    for (FMOD_MODE mode : kEveryOpenMode)
    {
        SCOPED_TRACE(mode);
        FMOD::Sound* sound = nullptr;
        // The offset skips the 1000 padding bytes and the length stops short of the 500 behind the
        // clip.
        ASSERT_EQ(OpenFile("bank", mode, &sound, 1000, static_cast<unsigned int>(ogg.size())), FMOD_OK);
        if ((mode & FMOD_NONBLOCKING) != 0)
        {
            EXPECT_EQ(WaitOpened(sound), FMOD_OPENSTATE_READY);
        }
        unsigned int pcm = 0, ms = 0;
        ASSERT_EQ(sound->getLength(&pcm, FMOD_TIMEUNIT_PCM), FMOD_OK);
        ASSERT_EQ(sound->getLength(&ms, FMOD_TIMEUNIT_MS), FMOD_OK);
        EXPECT_EQ(pcm, 22050u);
        EXPECT_EQ(ms, 500u);
        float frequency = 0;
        ASSERT_EQ(sound->getDefaults(&frequency, nullptr, nullptr, nullptr), FMOD_OK);
        EXPECT_EQ(frequency, 44100.0f);
        // Resampled to 48000 Hz, the half second fills 24000 output frames.
        std::vector<float> left = RenderLeft(sound, 24000);
        float peak = 0.0f;
        for (float v : left)
            peak = std::max(peak, std::fabs(v));
        // Ogg compression is lossy, so the peak is compared with some slack instead of sample by
        // sample.
        EXPECT_NEAR(peak, 0.5f, 0.05f);
        // Released inside the loop so the next mode opens the file afresh.
        ASSERT_EQ(sound->release(), FMOD_OK);
    }
}

TEST_F(KitDecoderTests, NonBlockingOpenOfBadBytesEndsInError)
{
    files.files["bad"] = std::vector<uint8_t>(300, 0x41);
    FMOD::Sound* sound = nullptr;
    // The open itself succeeds, since the bytes are judged later; the failure shows only in the
    // sound's state.
    ASSERT_EQ(OpenFile("bad", FMOD_NONBLOCKING, &sound), FMOD_OK);
    EXPECT_EQ(WaitOpened(sound), FMOD_OPENSTATE_ERROR);
    unsigned int length = 0;
    // A failed sound goes on answering with the error that ended its open, and it still has to be
    // released.
    EXPECT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_ERR_FORMAT);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_ERR_FORMAT);
    EXPECT_EQ(sound->release(), FMOD_OK);
}

TEST_F(KitDecoderTests, OpenFailuresAnswerTheirCodes)
{
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(OpenFile("missing", FMOD_DEFAULT, &sound), FMOD_ERR_FILE_NOTFOUND);
    // The pointer was null before the call and a failed open must leave it so.
    EXPECT_EQ(sound, nullptr);
    files.files["a.wav"] = MakeWav(WavLayout(), Sine(48000, 300.0f, 100));
    // Naming a type rules out the others: valid WAV bytes are refused when FSB or MPEG is
    // suggested, not recognised anyway.
    EXPECT_EQ(OpenFile("a.wav", FMOD_DEFAULT, &sound, 0, 0, FMOD_SOUND_TYPE_FSB), FMOD_ERR_FORMAT);
    EXPECT_EQ(OpenFile("a.wav", FMOD_DEFAULT, &sound, 0, 0, FMOD_SOUND_TYPE_MPEG), FMOD_ERR_FORMAT);
    // Starts beyond the end of a clip of only 100 frames, which counts as a bad file and not as a
    // bad format.
    EXPECT_EQ(OpenFile("a.wav", FMOD_DEFAULT, &sound, 5000, 0), FMOD_ERR_FILE_BAD);
    ASSERT_EQ(OpenFile("a.wav", FMOD_DEFAULT, &sound, 0, 0, FMOD_SOUND_TYPE_WAV), FMOD_OK);
    // Begins at -1 so that a call which writes nothing cannot pass for a count of zero.
    int subsounds = -1;
    ASSERT_EQ(sound->getNumSubSounds(&subsounds), FMOD_OK);
    EXPECT_EQ(subsounds, 0);
    FMOD::Sound* sub = nullptr;
    EXPECT_EQ(sound->getSubSound(-1, &sub), FMOD_ERR_INVALID_PARAM);
}

// Bytes that must not open, or open only as long as their real data.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, uint32_t value, int size)
{
    // Writes the low byte first, as WAV headers store numbers: 200 in two bytes becomes C8 00. The
    // vector arrives by value, so the caller's bytes stay intact. at + size must lie within them.
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

TEST_F(KitDecoderTests, BadWavHeaders)
{
    std::vector<uint8_t> good = MakeWav(WavLayout(), Sine(48000, 300.0f, 100));
    // Layout: RIFF(12) junk(8+4) "fmt "(8) at 24, fmt body at 32, data header at 48, samples at 56.
    ASSERT_EQ(std::memcmp(good.data() + 24, "fmt ", 4), 0);
    // Offsets follow from the fmt body at 32: channels at 34, rate at 36, bit depth at 46; the
    // chunk sizes sit at 28 and 52. An oversized data chunk is cut to the 100 frames really
    // present. The truncated file keeps 101 data bytes, which makes 50 two-byte frames with one
    // byte dropped. Adding 1 to the magic number turns its first letter from R into S.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        FMOD_RESULT result;
        // Expected frames, looked at only when the open should succeed.
        unsigned int length;
    } cases[] = {
        {"absurd channel count", Patched(good, 34, 200, 2), FMOD_ERR_FORMAT, 0},
        {"zero rate", Patched(good, 36, 0, 4), FMOD_ERR_FORMAT, 0},
        {"absurd rate", Patched(good, 36, 90000000, 4), FMOD_ERR_FORMAT, 0},
        {"fmt chunk past the file", Patched(good, 28, 0x7FFFFFF0, 4), FMOD_ERR_FILE_BAD, 0},
        {"data chunk past the file", Patched(good, 52, 0x7FFFFFF0, 4), FMOD_OK, 100},
        {"odd bit depth", Patched(good, 46, 12, 2), FMOD_ERR_FORMAT, 0},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 56 + 101), FMOD_OK, 50},
        {"no data chunk", std::vector<uint8_t>(good.begin(), good.begin() + 48), FMOD_ERR_FILE_BAD, 0},
        {"not RIFF", Patched(good, 0, 0x46464952 + 1, 4), FMOD_ERR_FORMAT, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The same name is overwritten for each case, so the sound from the case before is
        // released first.
        files.files["x.wav"] = c.bytes;
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(OpenFile("x.wav", FMOD_DEFAULT, &sound), c.result);
        if (c.result != FMOD_OK)
            continue;
        unsigned int length = 0;
        ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_EQ(length, c.length);
        sound->release();
    }
}

TEST_F(KitDecoderTests, BadOggBytes)
{
    std::vector<uint8_t> ogg = MakeOgg(2, 48000, Sine(48000, 440.0f, 48000, 0.5f, 2));
    std::vector<uint8_t> garbage = ogg;
    // The first 200 bytes stay as they were and after them every seventh is altered, so the damage
    // starts behind an intact beginning.
    for (size_t i = 200; i < garbage.size(); i += 7)
        garbage[i] ^= 0x5A;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"headers only", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 60)},
        {"cut in half", std::vector<uint8_t>(ogg.begin(), ogg.begin() + ogg.size() / 2)},
        {"scrambled", garbage},
        {"magic only", std::vector<uint8_t>{'O', 'g', 'g', 'S'}},
    };
    for (const Case& c : cases)
        for (FMOD_MODE mode : {FMOD_DEFAULT, FMOD_CREATESTREAM, FMOD_CREATECOMPRESSEDSAMPLE})
        {
            SCOPED_TRACE(c.what);
            files.files["x.ogg"] = c.bytes;
            FMOD::Sound* sound = nullptr;
            FMOD_RESULT result = OpenFile("x.ogg", mode, &sound);
            // Damaged data may be refused or may open in part; both are accepted, but a refusal
            // must carry one of these two codes.
            if (result != FMOD_OK)
            {
                EXPECT_TRUE(result == FMOD_ERR_FORMAT || result == FMOD_ERR_FILE_BAD) << result;
                continue;
            }
            // What opens plays no further than its data, and ends.
            RenderLeft(sound, 48000 * 2);
            // The render above covers 96000 frames, twice the 48000 of the undamaged clip, so
            // whatever opened has run out by now. update() then retires the ended channel before
            // the count is taken.
            ASSERT_EQ(system->update(), FMOD_OK);
            int playing = -1;
            ASSERT_EQ(system->getChannelsPlaying(&playing), FMOD_OK);
            EXPECT_EQ(playing, 0);
            sound->release();
        }
}

FMOD_RESULT F_CALLBACK FailingOpen(const char*, int, unsigned int*, void**, void**)
{
    return FMOD_ERR_FILE_NOTFOUND;
}

TEST_F(KitDecoderTests, FailingOpenCallbackAnswers23)
{
    // Installed before the first OpenFile, which is what initialises the system. Only the open
    // step is replaced; close, read and seek are the usual ones.
    ASSERT_EQ(system->setFileSystem(FailingOpen, FileClose, FileRead, FileSeek), FMOD_OK);
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(OpenFile("anything", FMOD_DEFAULT, &sound), FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(OpenFile("anything", FMOD_CREATESTREAM, &sound), FMOD_ERR_FILE_NOTFOUND);
    // In this mode the callback's failure cannot come back from createSound, so it is looked for
    // in the state.
    ASSERT_EQ(OpenFile("anything", FMOD_NONBLOCKING, &sound), FMOD_OK);
    EXPECT_EQ(WaitOpened(sound), FMOD_OPENSTATE_ERROR);
    unsigned int length = 0;
    // The callback's own code is kept and handed out later, not replaced by a general one.
    EXPECT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_ERR_FILE_NOTFOUND);
}

int g_Ends = 0;
// Counts each call whatever its type, so the expected total of 1 also rules out other callbacks.
FMOD_RESULT F_CALLBACK CountEnd(FMOD_CHANNEL*, FMOD_CHANNEL_CALLBACKTYPE, void*, void*)
{
    ++g_Ends;
    return FMOD_OK;
}

TEST_F(KitDecoderTests, StreamMatchesTheSampleAndAReadErrorEndsIt)
{
    WavLayout layout;
    layout.bits = 16;
    std::vector<float> frames = Sine(48000, 700.0f, 30000, 0.7f);
    files.files["s.wav"] = MakeWav(layout, frames);
    FMOD::Sound* sample = nullptr;
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(OpenFile("s.wav", FMOD_DEFAULT, &sample), FMOD_OK);
    ASSERT_EQ(OpenFile("s.wav", FMOD_CREATESTREAM, &stream), FMOD_OK);
    std::vector<float> a = RenderLeft(sample, 30000);
    std::vector<float> b = RenderLeft(stream, 30000);
    // Compared for exact equality: both paths decode the same 16-bit data at the output's own
    // rate, so there is no rounding to allow for.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << i;

    // The file breaks off mid-stream: the channel ends through its callback.
    g_Ends = 0;
    files.failAfter = 20000;
    FMOD::Channel* channel = nullptr;
    // The stream has already played through once and must start over from the beginning here.
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, stream, false, &channel), FMOD_OK);
    // Set before pumping, so the end cannot slip by uncounted.
    ASSERT_EQ(channel->setCallback(CountEnd), FMOD_OK);
    Pump(30000);
    // The pump runs into the broken file; the callback is delivered by update(), which is why the
    // count is read after it.
    ASSERT_EQ(system->update(), FMOD_OK);
    EXPECT_EQ(g_Ends, 1);
    bool playing = false;
    // Once the end has been reported the handle is dead, so the call fails instead of answering
    // false.
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
}

struct UserFeed
{
    int reads = 0;
    unsigned int lastSeek = 0;
};
UserFeed g_Feed;

FMOD_RESULT F_CALLBACK UserRead(FMOD_SOUND*, void* data, unsigned int length)
{
    ++g_Feed.reads;
    float* out = static_cast<float*>(data);
    // length is in bytes and a float takes four, so 16 bytes are four samples.
    for (unsigned int i = 0; i < length / 4; ++i)
        out[i] = 0.25f;
    return FMOD_OK;
}
FMOD_RESULT F_CALLBACK UserSeek(FMOD_SOUND*, int, unsigned int position, FMOD_TIMEUNIT)
{
    g_Feed.lastSeek = position;
    return FMOD_OK;
}

TEST_F(KitDecoderTests, UserFedSampleAndStream)
{
    Init();
    for (FMOD_MODE mode : {FMOD_OPENUSER | FMOD_CREATESAMPLE, FMOD_OPENUSER | FMOD_CREATESTREAM})
    {
        // Reset for each mode, so reads made for the sample cannot satisfy the check on the
        // stream.
        g_Feed = UserFeed();
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        // Given in bytes: 4800 mono frames of four bytes each are 19200, reported below as 4800
        // PCM frames.
        info.length = 4800 * 4;
        info.pcmreadcallback = UserRead;
        info.pcmsetposcallback = UserSeek;
        FMOD::Sound* sound = nullptr;
        // There is no name to open; the data comes from the read callback alone.
        ASSERT_EQ(system->createSound(nullptr, mode, &info, &sound), FMOD_OK);
        unsigned int length = 0;
        ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_EQ(length, 4800u);
        std::vector<float> left = RenderLeft(sound, 4800);
        // Frame 4000 lies late in the clip, so the callback has to have supplied more than the
        // beginning. Hard left leaves a mono source at full level, hence 0.25 unchanged.
        EXPECT_FLOAT_EQ(left[4000], 0.25f);
        EXPECT_GT(g_Feed.reads, 0);
        sound->release();
    }
}

TEST_F(KitDecoderTests, ExtendedInfoUserDataBecomesTheSoundsUserData)
{
    files.files["a.wav"] = MakeWav(WavLayout(), Sine(48000, 300.0f, 100));
    Init();
    int owner = 0;
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    // The address is what gets compared; the value of owner plays no part.
    info.userdata = &owner;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound("a.wav", FMOD_DEFAULT, &info, &sound), FMOD_OK);
    void* data = nullptr;
    ASSERT_EQ(sound->getUserData(&data), FMOD_OK);
    EXPECT_EQ(data, &owner);
}
} // namespace

namespace
{
// Headerless 16-bit stereo frames: left the sine, right its negation.
std::vector<uint8_t> RawStereo16(const std::vector<float>& mono)
{
    std::vector<uint8_t> bytes;
    for (float v : mono)
        for (float s : {v, -v})
        {
            // Scaling by 32767 keeps inputs from -1 to 1 inside int16_t. 0.5 gives 16384, stored
            // as 00 40, and its negation on the right -16384, stored as 00 C0.
            int16_t value = static_cast<int16_t>(std::lround(s * 32767.0f));
            bytes.push_back(static_cast<uint8_t>(value & 0xFF));
            bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
        }
    return bytes;
}

class KitRawTests : public KitDecoderTests
{
protected:
    // Raw bytes cannot describe themselves, so channel count, rate and sample format must come
    // from the caller. The file name is fixed to "raw".
    FMOD_RESULT OpenRaw(FMOD_MODE mode, FMOD::Sound** sound, int channels, int rate, FMOD_SOUND_FORMAT format,
                        unsigned int offset = 0, unsigned int length = 0)
    {
        if (!initialised)
            Init();
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.fileoffset = offset;
        info.length = length;
        info.numchannels = channels;
        info.defaultfrequency = rate;
        info.format = format;
        return system->createSound("raw", mode | FMOD_OPENRAW, &info, sound);
    }
};

TEST_F(KitRawTests, HeaderlessFramesInsideALargerFileInEveryOpenMode)
{
    std::vector<float> mono = Sine(48000, 500.0f, 6000, 0.6f);
    std::vector<uint8_t> raw = RawStereo16(mono);
    // The odd offset puts each 16-bit sample at an odd position in the file, so reads cannot count
    // on alignment.
    files.files["raw"] = Embedded(raw, 333, 100);
    for (FMOD_MODE mode : kEveryOpenMode)
    {
        SCOPED_TRACE(mode);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(OpenRaw(mode, &sound, 2, 48000, FMOD_SOUND_FORMAT_PCM16, 333, static_cast<unsigned int>(raw.size())),
                  FMOD_OK);
        if ((mode & FMOD_NONBLOCKING) != 0)
        {
            EXPECT_EQ(WaitOpened(sound), FMOD_OPENSTATE_READY);
        }
        FMOD_SOUND_TYPE type;
        FMOD_SOUND_FORMAT format;
        int channels = 0, bits = 0;
        ASSERT_EQ(sound->getFormat(&type, &format, &channels, &bits), FMOD_OK);
        EXPECT_EQ(type, FMOD_SOUND_TYPE_RAW);
        EXPECT_EQ(format, FMOD_SOUND_FORMAT_PCM16);
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(bits, 16);
        unsigned int pcm = 0, ms = 0;
        ASSERT_EQ(sound->getLength(&pcm, FMOD_TIMEUNIT_PCM), FMOD_OK);
        ASSERT_EQ(sound->getLength(&ms, FMOD_TIMEUNIT_MS), FMOD_OK);
        // 24000 raw bytes at four per stereo frame are 6000 frames, and at 48000 Hz those last 125
        // ms.
        EXPECT_EQ(pcm, 6000u);
        EXPECT_EQ(ms, 125u);
        // Hard left plays the left channel: the sine itself, not the file's padding.
        std::vector<float> left = RenderLeft(sound, 6000);
        float worst = 0.0f;
        for (size_t i = 0; i < mono.size(); ++i)
            worst = std::max(worst, std::fabs(left[i] - mono[i]));
        // Leaves room for 16-bit rounding only. The right channel is the negated sine, so swapped
        // channels would be off by up to 1.2.
        EXPECT_LE(worst, 1e-3f);
        ASSERT_EQ(sound->release(), FMOD_OK);
    }
}

TEST_F(KitRawTests, LayoutsWeCannotPlayAreRefusedAndPartialFramesDropped)
{
    files.files["raw"] = std::vector<uint8_t>(1001, 0x80);
    // Length is the number of whole frames in 1001 bytes: 1001 at one byte, 166 at six bytes (996
    // used, 5 dropped), 250 at four bytes (1000 used, 1 dropped). Layouts with 0 or 9 channels, an
    // unusable rate or no PCM format are refused as bad parameters before any length matters.
    struct Case
    {
        const char* what;
        int channels;
        int rate;
        FMOD_SOUND_FORMAT format;
        FMOD_RESULT result;
        unsigned int length;
    } cases[] = {
        {"no channels", 0, 48000, FMOD_SOUND_FORMAT_PCM8, FMOD_ERR_INVALID_PARAM, 0},
        {"too many channels", 9, 48000, FMOD_SOUND_FORMAT_PCM8, FMOD_ERR_INVALID_PARAM, 0},
        {"zero rate", 1, 0, FMOD_SOUND_FORMAT_PCM8, FMOD_ERR_INVALID_PARAM, 0},
        {"absurd rate", 1, 90000000, FMOD_SOUND_FORMAT_PCM8, FMOD_ERR_INVALID_PARAM, 0},
        {"not PCM", 1, 48000, FMOD_SOUND_FORMAT_NONE, FMOD_ERR_INVALID_PARAM, 0},
        {"8-bit mono", 1, 8000, FMOD_SOUND_FORMAT_PCM8, FMOD_OK, 1001},
        {"24-bit stereo: one byte left over", 2, 8000, FMOD_SOUND_FORMAT_PCM24, FMOD_OK, 166},
        {"float, 3 bytes left over", 1, 8000, FMOD_SOUND_FORMAT_PCMFLOAT, FMOD_OK, 250},
    };
    for (const Case& c : cases)
        for (FMOD_MODE mode : {FMOD_DEFAULT, FMOD_CREATESTREAM})
        {
            SCOPED_TRACE(c.what);
            FMOD::Sound* sound = nullptr;
            // Sample and stream must give the same answer, both for refusals and for lengths.
            ASSERT_EQ(OpenRaw(mode, &sound, c.channels, c.rate, c.format), c.result);
            if (c.result != FMOD_OK)
                continue;
            unsigned int length = 0;
            ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
            EXPECT_EQ(length, c.length);
            sound->release();
        }
    // Without the extended info the bytes have no layout at all.
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(system->createSound("raw", FMOD_OPENRAW, nullptr, &sound), FMOD_ERR_INVALID_PARAM);
    // The layout is fine here but the offset lies past the 1001 bytes, so the file is blamed and
    // not the parameters.
    EXPECT_EQ(OpenRaw(FMOD_DEFAULT, &sound, 1, 8000, FMOD_SOUND_FORMAT_PCM8, 5000), FMOD_ERR_FILE_BAD);
}
} // namespace
