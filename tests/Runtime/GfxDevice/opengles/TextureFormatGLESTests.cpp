/*
 * Holds the engine's format translation against tables written out by hand. An expected column of
 * 142 rows is built for a baseline set of capabilities, and each variation changes the
 * capabilities, overlays the rows that should differ and compares the whole table again. Later
 * tests cover the dimension and sampler tables, the way back from a GL internal format to a row,
 * and block sizes. The last test allocates real textures on Mesa for the rows the device reports
 * as sampleable, which ties the table to what a driver accepts.
 */
#include "tests/Runtime/GfxDevice/opengles/BufferTestSupport.h"

#include "tests/Runtime/Services/Logging/LogCapture.h"

namespace glestest
{
namespace
{
// What one row should hold. Three zeros mean the row has no GL form; a compressed row has an
// internal format and zeros for the other two.
struct Row
{
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};

// The OpenGL ES 3.0 column, written out from its groups of rows.
std::vector<Row> ES30Column()
{
    // Rows not assigned below keep their zeros and so count as having no form: 0, 58, 78, 79, 136
    // and 141.
    std::vector<Row> rows(142, Row{0, 0, 0});
    // Fills consecutive rows, walking both lists in step, so formats must be at least as long as
    // internals. With first = 5 the third entry lands in row 7 as GL_RGB8 with GL_RGB. The lambda
    // writes through a reference, so rows must outlive its calls.
    auto four =
        [&rows](int first, std::initializer_list<GLenum> internals, std::initializer_list<GLenum> formats, GLenum type)
    {
        auto format = formats.begin();
        int row = first;
        for (GLenum internal : internals)
            rows[size_t(row++)] = Row{internal, *format++, type};
    };
    // Pixel formats for one to four channels. GL requires the _INTEGER forms in the second list
    // for textures with integer internal formats, which is why each group below names its list.
    const auto N = {GLenum(GL_RED), GLenum(GL_RG), GLenum(GL_RGB), GLenum(GL_RGBA)};
    const auto I = {GLenum(GL_RED_INTEGER), GLenum(GL_RG_INTEGER), GLenum(GL_RGB_INTEGER), GLenum(GL_RGBA_INTEGER)};
    four(1, {GL_SR8_EXT, GL_SRG8_EXT, GL_SRGB8, GL_SRGB8_ALPHA8}, N, GL_UNSIGNED_BYTE);
    four(5, {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8}, N, GL_UNSIGNED_BYTE);
    four(9, {GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM, GL_RGBA8_SNORM}, N, GL_BYTE);
    four(13, {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI}, I, GL_UNSIGNED_BYTE);
    four(17, {GL_R8I, GL_RG8I, GL_RGB8I, GL_RGBA8I}, I, GL_BYTE);
    four(21, {GL_R16_EXT, GL_RG16_EXT, GL_RGB16_EXT, GL_RGBA16_EXT}, N, GL_UNSIGNED_SHORT);
    four(25, {GL_R16_SNORM_EXT, GL_RG16_SNORM_EXT, GL_RGB16_SNORM_EXT, GL_RGBA16_SNORM_EXT}, N, GL_SHORT);
    four(29, {GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI}, I, GL_UNSIGNED_SHORT);
    four(33, {GL_R16I, GL_RG16I, GL_RGB16I, GL_RGBA16I}, I, GL_SHORT);
    four(37, {GL_R32UI, GL_RG32UI, GL_RGB32UI, GL_RGBA32UI}, I, GL_UNSIGNED_INT);
    four(41, {GL_R32I, GL_RG32I, GL_RGB32I, GL_RGBA32I}, I, GL_INT);
    four(45, {GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F}, N, GL_HALF_FLOAT);
    four(49, {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F}, N, GL_FLOAT);
    // The same five packed layouts appear twice, at rows 53 to 57 and at 73 to 77, so GL_RGBA4 is
    // expected in both 55 and 75.
    const Row packed[5] = {{GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
                           {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
                           {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
                           {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
                           {GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV}};
    for (int i = 0; i < 5; ++i)
    {
        rows[size_t(53 + i)] = packed[i];
        rows[size_t(73 + i)] = packed[i];
    }
    rows[59] = {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV};
    rows[60] = {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV};
    // Several of the rows from here on share an internal format with an earlier one: GL_R8 is also
    // row 5 and GL_RGBA8 also row 8. The way back from GL is therefore ambiguous, and the inverse
    // test has to allow for that.
    rows[61] = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    rows[62] = {GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT};
    rows[63] = {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE};
    rows[64] = {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
    rows[65] = {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE};
    rows[66] = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    rows[67] = {GL_RGB8_SNORM, GL_RGB, GL_BYTE};
    rows[68] = {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE};
    rows[69] = {GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE};
    rows[70] = {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE};
    rows[71] = {GL_RGB8I, GL_RGB_INTEGER, GL_BYTE};
    rows[72] = {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE};
    rows[80] = {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
    rows[81] = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    rows[82] = {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    // Three depth rows collapse to 16 bits because the baseline caps have neither 24-bit depth nor
    // packed depth-stencil. The variations below give rows 84 and 85 their own forms.
    for (int row = 83; row <= 85; ++row)
        rows[size_t(row)] = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
    rows[86] = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
    rows[87] = {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV};
    rows[88] = {GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE};
    // The position decides the row: the first entry is row 89 and the last row 135, so inserting
    // or removing one shifts the rows after it. GL_COMPRESSED_RGB8_ETC2 stands at both 113 and 115
    // on purpose, as row 113 changes to ETC1 at level 1.
    const GLenum compressed[] = {
        GL_COMPRESSED_SRGB_S3TC_DXT1_EXT,
        GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
        GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT,
        GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
        GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT,
        GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
        GL_COMPRESSED_RED_RGTC1_EXT,
        GL_COMPRESSED_SIGNED_RED_RGTC1_EXT,
        GL_COMPRESSED_RED_GREEN_RGTC2_EXT,
        GL_COMPRESSED_SIGNED_RED_GREEN_RGTC2_EXT,
        GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT,
        GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT,
        GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT,
        GL_COMPRESSED_RGBA_BPTC_UNORM_EXT,
        GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT,
        GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG,
        GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT,
        GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG,
        GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT,
        GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG,
        GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT,
        GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG,
        GL_ATC_RGB_AMD,
        GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD,
        GL_COMPRESSED_RGB8_ETC2,
        GL_COMPRESSED_SRGB8_ETC2,
        GL_COMPRESSED_RGB8_ETC2,
        GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,
        GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2,
        GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC,
        GL_COMPRESSED_RGBA8_ETC2_EAC,
        GL_COMPRESSED_R11_EAC,
        GL_COMPRESSED_SIGNED_R11_EAC,
        GL_COMPRESSED_RG11_EAC,
        GL_COMPRESSED_SIGNED_RG11_EAC,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR,
        GL_COMPRESSED_RGBA_ASTC_4x4_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR,
        GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR,
        GL_COMPRESSED_RGBA_ASTC_6x6_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR,
        GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR,
        GL_COMPRESSED_RGBA_ASTC_10x10_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR,
        GL_COMPRESSED_RGBA_ASTC_12x12_KHR,
    };
    int row = 89;
    // Compressed uploads take no pixel format or type, hence the zeros.
    for (GLenum internal : compressed)
        rows[size_t(row++)] = Row{internal, 0, 0};
    // Row 136 before this range and row 141 after it stay without a form.
    for (int r = 137; r <= 140; ++r)
        rows[size_t(r)] = {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    return rows;
}

// Testing the three fields together keeps compressed rows in, which have nothing but an internal
// format. The result decides whether a row should carry the storage flag.
bool HasForm(const Row& row)
{
    return row.internalFormat != 0 || row.format != 0 || row.type != 0;
}

// Level 2 with texture storage and swizzle, every other flag off.
GraphicsCaps ES30Caps()
{
    // Returned by value, so each test alters its own copy. The flags set to false here are the
    // ones the variations switch on.
    GraphicsCaps caps;
    caps.gles.level = 2;
    caps.gles.hasTextureStorage = true;
    caps.gles.hasTextureSwizzle = true;
    caps.gles.hasDepth24 = false;
    caps.gles.hasPackedDepthStencil = false;
    caps.hasSRGBReadWrite = false;
    return caps;
}

void ExpectRow(const TranslationTablesGLES& tables, int row, const Row& expected, uint32_t flags)
{
    // Names the row in the failure output; the checks run in loops over 142 rows and would
    // otherwise look alike.
    SCOPED_TRACE(testing::Message() << "row " << row);
    const FormatDescGLES& got = tables.GetFormatDesc(row);
    EXPECT_EQ(got.internalFormat, expected.internalFormat);
    EXPECT_EQ(got.format, expected.format);
    EXPECT_EQ(got.type, expected.type);
    EXPECT_EQ(got.flags, flags);
}

TEST(TextureFormatTableGLES, TheES30ColumnRowByRow)
{
    ResetGlobalCaps();
    TranslationTablesGLES tables;
    tables.InitFormatTable(ES30Caps(), 2);
    const std::vector<Row> rows = ES30Column();
    // A row with a GL form is expected to ask for texture storage with flag value 1, and a row
    // without one to have no flags.
    for (int row = 0; row < 142; ++row)
        ExpectRow(tables, row, rows[size_t(row)], HasForm(rows[size_t(row)]) ? 1u : 0u);
    // Outside the table: row 0.
    EXPECT_EQ(tables.GetFormatDesc(142).internalFormat, 0u);
    // Both sides of the range are tried, as a negative index must be caught as well as one past
    // the end.
    EXPECT_EQ(tables.GetFormatDesc(-1).internalFormat, 0u);
    // Without texture storage no row asks for it.
    GraphicsCaps caps = ES30Caps();
    caps.gles.hasTextureStorage = false;
    // The same object is initialised a second time, so the storage flags from the first pass must
    // not survive.
    tables.InitFormatTable(caps, 2);
    for (int row = 0; row < 142; ++row)
        EXPECT_EQ(tables.GetFormatDesc(row).flags, 0u) << row;
}

// A change to the baseline and the differences it should cause. Rows not named are still compared,
// with the unchanged expectation, so a side effect on another row shows up as a failure. The
// change is a plain function pointer, so its lambda cannot capture.
struct Variation
{
    const char* name;
    int level;
    void (*change)(GraphicsCaps&);
    // Rows that differ from the ES 3.0 column, with their flags.
    std::vector<std::pair<int, Row>> rows;
    // Overrides for rows whose flags do not follow from having a form and storage being available.
    std::vector<std::pair<int, uint32_t>> flags;
};

TEST(TextureFormatTableGLES, CapabilityVariations)
{
    ResetGlobalCaps();
    // The listed rows are laid over the baseline column. GL_ALPHA shows why flags are listed
    // apart: it is an unsized format, which immutable storage does not accept, so row 61 has a
    // form but flags 0 where storage is on.
    const std::vector<Variation> variations = {
        {"level 1 without storage",
         1,
         [](GraphicsCaps& c) { c.gles.hasTextureStorage = false; },
         {{3, {GL_SRGB_EXT, GL_RGB, GL_UNSIGNED_BYTE}},
          {63, {GL_SRGB_EXT, GL_RGB, GL_UNSIGNED_BYTE}},
          {4, {GL_SRGB_ALPHA_EXT, GL_RGBA, GL_UNSIGNED_BYTE}},
          {64, {GL_SRGB_ALPHA_EXT, GL_RGBA, GL_UNSIGNED_BYTE}},
          {80, {GL_SRGB_ALPHA_EXT, GL_RGBA, GL_UNSIGNED_BYTE}},
          {45, {GL_R16F, GL_RED, GL_HALF_FLOAT_OES}},
          {66, {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE}}},
         {}},
        {"level 1 without storage, with sRGB textures",
         1,
         [](GraphicsCaps& c)
         {
             // With sRGB textures on, rows 3, 4 and 63 use the sRGB enum as the pixel format too,
             // while 64 and 80 keep GL_RGBA.
             c.gles.hasTextureStorage = false;
             c.hasSRGBReadWrite = true;
         },
         {{3, {GL_SRGB_EXT, GL_SRGB_EXT, GL_UNSIGNED_BYTE}},
          {63, {GL_SRGB_EXT, GL_SRGB_EXT, GL_UNSIGNED_BYTE}},
          {4, {GL_SRGB_ALPHA_EXT, GL_SRGB_ALPHA_EXT, GL_UNSIGNED_BYTE}},
          {64, {GL_SRGB_ALPHA_EXT, GL_RGBA, GL_UNSIGNED_BYTE}},
          {80, {GL_SRGB_ALPHA_EXT, GL_RGBA, GL_UNSIGNED_BYTE}},
          {66, {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE}}},
         {}},
        {"level 1 with storage",
         1,
         [](GraphicsCaps&) {},
         {{3, {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE}},
          {47, {GL_RGB16F, GL_RGB, GL_HALF_FLOAT_OES}},
          {66, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}}},
         {}},
        {"no swizzle, ES with storage",
         2,
         [](GraphicsCaps& c) { c.gles.hasTextureSwizzle = false; },
         {{61, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE}},
          {64, {GL_SRGB8_ALPHA8, GL_BGRA_EXT, GL_UNSIGNED_BYTE}},
          {66, {GL_BGRA8_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE}}},
         {{61, 0}}},
        {"no swizzle, ES without storage",
         2,
         [](GraphicsCaps& c)
         {
             // Without storage row 66 takes the unsized GL_BGRA_EXT as its internal format, where
             // the case above expects the sized GL_BGRA8_EXT. No flag override is needed, since no
             // row has flags without storage.
             c.gles.hasTextureSwizzle = false;
             c.gles.hasTextureStorage = false;
         },
         {{61, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE}},
          {64, {GL_SRGB8_ALPHA8, GL_BGRA_EXT, GL_UNSIGNED_BYTE}},
          {66, {GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE}}},
         {}},
        {"no swizzle, desktop",
         8,
         [](GraphicsCaps& c) { c.gles.hasTextureSwizzle = false; },
         {{61, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE}},
          {64, {GL_SRGB8_ALPHA8, GL_BGRA_EXT, GL_UNSIGNED_BYTE}},
          {66, {GL_RGBA8, GL_BGRA_EXT, GL_UNSIGNED_BYTE}}},
         {{61, 0}}},
        {"24-bit depth",
         2,
         [](GraphicsCaps& c) { c.gles.hasDepth24 = true; },
         {{84, {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT}},
          {85, {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT}}},
         {}},
        {"non-linear depth without 24-bit depth",
         2,
         [](GraphicsCaps& c) { c.gles.hasDepthNonlinear = true; },
         {{83, {GL_DEPTH_COMPONENT16_NONLINEAR_NV, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT}},
          {84, {GL_DEPTH_COMPONENT16_NONLINEAR_NV, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT}},
          {85, {GL_DEPTH_COMPONENT16_NONLINEAR_NV, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT}}},
         {}},
        {"non-linear depth with 24-bit depth and packed depth-stencil",
         2,
         [](GraphicsCaps& c)
         {
             // Shows which capability wins when they overlap: non-linear depth stays on row 83,
             // while row 84 goes to 24 bits and row 85 to packed depth-stencil, although the case
             // above gives all three the non-linear form.
             c.gles.hasDepthNonlinear = true;
             c.gles.hasDepth24 = true;
             c.gles.hasPackedDepthStencil = true;
         },
         {{83, {GL_DEPTH_COMPONENT16_NONLINEAR_NV, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT}},
          {84, {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT}},
          {85, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8}}},
         {}},
        {"Vivante",
         2,
         [](GraphicsCaps& c) { c.gles.hasSecondVivanteFlag = true; },
         {},
         {{89, 0}, {90, 0}, {91, 0}, {92, 0}, {93, 0}, {94, 0}, {95, 1}}},
    };
    for (const Variation& v : variations)
    {
        SCOPED_TRACE(v.name);
        // The caps, the tables and the expected column are made anew for each variation, so one
        // case cannot leak into the next.
        GraphicsCaps caps = ES30Caps();
        caps.gles.level = v.level;
        v.change(caps);
        TranslationTablesGLES tables;
        tables.InitFormatTable(caps, v.level);
        std::vector<Row> expected = ES30Column();
        // Differences common to the level 1 cases: rows 45 to 48 use the OES half-float enum,
        // whose value is not that of GL_HALF_FLOAT, and row 113 is ETC1. They go in before the
        // listed rows so that a variation's own entry has the last word.
        if (v.level == 1)
        {
            for (int row = 45; row <= 48; ++row)
                expected[size_t(row)].type = GL_HALF_FLOAT_OES;
            expected[113].internalFormat = GL_ETC1_RGB8_OES;
        }
        for (const auto& [row, value] : v.rows)
            expected[size_t(row)] = value;
        for (int row = 0; row < 142; ++row)
        {
            // The default follows the rule of the baseline test and is then replaced by a listed
            // value. In the Vivante case rows 89 to 94 drop to 0, and the entry for row 95 marks
            // that the exception ends there.
            uint32_t flags = HasForm(expected[size_t(row)]) && caps.gles.hasTextureStorage ? 1u : 0u;
            for (const auto& [flagRow, value] : v.flags)
                if (flagRow == row)
                    flags = value;
            ExpectRow(tables, row, expected[size_t(row)], flags);
        }
    }
}

TEST(TextureFormatTableGLES, DimensionsSamplerTypesAndSamplingTables)
{
    // Not initialised with InitFormatTable: what this test reads is in place after construction
    // and does not depend on capabilities.
    const TranslationTablesGLES tables;
    const std::pair<GLenum, int> targets[] = {{GL_TEXTURE_2D, 2},
                                              {GL_TEXTURE_3D, 3},
                                              {GL_TEXTURE_CUBE_MAP, 4},
                                              {GL_TEXTURE_2D_ARRAY, 5},
                                              {GL_TEXTURE_CUBE_MAP_ARRAY, 6},
                                              {GL_TEXTURE_BUFFER, 7}};
    // Checked in both directions, so the two lookups cannot drift apart.
    for (const auto& [target, dimension] : targets)
    {
        EXPECT_EQ(TranslationTablesGLES::GetTextureDimension(target), dimension);
        EXPECT_EQ(tables.GetTextureTarget(dimension), target);
    }
    // A single cube face and a renderbuffer are not texture dimensions of their own and give -1.
    // The reverse lookup answers 0 for a dimension past the last one.
    EXPECT_EQ(TranslationTablesGLES::GetTextureDimension(GL_TEXTURE_CUBE_MAP_POSITIVE_X), -1);
    EXPECT_EQ(TranslationTablesGLES::GetTextureDimension(GL_RENDERBUFFER), -1);
    EXPECT_EQ(tables.GetTextureTarget(8), 0u);

    // Shadow, multisample and integer samplers share the dimension of the plain sampler: the seven
    // 2D kinds here all give 2.
    const std::pair<GLenum, int> samplers[] = {
        {GL_SAMPLER_2D, 2},
        {GL_SAMPLER_2D_SHADOW, 2},
        {GL_SAMPLER_2D_MULTISAMPLE, 2},
        {GL_INT_SAMPLER_2D, 2},
        {GL_INT_SAMPLER_2D_MULTISAMPLE, 2},
        {GL_UNSIGNED_INT_SAMPLER_2D, 2},
        {GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, 2},
        {GL_SAMPLER_3D, 3},
        {GL_INT_SAMPLER_3D, 3},
        {GL_UNSIGNED_INT_SAMPLER_3D, 3},
        {GL_SAMPLER_CUBE, 4},
        {GL_SAMPLER_CUBE_SHADOW, 4},
        {GL_INT_SAMPLER_CUBE, 4},
        {GL_UNSIGNED_INT_SAMPLER_CUBE, 4},
        {GL_SAMPLER_2D_ARRAY, 5},
        {GL_SAMPLER_CUBE_MAP_ARRAY, 6},
        {GL_SAMPLER_BUFFER, 7},
        {GL_INT_SAMPLER_BUFFER, 7},
        {GL_UNSIGNED_INT_SAMPLER_BUFFER, 7},
    };
    for (const auto& [type, dimension] : samplers)
        EXPECT_EQ(tables.GetSamplerDimension(type), dimension) << type;
    // A uniform type that is not a sampler gives -1, which keeps it distinct from every real
    // dimension.
    EXPECT_EQ(tables.GetSamplerDimension(GL_FLOAT_VEC4), -1);
    EXPECT_EQ(tables.GetSamplerDimension(GL_INT_SAMPLER_2D_ARRAY), -1);

    // The position in each table is the engine's setting and the value the GL enum, so order is
    // part of what is compared. Copying into vectors also checks the length.
    EXPECT_EQ(std::vector<GLenum>(std::begin(tables.wrapMode), std::end(tables.wrapMode)),
              (std::vector<GLenum>{GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_MIRROR_CLAMP_TO_EDGE_EXT}));
    // Magnification never uses mipmaps, so the third filter mode falls back to plain linear. The
    // same holds for minification of a texture without mips; the third mode differs from the
    // second in the mipmapped table alone.
    EXPECT_EQ(std::vector<GLenum>(std::begin(tables.magFilter), std::end(tables.magFilter)),
              (std::vector<GLenum>{GL_NEAREST, GL_LINEAR, GL_LINEAR}));
    EXPECT_EQ(std::vector<GLenum>(std::begin(tables.minFilterNoMips), std::end(tables.minFilterNoMips)),
              (std::vector<GLenum>{GL_NEAREST, GL_LINEAR, GL_LINEAR}));
    EXPECT_EQ(std::vector<GLenum>(std::begin(tables.minFilterMips), std::end(tables.minFilterMips)),
              (std::vector<GLenum>{GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR}));
    EXPECT_EQ(std::vector<GLenum>(std::begin(tables.swizzleSource), std::end(tables.swizzleSource)),
              (std::vector<GLenum>{GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE}));
    // Index 0 skips the sRGB decode and index 1 performs it, so a boolean can serve as the index.
    EXPECT_EQ(tables.sRGBDecode[0], GLenum(GL_SKIP_DECODE_EXT));
    EXPECT_EQ(tables.sRGBDecode[1], GLenum(GL_DECODE_EXT));
}

TEST(FormatFromInternalFormatGLES, IsTheInverseOfTheTable)
{
    ResetGlobalCaps();
    // Every row with a GL form, in the ES 3.0 column and in the variations,
    // comes back to a row of the same internal format.
    std::vector<GraphicsCaps> columns(4, ES30Caps());
    // Column 0 stays the plain baseline. The others bring in enums it lacks: unsized sRGB and
    // ETC1, then alpha and BGRA, then the deeper and non-linear depth formats.
    columns[1].gles.hasTextureStorage = false;
    columns[1].gles.level = 1;
    columns[2].gles.hasTextureSwizzle = false;
    columns[3].gles.hasDepth24 = true;
    columns[3].gles.hasPackedDepthStencil = true;
    columns[3].gles.hasDepthNonlinear = true;
    for (const GraphicsCaps& caps : columns)
    {
        TranslationTablesGLES tables;
        tables.InitFormatTable(caps, caps.gles.level);
        for (int row = 1; row < 142; ++row)
        {
            const GLenum internal = tables.GetFormatDesc(row).internalFormat;
            // An unsized level-1 RGBA is the RGBA8 row's.
            if (internal == 0 || internal == GL_RGBA)
                continue;
            // Compares internal formats and not row numbers, because rows share them: row 66 holds
            // GL_RGBA8 in the baseline and comes back as row 8, which is just as correct.
            const int back = FormatFromInternalFormatGLES(internal);
            EXPECT_EQ(tables.GetFormatDesc(back).internalFormat, internal)
                << "row " << row << " internal 0x" << std::hex << internal;
        }
    }
    // Pins the row chosen where several fit. GL_SRGB8 is in rows 3 and 63 and gives 3; GL_RGBA4 is
    // in 55, 75 and 137 to 140 and gives 55. GL_COMPRESSED_RGB8_ETC2 gives 115 rather than 113,
    // which is kept for ETC1. An unknown value falls back to 8, the RGBA8 row.
    const std::pair<GLenum, int> cases[] = {
        {GL_COMPRESSED_RGBA8_ETC2_EAC, 119},
        {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 117},
        {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 118},
        {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 116},
        {GL_COMPRESSED_RGB8_ETC2, 115},
        {GL_ETC1_RGB8_OES, 113},
        {GL_SRGB8, 3},
        {GL_SRGB_ALPHA_EXT, 4},
        {GL_SRGB8_ALPHA8, 4},
        {GL_RGB8, 7},
        {GL_RGBA8, 8},
        {GL_R16_EXT, 21},
        {GL_RGBA4, 55},
        {GL_ALPHA, 61},
        {GL_BGRA8_EXT, 66},
        {GL_DEPTH_COMPONENT16, 83},
        {GL_DEPTH_COMPONENT16_NONLINEAR_NV, 83},
        {GL_DEPTH_COMPONENT24, 84},
        {GL_DEPTH24_STENCIL8, 85},
        {GL_COMPRESSED_SIGNED_RED_RGTC1_EXT, 96},
        {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 135},
        {GL_RGBA, 8},
        {0x1234, 8},
    };
    for (const auto& [internal, format] : cases)
        EXPECT_EQ(FormatFromInternalFormatGLES(internal), format) << std::hex << internal;
}

TEST(GraphicsFormatBlockInfo, TheLargestBlockEdgeOfCompressedFormats)
{
    ResetGlobalCaps();
    // blockSize is in texels along one edge, and 1 stands for formats without blocks.
    struct Case
    {
        int format;
        int blockSize;
        bool compressed;
    };
    // RGBA8, the video format's 2 x 2 x 2 records, DXT1, PVRTC 2 and 4 bpp,
    // ETC2, ASTC 5x5 and 12x12, and values outside the table.
    const Case cases[] = {{8, 1, false},  {141, 1, false}, {90, 4, true},   {104, 16, true},
                          {106, 8, true}, {115, 4, true},  {126, 5, true},  {135, 12, true},
                          {0, 1, false},  {-5, 1, false},  {1000, 1, false}};
    // For PVRTC the expected number is twice the width of the encoded block: 16 against 8 texels
    // at 2 bpp, and 8 against 4 at 4 bpp. Row 0, a negative number and one past the end must
    // answer 1 and uncompressed, so a caller can divide by the result.
    for (const Case& c : cases)
    {
        const GraphicsFormatBlockInfo info = GetGraphicsFormatBlockInfo(c.format);
        EXPECT_EQ(info.blockSize, c.blockSize) << c.format;
        EXPECT_EQ(info.compressed, c.compressed) << c.format;
    }
}

TEST_F(MesaBufferTest, EverySampleableRowAllocatesWithImmutableStorage)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Counts the formats that got through the loop. Without it the test would pass even if the
    // device reported nothing as sampleable.
    int allocated = 0;
    for (int format = 1; format < 142; ++format)
    {
        if ((caps.formatUsage[format] & kFormatUsageSample) == 0)
            continue;
        SCOPED_TRACE(testing::Message() << "format " << format);
        const FormatDescGLES& row = m_Layer->Tables().GetFormatDesc(format);
        // Stops at the first sampleable row without the storage flag, since the storage call
        // expected below depends on it.
        ASSERT_EQ(row.flags & kFormatFlagTextureStorageGLES, kFormatFlagTextureStorageGLES);
        for (GLenum target : {GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_2D_ARRAY)})
        {
            // Cleared for each target, so the count below belongs to this one texture.
            m_Tracer.calls.clear();
            GLuint name = m_Layer->CreateTexture(target, format, 3, 16, 16, 2);
            // A 2D array is allocated through the 3D entry point, its layer count taking the place
            // of depth.
            const char* storage = target == GL_TEXTURE_2D ? "glTexStorage2D" : "glTexStorage3D";
            EXPECT_EQ(CountCalls(m_Tracer.calls, storage), 1) << target;
            // Starts at 0, so a query that fails leaves a value the check rejects.
            GLint immutable = 0;
            // The query reads whatever is bound to the target on the active unit, so the new
            // texture has to be bound first.
            m_Layer->BindTexture(0, name, target);
            Mesa().GetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
            EXPECT_EQ(immutable, 1) << target;
            // Checked per texture, so an error is reported with the format and target that caused
            // it.
            EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR)) << target;
            m_Layer->DeleteTexture(name);
        }
        // Counts a format once, after both of its targets have been tried.
        ++allocated;
    }
    // Mesa samples most rows at level 2.
    EXPECT_GT(allocated, 90);
}
} // namespace
} // namespace glestest
