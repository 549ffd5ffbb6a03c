#pragma once

#include "Platform/PhysicsKit/PxTransform.h"

// Byte streams the kit reads cooked meshes from and writes them to; the
// caller implements them.
namespace physicskit
{
class PxInputStream
{
public:
    virtual ~PxInputStream() = default;
    // Copies at most count bytes into dest; returns how many it copied.
    virtual PxU32 read(void* dest, PxU32 count) = 0;
};

class PxOutputStream
{
public:
    virtual ~PxOutputStream() = default;
    // Returns how many of the count bytes were taken.
    virtual PxU32 write(const void* src, PxU32 count) = 0;
};
} // namespace physicskit
