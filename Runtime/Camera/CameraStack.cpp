/*
 * Groups neighbouring cameras that draw into the same target into stacks, then decides for each
 * stack whether it renders into an intermediate texture, straight into its target or into the back
 * buffer. The render manager drives this through a static operations object: splitting, then begin
 * and end around each stack. The userData pointer of a stack carries the link, first to the built
 * CameraStack and, from begin to end, to a heap-allocated rendering state. Camera methods and the
 * render-texture hooks find that state through the manager's current stack. A camera rendering on
 * its own gets the same state from a scope object instead.
 */
#include "Runtime/Camera/CameraStack.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>

namespace
{
constexpr int32_t kRenderPathDeferredLighting = 2;
constexpr int32_t kRenderPathDeferredShading = 3;
constexpr uint32_t kIntermediateFlags = 134;

bool TierUsesHDR()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetTierSettings().useHDR;
}

int32_t TierHDRMode()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? settings->GetTierSettings().hdrMode : 0;
}

bool IsDeferredPath(int32_t path)
{
    return path == kRenderPathDeferredLighting || path == kRenderPathDeferredShading;
}

bool SupportsRenderTextureFormat(int32_t format)
{
    // The range test must come first, because the format indexes the capability table directly.
    return format >= 0 && format < kRenderTextureFormatCount && GetGraphicsCaps().supportsRenderTextureFormat[format];
}

bool NeedsIntermediate(const Camera& camera)
{
    return camera.HasImageFilters() || camera.GetForceIntoRT();
}

// The render manager's stacks, built from its lists every frame.
class StackOperations : public CameraStackOperations
{
public:
    // Consecutive Camera components are collected into a run and split by key; any other camera
    // ends the run. With A and B sharing a key, then a non-Camera X, then C, stacks becomes {A,B},
    // {X}, {C}, m_Stacks holds two entries and firstOfRun is {0, 2}.
    void SplitIntoStacks(const std::vector<RenderManagerCamera*>& cameras,
                         std::vector<CameraStackState>& stacks) override
    {
        // Camera components form stacks; any other camera is a stack of its own.
        m_Stacks.clear();
        stacks.clear();
        // Maps an index in m_Stacks to its index in stacks; the two differ once a non-Camera entry
        // sits between runs.
        std::vector<size_t> firstOfRun;
        dynamic_array<Camera*> run(kMemTempAlloc);
        std::vector<CameraStack> built;
        auto flush = [&]
        {
            if (run.empty())
                return;
            BuildCameraStacks(run, built);
            for (CameraStack& stack : built)
            {
                m_Stacks.push_back(std::move(stack));
                stacks.emplace_back();
                firstOfRun.push_back(stacks.size() - 1);
            }
            run.clear();
        };
        for (RenderManagerCamera* camera : cameras)
        {
            if (Camera* component = dynamic_cast<Camera*>(camera))
            {
                run.push_back(component);
                continue;
            }
            // The pending run goes out before this camera's own stack, otherwise the rendering
            // order of the list would be lost.
            flush();
            stacks.push_back(CameraStackState{{camera}, camera, nullptr});
        }
        flush();
        // Pointers into m_Stacks are taken only now, when it has stopped growing; a push_back
        // after this could reallocate and leave userData dangling.
        for (size_t i = 0; i < m_Stacks.size(); ++i)
        {
            CameraStackState& stack = stacks[firstOfRun[i]];
            // Stacks hold instance IDs, so each is resolved again and one that no longer resolves
            // is skipped.
            for (int32_t id : m_Stacks[i].cameras)
                if (Camera* camera = PPtr<Camera>(id).Resolve())
                    stack.cameras.push_back(camera);
            stack.userData = &m_Stacks[i];
        }
    }

    // Swaps userData from the CameraStack to a new rendering state that the stack then owns until
    // EndStack. Stacks of non-Camera cameras have null userData and get no state.
    void BeginStack(CameraStackState& stack, bool) override
    {
        const CameraStack* source = static_cast<const CameraStack*>(stack.userData);
        if (source == nullptr)
            return;
        CameraStackRenderingState* state = CORVA_NEW(CameraStackRenderingState, kMemRenderer)();
        state->InitFromStack(*source);
        stack.userData = state;
    }

