/*
 * Makes textures over immutable GL storage and moves texels between them and memory.
 * MakeTextureStorage checks a descriptor and allocates; the device's methods wrap the resulting
 * name in one MTLTexture, or in two for a depth and stencil pair, and a view is a second name over
 * existing storage. replaceRegion and getBytes check the whole region first, then work plane by
 * plane, converting where Metal's layout differs from GL's. The creating, replacing and reading
 * methods make the device's context current before they touch GL; AttachTo leaves that to its
 * caller.
 */
#include "Platform/Metal/MTLTexture.h"

#include "Platform/Metal/LayerDiagnostics.h"
#include "Platform/Metal/MetalFramebufferCache.h"
#include "Platform/Metal/TexelReader.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Image/DecompressPVRTC.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <EGL/egl.h>
#include <GLES3/gl32.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace metal
{
namespace
{
// The null entry ends the list, so new selectors go before it.
const char* const kTextureDescriptorSelectors[] = {"usage", "setUsage:", nullptr};

// The constructor adds one and keeps the new value, so the first texture gets serial 1 and 0 is
// free to mean no texture.
std::atomic<uint64_t> s_LastTextureSerial{0};
// Counts destroyed MTLTexture objects, not deleted GL names: a depth and stencil pair adds 2 but
// frees one name.
std::atomic<uint64_t> s_ReleaseCount{0};

std::atomic<bool> s_TextureFormatReported{false};
std::atomic<bool> s_TextureKindReported{false};
std::atomic<bool> s_TextureReadReported{false};
std::atomic<bool> s_TextureReplaceReported{false};
std::atomic<bool> s_TextureSampleReported{false};
std::atomic<bool> s_PVRTCSizeReported{false};
std::atomic<bool> s_TextureViewReported{false};

// Number of levels from this size down to 1. 256 is halved 8 times, giving 9 levels; 300 goes 150,
// 75, 37, 18, 9, 4, 2, 1 and also gives 9. A size of 0 or 1 gives 1.
NSUInteger TextureFullChain(NSUInteger size)
{
    NSUInteger levels = 1;
    while (size > 1)
    {
        size >>= 1;
        ++levels;
    }
    return levels;
}

// A result of 0 marks a type the layer does not make; storage and view creation both test for it
// and refuse.
uint32_t TextureTargetOf(MTLTextureType type)
{
    switch (type)
    {
    case MTLTextureType2D:
        return GL_TEXTURE_2D;
    case MTLTextureType2DArray:
        return GL_TEXTURE_2D_ARRAY;
    case MTLTextureTypeCube:
        return GL_TEXTURE_CUBE_MAP;
    case MTLTextureType3D:
        return GL_TEXTURE_3D;
    case MTLTextureType2DMultisample:
        return GL_TEXTURE_2D_MULTISAMPLE;
    default:
        return 0;
    }
}

bool IsPowerOfTwoSide(NSUInteger value)
{
    // A power of two has a single bit set, which value - 1 clears: 64 & 63 is 0, while 96 & 95
    // leaves 64. Zero would pass that test, so it is excluded first.
    return value != 0 && (value & (value - 1)) == 0;
}

// One plane's rows of texels (or of blocks) uploaded at the level and layer
// (array slice, cube face or 3D plane) of the texture bound to its target
// on the layer's unit.
void SubImageOfTexture(const MTLTexture& texture, NSUInteger level, NSUInteger layer, MTLOrigin origin, MTLSize size,
                       const void* data, uint64_t compressedBytes)
{
    const PixelFormatGL& format = texture.GLFormat();
    const GLint x = GLint(origin.x), y = GLint(origin.y), l = GLint(level);
    const GLsizei w = GLsizei(size.width), h = GLsizei(size.height);
    const bool compressed = format.storage == kStorageCompressed;
    switch (texture.textureType())
    {
    case MTLTextureType2DArray:
    case MTLTextureType3D:
        // GL checks the byte count of a compressed upload against the size and format, so
        // compressedBytes must be exact. Uncompressed uploads ignore it, and their callers pass 0.
        if (compressed)
            glCompressedTexSubImage3D(texture.GLTarget(), l, x, y, GLint(layer), w, h, 1, format.internalFormat,
                                      GLsizei(compressedBytes), data);
        else
            glTexSubImage3D(texture.GLTarget(), l, x, y, GLint(layer), w, h, 1, format.dataFormat, format.dataType,
                            data);
        break;
    default:
    {
        // GL numbers the six face targets in a row from POSITIVE_X, so layer 2 is POSITIVE_Y. The
        // cap at 5 keeps the sum within the face targets.
        const GLenum target = texture.textureType() == MTLTextureTypeCube
                                  ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::min<NSUInteger>(layer, 5))
                                  : GLenum(GL_TEXTURE_2D);
        if (compressed)
            glCompressedTexSubImage2D(target, l, x, y, w, h, format.internalFormat, GLsizei(compressedBytes), data);
        else
            glTexSubImage2D(target, l, x, y, w, h, format.dataFormat, format.dataType, data);
        break;
    }
    }
}

void ReplaceTexturePlane(const MTLTexture& texture, NSUInteger level, NSUInteger layer, MTLOrigin origin, MTLSize size,
                         const uint8_t* bytes, NSUInteger bytesPerRow)
{
    const PixelFormatGL& format = texture.GLFormat();
    // Block formats count rows of blocks, rounded up: 10 texels of height in blocks of 4 make (10
    // + 3) / 4 = 3 rows.
    const uint64_t rows =
        IsBlockFormat(format) ? (size.height + format.blockHeight - 1) / format.blockHeight : uint64_t(size.height);
    const uint64_t rowBytes = MetalRowBytes(format, size.width);
    dynamic_array<uint8_t> staging(kMemTempAlloc);
    switch (format.storage)
    {
    case kStorageDirect:
        // GL's row length is counted in texels, so the caller's memory can be uploaded in place
        // only if its stride is a whole number of them: 1024 bytes at 4 per texel become 256. Any
        // other stride is packed row by row into staging.
        if (bytesPerRow % format.bytesPerPixel == 0)
        {
            glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(bytesPerRow / format.bytesPerPixel));
            SubImageOfTexture(texture, level, layer, origin, size, bytes, 0);
            // Row length is context state and would skew later uploads, including the tightly
            // packed staging ones, so it goes back to 0.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            return;
        }
        staging.resize_uninitialized(size_t(rowBytes * rows));
        for (uint64_t row = 0; row < rows; ++row)
            std::memcpy(staging.data() + row * rowBytes, bytes + row * bytesPerRow, size_t(rowBytes));
        break;
    case kStorageCompressed:
        // Compressed uploads take no row length, so only tightly packed block rows can go in
        // directly; padding between rows is squeezed out through staging first.
        if (bytesPerRow == rowBytes)
        {
            SubImageOfTexture(texture, level, layer, origin, size, bytes, rowBytes * rows);
            return;
        }
        staging.resize_uninitialized(size_t(rowBytes * rows));
        for (uint64_t row = 0; row < rows; ++row)
            std::memcpy(staging.data() + row * rowBytes, bytes + row * bytesPerRow, size_t(rowBytes));
        SubImageOfTexture(texture, level, layer, origin, size, staging.data(), rowBytes * rows);
        return;
    case kStoragePVRTC:
        // The level is decoded to 4 bytes per texel, so 64 by 64 needs 16384 bytes. PVRTC blocks 8
        // texels wide are the 2-bit form, which the first argument selects. bytesPerRow plays no
        // part, and replaceRegion has already made sure that the region is the whole level.
        staging.resize_uninitialized(size_t(size.width) * size_t(size.height) * 4);
        DecompressPVRTCImage(format.blockWidth == 8, int32_t(size.width), int32_t(size.height), bytes,
                             int32_t(size.width), int32_t(size.height), staging.data());
        break;
    default:
        // The remaining storage kinds are rewritten as 4-byte texels. The converter also gets
        // origin.x, so that it knows which column of the texture the row starts at.
        staging.resize_uninitialized(size_t(size.width) * size_t(size.height) * 4);
        for (uint64_t row = 0; row < rows; ++row)
            ConvertRowToStorage(format, bytes + row * bytesPerRow, staging.data() + row * size.width * 4, size.width,
                                origin.x);
        break;
    }
    // Reached only with staging filled by tightly packed, uncompressed rows. The row length is 0
    // here and replaceRegion has set the unpack alignment to 1, so GL reads the rows back to back.
    SubImageOfTexture(texture, level, layer, origin, size, staging.data(), 0);
}

