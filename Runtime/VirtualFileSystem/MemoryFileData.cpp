/*
 * Keeps file bytes in memory in two layouts behind one interface. The first spreads them over
 * fixed-size blocks listed in m_Blocks, where a null entry stands for a block of zeros not yet
 * allocated, so growth never moves stored bytes. The second uses one contiguous array, which can
 * sit over a buffer supplied by the caller and move to a larger one when it grows. Reads, writes
 * and size changes hold m_Mutex while they run, but LockContents keeps it held until the matching
 * UnlockContents.
 */
#include "Runtime/VirtualFileSystem/MemoryFileData.h"

#include <cstring>

namespace
{
constexpr size_t kInitialBlockListCapacity = 64;
constexpr size_t kBlockAlignment = 16;

uint64_t Min(uint64_t a, uint64_t b)
{
    return a < b ? a : b;
}
} // namespace

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabel label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockLabel(label), m_Blocks(label), m_BlockSize(blockSize), m_Total(0)
{
    m_Blocks.reserve(kInitialBlockListCapacity);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (uint8_t* block : m_Blocks)
    {
        if (block != nullptr)
            FreeWithLabel(block, m_BlockLabel);
    }
}

// Blocks start zeroed, so bytes never written read as zeros.
uint8_t* MultiBlocksMemoryFileData::AllocateBlock()
{
    uint8_t* block = static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(m_BlockLabel, size_t(m_BlockSize), kBlockAlignment));
    std::memset(block, 0, size_t(m_BlockSize));
    return block;
}

bool MultiBlocksMemoryFileData::LockContents(void** outPointer)
{
    m_Mutex.Lock();
    // Empty contents yield null but still return with the mutex held, so the caller has to unlock
    // in this case too.
    if (m_Total == 0)
    {
        *outPointer = nullptr;
    }
    else if (m_Total <= m_BlockSize)
    {
        // The only block may never have been written; it needs real memory before its address can
        // be handed out.
        if (m_Blocks[0] == nullptr)
            m_Blocks[0] = AllocateBlock();
        *outPointer = m_Blocks[0];
    }
    else
    {
        // Several blocks are not contiguous, so the caller gets a joined copy, and changes made to
        // it do not reach the blocks. Read locks m_Mutex again on this thread, so Mutex has to let
        // its holder re-enter.
        void* copy = CORVA_MALLOC(m_BlockLabel, size_t(m_Total));
        Read(0, m_Total, copy);
        *outPointer = copy;
    }
    return true;
}

