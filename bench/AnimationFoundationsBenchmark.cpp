// A muscle clip constant is built on load from many small arrays in the
// clip's chained allocator and dropped as a whole. Each iteration builds a
// set of 2,000 such arrays (4 to 256 bytes, aligned to 4, 8 or 16, each
// filled) and drops it, through the chained allocator growing block by
// block, through the chained allocator after one reservation of the total
// (as a clip's reader does), and through a hand-written bump pointer over
// one block taken for the iteration. The ratios compare the allocator with
// the bump pointer.
#include "Runtime/Animation/Kinova/ChainedAllocator.h"
#include "bench/BenchmarkSupport.h"

#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr size_t kArrayCount = 2000;

struct ArrayShape
{
    uint32_t size;
    uint32_t alignment;
};

const std::vector<ArrayShape>& Shapes()
{
    static const std::vector<ArrayShape> shapes = []
    {
        std::mt19937 random(2024);
        std::uniform_int_distribution<uint32_t> size(1, 64);
        std::uniform_int_distribution<uint32_t> alignment(0, 2);
        std::vector<ArrayShape> list(kArrayCount);
        for (ArrayShape& shape : list)
            shape = ArrayShape{size(random) * 4, 4u << alignment(random)};
        return list;
    }();
    return shapes;
}

// The bytes the set needs with every alignment's worst padding.
size_t TotalSize()
{
    size_t total = 0;
    for (const ArrayShape& shape : Shapes())
        total += shape.size + shape.alignment - 1;
    return total;
}

void Fill(void* array, const ArrayShape& shape)
{
    std::memset(array, 0x5A, shape.size);
    benchmark::DoNotOptimize(array);
}

void BM_ChainedAllocatorBlocks(benchmark::State& state)
{
    kinova::memory::ChainedAllocator allocator(4096, kMemAnimation);
    for (auto _ : state)
    {
        for (const ArrayShape& shape : Shapes())
            Fill(allocator.Allocate(shape.size, shape.alignment), shape);
        allocator.Reset();
    }
}
BENCHMARK(BM_ChainedAllocatorBlocks);

void BM_ChainedAllocatorReserved(benchmark::State& state)
{
    kinova::memory::ChainedAllocator allocator(4096, kMemAnimation);
    const size_t total = TotalSize();
    for (auto _ : state)
    {
        allocator.Reserve(total);
        for (const ArrayShape& shape : Shapes())
            Fill(allocator.Allocate(shape.size, shape.alignment), shape);
        allocator.Reset();
    }
}
BENCHMARK(BM_ChainedAllocatorReserved);

void BM_BumpPointer(benchmark::State& state)
{
    const size_t total = TotalSize();
    for (auto _ : state)
    {
        unsigned char* block = static_cast<unsigned char*>(AllocateWithLabel(total, 16, kMemAnimation, 0, "", 0));
        uintptr_t cursor = reinterpret_cast<uintptr_t>(block);
        for (const ArrayShape& shape : Shapes())
        {
            cursor = (cursor + shape.alignment - 1) & ~uintptr_t(shape.alignment - 1);
            Fill(reinterpret_cast<void*>(cursor), shape);
            cursor += shape.size;
        }
        FreeWithLabel(block, kMemAnimation);
    }
}
BENCHMARK(BM_BumpPointer);
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    RunRuntimeInitializations();
    bench::RatioReporter reporter(
        [](const bench::RunTimes& times)
        {
            std::printf("\nChained allocator / bump pointer (target at most 1.5):\n");
            bench::PrintRatio(times, "blocks made on demand", "BM_ChainedAllocatorBlocks", "BM_BumpPointer");
            bench::PrintRatio(times, "one reserved block", "BM_ChainedAllocatorReserved", "BM_BumpPointer");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