// One plane of the region through a framebuffer of the level and layer, or
// by sampling for the formats that cannot be attached.
void ReadTexturePlane(const MTLTexture& texture, NSUInteger level, NSUInteger layer, MTLRegion region, uint8_t* bytes,
                      NSUInteger bytesPerRow)
{
    const PixelFormatGL& format = texture.GLFormat();
    const NSUInteger width = region.size.width, height = region.size.height;
    // Formats that cannot be a framebuffer attachment are sampled into four floats per texel and
    // then packed into the format's own bytes. A 10 by 4 plane needs 160 floats.
    if (format.readback == kReadbackSampled)
    {
        dynamic_array<float> texels(size_t(width) * size_t(height) * 4, kMemTempAlloc);
        MTLRegion plane = region;
        plane.size.depth = 1;
        // When the draw fails, the caller's memory stays as it was.
        if (!ReadSampledTexels(texture, level, layer, plane, texels.data()))
            return;
        for (NSUInteger row = 0; row < height; ++row)
            for (NSUInteger column = 0; column < width; ++column)
                PackSampledTexel(format, texels.data() + (row * width + column) * 4,
                                 bytes + row * bytesPerRow + column * format.bytesPerPixel);
        return;
    }
    const GLuint framebuffer = GetFramebufferOf(*texture.device(), texture, level, layer);
    if (framebuffer == 0)
        return;
    // The read binding may belong to other work on this context, so it is saved here and put back
    // at the end.
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // GL's default alignment of 4 would pad rows whose byte length is not a multiple of 4, while
    // both paths below count on unpadded rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const GLint x = GLint(region.origin.x), y = GLint(region.origin.y);
    // GL can write straight into the caller's memory only when its read layout already matches
    // Metal's bytes and the stride is a whole number of texels. Other cases read into a buffer and
    // are converted texel by texel.
    const bool direct =
        (format.readback == kReadbackPacked ||
         (format.readback == kReadbackUnorm8 && format.channels == 4 && format.storage == kStorageDirect)) &&
        bytesPerRow % format.bytesPerPixel == 0;
    if (direct)
    {
        glPixelStorei(GL_PACK_ROW_LENGTH, GLint(bytesPerRow / format.bytesPerPixel));
        glReadPixels(x, y, GLsizei(width), GLsizei(height), format.readFormat, format.readType, bytes);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    else
    {
        // Size of a texel as glReadPixels delivers it, which can differ from format.bytesPerPixel.
        // The input steps by the first and the output by the second.
        const size_t texelBytes = ReadTexelBytes(format);
        dynamic_array<uint8_t> read(size_t(width) * size_t(height) * texelBytes, kMemTempAlloc);
        glReadPixels(x, y, GLsizei(width), GLsizei(height), format.readFormat, format.readType, read.data());
        for (NSUInteger row = 0; row < height; ++row)
        {
            uint8_t* out = bytes + row * bytesPerRow;
            const uint8_t* in = read.data() + row * width * texelBytes;
            for (NSUInteger column = 0; column < width; ++column)
                ConvertReadTexel(format, in + column * texelBytes, out + column * format.bytesPerPixel,
                                 region.origin.x + column);
        }
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
}

// A region of the level's plane range: inside it, with a depth of 1
// (origin z 0) for the kinds that are not 3D.
bool RegionInsideLevel(const MTLTexture& texture, MTLRegion region, NSUInteger level)
{
    const NSUInteger width = texture.LevelWidth(level), height = texture.LevelHeight(level);
    const NSUInteger planes = texture.textureType() == MTLTextureType3D ? texture.LevelDepth(level) : 1;
    // Each origin is compared before it is subtracted, so the unsigned difference cannot wrap, and
    // no sum is formed that could overflow. At x 10 in a level 64 wide, up to 54 texels fit. Zero
    // width or height passes and is left to the callers; zero depth fails.
    return region.origin.x <= width && region.size.width <= width - region.origin.x && region.origin.y <= height &&
           region.size.height <= height - region.origin.y && region.origin.z <= planes &&
           region.size.depth <= planes - region.origin.z && region.size.depth >= 1;
}
} // namespace

METAL_DEFINE_CLASS(MTLTextureDescriptor, NSObject, true, kTextureDescriptorSelectors)
METAL_DEFINE_CLASS(MTLTexture, NSObject, false, nullptr)

StrongRef<MTLTextureDescriptor> MTLTextureDescriptor::copy() const
{
    // The instance is made from the object's own class, so a copy of a subclass keeps that class.
    // The fields are then copied by hand: a new descriptor field must be added below or copies
    // will hold its default.
    StrongRef<MTLTextureDescriptor> copy =
        StrongRef<MTLTextureDescriptor>::Adopt(static_cast<MTLTextureDescriptor*>(GetClass()->newInstance().Detach()));
    copy->m_Type = m_Type;
    copy->m_PixelFormat = m_PixelFormat;
    copy->m_Width = m_Width;
    copy->m_Height = m_Height;
    copy->m_Depth = m_Depth;
    copy->m_MipmapLevelCount = m_MipmapLevelCount;
    copy->m_SampleCount = m_SampleCount;
    copy->m_ArrayLength = m_ArrayLength;
    copy->m_Usage = m_Usage;
    copy->m_StorageMode = m_StorageMode;
    return copy;
}

MTLTextureDescriptor* MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(const Class* receiver,
                                                                               MTLPixelFormat format, NSUInteger width,
                                                                               NSUInteger height, bool mipmapped)
{
    // Made from the receiving class, so that a subclass gets an instance of itself; a null result
    // is passed on.
    StrongRef<MTLTextureDescriptor> descriptor = New<MTLTextureDescriptor>(receiver);
    if (!descriptor)
        return nullptr;
    descriptor->setPixelFormat(format);
    descriptor->setWidth(width);
    descriptor->setHeight(height);
    // The longer side sets the chain: 256 by 64 with mipmaps gets 9 levels, the shorter side
    // staying at 1 once it gets there.
    descriptor->setMipmapLevelCount(mipmapped ? TextureFullChain(std::max(width, height)) : 1);
    // The reference goes to the autorelease pool, so a caller that keeps the descriptor must
    // retain it.
    return Autorelease(descriptor.Detach());
}

// Depth counts only for 3D textures and array length only for 2D arrays; otherwise both become 1,
// which LevelDepth and SliceCount rely on. The format is held by pointer, so it must outlive the
// texture. A non-null storage is retained and stays the owner of the name.
MTLTexture::MTLTexture(MTLDevice* device, const MTLTextureDescriptor& descriptor, const PixelFormatGL& format,
                       uint32_t name, uint32_t target, MTLTexture* storage)
    : m_Device(StrongRef<MTLDevice>::Retain(device)), m_Storage(StrongRef<MTLTexture>::Retain(storage)),
      m_Format(&format),
      m_Serial(s_LastTextureSerial.fetch_add(1, std::memory_order_relaxed) + 1), m_Type(descriptor.textureType()),
      m_PixelFormat(descriptor.pixelFormat()), m_Width(descriptor.width()), m_Height(descriptor.height()),
      m_Depth(descriptor.textureType() == MTLTextureType3D ? descriptor.depth() : 1),
      m_MipmapLevelCount(descriptor.mipmapLevelCount()),
      m_ArrayLength(descriptor.textureType() == MTLTextureType2DArray ? descriptor.arrayLength() : 1),
      m_SampleCount(descriptor.sampleCount()), m_Usage(descriptor.usage()), m_StorageMode(descriptor.storageMode()),
      m_Name(name), m_Target(target)
{
}

MTLTexture::~MTLTexture()
{
    s_ReleaseCount.fetch_add(1, std::memory_order_relaxed);
    // A texture over another's storage leaves the name to that one.
    if (!m_Storage)
        m_Device->DeleteTextureName(m_Name);
}

uint64_t GetTextureReleaseCount()
{
    // Relaxed order is enough for a bare count, but the number says nothing about other memory the
    // releasing thread wrote.
    return s_ReleaseCount.load(std::memory_order_relaxed);
}

uint32_t LayerTextureUnit(const GLFacts& facts)
{
    // The last unit is kept for the layer's own binds, away from the low ones: 96 units give index
    // 95. A reported count of 0 or less still gives unit 0.
    return uint32_t(std::max(facts.maxCombinedTextureUnits, 1) - 1);
}

NSUInteger MTLTexture::LevelWidth(NSUInteger level) const
{
    // Halves once per level and stops at 1: a width of 300 is 37 at level 3 and 1 at level 9,
    // where the shift alone would give 0.
    return std::max<NSUInteger>(m_Width >> level, 1);
}

NSUInteger MTLTexture::LevelHeight(NSUInteger level) const
{
    return std::max<NSUInteger>(m_Height >> level, 1);
}

NSUInteger MTLTexture::LevelDepth(NSUInteger level) const
{
    return std::max<NSUInteger>(m_Depth >> level, 1);
}

NSUInteger MTLTexture::SliceCount() const
{
    // Faces count as slices for a cube. A 3D texture has one slice, as its planes are chosen by
    // the region's z instead.
    return m_Type == MTLTextureTypeCube ? 6 : m_ArrayLength;
}

void MTLTexture::AttachTo(uint32_t target, uint32_t attachment, NSUInteger level, NSUInteger layer) const
{
    // Attaches to whatever framebuffer is bound to target. The layer means a face for a cube, a
    // slice for an array and a plane for 3D; the other types ignore it.
    switch (m_Type)
    {
    case MTLTextureTypeCube:
        glFramebufferTexture2D(target, attachment,
                               GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::min<NSUInteger>(layer, 5)), m_Name,
                               GLint(level));
        break;
    case MTLTextureType2DArray:
    case MTLTextureType3D:
        glFramebufferTextureLayer(target, attachment, m_Name, GLint(level), GLint(layer));
        break;
    default:
        glFramebufferTexture2D(target, attachment, m_Target, m_Name, GLint(level));
        break;
    }
}

