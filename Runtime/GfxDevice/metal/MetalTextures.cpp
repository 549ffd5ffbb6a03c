/*
 * Keeps the Metal texture behind each texture id, fills those textures with pixels and binds them
 * with their samplers to the encoders. Records live in the pool's blocks and are found through
 * TextureIdMap: an upload creates a texture and registers it, and a later bind looks it up.
 * Sampler settings are stored as a key in the record and become a cached sampler state only at
 * bind time. The texture manager remembers what each slot holds, so that render binds can skip
 * repeats and Rebind can replay them. The pool must have been created by the runtime
 * initialisation before the first id is registered.
 */
#include "Runtime/GfxDevice/metal/MetalTextures.h"

#include "Platform/Metal/MTLComputeCommandEncoder.h"
#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalClasses.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// Ends a block's free list. Indices are kept in one byte and this value is taken, so a block can
// hold at most 255 records, numbered 0 to 254.
constexpr uint8_t kNoFreeRecord = 0xFF;
// Shader read, render target and pixel-format views.
constexpr metal::MTLTextureUsage kUploadedTextureUsage = 21;

// Null before the runtime initialisation callback has run and again after the cleanup callback.
MetalTextureRecordPool* s_RecordPool = nullptr;

void CreateMetalTextureRecordPool(void*)
{
    if (s_RecordPool == nullptr)
        s_RecordPool = CORVA_NEW(MetalTextureRecordPool, kMemGfxDevice)();
}

void DestroyMetalTextureRecordPool(void*)
{
    if (s_RecordPool != nullptr)
        CORVA_DELETE(s_RecordPool, kMemGfxDevice);
    s_RecordPool = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_MetalTextureRecordPoolLife(&CreateMetalTextureRecordPool,
                                                                 &DestroyMetalTextureRecordPool);

// These flags are never cleared, so each message is printed once in the life of the process. The
// size flag is shared by whole uploads and region uploads: a report from one silences the other.
std::atomic<bool> s_BindIndexReported{false};
std::atomic<bool> s_UploadSizeReported{false};
std::atomic<bool> s_NoPixelFormatReported{false};

// The exchange lets exactly one caller see false, even when two threads report together. Relaxed
// order is enough because no other data is published through the flag.
void ReportOnceMetal(std::atomic<bool>& reported, const char* message)
{
    if (!reported.exchange(true, std::memory_order_relaxed))
        PrintfConsole("%s", message);
}

// Length of a full mip chain down to a largest side of 1: 256 x 64 halves eight times and gives 9
// levels, 5 goes 5, 2, 1 and gives 3. The 1 in the maximum makes a zero size count as one level.
int LevelsOfChain(int width, int height, int depth)
{
    int largest = std::max({width, height, depth, 1});
    int levels = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// Bytes of a row (w x 1) and of an image (w x h) of a format as uploads
// read them: whole rows of blocks for block formats; 0 for PVRTC, whose
// levels go whole.
uint64_t UploadRowBytes(TextureFormat format, int width)
{
    if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
        return 0;
    return CalculateImageSize(width, 1, format);
}

uint64_t UploadImageBytes(TextureFormat format, int width, int height)
{
    if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
        return 0;
    return CalculateImageSize(width, height, format);
}

// The engine format software decompression writes for a format.
TextureFormat DecodedFormatOf(TextureFormat format)
{
    // BC6H holds half floats whose range bytes cannot carry, so it is decoded to halves where the
    // device can sample them and to RGBA32 otherwise.
    if (format == kTexFormatBC6H && GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf])
        return kTexFormatRGBAHalf;
    return kTexFormatRGBA32;
}

// Chooses between the decoder and the plain blit in ConvertSlicePixels. The bounds are raw values
// of the TextureFormat enumeration, so they have to follow any renumbering there.
bool IsDecodedFormat(TextureFormat format)
{
    return (format >= 10 && format <= 12) || (format >= 24 && format <= 36) || (format >= 41 && format <= 59);
}

// One slice's pixels of format from into the staging buffer's format to.
void ConvertSlicePixels(TextureFormat from, const uint8_t* source, uint64_t sourceSize, TextureFormat to,
                        uint8_t* staging, uint64_t stagingSize, int width, int height)
{
    if (IsDecodedFormat(from))
    {
        // A format without a decoder here leaves transparent black.
        std::memset(staging, 0, size_t(stagingSize));
        DecompressTextureImage(from, to, width, height, source, size_t(sourceSize), width, height, staging);
        return;
    }
    // Both references only describe memory that the caller owns. The const_cast is there because
    // one type serves for source and destination; the source is only the blit's origin.
    const ImageReference destination(width, height, GetRowBytesFromWidthAndFormat(width, to), to, staging);
    const ImageReference origin(width, height, GetRowBytesFromWidthAndFormat(width, from), from,
                                const_cast<uint8_t*>(source));
    BlitImage(destination, origin, kImageBlitCopy);
}

// Bytes an upload reads of each slice: every level, every depth slice.
uint64_t SliceChainBytes(TextureFormat format, int width, int height, int depth, int levels)
{
    // Levels are tightly packed, one after the other. RGBA32 at 4 x 4 with 3 levels takes 64 + 16
    // + 4 = 84 bytes; as a volume of depth 4 it takes 64 * 4 + 16 * 2 + 4 * 1 = 292.
    uint64_t bytes = 0;
    for (int level = 0; level < levels; ++level)
        bytes += CalculateImageSize(std::max(1, width >> level), std::max(1, height >> level), format) *
                 uint64_t(std::max(1, depth >> level));
    return bytes;
}

// Filters 1 and 2 are both linear here; they differ only in the mip filter that GetSamplerState
// sets.
metal::MTLSamplerMinMagFilter SamplerFilterOf(uint8_t filter)
{
    return filter == 0 ? metal::MTLSamplerMinMagFilterNearest : metal::MTLSamplerMinMagFilterLinear;
}

metal::MTLSamplerAddressMode SamplerAddressOf(uint8_t wrap)
{
    switch (wrap)
    {
    case 0:
        return metal::MTLSamplerAddressModeRepeat;
    case 1:
        return metal::MTLSamplerAddressModeClampToEdge;
    default:
        // Mirror once has no address mode of its own here.
        return metal::MTLSamplerAddressModeMirrorRepeat;
    }
}
} // namespace

