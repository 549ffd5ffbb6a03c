/*
 * Runs the main thread's work in turns. Perform stamps a task with a due time and a sequence
 * number under the mutex and wakes the loop; RunOnce takes out the tasks that are due, runs them
 * and fires the timed sources between two layout passes; WaitForWork then sleeps until the
 * earliest due time or a wake. The mutex guards the pending tasks, their sequence and the stopped
 * and woken flags, while the timed sources and the layout pass have no lock and belong to the
 * loop's thread.
 */
#include "Platform/UIKit/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace uikit
{
RunLoop& RunLoop::Main()
{
    static RunLoop loop;
    return loop;
}

void RunLoop::Perform(Task task, double delaySeconds)
{
    if (!task)
        return;
    const double delay = delaySeconds > 0.0 ? delaySeconds : 0.0;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pending.push_back(Pending{GetClock().Now() + delay, m_NextSequence++, std::move(task)});
        m_Woken = true;
    }
    m_Wakeup.notify_all();
    if (InputSource* input = m_Input.load())
        input->Wake();
}

void RunLoop::AcceptInputOnce()
{
    if (InputSource* input = m_Input.load())
        input->DispatchPending();
}

void RunLoop::RunOnce()
{
    if (InputSource* input = m_Input.load())
        input->DispatchPending();

    // The tasks due at the start of the turn; those they post wait for the next.
    std::vector<Pending> due;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const double now = GetClock().Now();
        auto notDue =
            std::stable_partition(m_Pending.begin(), m_Pending.end(), [now](const Pending& p) { return p.due <= now; });
        due.assign(std::make_move_iterator(m_Pending.begin()), std::make_move_iterator(notDue));
        m_Pending.erase(m_Pending.begin(), notDue);
    }
    // Tasks with equal due times keep their posting order through the sequence; one with a shorter
    // delay may run before one posted earlier.
    std::sort(due.begin(), due.end(),
              [](const Pending& a, const Pending& b)
              { return a.due < b.due || (a.due == b.due && a.sequence < b.sequence); });
    for (Pending& p : due)
        p.task();

    if (m_LayoutPass)
        m_LayoutPass();
    FireTimedSources();
    if (m_LayoutPass)
        m_LayoutPass();
}

void RunLoop::FireTimedSources()
{
    // A source may remove itself, or another, while it fires.
    const std::vector<TimedSource*> sources = m_Timed;
    for (TimedSource* source : sources)
    {
        // Looked up by address before any use, since a source removed earlier in this pass may
        // already be destroyed.
        if (std::find(m_Timed.begin(), m_Timed.end(), source) == m_Timed.end())
            continue;
        const double now = GetClock().Now();
        if (source->NextFireTime() <= now)
            source->Fire(now);
    }
}

void RunLoop::AddTimedSource(TimedSource* source)
{
    if (source != nullptr && std::find(m_Timed.begin(), m_Timed.end(), source) == m_Timed.end())
        m_Timed.push_back(source);
}

void RunLoop::RemoveTimedSource(TimedSource* source)
{
    m_Timed.erase(std::remove(m_Timed.begin(), m_Timed.end(), source), m_Timed.end());
}

void RunLoop::WaitForWork()
{
    double next = std::numeric_limits<double>::infinity();
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Stopped)
            return;
        for (const Pending& p : m_Pending)
            next = std::min(next, p.due);
    }
    for (TimedSource* source : m_Timed)
        next = std::min(next, source->NextFireTime());
    const double now = GetClock().Now();
    if (next <= now)
        return;
    // With the clock at 10.0 and the next task due at 10.5, the clock jumps to 10.5 and the next
    // turn finds the task due. With nothing scheduled there is no time to move to, so the wait is
    // a real one.
    if (m_VirtualClock != nullptr && !std::isinf(next))
    {
        m_VirtualClock->Set(next);
        return;
    }
    const double timeout = std::isinf(next) ? -1.0 : next - now;
    if (InputSource* input = m_Input.load())
    {
        input->Wait(timeout);
        return;
    }
    std::unique_lock<std::mutex> lock(m_Mutex);
    auto woken = [this] { return m_Woken || m_Stopped; };
    if (timeout < 0.0)
        m_Wakeup.wait(lock, woken);
    else
        m_Wakeup.wait_for(lock, std::chrono::duration<double>(timeout), woken);
    m_Woken = false;
}

void RunLoop::Run()
{
    while (!IsStopped())
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Cleared before the turn, not after it, so a task posted from another thread during
            // the turn still ends the wait on the condition variable.
            m_Woken = false;
        }
        RunOnce();
        if (IsStopped())
            break;
        WaitForWork();
    }
}

void RunLoop::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopped = true;
    }
    m_Wakeup.notify_all();
    if (InputSource* input = m_Input.load())
        input->Wake();
}

bool RunLoop::IsStopped() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Stopped;
}

void RunLoop::Reset()
{
    // The tasks are destroyed when this goes out of scope, after the mutex is released: the
    // destructor of a captured object may call Perform, which takes the same mutex.
    std::vector<Pending> dropped;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        dropped.swap(m_Pending);
        m_Stopped = false;
        m_Woken = false;
    }
    m_Timed.clear();
    m_LayoutPass = nullptr;
    m_VirtualClock = nullptr;
}
} // namespace uikit