    void EndStack(CameraStackState& stack) override
    {
        CameraStackRenderingState* state = static_cast<CameraStackRenderingState*>(stack.userData);
        // Cleared before the state is destroyed, so a lookup through this stack finds null and not
        // a state being torn down.
        stack.userData = nullptr;
        if (state == nullptr)
            return;
        state->ReleaseTemporaries();
        CORVA_DELETE(state, kMemRenderer);
    }

private:
    // Backs the userData pointers between SplitIntoStacks and BeginStack, which copies what it
    // needs. The next split clears it, so no pointer into it may be kept across frames.
    std::vector<CameraStack> m_Stacks;
};

StackOperations s_Operations;
} // namespace

bool CameraStackKey::operator==(const CameraStackKey& other) const
{
    if (targetDisplay != other.targetDisplay || viewport.x != other.viewport.x || viewport.y != other.viewport.y ||
        viewport.width != other.viewport.width || viewport.height != other.viewport.height ||
        targetTexture != other.targetTexture || depth != other.depth)
        return false;
    return std::equal(colors, colors + 8, other.colors);
}

CameraStack::CameraStack() : cameras(kMemTempAlloc) {}

// The colour surfaces are all part of the key, but the back buffer's own surface is left out of
// colorCount. A camera whose only colour surface is the back buffer thus has a count of 0, which
// ComputeTargetType reads as having no custom colour target.
void Camera::FillStackKey(CameraStackKey& out) const
{
    out.viewport = m_NormalizedViewPortRect;
    out.targetTexture = GetTargetTexture();
    GfxDevice* device = GetGfxDevice();
    const RenderSurface* backBuffer = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
    out.colorCount = 0;
    for (int i = 0; i < 8; ++i)
    {
        out.colors[i] = m_TargetColorBuffers[i];
        if (out.colors[i] != nullptr && out.colors[i] != backBuffer)
            ++out.colorCount;
    }
    out.depth = m_TargetDepthBuffer;
    out.targetDisplay = m_TargetDisplay;
}

// Outside a stack this is the camera's own target. Inside one, the target type decides, and null
// stands for the back buffer. Asking for the intermediate may allocate it.
RenderTexture* Camera::GetStackTarget() const
{
    CameraStackRenderingState* state = GetCurrentCameraStackState();
    if (state == nullptr)
        return GetTargetTexture();
    switch (state->GetTargetType())
    {
    case kCameraStackTargetIntermediate:
        return state->GetIntermediateTexture();
    case kCameraStackTargetDirect:
        return state->key.targetTexture != nullptr ? state->key.targetTexture : m_TargetColorTextures[0];
    default:
        return nullptr;
    }
}

// Copies what the camera's real target already holds within its viewport into the current target
// texture. A direct grab is used only when both textures have the same sample count; otherwise the
// pixels pass through a temporary that is resolved and blitted.
void Camera::CopyTargetIntoIntermediate()
{
    RenderTexture* dest = m_CurrentTargetTexture;
    if (dest == nullptr)
        return;
    RenderTexture* source = GetTargetTexture();
    RectInt region = RoundViewportRect(GetScreenViewportRect());
    // Flips the region to a bottom-up origin: in a target 1080 high, a region at y 0 with height
    // 270 moves to 1080 - 0 - 270 = 810.
    if (source != nullptr && GetGraphicsCaps().usesOpenGLTextureCoords)
        region.y = source->GetDataHeight() - region.y - region.height;
    RenderTexture* temporary = nullptr;
    RenderTexture* grabTarget = dest;
    // A null source, the back buffer, has no description to compare, so it always takes the
    // temporary, with one sample.
    if (source == nullptr || source->GetDesc().antiAliasing != dest->GetDesc().antiAliasing)
    {
        RenderTextureManager* pool = GetRenderTextureManagerPointer();
        temporary = pool != nullptr ? pool->GetTempBuffer(region.width, region.height, kDepthFormatNone,
                                                          dest->GetDesc().colorFormat, 0, 1,
                                                          source != nullptr ? source->GetDesc().antiAliasing : 1)
                                    : nullptr;
        // Returns before the active texture is changed, so nothing needs restoring on failure.
        if (temporary == nullptr)
            return;
        grabTarget = temporary;
    }
    RenderTexture* active = RenderTexture::GetActive(0);
    RenderTexture::SetActive(source);
    // The size is clamped because the destination can be smaller than the viewport region.
    grabTarget->GrabIntoTexture(region.x, region.y, std::min(region.width, grabTarget->GetDataWidth()),
                                std::min(region.height, grabTarget->GetDataHeight()));
    if (temporary != nullptr)
    {
        // The resolve has to precede the blit, which reads the temporary as a texture.
        temporary->ResolveAntiAliasedSurface();
        ImageFilters::Blit(GetGlobalShaderPassContext(), temporary, dest);
        GetRenderTextureManager().ReleaseTempBuffer(temporary);
    }
    RenderTexture::SetActive(active);
}

