/*
 * Builds WAV and Ogg files in memory, serves them through the FMOD file callbacks and wraps a
 * loopback system in a fixture. The callbacks reach the fixture's files through
 * MemoryFiles::current, which SetUp() sets and TearDown() clears once the system is released.
 * Sounds made from bytes skip the file callbacks and start the system on first use. Pump() then
 * mixes frames that Peak() and ZeroCrossings() measure.
 */
#include "tests/Platform/SoundKit/KitTestSupport.h"

#include "tests/TestSupport/MemoryFileCallbacks.h"
#include "tools/DataBuilder/SoundWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kittest
{
// FileOpen and FileRead use this without a null check, so it must be set while a system may open
// or read files.
MemoryFiles* MemoryFiles::current = nullptr;

namespace
{
// Writes the low byte first and drops anything above 16 bits: 0xFFFE becomes FE FF.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, so 48000 (0xBB80) becomes 80 BB 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// Takes exactly four characters and no terminator, so a tag must not be shorter.
void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}
} // namespace

// The samples and the format block are built first, because their sizes are written ahead of them
// in the file.
std::vector<uint8_t> MakeWav(const WavLayout& layout, const std::vector<float>& frames)
{
    std::vector<uint8_t> data;
    for (float sample : frames)
    {
        // Clamping keeps the scaled integers in range. The maths is in double because a float
        // cannot hold 2147483647 exactly.
        double s = std::clamp<double>(sample, -1.0, 1.0);
        // Float samples always take four bytes, so `bits` must be 32 with isFloat or the header
        // would not match the data. Of the integer widths, 8 bits is the unsigned one: -1, 0 and 1
        // become 1, 128 and 255.
        if (layout.isFloat)
        {
            float f = static_cast<float>(s);
            uint32_t raw;
            std::memcpy(&raw, &f, 4);
            Put32(data, raw);
        }
        else if (layout.bits == 8)
            data.push_back(static_cast<uint8_t>(std::lround(s * 127.0) + 128));
        else if (layout.bits == 16)
            Put16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767.0))));
        else if (layout.bits == 24)
        {
            // The low three bytes are kept, which preserves the sign: -1.0 gives -8388607, stored
            // as 01 00 80.
            int32_t v = static_cast<int32_t>(std::lround(s * 8388607.0));
            data.push_back(static_cast<uint8_t>(v));
            data.push_back(static_cast<uint8_t>(v >> 8));
            data.push_back(static_cast<uint8_t>(v >> 16));
        }
        else
            Put32(data, static_cast<uint32_t>(static_cast<int32_t>(std::llround(s * 2147483647.0))));
    }
    std::vector<uint8_t> fmt;
    // 1 is integer PCM and 3 is float. 0xFFFE says that the real code stands in the extension
    // below.
    Put16(fmt, layout.extensible ? 0xFFFE : (layout.isFloat ? 3 : 1));
    Put16(fmt, static_cast<uint32_t>(layout.channels));
    Put32(fmt, static_cast<uint32_t>(layout.rate));
    // Bytes per frame over all channels: mono at 24 bits gives 3, stereo at 16 bits gives 4.
    uint32_t blockAlign = static_cast<uint32_t>(layout.channels * layout.bits / 8);
    Put32(fmt, static_cast<uint32_t>(layout.rate) * blockAlign);
    Put16(fmt, blockAlign);
    Put16(fmt, static_cast<uint32_t>(layout.bits));
    if (layout.extensible)
    {
        // The extension's length: 2 bytes of valid bits, 4 of channel mask, 2 of format code and
        // the 14 of the tail.
        Put16(fmt, 22);
        Put16(fmt, static_cast<uint32_t>(layout.bits));
        Put32(fmt, 0);
        Put16(fmt, layout.isFloat ? 3 : 1);
        static const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), tail, tail + 14);
    }
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    Put32(out, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data.size()));
    PutTag(out, "WAVE");
    // A chunk the reader must skip, odd-sized with its pad byte.
    PutTag(out, "junk");
    Put32(out, 3);
    out.insert(out.end(), {1, 2, 3, 0});
    PutTag(out, "fmt ");
    Put32(out, static_cast<uint32_t>(fmt.size()));
    out.insert(out.end(), fmt.begin(), fmt.end());
    PutTag(out, "data");
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> MakeOgg(int channels, int rate, const std::vector<float>& frames)
{
    return EncodeVorbis(frames, channels, rate, 0.6f, 1234);
}

// The phase is worked out afresh from the frame number, so no error builds up over long sounds.
// All channels of a frame get the same value, and frame 0 is 0.
std::vector<float> Sine(int rate, float hz, int frames, float amplitude, int channels)
{
    std::vector<float> out(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(i) * channels + c] =
                amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979 * hz * i / rate));
    return out;
}

