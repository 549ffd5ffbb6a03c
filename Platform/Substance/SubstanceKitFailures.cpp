/*
 * Keeps one armed failure per kit call in atomics shared by all threads. Arming stores a code and
 * a countdown, and each take counts down until one caller collects the code.
 */
#include "Platform/Substance/SubstanceKitFailures.h"

#include <atomic>

namespace
{
struct KitInjectedFailure
{
    std::atomic<uint32_t> code{0};
    std::atomic<int64_t> after{0};
};

KitInjectedFailure s_KitInjectedFailures[kSubstanceKitCallCount];
} // namespace

void substanceKitInjectFailure(SubstanceKitCall call, uint32_t code, uint32_t after)
{
    if (call >= kSubstanceKitCallCount)
        return;
    // The count goes first: the release store of the code publishes it to the acquire load in
    // TakeInjectedFailure.
    s_KitInjectedFailures[call].after.store(after, std::memory_order_relaxed);
    s_KitInjectedFailures[call].code.store(code, std::memory_order_release);
}

void substanceKitClearFailures()
{
    for (KitInjectedFailure& failure : s_KitInjectedFailures)
        failure.code.store(0, std::memory_order_release);
}

uint32_t SubstanceKit::TakeInjectedFailure(SubstanceKitCall call)
{
    KitInjectedFailure& failure = s_KitInjectedFailures[call];
    const uint32_t code = failure.code.load(std::memory_order_acquire);
    if (code == 0)
        return 0;
    // With after 2 the old values 2 and 1 pass, and the third use sees 0 and fails.
    if (failure.after.fetch_sub(1, std::memory_order_acq_rel) > 0)
        return 0;
    // Once: only the caller that clears the code reports it.
    uint32_t expected = code;
    return failure.code.compare_exchange_strong(expected, 0, std::memory_order_acq_rel) ? code : 0;
}
