#include "Platform/Metal/MTLTexture.h"

#include "Platform/Metal/MetalFramebufferCache.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace metal
{
namespace
{
const char* const kTextureDescriptorSelectors[] = {"usage", "setUsage:", nullptr};

std::atomic<uint64_t> s_LastSerial{0};
std::atomic<uint64_t> s_ReleaseCount{0};

std::atomic<bool> s_FormatReported{false};
std::atomic<bool> s_KindReported{false};
std::atomic<bool> s_ReadReported{false};

void ReportOnce(std::atomic<bool>& reported, const char* format, NSUInteger value)
{
    if (!reported.exchange(true))
        LogReportFormat(kLogModeError, 0, format, unsigned(value));
}

NSUInteger FullChain(NSUInteger size)
{
    NSUInteger levels = 1;
    while (size > 1)
    {
        size >>= 1;
        ++levels;
    }
    return levels;
}

uint32_t TargetOf(MTLTextureType type)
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
    default:
        return 0;
    }
}

void ClearGLErrors()
{
    // A lost context may answer its error a few times; never loop on it.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

// 11- and 10-bit floats (no sign) from a float that one of them holds:
// the top bits of the half, whose exponent they share.
uint32_t SmallFloat(float value, int shift)
{
    if (!(value > 0.0f))
        return 0;
    return uint32_t(FloatToHalf(value) >> shift);
}

// One texel of the read (RGBA of 8-bit, 32-bit float or 32-bit integer
// channels) in the format's bytes.
void ConvertTexel(const PixelFormatGL& format, const uint8_t* read, uint8_t* out)
{
    switch (format.readback)
    {
    case kReadbackUnorm8:
        if (format.swapsRedAndBlue)
        {
            out[0] = read[2];
            out[1] = read[1];
            out[2] = read[0];
            out[3] = read[3];
        }
        else
            std::memcpy(out, read, format.channels);
        break;
    case kReadbackFloat32:
    case kReadbackUint32:
        std::memcpy(out, read, 4u * format.channels);
        break;
    case kReadbackFloat16:
        for (int c = 0; c < format.channels; ++c)
        {
            float value;
            std::memcpy(&value, read + 4 * c, 4);
            const uint16_t half = FloatToHalf(value);
            std::memcpy(out + 2 * c, &half, 2);
        }
        break;
    case kReadbackUint16:
        for (int c = 0; c < format.channels; ++c)
        {
            uint32_t value;
            std::memcpy(&value, read + 4 * c, 4);
            const uint16_t narrow = uint16_t(value);
            std::memcpy(out + 2 * c, &narrow, 2);
        }
        break;
    case kReadbackRG11B10:
    {
        float rgb[3];
        std::memcpy(rgb, read, sizeof(rgb));
        const uint32_t packed = (SmallFloat(rgb[0], 4) & 0x7FFu) | (SmallFloat(rgb[1], 4) & 0x7FFu) << 11 |
                                (SmallFloat(rgb[2], 5) & 0x3FFu) << 22;
        std::memcpy(out, &packed, 4);
        break;
    }
    case kReadbackPacked:
        std::memcpy(out, read, format.bytesPerPixel);
        break;
    case kReadbackNone:
        break;
    }
}

// Bytes of one texel of the read the format asks GL for.
size_t ReadTexelBytes(const PixelFormatGL& format)
{
    switch (format.readback)
    {
    case kReadbackUnorm8:
        return 4;
    case kReadbackPacked:
        return format.bytesPerPixel;
    default:
        return 16;
    }
}
} // namespace

METAL_DEFINE_CLASS(MTLTextureDescriptor, NSObject, true, kTextureDescriptorSelectors)
METAL_DEFINE_CLASS(MTLTexture, NSObject, false, nullptr)

StrongRef<MTLTextureDescriptor> MTLTextureDescriptor::copy() const
{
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

MTLTexture::MTLTexture(MTLDevice* device, const MTLTextureDescriptor& descriptor, const PixelFormatGL& format,
                       uint32_t name, uint32_t target)
    : m_Device(StrongRef<MTLDevice>::Retain(device)), m_Format(&format),
      m_Serial(s_LastSerial.fetch_add(1, std::memory_order_relaxed) + 1), m_Type(descriptor.textureType()),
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
    m_Device->DeleteTextureName(m_Name);
}

uint64_t GetTextureReleaseCount()
{
    return s_ReleaseCount.load(std::memory_order_relaxed);
}

uint32_t LayerTextureUnit(const GLFacts& facts)
{
    return uint32_t(std::max(facts.maxCombinedTextureUnits, 1) - 1);
}

NSUInteger MTLTexture::LevelWidth(NSUInteger level) const
{
    return std::max<NSUInteger>(m_Width >> level, 1);
}

NSUInteger MTLTexture::LevelHeight(NSUInteger level) const
{
    return std::max<NSUInteger>(m_Height >> level, 1);
}

void MTLTexture::AttachTo(uint32_t target, uint32_t attachment, NSUInteger level, NSUInteger layer) const
{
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
        glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, m_Name, GLint(level));
        break;
    }
}

