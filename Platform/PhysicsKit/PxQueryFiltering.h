#pragma once

#include "Platform/PhysicsKit/PxFiltering.h"
#include "Platform/PhysicsKit/PxQueryReport.h"

// Which shapes a scene query sees and how their hits count.
namespace physicskit
{
struct PxQueryFlag
{
    enum Enum : PxU16
    {
        eSTATIC = 1 << 0,
        eDYNAMIC = 1 << 1,
        // The filter callback's preFilter runs for each shape.
        ePREFILTER = 1 << 2,
        // The filter callback's postFilter runs for each hit.
        ePOSTFILTER = 1 << 3,
        // The first hit found ends the query as its block.
        eANY_HIT = 1 << 4
    };
};
using PxQueryFlags = PxU16;

struct PxQueryHitType
{
    enum Enum : PxU32
    {
        eNONE = 0,
        eTOUCH = 1,
        eBLOCK = 2
    };
};

struct PxQueryFilterData
{
    PxQueryFilterData() = default;
    explicit PxQueryFilterData(PxQueryFlags f) : flags(f) {}
    PxQueryFilterData(const PxFilterData& d, PxQueryFlags f) : data(d), flags(f) {}

    PxFilterData data;
    PxQueryFlags flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
};

// Called on the querying thread; a callback must not start another query.
class PxQueryFilterCallback
{
public:
    virtual ~PxQueryFilterCallback() = default;
    // The shape's hit type before it is tested; queryFlags may be changed
    // for this shape.
    virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape,
                                           const PxRigidActor* actor, PxHitFlags& queryFlags) = 0;
    virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
};
} // namespace physicskit
