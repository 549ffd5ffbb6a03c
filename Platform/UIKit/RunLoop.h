#pragma once

// The main thread's run loop. One turn: dispatch the host's pending events,
// run the tasks that were due when the turn began (in posting order), lay
// out what needs it, fire the timed sources that are due (the display
// links), and lay out again. Tasks may be posted from any thread.

#include "Platform/UIKit/Clock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace uikit
{
// The host's events (SDL's queue).
class InputSource
{
public:
    virtual ~InputSource() = default;
    // Dispatches what is pending and returns without waiting.
    virtual void DispatchPending() = 0;
    // Blocks until an event is pending, Wake is called or the time passes
    // (seconds; negative means no limit).
    virtual void Wait(double seconds) = 0;
    // Any thread: ends a Wait.
    virtual void Wake() = 0;
};

// Something that fires at times of the run loop's clock (a display link).
class TimedSource
{
public:
    virtual ~TimedSource() = default;
    // The clock time of the next firing; infinity for none.
    virtual double NextFireTime() const = 0;
    virtual void Fire(double now) = 0;
};

class RunLoop
{
public:
    typedef std::function<void()> Task;

    // The main thread's loop.
    static RunLoop& Main();

    RunLoop() = default;
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Runs task on the first turn that begins at least delay seconds from
    // now; delay 0 means the next turn. Any thread.
    void Perform(Task task, double delaySeconds = 0.0);
    // The main queue: the next turn, in posting order with Perform's. Any
    // thread.
    void DispatchAsync(Task task) { Perform(std::move(task), 0.0); }

    // One turn, without waiting.
    void RunOnce();
    // Turns, waiting between them for events, tasks or timed sources, until
    // Stop.
    void Run();
    // Any thread: Run returns after the current turn.
    void Stop();
    bool IsStopped() const;

    // The one-shot input pump: dispatches pending events and returns
    // without waiting (tasks and timed sources wait for the next turn).
    void AcceptInputOnce();

    // Set on the main thread while no other thread posts.
    void SetInputSource(InputSource* source) { m_Input.store(source); }
    InputSource* GetInputSource() const { return m_Input.load(); }
    void AddTimedSource(TimedSource* source);
    void RemoveTimedSource(TimedSource* source);
    // Called at the layout points of every turn.
    void SetLayoutPass(std::function<void()> pass) { m_LayoutPass = std::move(pass); }

    // Readable from any thread (a player's audio thread reads its time).
    const Clock& GetClock() const { return *m_Clock.load(std::memory_order_acquire); }
    // Null restores the system clock.
    void SetClock(const Clock* clock)
    {
        m_Clock.store(clock != nullptr ? clock : &SystemClock(), std::memory_order_release);
    }
    // While set (the loop's own clock), a turn with nothing due moves it on
    // to the next due time instead of waiting: time is virtual, a replay on
    // it runs as fast as it can and the same every time. Null: real waits.
    void SetVirtualClock(ManualClock* clock) { m_VirtualClock = clock; }

    // Drops pending tasks and timed sources (at shutdown).
    void Reset();

private:
    struct Pending
    {
        double due;
        uint64_t sequence;
        Task task;
    };

    void FireTimedSources();
    void WaitForWork();

    std::atomic<const Clock*> m_Clock{&SystemClock()};
    ManualClock* m_VirtualClock = nullptr;
    std::atomic<InputSource*> m_Input{nullptr};
    std::function<void()> m_LayoutPass;
    std::vector<TimedSource*> m_Timed;

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wakeup;
    std::vector<Pending> m_Pending;
    uint64_t m_NextSequence = 0;
    bool m_Stopped = false;
    bool m_Woken = false;
};
} // namespace uikit