// Only successful opens are counted. The cursor points at the bytes inside the map, so an entry
// must not be changed or removed while it is open.
FMOD_RESULT F_CALLBACK FileOpen(const char* name, int, unsigned int* size, void** handle, void**)
{
    MemoryFiles* files = MemoryFiles::current;
    auto found = files->files.find(name);
    if (found == files->files.end())
        return FMOD_ERR_FILE_NOTFOUND;
    ++files->opens;
    *size = static_cast<unsigned int>(found->second.size());
    *handle = new MemoryFileCursor{&found->second, 0};
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK FileClose(void* handle, void* userdata)
{
    return MemoryFileClose(handle, userdata);
}

FMOD_RESULT F_CALLBACK FileRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void* userdata)
{
    MemoryFileCursor* file = static_cast<MemoryFileCursor*>(handle);
    int64_t failAfter = MemoryFiles::current->failAfter;
    // The requested size counts, not what the file still holds, and a refused read delivers
    // nothing. With failAfter 100 and position 90, 10 bytes pass and 20 fail. A negative limit
    // turns this off.
    if (failAfter >= 0 && static_cast<int64_t>(file->position + size) > failAfter)
    {
        *read = 0;
        return FMOD_ERR_FILE_BAD;
    }
    return MemoryFileRead(handle, buffer, size, read, userdata);
}

FMOD_RESULT F_CALLBACK FileSeek(void* handle, unsigned int position, void* userdata)
{
    return MemoryFileSeek(handle, position, userdata);
}

// Stops short of init(), because the format is refused once the system runs and some tests still
// pick another output.
void KitFixture::SetUp()
{
    MemoryFiles::current = &files;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_LOOPBACK), FMOD_OK);
    ASSERT_EQ(system->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 2, FMOD_DSP_RESAMPLER_LINEAR), FMOD_OK);
    ASSERT_EQ(system->setDSPBufferSize(256, 4), FMOD_OK);
    ASSERT_EQ(system->setFileSystem(FileOpen, FileClose, FileRead, FileSeek), FMOD_OK);
}

// A failed ASSERT returns early and leaves `initialised` false.
void KitFixture::Init(int maxChannels, int softwareChannels)
{
    ASSERT_EQ(system->setSoftwareChannels(softwareChannels), FMOD_OK);
    ASSERT_EQ(system->init(maxChannels, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    initialised = true;
}

void KitFixture::TearDown()
{
    // The system is null if creating it failed in SetUp().
    if (system != nullptr)
    {
        EXPECT_EQ(system->release(), FMOD_OK);
    }
    MemoryFiles::current = nullptr;
}

// Returns null after a recorded failure, since a function with a return value cannot use ASSERT.
FMOD::Sound* KitFixture::SoundFromBytes(const std::vector<uint8_t>& bytes, FMOD_MODE mode)
{
    if (!initialised)
        Init();
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    // The name argument is raw memory here, so FMOD learns its size from this field.
    // FMOD_OPENMEMORY makes FMOD copy the bytes, which SineSound() relies on: its vector is gone
    // on return.
    info.length = static_cast<unsigned int>(bytes.size());
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result =
        system->createSound(reinterpret_cast<const char*>(bytes.data()), mode | FMOD_OPENMEMORY, &info, &sound);
    EXPECT_EQ(result, FMOD_OK) << FMOD_ErrorString(result);
    return sound;
}

FMOD::Sound* KitFixture::SineSound(float hz, int frames, int rate, FMOD_MODE mode)
{
    WavLayout layout;
    // 32-bit float avoids the rounding of the integer layouts.
    layout.rate = rate;
    layout.bits = 32;
    layout.isFloat = true;
    return SoundFromBytes(MakeWav(layout, Sine(rate, hz, frames)), mode);
}

std::vector<float> KitFixture::Pump(unsigned int frames)
{
    // -99 lies far outside the sample range, so frames the mixer leaves unwritten stand out.
    std::vector<float> out(static_cast<size_t>(frames) * 2, -99.0f);
    EXPECT_EQ(system->mixLoopback(out.data(), frames), FMOD_OK);
    return out;
}

float KitFixture::Peak(const std::vector<float>& stereo, int channel, size_t from, size_t to)
{
    float peak = 0.0f;
    // The default end is SIZE_MAX, so it is cut to the frames present. An empty range gives 0.
    to = std::min(to, stereo.size() / 2);
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(stereo[i * 2 + channel]));
    return peak;
}

// Zero counts as positive, so -0.1, 0, 0.1 is one crossing. Unlike in Peak(), `to` is not cut and
// must not exceed the number of frames.
int KitFixture::ZeroCrossings(const std::vector<float>& stereo, int channel, size_t from, size_t to)
{
    int count = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((stereo[(i - 1) * 2 + channel] < 0.0f) != (stereo[i * 2 + channel] < 0.0f))
            ++count;
    return count;
}
} // namespace kittest
