/*
 * Gives each test its own audio manager on the loopback output and puts the process-wide state
 * back afterwards. SetUp makes the manager without starting it, so a test can still change the
 * output before it calls Start; Pump then pulls mixed frames through the manager's system. Log
 * entries reach the running fixture through a static pointer, which is set before the callback is
 * registered and cleared after it is removed.
 */
#include "tests/Runtime/Audio/AudioManagerTestSupport.h"

#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

AudioManagerTest* AudioManagerTest::current = nullptr;

namespace
{
// The callback gets no user pointer, so it finds the fixture through current; an entry logged
// while no fixture is set is dropped.
void RecordLog(const LogEntry& entry, LogType, bool)
{
    if (AudioManagerTest::current != nullptr)
        AudioManagerTest::current->reports.push_back({entry.message, entry.mode, entry.instanceID});
}
} // namespace

void AudioManagerTest::SetUp()
{
    EnsureObjectModelStarted();
    if (GetFileSystem() == nullptr)
    {
        CreateFileSystem();
        ownsFileSystem = true;
    }
    current = this;
    EngineCallbacks::Get().log.Register(RecordLog);
    soundkit::SetDefaultOutputForTests(FMOD_OUTPUTTYPE_LOOPBACK);
    ReplaceManager();
}

void AudioManagerTest::ReplaceManager()
{
    DestroyManager();
    manager = NewTestObject<AudioManager>();
    manager->Reset();
    SetGameManager(kManagerAudioManager, manager);
}

// The manager goes while the log callback is still registered, so errors from its destruction are
// recorded too. The driver count, DSP clock, flags and default output outlive the fixture and
// would carry over into the next test if left changed.
void AudioManagerTest::TearDown()
{
    if (!folder.empty())
        std::filesystem::remove_all(folder);
    soundkit::SetTracing(false);
    soundkit::ClearInjections();
    DestroyManager();
    soundkit::SetDefaultOutputForTests(FMOD_OUTPUTTYPE_AUTODETECT);
    soundkit::SetLoopbackDriverCountForTests(1);
    EngineCallbacks::Get().log.Unregister(RecordLog);
    GetAudioDSPState().dspClock = 0;
    GetAudioDSPState().flags = 0;
    if (ownsFileSystem)
        DestroyFileSystem();
    current = nullptr;
}

void AudioManagerTest::Start()
{
    manager->AfterLoad(0);
}

void AudioManagerTest::DestroyManager()
{
    if (manager != nullptr)
        DestroySingleObject(manager);
    // Clearing the pointer lets a test destroy the manager itself, after which TearDown skips it.
    manager = nullptr;
}

std::vector<std::string> AudioManagerTest::Trace()
{
    return soundkit::TakeTrace();
}

bool AudioManagerTest::Reported(const std::string& message, int32_t mode) const
{
    // The text must match in full, but one shared mode bit is enough.
    for (const Report& report : reports)
        if (report.message == message && (report.mode & mode) != 0)
            return true;
    return false;
}

std::vector<std::string> AudioManagerTest::Errors() const
{
    std::vector<std::string> errors;
    for (const Report& report : reports)
        if ((report.mode & kLogModeError) != 0)
            errors.push_back(report.message);
    return errors;
}

std::vector<float> AudioManagerTest::Pump(unsigned int frames)
{
    // Eight floats a frame leave room for up to eight output channels. The mixer tests read the
    // result as interleaved stereo, so frame 600 starts at index 1200.
    std::vector<float> out(static_cast<size_t>(frames) * 8);
    EXPECT_EQ(FMOD_OK, manager->GetFMODSystem()->mixLoopback(out.data(), frames));
    return out;
}

std::string AudioManagerTest::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    if (folder.empty())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-audio-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the writable buffer and pattern holds the
        // real folder name afterwards.
        EXPECT_NE(nullptr, mkdtemp(pattern.data()));
        folder = pattern;
    }
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(nullptr, file);
    if (file != nullptr)
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}

std::vector<uint8_t> AudioManagerTest::MakeWav(const std::vector<float>& samples)
{
    std::vector<uint8_t> out;
    // WAV fields are little-endian, so the low byte goes first: 48000, which is 0xBB80, is written
    // by put32 as 80 BB 00 00.
    auto put16 = [&](uint32_t v)
    {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto put32 = [&](uint32_t v)
    {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36. For 100
    // samples the data takes 200 bytes, this field holds 236 and the file is 244 bytes long.
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(48000);
    put32(96000);
    put16(2);
    put16(16);
    tag("data");
    put32(dataBytes);
    // The clamp keeps the scaled value inside int16_t, since converting an out-of-range float is
    // undefined. The fraction is cut off, so 0.5 becomes 16383.
    for (float s : samples)
        put16(static_cast<uint16_t>(static_cast<int16_t>(std::clamp(s, -1.0f, 1.0f) * 32767.0f)));
    return out;
}
