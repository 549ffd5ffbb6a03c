/*
 * Recycles GL buffer objects so that the CPU does not write into memory the GPU may still read. A
 * wrapper creates its GL storage on first need and stamps itself with the pool's frame number when
 * it is written or drawn from. On release the pool compares the drawn stamp with the last finished
 * frame and files the buffer as pending or free. The per-frame advance moves finished buffers to
 * the free lists, from which acquisition takes the closest size. GL calls go through the current
 * API layer, so a layer must be current.
 */
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace
{
BufferManagerGLES* s_BufferManager = nullptr;

// Indexed by usage value, so the order must follow the usage enum: entry 3, the copy-vertex usage,
// gives GL_STATIC_COPY.
constexpr GLenum kUsageHints[kDataBufferUsageCountGLES] = {
    GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW,  GL_STATIC_COPY,  GL_STATIC_DRAW,  GL_DYNAMIC_DRAW,
    GL_STREAM_DRAW, GL_STATIC_DRAW,  GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW,
};

bool IsValidUsage(int usage)
{
    return usage >= 0 && usage < kDataBufferUsageCountGLES;
}

ApiLayerGLES& API()
{
    return *ApiLayerGLES::GetCurrent();
}

BufferKindGLES UpdateKind()
{
    return GetGraphicsCaps().gles.hasCopyBuffer ? kBufferCopyWrite : kBufferArray;
}
} // namespace

GLenum BufferUsageHintGLES(int usage)
{
    if (!IsValidUsage(usage))
    {
        PrintfConsole("ERROR: Invalid DataBufferGLES usage: %d\n", usage);
        return GL_DYNAMIC_DRAW;
    }
    return kUsageHints[usage];
}

BufferKindGLES BufferTargetForUsageGLES(int usage)
{
    // The copy-vertex usage, 3, lies between the two ranges and so takes the update kind even
    // here, as do the uniform and compute usages.
    if (GetGraphicsCaps().gles.bindsBufferOwnTarget)
    {
        if (usage >= kDataBufferStaticVertex && usage <= kDataBufferStreamVertex)
            return kBufferArray;
        if (usage >= kDataBufferStaticIndex && usage <= kDataBufferStreamIndex)
            return kBufferElementArray;
    }
    return UpdateKind();
}

DataBufferGLES::DataBufferGLES(BufferManagerGLES& pool, size_t size, int usage, bool clear)
    : m_Pool(pool), m_Size(size), m_Usage(usage), m_UsageHint(BufferUsageHintGLES(usage))
{
    // Without clear no GL object exists yet: the name stays 0 until the first upload, map or copy
    // into the buffer allocates m_Size bytes.
    if (clear)
    {
        Recreate(size, nullptr);
        API().ClearBuffer(m_Name, BufferTargetForUsageGLES(m_Usage), 0, GLsizeiptr(size));
    }
}

DataBufferGLES::~DataBufferGLES()
{
    // The name is 0 when storage was never allocated, or when the pool zeroed it because the
    // context is gone; GL is not called then.
    if (m_Name != 0)
        API().DeleteBuffer(m_Name);
}

void DataBufferGLES::Recreate(size_t size, const void* data)
{
    const BufferKindGLES kind = BufferTargetForUsageGLES(m_Usage);
    // An existing object keeps its name and gets new storage, so the old contents are lost, also
    // when the data is null.
    if (m_Name != 0)
        API().BufferData(m_Name, kind, GLsizeiptr(size), data, m_UsageHint);
    else
        m_Name = API().CreateBuffer(kind, GLsizeiptr(size), data, m_UsageHint);
    m_Size = size;
    m_AllocatedFrame = m_Pool.GetCurrentFrame();
    m_StorageAllocated = true;
}

void DataBufferGLES::EnsureSize(size_t size)
{
    // Grows but does not shrink. Growing drops the contents, because the new storage is specified
    // without data.
    if (!m_StorageAllocated || m_Size < size)
        Recreate(size, nullptr);
}

