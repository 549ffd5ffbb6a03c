#pragma once

#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/RenderObjectRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

// The render loops' in-place introsort. Every loop is bounded by the range,
// so a comparison that is no strict weak order (NaN distances from corrupt
// bounds) leaves the records unordered but never reads or writes outside
// them.
namespace sortrecords
{
constexpr ptrdiff_t kInsertionSortLimit = 31;
constexpr ptrdiff_t kNintherLimit = 64;

template <class T, class Less> void InsertionSort(T* first, T* last, Less& less)
{
    for (T* i = first + 1; i < last; ++i)
    {
        T value = *i;
        T* j = i;
        while (j > first && less(value, j[-1]))
        {
            *j = j[-1];
            --j;
        }
        *j = value;
    }
}

template <class T, class Less> void SiftDown(T* base, ptrdiff_t start, ptrdiff_t count, Less& less)
{
    T value = base[start];
    ptrdiff_t hole = start;
    for (ptrdiff_t child = 2 * hole + 1; child < count; child = 2 * hole + 1)
    {
        if (child + 1 < count && less(base[child], base[child + 1]))
            ++child;
        if (!less(value, base[child]))
            break;
        base[hole] = base[child];
        hole = child;
    }
    base[hole] = value;
}

template <class T, class Less> void HeapSort(T* first, T* last, Less& less)
{
    const ptrdiff_t count = last - first;
    for (ptrdiff_t i = count / 2; i-- > 0;)
        SiftDown(first, i, count, less);
    for (ptrdiff_t end = count - 1; end > 0; --end)
    {
        std::swap(first[0], first[end]);
        SiftDown(first, 0, end, less);
    }
}

template <class T, class Less> T* Median3(T* a, T* b, T* c, Less& less)
{
    if (less(*a, *b))
    {
        if (less(*b, *c))
            return b;
        return less(*a, *c) ? c : a;
    }
    if (less(*a, *c))
        return a;
    return less(*b, *c) ? c : b;
}

// Partitions around the value at last[-1]; returns where it ends up.
template <class T, class Less> T* Partition(T* first, T* last, Less& less)
{
    const T pivot = last[-1];
    T* lo = first;
    T* hi = last - 1;
    for (;;)
    {
        while (lo < hi && less(*lo, pivot))
            ++lo;
        --hi;
        while (hi > lo && less(pivot, *hi))
            --hi;
        if (lo >= hi)
            break;
        std::swap(*lo, *hi);
        ++lo;
    }
    std::swap(*lo, last[-1]);
    return lo;
}

template <class T, class Less> void Sort(T* first, T* last, ptrdiff_t budget, Less& less)
{
    while (last - first > kInsertionSortLimit)
    {
        if (budget <= 0)
        {
            HeapSort(first, last, less);
            return;
        }
        budget = budget / 2 + budget / 4;
        const ptrdiff_t count = last - first;
        T* mid = first + count / 2;
        T* pivot;
        if (count > kNintherLimit)
        {
            const ptrdiff_t step = count / 8;
            pivot = Median3(Median3(first, first + step, first + 2 * step, less),
                            Median3(mid - step, mid, mid + step, less),
                            Median3(last - 1 - 2 * step, last - 1 - step, last - 1, less), less);
        }
        else
        {
            pivot = Median3(first, mid, last - 1, less);
        }
        std::swap(*pivot, last[-1]);
        T* cut = Partition(first, last, less);
        // The smaller side by recursion keeps the stack logarithmic.
        if (cut - first < last - (cut + 1))
        {
            Sort(first, cut, budget, less);
            first = cut + 1;
        }
        else
        {
            Sort(cut + 1, last, budget, less);
            last = cut;
        }
    }
    InsertionSort(first, last, less);
}
} // namespace sortrecords

// Sorts [first, end) by less; count is the record count (the depth budget
// starts at it). Equal records keep no defined order.
template <class Less> void SortRecords(RenderObjectRecord* first, RenderObjectRecord* end, size_t count, Less less)
{
    if (first == nullptr || end - first < 2)
        return;
    sortrecords::Sort(first, end, ptrdiff_t(count), less);
}

