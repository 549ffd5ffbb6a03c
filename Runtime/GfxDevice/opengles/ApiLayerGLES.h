#pragma once

// The single path from the OpenGL ES back end to the GL driver: the
// entry-point table, the translation tables, a cache of the GL state the
// back end changes (a setter whose value is current issues no GL call), the
// current-context handle that framebuffers and vertex-array objects are
// tagged with, the extension query, the error check and object labels. The
// same code drives desktop GL core contexts (levels 5 to 12).
//
// The cache is right only while nothing else calls GL: code that changes GL
// state behind the layer's back must be followed by a Reset. GL calls are
// made on the thread whose context is current; the layer takes no lock.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/EntryPointsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Platform/iOS/GLContextHandle.h"
#include "Runtime/Services/Threads/Thread.h"

#include <cstddef>
#include <cstdint>

struct DeviceStencilState;
struct GraphicsCaps;

// GL names use 0 for none and -1 for deleted or failed.
constexpr GLuint kInvalidNameGLES = GLuint(-1);

// An object that is not shared between contexts: its name and the context
// it was made in.
struct ContextNameGLES
{
    GLuint name = kInvalidNameGLES;
    GLContextHandle context = kNoGLContextHandle;

    constexpr bool operator==(const ContextNameGLES& o) const { return name == o.name && context == o.context; }
    constexpr bool operator!=(const ContextNameGLES& o) const { return !(*this == o); }
};

// What Reset binds as the draw framebuffer and the vertex-array object of
// the current context; the device answers it.
class DeviceDefaultsGLES
{
public:
    virtual ContextNameGLES DefaultFramebuffer(GLContextHandle context) = 0;
    virtual ContextNameGLES DefaultVertexArray(GLContextHandle context) = 0;

protected:
    ~DeviceDefaultsGLES() = default;
};

// A GL function by name, or null.
typedef void* (*ProcLookupGLES)(const char* name);
// The running image's exported symbol first (the driver's dispatch library
// exports the core names), then eglGetProcAddress, which hands out a stub
// for any name and so is asked only for names the image lacks.
void* LookupProcGLES(const char* name);

struct FramebufferBitsGLES
{
    GLint red = 0;
    GLint green = 0;
    GLint blue = 0;
    GLint alpha = 0;
    GLint depth = 0;
    GLint stencil = 0;
    GLint samples = 0;
    GLint sampleBuffers = 0;
    GLint coverageSamples = 0;
    GLint coverageBuffers = 0;
};

constexpr int kCachedTextureUnitsGLES = 32;
constexpr int kCachedVertexAttributesGLES = 15;
constexpr int kCachedUniformBufferBindingsGLES = 64;
constexpr int kCachedTransformFeedbackBindingsGLES = 4;
constexpr int kCachedStorageBufferBindingsGLES = 24;
constexpr int kCachedAtomicCounterBindingsGLES = 8;

// Driver strings by GetDriverString's index.
enum DriverStringGLES : int
{
    kDriverVendor = 0,
    kDriverRenderer = 1,
    kDriverVersion = 2,
    kDriverExtensions = 3,
};

class ApiLayerGLES
{
public:
    ApiLayerGLES();
    ~ApiLayerGLES();
    ApiLayerGLES(const ApiLayerGLES&) = delete;
    ApiLayerGLES& operator=(const ApiLayerGLES&) = delete;

    // The lookup Load fills the table with; null restores LookupProcGLES.
    void SetProcLookup(ProcLookupGLES lookup);

    // Once the device's context is current: records the context, becomes the
    // process-wide current layer, loads the entry points, detects the
    // capabilities into the global record, builds the translation tables
    // and fills the record's per-format support arrays. Returns the level
    // used, which is at most the one asked for.
    int Init(int level);
    void Load(int level);
    // Writes every tracked state to the driver and makes the cache valid.
    // Null device: framebuffer 0 and vertex-array object 0.
    void Reset(DeviceDefaultsGLES* device);

    static ApiLayerGLES* GetCurrent();

