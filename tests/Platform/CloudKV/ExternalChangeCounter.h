#pragma once

// Counts the cloud store's external-change notifications, which its watcher
// posts from a thread of its own, and waits for them. Made after every other
// observer of the notification, it hears of a change after they did.

#include "Platform/CloudKV/CloudKVStore.h"
#include "Platform/UIKit/NotificationCenter.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

class ExternalChangeCounter
{
public:
    ExternalChangeCounter()
    {
        uikit::NotificationCenter::Default().AddObserver(this, CloudKV::kDidChangeExternallyNotification,
                                                         CloudKV::DefaultStore(),
                                                         [this](const uikit::Notification& notification)
                                                         {
                                                             std::lock_guard<std::mutex> lock(m_Mutex);
                                                             ++m_Count;
                                                             m_Sender = notification.object;
                                                             m_Changed.notify_all();
                                                         });
    }
    ~ExternalChangeCounter() { uikit::NotificationCenter::Default().RemoveObserver(this); }
    ExternalChangeCounter(const ExternalChangeCounter&) = delete;
    ExternalChangeCounter& operator=(const ExternalChangeCounter&) = delete;

    // True once count notifications arrived, false after the time limit.
    bool WaitFor(int count, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, limit, [&] { return m_Count >= count; });
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Count;
    }
    const void* Sender()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Sender;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    int m_Count = 0;
    const void* m_Sender = nullptr;
};
