/*
 * Builders and checks shared by the shape tests. The builders return ready shapes or transforms by
 * value, apart from the chain, which is filled in place. A fixture guards the global solver
 * settings, which several defaults here read.
 */
#pragma once

#include "Runtime/Physics2D/Solver/s2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/s2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/s2ChainShape.h"
#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2EdgeShape.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace s2test
{
inline s2Transform Identity()
{
    s2Transform xf;
    xf.SetIdentity();
    return xf;
}

// The angle is in radians, counter-clockwise.
inline s2Transform At(float x, float y, float angle = 0.0f)
{
    s2Transform xf;
    xf.Set(s2Vec2(x, y), angle);
    return xf;
}

// The 2 × 2 box about the origin, with the given radius.
inline s2PolygonShape Box(float radius = s2_solverSettings.polygonRadius)
{
    s2PolygonShape box;
    const s2Vec2 points[4] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    box.Set(points, 4);
    // Set does not touch the radius, so it is assigned separately.
    box.m_radius = radius;
    return box;
}

inline s2PolygonShape Polygon(std::initializer_list<s2Vec2> points)
{
    const std::vector<s2Vec2> copy(points);
    s2PolygonShape polygon;
    polygon.Set(copy.data(), static_cast<int32_t>(copy.size()));
    return polygon;
}

inline s2CircleShape Circle(const s2Vec2& center, float radius)
{
    s2CircleShape circle;
    circle.m_p = center;
    circle.m_radius = radius;
    return circle;
}

inline s2CapsuleShape Capsule(const s2Vec2& v1, const s2Vec2& v2, float radius)
{
    s2CapsuleShape capsule;
    capsule.Set(v1, v2, radius);
    return capsule;
}

// The default argument is evaluated at each call, so it follows a settings block changed by a
// test.
inline s2EdgeShape Edge(const s2Vec2& v1, const s2Vec2& v2, float radius = s2_solverSettings.polygonRadius)
{
    s2EdgeShape edge;
    edge.m_vertex1 = v1;
    edge.m_vertex2 = v2;
    edge.m_radius = radius;
    return edge;
}

// Shapes are destroyed as the solver does: destructor, then the block back
// to the allocator with the kind's size.
template <class Shape> void Destroy(s2BlockAllocator* allocator, s2Shape* shape)
{
    shape->~s2Shape();
    // Shape must be the object's real type, because its size is what tells the allocator which
    // block size it gets back.
    allocator->Free(shape, sizeof(Shape));
}

// Restores the settings block after a test that changes it.
class SettingsTest : public testing::Test
{
protected:
    // The copy is taken when the fixture is constructed, before the test body. The destructor runs
    // even when an ASSERT ends the test early, so a changed setting does not leak into the next
    // test.
    ~SettingsTest() override { s2_solverSettings = m_saved; }

    s2SolverSettings m_saved = s2_solverSettings;
};

// Exact comparison: use it for values that carry no rounding. NaN fails it.
inline void ExpectVec(const s2Vec2& actual, float x, float y)
{
    EXPECT_EQ(actual.x, x);
    EXPECT_EQ(actual.y, y);
}
} // namespace s2test

namespace s2test
{
// The chain owns its vertex array, so it is built in the caller's object and not returned by
// value.
inline void MakeChain(s2ChainShape* chain, std::initializer_list<s2Vec2> points, float radius)
{
    const std::vector<s2Vec2> copy(points);
    chain->CreateChain(copy.data(), static_cast<int32_t>(copy.size()));
    chain->m_radius = radius;
}
} // namespace s2test
