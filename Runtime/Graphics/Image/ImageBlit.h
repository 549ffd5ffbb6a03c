#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Image/Image.h"

#include <cstdint>

// How the channels of a format lie in a pixel.
enum PixelLayoutClass : uint8_t
{
    // Channels are bit fields of a little-endian integer pixel.
    kPixelLayout8Bit = 0,
    // Channels are IEEE binary16 components.
    kPixelLayoutHalf = 1,
    // Channels are IEEE binary32 components.
    kPixelLayoutFloat = 2,
};

// One channel: for the 8-bit class a field of bits at shift; for the half
// and float classes the component index in shift. bits 0: the format lacks it.
struct PixelChannelPlace
{
    uint8_t bits;
    uint8_t shift;

    constexpr bool Present() const { return bits != 0; }
    constexpr uint32_t Mask() const { return bits == 0 ? 0u : ((bits == 32 ? 0u : (1u << bits)) - 1u) << shift; }
};

struct PixelFormatLayout
{
    PixelLayoutClass layoutClass;
    uint8_t bytesPerPixel;
    PixelChannelPlace a;
    PixelChannelPlace r;
    PixelChannelPlace g;
    PixelChannelPlace b;
};

// The layout of a format; formats not listed have the RGBA32 layout.
const PixelFormatLayout& GetPixelFormatLayout(TextureFormat format);

// The families of the blits: the 8-bit formats with converters, the half and
// float formats, and the formats that are only ever copied.
bool IsConvertible8BitFormat(TextureFormat format);
bool IsFloatPixelFormat(TextureFormat format);
bool IsCopyOnlyPixelFormat(TextureFormat format);

// One row of work: converters read src0 and write count pixels to dst;
// samplers read around column x >> 16 of src0 (and src1 for bilinear) with x
// starting at x and advancing by step (unsigned 16.16), the vertical weight
// being the 16-bit fraction.
struct PixelRowJob
{
    uint8_t* dst;
    const uint8_t* src0;
    const uint8_t* src1;
    int32_t count;
    uint32_t x;
    uint32_t step;
    uint32_t fraction;
};

typedef void (*PixelRowFunction)(const PixelRowJob& job);

enum PixelRowFunctionKind
{
    kPixelRowConvert = 0,
    kPixelRowNearest = 1,
    kPixelRowBilinear = 2,
};

// kind 0: the direct converter for the pair; kind 1: the nearest sampler for
// the source's pixel size; kind 2: the bilinear sampler of the source format.
// Null when the tables have no entry.
PixelRowFunction GetPixelConverter(TextureFormat srcFormat, TextureFormat dstFormat, int kind);

// The plan for converting rows from one format to another: one direct step,
// or two through format 5 (ARGB32) with a row buffer in between.
struct PixelConverter
{
    bool twoStep = false;
    PixelRowFunction first = nullptr;
    PixelRowFunction second = nullptr;
    dynamic_array<uint8_t, 16> buffer = dynamic_array<uint8_t, 16>(kMemTempAlloc);
    int32_t capacity = 0;
    int32_t intermediateBytes = 0;

    bool IsValid() const { return first != nullptr && (!twoStep || second != nullptr); }
};

// Invalid (nothing converts) when the pair has no route.
PixelConverter MakePixelConverter(TextureFormat srcFormat, TextureFormat dstFormat);
void ConvertPixelRow(PixelConverter& converter, const PixelRowJob& job);
// min(height) rows of min(width) pixels, each image stepped by its own rowBytes.
void ConvertPixelRows(const ImageReference& src, const ImageReference& dst, PixelConverter& converter);

// Start and step of one axis of a scaling blit in unsigned 16.16 fixed point.
struct BlitAxis
{
    uint32_t start;
    uint32_t step;
};
// mode 1 nearest, mode 2 bilinear; sides up to 32767.
BlitAxis GetBlitAxis(int mode, int32_t sourceSize, int32_t destinationSize);

// The largest side a scaling blit takes: source sizes shifted by 16 bits must
// stay below 2^31.
constexpr int32_t kMaxScaledBlitSide = 32767;

// Source rows converted to the working format of a scaling blit, cached in one
// buffer (nearest) or two (bilinear): a row already held is not converted again.
class BlitSourceRows
{
public:
    BlitSourceRows(const ImageReference& src, PixelConverter& converter, int32_t workingBytes, int bufferCount);

    // bufferCount 0 converts nothing (the blit reads the source itself).
    // Makes rows first and second available (second == first for nearest);
    // a row outside the source is taken as the nearest one inside.
    void Prepare(int32_t first, int32_t second);
    const uint8_t* First() const { return m_Buffers[m_First].data(); }
    const uint8_t* Second() const { return m_Buffers[m_Second].data(); }
    // How many source rows were converted so far.
    int32_t GetConvertedRowCount() const { return m_Conversions; }

private:
    void Convert(int buffer, int32_t row);

    ImageReference m_Source;
    PixelConverter& m_Converter;
    dynamic_array<uint8_t, 16> m_Buffers[2] = {dynamic_array<uint8_t, 16>(kMemTempAlloc),
                                               dynamic_array<uint8_t, 16>(kMemTempAlloc)};
    int32_t m_Held[2] = {-1, -1};
    int m_First = 0;
    int m_Second = 0;
    int m_BufferCount;
    int32_t m_Conversions = 0;
};

// The blit behind BlitImage modes 0-2 (note: source first). mode 0 copies or
// converts the common rectangle; 1 scales with nearest and 2 with bilinear
// sampling. Refusals are logged and leave the destination unchanged.
void BlitImageConvert(const ImageReference& src, const ImageReference& dst, int mode);

// The scaling blit of two 8-bit formats; returns how many source rows it
// converted to its working format (0 when it works in the source format).
int32_t BlitImageScaled8Bit(const ImageReference& src, const ImageReference& dst, int mode);
