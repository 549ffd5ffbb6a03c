/*
 * Describes graphics formats in one table and answers questions about size, channels, kind and
 * name from it. Rows 1 to 52 are computed from a regular pattern and the rest are copied from a
 * literal list; the whole table is built on the first lookup and is constant from then on. Each
 * query goes through FormatDescriptionOf, which maps an out-of-range number to the None row, so
 * the queries need no range checks of their own. Two hooks, installed at runtime initialisation
 * and removed at clean-up, give other code the fallbacks and block sizes.
 */
#include "Runtime/Graphics/Texture/GraphicsFormat.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/FormatLists.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <array>

namespace
{
// FormatDisplayName uses these values as an index into its letters, so R, G, B and A have to be 0
// to 3, and the constants for zero and one have to lie above A.
constexpr uint32_t R = kFormatSwizzleR;
constexpr uint32_t G = kFormatSwizzleG;
constexpr uint32_t B = kFormatSwizzleB;
constexpr uint32_t A = kFormatSwizzleA;
constexpr uint32_t Z = kFormatSwizzle0;
constexpr uint32_t O = kFormatSwizzle1;

constexpr uint32_t kCompressed = kFormatPropertyBlockCompressed;
constexpr uint32_t kPacked = kFormatPropertyPacked;
constexpr uint32_t kSRGB = kFormatPropertySRGB;
constexpr uint32_t kNorm = kFormatPropertyNormalized;
constexpr uint32_t kUnsigned = kFormatPropertyUnsigned;
constexpr uint32_t kSigned = kFormatPropertySigned;
constexpr uint32_t kInt = kFormatPropertyInteger;
constexpr uint32_t kFloat = kFormatPropertyIEEE754;
constexpr uint32_t kDepth = kFormatPropertyDepth;
constexpr uint32_t kStencil = kFormatPropertyStencil;
// Marks formats whose images are never counted as smaller than one block side; see SizeFloor.
constexpr uint32_t kFloor = kFormatPropertySizeFloor;

constexpr RenderTextureFormat kNoRT = kRTFormatNone;

// The irregular rows, 53 to 141, as listed.
struct IrregularRow
{
    // The row's place in the table. Rows are stored by this number and not by their position in
    // the list.
    uint32_t format;
    const char* name;
    // Bytes of one block, which is one texel where the block is 1 x 1 x 1: 8 for a 4 x 4 DXT1
    // block, 4 for RGB10A2.
    uint8_t bytes;
    uint8_t blockX, blockY, blockZ;
    uint32_t swizzle[4];
    // Number of the format to try instead, 0 for none. Fallbacks can chain: 137 leads to 55, 55 to
    // 8.
    uint32_t fallback;
    // Number of the related format that has alpha, such as 94 (DXT5) for 90 (DXT1). Rows with
    // alpha often name themselves; 0 is the None row.
    uint32_t alpha;
    int32_t textureFormat;
    // Here 0 is a real value, used by rows 4 and 8, so a row without a render-texture format has
    // to say kNoRT.
    int32_t renderTextureFormat;
    // Depth and stencil count as colour components: 85, with both, has 2 and 0.
    uint8_t colorComponents, alphaComponents;
    uint32_t flags;
};

constexpr uint32_t kPNU = kPacked | kNorm | kUnsigned;
constexpr uint32_t kCSNU = kCompressed | kSRGB | kNorm | kUnsigned;
constexpr uint32_t kCNU = kCompressed | kNorm | kUnsigned;
constexpr uint32_t kCNS = kCompressed | kNorm | kSigned;

// clang-format off
constexpr IrregularRow kIrregularRows[] = {
    {53, "R5G6B5", 2, 1, 1, 1, {R, G, B, O}, 8, 55, 7, 4, 3, 0, kPNU},
    {54, "RGB5A1", 2, 1, 1, 1, {R, G, B, A}, 8, 55, 0, 6, 3, 1, kPNU},
    {55, "RGBA4", 2, 1, 1, 1, {R, G, B, A}, 8, 55, 13, 5, 3, 1, kPNU},
    {56, "RGB10A2", 4, 1, 1, 1, {R, G, B, A}, 0, 56, 0, 8, 3, 1, kPNU},
    {57, "RGB10A2", 4, 1, 1, 1, {R, G, B, A}, 0, 57, 0, kNoRT, 3, 1, kPacked | kUnsigned | kInt},
    {58, "RGB10A2", 4, 1, 1, 1, {R, G, B, A}, 0, 58, 0, kNoRT, 3, 1, kPacked | kSigned | kInt},
    {59, "RGB9E5", 4, 1, 1, 1, {R, G, B, O}, 47, 48, 22, kNoRT, 3, 0, kPacked | kUnsigned | kFloat},
    {60, "RG11B10", 4, 1, 1, 1, {R, G, B, O}, 47, 48, 0, 22, 3, 0, kPacked | kUnsigned | kFloat},
    {61, "", 1, 1, 1, 1, {Z, Z, Z, R}, 8, 61, 1, kNoRT, 0, 1, kNorm | kUnsigned},
    {62, "", 2, 1, 1, 1, {Z, Z, Z, R}, 61, 62, 9, kNoRT, 0, 1, kNorm | kUnsigned},
    {63, "", 3, 1, 1, 1, {B, G, R, O}, 3, 64, 8, kNoRT, 3, 0, kSRGB | kNorm | kUnsigned},
    {64, "", 4, 1, 1, 1, {B, G, R, A}, 4, 64, 14, 20, 3, 1, kSRGB | kNorm | kUnsigned},
    {65, "", 3, 1, 1, 1, {B, G, R, O}, 7, 66, 8, kNoRT, 3, 0, kNorm | kUnsigned},
    {66, "", 4, 1, 1, 1, {B, G, R, A}, 8, 66, 14, 20, 3, 1, kNorm | kUnsigned},
    {67, "", 3, 1, 1, 1, {B, G, R, O}, 11, 68, 0, kNoRT, 3, 0, kNorm | kSigned},
    {68, "", 4, 1, 1, 1, {B, G, R, A}, 12, 68, 0, kNoRT, 3, 1, kNorm | kSigned},
    {69, "", 3, 1, 1, 1, {B, G, R, O}, 15, 70, 0, kNoRT, 3, 0, kUnsigned | kInt},
    {70, "", 4, 1, 1, 1, {B, G, R, A}, 16, 70, 0, kNoRT, 3, 1, kUnsigned | kInt},
    {71, "", 3, 1, 1, 1, {B, G, R, O}, 19, 72, 0, kNoRT, 3, 0, kSigned | kInt},
    {72, "", 4, 1, 1, 1, {B, G, R, A}, 20, 72, 0, kNoRT, 3, 1, kSigned | kInt},
    {73, "B5G6B5", 2, 1, 1, 1, {B, G, R, O}, 53, 75, 0, kNoRT, 3, 0, kPNU},
    {74, "BGR5A1", 2, 1, 1, 1, {B, G, R, A}, 54, 75, 0, kNoRT, 3, 1, kPNU},
    {75, "BGRA4", 2, 1, 1, 1, {B, G, R, A}, 55, 75, 2, kNoRT, 3, 1, kPNU},
    {76, "BGR10A2", 4, 1, 1, 1, {B, G, R, A}, 56, 76, 0, kNoRT, 3, 1, kPNU},
    {77, "BGR10A2", 4, 1, 1, 1, {B, G, R, A}, 57, 77, 0, kNoRT, 3, 1, kPacked | kUnsigned | kInt},
    {78, "BGR10A2XR", 4, 1, 1, 1, {B, G, R, A}, 0, 78, 0, kNoRT, 3, 1, kPacked | kSRGB | kNorm | kUnsigned},
    {79, "BGR10A2XR", 4, 1, 1, 1, {B, G, R, A}, 0, 79, 0, kNoRT, 3, 1, kPNU},
    {80, "", 4, 1, 1, 1, {A, R, G, B}, 4, 80, 5, kNoRT, 3, 1, kSRGB | kNorm | kUnsigned},
    {81, "", 4, 1, 1, 1, {A, R, G, B}, 8, 81, 5, kNoRT, 3, 1, kNorm | kUnsigned},
    {82, "", 16, 1, 1, 1, {A, R, G, B}, 52, 82, 6, kNoRT, 3, 1, kSigned | kFloat},
    {83, "D16 UInt", 2, 1, 1, 1, {R, G, B, A}, 0, 0, 0, kNoRT, 1, 0, kPacked | kInt | kDepth},
    {84, "D24 UInt", 3, 1, 1, 1, {R, G, B, A}, 0, 0, 0, kNoRT, 1, 0, kPacked | kInt | kDepth},
    {85, "D24 UInt S8 UInt", 4, 1, 1, 1, {R, G, B, A}, 0, 0, 0, kNoRT, 2, 0, kPacked | kInt | kDepth | kStencil},
    {86, "D32 SFloat", 4, 1, 1, 1, {R, G, B, A}, 0, 0, 0, kNoRT, 1, 0, kPacked | kFloat | kDepth},
    {87, "D32 SFloat S8 UInt", 8, 1, 1, 1, {R, G, B, A}, 0, 0, 0, kNoRT, 2, 0, kPacked | kFloat | kDepth | kStencil},
    {88, "S8 UInt", 1, 1, 1, 1, {R, G, B, A}, 0, 0, 0, kNoRT, 1, 0, kPacked | kInt | kStencil},
    {89, "DXT1", 8, 4, 4, 1, {R, G, B, O}, 4, 93, 10, kNoRT, 3, 0, kCSNU},
    {90, "DXT1", 8, 4, 4, 1, {R, G, B, O}, 8, 94, 10, kNoRT, 3, 0, kCNU},
    {91, "DXT3", 16, 4, 4, 1, {R, G, B, A}, 4, 91, 11, kNoRT, 3, 1, kCSNU},
    {92, "DXT3", 16, 4, 4, 1, {R, G, B, A}, 8, 92, 11, kNoRT, 3, 1, kCNU},
    {93, "DXT5", 16, 4, 4, 1, {R, G, B, A}, 4, 93, 12, kNoRT, 3, 1, kCSNU},
    {94, "DXT5", 16, 4, 4, 1, {R, G, B, A}, 8, 94, 12, kNoRT, 3, 1, kCNU},
    {95, "BC4", 8, 4, 4, 1, {R, Z, Z, O}, 5, 0, 26, kNoRT, 1, 0, kCNU},
    {96, "BC4", 8, 4, 4, 1, {R, Z, Z, O}, 10, 0, 0, kNoRT, 1, 0, kCNS},
    {97, "BC5", 16, 4, 4, 1, {R, G, Z, O}, 6, 0, 27, kNoRT, 2, 0, kCNU},
    {98, "BC5", 16, 4, 4, 1, {R, G, Z, O}, 10, 0, 0, kNoRT, 2, 0, kCNS},
    {99, "BC6H", 16, 4, 4, 1, {R, G, B, O}, 48, 0, 24, kNoRT, 3, 0, kCompressed | kUnsigned | kFloat},
    {100, "BC6H", 16, 4, 4, 1, {R, G, B, O}, 48, 0, 0, kNoRT, 3, 0, kCompressed | kSigned | kFloat},
    {101, "BC7", 16, 4, 4, 1, {R, G, B, A}, 4, 101, 25, kNoRT, 3, 1, kCSNU},
    {102, "BC7", 16, 4, 4, 1, {R, G, B, A}, 8, 102, 25, kNoRT, 3, 1, kCNU},
    {103, "PVRTC 2BPP", 32, 16, 8, 1, {R, G, B, O}, 4, 107, 30, kNoRT, 3, 0, kCSNU | kFloor},
    {104, "PVRTC 2BPP", 32, 16, 8, 1, {R, G, B, O}, 8, 108, 30, kNoRT, 3, 0, kCNU | kFloor},
    {105, "PVRTC 4BPP", 32, 8, 8, 1, {R, G, B, O}, 4, 109, 32, kNoRT, 3, 0, kCSNU | kFloor},
    {106, "PVRTC 4BPP", 32, 8, 8, 1, {R, G, B, O}, 8, 110, 32, kNoRT, 3, 0, kCNU | kFloor},
    {107, "PVRTC 2BPP", 32, 16, 8, 1, {R, G, B, A}, 4, 107, 31, kNoRT, 3, 1, kCSNU | kFloor},
    {108, "PVRTC 2BPP", 32, 16, 8, 1, {R, G, B, A}, 8, 108, 31, kNoRT, 3, 1, kCNU | kFloor},
    {109, "PVRTC 4BPP", 32, 8, 8, 1, {R, G, B, A}, 4, 109, 33, kNoRT, 3, 1, kCSNU | kFloor},
    {110, "PVRTC 4BPP", 32, 8, 8, 1, {R, G, B, A}, 8, 110, 33, kNoRT, 3, 1, kCNU | kFloor},
    {111, "ATC", 8, 4, 4, 1, {R, G, B, O}, 8, 112, 35, kNoRT, 3, 0, kCNU},
    {112, "ATC", 16, 4, 4, 1, {R, G, B, A}, 8, 112, 36, kNoRT, 3, 1, kCNU},
    {113, "ETC", 8, 4, 4, 1, {R, G, B, O}, 8, 119, 34, kNoRT, 3, 0, kCNU | kFloor},
    {114, "ETC2", 8, 4, 4, 1, {R, G, B, O}, 4, 118, 45, kNoRT, 3, 0, kCSNU | kFloor},
    {115, "ETC2", 8, 4, 4, 1, {R, G, B, O}, 8, 119, 45, kNoRT, 3, 0, kCNU | kFloor},
    {116, "ETC2 punchthrough", 8, 4, 4, 1, {R, G, B, A}, 4, 118, 46, kNoRT, 3, 1, kCSNU | kFloor},
    {117, "ETC2 punchthrough", 8, 4, 4, 1, {R, G, B, A}, 8, 119, 46, kNoRT, 3, 1, kCNU | kFloor},
    {118, "ETC2", 16, 4, 4, 1, {R, G, B, A}, 4, 118, 47, kNoRT, 3, 1, kCSNU | kFloor},
    {119, "ETC2", 16, 4, 4, 1, {R, G, B, A}, 8, 119, 47, kNoRT, 3, 1, kCNU | kFloor},
    {120, "EAC", 8, 4, 4, 1, {R, Z, Z, O}, 5, 0, 41, kNoRT, 1, 0, kCNU | kFloor},
    {121, "EAC", 8, 4, 4, 1, {R, Z, Z, O}, 10, 0, 42, kNoRT, 1, 0, kCNS | kFloor},
    {122, "EAC", 16, 4, 4, 1, {R, G, Z, O}, 6, 0, 43, kNoRT, 2, 0, kCNU | kFloor},
    {123, "EAC", 16, 4, 4, 1, {R, G, Z, O}, 10, 0, 44, kNoRT, 2, 0, kCNS | kFloor},
    {124, "ASTC4X4", 16, 4, 4, 1, {R, G, B, A}, 4, 124, 48, kNoRT, 3, 1, kCSNU},
    {125, "ASTC4X4", 16, 4, 4, 1, {R, G, B, A}, 8, 125, 48, kNoRT, 3, 1, kCNU},
    {126, "ASTC5X5", 16, 5, 5, 1, {R, G, B, A}, 4, 126, 49, kNoRT, 3, 1, kCSNU},
    {127, "ASTC5X5", 16, 5, 5, 1, {R, G, B, A}, 8, 127, 49, kNoRT, 3, 1, kCNU},
    {128, "ASTC6X6", 16, 6, 6, 1, {R, G, B, A}, 4, 128, 50, kNoRT, 3, 1, kCSNU},
    {129, "ASTC6X6", 16, 6, 6, 1, {R, G, B, A}, 8, 129, 50, kNoRT, 3, 1, kCNU},
    {130, "ASTC8X8", 16, 8, 8, 1, {R, G, B, A}, 4, 130, 51, kNoRT, 3, 1, kCSNU},
    {131, "ASTC8X8", 16, 8, 8, 1, {R, G, B, A}, 8, 131, 51, kNoRT, 3, 1, kCNU},
    {132, "ASTC10X10", 16, 10, 10, 1, {R, G, B, A}, 4, 132, 52, kNoRT, 3, 1, kCSNU},
    {133, "ASTC10X10", 16, 10, 10, 1, {R, G, B, A}, 8, 133, 52, kNoRT, 3, 1, kCNU},
    {134, "ASTC12X12", 16, 12, 12, 1, {R, G, B, A}, 4, 134, 53, kNoRT, 3, 1, kCSNU},
    {135, "ASTC12X12", 16, 12, 12, 1, {R, G, B, A}, 8, 135, 53, kNoRT, 3, 1, kCNU},
    {136, "YUV", 2, 2, 2, 2, {Z, Z, Z, O}, 0, 0, 21, kNoRT, 3, 0, 0},
    {137, "RGBA4", 2, 1, 1, 1, {R, G, B, A}, 55, 137, 13, 7, 3, 1, kPNU},
    {138, "RGBA4", 2, 1, 1, 1, {R, G, B, A}, 55, 138, 13, 9, 3, 1, kPNU},
    {139, "RGBA4", 2, 1, 1, 1, {R, G, B, A}, 55, 0, 13, 1, 3, 1, kPNU | kDepth},
    {140, "RGBA4", 2, 1, 1, 1, {R, G, B, A}, 55, 0, 13, 3, 3, 1, kPNU | kDepth},
    {141, "Video", 2, 2, 2, 2, {Z, Z, Z, O}, 0, 0, 0, 21, 3, 0, 0},
};
// clang-format on
static_assert(sizeof(kIrregularRows) / sizeof(kIrregularRows[0]) == 141 - 53 + 1, "rows 53 to 141");

// The 13 groups of regular rows 1-52, four rows each (R, RG, RGB, RGBA).
struct RegularGroup
{
    // Bytes of one channel; the row's texel size is this times its channel count.
    uint8_t channelBytes;
    uint32_t flags;
    // False only for the two 32-bit integer groups, rows 37 to 44, which therefore have no
    // fallback at all.
    bool fallsBack;
};
// The position gives the numbers: group g holds rows 4g + 1 to 4g + 4. A group inserted in the
// middle would renumber all that follow, and the irregular rows and links refer to these numbers.
constexpr RegularGroup kRegularGroups[13] = {
    {1, kSRGB | kNorm | kUnsigned, true}, // 8-bit sRGB
    {1, kNorm | kUnsigned, true},         // 8-bit UNorm
    {1, kNorm | kSigned, true},           // 8-bit SNorm
    {1, kUnsigned | kInt, true},          // 8-bit UInt
    {1, kSigned | kInt, true},            // 8-bit SInt
    {2, kNorm | kUnsigned, true},         // 16-bit UNorm
    {2, kNorm | kSigned, true},           // 16-bit SNorm
    {2, kUnsigned | kInt, true},          // 16-bit UInt
    {2, kSigned | kInt, true},            // 16-bit SInt
    {4, kUnsigned | kInt, false},         // 32-bit UInt
    {4, kSigned | kInt, false},           // 32-bit SInt
    {2, kSigned | kFloat, true},          // 16-bit SFloat
    {4, kSigned | kFloat, true},          // 32-bit SFloat
};

// The regular rows that carry a texture or render-texture format.
struct RegularFormatLink
{
    // Rows not named in the list keep kTexFormatNone and kNoRT from BuildRegularRows.
    uint32_t format;
    int32_t textureFormat;
    int32_t renderTextureFormat;
};
// Two rows may share a texture format: 4 (sRGB) and 8 (linear) both carry 4. Going back from a
// texture format therefore needs the colour space, which GraphicsFormatForTexture takes as an
// argument.
constexpr RegularFormatLink kRegularFormatLinks[] = {
    {3, 3, kNoRT}, {7, 3, kNoRT}, {4, 4, 0},    {8, 4, 0},       {5, 63, 16},  {6, 62, 25},  {22, 0, 23},
    {24, 0, 10},   {32, 0, 24},   {41, 0, 19},  {42, 0, 18},     {44, 0, 17},  {45, 15, 15}, {46, 16, 13},
    {48, 17, 2},   {49, 18, 14},  {50, 19, 12}, {51, 23, kNoRT}, {52, 20, 11},
};

// The four-channel rows of the two float groups: 1 + 11 * 4 + 3 = 48 and 1 + 12 * 4 + 3 = 52.
constexpr uint32_t kRGBAFloat16 = 48;
constexpr uint32_t kRGBAFloat32 = 52;

using DescriptionTable = std::array<FormatDescription, kGraphicsFormatTableSize>;

// Fills rows 1 to 52 from group and channel count. Group 11 (16-bit SFloat) with 3 channels gives
// row 1 + 44 + 2 = 47, 6 bytes per texel, with row 48 as both fallback and alpha format.
void BuildRegularRows(DescriptionTable& table)
{
    // Missing colour channels read as 0 and a missing alpha as 1.
    static constexpr uint32_t kSwizzles[4][4] = {{R, Z, Z, O}, {R, G, Z, O}, {R, G, B, O}, {R, G, B, A}};
    for (uint32_t group = 0; group < 13; ++group)
    {
        const RegularGroup& g = kRegularGroups[group];
        const uint32_t rgbaRow = 1 + group * 4 + 3;
        for (uint32_t channels = 1; channels <= 4; ++channels)
        {
            const uint32_t row = 1 + group * 4 + channels - 1;
            FormatDescription& d = table[row];
            d.blockSize = uint8_t(channels * g.channelBytes);
            d.blockX = d.blockY = d.blockZ = 1;
            d.swizzleR = kSwizzles[channels - 1][0];
            d.swizzleG = kSwizzles[channels - 1][1];
            d.swizzleB = kSwizzles[channels - 1][2];
            d.swizzleA = kSwizzles[channels - 1][3];
            uint32_t fallback = 0;
            // Fewer channels fall back to the group's four-channel row, which ends the chain,
            // except that half float goes on to full float: 45 leads to 48, 48 to 52, and 52 to
            // nothing.
            if (g.fallsBack)
                fallback = channels < 4 ? rgbaRow : (row == kRGBAFloat16 ? kRGBAFloat32 : 0);
            d.fallbackFormat = GraphicsFormat(fallback);
            d.alphaFormat = GraphicsFormat(rgbaRow);
            d.textureFormat = kTexFormatNone;
            d.renderTextureFormat = kNoRT;
            d.colorComponents = uint8_t(channels < 4 ? channels : 3);
            d.alphaComponents = uint8_t(channels == 4 ? 1 : 0);
            d.name = "";
            d.flags = g.flags;
        }
    }
    // Must follow the loop above, which sets both formats of each regular row to none.
    for (const RegularFormatLink& link : kRegularFormatLinks)
    {
        table[link.format].textureFormat = TextureFormat(link.textureFormat);
        table[link.format].renderTextureFormat = RenderTextureFormat(link.renderTextureFormat);
    }
}

DescriptionTable BuildDescriptionTable()
{
    DescriptionTable table{};
    // Both the answer for no format and the one for out-of-range numbers. Its block size of 0
    // makes image sizes come out as 0, and as it isn't flagged compressed, its zero block sides
    // are never divided by.
    table[0] =
        FormatDescription{0, 0, 0, 0, Z, Z, Z, O, kFormatNone, kFormatNone, kTexFormatNone, kNoRT, 0, 0, "None", 0};
    BuildRegularRows(table);
    // Only the number of rows is checked at compile time. A duplicated format number would
    // overwrite one entry and leave another zeroed.
    for (const IrregularRow& row : kIrregularRows)
    {
        FormatDescription& d = table[row.format];
        d.blockSize = row.bytes;
        d.blockX = row.blockX;
        d.blockY = row.blockY;
        d.blockZ = row.blockZ;
        d.swizzleR = row.swizzle[0];
        d.swizzleG = row.swizzle[1];
        d.swizzleB = row.swizzle[2];
        d.swizzleA = row.swizzle[3];
        d.fallbackFormat = GraphicsFormat(row.fallback);
        d.alphaFormat = GraphicsFormat(row.alpha);
        d.textureFormat = TextureFormat(row.textureFormat);
        d.renderTextureFormat = RenderTextureFormat(row.renderTextureFormat);
        d.colorComponents = row.colorComponents;
        d.alphaComponents = row.alphaComponents;
        d.name = row.name;
        d.flags = row.flags;
    }
    return table;
}

// The sRGB upload formats of texture formats 0-63 (0: the linear one, which
// the device's format list holds).
constexpr uint8_t kTextureToSRGBGraphicsFormat[kTextureFormatCount] = {
    0, 0,   0,   3,   4,   80,  0,   0,   63,  0,   89,  91,  93,  0,   64,  0,   0, 0, 0, 0, 0, 0,
    0, 0,   0,   101, 0,   0,   89,  93,  103, 107, 105, 109, 114, 0,   0,   0,   0, 0, 0, 0, 0, 0,
    0, 114, 116, 118, 124, 126, 128, 130, 132, 134, 124, 126, 128, 130, 132, 134, 0, 0, 2, 1,
};

// Base-2 logarithms of 0-15.
constexpr uint8_t kLog2Nibble[16] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};

