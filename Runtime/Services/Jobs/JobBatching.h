#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

// Splitting a range of items into batches for the workers of the main queue.

constexpr int32_t kMaxJobBatchCount = 16;

struct JobBatchRange
{
    uint64_t start;
    uint64_t count;
    uint64_t batchCount;
};

// min(2 x workers + 2, ceil(items / minimum)), at most 16; 1 without a job
// queue. A minimum below 1 is reported and taken as 1.
int32_t ComputeJobBatchCount(int32_t itemCount, int32_t minimumPerBatch);
// ranges holds kMaxJobBatchCount records. Returns the number filled (0 for
// no items).
int32_t SplitJobBatches(JobBatchRange* ranges, int32_t itemCount, int32_t minimumPerBatch);

// Batched ranges: items handed in by several calls are packed into buckets
// of a fixed capacity, as ranges of each call's items; jobs that finish
// their own bucket take what is left of the others from the end.

struct BatchedRangeBucket
{
    uint64_t firstRange;
    uint64_t rangeCount;
    uint64_t userWord;
};

struct BatchedRange
{
    uint64_t start;
    uint64_t count;
    uint64_t userWord;
};

struct BatchedRanges
{
    // -1 before the first add, so that it opens bucket 0.
    uint64_t currentBucket;
    // All bits set before the first add (compared unsigned with the capacity).
    uint64_t itemsInBucket;
    uint64_t addCount;
    // One per batch, provided by the caller.
    BatchedRangeBucket* buckets;
    uint64_t bucketCapacity;
};

struct BatchedRangesAdded
{
    uint64_t firstRange;
    uint64_t rangeCount;
};

void InitializeBatchedRanges(BatchedRanges& batched, BatchedRangeBucket* buckets, uint64_t bucketCapacity);
// Appends the ranges of itemCount items, and for each the number of this
// call to owners.
BatchedRangesAdded AddBatchedRanges(BatchedRanges& batched, uint64_t itemCount, dynamic_array<BatchedRange>& ranges,
                                    dynamic_array<uint32_t>& owners);
// One past the last range of the last non-empty bucket; 0 when all are empty.
uint64_t GetBatchedRangesEnd(const BatchedRangeBucket* buckets, uint64_t bucketCount);
// Takes the last range of the last bucket above floorBucket that has one;
// -1 when none is left. Safe for jobs taking from the same buckets at once.
int64_t TakeBatchedRangeFromEnd(BatchedRangeBucket* buckets, uint64_t bucketCount, uint64_t floorBucket);
