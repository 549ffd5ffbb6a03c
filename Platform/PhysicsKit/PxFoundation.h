#pragma once

#include "Platform/PhysicsKit/PxTransform.h"

#include <cstddef>

// The kit's foundation: version, the allocator and error callbacks the kit
// calls from any thread, the error-level mask, and the test-only failure
// injection of creations.
namespace physicskit
{
// The kit's interface version: 3.3.0.
constexpr PxU32 PX_PHYSICS_VERSION = (3u << 24) | (3u << 16) | (0u << 8);

struct PxErrorCode
{
    enum Enum : PxI32
    {
        eNO_ERROR = 0,
        eDEBUG_INFO = 1,
        eDEBUG_WARNING = 2,
        eINVALID_PARAMETER = 4,
        eINVALID_OPERATION = 8,
        eOUT_OF_MEMORY = 16,
        eINTERNAL_ERROR = 32,
        eABORT = 64,
        ePERF_WARNING = 128,
        eMASK_ALL = -1
    };
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

// Blocks must be 16-byte aligned. Called from any thread.
class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() = default;
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class PxFoundation
{
public:
    // Refused while a physics object exists.
    void release();

    PxErrorCallback& getErrorCallback() const { return *m_errorCallback; }
    PxAllocatorCallback& getAllocatorCallback() const { return *m_allocator; }
    // Codes outside the mask are not passed to the error callback.
    void setErrorLevel(PxErrorCode::Enum mask = PxErrorCode::eMASK_ALL) { m_errorMask = mask; }
    PxErrorCode::Enum getErrorLevel() const { return m_errorMask; }

private:
    friend PxFoundation* PxCreateFoundation(PxU32, PxAllocatorCallback&, PxErrorCallback&);
    friend struct KitCore;
    friend PxFoundation* PxGetFoundation();
    PxFoundation() = default;

    PxAllocatorCallback* m_allocator = nullptr;
    PxErrorCallback* m_errorCallback = nullptr;
    PxErrorCode::Enum m_errorMask = PxErrorCode::eMASK_ALL;
    bool m_live = false;
};

// One foundation per process; a second one while the first lives is refused.
PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback);
// The live foundation, or null.
PxFoundation* PxGetFoundation();

// Test-only failure injection: creations of the kinds in the mask answer
// null (without a report), so that callers' failure paths can be run.
struct PxCreationKind
{
    enum Enum : PxU32
    {
        eNONE = 0,
        eFOUNDATION = 1 << 0,
        ePHYSICS = 1 << 1,
        eSCENE = 1 << 2,
        eRIGID_STATIC = 1 << 3,
        eRIGID_DYNAMIC = 1 << 4,
        eSHAPE = 1 << 5,
        eMATERIAL = 1 << 6,
        eJOINT = 1 << 7,
        // PxInitExtensions answers false.
        eEXTENSIONS = 1 << 8,
        eALL = 0xFFFFFFFFu
    };
};
void PxSetCreationFailures(PxU32 kindMask);
} // namespace physicskit
