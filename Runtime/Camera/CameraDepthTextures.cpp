/*
 * Draws a camera's depth and depth-normals textures for later shaders to sample, and renders a
 * camera into the six faces of a cubemap. RenderDepthTextures decides which textures the frame
 * needs and calls one method for each; both take a pooled buffer, draw into it, keep it in a
 * member and bind it as a global shader texture. Those members hold the buffers until the next
 * draw of the same kind or ReleaseDepthTextures. RenderToCubemap borrows the camera: it saves the
 * target, projection and path fields, draws each requested face into one temporary, moves the
 * pixels to the destination and puts the fields back.
 */
#include "Runtime/Camera/Camera.h"

#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture/Cubemap.h"
#include "Runtime/Graphics/RenderTexture/RenderTargetClear.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Player/PluginInterface.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>

namespace
{
// Bits of the depth texture mode; they combine, so a mode of 3 asks for both textures.
constexpr uint32_t kDepthTextureBit = 1;
constexpr uint32_t kDepthNormalsTextureBit = 2;
// No device of this engine lets a deferred path hand over its own depth.
constexpr bool kDeviceHasDeferredDepth = false;

// The shader names and the keyword index used here, looked up once and then reused for every
// frame.
struct DepthNames
{
    FastPropertyName depth, lastDepth, depthNormals, lastDepthNormals;
    int softParticles;

    DepthNames()
    {
        depth.Init("_CameraDepthTexture");
        lastDepth.Init("_LastCameraDepthTexture");
        depthNormals.Init("_CameraDepthNormalsTexture");
        lastDepthNormals.Init("_LastCameraDepthNormalsTexture");
        softParticles = ShaderKeywordMap::Create("SOFTPARTICLES_ON");
    }
};

const DepthNames& Names()
{
    // A function-local static is built on the first call rather than at program start, so the
    // keyword is not created before some camera needs it.
    static const DepthNames names;
    return names;
}

// Path values 2 and 3 count as deferred; any other value does not.
bool IsDeferred(int32_t path)
{
    return path == 2 || path == 3;
}

// Takes the pointer by reference and clears it even when the pool is already gone, so a second
// call on the same member does nothing.
void ReturnToPool(RenderTexture*& texture)
{
    if (texture != nullptr)
        if (RenderTextureManager* pool = GetRenderTextureManagerPointer())
            pool->ReleaseTempBuffer(texture);
    texture = nullptr;
}

// Binds one texture under both the current and the "last" name, so shaders reading either see the
// same image. Without a global property sheet nothing is bound.
void PublishGlobal(FastPropertyName name, FastPropertyName lastName, RenderTexture* texture)
{
    if (ShaderPropertySheet* globals = GetGlobalShaderProperties())
    {
        BindRenderTextureToSheet(texture, name, *globals);
        BindRenderTextureToSheet(texture, lastName, *globals);
    }
}

// The view rotation rows (right, up, back) of each cube face.
const float kCubeFaces[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};
} // namespace

// Builds a world-to-camera matrix for one face, seen from the given position. Each table row is a
// camera axis in world space, with the third pointing backwards. Face 0 has (-1, 0, 0) there, so a
// point 2 units along +X from the camera gets view z = -2, which is in front of it. The face must
// be 0 to 5, as it indexes the table unchecked.
Matrix4x4f CubeFaceViewMatrix(int face, const Vector3f& position)
{
    Matrix4x4f rotation;
    rotation.SetIdentity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            rotation.Get(row, column) = kCubeFaces[face][row][column];
    // The negated position moves the camera to the origin, so that the rotation turns the world
    // about the camera itself.
    Matrix4x4f translation;
    translation.SetTranslate(Vector3f(-position.x, -position.y, -position.z));
    rotation.Multiply(translation);
    return rotation;
}