namespace
{
// GL storage of the descriptor's kind and size in the format, bound to its
// target meanwhile on the layer's unit; 0 when the descriptor or GL refuses.
GLuint MakeTextureStorage(MTLDevice& device, const MTLTextureDescriptor& descriptor, const PixelFormatGL& format,
                          uint32_t& target)
{
    const MTLTextureType type = descriptor.textureType();
    target = TextureTargetOf(type);
    const NSUInteger samples = descriptor.sampleCount();
    const bool multisampled = type == MTLTextureType2DMultisample;
    // GL_MAX_SAMPLES bounds what the driver takes; Metal's counts are 1, 2, 4 and 8.
    const bool samplesValid = multisampled ? samples >= 2 && IsPowerOfTwoSide(samples) &&
                                                 samples <= NSUInteger(std::max(device.Facts().maxSamples, 0)) &&
                                                 descriptor.mipmapLevelCount() == 1
                                           : samples == 1;
    // With a maximum of 4 samples, a multisample texture may have 2 or 4: 1 is too few, 3 is not a
    // power of two and 8 is over the limit.
    if (target == 0 || !samplesValid)
    {
        ReportOnce(s_TextureKindReported,
                   "Metal layer: a texture of type %u with %u samples is not made here (2D multisample takes 2 to "
                   "GL_MAX_SAMPLES samples and one level, the other types one sample)",
                   unsigned(type), unsigned(samples));
        return 0;
    }
    const NSUInteger width = descriptor.width();
    const NSUInteger height = descriptor.height();
    const NSUInteger depth = type == MTLTextureType3D ? descriptor.depth() : 1;
    const NSUInteger layers = type == MTLTextureType2DArray ? descriptor.arrayLength() : 1;
    const NSUInteger levels = descriptor.mipmapLevelCount();
    // Array layers are left out because they do not shrink from level to level. A 3D texture of 16
    // by 16 by 64 has 64 as its largest side and may have 7 levels.
    const NSUInteger largest = std::max({width, height, depth});
    // Everything is checked before a GL name exists, so these refusals have nothing to clean up.
    if (width == 0 || height == 0 || depth == 0 || layers == 0 || largest > MTLDevice::kMaxTextureSize || levels == 0 ||
        levels > TextureFullChain(largest) || layers > 2048 || (type == MTLTextureTypeCube && width != height))
        return 0;
    // The engine's decoder takes sides that are powers of two.
    if (format.storage == kStoragePVRTC && (!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height)))
    {
        ReportOnce(s_PVRTCSizeReported, "Metal layer: a PVRTC texture of %ux%u is not made (sides of powers of two)",
                   unsigned(width), unsigned(height));
        return 0;
    }
    if (!device.MakeContextCurrent())
        return 0;