// --- The record pool --------------------------------------------------------------------------

struct MetalTextureRecordPool::Block
{
    // Blocks are linked in the order they were made and stay until the pool is destroyed. Records
    // therefore never move, which the raw pointers in TextureIdMap rely on.
    Block* next = nullptr;
    // Head of the block's free list. The first byte of each free slot holds the index of the next
    // free one, so the list needs no memory of its own.
    uint8_t firstFree = 0;
    uint8_t freeCount = kRecordsPerBlock;
    // Raw bytes, so that a record is constructed only when its slot is handed out; the alignment
    // is what makes placement new legal here.
    alignas(MetalTextureRecord) unsigned char storage[kRecordsPerBlock * sizeof(MetalTextureRecord)];

    Block()
    {
        // Links the slots in order: 0 points to 1, 1 to 2, and the last one holds the end mark.
        for (int i = 0; i < kRecordsPerBlock; ++i)
            storage[size_t(i) * sizeof(MetalTextureRecord)] = i + 1 < kRecordsPerBlock ? uint8_t(i + 1) : kNoFreeRecord;
    }
};

MetalTextureRecordPool::~MetalTextureRecordPool()
{
    for (Block* block = m_First; block != nullptr;)
    {
        // Records still taken give their textures back.
        bool free[kRecordsPerBlock] = {};
        // Walks the free list to learn which slots hold no record. Running a destructor on such a
        // slot would treat leftover list bytes as a texture reference.
        for (uint8_t index = block->firstFree; index != kNoFreeRecord;
             index = block->storage[size_t(index) * sizeof(MetalTextureRecord)])
            free[index] = true;
        for (int i = 0; i < kRecordsPerBlock; ++i)
            if (!free[i])
                RecordAt(block, i)->~MetalTextureRecord();
        // Read before the block is deleted, since the link lives inside it.
        Block* next = block->next;
        CORVA_DELETE(block, kMemGfxDevice);
        block = next;
    }
}

MetalTextureRecord* MetalTextureRecordPool::RecordAt(Block* block, int index)
{
    return reinterpret_cast<MetalTextureRecord*>(block->storage + size_t(index) * sizeof(MetalTextureRecord));
}

// Tries the block used last, then the first block with room from the start of the chain, and makes
// a new block only when all are full. The scan is thus skipped while the recent block has free
// slots.
MetalTextureRecord* MetalTextureRecordPool::Allocate()
{
    Block* block = m_Recent != nullptr && m_Recent->freeCount != 0 ? m_Recent : nullptr;
    for (Block* at = m_First; block == nullptr && at != nullptr; at = at->next)
        if (at->freeCount != 0)
            block = at;
    if (block == nullptr)
    {
        block = CORVA_NEW(Block, kMemGfxDevice)();
        // New blocks go to the end of the chain, so the index GetBlockIndexOf gives for an
        // existing block does not change.
        if (m_Last != nullptr)
            m_Last->next = block;
        else
            m_First = block;
        m_Last = block;
    }
    const int index = block->firstFree;
    // The next index must be read out before the record is constructed, because the constructor
    // writes over the byte that holds it.
    block->firstFree = block->storage[size_t(index) * sizeof(MetalTextureRecord)];
    --block->freeCount;
    m_Recent = block;
    return new (RecordAt(block, index)) MetalTextureRecord();
}

// Finds the owner by address range, in time linear in the number of blocks. A pointer that is in
// no block gives null.
MetalTextureRecordPool::Block* MetalTextureRecordPool::FindBlock(const MetalTextureRecord* record) const
{
    const unsigned char* at = reinterpret_cast<const unsigned char*>(record);
    for (Block* block = m_First; block != nullptr; block = block->next)
        if (at >= block->storage && at < block->storage + sizeof(block->storage))
            return block;
    return nullptr;
}

// Null and records from elsewhere are ignored. The freed slot becomes the head of its block's list
// and the block the recent one, so the next Allocate returns this same slot.
void MetalTextureRecordPool::Free(MetalTextureRecord* record)
{
    Block* block = record != nullptr ? FindBlock(record) : nullptr;
    if (block == nullptr)
        return;
    const size_t index = size_t(reinterpret_cast<unsigned char*>(record) - block->storage) / sizeof(MetalTextureRecord);
    // The destructor has to run before the slot's first byte becomes a list link, or it would work
    // on a damaged record.
    record->~MetalTextureRecord();
    block->storage[index * sizeof(MetalTextureRecord)] = block->firstFree;
    block->firstFree = uint8_t(index);
    ++block->freeCount;
    m_Recent = block;
}

int MetalTextureRecordPool::GetBlockCount() const
{
    int count = 0;
    for (const Block* block = m_First; block != nullptr; block = block->next)
        ++count;
    return count;
}

// A record that is in no block leaves nothing to match, and the result is -1.
int MetalTextureRecordPool::GetBlockIndexOf(const MetalTextureRecord* record) const
{
    const Block* wanted = FindBlock(record);
    int index = 0;
    for (const Block* block = m_First; block != nullptr; block = block->next, ++index)
        if (block == wanted)
            return index;
    return -1;
}

