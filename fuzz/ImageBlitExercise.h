/*
 * Turns one input into a single image operation and aborts when a check on the result fails. The
 * first byte modulo 8 picks the operation: 5 goes to the padded block copy, which builds its own
 * buffers, and the others start from two Buffers, with b as the source where one is needed.
 * Snapshots taken beforehand are compared with the bytes afterwards. One Reader is shared by all
 * steps, so changing how many bytes a step reads shifts the meaning of everything after it.
 */
#pragma once

#include "Runtime/Graphics/Image/EnlargedImage.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// The input drives the image operations that later readers hand sizes,
// formats and pixels from files to: blits in every mode, conversions,
// clearing, flips, clips, the padded block copies and the edge repetition.
// Formats, sides, row steps (with padding, walking backwards or not),
// positions and pixels all come from the input. Every buffer lies between
// guard bytes; an operation may write only the pixels of its destination,
// never the padding between rows, the bytes behind the last row or the
// guards, and never the source.
namespace imageblitexercise
{
inline void Check(bool holds)
{
    // Unlike an assert, abort still acts in builds that define NDEBUG.
    if (!holds)
        std::abort();
}

// Walks the input front to back without owning it, so the bytes must outlive the reader. Past the
// end Byte gives 0, so even an empty input yields a full set of parameters.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    uint8_t Byte() { return m_Position < m_Size ? m_Data[m_Position++] : 0; }
    int32_t Int32()
    {
        // The first byte is the lowest: 01 02 00 00 gives 513. The shifts work on unsigned values,
        // so a high top byte cannot overflow a signed one.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return int32_t(v);
    }
    // A small signed value most of the time, an extreme one now and then.
    int32_t Coordinate()
    {
        const uint8_t b = Byte();
        // Bytes 0 to 249 map to -40 to 39, for instance 125 to 5. The six bytes left each pick one
        // edge, so 251 gives -32768.
        if (b < 250)
            return int32_t(b % 80) - 40;
        static constexpr int32_t kEdges[] = {32767, -32768, 0x7FFFFFFF, int32_t(0x80000000), 100000, -100000};
        return kEdges[(b - 250) % 6];
    }
    // The rest of the input, as pixel bytes.
    const uint8_t* Rest(size_t& size) const
    {
        // The position does not advance, so bytes handed out here as pixels are read again later
        // as parameters.
        size = m_Size - (m_Position < m_Size ? m_Position : m_Size);
        return m_Data + (m_Size - size);
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

inline TextureFormat PickFormat(Reader& in)
{
    static constexpr int32_t kFormats[] = {1,    2,  3,  4,  5,  6,  7,  8,    13, 14, 15,
                                           16,   17, 18, 19, 20, 21, 22, 23,   62, 63, 1000,
                                           1002, 0,  9,  10, 12, 30, 45, 1001, -1, 64, 0x7FFFFFFF};
    // Byte 34 wraps around the 33 entries to the second one, format 2. Byte 255 takes the next
    // four bytes as the raw value instead, which also reaches numbers outside the table.
    const uint8_t b = in.Byte();
    if (b == 255)
        return TextureFormat(in.Int32());
    return TextureFormat(kFormats[b % (sizeof(kFormats) / sizeof(kFormats[0]))]);
}

inline int32_t PickSide(Reader& in)
{
    // Bytes below 240 give sides 0 to 39. The other 16 reach each entry of kSides twice: 244 and
    // 252 both give 32767.
    const uint8_t b = in.Byte();
    if (b < 240)
        return b % 40;
    static constexpr int32_t kSides[] = {-1, 0, 1, 64, 32767, 32768, 40000, 0x7FFFFFFF};
    return kSides[(b - 240) % 8];
}

// Pixels between guards, laid out as the input asks.
class Buffer
{
public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xA5;
    // Buffers larger than this are not made; their image has no pixels.
    static constexpr size_t kMaxSpan = size_t(1) << 19;

    Buffer(Reader& in, const uint8_t* pixels, size_t pixelCount)
    {
        m_Format = PickFormat(in);
        m_Width = PickSide(in);
        m_Height = PickSide(in);
        const uint8_t layout = in.Byte();
        const int64_t pixelBytes = GetBytesFromTextureFormat(m_Format);
        const int64_t rowPixels = m_Width > 0 ? int64_t(m_Width) * pixelBytes : 0;
        const int64_t step = rowPixels + (layout % 33);
        const int64_t rows = m_Height > 0 ? m_Height : 0;
        // Step and row count are bounded before they are multiplied, so the product cannot
        // overflow 64 bits and the step fits the int32_t row step.
        const bool fits = step <= int64_t(kMaxSpan) && rows <= int64_t(kMaxSpan);
        // Three rows of 5 four-byte pixels with layout 0x83 have 20 pixel bytes and 32 of padding,
        // a step of 52, and a span of 2 * 52 + 20 + 16 = 140.
        const int64_t span = fits ? (rows > 0 ? (rows - 1) * step : 0) + rowPixels + 16 : 0;
        if (!fits || span > int64_t(kMaxSpan))
        {
            // A positive height needs width 0 to leave no pixels; a height of zero or less already
            // has none. m_PixelBytes stays 0, so OnlyPixelsChanged accepts no change at all in
            // this buffer.
            m_Width = m_Height > 0 ? 0 : m_Width;
            m_Bytes.assign(2 * kGuard + 16, kGuardByte);
            m_Span = 16;
            m_RowBytes = 0;
            m_Start = kGuard;
            return;
        }
        m_Span = size_t(span);
        m_Bytes.assign(m_Span + 2 * kGuard, kGuardByte);
        // The pixel bytes repeated over the span.
        for (size_t at = 0; at < m_Span && pixelCount != 0; at += pixelCount)
            std::memcpy(m_Bytes.data() + kGuard + at, pixels, m_Span - at < pixelCount ? m_Span - at : pixelCount);
        // Walking backwards, row 0 is the last row in memory and the step is negative. In the
        // example of 52-byte steps and three rows, the start is 64 + 104 = 168 and the row step
        // -52.
        const bool backwards = (layout & 0x80) != 0 && rows > 1;
        m_RowBytes = int32_t(backwards ? -step : step);
        m_Start = kGuard + (backwards ? size_t((rows - 1) * step) : 0);
        m_PixelBytes = size_t(rowPixels);
    }

    // A view into m_Bytes, valid only while this Buffer lives; writes through it change the
    // buffer.
    ImageReference Ref() { return ImageReference(m_Width, m_Height, m_RowBytes, m_Format, m_Bytes.data() + m_Start); }
    std::vector<uint8_t> Snapshot() const { return m_Bytes; }

    // Whether only pixel bytes of the image differ from the snapshot.
    bool OnlyPixelsChanged(const std::vector<uint8_t>& before) const
    {
        // Marks each row's pixel bytes through GetRowPtr, so both walking directions are covered,
        // then compares the unmarked rest. Without image data nothing is marked and every byte
        // must match. The snapshot must come from this same buffer, as the sizes have to agree.
        std::vector<bool> pixel(m_Bytes.size(), false);
        const ImageReference image(m_Width, m_Height, m_RowBytes, m_Format,
                                   const_cast<uint8_t*>(m_Bytes.data()) + m_Start);
        if (image.GetImageData() != nullptr)
            for (int32_t y = 0; y < m_Height; ++y)
            {
                const size_t at = size_t(image.GetRowPtr(y) - m_Bytes.data());
                for (size_t i = 0; i < m_PixelBytes; ++i)
                    pixel[at + i] = true;
            }
        for (size_t i = 0; i < m_Bytes.size(); ++i)
            if (!pixel[i] && m_Bytes[i] != before[i])
                return false;
        return true;
    }

    uint8_t* Raw() { return m_Bytes.data() + kGuard; }
    size_t Span() const { return m_Span; }
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < kGuard; ++i)
            if (m_Bytes[i] != kGuardByte || m_Bytes[kGuard + m_Span + i] != kGuardByte)
                return false;
        return true;
    }

private:
    std::vector<uint8_t> m_Bytes;
    TextureFormat m_Format = kTexFormatNone;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    // Bytes between the two guards: the rows, their padding and 16 more behind the last row.
    size_t m_Span = 0;
    // Offset of row 0 within m_Bytes, front guard included.
    size_t m_Start = 0;
    // Pixel bytes in one row, without the padding.
    size_t m_PixelBytes = 0;
};

