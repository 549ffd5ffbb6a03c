/*
 * Delivers notifications to matching handlers and lets an observer be removed while other threads
 * are posting. Post collects the matching entries under the mutex, then calls each handler with
 * the mutex released, so a handler may itself add, remove or post. Shared pointers keep a removed
 * entry alive until the posts holding it finish. Two entry fields join the sides: removed stops
 * further calls, and calling tells Remove which threads to wait for.
 */
#include "Platform/UIKit/NotificationCenter.h"

#include <algorithm>
#include <thread>

namespace uikit
{
struct NotificationCenter::Entry
{
    const void* observer;
    bool anyName;
    std::string name;
    const void* sender;
    Handler handler;
    bool removed = false;
    // Threads inside the handler now.
    std::vector<std::thread::id> calling;

    bool Matches(const Notification& n) const
    {
        return (anyName || name == n.name) && (sender == nullptr || sender == n.object);
    }
};

NotificationCenter& NotificationCenter::Default()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::AddObserver(const void* observer, const char* name, const void* sender, Handler handler)
{
    // Calling an empty std::function would throw during a post, so it is never registered.
    if (!handler)
        return;
    std::shared_ptr<Entry> entry = std::make_shared<Entry>();
    entry->observer = observer;
    entry->anyName = name == nullptr;
    entry->name = name != nullptr ? name : "";
    entry->sender = sender;
    entry->handler = std::move(handler);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Entries.push_back(std::move(entry));
}

void NotificationCenter::RemoveObserver(const void* observer)
{
    Remove(observer, true, nullptr, nullptr);
}

void NotificationCenter::RemoveObserver(const void* observer, const char* name, const void* sender)
{
    Remove(observer, false, name, sender);
}

void NotificationCenter::Remove(const void* observer, bool any, const char* name, const void* sender)
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_Mutex);
    std::vector<std::shared_ptr<Entry>> removed;
    auto matches = [&](const std::shared_ptr<Entry>& e)
    {
        if (e->observer != observer)
            return false;
        if (any)
            return true;
        // A given name does not match a registration made for any name: removing "A" leaves the
        // observer's null-name entry in place.
        return (name == nullptr || (!e->anyName && e->name == name)) && (sender == nullptr || e->sender == sender);
    };
    for (const std::shared_ptr<Entry>& e : m_Entries)
        if (matches(e))
        {
            // Erasing alone is not enough, since a running Post may hold its own copy of the
            // pointer; the flag is what it checks.
            e->removed = true;
            removed.push_back(e);
        }
    m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(), matches), m_Entries.end());
    // Calls already running on other threads finish before the observer may
    // go away; the caller's own (it may be removing itself) cannot be waited
    // for.
    m_Finished.wait(lock,
                    [&]
                    {
                        for (const std::shared_ptr<Entry>& e : removed)
                            for (std::thread::id t : e->calling)
                                if (t != self)
                                    return false;
                        return true;
                    });
}

void NotificationCenter::Post(const char* name, const void* object, Value userInfo)
{
    Notification n;
    // A null name is posted as the empty string, which still reaches any-name observers.
    n.name = name != nullptr ? name : "";
    n.object = object;
    n.userInfo = std::move(userInfo);
    Post(n);
}

void NotificationCenter::Post(const Notification& notification)
{
    const std::thread::id self = std::this_thread::get_id();
    // A snapshot: observers added by a handler do not get the notification being delivered.
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const std::shared_ptr<Entry>& e : m_Entries)
            if (e->Matches(notification))
                targets.push_back(e);
    }
    for (const std::shared_ptr<Entry>& e : targets)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Checked again under the lock, because an earlier handler or another thread may have
            // removed the entry since the snapshot.
            if (e->removed)
                continue;
            e->calling.push_back(self);
        }
        e->handler(notification);
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Erases one occurrence only. A handler that posts again can put the same thread in the
        // list twice, and the outer call must stay listed.
        e->calling.erase(std::find(e->calling.begin(), e->calling.end(), self));
        if (e->removed)
            m_Finished.notify_all();
    }
}
} // namespace uikit
