#include "Runtime/Camera/RenderLoops/SortRecords.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include <new>

SortDeferredRecordsJobData* CreateSortDeferredRecordsJobData(RenderObjectRecord* first, size_t count, bool frontToBack,
                                                             const RenderNode* nodes)
{
    void* memory = AllocateWithLabel(sizeof(SortDeferredRecordsJobData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    return new (memory) SortDeferredRecordsJobData{first, first + count, count, frontToBack ? 1u : 0u, nodes};
}

void SortDeferredRecordsJob(void* data)
{
    SortDeferredRecordsJobData* job = static_cast<SortDeferredRecordsJobData*>(data);
    SortRecords(job->first, job->end, job->count, DeferredRecordLess{job->frontToBack != 0, job->nodes});
    FreeWithLabel(job, kMemTempJobAlloc);
}