// Index of the highest set bit of a non-zero value, from its top non-zero
// byte and then nibble.
int32_t HighestBit(uint32_t v)
{
    // For 300 the second test shifts to 1 and sets base to 8, the third does nothing, and the
    // result is 8 + 0 = 8. An input of 0 also gives 0, the same as 1, so callers have to rule it
    // out.
    int32_t base = 0;
    if (v >> 16)
    {
        v >>= 16;
        base = 16;
    }
    if (v >> 8)
    {
        v >>= 8;
        base += 8;
    }
    if (v >> 4)
    {
        v >>= 4;
        base += 4;
    }
    return base + kLog2Nibble[v];
}

// With several bits in the flag argument, one match is enough.
bool HasFlag(GraphicsFormat format, uint32_t flag)
{
    return (FormatDescriptionOf(format).flags & flag) != 0;
}

// Has the plain int signature the hook needs. Negative numbers are answered with 0 before the
// cast; numbers past the end are left to FormatDescriptionOf.
int GraphicsFormatFallbackOf(int format)
{
    if (format < 0)
        return 0;
    return int(FormatDescriptionOf(GraphicsFormat(format)).fallbackFormat);
}

// Reports uncompressed and unknown formats with the default-constructed info. Only compressed ones
// get a block size, in texels and not bytes.
GraphicsFormatBlockInfo GraphicsFormatBlockInfoOf(int format)
{
    GraphicsFormatBlockInfo info;
    if (format < 0)
        return info;
    const FormatDescription& d = FormatDescriptionOf(GraphicsFormat(format));
    if ((d.flags & kFormatPropertyBlockCompressed) != 0)
    {
        info.compressed = true;
        // The hook carries a single number, so the longest side stands for the block: 16 for the
        // 16 x 8 blocks of PVRTC 2BPP, 5 for ASTC5X5.
        info.blockSize = std::max({int(d.blockX), int(d.blockY), int(d.blockZ), 1});
    }
    return info;
}

