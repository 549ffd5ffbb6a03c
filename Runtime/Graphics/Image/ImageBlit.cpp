/*
 * Copies, converts and scales pixels one row at a time. Formats are described by layouts evaluated
 * at compile time, from which templates generate one row function per format pair;
 * GetPixelConverter looks them up, and MakePixelConverter joins two of them through ARGB32 where
 * no direct one exists. BlitImageConvert picks the path: plain copy, conversion, float scaling or
 * 8-bit scaling. The last samples in a single working format and converts rows before or after as
 * needed. Positions are 16.16 fixed point, with the source column or row in the upper half.
 */
#include "Runtime/Graphics/Image/ImageBlit.h"

#include "Runtime/Core/Math/Half.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

// Layouts count shifts from a pixel's first byte, and 2- and 4-byte pixels are loaded whole; with
// the other byte order each shift would select a different channel.
static_assert(std::endian::native == std::endian::little, "pixel values are read as little-endian integers");

namespace
{
// A width of 0 bits marks a channel the format does not have; the code tests it through Present().
constexpr PixelChannelPlace kAbsent{0, 0};

// Arguments run alpha, red, green, blue, each as width and shift from the lowest bit of the loaded
// value. {8, 24} is thus the fourth byte of a 4-byte pixel.
constexpr PixelFormatLayout Layout8(uint8_t bytes, PixelChannelPlace a, PixelChannelPlace r, PixelChannelPlace g,
                                    PixelChannelPlace b)
{
    return PixelFormatLayout{kPixelLayout8Bit, bytes, a, r, g, b};
}

// For these classes the shift field holds a component index, not a bit position; the readers
// multiply it by 2 or 4 bytes. An index of -1 makes the channel absent.
constexpr PixelFormatLayout LayoutWide(PixelLayoutClass layoutClass, uint8_t bytes, int a, int r, int g, int b)
{
    const uint8_t bits = layoutClass == kPixelLayoutHalf ? 16 : 32;
    auto place = [bits](int index) { return index < 0 ? kAbsent : PixelChannelPlace{bits, uint8_t(index)}; };
    return PixelFormatLayout{layoutClass, bytes, place(a), place(r), place(g), place(b)};
}

constexpr PixelFormatLayout kRGBA32Layout = Layout8(4, {8, 24}, {8, 0}, {8, 8}, {8, 16});

// The single description of the formats from which tables and converters are built. Format 7, for
// example, has red in 5 bits from bit 11, green in 6 from bit 5 and blue in 5 from bit 0. Numbers
// without a case, 4 and 22 among them, get the RGBA32 layout.
constexpr PixelFormatLayout LayoutOf(int format)
{
    switch (format)
    {
    case 1:
        return Layout8(1, {8, 0}, kAbsent, kAbsent, kAbsent);
    case 2:
        return Layout8(2, {4, 12}, {4, 8}, {4, 4}, {4, 0});
    case 3:
        return Layout8(3, kAbsent, {8, 0}, {8, 8}, {8, 16});
    case 5:
        return Layout8(4, {8, 0}, {8, 8}, {8, 16}, {8, 24});
    case 6:
        return LayoutWide(kPixelLayoutFloat, 16, 0, 1, 2, 3);
    case 7:
        return Layout8(2, kAbsent, {5, 11}, {6, 5}, {5, 0});
    case 8:
        return Layout8(3, kAbsent, {8, 16}, {8, 8}, {8, 0});
    case 13:
        return Layout8(2, {4, 0}, {4, 12}, {4, 8}, {4, 4});
    case 14:
        return Layout8(4, {8, 24}, {8, 16}, {8, 8}, {8, 0});
    case 15:
        return LayoutWide(kPixelLayoutHalf, 2, -1, 0, -1, -1);
    case 16:
        return LayoutWide(kPixelLayoutHalf, 4, -1, 0, 1, -1);
    case 17:
        return LayoutWide(kPixelLayoutHalf, 8, 3, 0, 1, 2);
    case 18:
        return LayoutWide(kPixelLayoutFloat, 4, -1, 0, -1, -1);
    case 19:
        return LayoutWide(kPixelLayoutFloat, 8, -1, 0, 1, -1);
    case 20:
        return LayoutWide(kPixelLayoutFloat, 16, 3, 0, 1, 2);
    case 21:
    case 62:
        return Layout8(2, kAbsent, {8, 8}, {8, 0}, kAbsent);
    case 23:
        return LayoutWide(kPixelLayoutFloat, 12, -1, 0, 1, 2);
    case 63:
        return Layout8(1, kAbsent, {8, 0}, kAbsent, kAbsent);
    case 1000:
        return Layout8(4, {8, 0}, {8, 24}, {8, 16}, {8, 8});
    case 1002:
        return Layout8(2, {1, 15}, {5, 10}, {5, 5}, {5, 0});
    default:
        return kRGBA32Layout;
    }
}

// Evaluates LayoutOf for 0 to 63 at compile time, so lookup is a plain index. Formats 1000 and
// 1002 lie outside the table and have constants of their own.
template <size_t... I> constexpr std::array<PixelFormatLayout, 64> MakeLayoutTable(std::index_sequence<I...>)
{
    return {LayoutOf(int(I))...};
}
constexpr std::array<PixelFormatLayout, 64> kLayouts = MakeLayoutTable(std::make_index_sequence<64>());
constexpr PixelFormatLayout kLayout1000 = LayoutOf(1000);
constexpr PixelFormatLayout kLayout1002 = LayoutOf(1002);

// ---------------------------------------------------------------------------
// Pixel values of the 8-bit class.

template <int Bytes> inline uint32_t LoadPixel(const uint8_t* p)
{
    // Reads exactly Bytes bytes and needs no alignment. A 3-byte pixel is put together from single
    // bytes, because a 4-byte load would reach past the last pixel of a row.
    if constexpr (Bytes == 1)
        return p[0];
    else if constexpr (Bytes == 2)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    else if constexpr (Bytes == 3)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    else
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

// Writes exactly Bytes bytes, so the next pixel is not disturbed; higher bits of v are dropped.
template <int Bytes> inline void StorePixel(uint8_t* p, uint32_t v)
{
    if constexpr (Bytes == 1)
        p[0] = uint8_t(v);
    else if constexpr (Bytes == 2)
    {
        const uint16_t h = uint16_t(v);
        std::memcpy(p, &h, 2);
    }
    else if constexpr (Bytes == 3)
    {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    }
    else
        std::memcpy(p, &v, 4);
}

// Widening replicates the top bits into the new low bits; narrowing keeps the top bits.
template <int From, int To> constexpr uint32_t ResizeField(uint32_t v)
{
    // From 5 to 8 bits 22 becomes 176 | 5 = 181, and back it is 181 >> 3 = 22. A single bit has
    // its own case, since one repetition cannot fill a wider field: it becomes all zeros or all
    // ones.
    if constexpr (From == To)
        return v;
    else if constexpr (From > To)
        return v >> (From - To);
    else if constexpr (From == 1)
        return v != 0 ? (1u << To) - 1u : 0u;
    else
    {
        static_assert(2 * From >= To, "one replication step fills the field");
        return (v << (To - From)) | (v >> (2 * From - To));
    }
}

// A channel moved from its place in the source to its place in the
// destination; an alpha the source lacks is all ones, a colour channel 0.
// Channels that keep their width are left to the shifted groups below.
template <PixelChannelPlace From, PixelChannelPlace To, bool IsAlpha> inline uint32_t MoveChannel(uint32_t v)
{
    // All cases are decided at compile time, so a pair of formats pays only for what it needs. The
    // 0 for equal widths is no loss: MoveGroups supplies those bits, and the results are joined
    // with OR. Red from format 7 to 5 is (v >> 11) & 31, widened to 8 bits and placed at bit 8.
    if constexpr (!To.Present())
        return 0;
    else if constexpr (!From.Present())
        return IsAlpha ? ((1u << To.bits) - 1u) << To.shift : 0u;
    else if constexpr (From.bits == To.bits)
        return 0;
    else
        return ResizeField<From.bits, To.bits>((v >> From.shift) & ((1u << From.bits) - 1u)) << To.shift;
}

// The channels that keep their width, gathered by how far they move, so
// that channels moving together take one mask and one shift.
struct ShiftedGroups
{
    // Only the first count entries are in use. A positive delta moves left, and a mask is in
    // source positions, so it is applied before the shift.
    int count = 0;
    int delta[4] = {};
    uint32_t mask[4] = {};
};

// From format 5 to 4, alpha moves up by 24 while red, green and blue all move down by 8. That
// makes two groups: delta 24 with mask 0x000000FF and delta -8 with mask 0xFFFFFF00.
constexpr ShiftedGroups MakeShiftedGroups(const PixelFormatLayout& s, const PixelFormatLayout& d)
{
    ShiftedGroups groups;
    const PixelChannelPlace from[4] = {s.a, s.r, s.g, s.b};
    const PixelChannelPlace to[4] = {d.a, d.r, d.g, d.b};
    for (int c = 0; c < 4; ++c)
    {
        if (!from[c].Present() || !to[c].Present() || from[c].bits != to[c].bits)
            continue;
        const int delta = int(to[c].shift) - int(from[c].shift);
        int g = 0;
        while (g < groups.count && groups.delta[g] != delta)
            ++g;
        if (g == groups.count)
            groups.delta[groups.count++] = delta;
        groups.mask[g] |= from[c].Mask();
    }
    return groups;
}

// A shift by a negative count is undefined, so the sign picks the direction when compiled.
template <int Delta> inline uint32_t ShiftBy(uint32_t v)
{
    if constexpr (Delta >= 0)
        return v << Delta;
    else
        return v >> -Delta;
}

template <const ShiftedGroups& Groups, size_t... G> inline uint32_t MoveGroups(uint32_t v, std::index_sequence<G...>)
{
    // Expands to four terms joined by OR. Slots beyond count contribute 0, and since the groups
    // are constants the compiler can drop them.
    return (0u | ... | (G < size_t(Groups.count) ? ShiftBy<Groups.delta[G]>(v & Groups.mask[G]) : 0u));
}

// Converts count pixels for one fixed pair of 8-bit class formats. The layouts and groups are
// static because a reference used as a template argument must name an object with static storage.
template <int SrcFormat, int DstFormat> void ConvertRow8(const PixelRowJob& job)
{
    static constexpr PixelFormatLayout s = LayoutOf(SrcFormat);
    static constexpr PixelFormatLayout d = LayoutOf(DstFormat);
    static constexpr ShiftedGroups kGroups = MakeShiftedGroups(s, d);
    // Locals: stores through dst cannot change them, so the loop vectorizes.
    const uint8_t* src = job.src0;
    uint8_t* dst = job.dst;
    const int32_t count = job.count;
    auto convert = [](uint32_t v)
    {
        // Each destination channel comes from exactly one of these terms and the others leave its
        // bits 0, so OR puts the pixel together.
        return MoveGroups<kGroups>(v, std::make_index_sequence<4>()) | MoveChannel<s.a, d.a, true>(v) |
               MoveChannel<s.r, d.r, false>(v) | MoveChannel<s.g, d.g, false>(v) | MoveChannel<s.b, d.b, false>(v);
    };
    int32_t i = 0;
    if constexpr (s.bytesPerPixel == 3)
    {
        // Four 3-byte pixels from three words.
        for (; i + 4 <= count; i += 4)
        {
            const uint8_t* p = src + i * 3;
            const uint32_t w0 = LoadPixel<4>(p);
            const uint32_t w1 = LoadPixel<4>(p + 4);
            const uint32_t w2 = LoadPixel<4>(p + 8);
            uint8_t* out = dst + i * d.bytesPerPixel;
            StorePixel<d.bytesPerPixel>(out, convert(w0 & 0xFFFFFFu));
            // The second pixel straddles two words: its first byte is the top byte of w0 and the
            // other two are the low half of w1. The third one takes the high half of w1 and the
            // low byte of w2.
            StorePixel<d.bytesPerPixel>(out + d.bytesPerPixel, convert(((w0 >> 24) | (w1 << 8)) & 0xFFFFFFu));
            StorePixel<d.bytesPerPixel>(out + 2 * d.bytesPerPixel, convert(((w1 >> 16) | (w2 << 16)) & 0xFFFFFFu));
            StorePixel<d.bytesPerPixel>(out + 3 * d.bytesPerPixel, convert(w2 >> 8));
        }
    }
    // Handles every pixel for other sizes, and the one to three left over here: of 7 pixels four
    // go through the block above and three through this loop.
    for (; i < count; ++i)
        StorePixel<d.bytesPerPixel>(dst + i * d.bytesPerPixel,
                                    convert(LoadPixel<s.bytesPerPixel>(src + i * s.bytesPerPixel)));
}

// Links a pair of format numbers to the row function generated for it.
struct DirectConverter
{
    int32_t src;
    int32_t dst;
    PixelRowFunction function;
};

#define CORVA_PIXEL_PAIR(s, d)                                                                                         \
    {                                                                                                                  \
        s, d, &ConvertRow8<s, d>                                                                                       \
    }
// Pairs that convert in one step. Every 8-bit format named here other than 5 has an entry to 5 and
// one from 5, and MakePixelConverter depends on that for the pairs not listed. Removing such an
// entry would cut off a format's two-step conversions, not just the one pair.
constexpr DirectConverter kDirectConverters[] = {
    CORVA_PIXEL_PAIR(1, 5),    CORVA_PIXEL_PAIR(7, 3),     CORVA_PIXEL_PAIR(7, 2),    CORVA_PIXEL_PAIR(7, 5),
    CORVA_PIXEL_PAIR(7, 8),    CORVA_PIXEL_PAIR(3, 7),     CORVA_PIXEL_PAIR(3, 2),    CORVA_PIXEL_PAIR(3, 5),
    CORVA_PIXEL_PAIR(1002, 5), CORVA_PIXEL_PAIR(1002, 4),  CORVA_PIXEL_PAIR(2, 7),    CORVA_PIXEL_PAIR(2, 3),
    CORVA_PIXEL_PAIR(2, 5),    CORVA_PIXEL_PAIR(2, 1000),  CORVA_PIXEL_PAIR(5, 1),    CORVA_PIXEL_PAIR(5, 7),
    CORVA_PIXEL_PAIR(5, 3),    CORVA_PIXEL_PAIR(5, 1002),  CORVA_PIXEL_PAIR(5, 2),    CORVA_PIXEL_PAIR(5, 8),
    CORVA_PIXEL_PAIR(5, 1000), CORVA_PIXEL_PAIR(5, 13),    CORVA_PIXEL_PAIR(5, 14),   CORVA_PIXEL_PAIR(5, 4),
    CORVA_PIXEL_PAIR(8, 5),    CORVA_PIXEL_PAIR(1000, 5),  CORVA_PIXEL_PAIR(13, 5),   CORVA_PIXEL_PAIR(13, 1000),
    CORVA_PIXEL_PAIR(14, 5),   CORVA_PIXEL_PAIR(14, 1000), CORVA_PIXEL_PAIR(4, 1002), CORVA_PIXEL_PAIR(4, 5),
    CORVA_PIXEL_PAIR(4, 1000),
};
#undef CORVA_PIXEL_PAIR

// ---------------------------------------------------------------------------
// Half and float components.

template <PixelLayoutClass Class> inline float ReadComponent(const uint8_t* pixel, int index)
{
    // The index counts components, not bytes. Half values are widened to float here and narrowed
    // again in WriteComponent, so the code between handles one type.
    if constexpr (Class == kPixelLayoutHalf)
    {
        uint16_t h;
        std::memcpy(&h, pixel + index * 2, 2);
        return HalfToFloat(h);
    }
    else
    {
        float f;
        std::memcpy(&f, pixel + index * 4, 4);
        return f;
    }
}

template <PixelLayoutClass Class> inline void WriteComponent(uint8_t* pixel, int index, float value)
{
    if constexpr (Class == kPixelLayoutHalf)
    {
        const uint16_t h = FloatToHalf(value);
        std::memcpy(pixel + index * 2, &h, 2);
    }
    else
        std::memcpy(pixel + index * 4, &value, 4);
}

constexpr float kByteToUnit = 0.003921569f;

// Clamped to 0..1, scaled and rounded; a NaN gives 0.
inline uint32_t UnitToByte(float v)
{
    // Written with v > 0 as the first test because each comparison with a NaN is false, which
    // sends it to 0. Adding one half rounds the truncating cast: 0.5 becomes 127.5 + 0.5 = 128.
    const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    return uint32_t(clamped * 255.0f + 0.5f);
}

// The only 8-bit format with direct functions to and from the float formats; the others pass
// through it.
constexpr PixelFormatLayout kARGB32Layout = LayoutOf(5);

// An absent channel gives 255, colour channels included, unlike the 8-bit converters where a
// missing colour is 0. A format with red only therefore becomes red with full green, blue and
// alpha.
template <PixelChannelPlace Place, PixelLayoutClass Class> inline uint32_t FloatChannelToByte(const uint8_t* pixel)
{
    if constexpr (!Place.Present())
        return 255u;
    else
        return UnitToByte(ReadComponent<Class>(pixel, Place.shift));
}

// The four bytes are shifted to the places of format 5 and stored as one value, so the source's
// component order is resolved entirely by the layout.
template <int SrcFormat> void ConvertFloatTo5(const PixelRowJob& job)
{
    constexpr PixelFormatLayout s = LayoutOf(SrcFormat);
    const uint8_t* src = job.src0;
    uint8_t* dst = job.dst;
    const int32_t count = job.count;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t* pixel = src + i * s.bytesPerPixel;
        const uint32_t out = FloatChannelToByte<s.a, s.layoutClass>(pixel) << kARGB32Layout.a.shift |
                             FloatChannelToByte<s.r, s.layoutClass>(pixel) << kARGB32Layout.r.shift |
                             FloatChannelToByte<s.g, s.layoutClass>(pixel) << kARGB32Layout.g.shift |
                             FloatChannelToByte<s.b, s.layoutClass>(pixel) << kARGB32Layout.b.shift;
        StorePixel<4>(dst + i * 4, out);
    }
}

// Needs no test of the source place, as format 5 has all four channels. Channels the destination
// lacks are skipped.
template <PixelChannelPlace From, PixelChannelPlace To, PixelLayoutClass Class>
inline void ByteChannelToFloat(uint32_t v, uint8_t* pixel)
{
    if constexpr (To.Present())
        WriteComponent<Class>(pixel, To.shift, float((v >> From.shift) & 0xFFu) * kByteToUnit);
}

template <int DstFormat> void Convert5ToFloat(const PixelRowJob& job)
{
    constexpr PixelFormatLayout d = LayoutOf(DstFormat);
    constexpr PixelFormatLayout s = kARGB32Layout;
    const uint8_t* src = job.src0;
    uint8_t* dst = job.dst;
    const int32_t count = job.count;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t v = LoadPixel<4>(src + i * 4);
        uint8_t* pixel = dst + i * d.bytesPerPixel;
        ByteChannelToFloat<s.a, d.a, d.layoutClass>(v, pixel);
        ByteChannelToFloat<s.r, d.r, d.layoutClass>(v, pixel);
        ByteChannelToFloat<s.g, d.g, d.layoutClass>(v, pixel);
        ByteChannelToFloat<s.b, d.b, d.layoutClass>(v, pixel);
    }
}

