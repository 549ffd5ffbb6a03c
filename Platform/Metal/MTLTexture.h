#pragma once

// Textures and their descriptor. A texture is immutable GL storage
// (glTexStorage) in the device's share group: 2D, 2D array, cube and 3D,
// with mipmap levels, in the formats that MTLPixelFormat.h lists. Its first
// row in memory is its top row (the layer's clip space makes it so), which
// is what replaceRegion writes and getBytes gives first. Both take and give
// Metal's bytes of the format; where GL stores a format otherwise (BGRA,
// the sRGB R8 and RG8, GBGR422, PVRTC) the layer converts on the way.

#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLPixelFormat.h"

#include <cstdint>

namespace metal
{
enum MTLTextureType : NSUInteger
{
    MTLTextureType1D = 0,
    MTLTextureType1DArray = 1,
    MTLTextureType2D = 2,
    MTLTextureType2DArray = 3,
    MTLTextureType2DMultisample = 4,
    MTLTextureTypeCube = 5,
    MTLTextureTypeCubeArray = 6,
    MTLTextureType3D = 7,
};

typedef NSUInteger MTLTextureUsage;
constexpr MTLTextureUsage MTLTextureUsageUnknown = 0;
constexpr MTLTextureUsage MTLTextureUsageShaderRead = 1;
constexpr MTLTextureUsage MTLTextureUsageShaderWrite = 2;
constexpr MTLTextureUsage MTLTextureUsageRenderTarget = 4;
constexpr MTLTextureUsage MTLTextureUsagePixelFormatView = 0x10;

enum MTLStorageMode : NSUInteger
{
    MTLStorageModeShared = 0,
    MTLStorageModeManaged = 1,
    MTLStorageModePrivate = 2,
    MTLStorageModeMemoryless = 3,
};

struct MTLOrigin
{
    NSUInteger x = 0;
    NSUInteger y = 0;
    NSUInteger z = 0;
};

struct MTLSize
{
    NSUInteger width = 0;
    NSUInteger height = 0;
    NSUInteger depth = 0;
};

struct NSRange
{
    NSUInteger location = 0;
    NSUInteger length = 0;
};

struct MTLRegion
{
    MTLOrigin origin;
    MTLSize size;
};

inline MTLRegion MTLRegionMake2D(NSUInteger x, NSUInteger y, NSUInteger width, NSUInteger height)
{
    return MTLRegion{MTLOrigin{x, y, 0}, MTLSize{width, height, 1}};
}

// What newTextureWithDescriptor makes. Defaults as Metal's: a 2D RGBA8Unorm
// texture of 1 x 1 x 1, one level, one sample, shader read, shared.
class MTLTextureDescriptor : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    MTLTextureType textureType() const { return m_Type; }
    void setTextureType(MTLTextureType type) { m_Type = type; }
    MTLPixelFormat pixelFormat() const { return m_PixelFormat; }
    void setPixelFormat(MTLPixelFormat format) { m_PixelFormat = format; }
    NSUInteger width() const { return m_Width; }
    void setWidth(NSUInteger width) { m_Width = width; }
    NSUInteger height() const { return m_Height; }
    void setHeight(NSUInteger height) { m_Height = height; }
    NSUInteger depth() const { return m_Depth; }
    void setDepth(NSUInteger depth) { m_Depth = depth; }
    NSUInteger mipmapLevelCount() const { return m_MipmapLevelCount; }
    void setMipmapLevelCount(NSUInteger count) { m_MipmapLevelCount = count; }
    NSUInteger sampleCount() const { return m_SampleCount; }
    void setSampleCount(NSUInteger count) { m_SampleCount = count; }
    NSUInteger arrayLength() const { return m_ArrayLength; }
    void setArrayLength(NSUInteger length) { m_ArrayLength = length; }
    MTLTextureUsage usage() const { return m_Usage; }
    void setUsage(MTLTextureUsage usage) { m_Usage = usage; }
    MTLStorageMode storageMode() const { return m_StorageMode; }
    void setStorageMode(MTLStorageMode mode) { m_StorageMode = mode; }

    // A new descriptor with the same properties.
    StrongRef<MTLTextureDescriptor> copy() const;

    // The class method: a 2D descriptor of the class (nil when the class is
    // nil or no texture descriptor's), with the full mipmap chain of the
    // size when mipmapped, else one level; autoreleased.
    static MTLTextureDescriptor* texture2DDescriptorWithPixelFormat(const Class* receiver, MTLPixelFormat format,
                                                                    NSUInteger width, NSUInteger height,
                                                                    bool mipmapped);

    MTLTextureDescriptor() = default;

protected:
    ~MTLTextureDescriptor() override = default;

private:
    MTLTextureType m_Type = MTLTextureType2D;
    MTLPixelFormat m_PixelFormat = MTLPixelFormatRGBA8Unorm;
    NSUInteger m_Width = 1;
    NSUInteger m_Height = 1;
    NSUInteger m_Depth = 1;
    NSUInteger m_MipmapLevelCount = 1;
    NSUInteger m_SampleCount = 1;
    NSUInteger m_ArrayLength = 1;
    MTLTextureUsage m_Usage = MTLTextureUsageShaderRead;
    MTLStorageMode m_StorageMode = MTLStorageModeShared;
};

