#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"

#include <cstdint>

// Device-level pixel layouts: 0 is no format, the table has 142 records.
enum GraphicsFormat : uint32_t
{
    kFormatNone = 0,
    kFormatR8_SRGB = 1,
    kFormatR8G8B8A8_SRGB = 4,
    kFormatR8G8B8A8_UNorm = 8,
    kFormatR16G16B16A16_SFloat = 48,
    kFormatR32G32B32A32_SFloat = 52,
    kFormatLast = 141,
};

constexpr uint32_t kGraphicsFormatTableSize = 142;

// Where a channel of a format comes from: a stored component or a constant.
enum FormatSwizzle : uint32_t
{
    kFormatSwizzleR = 0,
    kFormatSwizzleG = 1,
    kFormatSwizzleB = 2,
    kFormatSwizzleA = 3,
    kFormatSwizzle0 = 4,
    kFormatSwizzle1 = 5,
};

enum FormatPropertyFlags : uint32_t
{
    kFormatPropertyNone = 0,
    kFormatPropertyBlockCompressed = 0x1,
    kFormatPropertyPacked = 0x2,
    kFormatPropertySRGB = 0x4,
    kFormatPropertyNormalized = 0x8,
    kFormatPropertyUnsigned = 0x10,
    kFormatPropertySigned = 0x20,
    kFormatPropertyInteger = 0x40,
    kFormatPropertyIEEE754 = 0x80,
    kFormatPropertyDepth = 0x100,
    kFormatPropertyStencil = 0x200,
    kFormatPropertySizeFloor = 0x400,
};

struct FormatDescription
{
    uint8_t blockSize;
    uint8_t blockX;
    uint8_t blockY;
    uint8_t blockZ;
    uint32_t swizzleR;
    uint32_t swizzleG;
    uint32_t swizzleB;
    uint32_t swizzleA;
    GraphicsFormat fallbackFormat;
    GraphicsFormat alphaFormat;
    TextureFormat textureFormat;
    RenderTextureFormat renderTextureFormat;
    uint8_t colorComponents;
    uint8_t alphaComponents;
    const char* name;
    uint32_t flags;
};

// One secondary usage of the capability record's per-format usage bits.
struct FormatUsageCapsBit
{
    uint32_t capsBit;
    uint32_t usageMask;
};
extern const FormatUsageCapsBit kFormatUsageCapsBits[4];

// Bytes that images allocate, zeroed, behind their pixels: samplers may read
// one pixel past a row's end (with weight 0).
constexpr int kImageTailGuard = 16;

// The constant record of a format; record 0 for a value outside the table.
// The table is built on the first call, under a thread-safe guard.
const FormatDescription& FormatDescriptionOf(GraphicsFormat format);

uint32_t ColorChannelCount(GraphicsFormat format);
uint32_t AlphaChannelCount(GraphicsFormat format);
bool IsBlockCompressed(GraphicsFormat format);
bool IsAlphaOnly(GraphicsFormat format);
bool HasDepth(GraphicsFormat format);
bool HasStencil(GraphicsFormat format);
bool IsFloatingPoint(GraphicsFormat format);
bool IsFloat32(GraphicsFormat format);
bool IsHalfFloat(GraphicsFormat format);
// Not normalized, or integer.
bool IsIntegerFormat(GraphicsFormat format);
bool IsSRGB(GraphicsFormat format);
uint32_t BlockByteSize(GraphicsFormat format);
// The smallest side a level may have: the block's largest side where the
// format floors sizes, else 1.
uint32_t SizeFloor(GraphicsFormat format);
TextureFormat TextureFormatOf(GraphicsFormat format);

// Bytes of one image, or of depth images, in a format; 0 for a non-positive side.
uint64_t ImageByteSize(int32_t width, int32_t height, GraphicsFormat format);
uint64_t VolumeByteSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format);

// 1 + the index of the highest bit of the largest side; 0 when all are 0
// (a negative side counts as 0).
int32_t MipLevelCount(int32_t width, int32_t height, int32_t depth);

// The composed name, such as "RGBA8 sRGB" or "RGB Compressed ETC2 UNorm".
core::string FormatDisplayName(GraphicsFormat format);

// The format a texture of this format uploads as; sRGB selects the second
// entry, falling back to the linear one. 0 for a value outside the table.
GraphicsFormat GraphicsFormatForTexture(TextureFormat textureFormat, int sRGB);

// Hands the table's fallbacks and block sizes to the capability record;
// engine start-up does it.
void InstallGraphicsFormatTableHooks();
