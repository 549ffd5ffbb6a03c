#pragma once

#include "Platform/PhysicsKit/PxTransform.h"

// Scene-query results: what a hit records, and the callbacks that receive
// blocking and touching hits.
namespace physicskit
{
class PxRigidActor;
class PxShape;

struct PxHitFlag
{
    enum Enum : PxU16
    {
        ePOSITION = 1 << 0,
        eNORMAL = 1 << 1,
        eDISTANCE = 1 << 2,
        // u and v of the hit point on a mesh triangle.
        eUV = 1 << 3,
        // Mesh triangles are hit from behind too.
        eMESH_BOTH_SIDES = 1 << 7,
        // A sweep that starts in penetration reports the depth (as a
        // negative distance) and the direction that frees the swept
        // geometry.
        eMTD = 1 << 9,
        eDEFAULT = ePOSITION | eNORMAL | eDISTANCE
    };
};
using PxHitFlags = PxU16;

struct PxActorShape
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
};

struct PxQueryHit : PxActorShape
{
    // The cooked triangle of a mesh hit, else 0xFFFFFFFF.
    PxU32 faceIndex = 0xFFFFFFFFu;
};

struct PxLocationHit : PxQueryHit
{
    // Which of the fields below were asked for.
    PxHitFlags flags = 0;
    PxVec3 position;
    PxVec3 normal;
    PxF32 distance = PX_MAX_F32;
};

struct PxRaycastHit : PxLocationHit
{
    // Barycentric: position = (1 - u - v) v0 + u v1 + v v2.
    PxReal u = 0.0f, v = 0.0f;
};

struct PxSweepHit : PxLocationHit
{
};

struct PxOverlapHit : PxQueryHit
{
};

using PxAgain = bool;

// The nearest blocking hit lands in block; touching hits fill the caller's
// buffer, which processTouches receives each time it is full (and once more
// with the rest at the end); its answer says whether to go on.
template <typename HitType> struct PxHitCallback
{
    PxHitCallback(HitType* aTouches, PxU32 aMaxNbTouches) : touches(aTouches), maxNbTouches(aMaxNbTouches) {}
    virtual ~PxHitCallback() = default;
    virtual PxAgain processTouches(const HitType* buffer, PxU32 nbHits) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }

    HitType block;
    bool hasBlock = false;
    HitType* touches;
    PxU32 maxNbTouches;
    PxU32 nbTouches = 0;
};

// A callback that keeps what fits: the block and one buffer of touches.
template <typename HitType> struct PxHitBuffer : PxHitCallback<HitType>
{
    explicit PxHitBuffer(HitType* aTouches = nullptr, PxU32 aMaxNbTouches = 0)
        : PxHitCallback<HitType>(aTouches, aMaxNbTouches)
    {
    }
    PxAgain processTouches(const HitType*, PxU32) override { return false; }
    PxU32 getNbTouches() const { return this->nbTouches; }
    const HitType* getTouches() const { return this->touches; }
    const HitType& getTouch(PxU32 index) const { return this->touches[index]; }
    PxU32 getNbAnyHits() const { return this->nbTouches + (this->hasBlock ? 1 : 0); }
};

using PxRaycastCallback = PxHitCallback<PxRaycastHit>;
using PxSweepCallback = PxHitCallback<PxSweepHit>;
using PxOverlapCallback = PxHitCallback<PxOverlapHit>;
using PxRaycastBuffer = PxHitBuffer<PxRaycastHit>;
using PxSweepBuffer = PxHitBuffer<PxSweepHit>;
using PxOverlapBuffer = PxHitBuffer<PxOverlapHit>;
} // namespace physicskit
