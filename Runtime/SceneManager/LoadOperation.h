#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/SceneManager/IntegrationQueue.h"
#include "Runtime/SceneManager/PreloadManager.h"

#include <cstdint>

class Object;

// Loads serialized objects on the loading thread and integrates them on the
// main thread in time slices while the load goes on: produced objects that
// need the main thread wait in the object queue, textures whose upload is
// still running in the upload queue.
class LoadOperation : public PreloadManagerOperation
{
public:
    static constexpr size_t kObjectQueueChunkSize = 4096;
    static constexpr size_t kUploadQueueChunkSize = 32768;

    struct UploadEntry
    {
        const void* command;
        uint64_t sequence;
        int32_t instanceID;
    };
    static_assert(sizeof(UploadEntry) == 24);

    explicit LoadOperation(MemLabel label);

    // Filled by the creator before the operation is queued.
    dynamic_array<int32_t>& GetInstanceIDs() { return m_InstanceIDs; }
    // False lets the persistent manager sort the requests by file and position.
    void SetKeepOrder(bool keepOrder) { m_KeepOrder = keepOrder; }

    void Perform() override;
    bool IntegrateTimeSliced(int32_t budgetMilliseconds) override;
    void IntegrateMainThread() override;

    IntegrationQueue& GetObjectQueue() { return m_ObjectQueue; }
    IntegrationQueue& GetUploadQueue() { return m_UploadQueue; }

    // Given to the persistent manager for every object it produces (loading thread).
    static void ObjectProduced(Object* object, void* operation);

protected:
    // The procedural-material system counts every load that starts (loading thread).
    static void CountLoadStarted();

private:
    dynamic_array<int32_t> m_InstanceIDs;
    bool m_KeepOrder;
    IntegrationQueue m_ObjectQueue;
    IntegrationQueue m_UploadQueue;
};

// Closes the serialized files nothing is used from on the loading thread,
// then runs the unused-asset collection on the main thread. Holds the
// loading thread until then.
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    UnloadUnusedAssetsOperation(MemLabel label, bool scanManagedReferences);

    // Queues one; the caller owns the returned reference.
    static UnloadUnusedAssetsOperation* UnloadUnusedAssets(bool scanManagedReferences);

    void Perform() override;
    bool IntegrateTimeSliced(int32_t) override { return true; }
    void IntegrateMainThread() override;
    bool AllowParallelLoading() override { return false; }

private:
    bool m_ScanManagedReferences;
};
