/*
 * Drives the FMOD system through its public calls and checks result codes, settings and rendered
 * samples. The fixture supplies a created but uninitialised system, so a test can still change the
 * output or the buffers before Init(), SineSound() or a direct init() starts it. Samples are mixed
 * on demand and read back, except with the no-sound output, whose clock runs by itself. Callbacks
 * report through g_Played and g_Counts, which a test prepares before the kit can call back. The
 * memory test does without the fixture, because allocators must be installed before a system
 * exists.
 */
#include "Platform/SoundKit/SoundKitTesting.h"
#include "tests/Platform/SoundKit/KitTestSupport.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

using namespace kittest;

namespace
{
class KitSystemTests : public KitFixture
{
};

// A plain global, because CountEnds gets no pointer to the test. The test that uses it sets it to
// zero before playing.
int g_Played = 0;
FMOD_RESULT F_CALLBACK CountEnds(FMOD_CHANNEL*, FMOD_CHANNEL_CALLBACKTYPE, void*, void*)
{
    // The callback type is not looked at, so a channel callback of another kind would count as
    // well.
    ++g_Played;
    return FMOD_OK;
}

TEST_F(KitSystemTests, BadFloatsDeadObjectsAndNullOutPointers)
{
    // SineSound() also initialises the system on its first use. The sound is made with FMOD_3D
    // because the set3D calls below belong to 3D channels.
    FMOD::Sound* sound = SineSound(500.0f, 4800, 48000, FMOD_3D);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Just the middle component is NaN, so a check of x alone would let the vector through.
    FMOD_VECTOR bad{0, nan, 0};
    EXPECT_EQ(channel->setVolume(nan), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(channel->setFrequency(inf), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(channel->setPan(-inf), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(channel->set3DAttributes(&bad, nullptr), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(channel->set3DMinMaxDistance(1.0f, nan), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(channel->set3DPanLevel(nan), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(channel->set3DSpread(inf), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(system->set3DListenerAttributes(0, &bad, nullptr, nullptr, nullptr), FMOD_ERR_INVALID_FLOAT);
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    EXPECT_EQ(master->setVolume(nan), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(master->setPitch(inf), FMOD_ERR_INVALID_FLOAT);
    float volume = 0.0f;
    ASSERT_EQ(channel->getVolume(&volume), FMOD_OK);
    // Had the NaN been stored, this would fail, since NaN compares unequal to everything.
    EXPECT_EQ(volume, 1.0f) << "a refused value leaves the old one";

    EXPECT_EQ(channel->getUserData(nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(channel->isPlaying(nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(sound->getLength(nullptr, FMOD_TIMEUNIT_PCM), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->getDSPClock(nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
    // No file is named "x", and FileOpen would answer "not found". The expected code shows that
    // the null out-pointer is caught before that.
    EXPECT_EQ(system->createSound("x", FMOD_DEFAULT, nullptr, nullptr), FMOD_ERR_INVALID_PARAM);

    // The sound and its channel are in use up to here. From now on both pointers are stale handles
    // that calls must recognise and refuse.
    ASSERT_EQ(sound->release(), FMOD_OK);
    bool playing = true;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE) << "releasing a sound ends its channels";
    unsigned int length = 0;
    EXPECT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(sound->release(), FMOD_ERR_INVALID_HANDLE);
    // This address was never handed out, so the kit has to reject a handle without reading through
    // it.
    EXPECT_EQ(reinterpret_cast<FMOD::Channel*>(uintptr_t(0x12345))->stop(), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(KitSystemTests, ErrorTexts)
{
    EXPECT_STREQ(FMOD_ErrorString(FMOD_OK), "No errors.");
    // 96 and -1 lie just outside the known codes 0 to 95, one at each end.
    EXPECT_STREQ(FMOD_ErrorString(static_cast<FMOD_RESULT>(96)), "Unknown error.");
    EXPECT_STREQ(FMOD_ErrorString(static_cast<FMOD_RESULT>(-1)), "Unknown error.");
    for (int code = 0; code <= 95; ++code)
        EXPECT_STRNE(FMOD_ErrorString(static_cast<FMOD_RESULT>(code)), "Unknown error.") << code;
}

TEST_F(KitSystemTests, SetUpRulesAndQueries)
{
    // SetUp() creates the system without initialising it, which is what this first check needs.
    EXPECT_EQ(system->update(), FMOD_ERR_UNINITIALIZED);
    Init();
    // The refused rate differs from the fixture's 48000, so the query below also shows that the
    // call changed nothing.
    EXPECT_EQ(system->setSoftwareFormat(44100, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 2, FMOD_DSP_RESAMPLER_LINEAR),
              FMOD_ERR_INITIALIZED);
    int rate = 0, channels = 0;
    ASSERT_EQ(system->getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(channels, 2);
    unsigned int block = 0;
    int buffers = 0;
    ASSERT_EQ(system->getDSPBufferSize(&block, &buffers), FMOD_OK);
    // 256 and 4 are the values SetUp() passed to setDSPBufferSize().
    EXPECT_EQ(block, 256u);
    EXPECT_EQ(buffers, 4);
    unsigned int version = 0;
    ASSERT_EQ(system->getVersion(&version), FMOD_OK);
    EXPECT_NE(version, 0u);
    int drivers = 0;
    ASSERT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    EXPECT_EQ(drivers, 1);
    // Starting from -1 proves that the call wrote the 0. The debug level below starts from 1 for
    // the same reason.
    int driver = -1;
    ASSERT_EQ(system->getDriver(&driver), FMOD_OK);
    EXPECT_EQ(driver, 0);
    FMOD_DEBUGLEVEL level = 1;
    ASSERT_EQ(FMOD::Debug_SetLevel(0), FMOD_OK);
    ASSERT_EQ(FMOD::Debug_GetLevel(&level), FMOD_OK);
    EXPECT_EQ(level, 0u);
    // Close and start again.
    ASSERT_EQ(system->close(), FMOD_OK);
    // Calls init() directly, so the channel count drops to 4 while the software channel count from
    // Init() is not set again.
    ASSERT_EQ(system->init(4, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    EXPECT_EQ(system->update(), FMOD_OK);
}

// The stream buffer takes its size in raw or PCM bytes, PCM samples or
// milliseconds; a stream then plays through it whatever the unit.
TEST_F(KitSystemTests, StreamBufferSizeTakesEveryByteAndTimeUnit)
{
    struct Case
    {
        FMOD_TIMEUNIT unit;
        FMOD_RESULT result;
    };
    const Case cases[] = {{FMOD_TIMEUNIT_RAWBYTES, FMOD_OK}, {FMOD_TIMEUNIT_PCMBYTES, FMOD_OK},
                          {FMOD_TIMEUNIT_PCM, FMOD_OK},      {FMOD_TIMEUNIT_MS, FMOD_OK},
                          {0, FMOD_ERR_INVALID_PARAM},       {0x10, FMOD_ERR_INVALID_PARAM}};
    // The first row overwrites this start value, because its unit is accepted. After the loop it
    // holds FMOD_TIMEUNIT_MS, the last accepted unit.
    FMOD_TIMEUNIT kept = FMOD_TIMEUNIT_PCMBYTES;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.unit);
        // The size has to suit the unit: 64000 is a plausible count of bytes or samples, but as
        // milliseconds it would be a buffer of 64 seconds.
        EXPECT_EQ(system->setStreamBufferSize(c.unit == FMOD_TIMEUNIT_MS ? 200 : 64000, c.unit), c.result);
        if (c.result == FMOD_OK)
            kept = c.unit;
        unsigned int size = 0;
        FMOD_TIMEUNIT unit = 0;
        ASSERT_EQ(soundkit::GetStreamBufferSizeForTests(system, &size, &unit), FMOD_OK);
        EXPECT_EQ(unit, kept) << "a refused unit leaves the last one";
    }
    // The loop left 200 ms behind, so a byte size is set again before the system starts.
    ASSERT_EQ(system->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES), FMOD_OK);
    Init();
    // The default layout is mono, 16 bits at 48 kHz, so 9600 samples last 0.2 s and take 19200
    // bytes of PCM.
    files.files["tone.wav"] = MakeWav(WavLayout{}, std::vector<float>(9600, 0.5f));
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(system->createSound("tone.wav", FMOD_CREATESTREAM, nullptr, &stream), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, stream, false, &channel), FMOD_OK);
    std::vector<float> out = Pump(9600);
    // Index 2 * 9000 is the left sample of frame 9000, close to the end of the stream. A centred
    // mono sound reaches each side at equal power: 0.5 * 0.7071 is about 0.354.
    EXPECT_NEAR(out[2 * 9000], 0.5f * std::sqrt(0.5f), 1e-3f);
}

TEST_F(KitSystemTests, NoSoundOutputPacesBlocksWithOneStereoDriver)
{
    // Replaces the loopback output chosen in SetUp(), which works because init() has not run yet.
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
    int drivers = 0;
    ASSERT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    ASSERT_EQ(drivers, 1);
    char name[64] = {};
    FMOD_GUID guid{};
    ASSERT_EQ(system->getDriverInfo(0, name, sizeof(name), &guid), FMOD_OK);
    EXPECT_STREQ(name, "No sound");
    FMOD_CAPS caps = 0;
    FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_RAW;
    ASSERT_EQ(system->getDriverCaps(0, &caps, nullptr, &mode), FMOD_OK);
    EXPECT_EQ(mode, FMOD_SPEAKERMODE_STEREO);
    ASSERT_EQ(system->setDriver(0), FMOD_OK);
    ASSERT_EQ(system->setSpeakerMode(FMOD_SPEAKERMODE_STEREO), FMOD_OK);
    ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    // init() was called directly, so the flag is set by hand. Otherwise SineSound() would call
    // Init() and initialise the system a second time.
    initialised = true;
    g_Played = 0;
    // 480 frames at 48 kHz last 10 ms.
    FMOD::Sound* sound = SineSound(500.0f, 480);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // The sound may already be over in real time, but its end is reported from update(), first
    // called in the loop below, so the callback is in place soon enough.
    ASSERT_EQ(channel->setCallback(CountEnds), FMOD_OK);
    // The clock moves on its own; the short sound ends and is reported by update.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    unsigned int hi = 0, lo = 0;
    // The time limit turns an end that is never reported into a failed count below instead of an
    // endless loop.
    while (std::chrono::steady_clock::now() < deadline && g_Played == 0)
    {
        ASSERT_EQ(system->update(), FMOD_OK);
        std::this_thread::yield();
    }
    ASSERT_EQ(system->getDSPClock(&hi, &lo), FMOD_OK);
    // The clock counts samples, so it must have passed the sound's full 480.
    EXPECT_GE(lo, 480u);
    EXPECT_EQ(g_Played, 1);
}

TEST_F(KitSystemTests, OpenALOutputRendersTheMixThroughALoopbackDevice)
{
    // The switch belongs to the kit and not to this system, so it is on just around init().
    soundkit::SetOpenALLoopbackForTests(true);
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_OPENAL), FMOD_OK);
    int drivers = 0;
    ASSERT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    ASSERT_EQ(drivers, 1);
    FMOD_RESULT result = system->init(8, FMOD_INIT_NORMAL, nullptr);
    // Switched off before the result is asserted: a failing ASSERT leaves the test at once and
    // would keep the loopback device on for later tests.
    soundkit::SetOpenALLoopbackForTests(false);
    ASSERT_EQ(result, FMOD_OK) << FMOD_ErrorString(result);
    initialised = true;
    FMOD::Sound* sound = SineSound(1000.0f, 48000);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    ASSERT_EQ(channel->setPan(1.0f), FMOD_OK);
    std::vector<float> out(2 * 9600);
    ASSERT_EQ(soundkit::RenderOpenALLoopback(system, out.data(), 9600), FMOD_OK);
    // The device plays the queued blocks: the sine shows up on the right, at 1 kHz.
    size_t from = 4096, to = 9600;
    // Pan 1.0 puts the whole sine on the right. The first 4096 frames are left out of the
    // measurement.
    EXPECT_NEAR(Peak(out, 1, from, to), 1.0f, 0.02f);
    EXPECT_LT(Peak(out, 0, from, to), 0.02f);
    // A sine crosses zero twice a period, so 5504 frames at 1 kHz give about 229 crossings.
    EXPECT_NEAR(ZeroCrossings(out, 1, from, to), 2.0 * 1000.0 * (to - from) / 48000.0, 3.0);
    // mixLoopback() belongs to the loopback output type. An OpenAL system refuses it even when its
    // device is a loopback one.
    EXPECT_EQ(system->mixLoopback(out.data(), 16), FMOD_ERR_UNSUPPORTED);
}

TEST_F(KitSystemTests, OpenALWithoutADeviceAnswersOutputInit)
{
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_OPENAL), FMOD_OK);
    int drivers = 0;
    ASSERT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    FMOD_RESULT result = system->init(8, FMOD_INIT_NORMAL, nullptr);
    // The host decides which branch runs. A listed driver may still fail to open, so both outcomes
    // are accepted there.
    if (drivers == 0)
        EXPECT_EQ(result, FMOD_ERR_OUTPUT_INIT);
    else
        EXPECT_TRUE(result == FMOD_OK || result == FMOD_ERR_OUTPUT_INIT) << result;
    for (int i = 0; i < drivers; ++i)
    {
        char name[256] = {};
        FMOD_GUID a{}, b{};
        ASSERT_EQ(system->getDriverInfo(i, name, sizeof(name), &a), FMOD_OK);
        ASSERT_EQ(system->getDriverInfo(i, name, sizeof(name), &b), FMOD_OK);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << "identifiers come from the name";
    }
}

// Both maps are changed under the lock, as the kit may allocate from more than one thread. `live`
// holds the blocks not yet freed with the type they were allocated under; `byType` counts
// allocations and does not go down on a free.
struct Counts
{
    std::mutex lock;
    std::map<void*, FMOD_MEMORY_TYPE> live;
    std::map<FMOD_MEMORY_TYPE, int> byType;
};
// The callbacks use this without a null check, so it must point at a Counts for as long as they
// are installed.
Counts* g_Counts = nullptr;

void* F_CALLBACK CountAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char*)
{
    // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become 112.
    void* p = std::aligned_alloc(16, (size + 15) / 16 * 16);
    std::lock_guard<std::mutex> guard(g_Counts->lock);
    g_Counts->live[p] = type;
    ++g_Counts->byType[type];
    return p;
}
// Fails each request and leaves the block and the counts alone, so no counted block can move
// unnoticed.
void* F_CALLBACK CountRealloc(void*, unsigned int, FMOD_MEMORY_TYPE, const char*)
{
    return nullptr;
}
void F_CALLBACK CountFree(void* p, FMOD_MEMORY_TYPE type, const char*)
{
    {
        // The entry goes before the memory does. If the block were freed first, another thread
        // could get the same address, record it, and then lose its entry to this erase.
        std::lock_guard<std::mutex> guard(g_Counts->lock);
        EXPECT_EQ(g_Counts->live[p], type);
        g_Counts->live.erase(p);
    }
    std::free(p);
}

// A plain TEST, because KitFixture::SetUp() would create a system first and Memory_Initialize() is
// then refused, as the second call below shows.
TEST(KitMemoryTests, AllocationsGoThroughTheCallbacksWithTheirTypes)
{
    Counts counts;
    g_Counts = &counts;
    ASSERT_EQ(FMOD::Memory_Initialize(nullptr, 0, CountAlloc, CountRealloc, CountFree), FMOD_OK);
    {
        MemoryFiles files;
        MemoryFiles::current = &files;
        WavLayout layout;
        files.files["a.wav"] = MakeWav(layout, Sine(48000, 300.0f, 4800));
        files.files["b.ogg"] = MakeOgg(1, 48000, Sine(48000, 300.0f, 4800));
        FMOD::System* system = nullptr;
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        EXPECT_EQ(FMOD::Memory_Initialize(nullptr, 0, CountAlloc, CountRealloc, CountFree), FMOD_ERR_INITIALIZED);
        ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_LOOPBACK), FMOD_OK);
        ASSERT_EQ(system->setFileSystem(FileOpen, FileClose, FileRead, FileSeek), FMOD_OK);
        ASSERT_EQ(system->init(4, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        FMOD::Sound* sample = nullptr;
        FMOD::Sound* stream = nullptr;
        ASSERT_EQ(system->createSound("a.wav", FMOD_DEFAULT, nullptr, &sample), FMOD_OK);
        ASSERT_EQ(system->createSound("b.ogg", FMOD_CREATESTREAM, nullptr, &stream), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sample, false, &channel), FMOD_OK);
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, stream, false, &channel), FMOD_OK);
        std::vector<float> out(2 * 1024);
        ASSERT_EQ(system->mixLoopback(out.data(), 1024), FMOD_OK);
        ASSERT_EQ(system->release(), FMOD_OK);
        // FileRead looks through this pointer, so it is cleared only after release() has ended the
        // stream.
        MemoryFiles::current = nullptr;
    }
    EXPECT_GT(counts.byType[FMOD_MEMORY_SAMPLEDATA], 0);
    EXPECT_GT(counts.byType[FMOD_MEMORY_STREAM_DECODE], 0);
    EXPECT_GT(counts.byType[FMOD_MEMORY_DSP_OUTPUTBUFFER], 0);
    EXPECT_GT(counts.byType[FMOD_MEMORY_NORMAL], 0);
    // Taken after release(), so a block still listed here has leaked.
    EXPECT_TRUE(counts.live.empty()) << counts.live.size() << " blocks left";
    // The callbacks are taken out before g_Counts is cleared, because an allocation in between
    // would use the null pointer.
    ASSERT_EQ(FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr), FMOD_OK);
    g_Counts = nullptr;
}

TEST_F(KitSystemTests, TraceAndInjectedResults)
{
    FMOD::Sound* sound = SineSound(500.0f, 4800);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // Tracing starts after the sound is playing, which keeps the set-up calls out of the expected
    // list.
    soundkit::SetTracing(true);
    soundkit::InjectResult("Channel::stop", FMOD_ERR_INTERNAL);
    EXPECT_EQ(channel->setMute(true), FMOD_OK);
    EXPECT_EQ(channel->stop(), FMOD_ERR_INTERNAL);
    bool playing = false;
    // A channel that had really stopped would answer with an invalid handle.
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK) << "the refused stop did nothing";
    EXPECT_EQ(channel->stop(), FMOD_OK) << "injections are used up";
    std::vector<std::string> trace = soundkit::TakeTrace();
    // The trace records calls, not successes, so the refused stop is listed along with the one
    // that worked.
    EXPECT_EQ(trace,
              (std::vector<std::string>{"Channel::setMute", "Channel::stop", "Channel::isPlaying", "Channel::stop"}));
    // Tracing and injections are not tied to a system, so they would carry over into later tests.
    soundkit::SetTracing(false);
    soundkit::ClearInjections();
}
} // namespace