    // The single error check below covers the calls from here on, so earlier errors must not be
    // left in the queue.
    ClearGLErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    // This unit stays active on return; code that binds textures for its own use must select its
    // unit again.
    glActiveTexture(GL_TEXTURE0 + LayerTextureUnit(device.Facts()));
    glBindTexture(target, name);
    // The glTexStorage calls make immutable storage: size, format and level count are fixed from
    // here on. GL also requires that of a texture before it allows a view of it.
    if (multisampled)
        glTexStorage2DMultisample(target, GLsizei(samples), format.internalFormat, GLsizei(width), GLsizei(height),
                                  GL_TRUE);
    else if (type == MTLTextureType2DArray || type == MTLTextureType3D)
        glTexStorage3D(target, GLsizei(levels), format.internalFormat, GLsizei(width), GLsizei(height),
                       GLsizei(type == MTLTextureType3D ? depth : layers));
    else
        glTexStorage2D(target, GLsizei(levels), format.internalFormat, GLsizei(width), GLsizei(height));
    // The single channel is stored as red. The swizzle makes shaders see (0, 0, 0, red), so a
    // stored 0.5 samples as alpha 0.5 with black colour.
    if (format.alphaOnly && !multisampled)
    {
        glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, GL_ZERO);
        glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, GL_ZERO);
        glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, GL_ZERO);
        glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_RED);
    }
    const GLenum error = glGetError();
    // The error was taken before this unbind, so that it reflects the storage and swizzle calls
    // alone.
    glBindTexture(target, 0);
    if (error != GL_NO_ERROR)
    {
        glDeleteTextures(1, &name);
        return 0;
    }
    // Another thread's context of the group may use the texture next.
    glFlush();
    return name;
}