StrongRef<MTLTexture> MTLDevice::newTextureWithDescriptor(const MTLTextureDescriptor* descriptor)
{
    if (descriptor == nullptr)
        return nullptr;
    const PixelFormatGL* format = GetPixelFormatGL(descriptor->pixelFormat());
    if (format == nullptr)
    {
        ReportOnce(s_FormatReported, "Metal layer: pixel format %u has no OpenGL ES storage here; no texture is made",
                   descriptor->pixelFormat());
        return nullptr;
    }
    const MTLTextureType type = descriptor->textureType();
    const uint32_t target = TargetOf(type);
    if (target == 0 || descriptor->sampleCount() != 1)
    {
        ReportOnce(s_KindReported, "Metal layer: textures of type %u (or multisampled ones) are not made here", type);
        return nullptr;
    }
    const NSUInteger width = descriptor->width();
    const NSUInteger height = descriptor->height();
    const NSUInteger depth = type == MTLTextureType3D ? descriptor->depth() : 1;
    const NSUInteger layers = type == MTLTextureType2DArray ? descriptor->arrayLength() : 1;
    const NSUInteger levels = descriptor->mipmapLevelCount();
    const NSUInteger largest = std::max({width, height, depth});
    if (width == 0 || height == 0 || depth == 0 || layers == 0 || largest > kMaxTextureSize || levels == 0 ||
        levels > FullChain(largest) || layers > 2048 || (type == MTLTextureTypeCube && width != height))
        return nullptr;
    if (!MakeContextCurrent())
        return nullptr;

    ClearGLErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    glActiveTexture(GL_TEXTURE0 + LayerTextureUnit(m_Facts));
    glBindTexture(target, name);
    if (type == MTLTextureType2DArray || type == MTLTextureType3D)
        glTexStorage3D(target, GLsizei(levels), format->internalFormat, GLsizei(width), GLsizei(height),
                       GLsizei(type == MTLTextureType3D ? depth : layers));
    else
        glTexStorage2D(target, GLsizei(levels), format->internalFormat, GLsizei(width), GLsizei(height));
    const GLenum error = glGetError();
    glBindTexture(target, 0);
    if (error != GL_NO_ERROR)
    {
        glDeleteTextures(1, &name);
        return nullptr;
    }
    // Another thread's context of the group may use the texture next.
    glFlush();
    return StrongRef<MTLTexture>::Adopt(detail::NewObject<MTLTexture>(this, *descriptor, *format, name, target));
}

void MTLTexture::getBytes(void* bytes, NSUInteger bytesPerRow, MTLRegion region, NSUInteger level) const
{
    const PixelFormatGL& format = *m_Format;
    const NSUInteger planes = m_Type == MTLTextureType3D ? std::max<NSUInteger>(m_Depth >> level, 1) : 1;
    if (bytes == nullptr || level >= m_MipmapLevelCount || region.size.depth != 1 || region.origin.z >= planes ||
        region.origin.x + region.size.width > LevelWidth(level) ||
        region.origin.y + region.size.height > LevelHeight(level) ||
        bytesPerRow < region.size.width * format.bytesPerPixel || format.readback == kReadbackNone)
    {
        ReportOnce(s_ReadReported,
                   "Metal layer: getBytes outside the texture, of a depth or stencil format or into rows too short "
                   "(format %u) reads nothing",
                   m_PixelFormat);
        return;
    }
    if (region.size.width == 0 || region.size.height == 0 || !m_Device->MakeContextCurrent())
        return;

    const GLuint framebuffer = GetFramebufferOf(*m_Device, *this, level, region.origin.z);
    if (framebuffer == 0)
        return;
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const GLint x = GLint(region.origin.x), y = GLint(region.origin.y);
    const GLsizei width = GLsizei(region.size.width), height = GLsizei(region.size.height);
    const bool direct = (format.readback == kReadbackPacked ||
                         (format.readback == kReadbackUnorm8 && format.channels == 4 && !format.swapsRedAndBlue)) &&
                        bytesPerRow % format.bytesPerPixel == 0;
    if (direct)
    {
        glPixelStorei(GL_PACK_ROW_LENGTH, GLint(bytesPerRow / format.bytesPerPixel));
        glReadPixels(x, y, width, height, format.readFormat, format.readType, bytes);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    else
    {
        const size_t texelBytes = ReadTexelBytes(format);
        dynamic_array<uint8_t> read(size_t(width) * size_t(height) * texelBytes, kMemGfxDevice);
        glReadPixels(x, y, width, height, format.readFormat, format.readType, read.data());
        for (GLsizei row = 0; row < height; ++row)
        {
            uint8_t* out = static_cast<uint8_t*>(bytes) + size_t(row) * bytesPerRow;
            const uint8_t* in = read.data() + size_t(row) * size_t(width) * texelBytes;
            for (GLsizei column = 0; column < width; ++column)
                ConvertTexel(format, in + size_t(column) * texelBytes, out + size_t(column) * format.bytesPerPixel);
        }
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
}
} // namespace metal