// A channel missing in the source becomes 1. Values are not clamped, so numbers outside 0 to 1
// survive as far as the destination type can hold them.
template <PixelChannelPlace From, PixelChannelPlace To, PixelLayoutClass FromClass, PixelLayoutClass ToClass>
inline void MoveFloatChannel(const uint8_t* src, uint8_t* dst)
{
    if constexpr (To.Present())
    {
        float value = 1.0f;
        if constexpr (From.Present())
            value = ReadComponent<FromClass>(src, From.shift);
        WriteComponent<ToClass>(dst, To.shift, value);
    }
}

// Channels are matched by meaning, not position: from format 6 to 20, alpha moves from component 0
// to component 3 and the colours each move down by one.
template <int SrcFormat, int DstFormat> void ConvertFloatToFloat(const PixelRowJob& job)
{
    constexpr PixelFormatLayout s = LayoutOf(SrcFormat);
    constexpr PixelFormatLayout d = LayoutOf(DstFormat);
    const uint8_t* srcRow = job.src0;
    uint8_t* dstRow = job.dst;
    const int32_t count = job.count;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t* src = srcRow + i * s.bytesPerPixel;
        uint8_t* dst = dstRow + i * d.bytesPerPixel;
        MoveFloatChannel<s.a, d.a, s.layoutClass, d.layoutClass>(src, dst);
        MoveFloatChannel<s.r, d.r, s.layoutClass, d.layoutClass>(src, dst);
        MoveFloatChannel<s.g, d.g, s.layoutClass, d.layoutClass>(src, dst);
        MoveFloatChannel<s.b, d.b, s.layoutClass, d.layoutClass>(src, dst);
    }
}

