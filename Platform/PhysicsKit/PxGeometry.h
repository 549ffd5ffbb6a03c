/*
 * Describes shapes as small value types that share a type tag in PxGeometry instead of virtual
 * functions. Each derived constructor sets its tag, and code holding only a PxGeometry reads
 * getType to pick the right cast. PxGeometryHolder keeps a copy of any one kind, so the caller's
 * original may go away, though meshes and height fields are held by plain pointer and must outlive
 * their users.
 */
#pragma once

#include "Platform/PhysicsKit/PxTransform.h"

// Shape geometries. The capsule lies along its local X axis.
namespace physicskit
{
class PxConvexMesh;
class PxTriangleMesh;
class PxHeightField;

struct PxGeometryType
{
    // The values are explicit and have a gap at 1, so they do not suit a dense table index without
    // care.
    enum Enum : PxI32
    {
        eSPHERE = 0,
        eCAPSULE = 2,
        eBOX = 3,
        eCONVEXMESH = 4,
        eTRIANGLEMESH = 5,
        eHEIGHTFIELD = 6,
        eINVALID = -1
    };
};

class PxGeometry
{
public:
    PxGeometryType::Enum getType() const { return m_type; }
    // Finite, positive dimensions.
    bool isValid() const;

protected:
    // Protected, so that only a derived class can choose the tag. The destructor is not virtual:
    // do not delete a derived geometry through a PxGeometry pointer.
    explicit PxGeometry(PxGeometryType::Enum type) : m_type(type) {}
    PxGeometryType::Enum m_type;
};

class PxBoxGeometry : public PxGeometry
{
public:
    PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX) {}
    explicit PxBoxGeometry(const PxVec3& extents) : PxGeometry(PxGeometryType::eBOX), halfExtents(extents) {}
    PxBoxGeometry(PxReal hx, PxReal hy, PxReal hz) : PxGeometry(PxGeometryType::eBOX), halfExtents(hx, hy, hz) {}
    // Measured from the centre to each face: a box of 1 by 2 by 4 has (0.5, 1, 2).
    PxVec3 halfExtents;
};

class PxSphereGeometry : public PxGeometry
{
public:
    PxSphereGeometry() : PxGeometry(PxGeometryType::eSPHERE) {}
    explicit PxSphereGeometry(PxReal r) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
    // The default of zero fails isValid, so a radius must be set before use.
    PxReal radius = 0.0f;
};

class PxCapsuleGeometry : public PxGeometry
{
public:
    PxCapsuleGeometry() : PxGeometry(PxGeometryType::eCAPSULE) {}
    // The radius comes first. A radius of 0.5 with a half height of 1 makes a capsule 3 long in
    // total, 2 for the cylinder and 0.5 for each cap.
    PxCapsuleGeometry(PxReal r, PxReal hh) : PxGeometry(PxGeometryType::eCAPSULE), radius(r), halfHeight(hh) {}
    PxReal radius = 0.0f;
    // Half the length of the cylinder between the two caps.
    PxReal halfHeight = 0.0f;
};

// A mesh's scale along its own axes; only the identity scale rotation is
// taken.
struct PxMeshScale
{
    PxMeshScale() = default;
    explicit PxMeshScale(PxReal s) : scale(s, s, s) {}
    // Accepts any rotation without a check; isValid is what turns down a rotation other than the
    // identity.
    PxMeshScale(const PxVec3& s, const PxQuat& r) : scale(s), rotation(r) {}
    bool isValid() const;

    PxVec3 scale{1.0f, 1.0f, 1.0f};
    PxQuat rotation;
};

class PxConvexMeshGeometry : public PxGeometry
{
public:
    PxConvexMeshGeometry() : PxGeometry(PxGeometryType::eCONVEXMESH) {}
    explicit PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& s = PxMeshScale())
        : PxGeometry(PxGeometryType::eCONVEXMESH), scale(s), convexMesh(mesh)
    {
    }
    PxMeshScale scale;
    // Not owned. Null, the default, makes the geometry invalid.
    PxConvexMesh* convexMesh = nullptr;
};

class PxTriangleMeshGeometry : public PxGeometry
{
public:
    PxTriangleMeshGeometry() : PxGeometry(PxGeometryType::eTRIANGLEMESH) {}
    explicit PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& s = PxMeshScale())
        : PxGeometry(PxGeometryType::eTRIANGLEMESH), scale(s), triangleMesh(mesh)
    {
    }
    PxMeshScale scale;
    PxTriangleMesh* triangleMesh = nullptr;
};

// Sample (r, c) of height h sits at (r rowScale, h heightScale, c columnScale).
class PxHeightFieldGeometry : public PxGeometry
{
public:
    PxHeightFieldGeometry() : PxGeometry(PxGeometryType::eHEIGHTFIELD) {}
    // The height scale comes before the row and column scales, and all three are plain floats, so
    // swapped arguments still compile.
    PxHeightFieldGeometry(PxHeightField* field, PxReal height, PxReal row, PxReal column)
        : PxGeometry(PxGeometryType::eHEIGHTFIELD), heightField(field), heightScale(height), rowScale(row),
          columnScale(column)
    {
    }
    PxHeightField* heightField = nullptr;
    // With a height scale of 0.1 and row and column scales of 2, sample (2, 3) of height 10 sits
    // at (4, 1, 6).
    PxReal heightScale = 1.0f;
    PxReal rowScale = 1.0f;
    PxReal columnScale = 1.0f;
};

// Any one geometry, by value.
class PxGeometryHolder
{
public:
    // Starts empty, with type eINVALID, until storeAny is given a known geometry.
    PxGeometryHolder() = default;
    explicit PxGeometryHolder(const PxGeometry& geometry) { storeAny(geometry); }
    void storeAny(const PxGeometry& geometry);

    PxGeometryType::Enum getType() const { return m_type; }
    const PxGeometry& any() const;
    // These typed accessors do not check the tag. Asking for a kind that is not the stored one
    // returns that member's default or an older value, so test getType first.
    const PxBoxGeometry& box() const { return m_box; }
    const PxSphereGeometry& sphere() const { return m_sphere; }
    const PxCapsuleGeometry& capsule() const { return m_capsule; }
    const PxConvexMeshGeometry& convexMesh() const { return m_convex; }
    const PxTriangleMeshGeometry& triangleMesh() const { return m_triangleMesh; }
    const PxHeightFieldGeometry& heightField() const { return m_heightField; }

private:
    // Says which one of the members below is current. They are separate members and not a union,
    // so each is always a constructed object and a reference to it stays usable, but its value
    // changes with the next storeAny of that kind.
    PxGeometryType::Enum m_type = PxGeometryType::eINVALID;
    PxBoxGeometry m_box;
    PxSphereGeometry m_sphere;
    PxCapsuleGeometry m_capsule;
    PxConvexMeshGeometry m_convex;
    PxTriangleMeshGeometry m_triangleMesh;
    PxHeightFieldGeometry m_heightField;
};
} // namespace physicskit
