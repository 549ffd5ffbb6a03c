#pragma once

// The uniform buffers of shader constants: one entry per (constant-buffer
// name, size) with a CPU shadow that SetData writes and a pooled buffer that
// UpdateBuffers fills before a draw, only where the shadow changed. A busy
// buffer is swapped for an idle one before it is written.

#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>

class DataBufferGLES;

class ConstantBuffersGLES
{
public:
    ConstantBuffersGLES() = default;
    ~ConstantBuffersGLES();
    ConstantBuffersGLES(const ConstantBuffersGLES&) = delete;
    ConstantBuffersGLES& operator=(const ConstantBuffersGLES&) = delete;

    // The entry of (name id, size), made when new; data (or zeros) fills the
    // shadow and marks it dirty. Returns its index.
    int AddBuffer(int nameID, int size, const void* data);
    int FindBuffer(int nameID, int size) const;
    // Sets the binding point when it is not negative; the entry's index or -1.
    int SetBinding(int nameID, int bindingPoint, int size);
    void ResetBindings();
    // Writes into the shadow; only a change marks the entry dirty. A write
    // past the entry's size, or without data, is refused (a write past it is
    // reported once per entry).
    void SetData(int index, size_t offset, const void* data, size_t length);
    // Uploads the dirty entries and binds every entry that has a binding point.
    void UpdateBuffers();
    // After a draw: the bound entries' buffers record the frame as used.
    void RecordRender();
    // Before the pool forgets the GL names of a lost context: every entry
    // gives its buffer back and takes a new one at its next upload, which
    // writes the whole shadow.
    void ReleaseBuffers();
    void Clear();

    int GetCount() const { return int(m_Entries.size()); }
    bool IsDirty(int index) const { return m_Entries[index].dirty; }
    int GetBinding(int index) const { return m_Entries[index].binding; }
    // Null between ReleaseBuffers and the next upload.
    const DataBufferGLES* GetDataBuffer(int index) const { return m_Entries[index].buffer; }
    const uint8_t* GetShadow(int index) const { return m_Entries[index].shadow; }

private:
    struct Key
    {
        int nameID;
        int size;
    };
    struct Entry
    {
        uint8_t* shadow;
        int size;
        DataBufferGLES* buffer;
        int16_t binding;
        bool dirty;
        bool reportedOverrun;
    };

    dynamic_array<Entry> m_Entries{kMemGfxDevice};
    dynamic_array<Key> m_Keys{kMemGfxDevice};
};
