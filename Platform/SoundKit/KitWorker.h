#pragma once

#include "Platform/SoundKit/KitObjects.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace soundkit
{
// The stream and file thread: opens non-blocking sounds and keeps every
// playing stream's read-ahead full. It takes the kit lock only to publish a
// finished open.
class Worker
{
public:
    explicit Worker(SystemImpl& system) : m_System(system) {}
    ~Worker() { Stop(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void Start();
    // Joins the thread; opens not yet started are left queued (TakePendingOpens).
    void Stop();
    void AddFeed(StreamFeed* feed);
    // Returns once the thread no longer uses the feed.
    void RemoveFeed(StreamFeed* feed);
    void QueueOpen(SoundImpl* sound);
    KitVector<SoundImpl*> TakePendingOpens();
    void Wake();

private:
    void Run();

    SystemImpl& m_System;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    KitVector<StreamFeed*> m_Feeds;
    KitVector<SoundImpl*> m_Opens;
    StreamFeed* m_BusyFeed = nullptr;
    bool m_Quit = false;
    bool m_Running = false;
    std::thread m_Thread;
};

// Opens the sound's data (no kit lock held), then publishes the result under it.
void OpenAndPublish(SystemImpl& system, SoundImpl& sound);
} // namespace soundkit
