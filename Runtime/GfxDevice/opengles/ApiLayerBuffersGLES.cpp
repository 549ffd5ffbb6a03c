// The API layer's buffer operations.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>

namespace
{
void MarkBuiltinMatricesDirty()
{
    // Without a device state there is nothing to mark, so buffers can be bound and deleted before
    // one exists.
    if (DeviceStateGLES* state = GetDeviceStateGLES())
        state->builtinMatricesDirty = 1;
}
} // namespace

// Answers from the layer's records without asking GL; kInvalidNameGLES stands both for a kind out
// of range and for a binding that is not known.
GLuint ApiLayerGLES::GetBoundBuffer(BufferKindGLES kind) const
{
    return kind >= 0 && kind < kGenericBufferKindCountGLES ? m_GenericBuffers[kind] : kInvalidNameGLES;
}

GLuint ApiLayerGLES::GetBoundIndexedBuffer(BufferKindGLES kind, int point) const
{
    // A point at or past the cached count is answered as unknown, even if GL has a buffer there.
    auto pick = [point](const GLuint* records, int count)
    { return point >= 0 && point < count ? records[point] : kInvalidNameGLES; };
    switch (kind)
    {
    case kBufferUniform:
        return pick(m_UniformBuffers, kCachedUniformBufferBindingsGLES);
    case kBufferTransformFeedback:
        return pick(m_TransformFeedbackBuffers, kCachedTransformFeedbackBindingsGLES);
    case kBufferShaderStorage:
        return pick(m_StorageBuffers, kCachedStorageBufferBindingsGLES);
    case kBufferAtomicCounter:
        return pick(m_AtomicCounterBuffers, kCachedAtomicCounterBindingsGLES);
    default:
        return kInvalidNameGLES;
    }
}

// Picks the target that uploads, maps and flushes bind to. Where a buffer need not sit on its own
// target, the copy-write target serves, or the array target without copy buffers; this leaves the
// index-buffer binding, which GL keeps in the bound vertex array, untouched.
BufferKindGLES ApiLayerGLES::UpdateKind(BufferKindGLES kind) const
{
    const GraphicsCapsGLES& gles = Caps().gles;
    if (gles.bindsBufferOwnTarget)
        return kind;
    return gles.hasCopyBuffer ? kBufferCopyWrite : kBufferArray;
}

// Returns the GL target really bound, which can differ from the kind's own: the GL call that
// follows must use this result.
GLenum ApiLayerGLES::BindBuffer(GLuint name, BufferKindGLES kind)
{
    const BufferKindGLES used = UpdateKind(kind);
    if (used == kBufferElementArray)
        BindElementArrayBuffer(name);
    else
        BindGenericBuffer(used, name);
    return m_Tables.bufferTarget[used];
}

void ApiLayerGLES::UnbindBuffer(BufferKindGLES kind)
{
    BindBuffer(0, kind);
}

void ApiLayerGLES::BindElementArrayBuffer(GLuint name)
{
    // An equal record counts only while the cache is valid; before that the bind goes to GL
    // whatever the record says.
    if (m_CacheValid && m_GenericBuffers[kBufferElementArray] == name)
        return;
    m_GenericBuffers[kBufferElementArray] = name;
    m_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    MarkBuiltinMatricesDirty();
}

GLuint ApiLayerGLES::CreateBuffer(BufferKindGLES kind, GLsizeiptr size, const void* data, GLenum hint)
{
    GLuint name = 0;
    m_GL.GenBuffers(1, &name);
    const GLenum target = BindBuffer(name, kind);
    m_GL.BufferData(target, size, data, hint);
    return name;
}

void ApiLayerGLES::BufferData(GLuint name, BufferKindGLES kind, GLsizeiptr size, const void* data, GLenum hint)
{
    m_GL.BufferData(BindBuffer(name, kind), size, data, hint);
}

void ApiLayerGLES::BufferSubData(GLuint name, BufferKindGLES kind, GLintptr offset, GLsizeiptr size, const void* data)
{
    m_GL.BufferSubData(BindBuffer(name, kind), offset, size, data);
}

void* ApiLayerGLES::MapBufferRange(GLuint name, BufferKindGLES kind, GLintptr offset, GLsizeiptr length,
                                   GLbitfield access)
{
    return m_GL.MapBufferRange(BindBuffer(name, kind), offset, length, access);
}

