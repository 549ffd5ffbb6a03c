#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <type_traits>

class BinaryStreamReaderSwapped;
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

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

template <class TransferFunction> void GLTextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_FilterMode);
    TRANSFER(m_Aniso);
    TRANSFER(m_MipBias);
    if constexpr (TransferFunction::IsConvertingReader())
    {
        // Older files kept one wrap mode for every axis.
        if (transfer.IsVersionAtMost(1))
        {
            int32_t wrapMode = m_WrapU;
            transfer.Transfer(wrapMode, "m_WrapMode");
            m_WrapU = m_WrapV = m_WrapW = wrapMode;
            return;
        }
    }
    TRANSFER(m_WrapU);
    TRANSFER(m_WrapV);
    TRANSFER(m_WrapW);
}

// The meta flag of the stored size fields of textures.
constexpr TransferMetaFlags kTextureSizeFieldMetaFlag = 1u << 4;

// Readers leave the image bytes unallocated for a texture that is not
// readable unless the built-in resource files are being read.
template <class TransferFunction> bool ShouldSkipImageDataAllocation(bool readable, const TransferFunction& transfer)
{
    return !readable && (transfer.GetFlags() & kTransferBuiltinResources) == 0;
}

// Reads a stored blob of byteSize bytes into a buffer of capacity bytes:
// bytes beyond the buffer are skipped, never copied. A null buffer skips the
// whole blob.
template <class TransferFunction>
void TransferImageBytes(TransferFunction& transfer, uint32_t byteSize, void* buffer, uint64_t capacity)
{
    if (buffer == nullptr || capacity >= byteSize)
    {
        transfer.TransferTypelessData(byteSize, buffer);
        return;
    }
    if constexpr (TransferFunction::IsConvertingReader())
        transfer.TransferTypelessData(uint32_t(capacity), buffer);
    else
    {
        transfer.GetCacheReader().ReadBytes(buffer, capacity);
        transfer.GetCacheReader().Skip(byteSize - capacity);
        transfer.Align();
    }
}

// Whether the bytes a reader stored came in the other byte order.
template <class TransferFunction> bool ReadsOtherByteOrder(const TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, BinaryStreamReaderSwapped>)
        return true;
    else if constexpr (TransferFunction::IsConvertingReader())
        return transfer.ConvertEndianness();
    else
        return false;
}

// Swaps stored pixels of the other byte order in place: 16-bit words for the
// 16-bit formats (2, 7, 13), 32-bit words for the float format 6.
void SwapTextureImageBytes(uint8_t* data, size_t size, int32_t format);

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

// A converted copy an asynchronous upload makes of the read pixels.
struct AsyncUploadTarget
{
    uint8_t* data = nullptr;
    uint64_t imageSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageCount = 0;
    int32_t format = 0;
    int32_t mipCount = 1;
};

// Bits of an upload command's flags byte above the colour space.
enum AsyncUploadFlags : uint8_t
{
    kAsyncUploadNeedsConversion = 1u << 2,
    kAsyncUploadPaddedCopy = 1u << 3,
    kAsyncUploadHasMipMaps = 1u << 4,
};

// One asynchronous upload command: what the texture puts in (the base's
// fields, then its class's), and what the upload manager keeps while the
// pixels are read, converted and uploaded. Recycled by the manager.
struct AsyncUploadRequest
{
    TextureID textureID;
    TextureID secondTextureID;
    core::string name;
    core::string filePath;
    // Bytes to read per image.
    uint64_t dataSize = 0;
    uint64_t imageSize = 0;
    uint64_t sliceSize = 0;
    uint64_t fileOffset = 0;
    int32_t imageCount = 1;
    int32_t depth = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t slices = 0;
    int32_t dataWidth = 0;
    int32_t dataHeight = 0;
    int32_t argument = 0;
    uint32_t uploadOptions = 0;
    float mipBias = 0.0f;
    int32_t format = 0;
    uint32_t description = 0;
    // 2 bits: the stored colour space while the active one is linear.
    uint32_t colorSpace = 0;
    // AsyncUploadFlags.
    uint8_t flags = 0;
    int32_t mipArgument = 0;
    class Texture* texture = nullptr;

    // The manager's side.
    uint8_t* data = nullptr;
    uint8_t* temporaryData = nullptr;
    AsyncUploadTarget secondTarget;
    AsyncUploadTarget mainTarget;
    uint64_t reservedBytes = 0;
    // Changes once, when the command is done; the only field a waiter reads.
    uint32_t fence = 1;
    // Set when the texture went away: the command completes without upload.
    bool cancelled = false;
    bool conversionStarted = false;
    // The manager's record that holds the command.
    void* node = nullptr;
};

// The description's fields.
inline int32_t UploadDescriptionMipCount(uint32_t d)
{
    return int32_t(d & 0xFF);
}
inline int32_t UploadDescriptionAniso(uint32_t d)
{
    return int32_t((d >> 8) & 0x3F);
}
inline int32_t UploadDescriptionDimension(uint32_t d)
{
    return int32_t((d >> 14) & 0xF);
}
inline int32_t UploadDescriptionLightmapFormat(uint32_t d)
{
    return int32_t((d >> 18) & 0xF);
}
inline int32_t UploadDescriptionFilter(uint32_t d)
{
    return int32_t((d >> 22) & 0x7);
}
inline int32_t UploadDescriptionWrap(uint32_t d, int axis)
{
    return int32_t((d >> (25 + 2 * axis)) & 0x3);
}
// The description with the three wrap modes set to clamp.
inline uint32_t UploadDescriptionWithClampWraps(uint32_t d)
{
    return (d & ~(0x3Fu << 25)) | (0x15u << 25);
}

// The asynchronous upload manager as the textures reach it; installed by the
// manager. Without it nothing is queued.
struct AsyncUploadManagerHooks
{
    // A new command to fill, or null.
    AsyncUploadRequest* (*newRequest)() = nullptr;
    // Queues a filled command; returns its fence.
    int32_t (*queueRequest)(AsyncUploadRequest* request) = nullptr;
    // The texture goes away before its command is done: the command
    // completes without an upload. Nothing once the fence moved on.
    void (*cancelRequest)(AsyncUploadRequest* request, int32_t fence) = nullptr;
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
    // Called first by every clean-up: a texture going away never gets a
    // device texture from a command still in flight.
    void CancelPendingUpload();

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
