#pragma once

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/TransferObject.h"

class Mesh;

// Names the mesh its game object's MeshRenderer draws.
class MeshFilter : public Corva::Component
{
    CORVA_DECLARE_OBJECT_CLASS(MeshFilter, Corva::Component)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    MeshFilter(MemLabel label, ObjectCreationMode mode);
    ~MeshFilter() override;

    void AfterLoad(int32_t mode) override;
    void WillDestroyGameObject() override;

    int32_t GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    // Loads the mesh when needed; null when none.
    Mesh* GetSharedMesh() const;
    void SetSharedMesh(int32_t meshID);
    // Copies the mesh into the game object's renderer when it differs.
    void AssignMeshToRenderer();

private:
    PPtr<Mesh> m_Mesh;
};

template <class TransferFunction> void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}
