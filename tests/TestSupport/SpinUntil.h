#pragma once

#include <chrono>
#include <thread>

// Spins (yielding) until the condition holds; false after the time limit.
// Tests wait on the thing itself with this instead of sleeping.
template <class Condition> bool SpinUntil(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