// The float formats in the order their tables are indexed.
constexpr int kFloatFormats[8] = {18, 19, 23, 20, 6, 15, 16, 17};

// The result indexes k5ToFloat, kFloatTo5 and both dimensions of kFloatToFloat. They are all
// generated from the same list, so reordering it keeps lookup and tables in step. -1 means the
// format is not a float one.
int FloatFormatIndex(TextureFormat format)
{
    for (int i = 0; i < 8; ++i)
        if (kFloatFormats[i] == format)
            return i;
    return -1;
}

template <size_t... I> constexpr std::array<PixelRowFunction, 8> MakeFrom5Table(std::index_sequence<I...>)
{
    return {&Convert5ToFloat<kFloatFormats[I]>...};
}
template <size_t... I> constexpr std::array<PixelRowFunction, 8> MakeTo5Table(std::index_sequence<I...>)
{
    return {&ConvertFloatTo5<kFloatFormats[I]>...};
}
// One row of the table for a fixed source. The entry for equal formats is null because such pixels
// are copied, not converted.
template <size_t Src, size_t... Dst> constexpr std::array<PixelRowFunction, 8> MakeFloatRow(std::index_sequence<Dst...>)
{
    return {(Src == Dst ? nullptr : &ConvertFloatToFloat<kFloatFormats[Src], kFloatFormats[Dst]>)...};
}
// The full table is indexed by source first, then destination.
template <size_t... Src>
constexpr std::array<std::array<PixelRowFunction, 8>, 8> MakeFloatTable(std::index_sequence<Src...>)
{
    return {MakeFloatRow<Src>(std::make_index_sequence<8>())...};
}