// Bytes of a compressed image by the padded copy's block geometry.
inline size_t CompressedBytes(TextureFormat format, int32_t width, int32_t height)
{
    static constexpr int32_t kASTCSides[6] = {4, 5, 6, 8, 10, 12};
    int32_t side = 4;
    if (format >= 48 && format <= 53)
        side = kASTCSides[format - 48];
    else if (format >= 54 && format <= 59)
        side = kASTCSides[format - 54];
    const bool eightByte = format == 10 || format == 26 || format == 34 || format == 35 || format == 41 ||
                           format == 42 || format == 45 || format == 46;
    // Partial blocks count as whole ones: 10 x 5 pixels in 4 x 4 blocks are 3 * 2 = 6 blocks, 48
    // or 96 bytes. Negative sides count as 0 and need no bytes.
    const int64_t w = width > 0 ? width : 0;
    const int64_t h = height > 0 ? height : 0;
    return size_t((w + side - 1) / side * ((h + side - 1) / side)) * (eightByte ? 8 : 16);
}

inline void ExercisePaddedCopy(Reader& in)
{
    static constexpr int32_t kFormats[] = {10, 11, 12, 26, 34, 41, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 59, 4};
    const TextureFormat format = TextureFormat(kFormats[in.Byte() % (sizeof(kFormats) / sizeof(kFormats[0]))]);
    const int32_t sw = in.Coordinate();
    const int32_t sh = in.Coordinate();
    const int32_t dw = in.Coordinate();
    const int32_t dh = in.Coordinate();
    const bool zeroFill = (in.Byte() & 1) != 0;
    // Widened first, because the absolute value of the lowest int32_t does not fit an int32_t. The
    // limit also bounds both allocations.
    if (std::abs(int64_t(sw)) > 4096 || std::abs(int64_t(sh)) > 4096 || std::abs(int64_t(dw)) > 4096 ||
        std::abs(int64_t(dh)) > 4096)
        return;
    constexpr size_t kGuard = 64;
    // Source and destination fills differ, so source bytes copied over a destination guard show up
    // as a change.
    std::vector<uint8_t> source(CompressedBytes(format, sw, sh) + 2 * kGuard, 0x5A);
    std::vector<uint8_t> destination(CompressedBytes(format, dw, dh) + 2 * kGuard, 0xA5);
    const std::vector<uint8_t> sourceBefore = source;
    CopyCompressedImagePadded(format, source.data() + kGuard, sw, sh, destination.data() + kGuard, dw, dh, zeroFill);
    Check(source == sourceBefore);
    for (size_t i = 0; i < kGuard; ++i)
        Check(destination[i] == 0xA5 && destination[destination.size() - 1 - i] == 0xA5);
}