    const EntryPointsGLES& GL() const { return m_GL; }
    const TranslationTablesGLES& Tables() const { return m_Tables; }
    bool IsCacheValid() const { return m_CacheValid; }

    // Queries. Driver strings are never null: a missing one is "".
    bool QueryExtension(const char* name) const;
    core::string GetExtensionsString() const;
    const char* GetDriverString(int which) const;
    // 0 when the driver leaves the value unwritten.
    GLint GetInteger(GLenum name) const;
    GLContextHandle GetCurrentContext() const { return m_Context; }
    // Records the handle; false and nothing recorded for kNoGLContextHandle.
    bool SetCurrentContext(GLContextHandle context);
    // 0 glFlush, 1 glFinish, other values nothing.
    void Submit(int mode);
    void ObjectLabel(ObjectLabelKindGLES kind, GLuint name, const char* text);
    void GetObjectLabel(ObjectLabelKindGLES kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* text);

    // Fixed-function state.
    void Enable(CapabilityGLES capability);
    void Disable(CapabilityGLES capability);
    // For a capability the caller's own state shows off (on): the GL call
    // without the cache's test, the cache kept in step.
    void EnableKnownOff(CapabilityGLES capability);
    void DisableKnownOn(CapabilityGLES capability);
    // 0 off, 1 front, 2 back; other values are recorded and change nothing.
    void SetCullMode(int mode);
    void SetPolygonMode(bool line);
    // Skipped when the same state object and reference were applied last.
    void SetStencilState(const DeviceStencilState* state, int reference);
    // Every program change asks: the unchanged mask is answered inline.
    void EnableClipDistances(uint32_t mask);
    void SetPatchVertices(int count);
    // flags are GL clear bits; nothing at all happens for 0.
    void Clear(GLbitfield flags, const ColorRGBAf& color, bool alphaOnly, int stencil, float depth);

    // Textures and samplers (units past the cached 32 are not cached).
    void SetActiveTextureUnit(int unit);
    void BindTexture(int unit, GLuint name, GLenum target);
    void BindTextureToActiveUnit(GLuint name, GLenum target);
    void BindSampler(int unit, GLuint sampler);
    int GetActiveTextureUnit() const { return m_ActiveUnit; }
    // The cache's record of a unit: name -1 when unknown or past the cache.
    GLuint GetBoundTexture(int unit) const;
    GLenum GetBoundTextureTarget(int unit) const;
    GLuint GetBoundSampler(int unit) const;

    // Texture objects. The operations that bind a texture to work on it bind
    // it on the active unit and afterwards bind back what the unit held.
    GLuint CreateTextureName();
    GLuint CreateTexture(GLenum target, int format, int mipCount, int width, int height, int depth);
    // Returns the number of levels that may be sampled; 0 when the size or
    // format is refused (nothing is allocated).
    int AllocateTextureStorage(GLuint name, GLenum target, int format, int mipCount, int width, int height, int depth);
    bool AllocateSparseTextureStorage(GLenum target, int format, int mipCount, int width, int height, int& tileWidth,
                                      int& tileHeight, int& committedLevel);
    void UploadTextureLevel(GLuint name, GLenum target, int faceOrSlice, int format, int level, int width, int height,
                            int depth, int dataSize, const void* data);
    void UploadTextureSubImage(GLuint name, GLenum target, int format, int level, int x, int y, int z, int width,
                               int height, int depth, int dataSize, const void* data);
    void CopyTextureImage(GLuint sourceName, GLenum sourceTarget, int sourceSlice, int sourceLevel, int sourceX,
                          int sourceY, int sourceZ, GLuint destinationName, GLenum destinationTarget,
                          int destinationSlice, int destinationLevel, int destinationX, int destinationY,
                          int destinationZ, int sliceCount, int mipCount, int width, int height, int depth);
    void GenerateMipmaps(GLuint name, GLenum target);
    // Ignores 0 and -1; unbinds the texture from every unit; the name becomes -1.
    void DeleteTexture(GLuint& name);
    GLenum GetTextureTarget(int dimension, GLuint name) const;
    void SetTextureSamplingParameters(GLenum target, const GfxSamplerSettings& sampling, bool sRGBDecode);
    void SetTextureSwizzle(GLenum target, int red, int green, int blue, int alpha);
    void AttachTextureBuffer(GLuint name, int format, GLuint buffer);
    void CommitTexturePage(GLenum target, int level, int x, int y, int z, int width, int height, int depth,
                           bool commit);
    GLuint CreateSampler(int filter, int wrapU, int wrapV, int wrapW, int anisotropy);
    void DeleteSampler(GLuint& name);
    GLuint CreateRenderbuffer(int samples, int format, int width, int height);
    void DeleteRenderbuffer(GLuint& name);

