#pragma once

#include "Platform/PhysicsKit/PxFiltering.h"
#include "Platform/PhysicsKit/PxRigidActor.h"

// The reports of a step, delivered inside fetchResults on its caller's
// thread.
namespace physicskit
{
class PxConstraint;
class PxShape;

struct PxTriggerPairFlag
{
    enum Enum : PxU8
    {
        eREMOVED_SHAPE_TRIGGER = 1 << 0,
        eREMOVED_SHAPE_OTHER = 1 << 1
    };
};

struct PxTriggerPair
{
    PxShape* triggerShape = nullptr;
    PxRigidActor* triggerActor = nullptr;
    PxShape* otherShape = nullptr;
    PxRigidActor* otherActor = nullptr;
    // eNOTIFY_TOUCH_FOUND or eNOTIFY_TOUCH_LOST.
    PxPairFlag::Enum status = PxPairFlag::eNOTIFY_TOUCH_FOUND;
    PxU8 flags = 0;
};

struct PxContactPairHeaderFlag
{
    enum Enum : PxU16
    {
        eDELETED_ACTOR_0 = 1 << 0,
        eDELETED_ACTOR_1 = 1 << 1
    };
};

struct PxContactPairHeader
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    PxU16 flags = 0;
};

struct PxContactPairFlag
{
    enum Enum : PxU16
    {
        eREMOVED_SHAPE_0 = 1 << 0,
        eREMOVED_SHAPE_1 = 1 << 1,
        eINTERNAL_HAS_IMPULSES = 1 << 4
    };
};

// Face index of a point on a shape without faces.
constexpr PxU32 PXC_CONTACT_NO_FACE_INDEX = 0xFFFFFFFFu;

// One contact point, 48 bytes.
struct PxContactPairPoint
{
    PxVec3 position;
    PxReal separation = 0.0f;
    // From the pair's second shape towards its first.
    PxVec3 normal;
    PxU32 internalFaceIndex0 = PXC_CONTACT_NO_FACE_INDEX;
    PxVec3 impulse;
    PxU32 internalFaceIndex1 = PXC_CONTACT_NO_FACE_INDEX;
};
static_assert(sizeof(PxContactPairPoint) == 48, "contact points are 48 bytes");

struct PxContactPair
{
    PxShape* shapes[2] = {nullptr, nullptr};
    PxU32 contactCount = 0;
    PxU16 flags = 0;
    // The requested events of this report (found, persists, lost).
    PxPairFlags events = 0;

    // Copies up to bufferSize points; returns how many.
    PxU32 extractContacts(PxContactPairPoint* userBuffer, PxU32 bufferSize) const;

    // The report's points; valid during the callback.
    const PxContactPairPoint* contactPoints = nullptr;
};

struct PxConstraintExtIDs
{
    enum Enum : PxU32
    {
        eJOINT = 1
    };
};

struct PxConstraintInfo
{
    PxConstraint* constraint = nullptr;
    // The object that owns the constraint (a joint).
    void* externalReference = nullptr;
    PxU32 type = 0;
};

// The kit's slot order: the five reports, then the destructor.
class PxSimulationEventCallback
{
public:
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, PxU32 nbPairs) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
    virtual ~PxSimulationEventCallback() = default;
};
} // namespace physicskit
