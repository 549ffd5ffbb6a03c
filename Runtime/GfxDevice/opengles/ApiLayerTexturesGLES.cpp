// The API layer's texture, sampler and renderbuffer operations.

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace
{
// Relies on GL numbering the six face targets consecutively, from positive X to negative Z.
bool IsCubeFace(GLenum target)
{
    return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

// The target a texture is bound to for an operation on one of its faces.
GLenum BindTarget(GLenum target)
{
    return IsCubeFace(target) ? GL_TEXTURE_CUBE_MAP : target;
}

// True for the dimensions that GL specifies through its 3D calls. A plain cube map is not among
// them, because its faces are separate 2D images.
bool IsVolumeDimension(int dimension)
{
    return dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
}

// Counts the halvings down to 1, including the first level: 256 gives 9, and 5 goes 5, 2, 1 and
// gives 3. Sizes of 1 or less give 1.
int LevelsOfSize(int size)
{
    int levels = 1;
    while (size > 1)
    {
        size >>= 1;
        ++levels;
    }
    return levels;
}
} // namespace

// Answers from the cache without asking GL. A unit outside the cache gives kInvalidNameGLES, which
// stays distinct from 0, the name for nothing bound.
GLuint ApiLayerGLES::GetBoundTexture(int unit) const
{
    return unit >= 0 && unit < kCachedTextureUnitsGLES ? m_Units[unit].name : kInvalidNameGLES;
}

GLenum ApiLayerGLES::GetBoundTextureTarget(int unit) const
{
    return unit >= 0 && unit < kCachedTextureUnitsGLES ? m_Units[unit].target : 0;
}

GLuint ApiLayerGLES::GetBoundSampler(int unit) const
{
    return unit >= 0 && unit < kCachedTextureUnitsGLES ? m_Units[unit].sampler : kInvalidNameGLES;
}

// Binds a texture on the active unit for an edit and returns what the cache held there. Pair it
// with RestoreTexture and do not change the active unit in between, or the old texture is put back
// on the wrong unit. With an active unit outside the cache, the result keeps its default values.
ApiLayerGLES::TextureUnit ApiLayerGLES::BindForOperation(GLuint name, GLenum target)
{
    TextureUnit held;
    if (m_ActiveUnit >= 0 && m_ActiveUnit < kCachedTextureUnitsGLES)
        held = m_Units[m_ActiveUnit];
    BindTextureToActiveUnit(name, target);
    return held;
}

void ApiLayerGLES::RestoreTexture(const TextureUnit& held)
{
    // Nothing to give back for a unit the cache did not know.
    if (held.name == kInvalidNameGLES || m_ActiveUnit < 0 || m_ActiveUnit >= kCachedTextureUnitsGLES)
        return;
    BindTextureToActiveUnit(held.name, held.target);
}

GLuint ApiLayerGLES::CreateTextureName()
{
    GLuint name = 0;
    m_GL.GenTextures(1, &name);
    return name;
}

// The name comes back even when AllocateTextureStorage refuses the size or format, and then it has
// no storage. The sampled level count is dropped here; callers who need it call
// AllocateTextureStorage themselves.
GLuint ApiLayerGLES::CreateTexture(GLenum target, int format, int mipCount, int width, int height, int depth)
{
    const GLuint name = CreateTextureName();
    AllocateTextureStorage(name, target, format, mipCount, width, height, depth);
    return name;
}

// Defines level 0 of the texture bound to target for formats that do not use immutable storage.
// The null data pointers reserve the image and leave its contents undefined until an upload.
void ApiLayerGLES::SpecifyTextureLevel0(GLenum target, int dimension, const FormatDescGLES& row, bool compressed,
                                        int width, int height, int depth)
{
    // A cube map needs all six faces defined, each through its own target counted up from positive
    // X; other dimensions make one pass with their own target.
    const int faces = dimension == kTexDimCUBE ? 6 : 1;
    const GLenum faceTarget = dimension == kTexDimCUBE ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X) : target;
    if (compressed)
    {
        if (IsVolumeDimension(dimension))
            CORVA_REPORT_RETURN(, kLogModeError, "A compressed volume of internal format 0x%x has no texture storage",
                                row.internalFormat);
        for (int face = 0; face < faces; ++face)
            m_GL.CompressedTexImage2D(faceTarget + face, 0, row.internalFormat, width, height, 0, 0, nullptr);
        return;
    }
    // At this level GL wants the internal format of an uncompressed image to equal its pixel
    // format, so the sized format cannot be used.
    const GLenum internalFormat = Caps().gles.level == 1 ? row.format : row.internalFormat;
    if (IsVolumeDimension(dimension))
        m_GL.TexImage3D(target, 0, GLint(internalFormat), width, height, depth, 0, row.format, row.type, nullptr);
    else
        for (int face = 0; face < faces; ++face)
            m_GL.TexImage2D(faceTarget + face, 0, GLint(internalFormat), width, height, 0, row.format, row.type,
                            nullptr);
}

