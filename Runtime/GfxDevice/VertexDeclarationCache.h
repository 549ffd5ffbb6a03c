#pragma once

// The vertex declarations of a device by channel description: one per
// distinct 32-byte description, made on first use by the device's cache and
// kept until the cache is cleared. The derived cache creates and destroys
// the device's own declarations; its destructor must clear.

#include "Runtime/Graphics/Mesh/ChannelInfo.h"

#include <cstddef>
#include <map>

// The base of every device's declarations.
class VertexDeclaration
{
public:
    virtual ~VertexDeclaration() = default;
};

class VertexDeclarationCache
{
public:
    VertexDeclarationCache() = default;
    virtual ~VertexDeclarationCache();
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    VertexDeclaration* GetVertexDeclaration(const ChannelInfoArray& channels);
    // Destroys every declaration; pointers handed out become invalid.
    void Clear();
    size_t GetCount() const { return m_Declarations.size(); }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const ChannelInfoArray& channels) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    std::map<ChannelInfoArray, VertexDeclaration*> m_Declarations;
};
