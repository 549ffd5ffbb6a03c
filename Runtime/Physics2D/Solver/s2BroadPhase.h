#pragma once

#include "Runtime/Physics2D/Solver/s2DynamicTree.h"

#include <cstdint>

constexpr int32_t s2_nullProxy = -1;

// A candidate pair of proxies, the smaller id first.
struct s2Pair
{
    int32_t proxyIdA;
    int32_t proxyIdB;
};

// The proxies' tree plus the moves buffered since the last pair update. The
// pair update itself is the contact manager's: for each buffered move it sets
// m_queryProxyId and queries m_tree with this object as the callback, which
// collects the pairs in m_pairBuffer, then it empties both buffers.
class s2BroadPhase
{
public:
    s2BroadPhase();
    ~s2BroadPhase();
    s2BroadPhase(const s2BroadPhase&) = delete;
    s2BroadPhase& operator=(const s2BroadPhase&) = delete;

    // A tree proxy whose move is buffered.
    int32_t CreateProxy(const s2AABB& aabb, void* userData);
    // Purges the proxy from the move buffer (its entries become s2_nullProxy).
    void DestroyProxy(int32_t proxyId);
    // Buffers the move when the proxy left its fat box.
    void MoveProxy(int32_t proxyId, const s2AABB& aabb, const s2Vec2& displacement);
    // Has the proxy's pairs looked up again at the next pair update.
    void TouchProxy(int32_t proxyId);

    void* GetUserData(int32_t proxyId) const { return m_tree.GetUserData(proxyId); }
    const s2AABB& GetFatAABB(int32_t proxyId) const { return m_tree.GetFatAABB(proxyId); }

    void BufferMove(int32_t proxyId);
    // The tree query's callback: records (min, max) of the proxy found and
    // m_queryProxyId, never a proxy with itself. Always continues.
    bool QueryCallback(int32_t proxyId);

    s2DynamicTree m_tree;

    int32_t* m_moveBuffer;
    int32_t m_moveCapacity;
    int32_t m_moveCount;

    s2Pair* m_pairBuffer;
    int32_t m_pairCapacity;
    int32_t m_pairCount;

    int32_t m_queryProxyId;
};