// Returns the number of levels that may be sampled, or 0 when the request is refused, in which
// case no GL call has been made. The count can be lower than mipCount for block formats.
int ApiLayerGLES::AllocateTextureStorage(GLuint name, GLenum target, int format, int mipCount, int width, int height,
                                         int depth)
{
    const GraphicsCaps& caps = Caps();
    const int dimension = TranslationTablesGLES::GetTextureDimension(target);
    const FormatDescGLES& row = m_Tables.GetFormatDesc(format);

    // Sizes come from files: a refused size allocates nothing.
    const int maxSize =
        dimension == kTexDimCUBE || dimension == kTexDimCubeArray ? caps.maxCubeMapSize : caps.maxTextureSize;
    // Depth means different things: texels for 3D, slices for 2D arrays, and single faces for cube
    // arrays. A limit of 256 slices therefore allows a cube array depth of 1536.
    int maxDepth = 1;
    if (dimension == kTexDim3D)
        maxDepth = caps.maxTextureSize;
    else if (dimension == kTexDim2DArray || dimension == kTexDimCubeArray)
        maxDepth = caps.maxTextureArraySlices * (dimension == kTexDimCubeArray ? 6 : 1);
    // The range test depends on the kTexDim values from 2D to cube array being contiguous. It also
    // stops targets such as a single cube face if the table gives them no such dimension.
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
        CORVA_REPORT_RETURN(0, kLogModeError, "Texture %u: GL target 0x%x cannot hold texture storage", name, target);
    if (row.internalFormat == 0)
        CORVA_REPORT_RETURN(0, kLogModeError, "Texture %u: graphics format %d has no OpenGL ES form", name, format);
    // Depth is checked only for volumes; for other dimensions the caller's value is ignored and
    // replaced by 1 below.
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize ||
        (IsVolumeDimension(dimension) && (depth <= 0 || depth > maxDepth)))
        CORVA_REPORT_RETURN(0, kLogModeError, "Texture %u: size %dx%dx%d is outside 1 to %d", name, width, height,
                            depth, maxSize);
    if (!IsVolumeDimension(dimension))
        depth = 1;
    // Depth shrinks with the mips only in a 3D texture, so array layers do not lengthen the chain.
    // A 256x64 array of 500 slices has 9 levels, and a mipCount of 12 is cut to 9 while 0 is
    // raised to 1.
    const int chain = LevelsOfSize(std::max({width, height, dimension == kTexDim3D ? depth : 1}));
    mipCount = std::clamp(mipCount, 1, chain);

    const GraphicsFormatBlockInfo block = GetGraphicsFormatBlockInfo(format);
    // Drops the smallest levels of a block format from sampling. With 4-texel blocks blockLevels
    // is 3, so 10 mips leave 10 - 3 + 1 = 8 sampled and 2 mips leave 1. With a block size of 1
    // blockLevels is 1 and all mips stay.
    int sampled = mipCount;
    if (mipCount >= 2)
    {
        const int blockLevels = LevelsOfSize(block.blockSize);
        sampled = mipCount < blockLevels ? 1 : mipCount - blockLevels + 1;
    }
    // Where the maximum level can be set, the full chain is allocated and sampling is limited by
    // GL_TEXTURE_MAX_LEVEL. Without that parameter, the storage itself has to stop at the last
    // sampled level.
    const int allocated = caps.gles.hasTextureMaxLevel ? mipCount : sampled;

    const TextureUnit held = BindForOperation(name, target);
    // Stays 0 without texture storage support, where the query is not available and no texture can
    // be immutable.
    GLint immutable = 0;
    if (caps.gles.hasTextureStorage)
        m_GL.GetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    // Immutable storage cannot be specified a second time, so a texture that already has it keeps
    // its storage and parameters. The sampled count is still returned.
    if (immutable != 1)
    {
        // GL's default minification filter expects mips, which would leave a single-level texture
        // incomplete and unsampleable.
        m_GL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        m_GL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (caps.gles.isES3OrLater)
            m_GL.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        // The parameter is an index, not a count: 8 sampled levels give a maximum level of 7.
        if (caps.gles.hasTextureMaxLevel)
            m_GL.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, sampled - 1);
        // The storage flag decides how the texture can be updated later. Immutable storage fixes
        // all levels at once and then takes only sub-image updates, while the other path leaves
        // levels that can be redefined one by one. UploadTextureLevel tests the same flag, so the
        // two must agree for a format.
        if ((row.flags & kFormatFlagTextureStorageGLES) != 0)
        {
            if (IsVolumeDimension(dimension))
                m_GL.TexStorage3D(target, allocated, row.internalFormat, width, height, depth);
            else
                m_GL.TexStorage2D(target, allocated, row.internalFormat, width, height);
        }
        else
        {
            SpecifyTextureLevel0(target, dimension, row, block.compressed, width, height, depth);
            if (mipCount > 1)
                m_GL.GenerateMipmap(target);
        }
    }
    RestoreTexture(held);
    return sampled;
}

