/*
 * Turns a pipeline descriptor into a linked GL program and a copy of the descriptor that the draws
 * can read. Creation checks the two functions, makes the device's context current, links the
 * shaders with the vertex inputs at fixed locations, and then stores each stage's block bindings
 * and sampler units in the program itself. The finished state owns the program name and gives it
 * back through the device when it is destroyed. A failure on the way yields an empty reference
 * and, if the caller asked for one, an error.
 */
#include "Platform/Metal/MTLRenderPipelineDescriptor.h"

#include "Platform/Metal/LayerDiagnostics.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MetalStageBindings.h"

#include <GLES3/gl31.h>

#include <atomic>

namespace metal
{
METAL_DEFINE_CLASS(MTLRenderPipelineColorAttachmentDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLRenderPipelineDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLRenderPipelineState, NSObject, false, nullptr)

namespace
{
constexpr NSInteger kMetalPipelineErrorInvalid = 2;

// A GL program has one binding per block and one unit per sampler, where
// Metal has one per stage: each goes where the stage that reads it binds it
// (the vertex stage's when both do, reported once).
std::atomic<bool> s_SharedStageResourceReported{false};

// Needs a linked program and a current context. It runs once per stage, looking up the names of
// that stage's header in the program the two stages share.
void BindMetalStageResources(GLuint program, const MetalShaderHeader& header, MetalStage stage)
{
    const GLenum referencedBy = stage == kMetalStageVertex ? GL_REFERENCED_BY_VERTEX_SHADER
                                                           : GL_REFERENCED_BY_FRAGMENT_SHADER;
    // Both properties are asked for in one call, and GL writes the answers in the order of the
    // request: vertex first, then fragment.
    const auto readBoth = [program](GLenum interface, GLuint index)
    {
        const GLenum properties[2] = {GL_REFERENCED_BY_VERTEX_SHADER, GL_REFERENCED_BY_FRAGMENT_SHADER};
        GLint referenced[2] = {0, 0};
        glGetProgramResourceiv(program, interface, index, 2, properties, 2, nullptr, referenced);
        return referenced[0] != 0 && referenced[1] != 0;
    };
    const auto reads = [program, referencedBy](GLenum interface, GLuint index)
    {
        GLint referenced = 0;
        glGetProgramResourceiv(program, interface, index, 1, &referencedBy, 1, nullptr, &referenced);
        return referenced != 0;
    };
    for (const MetalShaderBuffer& buffer : header.buffers)
    {
        // The name is looked up in the whole program, so it may be absent, or be read by the other
        // stage alone. Binding it in that second case would overwrite the slot the other stage
        // chose.
        const GLuint block = glGetUniformBlockIndex(program, buffer.name.c_str());
        if (block == GL_INVALID_INDEX || !reads(GL_UNIFORM_BLOCK, block))
            continue;
        if (readBoth(GL_UNIFORM_BLOCK, block))
        {
            // The fragment pass leaves a shared block alone, so the vertex stage's binding stands
            // whichever stage is handled first.
            if (stage != kMetalStageVertex)
                continue;
            ReportOnce(s_SharedStageResourceReported,
                       "Metal layer: both stages read the uniform block %s; it is bound where the vertex stage "
                       "binds it",
                       buffer.name.c_str());
        }
        glUniformBlockBinding(program, block, BufferBindingOf(stage, buffer.index));
    }
    for (const MetalShaderTexture& texture : header.textures)
    {
        // Two handles are needed for one sampler: the resource index to ask which stages read it,
        // and the location to set its unit.
        const GLint location = glGetUniformLocation(program, texture.name.c_str());
        const GLuint index = glGetProgramResourceIndex(program, GL_UNIFORM, texture.name.c_str());
        if (location < 0 || index == GL_INVALID_INDEX || !reads(GL_UNIFORM, index))
            continue;
        if (readBoth(GL_UNIFORM, index) && stage != kMetalStageVertex)
            continue;
        // Writes to the named program without making it current, so the program in use on this
        // context stays as it was.
        glProgramUniform1i(program, location, GLint(TextureUnitOf(stage, texture.textureIndex)));
    }
}

// Functions and label are retained, while formats, flags and blend settings are copied by value. A
// property added to the descriptor has to be added here as well, or the pipeline state will see
// its default.
StrongRef<MTLRenderPipelineDescriptor> CopyMetalPipelineDescriptor(const MTLRenderPipelineDescriptor& from)
{
    StrongRef<MTLRenderPipelineDescriptor> copy =
        New<MTLRenderPipelineDescriptor>(MTLRenderPipelineDescriptor::StaticClass());
    copy->setVertexFunction(from.vertexFunction());
    copy->setFragmentFunction(from.fragmentFunction());
    copy->setVertexDescriptor(from.vertexDescriptor());
    copy->setDepthAttachmentPixelFormat(from.depthAttachmentPixelFormat());
    copy->setStencilAttachmentPixelFormat(from.stencilAttachmentPixelFormat());
    copy->setSampleCount(from.sampleCount());
    copy->setAlphaToCoverageEnabled(from.isAlphaToCoverageEnabled());
    copy->setLabel(from.label());
    for (NSUInteger i = 0; i < MTLRenderPipelineColorAttachmentDescriptorArray::kCount; ++i)
    {
        // Existing keeps empty indices empty in the copy: with descriptors at 0 and 2, the copy
        // has 0 and 2 and still null at 1.
        const MTLRenderPipelineColorAttachmentDescriptor* source = from.colorAttachments()->Existing(i);
        if (source == nullptr)
            continue;
        MTLRenderPipelineColorAttachmentDescriptor* into = copy->colorAttachments()->objectAtIndexedSubscript(i);
        into->setPixelFormat(source->pixelFormat());
        into->setBlendingEnabled(source->isBlendingEnabled());
        into->setSourceRGBBlendFactor(source->sourceRGBBlendFactor());
        into->setDestinationRGBBlendFactor(source->destinationRGBBlendFactor());
        into->setRgbBlendOperation(source->rgbBlendOperation());
        into->setSourceAlphaBlendFactor(source->sourceAlphaBlendFactor());
        into->setDestinationAlphaBlendFactor(source->destinationAlphaBlendFactor());
        into->setAlphaBlendOperation(source->alphaBlendOperation());
        into->setWriteMask(source->writeMask());
    }
    return copy;
}
} // namespace

MTLRenderPipelineColorAttachmentDescriptor*
MTLRenderPipelineColorAttachmentDescriptorArray::objectAtIndexedSubscript(NSUInteger index)
{
    if (index >= kCount)
        return nullptr;
    if (!m_Entries[index])
        m_Entries[index] = New<MTLRenderPipelineColorAttachmentDescriptor>(
            MTLRenderPipelineColorAttachmentDescriptor::StaticClass());
    return m_Entries[index];
}

// Takes over the program name. The label is read from m_Descriptor because the parameter has been
// moved from by then, which relies on m_Descriptor being declared before m_Label.
MTLRenderPipelineState::MTLRenderPipelineState(MTLDevice* device, uint32_t program,
                                               StrongRef<MTLRenderPipelineDescriptor> descriptor)
    : m_Device(StrongRef<MTLDevice>::Retain(device)), m_Program(program), m_Descriptor(std::move(descriptor)),
      m_Label(StrongRef<NSString>::Retain(m_Descriptor->label()))
{
}

MTLRenderPipelineState::~MTLRenderPipelineState()
{
    // The device is still alive here, as m_Device lets go of it only after this body has run.
    m_Device->DeleteProgramName(m_Program);
}

StrongRef<MTLRenderPipelineState> NewMetalRenderPipelineState(MTLDevice* device,
                                                              const MTLRenderPipelineDescriptor* descriptor,
                                                              StrongRef<NSError>* error)
{
    auto fail = [error](const char* description, const char* reason)
    {
        if (error != nullptr)
            *error = NSError::allocInit(kMetalPipelineErrorInvalid, description, reason);
        return StrongRef<MTLRenderPipelineState>();
    };
    // Cleared up front, so an error left from an earlier call is not taken for a failure of this
    // one.
    if (error != nullptr)
        error->reset();
    if (device == nullptr || descriptor == nullptr)
        return fail("Invalid pipeline", "no descriptor");
    MTLFunction* vertex = descriptor->vertexFunction();
    MTLFunction* fragment = descriptor->fragmentFunction();
    // The null tests come first because the type checks call into both functions. The type checks
    // also turn away a pair passed in swapped order.
    if (vertex == nullptr || fragment == nullptr || vertex->functionType() != MTLFunctionTypeVertex ||
        fragment->functionType() != MTLFunctionTypeFragment)
        return fail("Invalid pipeline", "a pipeline needs a vertex and a fragment function");
    // Has to come before the first GL call below, since GL calls act on the calling thread's
    // current context.
    if (!device->MakeContextCurrent())
        return fail("Invalid pipeline", "no OpenGL ES context");

    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex->Shader());
    glAttachShader(program, fragment->Shader());
    // Attribute locations take effect only at the next link, so they are bound before
    // glLinkProgram.
    for (const MetalShaderInput& input : vertex->Header().inputs)
        glBindAttribLocation(program, input.location, input.name.c_str());
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        core::string log;
        // GL's length counts the terminating null, so 1 or less means no text. A three-character
        // log gives length 4 and written 3, and the second resize drops the null.
        if (length > 1)
        {
            log.resize(size_t(length));
            GLsizei written = 0;
            glGetProgramInfoLog(program, length, &written, &log[0]);
            log.resize(size_t(written));
        }
        // Deleting the program also detaches the shaders, which are not deleted by it and stay
        // usable for other pipelines.
        glDeleteProgram(program);
        return fail("Link failed", log.c_str());
    }
    // The linked program no longer needs the shaders. Left attached, a shader deleted later would
    // linger in GL until this program was gone too.
    glDetachShader(program, vertex->Shader());
    glDetachShader(program, fragment->Shader());
    // Done after the link, because linking resets block bindings and sampler units to their
    // defaults.
    BindMetalStageResources(program, vertex->Header(), kMetalStageVertex);
    BindMetalStageResources(program, fragment->Header(), kMetalStageFragment);
    return StrongRef<MTLRenderPipelineState>::Adopt(
        detail::NewObject<MTLRenderPipelineState>(device, program, CopyMetalPipelineDescriptor(*descriptor)));
}
} // namespace metal
