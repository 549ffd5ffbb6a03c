/*
 * Manages the process's single foundation and routes the kit's reports and memory, Bullet's
 * included, through the callbacks given at creation. PxCreateFoundation stores the callbacks and
 * installs the Bullet hooks; release removes the hooks and marks the object dead but keeps the
 * callbacks. The two states differ on purpose: allocation needs a live foundation, while freeing
 * and reporting work after release too, so both callbacks must outlive such late calls.
 */
#include "Platform/PhysicsKit/PxFoundation.h"

#include "Platform/PhysicsKit/KitCore.h"
#include "Platform/PhysicsKit/PxPhysics.h"

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace physicskit
{
namespace
{
// The one foundation lives in static storage, so that a release twice finds
// a released object rather than freed memory.
alignas(PxFoundation) unsigned char g_FoundationStorage[sizeof(PxFoundation)];
// Null until the first creation and not reset by release, so code that needs a usable foundation
// must also test m_live.
PxFoundation* g_Foundation = nullptr;
std::atomic<PxU32> g_FailingCreations{0};

// Bullet asks any alignment (at least 16); the block's start is kept in the
// word before the aligned block.
void* BulletAllocate(size_t size, int alignment)
{
    // With 8-byte pointers, a block at 0x1000 and alignment 16 give a start of 0x1008 and an
    // aligned address of 0x1010, with the raw pointer kept at 0x1008. The padding of one alignment
    // is enough only because the allocator's blocks are themselves 16-byte aligned.
    const size_t align = alignment > 16 ? static_cast<size_t>(alignment) : 16;
    void* raw = KitCore::Allocate(size + align, "Bullet");
    if (raw == nullptr)
        return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    const std::uintptr_t aligned = (start + align - 1) & ~(static_cast<std::uintptr_t>(align) - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void BulletFree(void* block)
{
    // Reads back the word BulletAllocate wrote, so it may only be given blocks from there.
    if (block != nullptr)
        KitCore::Free(static_cast<void**>(block)[-1]);
}
} // namespace

void KitCore::Report(PxErrorCode::Enum code, const char* file, int line, const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters and stay terminated.
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    PxFoundation* foundation = g_Foundation;
    if (foundation == nullptr || foundation->m_errorCallback == nullptr)
    {
        std::fprintf(stderr, "physicskit (%d): %s (%s:%d)\n", static_cast<int>(code), message, file, line);
        return;
    }
    // With a mask of 12 (4 and 8), code 8 passes and code 16 is dropped.
    if ((static_cast<PxU32>(code) & static_cast<PxU32>(foundation->m_errorMask)) == 0)
        return;
    foundation->m_errorCallback->reportError(code, message, file, line);
}

void* KitCore::Allocate(size_t size, const char* typeName)
{
    PxFoundation* foundation = g_Foundation;
    if (foundation == nullptr || !foundation->m_live)
        return nullptr;
    // A request for zero bytes becomes one byte, so null always means failure.
    return foundation->m_allocator->allocate(size == 0 ? 1 : size, typeName, __FILE__, __LINE__);
}

void KitCore::Free(void* block)
{
    if (block != nullptr && g_Foundation != nullptr)
        g_Foundation->m_allocator->deallocate(block);
}

bool KitCore::CreationFails(PxCreationKind::Enum kind)
{
    // Relaxed order is enough because the mask guards no other data.
    return (g_FailingCreations.load(std::memory_order_relaxed) & kind) != 0;
}

void PxSetCreationFailures(PxU32 kindMask)
{
    g_FailingCreations.store(kindMask, std::memory_order_relaxed);
}

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
{
    if (version != PX_PHYSICS_VERSION)
    {
        // Reported straight to the caller's callback, since KitCore::Report would use the existing
        // foundation's callback or stderr.
        errorCallback.reportError(PxErrorCode::eINVALID_PARAMETER, "PxCreateFoundation: version mismatch", __FILE__,
                                  __LINE__);
        return nullptr;
    }
    if (g_Foundation != nullptr && g_Foundation->m_live)
    {
        errorCallback.reportError(PxErrorCode::eINVALID_OPERATION, "PxCreateFoundation: a foundation already exists",
                                  __FILE__, __LINE__);
        return nullptr;
    }
    if (KitCore::CreationFails(PxCreationKind::eFOUNDATION))
        return nullptr;
    // Rebuilding in the same storage also resets the error mask to its default.
    PxFoundation* foundation = new (g_FoundationStorage) PxFoundation();
    foundation->m_allocator = &allocator;
    foundation->m_errorCallback = &errorCallback;
    foundation->m_live = true;
    g_Foundation = foundation;
    // Bullet's allocation hooks are process-wide: they belong to the foundation.
    btAlignedAllocSetCustomAligned(&BulletAllocate, &BulletFree);
    return foundation;
}

PxFoundation* PxGetFoundation()
{
    return g_Foundation != nullptr && g_Foundation->m_live ? g_Foundation : nullptr;
}

void PxFoundation::release()
{
    if (!m_live)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION, "PxFoundation::release: the foundation is already released");
    if (PxGetPhysics() != nullptr)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION,
                      "PxFoundation::release: the physics object must be released first");
    // Null restores Bullet's default allocator. A block taken through the hooks must be freed
    // before this, or the default would be handed a pointer it did not allocate.
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    m_live = false;
    // The callbacks stay known, so that a late release still reports.
}
} // namespace physicskit