// Works on the texture already bound to target and does no binding itself. On false the tile sizes
// are filled in but committedLevel is untouched and no storage exists.
bool ApiLayerGLES::AllocateSparseTextureStorage(GLenum target, int format, int mipCount, int width, int height,
                                                int& tileWidth, int& tileHeight, int& committedLevel)
{
    const FormatDescGLES& row = m_Tables.GetFormatDesc(format);
    GLint pageX = 0;
    GLint pageY = 0;
    m_GL.GetInternalformativ(target, row.internalFormat, GL_VIRTUAL_PAGE_SIZE_X_EXT, 1, &pageX);
    m_GL.GetInternalformativ(target, row.internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_EXT, 1, &pageY);
    tileWidth = pageX;
    tileHeight = pageY;
    // A tile of -1 accepts any size, and a tile of 0 accepts only size 0, which also avoids a
    // modulo by zero. Otherwise the size must be a multiple: with 128, 256 passes and 300 fails
    // with remainder 44.
    auto fits = [](int size, int tile) { return tile == -1 || (tile == 0 ? size == 0 : size % tile == 0); };
    if (!fits(width, tileWidth) || !fits(height, tileHeight))
    {
        const core::string message = FormatString("Sparse textures on OpenGL must be multiple of tile size. Tile size "
                                                  "for this format is %ix%i; trying to create texture of size %ix%i",
                                                  tileWidth, tileHeight, width, height);
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
        return false;
    }
    // Must come before TexStorage2D, because the sparse setting cannot change once the storage is
    // immutable.
    m_GL.TexParameteri(target, GL_TEXTURE_SPARSE_EXT, GL_TRUE);
    m_GL.TexStorage2D(target, mipCount, row.internalFormat, width, height);
    // Levels from this index on form the mip tail, too small to be split into pages. GL commits
    // the tail as a unit, so one call at its first level is enough. For a 1024x512 texture with 3
    // sparse levels and more mips, that call covers 128x64 at level 3. The larger levels remain
    // uncommitted.
    GLint sparseLevels = 0;
    m_GL.GetTexParameteriv(target, GL_NUM_SPARSE_LEVELS_EXT, &sparseLevels);
    committedLevel = sparseLevels;
    if (sparseLevels < mipCount)
        CommitTexturePage(target, sparseLevels, 0, 0, 0, std::max(width >> sparseLevels, 1),
                          std::max(height >> sparseLevels, 1), 1, true);
    return true;
}

