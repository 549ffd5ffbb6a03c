#pragma once

// The Metal device's vertex declarations: a copy of the channel layout,
// from which the render pipeline's vertex descriptor is built.

#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class VertexDeclarationMetal : public VertexDeclaration
{
public:
    explicit VertexDeclarationMetal(const ChannelInfoArray& channels) : m_Channels(channels) {}
    const ChannelInfoArray& GetChannels() const { return m_Channels; }

private:
    ChannelInfoArray m_Channels;
};

class VertexDeclarationCacheMetal : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheMetal() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const ChannelInfoArray& channels) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};
