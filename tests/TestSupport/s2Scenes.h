#pragma once

// Solver scenes that the 2D solver's tests and benchmarks share. The bodies
// have no owner, so dynamic ones take their fixtures' own mass.

#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2EdgeShape.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"
#include "Runtime/Physics2D/Solver/s2World.h"

#include <vector>

namespace s2scenes
{
// A box of half extents (hx, hy) about center, turned by angle.
inline s2PolygonShape MakeBox(float hx, float hy, const s2Vec2& center = s2Vec2(), float angle = 0.0f)
{
    s2Transform xf;
    xf.Set(center, angle);
    const s2Vec2 points[4] = {s2Mul(xf, s2Vec2(-hx, -hy)), s2Mul(xf, s2Vec2(hx, -hy)), s2Mul(xf, s2Vec2(hx, hy)),
                              s2Mul(xf, s2Vec2(-hx, hy))};
    s2PolygonShape box;
    box.Set(points, 4);
    return box;
}

inline s2Body* AddBody(s2World* world, s2BodyType type, const s2Vec2& position, float angle = 0.0f)
{
    s2BodyDef def;
    def.type = type;
    def.position = position;
    def.angle = angle;
    def.awake = type != s2_staticBody;
    return world->CreateBody(&def);
}

inline s2Fixture* AddShape(s2Body* body, const s2Shape& shape, float density = 1.0f, float friction = 0.6f)
{
    s2FixtureDef def;
    def.shape = &shape;
    def.density = density;
    def.friction = friction;
    return body->CreateFixture(&def, true);
}

// An open-topped static container of width and height (floor and two walls,
// each 0.5 thick, inner floor at y = 0) filled with count dynamic bodies on a
// grid, boxes and circles of size 0.5 in turn. Returns the dynamic bodies.
inline std::vector<s2Body*> BuildContainer(s2World* world, int count, float width = 20.0f, float height = 20.0f)
{
    s2Body* ground = AddBody(world, s2_staticBody, s2Vec2());
    const float half = 0.5f * width;
    AddShape(ground, MakeBox(half + 0.5f, 0.25f, s2Vec2(0.0f, -0.25f)), 0.0f);
    AddShape(ground, MakeBox(0.25f, 0.5f * height, s2Vec2(-half - 0.25f, 0.5f * height)), 0.0f);
    AddShape(ground, MakeBox(0.25f, 0.5f * height, s2Vec2(half + 0.25f, 0.5f * height)), 0.0f);

    const s2PolygonShape box = MakeBox(0.25f, 0.25f);
    s2CircleShape circle;
    circle.m_radius = 0.25f;

    std::vector<s2Body*> bodies;
    const int columns = static_cast<int>(width / 0.75f) - 1;
    for (int i = 0; i < count; ++i)
    {
        const int row = i / columns;
        const int column = i % columns;
        const s2Vec2 position(-half + 0.75f * static_cast<float>(column + 1), 0.5f + 0.75f * static_cast<float>(row));
        s2Body* body = AddBody(world, s2_dynamicBody, position);
        if (i % 2 == 0)
            AddShape(body, box);
        else
            AddShape(body, circle);
        bodies.push_back(body);
    }
    return bodies;
}

// A static ground (its top at y = 0) and a pyramid of unit boxes, rows boxes
// wide at the base, each row resting on the one below. Returns the boxes,
// bottom row first.
inline std::vector<s2Body*> BuildPyramid(s2World* world, int rows)
{
    s2Body* ground = AddBody(world, s2_staticBody, s2Vec2());
    AddShape(ground, MakeBox(static_cast<float>(rows) + 10.0f, 0.5f, s2Vec2(0.0f, -0.5f)), 0.0f);

    const s2PolygonShape box = MakeBox(0.5f, 0.5f);
    std::vector<s2Body*> bodies;
    for (int row = 0; row < rows; ++row)
    {
        const int count = rows - row;
        const float x0 = -0.5f * static_cast<float>(count - 1);
        for (int i = 0; i < count; ++i)
        {
            const s2Vec2 position(x0 + static_cast<float>(i), 0.5f + static_cast<float>(row));
            s2Body* body = AddBody(world, s2_dynamicBody, position);
            AddShape(body, box);
            bodies.push_back(body);
        }
    }
    return bodies;
}

// A static wall at x of count thin edges end to end from y = 0 upwards,
// each segmentLength long, linked by ghost vertices as a chain's children
// are. Returns the wall's body.
inline s2Body* BuildEdgeWall(s2World* world, int count, float x = 0.0f, float segmentLength = 1.0f)
{
    s2Body* wall = AddBody(world, s2_staticBody, s2Vec2());
    for (int i = 0; i < count; ++i)
    {
        s2EdgeShape edge;
        edge.m_vertex1.Set(x, segmentLength * static_cast<float>(i));
        edge.m_vertex2.Set(x, segmentLength * static_cast<float>(i + 1));
        if (i > 0)
        {
            edge.m_vertex0.Set(x, segmentLength * static_cast<float>(i - 1));
            edge.m_hasVertex0 = true;
        }
        if (i + 1 < count)
        {
            edge.m_vertex3.Set(x, segmentLength * static_cast<float>(i + 2));
            edge.m_hasVertex3 = true;
        }
        AddShape(wall, edge, 0.0f);
    }
    return wall;
}
} // namespace s2scenes
