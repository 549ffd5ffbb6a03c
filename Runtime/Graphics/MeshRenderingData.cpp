/*
 * Keeps what a queued mesh node draws alive by holding references on the mesh's shared data and
 * buffer records, and turns those into draw buffers and a range. Init comes first and must not run
 * on a record that still holds references, since it overwrites the pointers without releasing
 * them. GetDrawRange builds on GetMeshBuffers. Release drops the main pair and leaves the rest to
 * ReleaseExtras; both null what they drop, so a repeated call does nothing.
 */
#include "Runtime/Graphics/MeshRenderingData.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshNodeBatching.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"

void MeshRenderingData::Init(const Mesh& mesh, const Mesh* additionalStreams, int32_t instanceID)
{
    sharedMeshData = mesh.AcquireSharedMeshData();
    meshBuffers = mesh.AcquireMeshBuffers();
    additionalSharedMeshData = additionalStreams != nullptr ? additionalStreams->AcquireSharedMeshData() : nullptr;
    additionalMeshBuffers = additionalStreams != nullptr ? additionalStreams->AcquireMeshBuffers() : nullptr;
    rendererInstanceID = instanceID;
    // The struct gives these slots no initial value, and ReleaseExtras tests them, so they must be
    // null from the start.
    extraBuffers[0] = nullptr;
    extraBuffers[1] = nullptr;
}

bool MeshRenderingData::GetMeshBuffers(MeshDrawBuffers& out, uint32_t requestedChannels, bool streamsOnly) const
{
    if (sharedMeshData == nullptr || meshBuffers == nullptr)
        return false;
    return GetMeshDrawBuffers(*meshBuffers, sharedMeshData->m_VertexData.GetVertexCount(), additionalMeshBuffers, out,
                              requestedChannels, streamsOnly);
}

bool MeshRenderingData::GetDrawRange(uint32_t requestedChannels, uint32_t subMesh, MeshDrawBuffers& out,
                                     DrawBuffersRange& range) const
{
    if (!GetMeshBuffers(out, requestedChannels, false))
        return false;
    const size_t count = sharedMeshData->m_SubMeshes.size();
    // With no sub-meshes, count - 1 below would wrap around and index far outside the list.
    if (count == 0)
        return false;
    // Extra materials draw the last sub-mesh again.
    if (subMesh >= count)
        subMesh = uint32_t(count - 1);
    GfxDevice* device = GetGfxDevice();
    range = SubMeshDrawRange(sharedMeshData->m_SubMeshes[subMesh], device != nullptr && MeshDrawUsesStripCopy(*device));
    return true;
}

void MeshRenderingData::ReleaseExtras()
{
    if (additionalSharedMeshData != nullptr)
        additionalSharedMeshData->Release();
    // The device buffers a record names belong to its mesh: only the record goes.
    if (additionalMeshBuffers != nullptr)
        additionalMeshBuffers->Release();
    for (MeshRenderingExtraBuffer*& extra : extraBuffers)
    {
        if (extra == nullptr)
            continue;
        // fetch_sub returns the count before the subtraction, so 1 means this was the last
        // reference.
        if (extra->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            if (extra->buffer != nullptr)
                if (GfxDevice* device = GetGfxDevice())
                    device->DeleteBuffer(extra->buffer);
            // The label lives inside the object, so it is copied out before the destructor runs.
            MemLabel label = extra->label;
            extra->~MeshRenderingExtraBuffer();
            FreeWithLabel(extra, label);
        }
        extra = nullptr;
    }
    additionalSharedMeshData = nullptr;
    additionalMeshBuffers = nullptr;
}

void MeshRenderingData::Release()
{
    if (sharedMeshData != nullptr)
        sharedMeshData->Release();
    if (meshBuffers != nullptr)
        meshBuffers->Release();
    sharedMeshData = nullptr;
    meshBuffers = nullptr;
    ReleaseExtras();
}
