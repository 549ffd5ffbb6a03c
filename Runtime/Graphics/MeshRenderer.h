#pragma once

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Graphics/Renderer.h"

class Mesh;
struct MeshRenderingReferenceAdders;
struct InstancedDrawArgs;
struct InstancingLayout;

// Draws the mesh that the game object's MeshFilter names, one sub-mesh per
// material. Linked into the mesh's user list so that it hears of changes.
class MeshRenderer : public Renderer
{
    CORVA_DECLARE_OBJECT_CLASS(MeshRenderer, Renderer)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    MeshRenderer(MemLabel label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    int32_t GetStaticBatchMeshID() const override;

    // Set by the filter; not serialized.
    void SetMeshID(int32_t meshID) { m_Mesh = PPtr<Mesh>(meshID); }
    int32_t GetMeshID() const { return m_Mesh.GetInstanceID(); }
    void SetAdditionalVertexStreams(int32_t meshID);
    int32_t GetAdditionalVertexStreamsID() const { return m_AdditionalVertexStreams.GetInstanceID(); }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalStreamsMesh() const { return m_CachedAdditionalStreams; }
    bool IsLinkedToMesh() const { return m_MeshNode.IsInList(); }

    void UpdateCachedMesh();
    void UpdateLocalAABB();
    // The mesh is going away: both cached meshes are dropped.
    void OnMeshDeleted();

private:
    // Fills the node's mesh part: batching key, mesh data, callbacks.
    // With references, the mesh's references are taken through the run's adders.
    void FillMeshNode(RenderNode& node, void* meshData, MeshRenderingReferenceAdders* references = nullptr);

    friend struct MeshRendererNodePreparation;

    Mesh* m_CachedMesh;
    Mesh* m_CachedAdditionalStreams;
    ListNode<Object> m_MeshNode;
    ListNode<Object> m_AdditionalStreamsNode;
    PPtr<Mesh> m_Mesh;
    PPtr<Mesh> m_AdditionalVertexStreams;
};

template <class TransferFunction> void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kHideInEditorMask);
}

// The node callbacks of mesh nodes (for tests and the render loops): draw
// one sub-mesh of a node, draw a run of nodes, release the node's mesh data.
void DrawMeshRenderNode(RenderNode* nodes, int32_t nodeIndex, void* drawArgs);
// An instanced run (with the pass's layout) is drawn instanced.
void DrawMeshRenderNodeList(RenderNode* nodes, const uint32_t* nodeIndices, const uint32_t* subMeshes, uint32_t count,
                            uint32_t channelMask, bool dynamicBatching, const InstancingLayout* instancing);
// The buffers, declaration and draw range of a mesh node's sub-mesh for an
// instanced draw.
bool FillMeshInstancedBuffers(const RenderNode& node, uint32_t subMesh, InstancedDrawArgs& args);
void ReleaseMeshRenderNode(RenderNode* nodes, int32_t nodeIndex);
// The same for the nodes begin..end-1, one release per shared mesh.
void ReleaseMeshRenderNodes(RenderNode* nodes, int32_t begin, int32_t end);
