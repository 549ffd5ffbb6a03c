// Shader property names and sheets beside plain containers: name lookup of
// registered names against an unordered map, sheet setters and getters
// against a linear search over a (name, value) array, and the sheet hash
// against raw XXH32 over the same buffers; the ratios are printed after the
// run.
#include "BenchmarkSupport.h"

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <xxhash.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Both name benchmarks walk all 500 names in each iteration and multiply their item count by this,
// so the reported rate is per name and not per pass.
constexpr int kNames = 500;
// Indices 0 to 9 are floats and 10 to 29 are vectors. The split at 10 is written out in each loop,
// so raising this adds vectors only, and a value below 10 would send the float loops past the end
// of the names.
constexpr int kSheetProperties = 30;

// Built on the first call and kept for the process. Callers fetch the list ahead of their timed
// loops, so string building is not measured.
const std::vector<std::string>& Names()
{
    static const std::vector<std::string> names = []
    {
        std::vector<std::string> list;
        for (int i = 0; i < kNames; ++i)
            list.push_back("_BenchProperty" + std::to_string(i));
        return list;
    }();
    return names;
}

void BM_NameInit_Registry(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    // Registers every name before timing starts, so the loop measures lookups of known names and
    // not first insertions.
    for (const std::string& name : names)
        GetShaderPropertyId(name.c_str());
    for (auto _ : state)
        for (const std::string& name : names)
        {
            FastPropertyName property;
            property.Init(name.c_str());
            benchmark::DoNotOptimize(property.index);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNames);
}
BENCHMARK(BM_NameInit_Registry);

void BM_NameInit_UnorderedMap(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < kNames; ++i)
        map.emplace(names[size_t(i)], i);
    for (auto _ : state)
        for (const std::string& name : names)
        {
            // The same work the registry does with a C string: build the key.
            auto found = map.find(std::string(name.c_str()));
            // No check against end() is needed, because every name looked up was put in the map
            // above.
            benchmark::DoNotOptimize(found->second);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNames);
}
BENCHMARK(BM_NameInit_UnorderedMap);

// Ten floats, then twenty vectors: the set-up of a typical material.
std::vector<FastPropertyName> SheetNames()
{
    std::vector<FastPropertyName> names;
    for (int i = 0; i < kSheetProperties; ++i)
    {
        FastPropertyName name;
        // The prefix differs from the one in Names(), so the two sets of registered names never
        // overlap. The temporary string lives until this statement ends, which covers the Init
        // call.
        name.Init(("_SheetBench" + std::to_string(i)).c_str());
        names.push_back(name);
    }
    return names;
}

void BM_SheetSetGet_Sheet(benchmark::State& state)
{
    const std::vector<FastPropertyName> names = SheetNames();
    ShaderPropertySheet sheet(kMemShader);
    // Sets every property once before timing, so the timed setters overwrite existing entries and
    // do not grow the sheet.
    for (int i = 0; i < kSheetProperties; ++i)
        i < 10 ? sheet.SetFloat(names[size_t(i)], 1.0f) : sheet.SetVector(names[size_t(i)], Vector4f(1, 2, 3, 4));
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < 10; ++i)
            sheet.SetFloat(names[size_t(i)], float(i));
        for (int i = 10; i < kSheetProperties; ++i)
        {
            // The index returned by the setter goes straight to the getter, so reading back needs
            // no second search by name. Each pass adds 10 + 11 + ... + 29 = 390 to the sum, which
            // serves only to keep the reads alive.
            const int index = sheet.SetVector(names[size_t(i)], Vector4f(float(i), 0, 0, 1));
            sum += sheet.GetVector(index).x;
        }
        benchmark::DoNotOptimize(sum);
    }
    // A vector's set and get together count as one item, as they do in the linear-array benchmark.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSheetProperties);
}
BENCHMARK(BM_SheetSetGet_Sheet);

// Twenty bytes: the name index and room for a vector. A float takes up value[0] alone.
struct PlainEntry
{
    int32_t name;
    float value[4];
};