const PixelFormatGL* TextureFormatOf(MTLPixelFormat pixelFormat)
{
    const PixelFormatGL* format = GetPixelFormatGL(pixelFormat);
    if (format == nullptr)
        ReportOnce(s_TextureFormatReported,
                   "Metal layer: pixel format %u has no OpenGL ES storage here; no texture is made",
                   unsigned(pixelFormat));
    return format;
}

using TextureViewFunction = void(GL_APIENTRYP)(GLuint, GLenum, GLuint, GLenum, GLuint, GLuint, GLuint, GLuint);

// glTextureViewOES (or the EXT form), null where the context has neither.
TextureViewFunction TextureViewEntry()
{
    // The lookup runs once, on the first call, and its answer is kept for the process. A context
    // must be current by then: without one glGetString gives null, and the null entry would be
    // kept for good.
    static const TextureViewFunction s_Function = []
    {
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        const auto has = [extensions](const char* name)
        { return extensions != nullptr && std::strstr(extensions, name) != nullptr; };
        if (has("GL_OES_texture_view"))
            return reinterpret_cast<TextureViewFunction>(eglGetProcAddress("glTextureViewOES"));
        if (has("GL_EXT_texture_view"))
            return reinterpret_cast<TextureViewFunction>(eglGetProcAddress("glTextureViewEXT"));
        return TextureViewFunction(nullptr);
    }();
    return s_Function;
}
} // namespace