// Works out the set of textures from the camera's mode and its rendering path, then draws depth
// before depth-normals. The soft particle keyword is settled here too, since it depends on whether
// a depth texture will exist.
void Camera::RenderDepthTextures(CameraCullingResult& results, ShaderPassContext& context)
{
    const DepthNames& names = Names();
    // Keywords outlive a single camera in the shared context, so the keyword is cleared first and
    // turned on only for a camera that qualifies.
    context.keywords.Set(names.softParticles, false);
    const bool softParticles = !m_Orthographic && GetCurrentQualitySetting().softParticles;
    const int32_t path = CalculateRenderingPath();
    const bool deferred = IsDeferred(path);
    // A deferred path needs no look at the mode, because the depth bit is added for it below.
    if (softParticles && deferred)
        context.keywords.Set(names.softParticles, true);

    // Works on a local copy, leaving the camera's own setting alone. On a deferred path a mode of
    // 0 becomes 1, and a mode of 2 becomes 3 and then 1: depth is added and depth-normals dropped.
    // Other paths keep the mode as it is.
    uint32_t mode = m_DepthTextureMode;
    if (deferred)
    {
        if (!kDeviceHasDeferredDepth)
            mode |= kDepthTextureBit;
        else
            mode &= ~kDepthTextureBit;
        mode &= ~kDepthNormalsTextureBit;
    }
    // Screen-space shadows of the main directional light need the depth
    // texture too; shadows come with the lighting module.

    if (mode == 0 || !GetGraphicsCaps().hasRenderToDepthTexture || !IsValidToRender())
        return;
    // Soft particles do not request a depth texture by themselves: on a non-deferred path the
    // keyword follows only if the mode already has the depth bit.
    if ((mode & kDepthTextureBit) != 0 && softParticles)
        context.keywords.Set(names.softParticles, true);
    bool rendered = false;
    if ((mode & kDepthTextureBit) != 0)
    {
        // The hooks bracket the pass, with 1 before and 0 after, and both run even if the pass
        // returns early for want of a buffer.
        CallCameraRenderHooks(1, kCameraRenderPassDepthTexture);
        RenderDepthTexture(results, context);
        CallCameraRenderHooks(0, kCameraRenderPassDepthTexture);
        rendered = true;
    }
    if ((mode & kDepthNormalsTextureBit) != 0)
    {
        CallCameraRenderHooks(1, kCameraRenderPassDepthNormalsTexture);
        RenderDepthNormalsTexture(results, context);
        CallCameraRenderHooks(0, kCameraRenderPassDepthNormalsTexture);
        rendered = true;
    }
    GfxDevice* device = GetGfxDevice();
    const int renderer = device != nullptr ? device->GetRenderer() : 0;
    // The passes leave their own texture active, so on these renderers the camera's current target
    // is bound again. With no device the value is 0 and nothing is rebound.
    if (rendered && (renderer == 8 || renderer == 11 || renderer == 17))
        RenderTexture::SetActive(m_CurrentTargetTexture, 0, -1);
}

// Replaces the camera's depth texture with a freshly drawn one. If the pool or a buffer is
// unavailable, the member stays null and nothing is published.
void Camera::RenderDepthTexture(CameraCullingResult& results, ShaderPassContext& context)
{
    // The previous texture goes back before a new one is requested, so the camera never holds two
    // from this pass.
    ReturnToPool(m_DepthTexture);
    RenderTextureManager* pool = GetRenderTextureManagerPointer();
    if (pool == nullptr)
        return;
    RenderTexture* texture = pool->GetTempBuffer(-1, -1, kDepthFormat24, kRTFormatDepth, 0, 0, 1);
    if (texture == nullptr)
        return;
    m_DepthTexture = texture;
    texture->SetName("Camera DepthTexture");
    texture->SetFilterMode(0);
    RenderTexture::SetActive(texture);
    // Clearing acts on the active target, so it has to follow SetActive.
    ClearRenderTarget(kClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0, context);
    SetupRender(context, GetCameraMatrices(), 0);

    ExecuteCameraEvent(*this, 0, context, nullptr);
    // Without cull data there is nothing to draw, but the cleared texture is still published.
    if (CullRenderData* data = results.loopResults.cullRenderData)
        RenderDepthPass(*data, results.loopResults.replacement, context);
    if (GfxDevice* device = GetGfxDevice())
        device->SetUserBackfaceMode(false);
    // Published before event 1 runs, so that work attached to that event can already sample the
    // finished texture.
    PublishGlobal(Names().depth, Names().lastDepth, texture);
    ExecuteCameraEvent(*this, 1, context, nullptr);
}

// Follows the same steps as RenderDepthTexture, but draws with a replacement shader into a colour
// buffer and uses events 2 and 3.
void Camera::RenderDepthNormalsTexture(CameraCullingResult& results, ShaderPassContext& context)
{
    // Looked up before anything is released: with no shader the method returns with the member
    // untouched.
    Shader* shader = GetEnabledBuiltinShader(&GraphicsSettings::m_DepthNormals);
    if (shader == nullptr)
        return;
    ReturnToPool(m_DepthNormalsTexture);
    RenderTextureManager* pool = GetRenderTextureManagerPointer();
    if (pool == nullptr)
        return;
    RenderTexture* texture = pool->GetTempBuffer(-1, -1, kDepthFormat24, kRTFormatARGB32, 0, 0, 1);
    if (texture == nullptr)
        return;
    m_DepthNormalsTexture = texture;
    texture->SetName("Camera DepthNormalsTexture");
    texture->SetFilterMode(0);
    RenderTexture::SetActive(texture);
    ClearRenderTarget(kClearAll, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0, context);
    SetupRender(context, GetCameraMatrices(), 0);

    ExecuteCameraEvent(*this, 2, context, nullptr);
    if (CullRenderData* data = results.loopResults.cullRenderData)
        RenderReplacementPass(*data, shader, "RenderType", context);
    if (GfxDevice* device = GetGfxDevice())
        device->SetUserBackfaceMode(false);
    PublishGlobal(Names().depthNormals, Names().lastDepthNormals, texture);
    ExecuteCameraEvent(*this, 3, context, nullptr);
}

