#pragma once

#include "Platform/PhysicsKit/PxTransform.h"

// Pair filtering: the scene's filter shader decides, for each new pair of
// shapes, whether they interact and what the pair reports.
namespace physicskit
{
struct PxFilterData
{
    PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;

    constexpr PxFilterData() = default;
    constexpr PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    bool operator==(const PxFilterData& d) const
    {
        return word0 == d.word0 && word1 == d.word1 && word2 == d.word2 && word3 == d.word3;
    }
    bool operator!=(const PxFilterData& d) const { return !(*this == d); }
};

struct PxPairFlag
{
    enum Enum : PxU32
    {
        eSOLVE_CONTACT = 1 << 0,
        eNOTIFY_TOUCH_FOUND = 1 << 2,
        eNOTIFY_TOUCH_PERSISTS = 1 << 3,
        eNOTIFY_TOUCH_LOST = 1 << 4,
        eNOTIFY_CONTACT_POINTS = 1 << 9,
        eDETECT_DISCRETE_CONTACT = 1 << 10,
        eDETECT_CCD_CONTACT = 1 << 11,
        eCONTACT_DEFAULT = eSOLVE_CONTACT | eDETECT_DISCRETE_CONTACT,
        eTRIGGER_DEFAULT = eNOTIFY_TOUCH_FOUND | eNOTIFY_TOUCH_LOST | eDETECT_DISCRETE_CONTACT
    };
};
using PxPairFlags = PxU32;

struct PxFilterFlag
{
    enum Enum : PxU32
    {
        eDEFAULT = 0,
        // Both keep the pair apart until it is filtered again.
        eKILL = 1 << 0,
        eSUPPRESS = 1 << 1
    };
};
using PxFilterFlags = PxU32;

// The kind of actor that owns a shape (bits 0-3) and the shape's nature.
struct PxFilterObjectType
{
    enum Enum : PxU32
    {
        eRIGID_STATIC = 0,
        eRIGID_DYNAMIC = 1
    };
};

struct PxFilterObjectFlag
{
    enum Enum : PxU32
    {
        eKINEMATIC = 1 << 4,
        eTRIGGER = 1 << 5
    };
};
using PxFilterObjectAttributes = PxU32;

inline PxFilterObjectType::Enum PxGetFilterObjectType(PxFilterObjectAttributes attributes)
{
    return static_cast<PxFilterObjectType::Enum>(attributes & 0xF);
}
inline bool PxFilterObjectIsKinematic(PxFilterObjectAttributes attributes)
{
    return (attributes & PxFilterObjectFlag::eKINEMATIC) != 0;
}
inline bool PxFilterObjectIsTrigger(PxFilterObjectAttributes attributes)
{
    return (attributes & PxFilterObjectFlag::eTRIGGER) != 0;
}

// Called once per new pair, on whichever thread runs the step.
using PxSimulationFilterShader = PxFilterFlags (*)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                   PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                                   PxPairFlags& pairFlags, const void* constantBlock,
                                                   PxU32 constantBlockSize);
} // namespace physicskit