void MultiBlocksMemoryFileData::UnlockContents(void* pointer)
{
    // A pointer other than the first block must be the joined copy, which is freed here; the first
    // block still belongs to the contents.
    if (pointer != nullptr && (m_Blocks.empty() || pointer != m_Blocks[0]))
        FreeWithLabel(pointer, m_BlockLabel);
    m_Mutex.Unlock();
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t offset, uint64_t size, void* destination)
{
    ScopedLock lock(m_Mutex);
    // This test also keeps the subtraction below from wrapping.
    if (offset >= m_Total)
        return 0;
    size = Min(size, m_Total - offset);

    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t copied = 0;
    // With 10-byte blocks, reading 12 bytes at offset 25 starts at index 2, inBlock 5: 5 bytes
    // come from block 2, then 7 from the start of block 3.
    uint64_t index = offset / m_BlockSize;
    uint64_t inBlock = offset % m_BlockSize;
    while (copied < size && index < m_Blocks.size())
    {
        const uint64_t count = Min(m_BlockSize - inBlock, size - copied);
        if (m_Blocks[index] != nullptr)
            std::memcpy(out + copied, m_Blocks[index] + inBlock, size_t(count));
        else
            std::memset(out + copied, 0, size_t(count));
        copied += count;
        inBlock = 0;
        ++index;
    }
    return copied;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t offset, uint64_t size, const void* source)
{
    ScopedLock lock(m_Mutex);
    // An end that wraps past 64 bits would give a small block count, so nothing is written.
    if (offset + size < offset)
        return 0;

    // One entry more than an exact multiple needs: an end of 20 with 10-byte blocks gives 3. The
    // spare entry is null and costs no block.
    const uint64_t needed = (offset + size) / m_BlockSize + 1;
    if (m_Blocks.size() < needed)
    {
        if (m_Blocks.capacity() < needed)
        {
            // At least doubling keeps repeated small appends from reallocating the list each time:
            // from capacity 64, needing 65 reserves 128, needing 200 reserves 200.
            const uint64_t doubled = 2 * m_Blocks.capacity();
            m_Blocks.reserve(size_t(needed > doubled ? needed : doubled));
        }
        m_Blocks.resize(size_t(needed), nullptr);
    }

    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t written = 0;
    uint64_t index = offset / m_BlockSize;
    uint64_t inBlock = offset % m_BlockSize;
    while (written < size)
    {
        // Blocks get memory only when bytes land in them, so those skipped by a far offset stay
        // null.
        if (m_Blocks[index] == nullptr)
            m_Blocks[index] = AllocateBlock();
        const uint64_t count = Min(m_BlockSize - inBlock, size - written);
        std::memcpy(m_Blocks[index] + inBlock, in + written, size_t(count));
        written += count;
        inBlock = 0;
        ++index;
    }
    if (offset + size > m_Total)
        m_Total = offset + size;
    return size;
}

void MultiBlocksMemoryFileData::SetSize(uint64_t size)
{
    ScopedLock lock(m_Mutex);
    const uint64_t count = size / m_BlockSize + 1;

    // Bytes cut off now must read as zeros if the contents grow again.
    if (size < m_Total)
    {
        // With 10-byte blocks, cutting 35 bytes to 12 keeps 2 entries, zeroes bytes 2 to 9 of
        // block 1 and frees blocks 2 and 3.
        const uint64_t last = size / m_BlockSize;
        if (last < m_Blocks.size() && m_Blocks[last] != nullptr)
        {
            const uint64_t inBlock = size % m_BlockSize;
            std::memset(m_Blocks[last] + inBlock, 0, size_t(m_BlockSize - inBlock));
        }
    }
    // Must run before the resize, which would drop the only pointers to these blocks.
    for (uint64_t i = count; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] != nullptr)
            FreeWithLabel(m_Blocks[i], m_BlockLabel);
    }
    // When growing, the new entries are null, so a larger size allocates no blocks.
    m_Blocks.resize(size_t(count), nullptr);
    m_Total = size;
}

uint64_t MultiBlocksMemoryFileData::GetSize()
{
    ScopedLock lock(m_Mutex);
    return m_Total;
}

MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    ScopedLock lock(m_Mutex);
    MultiBlocksMemoryFileData* clone = CORVA_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, m_BlockSize);
    clone->m_Total = m_Total;
    clone->m_Blocks.resize(m_Blocks.size(), nullptr);
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        // Null entries stay null in the clone, so it is as sparse as its source.
        if (m_Blocks[i] == nullptr)
            continue;
        // AllocateBlock would zero memory that the copy below overwrites in full.
        clone->m_Blocks[i] =
            static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(clone->m_BlockLabel, size_t(m_BlockSize), kBlockAlignment));
        std::memcpy(clone->m_Blocks[i], m_Blocks[i], size_t(m_BlockSize));
    }
    return clone;
}

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabel label, void* pointer, uint64_t size, bool takeOwnership)
    : MemoryFileData(label), m_Label(label), m_Bytes(label), m_Adopted(nullptr)
{
    if (pointer != nullptr && size != 0)
    {
        // The array works directly on the given memory, with size as its capacity; m_Adopted
        // records that the memory must be freed here later.
        m_Bytes.assign_external(static_cast<uint8_t*>(pointer), size_t(size), size_t(size));
        if (takeOwnership)
            m_Adopted = pointer;
    }
    else if (size != 0)
    {
        // Size without a pointer only sets room aside; the contents stay empty until written.
        m_Bytes.reserve(size_t(size));
    }
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    // The array lets go of the adopted memory before that memory is freed.
    m_Bytes.clear_dealloc();
    if (m_Adopted != nullptr)
        FreeWithLabel(m_Adopted, m_Label);
}

