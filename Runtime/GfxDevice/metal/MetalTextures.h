#pragma once

// The Metal device's textures and samplers. Every texture id that has a
// Metal texture has a record in the process-wide texture-id map: the
// texture and the sampling settings the engine gave it (its sampler key).
// Uploads turn engine images into Metal textures (format mapping, software
// decompression of what the GPU cannot sample, conversion, mip trimming);
// binding sets textures and cached sampler states on the encoders,
// skipping what is already bound, and a new render encoder gets every
// remembered binding. Used by the thread that drives the device; only the
// texture-id map's lock is shared.

#include "Platform/Metal/MTLPixelFormat.h"
#include "Platform/Metal/MTLSamplerState.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalCaches.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"

#include <cstddef>
#include <cstdint>

namespace metal
{
class MTLComputeCommandEncoder;
class MTLRenderCommandEncoder;
} // namespace metal

class GfxDeviceMetal;

// 12 bytes compared and ordered as a byte string.
struct MetalSamplerKey
{
    uint8_t reserved[4];
    // 0 point, 1 bilinear, 2 trilinear.
    uint8_t filter;
    // 0 repeat, 1 clamp, 2 mirror, 3 mirror once.
    uint8_t wrapU;
    uint8_t wrapV;
    uint8_t wrapW;
    // 0 for none.
    uint8_t anisotropy;
    uint8_t flags;
    uint8_t reserved2[2];
};
static_assert(sizeof(MetalSamplerKey) == 12);
// The texture has mipmaps.
constexpr uint8_t kMetalSamplerHasMipmaps = 1;

struct MetalTextureRecord
{
    metal::StrongRef<metal::MTLTexture> texture;
    MetalSamplerKey samplerKey = MakeZeroedKey<MetalSamplerKey>();
};

// Records in blocks of 255, each block with its own free list (the next
// free record's index in a free record's first byte); blocks are kept until
// the pool goes. A record is taken from the block used last when it has
// one free, else from the first block of the chain that has, else from a
// new block at the chain's end.
class MetalTextureRecordPool
{
public:
    static constexpr int kRecordsPerBlock = 255;

    MetalTextureRecordPool() = default;
    ~MetalTextureRecordPool();
    MetalTextureRecordPool(const MetalTextureRecordPool&) = delete;
    MetalTextureRecordPool& operator=(const MetalTextureRecordPool&) = delete;

    // A fresh record (no texture, an all-zero key).
    MetalTextureRecord* Allocate();
    // Back to the free list of the block that holds it.
    void Free(MetalTextureRecord* record);

    // What tests look at.
    int GetBlockCount() const;
    // The block holding the record, counted from the chain's start; -1 for
    // none.
    int GetBlockIndexOf(const MetalTextureRecord* record) const;

private:
    struct Block;
    static MetalTextureRecord* RecordAt(Block* block, int index);
    Block* FindBlock(const MetalTextureRecord* record) const;

    Block* m_First = nullptr;
    Block* m_Last = nullptr;
    Block* m_Recent = nullptr;
};

// The pool of the process, made and destroyed with the engine's start-up
// and shutdown.
MetalTextureRecordPool& GetMetalTextureRecordPool();

// The pixel format of an engine texture format (sRGB or linear) and the
// engine format its data is written in; invalid (0) for formats Metal has
// none of.
struct MetalTextureFormat
{
    metal::MTLPixelFormat pixelFormat;
    TextureFormat uploadFormat;
};
MetalTextureFormat TextureFormatToMetal(TextureFormat format, bool sRGB);
// The engine format of a graphics format (what the device's uploads are
// given), with IsSRGB for the colour space.
TextureFormat TextureFormatOfGraphicsFormatMetal(int graphicsFormat);

// Texture ids to textures, under the texture-id map's lock.
metal::MTLTexture* GetMetalTexture(TextureID id);
// A record that exists keeps its sampler key; a new one starts with the
// all-zero key.
void SetMetalTexture(TextureID id, metal::MTLTexture* texture);
void RemoveMetalTexture(TextureID id);
// The id's record, or null (read lock only for the lookup).
MetalTextureRecord* FindMetalTextureRecord(TextureID id);

// Uploads: dimension 2, 3, 4 (cube), 5 (2D array) or 6 (cube array); depth
// is the slice or array count for 5 and 6; colour space 1 takes the sRGB
// pixel format. dataSize bounds what is read of data.
void UploadTextureMetal(GfxDeviceMetal& device, TextureID id, int dimension, TextureFormat format, const uint8_t* data,
                        size_t dataSize, size_t sliceStride, int width, int height, int depth, int mipCount,
                        int colorSpace);
void UploadTextureRegionMetal(TextureID id, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y, int width,
                              int height, TextureFormat format, int colorSpace);
// The key of the id's record takes the settings' filter, wrap modes,
// anisotropy and mipmap flag; nothing for an id without a record.
void SetTextureSamplingMetal(TextureID id, const GfxSamplerSettings& settings);

// What the device binds for the vertex, fragment and compute stages.
class MetalTextureManager
{
public:
    static constexpr int kTextureSlots = 32;
    static constexpr int kSamplerSlots = 16;
    // Stages as SetTextures numbers them.
    static constexpr int kStageCompute = 0;
    static constexpr int kStageVertex = 1;
    static constexpr int kStageFragment = 2;

    MetalTextureManager();
    ~MetalTextureManager();
    MetalTextureManager(const MetalTextureManager&) = delete;
    MetalTextureManager& operator=(const MetalTextureManager&) = delete;

    // Binds the id's texture (the default texture for an id without a
    // record; nothing for id 0) and, for a sampler index not negative, its
    // sampler state; unchanged ids and keys are not set again on the render
    // stages. Indices past the slots bind nothing (reported once). Whether
    // something was bound.
    bool BindTexture(metal::MTLDevice& device, int stage, int textureIndex, int samplerIndex, TextureID id,
                     metal::MTLRenderCommandEncoder* renderEncoder, metal::MTLComputeCommandEncoder* computeEncoder);
    // Every remembered vertex and fragment binding onto a new render
    // encoder.
    void Rebind(metal::MTLDevice& device, metal::MTLRenderCommandEncoder* encoder);
    // The cached state of the key, made on first use.
    metal::MTLSamplerState* GetSamplerState(metal::MTLDevice& device, const MetalSamplerKey& key);
    void ClearSamplerCache();
    // The 4 x 4 transparent-black texture, point filter, clamp; made on
    // first use.
    const MetalTextureRecord& GetDefaultRecord(metal::MTLDevice& device);

    // What tests look at.
    size_t GetSamplerCacheSize() const { return m_Samplers.size(); }
    int32_t GetRememberedTexture(int stage, int index) const;
    const MetalSamplerKey& GetRememberedSamplerKey(int stage, int index) const;

private:
    MetalKeyMap<MetalSamplerKey, metal::StrongRef<metal::MTLSamplerState>> m_Samplers;
    int32_t m_ComputeTextures[kTextureSlots] = {};
    int32_t m_VertexTextures[kTextureSlots] = {};
    int32_t m_FragmentTextures[kTextureSlots] = {};
    MetalSamplerKey m_ComputeKeys[kSamplerSlots];
    MetalSamplerKey m_VertexKeys[kSamplerSlots];
    MetalSamplerKey m_FragmentKeys[kSamplerSlots];
    metal::StrongRef<metal::MTLTexture> m_DefaultTexture;
    MetalTextureRecord m_DefaultRecord;
};
