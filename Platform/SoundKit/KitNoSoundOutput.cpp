/*
 * A thread started by Open calls MixBlock once per block period, paced by the steady clock, into a
 * buffer nothing here reads. Close raises the quit flag, wakes the thread and joins it.
 */
#include "Platform/SoundKit/KitOutput.h"

#include <chrono>
#include <condition_variable>
#include <pthread.h>

namespace soundkit
{
namespace
{
// Mixes in real time and drops the result, so clocks, ends and callbacks
// behave as with a device.
class NoSoundOutput : public Output
{
public:
    explicit NoSoundOutput(SystemImpl& system) : m_System(system) {}
    ~NoSoundOutput() override { Close(); }

    FMOD_RESULT Open(int) override
    {
        m_Quit = false;
        // Sized once, yet Run reads blockLength for every block, so the block must not grow while
        // the thread runs.
        m_Block.resize(static_cast<size_t>(m_System.blockLength) * m_System.outputChannels);
        m_Thread = std::thread([this] { Run(); });
        return FMOD_OK;
    }

    void Close() override
    {
        if (!m_Thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Quit = true;
        }
        m_Wake.notify_all();
        // Call without holding the kit lock: the thread may need it to finish a last block.
        m_Thread.join();
    }

private:
    void Run()
    {
        pthread_setname_np(pthread_self(), "SoundKit Mixer");
        const auto period = std::chrono::duration<double>(static_cast<double>(m_System.blockLength) /
                                                          static_cast<double>(m_System.sampleRate));
        auto next = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> guard(m_Lock);
        while (!m_Quit)
        {
            // Steps from the previous deadline, not from now, so mixing time adds no drift: 1024
            // frames at 48000 Hz is about 21.3 ms. After an overrun, waits return at once until
            // caught up.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            m_Wake.wait_until(guard, next, [this] { return m_Quit; });
            if (m_Quit)
                break;
            // Released so that Close can set m_Quit during a mix.
            guard.unlock();
            {
                KitGuard kit(KitLock());
                MixBlock(m_System, m_Block.data(), m_System.blockLength);
            }
            guard.lock();
        }
    }

    SystemImpl& m_System;
    std::thread m_Thread;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_Quit = false;
    KitVector<float> m_Block;
};
} // namespace

Output* CreateNoSoundOutput(SystemImpl& system)
{
    return KitNew<NoSoundOutput>(system);
}

void DestroyOutput(Output* output)
{
    KitDelete(output);
}
} // namespace soundkit