constexpr int kNeitherStaticBatched = 2;
// Static batches first; two of them by sort word, batch key (signed) and
// first sub-mesh (-1 a first, 1 b first, 0 equal); kNeitherStaticBatched
// when neither node is statically batched.
inline int CompareStaticBatches(const RenderObjectRecord& a, const RenderObjectRecord& b, const RenderNode& na,
                                const RenderNode& nb)
{
    const bool batchedA = IsNodeStaticBatched(na);
    const bool batchedB = IsNodeStaticBatched(nb);
    if (batchedA != batchedB)
        return batchedA ? -1 : 1;
    if (!batchedA)
        return kNeitherStaticBatched;
    if (a.sortWord != b.sortWord)
        return a.sortWord < b.sortWord ? -1 : 1;
    if (na.batchingKey != nb.batchingKey)
        return int32_t(na.batchingKey) < int32_t(nb.batchingKey) ? -1 : 1;
    const uint16_t fa = na.rendererData.staticBatchInfo.firstSubMesh;
    const uint16_t fb = nb.rendererData.staticBatchInfo.firstSubMesh;
    if (fa != fb)
        return fa < fb ? -1 : 1;
    return 0;
}

// The deferred paths' order: sorting key, queue, static batches first and
// grouped, then (optionally near buckets first) lightmaps, materials, batch
// words and near to far.
struct DeferredRecordLess
{
    bool frontToBack;
    const RenderNode* nodes;

    static uint32_t TopByte(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits >> 24;
    }

    // -1: a first, 1: b first, 0: equal up to the sort distance.
    int CompareBeforeDistance(const RenderObjectRecord& a, const RenderObjectRecord& b) const
    {
        if (a.sortingKey != b.sortingKey)
            return uint32_t(a.sortingKey) < uint32_t(b.sortingKey) ? -1 : 1;
        if (a.renderQueue != b.renderQueue)
            return a.renderQueue < b.renderQueue ? -1 : 1;
        const RenderNode& na = nodes[a.nodeIndex];
        const RenderNode& nb = nodes[b.nodeIndex];
        // Two equal static batches are decided equal: their distances do not count.
        const int batched = CompareStaticBatches(a, b, na, nb);
        if (batched != kNeitherStaticBatched)
            return batched != 0 ? batched : 2;
        if (frontToBack)
        {
            const uint32_t ta = TopByte(a.sortDistance);
            const uint32_t tb = TopByte(b.sortDistance);
            if (ta != tb)
                return ta < tb ? -1 : 1;
        }
        const uint32_t la = GetNodeLightmapIndicesWord(na);
        const uint32_t lb = GetNodeLightmapIndicesWord(nb);
        if (la != lb)
            return la < lb ? -1 : 1;
        if (a.sortWord != b.sortWord)
            return a.sortWord < b.sortWord ? -1 : 1;
        if (a.batchWord != b.batchWord)
            return a.batchWord > b.batchWord ? -1 : 1;
        return 0;
    }

    bool operator()(const RenderObjectRecord& a, const RenderObjectRecord& b) const
    {
        const int order = CompareBeforeDistance(a, b);
        if (order != 0)
            return order < 0;
        return a.sortDistance > b.sortDistance;
    }
};

// The legacy deferred path's order: equal sort distances fall back to the
// node's order value, descending.
struct LegacyDeferredRecordLess
{
    DeferredRecordLess base;

    bool operator()(const RenderObjectRecord& a, const RenderObjectRecord& b) const
    {
        const int order = base.CompareBeforeDistance(a, b);
        if (order != 0)
            return order < 0;
        if (a.sortDistance == b.sortDistance)
            return GetNodeOrderValue(base.nodes[a.nodeIndex]) > GetNodeOrderValue(base.nodes[b.nodeIndex]);
        return a.sortDistance > b.sortDistance;
    }
};

// The deferred shading loop's sort, run as a job: sorts its record range
// with the deferred order, then frees the data (temporary-job label).
struct SortDeferredRecordsJobData
{
    RenderObjectRecord* first;
    RenderObjectRecord* end;
    size_t count;
    uint64_t frontToBack;
    const RenderNode* nodes;
};
// Allocates the job data for ScheduleJobDepends.
SortDeferredRecordsJobData* CreateSortDeferredRecordsJobData(RenderObjectRecord* first, size_t count, bool frontToBack,
                                                             const RenderNode* nodes);
void SortDeferredRecordsJob(void* data);
