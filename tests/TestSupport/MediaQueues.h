#pragma once

#include "Platform/Media/DispatchQueue.h"
#include "tests/TestSupport/SpinUntil.h"

#include <atomic>

// Waits until the media layer's default queue has run what was queued
// before (key loads and item preparations, which post to the main run
// loop): a test changes the run loop's clock only once none of them can
// still post.
inline bool DrainMediaQueues()
{
    std::atomic<bool> done{false};
    media::GetGlobalDispatchQueue(media::kDispatchQueuePriorityDefault).Async([&done] { done = true; });
    return SpinUntil([&] { return done.load(); }, std::chrono::seconds(120));
}
