/*
 * Creates the one living Metal device over a GL share group and keeps a context of that group for
 * each thread that uses it. t_Context remembers the thread's context together with the serial of
 * its device, and MakeContextCurrent must succeed before a thread issues GL calls. Names released
 * on a thread without a current context wait in m_PendingNames until a later MakeContextCurrent,
 * or the destructor, deletes them. s_DeviceMutex guards the living device and the serial counter,
 * while m_PendingMutex guards the waiting names.
 */
#include "Platform/Metal/MTLDevice.h"

#include "Platform/Metal/LayerDiagnostics.h"
#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLComputePipelineState.h"
#include "Platform/Metal/MTLLibrary.h"
#include "Platform/Metal/MTLRenderPipelineDescriptor.h"
#include "Platform/UIKit/GLContext.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <EGL/egl.h>
#include <GLES3/gl31.h>
// After the core header, whose macros it uses.
#include <GLES2/gl2ext.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace metal
{
namespace
{
const char* const kDeviceSelectors[] = {"supportsTextureSampleCount:", nullptr};

// Extension functions looked up by name at run time. Either may be null, and
// MTLCreateSystemDefaultDevice refuses to make a device then, which is why the other callers use
// them unchecked.
struct ExtensionFunctions
{
    PFNGLBUFFERSTORAGEEXTPROC bufferStorage =
        reinterpret_cast<PFNGLBUFFERSTORAGEEXTPROC>(eglGetProcAddress("glBufferStorageEXT"));
    PFNGLCLIPCONTROLEXTPROC clipControl =
        reinterpret_cast<PFNGLCLIPCONTROLEXTPROC>(eglGetProcAddress("glClipControlEXT"));
};

const ExtensionFunctions& Extensions()
{
    // Looked up once, on the first call, and shared by all threads; the language makes this
    // initialisation thread-safe.
    static const ExtensionFunctions s_Functions;
    return s_Functions;
}

// The calling thread's context of the device it last used.
struct ThreadContext
{
    // 0 matches no finished device, since the serials handed out start at 1. Comparing serials
    // rather than pointers keeps a new device at a reused address from picking up the old one's
    // context.
    uint64_t serial = 0;
    std::shared_ptr<uikit::GLContext> context;
};
thread_local ThreadContext t_Context;

std::mutex s_DeviceMutex;
// Not a counted reference, so it doesn't keep the device alive; the destructor clears it.
MTLDevice* s_LiveDevice = nullptr;
uint64_t s_LastDeviceSerial = 0;

// Metal's clip space: y up with the first row of memory at the top, depth
// from 0 to 1.
void UseMetalClipSpace()
{
    // Clip control is state of a single context, not of the share group, so this must run once on
    // each new context while it is current.
    Extensions().clipControl(GL_UPPER_LEFT_EXT, GL_ZERO_TO_ONE_EXT);
}

void PrintOnce(std::atomic<bool>& printed, const char* format, const char* what)
{
    // exchange lets just one thread see false, so the message is printed once even when several
    // fail together.
    if (!printed.exchange(true))
        PrintfConsole(format, what);
}

std::atomic<bool> s_ContextFailurePrinted{false};
std::atomic<bool> s_RequirementPrinted{false};

// Used both for the storage and for the mapping: GL allows a persistent, coherent mapping only on
// storage made with those flags.
constexpr GLbitfield kStorageFlags =
    GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT_EXT | GL_MAP_COHERENT_BIT_EXT;

} // namespace

METAL_DEFINE_CLASS(MTLDevice, NSObject, false, kDeviceSelectors)

StrongRef<MTLDevice> MTLCreateSystemDefaultDevice()
{
    std::lock_guard<std::mutex> lock(s_DeviceMutex);
    // TryRetain can fail when the last reference is already gone but the destructor hasn't cleared
    // the pointer yet. A new device is made in that case.
    if (s_LiveDevice != nullptr && s_LiveDevice->TryRetain())
        return StrongRef<MTLDevice>::Adopt(s_LiveDevice);

    // Put back on each failure path, so a failed attempt leaves the thread's GL context as it was.
    const std::shared_ptr<uikit::GLContext> previous = uikit::GLContext::Current();
    std::shared_ptr<uikit::GLContext> root = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3);
    if (!root || !uikit::GLContext::SetCurrent(root))
    {
        PrintOnce(s_ContextFailurePrinted, "Metal layer: no OpenGL ES context (%s), no Metal device\n",
                  uikit::GLContext::LastError().c_str());
        uikit::GLContext::SetCurrent(previous);
        return nullptr;
    }
    // Reads from the current context, so it must come after SetCurrent(root).
    const GLFacts facts = ReadGLFacts();
    const char* missing = MissingRequirement(facts);
    if (missing == nullptr && (Extensions().bufferStorage == nullptr || Extensions().clipControl == nullptr))
        missing = "an entry point of GL_EXT_buffer_storage or GL_EXT_clip_control";
    if (missing != nullptr)
    {
        PrintOnce(s_RequirementPrinted, "Metal layer: the OpenGL ES context lacks %s, no Metal device\n", missing);
        uikit::GLContext::SetCurrent(previous);
        return nullptr;
    }
    UseMetalClipSpace();

    StrongRef<MTLDevice> device = StrongRef<MTLDevice>::Adopt(detail::NewObject<MTLDevice>());
    // The fields are filled in before s_LiveDevice is set and under the lock, so no other thread
    // can be handed a half-made device.
    device->m_Serial = ++s_LastDeviceSerial;
    device->m_Facts = facts;
    device->m_Name.reset(NSString::stringWithUTF8String(facts.renderer.c_str()));
    device->m_RootContext = root;
    // The creating thread takes the root context as its own. Other threads get theirs in
    // MakeContextCurrentSlow.
    t_Context.serial = device->m_Serial;
    t_Context.context = root;
    s_LiveDevice = device.get();
    return device;
}