class MTLTexture final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    MTLTextureType textureType() const { return m_Type; }
    MTLPixelFormat pixelFormat() const { return m_PixelFormat; }
    NSUInteger width() const { return m_Width; }
    NSUInteger height() const { return m_Height; }
    NSUInteger depth() const { return m_Depth; }
    NSUInteger mipmapLevelCount() const { return m_MipmapLevelCount; }
    NSUInteger arrayLength() const { return m_ArrayLength; }
    NSUInteger sampleCount() const { return m_SampleCount; }
    MTLTextureUsage usage() const { return m_Usage; }
    MTLStorageMode storageMode() const { return m_StorageMode; }
    NSString* label() const { return m_Label; }
    void setLabel(NSString* label) { m_Label.reset(label); }
    MTLDevice* device() const { return m_Device; }

    // A texture over this one's storage that reads it in another pixel
    // format of the same size class (and, in the second form, as another
    // kind over a range of its levels and slices): GL_OES_texture_view.
    // Nil, reported once, where GL has no views, the ranges leave the
    // texture or GL refuses the pair of formats or kinds. Views of the
    // shared storage of a depth texture with stencil are not made.
    StrongRef<MTLTexture> newTextureViewWithPixelFormat(MTLPixelFormat format) const;
    StrongRef<MTLTexture> newTextureViewWithPixelFormat(MTLPixelFormat format, MTLTextureType type, NSRange levels,
                                                        NSRange slices) const;

    // Writes the region of the level (and the slice: array element or cube
    // face) from bytes in Metal's layout of the format, top row first,
    // bytesPerRow apart (rows of blocks for block formats) and, for the
    // planes of a 3D region, bytesPerImage apart. At once on the calling
    // thread, after the work GL was given before it. Block formats take
    // regions of whole blocks (or up to the level's edge); PVRTC takes whole
    // levels only. A region outside the level or slice, rows too short, or
    // a depth-and-stencil format writes nothing (reported once).
    void replaceRegion(MTLRegion region, NSUInteger level, const void* bytes, NSUInteger bytesPerRow);
    void replaceRegion(MTLRegion region, NSUInteger level, NSUInteger slice, const void* bytes, NSUInteger bytesPerRow,
                       NSUInteger bytesPerImage);

    // The region of the level (and slice) into bytes with that many bytes
    // a row (and, for the planes of a 3D region, a plane), in Metal's byte
    // order of the format; on the calling thread, after the command buffers
    // that wrote the texture completed. A region outside the level, rows too
    // short, a multisampled texture, or a format OpenGL ES cannot give back
    // (depth, stencil and the compressed formats) reads nothing (reported
    // once).
    void getBytes(void* bytes, NSUInteger bytesPerRow, MTLRegion region, NSUInteger level) const;
    void getBytes(void* bytes, NSUInteger bytesPerRow, NSUInteger bytesPerImage, MTLRegion region, NSUInteger level,
                  NSUInteger slice) const;

    // The layer's own.
    uint32_t GLName() const { return m_Name; }
    uint32_t GLTarget() const { return m_Target; }
    const PixelFormatGL& GLFormat() const { return *m_Format; }
    // Never the same for two textures of the process: what framebuffers
    // are cached by (GL names are reused).
    uint64_t Serial() const { return m_Serial; }
    // The level's size, at least 1 in each dimension.
    NSUInteger LevelWidth(NSUInteger level) const;
    NSUInteger LevelHeight(NSUInteger level) const;
    NSUInteger LevelDepth(NSUInteger level) const;
    // Array elements, or the 6 faces of a cube; 1 for the other kinds.
    NSUInteger SliceCount() const;
    // What shaders sample at the texels of one plane of the region (depth
    // 1; for 3D its origin's z picks the plane) of the level and slice: four
    // floats a texel, rows of the region's width, top row first. Any format
    // but the integer, depth and stencil ones, the compressed formats
    // included; sRGB texels come decoded. False, reported once, for what it
    // cannot read (a region outside the texture, such a format, a context
    // without float render targets). Drawn on the calling thread's context,
    // whose GL state it leaves as it found it.
    bool ReadTexels(float* rgba, NSUInteger level, NSUInteger slice, MTLRegion region) const;
    // The slice (array element or cube face) or, for 3D, the depth plane of
    // the level at the attachment point of the framebuffer bound to target.
    void AttachTo(uint32_t target, uint32_t attachment, NSUInteger level, NSUInteger layer) const;

    // storage: the texture whose GL name this one shares and keeps alive
    // (a depth texture's stencil); null when the name is this one's own.
    MTLTexture(MTLDevice* device, const MTLTextureDescriptor& descriptor, const PixelFormatGL& format, uint32_t name,
               uint32_t target, MTLTexture* storage = nullptr);

protected:
    ~MTLTexture() override;

private:
    StrongRef<MTLDevice> m_Device;
    StrongRef<MTLTexture> m_Storage;
    StrongRef<NSString> m_Label;
    const PixelFormatGL* m_Format;
    uint64_t m_Serial;
    MTLTextureType m_Type;
    MTLPixelFormat m_PixelFormat;
    NSUInteger m_Width;
    NSUInteger m_Height;
    NSUInteger m_Depth;
    NSUInteger m_MipmapLevelCount;
    NSUInteger m_ArrayLength;
    NSUInteger m_SampleCount;
    MTLTextureUsage m_Usage;
    MTLStorageMode m_StorageMode;
    uint32_t m_Name;
    uint32_t m_Target;
};

// Counts the textures released so far: framebuffer caches let go of what
// they made when it moves.
uint64_t GetTextureReleaseCount();

// The texture unit the layer binds on for its own work (storage, mipmaps):
// the last combined unit, which no shader stage's index maps to.
uint32_t LayerTextureUnit(const GLFacts& facts);
} // namespace metal