    // Buffers: the six generic bindings (kinds 0 to 5) and the indexed
    // binding points (points past the cached ones are not cached).
    void BindGenericBuffer(BufferKindGLES kind, GLuint name);
    void BindUniformBuffer(int point, GLuint name);
    void BindTransformFeedbackBuffer(int point, GLuint name);
    void BindShaderStorageBuffer(int point, GLuint name);
    void BindAtomicCounterBuffer(int point, GLuint name);
    GLuint GetBoundBuffer(BufferKindGLES kind) const;
    GLuint GetBoundIndexedBuffer(BufferKindGLES kind, int point) const;

    // Buffer objects. Buffers are bound for creation and update through the
    // capabilities' update kind, except on a Mali GPU (their own kind).
    GLenum BindBuffer(GLuint name, BufferKindGLES kind);
    void UnbindBuffer(BufferKindGLES kind);
    // Also marks the device state's built-in matrices dirty.
    void BindElementArrayBuffer(GLuint name);
    GLuint CreateBuffer(BufferKindGLES kind, GLsizeiptr size, const void* data, GLenum hint);
    void BufferData(GLuint name, BufferKindGLES kind, GLsizeiptr size, const void* data, GLenum hint);
    void BufferSubData(GLuint name, BufferKindGLES kind, GLintptr offset, GLsizeiptr size, const void* data);
    void* MapBufferRange(GLuint name, BufferKindGLES kind, GLintptr offset, GLsizeiptr length, GLbitfield access);
    void UnmapBuffer(GLuint name, BufferKindGLES kind);
    void FlushMappedBufferRange(GLuint name, BufferKindGLES kind, GLintptr offset, GLsizeiptr length);
    void CopyBufferSubData(GLuint source, GLuint destination, GLintptr sourceOffset, GLintptr destinationOffset,
                           GLsizeiptr size);
    // Zero-fills the range through a write mapping; false (reported, nothing
    // written) when the driver maps nothing.
    bool ClearBuffer(GLuint name, BufferKindGLES kind, GLintptr offset, GLsizeiptr length);
    // Ignores 0 and -1; clears every cached binding of the buffer first; the
    // name becomes -1.
    void DeleteBuffer(GLuint& name);

    // Shaders and programs. Every delete ignores 0 and -1 and leaves -1.
    // The source is one NUL-terminated text; the name is not checked.
    GLuint CreateShader(ShaderTypeGLES stage, const char* source);
    // False for a failed compile: the source, the stage and the info log go
    // to the console (or the missing log is reported), the shader is
    // deleted and its name becomes -1.
    bool CheckShader(GLuint& shader);
    void DeleteShader(GLuint& shader);
    // Unlinked; every non-zero stage attached in the argument order.
    GLuint CreateGraphicsProgram(GLuint vertex, GLuint hull, GLuint domain, GLuint geometry, GLuint fragment);
    GLuint CreateProgramObject();
    // Attached and linked, not checked.
    GLuint CreateComputeProgram(GLuint compute);
    void LinkProgram(GLuint program);
    // False for a failed link: reported with the log, the program deleted
    // (unbound first when current) and its name -1.
    bool CheckProgram(GLuint& program);
    // Unbinds the program first when it is current.
    void DeleteProgram(GLuint& program);