// Dereferences the pool without a check, so it may be called only between the runtime
// initialisation and cleanup callbacks.
MetalTextureRecordPool& GetMetalTextureRecordPool()
{
    return *s_RecordPool;
}

// --- Formats ----------------------------------------------------------------------------------

MetalTextureFormat TextureFormatToMetal(TextureFormat format, bool sRGB)
{
    using namespace metal;
    // Picks the sRGB twin where a format has one. Cases that do not use it give the same pixel
    // format for either colour space. When the returned upload format differs from the one passed
    // in, the caller must convert the pixels before handing them to Metal.
    auto pair = [sRGB](MTLPixelFormat linear, MTLPixelFormat srgb) { return sRGB ? srgb : linear; };
    switch (format)
    {
    case kTexFormatAlpha8:
        return {MTLPixelFormatA8Unorm, format};
    case kTexFormatARGB4444:
        // The bits of this pixel format match the engine's RGBA4444, so ARGB4444 is reordered on
        // upload.
        return {MTLPixelFormatABGR4Unorm, kTexFormatRGBA4444};
    case kTexFormatRGBA4444:
        return {MTLPixelFormatABGR4Unorm, format};
    case kTexFormatRGB24:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
        // Metal has no 24-bit pixel formats and none in ARGB byte order, so these three are
        // widened or reordered to RGBA32.
        return {pair(MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB), kTexFormatRGBA32};
    case kTexFormatRGBA32:
        return {pair(MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB), format};
    // ARGB floats are put in RGBA order like the other ARGB formats.
    case kTexFormatARGBFloat:
        return {MTLPixelFormatRGBA32Float, kTexFormatRGBAFloat};
    case kTexFormatRGBAFloat:
        return {MTLPixelFormatRGBA32Float, format};
    case kTexFormatRGB565:
        return {MTLPixelFormatB5G6R5Unorm, format};
    case kTexFormatAlpha16:
        return {MTLPixelFormatR16Unorm, format};
    case kTexFormatBGRA32:
        return {pair(MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB), format};
    case kTexFormatRHalf:
        return {MTLPixelFormatR16Float, format};
    case kTexFormatRGHalf:
        return {MTLPixelFormatRG16Float, format};
    case kTexFormatRGBAHalf:
        return {MTLPixelFormatRGBA16Float, format};
    case kTexFormatRFloat:
        return {MTLPixelFormatR32Float, format};
    case kTexFormatRGFloat:
        return {MTLPixelFormatRG32Float, format};
    case kTexFormatYUY2:
        return {MTLPixelFormatGBGR422, format};
    case kTexFormatRGB9e5Float:
        return {MTLPixelFormatRGB9E5Float, format};
    case kTexFormatPVRTC_RGB2:
        return {pair(MTLPixelFormatPVRTC_RGB_2BPP, MTLPixelFormatPVRTC_RGB_2BPP_sRGB), format};
    case kTexFormatPVRTC_RGBA2:
        return {pair(MTLPixelFormatPVRTC_RGBA_2BPP, MTLPixelFormatPVRTC_RGBA_2BPP_sRGB), format};
    case kTexFormatPVRTC_RGB4:
        return {pair(MTLPixelFormatPVRTC_RGB_4BPP, MTLPixelFormatPVRTC_RGB_4BPP_sRGB), format};
    case kTexFormatPVRTC_RGBA4:
        return {pair(MTLPixelFormatPVRTC_RGBA_4BPP, MTLPixelFormatPVRTC_RGBA_4BPP_sRGB), format};
    case kTexFormatEAC_R:
        return {MTLPixelFormatEAC_R11Unorm, format};
    case kTexFormatEAC_R_SIGNED:
        return {MTLPixelFormatEAC_R11Snorm, format};
    case kTexFormatEAC_RG:
        return {MTLPixelFormatEAC_RG11Unorm, format};
    case kTexFormatEAC_RG_SIGNED:
        return {MTLPixelFormatEAC_RG11Snorm, format};
    case kTexFormatETC2_RGB:
        return {pair(MTLPixelFormatETC2_RGB8, MTLPixelFormatETC2_RGB8_sRGB), format};
    case kTexFormatETC2_RGBA1:
        return {pair(MTLPixelFormatETC2_RGB8A1, MTLPixelFormatETC2_RGB8A1_sRGB), format};
    case kTexFormatETC2_RGBA8:
        return {pair(MTLPixelFormatEAC_RGBA8, MTLPixelFormatEAC_RGBA8_sRGB), format};
    case kTexFormatRG16:
        return {pair(MTLPixelFormatRG8Unorm, MTLPixelFormatRG8Unorm_sRGB), format};
    case kTexFormatR8:
        return {pair(MTLPixelFormatR8Unorm, MTLPixelFormatR8Unorm_sRGB), format};
    default:
        break;
    }
    if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12)
    {
        static constexpr MTLPixelFormat kLinear[6] = {MTLPixelFormatASTC_4x4_LDR,   MTLPixelFormatASTC_5x5_LDR,
                                                      MTLPixelFormatASTC_6x6_LDR,   MTLPixelFormatASTC_8x8_LDR,
                                                      MTLPixelFormatASTC_10x10_LDR, MTLPixelFormatASTC_12x12_LDR};
        static constexpr MTLPixelFormat kSRGB[6] = {MTLPixelFormatASTC_4x4_sRGB,   MTLPixelFormatASTC_5x5_sRGB,
                                                    MTLPixelFormatASTC_6x6_sRGB,   MTLPixelFormatASTC_8x8_sRGB,
                                                    MTLPixelFormatASTC_10x10_sRGB, MTLPixelFormatASTC_12x12_sRGB};
        // The range holds the six block sizes twice, first as RGB and then as RGBA, and both share
        // Metal's formats. An offset of 1 and an offset of 7 both give 1, the 5x5 entry.
        const int side = (format - kTexFormatASTC_RGB_4x4) % 6;
        return {sRGB ? kSRGB[side] : kLinear[side], format};
    }
    // UploadTextureMetal takes the invalid pixel format as the sign that the texture cannot exist.
    return {MTLPixelFormatInvalid, format};
}