// Only neighbours are compared, so keys A, B, A give three stacks, not two; merging them would
// change the drawing order. Null or inactive cameras are skipped without touching the previous
// key, so they don't split a run.
void BuildCameraStacks(const dynamic_array<Camera*>& cameras, std::vector<CameraStack>& out)
{
    out.clear();
    CameraStackKey previous;
    for (Camera* camera : cameras)
    {
        if (camera == nullptr || !camera->IsActiveAndEnabled())
            continue;
        CameraStackKey key;
        camera->FillStackKey(key);
        if (out.empty() || key != previous)
            out.emplace_back();
        previous = key;
        CameraStack& stack = out.back();
        stack.cameras.push_back(camera->GetInstanceID());
        stack.key = key;
        // The flags are ORed: one camera that needs a feature turns it on for the whole stack,
        // since all its cameras share one target.
        stack.requiresIntermediate |= NeedsIntermediate(*camera);
        stack.hdr |= camera->GetHDR();
        stack.deferred |= IsDeferredPath(camera->CalculateRenderingPath());
        stack.msaa |= camera->GetAllowMSAA();
        stack.hasCommandBuffers |= camera->GetRenderEvents().GetCommandBufferCount() > 0;
    }
    const bool tierHDR = TierUsesHDR();
    // Runs after all cameras are merged, because a later camera can still make the stack deferred,
    // which rules out multisampling.
    for (CameraStack& stack : out)
    {
        if (stack.deferred || GetStackMSAASampleCount() <= 1)
            stack.msaa = false;
        stack.hdr = stack.hdr && tierHDR;
    }
}

// Prefers the tier's HDR format, then ARGBHalf, then the non-HDR choices. In mode 2 on a device
// without RGB111110Float, for example, ARGBHalf is used if supported. Deferred stacks on OpenGL ES
// 2.0 skip the HDR formats altogether.
int32_t ChooseStackColorFormat(bool hdr, bool deferred, bool allowAlphaless)
{
    GfxDevice* device = GetGfxDevice();
    const bool gles2 = device != nullptr && device->GetRenderer() == kRendererOpenGLES20;
    if (TierUsesHDR() && hdr && !(deferred && gles2))
    {
        const int32_t mode = TierHDRMode();
        if (mode == 1 && SupportsRenderTextureFormat(kRTFormatARGBHalf))
            return kRTFormatARGBHalf;
        if (mode == 2 && SupportsRenderTextureFormat(kRTFormatRGB111110Float))
            return kRTFormatRGB111110Float;
        if (SupportsRenderTextureFormat(kRTFormatARGBHalf))
            return kRTFormatARGBHalf;
    }
    if (!allowAlphaless && SupportsRenderTextureFormat(kRTFormatARGB2101010))
        return kRTFormatARGB2101010;
    return kRTFormatDefault;
}

int32_t GetStackMSAASampleCount()
{
    if (!GetGraphicsCaps().hasMultiSampleRT)
        return 1;
    // A quality setting of 0 becomes 1, which callers treat as no multisampling.
    return std::clamp(GetCurrentQualitySetting().antiAliasing, 1, 8);
}

CameraStackRenderingState::CameraStackRenderingState() = default;

CameraStackRenderingState::~CameraStackRenderingState()
{
    ReleaseTemporaries();
}

// Copies the stack's decisions, so the CameraStack isn't needed afterwards. The target type is
// derived from the key and flags and must be computed after they are set.
void CameraStackRenderingState::InitFromStack(const CameraStack& stack)
{
    requiresIntermediate = stack.requiresIntermediate;
    hdr = stack.hdr;
    deferred = stack.deferred;
    msaa = stack.msaa;
    hasCommandBuffers = stack.hasCommandBuffers;
    key = stack.key;
    ComputeTargetType();
    firstCamera = stack.cameras.empty() ? nullptr : PPtr<Camera>(stack.cameras.front()).Resolve();
    lastCamera = stack.cameras.empty() ? nullptr : PPtr<Camera>(stack.cameras.back()).Resolve();
    currentCamera = firstCamera;
}

