/*
 * Sets up what the camera code needs outside any one camera: shader property names, block pools
 * for intermediate renderers, and the function that gives will-render callbacks their matrices.
 * The names are registered while static objects are constructed. The rest hangs on registration
 * objects that pair a start-up function with a clean-up function. Pools are shared through one
 * table, which start-up fills, shutdown empties and the lookup at the end reads.
 */
#include "Runtime/Camera/CameraRegistrations.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/Containers/FixedBlockPool.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

namespace
{
// The shader properties the camera unit uses, registered before start-up.
const char* const kPropertyNames[] = {
    "_CameraDepthTexture",
    "_CameraDepthNormalsTexture",
    "_LastCameraDepthTexture",
    "_LastCameraDepthNormalsTexture",
    "_Reflection",
    "_MainTex",
    "_Texel",
    "_Level",
    "_Scale",
    "_Radius",
    "_TexA",
    "_TexB",
    "_value",
    "_FlareTexture",
    "_CameraDepthTexture_ST",
    "_CameraDepthNormalsTexture_ST",
    "_LastCameraDepthTexture_ST",
    "_LastCameraDepthNormalsTexture_ST",
};
// Derived from the array, so a name added above is registered without another edit.
constexpr size_t kPropertyCount = sizeof(kPropertyNames) / sizeof(kPropertyNames[0]);

// Its constructor does the registering, so the single static instance below is what makes the
// names known.
struct CameraPropertyNames
{
    FastPropertyName names[kPropertyCount];
    TexturePropertyNames mainTexture{"_MainTex", "_MainTex_ST", "_MainTex_TexelSize", "_MainTex_HDR"};

    CameraPropertyNames()
    {
        for (size_t i = 0; i < kPropertyCount; ++i)
            names[i].Init(kPropertyNames[i]);
    }
};
CameraPropertyNames s_PropertyNames;

// Intermediate renderers are drawing faces without components; until their
// classes stand, a block holds a renderer's drawing face.
constexpr uint32_t kIntermediateRendererSize = uint32_t((sizeof(BaseRenderer) + 15) / 16 * 16);

struct NamedPool
{
    // Compared by content in the lookup, so callers may pass any string with the same text.
    const char* name;
    FixedBlockPool* pool;
};
// The instanced and indirect kinds are the instancing draws' renderers; their
// pools live here with the others so that one lookup serves every kind.
NamedPool s_Pools[] = {{"MeshIntermediateRenderer", nullptr},
                       {"CanvasBatchIntermediateRenderer", nullptr},
                       {"InstancedMeshIntermediateRenderer", nullptr},
                       {"IndirectMeshIntermediateRenderer", nullptr}};

void CreatePools(void*)
{
    // The null check keeps an existing pool if this runs again, so blocks already handed out stay
    // valid. Block size is rounded up to a multiple of 16 to match the alignment passed last: a
    // 200-byte face would take 208.
    for (NamedPool& entry : s_Pools)
        if (entry.pool == nullptr)
            entry.pool = CORVA_NEW(FixedBlockPool, kMemPoolAlloc)(kMemPoolAlloc, kIntermediateRendererSize,
                                                                  kIntermediateRendererSize, 16);
}

void DestroyPools(void*)
{
    for (NamedPool& entry : s_Pools)
    {
        CORVA_DELETE(entry.pool, kMemPoolAlloc);
        // Back to null so that the lookup stops giving out a freed pool and a later start-up makes
        // a new one.
        entry.pool = nullptr;
    }
}

void ForgetMaterialsAtShutdown(void*)
{
    ForgetBlitCopyMaterials();
}

// Will-render callbacks see the camera that renders now, with its matrices.
bool CurrentCameraMatricesForWillRender(const void*& camera, RendererWillRenderMatrices& matrices)
{
    RenderManager* manager = GetRenderManager();
    // The manager's current camera may be null or of another class; the cast turns both into null,
    // and the outputs are then left unwritten.
    Camera* current = manager != nullptr ? dynamic_cast<Camera*>(manager->GetCurrentCamera()) : nullptr;
    if (current == nullptr)
        return false;
    const CameraMatrices cameraMatrices = current->GetCameraMatrices();
    camera = current;
    matrices.view = cameraMatrices.worldToCamera;
    matrices.projection = cameraMatrices.projection;
    // Starts as the projection and is multiplied in place, giving projection times view, so a
    // point is taken to view space first.
    matrices.viewProjection = cameraMatrices.projection;
    matrices.viewProjection.Multiply(cameraMatrices.worldToCamera);
    return true;
}

void InstallWillRenderMatrices(void*)
{
    SetCurrentCameraMatricesFunction(&CurrentCameraMatricesForWillRender);
}

void RemoveWillRenderMatrices(void*)
{
    SetCurrentCameraMatricesFunction(nullptr);
}

RegisterRuntimeInitializeAndCleanup s_PoolRegistration(&CreatePools, &DestroyPools);
RegisterRuntimeInitializeAndCleanup s_WillRenderRegistration(&InstallWillRenderMatrices, &RemoveWillRenderMatrices);
// Needs no start-up step, hence the null first argument.
RegisterRuntimeInitializeAndCleanup s_BlitMaterialRegistration(nullptr, &ForgetMaterialsAtShutdown);
} // namespace

FixedBlockPool* GetIntermediateRendererPool(const char* name)
{
    // A null name matches no entry and falls through to the null result.
    for (const NamedPool& entry : s_Pools)
        if (name != nullptr && std::strcmp(entry.name, name) == 0)
            return entry.pool;
    return nullptr;
}
