/*
 * Holds the first reported reason under a mutex, with an atomic flag beside it so that
 * HasDamagedGameData can be polled without taking the lock.
 */
#include "Runtime/Player/DamagedGameData.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace
{
std::mutex s_DamagedGameDataLock;
std::string s_DamagedGameDataReason;
std::atomic<bool> s_DamagedGameDataReported{false};
} // namespace

void ReportDamagedGameData(const char* reason)
{
    {
        std::lock_guard<std::mutex> lock(s_DamagedGameDataLock);
        // Relaxed is enough here, because the mutex already orders this read with the stores,
        // which happen under it.
        if (s_DamagedGameDataReported.load(std::memory_order_relaxed))
            return;
        s_DamagedGameDataReason = reason != nullptr && reason[0] != '\0' ? reason : "no reason given";
        s_DamagedGameDataReported.store(true, std::memory_order_release);
    }
    // Logged after the lock is released, so a log handler that asks for the reason does not block
    // on the mutex.
    LogReportFormat(kLogModeError, 0, "The game's data is damaged: %s", s_DamagedGameDataReason.c_str());
}

bool HasDamagedGameData()
{
    return s_DamagedGameDataReported.load(std::memory_order_acquire);
}

std::string GetDamagedGameDataReason()
{
    std::lock_guard<std::mutex> lock(s_DamagedGameDataLock);
    return s_DamagedGameDataReason;
}

void ResetDamagedGameData()
{
    std::lock_guard<std::mutex> lock(s_DamagedGameDataLock);
    s_DamagedGameDataReason.clear();
    s_DamagedGameDataReported.store(false, std::memory_order_release);
}

void EndForDamagedGameData()
{
    std::fprintf(stderr, "The game stops: its data is damaged: %s\n", GetDamagedGameDataReason().c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no exit handlers or static destructors, which is why the streams are flushed by
    // hand first.
    std::_Exit(1);
}
