/*
 * Keeps shader constant blocks in CPU memory and moves them to GL uniform buffers when a draw
 * needs them. AddBuffer makes an entry, SetData edits its shadow and sets the dirty flag,
 * UpdateBuffers uploads and binds, and RecordRender follows the draw. Entries and keys live in two
 * parallel arrays that share one index, which stays valid until Clear empties both.
 */
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>

ConstantBuffersGLES::~ConstantBuffersGLES()
{
    Clear();
}

int ConstantBuffersGLES::FindBuffer(int nameID, int size) const
{
    // The size is part of the key, so a block of the same name with another size is a separate
    // entry: (7, 64) does not match (7, 80).
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i].nameID == nameID && m_Keys[i].size == size)
            return int(i);
    return -1;
}

int ConstantBuffersGLES::AddBuffer(int nameID, int size, const void* data)
{
    // The clamp comes before the lookup, so a size of -5 finds or makes the entry keyed with 0.
    if (size < 0)
        size = 0;
    const int existing = FindBuffer(nameID, size);
    if (existing >= 0)
    {
        Entry& entry = m_Entries[existing];
        if (data != nullptr)
            std::memcpy(entry.shadow, data, size_t(size));
        entry.dirty = true;
        return existing;
    }
    Entry entry;
    // One byte at least, so that an empty block still has a shadow.
    entry.shadow = static_cast<uint8_t*>(CORVA_MALLOC(kMemGfxDevice, size_t(size) + 1));
    if (data != nullptr)
        std::memcpy(entry.shadow, data, size_t(size));
    else
        std::memset(entry.shadow, 0, size_t(size));
    entry.size = size;
    entry.buffer = GetBufferManagerGLES().AcquireBuffer(size_t(size), kDataBufferUniform, false);
    entry.binding = -1;
    entry.dirty = true;
    entry.reportedOverrun = false;
    m_Entries.push_back(entry);
    // Pushed together with the entry, because FindBuffer returns a position in m_Keys that is then
    // used in m_Entries.
    m_Keys.push_back(Key{nameID, size});
    return int(m_Entries.size()) - 1;
}

int ConstantBuffersGLES::SetBinding(int nameID, int bindingPoint, int size)
{
    const int index = FindBuffer(nameID, size);
    if (index >= 0 && bindingPoint >= 0)
        m_Entries[index].binding = int16_t(bindingPoint);
    return index;
}

void ConstantBuffersGLES::ResetBindings()
{
    for (Entry& entry : m_Entries)
        entry.binding = -1;
}

void ConstantBuffersGLES::SetData(int index, size_t offset, const void* data, size_t length)
{
    if (index < 0 || size_t(index) >= m_Entries.size() || data == nullptr)
        return;
    Entry& entry = m_Entries[index];
    // An offset from a malformed program or a value larger than its slot
    // would write past the shadow.
    if (offset > size_t(entry.size) || length > size_t(entry.size) - offset)
    {
        if (!entry.reportedOverrun)
        {
            entry.reportedOverrun = true;
            LogReportFormat(kLogModeError, 0,
                            "Uniform buffer write of %zu bytes at offset %zu is past the buffer's %d bytes", length,
                            offset, entry.size);
        }
        return;
    }
    uint8_t* target = entry.shadow + offset;
    // Four-byte values are compared and written as one word; memcpy through locals keeps this
    // valid at an unaligned offset.
    if (length == 4)
    {
        uint32_t now;
        uint32_t value;
        std::memcpy(&now, target, 4);
        std::memcpy(&value, data, 4);
        if (now == value)
            return;
        std::memcpy(target, &value, 4);
    }
    else
    {
        // Equal bytes leave the dirty flag as it was, which spares an upload; a length of 0 also
        // ends here.
        if (std::memcmp(target, data, length) == 0)
            return;
        std::memcpy(target, data, length);
    }
    entry.dirty = true;
}

void ConstantBuffersGLES::UpdateBuffers()
{
    ApiLayerGLES& api = *ApiLayerGLES::GetCurrent();
    BufferManagerGLES& pool = GetBufferManagerGLES();
    for (Entry& entry : m_Entries)
    {
        if (entry.dirty)
        {
            // Draws already issued may still read a busy buffer, so it goes back to the pool and
            // another one takes the new contents.
            if (entry.buffer != nullptr && entry.buffer->IsInUse())
            {
                entry.buffer->Release();
                entry.buffer = nullptr;
            }
            if (entry.buffer == nullptr)
                entry.buffer = pool.AcquireBuffer(size_t(entry.size), kDataBufferUniform, false);
            entry.buffer->Upload(0, size_t(entry.size), entry.shadow);
            entry.dirty = false;
        }
        // Clean entries are bound too. ReleaseBuffers nulls the buffer but also sets dirty, so the
        // step above has replaced it by now.
        if (entry.binding >= 0)
            api.BindUniformBuffer(entry.binding, entry.buffer->GetName());
    }
}

void ConstantBuffersGLES::RecordRender()
{
    for (Entry& entry : m_Entries)
        if (entry.buffer != nullptr && entry.binding >= 0)
            entry.buffer->RecordRender();
}

void ConstantBuffersGLES::ReleaseBuffers()
{
    for (Entry& entry : m_Entries)
    {
        if (entry.buffer != nullptr)
            entry.buffer->Release();
        entry.buffer = nullptr;
        entry.dirty = true;
    }
}

void ConstantBuffersGLES::Clear()
{
    // The shadows are raw allocations that Entry does not free itself, so they go before the array
    // drops the pointers.
    for (Entry& entry : m_Entries)
    {
        CORVA_FREE(kMemGfxDevice, entry.shadow);
        if (entry.buffer != nullptr)
            entry.buffer->Release();
    }
    m_Entries.clear();
    m_Keys.clear();
}
