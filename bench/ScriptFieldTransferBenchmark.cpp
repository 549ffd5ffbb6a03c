// Writing and reading the fields of 10,000 script objects (bool, int, float,
// long, a short string, a reference, an int array of 8, a nested struct of
// two ints) through the memory cache writer and reader, beside a native
// class with the same fields through its own transfer. Both give the same
// bytes (checked once, outside the timing). Prints the ratios (aims: write
// under 1.5x, read under 3x).

#include "bench/ScriptFieldFixture.h"

#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace
{
using namespace script_field_bench;

// Prepare allocates and fills both buffers once. The read benchmarks take them as input, while the
// write benchmarks use only their sizes.
dynamic_array<uint8_t>* s_ScriptBytes = nullptr;
dynamic_array<uint8_t>* s_NativeBytes = nullptr;

// Replaces the contents of the buffer with one pass over the scripts. The cacher and the writer
// are made anew for each pass, as in WriteNatives, so their setup costs both sides the same.
void WriteScripts(dynamic_array<uint8_t>& bytes)
{
    bytes.clear();
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    for (int i = 0; i < kObjects; ++i)
        TransferScriptFields(kCommandKeyStreamWriter, &writer, s_Scripts->GetData()[i], &FieldScript::s_Class, s_Cache);
    // Has to come before the buffer is used: the writer works through a cache, and the last bytes
    // count as written only after this call.
    writer.GetCacheWriter().CompleteWriting();
}

void WriteNatives(dynamic_array<uint8_t>& bytes)
{
    bytes.clear();
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    for (NativeFields& native : *s_Natives)
        writer.Transfer(native, "Base");
    writer.GetCacheWriter().CompleteWriting();
}

// Needs the objects of StartFixture. A false result ends the program, since a ratio between
// transfers that write different bytes would compare different work.
bool Prepare()
{
    s_ScriptBytes = new dynamic_array<uint8_t>(kMemTempAlloc);
    s_NativeBytes = new dynamic_array<uint8_t>(kMemTempAlloc);
    WriteScripts(*s_ScriptBytes);
    WriteNatives(*s_NativeBytes);
    // The sizes are compared first because std::equal steps through the second buffer for as many
    // bytes as the first one has, and would run past the end of a shorter one.
    const bool same = s_ScriptBytes->size() == s_NativeBytes->size() &&
                      std::equal(s_ScriptBytes->begin(), s_ScriptBytes->end(), s_NativeBytes->begin());
    std::printf("Script and native transfers give the same %zu bytes: %s\n", s_ScriptBytes->size(),
                same ? "yes" : "NO");
    return same;
}

void BM_ScriptFieldsWrite(benchmark::State& state)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Reserved to the known final size before timing, so that the first pass need not grow the
    // buffer step by step.
    bytes.reserve(s_ScriptBytes->size());
    for (auto _ : state)
        WriteScripts(bytes);
    // One iteration is a whole pass, so the item rate counts objects, not passes.
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_ScriptFieldsWrite);

void BM_NativeFieldsWrite(benchmark::State& state)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.reserve(s_NativeBytes->size());
    for (auto _ : state)
        WriteNatives(bytes);
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_NativeFieldsWrite);

// Reads the bytes back into the same scripts they were written from. The field values therefore
// stay the same from pass to pass, and the order in which the benchmarks run does not change the
// data.
void BM_ScriptFieldsRead(benchmark::State& state)
{
    for (auto _ : state)
    {
        MemoryCacheReader cacher(*s_ScriptBytes);
        BinaryStreamReader reader;
        // The range covers the whole buffer, and the loop must read exactly as many objects as
        // WriteScripts wrote, in the same order.
        reader.GetCacheReader().Begin(cacher, 0, s_ScriptBytes->size());
        for (int i = 0; i < kObjects; ++i)
            TransferScriptFields(kCommandKeyStreamReader, &reader, s_Scripts->GetData()[i], &FieldScript::s_Class,
                                 s_Cache);
        reader.GetCacheReader().End();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_ScriptFieldsRead);

void BM_NativeFieldsRead(benchmark::State& state)
{
    for (auto _ : state)
    {
        MemoryCacheReader cacher(*s_NativeBytes);
        BinaryStreamReader reader;
        reader.GetCacheReader().Begin(cacher, 0, s_NativeBytes->size());
        for (NativeFields& native : *s_Natives)
            reader.Transfer(native, "Base");
        reader.GetCacheReader().End();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_NativeFieldsRead);

// Each time is that of one full pass. With 3,000,000 ns for scripts and 2,000,000 ns for natives
// the line shows 1.50 and 300.0 ns vs 200.0 ns per object. A pair prints only when both times are
// above zero, which also keeps the division defined.
void PrintRatios(const bench::RunTimes& times)
{
    const double scriptWrite = times["BM_ScriptFieldsWrite"];
    const double nativeWrite = times["BM_NativeFieldsWrite"];
    const double scriptRead = times["BM_ScriptFieldsRead"];
    const double nativeRead = times["BM_NativeFieldsRead"];
    if (scriptWrite > 0.0 && nativeWrite > 0.0)
        std::printf("Script / native write = %.2f (%.1f ns vs %.1f ns per object; aim: under 1.5x)\n",
                    scriptWrite / nativeWrite, scriptWrite / kObjects, nativeWrite / kObjects);
    if (scriptRead > 0.0 && nativeRead > 0.0)
        std::printf("Script / native read = %.2f (%.1f ns vs %.1f ns per object; aim: under 3x)\n",
                    scriptRead / nativeRead, scriptRead / kObjects, nativeRead / kObjects);
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartFixture() || !Prepare())
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
