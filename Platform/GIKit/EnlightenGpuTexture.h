#pragma once

#include <cstdint>

// How the kit writes a system's solved output: it asks the texture's updater
// for the address and row pitch of the texels to write and checks that the
// updater's format is the one it produces.
namespace Enlighten
{
// Output formats the kit writes.
enum GpuTextureFormat : int32_t
{
    kGpuTextureFormatRGBM = 3,
    kGpuTextureFormatRGB9E5 = 11,
};

class IGpuTextureUpdater
{
public:
    // Runs the destructor and frees the object through the kit's allocator.
    virtual void Release() = 0;
    virtual ~IGpuTextureUpdater() = default;
    // Row y of the output lies at GetTexelAddress() + y * GetRowBytes().
    virtual uint8_t* GetTexelAddress() = 0;
    virtual int32_t GetRowBytes() = 0;
    virtual int32_t GetPendingUploads() = 0;
    virtual bool IsReady() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void BeginUpload() = 0;
    virtual void EndUpload() = 0;
    virtual bool IsFormatCompatible(int32_t kitFormat) = 0;
};

class IGpuTexture
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTexture() = default;
    virtual IGpuTextureUpdater* GetUpdater() = 0;
};
} // namespace Enlighten
