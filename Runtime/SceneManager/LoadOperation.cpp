/*
 * Loads a list of objects and integrates them in slices of limited time, and also runs the
 * collection of unused assets as a queued operation. Perform is the producer: objects reported
 * during the load go through ObjectProduced into the upload or object queue, and the rest follow
 * once the load returns. IntegrateTimeSliced is the consumer and drains uploads before plain
 * objects. IntegrateMainThread ends the path by freeing both queues, so it must come after the
 * last push.
 */
#include "Runtime/SceneManager/LoadOperation.h"

#include "Runtime/Core/Object.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Player/UnloadUnusedAssets.h"
#include "Runtime/SceneManager/LoadingServices.h"
#include "Runtime/Serialization/PersistentManager.h"

namespace
{
constexpr float kLoadProgressScale = 0.9f;

// Assets integrated while the load goes on.
bool IntegratesDuringLoad(const Object& object)
{
    return object.IsDerivedFrom(&TypeRecords::AnimationClip) || object.IsDerivedFrom(&TypeRecords::Texture) ||
           object.IsDerivedFrom(&TypeRecords::AudioClip) || object.IsDerivedFrom(&TypeRecords::Mesh);
}

// Elapsed time is cut to whole milliseconds: with a budget of 5, 4.9 ms still passes and 5.0 ms
// does not. A budget of 0 integrates nothing.
bool BudgetLeft(uint64_t startTicks, int32_t budgetMilliseconds)
{
    return static_cast<int64_t>(TicksToNanoseconds(GetTicks() - startTicks) / 1000000ull) < budgetMilliseconds;
}

// Takes the threaded-objects mutex without waiting; the integration releases it.
bool IntegrateOne(int32_t instanceID)
{
    // False means the mutex was busy and nothing was integrated; the caller keeps the entry queued
    // and tries again on a later call.
    PersistentManager& manager = GetPersistentManager();
    if (!manager.GetThreadedObjectsMutex().TryLock())
        return false;
    manager.IntegrateThreadedObject(instanceID);
    return true;
}
} // namespace

LoadOperation::LoadOperation(MemLabel label)
    : PreloadManagerOperation(label), m_InstanceIDs(label), m_KeepOrder(true),
      m_ObjectQueue(sizeof(int32_t), kObjectQueueChunkSize), m_UploadQueue(sizeof(UploadEntry), kUploadQueueChunkSize)
{
}

// Called back by LoadObjects with the operation as user data. An object goes into at most one
// queue: a pending upload takes precedence over its type, and one that fits neither case is left
// for Perform to extract.
void LoadOperation::ObjectProduced(Object* object, void* userData)
{
    LoadOperation& operation = *static_cast<LoadOperation*>(userData);
    const LoadingGraphicsServices& graphics = GetLoadingGraphicsServices();
    UploadEntry upload = {};
    if (graphics.getPendingUpload != nullptr && graphics.getPendingUpload(*object, &upload.command, &upload.sequence))
    {
        upload.instanceID = object->GetInstanceID();
        operation.m_UploadQueue.Push(&upload);
        return;
    }
    if (IntegratesDuringLoad(*object))
    {
        const int32_t instanceID = object->GetInstanceID();
        operation.m_ObjectQueue.Push(&instanceID);
    }
}

void LoadOperation::CountLoadStarted()
{
    const LoadingGraphicsServices& graphics = GetLoadingGraphicsServices();
    if (graphics.proceduralSystemExists != nullptr && graphics.proceduralSystemExists() &&
        graphics.proceduralIncrementLoadCounter != nullptr)
        graphics.proceduralIncrementLoadCounter();
}

void LoadOperation::Perform()
{
    CountLoadStarted();

    if (PersistentManager* manager = GetPersistentManagerPtr())
    {
        LoadProgress progress;
        progress.progress = &GetProgressField();
        progress.scale = kLoadProgressScale;
        progress.total = static_cast<int32_t>(m_InstanceIDs.size());
        progress.done = 0;
        progress.callbacks.push_back(std::make_pair(&LoadOperation::ObjectProduced, static_cast<void*>(this)));
        manager->LoadObjects(m_InstanceIDs.data(), static_cast<int32_t>(m_InstanceIDs.size()), &progress, !m_KeepOrder);

        // Objects not integrated during the load are queued only now, behind those the callback
        // already pushed.
        dynamic_array<int32_t> remaining(kMemTempAlloc);
        manager->ExtractAllThreadedObjects(remaining);
        for (int32_t instanceID : remaining)
            m_ObjectQueue.Push(&instanceID);
    }
    m_InstanceIDs.clear_dealloc();
    SetProgress(1.0f);
}

// True means finished: both queues are empty and the procedural system, if there is one, has no
// work queued. False asks for another call, whether for lack of time, a busy mutex or a running
// upload.
bool LoadOperation::IntegrateTimeSliced(int32_t budgetMilliseconds)
{
    if (!m_UploadQueue.IsEmpty() || !m_ObjectQueue.IsEmpty())
    {
        const uint64_t start = GetTicks();
        const LoadingGraphicsServices& graphics = GetLoadingGraphicsServices();
        while (BudgetLeft(start, budgetMilliseconds))
        {
            const UploadEntry* entry = static_cast<const UploadEntry*>(m_UploadQueue.Peek());
            if (entry == nullptr)
                break;
            // A running upload holds back everything behind it, in both queues.
            if (graphics.getUploadSequence != nullptr && graphics.getUploadSequence(entry->command) == entry->sequence)
                return false;
            if (!IntegrateOne(entry->instanceID))
                return false;
            // Popped only after the integration succeeded, so an early return leaves the entry at
            // the head for the next call.
            m_UploadQueue.Pop();
        }
        while (BudgetLeft(start, budgetMilliseconds))
        {
            const int32_t* instanceID = static_cast<const int32_t*>(m_ObjectQueue.Peek());
            if (instanceID == nullptr)
                break;
            if (!IntegrateOne(*instanceID))
                return false;
            m_ObjectQueue.Pop();
        }
        // Reached with entries left when the budget ran out.
        if (!m_UploadQueue.IsEmpty() || !m_ObjectQueue.IsEmpty())
            return false;
    }
    const LoadingGraphicsServices& graphics = GetLoadingGraphicsServices();
    if (graphics.proceduralSystemExists != nullptr && graphics.proceduralSystemExists())
        return graphics.proceduralHasWorkQueued == nullptr || !graphics.proceduralHasWorkQueued();
    return true;
}

void LoadOperation::IntegrateMainThread()
{
    m_ObjectQueue.FreeChunks();
    m_UploadQueue.FreeChunks();
}

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(MemLabel label, bool scanManagedReferences)
    : PreloadManagerOperation(label), m_ScanManagedReferences(scanManagedReferences)
{
}

UnloadUnusedAssetsOperation* UnloadUnusedAssetsOperation::UnloadUnusedAssets(bool scanManagedReferences)
{
    // The label is given twice: once for the allocation and once for the operation, which frees
    // itself under it.
    UnloadUnusedAssetsOperation* operation =
        CORVA_NEW(UnloadUnusedAssetsOperation, kMemDefault)(kMemDefault, scanManagedReferences);
    GetPreloadManager().AddOperation(operation);
    return operation;
}

void UnloadUnusedAssetsOperation::Perform()
{
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->UnloadUnusedStreams();
}

// The leading colons select the global function; without them the static member would be found,
// which queues a new operation.
void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    ::UnloadUnusedAssets(m_ScanManagedReferences);
    SetProgress(1.0f);
}
