/*
 * Moves the cost of deleting objects off the committing thread. PrepareBatchDelete hands out
 * slots, in the ring when it is free and on the heap otherwise; CommitBatchDelete unregisters the
 * objects under the object table lock and then passes the pointers on. Only one batch may hold the
 * ring open, so objects from heap batches committed meanwhile wait in s_Deferred and follow it. A
 * non-null s_Record means that the thread runs; without it the objects are deleted during the
 * commit.
 */
#include "Runtime/Player/BatchDelete.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/Services/Threads/ThreadedStreamBuffer.h"

#include <algorithm>
#include <cstring>

namespace
{
// With 8-byte pointers a full batch takes 8 + 256 * 8 = 2056 bytes, a small part of the ring.
constexpr uint32_t kRingSize = 0x100000;
// The count and its padding: every message starts and ends on 8 bytes, so
// the count never sits in the last 4 bytes of a lap.
constexpr uint32_t kHeaderSize = 8;

struct BatchDeleteRecord
{
    Thread thread;
    ThreadedStreamBuffer stream;
};

BatchDeleteRecord* s_Record = nullptr;
// A batch whose slots lie in the ring and that is not yet published: no
// other batch may write into the ring meanwhile.
bool s_StreamBatchOpen = false;
// Objects unregistered by batches that could not use the ring while another
// batch held it open; they follow it into the ring.
dynamic_array<Object*>* s_Deferred = nullptr;

void* DeletionThreadBody(void* userData)
{
    ThreadedStreamBuffer& stream = static_cast<BatchDeleteRecord*>(userData)->stream;
    for (;;)
    {
        const void* header = stream.GetReadDataPointer(kHeaderSize);
        uint32_t count = 0;
        if (header != nullptr)
            std::memcpy(&count, header, sizeof(count));
        // A null header leaves count at 0 as well, so it ends the thread just as the stop message
        // does.
        if (count == 0)
        {
            stream.EndRead();
            break;
        }
        const void* slots = stream.GetReadDataPointer(count * sizeof(Object*));
        if (slots != nullptr)
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                Object* object;
                std::memcpy(&object, static_cast<const uint8_t*>(slots) + i * sizeof(Object*), sizeof(object));
                if (object != nullptr)
                    DeleteObjectMemory(object);
            }
        }
        // The slots are read in place, so the message is released only after the last pointer has
        // been used.
        stream.EndRead();
    }
    return nullptr;
}

// Writes the count and returns the slots without publishing them: the caller fills them and then
// calls EndWrite. The count must not be 0, because the thread would take that as the stop message.
Object** ReserveInStream(uint32_t count)
{
    ThreadedStreamBuffer& stream = s_Record->stream;
    void* header = stream.GetWriteDataPointer(kHeaderSize);
    std::memset(header, 0, kHeaderSize);
    std::memcpy(header, &count, sizeof(count));
    return static_cast<Object**>(stream.GetWriteDataPointer(count * sizeof(Object*)));
}

void DeleteNow(Object* const* objects, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (objects[i] != nullptr)
            DeleteObjectMemory(objects[i]);
}

// Hands the deferred objects to the thread, or deletes them here when it is
// gone.
void FlushDeferred()
{
    if (s_Deferred == nullptr)
        return;
    dynamic_array<Object*>& deferred = *s_Deferred;
    size_t next = 0;
    while (next < deferred.size())
    {
        // A long list is split into messages of at most 256 objects: 600 deferred objects go out
        // as 256, 256 and 88.
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(deferred.size() - next, kMaxBatchDeleteObjects));
        if (s_Record != nullptr)
        {
            Object** slots = ReserveInStream(count);
            std::memcpy(slots, deferred.data() + next, count * sizeof(Object*));
            s_Record->stream.EndWrite();
        }
        else
            DeleteNow(deferred.data() + next, count);
        next += count;
    }
    CORVA_DELETE(s_Deferred, kMemGarbageCollector);
    s_Deferred = nullptr;
}

// Copies the pointers, because the caller frees its block right afterwards. Null slots are dropped
// here, so the list holds objects only.
void Defer(Object* const* objects, uint32_t count)
{
    if (s_Deferred == nullptr)
        s_Deferred = CORVA_NEW(dynamic_array<Object*>, kMemGarbageCollector)(kMemGarbageCollector);
    for (uint32_t i = 0; i < count; ++i)
        if (objects[i] != nullptr)
            s_Deferred->push_back(objects[i]);
}
} // namespace

void CreateBatchDeleteThread()
{
    if (s_Record != nullptr)
        return;
    BatchDeleteRecord* record = CORVA_NEW(BatchDeleteRecord, kMemGarbageCollector)();
    record->stream.Create(ThreadedStreamBuffer::kModeThreaded, kRingSize, kMemGarbageCollector);
    record->thread.SetName("BatchDeleteObjects");
    record->thread.SetPriority(kBelowNormalPriority);
    record->thread.Run(&DeletionThreadBody, record, 0, -1);
    if (!record->thread.IsRunning())
    {
        // Thread::Run has reported it; batches are deleted where they are committed.
        CORVA_DELETE(record, kMemGarbageCollector);
        return;
    }
    // Set only once the thread is known to run, since the other functions take a non-null record
    // as proof of that. The thread itself gets the record as its argument and does not read this
    // variable.
    s_Record = record;
}

