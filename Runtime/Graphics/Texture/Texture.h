#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialization/StreamingInfo.h"

#include <cstdint>

class GfxDevice;
class ImageReference;
struct AsyncUploadRequest;
struct SharedTextureData;

// Anisotropic filtering modes of the quality levels.
enum AnisotropicFilteringMode : int32_t
{
    kAnisoDisable = 0,
    kAnisoEnable = 1,
    kAnisoForceEnable = 2,
};

// Sampler settings as a texture stores them.
struct GLTextureSettings
{
    int32_t m_FilterMode = kTexFilterBilinear;
    // 0 none.
    int32_t m_Aniso = 1;
    float m_MipBias = 0.0f;
    int32_t m_WrapU = kTexWrapRepeat;
    int32_t m_WrapV = kTexWrapRepeat;
    int32_t m_WrapW = kTexWrapRepeat;
};

// Turns stored settings into the device's sampler record for a texture and
// hands it to SetTextureParams: wrap modes clamped (and forced to clamp on a
// non-power-of-two 2D texture where the device's support is not full, mirror
// once replaced by mirror where unsupported, with a console warning each
// time), trilinear without mips sent as bilinear, anisotropy within the
// global limits.
void ApplyTextureSettings(const GLTextureSettings& settings, GfxDevice& device, TextureID texture, int32_t dimension,
                          bool hasMipMap, int32_t colorSpace, int32_t shadowSamplingMode, bool npot);

// The upload description packed as the upload manager reads it: mip count in
// 8 bits, aniso 6, dimension 4, lightmap format 4, filter 3, wrap U, V, W 2
// each, from the lowest bit; each value is clamped into its field.
uint32_t PackTextureUploadDescription(int32_t mipCount, int32_t aniso, int32_t dimension, int32_t lightmapFormat,
                                      int32_t filter, int32_t wrapU, int32_t wrapV, int32_t wrapW);

// What a texture puts into an asynchronous upload command.
struct AsyncUploadRequest
{
    TextureID textureID;
    const char* name = "";
    int32_t width = 0;
    int32_t height = 0;
    int32_t argument = 0;
    float mipBias = 0.0f;
    uint32_t description = 0;
    // 2 bits: the stored colour space while the active one is linear.
    uint32_t colorSpace = 0;
    int32_t mipArgument = 0;
    class Texture* texture = nullptr;
};

// The asynchronous upload manager as the textures reach it; installed by the
// manager. Without it nothing is queued.
struct AsyncUploadManagerHooks
{
    // A new command to fill, or null.
    AsyncUploadRequest* (*newRequest)() = nullptr;
    // Queues a filled command; returns its fence.
    int32_t (*queueRequest)(AsyncUploadRequest* request) = nullptr;
};
AsyncUploadManagerHooks& GetAsyncUploadManagerHooks();

// What other layers do when every texture is reloaded or the master limit
// changes: procedural materials regenerate, sprites rebuild their
// texture-dependent data. Null entries do nothing.
struct TextureReloadHooks
{
    void (*reloadProceduralMaterials)(bool unload, bool load) = nullptr;
    void (*rebuildSpriteData)() = nullptr;
};
TextureReloadHooks& GetTextureReloadHooks();

// The base of every texture: its device identifier, its sampler settings and
// how they reach the device, its colour space, texel size and mip count, the
// streamed-data record and the pending asynchronous upload.
class Texture : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(Texture, NamedObject)

