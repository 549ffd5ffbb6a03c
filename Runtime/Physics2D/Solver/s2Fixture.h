#pragma once

#include "Runtime/Physics2D/Solver/s2Shape.h"

#include <cstdint>

class s2BlockAllocator;
class s2Body;
class s2BroadPhase;
class s2Fixture;

// Which fixtures may collide: a shared non-zero group decides by its sign
// (positive always, negative never); otherwise each one's mask must accept
// the other's category.
struct s2Filter
{
    uint16_t categoryBits = 0x0001;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
};

struct s2FixtureDef
{
    // Cloned on creation; the caller keeps its own.
    const s2Shape* shape = nullptr;
    void* userData = nullptr;
    float friction = 0.0f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool isSensor = false;
    s2Filter filter;
};

// One shape child in the broad phase; the tree's user data for its leaf.
struct s2FixtureProxy
{
    s2AABB aabb;
    s2Fixture* fixture;
    int32_t childIndex;
    // The broad-phase id; s2_nullProxy while the body has no proxies.
    int32_t proxyId;
};

// One shape attached to a body, with its material, filter and one broad-phase
// proxy per shape child while the body is active. Created and destroyed
// through s2Body::CreateFixture and s2Body::DestroyFixture.
class s2Fixture
{
public:
    s2Fixture();
    s2Fixture(const s2Fixture&) = delete;
    s2Fixture& operator=(const s2Fixture&) = delete;

    s2Shape::Type GetType() const { return m_shape->GetType(); }
    s2Shape* GetShape() { return m_shape; }
    const s2Shape* GetShape() const { return m_shape; }
    s2Body* GetBody() { return m_body; }
    const s2Body* GetBody() const { return m_body; }
    s2Fixture* GetNext() { return m_next; }
    const s2Fixture* GetNext() const { return m_next; }
    bool IsSensor() const { return m_isSensor; }
    const s2Filter& GetFilterData() const { return m_filter; }
    void* GetUserData() const { return m_userData; }
    float GetDensity() const { return m_density; }
    float GetFriction() const { return m_friction; }
    float GetRestitution() const { return m_restitution; }
    int32_t GetProxyCount() const { return m_proxyCount; }
    const s2FixtureProxy* GetProxy(int32_t index) const { return m_proxies + index; }

    // Fills the fixture from the definition: a clone of its shape and a proxy
    // array with one empty entry per shape child.
    void Create(s2BlockAllocator* allocator, s2Body* body, const s2FixtureDef* def);
    // Returns the proxy array and the shape to the allocator.
    void Destroy(s2BlockAllocator* allocator);

    // One proxy per shape child at the transform, radius included.
    void CreateProxies(s2BroadPhase* broadPhase, const s2Transform& xf);
    void DestroyProxies(s2BroadPhase* broadPhase);
    // Each proxy covers the child over the motion from xf1 to xf2.
    void Synchronize(s2BroadPhase* broadPhase, const s2Transform& xf1, const s2Transform& xf2);

    // After a filter change: the body's contacts with this fixture are
    // filtered again and its proxies looked up at the next pair update.
    void Refilter();

    // What the body's last mass computation that included this fixture
    // found; zero before.
    s2MassData m_massData;
    float m_density;
    s2Fixture* m_next;
    s2Body* m_body;
    s2Shape* m_shape;
    float m_friction;
    float m_restitution;
    s2FixtureProxy* m_proxies;
    int32_t m_proxyCount;
    s2Filter m_filter;
    bool m_isSensor;
    void* m_userData;

private:
    // The shape's children; a chain of fewer than two vertices has none.
    int32_t GetChildCount() const;
};
