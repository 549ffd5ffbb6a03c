/*
 * Implements a texture that the GPU renders into: setters edit its description while no surfaces
 * exist, Create turns that into a colour, a depth and sometimes a resolved surface, and Release
 * destroys them. SetActive creates on demand and passes the surfaces to SetActiveTargets, which
 * resolves antialiased targets being left, binds the new ones and sets viewport and projection
 * inversion. Two process-wide registries support this: a map from surface to owning texture, which
 * GetActive and the resolve step use, and a list of loaded textures that ReleaseAll walks. Camera
 * code is reached through hooks that may be null, so each is tested before its call.
 */
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureModuleHooks.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace
{
typedef std::unordered_map<const RenderSurface*, RenderTexture*, std::hash<const RenderSurface*>,
                           std::equal_to<const RenderSurface*>,
                           stl_allocator<std::pair<const RenderSurface* const, RenderTexture*>, kMemRenderer>>
    SurfaceOwnerMap;

// Null until the module hook creates it and again after the cleanup hook. In those spans Create
// registers no surfaces, and FindBySurface, and through it GetActive, answers null.
SurfaceOwnerMap* s_SurfaceOwners = nullptr;
// Made on first use by RenderTextures(). It links nodes that sit inside the textures, so deleting
// the list deletes no texture.
List<RenderTexture>* s_RenderTextures = nullptr;
RenderTextureCameraHooks s_CameraHooks;

// Bytes per pixel of each render-texture format.
constexpr int32_t kBytesPerPixel[kRenderTextureFormatCount] = {4, 4, 8, 4, 2,  2, 2, 4, 4, 8, 8, 16, 8,
                                                               4, 4, 2, 1, 16, 8, 4, 4, 4, 4, 4, 8,  2};
constexpr int32_t kMaxAntiAliasing = 32;
// Formats 7 and 9 stand for whatever the device names as its default and default HDR format.
// SetColorFormat resolves 7 at once, while 9 stays in the description until DeviceFormat resolves
// it at creation.
constexpr int32_t kDefaultFormat = 7;
constexpr int32_t kDefaultHDRFormat = 9;
// Offsets of the sample-count tables in the caps.
constexpr int kSRGBSampleCountsOffset = kRenderTextureFormatCount;
// Three tables lie end to end: colour formats, the same formats in sRGB, then depth formats. Each
// entry is a bit mask in which bit s means that s samples are supported.
constexpr int kDepthSampleCountsOffset = 2 * kRenderTextureFormatCount;

// Surface creation options.
constexpr uint32_t kSurfaceMips = 0x2;
constexpr uint32_t kSurfaceSRGB = 0x4;
constexpr uint32_t kSurfaceShadowMap = 0x8;
constexpr uint32_t kSurfaceRandomWrite = 0x10;
constexpr uint32_t kSurfaceDepthOption = 0x20;
constexpr uint32_t kSurfaceNoStorage = 0x40;
constexpr uint32_t kSurfaceAutoMips = 0x80;
constexpr uint32_t kSurfaceNoDepthStorage = 0x1000;

bool IsPowerOfTwo(int32_t value)
{
    // Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 12 & 11 is
    // 8. Zero and negative sizes are ruled out first.
    return value > 0 && (value & (value - 1)) == 0;
}

bool IsDepthFormat(int32_t colorFormat)
{
    // A number outside the format range counts as no depth format, so the cast never sees it.
    return colorFormat >= 0 && colorFormat < kRenderTextureFormatCount &&
           IsDepthRenderTextureFormat(RenderTextureFormat(colorFormat));
}

int32_t DeviceFormat(int32_t colorFormat)
{
    GfxDevice& device = *GetGfxDevice();
    if (colorFormat == kDefaultFormat)
        return device.GetDefaultRenderTextureFormat();
    if (colorFormat == kDefaultHDRFormat)
        return device.GetDefaultHDRRenderTextureFormat();
    return colorFormat;
}

bool HasCubemapArrays(const GraphicsCaps& caps)
{
    return (caps.shaderCaps & kShaderCapsCubeArray) != 0;
}

List<RenderTexture>& RenderTextures()
{
    if (s_RenderTextures == nullptr)
        s_RenderTextures = CORVA_NEW(List<RenderTexture>, kMemRenderer)();
    return *s_RenderTextures;
}

void SetBackBufferActive()
{
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
}

bool QueryRenderTextureFlag(TextureID id)
{
    Texture* texture = Texture::FindTextureByID(id);
    if (texture == nullptr || texture->GetType() != RenderTexture::GetTypeStatic())
        return false;
    return (static_cast<RenderTexture*>(texture)->GetDesc().flags & kRTFlagMipMap) != 0;
}

// Every free temporary goes once a scene has loaded.
void CollectTemporariesAfterSceneLoad()
{
    if (RenderTextureManager* pool = GetRenderTextureManagerPointer())
        pool->GarbageCollect(0);
}

// Engine start without graphics: the module's hooks and the temporary pool.
void InstallModuleHooks()
{
    CreateRenderTextureManager();
    GrabPass::InstallGrabHook();
    CallbackArray<>& sceneLoaded = EngineCallbacks::Get().sceneLoadOperationCompleted;
    // The check keeps a repeated installation from registering the callback twice, which would run
    // the collection twice per scene load.
    if (!sceneLoaded.IsRegistered(&CollectTemporariesAfterSceneLoad))
        sceneLoaded.Register(&CollectTemporariesAfterSceneLoad);
    TextureModuleHooks& hooks = GetTextureModuleHooks();
    hooks.createRenderSurfaceMap = &RenderTexture::InitializeSurfaceOwnerMap;
    hooks.releaseRenderSurfaceMap = &RenderTexture::CleanupSurfaceOwnerMap;
    // Recreation only releases here. The surfaces come back one texture at a time, when SetActive
    // or another caller runs Create again.
    hooks.recreateAllRenderTextures = &RenderTexture::ReleaseAll;
    hooks.setBackBufferActive = &SetBackBufferActive;
    hooks.queryTextureFlag = &QueryRenderTextureFlag;
}

// Shutdown: every temporary, in use or free, goes with the pool.
void RemoveModuleHooks()
{
    // The pool has to give up its textures while it still exists, so Cleanup comes before the
    // destruction.
    if (RenderTextureManager* pool = GetRenderTextureManagerPointer())
        pool->Cleanup();
    DestroyRenderTextureManager();
    EngineCallbacks::Get().sceneLoadOperationCompleted.Unregister(&CollectTemporariesAfterSceneLoad);
    TextureModuleHooks& hooks = GetTextureModuleHooks();
    // One pointer stands for the whole set, because installation writes all five together. If
    // another owner has replaced it, its hooks are left alone.
    if (hooks.createRenderSurfaceMap == &RenderTexture::InitializeSurfaceOwnerMap)
    {
        hooks.createRenderSurfaceMap = nullptr;
        hooks.releaseRenderSurfaceMap = nullptr;
        hooks.recreateAllRenderTextures = nullptr;
        hooks.setBackBufferActive = nullptr;
        hooks.queryTextureFlag = nullptr;
    }
    if (s_RenderTextures != nullptr)
    {
        CORVA_DELETE(s_RenderTextures, kMemRenderer);
        s_RenderTextures = nullptr;
    }
}

int64_t MultiplySaturated(int64_t a, int64_t b)
{
    int64_t result = 0;
    // On overflow the signs decide the limit: 5000000000 times 4000000000 exceeds the 64-bit range
    // and gives INT64_MAX, and with one factor negative it gives INT64_MIN.
    if (__builtin_mul_overflow(a, b, &result))
        return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    return result;
}

int64_t AddSaturated(int64_t a, int64_t b)
{
    int64_t result = 0;
    // A sum can only overflow when both operands have the same sign, so the sign of the first is
    // enough to choose the limit.
    if (__builtin_add_overflow(a, b, &result))
        return a < 0 ? INT64_MIN : INT64_MAX;
    return result;
}

} // namespace

