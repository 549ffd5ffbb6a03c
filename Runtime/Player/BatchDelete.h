#pragma once

#include <cstdint>

class Object;

// Destroying many objects at once in two halves: the main thread takes them
// out of the object model, the "BatchDeleteObjects" thread runs their
// destructors and frees them. The halves meet in a 1 MiB ring; one message
// per batch: a 32-bit count padded to 8 bytes, then count object pointers
// (null ones are skipped). A count of 0 stops the thread.
//
// Without the thread (tools, a failed start, after the stop) committed
// objects are deleted on the committing thread instead.

constexpr uint32_t kMaxBatchDeleteObjects = 256;

struct BatchDelete
{
    uint32_t reservedCount;
    uint32_t filledCount;
    Object** objects;
    // The slots lie in the ring; otherwise in a block of their own.
    bool inStream;
};

// Starts the thread; once per engine start. A second call while it runs
// does nothing.
void CreateBatchDeleteThread();
// Deletes everything still queued, then ends and frees the thread. Nothing
// when it is not running.
void StopBatchDeleteThread();
bool IsBatchDeleteThreadRunning();
// The thread and its ring, for tests and diagnostics; null when stopped.
class Thread;
class ThreadedStreamBuffer;
const Thread* GetBatchDeleteThread();
const ThreadedStreamBuffer* GetBatchDeleteStream();

// Room for min(count, 256) objects, none filled. A count of 0 gives an empty
// batch that writes nothing. Main thread only.
BatchDelete PrepareBatchDelete(uint32_t count);
// Unregisters every filled, non-null object (out of the instance-ID map,
// instance ID 0), clears the unfilled slots and hands the batch over.
void CommitBatchDelete(BatchDelete& batch);
// In batches of at most 256; an unknown ID leaves a null slot.
void BatchDeleteObjectsFromIDs(const int32_t* instanceIDs, uint32_t count);