public:
    Texture(MemLabel label, ObjectCreationMode mode);
    ~Texture() override;

    void CleanupBeforeDestroy() override;
    // Filter clamped to 0-2 and wrap modes to 0-3.
    void CheckConsistency() override;
    void Reset() override;
    void SetName(const char* name) override;
    bool GetConstantClassFlag() const override { return true; }

    virtual void ApplySettings();
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int32_t GetGPUWidth() const { return GetDataWidth(); }
    virtual int32_t GetGPUHeight() const { return GetDataHeight(); }
    virtual Vector2f GetTexelSize() const { return Vector2f(m_TexelSizeX, m_TexelSizeY); }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int32_t GetMipmapCount() const { return m_MipCount; }
    // 2 leaves depth comparison alone.
    virtual int32_t GetShadowSamplingMode() const { return 2; }
    virtual bool IsDepthTexture() const { return false; }
    virtual bool IsNPOTSupported() const { return false; }
    virtual bool CanRestoreData() const { return true; }
    virtual bool IsMemorylessColor() const { return false; }
    virtual int32_t GetDataWidth() const = 0;
    virtual int32_t GetDataHeight() const = 0;
    virtual int32_t GetImageCount() const { return 1; }
    virtual int32_t GetDimension() const = 0;
    virtual int32_t GetStereoUsage() const { return 0; }
    virtual void FillUploadRequest(AsyncUploadRequest& /*command*/, int32_t /*argument*/) {}
    // True when no direct upload is needed: the pixels come through the
    // asynchronous upload (done or waited for), or there are none.
    virtual bool BeginAsyncUpload();
    virtual bool GetIsReadable() const { return true; }
    virtual void UnloadFromGPU(bool forceUnloadAll) = 0;
    virtual void ReloadToGPU() = 0;
    virtual bool ExtractImage(ImageReference& destination, int32_t blitMode, int32_t chooseLevel, int32_t image) = 0;

    // Each applies the settings only when the stored value changes.
    void SetFilterMode(int32_t mode);
    void SetAnisoLevel(int32_t level);
    void SetWrapMode(int32_t mode);
    void SetLightmapFormat(int32_t value);
    void SetStoredColorSpace(int32_t value);

    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    TextureID GetTextureID() const { return m_TexID; }
    int32_t GetLightmapFormat() const { return m_LightmapFormat; }
    int32_t GetStoredColorSpace() const { return m_ColorSpace; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    StreamingInfo& GetStreamData() { return m_StreamData; }
    AsyncUploadRequest* GetPendingUpload() const { return m_PendingUpload; }
    int32_t GetPendingUploadFence() const { return m_PendingUploadFence; }

    // Queues the streamed pixels' upload when the pixels lie in a resource
    // file and an upload manager is installed.
    void CreateAsyncUploadRequest(int32_t argument, int32_t mipArgument);

    // False, doing nothing, when the texture has CPU data or is readable;
    // otherwise reloads a persistent texture from its file keeping the
    // settings set at run time, applies them and returns true.
    bool ReloadFromDisk(const void* cpuData, bool readable);
    bool CanReloadFromFile() const;

    // The texture-ID registry, filled when textures upload under their IDs.
    static Texture* FindTextureByID(TextureID id);
    static void RegisterTextureID(TextureID id, Texture* texture);
    static void UnregisterTextureID(TextureID id);

    // Mode 0 limits anisotropy to (1, 1), mode 2 to the configured (minimum,
    // maximum), any other mode to (1, maximum); then every texture applies
    // its settings again.
    static void SetAnisoLimit(int32_t mode, bool force);
    // The limits of the forced mode, 9 and 16 unless configured otherwise.
    static void SetConfiguredAnisoLimits(int32_t minimum, int32_t maximum);
    static int32_t GetAnisoLimitMode();
    static int32_t GetUserMinAniso();
    static int32_t GetUserMaxAniso();
    static void SetMasterTextureLimit(int32_t limit, bool reloadTextures);
    static int32_t GetMasterTextureLimit();
    static void ReloadAll(bool unload, bool load, bool forceUnloadAll);

protected:
    void SetMipCount(int32_t count) { m_MipCount = count; }
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    // The colour space sent to the device: the stored one in a linear project.
    int32_t GetActiveTextureColorSpace() const;

    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    SharedTextureData* m_TextureData = nullptr;
    int32_t m_LightmapFormat = 0;
    // 1 sRGB, 0 linear.
    int32_t m_ColorSpace = 0;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int32_t m_MipCount = 1;
    // An empty path: the pixels are in the object itself.
    StreamingInfo m_StreamData;
    AsyncUploadRequest* m_PendingUpload = nullptr;
    int32_t m_PendingUploadFence = 0;
};
