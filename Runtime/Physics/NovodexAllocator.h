#pragma once

#include "Platform/PhysicsKit/PxFoundation.h"

// The kit's memory: 16-byte aligned blocks under the "Physics" label. The
// kit calls it from any thread; it keeps no state.
class NovodexAllocator : public physicskit::PxAllocatorCallback
{
public:
    ~NovodexAllocator() override {}
    // The kit's type name, file and line are not passed on.
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};
