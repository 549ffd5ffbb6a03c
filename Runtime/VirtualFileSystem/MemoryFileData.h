#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/ThreadSharedObject.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <cstdint>

// Reference-counted bytes of an in-memory file, shared by open memory files
// and memory-file-system nodes. Every operation but the destructor runs
// under the contents' own recursive mutex.
class MemoryFileData : public ThreadSharedObject<MemoryFileData>
{
public:
    explicit MemoryFileData(MemLabel label) : ThreadSharedObject<MemoryFileData>(label) {}
    virtual ~MemoryFileData() = default;

    // Keeps the mutex until UnlockContents; the bytes come as one block
    // (null when empty).
    virtual bool LockContents(void** outPointer) = 0;
    virtual void UnlockContents(void* pointer) = 0;
    // The caller keeps offset within the size.
    virtual uint64_t Read(uint64_t offset, uint64_t size, void* destination) = 0;
    virtual uint64_t Write(uint64_t offset, uint64_t size, const void* source) = 0;
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;
    // A private copy of the same kind, labelled kMemFile, count 1.
    virtual MemoryFileData* Clone() = 0;

protected:
    Mutex m_Mutex;
};

// Bytes in fixed-size blocks allocated as they are written; a block never
// written reads as zeros. Stored bytes never move.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    static constexpr uint64_t kDefaultBlockSize = 8192;

    MultiBlocksMemoryFileData(MemLabel label, uint64_t blockSize);
    ~MultiBlocksMemoryFileData() override;

    bool LockContents(void** outPointer) override;
    void UnlockContents(void* pointer) override;
    uint64_t Read(uint64_t offset, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t offset, uint64_t size, const void* source) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

    // The block list, null entries for blocks never written.
    const dynamic_array<uint8_t*>& GetBlocks() const { return m_Blocks; }

private:
    uint8_t* AllocateBlock();

    MemLabel m_BlockLabel;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_BlockSize;
    uint64_t m_Total;
};

// Bytes in one buffer, which may be the caller's memory. Writes never pass
// the end of memory the contents do not own.
class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    // With a pointer and a size: over that memory, freed with the label only
    // when taking ownership. With a size only: an owned empty buffer of that
    // capacity. With neither: empty.
    SingleBlockMemoryFileData(MemLabel label, void* pointer, uint64_t size, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    bool LockContents(void** outPointer) override;
    void UnlockContents(void* pointer) override;
    uint64_t Read(uint64_t offset, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t offset, uint64_t size, const void* source) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

private:
    bool OwnsBytes() const { return m_Bytes.owns_data() || m_Adopted != nullptr; }
    void Reserve(uint64_t capacity);

    MemLabel m_Label;
    dynamic_array<uint8_t> m_Bytes;
    // Caller memory taken over: the array refers to it without owning it,
    // so it is freed here once the bytes move or the contents go.
    void* m_Adopted;
};
