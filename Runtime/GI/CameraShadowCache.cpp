/*
 * Keeps one camera's shadow maps by light and gives the textures back to the pool on Clear, which
 * the destructor also runs.
 */
#include "Runtime/GI/CameraShadowCache.h"

const CachedShadowRecord* CameraShadowCache::Find(int32_t lightID) const
{
    auto found = m_Records.find(lightID);
    return found != m_Records.end() ? &found->second : nullptr;
}

void CameraShadowCache::Insert(int32_t lightID, const CachedShadowRecord& record)
{
    m_Records.emplace(lightID, record);
}

void CameraShadowCache::Clear()
{
    for (auto& entry : m_Records)
        if (entry.second.shadowMap != nullptr)
            m_Pool.ReleaseTempBuffer(entry.second.shadowMap);
    // Emptied after the release loop, so a second Clear cannot release a texture twice.
    m_Records.clear();
}
