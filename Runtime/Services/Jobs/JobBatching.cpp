/*
 * Splits work into pieces for jobs, in two ways. SplitJobBatches cuts one known item count into
 * equal ranges, the last one shorter when needed. The BatchedRanges functions pack the items of
 * several calls into fixed-size buckets: initialize once, add per call with the same arrays, then
 * let jobs take leftover ranges from the end.
 */
#include "Runtime/Services/Jobs/JobBatching.h"

#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>

int32_t ComputeJobBatchCount(int32_t itemCount, int32_t minimumPerBatch)
{
    const int32_t workers = GetJobQueueWorkerCount();
    if (workers == 0)
        return 1;
    if (minimumPerBatch < 1)
    {
        LogReportFormat(kLogModeError, 0, "ComputeJobBatchCount: minimum of %d items per batch taken as 1",
                        minimumPerBatch);
        minimumPerBatch = 1;
    }
    // 64-bit, so that counts near the 32-bit limit do not overflow.
    const int64_t needed = (int64_t(itemCount) + minimumPerBatch - 1) / minimumPerBatch;
    // With 100 items, at least 5 each, and 8 workers, 20 batches are needed, the workers allow 18
    // and the final cap gives 16. No items give 0.
    const int64_t batches = std::min<int64_t>(2 * int64_t(workers) + 2, needed);
    return static_cast<int32_t>(std::min<int64_t>(batches, kMaxJobBatchCount));
}

int32_t SplitJobBatches(JobBatchRange* ranges, int32_t itemCount, int32_t minimumPerBatch)
{
    const int32_t batches = ComputeJobBatchCount(itemCount, minimumPerBatch);
    if (batches <= 0 || itemCount <= 0)
        return 0;
    const int64_t perBatch = (int64_t(itemCount) + batches - 1) / batches;
    // Rounding the size up can leave fewer batches than asked: 10 items in 8 batches get 2 each,
    // which fills 5. The other three would start at or past the end.
    const int32_t batchCount = static_cast<int32_t>((itemCount + perBatch - 1) / perBatch);
    for (int32_t i = 0; i < batchCount; ++i)
    {
        ranges[i].start = uint64_t(i * perBatch);
        ranges[i].count = i == batchCount - 1 ? uint64_t(itemCount - i * perBatch) : uint64_t(perBatch);
        ranges[i].batchCount = uint64_t(batchCount);
    }
    return batchCount;
}

void InitializeBatchedRanges(BatchedRanges& batched, BatchedRangeBucket* buckets, uint64_t bucketCapacity)
{
    // Adding 1 wraps this to 0, and the all-ones item count reaches any capacity, so the first add
    // opens bucket 0. The buckets are not cleared here; opening one sets its counts.
    batched.currentBucket = ~uint64_t(0);
    batched.itemsInBucket = ~uint64_t(0);
    batched.addCount = 0;
    batched.buckets = buckets;
    batched.bucketCapacity = bucketCapacity;
}

BatchedRangesAdded AddBatchedRanges(BatchedRanges& batched, uint64_t itemCount, dynamic_array<BatchedRange>& ranges,
                                    dynamic_array<uint32_t>& owners)
{
    const BatchedRangesAdded added = {ranges.size(), 0};
    // Buckets of no capacity never fill: the loop below would open buckets
    // past the caller's array without end.
    if (batched.bucketCapacity == 0 && itemCount != 0)
        CORVA_REPORT_RETURN(added, kLogModeError, "AddBatchedRanges: %llu items cannot go into buckets of capacity 0",
                            static_cast<unsigned long long>(itemCount));
    uint64_t offset = 0;
    while (offset < itemCount)
    {
        // A full bucket is left only when another item comes, so an exact fill opens no empty one.
        // With capacity 10, adding 7 then 8 items gives {0, 7} and {0, 3} in bucket 0 and {3, 5}
        // in bucket 1, with owners 0, 1, 1.
        if (batched.itemsInBucket >= batched.bucketCapacity)
        {
            ++batched.currentBucket;
            BatchedRangeBucket& opened = batched.buckets[batched.currentBucket];
            opened.firstRange = ranges.size();
            opened.rangeCount = 0;
            batched.itemsInBucket = 0;
        }
        const uint64_t piece = std::min(batched.bucketCapacity - batched.itemsInBucket, itemCount - offset);
        ranges.push_back(BatchedRange{offset, piece, 0});
        owners.push_back(static_cast<uint32_t>(batched.addCount));
        batched.buckets[batched.currentBucket].rangeCount += 1;
        batched.itemsInBucket += piece;
        offset += piece;
    }
    // A call without items is counted too, a refused one is not; the owner numbers follow this
    // count.
    batched.addCount += 1;
    return BatchedRangesAdded{added.firstRange, ranges.size() - added.firstRange};
}

uint64_t GetBatchedRangesEnd(const BatchedRangeBucket* buckets, uint64_t bucketCount)
{
    for (uint64_t i = bucketCount; i > 0; --i)
    {
        const BatchedRangeBucket& bucket = buckets[i - 1];
        if (bucket.rangeCount != 0)
            return bucket.firstRange + bucket.rangeCount;
    }
    return 0;
}

int64_t TakeBatchedRangeFromEnd(BatchedRangeBucket* buckets, uint64_t bucketCount, uint64_t floorBucket)
{
    // floorBucket itself is left out: with 4 buckets and floor 1, buckets 3 and 2 are tried.
    for (uint64_t i = bucketCount; i > floorBucket + 1; --i)
    {
        BatchedRangeBucket& bucket = buckets[i - 1];
        std::atomic_ref<uint64_t> rangeCount(bucket.rangeCount);
        uint64_t count = rangeCount.load();
        while (count != 0)
        {
            // A failed exchange reloads count, so the loop retries until it wins a range or the
            // bucket is empty. From firstRange 5 and count 3 the winner gets range 7.
            if (rangeCount.compare_exchange_weak(count, count - 1))
                return static_cast<int64_t>(bucket.firstRange + count - 1);
        }
    }
    return -1;
}