StrongRef<MTLTexture> MTLDevice::newTextureWithDescriptor(const MTLTextureDescriptor* descriptor)
{
    if (descriptor == nullptr)
        return nullptr;
    const PixelFormatGL* format = TextureFormatOf(descriptor->pixelFormat());
    uint32_t target = 0;
    // An unknown format and a refused descriptor both end as name 0. target is meaningful only
    // when the name is not 0.
    const GLuint name = format != nullptr ? MakeTextureStorage(*this, *descriptor, *format, target) : 0;
    if (name == 0)
        return nullptr;
    return StrongRef<MTLTexture>::Adopt(detail::NewObject<MTLTexture>(this, *descriptor, *format, name, target));
}

// Makes one packed depth and stencil storage and two textures over it, one answering as
// Depth32Float and the other as Stencil8. The pixel format in the caller's descriptor is not used.
// On failure it returns null and leaves stencil empty.
StrongRef<MTLTexture> MTLDevice::newDepthTextureWithStencil(const MTLTextureDescriptor* descriptor,
                                                            StrongRef<MTLTexture>& stencil)
{
    stencil.reset();
    if (descriptor == nullptr)
        return nullptr;
    const PixelFormatGL* storage = TextureFormatOf(MTLPixelFormatDepth32Float_Stencil8);
    const PixelFormatGL* depthFormat = TextureFormatOf(MTLPixelFormatDepth32Float);
    const PixelFormatGL* stencilFormat = TextureFormatOf(MTLPixelFormatStencil8);
    // All three formats are looked up before any storage is made, so a missing one leaves no GL
    // name behind.
    if (storage == nullptr || depthFormat == nullptr || stencilFormat == nullptr)
        return nullptr;
    uint32_t target = 0;
    const GLuint name = MakeTextureStorage(*this, *descriptor, *storage, target);
    if (name == 0)
        return nullptr;
    // The pixel format is changed on a copy, leaving the caller's descriptor as it was.
    StrongRef<MTLTextureDescriptor> answers = descriptor->copy();
    answers->setPixelFormat(MTLPixelFormatDepth32Float);
    StrongRef<MTLTexture> depth =
        StrongRef<MTLTexture>::Adopt(detail::NewObject<MTLTexture>(this, *answers, *depthFormat, name, target));
    answers->setPixelFormat(MTLPixelFormatStencil8);
    // Passing depth as the storage makes the stencil texture retain it. The shared name is
    // therefore deleted once, when the depth object goes, and that cannot happen while the stencil
    // texture lives.
    stencil = StrongRef<MTLTexture>::Adopt(
        detail::NewObject<MTLTexture>(this, *answers, *stencilFormat, name, target, depth.get()));
    return depth;
}

StrongRef<MTLTexture> MTLTexture::newTextureViewWithPixelFormat(MTLPixelFormat format) const
{
    // Covers the full range of levels and slices under the same type, changing only the format.
    return newTextureViewWithPixelFormat(format, m_Type, NSRange{0, m_MipmapLevelCount}, NSRange{0, SliceCount()});
}

