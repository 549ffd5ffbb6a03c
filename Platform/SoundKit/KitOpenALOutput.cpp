/*
 * Plays the kit's mix through OpenAL: blocks of float samples are mixed, copied into a small set
 * of buffers and queued on one source. Open fills and queues the buffers, then starts a thread
 * that keeps replacing the played ones; in loopback mode there is no thread and
 * RenderOpenALLoopback pulls the audio instead. Both paths go through Refill and QueueBlock, which
 * need the context current and take the kit lock just for the mixing. Close joins the thread
 * before it deletes what that thread uses.
 */
#include "Platform/SoundKit/KitOutput.h"
#include "Platform/SoundKit/SoundKitTesting.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <xxhash.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <pthread.h>

namespace soundkit
{
namespace
{
std::atomic<bool> g_LoopbackDevice{false};

// One streaming source fed with float buffers; the mixer thread refills the
// processed ones and restarts the source after an underrun.
class OpenALOutput : public Output
{
public:
    explicit OpenALOutput(SystemImpl& system) : m_System(system) {}
    ~OpenALOutput() override { Close(); }

    FMOD_RESULT Open(int driver) override;
    void Close() override;
    bool Disconnected() override
    {
        if (m_Device == nullptr || !alcIsExtensionPresent(m_Device, "ALC_EXT_disconnect"))
            return false;
        // Starts at 1, so a query that writes nothing reads as still connected.
        ALCint connected = 1;
        alcGetIntegerv(m_Device, ALC_CONNECTED, 1, &connected);
        return connected == 0;
    }

    // Refills processed buffers; the caller holds no kit lock.
    void Refill();
    FMOD_RESULT RenderLoopback(float* out, unsigned int frames);

private:
    void Run();
    // Binds the context to the calling thread where thread-local contexts exist, else to the whole
    // process. Refill and QueueBlock call this nowhere themselves, so their callers must have done
    // it first.
    void MakeCurrent()
    {
        if (m_SetThreadContext != nullptr)
            m_SetThreadContext(m_Context);
        else
            alcMakeContextCurrent(m_Context);
    }
    void QueueBlock(ALuint buffer);

