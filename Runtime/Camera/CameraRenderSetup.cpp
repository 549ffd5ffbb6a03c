/*
 * Prepares the device and the shaders for a camera: render target, viewport, matrices, built-in
 * shader values, clearing and sky. SetupRender is the entry, and it sets the target and viewport
 * only when its flag asks for that. The device matrices are set before the shader values because
 * some of those are derived from what the device then holds. m_CurrentTargetTexture links the
 * methods: it decides the buffers, the viewport and the HDR keyword, and setting the target may
 * replace it.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Billboard.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture/RenderTargetClear.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTimeValues.h"

#include <algorithm>
#include <cmath>

namespace
{
// The built-in slots the set-up writes, looked up once.
struct SetupSlots
{
    int cameraPosition, projectionParams, screenParams, zBufferParams, orthoParams, clipPlanes[6];
    int worldToCamera, cameraToWorld, cameraProjection, cameraInvProjection;
    int hdrKeyword;

    // Looks up names once, since the slots are needed at each camera set-up.
    SetupSlots()
    {
        FindVectorParam("_WorldSpaceCameraPos", cameraPosition);
        FindVectorParam("_ProjectionParams", projectionParams);
        FindVectorParam("_ScreenParams", screenParams);
        FindVectorParam("_ZBufferParams", zBufferParams);
        FindVectorParam("corva_OrthoParams", orthoParams);
        static const char* const kPlanes[6] = {"corva_CameraWorldClipPlanes0", "corva_CameraWorldClipPlanes1",
                                               "corva_CameraWorldClipPlanes2", "corva_CameraWorldClipPlanes3",
                                               "corva_CameraWorldClipPlanes4", "corva_CameraWorldClipPlanes5"};
        for (int i = 0; i < 6; ++i)
            FindVectorParam(kPlanes[i], clipPlanes[i]);
        FindMatrixParam("corva_WorldToCamera", worldToCamera);
        FindMatrixParam("corva_CameraToWorld", cameraToWorld);
        FindMatrixParam("corva_CameraProjection", cameraProjection);
        FindMatrixParam("corva_CameraInvProjection", cameraInvProjection);
        hdrKeyword = ShaderKeywordMap::Create("CORVA_HDR_ON");
    }
};

const SetupSlots& Slots()
{
    // Built at the first call, not during static construction, so the parameter tables are only
    // needed once a camera is set up.
    static const SetupSlots slots;
    return slots;
}

FastPropertyName ReflectionName()
{
    static FastPropertyName name = []
    {
        FastPropertyName n;
        n.Init("_Reflection");
        return n;
    }();
    return name;
}

void SetVector(GfxDevice& device, int slot, const Vector4f& value)
{
    // A negative slot means there is nowhere to write, so the value is dropped.
    if (slot >= 0)
        device.SetBuiltinVector(slot, value);
}

void SetMatrix(GfxDevice& device, int slot, const Matrix4x4f& value)
{
    if (slot >= 0)
        device.SetBuiltinMatrix(slot, value);
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // Works on a copy, so neither operand changes. The result is a times b, which applies b to a
    // point first.
    Matrix4x4f result = a;
    result.Multiply(b);
    return result;
}
} // namespace

CameraMatrices Camera::GetCameraMatrices() const
{
    CameraMatrices matrices;
    matrices.worldToCamera = GetWorldToCameraMatrix();
    matrices.projection = GetProjectionMatrix();
    // The translation of the camera-to-world matrix, so it agrees with the matrices even when they
    // do not follow the transform.
    matrices.position = GetCameraToWorldMatrix().GetPosition();
    return matrices;
}

void Camera::SetupRender(ShaderPassContext& context, uint32_t renderFlags)
{
    SetupRender(context, GetCameraMatrices(), renderFlags);
}

// Needs m_CurrentTargetTexture to be chosen already. Projection comes before view, and both before
// the shader values, which read the device's matrices back.
void Camera::SetupRender(ShaderPassContext& context, const CameraMatrices& matrices, uint32_t renderFlags)
{
    // Drawing without a texture counts as not HDR. The keyword is set either way, so the previous
    // camera's choice does not linger.
    m_UsingHDR = m_CurrentTargetTexture != nullptr &&
                 IsHDRRenderTextureFormat(RenderTextureFormat(m_CurrentTargetTexture->GetDesc().colorFormat));
    context.keywords.Set(Slots().hdrKeyword, m_UsingHDR);
    if ((renderFlags & kRenderFlagSetViewport) != 0)
        SetActiveTargetAndViewport();
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetProjectionMatrix(matrices.projection);
    device->SetViewMatrix(matrices.worldToCamera);
    SetCameraShaderProps(context, matrices);
    SetupBillboardParams(context.keywords, *device, GetCurrentQualitySetting().billboardsFaceCameraPosition,
                         matrices.worldToCamera, matrices.position);
}

// A texture that is neither the camera's target nor its first colour buffer is an intermediate one
// and is filled whole. A camera covering 960 by 1080 pixels on the right half of a screen draws at
// 0, 0 in such a texture, but at 960, 0 on its real target.
RectInt Camera::GetTargetViewport(bool backBuffer) const
{
    if (!backBuffer && m_CurrentTargetTexture != nullptr && m_CurrentTargetTexture != GetTargetTexture() &&
        m_CurrentTargetTexture != RenderTexture::FindBySurface(m_TargetColorBuffers[0]))
        return RectInt(0, 0, m_CurrentTargetTexture->GetDataWidth(), m_CurrentTargetTexture->GetDataHeight());
    return RoundViewportRect(GetScreenViewportRect());
}

// Binds colour and depth buffers, and returns whether the back buffer is now active, which the
// viewport choice needs. A current target texture wins over the camera's own buffers. Without a
// device it returns true.
bool Camera::SetActiveTargetBuffers()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return true;
    RenderSurface* colors[8] = {};
    RenderTexture* textures[8] = {};
    int count = 1;
    RenderSurface* depth;
    if (m_CurrentTargetTexture != nullptr)
    {
        colors[0] = m_CurrentTargetTexture->GetColorSurface();
        textures[0] = m_CurrentTargetTexture;
        depth = m_CurrentTargetTexture->GetDepthSurface();
    }
    else
    {
        // Kept within 1 to 8 to fit the arrays; a count of 0 still binds one buffer.
        count = std::clamp(m_TargetColorBufferCount, 1, 8);
        for (int i = 0; i < count; ++i)
        {
            colors[i] = m_TargetColorBuffers[i];
            textures[i] = m_TargetColorTextures[i];
        }
        // No first buffer means the screen.
        if (colors[0] == nullptr)
            colors[0] = device->GetBackBufferColorSurface();
        depth = m_TargetDepthBuffer;
        // Records the texture behind the bound buffer, so later code that looks at the current
        // target sees what is really drawn to. Buffers set explicitly leave the member null.
        if (!m_ExplicitTargetBuffers)
        {
            m_CurrentTargetTexture = m_TargetColorTextures[0] != nullptr ? m_TargetColorTextures[0]
                                                                         : RenderTexture::FindBySurface(colors[0]);
            textures[0] = m_CurrentTargetTexture;
        }
    }
    // An explicitly set depth buffer also replaces the depth of a current target texture taken
    // above.
    if (m_ExplicitTargetBuffers && m_TargetDepthBuffer != nullptr)
        depth = m_TargetDepthBuffer;
    if (depth == nullptr)
        depth = device->GetBackBufferDepthSurface();
    RenderTexture::SetActiveTargets(count, colors, depth, textures, 0, -1, 0, 0);
    return device->IsActiveRenderTargetBackBuffer();
}

void Camera::SetActiveTargetAndViewport()
{
    // A texture that cannot be created is dropped, and the camera falls back to its own buffers.
    if (m_CurrentTargetTexture != nullptr && !m_CurrentTargetTexture->IsCreated() && !m_CurrentTargetTexture->Create())
        m_CurrentTargetTexture = nullptr;
    // Binding comes first, because only then is it known whether the viewport is for the back
    // buffer.
    const bool backBuffer = SetActiveTargetBuffers();
    if (GfxDevice* device = GetGfxDevice())
        device->SetViewport(GetTargetViewport(backBuffer));
}

// Writes the camera's built-in shader values. It must follow the device's projection and view
// matrices, since the projection sign and the clip planes are read from the device.
void Camera::SetCameraShaderProps(ShaderPassContext&, const CameraMatrices& matrices)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    SetShaderTimeValues(-1.0f);
    const SetupSlots& slots = Slots();

    SetVector(*device, slots.cameraPosition,
              Vector4f(matrices.position.x, matrices.position.y, matrices.position.z, 0.0f));
    const float nearPlane = GetProjectionNear(), farPlane = GetProjectionFar();
    // The first value is -1 while the device flips the projection. A far plane of 0 gives 1 as its
    // inverse, avoiding a division by zero.
    SetVector(*device, slots.projectionParams,
              Vector4f(device->GetCachedState().invertProjectionMatrix ? -1.0f : 1.0f, nearPlane, farPlane,
                       farPlane == 0.0f ? 1.0f : 1.0f / farPlane));
    // The last two values are one plus the size of a pixel: a width of 1920 gives about 1.00052.
    const Rectf viewport = GetScreenViewportRect();
    SetVector(*device, slots.screenParams,
              Vector4f(viewport.width, viewport.height, 1.0f + 1.0f / viewport.width, 1.0f + 1.0f / viewport.height));
    // These values turn a depth-buffer value z into linear depth as 1 / (x * z + y). With near 1
    // and far 100, r is 100 and the usual case gives x = -99, y = 100: z = 0 yields 0.01 and z = 1
    // yields 1. With reversed depth x = 99, y = 1, so z = 1 yields 0.01 and z = 0 yields 1.
    const float r = nearPlane == 0.0f ? farPlane : farPlane / nearPlane;
    if (GetGraphicsCaps().usesReverseZ)
        SetVector(*device, slots.zBufferParams, Vector4f(r - 1.0f, 1.0f, (r - 1.0f) / farPlane, 1.0f / farPlane));
    else
        SetVector(*device, slots.zBufferParams, Vector4f(1.0f - r, r, (1.0f - r) / farPlane, r / farPlane));

    const Matrix4x4f& p = matrices.projection;
    // A last row of 0, 0, 0, 1 leaves w at 1, so there is no perspective division. Testing the
    // matrix itself also covers custom projections.
    const bool orthographicProjection =
        p.Get(3, 0) == 0.0f && p.Get(3, 1) == 0.0f && p.Get(3, 2) == 0.0f && p.Get(3, 3) == 1.0f;
    // Half width and half height of the view: size 5 with aspect 1.6 gives 8 and 5.
    SetVector(*device, slots.orthoParams,
              Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, orthographicProjection ? 1.0f : 0.0f));

    // Shaders get a view space with the opposite z direction from the device's view matrix: a
    // point at view z -10 arrives as 10.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    const Matrix4x4f worldToCamera = Multiply(flip, matrices.worldToCamera);
    SetMatrix(*device, slots.worldToCamera, worldToCamera);
    Matrix4x4f cameraToWorld;
    const float determinant = worldToCamera.GetDeterminant();
    // A camera scaled almost to nothing has no usable inverse, so zero is sent instead of huge
    // numbers. A uniform scale of 0.00001 has determinant 1e-15, whose square 1e-30 is below the
    // limit; squaring also makes the sign irrelevant.
    if (determinant * determinant < 1e-25f || !Matrix4x4f::InvertAffine(worldToCamera, cameraToWorld))
        cameraToWorld.SetZero();
    SetMatrix(*device, slots.cameraToWorld, cameraToWorld);
    SetMatrix(*device, slots.cameraProjection, p);
    Matrix4x4f inverseProjection;
    Matrix4x4f::Invert(p, inverseProjection);
    SetMatrix(*device, slots.cameraInvProjection, inverseProjection);

    // Uses the projection as the device holds it, not the one passed in, so the planes match what
    // is really drawn.
    const Matrix4x4f deviceViewProjection =
        Multiply(device->GetCachedState().builtinMatrices[kBuiltinMatrixDeviceProjection], device->GetViewMatrix());
    Plane planes[kCullingPlaneCount];
    ExtractCullingPlanes(deviceViewProjection, planes);
    for (int i = 0; i < kCullingPlaneCount; ++i)
        SetVector(*device, slots.clipPlanes[i], Vector4f(planes[i].a, planes[i].b, planes[i].c, planes[i].d));

    // Multiplied on the right, so the world is mirrored in y before the view is applied: a point
    // at 1, 2, 3 is seen as if at 1, -2, 3.
    Matrix4x4f reflectionFlip;
    reflectionFlip.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
    if (ShaderPropertySheet* globals = GetGlobalShaderProperties())
        globals->SetMatrix(ReflectionName(), Multiply(worldToCamera, reflectionFlip));
    // Tells the device that the built-in values changed, so it comes after the last of them is
    // written.
    device->SetBuiltinParamsChanged();
}

// Falls back in steps: a missing or disabled component, or one without a material, leads to the
// render settings, and without those the result is null.
Material* Camera::GetSkyboxMaterial() const
{
    // An enabled skybox component of the camera's game object with a
    // material wins over the render settings' sky.
    if (const GameObject* gameObject = GetGameObjectPtr())
        if (const Skybox* skybox = gameObject->QueryComponent<Skybox>(); skybox != nullptr && skybox->GetEnabled())
            if (Material* material = ResolveSkyComponentMaterial(*skybox))
                return material;
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? PPtr<Material>(settings->m_SkyboxMaterial.instanceID).Resolve() : nullptr;
}

// Clears the camera's part of the active target according to its clear flags. A camera set to
// clear with a sky but having no sky material clears everything with the background colour
// instead.
void Camera::Clear(bool colorOnly)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Material* skybox = GetSkyboxMaterial();
    const int32_t flags = GetClearFlags();
    ColorRGBAf color(0.0f, 0.0f, 0.0f, 0.0f);
    uint32_t mask;
    // The sky will cover the colour, so it is cleared only where the graphics capabilities ask for
    // it.
    if (skybox != nullptr && flags == kClearSkybox)
        mask = GetGraphicsCaps().clearsColorUnderSkybox ? kClearAll : kClearDepth | kClearStencil;
    else
    {
        color = m_BackGroundColor;
        // In linear colour space the background is converted, since it is stored as a gamma value:
        // 0.5 becomes about 0.21. Alpha stays as it is.
        if (GetActiveColorSpace() == 1)
            color = ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b),
                               color.a);
        switch (flags)
        {
        case kClearDepthOnly:
            mask = kClearDepth | kClearStencil;
            break;
        case kClearNothing:
            return;
        default:
            mask = kClearAll;
            break;
        }
    }
    // Can leave nothing: a depth-only clear has no colour bit, so the mask becomes 0 and the
    // method returns.
    if (colorOnly)
        mask &= kClearColor;
    if (mask == 0)
        return;
    // The scissor keeps the clear inside the viewport, so a camera on half the screen does not
    // wipe the other half. It is off afterwards, whatever it was before.
    device->SetScissorRect(GetTargetViewport(device->IsActiveRenderTargetBackBuffer()));
    ClearRenderTarget(mask, color, 1.0f, 0, GetGlobalShaderPassContext());
    device->DisableScissor();
}

void Camera::RenderSkybox()
{
    // With no sky to draw, the events around it are not run either.
    if (GetClearFlags() != kClearSkybox || GetSkyboxMaterial() == nullptr)
        return;
    ShaderPassContext& context = GetGlobalShaderPassContext();
    ExecuteCameraEvent(*this, 14, context, nullptr);
    if (GetCameraRenderHooks().drawSkybox != nullptr)
        GetCameraRenderHooks().drawSkybox(*this);
    ExecuteCameraEvent(*this, 15, context, nullptr);
}

// Answers types 2 to 4 from the camera's own textures, which may be null, and leaves the others to
// the current camera stack.
RenderTexture* Camera::GetBuiltinRenderTexture(int32_t type) const
{
    switch (type)
    {
    case 2:
        return m_CurrentTargetTexture;
    case 3:
        return m_DepthTexture;
    case 4:
        return m_DepthNormalsTexture;
    default:
        break;
    }
    const CameraStackRenderingState* stack = GetCurrentCameraStackState();
    // The check covers the currently active texture too, so without a stack that type also gives
    // null.
    if (stack == nullptr)
        return nullptr;
    return type == kBuiltinTemporaryCurrentActive ? RenderTexture::GetActive(0) : stack->GetBuiltinTexture(type);
}
