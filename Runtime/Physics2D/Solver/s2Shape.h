#pragma once

#include "Runtime/Physics2D/Solver/s2Collision.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"

#include <cstdint>

class s2BlockAllocator;

// What a shape weighs at a density.
struct s2MassData
{
    float mass = 0.0f;
    // Centre of mass in the shape's frame.
    s2Vec2 center;
    // Rotational inertia about the shape's origin.
    float I = 0.0f;
    float area = 0.0f;
};

// A convex solver primitive. Polygon, edge and chain shapes carry a skin, the
// contact offset (s2SolverSettings::polygonRadius, read at every use): their
// m_radius is the offset plus any rounding. At most the offset they are
// plain; beyond it they are rounded by m_radius minus the offset and answer
// point tests and ray casts as capsules of that rounding. A capsule's radius
// is its full radius.
class s2Shape
{
public:
    enum Type : int32_t
    {
        e_circle = 0,
        e_edge = 1,
        e_polygon = 2,
        e_chain = 3,
        e_capsule = 4,
        e_typeCount = 5
    };

    virtual ~s2Shape() {}

    // A copy in memory from the block allocator.
    virtual s2Shape* Clone(s2BlockAllocator* allocator) const = 0;
    virtual int32_t GetChildCount() const = 0;
    // The world point lies inside.
    virtual bool TestPoint(const s2Transform& xf, const s2Vec2& p) const = 0;
    virtual bool RayCast(s2RayCastOutput* output, const s2RayCastInput& input, const s2Transform& transform,
                         int32_t childIndex) const = 0;
    // The world box of one child; circles and capsules always include their
    // radius.
    virtual void ComputeAABB(s2AABB* aabb, const s2Transform& xf, int32_t childIndex, bool includeRadius) const = 0;
    virtual void ComputeMass(s2MassData* massData, float density) const = 0;
    // How far boxes grow when they include the radius.
    virtual float GetBoundsRadius() const = 0;

    Type GetType() const { return m_type; }

    // For shapes with a skin: whether m_radius exceeds the contact offset,
    // and by how much.
    bool IsRounded() const { return m_radius > s2_solverSettings.polygonRadius; }
    float GetRoundingRadius() const { return m_radius - s2_solverSettings.polygonRadius; }

    Type m_type;
    float m_radius;

protected:
    s2Shape(Type type, float radius) : m_type(type), m_radius(radius) {}
    s2Shape(const s2Shape&) = default;
    s2Shape& operator=(const s2Shape&) = default;
};