constexpr std::array<PixelRowFunction, 8> k5ToFloat = MakeFrom5Table(std::make_index_sequence<8>());
constexpr std::array<PixelRowFunction, 8> kFloatTo5 = MakeTo5Table(std::make_index_sequence<8>());
constexpr std::array<std::array<PixelRowFunction, 8>, 8> kFloatToFloat = MakeFloatTable(std::make_index_sequence<8>());

// ---------------------------------------------------------------------------
// Samplers.

template <int Bytes> void SampleNearest(const PixelRowJob& job)
{
    // Copies bytes without looking at channels, so one function serves all formats of the same
    // pixel size. Only src0 is read; the second row and the fraction play no part.
    const uint8_t* src = job.src0;
    uint8_t* dst = job.dst;
    const int32_t count = job.count;
    const uint32_t step = job.step;
    uint32_t x = job.x;
    // From 4 columns to 2 the axis starts at 0x10000 and steps by 0x20000, which picks columns 1
    // and 3.
    for (int32_t i = 0; i < count; ++i, x += step)
        std::memcpy(dst + i * Bytes, src + (x >> 16) * Bytes, Bytes);
}

// Two channels per operation: the pixel's even bytes and its odd bytes, with
// 8-bit weights that sum to 256.
inline uint32_t LerpBytePairs(uint32_t a, uint32_t b, uint32_t f)
{
    // f runs from 0 to 255, so b never gets the full weight, while f = 0 returns a unchanged.
    const uint32_t g = 256 - f;
    // A field of at most 255 times weights that sum to 256 stays below 65536, so it cannot carry
    // into the next one. For 100 and 200 with f = 64 the result is (19200 + 12800) >> 8 = 125.
    const uint32_t low = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    // The odd bytes are moved down before multiplying, or the top one would overflow 32 bits. The
    // product leaves them in their final place, so only the mask is needed.
    const uint32_t high = (((a & 0xFF00FF00u) >> 8) * g + ((b & 0xFF00FF00u) >> 8) * f) & 0xFF00FF00u;
    return low | high;
}

// Halving: every pixel reads a pair of columns with the same weights. The
// same arithmetic per channel, in a form that vectorizes.
template <int Bytes>
void SampleBilinearBytesHalving(const uint8_t* src0, const uint8_t* src1, uint8_t* dst, int32_t count, uint32_t fx,
                                uint32_t fy)
{
    // The usual case of an exact halving in both directions, where GetBlitAxis starts at 0x8000.
    // Rows are averaged and truncated first, then the two results, to give the same bytes as the
    // general formula: columns 1, 2 over 3, 4 give 1 and 3, then 2.
    if (fx == 128 && fy == 128)
    {
        // Weights of one half: (a x 128 + b x 128) >> 8 is (a + b) >> 1.
        for (int32_t i = 0; i < count; ++i, src0 += 2 * Bytes, src1 += 2 * Bytes, dst += Bytes)
            for (int channel = 0; channel < Bytes; ++channel)
                dst[channel] = uint8_t(
                    (((src0[channel] + src0[channel + Bytes]) >> 1) + ((src1[channel] + src1[channel + Bytes]) >> 1)) >>
                    1);
        return;
    }
    // The step has no fractional part, so these weights hold for the whole row and can be computed
    // once.
    const uint32_t gx = 256 - fx;
    const uint32_t gy = 256 - fy;
    for (int32_t i = 0; i < count; ++i, src0 += 2 * Bytes, src1 += 2 * Bytes, dst += Bytes)
        for (int channel = 0; channel < Bytes; ++channel)
        {
            const uint32_t top = (src0[channel] * gx + src0[channel + Bytes] * fx) >> 8;
            const uint32_t bottom = (src1[channel] * gx + src1[channel + Bytes] * fx) >> 8;
            dst[channel] = uint8_t((top * gy + bottom * fy) >> 8);
        }
}

// The 4-byte kernel and, on 24- and 8-bit values, the 3- and 1-byte ones.
template <int Bytes> void SampleBilinearBytes(const PixelRowJob& job)
{
    // Keeps the top 8 of the fraction's 16 bits: 0x8000 becomes 128 of 256.
    const uint32_t fy = job.fraction >> 8;
    // A step of exactly two columns. The starting column goes into the pointers, since the halving
    // loop only advances by pairs.
    if (job.step == 0x20000u)
    {
        const uint32_t c = job.x >> 16;
        SampleBilinearBytesHalving<Bytes>(job.src0 + c * Bytes, job.src1 + c * Bytes, job.dst, job.count,
                                          (job.x >> 8) & 0xFFu, fy);
        return;
    }
    const uint8_t* src0 = job.src0;
    const uint8_t* src1 = job.src1;
    uint8_t* dst = job.dst;
    const int32_t count = job.count;
    const uint32_t step = job.step;
    uint32_t x = job.x;
    for (int32_t i = 0; i < count; ++i, x += step)
    {
        const uint32_t c = x >> 16;
        const uint32_t fx = (x >> 8) & 0xFFu;
        const uint8_t* p0 = src0 + c * Bytes;
        const uint8_t* p1 = src1 + c * Bytes;
        // The pixel right of c is loaded even when its weight is 0, which at the last column means
        // one pixel past the row. That memory must be readable, which is why converted row buffers
        // have an extra pixel and images a tail.
        const uint32_t top = LerpBytePairs(LoadPixel<Bytes>(p0), LoadPixel<Bytes>(p0 + Bytes), fx);
        const uint32_t bottom = LerpBytePairs(LoadPixel<Bytes>(p1), LoadPixel<Bytes>(p1 + Bytes), fx);
        // Columns are mixed first and rows second, each truncated to 8 bits; the halving loop
        // keeps the same order.
        StorePixel<Bytes>(dst + i * Bytes, LerpBytePairs(top, bottom, fy));
    }
}

// The 16-bit kernels spread a pixel's fields over a 32-bit value with room
// above each for a weight of WeightBits bits, so one multiply serves all of
// them: 5-6-5 with green moved to the upper half (mask 0x07E0F81F), 4-4-4-4
// with one nibble per byte (mask 0x0F0F0F0F).
template <uint32_t SpreadMask, int SpreadShift, int WeightBits> void SampleBilinearSpread(const PixelRowJob& job)
{
    constexpr uint32_t kWeightOne = 1u << WeightBits;
    // For 4-4-4-4 a value of 0xABCD becomes 0x0A0C0B0D: each nibble has four free bits above it.
    // For 5-6-5 the copy shifted by 16 provides green, the original red and blue.
    auto spread = [](uint32_t v) { return (v | (v << SpreadShift)) & SpreadMask; };
    // Weights sum to kWeightOne, so a field grows by at most WeightBits bits: with 5 bits green
    // reaches 63 x 32 = 2016 and ends at the top of the 32 bits, with 4 bits a nibble reaches 15 x
    // 16 = 240. The mask removes remainders that the shift moves into the gap below.
    auto lerp = [](uint32_t a, uint32_t b, uint32_t f)
    { return ((a * (kWeightOne - f) + b * f) >> WeightBits) & SpreadMask; };
    // The weight is the top WeightBits bits of the fraction; with 5 bits a fraction of 0x8000 is
    // 16 of 32.
    const uint32_t fy = job.fraction >> (16 - WeightBits);
    const uint8_t* src0 = job.src0;
    const uint8_t* src1 = job.src1;
    uint8_t* dst = job.dst;
    const int32_t count = job.count;
    const uint32_t step = job.step;
    uint32_t x = job.x;
    for (int32_t i = 0; i < count; ++i, x += step)
    {
        const uint32_t c = x >> 16;
        const uint32_t fx = (x >> (16 - WeightBits)) & (kWeightOne - 1);
        const uint8_t* p0 = src0 + c * 2;
        const uint8_t* p1 = src1 + c * 2;
        const uint32_t top = lerp(spread(LoadPixel<2>(p0)), spread(LoadPixel<2>(p0 + 2)), fx);
        const uint32_t bottom = lerp(spread(LoadPixel<2>(p1)), spread(LoadPixel<2>(p1 + 2)), fx);
        const uint32_t v = lerp(top, bottom, fy);
        // Undoes the spread by folding the upper half back: 0x0A0C0B0D gives 0xA0C0 from the
        // shifted copy and 0x0B0D from the value itself, together 0xABCD.
        StorePixel<2>(dst + i * 2, (v | (v >> SpreadShift)) & 0xFFFFu);
    }
}

