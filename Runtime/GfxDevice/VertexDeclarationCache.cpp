#include "Runtime/GfxDevice/VertexDeclarationCache.h"

VertexDeclarationCache::~VertexDeclarationCache()
{
    // The derived destructor has cleared: its destroy operation is gone by now.
}

VertexDeclaration* VertexDeclarationCache::LookUpPending(const ChannelInfoArray& channels)
{
    ScopedLock lock(m_Mutex);
    const Table::const_iterator pending = m_Pending.find(channels);
    if (pending != m_Pending.end())
        return pending->second;
    // Made under the lock: two threads asking for a new layout get one object.
    VertexDeclaration* declaration = CreateVertexDeclaration(channels);
    if (declaration != nullptr)
        m_Pending.emplace(channels, declaration);
    return declaration;
}

void VertexDeclarationCache::Merge()
{
    // Nodes move over as they are: no declaration is copied or made again.
    // No key is in both tables, as a lookup searches the main one first.
    ScopedLock lock(m_Mutex);
    m_Declarations.merge(m_Pending);
}

void VertexDeclarationCache::Clear()
{
    Merge();
    for (auto& entry : m_Declarations)
        DestroyVertexDeclaration(entry.second);
    m_Declarations.clear();
}
