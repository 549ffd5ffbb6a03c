#pragma once

#include "Runtime/Core/Containers/ThreadSharedObject.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"

#include <cstdint>

class GfxBuffer;
class VertexFormat;

// The device buffers a mesh draws from, shared with the render nodes that
// reference them; copied before buffers are replaced, so a node keeps the
// record it was built with. The buffers belong to the mesh: dropping the last
// reference frees only the record.
struct MeshBuffers : public ThreadSharedObject<MeshBuffers>
{
    struct Stream
    {
        GfxBuffer* buffer = nullptr;
        uint32_t stride = 0;
    };

    explicit MeshBuffers(MemLabel label) : ThreadSharedObject<MeshBuffers>(label) {}
    // Takes over the buffer pointers, strides and vertex format.
    MeshBuffers(MemLabel label, const MeshBuffers& source)
        : ThreadSharedObject<MeshBuffers>(label), indexBuffer(source.indexBuffer), vertexFormat(source.vertexFormat)
    {
        for (int s = 0; s < kMaxVertexStreams; ++s)
            vertexStreams[s] = source.vertexStreams[s];
    }
    ~MeshBuffers() = default;

    static MeshBuffers* Create(MemLabel label) { return CORVA_NEW(MeshBuffers, label)(label); }
    MeshBuffers* CreateCopy(MemLabel label) const { return CORVA_NEW(MeshBuffers, label)(label, *this); }

    GfxBuffer* indexBuffer = nullptr;
    Stream vertexStreams[kMaxVertexStreams];
    // The interned layout of the uploaded channels; null until an upload
    // completed.
    VertexFormat* vertexFormat = nullptr;
};