constexpr PixelRowFunction kSampleBilinear565 = &SampleBilinearSpread<0x07E0F81Fu, 16, 5>;
constexpr PixelRowFunction kSampleBilinear4444 = &SampleBilinearSpread<0x0F0F0F0Fu, 12, 4>;

// ---------------------------------------------------------------------------
// Blits.

bool HasPixels(const ImageReference& image)
{
    return image.GetImageData() != nullptr && image.GetWidth() > 0 && image.GetHeight() > 0;
}

int32_t Min(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

void CopyRows(const ImageReference& src, const ImageReference& dst)
{
    // Only the area both images have is copied, from the first row and column. The byte count
    // comes from the source format, so both formats must be equal.
    const int32_t rows = Min(src.GetHeight(), dst.GetHeight());
    const size_t bytes =
        size_t(Min(src.GetWidth(), dst.GetWidth())) * size_t(GetBytesFromTextureFormat(src.GetFormat()));
    for (int32_t row = 0; row < rows; ++row)
        std::memmove(dst.GetRowPtr(row), src.GetRowPtr(row), bytes);
}

// The working format of an 8-bit scaling blit.
TextureFormat WorkingFormat(TextureFormat srcFormat, TextureFormat dstFormat, int mode, int32_t srcWidth,
                            int32_t dstWidth)
{
    // With equal formats no conversion is wanted at all. If this format has no sampler, the caller
    // falls back to ARGB32.
    if (srcFormat == dstFormat)
        return srcFormat;
    // Converts the smaller number of pixels: when the width shrinks, the source is sampled as it
    // is and only the result converted; otherwise source rows are converted first and then
    // sampled.
    if (mode == kImageBlitNearest)
        return dstWidth < srcWidth ? srcFormat : dstFormat;
    // Ordered from four 8-bit channels down to fewer bits, so mixing happens in the more precise
    // of the two formats: 5-6-5 to ARGB32 is scaled in ARGB32. ARGB1555 is left out because it has
    // no bilinear sampler.
    static constexpr TextureFormat kPreferred[] = {
        kTexFormatARGB32, kTexFormatABGR32, kTexFormatBGRA32,   kTexFormatRGBA32,   kTexFormatRGB24,
        kTexFormatBGR24,  kTexFormatRGB565, kTexFormatARGB4444, kTexFormatRGBA4444, kTexFormatAlpha8};
    for (TextureFormat format : kPreferred)
        if (format == srcFormat || format == dstFormat)
            return format;
    return kTexFormatNone;
}

template <PixelLayoutClass Class>
void BilinearFloatRows(const ImageReference& src, const ImageReference& dst, int components)
{
    // Every component is treated alike, so the channel order does not matter; both images must
    // have the same format.
    const int32_t srcWidth = src.GetWidth();
    const int32_t srcHeight = src.GetHeight();
    const BlitAxis xAxis = GetBlitAxis(kImageBlitBilinear, srcWidth, dst.GetWidth());
    const BlitAxis yAxis = GetBlitAxis(kImageBlitBilinear, srcHeight, dst.GetHeight());
    const int pixelBytes = GetPixelFormatLayout(src.GetFormat()).bytesPerPixel;
    for (int32_t i = 0; i < dst.GetHeight(); ++i)
    {
        const uint32_t y = yAxis.start + uint32_t(i) * yAxis.step;
        const int32_t r0 = int32_t(y >> 16);
        // The next row, or this one again where there is none (a source of
        // one row is read on every output row).
        const int32_t r1 = r0 + 1 < srcHeight ? r0 + 1 : r0;
        // The 16-bit fraction divided by 65536 is exact in a float, so the weights run from 0 to
        // just below 1 and each pair sums to exactly 1.
        const float fy = float(y & 0xFFFFu) / 65536.0f;
        const uint8_t* row0 = src.GetRowPtr(r0);
        const uint8_t* row1 = src.GetRowPtr(r1);
        uint8_t* out = dst.GetRowPtr(i);
        uint32_t x = xAxis.start;
        for (int32_t j = 0; j < dst.GetWidth(); ++j, x += xAxis.step)
        {
            const int32_t c0 = int32_t(x >> 16);
            // Past the last column the pixel itself stands in for its
            // neighbour: the neighbour's weight is 0, and 0 x inf would be NaN.
            const int32_t c1 = c0 + 1 < srcWidth ? c0 + 1 : c0;
            const float fx = float(x & 0xFFFFu) / 65536.0f;
            const uint8_t* p00 = row0 + c0 * pixelBytes;
            const uint8_t* p01 = row0 + c1 * pixelBytes;
            const uint8_t* p10 = row1 + c0 * pixelBytes;
            const uint8_t* p11 = row1 + c1 * pixelBytes;
            for (int k = 0; k < components; ++k)
            {
                const float a = ReadComponent<Class>(p00, k);
                const float b = ReadComponent<Class>(p01, k);
                const float c = ReadComponent<Class>(p10, k);
                const float d = ReadComponent<Class>(p11, k);
                // With a = 0, b = 1, c = 2, d = 3, fx = 0.5 and fy = 0.25, the rows give 0.5 and
                // 2.5 and the value is 0.375 + 0.625 = 1.
                const float value = (1.0f - fy) * ((1.0f - fx) * a + fx * b) + fy * ((1.0f - fx) * c + fx * d);
                WriteComponent<Class>(out + j * pixelBytes, k, value);
            }
        }
    }
}

void BilinearFloatBlit(const ImageReference& src, const ImageReference& dst)
{
    // The kernel mixes components by position, which would combine unrelated channels if the
    // layouts differed. The destination is not written in that case.
    if (src.GetFormat() != dst.GetFormat())
    {
        LogReport(kLogModeError, "Bilinear floating-point blitter is not supported for different pixel formats");
        return;
    }
    const PixelFormatLayout& layout = GetPixelFormatLayout(src.GetFormat());
    if (layout.layoutClass == kPixelLayoutHalf)
        BilinearFloatRows<kPixelLayoutHalf>(src, dst, layout.bytesPerPixel / 2);
    else
        BilinearFloatRows<kPixelLayoutFloat>(src, dst, layout.bytesPerPixel / 4);
}

// Either side in a half or float format.
void BlitFloat(const ImageReference& src, const ImageReference& dst, bool scaling)
{
    // The blit mode is not passed in: any scaling on this path is bilinear. Between two float
    // formats it also requires that they are the same.
    const TextureFormat srcFormat = src.GetFormat();
    const TextureFormat dstFormat = dst.GetFormat();
    const bool srcFloat = IsFloatPixelFormat(srcFormat);
    const bool dstFloat = IsFloatPixelFormat(dstFormat);
    // Equal sizes or a copy need only the row converter. If no conversion exists, the rows are
    // left unwritten.
    if (!scaling)
    {
        PixelConverter converter = MakePixelConverter(srcFormat, dstFormat);
        ConvertPixelRows(src, dst, converter);
        return;
    }
    if (srcFloat && dstFloat)
    {
        BilinearFloatBlit(src, dst);
        return;
    }
    // The order preserves values outside 0 to 1 until they have been mixed. Averaging 0 and 3
    // gives 1.5, which is stored as 255; converted first, the 3 would be cut to 255 and the
    // average come out near 128.
    if (srcFloat)
    {
        // Scale in the source's format, then convert.
        Image scaled(dst.GetWidth(), dst.GetHeight(), srcFormat);
        // The constructor has already logged the failure, so the blit ends with the destination
        // untouched.
        if (scaled.GetImageData() == nullptr)
            return;
        BilinearFloatBlit(src, scaled);
        PixelConverter converter = MakePixelConverter(srcFormat, dstFormat);
        ConvertPixelRows(scaled, dst, converter);
        return;
    }
    // Convert into the destination's format, then scale.
    Image converted(src.GetWidth(), src.GetHeight(), dstFormat);
    if (converted.GetImageData() == nullptr)
        return;
    // Bytes turned into floats can be mixed without rounding to 8 bits in between. The temporary
    // has the source's size, and scaling then runs between two images of equal format.
    PixelConverter converter = MakePixelConverter(srcFormat, dstFormat);
    ConvertPixelRows(src, converted, converter);
    BilinearFloatBlit(converted, dst);
}
} // namespace