// --- Texture ids ------------------------------------------------------------------------------

MetalTextureRecord* FindMetalTextureRecord(TextureID id)
{
    // The lock covers the lookup and ends with the return. The record itself stays valid until
    // RemoveMetalTexture frees it.
    TextureIdMap::ReadScope lock;
    return static_cast<MetalTextureRecord*>(TextureIdMap::Find(id));
}

// Null means either an unknown id or a record that has no texture. The pointer is borrowed from
// the record and lasts as long as the record keeps that texture.
metal::MTLTexture* GetMetalTexture(TextureID id)
{
    const MetalTextureRecord* record = FindMetalTextureRecord(id);
    return record != nullptr ? record->texture.get() : nullptr;
}

void SetMetalTexture(TextureID id, metal::MTLTexture* texture)
{
    if (!id.IsValid())
        return;
    // An id that is already known keeps its record and only changes texture, so its sampler
    // settings survive a new upload.
    if (MetalTextureRecord* record = FindMetalTextureRecord(id))
    {
        record->texture.reset(texture);
        return;
    }
    // The texture goes into the record before the record goes into the map, so a reader never
    // finds the new record half filled.
    MetalTextureRecord* record = GetMetalTextureRecordPool().Allocate();
    record->texture.reset(texture);
    TextureIdMap::Set(id, record);
}

void RemoveMetalTexture(TextureID id)
{
    MetalTextureRecord* record = FindMetalTextureRecord(id);
    if (record == nullptr)
        return;
    // Out of the map before the record goes, so no reader finds it freed.
    TextureIdMap::Remove(id);
    record->texture = nullptr;
    GetMetalTextureRecordPool().Free(record);
}

// --- Uploads ----------------------------------------------------------------------------------