// The capability record and the devices follow the table's fallbacks and
// block sizes once the table exists.
void InstallFormatFallback(void*)
{
    InstallGraphicsFormatTableHooks();
}

// Clears both hooks, so the functions here are no longer called through them after clean-up.
void RemoveFormatFallback(void*)
{
    SetGraphicsFormatFallback(nullptr);
    SetGraphicsFormatBlockInfo(nullptr);
}

// Constructing this static object registers the pair; nothing else in this file calls the two
// functions.
RegisterRuntimeInitializeAndCleanup s_FormatFallbackRegistration(&InstallFormatFallback, &RemoveFormatFallback);
} // namespace

// Only stores two function pointers, so calling it again changes nothing, and the table isn't
// built until a hook or query needs it.
void InstallGraphicsFormatTableHooks()
{
    SetGraphicsFormatFallback(&GraphicsFormatFallbackOf);
    SetGraphicsFormatBlockInfo(&GraphicsFormatBlockInfoOf);
}

// In each pair the second number is 1 shifted left by the first minus 3.
const FormatUsageCapsBit kFormatUsageCapsBits[4] = {{3, 1}, {4, 2}, {5, 4}, {6, 8}};

// The table is a function-local static: it is built once, on the first call, even with several
// threads or when a static constructor of another source file asks first. The returned reference
// stays valid until static destruction at exit.
const FormatDescription& FormatDescriptionOf(GraphicsFormat format)
{
    static const DescriptionTable s_Table = BuildDescriptionTable();
    return s_Table[format < kGraphicsFormatTableSize ? format : kFormatNone];
}

