#include "Runtime/Serialization/FileCacherRead.h"

#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t kCorruptedFileMode = kLogModeError | kLogModeFatal | kLogModeCritical;
constexpr size_t kBufferAlignment = 16;
} // namespace

FileCacherRead::FileCacherRead(MemLabel label, const char* path, uint32_t cacheSize, bool readAhead)
    : m_Label(label), m_CacheSize(cacheSize), m_FileSize(0), m_ReadAhead(readAhead)
{
    FileSystem* fileSystem = GetFileSystem();
    m_Path = fileSystem != nullptr ? fileSystem->ToAbsolutePath(path) : core::string(path);
    {
        FileEntry entry(m_Path.c_str());
        m_FileSize = entry.Size();
        // A handler that cannot tell the size has no data to offer.
        if (m_FileSize == UINT64_MAX)
            m_FileSize = 0;
    }
    for (Slot& slot : m_Slots)
    {
        slot.buffer = static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(m_Label, m_CacheSize, kBufferAlignment));
        slot.read.path = m_Path;
    }
    m_DirectRead.path = m_Path;
}

FileCacherRead::~FileCacherRead()
{
    for (Slot& slot : m_Slots)
    {
        WaitForCompletion(slot.read);
        CORVA_FREE(m_Label, slot.buffer);
    }
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->CloseCachedFile(m_Path.c_str());
}

void FileCacherRead::Issue(AsyncReadCommand& command, void* buffer, uint64_t offset, uint64_t size)
{
    command.buffer = buffer;
    command.offset = offset;
    command.size = size;
}

void FileCacherRead::LoadBlock(int slotIndex, int32_t block)
{
    Slot& slot = m_Slots[slotIndex];
    const uint64_t offset = uint64_t(block) * m_CacheSize;
    slot.block = block;
    if (offset >= m_FileSize)
    {
        // Past the end: an empty block, nothing read.
        Issue(slot.read, slot.buffer, offset, 0);
        slot.read.status.store(AsyncReadCommand::kStatusDone, std::memory_order_relaxed);
        return;
    }
    Issue(slot.read, slot.buffer, offset, std::min<uint64_t>(m_CacheSize, m_FileSize - offset));
    ReadSync(slot.read);
}

void FileCacherRead::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    int slotIndex = -1;
    for (int i = 0; i < 2; ++i)
        if (m_Slots[i].block == block)
            slotIndex = i;
    if (slotIndex < 0)
    {
        for (int i = 1; i >= 0 && slotIndex < 0; --i)
            if (m_Slots[i].read.status.load(std::memory_order_acquire) != AsyncReadCommand::kStatusInProgress)
                slotIndex = i;
        if (slotIndex < 0)
        {
            WaitForCompletion(m_Slots[0].read);
            slotIndex = 0;
        }
        LoadBlock(slotIndex, block);
    }

    Slot& slot = m_Slots[slotIndex];
    // The block may still be on its way from a read-ahead.
    WaitForCompletion(slot.read);
    if (slot.read.status.load(std::memory_order_acquire) == AsyncReadCommand::kStatusFailed)
    {
        // Never serve what the buffer held before: the block reads as zeros,
        // reported once for this read.
        std::memset(slot.buffer, 0, slot.read.size);
        slot.read.status.store(AsyncReadCommand::kStatusDone, std::memory_order_relaxed);
        LogReportFormat(kCorruptedFileMode, 0,
                        "The file '%s' is corrupted! Remove it and launch corva again!\n[Read failed!]",
                        m_Path.c_str());
    }
    slot.locked = true;
    *start = slot.buffer;
    *end = slot.buffer + slot.read.size;

    if (m_ReadAhead)
    {
        Slot& other = m_Slots[1 - slotIndex];
        const int32_t next = block + 1;
        const uint64_t nextOffset = uint64_t(next) * m_CacheSize;
        AsyncReadManager* manager = GetAsyncReadManager();
        if (manager != nullptr &&
            other.read.status.load(std::memory_order_acquire) != AsyncReadCommand::kStatusInProgress &&
            other.block != next && nextOffset < m_FileSize)
        {
            other.block = next;
            Issue(other.read, other.buffer, nextOffset, std::min<uint64_t>(m_CacheSize, m_FileSize - nextOffset));
            manager->Request(other.read);
        }
    }
}

void FileCacherRead::UnlockCacheBlock(int32_t block)
{
    for (Slot& slot : m_Slots)
    {
        if (slot.block == block && slot.locked)
        {
            slot.locked = false;
            return;
        }
    }
}

void FileCacherRead::Read(void* data, uint64_t position, uint64_t size)
{
    const bool beyondEnd = position > m_FileSize || m_FileSize - position < size;
    if (beyondEnd)
        LogReport(kCorruptedFileMode, "m_FileSize - position < size");
    Issue(m_DirectRead, data, position, size);
    ReadSync(m_DirectRead);
    WaitForCompletion(m_DirectRead);
    if (m_DirectRead.status.load(std::memory_order_acquire) == AsyncReadCommand::kStatusDone)
        return;
    // What the file did not deliver reads as zeros: past its end for certain,
    // and all of it when the read failed inside the file.
    const uint64_t inside = beyondEnd ? (position < m_FileSize ? m_FileSize - position : 0) : 0;
    std::memset(static_cast<uint8_t*>(data) + inside, 0, size - inside);
}

void* FileCacherRead::GetAddressOfMemory()
{
    LogReport(kLogModeError, "GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

void FileCacherRead::ReadSync(AsyncReadCommand& command)
{
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->SyncRequest(command);
    else
        command.status.store(AsyncReadCommand::kStatusFailed, std::memory_order_release);
}

void FileCacherRead::WaitForCompletion(AsyncReadCommand& command)
{
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->WaitForCompletion(command);
}
