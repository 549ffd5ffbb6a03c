// The managed runtime's hot paths beside what they stand in for: allocating a
// 32-byte class (collections included) against malloc and free of 32 bytes,
// strong and weak GC handles (create and free) against malloc and free of 16
// bytes (and beside them the collector's disappearing link alone, which weak
// slots no longer register: the weak table is cleared at the end of marking,
// and a full collection with many weak handles shows what that costs), and
// UTF-8 to UTF-16 and back against plain widening and narrowing loops. Prints
// the ratios at the end.

#include "bench/BenchmarkSupport.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/UnicodeConversion.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
class Pair : public System::Object
{
    NAKRI_CLASS(Pair, System::Object)

public:
    System::Object* first;
    int64_t second;
};
static_assert(sizeof(Pair) == 32);

void BM_NewObject32(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Pair::s_Class.New());
}
BENCHMARK(BM_NewObject32);

void BM_MallocFree32(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* block = std::malloc(32);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(BM_MallocFree32);

System::Object* HandleTarget()
{
    static const Nakri::GCHandle keep = Nakri::NewStrongGCHandle(Pair::s_Class.New());
    return Nakri::GetGCHandleTarget(keep);
}

void BM_StrongHandle(benchmark::State& state)
{
    System::Object* target = HandleTarget();
    for (auto _ : state)
    {
        const Nakri::GCHandle handle = Nakri::NewStrongGCHandle(target);
        benchmark::DoNotOptimize(handle);
        Nakri::FreeGCHandle(handle);
    }
}
BENCHMARK(BM_StrongHandle);

void BM_WeakHandle(benchmark::State& state)
{
    System::Object* target = HandleTarget();
    for (auto _ : state)
    {
        const Nakri::GCHandle handle = Nakri::NewWeakGCHandle(target);
        benchmark::DoNotOptimize(handle);
        Nakri::FreeGCHandle(handle);
    }
}
BENCHMARK(BM_WeakHandle);

// What a weak handle would cost on top if its slot were a disappearing link:
// the link registered and unregistered, alone.
void BM_DisappearingLinkAlone(benchmark::State& state)
{
    System::Object* target = HandleTarget();
    void** slot = static_cast<void**>(GC_MALLOC_ATOMIC_UNCOLLECTABLE(sizeof(void*)));
    for (auto _ : state)
    {
        *slot = reinterpret_cast<void*>(GC_HIDE_POINTER(target));
        benchmark::DoNotOptimize(GC_general_register_disappearing_link(slot, target));
        benchmark::DoNotOptimize(GC_unregister_disappearing_link(slot));
    }
    GC_FREE(slot);
}
BENCHMARK(BM_DisappearingLinkAlone);

// What the weak handles' clearing adds to a collection: a full collection
// with the given number of live weak handles (all on one kept target).
void BM_CollectionWithWeakHandles(benchmark::State& state)
{
    System::Object* target = HandleTarget();
    std::vector<Nakri::GCHandle> handles(size_t(state.range(0)));
    for (Nakri::GCHandle& handle : handles)
        handle = Nakri::NewWeakGCHandle(target);
    for (auto _ : state)
        Nakri::CollectGarbage();
    for (Nakri::GCHandle handle : handles)
        Nakri::FreeGCHandle(handle);
}
BENCHMARK(BM_CollectionWithWeakHandles)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_MallocFree16(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* block = std::malloc(16);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(BM_MallocFree16);

std::string AsciiText(size_t size)
{
    std::string text(size, ' ');
    for (size_t i = 0; i < size; ++i)
        text[i] = char('a' + i % 26);
    return text;
}

// What the runtime does for a new string: count the units, then convert.
void BM_Utf8ToUtf16(benchmark::State& state)
{
    const std::string text = AsciiText(size_t(state.range(0)));
    std::vector<char16_t> units(text.size());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Nakri::Utf16LengthOfUtf8(text.data(), text.size()));
        benchmark::DoNotOptimize(Nakri::ConvertUtf8ToUtf16(text.data(), text.size(), units.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Utf8ToUtf16)->Arg(16)->Arg(256)->Arg(4096);

__attribute__((noinline)) void Widen(const char* bytes, size_t count, char16_t* out)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = char16_t(static_cast<unsigned char>(bytes[i]));
}

void BM_WideningLoop(benchmark::State& state)
{
    const std::string text = AsciiText(size_t(state.range(0)));
    std::vector<char16_t> units(text.size());
    for (auto _ : state)
    {
        Widen(text.data(), text.size(), units.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_WideningLoop)->Arg(16)->Arg(256)->Arg(4096);

void BM_Utf16ToUtf8(benchmark::State& state)
{
    const std::string text = AsciiText(size_t(state.range(0)));
    std::vector<char16_t> units(text.size());
    Widen(text.data(), text.size(), units.data());
    std::string bytes(text.size(), '\0');
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Nakri::Utf8LengthOfUtf16(units.data(), units.size()));
        benchmark::DoNotOptimize(Nakri::ConvertUtf16ToUtf8(units.data(), units.size(), bytes.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Utf16ToUtf8)->Arg(16)->Arg(256)->Arg(4096);

__attribute__((noinline)) void Narrow(const char16_t* units, size_t count, char* out)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = char(units[i]);
}

void BM_NarrowingLoop(benchmark::State& state)
{
    const std::string text = AsciiText(size_t(state.range(0)));
    std::vector<char16_t> units(text.size());
    Widen(text.data(), text.size(), units.data());
    std::string bytes(text.size(), '\0');
    for (auto _ : state)
    {
        Narrow(units.data(), units.size(), bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_NarrowingLoop)->Arg(16)->Arg(256)->Arg(4096);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nratios to the plain operation (aim: within 2x for allocation and ASCII conversion)\n");
    bench::PrintRatio(times, "new 32-byte object / malloc+free 32", "BM_NewObject32", "BM_MallocFree32");
    bench::PrintRatio(times, "strong handle / malloc+free 16", "BM_StrongHandle", "BM_MallocFree16");
    bench::PrintRatio(times, "weak handle / malloc+free 16 (<= 2.5)", "BM_WeakHandle", "BM_MallocFree16");
    bench::PrintRatio(times, "its disappearing link alone / malloc+free 16", "BM_DisappearingLinkAlone",
                      "BM_MallocFree16");
    bench::PrintRatio(times, "a collection with 100,000 weak handles / with none",
                      "BM_CollectionWithWeakHandles/100000", "BM_CollectionWithWeakHandles/0");
    for (const char* size : {"16", "256", "4096"})
    {
        bench::PrintRatio(times, (std::string("UTF-8 to UTF-16, ") + size + " bytes / widening").c_str(),
                          std::string("BM_Utf8ToUtf16/") + size, std::string("BM_WideningLoop/") + size);
        bench::PrintRatio(times, (std::string("UTF-16 to UTF-8, ") + size + " units / narrowing").c_str(),
                          std::string("BM_Utf16ToUtf8/") + size, std::string("BM_NarrowingLoop/") + size);
    }
}
} // namespace

constinit Nakri::ClassInfo Pair::s_Class{Nakri::DescribeClass<Pair>("Bench", "Pair")};

int main(int argc, char** argv)
{
    const char* arguments[] = {""};
    Nakri::SetCommandLineArguments(1, arguments);
    if (!Nakri::Initialize("Nakri Root Domain"))
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
