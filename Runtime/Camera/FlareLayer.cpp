/*
 * Ties a camera to the flare manager and hooks halo and flare drawing into the camera's render. A
 * layer adds or removes the entry of the camera on its own game object. The render step goes the
 * other way, from camera to layer, and draws flares only if that layer is enabled.
 */
#include "Runtime/Camera/FlareLayer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Shaders/ShaderPassContext.h"

CORVA_IMPLEMENT_OBJECT_CLASS(FlareLayer);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(FlareLayer)

namespace
{
Camera* CameraOf(FlareLayer& layer)
{
    GameObject* gameObject = layer.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
}

void InstallFlareLayerOnStartUp(void*)
{
    InstallHalosAndFlares();
}

void CleanupFlareLayerAtShutdown(void*)
{
    // Cleared before Destroy, so that nothing can reach the freed manager through the interface
    // pointer.
    SetFlareManager(nullptr);
    FlareManager::Destroy();
}

RegisterRuntimeInitializeAndCleanup s_FlareRegistration(&InstallFlareLayerOnStartUp, &CleanupFlareLayerAtShutdown);
} // namespace

FlareLayer::FlareLayer(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

FlareLayer::~FlareLayer() {}

void FlareLayer::AddToManager()
{
    if (Camera* camera = CameraOf(*this))
        FlareManager::Get().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    if (Camera* camera = CameraOf(*this))
        FlareManager::Get().RemoveCamera(*camera);
}

void RenderHalosAndFlares(Camera& camera, CameraCullingResult& results)
{
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    // Halos need no flare layer, so they are drawn before it is looked up.
    if (HaloManager* halos = HaloManager::Get())
        halos->RenderHalos(results, GetGlobalShaderPassContext(), worldToCamera);
    GameObject* gameObject = camera.GetGameObjectPtr();
    const FlareLayer* layer = gameObject != nullptr ? gameObject->QueryComponent<FlareLayer>() : nullptr;
    if (layer != nullptr && layer->GetEnabled())
        FlareManager::Get().RenderFlares(worldToCamera);
}

void InstallHalosAndFlares()
{
    // Read, changed in one entry and written back, so the other hooks keep their values.
    CameraRenderHooks hooks = GetCameraRenderHooks();
    hooks.renderHalosAndFlares = &RenderHalosAndFlares;
    SetCameraRenderHooks(hooks);
    SetFlareManager(&FlareManager::Get());
}