// Applies to one camera the same rules BuildCameraStacks applies to a run; a change to either must
// be mirrored in the other.
void CameraStackRenderingState::InitForSingleCamera(Camera& camera)
{
    requiresIntermediate = NeedsIntermediate(camera);
    hdr = camera.GetHDR() && TierUsesHDR();
    deferred = IsDeferredPath(camera.CalculateRenderingPath());
    msaa = !deferred && camera.GetAllowMSAA() && GetStackMSAASampleCount() > 1;
    hasCommandBuffers = camera.GetRenderEvents().GetCommandBufferCount() > 0;
    camera.FillStackKey(key);
    currentCamera = firstCamera = lastCamera = &camera;
    ComputeTargetType();
    // GetStackTarget looks the state up through the render manager, so this state must already be
    // current and its target type computed.
    camera.SetCurrentTargetTexture(camera.GetStackTarget());
}

// With a target texture, an intermediate is used when the stack is HDR but the texture can't hold
// it, or when it is deferred and the texture is multisampled; depth and shadow map formats stay
// direct. Without one, custom colour surfaces are drawn to directly unless the stack is deferred,
// which always takes the intermediate.
void CameraStackRenderingState::ComputeTargetType()
{
    if (RenderTexture* texture = key.targetTexture)
    {
        const int32_t format = texture->GetDesc().colorFormat;
        const bool keepsHDR = IsHDRRenderTextureFormat(RenderTextureFormat(format)) || format == kRTFormatDefaultHDR ||
                              format == kRTFormatDepth || format == kRTFormatShadowMap;
        if (hdr && !keepsHDR)
            m_TargetType = kCameraStackTargetIntermediate;
        else if (deferred && texture->GetDesc().antiAliasing > 1)
            m_TargetType = kCameraStackTargetIntermediate;
        else
            m_TargetType = kCameraStackTargetDirect;
        return;
    }
    if (deferred || key.colorCount == 0)
        m_TargetType =
            requiresIntermediate || hdr || deferred ? kCameraStackTargetIntermediate : kCameraStackTargetBackBuffer;
    else
        m_TargetType = kCameraStackTargetDirect;
}

RenderTextureDesc CameraStackRenderingState::GetIntermediateDesc() const
{
    RenderTextureDesc desc;
    desc.width = -1;
    desc.height = -1;
    desc.antiAliasing = msaa ? GetStackMSAASampleCount() : 1;
    desc.colorFormat = ChooseStackColorFormat(hdr, deferred, true);
    desc.depthFormat = kDepthFormat24;
    desc.flags = kIntermediateFlags;
    return desc;
}

// The description is read only at allocation, so later changes to hdr, deferred or msaa have no
// effect until ReleaseTemporaries. A failed allocation is tried again on the next call.
RenderTexture* CameraStackRenderingState::GetIntermediateTexture()
{
    if (!m_Intermediate.IsAllocated() && GetRenderTextureManagerPointer() != nullptr)
        m_Intermediate.Allocate(GetIntermediateDesc());
    return m_Intermediate.GetTexture(0);
}

RenderTexture* CameraStackRenderingState::GetImageEffectTexture(bool intermediate)
{
    switch (m_TargetType)
    {
    case kCameraStackTargetDirect:
        if (key.targetTexture != nullptr)
            return key.targetTexture;
        if (currentCamera == nullptr || currentCamera == lastCamera)
            return nullptr;
        return currentCamera->GetTargetColorTexture(0);
    case kCameraStackTargetIntermediate:
        // Only the last camera's effects leave the intermediate; earlier ones write back into it
        // so that the next camera draws on top of their result.
        if (!intermediate && currentCamera != nullptr && currentCamera == lastCamera)
            return currentCamera->GetTargetTexture();
        return GetIntermediateTexture();
    default:
        return nullptr;
    }
}

RenderTexture* CameraStackRenderingState::GetFinalTargetTexture() const
{
    if (m_TargetType == kCameraStackTargetBackBuffer || currentCamera == nullptr)
        return nullptr;
    return currentCamera->GetTargetTexture();
}

