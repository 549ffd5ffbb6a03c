#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"

// Reads a file in blocks through two cache slots. With read-ahead the slots
// alternate: while block n is in use in one, block n + 1 is read into the
// other. Without it every block goes through slot 1, read when it is locked
// and not already there. Reads go through the AsyncReadManager, which must
// exist while the cacher reads; without it every read fails.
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
    struct Slot
    {
        uint8_t* buffer = nullptr;
        int32_t block = -1;
        bool locked = false;
        AsyncReadCommand read;
    };

    void LoadBlock(int slot, int32_t block);
    static void Issue(AsyncReadCommand& command, void* buffer, uint64_t offset, uint64_t size);
    static void ReadSync(AsyncReadCommand& command);
    static void WaitForCompletion(AsyncReadCommand& command);

    MemLabel m_Label;
    uint32_t m_CacheSize;
    uint64_t m_FileSize;
    core::string m_Path;
    bool m_ReadAhead;
    Slot m_Slots[2];
    AsyncReadCommand m_DirectRead;
};