    // Cached on the name only: the tessellation flag of the current program
    // is kept.
    void UseProgram(GLuint program, bool hasTessellation);
    GLuint GetCurrentProgram() const { return m_Program; }
    bool CurrentProgramHasTessellation() const { return m_ProgramHasTessellation; }

    // Framebuffers, always (name, context) pairs; an object of another
    // context is bound and deleted as the name -1.
    ContextNameGLES CreateFramebuffer();
    void BindFramebuffer(FramebufferTargetGLES which, ContextNameGLES framebuffer);
    ContextNameGLES GetFramebufferBinding(FramebufferTargetGLES which) const;
    void DeleteFramebuffer(ContextNameGLES& framebuffer, ContextNameGLES fallback);
    void BlitFramebuffer(ContextNameGLES source, int readAttachment, ContextNameGLES destination,
                         ContextNameGLES intermediate, const RectInt& sourceRect, const RectInt& destinationRect,
                         BlitKindGLES kind);
    void ResolveFramebuffer(ContextNameGLES source, int readAttachment, ContextNameGLES destination, int width,
                            int height, BlitKindGLES kind);
    // OpenGL ES 2's resolve of a multisampled framebuffer into a single-sample
    // one (GL_APPLE_framebuffer_multisample); the bindings are put back.
    void ResolveMultisampleFramebufferAPPLE(ContextNameGLES source, ContextNameGLES destination);
    void DrawBuffers(int count, const GLenum* attachments);
    FramebufferBitsGLES QueryFramebufferBits() const;

    // Vertex input, draws and compute.
    ContextNameGLES CreateVertexArray();
    void BindVertexArray(ContextNameGLES vertexArray);
    bool IsVertexArray(ContextNameGLES vertexArray) const;
    void EnableVertexArrayAttrib(int slot, GLuint buffer, int vertexFormat, int components, uint32_t stride,
                                 uintptr_t offset);
    void DisableVertexArrayAttrib(int slot);
    void DrawArrays(int topology, int first, int count, int instances);
    // Indices are 16-bit; indexOffset is in bytes.
    void DrawElements(int topology, uintptr_t indexOffset, int count, int baseVertex, int instances);
    void DrawCapture(int topology, int count);
    void DrawArraysIndirect(int topology, GLuint buffer, uintptr_t offset);
    void DrawElementsIndirect(int topology, GLuint buffer, uintptr_t offset);
    void DispatchCompute(GLuint x, GLuint y, GLuint z);
    void DispatchComputeIndirect(GLuint buffer, GLintptr offset);

private:
    void ChangeClipDistances(uint32_t mask);
    struct TextureUnit
    {
        GLuint name = kInvalidNameGLES;
        GLenum target = 0;
        GLuint sampler = kInvalidNameGLES;
    };
    struct VertexAttribute
    {
        GLuint buffer = 0;
        uint16_t format = 0;
        uint8_t components = 0;
        uint32_t stride = 0;
        uintptr_t offset = 0;
    };

    GraphicsCaps& Caps() const;
    // Binds a texture on the active unit for an operation on it; the result
    // is what the unit held, for RestoreTexture.
    TextureUnit BindForOperation(GLuint name, GLenum target);
    void RestoreTexture(const TextureUnit& held);
    void SpecifyTextureLevel0(GLenum target, int dimension, const FormatDescGLES& row, bool compressed, int width,
                              int height, int depth);
    BufferKindGLES UpdateKind(BufferKindGLES kind) const;
    void ClearIndexedBindings(GLuint* records, int recordCount, GLenum target, GLuint name);
    GLuint NameInContext(const ContextNameGLES& object) const;
    GLenum DrawMode(int topology) const;
    void BindIndexedBuffer(GLuint* records, int recordCount, GLenum target, int point, GLuint name);
    void ResetCachedState();

    EntryPointsGLES m_GL;
    TranslationTablesGLES m_Tables;
    ProcLookupGLES m_Lookup;

