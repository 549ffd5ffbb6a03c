#include "Runtime/Platform/iOS/DisplaySurfaceEngine.h"

#include "Classes/Corva/DisplayManager.h"
#include "Classes/Corva/DisplaySurface.h"
#include "Classes/CorvaAppController.h"
#include "Platform/UIKit/GLContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/GfxDevice/opengles/ContextManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Platform/iOS/GraphicsContextShell.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace
{
// The copy program of CopyToSystemBuffers; it belongs to the main display's context.
TextureBlitterGLES s_Blit;
bool s_BlitSRGB = false;
// The blit texture's id whose record was made here (its GL name is the source's).
TextureID s_BlitRecordID;
std::shared_ptr<uikit::GLContext> s_MainContext;

bool KeyUses(const FramebufferKeyGLES& key, uint32_t textureID, GLuint renderbuffer)
{
    for (int i = 0; i < key.colorCount; ++i)
        if ((textureID != 0 && key.colorTextures[i] == textureID) ||
            (renderbuffer != 0 && key.colorRenderbuffers[i] == renderbuffer))
            return true;
    return key.hasDepth && ((textureID != 0 && key.depthTexture == textureID) ||
                            (renderbuffer != 0 && key.depthRenderbuffer == renderbuffer));
}

// Cached framebuffers that name the shell's objects are the shell's own:
// they are forgotten (in every context), never deleted here.
void ForgetShellFramebuffers(GfxDeviceGLES& device, const RenderSurfaceGLES& surface)
{
    const uint32_t texture = surface.textureID.m_ID;
    const GLuint renderbuffer = surface.renderbuffer;
    if (texture == 0 && renderbuffer == 0)
        return;
    device.GetContextManager().ForEach(
        [&](GraphicsContextGLES& context)
        {
            auto& cache = context.framebuffer.cache;
            for (auto it = cache.begin(); it != cache.end();)
                it = KeyUses(it->first, texture, renderbuffer) ? cache.erase(it) : std::next(it);
        });
}

// The id's record goes from the map; the GL texture stays the shell's.
void ReleaseShellTextureID(GfxDeviceGLES& device, RenderSurfaceGLES& surface)
{
    if (!surface.textureID.IsValid())
        return;
    TextureRecordGLES* record = FindTextureRecordGLES(surface.textureID);
    if (record != nullptr)
    {
        TextureIdMap::Remove(surface.textureID);
        CORVA_DELETE(record, kMemGfxDevice);
    }
    device.FreeTextureID(surface.textureID);
    surface.textureID = TextureID();
}

GfxDevice* TargetDevice()
{
    GfxDeviceGLES* gles = GetRealGfxDeviceGLES();
    return gles != nullptr ? static_cast<GfxDevice*>(gles) : (IsGfxDevice() ? GetGfxDevice() : nullptr);
}

bool PresentContextFunction(const GfxDeviceStats& stats)
{
    PresentFrame(stats);
    return true;
}

const ShellContextFunctions kContextFunctions = []
{
    ShellContextFunctions functions;
    functions.createMasterGraphicsContext = &CorvaCreateMainContextGLES;
    functions.acquireContext = &CorvaAcquireContextGLES;
    functions.releaseContext = &CorvaReleaseContextGLES;
    functions.isContextValid = &CorvaIsContextValidGLES;
    functions.presentContext = [](const GfxDeviceStats& stats) { PresentContextFunction(stats); };
    functions.releaseDisplaySurface = &ReleaseBlitState;
    return functions;
}();
} // namespace

RenderSurface* WrapRenderBufferGLES(RenderSurface* surface, bool isColor, uint32_t texture, uint32_t renderbuffer,
                                    uint32_t glFormat, const CorvaSurfaceDesc& desc)
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    if (device == nullptr)
        CORVA_REPORT_RETURN(surface, kLogModeError, "WrapRenderBufferGLES: there is no OpenGL ES device");
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    if (gles != nullptr)
    {
        // The surface is updated in place: what the cache knew of its old
        // objects is stale.
        ForgetShellFramebuffers(*device, *gles);
        if (texture == 0)
            ReleaseShellTextureID(*device, *gles);
    }
    TextureID id;
    if (texture != 0)
        id = RegisterNativeSurfaceTextureGLES(gles, texture);
    return InitSurfaceFromNativeFormatGLES(gles, isColor, kTexDim2D, id, texture != 0 ? 0 : renderbuffer, glFormat, 0,
                                           desc);
}

