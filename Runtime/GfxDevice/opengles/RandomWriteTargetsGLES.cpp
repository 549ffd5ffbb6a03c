// Random-write targets of fragment shaders on the OpenGL ES device: textures
// bound as write-only images and compute buffers as storage before each draw.

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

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

// Copies the GL name and internal format out under the map's read lock and makes the GL call after
// the lock is gone. A texture without a record or GL name leaves the unit's earlier binding as it
// was.
void BindRandomWriteImageGLES(DeviceStateGLES& state, TextureID texture, int unit, int level)
{
    GLuint name = 0;
    GLenum internalFormat = 0;
    {
        TextureIdMap::ReadScope lock;
        TextureRecordGLES* record = static_cast<TextureRecordGLES*>(TextureIdMap::Find(texture));
        if (record == nullptr || record->name == 0)
            return;
        // Has to run before the stamp is replaced below: the barrier is decided from the stamp of
        // the previous write.
        state.barriers.MarkIfWritten(record->lastWritten, GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        record->lastWritten = state.barriers.WriteStamp();
        name = record->name;
        internalFormat = state.api->Tables().GetFormatDesc(record->format).internalFormat;
        // The level comes from a script: one the texture lacks binds its last.
        level = std::clamp(level, 0, std::max(record->mipCount - 1, 0));
    }
    // With mipCount 4 a level of 9 has become 3, and with mipCount 0 it is 0. GL_TRUE binds the
    // level with all its layers, so the layer argument 0 has no effect.
    state.api->GL().BindImageTexture(GLuint(unit), name, level, GL_TRUE, 0, GL_WRITE_ONLY, internalFormat);
}

// Only records the target; GL sees it in BindRandomWriteTargets. Both slots are written, so a
// buffer replaces an earlier texture at the same index and the other way round.
void GfxDeviceGLES::SetRandomWriteTarget(int index, TextureID texture, ComputeBufferID buffer)
{
    if (!ValidRandomWriteIndex(index))
        return;
    // Grows until the next clear: index 5 and then 2 leave 5, and the loops then visit slots 0 to
    // 5.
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

// The slot index doubles as image unit or storage binding. A valid texture wins over a buffer, and
// slots with neither are passed over.
void GfxDeviceGLES::BindRandomWriteTargets()
{
    for (int i = 0; i <= m_RandomWrites.highest; ++i)
    {
        if (m_RandomWrites.textures[i].IsValid())
            BindRandomWriteImageGLES(m_State, m_RandomWrites.textures[i], i);
        else if (m_RandomWrites.buffers[i].IsValid() && m_ActiveProgramParams != nullptr &&
                 size_t(i) < m_ActiveProgramParams->m_Buffers.size())
        {
            // The program's storage block at that binding brings its counter.
            int counterBinding = -1;
            int counterOffset = -1;
            // Without a matching parameter both counter values stay -1; with several, the last one
            // counts.
            for (const GpuProgramParameters::BufferParameter& parameter : m_ActiveProgramParams->m_Buffers)
                if (parameter.index == i)
                {
                    counterBinding = parameter.valueA;
                    counterOffset = parameter.valueB;
                }
            BindComputeBuffer(m_RandomWrites.buffers[i], i, counterBinding, counterOffset, false, true);
        }
    }
}
