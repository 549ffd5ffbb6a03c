/*
 * Recycles port records through one lock-free stack per size class, with atomic counts of records
 * allocated and in use. Acquire pops a record, or allocates one and raises the refill flag; a
 * later Refill stocks the classes that ran empty. Reset creates the stacks; before it and after
 * Shutdown, records come from the heap and go back to it.
 */
#include "Runtime/Director/PortStoragePool.h"

#include "Runtime/Core/Memory/MemoryManager.h"

static_assert(offsetof(PortStorage, link) == 0, "the stack link comes first");

namespace
{
constinit PortStoragePool s_PortStoragePool;

PortStorage* FromLink(LockFreeNode* node)
{
    // Valid because link sits at offset 0. Null stays null, which Acquire relies on when the stack
    // is empty.
    return reinterpret_cast<PortStorage*>(node);
}
} // namespace

PortStorage::PortStorage(int32_t sizeClass_)
    : link{nullptr}, inputs(kMemDynamicArray), outputs(kMemDynamicArray), sizeClass(sizeClass_)
{
    inputs.reserve(PortStoragePool::CapacityOfClass(sizeClass_));
    outputs.reserve(PortStoragePool::CapacityOfClass(sizeClass_));
}

PortStoragePool& GetPortStoragePool()
{
    return s_PortStoragePool;
}

PortStorage* PortStoragePool::CreateRecord(int32_t sizeClass)
{
    PortStorage* record = CORVA_NEW(PortStorage, kMemDirector)(sizeClass);
    // A new record counts as in use at once; Refill, which shelves it instead, takes that second
    // count back.
    m_AllocatedCount[sizeClass].fetch_add(1, std::memory_order_acq_rel);
    m_InUseCount[sizeClass].fetch_add(1, std::memory_order_acq_rel);
    return record;
}

void PortStoragePool::FreeRecord(PortStorage* record)
{
    CORVA_DELETE(record, kMemDirector);
}

PortStorage* PortStoragePool::Acquire(int32_t sizeClass)
{
    PortStorage* record = nullptr;
    if (LockFreeStack* stack = m_FreeStacks[sizeClass])
        record = FromLink(stack->Pop());
    if (record != nullptr)
        m_InUseCount[sizeClass].fetch_add(1, std::memory_order_acq_rel);
    else
    {
        record = CreateRecord(sizeClass);
        int32_t seen = m_RefillRequested.load(std::memory_order_relaxed);
        // Repeats until the exchange succeeds. A failure reloads seen, so a flag that is already 1
        // is simply exchanged 1 for 1.
        while (!m_RefillRequested.compare_exchange_weak(seen, 1, std::memory_order_acq_rel))
        {
        }
    }
    // Release leaves the old entries in place, so a reused record is emptied here.
    record->inputs.clear();
    record->outputs.clear();
    return record;
}

void PortStoragePool::Release(PortStorage* record)
{
    if (record == nullptr)
        return;
    const int32_t sizeClass = record->sizeClass;
    m_InUseCount[sizeClass].fetch_add(-1, std::memory_order_acq_rel);
    if (LockFreeStack* stack = m_FreeStacks[sizeClass])
    {
        stack->Push(&record->link);
        return;
    }
    // A playable that outlives the runtime: no pool to keep the record.
    m_AllocatedCount[sizeClass].fetch_add(-1, std::memory_order_acq_rel);
    FreeRecord(record);
}

PortStorage* PortStoragePool::Grow(PortStorage* record)
{
    // The largest class has no successor: the same record comes back with its array capacities
    // doubled, and keeps its class.
    if (record->sizeClass >= kLargestSizeClass)
    {
        record->inputs.reserve(record->inputs.capacity() * 2);
        record->outputs.reserve(record->outputs.capacity() * 2);
        return record;
    }
    PortStorage* larger = Acquire(record->sizeClass + 1);
    larger->inputs.assign(record->inputs.begin(), record->inputs.end());
    larger->outputs.assign(record->outputs.begin(), record->outputs.end());
    // The old record may be reused from here on, so the caller must switch to the returned pointer
    // and drop references into the old arrays.
    Release(record);
    return larger;
}

void PortStoragePool::Refill()
{
    if (!IsRefillRequested())
        return;
    for (int32_t sizeClass = 0; sizeClass < kSizeClassCount; ++sizeClass)
    {
        LockFreeStack* stack = m_FreeStacks[sizeClass];
        const int32_t allocated = GetAllocatedCount(sizeClass);
        // Skips a class that has allocated nothing or still has a free record.
        if (stack == nullptr || allocated < 1 || !stack->IsEmpty())
            continue;
        // With the factor 1.0 that Reset sets, a class with 8 allocated records gains 8 more; the
        // cast drops any fraction.
        const int32_t added = static_cast<int32_t>(static_cast<float>(allocated) * m_GrowthFactor);
        for (int32_t i = 0; i < added; ++i)
        {
            PortStorage* record = CreateRecord(sizeClass);
            m_InUseCount[sizeClass].fetch_add(-1, std::memory_order_acq_rel);
            stack->Push(&record->link);
        }
    }
    m_RefillRequested.store(0, std::memory_order_release);
}

void PortStoragePool::Reset()
{
    for (int32_t sizeClass = 0; sizeClass < kSizeClassCount; ++sizeClass)
    {
        if (m_FreeStacks[sizeClass] == nullptr)
            m_FreeStacks[sizeClass] = CreateLockFreeStack();
        m_AllocatedCount[sizeClass].store(0, std::memory_order_release);
        m_InUseCount[sizeClass].store(0, std::memory_order_release);
    }
    m_GrowthFactor = 1.0f;
    m_RefillRequested.store(0, std::memory_order_release);
}

void PortStoragePool::Shutdown()
{
    for (LockFreeStack*& stack : m_FreeStacks)
    {
        if (stack == nullptr)
            continue;
        // Reaches only records lying in the stack. Those still held elsewhere are freed by
        // Release, which then finds no stack.
        while (LockFreeNode* node = stack->Pop())
            FreeRecord(FromLink(node));
        DestroyLockFreeStack(stack);
        stack = nullptr;
    }
}