void UploadTextureMetal(GfxDeviceMetal& device, TextureID id, int dimension, TextureFormat format, const uint8_t* data,
                        size_t dataSize, size_t sliceStride, int width, int height, int depth, int mipCount,
                        int colorSpace)
{
    // The order of the steps below matters: choose the formats, fix the number of levels, create
    // and register the texture, and only then check and copy the data. From here on format
    // describes the caller's bytes and upload the bytes handed to Metal.
    const bool decompress = NeedsSoftwareDecompression(format);
    if (decompress)
        WarnDecompressingTextureFormat(format);
    // Decompressed pixels are written in the format they decode into.
    const TextureFormat decoded = DecodedFormatOf(format);
    // When the device cannot sample the format, the pixel format is chosen for what the decoder
    // writes rather than for the source.
    const MetalTextureFormat target = TextureFormatToMetal(decompress ? decoded : format, colorSpace == 1);
    if (target.pixelFormat == metal::MTLPixelFormatInvalid)
    {
        ReportOnceMetal(s_NoPixelFormatReported, "Metal: a texture format without a Metal pixel format was "
                                                 "uploaded; the texture is removed\n");
        // Removing the id keeps a texture from an earlier upload from being shown in place of this
        // one.
        RemoveMetalTexture(id);
        return;
    }
    const TextureFormat upload = target.uploadFormat;

    // Levels too small for the format's blocks are dropped from the chain's
    // end.
    const bool cube = dimension == kTexDimCUBE || dimension == kTexDimCubeArray;
    // Cube faces in the two 4-bit PVRTC formats stop at a larger side than GetMinimumDecodeSize
    // would give.
    const int minimum =
        cube && (upload == kTexFormatPVRTC_RGB4 || upload == kTexFormatPVRTC_RGBA4) ? 16 : GetMinimumDecodeSize(upload);
    // Counts the halvings from the minimum side to 1, which is how many levels at the end of the
    // chain are too small: 4 gives 2, 8 gives 3, 16 gives 4.
    int trimmed = 0;
    for (int side = minimum; side > 1; side >>= 1)
        ++trimmed;
    // For 256 x 256 with 9 mips and a minimum side of 4, two levels are dropped and 7 remain, the
    // last of them 4 x 4. The chain is never longer than the size allows and never shorter than
    // one level.
    const int levels = std::min(LevelsOfChain(width, height, depth), mipCount > trimmed ? mipCount - trimmed : 1);

    // For these two dimensions the depth argument is a count of elements; for a volume it is the
    // real depth.
    const bool arrayed = dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
    metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
        metal::New<metal::MTLTextureDescriptor>(gMetalClasses[kMetalClassTextureDescriptor]);
    if (!descriptor)
        return;
    descriptor->setWidth(metal::NSUInteger(std::max(width, 0)));
    descriptor->setHeight(metal::NSUInteger(std::max(height, 0)));
    descriptor->setDepth(arrayed ? 1 : metal::NSUInteger(std::max(depth, 0)));
    descriptor->setPixelFormat(target.pixelFormat);
    // An array of no slices still gets its texture (of one slice, empty).
    descriptor->setArrayLength(arrayed ? metal::NSUInteger(std::max(depth, 1)) : 1);
    descriptor->setMipmapLevelCount(metal::NSUInteger(levels));
    // The usage property is set only where the capability says the system has it.
    if (GetGraphicsCaps().metal.hasTextureUsage)
        descriptor->setUsage(kUploadedTextureUsage);
    switch (dimension)
    {
    case kTexDim2D:
        descriptor->setTextureType(metal::MTLTextureType2D);
        break;
    case kTexDim3D:
        descriptor->setTextureType(metal::MTLTextureType3D);
        break;
    case kTexDimCUBE:
        descriptor->setTextureType(metal::MTLTextureTypeCube);
        break;
    case kTexDim2DArray:
        descriptor->setTextureType(metal::MTLTextureType2DArray);
        break;
    default:
        break;
    }
    metal::StrongRef<metal::MTLTexture> texture = device.GetMTLDevice()->newTextureWithDescriptor(descriptor);
    if (!texture)
    {
        RemoveMetalTexture(id);
        return;
    }
    // Registered before the data is looked at, so the id gets its texture even when the data is
    // null or turns out too small.
    SetMetalTexture(id, texture);

    // Number of Metal slices to fill. Cube faces are slices of their own, so a cube has 6 and an
    // array of 3 cubes has 18.
    const int slices = dimension == kTexDimCUBE        ? 6
                       : dimension == kTexDim2DArray   ? depth
                       : dimension == kTexDimCubeArray ? 6 * depth
                                                       : 1;
    const int depthSlices = dimension == kTexDim3D ? depth : 1;
    if (data == nullptr || slices <= 0)
        return;
    // Bad data stops here: what the upload reads lies inside what was given.
    const uint64_t chain = SliceChainBytes(format, width, height, depthSlices, levels);
    // The last slice needs only its chain and not a whole stride. A cube with a stride of 100 and
    // a chain of 84 bytes needs 5 * 100 + 84 = 584.
    const uint64_t needed = uint64_t(slices - 1) * sliceStride + chain;
    // A stride below the chain would make neighbouring slices overlap. Uploads of a single slice
    // pass a stride of 0, so the test applies only to more than one.
    if ((slices > 1 && sliceStride < chain) || needed > dataSize)
    {
        ReportOnceMetal(s_UploadSizeReported, "Metal: texture data smaller than its size and format need was "
                                              "uploaded; no data is written\n");
        return;
    }
    const bool convert = upload != format;
    // Sized for level 0, the largest image, so the one buffer serves every smaller level of the
    // slice too.
    const uint64_t stagingSize = convert ? CalculateImageSize(width, height, upload) : 0;
    for (int slice = 0; slice < slices; ++slice)
    {
        // Each slice starts from its own stride, which skips padding that may follow the chain
        // before it.
        const uint8_t* source = data + size_t(slice) * sliceStride;
        dynamic_array<uint8_t> staging(kMemTempAlloc);
        if (convert)
            staging.resize_uninitialized(size_t(stagingSize));
        for (int level = 0; level < levels; ++level)
        {
            const int w = std::max(1, width >> level);
            const int h = std::max(1, height >> level);
            const int d = std::max(1, depthSlices >> level);
            const uint64_t rowBytes = UploadRowBytes(upload, w);
            const uint64_t imageBytes = UploadImageBytes(upload, w, h);
            // The source advances by the size in the caller's format, while the row and image
            // sizes above describe the converted pixels given to Metal.
            const uint64_t sourceBytes = CalculateImageSize(w, h, format);
            for (int z = 0; z < d; ++z)
            {
                if (convert)
                    ConvertSlicePixels(format, source, sourceBytes, upload, staging.data(), stagingSize, w, h);
                // Metal copies the bytes during the call, so the staging buffer can be refilled at
                // once for the next image. Volumes step through z with slice 0; arrays and cubes
                // step through slice with z at 0.
                texture->replaceRegion(metal::MTLRegion{metal::MTLOrigin{0, 0, metal::NSUInteger(z)},
                                                        metal::MTLSize{metal::NSUInteger(w), metal::NSUInteger(h), 1}},
                                       metal::NSUInteger(level), metal::NSUInteger(slice),
                                       convert ? staging.data() : source, rowBytes, imageBytes);
                source += sourceBytes;
            }
        }
    }
}

void UploadTextureRegionMetal(TextureID id, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y, int width,
                              int height, TextureFormat format, int colorSpace)
{
    // Writes into the texture the id already has; an unknown id, an empty region or a negative
    // position leaves everything as it was.
    metal::MTLTexture* texture = GetMetalTexture(id);
    if (texture == nullptr || data == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 || mipLevel < 0)
        return;
    // Unlike a whole upload, only the one image of the region is measured, in the caller's format.
    if (CalculateImageSize(width, height, format) > dataSize)
    {
        ReportOnceMetal(s_UploadSizeReported, "Metal: texture data smaller than its size and format need was "
                                              "uploaded; no data is written\n");
        return;
    }
    // Only the upload format matters here, since the texture's pixel format was fixed when it was
    // created.
    const TextureFormat upload = TextureFormatToMetal(format, colorSpace == 1).uploadFormat;
    dynamic_array<uint8_t> staging(kMemTempAlloc);
    // Points at the caller's bytes unless a conversion is needed, which saves a copy in the common
    // case. The staging buffer lives until the end of the function and so outlasts the
    // replaceRegion call.
    const uint8_t* source = data;
    if (upload != format)
    {
        const uint64_t stagingSize = CalculateImageSize(width, height, upload);
        staging.resize_uninitialized(size_t(stagingSize));
        ConvertSlicePixels(format, data, dataSize, upload, staging.data(), stagingSize, width, height);
        source = staging.data();
    }
    texture->replaceRegion(metal::MTLRegionMake2D(metal::NSUInteger(x), metal::NSUInteger(y), metal::NSUInteger(width),
                                                  metal::NSUInteger(height)),
                           metal::NSUInteger(mipLevel), source, UploadRowBytes(upload, width));
}