    SystemImpl& m_System;
    ALCdevice* m_Device = nullptr;
    ALCcontext* m_Context = nullptr;
    PFNALCSETTHREADCONTEXTPROC m_SetThreadContext = nullptr;
    LPALCRENDERSAMPLESSOFT m_RenderSamples = nullptr;
    bool m_Loopback = false;
    ALuint m_Source = 0;
    KitVector<ALuint> m_Buffers;
    // One interleaved block, reused for each buffer because alBufferData copies the samples.
    KitVector<float> m_Block;
    std::thread m_Thread;
    // Guards m_Quit alone; the kit lock is never taken while this one is held.
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_Quit = false;
};

FMOD_RESULT OpenALOutput::Open(int driver)
{
    m_Loopback = g_LoopbackDevice.load();
    const int channels = m_System.outputChannels;
    if (channels != 1 && channels != 2)
        return FMOD_ERR_OUTPUT_FORMAT;
    if (m_Loopback)
    {
        auto open =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        m_RenderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (open == nullptr || m_RenderSamples == nullptr)
            return FMOD_ERR_OUTPUT_INIT;
        m_Device = open(nullptr);
    }
    else
    {
        if (driver < 0 || driver >= static_cast<int>(m_System.drivers.size()))
            return FMOD_ERR_OUTPUT_INIT;
        m_Device = alcOpenDevice(m_System.drivers[driver].name.c_str());
    }
    if (m_Device == nullptr)
        return FMOD_ERR_OUTPUT_INIT;
    // The list ends at the first zero key. Without loopback that is entry 4; with it, entries 4 to
    // 7 are filled in and entry 8 ends the list.
    ALCint attributes[] = {ALC_FREQUENCY, m_System.sampleRate, ALC_HRTF_SOFT, ALC_FALSE, 0, 0, 0, 0, 0};
    if (m_Loopback)
    {
        attributes[4] = ALC_FORMAT_CHANNELS_SOFT;
        attributes[5] = channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT;
        attributes[6] = ALC_FORMAT_TYPE_SOFT;
        attributes[7] = ALC_FLOAT_SOFT;
    }
    m_Context = alcCreateContext(m_Device, attributes);
    if (m_Context == nullptr)
    {
        Close();
        return FMOD_ERR_OUTPUT_INIT;
    }
    // This must come before MakeCurrent, which picks its path by this pointer, and MakeCurrent
    // before the first al call, which needs a current context.
    if (alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context"))
        m_SetThreadContext =
            reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
    MakeCurrent();
    if (!alIsExtensionPresent("AL_EXT_FLOAT32"))
    {
        Close();
        return FMOD_ERR_OUTPUT_FORMAT;
    }
    alGenSources(1, &m_Source);
    // A source fixed at the listener's own position gets no panning or distance loss, so a mono
    // mix comes out as it was mixed.
    alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(m_Source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    // At least two, so that one can play while another is refilled. Four buffers of 1024 frames at
    // 48 kHz hold about 85 ms.
    m_Buffers.resize(static_cast<size_t>(std::max(2, m_System.numBuffers)));
    alGenBuffers(static_cast<ALsizei>(m_Buffers.size()), m_Buffers.data());
    if (alGetError() != AL_NO_ERROR)
    {
        Close();
        return FMOD_ERR_OUTPUT_CREATEBUFFER;
    }
    m_Block.resize(static_cast<size_t>(m_System.blockLength) * channels);
    for (ALuint buffer : m_Buffers)
        QueueBlock(buffer);
    alSourcePlay(m_Source);
    if (m_SetThreadContext != nullptr)
        m_SetThreadContext(nullptr);
    if (!m_Loopback)
    {
        // An earlier Close leaves this true, and the new thread would end at once.
        m_Quit = false;
        m_Thread = std::thread([this] { Run(); });
    }
    return FMOD_OK;
}

// Can be called on an output that is closed or only partly open, as the failure paths of Open do.
// The join waits for a block being mixed, which needs the kit lock, so the calling thread must not
// hold that lock.
void OpenALOutput::Close()
{
    if (m_Thread.joinable())
    {
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Quit = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
    }
    if (m_Context != nullptr)
    {
        MakeCurrent();
        if (m_Source != 0)
        {
            alSourceStop(m_Source);
            // A buffer still attached to a source cannot be deleted, so the queue is detached
            // first.
            alSourcei(m_Source, AL_BUFFER, 0);
            alDeleteSources(1, &m_Source);
            m_Source = 0;
        }
        if (!m_Buffers.empty())
            alDeleteBuffers(static_cast<ALsizei>(m_Buffers.size()), m_Buffers.data());
        m_Buffers.clear();
        if (m_SetThreadContext != nullptr)
            m_SetThreadContext(nullptr);
        // Without thread-local contexts this one is still current for the process, and a current
        // context must not be destroyed.
        if (alcGetCurrentContext() == m_Context)
            alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_Context);
        m_Context = nullptr;
    }
    if (m_Device != nullptr)
        alcCloseDevice(m_Device);
    m_Device = nullptr;
}

void OpenALOutput::QueueBlock(ALuint buffer)
{
    {
        // The lock covers the mixing alone; the upload below works on this output's own block.
        KitGuard kit(KitLock());
        MixBlock(m_System, m_Block.data(), m_System.blockLength);
    }
    ALenum format = m_System.outputChannels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
    alBufferData(buffer, format, m_Block.data(), static_cast<ALsizei>(m_Block.size() * sizeof(float)),
                 m_System.sampleRate);
    alSourceQueueBuffers(m_Source, 1, &buffer);
}

// Works from the count taken at the start; buffers that finish during the loop wait for the next
// call. After an underrun the source has stopped with its whole queue played, so the new blocks
// are queued before it is restarted.
void OpenALOutput::Refill()
{
    ALint processed = 0;
    alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_Source, 1, &buffer);
        QueueBlock(buffer);
    }
    ALint state = AL_PLAYING;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        alSourcePlay(m_Source); // after an underrun
}

// Renders at most one block between refills, so the queue of two or more buffers does not run dry.
// With blocks of 1024, a request for 2500 frames is rendered as 1024, 1024 and 452.
FMOD_RESULT OpenALOutput::RenderLoopback(float* out, unsigned int frames)
{
    if (!m_Loopback || m_RenderSamples == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    MakeCurrent();
    const unsigned int step = m_System.blockLength;
    for (unsigned int done = 0; done < frames; done += step)
    {
        unsigned int count = std::min(step, frames - done);
        m_RenderSamples(m_Device, out + static_cast<size_t>(done) * m_System.outputChannels,
                        static_cast<ALCsizei>(count));
        Refill();
    }
    if (m_SetThreadContext != nullptr)
        m_SetThreadContext(nullptr);
    return FMOD_OK;
}

void OpenALOutput::Run()
{
    pthread_setname_np(pthread_self(), "SoundKit Mixer");
    MakeCurrent();
    // Half a block's playing time, so the queue is looked at about twice per block: 1024 frames at
    // 48 kHz give 10.7 ms.
    const auto wait = std::chrono::duration<double>(0.5 * m_System.blockLength / m_System.sampleRate);
    std::unique_lock<std::mutex> guard(m_Lock);
    while (!m_Quit)
    {
        // Released while mixing, so that Close can set m_Quit without waiting for the block.
        guard.unlock();
        Refill();
        guard.lock();
        m_Wake.wait_for(guard, wait, [this] { return m_Quit; });
    }
    if (m_SetThreadContext != nullptr)
        m_SetThreadContext(nullptr);
}
} // namespace

Output* CreateOpenALOutput(SystemImpl& system)
{
    return KitNew<OpenALOutput>(system);
}

// The identifier depends on the name alone, so a device keeps it from run to run, and devices of
// the same name share it. The canonical form fixes the byte order on every platform.
FMOD_GUID DriverGuid(const std::string& name)
{
    XXH128_hash_t hash = XXH3_128bits(name.data(), name.size());
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    FMOD_GUID guid;
    static_assert(sizeof(guid) == sizeof(canonical.digest), "16-byte identifiers");
    std::memcpy(&guid, canonical.digest, sizeof(guid));
    return guid;
}

void EnumerateOpenALDrivers(KitVector<DriverInfo>& drivers)
{
    drivers.clear();
    if (g_LoopbackDevice.load())
    {
        drivers.push_back(DriverInfo{"OpenAL Soft loopback", DriverGuid("OpenAL Soft loopback")});
        return;
    }
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT");
    const char* list = alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    // OpenAL returns the names back to back, each ending in a zero, with an empty name closing the
    // list. The position in this vector is the index that Open takes.
    for (const char* name = list; name != nullptr && *name != '\0'; name += std::strlen(name) + 1)
        drivers.push_back(DriverInfo{name, DriverGuid(name)});
}

void SetOpenALLoopbackForTests(bool on)
{
    g_LoopbackDevice.store(on);
}

FMOD_RESULT RenderOpenALLoopback(FMOD::System* system, float* out, unsigned int frames)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    OpenALOutput* output;
    {
        KitGuard guard(KitLock());
        SystemImpl* impl = LookupSystem(system);
        if (impl == nullptr)
            return FMOD_ERR_INVALID_HANDLE;
        if (!impl->initialized || impl->outputType != FMOD_OUTPUTTYPE_OPENAL)
            return FMOD_ERR_UNSUPPORTED;
        output = static_cast<OpenALOutput*>(impl->output);
    }
    // Called without the kit lock, which QueueBlock takes for each block. The system must
    // therefore stay open until this returns.
    return output->RenderLoopback(out, frames);
}
} // namespace soundkit