RenderSurface* MakePlaceholderSurface(RenderSurface* surface, bool isColor, const CorvaSurfaceDesc& desc)
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    if (surface == nullptr)
    {
        if (device == nullptr)
            CORVA_REPORT_RETURN(nullptr, kLogModeError, "MakePlaceholderSurface: there is no OpenGL ES device");
        return CreateEmptySurfaceGLES(isColor, desc);
    }
    RenderSurfaceGLES& gles = *static_cast<RenderSurfaceGLES*>(surface);
    if (device != nullptr)
    {
        ForgetShellFramebuffers(*device, gles);
        ReleaseShellTextureID(*device, gles);
    }
    gles.renderbuffer = 0;
    gles.stencilRenderbuffer = 0;
    InitEmptySurfaceGLES(gles, isColor, desc);
    return surface;
}

void FreeEngineSurface(RenderSurface* surface)
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    if (surface == nullptr || device == nullptr)
        return;
    RenderSurfaceGLES& gles = *static_cast<RenderSurfaceGLES*>(surface);
    // A display's surface that is still the target (after a copy into it)
    // goes quietly: the targets fall back to the back buffer first.
    FramebufferStateGLES& state = device->CurrentFramebuffer();
    const GfxRenderTargetSetup& current = state.currentSetup;
    bool usedByCurrent = current.depth == surface;
    for (int i = 0; i < current.colorCount && i < kMaxSupportedRenderTargets; ++i)
        usedByCurrent = usedByCurrent || current.color[i] == surface;
    if (usedByCurrent)
        SetCurrentTargetsGLES(state, state.defaultSetup);
    ForgetShellFramebuffers(*device, gles);
    ReleaseShellTextureID(*device, gles);
    // The renderbuffers are the shell's.
    gles.renderbuffer = 0;
    gles.stencilRenderbuffer = 0;
    device->DestroyRenderSurfaceImpl(surface);
    device->DeallocRenderSurface(surface);
}

void SetRenderTargetsToDisplay(RenderSurface* color, RenderSurface* depth)
{
    GfxDevice* device = TargetDevice();
    if (device == nullptr)
        return;
    GfxRenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.depth = depth;
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
    device->SetRenderTargets(setup);
}

void DetachCamerasFromBuffers(RenderSurface* color, RenderSurface* depth)
{
    if (CorvaSelectedRenderingAPI() != apiMetal)
        if (GfxDevice* device = TargetDevice())
            device->FinishRendering();
    // Copied: clearing a target may change the list.
    const dynamic_array<Camera*> cameras = Camera::GetAllCameras();
    for (Camera* camera : cameras)
    {
        const bool colorMatches = color != nullptr && camera->GetTargetColorBuffer() == color;
        const bool depthMatches = depth != nullptr && camera->GetTargetDepthBuffer() == depth;
        if (colorMatches || depthMatches)
            camera->SetTargetTexture(nullptr);
    }
}

