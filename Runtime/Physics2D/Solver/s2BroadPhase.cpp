/*
 * Keeps a dynamic tree of proxies together with two growing arrays: the proxies whose pairs must
 * be looked up, and the pairs found for them. Creating or touching a proxy, or moving it out of
 * its fat box, appends its id to the move buffer; a tree query then reports each find to
 * QueryCallback, which appends a pair. Neither array drops duplicates here, so their reader must
 * cope with repeats and with s2_nullProxy entries.
 */
#include "Runtime/Physics2D/Solver/s2BroadPhase.h"

#include "Runtime/Physics2D/Solver/s2Common.h"

#include <cstring>

namespace
{
constexpr int32_t kInitialCapacity = 16;

// A new array of twice the capacity holding the old one's count entries.
template <typename T> T* Grow(T* old, int32_t count, int32_t* capacity)
{
    *capacity *= 2;
    T* grown = static_cast<T*>(s2Alloc(*capacity * static_cast<int32_t>(sizeof(T))));
    // Raw bytes are copied, so T must be trivially copyable.
    std::memcpy(grown, old, count * sizeof(T));
    s2Free(old);
    return grown;
}
} // namespace

s2BroadPhase::s2BroadPhase()
{
    m_moveCapacity = kInitialCapacity;
    m_moveCount = 0;
    m_moveBuffer = static_cast<int32_t*>(s2Alloc(m_moveCapacity * static_cast<int32_t>(sizeof(int32_t))));

    m_pairCapacity = kInitialCapacity;
    m_pairCount = 0;
    m_pairBuffer = static_cast<s2Pair*>(s2Alloc(m_pairCapacity * static_cast<int32_t>(sizeof(s2Pair))));

    m_queryProxyId = s2_nullProxy;
}

s2BroadPhase::~s2BroadPhase()
{
    s2Free(m_moveBuffer);
    s2Free(m_pairBuffer);
}

int32_t s2BroadPhase::CreateProxy(const s2AABB& aabb, void* userData)
{
    const int32_t proxyId = m_tree.CreateProxy(aabb, userData);
    BufferMove(proxyId);
    return proxyId;
}

void s2BroadPhase::DestroyProxy(int32_t proxyId)
{
    for (int32_t i = 0; i < m_moveCount; ++i)
    {
        // The loop runs on after a match because an id can be buffered twice, as by CreateProxy
        // and then TouchProxy.
        if (m_moveBuffer[i] == proxyId)
            m_moveBuffer[i] = s2_nullProxy;
    }
    m_tree.DestroyProxy(proxyId);
}

void s2BroadPhase::MoveProxy(int32_t proxyId, const s2AABB& aabb, const s2Vec2& displacement)
{
    if (m_tree.MoveProxy(proxyId, aabb, displacement))
        BufferMove(proxyId);
}

void s2BroadPhase::TouchProxy(int32_t proxyId)
{
    BufferMove(proxyId);
}

void s2BroadPhase::BufferMove(int32_t proxyId)
{
    if (m_moveCount == m_moveCapacity)
        m_moveBuffer = Grow(m_moveBuffer, m_moveCount, &m_moveCapacity);
    m_moveBuffer[m_moveCount++] = proxyId;
}

bool s2BroadPhase::QueryCallback(int32_t proxyId)
{
    if (proxyId == m_queryProxyId)
        return true;

    if (m_pairCount == m_pairCapacity)
        m_pairBuffer = Grow(m_pairBuffer, m_pairCount, &m_pairCapacity);
    // Ordering the ids makes both finds of a pair equal: 7 found while querying 3, and 3 found
    // while querying 7, both store (3, 7).
    m_pairBuffer[m_pairCount].proxyIdA = s2Min(proxyId, m_queryProxyId);
    m_pairBuffer[m_pairCount].proxyIdB = s2Max(proxyId, m_queryProxyId);
    ++m_pairCount;
    return true;
}