void DataBufferGLES::Upload(size_t offset, size_t size, const void* data)
{
    if (!m_StorageAllocated)
    {
        // A whole first upload is the allocation itself.
        if (offset == 0 && size == m_Size)
        {
            Recreate(size, data);
            RecordUpdate();
            return;
        }
        Recreate(m_Size, nullptr);
    }
    // Null data on a partial first upload still allocates the storage, and the update frame is
    // stamped although no bytes were copied.
    if (data != nullptr)
        API().BufferSubData(m_Name, BufferTargetForUsageGLES(m_Usage), GLintptr(offset), GLsizeiptr(size), data);
    RecordUpdate();
}

void DataBufferGLES::RecordUpdate()
{
    m_UpdatedFrame = m_Pool.GetCurrentFrame();
}

void* DataBufferGLES::Map(size_t offset, size_t length, GLbitfield access)
{
    if (!m_StorageAllocated)
        Recreate(m_Size, nullptr);
    void* mapped =
        API().MapBufferRange(m_Name, BufferTargetForUsageGLES(m_Usage), GLintptr(offset), GLsizeiptr(length), access);
    // Remembered for Unmap: a mapping for reading alone changes nothing, so it must not stamp the
    // update frame.
    m_MappedReadOnly = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    return mapped;
}

void DataBufferGLES::FlushMappedRange(size_t offset, size_t length)
{
    if (GetGraphicsCaps().gles.hasMapBufferRange)
        API().FlushMappedBufferRange(m_Name, BufferTargetForUsageGLES(m_Usage), GLintptr(offset), GLsizeiptr(length));
}

void DataBufferGLES::Unmap()
{
    API().UnmapBuffer(m_Name, BufferTargetForUsageGLES(m_Usage));
    if (!m_MappedReadOnly)
        RecordUpdate();
    m_MappedReadOnly = false;
}

void DataBufferGLES::CopySubData(const DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset,
                                 size_t size)
{
    if (!m_StorageAllocated)
        Recreate(m_Size, nullptr);
    API().CopyBufferSubData(source.m_Name, m_Name, GLintptr(sourceOffset), GLintptr(destinationOffset),
                            GLsizeiptr(size));
    RecordUpdate();
}

void DataBufferGLES::RecordRender()
{
    // This stamp alone decides whether the buffer is in use; the update stamp plays no part. A
    // buffer drawn from in frame 7 is in use while the completed frame is 6 and idle once it
    // reaches 7.
    m_UsedFrame = m_Pool.GetCurrentFrame();
}

bool DataBufferGLES::IsInUse() const
{
    return m_Pool.IsInUse(m_UsedFrame);
}

void DataBufferGLES::Release()
{
    m_Pool.ReleaseBuffer(this);
}

BufferManagerGLES::BufferManagerGLES() : m_Pending(kMemGfxDevice) {}

BufferManagerGLES::~BufferManagerGLES()
{
    DeleteEverything(true);
}

size_t BufferManagerGLES::GetFreeCount(int usage) const
{
    return IsValidUsage(usage) ? m_Free[usage].size() : 0;
}

DataBufferGLES* BufferManagerGLES::AcquireBuffer(size_t size, int usage, bool clear)
{
    // A negative capability value is clamped to 0 before the conversion, which would otherwise
    // turn it into a huge size.
    const size_t minimum = size_t(std::max<int64_t>(GetGraphicsCaps().gles.minBufferSize, 0));
    const bool exact = usage == kDataBufferCompute;
    if (IsValidUsage(usage))
    {
        FreeList& list = m_Free[usage];
        const FreeList::iterator found = list.lower_bound(size);
        // Spare room is limited to half the request, or to the minimum size if that is larger.
        // With a minimum of 0, a request of 1000 bytes accepts a free buffer of up to 1500; one of
        // 1600 stays in the list and a new buffer of 1000 is made. Compute buffers must match
        // exactly.
        const size_t limit = exact ? size : std::max(size * 3 / 2, minimum);
        if (found != list.end() && found->first <= limit)
        {
            DataBufferGLES* buffer = found->second;
            list.erase(found);
            if (clear)
            {
                // A free buffer may never have had storage, so it is allocated at its full size
                // first. The clear then covers the requested bytes, and any spare bytes beyond
                // them keep what they held.
                buffer->EnsureSize(buffer->m_Size);
                API().ClearBuffer(buffer->m_Name, BufferTargetForUsageGLES(usage), 0, GLsizeiptr(size));
            }
            return buffer;
        }
    }
    const size_t made = exact ? size : std::max(size, minimum);
    return CORVA_NEW(DataBufferGLES, kMemGfxDevice)(*this, made, usage, clear);
}

