/*
 * Turns a sampler descriptor into a GL sampler object and wraps its name in an immutable state.
 * MTLDevice::newSamplerStateWithDescriptor needs a current context, maps the descriptor's filters
 * and address modes through the two helpers, sets the parameters on a new name, and builds the
 * state only if GL raised no error. From then on the state's destructor is what gives the name
 * back to the device.
 */
#include "Platform/Metal/MTLSamplerState.h"

#include "Platform/Metal/LayerDiagnostics.h"

#include <GLES3/gl32.h>

#include <algorithm>

namespace metal
{
namespace
{
// GL_EXT_texture_filter_anisotropic.
constexpr GLenum kGLTextureMaxAnisotropy = 0x84FE;

std::atomic<bool> s_AddressModeReported{false};

// GL joins the minification and mip filters in one enum: linear with MipFilterNearest gives
// GL_LINEAR_MIPMAP_NEAREST, while linear without mipmaps gives plain GL_LINEAR, which samples the
// base level only.
GLint SamplerMinFilterGL(MTLSamplerMinMagFilter filter, MTLSamplerMipFilter mip)
{
    const bool linear = filter == MTLSamplerMinMagFilterLinear;
    switch (mip)
    {
    case MTLSamplerMipFilterNearest:
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case MTLSamplerMipFilterLinear:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    default:
        return linear ? GL_LINEAR : GL_NEAREST;
    }
}

GLint SamplerWrapGL(MTLSamplerAddressMode mode)
{
    switch (mode)
    {
    case MTLSamplerAddressModeClampToEdge:
        return GL_CLAMP_TO_EDGE;
    case MTLSamplerAddressModeRepeat:
        return GL_REPEAT;
    case MTLSamplerAddressModeMirrorRepeat:
        return GL_MIRRORED_REPEAT;
    default:
        ReportOnce(s_AddressModeReported, "Metal layer: sampler address mode %u clamps to the edge on OpenGL ES",
                   unsigned(mode));
        return GL_CLAMP_TO_EDGE;
    }
}
} // namespace

METAL_DEFINE_CLASS(MTLSamplerDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLSamplerState, NSObject, false, nullptr)

MTLSamplerState::MTLSamplerState(MTLDevice* device, const MTLSamplerDescriptor& descriptor, uint32_t name)
    : m_Device(StrongRef<MTLDevice>::Retain(device)), m_Label(StrongRef<NSString>::Retain(descriptor.label())),
      m_Name(name), m_MinFilter(descriptor.minFilter()), m_MagFilter(descriptor.magFilter()),
      m_MipFilter(descriptor.mipFilter()), m_MaxAnisotropy(descriptor.maxAnisotropy()),
      m_SAddressMode(descriptor.sAddressMode()), m_TAddressMode(descriptor.tAddressMode()),
      m_RAddressMode(descriptor.rAddressMode())
{
}

MTLSamplerState::~MTLSamplerState()
{
    m_Device->DeleteSamplerName(m_Name);
}

StrongRef<MTLSamplerState> MTLDevice::newSamplerStateWithDescriptor(const MTLSamplerDescriptor* descriptor)
{
    if (descriptor == nullptr || !MakeContextCurrent())
        return nullptr;
    // Stale errors must go first, or the glGetError check below would blame this sampler for an
    // earlier call and delete it.
    ClearGLErrors();
    GLuint name = 0;
    glGenSamplers(1, &name);
    glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER,
                        SamplerMinFilterGL(descriptor->minFilter(), descriptor->mipFilter()));
    glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER,
                        descriptor->magFilter() == MTLSamplerMinMagFilterLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, SamplerWrapGL(descriptor->sAddressMode()));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, SamplerWrapGL(descriptor->tAddressMode()));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_R, SamplerWrapGL(descriptor->rAddressMode()));
    glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, descriptor->lodMinClamp());
    glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, descriptor->lodMaxClamp());
    // Without the extension the parameter itself would raise an error and lose the sampler, so it
    // is skipped. A request for 16 on a device limited to 8 sends 8.
    if (m_Facts.anisotropicFiltering && descriptor->maxAnisotropy() > 1)
        glSamplerParameterf(name, kGLTextureMaxAnisotropy,
                            std::min(float(descriptor->maxAnisotropy()), m_Facts.maxAnisotropy));
    if (glGetError() != GL_NO_ERROR)
    {
        // No state exists yet to own the name, so it is deleted here.
        glDeleteSamplers(1, &name);
        return nullptr;
    }
    return StrongRef<MTLSamplerState>::Adopt(detail::NewObject<MTLSamplerState>(this, *descriptor, name));
}
} // namespace metal
