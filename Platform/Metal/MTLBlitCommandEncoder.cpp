/*
 * Issues mipmap generation and copies as GL calls at the moment they are encoded. Each operation
 * first checks that encoding is possible and its objects are not null, then has the command buffer
 * retain them, and only then looks at formats, regions or ranges. A request that fails those later
 * checks therefore still keeps its objects alive until the command buffer finishes or is
 * destroyed.
 */
#include "Platform/Metal/MTLBlitCommandEncoder.h"

#include "Platform/Metal/LayerDiagnostics.h"
#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <EGL/egl.h>
#include <GLES3/gl32.h>

#include <algorithm>

namespace metal
{
namespace
{
// One flag per kind of copy for the whole process, so after the first report later refusals of
// that kind are silent.
std::atomic<bool> s_TextureCopyReported{false};
std::atomic<bool> s_BufferCopyReported{false};

typedef void (*CopyImageFunction)(GLuint, GLenum, GLint, GLint, GLint, GLint, GLuint, GLenum, GLint, GLint, GLint,
                                  GLint, GLsizei, GLsizei, GLsizei);

// Looks for the core name first and then the two extension names, and keeps the first one found
// for the life of the process. Null means that none was found.
CopyImageFunction CopyImage()
{
    static const CopyImageFunction s_Function = []
    {
        for (const char* name : {"glCopyImageSubData", "glCopyImageSubDataEXT", "glCopyImageSubDataOES"})
            if (void (*function)() = eglGetProcAddress(name))
                return reinterpret_cast<CopyImageFunction>(function);
        return CopyImageFunction(nullptr);
    }();
    return s_Function;
}

// The first layer and the number of layers a region of the slice covers.
struct Layers
{
    NSUInteger first;
    NSUInteger count;
    NSUInteger available;
};

// Turns a slice or a depth range into the layer numbers glCopyImageSubData takes. A 3D texture
// uses z and depth, and its planes halve with each level: a depth of 16 has 4 planes at level 2,
// and never fewer than 1. The other types use the slice, cover one layer and ignore z.
Layers LayersOf(const MTLTexture& texture, NSUInteger slice, NSUInteger level, NSUInteger z, NSUInteger depth)
{
    switch (texture.textureType())
    {
    case MTLTextureType3D:
        return Layers{z, depth, std::max<NSUInteger>(texture.depth() >> level, 1)};
    case MTLTextureTypeCube:
        return Layers{slice, 1, 6};
    case MTLTextureType2DArray:
        return Layers{slice, 1, texture.arrayLength()};
    default:
        return Layers{slice, 1, 1};
    }
}
} // namespace

METAL_DEFINE_CLASS(MTLBlitCommandEncoder, MTLCommandEncoder, false, nullptr)

MTLBlitCommandEncoder::MTLBlitCommandEncoder(MTLCommandBuffer* commandBuffer) : MTLCommandEncoder(commandBuffer) {}

MTLBlitCommandEncoder::~MTLBlitCommandEncoder()
{
    EndAbandoned();
}

void MTLBlitCommandEncoder::generateMipmapsForTexture(MTLTexture* texture)
{
    if (!CheckEncoding() || texture == nullptr)
        return;
    CommandBuffer()->RetainUntilCompleted(texture);
    // GL makes mipmaps of what it can render into and filter only.
    const PixelFormatGL& format = texture->GLFormat();
    // A single level has nothing below it to fill. The other tests skip formats glGenerateMipmap
    // would refuse, so no GL error is raised for them.
    if (texture->mipmapLevelCount() < 2 || format.kind != kPixelKindFloat || IsBlockFormat(format) ||
        format.readback == kReadbackSampled)
        return;
    // The layer's own unit becomes the active one and stays so after the call; just its binding is
    // put back to zero.
    glActiveTexture(GL_TEXTURE0 + LayerTextureUnit(texture->device()->Facts()));
    glBindTexture(texture->GLTarget(), texture->GLName());
    glGenerateMipmap(texture->GLTarget());
    glBindTexture(texture->GLTarget(), 0);
}

void MTLBlitCommandEncoder::copyFromTexture(MTLTexture* source, NSUInteger sourceSlice, NSUInteger sourceLevel,
                                            MTLOrigin sourceOrigin, MTLSize sourceSize, MTLTexture* destination,
                                            NSUInteger destinationSlice, NSUInteger destinationLevel,
                                            MTLOrigin destinationOrigin)
{
    if (!CheckEncoding() || source == nullptr || destination == nullptr)
        return;
    CommandBuffer()->RetainUntilCompleted(source);
    CommandBuffer()->RetainUntilCompleted(destination);
    const Layers from = LayersOf(*source, sourceSlice, sourceLevel, sourceOrigin.z, sourceSize.depth);
    const Layers to = LayersOf(*destination, destinationSlice, destinationLevel, destinationOrigin.z, sourceSize.depth);
    // The levels are tested first, so that LevelWidth and LevelHeight are asked only about levels
    // that exist. Equal layer counts mean one plane of a 3D texture can go to an array slice, but
    // a depth of 4 cannot: the source covers 4 layers and the slice 1.
    const bool fits =
        sourceLevel < source->mipmapLevelCount() && destinationLevel < destination->mipmapLevelCount() &&
        sourceSize.depth >= 1 && source->GLFormat().bytesPerPixel == destination->GLFormat().bytesPerPixel &&
        sourceOrigin.x + sourceSize.width <= source->LevelWidth(sourceLevel) &&
        sourceOrigin.y + sourceSize.height <= source->LevelHeight(sourceLevel) &&
        destinationOrigin.x + sourceSize.width <= destination->LevelWidth(destinationLevel) &&
        destinationOrigin.y + sourceSize.height <= destination->LevelHeight(destinationLevel) &&
        from.first + from.count <= from.available && to.first + to.count <= to.available && from.count == to.count;
    CopyImageFunction copy = CopyImage();
    if (!fits || copy == nullptr)
    {
        // Both refusals share one flag, so the first to occur silences the other. A missing copy
        // function is named even when the region does not fit either.
        ReportOnce(s_TextureCopyReported, copy == nullptr
                                              ? "Metal layer: this OpenGL ES context cannot copy textures"
                                              : "Metal layer: a texture copy outside a texture or between texel "
                                                "sizes copies nothing");
        return;
    }
    // An empty region is dropped after the checks, so one that lies outside a texture is still
    // reported.
    if (sourceSize.width == 0 || sourceSize.height == 0)
        return;
    copy(source->GLName(), source->GLTarget(), GLint(sourceLevel), GLint(sourceOrigin.x), GLint(sourceOrigin.y),
         GLint(from.first), destination->GLName(), destination->GLTarget(), GLint(destinationLevel),
         GLint(destinationOrigin.x), GLint(destinationOrigin.y), GLint(to.first), GLsizei(sourceSize.width),
         GLsizei(sourceSize.height), GLsizei(from.count));
}

void MTLBlitCommandEncoder::copyFromBuffer(MTLBuffer* source, NSUInteger sourceOffset, MTLBuffer* destination,
                                           NSUInteger destinationOffset, NSUInteger size)
{
    if (!CheckEncoding() || source == nullptr || destination == nullptr)
        return;
    CommandBuffer()->RetainUntilCompleted(source);
    CommandBuffer()->RetainUntilCompleted(destination);
    // Comparing the size with what is left after the offset avoids a sum that could wrap around.
    // With a length of 256 and an offset of 200, 56 bytes are left and a size of 100 is refused.
    // The offset is tested first because the subtraction would wrap if it were larger than the
    // length.
    if (sourceOffset > source->length() || size > source->length() - sourceOffset ||
        destinationOffset > destination->length() || size > destination->length() - destinationOffset)
    {
        ReportOnce(s_BufferCopyReported, "Metal layer: a buffer copy outside a buffer copies nothing");
        return;
    }
    if (size == 0)
        return;
    // The two copy targets exist for this purpose, so the copy leaves vertex, index and uniform
    // buffer bindings as they were.
    glBindBuffer(GL_COPY_READ_BUFFER, source->GLName());
    glBindBuffer(GL_COPY_WRITE_BUFFER, destination->GLName());
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(sourceOffset), GLintptr(destinationOffset),
                        GLsizeiptr(size));
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}
} // namespace metal
