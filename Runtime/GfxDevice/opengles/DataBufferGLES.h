#pragma once

// GL buffer objects and the process-wide pool that owns them. The GPU may
// still read a buffer written in an earlier frame, so nothing writes into a
// buffer in use: its holder releases it (it waits on the pool's pending list
// until its frame is complete) and takes an idle one. Frames are stamped by
// the pool; fences tell it which frames the GPU has finished.
//
// Main thread only (the thread whose GL context is current); no lock.

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

class BufferManagerGLES;

// Usages of pooled buffers; each has its GL hint and the buffer kind its
// data operations bind to.
enum DataBufferUsageGLES : int
{
    kDataBufferStaticVertex = 0,
    kDataBufferDynamicVertex = 1,
    kDataBufferStreamVertex = 2,
    kDataBufferCopyVertex = 3,
    kDataBufferStaticIndex = 4,
    kDataBufferDynamicIndex = 5,
    kDataBufferStreamIndex = 6,
    kDataBufferUsage7 = 7,
    kDataBufferUniform = 8,
    kDataBufferCompute = 9,
    kDataBufferUsage10 = 10,
    kDataBufferUsageCountGLES = 11,
};

// GL_DYNAMIC_DRAW for an invalid usage, which is reported to the console.
GLenum BufferUsageHintGLES(int usage);
// The kind a usage's data operations bind to: on a Mali GPU the vertex and
// index usages keep their own kinds; everything else takes the update kind
// (copy-write with the copy-buffer capability, else array), as does an
// invalid usage.
BufferKindGLES BufferTargetForUsageGLES(int usage);

class DataBufferGLES
{
public:
    // With clear set, storage of the size is allocated and zero-filled.
    DataBufferGLES(BufferManagerGLES& pool, size_t size, int usage, bool clear);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    // Allocates storage of size with the data (or none).
    void Recreate(size_t size, const void* data);
    void EnsureSize(size_t size);
    void Upload(size_t offset, size_t size, const void* data);
    void RecordUpdate();
    void* Map(size_t offset, size_t length, GLbitfield access);
    void FlushMappedRange(size_t offset, size_t length);
    void Unmap();
    void CopySubData(const DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size);
    void RecordRender();
    bool IsInUse() const;
    // Back to the pool; the pointer must not be used afterwards.
    void Release();

    GLuint GetName() const { return m_Name; }
    size_t GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    GLenum GetUsageHint() const { return m_UsageHint; }
    bool IsStorageAllocated() const { return m_StorageAllocated; }
    uint32_t GetAllocatedFrame() const { return m_AllocatedFrame; }
    uint32_t GetUpdatedFrame() const { return m_UpdatedFrame; }
    uint32_t GetUsedFrame() const { return m_UsedFrame; }

private:
    friend class BufferManagerGLES;

    BufferManagerGLES& m_Pool;
    GLuint m_Name = 0;
    size_t m_Size;
    int m_Usage;
    GLenum m_UsageHint;
    bool m_StorageAllocated = false;
    bool m_MappedReadOnly = false;
    uint32_t m_AllocatedFrame = 0;
    uint32_t m_UpdatedFrame = 0;
    uint32_t m_UsedFrame = 0;
};

class BufferManagerGLES
{
public:
    BufferManagerGLES();
    ~BufferManagerGLES();
    BufferManagerGLES(const BufferManagerGLES&) = delete;
    BufferManagerGLES& operator=(const BufferManagerGLES&) = delete;

    // The smallest idle buffer of the usage that fits within the waste limit,
    // or a new one. The returned buffer may be larger than asked.
    DataBufferGLES* AcquireBuffer(size_t size, int usage, bool clear);
    void ReleaseBuffer(DataBufferGLES* buffer);
    // Once per frame: reads the fences, moves completed pending buffers to
    // the free lists and, every tenth frame, deletes buffers idle for long.
    void AdvanceFrame();
    // Forgets every pooled buffer without touching GL (the context is gone).
    void DropAll();

    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    // Used frame newer than the completed frame (and not ahead of the current one).
    bool IsInUse(uint32_t usedFrame) const { return m_CurrentFrame >= usedFrame && m_CompletedFrame < usedFrame; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    size_t GetFreeCount(int usage) const;
    size_t GetFenceCount() const { return m_Fences.size(); }

private:
    struct Fence
    {
        GLsync sync;
        uint32_t frame;
    };
    typedef std::multimap<size_t, DataBufferGLES*> FreeList;

    void ReadFences();
    void PruneFreeLists();
    void DeleteEverything(bool deleteGLObjects);

    uint32_t m_CurrentFrame = 4;
    uint32_t m_CompletedFrame = 0;
    dynamic_array<DataBufferGLES*> m_Pending;
    FreeList m_Free[kDataBufferUsageCountGLES];
    // Oldest first.
    std::deque<Fence> m_Fences;
};

// The process-wide pool, made on first use.
BufferManagerGLES& GetBufferManagerGLES();
// Deletes every pending and free buffer with its GL name, and the pool.
void ReleaseBufferManagerGLES();
