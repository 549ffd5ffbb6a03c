#include "tests/Runtime/Audio/AudioManagerTestSupport.h"

#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

AudioManagerTest* AudioManagerTest::current = nullptr;

namespace
{
void RecordLog(const LogEntry& entry, LogType, bool)
{
    if (AudioManagerTest::current != nullptr)
        AudioManagerTest::current->reports.push_back({entry.message, entry.mode});
}
} // namespace

void AudioManagerTest::SetUp()
{
    EnsureObjectModelStarted();
    current = this;
    EngineCallbacks::Get().log.Register(RecordLog);
    soundkit::SetDefaultOutputForTests(FMOD_OUTPUTTYPE_LOOPBACK);
    manager = NewTestObject<AudioManager>();
    manager->Reset();
}

void AudioManagerTest::TearDown()
{
    soundkit::SetTracing(false);
    soundkit::ClearInjections();
    DestroyManager();
    soundkit::SetDefaultOutputForTests(FMOD_OUTPUTTYPE_AUTODETECT);
    soundkit::SetLoopbackDriverCountForTests(1);
    EngineCallbacks::Get().log.Unregister(RecordLog);
    GetAudioDSPState().dspClock = 0;
    GetAudioDSPState().flags = 0;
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
    manager = nullptr;
}

std::vector<std::string> AudioManagerTest::Trace()
{
    return soundkit::TakeTrace();
}

bool AudioManagerTest::Reported(const std::string& message, int32_t mode) const
{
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
    std::vector<float> out(static_cast<size_t>(frames) * 8);
    EXPECT_EQ(FMOD_OK, manager->GetFMODSystem()->mixLoopback(out.data(), frames));
    return out;
}