void ApiLayerGLES::UnmapBuffer(GLuint name, BufferKindGLES kind)
{
    m_GL.UnmapBuffer(BindBuffer(name, kind));
}

void ApiLayerGLES::FlushMappedBufferRange(GLuint name, BufferKindGLES kind, GLintptr offset, GLsizeiptr length)
{
    m_GL.FlushMappedBufferRange(BindBuffer(name, kind), offset, length);
}

// Source and destination sit on separate targets, so both may be the same buffer as long as the
// ranges do not overlap, which GL rejects.
void ApiLayerGLES::CopyBufferSubData(GLuint source, GLuint destination, GLintptr sourceOffset,
                                     GLintptr destinationOffset, GLsizeiptr size)
{
    BindBuffer(destination, kBufferCopyWrite);
    BindGenericBuffer(kBufferCopyRead, source);
    m_GL.CopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, sourceOffset, destinationOffset, size);
}

bool ApiLayerGLES::ClearBuffer(GLuint name, BufferKindGLES kind, GLintptr offset, GLsizeiptr length)
{
    // GL rejects a mapping of zero length, so an empty range counts as done.
    if (length <= 0)
        return true;
    // Invalidating lets the driver drop the old bytes of the range; the memset below must
    // therefore write the whole length.
    void* mapped = MapBufferRange(name, kind, offset, length, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (mapped == nullptr)
    {
        LogReportFormat(kLogModeError, 0, "Clearing GL buffer %u failed: the driver mapped nothing", name);
        return false;
    }
    std::memset(mapped, 0, size_t(length));
    UnmapBuffer(name, kind);
    return true;
}

// Takes the name off the cached points that hold it: with records 7, 3, 7 and name 7, points 0 and
// 2 go to 0 and point 1 stays.
void ApiLayerGLES::ClearIndexedBindings(GLuint* records, int recordCount, GLenum target, GLuint name)
{
    for (int point = 0; point < recordCount; ++point)
    {
        if (records[point] != name)
            continue;
        records[point] = 0;
        m_GL.BindBufferBase(target, GLuint(point), 0);
    }
}

// Takes the name out of the records before GL deletes it: GL may hand out the same number again,
// and a stale record would make a needed bind look like a repeat.
void ApiLayerGLES::DeleteBuffer(GLuint& name)
{
    if (name == 0 || name == kInvalidNameGLES)
        return;
    const GraphicsCaps& caps = Caps();
    auto clearGeneric = [this, name](BufferKindGLES kind)
    {
        if (m_GenericBuffers[kind] != name)
            return;
        m_GenericBuffers[kind] = 0;
        m_GL.BindBuffer(m_Tables.bufferTarget[kind], 0);
    };
    clearGeneric(kBufferArray);
    if (m_GenericBuffers[kBufferElementArray] == name)
    {
        clearGeneric(kBufferElementArray);
        MarkBuiltinMatricesDirty();
    }
    // Targets that the context lacks are left out, since binding to them is a GL error.
    if (caps.gles.hasCopyBuffer)
    {
        clearGeneric(kBufferCopyRead);
        clearGeneric(kBufferCopyWrite);
    }
    if ((caps.shaderCaps & kShaderCapsCompute) != 0)
        clearGeneric(kBufferDispatchIndirect);
    if (caps.gles.hasIndirectDraw)
        clearGeneric(kBufferDrawIndirect);
    ClearIndexedBindings(m_UniformBuffers, kCachedUniformBufferBindingsGLES, GL_UNIFORM_BUFFER, name);
    ClearIndexedBindings(m_TransformFeedbackBuffers, kCachedTransformFeedbackBindingsGLES, GL_TRANSFORM_FEEDBACK_BUFFER,
                         name);
    ClearIndexedBindings(m_StorageBuffers, kCachedStorageBufferBindingsGLES, GL_SHADER_STORAGE_BUFFER, name);
    ClearIndexedBindings(m_AtomicCounterBuffers, kCachedAtomicCounterBindingsGLES, GL_ATOMIC_COUNTER_BUFFER, name);
    m_GL.DeleteBuffers(1, &name);
    // The caller's variable is overwritten, so a second delete through it returns at the top.
    name = kInvalidNameGLES;
}
