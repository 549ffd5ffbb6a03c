#include "Platform/Metal/AutoreleasePool.h"

#include "Platform/Metal/NSObject.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <atomic>

namespace metal
{
namespace
{
// One thread's pools: the objects in the order they came, and where each
// pushed pool begins. Everything below the first mark is the base pool.
struct ThreadPools
{
    dynamic_array<NSObject*> objects = dynamic_array<NSObject*>(kMemGfxDevice);
    dynamic_array<size_t> marks = dynamic_array<size_t>(kMemGfxDevice);
    // A pool's token is its depth: 1 for the first pool pushed.
    ~ThreadPools() { ReleaseAbove(0); }

    void ReleaseAbove(size_t count)
    {
        while (objects.size() > count)
        {
            NSObject* object = objects.back();
            objects.pop_back();
            object->release();
        }
    }
};

std::atomic<uint64_t> s_Pushed{0};
std::atomic<uint64_t> s_Popped{0};

ThreadPools& Pools()
{
    thread_local ThreadPools t_Pools;
    return t_Pools;
}
} // namespace

AutoreleasePool::Token AutoreleasePool::Push()
{
    ThreadPools& pools = Pools();
    pools.marks.push_back(pools.objects.size());
    s_Pushed.fetch_add(1, std::memory_order_relaxed);
    return pools.marks.size();
}

void AutoreleasePool::Pop(Token token)
{
    ThreadPools& pools = Pools();
    if (token == 0 || token > pools.marks.size())
        return;
    const size_t mark = pools.marks[token - 1];
    s_Popped.fetch_add(pools.marks.size() - (token - 1), std::memory_order_relaxed);
    pools.marks.resize(token - 1);
    pools.ReleaseAbove(mark);
}

void AutoreleasePool::Add(NSObject* object)
{
    if (object != nullptr)
        Pools().objects.push_back(object);
}

size_t AutoreleasePool::PendingCount()
{
    return Pools().objects.size();
}

uint64_t AutoreleasePool::PushedCount()
{
    return s_Pushed.load(std::memory_order_relaxed);
}

uint64_t AutoreleasePool::PoppedCount()
{
    return s_Popped.load(std::memory_order_relaxed);
}
} // namespace metal
