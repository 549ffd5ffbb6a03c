#pragma once

#include "Runtime/Physics2D/Solver/s2Math.h"

#include <cstdint>

class s2Shape;

// A shape child reduced to its vertices and radius: what GJK and time of
// impact work on. A capsule enters as its segment with its radius.
struct s2DistanceProxy
{
    s2DistanceProxy() = default;
    // A copy of a proxy over its own buffer uses the copy's buffer.
    s2DistanceProxy(const s2DistanceProxy& other) { *this = other; }
    s2DistanceProxy& operator=(const s2DistanceProxy& other)
    {
        m_buffer[0] = other.m_buffer[0];
        m_buffer[1] = other.m_buffer[1];
        m_vertices = other.m_vertices == other.m_buffer ? m_buffer : other.m_vertices;
        m_count = other.m_count;
        m_radius = other.m_radius;
        return *this;
    }

    // Takes the vertices from the shape's child; a type outside the five
    // kinds leaves the proxy as it is.
    void Set(const s2Shape* shape, int32_t index);

    // The index of the vertex furthest along d; the first of equals.
    int32_t GetSupport(const s2Vec2& d) const;
    const s2Vec2& GetVertex(int32_t index) const { return m_vertices[index]; }

    // A segment's two vertices, kept in the buffer.
    void SetSegment(const s2Vec2& v1, const s2Vec2& v2, float radius);

    // Storage for a segment's two vertices.
    s2Vec2 m_buffer[2];
    const s2Vec2* m_vertices = nullptr;
    int32_t m_count = 0;
    float m_radius = 0.0f;
};

// The last simplex, carried from one call to the next to warm-start it.
struct s2SimplexCache
{
    float metric = 0.0f;
    uint16_t count = 0;
    uint8_t indexA[3] = {};
    uint8_t indexB[3] = {};
};

struct s2DistanceInput
{
    s2DistanceProxy proxyA;
    s2DistanceProxy proxyB;
    s2Transform transformA;
    s2Transform transformB;
    bool useRadii = false;
};

struct s2DistanceOutput
{
    s2Vec2 pointA;
    s2Vec2 pointB;
    float distance = 0.0f;
    int32_t iterations = 0;
};

// The closest points of two proxies (GJK), warm-started from the cache and
// writing the final simplex back into it.
void s2Distance(s2DistanceOutput* output, s2SimplexCache* cache, const s2DistanceInput& input);

// The two shape children touch, radii included.
bool s2TestOverlap(const s2Shape* shapeA, int32_t indexA, const s2Shape* shapeB, int32_t indexB, const s2Transform& xfA,
                   const s2Transform& xfB);
