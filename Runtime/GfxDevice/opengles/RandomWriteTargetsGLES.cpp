// Random-write targets of fragment shaders on the OpenGL ES device: textures
// bound as write-only images before each draw.

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
bool ValidRandomWriteIndex(int index)
{
    // Negative indices are as far out of bounds as those above 7.
    if (index >= 0 && index < kRandomWriteTargetCountGLES)
        return true;
    LogReport(kLogModeWarning, "Random write target index out of bounds");
    return false;
}
} // namespace

void BindRandomWriteImageGLES(DeviceStateGLES& state, TextureID texture, int unit)
{
    GLuint name = 0;
    GLenum internalFormat = 0;
    {
        TextureIdMap::ReadScope lock;
        TextureRecordGLES* record = static_cast<TextureRecordGLES*>(TextureIdMap::Find(texture));
        if (record == nullptr || record->name == 0)
            return;
        state.barriers.MarkIfWritten(record->lastWritten, GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        record->lastWritten = state.barriers.WriteStamp();
        name = record->name;
        internalFormat = state.api->Tables().GetFormatDesc(record->format).internalFormat;
    }
    state.api->GL().BindImageTexture(GLuint(unit), name, 0, GL_TRUE, 0, GL_WRITE_ONLY, internalFormat);
}

void GfxDeviceGLES::SetRandomWriteTarget(int index, TextureID texture, ComputeBufferID buffer)
{
    if (!ValidRandomWriteIndex(index))
        return;
    m_RandomWrites.highest = std::max(m_RandomWrites.highest, index);
    m_RandomWrites.textures[index] = texture;
    m_RandomWrites.buffers[index] = buffer;
}

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    SetRandomWriteTarget(index, texture, ComputeBufferID());
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    SetRandomWriteTarget(index, TextureID(), buffer);
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int i = 0; i <= m_RandomWrites.highest; ++i)
    {
        m_RandomWrites.textures[i] = TextureID();
        m_RandomWrites.buffers[i] = ComputeBufferID();
    }
    m_RandomWrites.highest = -1;
}

bool GfxDeviceGLES::HasActiveRandomWriteTarget() const
{
    return m_RandomWrites.highest != -1;
}

void GfxDeviceGLES::BindRandomWriteTargets()
{
    for (int i = 0; i <= m_RandomWrites.highest; ++i)
    {
        if (m_RandomWrites.textures[i].IsValid())
            BindRandomWriteImageGLES(m_State, m_RandomWrites.textures[i], i);
        else if (m_RandomWrites.buffers[i].IsValid())
            ReportUnavailable("a compute buffer as a random-write target");
    }
}
