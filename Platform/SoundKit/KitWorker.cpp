/*
 * Runs a background thread that opens queued sounds and tops up stream feeds. Callers change the
 * two lists under m_Lock, and Run drops that lock around each open or fill, so slow work does not
 * block them. OpenAndPublish does the open without the kit lock, then takes it to publish the
 * outcome.
 */
#include "Platform/SoundKit/KitWorker.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>

namespace soundkit
{
void OpenAndPublish(SystemImpl& system, SoundImpl& sound)
{
    FMOD_RESULT result = OpenSoundData(system, sound);
    FMOD_SOUND_NONBLOCKCALLBACK callback = nullptr;
    FMOD::Sound* handle = sound.handle;
    {
        KitGuard guard(KitLock());
        sound.openResult = result;
        // The release store comes after openResult is written, so a thread that sees the new state
        // with an acquire load also sees its result.
        sound.openState.store(result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR,
                              std::memory_order_release);
        // A release requested during the open is completed here, and the callback is skipped.
        if (sound.releaseRequested)
        {
            DestroySound(&sound);
            return;
        }
        callback = sound.hasExinfo ? sound.exinfo.nonblockcallback : nullptr;
    }
    if (callback != nullptr && (sound.mode & FMOD_NONBLOCKING) != 0)
        callback(handle, result);
}

void Worker::Start()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Running)
        return;
    m_Quit = false;
    m_Running = true;
    m_Thread = std::thread([this] { Run(); });
}

void Worker::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (!m_Running)
            return;
        m_Quit = true;
    }
    // Join without m_Lock, since Run must retake it to see m_Quit.
    m_Wake.notify_all();
    m_Thread.join();
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Running = false;
}

void Worker::AddFeed(StreamFeed* feed)
{
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Feeds.push_back(feed);
    }
    m_Wake.notify_all();
}

void Worker::RemoveFeed(StreamFeed* feed)
{
    std::unique_lock<std::mutex> guard(m_Lock);
    m_Feeds.erase(std::remove(m_Feeds.begin(), m_Feeds.end(), feed), m_Feeds.end());
    // Erasing first keeps Run from picking the feed again; this then waits out a fill in progress.
    // Calling with feed->lock held can deadlock, because that fill needs it.
    m_Idle.wait(guard, [&] { return m_BusyFeed != feed; });
}

void Worker::QueueOpen(SoundImpl* sound)
{
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Opens.push_back(sound);
    }
    m_Wake.notify_all();
}

KitVector<SoundImpl*> Worker::TakePendingOpens()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    KitVector<SoundImpl*> pending;
    pending.swap(m_Opens);
    return pending;
}

void Worker::Wake()
{
    m_Wake.notify_all();
}

void Worker::Run()
{
    pthread_setname_np(pthread_self(), "SoundKit Stream");
    std::unique_lock<std::mutex> guard(m_Lock);
    while (!m_Quit)
    {
        if (!m_Opens.empty())
        {
            SoundImpl* sound = m_Opens.front();
            // Removed before unlocking, so TakePendingOpens cannot also hand it out.
            m_Opens.erase(m_Opens.begin());
            guard.unlock();
            OpenAndPublish(m_System, *sound);
            guard.lock();
            continue;
        }
        // One chunk per feed per pass, so no feed waits long for another.
        for (size_t i = 0; i < m_Feeds.size() && !m_Quit; ++i)
        {
            StreamFeed* feed = m_Feeds[i];
            m_BusyFeed = feed;
            guard.unlock();
            {
                std::lock_guard<std::mutex> feedLock(feed->lock);
                FillFeed(*feed, 4096);
            }
            guard.lock();
            m_BusyFeed = nullptr;
            m_Idle.notify_all();
        }
        // The timeout bounds the delay when a notify arrives while the thread is busy.
        m_Wake.wait_for(guard, std::chrono::milliseconds(5));
    }
}
} // namespace soundkit