void Camera::ReleaseDepthTextures()
{
    ReturnToPool(m_DepthTexture);
    ReturnToPool(m_DepthNormalsTexture);
}

// Renders the faces whose bits are set in faceMask into a Cubemap or a cube RenderTexture. A null
// function means the default one. Returns false if the target is rejected, a resource is lacking
// or a face was skipped; a mask of 0 draws no face and still returns true.
bool Camera::RenderToCubemap(Texture* target, int faceMask, PerformRenderFunction* function, int scaleFactor)
{
    // A null target fails both casts and ends in the last error branch. Later code tests these two
    // pointers to choose between reading pixels back and blitting.
    Cubemap* cubemap = dynamic_cast<Cubemap*>(target);
    RenderTexture* cubeTexture = dynamic_cast<RenderTexture*>(target);
    GfxDevice* device = GetGfxDevice();
    if (cubemap != nullptr)
    {
        if (!cubemap->GetIsReadable())
        {
            LogReport(kLogModeError, "Unable to render to cubemap, make sure it's marked as'Readable'",
                      GetInstanceID());
            return false;
        }
        if (device == nullptr || !IsValidReadPixelsFormat(cubemap->GetTextureFormat(), device->GetRenderer()))
        {
            LogReport(kLogModeError,
                      "Unsupported texture format to render to cubemap - needs to be RGBA32, ARGB32, RGB24, RGBAFloat "
                      "or RGBAHalf",
                      GetInstanceID());
            return false;
        }
    }
    else if (cubeTexture != nullptr)
    {
        if (cubeTexture->GetDimension() != kTexDimCUBE)
        {
            LogReport(kLogModeError, "Render texture must be a cubemap", GetInstanceID());
            return false;
        }
    }
    else
    {
        LogReport(kLogModeError, "A valid Cubemap texture or render texture must be provided", GetInstanceID());
        return false;
    }
    if (device == nullptr || !GetGraphicsCaps().hasRenderToCubemap)
        return false;
    // Remembers whether this call opened the frame, because a frame opened by the caller must not
    // be ended here. Every exit below has to honour it.
    bool beganFrame = false;
    if (!device->IsInsideFrame())
    {
        device->BeginFrame();
        beganFrame = true;
    }
    if (!device->IsValidState())
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    UpdateAllRenderers();
    const int size = target->GetDataWidth();
    // Factors below 1 count as 1. With a face size of 256 and a factor of 2 the temporary is 512
    // by 512, and is scaled down to 256 after each face.
    const int scale = std::max(scaleFactor, 1);
    const int32_t format =
        cubemap != nullptr ? device->GetDefaultRenderTextureFormat() : cubeTexture->GetDesc().colorFormat;
    const int32_t antiAliasing = cubemap != nullptr ? 1 : cubeTexture->GetDesc().antiAliasing;
    RenderTextureManager* pool = GetRenderTextureManagerPointer();
    RenderTexture* temporary =
        pool != nullptr ? pool->GetTempBuffer(scale * size, scale * size, kDepthFormat24, format, 0, 0, antiAliasing)
                        : nullptr;
    if (temporary == nullptr)
    {
        LogReport(kLogModeError, "Error while rendering to cubemap - failed to get temporary render texture",
                  GetInstanceID());
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    GfxCachedRenderState savedState;
    // Saved only after the last early return, so the failure paths above have no state to restore.
    device->SaveRenderState(savedState);
    bool skippedFace = false;
    {
        // The stack scope ends with this block, after the camera's fields are back and before the
        // device state is restored.
        SingleCameraStackScope stack(*this);
        // Everything changed below is put back after the faces.
        RenderTexture* savedTarget = GetTargetTexture();
        RenderSurface* savedColors[8];
        RenderTexture* savedColorTextures[8];
        // All 8 slots are copied whatever the count, so the arrays can be handed back whole.
        std::copy(m_TargetColorBuffers, m_TargetColorBuffers + 8, savedColors);
        std::copy(m_TargetColorTextures, m_TargetColorTextures + 8, savedColorTextures);
        const int32_t savedCount = m_TargetColorBufferCount;
        RenderSurface* const savedDepth = m_TargetDepthBuffer;
        const bool savedExplicit = m_ExplicitTargetBuffers;
        const int32_t savedPath = m_RenderingPath;
        const float savedFov = m_FieldOfView;
        const float savedAspect = m_Aspect;
        const bool savedImplicitAspect = m_ImplicitAspect;
        const MatricesState savedMatrices = GetMatricesState();

        SetTargetTextureForRender(temporary);
        // The stack was begun for the camera's own target: the faces draw
        // into the temporary.
        stack.GetState().InitForSingleCamera(*this);
        // Six square views of 90 degrees each meet at their edges and cover the whole sphere;
        // another angle would leave gaps or overlaps.
        m_FieldOfView = 90.0f;
        m_Aspect = 1.0f;
        m_ImplicitAspect = false;
        SetDirtyProjection();
        // Paths 1 and 3 are kept; any other, including 2, is rendered as 1 for the faces.
        if (m_RenderingPath != 1 && m_RenderingPath != 3)
            m_RenderingPath = 1;
        device->SetInvertWinding(true);
        if (cubeTexture != nullptr && !cubeTexture->IsCreated())
            cubeTexture->Create();

        Transform* transform = GetTransformPtr();
        // Read once, so that all faces share one viewpoint.
        const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        ShaderPassContext& context = GetGlobalShaderPassContext();
        Material* copy = GetBlitCopyMaterial(false);
        const bool flipped = device->GetCachedState().invertProjectionMatrix != 0;
        for (int face = 0; face < 6; ++face)
        {
            // Bit n selects face n: a mask of 5 renders faces 0 and 2.
            if ((faceMask & (1 << face)) == 0)
                continue;
            // Set again for each face, so a render starts from the temporary whatever the previous
            // one left here.
            m_CurrentTargetTexture = temporary;
            SetWorldToCameraMatrix(CubeFaceViewMatrix(face, position));
            PerformRenderFunction& perform = function != nullptr ? *function : DefaultPerformRenderFunction::Instance();
            // Under a render pipeline each face is the pipeline's render.
            if (IsScriptableRenderPipelineActive())
            {
                UpdateVelocity();
                RenderScriptable(context, perform, nullptr);
            }
            else
            {
                // Each face looks in another direction and needs its own culling. The results must
                // live until the render and the clean-up after it are done.
                CameraCullingResult* results = CORVA_NEW(CameraCullingResult, kMemRenderer)();
                StandaloneCull(nullptr, core::string(), *results);
                UpdateVelocity();
                RenderWithFunction(*results, context, nullptr, kRenderFlagStandalone | kRenderFlagSetViewport, perform,
                                   nullptr, nullptr);
                ClearIntermediateRenderers();
                CORVA_DELETE(results, kMemRenderer);
            }

            if (cubeTexture != nullptr)
            {
                RenderTexture::SetActive(cubeTexture, 0, face);
                ImageFilters::BlitMaterial(context, temporary, cubeTexture, 0, copy, 0, 0, face);
            }
            else if (scale < 2)
            {
                // ReadPixels is given no source, so the texture to read must be made active first.
                RenderTexture::SetActive(temporary);
                cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, flipped, false);
            }
            else
            {
                // The cubemap face takes size by size pixels, so the larger image is first blitted
                // into a buffer of that size, which is returned within the same turn.
                RenderTexture* small = pool->GetTempBuffer(size, size, kDepthFormatNone, format, 0, 0, 1);
                if (small == nullptr)
                {
                    LogReport(kLogModeError,
                              "Error while rendering to cubemap - failed to get temporary render texture",
                              GetInstanceID());
                    // Only this face is lost: the loop goes on with the others, and the flag makes
                    // the final result false.
                    skippedFace = true;
                    continue;
                }
                ImageFilters::BlitMaterial(context, temporary, small, 0, copy, 0, kBlitRebindDestination, -1);
                RenderTexture::SetActive(small);
                cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, flipped, false);
                pool->ReleaseTempBuffer(small);
            }
        }

        SetMatricesState(savedMatrices);
        m_RenderingPath = savedPath;
        m_FieldOfView = savedFov;
        m_Aspect = savedAspect;
        m_ImplicitAspect = savedImplicitAspect;
        SetAllDirty();
        SetTargetBuffersImpl(savedTarget, savedCount, savedColors, savedDepth, savedColorTextures);
        // Written after SetTargetBuffersImpl, so the saved flag is the last value stored.
        m_ExplicitTargetBuffers = savedExplicit;
        m_CurrentTargetTexture = savedTarget;
    }
    device->RestoreRenderState(savedState);
    device->SetInvertWinding(false);
    pool->ReleaseTempBuffer(temporary);
    if (cubemap != nullptr)
    {
        // Done once after all the faces, and also when one was skipped, so the faces that were
        // read are kept.
        cubemap->SetStoredColorSpace(1);
        cubemap->UpdateImageData();
    }
    if (beganFrame)
        device->EndFrame();
    return !skippedFace;
}
