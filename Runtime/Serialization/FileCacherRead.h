#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Serialization/CacheReaderBase.h"

// Reads a file in blocks through two cache slots. With read-ahead the slots
// alternate: while block n is in use in one, block n + 1 is read into the
// other. Without it every block goes through slot 1, read when it is locked
// and not already there.
class FileCacherRead : public CacheReaderBase
{
public:
    FileCacherRead(MemLabel label, const char* path, uint32_t cacheSize, bool readAhead);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    void Read(void* data, uint64_t position, uint64_t size) override;
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint32_t GetCacheSize() const override { return m_CacheSize; }
    core::string GetPathName() const override { return m_Path; }
    uint64_t GetFileLength() const override { return m_FileSize; }
    void* GetAddressOfMemory() override;

    // The block a slot holds, -1 for none.
    int32_t GetSlotBlock(int slot) const { return m_Slots[slot].block; }

private:
    enum ReadStatus : int32_t
    {
        kReadDone = 0,
        kReadInProgress = 1,
        kReadFailed = 2,
        kReadNotIssued = 3,
    };

    // One read of a byte range of the file, as the read service takes it.
    struct ReadCommand
    {
        void* buffer = nullptr;
        uint64_t size = 0;
        uint64_t offset = 0;
        int32_t status = kReadNotIssued;
    };

    struct Slot
    {
        uint8_t* buffer = nullptr;
        int32_t block = -1;
        bool locked = false;
        ReadCommand read;
    };

    void LoadBlock(int slot, int32_t block);
    void Issue(ReadCommand& command, void* buffer, uint64_t offset, uint64_t size);

    // The read service's calls. Until the asynchronous read manager exists they
    // all run on the calling thread over one open file.
    void ReadSync(ReadCommand& command);
    void ReadAsync(ReadCommand& command);
    void WaitForCompletion(ReadCommand& command);
    void CloseCachedFile();

    MemLabel m_Label;
    uint32_t m_CacheSize;
    uint64_t m_FileSize;
    core::string m_Path;
    bool m_ReadAhead;
    Slot m_Slots[2];
    ReadCommand m_DirectRead;
    File m_File;
};