    uint32_t m_EnabledMask = 0;
    int m_ActiveUnit = -1;
    TextureUnit m_Units[kCachedTextureUnitsGLES];
    GLuint m_Program = kInvalidNameGLES;
    bool m_ProgramHasTessellation = false;
    ContextNameGLES m_DrawFramebuffer;
    ContextNameGLES m_ReadFramebuffer;
    GLuint m_GenericBuffers[kGenericBufferKindCountGLES];
    GLuint m_UniformBuffers[kCachedUniformBufferBindingsGLES];
    GLuint m_TransformFeedbackBuffers[kCachedTransformFeedbackBindingsGLES];
    GLuint m_StorageBuffers[kCachedStorageBufferBindingsGLES];
    GLuint m_AtomicCounterBuffers[kCachedAtomicCounterBindingsGLES];
    ContextNameGLES m_VertexArray;
    ContextNameGLES m_DefaultVertexArray;
    uint32_t m_AttributeMask = 0;
    VertexAttribute m_Attributes[kCachedVertexAttributesGLES];
    int m_PatchVertices = -1;
    int m_CullMode = -1;
    int m_PolygonMode = -1;
    const DeviceStencilState* m_StencilState = nullptr;
    int m_StencilReference = 0;
    uint32_t m_ClipDistanceMask = 0;
    GLContextHandle m_Context = kNoGLContextHandle;
    ThreadID m_ResetThread = ThreadID();
    bool m_CacheValid = false;
};

// The cached setters, inline: a repeated value costs a compare.

inline void ApiLayerGLES::Enable(CapabilityGLES capability)
{
    const uint32_t bit = 1u << capability;
    if (m_CacheValid && (m_EnabledMask & bit) != 0)
        return;
    m_EnabledMask |= bit;
    m_GL.Enable(m_Tables.capability[capability]);
}

inline void ApiLayerGLES::Disable(CapabilityGLES capability)
{
    const uint32_t bit = 1u << capability;
    if (m_CacheValid && (m_EnabledMask & bit) == 0)
        return;
    m_EnabledMask &= ~bit;
    m_GL.Disable(m_Tables.capability[capability]);
}

inline void ApiLayerGLES::EnableKnownOff(CapabilityGLES capability)
{
    m_EnabledMask |= 1u << capability;
    m_GL.Enable(m_Tables.capability[capability]);
}

inline void ApiLayerGLES::DisableKnownOn(CapabilityGLES capability)
{
    m_EnabledMask &= ~(1u << capability);
    m_GL.Disable(m_Tables.capability[capability]);
}

inline void ApiLayerGLES::EnableClipDistances(uint32_t mask)
{
    if (m_CacheValid && mask == m_ClipDistanceMask)
        return;
    ChangeClipDistances(mask);
}

inline void ApiLayerGLES::SetCullMode(int mode)
{
    if (m_CacheValid && mode == m_CullMode)
        return;
    m_CullMode = mode;
    if (mode == kCullOff)
        Disable(kCapCullFace);
    else if (mode == kCullFront || mode == kCullBack)
    {
        m_GL.CullFace(mode == kCullFront ? GL_FRONT : GL_BACK);
        Enable(kCapCullFace);
    }
}

inline void ApiLayerGLES::SetPatchVertices(int count)
{
    if (m_CacheValid && count == m_PatchVertices)
        return;
    m_PatchVertices = count;
    m_GL.PatchParameteri(GL_PATCH_VERTICES, count);
}

inline void ApiLayerGLES::SetActiveTextureUnit(int unit)
{
    if (m_CacheValid && unit == m_ActiveUnit)
        return;
    m_ActiveUnit = unit;
    m_GL.ActiveTexture(GL_TEXTURE0 + unit);
}

inline void ApiLayerGLES::BindTextureToActiveUnit(GLuint name, GLenum target)
{
    if (m_ActiveUnit < 0 || m_ActiveUnit >= kCachedTextureUnitsGLES)
    {
        m_GL.BindTexture(target, name);
        return;
    }
    TextureUnit& record = m_Units[m_ActiveUnit];
    if (m_CacheValid && record.name == name)
        return;
    record.name = name;
    record.target = target;
    m_GL.BindTexture(target, name);
}