RenderTextureCameraHooks& GetRenderTextureCameraHooks()
{
    return s_CameraHooks;
}

CORVA_IMPLEMENT_OBJECT_CLASS(RenderTexture, &InstallModuleHooks, nullptr, &RemoveModuleHooks);

template <class TransferFunction> void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    // A pass that only remaps object references has nothing to visit in the fields below, as they
    // are plain values.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    else
    {
        // The file stores three separate booleans where memory holds bits of one flag word, so
        // they are unpacked here for writing and packed again after reading.
        bool mipMap = (m_Desc.flags & kRTFlagMipMap) != 0;
        bool generateMips = (m_Desc.flags & kRTFlagAutoGenerateMips) != 0;
        bool sRGB = (m_Desc.flags & kRTFlagSRGB) != 0;
        transfer.Transfer(m_Desc.width, "m_Width");
        transfer.Transfer(m_Desc.height, "m_Height");
        transfer.Transfer(m_Desc.antiAliasing, "m_AntiAliasing");
        transfer.Transfer(m_Desc.depthFormat, "m_DepthFormat");
        transfer.Transfer(m_Desc.colorFormat, "m_ColorFormat");
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Transfer(generateMips, "m_GenerateMips");
        transfer.Transfer(sRGB, "m_SRGB");
        // The three booleans leave the stream between alignment boundaries; the order of the
        // fields and this alignment are part of the stored format.
        transfer.Align();
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_Desc.dimension, "m_Dimension");
        transfer.Transfer(m_Desc.volumeDepth, "m_VolumeDepth");
        if constexpr (TransferFunction::IsReading())
        {
            // Only the three stored bits change; the other flags stay as set.
            SetFlag(kRTFlagMipMap, mipMap);
            SetFlag(kRTFlagAutoGenerateMips, generateMips);
            SetFlag(kRTFlagSRGB, sRGB);
        }
    }
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(RenderTexture);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(RenderTexture);

// The second texture ID is reserved up front for a depth buffer that shaders can sample, and
// Create decides later whether to use it. Without a device the ID stays default-constructed.
RenderTexture::RenderTexture(MemLabel label, ObjectCreationMode mode)
    : Texture(label, mode),
      m_SecondTextureID(GetGfxDevice() != nullptr ? GetGfxDevice()->CreateTextureID() : TextureID()),
      m_RegistryLink(this)
{
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
}

RenderTexture::~RenderTexture()
{
    if (GfxDevice* device = GetGfxDevice())
        device->FreeTextureID(m_SecondTextureID);
}

// The order matters: the surfaces go first, while the object can still be passed to the camera
// hooks, then the cameras drop the texture, and only then does it leave the registry and the ID
// table. The second ID itself is given back to the device later, in the destructor.
void RenderTexture::CleanupBeforeDestroy()
{
    Release();
    RenderTextureCameraHooks& cameras = GetRenderTextureCameraHooks();
    if (cameras.onRenderTextureDestroyed != nullptr)
        cameras.onRenderTextureDestroyed(this);
    if (cameras.getCameraManagerTarget != nullptr && cameras.getCameraManagerTarget() == this &&
        cameras.clearCameraManagerTarget != nullptr)
        cameras.clearCameraManagerTarget();
    m_RegistryLink.RemoveFromList();
    Texture::UnregisterTextureID(m_SecondTextureID);
    Super::CleanupBeforeDestroy();
}

bool RenderTexture::IsDepthTexture() const
{
    return IsDepthFormat(m_Desc.colorFormat);
}

int32_t RenderTexture::GetImageCount() const
{
    // This counts the images a renderer can address: a volume 16 deep gives 16 and a cube 6. For a
    // cube array volumeDepth is taken as it stands, without multiplying by 6.
    switch (m_Desc.dimension)
    {
    case kTexDim3D:
    case kTexDim2DArray:
    case kTexDimCubeArray:
        return m_Desc.volumeDepth;
    case kTexDimCUBE:
        return 6;
    default:
        return 1;
    }
}

// --- Setters -------------------------------------------------------------------------------

bool RenderTexture::SetChecked(bool differs, const char* message)
{
    // Nothing is refused while there are no surfaces. Setters that pass true for the difference
    // refuse even an unchanged value on a created texture, while those that compare first accept
    // it silently.
    if (!differs || !IsCreated())
        return true;
    LogReportFormat(kLogModeError, GetInstanceID(), "%s", message);
    return false;
}

void RenderTexture::SetRenderTextureDesc(const RenderTextureDesc& desc)
{
    if (IsCreated())
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Setting render texture desc of already created render texture is not supported!");
        return;
    }
    // The new description is copied whole, the checked fields are put back, and their setters then
    // apply the new values. Fields not put back, such as volumeDepth, come straight from the
    // argument.
    const RenderTextureDesc before = m_Desc;
    m_Desc = desc;
    // The checked fields go through their setters from the old values, so a
    // refused value leaves that field as it was.
    m_Desc.width = before.width;
    m_Desc.height = before.height;
    m_Desc.colorFormat = before.colorFormat;
    m_Desc.depthFormat = before.depthFormat;
    m_Desc.antiAliasing = before.antiAliasing;
    m_Desc.dimension = before.dimension;
    // Only the mip and sRGB bits keep their old state here, because SetMipMap and SetSRGB decide
    // them below; every other flag is taken from the argument.
    m_Desc.flags =
        (desc.flags & ~uint32_t(kRTFlagMipMap | kRTFlagSRGB)) | (before.flags & uint32_t(kRTFlagMipMap | kRTFlagSRGB));
    SetWidth(desc.width);
    SetHeight(desc.height);
    SetColorFormat(desc.colorFormat);
    SetDepthFormat(desc.depthFormat);
    SetMipMap((desc.flags & kRTFlagMipMap) != 0);
    SetSRGB((desc.flags & kRTFlagSRGB) != 0);
    SetAntiAliasing(desc.antiAliasing);
    SetDimension(desc.dimension);
}

void RenderTexture::SetWidth(int32_t width)
{
    if (!SetChecked(true, "Setting width of already created render texture is not supported!"))
        return;
    m_Desc.width = width;
    // Texel size and mip count derive from the size, so each size change recomputes them.
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
}

void RenderTexture::SetHeight(int32_t height)
{
    if (!SetChecked(true, "Setting height of already created render texture is not supported!"))
        return;
    m_Desc.height = height;
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
}