void BufferManagerGLES::ReleaseBuffer(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    // A buffer of an invalid usage has no free list to wait in.
    if (!IsValidUsage(buffer->m_Usage))
    {
        CORVA_DELETE(buffer, kMemGfxDevice);
        return;
    }
    // A pending buffer keeps its used frame, and AdvanceFrame tests it again until the GPU has
    // passed that frame.
    if (buffer->IsInUse())
        m_Pending.push_back(buffer);
    else
        m_Free[buffer->m_Usage].emplace(buffer->m_Size, buffer);
}

void BufferManagerGLES::ReadFences()
{
    const EntryPointsGLES& gl = API().GL();
    // Fences are queued in frame order, so the first unsignalled one ends the search. The zero
    // timeout makes this a poll that does not stall the CPU.
    while (!m_Fences.empty())
    {
        const Fence& oldest = m_Fences.front();
        if (gl.ClientWaitSync(oldest.sync, 0, 0) != GL_ALREADY_SIGNALED)
            break;
        m_CompletedFrame = oldest.frame;
        gl.DeleteSync(oldest.sync);
        m_Fences.pop_front();
    }
    // The new fence closes the frame that is ending, so this must run before AdvanceFrame raises
    // the current frame number.
    m_Fences.push_back(Fence{gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame});
}

void BufferManagerGLES::AdvanceFrame()
{
    if (GetGraphicsCaps().gles.isES3OrLater)
        ReadFences();
    else
        ++m_CompletedFrame;
    ++m_CurrentFrame;

    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (buffer->IsInUse())
        {
            ++i;
            continue;
        }
        m_Free[buffer->m_Usage].emplace(buffer->m_Size, buffer);
        // The last entry fills the gap and the index stays put, so the moved buffer is tested
        // next. The order of the pending list does not matter.
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
    }

    if (m_CurrentFrame % 10 == 0)
        PruneFreeLists();
}

void BufferManagerGLES::PruneFreeLists()
{
    for (FreeList& list : m_Free)
    {
        for (FreeList::iterator it = list.begin(); it != list.end();)
        {
            DataBufferGLES* buffer = it->second;
            const uint32_t used = buffer->m_UsedFrame;
            // Large buffers leave sooner: up to 50 frames at 300,000 bytes.
            const float idle =
                float(uint32_t(m_CurrentFrame - used)) + std::min(float(buffer->m_Size) * 0.00016666666f, 50.0f);
            const bool finished = m_CurrentFrame < used || m_CompletedFrame >= used;
            if (idle >= 59.0f && finished)
            {
                CORVA_DELETE(buffer, kMemGfxDevice);
                it = list.erase(it);
            }
            else
                ++it;
        }
    }
}

void BufferManagerGLES::DeleteEverything(bool deleteGLObjects)
{
    auto drop = [deleteGLObjects](DataBufferGLES* buffer)
    {
        // Zeroing the name makes the destructor skip the GL delete. Buffers still held by callers
        // are in neither list and are not reached here.
        if (!deleteGLObjects)
            buffer->m_Name = 0;
        CORVA_DELETE(buffer, kMemGfxDevice);
    };
    for (DataBufferGLES* buffer : m_Pending)
        drop(buffer);
    m_Pending.clear();
    for (FreeList& list : m_Free)
    {
        for (auto& entry : list)
            drop(entry.second);
        list.clear();
    }
    if (deleteGLObjects)
        for (const Fence& fence : m_Fences)
            API().GL().DeleteSync(fence.sync);
    m_Fences.clear();
}

void BufferManagerGLES::DropAll()
{
    DeleteEverything(false);
}

BufferManagerGLES& GetBufferManagerGLES()
{
    if (s_BufferManager == nullptr)
        s_BufferManager = CORVA_NEW(BufferManagerGLES, kMemGfxDevice)();
    return *s_BufferManager;
}

void ReleaseBufferManagerGLES()
{
    if (s_BufferManager == nullptr)
        return;
    // Buffers keep a reference to their pool, so those still held by callers must not be released,
    // written or drawn from after this. A later request for the pool makes a new one.
    CORVA_DELETE(s_BufferManager, kMemGfxDevice);
    s_BufferManager = nullptr;
}