void CopyToSystemBuffers(RenderSurface* source, RenderSurface* destinationColor, RenderSurface* destinationDepth)
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    if (device == nullptr || source == nullptr || destinationColor == nullptr)
        return;
    source = device->GetRealRenderSurface(source);
    destinationColor = device->GetRealRenderSurface(destinationColor);
    destinationDepth = destinationDepth != nullptr ? device->GetRealRenderSurface(destinationDepth) : nullptr;

    const TextureRecordGLES* sourceRecord = FindTextureRecordGLES(source->textureID);
    if (sourceRecord == nullptr || sourceRecord->name == 0)
        CORVA_REPORT_RETURN(, kLogModeError, "CopyToSystemBuffers: the source surface has no GL texture");
    const GLuint sourceName = sourceRecord->name;

    LowerResBlitTexture* blit = GetScreenManager().GetLowerResBlitTexture();
    const TextureID blitID = blit->GetTextureID();
    {
        // The blit texture's record is made once, under the map's lock.
        TextureIdMap::LockForWrite();
        TextureRecordGLES* record = static_cast<TextureRecordGLES*>(TextureIdMap::Find(blitID));
        TextureIdMap::UnlockWrite();
        if (record == nullptr)
        {
            record = CORVA_NEW(TextureRecordGLES, kMemGfxDevice)();
            record->target = GL_TEXTURE_2D;
            TextureIdMap::Set(blitID, record);
            s_BlitRecordID = blitID;
        }
        record->name = sourceName;
        record->width = source->width;
        record->height = source->height;
    }
    const int width = std::max(source->width, 1), height = std::max(source->height, 1);
    blit->SetSize(width, height, 1.0f / float(width), 1.0f / float(height));

    SetRenderTargetsToDisplay(destinationColor, destinationDepth);
    ApplyPendingFramebufferGLES(device->CurrentFramebuffer());
    device->SetViewport(RectInt(0, 0, destinationColor->width, destinationColor->height));
    device->DisableScissor();
    device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    s_BlitSRGB = IsSRGBRequested() && GetGraphicsCaps().hasSRGBReadWrite;
    if (!s_Blit.Prepare(*device, 1, s_BlitSRGB, 1))
        CORVA_REPORT_RETURN(, kLogModeError, "CopyToSystemBuffers: the copy program could not be built");
    s_Blit.BlitFull(*device, blitID);
}

bool IsScreenshotRequested()
{
    return false;
}

bool CaptureScreenshot()
{
    return false;
}

bool GetDisableDepthAndStencilSetting()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->disableDepthAndStencilBuffers;
}

int32_t GetDesiredSampleCount(int32_t defaultSampleCount)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int32_t samples = quality != nullptr ? quality->GetCurrent().antiAliasing : defaultSampleCount;
    return std::clamp(samples, 0, 4);
}

bool IsSRGBRequested()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetActiveColorSpace() == 1;
}

bool IsBlitSRGB()
{
    return s_BlitSRGB;
}

void ReleaseBlitState()
{
    if (ApiLayerGLES::GetCurrent() != nullptr)
        s_Blit.Release();
    else
        s_Blit = TextureBlitterGLES();
    if (TextureRecordGLES* record = FindTextureRecordGLES(s_BlitRecordID))
    {
        TextureIdMap::Remove(s_BlitRecordID);
        CORVA_DELETE(record, kMemGfxDevice);
    }
    s_BlitRecordID = TextureID();
}

const ShellContextFunctions& GetDisplayContextFunctions()
{
    return kContextFunctions;
}

void InstallDisplayContextFunctions()
{
    SetShellContextFunctions(&kContextFunctions);
}

bool CorvaCreateMainContextGLES(int)
{
    const std::shared_ptr<uikit::GLContext>& main = GetShellMainGLContext();
    if (DisplayConnection* display = DisplayManager::Instance().MainDisplay())
        display->InitRendering();
    s_MainContext = GetMainDisplayContextGLES();
    if (!s_MainContext)
        s_MainContext = GetMainDisplayContextGLES();
    if (s_MainContext)
        uikit::GLContext::SetCurrent(s_MainContext);
    if (RenderManager* manager = GetRenderManager())
        manager->UpdateCameraAspects();
    // A program of an older context is not this one's.
    s_Blit = TextureBlitterGLES();
    return main != nullptr;
}

bool CorvaIsContextValidGLES()
{
    return true;
}

bool CorvaQueryNeverSupportedGLES(bool* supported)
{
    if (supported != nullptr)
        *supported = false;
    return true;
}

void CorvaAcquireContextGLES()
{
    if (!s_MainContext)
        s_MainContext = GetMainDisplayContextGLES();
    if (s_MainContext)
        uikit::GLContext::SetCurrent(s_MainContext);
}

void CorvaReleaseContextGLES()
{
    uikit::GLContext::SetCurrent(nullptr);
}

void* CorvaCurrentContextGLES()
{
    return uikit::GLContext::Current().get();
}

void PresentFrame(const GfxDeviceStats& stats)
{
    CorvaFrameStats record;
    FillCorvaFrameStats(stats, record);
    if (const auto& present = GetCorvaShellSeams().callbackPresent)
        present(record);
}