inline void ExerciseOwnedImage(Reader& in, ImageReference source)
{
    auto packedAndGuarded = [](const Image& image)
    {
        const bool carries = image.GetWidth() > 0 && image.GetHeight() > 0 && IsPlainTextureFormat(image.GetFormat());
        // An image without pixels passes whatever its size; one with pixels needs positive sides,
        // a plain format and rows without padding.
        if (image.GetImageData() == nullptr)
            return true;
        if (!carries)
            return false;
        if (int64_t(image.GetRowBytes()) != int64_t(image.GetWidth()) * GetBytesFromTextureFormat(image.GetFormat()))
            return false;
        // Every pixel and the sampler's one past the end are there to touch.
        const size_t bytes = size_t(image.GetHeight()) * size_t(image.GetRowBytes());
        // Volatile keeps the compiler from dropping reads whose result is unused.
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < bytes + size_t(GetBytesFromTextureFormat(image.GetFormat())); i += 61)
            sink = sink + image.GetImageData()[i];
        return true;
    };
    int32_t w = PickSide(in);
    int32_t h = PickSide(in);
    // Multiplied in 64 bits, as two large sides overflow 32. Too many pixels fall back to 7 x 7,
    // while zero and negative sides go through to the constructor.
    if (int64_t(w) * h > (1 << 20))
        w = h = 7;
    Image image(w, h, PickFormat(in));
    Check(packedAndGuarded(image));
    int32_t rw = PickSide(in);
    int32_t rh = PickSide(in);
    if (int64_t(rw) * rh > (1 << 20))
        rw = rh = 3;
    image.ReformatImage(rw, rh, PickFormat(in), (in.Byte() & 1) != 0);
    Check(packedAndGuarded(image));
    image.CopyFrom(source, (in.Byte() & 1) != 0);
    Check(packedAndGuarded(image));
    // The source is a clip of the image itself, so the copy must cope with reading from the
    // storage it replaces or writes.
    image.CopyFrom(image.ClipImage(in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate()), true);
    Check(packedAndGuarded(image));
}