inline void ApiLayerGLES::BindSampler(int unit, GLuint sampler)
{
    if (unit >= 0 && unit < kCachedTextureUnitsGLES)
    {
        TextureUnit& record = m_Units[unit];
        if (m_CacheValid && record.sampler == sampler)
            return;
        record.sampler = sampler;
    }
    m_GL.BindSampler(GLuint(unit), sampler);
}

inline void ApiLayerGLES::BindGenericBuffer(BufferKindGLES kind, GLuint name)
{
    if (kind < 0 || kind >= kGenericBufferKindCountGLES)
        return;
    if (m_CacheValid && m_GenericBuffers[kind] == name)
        return;
    m_GenericBuffers[kind] = name;
    m_GL.BindBuffer(m_Tables.bufferTarget[kind], name);
}

inline void ApiLayerGLES::BindIndexedBuffer(GLuint* records, int recordCount, GLenum target, int point, GLuint name)
{
    if (point >= 0 && point < recordCount)
    {
        if (m_CacheValid && records[point] == name)
            return;
        records[point] = name;
    }
    m_GL.BindBufferBase(target, GLuint(point), name);
}

inline void ApiLayerGLES::BindUniformBuffer(int point, GLuint name)
{
    BindIndexedBuffer(m_UniformBuffers, kCachedUniformBufferBindingsGLES, GL_UNIFORM_BUFFER, point, name);
}

inline void ApiLayerGLES::BindTransformFeedbackBuffer(int point, GLuint name)
{
    BindIndexedBuffer(m_TransformFeedbackBuffers, kCachedTransformFeedbackBindingsGLES, GL_TRANSFORM_FEEDBACK_BUFFER,
                      point, name);
}

inline void ApiLayerGLES::BindShaderStorageBuffer(int point, GLuint name)
{
    BindIndexedBuffer(m_StorageBuffers, kCachedStorageBufferBindingsGLES, GL_SHADER_STORAGE_BUFFER, point, name);
}

inline void ApiLayerGLES::BindAtomicCounterBuffer(int point, GLuint name)
{
    BindIndexedBuffer(m_AtomicCounterBuffers, kCachedAtomicCounterBindingsGLES, GL_ATOMIC_COUNTER_BUFFER, point, name);
}

inline void ApiLayerGLES::UseProgram(GLuint program, bool hasTessellation)
{
    if (m_CacheValid && program == m_Program)
        return;
    m_Program = program;
    m_ProgramHasTessellation = hasTessellation;
    m_GL.UseProgram(program);
}

inline GLuint ApiLayerGLES::NameInContext(const ContextNameGLES& object) const
{
    return object.name != 0 && object.context != m_Context ? kInvalidNameGLES : object.name;
}

inline void ApiLayerGLES::BindFramebuffer(FramebufferTargetGLES which, ContextNameGLES framebuffer)
{
    ContextNameGLES& record = which == kFramebufferDraw ? m_DrawFramebuffer : m_ReadFramebuffer;
    if (record == framebuffer || (record.name == 0 && framebuffer.name == 0))
        return;
    const GLenum target = m_Tables.framebufferTarget[which];
    m_GL.BindFramebuffer(target, NameInContext(framebuffer));
    if (target == GL_FRAMEBUFFER)
    {
        m_DrawFramebuffer = framebuffer;
        m_ReadFramebuffer = framebuffer;
    }
    else
        record = framebuffer;
}

inline void ApiLayerGLES::BindVertexArray(ContextNameGLES vertexArray)
{
    if (m_CacheValid && (vertexArray == m_VertexArray || (vertexArray.name == 0 && m_VertexArray.name == 0)))
        return;
    m_VertexArray = vertexArray;
    m_GL.BindVertexArray(NameInContext(vertexArray));
}

// Drains and reports the GL errors of the current layer: each as context
// text, ": " and the error's text (mode 2, the assert type), at most eleven
// per call. True only when the first read found no error.
bool CheckErrorGLES(const char* context, const char* file, int line);