// An unknown format is answered with the RGBA32 layout, not an error, so support must be checked
// separately. The reference points to constant data that lives as long as the program.
const PixelFormatLayout& GetPixelFormatLayout(TextureFormat format)
{
    if (format >= 0 && format < 64)
        return kLayouts[format];
    if (format == kTexFormatABGR32)
        return kLayout1000;
    if (format == kTexFormatARGB1555)
        return kLayout1002;
    return kLayouts[kTexFormatRGBA32];
}

// Exactly the formats that are ARGB32 or convert to and from it in one step.
bool IsConvertible8BitFormat(TextureFormat f)
{
    return (f >= 1 && f <= 5) || f == 7 || f == 8 || f == 13 || f == 14 || f == 1000 || f == 1002;
}

// The same eight formats as in kFloatFormats; the two lists have to be changed together.
bool IsFloatPixelFormat(TextureFormat f)
{
    return f == 6 || (f >= 15 && f <= 20) || f == 23;
}

// None of these appears in a conversion table, so their pixels can be copied or picked but not
// turned into another format.
bool IsCopyOnlyPixelFormat(TextureFormat f)
{
    return f == 21 || f == 22 || f == 62 || f == 63;
}

PixelRowFunction GetPixelConverter(TextureFormat srcFormat, TextureFormat dstFormat, int kind)
{
    if (kind == kPixelRowConvert)
    {
        // Searched one by one, which is cheap enough since it happens per blit and not per row.
        // Equal formats find nothing here and give null.
        for (const DirectConverter& c : kDirectConverters)
            if (c.src == srcFormat && c.dst == dstFormat)
                return c.function;
        // Float formats are reached only after the 8-bit pairs failed. Of the 8-bit formats just
        // ARGB32 has entries, so 5-6-5 to a half format returns null and needs two steps.
        const int srcIndex = FloatFormatIndex(srcFormat);
        const int dstIndex = FloatFormatIndex(dstFormat);
        if (srcFormat == kTexFormatARGB32 && dstIndex >= 0)
            return k5ToFloat[dstIndex];
        if (srcIndex >= 0 && dstFormat == kTexFormatARGB32)
            return kFloatTo5[srcIndex];
        if (srcIndex >= 0 && dstIndex >= 0)
            return kFloatToFloat[srcIndex][dstIndex];
        return nullptr;
    }
    if (kind == kPixelRowNearest)
    {
        // Chosen by pixel size alone, and dstFormat is ignored, because nearest sampling never
        // changes the format. Pixels larger than 4 bytes have no function.
        switch (GetBytesFromTextureFormat(srcFormat))
        {
        case 1:
            return &SampleNearest<1>;
        case 2:
            return &SampleNearest<2>;
        case 3:
            return &SampleNearest<3>;
        case 4:
            return &SampleNearest<4>;
        default:
            return nullptr;
        }
    }
    if (kind == kPixelRowBilinear)
    {
        // Formats that differ only in channel order share a kernel, as every channel gets the same
        // weights. Null tells the caller to choose another working format.
        switch (srcFormat)
        {
        case kTexFormatAlpha8:
            return &SampleBilinearBytes<1>;
        case kTexFormatRGB24:
        case kTexFormatBGR24:
            return &SampleBilinearBytes<3>;
        case kTexFormatARGB32:
        case kTexFormatABGR32:
        case kTexFormatBGRA32:
        case kTexFormatRGBA32:
            return &SampleBilinearBytes<4>;
        case kTexFormatRGB565:
            return kSampleBilinear565;
        case kTexFormatARGB4444:
        case kTexFormatRGBA4444:
            return kSampleBilinear4444;
        default:
            return nullptr;
        }
    }
    return nullptr;
}

// Equal formats and unsupported pairs both return an empty converter, so a caller must compare the
// formats itself to tell "nothing to do" from "not possible".
PixelConverter MakePixelConverter(TextureFormat srcFormat, TextureFormat dstFormat)
{
    PixelConverter converter;
    if (srcFormat == dstFormat)
        return converter;
    if (PixelRowFunction direct = GetPixelConverter(srcFormat, dstFormat, kPixelRowConvert))
    {
        converter.first = direct;
        return converter;
    }
    // Formats 3 and 13, for instance, have no direct pair and go 3 to 5, then 5 to 13. Both halves
    // must exist, or the converter stays empty. A float source on its way to another 8-bit format
    // is clamped to bytes in the first half.
    PixelRowFunction toARGB = GetPixelConverter(srcFormat, kTexFormatARGB32, kPixelRowConvert);
    PixelRowFunction fromARGB = GetPixelConverter(kTexFormatARGB32, dstFormat, kPixelRowConvert);
    if (toARGB == nullptr || fromARGB == nullptr)
        return converter;
    converter.twoStep = true;
    converter.first = toARGB;
    converter.second = fromARGB;
    converter.intermediateBytes = 4;
    return converter;
}

void ConvertPixelRow(PixelConverter& converter, const PixelRowJob& job)
{
    // An empty converter writes nothing and reports nothing, so equal formats must be copied by
    // the caller.
    if (!converter.IsValid() || job.count <= 0)
        return;
    if (!converter.twoStep)
    {
        converter.first(job);
        return;
    }
    // The buffer grows to the longest row seen and is kept in the converter, so later rows of that
    // width or less allocate nothing. This state is why the converter is not const and should not
    // be used by two threads at once.
    if (job.count > converter.capacity)
    {
        const size_t pixelBytes = size_t(converter.intermediateBytes);
        // One zeroed pixel is added behind the row.
        converter.buffer.resize((size_t(job.count) + 1) * pixelBytes, true);
        std::memset(converter.buffer.data() + size_t(job.count) * pixelBytes, 0, pixelBytes);
        converter.capacity = job.count;
    }
    // The first step must finish the row before the second reads it back. Only pointers and count
    // are passed on: conversion has no position or step.
    converter.first(PixelRowJob{converter.buffer.data(), job.src0, nullptr, job.count, 0, 0, 0});
    converter.second(PixelRowJob{job.dst, converter.buffer.data(), nullptr, job.count, 0, 0, 0});
}

