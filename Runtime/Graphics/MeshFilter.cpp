/*
 * Pushes the filter's mesh reference into the MeshRenderer on the same game object and announces
 * the change with kOnMeshFilterChanged. The push happens after loading, when a component is added
 * and when a mesh is set; destroying the game object clears the renderer's mesh instead. The
 * renderer's mesh ID is set first and UpdateCachedMesh follows, since that call resolves the ID
 * into the pointer the renderer draws from.
 */
#include "Runtime/Graphics/MeshFilter.h"

#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"

namespace
{
void OnFilterSawComponentAdded(Object* receiver, int32_t, MessageData*)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}

void InitializeMeshFilterClass()
{
    GetMessageHandler().RegisterCallback(MeshFilter::GetTypeStatic(), kOnDidAddComponent, &OnFilterSawComponentAdded,
                                         nullptr);
    RegisterRenamedField("MeshFilter", "m_LodMesh", "m_Mesh");
}

} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(MeshFilter, &InitializeMeshFilterClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

// --- MeshFilter ---------------------------------------------------------------

MeshFilter::MeshFilter(MemLabel label, ObjectCreationMode mode) : Corva::Component(label, mode) {}

MeshFilter::~MeshFilter() {}

void MeshFilter::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    AssignMeshToRenderer();
}

Mesh* MeshFilter::GetSharedMesh() const
{
    return m_Mesh.Resolve();
}

void MeshFilter::SetSharedMesh(int32_t meshID)
{
    // The reference is stored before the early return, so a filter without a game object keeps its
    // mesh and AssignMeshToRenderer can hand it over later.
    m_Mesh = PPtr<Mesh>(meshID);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    if (MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>())
    {
        renderer->SetMeshID(meshID);
        renderer->UpdateCachedMesh();
    }
    MessageData data;
    SendMessage(kOnMeshFilterChanged, data);
}

void MeshFilter::AssignMeshToRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>();
    // Comparing IDs skips the relinking and bounds work of UpdateCachedMesh when the renderer
    // already names this mesh. The message below goes out either way.
    if (renderer != nullptr && renderer->GetMeshID() != m_Mesh.GetInstanceID())
    {
        renderer->SetMeshID(m_Mesh.GetInstanceID());
        renderer->UpdateCachedMesh();
    }
    MessageData data;
    SendMessage(kOnMeshFilterChanged, data);
}

void MeshFilter::WillDestroyGameObject()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>();
    if (renderer != nullptr && renderer->GetMeshID() != 0)
    {
        renderer->SetMeshID(0);
        renderer->UpdateCachedMesh();
    }
    MessageData data;
    SendMessage(kOnMeshFilterChanged, data);
}