void RenderTexture::SetColorFormat(int32_t format)
{
    // The default format is replaced before the range and depth checks, so these judge the format
    // that will really be used.
    if (format == kDefaultFormat)
        format = GetGfxDevice()->GetDefaultRenderTextureFormat();
    if (format < 0 || format >= kRenderTextureFormatCount)
    {
        LogReportFormat(kLogModeError, 0, "Invalid RenderTextureFormat!");
        return;
    }
    if (IsDepthFormat(format) || (m_Desc.flags & kRTFlagEyeTexture) != 0)
        m_TextureSettings.m_Aniso = 0;
    if (!SetChecked(true, "Setting color format of already created render texture is not supported!"))
        return;
    m_Desc.colorFormat = format;
}

void RenderTexture::SetDepthFormat(int32_t format)
{
    if (format < 0 || format > kDepthFormat24)
    {
        LogReportFormat(kLogModeError, 0, "Invalid DepthBufferFormat!");
        return;
    }
    if (!SetChecked(format != m_Desc.depthFormat,
                    "Setting depth format of already created render texture is not supported!"))
        return;
    m_Desc.depthFormat = format;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (!SetChecked(true, "Setting mipmap mode of already created render texture is not supported!"))
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The flag is stored as what the device can do, not as what was asked: without mipmapped
    // render targets, or for a volume where those are ruled out, a request for mips ends as false
    // without a message.
    const bool stored =
        mipMap && caps.hasRenderTargetMips && !(m_Desc.dimension == kTexDim3D && caps.noMipmapped3DRenderTextures);
    SetFlag(kRTFlagMipMap, stored);
    UpdateTexelSizeAndMipCount(stored);
}

void RenderTexture::SetAutoGenerateMips(bool generate)
{
    if (!SetChecked(generate != ((m_Desc.flags & kRTFlagAutoGenerateMips) != 0),
                    "Setting mipmap generation of already created render texture is not supported!"))
        return;
    SetFlag(kRTFlagAutoGenerateMips, generate);
}

void RenderTexture::SetSRGB(bool sRGB)
{
    if (!SetChecked(sRGB != ((m_Desc.flags & kRTFlagSRGB) != 0),
                    "Setting sRGB mode of already created render texture is not supported!"))
        return;
    SetFlag(kRTFlagSRGB, sRGB);
}

void RenderTexture::SetAntiAliasing(int32_t samples)
{
    if (samples < 1)
    {
        LogReportFormat(kLogModeError, GetInstanceID(), "Invalid antiAliasing value (must be at least 1)");
        return;
    }
    if (!SetChecked(samples != m_Desc.antiAliasing,
                    "Setting anti-aliasing of already created render texture is not supported!"))
        return;
    // The value may exceed what the device supports; Create lowers it to a usable sample count for
    // the surfaces and leaves the description as it is.
    m_Desc.antiAliasing = samples;
}

void RenderTexture::SetVolumeDepth(int32_t depth)
{
    if (!SetChecked(depth != m_Desc.volumeDepth,
                    "Setting volume depth of already created render texture is not supported!"))
        return;
    m_Desc.volumeDepth = depth;
}

void RenderTexture::SetDimension(int32_t dimension)
{
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are "
                        "supported)",
                        dimension);
        return;
    }
    if (!SetChecked(dimension != m_Desc.dimension,
                    "Setting dimension of already created render texture is not supported!"))
        return;
    m_Desc.dimension = dimension;
}

void RenderTexture::SetShadowSamplingMode(int32_t mode)
{
    // The mode exists only for the shadow map format. Unlike the other setters this one works on a
    // created texture, because ApplySettings sends the change to the device at once.
    if (m_Desc.colorFormat != kRTFormatShadowMap || mode == m_Desc.shadowSamplingMode)
        return;
    m_Desc.shadowSamplingMode = mode;
    ApplySettings();
}

void RenderTexture::SetFlag(uint32_t flag, bool on)
{
    m_Desc.flags = on ? (m_Desc.flags | flag) : (m_Desc.flags & ~flag);
}

void RenderTexture::UpdateTexelSizeAndMipCount(bool useMips)
{
    // The count is set to 1 before the early return, so a texture with a zero side still has a
    // valid mip count. The return also avoids dividing by zero and leaves the texel size as it
    // was. A width of 1024 gives a texel width of 0.0009765625.
    SetMipCount(1);
    if (m_Desc.width == 0 || m_Desc.height == 0)
        return;
    SetTexelSize(1.0f / float(m_Desc.width), 1.0f / float(m_Desc.height));
    SetMipCount(useMips ? MipLevelCount(m_Desc.width, m_Desc.height, 1) : 1);
}

// --- Creation -------------------------------------------------------------------------------