// For depth and stencil formats this counts those parts, so D24 UInt S8 UInt answers 2.
uint32_t ColorChannelCount(GraphicsFormat format)
{
    return FormatDescriptionOf(format).colorComponents;
}

uint32_t AlphaChannelCount(GraphicsFormat format)
{
    return FormatDescriptionOf(format).alphaComponents;
}

bool IsBlockCompressed(GraphicsFormat format)
{
    return HasFlag(format, kCompressed);
}

// True for rows 61 and 62. The None row has no alpha component and doesn't qualify.
bool IsAlphaOnly(GraphicsFormat format)
{
    const FormatDescription& d = FormatDescriptionOf(format);
    return d.alphaComponents == 1 && d.colorComponents == 0;
}

bool HasDepth(GraphicsFormat format)
{
    return HasFlag(format, kDepth);
}

bool HasStencil(GraphicsFormat format)
{
    return HasFlag(format, kStencil);
}

// Covers more than the plain float rows: shared-exponent RGB9E5, RG11B10, BC6H and the D32 depth
// formats are flagged too.
bool IsFloatingPoint(GraphicsFormat format)
{
    return HasFlag(format, kFloat);
}

namespace
{
// Whole-number division of the block size, so it means something only where all components are
// equally wide. The None row has no components and gets 0 instead of a division by zero.
uint32_t BytesPerComponent(const FormatDescription& d)
{
    const uint32_t components = uint32_t(d.colorComponents) + d.alphaComponents;
    return components == 0 ? 0 : d.blockSize / components;
}
} // namespace