MTLDevice::~MTLDevice()
{
    {
        std::lock_guard<std::mutex> lock(s_DeviceMutex);
        // A replacement may have been made between the last release and this lock, and its pointer
        // must not be cleared.
        if (s_LiveDevice == this)
            s_LiveDevice = nullptr;
    }
    // Names still waiting go with the share group once its last context is
    // gone; delete them now where a context of the group is current.
    if (IsContextCurrent())
        DeletePendingNames();
}

bool MTLDevice::supportsFeatureSet(MTLFeatureSet featureSet) const
{
    switch (featureSet)
    {
    case MTLFeatureSet_iOS_GPUFamily2_v1:
        return HasGPUFamily2v1(m_Facts);
    case MTLFeatureSet_iOS_GPUFamily3_v1:
        return HasGPUFamily3v1(m_Facts);
    case MTLFeatureSet_iOS_GPUFamily3_v2:
        return HasGPUFamily3v2(m_Facts);
    }
    return false;
}

bool MTLDevice::supportsTextureSampleCount(NSUInteger sampleCount) const
{
    return SupportsSampleCount(m_Facts, sampleCount);
}

bool MTLDevice::IsContextCurrent() const
{
    // The last check asks GLContext itself, because other code on the thread may have switched
    // contexts since.
    return t_Context.serial == m_Serial && t_Context.context != nullptr &&
           uikit::GLContext::IsCurrent(t_Context.context.get());
}

bool MTLDevice::MakeContextCurrent()
{
    if (!IsContextCurrent() && !MakeContextCurrentSlow())
        return false;
    // A cheap look without the lock on the common path. A stale value merely puts the deletion off
    // to a later call, as the lists themselves are read under the mutex.
    if (m_HasPendingNames.load(std::memory_order_relaxed))
        DeletePendingNames();
    return true;
}

bool MTLDevice::MakeContextCurrentSlow()
{
    if (t_Context.serial != m_Serial || !t_Context.context)
    {
        // Passing the root context puts the new one in its share group, so buffers, textures and
        // shaders made on one thread can be used on another.
        std::shared_ptr<uikit::GLContext> context =
            uikit::GLContext::Create(uikit::kGLAPIOpenGLES3, m_RootContext.get());
        if (!context || !uikit::GLContext::SetCurrent(context))
            CORVA_REPORT_RETURN(false, kLogModeError, "Metal layer: this thread's OpenGL ES context failed: %s",
                                uikit::GLContext::LastError().c_str());
        UseMetalClipSpace();
        // Recorded only after the context is current, so that a failure leaves the old entry and
        // the next call tries again. The assignment also drops the thread's hold on a former
        // device's context.
        t_Context.serial = m_Serial;
        t_Context.context = std::move(context);
        return true;
    }
    // The thread has a context of this device but another one is current; it is made current again
    // without setting the clip space, which the context retains.
    if (!uikit::GLContext::SetCurrent(t_Context.context))
        CORVA_REPORT_RETURN(false, kLogModeError, "Metal layer: this thread's OpenGL ES context failed: %s",
                            uikit::GLContext::LastError().c_str());
    return true;
}

void MTLDevice::DeleteBufferName(uint32_t name)
{
    DeleteName(kNameBuffer, name);
}

void MTLDevice::DeleteTextureName(uint32_t name)
{
    DeleteName(kNameTexture, name);
}

void MTLDevice::DeleteSamplerName(uint32_t name)
{
    DeleteName(kNameSampler, name);
}

void MTLDevice::DeleteShaderName(uint32_t name)
{
    DeleteName(kNameShader, name);
}

void MTLDevice::DeleteProgramName(uint32_t name)
{
    DeleteName(kNameProgram, name);
}