inline void ExerciseImageBlit(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    const uint8_t operation = in.Byte();
    if (operation % 8 == 5)
    {
        ExercisePaddedCopy(in);
        return;
    }
    // Two images over the input's bytes.
    size_t pixelCount = 0;
    const uint8_t* pixels = in.Rest(pixelCount);
    Buffer a(in, pixels, pixelCount);
    // The second half of the bytes, with the odd one: of 7, this buffer gets the last 4. Its
    // layout is read after that of a, from the shared reader.
    Buffer b(in, pixels + pixelCount / 2, pixelCount - pixelCount / 2);
    const std::vector<uint8_t> aBefore = a.Snapshot();
    const std::vector<uint8_t> bBefore = b.Snapshot();
    switch (operation % 8)
    {
    case 0:
    {
        // One byte decides whether an offset follows; an even one means 0 and reads no coordinate.
        const int32_t x = (in.Byte() & 1) != 0 ? in.Coordinate() : 0;
        const int32_t y = (in.Byte() & 1) != 0 ? in.Coordinate() : 0;
        const int mode = in.Byte() % 6;
        BlitImage(a.Ref(), x, y, b.Ref(), mode, (in.Byte() & 1) != 0);
        Check(b.Snapshot() == bBefore);
        break;
    }
    case 1:
        // The source comes first here, the other way round from BlitImage.
        BlitImageConvert(b.Ref(), a.Ref(), in.Byte() % 4);
        Check(b.Snapshot() == bBefore);
        break;
    case 2:
        a.Ref().ClearImage(ColorRGBA32(in.Byte(), in.Byte(), in.Byte(), in.Byte()), in.Byte() % 4);
        break;
    case 3:
    {
        ImageReference image = a.Ref();
        image.FlipImageY();
        image.FlipImageY();
        // Two flips must restore every byte, padding included. The third leaves the image flipped
        // for the checks after the switch.
        Check(a.Snapshot() == aBefore);
        image.FlipImageY();
        break;
    }
    case 4:
    {
        const ImageReference image = a.Ref();
        ImageReference clip = image.ClipImage(in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate());
        // An image without data must clip to 0 x 0, even if its stated sides are larger.
        Check(clip.GetWidth() >= 0 && clip.GetWidth() <= (image.GetImageData() ? image.GetWidth() : 0));
        Check(clip.GetHeight() >= 0 && clip.GetHeight() <= (image.GetImageData() ? image.GetHeight() : 0));
        // What a clip covers may be written: the write stays inside the image.
        clip.ClearImage(ColorRGBA32(1, 2, 3, 4), 3);
        BlitImage(clip, b.Ref(), in.Byte() % 3);
        Check(b.Snapshot() == bBefore);
        break;
    }
    case 6:
        RepeatImageEdges(a.Ref(), in.Coordinate(), in.Coordinate());
        break;
    default:
        ExerciseOwnedImage(in, b.Ref());
        Check(b.Snapshot() == bBefore);
        break;
    }
    Check(a.GuardsIntact() && b.GuardsIntact());
    // Holds for every case above: where a is not written at all, it trivially matches its
    // snapshot.
    Check(a.OnlyPixelsChanged(aBefore));
}
} // namespace imageblitexercise

using imageblitexercise::ExerciseImageBlit;