// The width test leaves out the small packed floats: RG11B10 gives 4 / 3 = 1 and BC6H 16 / 3 = 5.
// D32 SFloat S8 UInt passes with 8 / 2 = 4.
bool IsFloat32(GraphicsFormat format)
{
    const FormatDescription& d = FormatDescriptionOf(format);
    return (d.flags & kFloat) != 0 && BytesPerComponent(d) == 4;
}

bool IsHalfFloat(GraphicsFormat format)
{
    const FormatDescription& d = FormatDescriptionOf(format);
    return (d.flags & kFloat) != 0 && BytesPerComponent(d) == 2;
}

bool IsIntegerFormat(GraphicsFormat format)
{
    const uint32_t flags = FormatDescriptionOf(format).flags;
    // Everything without kNorm passes, and float rows lack kNorm as well. Code that tells the two
    // apart has to test kFloat first, as FormatDisplayName does.
    return (flags & kNorm) == 0 || (flags & kInt) != 0;
}

bool IsSRGB(GraphicsFormat format)
{
    return HasFlag(format, kSRGB);
}

uint32_t BlockByteSize(GraphicsFormat format)
{
    return FormatDescriptionOf(format).blockSize;
}

// The smallest width and height, in texels, that ImageByteSize counts for a format: the longest
// block side if kFloor is set, else 1. PVRTC 2BPP gives 16, ETC2 gives 4, DXT1 gives 1.
uint32_t SizeFloor(GraphicsFormat format)
{
    const FormatDescription& d = FormatDescriptionOf(format);
    if ((d.flags & kFloor) == 0)
        return 1;
    uint32_t side = d.blockX > d.blockY ? d.blockX : d.blockY;
    return d.blockZ > side ? d.blockZ : side;
}