// Replaces one whole level of one face, slice or volume. faceOrSlice picks the face of a cube map
// or the first layer of an array, and has no effect on plain 2D and 3D textures. The format must
// be the one used at allocation, since it selects between updating and redefining the level.
void ApiLayerGLES::UploadTextureLevel(GLuint name, GLenum target, int faceOrSlice, int format, int level, int width,
                                      int height, int depth, int dataSize, const void* data)
{
    const int dimension = TranslationTablesGLES::GetTextureDimension(target);
    const FormatDescGLES& row = m_Tables.GetFormatDesc(format);
    const bool storage = (row.flags & kFormatFlagTextureStorageGLES) != 0;
    const bool compressed = GetGraphicsFormatBlockInfo(format).compressed;
    const bool layered = dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
    // The upload call names the single face, while the binding below uses the whole cube target.
    const GLenum callTarget = dimension == kTexDimCUBE ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + faceOrSlice) : target;
    // Level 1 names uncompressed formats by their pixel format; compressed
    // rows have none and keep their own.
    const GLenum internalFormat = !storage && !compressed && Caps().gles.level == 1 ? row.format : row.internalFormat;

    const TextureUnit held = BindForOperation(name, target);
    // Immutable storage rejects the calls that redefine an image, so storage formats use the
    // sub-image forms and others respecify the level. Compressed volumes without storage fall
    // through to the error at the end and upload nothing.
    if (compressed && (storage || !IsVolumeDimension(dimension)))
    {
        if (storage && layered)
            m_GL.CompressedTexSubImage3D(callTarget, level, 0, 0, faceOrSlice, width, height, depth, row.internalFormat,
                                         dataSize, data);
        else if (storage)
            m_GL.CompressedTexSubImage2D(callTarget, level, 0, 0, width, height, row.internalFormat, dataSize, data);
        else
            m_GL.CompressedTexImage2D(callTarget, level, row.internalFormat, width, height, 0, dataSize, data);
    }
    else if (!compressed)
    {
        // Arrays use a sub-image update even without the storage flag, because TexImage3D would
        // redefine all layers to write one. The level must therefore exist already.
        if (layered)
            m_GL.TexSubImage3D(callTarget, level, 0, 0, faceOrSlice, width, height, depth, row.format, row.type, data);
        else if (dimension == kTexDim3D && storage)
            m_GL.TexSubImage3D(callTarget, level, 0, 0, 0, width, height, depth, row.format, row.type, data);
        else if (dimension == kTexDim3D)
            m_GL.TexImage3D(callTarget, level, GLint(internalFormat), width, height, depth, 0, row.format, row.type,
                            data);
        else if (storage)
            m_GL.TexSubImage2D(callTarget, level, 0, 0, width, height, row.format, row.type, data);
        else
            m_GL.TexImage2D(callTarget, level, GLint(internalFormat), width, height, 0, row.format, row.type, data);
    }
    else
        LogReportFormat(kLogModeError, 0, "Texture %u: a compressed volume of format %d has no texture storage", name,
                        format);
    RestoreTexture(held);
}

