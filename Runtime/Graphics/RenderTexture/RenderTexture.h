#pragma once

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Graphics/Texture/Texture.h"

#include <cstdint>

class ShaderPropertySheet;
struct FastPropertyName;

enum RenderTextureFlags : uint32_t
{
    kRTFlagMipMap = 0x1,
    kRTFlagAutoGenerateMips = 0x2,
    kRTFlagSRGB = 0x4,
    kRTFlagEyeTexture = 0x8,
    kRTFlagEnableRandomWrite = 0x10,
    kRTFlagDeferredCreation = 0x20,
    kRTFlagDepthSurfaceOption = 0x40,
    kRTFlagAllowVerticalFlip = 0x80,
    kRTFlagNoResolvedSurface = 0x100,
    kRTFlagBindMultisampled = 0x200,
};

enum RenderTextureMemoryless : uint32_t
{
    kRTMemorylessColor = 1,
    kRTMemorylessDepth = 2,
    kRTMemorylessMSAA = 4,
};

enum DepthBufferFormat : int32_t
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2,
};

// What a render texture should be; the temporary pool stores and compares it.
struct RenderTextureDesc
{
    int32_t width = 256;
    int32_t height = 256;
    int32_t antiAliasing = 1;
    int32_t volumeDepth = 1;
    int32_t colorFormat = 0;
    int32_t depthFormat = kDepthFormat24;
    int32_t dimension = kTexDim2D;
    int32_t shadowSamplingMode = 2;
    int32_t stereoUsage = 0;
    uint32_t flags = kRTFlagAutoGenerateMips | kRTFlagAllowVerticalFlip;
    uint32_t memorylessMode = 0;
};
static_assert(sizeof(RenderTextureDesc) == 44);

// Flags of SetActive and SetActiveTargets.
enum RenderTargetFlags : uint32_t
{
    kRTSetNoViewport = 0x1,
    kRTSetResolveBound = 0x2,
    kRTSetDontLoadColor = 0x4,
    kRTSetDontLoadDepth = 0x8,
    kRTSetDeviceBit4 = 0x10,
    kRTSetNoAutoResolve = 0x20,
};

// What render textures ask of the cameras; the camera module installs it.
// A null entry means there is no such camera (no current camera, nothing to
// tell).
struct RenderTextureCameraHooks
{
    // The current camera of the render manager.
    bool (*hasCurrentCamera)() = nullptr;
    // True between the start and end of the current camera's render.
    bool (*isCurrentCameraRendering)() = nullptr;
    // Camera::GetScreenViewportRect and its integer form of the current camera.
    Rectf (*currentCameraScreenRect)() = nullptr;
    RectInt (*currentCameraScreenRectInt)() = nullptr;
    // The current camera's normalised viewport rectangle.
    Rectf (*currentCameraNormalizedRect)() = nullptr;
    // The VR module's eye-texture render scale (1 without one).
    float (*eyeTextureRenderScale)() = nullptr;
    // Camera::OnRenderTextureDestroyed and Camera::OnRenderSurfaceReleased.
    void (*onRenderTextureDestroyed)(class RenderTexture* texture) = nullptr;
    void (*onRenderSurfaceReleased)(RenderSurface* surface, class RenderTexture* texture) = nullptr;
    // The render-texture format of the current camera for its HDR setting.
    int32_t (*currentCameraRenderTextureFormat)() = nullptr;
    // The camera manager's current render-target texture, and clearing it.
    class RenderTexture* (*getCameraManagerTarget)() = nullptr;
    void (*clearCameraManagerTarget)() = nullptr;
};
RenderTextureCameraHooks& GetRenderTextureCameraHooks();

// A texture the GPU draws into: a description and, between Create and
// Release, a colour surface, a resolved surface for multisampled colour and a
// depth surface.
class alignas(16) RenderTexture : public Texture
{
    CORVA_DECLARE_OBJECT_CLASS(RenderTexture, Texture)

public:
    RenderTexture(MemLabel label, ObjectCreationMode mode);
    ~RenderTexture() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    void ApplySettings() override;

    int32_t GetShadowSamplingMode() const override { return m_Desc.shadowSamplingMode; }
    bool IsDepthTexture() const override;
    bool IsMemorylessColor() const override { return (m_Desc.memorylessMode & kRTMemorylessColor) != 0; }
    int32_t GetDataWidth() const override { return m_Desc.width; }
    int32_t GetDataHeight() const override { return m_Desc.height; }
    int32_t GetImageCount() const override;
    int32_t GetDimension() const override { return m_Desc.dimension; }
    int32_t GetStereoUsage() const override { return m_Desc.stereoUsage; }
    // A render texture has no pixels of its own to upload, unload or copy out.
    void UnloadFromGPU(bool /*forceUnloadAll*/) override {}
    void ReloadToGPU() override {}
    bool ExtractImage(ImageReference&, int32_t, int32_t, int32_t) override { return false; }