TextureFormat TextureFormatOf(GraphicsFormat format)
{
    return FormatDescriptionOf(format).textureFormat;
}

// Bytes of one image at one mip level, 0 for an empty one. The sides are first raised to the
// format's floor, so a 4 x 4 PVRTC 2BPP image counts as 16 x 16: 1 x 2 blocks of 32 bytes, 64 in
// all.
uint64_t ImageByteSize(int32_t width, int32_t height, GraphicsFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    const FormatDescription& d = FormatDescriptionOf(format);
    // 64-bit arithmetic from here on: a 16384 x 16384 image at 16 bytes per texel is 4 GiB, more
    // than 32 bits hold.
    const int64_t floor = SizeFloor(format);
    const int64_t w = width < floor ? floor : width;
    const int64_t h = height < floor ? floor : height;
    const int64_t bw = d.blockX;
    const int64_t bh = d.blockY;
    // Whole blocks, however little of the last one the image covers.
    if ((d.flags & kCompressed) != 0)
        return uint64_t((w + bw - 1) / bw * ((h + bh - 1) / bh) * d.blockSize);
    return uint64_t(w * h * d.blockSize);
}

// Multiplies by the depth without rounding it to blocks, which is enough because each compressed
// row has a block depth of 1.
uint64_t VolumeByteSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format)
{
    if (depth <= 0)
        return 0;
    return ImageByteSize(width, height, format) * uint64_t(depth);
}

