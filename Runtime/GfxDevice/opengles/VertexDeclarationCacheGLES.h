#pragma once

// The OpenGL ES device's vertex declarations: a copy of the channel
// description, which the attribute setup reads before each draw.

#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class VertexDeclarationGLES : public VertexDeclaration
{
public:
    explicit VertexDeclarationGLES(const ChannelInfoArray& channels) : m_Channels(channels) {}
    const ChannelInfoArray& GetChannels() const { return m_Channels; }

private:
    ChannelInfoArray m_Channels;
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const ChannelInfoArray& channels) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};
