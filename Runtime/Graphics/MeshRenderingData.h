#pragma once

#include "Runtime/Core/Containers/ThreadSharedObject.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"

#include <atomic>
#include <cstdint>

class GfxBuffer;
class Mesh;
struct MeshDrawBuffers;

// An extra device buffer a node's mesh data may hold, with its own count.
struct MeshRenderingExtraBuffer
{
    MemLabel label;
    std::atomic<int32_t> refCount;
    GfxBuffer* buffer;
};

// The references a run of nodes takes on its meshes' data, one add for the
// nodes that share a mesh.
struct MeshRenderingReferenceAdders
{
    // The references go to the list (ThreadSharedReferenceAdder).
    void HandTo(ThreadSharedReferenceList* list)
    {
        meshData.HandTo(list);
        meshBuffers.HandTo(list);
        additionalMeshData.HandTo(list);
        additionalMeshBuffers.HandTo(list);
    }
    ThreadSharedReferenceAdder<SharedMeshData> meshData;
    ThreadSharedReferenceAdder<MeshBuffers> meshBuffers;
    // The mesh whose two records meshData and meshBuffers took last (null
    // before the first): the next node of that mesh takes both again with
    // one test. A mesh's records stay while node jobs run.
    const Mesh* mesh = nullptr;
    // The additional-streams mesh's, when the renderer has one.
    ThreadSharedReferenceAdder<SharedMeshData> additionalMeshData;
    ThreadSharedReferenceAdder<MeshBuffers> additionalMeshBuffers;
};
// The same when the run's nodes are released.
struct MeshRenderingReferenceReleasers
{
    ThreadSharedReferenceReleaser<SharedMeshData> meshData;
    ThreadSharedReferenceReleaser<MeshBuffers> meshBuffers;
};

// The mesh side of a mesh render node, from the node queue's pages: the
// references that keep what it draws alive while the main thread changes
// the mesh, released with the node.
struct MeshRenderingData
{
    SharedMeshData* sharedMeshData;
    // Null without an additional-streams mesh.
    SharedMeshData* additionalSharedMeshData;
    MeshBuffers* meshBuffers;
    MeshBuffers* additionalMeshBuffers;
    int32_t rendererInstanceID;
    MeshRenderingExtraBuffer* extraBuffers[2];

    // References on both meshes' data (the second may be null).
    void Init(const Mesh& mesh, const Mesh* additionalStreams, int32_t instanceID);
    // The same, the main mesh's references taken through the run's adders.
    // Inline, beside the node job that calls it (MeshRenderer.cpp).
    inline void Init(const Mesh& mesh, const Mesh* additionalStreams, int32_t instanceID,
                     MeshRenderingReferenceAdders& references);
    // Like the mesh's own draw buffers, from the references and without an upload.
    bool GetMeshBuffers(MeshDrawBuffers& out, uint32_t requestedChannels, bool streamsOnly) const;
    // A sub-mesh past the last one draws the last one again.
    bool GetDrawRange(uint32_t requestedChannels, uint32_t subMesh, MeshDrawBuffers& out,
                      DrawBuffersRange& range) const;
    // Drops every reference; the mesh's device buffers stay (they are the mesh's).
    void Release();
    // The same, the main mesh's references dropped through the run's releasers.
    void Release(MeshRenderingReferenceReleasers& releasers)
    {
        releasers.meshData.Release(sharedMeshData);
        releasers.meshBuffers.Release(meshBuffers);
        sharedMeshData = nullptr;
        meshBuffers = nullptr;
        if (additionalSharedMeshData != nullptr || additionalMeshBuffers != nullptr || extraBuffers[0] != nullptr ||
            extraBuffers[1] != nullptr)
            ReleaseExtras();
    }
    // What the record holds beside its main mesh's two references.
    void ReleaseExtras();
};