// Length of the full mip chain, set by the longest side: 256 x 64 x 1 gives 8 + 1 = 9. Sides of 0
// or less are passed over, and if all are, the answer is 0.
int32_t MipLevelCount(int32_t width, int32_t height, int32_t depth)
{
    int32_t levels = 0;
    for (int32_t side : {width, height, depth})
    {
        if (side > 0)
        {
            const int32_t count = HighestBit(uint32_t(side)) + 1;
            if (count > levels)
                levels = count;
        }
    }
    return levels;
}

// Puts a name together from the row: channels, then width or compression, then number type. Row 8
// gives "RGBA8 UNorm", row 61 "Alpha8 UNorm", row 94 "RGBA Compressed DXT5 UNorm" and row 53
// "R5G6B5 UNorm".
core::string FormatDisplayName(GraphicsFormat format)
{
    if (format == 0 || format >= kGraphicsFormatTableSize)
        return core::string("None");
    // Both rows have no flags and no channel letters in their swizzle, so the steps below could
    // not build a useful name.
    if (format == 136 || format == 141)
        return core::string("YUV");
    const FormatDescription& d = FormatDescriptionOf(format);
    core::string name;
    if ((d.flags & kPacked) != 0)
        name = d.name;
    else if (IsAlphaOnly(format))
        name = "Alpha";
    else
    {
        // Constant zeros and ones have no letter, so the swizzle R, 0, 0, 1 becomes just "R". The
        // order follows the swizzle, which is how row 66 comes out as "BGRA".
        static const char kLetters[4] = {'R', 'G', 'B', 'A'};
        for (uint32_t source : {d.swizzleR, d.swizzleG, d.swizzleB, d.swizzleA})
            if (source <= kFormatSwizzleA)
                name += kLetters[source];
    }
    if ((d.flags & kCompressed) != 0)
    {
        name += " Compressed ";
        name += d.name;
    }
    else if ((d.flags & kPacked) == 0)
        name += Format("%u", BytesPerComponent(d) * 8);

    // The table names of the depth and stencil formats already end in their number types, so none
    // is added.
    if ((d.flags & (kDepth | kStencil)) != 0)
        return name;
    // The first match wins, so the order matters: sRGB rows are also normalised and unsigned and
    // would otherwise read "UNorm", and float rows would pass the integer tests at the end.
    const uint32_t f = d.flags;
    if ((f & kSRGB) != 0)
        name += " sRGB";
    else if ((f & kFloat) != 0 && (f & kUnsigned) != 0)
        name += " UFloat";
    else if ((f & kFloat) != 0 && (f & kSigned) != 0)
        name += " SFloat";
    else if ((f & kNorm) != 0 && (f & kUnsigned) != 0)
        name += " UNorm";
    else if ((f & kNorm) != 0 && (f & kSigned) != 0)
        name += " SNorm";
    else if (IsIntegerFormat(format) && (f & kUnsigned) != 0)
        name += " UInt";
    else if (IsIntegerFormat(format) && (f & kSigned) != 0)
        name += " SInt";
    return name;
}

// Gives None for a texture format out of range, which also protects the two array lookups.
GraphicsFormat GraphicsFormatForTexture(TextureFormat textureFormat, int sRGB)
{
    if (textureFormat < 0 || textureFormat >= kTextureFormatCount)
        return kFormatNone;
    // A 0 in the sRGB table means there is no sRGB variant, and the linear format is used even
    // when sRGB is asked for. Texture format 10 with sRGB gives 89, while texture format 1 gives
    // its linear entry either way.
    const uint32_t srgbFormat = sRGB != 0 ? kTextureToSRGBGraphicsFormat[textureFormat] : 0;
    return GraphicsFormat(srgbFormat != 0 ? srgbFormat : uint32_t(kTextureFormatGraphicsFormats[textureFormat]));
}