void ConvertPixelRows(const ImageReference& src, const ImageReference& dst, PixelConverter& converter)
{
    if (!HasPixels(src) || !HasPixels(dst))
        return;
    const int32_t rows = Min(src.GetHeight(), dst.GetHeight());
    const int32_t count = Min(src.GetWidth(), dst.GetWidth());
    // The same converter serves all rows, so its buffer is allocated at most once. Each row
    // address comes from the view, which makes upside-down sources work.
    for (int32_t row = 0; row < rows; ++row)
        ConvertPixelRow(converter, PixelRowJob{dst.GetRowPtr(row), src.GetRowPtr(row), nullptr, count, 0, 0, 0});
}

BlitAxis GetBlitAxis(int mode, int32_t sourceSize, int32_t destinationSize)
{
    // Besides excluding division by zero this bounds the source side, since s << 16 fits 32 bits
    // only for s below 65536. A zero axis reads the first pixel throughout.
    if (sourceSize <= 0 || destinationSize <= 0 || sourceSize > kMaxScaledBlitSide)
        return BlitAxis{0, 0};
    const uint32_t s = uint32_t(sourceSize);
    const uint32_t d = uint32_t(destinationSize);
    if (mode == kImageBlitNearest)
    {
        const uint32_t step = (s << 16) / d;
        // Starting half a step in samples the middle of each destination pixel: from 2 to 4 pixels
        // the step is 0x8000 and the positions 0x4000, 0xC000, 0x14000 and 0x1C000 pick 0, 0, 1,
        // 1.
        return BlitAxis{step / 2, step};
    }
    if (d < s)
    {
        const uint32_t step = (s << 16) / d;
        // Half a source pixel is taken off because the kernel mixes from pixel centre to pixel
        // centre. From 4 to 2 the positions are 0x8000 and 0x28000, even mixes of columns 0 and 1,
        // then 2 and 3. The step is above 0x10000 here, so the subtraction cannot go below zero.
        return BlitAxis{step / 2 - 0x8000u, step};
    }
    // Enlarging maps the first and last pixels onto each other: from 3 to 5 the step is 0x8000 and
    // the positions are 0, 0.5, 1, 1.5 and 2. Division rounds down, so the last position does not
    // pass the final source pixel; d == 1 would divide by zero.
    return BlitAxis{0, ((s - 1) << 16) / (d == 1 ? 1 : d - 1)};
}

// Holds up to two source rows in the working format. A count of 0 is for sources that need no
// conversion, and Prepare then does nothing.
BlitSourceRows::BlitSourceRows(const ImageReference& src, PixelConverter& converter, int32_t workingBytes,
                               int bufferCount)
    : m_Source(src), m_Converter(converter), m_BufferCount(bufferCount <= 0 ? 0 : (bufferCount == 1 ? 1 : 2))
{
    const size_t rowBytes = size_t(src.GetWidth() > 0 ? src.GetWidth() : 0) * size_t(workingBytes);
    for (int i = 0; i < m_BufferCount; ++i)
    {
        // One pixel more, zeroed: bilinear samplers read past the last column.
        m_Buffers[i].resize(rowBytes + size_t(workingBytes), true);
        std::memset(m_Buffers[i].data(), 0, m_Buffers[i].size());
    }
}

// Records which source row the buffer now holds, which is what lets Prepare skip work. The
// conversion count ends up as the return value of BlitImageScaled8Bit.
void BlitSourceRows::Convert(int buffer, int32_t row)
{
    ConvertPixelRow(m_Converter, PixelRowJob{m_Buffers[buffer].data(), m_Source.GetRowPtr(row), nullptr,
                                             m_Source.GetWidth(), 0, 0, 0});
    m_Held[buffer] = row;
    ++m_Conversions;
}

// Makes both rows available while converting as few as possible. Going from rows 3 and 4 to rows 4
// and 5, the buffer with row 4 becomes the first and only row 5 is converted, into the other one.
// Enlarging often asks for the same pair again, which costs nothing.
void BlitSourceRows::Prepare(int32_t first, int32_t second)
{
    if (m_BufferCount == 0 || m_Source.GetImageData() == nullptr)
        return;
    // Rows outside the source are read as its nearest row.
    const int32_t last = m_Source.GetHeight() - 1;
    first = first < 0 ? 0 : (first > last ? last : first);
    second = second < 0 ? 0 : (second > last ? last : second);
    if (m_Held[m_First] != first)
    {
        // Swaps the roles of the buffers when the wanted row is already held as the second one.
        if (m_BufferCount == 2 && m_Held[1 - m_First] == first)
            m_First = 1 - m_First;
        else
            Convert(m_First, first);
    }
    // One buffer cannot hold two rows, and equal rows need no second copy, so both names refer to
    // the first buffer.
    if (m_BufferCount == 1 || second == first)
    {
        m_Second = m_First;
        return;
    }
    const int other = 1 - m_First;
    // Writes only to the buffer that is not the first, so the row prepared above stays intact.
    if (m_Held[other] != second)
        Convert(other, second);
    m_Second = other;
}

// Scales with one sampler that works in a single format, converting source rows before it and
// result rows after it where the formats differ. Returns how many source rows were converted: 0
// when the source is sampled directly or nothing could be done.
int32_t BlitImageScaled8Bit(const ImageReference& src, const ImageReference& dst, int mode)
{
    if (!HasPixels(src) || !HasPixels(dst))
        return 0;
    const TextureFormat srcFormat = src.GetFormat();
    const TextureFormat dstFormat = dst.GetFormat();
    TextureFormat working = WorkingFormat(srcFormat, dstFormat, mode, src.GetWidth(), dst.GetWidth());
    PixelRowFunction sampler =
        GetPixelConverter(working, working, mode == kImageBlitNearest ? kPixelRowNearest : kPixelRowBilinear);
    // Bilinear scaling from ARGB1555 to itself ends up here: it has no sampler, so rows go to
    // ARGB32, are mixed there and are converted back.
    if (sampler == nullptr)
    {
        working = kTexFormatARGB32;
        sampler = GetPixelConverter(working, working, mode == kImageBlitNearest ? kPixelRowNearest : kPixelRowBilinear);
    }
    PixelConverter toWorking;
    PixelConverter fromWorking;
    if (working != srcFormat)
        toWorking = MakePixelConverter(srcFormat, working);
    if (working != dstFormat)
        fromWorking = MakePixelConverter(working, dstFormat);
    // An empty converter is an error only on a side that needs one. This is settled before any row
    // is written, so the destination is either processed in full or left alone.
    if ((working != srcFormat && !toWorking.IsValid()) || (working != dstFormat && !fromWorking.IsValid()))
    {
        LogReportFormat(kLogModeError, 0, "Scaling an image from format %d to format %d is not supported",
                        int(srcFormat), int(dstFormat));
        return 0;
    }

    const int32_t workingBytes = GetPixelFormatLayout(working).bytesPerPixel;
    const int bufferCount = mode == kImageBlitNearest ? 1 : 2;
    // Nearest sampling reads one row at a time and gets one buffer, bilinear two, and a source
    // already in the working format none.
    BlitSourceRows rows(src, toWorking, workingBytes, working != srcFormat ? bufferCount : 0);
    dynamic_array<uint8_t, 16> sampled(kMemTempAlloc);
    if (working != dstFormat)
    {
        // A single row is enough, as each is converted into the destination before the next is
        // sampled. It is not needed when the sampler can write to the destination itself.
        sampled.resize((size_t(dst.GetWidth()) + 1) * size_t(workingBytes), true);
        std::memset(sampled.data(), 0, sampled.size());
    }

    const BlitAxis xAxis = GetBlitAxis(mode, src.GetWidth(), dst.GetWidth());
    const BlitAxis yAxis = GetBlitAxis(mode, src.GetHeight(), dst.GetHeight());
    for (int32_t i = 0; i < dst.GetHeight(); ++i)
    {
        // The upper half is the source row and the lower half the weight of the row below it.
        const uint32_t y = yAxis.start + uint32_t(i) * yAxis.step;
        const int32_t first = int32_t(y >> 16);
        // The last row is paired with itself, so no row beyond the source is read.
        int32_t second = first + 1 < src.GetHeight() ? first + 1 : first;
        // Avoids converting a second row that nearest sampling would ignore.
        if (mode == kImageBlitNearest)
            second = first;
        const uint8_t* row0;
        const uint8_t* row1;
        if (working == srcFormat)
        {
            row0 = src.GetRowPtr(first);
            row1 = src.GetRowPtr(second);
        }
        else
        {
            rows.Prepare(first, second);
            row0 = rows.First();
            row1 = rows.Second();
        }
        uint8_t* out = working == dstFormat ? dst.GetRowPtr(i) : sampled.data();
        // The horizontal start and step are the same for every row; only the rows and the vertical
        // fraction change.
        sampler(PixelRowJob{out, row0, row1, dst.GetWidth(), xAxis.start, xAxis.step, y & 0xFFFFu});
        if (working != dstFormat)
            ConvertPixelRow(fromWorking, PixelRowJob{dst.GetRowPtr(i), out, nullptr, dst.GetWidth(), 0, 0, 0});
    }
    return rows.GetConvertedRowCount();
}

