#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace System
{
class Exception;
}

namespace Nakri
{
// A class's static initializer: Ensure runs the body once, before the first
// access to the class's static fields, however many threads race to it. The
// initializing thread itself passes straight through (an initializer that
// reads its own statics sees them half-made, as managed code does). When the
// body raises, that exception goes to the first caller and is raised again
// at every later access. Only as a static: the kept exception stays visible
// to the collector there.
class StaticInitializer
{
public:
    using Body = void (*)();

    constexpr explicit StaticInitializer(Body body) : m_Body(body) {}
    StaticInitializer(const StaticInitializer&) = delete;
    StaticInitializer& operator=(const StaticInitializer&) = delete;

    void Ensure()
    {
        if (m_State.load(std::memory_order_acquire) != kDone) [[unlikely]]
            RunOnce();
    }

    bool HasRun() const { return m_State.load(std::memory_order_acquire) != kNotRun; }

private:
    enum State : int
    {
        kNotRun,
        kRunning,
        kDone,
        kFailed,
    };

    void RunOnce();

    Body m_Body;
    std::atomic<int> m_State{kNotRun};
    std::mutex m_Mutex;
    std::atomic<std::thread::id> m_Runner{};
    System::Exception* m_Failure = nullptr;
};
} // namespace Nakri