// Updates a rectangle inside a level that must already be defined. For a cube map the caller
// passes the face target itself; BindTarget turns it into the cube target, as GL does not bind
// single faces. For compressed formats GL requires offsets and sizes that fit the block grid.
void ApiLayerGLES::UploadTextureSubImage(GLuint name, GLenum target, int format, int level, int x, int y, int z,
                                         int width, int height, int depth, int dataSize, const void* data)
{
    const FormatDescGLES& row = m_Tables.GetFormatDesc(format);
    const bool compressed = GetGraphicsFormatBlockInfo(format).compressed;
    // Array textures take the rectangle at slice z, as 3D textures at depth z.
    const bool layered = target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY;
    const TextureUnit held = BindForOperation(name, BindTarget(target));
    if (compressed && layered)
        m_GL.CompressedTexSubImage3D(target, level, x, y, z, width, height, depth, row.internalFormat, dataSize, data);
    else if (compressed)
        m_GL.CompressedTexSubImage2D(target, level, x, y, width, height, row.internalFormat, dataSize, data);
    else if (target == GL_TEXTURE_3D || layered)
        m_GL.TexSubImage3D(target, level, x, y, z, width, height, depth, row.format, row.type, data);
    else
        m_GL.TexSubImage2D(target, level, x, y, width, height, row.format, row.type, data);
    RestoreTexture(held);
}

// Copies on the GPU by name, so no texture unit is touched. Without support it returns silently
// and the destination keeps its contents; callers that need a fallback must test
// copyTextureSupport themselves.
void ApiLayerGLES::CopyTextureImage(GLuint sourceName, GLenum sourceTarget, int sourceSlice, int sourceLevel,
                                    int sourceX, int sourceY, int sourceZ, GLuint destinationName,
                                    GLenum destinationTarget, int destinationSlice, int destinationLevel,
                                    int destinationX, int destinationY, int destinationZ, int sliceCount, int mipCount,
                                    int width, int height, int depth)
{
    if (Caps().copyTextureSupport == 0 || m_GL.CopyImageSubData == nullptr)
        return;
    // GL takes one z argument for both meanings: the depth coordinate of a 3D texture, or the
    // layer or face of the others.
    const int sourceFirst = sourceTarget == GL_TEXTURE_3D ? sourceZ : sourceSlice;
    const int destinationFirst = destinationTarget == GL_TEXTURE_3D ? destinationZ : destinationSlice;
    for (int s = 0; s < sliceCount; ++s)
    {
        for (int m = 0; m < mipCount; ++m)
        {
            // Only a 3D destination shrinks in depth with each mip; layers stay the same in
            // number. The floor of 1 keeps narrow mips valid: 64x16 at m = 5 becomes 2x1 rather
            // than 2x0.
            const int copyDepth = destinationTarget == GL_TEXTURE_3D ? std::max(depth >> m, 1) : depth;
            m_GL.CopyImageSubData(sourceName, sourceTarget, sourceLevel + m, sourceX, sourceY, sourceFirst + s,
                                  destinationName, destinationTarget, destinationLevel + m, destinationX, destinationY,
                                  destinationFirst + s, std::max(width >> m, 1), std::max(height >> m, 1), copyDepth);
        }
    }
}

// Derives the smaller levels from the current base level, so that level must be uploaded first.
void ApiLayerGLES::GenerateMipmaps(GLuint name, GLenum target)
{
    const TextureUnit held = BindForOperation(name, target);
    m_GL.GenerateMipmap(target);
    RestoreTexture(held);
}

