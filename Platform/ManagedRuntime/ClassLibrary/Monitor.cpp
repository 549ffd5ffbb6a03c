/*
 * Gives managed objects reentrant locks kept outside them, in one table from object address to
 * owning thread and depth. Enter claims an entry or waits, Exit gives back one level, and the
 * entry goes with the last one. The table's mutex is held for the bookkeeping only, not for as
 * long as an object stays locked.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Monitor.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace System::Threading
{
constinit Nakri::ClassInfo Monitor::s_Class{Nakri::DescribeClass<Monitor>("System.Threading", "Monitor")};

namespace
{
// depth starts at 0 so that Enter's increment makes the first level of a fresh entry 1.
struct Hold
{
    std::thread::id owner;
    int32_t depth = 0;
};

// Held locks by object address; an entry goes when its last level is left,
// so a collected object never leaves one behind. The table does not keep
// objects alive: a locked object is reachable from the thread that locked it.
struct MonitorTable
{
    std::mutex mutex;
    std::condition_variable released;
    std::unordered_map<std::uintptr_t, Hold> holds;
};

MonitorTable& Table()
{
    static MonitorTable table;
    return table;
}

// The address is the identity, so an object has to stay in place while it is locked.
std::uintptr_t KeyOf(const Object* object)
{
    return reinterpret_cast<std::uintptr_t>(object);
}
} // namespace

void Monitor::Enter(Object* object)
{
    if (object == nullptr)
        Nakri::RaiseArgumentNullException("obj");
    MonitorTable& table = Table();
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(table.mutex);
    while (true)
    {
        // Looked up again after each wait, since the entry may have been erased or claimed by
        // another thread meanwhile.
        auto [hold, added] = table.holds.try_emplace(KeyOf(object));
        if (added || hold->second.owner == self)
        {
            hold->second.owner = self;
            ++hold->second.depth;
            return;
        }
        table.released.wait(lock);
    }
}

void Monitor::Exit(Object* object)
{
    if (object == nullptr)
        Nakri::RaiseArgumentNullException("obj");
    MonitorTable& table = Table();
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        const auto hold = table.holds.find(KeyOf(object));
        if (hold == table.holds.end() || hold->second.owner != std::this_thread::get_id())
            Nakri::RaiseInvalidOperationException(
                "Object synchronization method was called from an unsynchronized block of code.");
        // After two Enters the depth is 2: the first Exit leaves 1 and keeps the lock, the second
        // reaches 0 and frees it.
        if (--hold->second.depth > 0)
            return;
        table.holds.erase(hold);
    }
    // Waiters for all objects share one signal, so waking just one could pick a thread whose
    // object is still locked.
    table.released.notify_all();
}

bool Monitor::IsEntered(Object* object)
{
    if (object == nullptr)
        Nakri::RaiseArgumentNullException("obj");
    MonitorTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto hold = table.holds.find(KeyOf(object));
    return hold != table.holds.end() && hold->second.owner == std::this_thread::get_id();
}
} // namespace System::Threading