RenderTexture* CameraStackRenderingState::GetBuiltinTemporaryRT(int type, int width, int height, int depthFormat,
                                                                int colorFormat, uint32_t flags, int readWrite,
                                                                int antiAliasing)
{
    // The active texture is never stored in a slot, so ReleaseTemporaries doesn't release it.
    if (type == kBuiltinTemporaryCurrentActive)
        return RenderTexture::GetActive(0);
    if (type < 0 || type >= kBuiltinTemporaryTypeCount)
        return nullptr;
    // The first request for a type fixes its texture. If a type is first asked for at 512x512, a
    // later request at 1024x1024 still gets the 512x512 one. The state owns it, so callers must
    // not release it.
    if (m_Builtin[type] != nullptr)
        return m_Builtin[type];
    RenderTextureManager* pool = GetRenderTextureManagerPointer();
    RenderTexture* texture = pool != nullptr ? pool->GetTempBufferWithDesc(width, height, depthFormat, colorFormat,
                                                                           flags, 1, readWrite, antiAliasing, 0)
                                             : nullptr;
    if (texture == nullptr)
    {
        LogReportFormat(kLogModeWarning, 0,
                        "Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth "
                        "format %i)",
                        type, width, height, colorFormat, depthFormat);
        return nullptr;
    }
    m_Builtin[type] = texture;
    return texture;
}

RenderTexture* CameraStackRenderingState::GetBuiltinTexture(int type) const
{
    return type >= 0 && type < kBuiltinTemporaryTypeCount ? m_Builtin[type] : nullptr;
}

// Can be called repeatedly: each slot is nulled once handled, so the destructor running after an
// explicit call releases nothing twice.
void CameraStackRenderingState::ReleaseTemporaries()
{
    RenderTextureManager* pool = GetRenderTextureManagerPointer();
    for (RenderTexture*& slot : m_Builtin)
    {
        if (slot != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(slot);
        slot = nullptr;
    }
    if (m_Intermediate.IsAllocated())
        m_Intermediate.Release();
}

// The cast is valid only while userData holds a rendering state, that is, between BeginStack and
// EndStack or inside a SingleCameraStackScope. Null for stacks of non-Camera cameras.
CameraStackRenderingState* GetCurrentCameraStackState()
{
    const RenderManager* manager = GetRenderManager();
    const CameraStackState* stack = manager != nullptr ? manager->GetCurrentStack() : nullptr;
    return stack != nullptr ? static_cast<CameraStackRenderingState*>(stack->userData) : nullptr;
}

SingleCameraStackScope::SingleCameraStackScope(Camera& camera)
{
    RenderManager* manager = GetRenderManager();
    if (manager != nullptr)
    {
        m_SavedCamera = manager->GetCurrentCamera();
        m_SavedStack = manager->GetCurrentStack();
    }
    m_Stack.cameras.push_back(&camera);
    m_Stack.currentCamera = &camera;
    m_Stack.userData = &m_State;
    // The stack becomes current before the state is initialised, because InitForSingleCamera asks
    // the camera for its stack target and that goes through the current stack.
    if (manager != nullptr)
        manager->SetCurrentCamera(&camera, &m_Stack);
    m_State.InitForSingleCamera(camera);
}

SingleCameraStackScope::~SingleCameraStackScope()
{
    // Temporaries go back to the pool while this stack is still current; only then are the saved
    // camera and stack restored, which lets scopes nest.
    m_State.ReleaseTemporaries();
    if (RenderManager* manager = GetRenderManager())
        manager->SetCurrentCamera(m_SavedCamera, m_SavedStack);
}

// The operations object has static storage, so the registered pointer stays valid while the
// program runs. The hooks act on whichever stack is current when they are called and do nothing
// outside one.
void InstallCameraStackOperations()
{
    SetCameraStackOperations(&s_Operations);
    RenderTextureCameraHooks& hooks = GetRenderTextureCameraHooks();
    hooks.getCameraManagerTarget = []() -> RenderTexture*
    {
        const CameraStackRenderingState* state = GetCurrentCameraStackState();
        return state != nullptr ? state->key.targetTexture : nullptr;
    };
    hooks.clearCameraManagerTarget = []
    {
        if (CameraStackRenderingState* state = GetCurrentCameraStackState())
            state->SetKeyTargetTexture(nullptr);
    };
}