// Does nothing for 0 or an already deleted name, and otherwise leaves kInvalidNameGLES in the
// caller's variable.
void ApiLayerGLES::DeleteTexture(GLuint& name)
{
    if (name == 0 || name == kInvalidNameGLES)
        return;
    // Unbinding goes through BindTexture for each unit that holds the texture, so the cache
    // forgets the name before GL can hand it out again. That can move the active unit, which is
    // why it is saved here and selected again after the loop.
    const int previous = m_ActiveUnit;
    const int units = std::min(Caps().maxTexUnits, kCachedTextureUnitsGLES);
    for (int unit = 0; unit < units; ++unit)
        if (m_Units[unit].name == name)
            BindTexture(unit, 0, m_Units[unit].target);
    if (previous >= 0)
        SetActiveTextureUnit(previous);
    m_GL.DeleteTextures(1, &name);
    // Cleared last, because the loop and the GL call above still need the old name.
    name = kInvalidNameGLES;
}

GLenum ApiLayerGLES::GetTextureTarget(int dimension, GLuint) const
{
    return m_Tables.GetTextureTarget(dimension);
}

// Writes to the texture bound to target on the active unit, so the caller must bind it first.
// Settings the device does not support are skipped.
void ApiLayerGLES::SetTextureSamplingParameters(GLenum target, const GfxSamplerSettings& sampling, bool sRGBDecode)
{
    const GraphicsCaps& caps = Caps();
    const auto wrap = [this](int32_t mode) { return GLint(TableRowGLES(m_Tables.wrapMode, unsigned(mode))); };
    m_GL.TexParameteri(target, GL_TEXTURE_WRAP_S, wrap(sampling.wrapU));
    m_GL.TexParameteri(target, GL_TEXTURE_WRAP_T, wrap(sampling.wrapV));
    if (caps.has3DTextures)
        m_GL.TexParameteri(target, GL_TEXTURE_WRAP_R, wrap(sampling.wrapW));
    // The same filter mode indexes three tables. The minification table depends on hasMipMaps,
    // since a mip filter on a texture without mips would make it incomplete.
    const unsigned filter = unsigned(sampling.filterMode);
    m_GL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(TableRowGLES(m_Tables.magFilter, filter)));
    m_GL.TexParameteri(target, GL_TEXTURE_MIN_FILTER,
                       GLint(sampling.hasMipMaps != 0 ? TableRowGLES(m_Tables.minFilterMips, filter)
                                                      : TableRowGLES(m_Tables.minFilterNoMips, filter)));
    // A level below 1 leaves the texture's earlier anisotropy in place. Higher requests are
    // capped: 16 on a device with a maximum of 8 sets 8.
    if (sampling.anisoLevel >= 1 && caps.hasAnisoFilter)
        m_GL.TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                           float(std::min(sampling.anisoLevel, caps.maxAnisoLevel)));
    if (caps.hasMipLevelBias)
        m_GL.TexParameterf(target, GL_TEXTURE_LOD_BIAS, sampling.mipBias);
    // Mode 1 turns depth comparison off and mode 0 turns it on with less-or-equal. Any other value
    // leaves the texture's compare state as it was.
    if (caps.gles.hasShadowSamplers)
    {
        if (sampling.shadowCompareMode == 1)
            m_GL.TexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        else if (sampling.shadowCompareMode == 0)
        {
            m_GL.TexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            m_GL.TexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    if (caps.gles.hasSRGBDecode)
        m_GL.TexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, GLint(m_Tables.sRGBDecode[sRGBDecode ? 1 : 0]));
}

// Each argument picks the source for one output channel by its row in swizzleSource. It applies to
// the texture bound to target on the active unit.
void ApiLayerGLES::SetTextureSwizzle(GLenum target, int red, int green, int blue, int alpha)
{
    const auto source = [this](int value) { return GLint(TableRowGLES(m_Tables.swizzleSource, unsigned(value))); };
    m_GL.TexParameteri(target, GL_TEXTURE_SWIZZLE_R, source(red));
    m_GL.TexParameteri(target, GL_TEXTURE_SWIZZLE_G, source(green));
    m_GL.TexParameteri(target, GL_TEXTURE_SWIZZLE_B, source(blue));
    m_GL.TexParameteri(target, GL_TEXTURE_SWIZZLE_A, source(alpha));
}