void SingleBlockMemoryFileData::Reserve(uint64_t capacity)
{
    m_Bytes.reserve(size_t(capacity));
    // The array copied adopted memory into a buffer of its own.
    if (m_Adopted != nullptr && m_Bytes.owns_data())
    {
        FreeWithLabel(m_Adopted, m_Label);
        m_Adopted = nullptr;
    }
}

bool SingleBlockMemoryFileData::LockContents(void** outPointer)
{
    // The pointer leads straight into the array, so changes through it alter the contents. It must
    // not be used after unlocking, since a write or resize may move the bytes.
    m_Mutex.Lock();
    *outPointer = m_Bytes.empty() ? nullptr : m_Bytes.data();
    return true;
}

void SingleBlockMemoryFileData::UnlockContents(void*)
{
    m_Mutex.Unlock();
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t offset, uint64_t size, void* destination)
{
    ScopedLock lock(m_Mutex);
    if (offset >= m_Bytes.size())
        return 0;
    const uint64_t count = Min(size, m_Bytes.size() - offset);
    if (count != 0) // an empty read may pass a null destination
        std::memcpy(destination, m_Bytes.data() + offset, size_t(count));
    return count;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t offset, uint64_t size, const void* source)
{
    ScopedLock lock(m_Mutex);
    if (offset + size < offset)
        return 0;
    // When OwnsBytes is false, the write is cut to the existing capacity: with 100 bytes, writing
    // 20 at offset 90 stores 10 and returns 10.
    if (!OwnsBytes())
    {
        const uint64_t capacity = m_Bytes.capacity();
        if (offset >= capacity)
            return 0;
        size = Min(size, capacity - offset);
    }

    const uint64_t end = offset + size;
    if (end > m_Bytes.size())
    {
        if (OwnsBytes())
        {
            const uint64_t capacity = m_Bytes.capacity();
            // Grows to twice the capacity or to the end, whichever is larger: from 100, an end of
            // 120 gives 200 and an end of 250 gives 250. Going through Reserve also frees adopted
            // memory once it is replaced.
            if (capacity < end)
                Reserve(end > 2 * capacity ? end : 2 * capacity);
            // A gap before the written bytes reads as zeros.
            m_Bytes.resize(size_t(end), uint8_t(0));
        }
        else
        {
            // The cut above keeps end within capacity, so the array need not move.
            m_Bytes.resize(size_t(end));
        }
    }
    if (size != 0)
        std::memcpy(m_Bytes.data() + offset, source, size_t(size));
    return size;
}

void SingleBlockMemoryFileData::SetSize(uint64_t size)
{
    ScopedLock lock(m_Mutex);
    if (m_Bytes.capacity() < size)
        Reserve(size);
    if (OwnsBytes())
        m_Bytes.resize(size_t(size), uint8_t(0));
    else
        m_Bytes.resize(size_t(size));
}

uint64_t SingleBlockMemoryFileData::GetSize()
{
    ScopedLock lock(m_Mutex);
    return m_Bytes.size();
}

MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    ScopedLock lock(m_Mutex);
    // A null pointer with a size makes the constructor reserve that much, so the write below fits
    // without growing the array.
    SingleBlockMemoryFileData* clone =
        CORVA_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, nullptr, m_Bytes.size(), false);
    if (!m_Bytes.empty())
        clone->Write(0, m_Bytes.size(), m_Bytes.data());
    return clone;
}