    bool Create();
    void Release();
    void DestroySurfaces();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }

    void SetRenderTextureDesc(const RenderTextureDesc& desc);
    const RenderTextureDesc& GetDesc() const { return m_Desc; }
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetColorFormat(int32_t format);
    void SetDepthFormat(int32_t format);
    void SetMipMap(bool mipMap);
    void SetAutoGenerateMips(bool generate);
    void SetSRGB(bool sRGB);
    void SetAntiAliasing(int32_t samples);
    void SetVolumeDepth(int32_t depth);
    void SetDimension(int32_t dimension);
    void SetShadowSamplingMode(int32_t mode);
    // Flags the setters do not cover (the pool's DeferredCreation, stereo eye textures).
    void SetFlag(uint32_t flag, bool on);
    void SetStereoUsage(int32_t usage) { m_Desc.stereoUsage = usage; }
    void SetMemorylessMode(uint32_t mode) { m_Desc.memorylessMode = mode; }

    void DiscardContents(bool discardColor, bool discardDepth);
    static void DiscardContents(RenderTexture* texture, bool discardColor, bool discardDepth);
    void ResolveAntiAliasedSurface();
    void ResolveAntiAliasedSurfaceInto(RenderTexture* target);
    void GenerateMips();
    void GrabIntoTexture(int32_t x, int32_t y, int32_t width, int32_t height);
    static void GrabIntoTexture(RenderSurface* color, RenderSurface* depth, int32_t x, int32_t y, int32_t width,
                                int32_t height);
    void ClampRectToSize(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
    int64_t GetGpuMemorySize() const;

    // Flips of devices whose texture origin is the top-left corner.
    bool NeedsVerticalFlip() const;
    void CorrectVerticalTexelSize(bool upright);

    RenderSurface* GetColorSurface() const { return m_ColorSurface; }
    RenderSurface* GetResolvedSurface() const { return m_ResolvedSurface; }
    RenderSurface* GetDepthSurface() const { return m_DepthSurface; }
    TextureID GetSecondTextureID() const { return m_SecondTextureID; }
    bool IsDepthTextureBound() const { return m_DepthTextureBound; }
    int64_t GetCreatedGpuMemorySize() const { return m_GpuMemorySize; }
    bool IsInRenderTextureList() const { return m_RegistryLink.IsInList(); }

    // Makes rt (created first) or, when null or uncreatable, the back buffer
    // the single colour target.
    static bool SetActive(RenderTexture* rt, int32_t mipLevel = 0, int32_t face = -1, int32_t depthSlice = 0,
                          uint32_t flags = 0);
    // Up to 8 colour surfaces; null entries are the back buffer's.
    static bool SetActiveTargets(int32_t count, RenderSurface* const* colorSurfaces, RenderSurface* depthSurface,
                                 RenderTexture* const* renderTextures, int32_t mipLevel, int32_t face,
                                 int32_t depthSlice, uint32_t flags);
    static RenderTexture* GetActive(int32_t index = 0);
    static RenderTexture* FindBySurface(const RenderSurface* surface);
    static void ReleaseAll();
    static size_t GetRenderTextureCount();

    static void InitializeSurfaceOwnerMap();
    static void CleanupSurfaceOwnerMap();

    CORVA_DECLARE_OBJECT_SERIALIZE()

private:
    void UpdateTexelSizeAndMipCount(bool useMips);
    bool SetChecked(bool differs, const char* message);

    RenderTextureDesc m_Desc;
    TextureID m_SecondTextureID;
    RenderSurface* m_ColorSurface = nullptr;
    RenderSurface* m_ResolvedSurface = nullptr;
    RenderSurface* m_DepthSurface = nullptr;
    int64_t m_GpuMemorySize = 0;
    ListNode<RenderTexture> m_RegistryLink;
    bool m_DepthTextureBound = false;
};

// Sets a texture property of a sheet to rt with scale (1, 1) and offset (0, 0).
void BindRenderTextureToSheet(RenderTexture* rt, FastPropertyName propertyName, ShaderPropertySheet& sheet);

// Selects device surfaces that no render texture owns, as given: no resolve,
// no viewport, no projection change.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int32_t count, RenderSurface* const* colorSurfaces,
                                  RenderSurface* depthSurface, int32_t mipLevel, int32_t face, int32_t depthSlice,
                                  uint32_t flags);