// Makes the texture a view of the buffer's memory, read in the given format; no texels are copied.
// Without the TexBuffer entry point the texture stays unattached.
void ApiLayerGLES::AttachTextureBuffer(GLuint name, int format, GLuint buffer)
{
    if (m_GL.TexBuffer == nullptr)
        return;
    const TextureUnit held = BindForOperation(name, GL_TEXTURE_BUFFER);
    m_GL.TexBuffer(GL_TEXTURE_BUFFER, m_Tables.GetFormatDesc(format).internalFormat, buffer);
    RestoreTexture(held);
}

// Commits or releases memory for a region of the sparse texture bound to target. Does nothing when
// the entry point is absent.
void ApiLayerGLES::CommitTexturePage(GLenum target, int level, int x, int y, int z, int width, int height, int depth,
                                     bool commit)
{
    if (m_GL.TexPageCommitment != nullptr)
        m_GL.TexPageCommitment(target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
}

// While bound to a unit, a sampler object overrides the sampling parameters of the texture there.
// The minification filter comes from the table without mips, so lookups through it stay on the
// base level.
GLuint ApiLayerGLES::CreateSampler(int filter, int wrapU, int wrapV, int wrapW, int anisotropy)
{
    const GraphicsCaps& caps = Caps();
    GLuint sampler = 0;
    m_GL.GenSamplers(1, &sampler);
    const auto wrap = [this](int mode) { return GLint(TableRowGLES(m_Tables.wrapMode, unsigned(mode))); };
    m_GL.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap(wrapU));
    m_GL.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap(wrapV));
    if (caps.has3DTextures)
        m_GL.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrap(wrapW));
    m_GL.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(TableRowGLES(m_Tables.magFilter, unsigned(filter))));
    m_GL.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                           GLint(TableRowGLES(m_Tables.minFilterNoMips, unsigned(filter))));
    // An anisotropy of 0 or less keeps the default of the new sampler; higher values are capped at
    // the device maximum.
    if (anisotropy > 0 && caps.hasAnisoFilter)
        m_GL.SamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, caps.maxAnisoLevel));
    return sampler;
}

void ApiLayerGLES::DeleteSampler(GLuint& name)
{
    if (name == 0 || name == kInvalidNameGLES)
        return;
    m_GL.DeleteSamplers(1, &name);
    // GL unbinds a deleted sampler from every unit; the cache follows, so that
    // a later sampler given the same name is bound.
    for (TextureUnit& unit : m_Units)
        if (unit.sampler == name)
            unit.sampler = 0;
    name = kInvalidNameGLES;
}

// Leaves the renderbuffer binding at 0, whatever was bound before. A multisample request falls
// back to a single sample when the device lacks support, so samples = 4 may give an ordinary
// renderbuffer.
GLuint ApiLayerGLES::CreateRenderbuffer(int samples, int format, int width, int height)
{
    const FormatDescGLES& row = m_Tables.GetFormatDesc(format);
    GLuint name = 0;
    m_GL.GenRenderbuffers(1, &name);
    m_GL.BindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 1 && Caps().hasMultiSampleRT)
        m_GL.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, row.internalFormat, width, height);
    else
        m_GL.RenderbufferStorage(GL_RENDERBUFFER, row.internalFormat, width, height);
    m_GL.BindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

// Resets the binding to 0 even if another renderbuffer was bound. Like the other deletes, it
// ignores 0 and kInvalidNameGLES and marks the caller's name as invalid.
void ApiLayerGLES::DeleteRenderbuffer(GLuint& name)
{
    if (name == 0 || name == kInvalidNameGLES)
        return;
    m_GL.BindRenderbuffer(GL_RENDERBUFFER, 0);
    m_GL.DeleteRenderbuffers(1, &name);
    name = kInvalidNameGLES;
}
