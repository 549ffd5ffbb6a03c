/*
 * Builds compute pipelines and keeps one linked GL program for each threadgroup size used.
 * NewMetalComputePipelineState checks the descriptor, makes the context current and links the
 * kernel at 1 x 1 x 1, which becomes the first entry of m_Programs. ProgramFor later searches that
 * list and links through LinkMetalKernel when the size is new. The encoder relies on the binding
 * points that LinkMetalKernel sets or verifies, so both must follow the same index rule. Apart
 * from the destructor, which hands names to the device, the GL calls here need the device's
 * context current.
 */
#include "Platform/Metal/MTLComputePipelineState.h"

#include "Platform/Metal/LayerDiagnostics.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MetalStageBindings.h"

#include <GLES3/gl31.h>

#include <atomic>
#include <string>

namespace metal
{
METAL_DEFINE_CLASS(MTLComputePipelineDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLComputePipelineState, NSObject, false, nullptr)

namespace
{
constexpr NSInteger kMetalComputePipelineErrorInvalid = 2;
// Shared by both reports in ProgramFor, the size outside the limits and the failed link.
std::atomic<bool> s_ComputeSizeReported{false};

core::string MetalProgramLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    core::string log;
    // GL counts the terminating null in the length, so 1 means an empty log. The count written
    // leaves the null out: a length of 24 gives 23 characters, and the second resize drops the
    // spare one.
    if (length > 1)
    {
        log.resize(size_t(length));
        GLsizei written = 0;
        glGetProgramInfoLog(program, length, &written, &log[0]);
        log.resize(size_t(written));
    }
    return log;
}

bool IsMetalImageUniform(GLuint program, const core::string& name)
{
    // Finds active uniforms only: a texture that the kernel declares but does not use has no index
    // and counts as no image.
    const GLuint index = glGetProgramResourceIndex(program, GL_UNIFORM, name.c_str());
    if (index == GL_INVALID_INDEX)
        return false;
    const GLenum property = GL_TYPE;
    GLint type = 0;
    glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &type);
    // The float, signed and unsigned forms of the 2D, 3D, cube and 2D array images. Samplers fall
    // to the default and are treated as textures.
    switch (type)
    {
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_CUBE:
    case GL_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
        return true;
    default:
        return false;
    }
}

// Links the kernel at that size and binds its blocks and samplers; 0, with
// the reason in log, when it does not compile or link.
GLuint LinkMetalKernel(const MTLFunction& function, const MTLSize& threads, core::string& log)
{
    // The threadgroup size is part of what is compiled, so another size needs another shader as
    // well as another program.
    const GLuint shader = function.Library()->CompileKernel(function, threads, log);
    if (shader == 0)
        return 0;
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // The linked program no longer needs the shader. Releasing it before the status check covers
    // the failure path too.
    glDetachShader(program, shader);
    glDeleteShader(shader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        log = MetalProgramLog(program);
        glDeleteProgram(program);
        return 0;
    }
    const MetalShaderHeader& header = function.Header();
    for (const MetalShaderBuffer& buffer : header.buffers)
    {
        const GLuint binding = BufferBindingOf(kMetalStageCompute, buffer.index);
        // The header does not say here which kind of block the buffer became, so the name is
        // looked up as both. A buffer found as neither is not used by the program and is passed
        // over.
        const GLuint uniformBlock = glGetProgramResourceIndex(program, GL_UNIFORM_BLOCK, buffer.name.c_str());
        if (uniformBlock != GL_INVALID_INDEX)
            glUniformBlockBinding(program, uniformBlock, binding);
        // OpenGL ES cannot rebind a storage block: the text gives it its
        // index as its binding.
        const GLuint storageBlock = glGetProgramResourceIndex(program, GL_SHADER_STORAGE_BLOCK, buffer.name.c_str());
        if (storageBlock == GL_INVALID_INDEX)
            continue;
        const GLenum property = GL_BUFFER_BINDING;
        GLint bound = -1;
        glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, storageBlock, 1, &property, 1, nullptr, &bound);
        // PrepareDispatch binds the buffer at this same computed binding, so a block placed
        // elsewhere would read or write the wrong buffer. The link is refused instead.
        if (bound != GLint(binding))
        {
            log = "the storage block " + buffer.name + " does not have its index " +
                  core::string(std::to_string(buffer.index).c_str()) + " as its binding";
            glDeleteProgram(program);
            return 0;
        }
    }
    for (const MetalShaderTexture& texture : header.textures)
    {
        const GLint location = glGetUniformLocation(program, texture.name.c_str());
        // A negative location means that the linked program does not use the texture, so there is
        // nothing to set.
        if (location < 0)
            continue;
        if (!IsMetalImageUniform(program, texture.name))
        {
            // Sets the uniform without glUseProgram, leaving the program that is current in the
            // context unchanged.
            glProgramUniform1i(program, location, GLint(TextureUnitOf(kMetalStageCompute, texture.textureIndex)));
            continue;
        }
        // OpenGL ES cannot rebind an image either: the text gives it its
        // texture index as its binding.
        GLint unit = -1;
        // The value of an image uniform is its image unit, which right after linking is the
        // binding given in the text. The encoder binds the image at its texture index, so the two
        // must agree.
        glGetUniformiv(program, location, &unit);
        if (unit != GLint(texture.textureIndex))
        {
            log = "the image " + texture.name + " does not have its texture index " +
                  core::string(std::to_string(texture.textureIndex).c_str()) + " as its binding";
            glDeleteProgram(program);
            return 0;
        }
    }
    return program;
}