void StopBatchDeleteThread()
{
    if (s_Record == nullptr)
        return;
    // Queued batches come before the stop message and are deleted first.
    FlushDeferred();
    void* header = s_Record->stream.GetWriteDataPointer(kHeaderSize);
    std::memset(header, 0, kHeaderSize);
    s_Record->stream.EndWrite();
    // The thread still reads from the ring until it meets the zero count, so the stream may be
    // destroyed only after the wait.
    s_Record->thread.WaitForExit(false);
    s_Record->stream.Destroy();
    CORVA_DELETE(s_Record, kMemGarbageCollector);
    s_Record = nullptr;
    s_StreamBatchOpen = false;
}

bool IsBatchDeleteThreadRunning()
{
    return s_Record != nullptr;
}

const Thread* GetBatchDeleteThread()
{
    return s_Record != nullptr ? &s_Record->thread : nullptr;
}

const ThreadedStreamBuffer* GetBatchDeleteStream()
{
    return s_Record != nullptr ? &s_Record->stream : nullptr;
}

// A batch that got the ring keeps it until CommitBatchDelete, so each one has to be committed,
// even with nothing filled in. The caller may get fewer slots than it asked for: a count of 300
// reserves 256, and the rest needs another batch.
BatchDelete PrepareBatchDelete(uint32_t count)
{
    BatchDelete batch{std::min(count, kMaxBatchDeleteObjects), 0, nullptr, false};
    if (batch.reservedCount == 0)
        return batch;
    if (s_Record != nullptr && !s_StreamBatchOpen)
    {
        batch.objects = ReserveInStream(batch.reservedCount);
        batch.inStream = true;
        s_StreamBatchOpen = true;
    }
    else
        batch.objects =
            static_cast<Object**>(CORVA_MALLOC(kMemGarbageCollector, batch.reservedCount * sizeof(Object*)));
    // Neither ring nor heap memory comes cleared; zeroing makes a slot the caller skips read as
    // null.
    std::memset(batch.objects, 0, batch.reservedCount * sizeof(Object*));
    return batch;
}

void CommitBatchDelete(BatchDelete& batch)
{
    if (batch.reservedCount == 0 || batch.objects == nullptr)
        return;
    // A filledCount above the reservation is cut down, so the loops stay inside the slots.
    const uint32_t filled = std::min(batch.filledCount, batch.reservedCount);
    LockObjectTable();
    for (uint32_t i = 0; i < filled; ++i)
    {
        Object* object = batch.objects[i];
        // Listed twice: the first entry has unregistered it already.
        if (object == nullptr || object->GetInstanceID() == 0)
        {
            // The slot is cleared so that the object is not deleted a second time when the
            // pointers are consumed.
            batch.objects[i] = nullptr;
            continue;
        }
        Object::PrepareDestroy(object);
    }
    // The consumer walks reservedCount slots and knows nothing of filledCount. With 256 reserved
    // and 10 filled, slots 10 to 255 are nulled here.
    for (uint32_t i = filled; i < batch.reservedCount; ++i)
        batch.objects[i] = nullptr;
    UnlockObjectTable();

    if (batch.inStream)
    {
        // The order matters: the batch is published and the ring marked free before FlushDeferred,
        // which reserves messages of its own in the same ring.
        s_Record->stream.EndWrite();
        s_StreamBatchOpen = false;
        FlushDeferred();
    }
    else
    {
        if (s_Record != nullptr)
        {
            // Heap batches pass through the deferred list even when the ring is free; in that case
            // they are flushed at once.
            Defer(batch.objects, batch.reservedCount);
            if (!s_StreamBatchOpen)
                FlushDeferred();
        }
        else
            DeleteNow(batch.objects, batch.reservedCount);
        CORVA_FREE(kMemGarbageCollector, batch.objects);
    }
    // An emptied batch makes a second commit of the same variable return at the top.
    batch = BatchDelete{0, 0, nullptr, false};
}

// Works through the IDs in order: 600 of them become batches of 256, 256 and 88. An ID repeated
// within a batch finds the same object twice, and the commit nulls the second slot.
void BatchDeleteObjectsFromIDs(const int32_t* instanceIDs, uint32_t count)
{
    while (count != 0)
    {
        BatchDelete batch = PrepareBatchDelete(count);
        const uint32_t n = batch.reservedCount;
        {
            LockObjectTable();
            ObjectTable* table = GetObjectTable();
            for (uint32_t i = 0; i < n; ++i)
                batch.objects[i] = table != nullptr ? table->Find(instanceIDs[i]) : nullptr;
            // Released before CommitBatchDelete, which takes the lock itself.
            UnlockObjectTable();
        }
        batch.filledCount = n;
        CommitBatchDelete(batch);
        instanceIDs += n;
        count -= n;
    }
}
