#include "Runtime/Camera/Skybox.h"

#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"

CORVA_IMPLEMENT_OBJECT_CLASS(Skybox);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(Skybox)

Skybox::Skybox(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Skybox::~Skybox() {}

void Skybox::Reset()
{
    Super::Reset();
    m_CustomSkybox = PPtr<Material>();
    m_ReportedMissing = false;
}

void Skybox::SetMaterialInstanceID(int32_t instanceID)
{
    m_CustomSkybox.SetInstanceID(instanceID);
    m_ReportedMissing = false;
}

Material* ResolveSkyComponentMaterial(const Skybox& skybox)
{
    if (skybox.m_CustomSkybox.GetInstanceID() == 0)
        return nullptr;
    Material* material = skybox.m_CustomSkybox.Resolve();
    if (material == nullptr && !skybox.m_ReportedMissing)
    {
        skybox.m_ReportedMissing = true;
        LogReportFormat(kLogModeError, skybox.GetInstanceID(),
                        "Skybox: its material %d is missing; the render settings' sky is drawn",
                        skybox.m_CustomSkybox.GetInstanceID());
    }
    return material;
}