// The order of the tests matters. Equal formats without scaling are copied first, which is also
// how copy-only formats get through; the size limit comes next, then copy-only and float formats,
// because the 8-bit code at the end supports neither conversion of the former nor the latter at
// all.
void BlitImageConvert(const ImageReference& src, const ImageReference& dst, int mode)
{
    if (!HasPixels(src) || !HasPixels(dst))
        return;
    const TextureFormat srcFormat = src.GetFormat();
    const TextureFormat dstFormat = dst.GetFormat();
    const bool sizesDiffer = src.GetWidth() != dst.GetWidth() || src.GetHeight() != dst.GetHeight();
    // Copy mode with different sizes is not scaling: only the common area is copied or converted.
    const bool scaling = sizesDiffer && (mode == kImageBlitNearest || mode == kImageBlitBilinear);
    if (!scaling && srcFormat == dstFormat)
    {
        CopyRows(src, dst);
        return;
    }
    // Checked only when scaling, since plain copies and conversions use no fixed-point positions.
    if (scaling && (src.GetWidth() > kMaxScaledBlitSide || src.GetHeight() > kMaxScaledBlitSide ||
                    dst.GetWidth() > kMaxScaledBlitSide || dst.GetHeight() > kMaxScaledBlitSide))
    {
        LogReportFormat(kLogModeError, 0, "Cannot scale an image of %d x %d to %d x %d: sides are limited to %d pixels",
                        src.GetWidth(), src.GetHeight(), dst.GetWidth(), dst.GetHeight(), kMaxScaledBlitSide);
        return;
    }
    if (IsCopyOnlyPixelFormat(srcFormat) || IsCopyOnlyPixelFormat(dstFormat))
    {
        // Copied as they are, or scaled by picking pixels; nothing converts them.
        if (srcFormat == dstFormat && mode == kImageBlitNearest)
            BlitImageScaled8Bit(src, dst, mode);
        else if (srcFormat != dstFormat)
            LogReportFormat(kLogModeError, 0, "Converting an image from format %d to format %d is not supported",
                            int(srcFormat), int(dstFormat));
        else
            LogReportFormat(kLogModeError, 0, "Bilinear scaling of an image in format %d is not supported",
                            int(srcFormat));
        return;
    }
    // One float side is enough to leave the 8-bit path, as either its converter or its sampler
    // would be missing there.
    if (IsFloatPixelFormat(srcFormat) || IsFloatPixelFormat(dstFormat))
    {
        BlitFloat(src, dst, scaling);
        return;
    }
    if (!scaling)
    {
        PixelConverter converter = MakePixelConverter(srcFormat, dstFormat);
        ConvertPixelRows(src, dst, converter);
        return;
    }
    BlitImageScaled8Bit(src, dst, mode);
}

// ---------------------------------------------------------------------------
// Clearing.

namespace
{
// A colour byte placed with its top bit on the channel's top bit.
uint32_t PlaceColorByte(uint8_t value, PixelChannelPlace place)
{
    // An absent channel adds no bits to the pixel value.
    if (!place.Present())
        return 0;
    // Fields narrower than 8 bits keep the top bits. For 181 in 5 bits at bit 11 the shift is 8
    // and the mask leaves 0xB000, which is 22 in that field; at bit 0 the shift is -3 and gives 22
    // directly. Without the mask the lower bits would spill into the neighbouring channel.
    const int shift = int(place.shift) + int(place.bits) - 8;
    const uint32_t moved = shift >= 0 ? uint32_t(value) << shift : uint32_t(value) >> -shift;
    return moved & place.Mask();
}

template <int Bytes> void ClearRows(const ImageReference& image, uint32_t value, uint32_t writeMask)
{
    // Bits outside writeMask are read from each pixel and written back, which is how clearing
    // alpha alone leaves the colours as they were.
    const uint32_t set = value & writeMask;
    for (int32_t row = 0; row < image.GetHeight(); ++row)
    {
        uint8_t* p = image.GetRowPtr(row);
        for (int32_t i = 0; i < image.GetWidth(); ++i, p += Bytes)
            StorePixel<Bytes>(p, set | (LoadPixel<Bytes>(p) & ~writeMask));
    }
}
} // namespace

void ImageReference::ClearImage(const ColorRGBA32& color, int clearMask)
{
    // Builds one pixel value and one mask for the whole image, then applies them to each pixel by
    // size.
    if (!HasPixels(*this))
        return;
    const PixelFormatLayout& layout = GetPixelFormatLayout(m_Format);
    // Half and float layouts hold component indices where the code below expects bit positions, so
    // they are turned away before any use.
    if (layout.layoutClass != kPixelLayout8Bit)
    {
        LogReport(kLogModeError, "Clearing float images not supported in player");
        return;
    }
    const uint32_t value = PlaceColorByte(color.r, layout.r) | PlaceColorByte(color.g, layout.g) |
                           PlaceColorByte(color.b, layout.b) | PlaceColorByte(color.a, layout.a);
    // Collects the bits of the chosen channels only. On a format with alpha alone, asking for
    // colour leaves the mask at 0 and every pixel keeps its value.
    uint32_t writeMask = 0;
    if ((clearMask & kClearColor) != 0)
        writeMask |= layout.r.Mask() | layout.g.Mask() | layout.b.Mask();
    if ((clearMask & kClearAlpha) != 0)
        writeMask |= layout.a.Mask();
    switch (layout.bytesPerPixel)
    {
    case 1:
        ClearRows<1>(*this, value, writeMask);
        break;
    case 2:
        ClearRows<2>(*this, value, writeMask);
        break;
    case 3:
        ClearRows<3>(*this, value, writeMask);
        break;
    case 4:
        ClearRows<4>(*this, value, writeMask);
        break;
    default:
        break;
    }
}
