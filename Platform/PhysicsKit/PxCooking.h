#pragma once

#include "Platform/PhysicsKit/PxFoundation.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Platform/PhysicsKit/PxStreams.h"

// Cooking: source points and triangles into the kit's cooked mesh bytes,
// which PxPhysics::createTriangleMesh / createConvexMesh read back.
namespace physicskit
{
struct PxPlatform
{
    enum Enum : PxI32
    {
        ePC = 0,
        // The two big-endian targets: cooked bytes are written big-endian.
        eXENON = 1,
        ePLAYSTATION3 = 2,
        eARM = 3
    };
};

struct PxMeshCookingHint
{
    enum Enum : PxI32
    {
        eSIM_PERFORMANCE = 0,
        eCOOKING_PERFORMANCE = 1
    };
};

using PxMeshPreprocessingFlags = PxU32;

struct PxCookingParams
{
    explicit PxCookingParams(const PxTolerancesScale& tolerances)
        : skinWidth(0.025f * tolerances.length), areaTestEpsilon(0.06f * tolerances.length * tolerances.length),
          scale(tolerances)
    {
    }
    bool isValid() const;

    PxPlatform::Enum targetPlatform = PxPlatform::ePC;
    // How far an inflated hull's planes move out.
    PxReal skinWidth;
    PxReal areaTestEpsilon;
    // Without the table a cooked mesh answers null to getTrianglesRemap.
    bool suppressTriangleMeshRemapTable = false;
    bool buildTriangleAdjacencies = false;
    PxTolerancesScale scale;
    PxMeshPreprocessingFlags meshPreprocessParams = 0;
    PxMeshCookingHint::Enum meshCookingHint = PxMeshCookingHint::eSIM_PERFORMANCE;
    PxReal meshSizePerformanceTradeOff = 0.55f;
};

// count items of stride bytes each, from data.
struct PxBoundedData
{
    PxU32 count = 0;
    PxU32 stride = 0;
    const void* data = nullptr;
};

struct PxMeshFlag
{
    enum Enum : PxU16
    {
        // Reverses the winding of every triangle.
        eFLIPNORMALS = 1 << 0,
        e16_BIT_INDICES = 1 << 1
    };
};
using PxMeshFlags = PxU16;

// Points: PxVec3 at points.stride; triangles: three indices (16 or 32 bits)
// at triangles.stride.
struct PxTriangleMeshDesc
{
    PxBoundedData points;
    PxBoundedData triangles;
    PxMeshFlags flags = 0;
};

struct PxConvexFlag
{
    enum Enum : PxU16
    {
        e16_BIT_INDICES = 1 << 0,
        // The hull is computed from the points; the only form cooked here.
        eCOMPUTE_CONVEX = 1 << 1,
        // The hull's planes move out by the skin width, so a flat set of
        // points still gives a hull.
        eINFLATE_CONVEX = 1 << 3
    };
};
using PxConvexFlags = PxU16;

struct PxConvexMeshDesc
{
    PxBoundedData points;
    PxBoundedData polygons;
    PxBoundedData indices;
    PxConvexFlags flags = 0;
    // At most this many hull vertices, 4 to 256.
    PxU16 vertexLimit = 256;
};

class PxCooking
{
public:
    static constexpr PxU16 kMaxHullVertices = 256;

    void release();
    void setParams(const PxCookingParams& params);
    const PxCookingParams& getParams() const { return m_params; }

    // False with a report on bad input or a short write.
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const;
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) const;

private:
    friend PxCooking* PxCreateCooking(PxU32, PxFoundation&, const PxCookingParams&);
    PX_KIT_ALLOCATED;
    explicit PxCooking(const PxCookingParams& params) : m_params(params) {}
    ~PxCooking() = default;

    PxCookingParams m_params;
};

// Null with a report on a version mismatch, a foundation that is not the live
// one or invalid parameters.
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);
} // namespace physicskit
