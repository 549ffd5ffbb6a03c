#include "Runtime/GfxDevice/VertexDeclarationCache.h"

VertexDeclarationCache::~VertexDeclarationCache()
{
    // The derived destructor has cleared: its destroy operation is gone by now.
}

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const ChannelInfoArray& channels)
{
    const auto found = m_Declarations.find(channels);
    if (found != m_Declarations.end())
        return found->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(channels);
    if (declaration != nullptr)
        m_Declarations.emplace(channels, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    for (auto& entry : m_Declarations)
        DestroyVertexDeclaration(entry.second);
    m_Declarations.clear();
}