// Changes only the key in the record and makes no Metal call. The next BindTexture compares the
// key with the one in the slot and sends the new sampler, even if the texture there is the same.
void SetTextureSamplingMetal(TextureID id, const GfxSamplerSettings& settings)
{
    MetalTextureRecord* record = FindMetalTextureRecord(id);
    if (record == nullptr)
        return;
    MetalSamplerKey& key = record->samplerKey;
    // Values are clamped before they are narrowed to a byte; otherwise an anisotropy of 256 would
    // wrap to 0. GetSamplerState later caps it at 16.
    key.filter = uint8_t(std::clamp(settings.filterMode, 0, 2));
    key.wrapU = uint8_t(std::clamp(settings.wrapU, 0, 3));
    key.wrapV = uint8_t(std::clamp(settings.wrapV, 0, 3));
    key.wrapW = uint8_t(std::clamp(settings.wrapW, 0, 3));
    key.anisotropy = uint8_t(std::clamp(settings.anisoLevel, 0, 255));
    // Replaces the mipmap bit alone and keeps the other flags of the key.
    key.flags =
        uint8_t((key.flags & ~kMetalSamplerHasMipmaps) | (settings.hasMipMaps != 0 ? kMetalSamplerHasMipmaps : 0));
}

// --- Samplers and binding ---------------------------------------------------------------------

MetalTextureManager::MetalTextureManager()
{
    // BindTexture compares keys with memcmp, so the slots must start from keys with every byte
    // defined.
    for (int i = 0; i < kSamplerSlots; ++i)
        m_ComputeKeys[i] = m_VertexKeys[i] = m_FragmentKeys[i] = MakeZeroedKey<MetalSamplerKey>();
}

MetalTextureManager::~MetalTextureManager()
{
    m_DefaultRecord.texture = nullptr;
    m_DefaultTexture = nullptr;
}

// States are made once per distinct key and then shared. The pointer is borrowed from the cache
// and lasts until ClearSamplerCache or the end of the manager.
metal::MTLSamplerState* MetalTextureManager::GetSamplerState(metal::MTLDevice& device, const MetalSamplerKey& key)
{
    const auto found = m_Samplers.find(key);
    if (found != m_Samplers.end())
        return found->second;
    metal::StrongRef<metal::MTLSamplerDescriptor> descriptor =
        metal::New<metal::MTLSamplerDescriptor>(gMetalClasses[kMetalClassSamplerDescriptor]);
    if (descriptor)
    {
        descriptor->setMinFilter(SamplerFilterOf(key.filter));
        descriptor->setMagFilter(SamplerFilterOf(key.filter));
        // Only filter 2 blends between mip levels; 0 and 1 take the nearest level.
        descriptor->setMipFilter(key.filter == 2 ? metal::MTLSamplerMipFilterLinear
                                                 : metal::MTLSamplerMipFilterNearest);
        // Zero leaves the descriptor's own default in place. Metal accepts at most 16, so a key of
        // 255 asks for 16.
        if (key.anisotropy != 0)
            descriptor->setMaxAnisotropy(std::min<metal::NSUInteger>(key.anisotropy, 16));
        descriptor->setSAddressMode(SamplerAddressOf(key.wrapU));
        descriptor->setTAddressMode(SamplerAddressOf(key.wrapV));
        descriptor->setRAddressMode(SamplerAddressOf(key.wrapW));
        char label[48];
        // Filter 1 with wraps 0, 1 and 2 reads Sampler_flt1_wrap012. Anisotropy is not in the
        // label, so two different states can carry the same name.
        std::snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i%i%i", int(key.filter), int(key.wrapU), int(key.wrapV),
                      int(key.wrapW));
        descriptor->setLabel(metal::NSString::stringWithUTF8String(label));
    }
    // A state Metal does not make is kept as nil all the same.
    metal::StrongRef<metal::MTLSamplerState> state = device.newSamplerStateWithDescriptor(descriptor);
    // The failed result is cached as well, so the same key does not try to create a state at each
    // bind.
    return m_Samplers.emplace(key, std::move(state)).first->second;
}

void MetalTextureManager::ClearSamplerCache()
{
    m_Samplers.clear();
}

const MetalTextureRecord& MetalTextureManager::GetDefaultRecord(metal::MTLDevice& device)
{
    // Made on first use and kept. If Metal returns no texture, the record's texture is null and
    // the next call tries again.
    if (!m_DefaultTexture)
    {
        metal::MTLTextureDescriptor* descriptor = metal::MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
            gMetalClasses[kMetalClassTextureDescriptor], metal::MTLPixelFormatRGBA8Unorm, 4, 4, false);
        m_DefaultTexture = device.newTextureWithDescriptor(descriptor);
        // Transparent black for 4 x 4 pixels of 4 bytes: 64 bytes in rows of 16.
        const uint8_t zeros[64] = {};
        if (m_DefaultTexture)
            m_DefaultTexture->replaceRegion(metal::MTLRegionMake2D(0, 0, 4, 4), 0, zeros, 16);
        m_DefaultRecord.texture = m_DefaultTexture;
        m_DefaultRecord.samplerKey = MakeZeroedKey<MetalSamplerKey>();
        // Wrap 1 is clamp to edge in SamplerAddressOf.
        m_DefaultRecord.samplerKey.wrapU = m_DefaultRecord.samplerKey.wrapV = m_DefaultRecord.samplerKey.wrapW = 1;
    }
    return m_DefaultRecord;
}