bool RenderTexture::Create()
{
    // Calling it again on a created texture is cheap and succeeds, so callers such as SetActive
    // need not ask first.
    if (IsCreated())
        return true;
    const int32_t id = GetInstanceID();
    GfxDevice& device = *GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    RenderTextureDesc& d = m_Desc;

    if (d.width < 1 || d.height < 1)
    {
        LogReportFormat(kLogModeError, id, "RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    if (d.dimension == kTexDimCUBE && (!IsPowerOfTwo(d.width) || !IsPowerOfTwo(d.height) || d.width != d.height))
    {
        LogReportFormat(kLogModeError, id,
                        "RenderTexture.Create failed: cube maps must be power of two and width must match height");
        return false;
    }
    // Both sides halve together until the device takes the size; once
    // neither can shrink any more the size is refused.
    while (!device.IsRenderTargetSizeSupported(d.width, d.height, d.colorFormat, d.depthFormat))
    {
        // Only power-of-two sizes are halved; any other size the device rejects fails straight
        // away.
        if (!IsPowerOfTwo(d.width) || !IsPowerOfTwo(d.height))
        {
            LogReportFormat(kLogModeError, id, "RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        if (caps.maxRenderTextureSize < 4)
        {
            LogReportFormat(kLogModeError, id, "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small",
                            caps.maxRenderTextureSize);
            return false;
        }
        // A 16384 by 8192 request on a device that stops at 8192 becomes 8192 by 4096. The result
        // is written to the description, so later size queries see the reduced size and not the
        // requested one.
        const int32_t width = std::max(d.width / 2, 4);
        const int32_t height = std::max(d.height / 2, 4);
        if (width == d.width && height == d.height)
        {
            LogReportFormat(kLogModeError, id, "RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        d.width = width;
        d.height = height;
    }
    // The format is range-checked before it indexes the capability table, and the random-write
    // table below relies on the same check.
    if (d.colorFormat < 0 || d.colorFormat >= kRenderTextureFormatCount ||
        !caps.supportsRenderTextureFormat[d.colorFormat])
    {
        LogReportFormat(kLogModeError, id, "RenderTexture.Create failed: format unsupported - %d.", d.colorFormat);
        return false;
    }
    if (caps.checkRandomWriteFormat && (d.flags & kRTFlagEnableRandomWrite) != 0 &&
        !caps.supportsRandomWriteRenderTextureFormat[d.colorFormat])
    {
        LogReportFormat(kLogModeError, id, "RenderTexture.Create failed: format unsupported for random writes - %d.",
                        d.colorFormat);
        return false;
    }
    // This is taken after the size loop, so it describes the final size. It also decides further
    // down whether mips are possible.
    const bool powerOfTwo = IsPowerOfTwo(d.width) && IsPowerOfTwo(d.height);
    if (!powerOfTwo && caps.npotRT == 0)
    {
        LogReportFormat(kLogModeError, id, "RenderTexture.Create failed: non-power-of-two sizes not supported.");
        return false;
    }
    if (d.dimension == kTexDimCUBE && (!caps.hasRenderToCubemap || IsDepthFormat(d.colorFormat)))
    {
        LogReportFormat(kLogModeError, id, "RenderTexture.Create failed: cubemap not supported.");
        return false;
    }
    if (d.dimension == kTexDimCubeArray && !HasCubemapArrays(caps))
    {
        LogReportFormat(kLogModeError, id, "RenderTexture.Create failed: CubeArray textures are not supported.");
        return false;
    }
    if (d.dimension == kTexDim2DArray && !caps.hasRenderTo2DArray)
    {
        LogReportFormat(kLogModeError, id, "RenderTexture.Create failed: 2DArray textures are not supported.");
        return false;
    }
    // Random write can stand in for rendering into slices, since a compute shader can fill the
    // volume, but 3D texture support itself is required either way.
    if (d.dimension == kTexDim3D &&
        !(caps.has3DTextures && (caps.hasRenderTo3D || (d.flags & kRTFlagEnableRandomWrite) != 0)))
    {
        LogReportFormat(kLogModeError, id, "RenderTexture.Create failed: volume texture not supported.");
        return false;
    }

    // Random writes need real memory behind the colour surface, so the memoryless request gives
    // way to them.
    if ((d.flags & kRTFlagEnableRandomWrite) != 0 && (d.memorylessMode & kRTMemorylessColor) != 0)
    {
        LogReportFormat(kLogModeWarning, id,
                        "RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, "
                        "excluding RenderTextureMemoryles.Color.");
        d.memorylessMode &= ~uint32_t(kRTMemorylessColor);
    }
    // Antialiased colour also needs its memory, so the colour bit goes without a message. The MSAA
    // bit survives only when there are at least two samples and the device supports memoryless
    // multisampling.
    if (d.antiAliasing >= 2)
        d.memorylessMode &= ~uint32_t(kRTMemorylessColor);
    if (!(d.antiAliasing >= 2 && caps.hasMemorylessMSAA))
        d.memorylessMode &= ~uint32_t(kRTMemorylessMSAA);

    // With native depth the depth surface is what shaders sample, and the colour surface is a
    // companion without storage. That is why a depth buffer must exist, and a missing one is
    // raised to 16 bits.
    const bool nativeDepth = (d.colorFormat == kRTFormatDepth && caps.hasRenderToDepthTexture) ||
                             (d.colorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap);
    if (nativeDepth && d.depthFormat == kDepthFormatNone)
    {
        LogReportFormat(kLogModeWarning, id,
                        "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                        "Changing to a 16 bit depth buffer.");
        d.depthFormat = kDepthFormat16;
    }
    // An npotRT of 2 allows mips on sizes that are not powers of two; with any other non-zero
    // value such a texture is created without them.
    bool useMips = (d.flags & kRTFlagMipMap) != 0 && caps.hasRenderTargetMips &&
                   !(d.dimension == kTexDim3D && caps.noMipmapped3DRenderTextures) && (powerOfTwo || caps.npotRT == 2);
    const int32_t deviceFormat = DeviceFormat(d.colorFormat);
    // The sRGB flag takes effect only when the active colour space is 1, and never for the
    // device's default HDR format.
    const bool sRGB = (d.flags & kRTFlagSRGB) != 0 && GetActiveColorSpace() == 1 &&
                      deviceFormat != device.GetDefaultHDRRenderTextureFormat();

    const int32_t requested = std::clamp(d.antiAliasing, 1, kMaxAntiAliasing);
    int32_t samples = 1;
    const bool canMultisample =
        caps.hasMultiSampleRT &&
        (d.dimension == kTexDim2D || (d.dimension == kTexDim2DArray && caps.hasMultiSample2DArray));
    // Both formats are checked because they index the sample-count tables. If this fails, the
    // texture is created with one sample.
    if (canMultisample && deviceFormat >= 0 && deviceFormat < kRenderTextureFormatCount && d.depthFormat >= 0 &&
        d.depthFormat <= kDepthFormat24)
    {
        const uint64_t colorCounts =
            caps.supportedMSAASampleCounts[(sRGB ? kSRGBSampleCountsOffset : 0) + deviceFormat];
        const uint64_t depthCounts = caps.supportedMSAASampleCounts[kDepthSampleCountsOffset + d.depthFormat];
        // The search takes the highest count not above the request that colour and depth both
        // support. A request for 8 with counts 2 and 4 in common gives 4, and with nothing in
        // common samples stays 1.
        for (int32_t s = requested; s >= 2; --s)
            if (((colorCounts & depthCounts) >> s) & 1u)
            {
                samples = s;
                break;
            }
    }
    const bool multisampled = samples >= 2;
    // Multisampled surfaces carry no mip chain, so antialiasing wins over mips when both are
    // requested.
    if (multisampled)
        useMips = false;
    const bool implicitResolve =
        d.dimension == kTexDim2DArray ? caps.hasMultiSampleAutoResolve2DArray : caps.hasMultiSampleAutoResolve;

    // From here on the code decides which surface carries the public texture ID m_TexID, that is,
    // what shaders sample. An ID left default-constructed marks a surface that is not sampled.
    TextureID colorID, resolvedID, depthID;
    m_DepthTextureBound = false;
    if (nativeDepth)
    {
        if (!multisampled || (d.flags & kRTFlagBindMultisampled) != 0)
            depthID = m_TexID;
    }
    else
    {
        // When the device does not resolve by itself, shaders must read the separate single-sample
        // surface, so that one takes m_TexID. Otherwise the colour surface takes it directly.
        if (multisampled && !implicitResolve)
            resolvedID = m_TexID;
        else
            colorID = m_TexID;
        // The depth buffer becomes sampleable through the second ID for a 2D texture without
        // multisampling. A 2D array may also be multisampled if the device resolves it by itself
        // and it is used for stereo.
        if (d.depthFormat != kDepthFormatNone && caps.hasSampleableRenderTextureDepth &&
            ((d.dimension == kTexDim2D && !multisampled) ||
             (d.dimension == kTexDim2DArray && (!multisampled || (implicitResolve && d.stereoUsage != 0)))))
        {
            depthID = m_SecondTextureID;
            m_DepthTextureBound = true;
        }
    }

    uint32_t colorOptions = 0;
    if (useMips)
        colorOptions |= kSurfaceMips;
    if ((d.flags & kRTFlagAutoGenerateMips) != 0)
        colorOptions |= kSurfaceAutoMips;
    if (sRGB)
        colorOptions |= kSurfaceSRGB;
    if ((d.flags & kRTFlagEnableRandomWrite) != 0)
        colorOptions |= kSurfaceRandomWrite;
    if ((d.memorylessMode & (kRTMemorylessColor | kRTMemorylessMSAA)) != 0)
        colorOptions |= kSurfaceCreateNoLoadStore;
    // A colour surface is still created for native depth, because binding and the success check
    // below expect one; it just gets no storage.
    if (nativeDepth)
        colorOptions |= kSurfaceNoStorage;
    m_ColorSurface = device.CreateRenderColorSurface(colorID, d.width, d.height, samples, d.volumeDepth, d.dimension,
                                                     deviceFormat, colorOptions);
    // The resolved copy has the same size, format and options but one sample, and
    // ResolveAntiAliasedSurface fills it.
    if (multisampled && !implicitResolve && (d.flags & kRTFlagNoResolvedSurface) == 0)
        m_ResolvedSurface = device.CreateRenderColorSurface(resolvedID, d.width, d.height, 1, d.volumeDepth,
                                                            d.dimension, deviceFormat, colorOptions);
    // A new shadow map starts with sampling mode 0, so a mode chosen earlier has to be set again
    // after creation.
    if (d.colorFormat == kRTFormatShadowMap)
        d.shadowSamplingMode = 0;
    uint32_t depthOptions = 0;
    if (d.colorFormat == kRTFormatShadowMap)
        depthOptions |= kSurfaceShadowMap;
    if ((d.flags & kRTFlagDepthSurfaceOption) != 0)
        depthOptions |= kSurfaceDepthOption;
    if ((d.memorylessMode & kRTMemorylessDepth) != 0)
        depthOptions |= kSurfaceCreateNoLoadStore;
    // A texture without depth still gets a depth surface object, marked as having no storage, so
    // the rest of the code can count on a non-null pointer.
    if (d.depthFormat == kDepthFormatNone)
        depthOptions |= kSurfaceNoStorage | kSurfaceNoDepthStorage;
    m_DepthSurface = device.CreateRenderDepthSurface(depthID, d.width, d.height, samples, d.volumeDepth, d.dimension,
                                                     d.depthFormat, depthOptions);

    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        LogReportFormat(kLogModeError, id, "RenderTexture.Create failed");
        // One of the surfaces may exist although the other failed, so the usual teardown frees
        // whatever was made.
        DestroySurfaces();
        m_DepthTextureBound = false;
        return false;
    }
    // The size is remembered so that DestroySurfaces subtracts exactly what was added here, and
    // the running total stays balanced.
    m_GpuMemorySize = GetGpuMemorySize();
    device.GetFrameStats().AddRenderTextureBytes(m_GpuMemorySize);
    Texture::RegisterTextureID(m_TexID, this);
    if (m_DepthTextureBound)
        Texture::RegisterTextureID(m_SecondTextureID, this);
    device.SetRenderSurfaceName(m_ColorSurface, GetName());
    device.SetRenderSurfaceName(m_DepthSurface, GetName());
    // Colour and depth are registered but the resolved surface is not, so FindBySurface cannot
    // find a texture by its resolved surface.
    if (s_SurfaceOwners != nullptr)
    {
        (*s_SurfaceOwners)[m_ColorSurface] = this;
        (*s_SurfaceOwners)[m_DepthSurface] = this;
    }
    m_ColorSpace = sRGB ? 1 : 0;
    // The mip count follows the decision made above and not the flag: an antialiased texture with
    // the mip flag set reports one level.
    UpdateTexelSizeAndMipCount(useMips);
    ApplySettings();
    return true;
}

void RenderTexture::Release()
{
    // Destroying a bound surface would leave the device with a dangling target, so the back buffer
    // is bound first. The check looks at target 0, or at the depth surface when no colour is
    // bound.
    if (GetActive(0) == this)
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Releasing render texture that is set to be RenderTexture.active!");
        SetActive(nullptr, 0, -1, 0, 0);
    }
    DestroySurfaces();
}

void RenderTexture::DestroySurfaces()
{
    GfxDevice* device = GetGfxDevice();
    if (!IsCreated() && m_ResolvedSurface == nullptr)
        return;
    if (s_SurfaceOwners != nullptr)
    {
        // The entries go before the surfaces do: the allocator may reuse an address, and a stale
        // entry would then map a new surface to this texture.
        s_SurfaceOwners->erase(m_ColorSurface);
        s_SurfaceOwners->erase(m_DepthSurface);
    }
    if (device != nullptr)
        device->GetFrameStats().AddRenderTextureBytes(-m_GpuMemorySize);
    m_GpuMemorySize = 0;
    RenderTextureCameraHooks& cameras = GetRenderTextureCameraHooks();
    for (RenderSurface** surface : {&m_ColorSurface, &m_ResolvedSurface, &m_DepthSurface})
    {
        if (*surface == nullptr)
            continue;
        // The hook runs while the surface is still alive, so cameras can compare or drop their
        // pointer to it.
        if (cameras.onRenderSurfaceReleased != nullptr)
            cameras.onRenderSurfaceReleased(*surface, this);
        // Without a device the surface is not destroyed through it, but the pointer is cleared all
        // the same, so the texture no longer counts on it.
        if (device != nullptr)
            device->DestroyRenderSurface(*surface);
        *surface = nullptr;
    }
}

// --- Settings and contents --------------------------------------------------------------------

void RenderTexture::ApplySettings()
{
    // Anisotropic filtering is switched off whenever a depth buffer is sampled, under either ID,
    // and for eye textures.
    if (IsDepthFormat(m_Desc.colorFormat) || m_DepthTextureBound || (m_Desc.flags & kRTFlagEyeTexture) != 0)
        m_TextureSettings.m_Aniso = 0;
    // The filter mode is lowered in the stored settings themselves, so reading them back
    // afterwards gives the mode in use.
    if (m_Desc.colorFormat >= 0 && m_Desc.colorFormat < kRenderTextureFormatCount)
        ClampRenderTextureFilteringToCaps(m_TextureSettings.m_FilterMode, RenderTextureFormat(m_Desc.colorFormat));
    GfxDevice& device = *GetGfxDevice();
    const bool npot = !IsPowerOfTwo(m_Desc.width) || !IsPowerOfTwo(m_Desc.height);
    const int32_t colorSpace = GetActiveTextureColorSpace();
    ApplyTextureSettings(m_TextureSettings, device, m_TexID, GetDimension(), HasMipMap(), colorSpace,
                         GetShadowSamplingMode(), npot);
    // The sampleable depth buffer is a separate texture for the device, so it needs its own copy
    // of the same settings.
    if (m_DepthTextureBound)
        ApplyTextureSettings(m_TextureSettings, device, m_SecondTextureID, GetDimension(), HasMipMap(), colorSpace,
                             GetShadowSamplingMode(), npot);
}

void RenderTexture::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    RenderTextureDesc& d = m_Desc;
    const int32_t id = GetInstanceID();
    // Values from a file index the capability and byte tables: out-of-range
    // ones take the defaults.
    if (d.colorFormat < 0 || d.colorFormat >= kRenderTextureFormatCount)
    {
        LogReportFormat(kLogModeError, id, "RenderTexture has an invalid color format %d; using 0", d.colorFormat);
        d.colorFormat = 0;
    }
    if (d.depthFormat < 0 || d.depthFormat > kDepthFormat24)
    {
        LogReportFormat(kLogModeError, id, "RenderTexture has an invalid depth format %d; using 2", d.depthFormat);
        d.depthFormat = kDepthFormat24;
    }
    if (d.dimension < kTexDim2D || d.dimension > kTexDimCubeArray)
    {
        LogReportFormat(kLogModeError, id, "RenderTexture has an invalid dimension %d; using 2", d.dimension);
        d.dimension = kTexDim2D;
    }
    // Zero and negative sizes from a file also end up as 1, so the mip and texel computation below
    // never meets an empty texture.
    if (d.width < 2)
        d.width = 1;
    if (d.height < 2)
        d.height = 1;
    d.antiAliasing = std::clamp(d.antiAliasing, 1, kMaxAntiAliasing);
    if (d.volumeDepth < 2)
        d.volumeDepth = 1;
    // Depth data has no use for mips or repeated edges, so loading overrides both, whatever the
    // file says.
    if (IsDepthFormat(d.colorFormat))
    {
        SetFlag(kRTFlagMipMap, false);
        m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    }
    // Create refuses cubes with unequal sides, so the width is taken for both.
    if (d.dimension == kTexDimCUBE)
        d.height = d.width;
    // Textures enter the registry here and not in the constructor, so ReleaseAll and
    // GetRenderTextureCount cover those that went through AfterLoad.
    RenderTextures().push_front(m_RegistryLink);
    // This comes last because the corrections above may have changed the size and the mip flag it
    // depends on.
    UpdateTexelSizeAndMipCount((d.flags & kRTFlagMipMap) != 0);
}

void RenderTexture::DiscardContents(bool discardColor, bool discardDepth)
{
    if (IsCreated())
        DiscardContents(this, discardColor, discardDepth);
}

void RenderTexture::DiscardContents(RenderTexture* rt, bool discardColor, bool discardDepth)
{
    GfxDevice& device = *GetGfxDevice();
    // Null means the back buffer, as it does in SetActive.
    if (rt == nullptr)
    {
        RenderSurface* color = device.GetBackBufferColorSurface();
        RenderSurface* depth = device.GetBackBufferDepthSurface();
        if (discardColor && color != nullptr)
            device.DiscardContents(color);
        if (discardDepth && depth != nullptr)
            device.DiscardContents(depth);
        return;
    }
    if (discardColor)
    {
        if (rt->m_ColorSurface != nullptr)
            device.DiscardContents(rt->m_ColorSurface);
        // The resolved copy holds the same picture as the colour surface, so both are discarded
        // together.
        if (rt->m_ResolvedSurface != nullptr)
            device.DiscardContents(rt->m_ResolvedSurface);
    }
    if (discardDepth && rt->m_DepthSurface != nullptr)
        device.DiscardContents(rt->m_DepthSurface);
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    // Without a separate resolved surface, because the texture has one sample or the device
    // resolves by itself, there is nothing to do.
    if (m_ResolvedSurface != nullptr)
        GetGfxDevice()->ResolveColorSurface(m_ColorSurface, m_ResolvedSurface);
}

void RenderTexture::ResolveAntiAliasedSurfaceInto(RenderTexture* target)
{
    // Only the target's colour surface is written, and the target must already be created; an
    // uncreated one is skipped and not created here.
    if (target != nullptr && target->m_ColorSurface != nullptr)
        GetGfxDevice()->ResolveColorSurface(m_ColorSurface, target->m_ColorSurface);
}

void RenderTexture::GenerateMips()
{
    const int32_t id = GetInstanceID();
    // The checks run from the most basic condition to the most specific, so only one message is
    // logged per call. Mips that the device generates automatically are refused here.
    if (m_ColorSurface == nullptr)
        LogReportFormat(kLogModeError, id,
                        "RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not "
                        "have a color surface.");
    else if ((m_Desc.flags & kRTFlagMipMap) == 0)
        LogReportFormat(kLogModeError, id,
                        "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to "
                        "true).");
    else if ((m_Desc.flags & kRTFlagAutoGenerateMips) != 0)
        LogReportFormat(kLogModeError, id,
                        "RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated "
                        "automatically (set autoGenerateMips to false to disable that behavior).");
    else
        GetGfxDevice()->GenerateMips(m_ColorSurface);
}

void RenderTexture::ClampRectToSize(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    // A negative start is cut off and the size shrinks by the same amount: x -10 with width 100
    // becomes x 0 with width 90.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Desc.width);
    height = std::min(height, m_Desc.height);
}

void RenderTexture::GrabIntoTexture(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The result of Create is not needed, since a failure leaves the destination null and the test
    // below catches it.
    Create();
    // A grab delivers single-sample pixels, so an antialiased texture receives them in its
    // resolved surface.
    RenderSurface* destination = m_Desc.antiAliasing >= 2 ? m_ResolvedSurface : m_ColorSurface;
    if (destination == nullptr)
        return;
    ClampRectToSize(x, y, width, height);
    GrabIntoTexture(destination, m_DepthSurface, x, y, width, height);
}

void RenderTexture::GrabIntoTexture(RenderSurface* color, RenderSurface* depth, int32_t x, int32_t y, int32_t width,
                                    int32_t height)
{
    GfxDevice& device = *GetGfxDevice();
    device.GrabIntoRenderTexture(color, depth, x, y, width, height);
}

int64_t RenderTexture::GetGpuMemorySize() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const RenderTextureDesc& d = m_Desc;
    int64_t perPixel =
        d.colorFormat >= 0 && d.colorFormat < kRenderTextureFormatCount ? kBytesPerPixel[d.colorFormat] : 0;
    // Native depth textures have a colour surface without storage, so their colour part counts as
    // zero bytes.
    if ((d.colorFormat == kRTFormatDepth && caps.hasRenderToDepthTexture) ||
        (d.colorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap))
        perPixel = 0;
    // Sizes read from a file may be anything: the count saturates instead of overflowing.
    const int64_t pixels = MultiplySaturated(d.width, d.height);
    int64_t color = MultiplySaturated(pixels, perPixel);
    if (d.dimension == kTexDim3D || d.dimension == kTexDim2DArray || d.dimension == kTexDimCubeArray)
        color = MultiplySaturated(color, d.volumeDepth);
    else if (d.dimension == kTexDimCUBE)
        color = MultiplySaturated(color, 6);
    // Each mip level has a quarter of the pixels of the one before, and the sum of those quarters
    // approaches a third of the base level.
    if ((d.flags & kRTFlagMipMap) != 0 && caps.hasRenderTargetMips)
        color = AddSaturated(color, color / 3);
    const int64_t depthBytes[3] = {0, 2, 4};
    const int64_t depth = d.depthFormat >= 0 && d.depthFormat <= kDepthFormat24
                              ? MultiplySaturated(pixels, depthBytes[d.depthFormat])
                              : 0;
    // For 1024 by 1024 with 4 bytes of colour, mips, 4 bytes of depth and one sample, colour is
    // 4194304 + 1398101 and depth 4194304, in all 9786709 bytes. With antialiasing 4 the total is
    // 39146836.
    return MultiplySaturated(AddSaturated(color, depth), d.antiAliasing);
}

bool RenderTexture::NeedsVerticalFlip() const
{
    // Only platforms whose texture origin differs from OpenGL's need the flip, and only for
    // textures that allow it.
    return (m_Desc.flags & kRTFlagAllowVerticalFlip) != 0 && !GetGraphicsCaps().usesOpenGLTextureCoords;
}

void RenderTexture::CorrectVerticalTexelSize(bool upright)
{
    if (GetGraphicsCaps().usesOpenGLTextureCoords)
        return;
    // The sign tells shaders which way up the texture is. Taking the magnitude first makes
    // repeated calls harmless, since a second call cannot flip the sign back.
    const float magnitude = std::fabs(m_TexelSizeY);
    m_TexelSizeY = upright ? magnitude : -magnitude;
}

// --- Registries -------------------------------------------------------------------------------

void RenderTexture::InitializeSurfaceOwnerMap()
{
    if (s_SurfaceOwners == nullptr)
        s_SurfaceOwners = CORVA_NEW(SurfaceOwnerMap, kMemRenderer)();
}

void RenderTexture::CleanupSurfaceOwnerMap()
{
    CORVA_DELETE(s_SurfaceOwners, kMemRenderer);
    s_SurfaceOwners = nullptr;
}

RenderTexture* RenderTexture::FindBySurface(const RenderSurface* surface)
{
    if (s_SurfaceOwners == nullptr || surface == nullptr)
        return nullptr;
    auto found = s_SurfaceOwners->find(surface);
    return found != s_SurfaceOwners->end() ? found->second : nullptr;
}

void RenderTexture::ReleaseAll()
{
    // With the back buffer active, none of the textures below is the current target, so Release
    // does not log its error for them.
    SetActive(nullptr, 0, -1, 0, 0);
    for (ListNode<RenderTexture>* node = RenderTextures().begin(); node != RenderTextures().end();)
    {
        // The next node is read before Release runs, because the hooks it calls could take this
        // texture out of the list.
        ListNode<RenderTexture>* next = node->GetNext();
        node->GetOwner()->Release();
        node = next;
    }
}

size_t RenderTexture::GetRenderTextureCount()
{
    // This reads the pointer directly so that a mere count does not create the list.
    return s_RenderTextures != nullptr ? s_RenderTextures->size() : 0;
}

void BindRenderTextureToSheet(RenderTexture* rt, FastPropertyName propertyName, ShaderPropertySheet& sheet)
{
    // A scale of 1 and an offset of 0 show the whole texture unchanged.
    sheet.SetTextureWithScaleOffset(TexturePropertyNames(propertyName), rt, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

namespace
{
// The viewport of a back buffer or a stereo target: from the current camera
// while it renders, else from the target or the screen.
RectInt RenderTargetViewportAroundCamera(bool backBuffer, int32_t stereoMode, const RenderSurface* first,
                                         const RenderTexture* firstTexture, int32_t w, int32_t h)
{
    const RenderTextureCameraHooks& cameras = GetRenderTextureCameraHooks();
    // The camera counts only while it is actually rendering; a current camera that is idle does
    // not influence the viewport.
    const bool camera = cameras.hasCurrentCamera != nullptr && cameras.hasCurrentCamera() &&
                        cameras.isCurrentCameraRendering != nullptr && cameras.isCurrentCameraRendering();
    RectInt viewport(0, 0, w, h);
    if (camera)
    {
        if (backBuffer || stereoMode == 0)
            viewport = cameras.currentCameraScreenRect != nullptr ? RoundViewportRect(cameras.currentCameraScreenRect())
                                                                  : RectInt(0, 0, w, h);
        else if (firstTexture != nullptr && (firstTexture->GetDesc().flags & kRTFlagEyeTexture) != 0)
        {
            // An eye texture scales the camera's normalised rectangle to the target: for 2000 by
            // 1000, the rectangle (0.5, 0, 0.5, 1) becomes x 1000, y 0, 1000 by 1000.
            const Rectf n =
                cameras.currentCameraNormalizedRect != nullptr ? cameras.currentCameraNormalizedRect() : Rectf();
            viewport =
                RoundViewportRect(Rectf(n.x * float(w), n.y * float(h), n.width * float(w), n.height * float(h)));
        }
        else
        {
            // Other stereo targets ignore the camera rectangle and use the eye render scale: 0.8
            // on 2000 by 1000 gives 1600 by 800.
            const float s = cameras.eyeTextureRenderScale != nullptr ? cameras.eyeTextureRenderScale() : 1.0f;
            viewport = RoundViewportRect(Rectf(0.0f, 0.0f, s * float(w), s * float(h)));
        }
    }
    else if (stereoMode != 0)
    {
        // Without a first render texture (a stereo back buffer) the
        // first colour surface's size serves.
        viewport = firstTexture != nullptr
                       ? RectInt(0, 0, firstTexture->GetDesc().width, firstTexture->GetDesc().height)
                       : RectInt(0, 0, first->width, first->height);
    }
    else
    {
        // Outside stereo and camera rendering only a back buffer gets here, so the screen size is
        // used and not the size of the surface.
        ScreenManager& screen = GetScreenManager();
        viewport = RoundViewportRect(Rectf(0.0f, 0.0f, float(screen.GetWidth()), float(screen.GetHeight())));
    }
    return viewport;
}
} // namespace

// --- Render targets ---------------------------------------------------------------------------

bool RenderTexture::SetActive(RenderTexture* rt, int32_t mipLevel, int32_t face, int32_t depthSlice, uint32_t flags)
{
    GfxDevice& device = *GetGfxDevice();
    RenderSurface* color = nullptr;
    RenderSurface* depth = nullptr;
    // A texture that cannot be created is treated like null, so rendering goes to the back buffer
    // instead of leaving the old target bound.
    if (rt != nullptr && rt->Create())
    {
        color = rt->m_ColorSurface;
        depth = rt->m_DepthSurface;
        if (!rt->HasMipMap())
            mipLevel = 0;
    }
    else
    {
        rt = nullptr;
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        mipLevel = 0;
    }
    RenderTexture* textures[1] = {rt};
    return SetActiveTargets(1, &color, depth, textures, mipLevel, face, depthSlice, flags);
}

bool RenderTexture::SetActiveTargets(int32_t count, RenderSurface* const* colorSurfaces, RenderSurface* depthSurface,
                                     RenderTexture* const* renderTextures, int32_t mipLevel, int32_t face,
                                     int32_t depthSlice, uint32_t flags)
{
    GfxDevice& device = *GetGfxDevice();
    if (count > kMaxSupportedRenderTargets)
    {
        LogReportFormat(kLogModeError, 0, "SetActiveTargets: %d color surfaces given, only the first %d are used",
                        count, kMaxSupportedRenderTargets);
        count = kMaxSupportedRenderTargets;
    }
    count = std::max(count, 0);
    GfxRenderTargetSetup setup;
    setup.colorCount = count;
    for (int32_t i = 0; i < count; ++i)
    {
        // A null entry stands for the back buffer here, whereas SetRenderTargetsFromSurfaces
        // passes null on unchanged.
        RenderSurface* surface = colorSurfaces[i] != nullptr ? colorSurfaces[i] : device.GetBackBufferColorSurface();
        setup.color[i] = surface;
        if (surface == nullptr)
            continue;
        // The flag overrides the action stored on the surface, so the caller can skip loading for
        // this one binding.
        setup.colorLoadAction[i] = (flags & kRTSetDontLoadColor) != 0 ? 2 : surface->loadAction;
        setup.colorStoreAction[i] = surface->storeAction;
        // Load and store actions apply to a single binding and are then reset to 0. Surfaces
        // created without load and store keep theirs, because that is a lasting property of the
        // surface.
        if ((surface->flags & kSurfaceCreateNoLoadStore) == 0)
            surface->loadAction = surface->storeAction = 0;
    }
    RenderSurface* depth = depthSurface != nullptr ? depthSurface : device.GetBackBufferDepthSurface();
    setup.depth = depth;
    if (depth != nullptr)
    {
        setup.depthLoadAction = (flags & kRTSetDontLoadDepth) != 0 ? 2 : depth->loadAction;
        setup.depthStoreAction = depth->storeAction;
        if ((depth->flags & kSurfaceCreateNoLoadStore) == 0)
            depth->loadAction = depth->storeAction = 0;
    }
    RenderSurface* first = count > 0 ? setup.color[0] : nullptr;
    RenderTexture* firstTexture = renderTextures != nullptr ? renderTextures[0] : nullptr;
    const bool backBuffer = first == nullptr || first->backBuffer != 0;
    // The back buffer has just level 0. For other targets the level is clamped to the last one
    // that the first target's size allows.
    if (backBuffer)
        mipLevel = 0;
    else if (mipLevel != 0)
        mipLevel = std::clamp(mipLevel, 0, std::max(MipLevelCount(first->width, first->height, 1) - 1, 0));
    setup.mipLevel = mipLevel;
    setup.cubemapFace = face;
    setup.depthSlice = depthSlice;
    // The caller's flags are translated into the device's own bits; bits 0x10 and 0x20 pass
    // through unchanged.
    setup.flags = ((flags & kRTSetDontLoadColor) != 0 ? 1u : 0u) | ((flags & kRTSetDontLoadDepth) != 0 ? 2u : 0u) |
                  ((flags & kRTSetResolveBound) != 0 ? 8u : 0u) | (flags & 0x30u);

    // Antialiased targets being left are resolved here so that sampling them later sees the
    // finished picture. It has to happen before SetRenderTargets, while the device still reports
    // the old targets; bit 0x20 skips it.
    if ((setup.flags & 0x20u) == 0)
    {
        const int32_t active = std::clamp(device.GetActiveRenderTargetCount(), 0, kMaxSupportedRenderTargets);
        for (int32_t i = 0; i < active; ++i)
        {
            RenderSurface* bound = device.GetActiveRenderColorSurface(i);
            if (bound == nullptr)
                continue;
            // A target that stays bound is still being drawn to, so resolving it now would be
            // wasted work unless the caller asks for it explicitly.
            const bool staying = std::find(setup.color, setup.color + count, bound) != setup.color + count;
            if (staying && (flags & kRTSetResolveBound) == 0)
                continue;
            // Surfaces without a registered texture, or whose owner asked for no resolved surface,
            // are passed over.
            RenderTexture* owner = FindBySurface(bound);
            if (owner != nullptr && owner->m_Desc.antiAliasing >= 2 &&
                (owner->m_Desc.flags & kRTFlagNoResolvedSurface) == 0)
                owner->ResolveAntiAliasedSurface();
        }
    }

    device.SetRenderTargets(setup);

    if ((flags & kRTSetNoViewport) == 0 && first != nullptr)
    {
        // The viewport follows the bound level: a 1024-wide target at mip 2 gets 256, and the
        // lower limit of 1 keeps the smallest levels from vanishing.
        const int32_t w = std::max(first->width >> mipLevel, 1);
        const int32_t h = std::max(first->height >> mipLevel, 1);
        const int32_t stereoMode = GetRenderTextureManagerStereoMode();
        // A plain texture takes its own size: the camera is asked only otherwise.
        const bool plainTexture = !backBuffer && stereoMode == 0;
        if (plainTexture)
            device.SetViewport(RectInt(0, 0, w, h));
        else
            device.SetViewport(RenderTargetViewportAroundCamera(backBuffer, stereoMode, first, firstTexture, w, h));
    }

    // The projection is inverted only for a texture that allows the flip, on a platform that does
    // not use OpenGL's texture coordinates; the back buffer never is. It is set on every call, so
    // an earlier target's state does not linger.
    const bool invert = !backBuffer && firstTexture != nullptr &&
                        (firstTexture->m_Desc.flags & kRTFlagAllowVerticalFlip) != 0 &&
                        !GetGraphicsCaps().usesOpenGLTextureCoords;
    device.SetInvertProjectionMatrix(invert);
    return true;
}

RenderTexture* RenderTexture::GetActive(int32_t index)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    const RenderSurface* surface = device->GetActiveRenderColorSurface(index);
    // A depth-only binding has no colour surface, so the depth surface identifies the texture in
    // that case.
    if (surface == nullptr)
        surface = device->GetActiveRenderDepthSurface();
    return FindBySurface(surface);
}

// This is the bare binding: unlike SetActiveTargets it resolves nothing, leaves viewport and
// projection alone, and does not replace null surfaces with the back buffer. A caller that needs
// any of that must do it itself.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int32_t count, RenderSurface* const* colorSurfaces,
                                  RenderSurface* depthSurface, int32_t mipLevel, int32_t face, int32_t depthSlice,
                                  uint32_t flags)
{
    GfxRenderTargetSetup setup;
    std::fill(std::begin(setup.color), std::end(setup.color), nullptr);
    setup.cubemapFace = 0;
    count = std::clamp(count, 0, kMaxSupportedRenderTargets);
    setup.colorCount = count;
    for (int32_t i = 0; i < count; ++i)
    {
        RenderSurface* surface = colorSurfaces[i];
        setup.color[i] = surface;
        if (surface == nullptr)
            continue;
        setup.colorLoadAction[i] = surface->loadAction;
        setup.colorStoreAction[i] = surface->storeAction;
        // The actions are used up by this binding, and here that goes for every surface, whatever
        // its creation flags.
        surface->loadAction = surface->storeAction = 0;
    }
    if (depthSurface != nullptr)
    {
        setup.depth = depthSurface;
        setup.depthLoadAction = depthSurface->loadAction;
        setup.depthStoreAction = depthSurface->storeAction;
        depthSurface->loadAction = depthSurface->storeAction = 0;
    }
    setup.mipLevel = mipLevel;
    setup.cubemapFace = face;
    setup.depthSlice = depthSlice;
    // These are already the device's own flag bits and are not translated as in SetActiveTargets,
    // so the kRTSet values do not belong here.
    setup.flags = flags;
    device.SetRenderTargets(setup);
}
