#pragma once

// Named notifications, delivered synchronously on the posting thread to the
// observers registered for the name and sender (null matches any).

#include "Platform/UIKit/Value.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace uikit
{
struct Notification
{
    std::string name;
    const void* object = nullptr;
    // A dictionary, or null.
    Value userInfo;
};

class NotificationCenter
{
public:
    typedef std::function<void(const Notification&)> Handler;

    static NotificationCenter& Default();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // observer identifies the registration for removal; name and sender
    // null match any.
    void AddObserver(const void* observer, const char* name, const void* sender, Handler handler);
    // Removes every registration of observer (or those for that name and
    // sender, null matching any). When it returns, no other thread is inside
    // one of its handlers, and none is called again: an observer may remove
    // itself in its destructor, or during a delivery.
    void RemoveObserver(const void* observer);
    void RemoveObserver(const void* observer, const char* name, const void* sender);

    void Post(const Notification& notification);
    void Post(const char* name, const void* object, Value userInfo = Value());

private:
    struct Entry;
    void Remove(const void* observer, bool any, const char* name, const void* sender);

    std::mutex m_Mutex;
    std::condition_variable m_Finished;
    std::vector<std::shared_ptr<Entry>> m_Entries;
};
} // namespace uikit