bool MetalTextureManager::BindTexture(metal::MTLDevice& device, int stage, int textureIndex, int samplerIndex,
                                      TextureID id, metal::MTLRenderCommandEncoder* renderEncoder,
                                      metal::MTLComputeCommandEncoder* computeEncoder)
{
    // Shader data may name slots that are not there.
    if (textureIndex < 0 || textureIndex >= kTextureSlots || samplerIndex >= kSamplerSlots)
    {
        ReportOnceMetal(s_BindIndexReported, "Metal: a texture or sampler index past the device's slots was "
                                             "ignored\n");
        return false;
    }
    const MetalTextureRecord* record = FindMetalTextureRecord(id);
    // An invalid id binds nothing and gives false. A valid id with no record gets the default
    // texture, so the shader still has something to sample.
    if (record == nullptr)
    {
        if (!id.IsValid())
            return false;
        record = &GetDefaultRecord(device);
    }
    const int32_t idValue = int32_t(id.m_ID);
    const metal::NSUInteger textureSlot = metal::NSUInteger(textureIndex);
    const metal::NSUInteger samplerSlot = metal::NSUInteger(samplerIndex);
    // One body serves both render stages: the caller passes the stage's remembered arrays and the
    // encoder methods to send.
    auto bindRender = [&](int32_t* ids, MetalSamplerKey* keys, auto setTexture, auto setSampler)
    {
        // The texture is sent only when the slot's id changes. Texture and sampler are compared
        // separately, so a change of one does not resend the other.
        if (ids[textureIndex] != idValue)
        {
            metal::Send(renderEncoder, setTexture, record->texture.get(), textureSlot);
            ids[textureIndex] = idValue;
        }
        // A negative sampler index passed the range check above and means that the texture is
        // bound without a sampler.
        if (samplerIndex < 0 || std::memcmp(&keys[samplerIndex], &record->samplerKey, sizeof(MetalSamplerKey)) == 0)
            return;
        metal::Send(renderEncoder, setSampler, GetSamplerState(device, record->samplerKey), samplerSlot);
        keys[samplerIndex] = record->samplerKey;
    };
    switch (stage)
    {
    case kStageFragment:
        bindRender(m_FragmentTextures, m_FragmentKeys, &metal::MTLRenderCommandEncoder::setFragmentTexture,
                   &metal::MTLRenderCommandEncoder::setFragmentSamplerState);
        return true;
    case kStageVertex:
        bindRender(m_VertexTextures, m_VertexKeys, &metal::MTLRenderCommandEncoder::setVertexTexture,
                   &metal::MTLRenderCommandEncoder::setVertexSamplerState);
        return true;
    case kStageCompute:
        // Compute binds are sent each time, with no comparison. What is stored here serves the two
        // getters below, and Rebind does not replay it.
        metal::Send(computeEncoder, &metal::MTLComputeCommandEncoder::setTexture, record->texture.get(), textureSlot);
        m_ComputeTextures[textureIndex] = idValue;
        if (samplerIndex >= 0)
        {
            metal::Send(computeEncoder, &metal::MTLComputeCommandEncoder::setSamplerState,
                        GetSamplerState(device, record->samplerKey), samplerSlot);
            m_ComputeKeys[samplerIndex] = record->samplerKey;
        }
        return true;
    default:
        return false;
    }
}

// A new Metal encoder starts with nothing bound, while the remembered arrays still describe the
// old one. Sending them again makes the two agree, so that the skipping in BindTexture stays
// correct.
void MetalTextureManager::Rebind(metal::MTLDevice& device, metal::MTLRenderCommandEncoder* encoder)
{
    if (encoder == nullptr)
        return;
    for (int index = 0; index < kTextureSlots; ++index)
    {
        const metal::NSUInteger slot = metal::NSUInteger(index);
        // Zero marks a slot that has had no texture, and an id whose record has since been removed
        // is passed over.
        if (m_VertexTextures[index] != 0)
            if (const MetalTextureRecord* record = FindMetalTextureRecord(TextureID(uint32_t(m_VertexTextures[index]))))
                encoder->setVertexTexture(record->texture, slot);
        if (m_FragmentTextures[index] != 0)
            if (const MetalTextureRecord* record =
                    FindMetalTextureRecord(TextureID(uint32_t(m_FragmentTextures[index]))))
                encoder->setFragmentTexture(record->texture, slot);
    }
    // Slots never bound are sent too, with their zeroed key. BindTexture skips a sampler whose key
    // equals the remembered one, so the encoder must really hold it.
    for (int index = 0; index < kSamplerSlots; ++index)
    {
        const metal::NSUInteger slot = metal::NSUInteger(index);
        encoder->setVertexSamplerState(GetSamplerState(device, m_VertexKeys[index]), slot);
        encoder->setFragmentSamplerState(GetSamplerState(device, m_FragmentKeys[index]), slot);
    }
}

// An index out of range gives 0, the same as an empty slot. A stage other than compute or vertex
// reads the fragment array.
int32_t MetalTextureManager::GetRememberedTexture(int stage, int index) const
{
    const int32_t* ids = stage == kStageCompute  ? m_ComputeTextures
                         : stage == kStageVertex ? m_VertexTextures
                                                 : m_FragmentTextures;
    return index >= 0 && index < kTextureSlots ? ids[index] : 0;
}

const MetalSamplerKey& MetalTextureManager::GetRememberedSamplerKey(int stage, int index) const
{
    const MetalSamplerKey* keys = stage == kStageCompute  ? m_ComputeKeys
                                  : stage == kStageVertex ? m_VertexKeys
                                                          : m_FragmentKeys;
    // A reference has to refer to some slot, so the index is clamped: -1 reads slot 0.
    return keys[std::clamp(index, 0, kSamplerSlots - 1)];
}