bool SameMetalSize(const MTLSize& a, const MTLSize& b)
{
    return a.width == b.width && a.height == b.height && a.depth == b.depth;
}
} // namespace

MTLComputePipelineState::MTLComputePipelineState(MTLDevice* device, StrongRef<MTLFunction> function,
                                                 NSUInteger maxThreads, NSString* label)
    : m_Device(StrongRef<MTLDevice>::Retain(device)), m_Function(std::move(function)), m_MaxThreads(maxThreads),
      m_Label(StrongRef<NSString>::Retain(label))
{
}

MTLComputePipelineState::~MTLComputePipelineState()
{
    // m_Device is a member and so outlives this body, which keeps the device there to take the
    // names.
    for (const SizedProgram& sized : m_Programs)
        m_Device->DeleteProgramName(sized.program);
}

uint32_t MTLComputePipelineState::ProgramFor(const MTLSize& threads)
{
    // A size already linked returns at once, without the limit queries below.
    for (const SizedProgram& sized : m_Programs)
        if (SameMetalSize(sized.threads, threads))
            return sized.program;
    // The limits apply to each axis and to the product. If each axis allows 128 and m_MaxThreads
    // is 128, then 16 x 16 x 1 passes axis by axis but is refused for its 256 threads.
    GLint limits[3] = {0, 0, 0};
    for (GLuint axis = 0; axis < 3; ++axis)
        glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_SIZE, axis, &limits[axis]);
    // Each count within GL's limit first, so that the product cannot wrap.
    if (threads.width == 0 || threads.height == 0 || threads.depth == 0 || threads.width > NSUInteger(limits[0]) ||
        threads.height > NSUInteger(limits[1]) || threads.depth > NSUInteger(limits[2]) ||
        threads.width * threads.height * threads.depth > m_MaxThreads)
    {
        ReportOnce(s_ComputeSizeReported,
                   "Metal layer: a threadgroup of %llu x %llu x %llu threads is outside what the device runs",
                   static_cast<unsigned long long>(threads.width), static_cast<unsigned long long>(threads.height),
                   static_cast<unsigned long long>(threads.depth));
        return 0;
    }
    core::string log;
    const GLuint program = LinkMetalKernel(*m_Function, threads, log);
    if (program == 0)
    {
        ReportOnce(s_ComputeSizeReported, "Metal layer: the kernel %s does not link at that threadgroup size: %s",
                   m_Function->name()->UTF8String(), log.c_str());
        return 0;
    }
    // Only a successful link is stored; a size that failed is tried again at the next call.
    m_Programs.push_back(SizedProgram{threads, program});
    return program;
}

bool MTLComputePipelineState::IsImage(const MetalShaderTexture& texture) const
{
    // The first program answers for the others, since they are linked from the same kernel and
    // differ in threadgroup size. Creation stores one before it returns the state.
    return !m_Programs.empty() && IsMetalImageUniform(m_Programs[0].program, texture.name);
}

StrongRef<MTLComputePipelineState> NewMetalComputePipelineState(MTLDevice* device,
                                                                const MTLComputePipelineDescriptor* descriptor,
                                                                StrongRef<NSError>* error)
{
    // Gives the failures one exit: it fills error when the caller passed one and returns an empty
    // reference.
    auto fail = [error](const char* description, const char* reason)
    {
        if (error != nullptr)
            *error = NSError::allocInit(kMetalComputePipelineErrorInvalid, description, reason);
        return StrongRef<MTLComputePipelineState>();
    };
    // Clears an error left from an earlier call, so that after success the caller finds none.
    if (error != nullptr)
        error->reset();
    if (device == nullptr || descriptor == nullptr)
        return fail("Invalid pipeline", "no descriptor");
    MTLFunction* function = descriptor->computeFunction();
    if (function == nullptr || function->functionType() != MTLFunctionTypeKernel)
        return fail("Invalid pipeline", "a compute pipeline needs a kernel function");
    // Has to precede the link and the limit query, which are GL calls on the current context.
    if (!device->MakeContextCurrent())
        return fail("Invalid pipeline", "no OpenGL ES context");
    // Linked once at one thread a group, so that a kernel that cannot link
    // fails here rather than at its first dispatch.
    core::string log;
    const GLuint program = LinkMetalKernel(*function, MTLSize{1, 1, 1}, log);
    if (program == 0)
        return fail("Link failed", log.c_str());
    GLint maxThreads = 0;
    glGetIntegerv(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS, &maxThreads);
    // Adopt takes over the reference that NewObject returns, without adding another. A limit that
    // is not positive becomes 0, as a negative one would turn into a huge unsigned count.
    StrongRef<MTLComputePipelineState> state = StrongRef<MTLComputePipelineState>::Adopt(
        detail::NewObject<MTLComputePipelineState>(device, StrongRef<MTLFunction>::Retain(function),
                                                   NSUInteger(maxThreads > 0 ? maxThreads : 0), descriptor->label()));
    // Keeps the trial link, so a dispatch with one thread a group reuses it and the state's
    // destructor releases it.
    state->m_Programs.push_back(MTLComputePipelineState::SizedProgram{MTLSize{1, 1, 1}, program});
    return state;
}
} // namespace metal