StrongRef<MTLRenderPipelineState> MTLDevice::newRenderPipelineStateWithDescriptor(
    const MTLRenderPipelineDescriptor* descriptor, StrongRef<NSError>* error)
{
    return NewMetalRenderPipelineState(this, descriptor, error);
}

StrongRef<MTLComputePipelineState> MTLDevice::newComputePipelineStateWithDescriptor(
    const MTLComputePipelineDescriptor* descriptor, StrongRef<NSError>* error)
{
    return NewMetalComputePipelineState(this, descriptor, error);
}

StrongRef<MTLLibrary> MTLDevice::newLibraryWithSource(NSString* source, const MTLCompileOptions* options,
                                                      StrongRef<NSError>* error)
{
    return NewMetalLibrary(this, source, options, error);
}

// Needs a context of the group to be current. GL deletes buffers, textures and samplers by array,
// but shaders and programs one at a time.
void MTLDevice::DeleteGLNames(NameKind kind, size_t count, const uint32_t* names)
{
    if (count == 0)
        return;
    if (kind == kNameBuffer)
        glDeleteBuffers(GLsizei(count), names);
    else if (kind == kNameTexture)
        glDeleteTextures(GLsizei(count), names);
    else if (kind == kNameSampler)
        glDeleteSamplers(GLsizei(count), names);
    else if (kind == kNameShader)
        for (size_t i = 0; i < count; ++i)
            glDeleteShader(names[i]);
    else
        for (size_t i = 0; i < count; ++i)
            glDeleteProgram(names[i]);
}

void MTLDevice::DeleteName(NameKind kind, uint32_t name)
{
    // 0 stands for no object, so owners may pass a name they never got.
    if (name == 0)
        return;
    if (IsContextCurrent())
    {
        const GLuint glName = name;
        DeleteGLNames(kind, 1, &glName);
        return;
    }
    ScopedLock lock(m_PendingMutex);
    m_PendingNames[kind].push_back(name);
    // Set under the same lock that DeletePendingNames clears it under, so the flag can't end up
    // false with a name still in the list.
    m_HasPendingNames.store(true, std::memory_order_relaxed);
}

void MTLDevice::DeletePendingNames()
{
    dynamic_array<uint32_t> names[kNameKindCount] = {
        dynamic_array<uint32_t>(kMemGfxDevice), dynamic_array<uint32_t>(kMemGfxDevice),
        dynamic_array<uint32_t>(kMemGfxDevice), dynamic_array<uint32_t>(kMemGfxDevice),
        dynamic_array<uint32_t>(kMemGfxDevice)};
    {
        // The lists are swapped out under the lock and deleted after it, so threads queuing names
        // don't wait for GL.
        ScopedLock lock(m_PendingMutex);
        for (int kind = 0; kind < kNameKindCount; ++kind)
            std::swap(names[kind], m_PendingNames[kind]);
        m_HasPendingNames.store(false, std::memory_order_relaxed);
    }
    for (int kind = 0; kind < kNameKindCount; ++kind)
        DeleteGLNames(NameKind(kind), names[kind].size(), names[kind].data());
}

uikit::GLContext* MTLDevice::ThreadContext() const
{
    // Says nothing about whether that context is current; IsContextCurrent does.
    return t_Context.serial == m_Serial ? t_Context.context.get() : nullptr;
}

StrongRef<MTLBuffer> MTLDevice::newBufferWithLength(NSUInteger length, MTLResourceOptions options)
{
    if (length == 0 || length > kMaxBufferLength || !MakeContextCurrent())
        return nullptr;
    // Drops errors left by earlier calls, which glGetError below would otherwise blame on this
    // buffer.
    ClearGLErrors();
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    // Persistent mapping needs immutable storage, so the buffer can't be resized later.
    Extensions().bufferStorage(GL_COPY_WRITE_BUFFER, GLsizeiptr(length), nullptr, kStorageFlags);
    void* contents = glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(length), kStorageFlags);
    const GLenum error = glGetError();
    // The persistent mapping outlives the unbinding, and contents stays valid until the buffer is
    // unmapped or deleted.
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    if (contents == nullptr || error != GL_NO_ERROR)
    {
        glDeleteBuffers(1, &name);
        return nullptr;
    }
    // Storage made from a null pointer has undefined contents, so the promised zeros are written
    // here.
    std::memset(contents, 0, size_t(length));
    // Another thread's context of the group may use the buffer next.
    glFlush();
    return StrongRef<MTLBuffer>::Adopt(detail::NewObject<MTLBuffer>(this, name, contents, length, options));
}

StrongRef<MTLCommandQueue> MTLDevice::newCommandQueue()
{
    return StrongRef<MTLCommandQueue>::Adopt(detail::NewObject<MTLCommandQueue>(this));
}
} // namespace metal
