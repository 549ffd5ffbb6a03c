/*
 * Runs a sound manager over a kit system that the test itself drives: files come from a map in
 * memory, and sound is mixed when a test asks for it through Pump. SetUp publishes the fixture in
 * a static pointer, because the kit's open callback and the log callback take no fixture argument.
 * A name given to AddFile is the path MakeClip puts in a clip and the key the open callback looks
 * up. The file table has its own lock, as opens may come from the kit's file thread.
 */
#include "tests/Runtime/Audio/SoundTestSupport.h"

#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/TestSupport/MemoryFileCallbacks.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

SoundManagerTest* SoundManagerTest::current = nullptr;

namespace
{
FMOD_RESULT F_CALLBACK Open(const char* name, int, unsigned int* size, void** handle, void**)
{
    SoundManagerTest::Files& files = SoundManagerTest::current->files;
    std::unique_lock<std::mutex> guard(files.lock);
    auto found = files.bytes.find(name);
    if (found == files.bytes.end())
        return FMOD_ERR_FILE_NOTFOUND;
    // The wait lets go of the lock while it sleeps, so the test can still add files or open the
    // gate. With the gate already open it returns at once.
    if (files.gated[name])
        files.changed.wait(guard, [&] { return files.gateOpen; });
    *size = static_cast<unsigned int>(found->second.size());
    *handle = new MemoryFileCursor{&found->second, 0};
    return FMOD_OK;
}
void RecordLog(const LogEntry& entry, LogType, bool)
{
    if (SoundManagerTest::current != nullptr)
        SoundManagerTest::current->reports.push_back({entry.message, entry.mode, entry.instanceID});
}

// Low byte first, as WAV wants; bits above 16 are dropped. Through Put32, 48000 (0xBB80) goes out
// as 80 BB 00 00.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
} // namespace

void SoundManagerTest::SetUp()
{
    EnsureObjectModelStarted();
    current = this;
    EngineCallbacks::Get().log.Register(RecordLog);
    StartKit(16);
}

void SoundManagerTest::StartKit(int channels)
{
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_LOOPBACK), FMOD_OK);
    ASSERT_EQ(system->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 2, FMOD_DSP_RESAMPLER_LINEAR), FMOD_OK);
    ASSERT_EQ(system->setDSPBufferSize(256, 4), FMOD_OK);
    ASSERT_EQ(system->setFileSystem(Open, MemoryFileClose, MemoryFileRead, MemoryFileSeek), FMOD_OK);
    ASSERT_EQ(system->init(channels, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    manager = CORVA_NEW(SoundManager, kMemAudio)(system);
    SetSoundManager(manager);
}

// The order matters. The gate opens first, or a file thread held in Open would keep waiting during
// the teardown. Clips go before the manager, and the manager before the system it was built on.
// The pointer is cleared last, since Open follows it unchecked.
void SoundManagerTest::TearDown()
{
    OpenGate();
    soundkit::SetTracing(false);
    soundkit::ClearInjections();
    for (SampleClip* clip : clips)
        DestroySingleObject(clip);
    clips.clear();
    CORVA_DELETE(manager, kMemAudio);
    SetSoundManager(nullptr);
    EXPECT_EQ(system->release(), FMOD_OK);
    EngineCallbacks::Get().log.Unregister(RecordLog);
    current = nullptr;
}

void SoundManagerTest::AddFile(const std::string& name, const std::vector<float>& samples, bool gated)
{
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out the file's first 8 bytes: a 44-byte header less 8 is 36. For 100
    // samples that is 236, in a file of 244.
    Put32(out, static_cast<uint32_t>(36 + samples.size() * 2));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, 48000);
    Put32(out, 96000);
    Put16(out, 2);
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, static_cast<uint32_t>(samples.size() * 2));
    // Full scale is 32767, so 0.5 becomes 16384 and -1 becomes -32767. Samples must stay within -1
    // to 1, as nothing here clamps them.
    for (float s : samples)
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767.0f))));
    std::lock_guard<std::mutex> guard(files.lock);
    files.bytes[name] = out;
    files.gated[name] = gated;
}

StreamedResource SoundManagerTest::Resource(const std::string& name) const
{
    auto found = files.bytes.find(name);
    uint64_t size = found != files.bytes.end() ? found->second.size() : 0;
    return StreamedResource{core::string(name.c_str(), kMemString), 0, size};
}

// Add the file first: its size is read here, and an unknown name gives 0. The fixture destroys the
// clip in TearDown, so a test must not.
SampleClip* SoundManagerTest::MakeClip(const std::string& name)
{
    SampleClip* clip = static_cast<SampleClip*>(
        CreateObjectFromType(&TypeRecords::SampleClip, 0, kMemBaseObject, kCreateObjectDefault));
    clip->m_Resource = Resource(name);
    clips.push_back(clip);
    return clip;
}

void SoundManagerTest::OpenGate()
{
    {
        std::lock_guard<std::mutex> guard(files.lock);
        files.gateOpen = true;
    }
    files.changed.notify_all();
}

// Any state but loading ends the wait, an error included, so passing means the open has finished,
// not that it worked. A gated file needs OpenGate first, or this runs its 20 seconds and fails.
void SoundManagerTest::WaitKitOpened(const SoundHandle& handle)
{
    SoundHandle::Instance* instance = handle.GetInstance();
    ASSERT_NE(instance, nullptr);
    FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    ASSERT_NE(sound, nullptr);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
    while (state == FMOD_OPENSTATE_LOADING && std::chrono::steady_clock::now() < deadline)
    {
        sound->getOpenState(&state, nullptr, nullptr);
        std::this_thread::yield();
    }
    ASSERT_NE(state, FMOD_OPENSTATE_LOADING);
}

std::vector<float> SoundManagerTest::Pump(unsigned int frames)
{
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    EXPECT_EQ(system->mixLoopback(out.data(), frames), FMOD_OK);
    return out;
}

bool SoundManagerTest::Reported(const std::string& message, int32_t instanceID) const
{
    for (const Report& report : reports)
        if (report.message == message && (instanceID < 0 || report.instanceID == instanceID))
            return true;
    return false;
}

std::vector<std::string> SoundManagerTest::KitTrace()
{
    return soundkit::TakeTrace();
}
