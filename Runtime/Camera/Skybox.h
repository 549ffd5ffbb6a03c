#pragma once

#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/TransferObject.h"

class Material;

// A camera's own sky: while enabled on the camera's game object, its
// material is drawn in place of the render settings' skybox.
class Skybox : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(Skybox, Behaviour)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    Skybox(MemLabel label, ObjectCreationMode mode);
    ~Skybox() override;

    void Reset() override;
    void AddToManager() override {}
    void RemoveFromManager() override {}

    int32_t GetMaterialInstanceID() const { return m_CustomSkybox.GetInstanceID(); }
    void SetMaterialInstanceID(int32_t instanceID);

private:
    friend Material* ResolveSkyComponentMaterial(const Skybox& skybox);

    PPtr<Material> m_CustomSkybox;
    // A reference to a material that is gone is reported once.
    mutable bool m_ReportedMissing = false;
};

template <class TransferFunction> void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox");
}

// The material the component names; null without one, or when it names one
// that is missing (reported once per component).
Material* ResolveSkyComponentMaterial(const Skybox& skybox);