StrongRef<MTLTexture> MTLTexture::newTextureViewWithPixelFormat(MTLPixelFormat pixelFormat, MTLTextureType type,
                                                                NSRange levels, NSRange slices) const
{
    const PixelFormatGL* format = GetPixelFormatGL(pixelFormat);
    const uint32_t target = TextureTargetOf(type);
    // A view of a view, or of a pair's shared storage, would need the
    // storage's own format: the layer makes views of plain textures only.
    const bool valid = format != nullptr && target != 0 && !m_Storage && levels.length >= 1 &&
                       levels.location < m_MipmapLevelCount && levels.length <= m_MipmapLevelCount - levels.location &&
                       slices.length >= 1 && slices.location < SliceCount() &&
                       slices.length <= SliceCount() - slices.location &&
                       (type != MTLTextureType2D || slices.length == 1) &&
                       (type != MTLTextureTypeCube || slices.length == 6) &&
                       (type == MTLTextureType2DMultisample) == (m_Type == MTLTextureType2DMultisample);
    // The context is made current before TextureViewEntry is called, because that function reads
    // the extension list and keeps what it finds.
    TextureViewFunction view = m_Device->MakeContextCurrent() ? TextureViewEntry() : nullptr;
    if (!valid || view == nullptr)
    {
        ReportOnce(s_TextureViewReported,
                   "Metal layer: no view of format %u, type %u, levels %u+%u, slices %u+%u of a texture of format %u "
                   "is made (outside the texture, a kind GL cannot view, or no GL_OES_texture_view)",
                   unsigned(pixelFormat), unsigned(type), unsigned(levels.location), unsigned(levels.length),
                   unsigned(slices.location), unsigned(slices.length), unsigned(m_PixelFormat));
        return nullptr;
    }
    ClearGLErrors();
    GLuint name = 0;
    // The new name must not be bound before the view call: GL accepts only a name that has no
    // target yet.
    glGenTextures(1, &name);
    view(name, target, m_Name, format->internalFormat, GLuint(levels.location), GLuint(levels.length),
         GLuint(slices.location), GLuint(slices.length));
    if (glGetError() != GL_NO_ERROR)
    {
        glDeleteTextures(1, &name);
        ReportOnce(s_TextureViewReported,
                   "Metal layer: OpenGL ES refused a view of format %u of a texture of format %u; no view is made",
                   unsigned(pixelFormat), unsigned(m_PixelFormat));
        return nullptr;
    }
    glFlush();
    StrongRef<MTLTextureDescriptor> descriptor = New<MTLTextureDescriptor>(MTLTextureDescriptor::StaticClass());
    descriptor->setTextureType(type);
    descriptor->setPixelFormat(pixelFormat);
    // The view's level 0 is the source's level levels.location, so sizes start there: a 300 wide
    // texture viewed from level 2 is 75 wide, and its next level is 37.
    descriptor->setWidth(LevelWidth(levels.location));
    descriptor->setHeight(LevelHeight(levels.location));
    descriptor->setDepth(LevelDepth(levels.location));
    descriptor->setMipmapLevelCount(levels.length);
    descriptor->setSampleCount(m_SampleCount);
    descriptor->setArrayLength(type == MTLTextureType2DArray ? slices.length : 1);
    descriptor->setUsage(m_Usage);
    descriptor->setStorageMode(m_StorageMode);
    // With no storage owner passed, the view deletes its own name. GL keeps the shared texels
    // until the last name over them is deleted, so the view can outlive its source.
    return StrongRef<MTLTexture>::Adopt(detail::NewObject<MTLTexture>(m_Device.get(), *descriptor, *format, name, target));
}

void MTLTexture::replaceRegion(MTLRegion region, NSUInteger level, const void* bytes, NSUInteger bytesPerRow)
{
    // Writes slice 0. The image stride of 0 is enough for a single plane, but a non-empty region
    // of several planes fails the stride check in formats whose rows are checked.
    replaceRegion(region, level, 0, bytes, bytesPerRow, 0);
}

void MTLTexture::replaceRegion(MTLRegion region, NSUInteger level, NSUInteger slice, const void* bytes,
                               NSUInteger bytesPerRow, NSUInteger bytesPerImage)
{
    const PixelFormatGL& format = *m_Format;
    // The level is tested before RegionInsideLevel uses it for shifts. A dataFormat of 0 marks a
    // format that takes no upload.
    bool valid = bytes != nullptr && m_SampleCount == 1 && level < m_MipmapLevelCount && slice < SliceCount() &&
                 format.dataFormat != 0 &&
                 RegionInsideLevel(*this, region, level);
    const NSUInteger levelWidth = valid ? LevelWidth(level) : 0;
    const NSUInteger levelHeight = valid ? LevelHeight(level) : 0;
    // A block cannot be written in part, except where the level itself ends inside one. With 4 by
    // 4 blocks and a level 10 wide, x 8 with width 2 is accepted, since 8 + 2 reaches the edge; x
    // 4 with width 2 is refused.
    if (valid && IsBlockFormat(format))
        valid = region.origin.x % format.blockWidth == 0 && region.origin.y % format.blockHeight == 0 &&
                (region.size.width % format.blockWidth == 0 || region.origin.x + region.size.width == levelWidth) &&
                (region.size.height % format.blockHeight == 0 || region.origin.y + region.size.height == levelHeight);
    if (valid && format.storage == kStoragePVRTC)
        valid = region.origin.x == 0 && region.origin.y == 0 && region.size.width == levelWidth &&
                region.size.height == levelHeight;
    // A pixel pair shares its blue and red: regions start on a pair.
    if (valid && format.storage == kStorageGBGR422)
        valid = region.origin.x % 2 == 0 &&
                (region.size.width % 2 == 0 || region.origin.x + region.size.width == levelWidth);
    const uint64_t rows = IsBlockFormat(format) ? (region.size.height + format.blockHeight - 1) / format.blockHeight
                                                : uint64_t(region.size.height);
    // bytesPerImage matters only from the second plane on, so for a depth of 1 it may be anything,
    // 0 included. PVRTC skips the test because its decoder is given no stride.
    if (valid && format.storage != kStoragePVRTC)
        valid = bytesPerRow >= MetalRowBytes(format, region.size.width) &&
                (region.size.depth == 1 || bytesPerImage >= bytesPerRow * rows);
    if (!valid)
    {
        ReportOnce(s_TextureReplaceReported,
                   "Metal layer: replaceRegion outside the texture, of rows too short, of part of a block or of a "
                   "depth-and-stencil format (format %u) writes nothing",
                   unsigned(m_PixelFormat));
        return;
    }
    // An empty region is valid and does nothing, without a report.
    if (region.size.width == 0 || region.size.height == 0 || !m_Device->MakeContextCurrent())
        return;

    glActiveTexture(GL_TEXTURE0 + LayerTextureUnit(m_Device->Facts()));
    glBindTexture(m_Target, m_Name);
    // Rows may have any byte length here, so GL must not round them up. The default of 4 is put
    // back after the loop.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool volume = m_Type == MTLTextureType3D;
    const MTLSize size{region.size.width, region.size.height, 1};
    // In a 3D texture the plane moves through z; in the other types the depth is 1, so the loop
    // runs once on the given slice.
    for (NSUInteger plane = 0; plane < region.size.depth; ++plane)
        ReplaceTexturePlane(*this, level, volume ? region.origin.z + plane : slice, region.origin, size,
                            static_cast<const uint8_t*>(bytes) + plane * bytesPerImage, bytesPerRow);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(m_Target, 0);
    // Another thread's context of the group may sample the texture next.
    glFlush();
}