// Kept out of line, as the sheet's setters are.
__attribute__((noinline)) PlainEntry* FindPlain(std::vector<PlainEntry>& entries, int32_t name)
{
    // The cost grows with position: names[0] takes one comparison and names[29] takes thirty, so
    // one pass over all the properties makes 1 + 2 + ... + 30 = 465.
    for (PlainEntry& entry : entries)
        if (entry.name == name)
            return &entry;
    // The callers dereference the result unchecked, which holds because they ask only for names
    // they added themselves.
    return nullptr;
}

void BM_SheetSetGet_LinearArray(benchmark::State& state)
{
    const std::vector<FastPropertyName> names = SheetNames();
    std::vector<PlainEntry> entries;
    for (int i = 0; i < kSheetProperties; ++i)
        entries.push_back(PlainEntry{names[size_t(i)].index, {1, 2, 3, 4}});
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < 10; ++i)
            FindPlain(entries, names[size_t(i)].index)->value[0] = float(i);
        for (int i = 10; i < kSheetProperties; ++i)
        {
            // One search serves both the write and the read, matching the index reuse on the
            // sheet's side.
            PlainEntry* entry = FindPlain(entries, names[size_t(i)].index);
            const float v[4] = {float(i), 0, 0, 1};
            std::memcpy(entry->value, v, sizeof(v));
            sum += entry->value[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSheetProperties);
}
BENCHMARK(BM_SheetSetGet_LinearArray);

// Made on first use and never freed. Both hash benchmarks share it, so they run over the same
// buffers.
ShaderPropertySheet& HashedSheet()
{
    static ShaderPropertySheet* sheet = []
    {
        auto* s = CORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        const std::vector<FastPropertyName> names = SheetNames();
        for (int i = 0; i < kSheetProperties; ++i)
            i < 10 ? s->SetFloat(names[size_t(i)], 1.0f) : s->SetVector(names[size_t(i)], Vector4f(1, 2, 3, 4));
        // A texture is set on top of the thirty values, so the raw benchmark asks the sheet for
        // its property count and does not assume kSheetProperties.
        s->SetTexture(TexturePropertyNames(names[0]), nullptr);
        return s;
    }();
    return *sheet;
}

void BM_Hash_Sheet(benchmark::State& state)
{
    ShaderPropertySheet& sheet = HashedSheet();
    for (auto _ : state)
    {
        sheet.ComputeHash();
        benchmark::DoNotOptimize(sheet.GetValueHash());
    }
}
BENCHMARK(BM_Hash_Sheet);

void BM_Hash_RawXXH32(benchmark::State& state)
{
    const ShaderPropertySheet& sheet = HashedSheet();
    const size_t count = size_t(sheet.GetPropertyCount());
    for (auto _ : state)
    {
        // Each hash seeds the next: names, then descriptors, then values, so a change in any
        // buffer reaches the final result. Names and descriptors take four bytes per property, so
        // 30 properties would give 120 bytes each.
        const uint32_t names = XXH32(sheet.GetNames().data(), count * 4, 0x8F37154Bu);
        const uint32_t layout = XXH32(sheet.GetDescriptors().data(), count * 4, names);
        benchmark::DoNotOptimize(XXH32(sheet.GetValueData(), sheet.GetValueSize(), layout));
    }
}
BENCHMARK(BM_Hash_RawXXH32);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nsheet / reference (targets: 2.0, 1.5, 1.1)\n");
    // The times are looked up by these strings, so they must match the registered function names
    // exactly. The sheet's side comes first, as the numerator.
    bench::PrintRatio(times, "name Init vs unordered_map", "BM_NameInit_Registry", "BM_NameInit_UnorderedMap");
    bench::PrintRatio(times, "set/get vs linear array", "BM_SheetSetGet_Sheet", "BM_SheetSetGet_LinearArray");
    bench::PrintRatio(times, "ComputeHash vs raw XXH32", "BM_Hash_Sheet", "BM_Hash_RawXXH32");
}
} // namespace

int main(int argc, char** argv)
{
    // Start-up has to finish before any benchmark runs, since they register names and allocate
    // under kMemShader. The shared names and sheet are function-local statics, so none of them is
    // built before this point.
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    RunRuntimeInitializations();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
