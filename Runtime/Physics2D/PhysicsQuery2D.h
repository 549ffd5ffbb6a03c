#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Physics2D/Solver/s2WorldCallbacks.h"

#include <cstddef>
#include <cstdint>

class Collider2D;
class s2Body;
class s2Fixture;
struct Ray;

// What a 2D query may report; the layout of the scripts' ContactFilter2D,
// which reaches the queries by address.
struct ContactFilter2D
{
    bool useTriggers = false;
    bool useLayerMask = false;
    bool useDepth = false;
    bool useOutsideDepth = false;
    bool useNormalAngle = false;
    bool useOutsideNormalAngle = false;
    int32_t layerMask = 0;
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
    float minNormalAngle = 0.0f;
    float maxNormalAngle = 0.0f;

    static constexpr float kMaxNormalAngle = 359.9999f;

    // The queries' own clean-up of a script's values: infinite depths to the
    // float range, angles into [0, kMaxNormalAngle], each range ordered.
    void NormalizeForQuery();
};

static_assert(offsetof(ContactFilter2D, useOutsideNormalAngle) == 5);
static_assert(offsetof(ContactFilter2D, layerMask) == 8);
static_assert(offsetof(ContactFilter2D, minDepth) == 12);
static_assert(offsetof(ContactFilter2D, maxDepth) == 16);
static_assert(offsetof(ContactFilter2D, minNormalAngle) == 20);
static_assert(offsetof(ContactFilter2D, maxNormalAngle) == 24);
static_assert(sizeof(ContactFilter2D) == 28);

// One query hit, in the layout of the scripts' RaycastHit2D: the bindings
// replace the collider pointer in place by its managed wrapper.
struct RaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance = 0.0f;
    float fraction = 0.0f;
    Collider2D* collider = nullptr;
};

static_assert(offsetof(RaycastHit2D, distance) == 24);
static_assert(offsetof(RaycastHit2D, fraction) == 28);
static_assert(offsetof(RaycastHit2D, collider) == 32);
static_assert(sizeof(RaycastHit2D) == 40);

typedef dynamic_array<RaycastHit2D> RaycastHit2DList;
typedef dynamic_array<Collider2D*> Collider2DList;

// The world ray cast's filter: one hit per collider, the nearest. Appends
// to results, keeping at most limit of its own hits: once it holds that
// many, the ray is clipped at the farthest of them, since nothing beyond can
// be among the nearest.
class Raycast2DQuery : public s2RayCastCallback
{
public:
    Raycast2DQuery(const ContactFilter2D& filter, const Collider2D* ignoreCollider, const Vector2f& start,
                   const Vector2f& end, RaycastHit2DList& results, size_t limit = SIZE_MAX)
        : m_Filter(filter), m_IgnoreCollider(ignoreCollider), m_Start(start), m_End(end), m_Results(results),
          m_First(results.size()), m_Limit(limit), m_NearestOnly(limit == 1 && m_First == 0)
    {
    }
    float ReportFixture(s2Fixture* fixture, const s2Vec2& point, const s2Vec2& normal, float fraction) override;
    // Measures the kept hits' distances from the start; after the cast.
    void FinishDistances()
    {
        for (size_t i = m_First; i < m_Results.size(); ++i)
        {
            RaycastHit2D& hit = m_Results[i];
            hit.distance = hit.fraction > 0.0f ? Magnitude(hit.point - m_Start) : 0.0f;
        }
    }

private:
    // The general keeping of a hit that passed the filter, out of the nearest
    // hit's way; answers the fraction that clips the ray.
    [[gnu::noinline]] float KeepHit(const RaycastHit2D& hit);
    // The farthest kept hit's fraction once the limit is reached, else 1.
    float ClipFraction() const
    {
        return m_Results.size() - m_First < m_Limit ? 1.0f : m_Results[FarthestKept()].fraction;
    }
    // The first of equal fractions, so a later hit at the same fraction
    // takes its place.
    size_t FarthestKept() const
    {
        size_t farthest = m_First;
        for (size_t i = m_First + 1; i < m_Results.size(); ++i)
            if (m_Results[i].fraction > m_Results[farthest].fraction)
                farthest = i;
        return farthest;
    }

    ContactFilter2D m_Filter;
    const Collider2D* m_IgnoreCollider;
    Vector2f m_Start;
    Vector2f m_End;
    RaycastHit2DList& m_Results;
    size_t m_First;
    size_t m_Limit;
    // One hit wanted and no start hits before it: the nearest is kept in place.
    bool m_NearestOnly;
};

// A box query whose reported fixtures are tested again by the subclass;
// each collider is kept once.
class Overlap2DQueryBase : public s2QueryCallback
{
public:
    Overlap2DQueryBase(const ContactFilter2D& filter, const Collider2D* ignoreCollider, const s2Body* ignoreBody,
                       Collider2DList& results);
    bool ReportFixture(s2Fixture* fixture) override;
    virtual void GetAABB(s2Vec2& lower, s2Vec2& upper) const = 0;
    virtual bool TestFixture(const s2Fixture& fixture) const = 0;

    // Runs the world query and orders the colliders by Transform z.
    void Run();

private:
    ContactFilter2D m_Filter;
    const Collider2D* m_IgnoreCollider;
    const s2Body* m_IgnoreBody;
    Collider2DList& m_Results;
};

class OverlapPointQuery2D : public Overlap2DQueryBase
{
public:
    OverlapPointQuery2D(const ContactFilter2D& filter, const Collider2D* ignoreCollider, const Vector2f& point,
                        Collider2DList& results);
    void GetAABB(s2Vec2& lower, s2Vec2& upper) const override;
    bool TestFixture(const s2Fixture& fixture) const override;

private:
    Vector2f m_Point;
};

// The scripts' 2D queries and the mouse picking's ray test, against the
// physics manager's world. Non-finite input from a script finds nothing.
class PhysicsQuery2D
{
public:
    static constexpr float kInfiniteDistance = 100000.0f;

    virtual ~PhysicsQuery2D() = default;

    // The hits from start to end, ordered by fraction; at most capacity of
    // them are copied out, and their number returned.
    int32_t Linecast(const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter,
                     const Collider2D* ignoreCollider, bool forceStartTest, RaycastHit2D* results,
                     int32_t capacity) const;
    // As Linecast along the normalised direction for the distance; an
    // infinite distance casts kInfiniteDistance and reports fractions as
    // distances.
    int32_t Raycast(const Vector2f& origin, const Vector2f& direction, const ContactFilter2D& filter,
                    const Collider2D* ignoreCollider, bool forceStartTest, RaycastHit2D* results, int32_t capacity,
                    float distance) const;
    // A 3D ray against the colliders, each a flat shape at its Transform's
    // z; nearest along the ray first.
    int32_t GetRayIntersection(const Ray& ray, int32_t layerMask, const Collider2D* ignoreCollider,
                               RaycastHit2DList& results, float distance) const;
    // Of the colliders containing the point, the one with the lowest z.
    Collider2D* OverlapPoint(const Vector2f& point, const ContactFilter2D& filter,
                             const Collider2D* ignoreCollider) const;

private:
    // At least the first `wanted` hits in fraction order (all of them with
    // SIZE_MAX).
    void RunLineQuery(const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter,
                      const Collider2D* ignoreCollider, bool forceStartTest, RaycastHit2DList& hits,
                      size_t wanted) const;
};
