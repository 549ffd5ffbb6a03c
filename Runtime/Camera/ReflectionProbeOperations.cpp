/*
 * Gives the reflection probe code its textures, renders and cubemap filtering by way of one
 * operations object, registered at start-up and withdrawn at shutdown. Each ProbeTexture record
 * carries the instance ID of a RenderTexture, which is resolved again at every use instead of
 * keeping a pointer. Probe renders share one hidden, disabled camera that gets its settings anew
 * from each request.
 */
#include "Runtime/Camera/ReflectionProbeOperations.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapTools.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"

#include <new>

namespace
{
// The same flags go on the textures, the camera's object and the camera component.
constexpr uint32_t kHiddenObjectFlags = 61;

// Owned by the two functions below. constinit gives it its null value before any start-up code
// runs, so the check in InstallOnStartUp can rely on it.
constinit CameraReflectionProbeOperations* s_Operations = nullptr;

// Gives null for a null record and for an ID that no longer resolves, so callers test one result
// for both cases.
RenderTexture* TextureOf(const ProbeTexture* texture)
{
    return texture != nullptr ? PPtr<RenderTexture>(texture->instanceID).Resolve() : nullptr;
}

// A repeated call keeps the first object, so the pointer already registered stays valid.
void InstallOnStartUp(void*)
{
    if (s_Operations != nullptr)
        return;
    s_Operations = CORVA_NEW(CameraReflectionProbeOperations, kMemRenderer)();
    SetReflectionProbeRenderOperations(s_Operations);
}

void CleanupAtShutdown(void*)
{
    if (s_Operations == nullptr)
        return;
    // Unregistered before the deletion, so the probe code is not left with a pointer to a freed
    // object.
    SetReflectionProbeRenderOperations(nullptr);
    CORVA_DELETE(s_Operations, kMemRenderer);
    s_Operations = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_OperationsRegistration(&InstallOnStartUp, &CleanupAtShutdown);
} // namespace

CameraReflectionProbeOperations* GetCameraReflectionProbeOperations()
{
    return s_Operations;
}

// The camera is held by ID because its object may already be gone by now; it is destroyed only if
// the ID still resolves.
CameraReflectionProbeOperations::~CameraReflectionProbeOperations()
{
    if (Object* object = ResolveInstanceID(m_CameraObject))
        DestroyObjectChecked(object);
}

// Makes the engine texture first and then a small record describing it. The caller gets the
// record, to be given back through DestroyTexture, or null when the texture object cannot be made.
ProbeTexture* CameraReflectionProbeOperations::CreateTexture(const ProbeTextureDesc& desc, const char* name)
{
    RenderTexture* texture = static_cast<RenderTexture*>(
        CreateObjectFromType(&TypeRecords::RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kHiddenObjectFlags);
    texture->SetName(name != nullptr ? name : "");
    RenderTextureDesc textureDesc;
    // Width and height both come from the edge: 128 gives a 128 by 128 card, or six such faces for
    // a cube.
    textureDesc.width = desc.edge;
    textureDesc.height = desc.edge;
    textureDesc.colorFormat = desc.hdr ? kRTFormatDefaultHDR : kRTFormatDefault;
    textureDesc.depthFormat = kDepthFormat24;
    textureDesc.dimension = desc.cube ? kTexDimCUBE : kTexDim2D;
    textureDesc.flags = (desc.mipMaps ? uint32_t(kRTFlagMipMap) : 0u) | (desc.sRGB ? uint32_t(kRTFlagSRGB) : 0u);
    texture->SetRenderTextureDesc(textureDesc);
    texture->AfterLoad(4);
    texture->Create();
    // Filled in after Create, since the texture ID and mip count are read from the texture itself
    // and not from the request.
    ProbeTexture* record = CORVA_NEW(ProbeTexture, kMemRenderer)();
    record->instanceID = texture->GetInstanceID();
    record->textureID = int32_t(texture->GetTextureID().m_ID);
    record->width = desc.edge;
    record->mipCount = texture->GetMipmapCount();
    record->ownedByProbeCode = true;
    return record;
}

// The record is freed even when its RenderTexture no longer resolves. It must not be used after
// this call.
void CameraReflectionProbeOperations::DestroyTexture(ProbeTexture* texture)
{
    if (texture == nullptr)
        return;
    if (RenderTexture* renderTexture = TextureOf(texture))
        DestroySingleObject(renderTexture);
    CORVA_DELETE(texture, kMemRenderer);
}

void CameraReflectionProbeOperations::DiscardContents(ProbeTexture* texture, bool color, bool depth)
{
    if (RenderTexture* renderTexture = TextureOf(texture))
        renderTexture->DiscardContents(color, depth);
}

// Reuses the camera as long as the saved ID leads to an object that still has one; otherwise it
// builds a new object and remembers that.
Camera* CameraReflectionProbeOperations::GetProbeCamera()
{
    if (GameObject* object = PPtr<GameObject>(m_CameraObject).Resolve())
        if (Camera* camera = object->QueryComponent<Camera>())
            return camera;
    GameObject* object = CreateGameObject("Reflection Probes Camera", "Transform", nullptr);
    if (object == nullptr)
        return nullptr;
    object->SetHideFlags(kHiddenObjectFlags);
    Camera* camera = static_cast<Camera*>(AddComponent(*object, &TypeRecords::Camera));
    if (camera == nullptr)
        return nullptr;
    camera->SetHideFlags(kHiddenObjectFlags);
    // It renders only when a probe asks.
    camera->SetEnabled(false);
    m_CameraObject = object->GetInstanceID();
    return camera;
}

void CameraReflectionProbeOperations::RenderToCubemap(const ProbeCameraSetup& setup, ProbeTexture* target,
                                                      uint32_t faceMask)
{
    // The texture is resolved first, so a lost target does not cause the camera to be made.
    RenderTexture* texture = TextureOf(target);
    Camera* camera = texture != nullptr ? GetProbeCamera() : nullptr;
    if (camera == nullptr)
        return;
    if (Transform* transform = camera->GetTransformPtr())
        transform->SetPosition(setup.position);
    // Every setting is written on each render, because the camera is shared and still holds those
    // of the previous probe.
    camera->SetOrthographic(setup.orthographic);
    camera->SetOrthographicSize(setup.orthographicSize);
    camera->SetAspect(setup.aspect);
    camera->SetHDR(setup.hdr);
    camera->SetNear(setup.nearClip);
    camera->SetFar(setup.farClip);
    camera->SetClearFlags(uint32_t(setup.clearFlags));
    camera->SetCullingMask(setup.cullingMask);
    camera->SetBackgroundColor(setup.background);
    // The face mask matters only for a cube; a 2D target gets a single render whatever the mask
    // says.
    if (texture->GetDimension() == kTexDimCUBE)
    {
        camera->RenderToCubemap(texture, int(faceMask), &Camera::DefaultPerformRenderFunction::Instance(), 1);
        return;
    }
    // A card's texture: one render into it.
    camera->SetTargetTexture(texture);
    camera->StandaloneRender(0, nullptr, core::string(), Camera::DefaultPerformRenderFunction::Instance());
    // Detached again so that the shared camera does not go on pointing at a texture its probe may
    // destroy.
    camera->SetTargetTexture(nullptr);
}

// The mip bounds are cast to unsigned and must not be negative: -1 would arrive as 4294967295.
int32_t CameraReflectionProbeOperations::ConvolveCubemap(ProbeTexture* source, ProbeTexture* scratch, int32_t flag,
                                                         uint32_t faceMask, int32_t startMip, int32_t endMip,
                                                         bool finalPass)
{
    return CubemapBlurMips(TextureOf(source), TextureOf(scratch), flag, faceMask, uint32_t(startMip), uint32_t(endMip),
                           finalPass);
}

void CameraReflectionProbeOperations::CopyCubemap(ProbeTexture* source, ProbeTexture* destination)
{
    RenderTexture* from = TextureOf(source);
    // Blending a cubemap with itself gives back its own colours, so the blend serves as a copy.
    CubemapBlend(from, from, TextureOf(destination), 1.0f);
}

bool CameraReflectionProbeOperations::CanRenderMipmaps() const
{
    return GetGraphicsCaps().hasRenderTargetMips;
}
