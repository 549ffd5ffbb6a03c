#pragma once

// The narrow phase: contact manifolds of two shapes under two transforms, up
// to two points sharing one normal, kept in the shapes' local frames so that
// the solver can re-evaluate them as the bodies move.

#include "Runtime/Physics2D/Solver/s2Math.h"

#include <cstdint>
#include <cstring>

class s2CircleShape;
class s2EdgeShape;
class s2PolygonShape;

constexpr int32_t s2_maxManifoldPoints = 2;

// The features of the two shapes that meet at a contact point.
struct s2ContactFeature
{
    enum Type : uint8_t
    {
        e_vertex = 0,
        e_face = 1
    };

    uint8_t indexA;
    uint8_t indexB;
    uint8_t typeA;
    uint8_t typeB;
};

// The feature read as one 32-bit key, so points can be matched from one step
// to the next.
struct s2ContactID
{
    s2ContactFeature cf;

    uint32_t GetKey() const
    {
        uint32_t key;
        std::memcpy(&key, &cf, sizeof(key));
        return key;
    }
    void SetKey(uint32_t key) { std::memcpy(&cf, &key, sizeof(key)); }
};
static_assert(sizeof(s2ContactID) == 4, "a contact id is one 32-bit key");

struct s2ManifoldPoint
{
    // e_circles: the centre on B in B's frame; e_faceA: the clip point on B
    // in B's frame; e_faceB: the clip point on A in A's frame.
    s2Vec2 localPoint;
    float normalImpulse;
    float tangentImpulse;
    s2ContactID id;
};

struct s2Manifold
{
    enum Type : int32_t
    {
        e_circles = 0,
        e_faceA = 1,
        e_faceB = 2
    };

    s2ManifoldPoint points[s2_maxManifoldPoints];
    // The reference face's normal; unused for e_circles.
    s2Vec2 localNormal;
    // e_circles: the centre on A; e_faceA: a point on A's reference face;
    // e_faceB: a point on B's reference face (each in its own frame).
    s2Vec2 localPoint;
    Type type;
    int32_t pointCount;
};

// A manifold in world space: the normal points from A to B, each point is
// the mid-point between the two surfaces and each separation is negative
// while the shapes overlap.
struct s2WorldManifold
{
    // Nothing is written for a manifold without points.
    void Initialize(const s2Manifold* manifold, const s2Transform& xfA, float radiusA, const s2Transform& xfB,
                    float radiusB);

    s2Vec2 normal;
    s2Vec2 points[s2_maxManifoldPoints];
    float separations[s2_maxManifoldPoints];
};

// An incident edge's end point while it is clipped.
struct s2ClipVertex
{
    s2Vec2 v;
    s2ContactID id;
};

// Keeps the part of segment vIn on the inner side of the line dot(normal, p)
// = offset; a point made by the cut is named after the reference vertex
// vertexIndexA. Returns how many points are left (0 to 2).
int32_t s2ClipSegmentToLine(s2ClipVertex vOut[2], const s2ClipVertex vIn[2], const s2Vec2& normal, float offset,
                            int32_t vertexIndexA);

// Every routine empties the manifold first and fills it only when the shapes
// touch within the sum of their radii. A polygon without vertices touches
// nothing.
void s2CollideCircles(s2Manifold* manifold, const s2CircleShape* circleA, const s2Transform& xfA,
                      const s2CircleShape* circleB, const s2Transform& xfB);
// A may also be a two-vertex polygon (a capsule's segment).
void s2CollidePolygonAndCircle(s2Manifold* manifold, const s2PolygonShape* polygonA, const s2Transform& xfA,
                               const s2CircleShape* circleB, const s2Transform& xfB);
// The ghost vertices keep a circle that belongs to a neighbouring edge away.
void s2CollideEdgeAndCircle(s2Manifold* manifold, const s2EdgeShape* edgeA, const s2Transform& xfA,
                            const s2CircleShape* circleB, const s2Transform& xfB);
// The ghost vertices limit the polygon normals that may separate the two, so
// a polygon slides over a chain's joints without catching on them.
void s2CollideEdgeAndPolygon(s2Manifold* manifold, const s2EdgeShape* edgeA, const s2Transform& xfA,
                             const s2PolygonShape* polygonB, const s2Transform& xfB);
// Reference-face clipping of two plain polygons.
void s2CollidePolygons(s2Manifold* manifold, const s2PolygonShape* polygonA, const s2Transform& xfA,
                       const s2PolygonShape* polygonB, const s2Transform& xfB);
// Capsules, rounded polygons and rounded segments (two-vertex polygons with
// their rounding radius): clipping to the reference face's exact extent,
// falling back to the nearest pair of corners.
void s2CollideRoundedPolygons(s2Manifold* manifold, const s2PolygonShape* polygonA, const s2Transform& xfA,
                              const s2PolygonShape* polygonB, const s2Transform& xfB);