// --- The device's texture operations ----------------------------------------------------------

TextureFormat TextureFormatOfGraphicsFormatMetal(int graphicsFormat)
{
    const GraphicsFormat format = GraphicsFormat(graphicsFormat);
    const TextureFormat named = TextureFormatOf(format);
    // The table's answer comes first; the scan below runs only when it has none and returns the
    // first format that matches.
    if (named != kTexFormatNone)
        return named;
    // sRGB forms that no texture format names in the table (R8 and RG8):
    // the texture format whose sRGB form it is.
    for (int candidate = 1; candidate < kTextureFormatCount; ++candidate)
        if (GraphicsFormatForTexture(TextureFormat(candidate), 1) == format)
            return TextureFormat(candidate);
    return kTexFormatNone;
}

namespace
{
TextureFormat EngineFormatOf(int graphicsFormat)
{
    return TextureFormatOfGraphicsFormatMetal(graphicsFormat);
}

// UploadTextureMetal compares this with 1 to choose the sRGB pixel format.
int ColorSpaceOf(int graphicsFormat)
{
    return IsSRGB(GraphicsFormat(graphicsFormat)) ? 1 : 0;
}
} // namespace

void GfxDeviceMetal::SetTextures(int stage, int count, const GfxTextureBinding* bindings)
{
    if (bindings == nullptr)
        return;
    // Both encoders are passed and the stage decides which is used. The result is not looked at,
    // so one rejected binding does not stop those after it.
    for (int i = 0; i < count; ++i)
        m_TextureManager.BindTexture(*m_Device, stage, bindings[i].textureUnit, bindings[i].samplerBinding,
                                     bindings[i].textureID, m_Commands.RenderEncoder(), m_Commands.ComputeEncoder());
}

void GfxDeviceMetal::SetTextureParams(TextureID texture, const GfxSamplerSettings& settings)
{
    SetTextureSamplingMetal(texture, settings);
}

void GfxDeviceMetal::UploadTexture2D(TextureID texture, TextureDimension, const uint8_t* data, int dataSize, int width,
                                     int height, int format, int mipCount, uint32_t, int)
{
    // An empty size returns before anything is touched, so a texture the id already has stays.
    if (width == 0 || height == 0)
        return;
    // A negative data size becomes 0 and fails the size check; cast directly it would turn into a
    // huge size and pass. The stride is 0 because there is one slice.
    UploadTextureMetal(*this, texture, kTexDim2D, EngineFormatOf(format), data, size_t(std::max(dataSize, 0)), 0, width,
                       height, 1, mipCount, ColorSpaceOf(format));
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                            int y, int width, int height, int format)
{
    UploadTextureRegionMetal(texture, data, size_t(std::max(dataSize, 0)), mipLevel, x, y, width, height,
                             EngineFormatOf(format), ColorSpaceOf(format));
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                       int format, int mipCount, uint32_t)
{
    // The size of one face is the stride between slices, so faces may be padded beyond their mip
    // chain.
    UploadTextureMetal(*this, texture, kTexDimCUBE, EngineFormatOf(format), data, size_t(std::max(dataSize, 0)),
                       size_t(std::max(faceDataSize, 0)), size, size, 1, mipCount, ColorSpaceOf(format));
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                     int depth, int format, int mipCount, uint32_t)
{
    // Volumes are linear whatever the colour space.
    UploadTextureMetal(*this, texture, kTexDim3D, EngineFormatOf(format), data, size_t(std::max(dataSize, 0)), 0, width,
                       height, depth, mipCount, 0);
}

void GfxDeviceMetal::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width,
                                          int height, int elementCount, int format, int mipCount, uint32_t)
{
    // A negative count gives a total of 0 bytes here, while the count itself is passed on and
    // clamped where the descriptor is filled.
    const size_t count = size_t(std::max(elementCount, 0));
    UploadTextureMetal(*this, texture, kTexDim2DArray, EngineFormatOf(format), data, elementSize * count, elementSize,
                       width, height, elementCount, mipCount, ColorSpaceOf(format));
}

void GfxDeviceMetal::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize, int width,
                                            int cubeCount, int format, int mipCount, uint32_t)
{
    // A count outside 1 to 2^20 gives no faces and with them a data size of 0. At the upper limit
    // the product is 6291456.
    const size_t faces = cubeCount > 0 && cubeCount <= (1 << 20) ? size_t(cubeCount) * 6 : 0;
    UploadTextureMetal(*this, texture, kTexDimCubeArray, EngineFormatOf(format), data, faceDataSize * faces,
                       faceDataSize, width, width, cubeCount, mipCount, ColorSpaceOf(format));
}

void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    RemoveMetalTexture(texture);
}

void GfxDeviceMetal::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    // An id that is already registered keeps its record and sampler settings and just points at
    // the new texture.
    SetMetalTexture(texture, reinterpret_cast<metal::MTLTexture*>(nativeTexture));
}

bool GfxDeviceMetal::UnregisterNativeTexture(TextureID texture)
{
    // Asked before the removal, after which the answer would be false for every id.
    const bool present = FindMetalTextureRecord(texture) != nullptr;
    RemoveMetalTexture(texture);
    return present;
}

void* GfxDeviceMetal::GetNativeTexturePointer(TextureID texture)
{
    return GetMetalTexture(texture);
}

void GfxDeviceMetal::SetTextureName(TextureID texture, const char* name)
{
    // A null name sets a nil label, which takes an earlier name off the texture.
    metal::Send(GetMetalTexture(texture), &metal::MTLTexture::setLabel,
                name != nullptr ? metal::NSString::stringWithUTF8String(name) : nullptr);
}
