#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/Services/Jobs/JobQueue.h"
#include "Runtime/Services/Threads/LockFreeQueue.h"
#include "Runtime/Services/Threads/LockFreeStack.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

class GfxDevice;

// The memory streamed texture reads go to: reservations are taken at the
// write position and given back in the order they were taken, however their
// reads end. Capacity is a power of two; data is 16-byte aligned.
class UploadRingBuffer
{
public:
    explicit UploadRingBuffer(uint32_t bufferSize);
    ~UploadRingBuffer();
    UploadRingBuffer(const UploadRingBuffer&) = delete;
    UploadRingBuffer& operator=(const UploadRingBuffer&) = delete;

    // Null when n bytes are not free in one run.
    uint8_t* Reserve(uint32_t n);
    // Gives back the reservation that starts at data once every earlier one
    // has been given back; a later one given back first is held until then.
    void Release(const uint8_t* data);

    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetBytesInUse() const;

private:
    struct Reservation
    {
        const uint8_t* data;
        uint32_t size;
        bool released;
    };
    // Takes back m bytes at the read side.
    void GiveBack(uint32_t m);

    uint8_t* m_Data = nullptr;
    bool m_Owned = true;
    MemLabel m_Label;
    uint32_t m_Capacity = 0;
    std::atomic<uint32_t> m_Read{0};
    std::atomic<uint32_t> m_Write{0};
    std::atomic<uint32_t> m_WrapCount{0};
    uint32_t m_EndMarker = 0;
    // Oldest first.
    dynamic_array<Reservation> m_Reservations;
};

// Reads the pixels of textures streamed from resource files into a ring
// buffer with the background reader, converts them on a job when the device
// cannot take them as stored, and uploads them in time slices on the
// device's thread. Commands are queued from the loading or main thread.
class AsyncUploadManager
{
public:
    static constexpr int kReadSlotCount = 32;
    static constexpr int kPreallocatedCount = 32;
    // A read slot no read uses.
    static constexpr int32_t kSlotIdle = 3;

    AsyncUploadManager();
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // A recycled or new command; its fence is never 0.
    AsyncUploadRequest* GetCommand();
    // Appends the command; answers the fence the command has now.
    uint32_t QueueCommand(AsyncUploadRequest* command);
    static bool IsCommandDone(const AsyncUploadRequest* command, uint32_t fence);
    // The texture goes away: its queued or in-flight command completes
    // without touching the device or the texture. Waits for a conversion job
    // that works on the command's bytes.
    // Nothing when the command is done already (its fence moved on).
    void CancelCommand(AsyncUploadRequest* command, uint32_t fence);

    // The whole work step: collect finished reads, upload ready commands for
    // at most timeSliceMs (stopping after awaitedTextureID), size the ring,
    // start reads.
    void Update(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB, uint32_t awaitedTextureID);
    // While commands are queued, blocks until the read the next collection
    // looks at has finished.
    void WaitForPendingRead();

    // State for tests and statistics.
    int32_t GetBufferSize() const { return m_BufferSize; }
    int32_t GetPeakBufferSize() const { return m_PeakBufferSize; }
    uint32_t GetRingCapacity() const { return m_Ring != nullptr ? m_Ring->GetCapacity() : 0; }
    int32_t GetQueuedCount() const { return m_QueuedCount.load(); }
    int32_t GetSubmittedCount() const { return m_SubmittedCount; }
    int32_t GetCompletedCount() const { return m_CompletedCount; }
    int32_t GetReadsInFlight() const;

    // Nanoseconds of a monotonic clock; tests install their own.
    typedef uint64_t (*ClockFunction)();
    static void SetClock(ClockFunction clock);

private:
    struct CommandNode;
    struct ReadSlot
    {
        AsyncReadCommand read;
        AsyncUploadRequest* command = nullptr;
    };

    void CollectFinishedReads();
    void UploadCommand(GfxDevice& device, AsyncUploadRequest& command);
    void CompleteCommand(AsyncUploadRequest& command);
    void SizeRing(int32_t bufferSizeMB);
    void StartReads();
    bool StartRead(AsyncUploadRequest& command);
    void ClearSlot(ReadSlot& slot);
    void StartConversion(AsyncUploadRequest& command);
    void WaitForConversion(AsyncUploadRequest& command);
    LockFreeQueueNode* NewQueueNode(LockFreeStack* freeNodes);
    void FreeCommand(AsyncUploadRequest* command);

    int32_t m_SubmittedCount = 0;
    int32_t m_CompletedCount = 0;
    std::atomic<int32_t> m_QueuedCount{0};
    int32_t m_BufferSize = 0;
    int32_t m_LargestRequest = 0;
    int32_t m_CompletionSlot = 0;
    int32_t m_SubmissionSlot = 0;
    int32_t m_PeakBufferSize = 0;
    LockFreeQueue* m_CommandQueue = nullptr;
    LockFreeQueue* m_ReadyQueue = nullptr;
    LockFreeQueueNode* m_PendingNode = nullptr;
    Mutex m_Mutex;
    ReadSlot m_ReadSlots[kReadSlotCount];
    UploadRingBuffer* m_Ring = nullptr;
    LockFreeStack* m_FreeQueueNodes = nullptr;
    LockFreeStack* m_FreeReadyNodes = nullptr;
    LockFreeStack* m_FreeCommands = nullptr;
};

// The one manager between engine start-up and shutdown; null otherwise.
AsyncUploadManager* GetAsyncUploadManager();
// Start-up and shutdown of the manager with its seams (the textures' queue,
// the device's time slices, the loader's wait); run by the runtime
// initialise registry, callable by tests.
void CreateAsyncUploadManager();
void DestroyAsyncUploadManager();

// The player loop's step: a time slice with the current quality level's
// asyncUploadTimeSlice and asyncUploadBufferSize.
void UpdateAsyncTextureUploads();
// The pending upload of a texture (none for other objects).
bool GetPendingAsyncUpload(Object& object, AsyncUploadRequest** command, uint32_t* fence);