void MTLTexture::getBytes(void* bytes, NSUInteger bytesPerRow, MTLRegion region, NSUInteger level) const
{
    // Reads slice 0, and the image stride of 0 limits a non-empty region to one plane.
    getBytes(bytes, bytesPerRow, 0, region, level, 0);
}

void MTLTexture::getBytes(void* bytes, NSUInteger bytesPerRow, NSUInteger bytesPerImage, MTLRegion region,
                          NSUInteger level, NSUInteger slice) const
{
    const PixelFormatGL& format = *m_Format;
    // The checks come before any write, so a refused call leaves the caller's memory unchanged.
    // The stride must hold the region's width, not the level's: 10 texels of 4 bytes need at least
    // 40.
    if (bytes == nullptr || m_SampleCount != 1 || level >= m_MipmapLevelCount || slice >= SliceCount() ||
        !RegionInsideLevel(*this, region, level) || bytesPerRow < region.size.width * format.bytesPerPixel ||
        (region.size.depth > 1 && bytesPerImage < bytesPerRow * region.size.height) || format.readback == kReadbackNone)
    {
        ReportOnce(s_TextureReadReported,
                   "Metal layer: getBytes outside the texture, into rows too short or of a format OpenGL ES cannot "
                   "give back (format %u) reads nothing",
                   unsigned(m_PixelFormat));
        return;
    }
    if (region.size.width == 0 || region.size.height == 0 || !m_Device->MakeContextCurrent())
        return;
    const bool volume = m_Type == MTLTextureType3D;
    for (NSUInteger plane = 0; plane < region.size.depth; ++plane)
    {
        // Each plane is read as a region of depth 1, with its own z for 3D textures and 0 for the
        // others.
        MTLRegion planeRegion = region;
        planeRegion.origin.z = volume ? region.origin.z + plane : 0;
        planeRegion.size.depth = 1;
        ReadTexturePlane(*this, level, volume ? planeRegion.origin.z : slice, planeRegion,
                         static_cast<uint8_t*>(bytes) + plane * bytesPerImage, bytesPerRow);
    }
}

// Samples one plane into rgba, which needs room for width times height times 4 floats: 8 by 8
// takes 256. Returns false when nothing usable was read, so callers must check it before using the
// floats.
bool MTLTexture::ReadTexels(float* rgba, NSUInteger level, NSUInteger slice, MTLRegion region) const
{
    if (rgba == nullptr || m_SampleCount != 1 || level >= m_MipmapLevelCount || slice >= SliceCount() ||
        region.size.depth != 1 ||
        !RegionInsideLevel(*this, region, level) || m_Format->kind != kPixelKindFloat)
    {
        ReportOnce(s_TextureSampleReported,
                   "Metal layer: ReadTexels outside the texture or of an integer, depth or stencil format (format %u) "
                   "reads nothing",
                   unsigned(m_PixelFormat));
        return false;
    }
    // An empty region succeeds without touching GL or rgba.
    if (region.size.width == 0 || region.size.height == 0)
        return true;
    if (!m_Device->MakeContextCurrent())
        return false;
    // For 3D textures the plane comes from the region's z. Their slice count is 1, so the check
    // above has already forced slice to 0.
    const NSUInteger layer = m_Type == MTLTextureType3D ? region.origin.z : slice;
    if (!ReadSampledTexels(*this, level, layer, region, rgba))
    {
        ReportOnce(s_TextureSampleReported, "Metal layer: ReadTexels could not draw the texels of format %u",
                   unsigned(m_PixelFormat));
        return false;
    }
    return true;
}
} // namespace metal
