#pragma once

// The hooks through which the world's user shapes and observes the
// simulation (the contact filter and listener) and receives query results.

#include "Runtime/Physics2D/Solver/s2Manifold.h"

#include <cstdint>

class s2Contact;
class s2Fixture;
struct s2FixtureProxy;

// Decides whether two fixtures whose boxes start to overlap may form a
// contact. The default uses the fixtures' filters: a shared non-zero group
// decides by its sign, otherwise both category and mask tests must pass.
class s2ContactFilter
{
public:
    constexpr s2ContactFilter() = default;
    virtual ~s2ContactFilter() {}

    virtual bool ShouldCollide(s2Fixture* fixtureA, s2Fixture* fixtureB);
};

// What the contact solver applied at each manifold point.
struct s2ContactImpulse
{
    float normalImpulses[s2_maxManifoldPoints];
    float tangentImpulses[s2_maxManifoldPoints];
    int32_t count;
};

// Contact events, sent on the main thread inside the locked step or inside a
// body operation that destroys contacts. The base class ignores them all.
class s2ContactListener
{
public:
    constexpr s2ContactListener() = default;
    virtual ~s2ContactListener() {}

    // The contact's shapes started touching.
    virtual void BeginContact(s2Contact*) {}
    // They stopped touching, or a touching contact is being destroyed.
    virtual void EndContact(s2Contact*) {}
    // Every update of a touching contact between two non-sensors, before it
    // is solved; oldManifold is the manifold before this update.
    virtual void PreSolve(s2Contact*, const s2Manifold* /*oldManifold*/) {}
    // After each solve, with the impulses applied.
    virtual void PostSolve(s2Contact*, const s2ContactImpulse*) {}
};

// Box queries: true continues, false stops the query.
class s2QueryCallback
{
public:
    virtual ~s2QueryCallback() {}
    virtual bool ReportFixture(s2Fixture* fixture) = 0;
};

// Box queries by proxy, which names the fixture and the shape child.
class s2QueryProxyCallback
{
public:
    virtual ~s2QueryProxyCallback() {}
    virtual bool ReportFixtureProxy(s2FixtureProxy* proxy) = 0;
};

// Ray casts. The result clips the ray: 0 ends the cast; a positive value
// becomes the new maximum fraction (the given fraction keeps only closer
// hits, 1 the full length); a negative value ignores this fixture.
class s2RayCastCallback
{
public:
    virtual ~s2RayCastCallback() {}
    virtual float ReportFixture(s2Fixture* fixture, const s2Vec2& point, const s2Vec2& normal, float fraction) = 0;
};

// The process-wide defaults a new world points at.
extern s2ContactFilter s2_defaultFilter;
extern s2ContactListener s2_defaultListener;
