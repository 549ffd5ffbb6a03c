#pragma once

// What the physics kit benchmarks share: the kit's callbacks on the C
// library and a dispatcher that runs each task at once.
#include "Platform/PhysicsKit/PxPhysicsAPI.h"

#include <cstdio>
#include <cstdlib>

namespace kitbench
{
using namespace physicskit;

struct Allocator : PxAllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override { std::free(ptr); }
};

struct Errors : PxErrorCallback
{
    void reportError(PxErrorCode::Enum code, const char* message, const char*, int) override
    {
        std::fprintf(stderr, "kit error %d: %s\n", static_cast<int>(code), message);
    }
};

struct Inline : PxCpuDispatcher
{
    void submitTask(PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
};
} // namespace kitbench
