// The converting read of 10,000 script objects (bool, int, float, long, a
// short string, a reference, an int array of 8, a nested struct of two
// ints) from data whose stored tree differs from the class by one renamed
// field, beside the converting read of a native class with the same fields
// from its own tree renamed the same way. Prints the ratio (aim: under 1.5x).

#include "bench/ScriptFieldFixture.h"

#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
using namespace script_field_bench;

// One side's stored form: the tree describing the layout, the objects' bytes back to back, and the
// offsets that separate them.
struct StoredObjects
{
    TypeTree tree{kMemTempAlloc};
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    // Holds kObjects + 1 offsets: entry i is where object i starts and entry i + 1 where it ends.
    // With offsets 0, 60 and 120, object 1 starts at 60 and is 60 bytes long.
    std::vector<uint64_t> starts;
};

// Filled once by Prepare and then shared by the check and the benchmarks, which only read from
// them.
StoredObjects* s_ScriptData = nullptr;
StoredObjects* s_NativeData = nullptr;

// The stored tree names "ratio" as it was once called.
void RenameRatio(TypeTree& tree)
{
    // Only the name in the tree changes. The values are still written from the current class, so a
    // reader has to match "oldRatio" to "ratio" to find them.
    tree.SetFieldName(tree.Root().FindByPath("ratio"), "oldRatio");
}

// Writes all objects through one writer and notes the position before each. The callback gets the
// object's index and writes that one object.
template <class WriteOne> void WriteAll(StoredObjects& stored, WriteOne writeOne)
{
    MemoryCacheWriter cacher(stored.bytes);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    for (int i = 0; i < kObjects; ++i)
    {
        stored.starts.push_back(uint64_t(writer.GetCacheWriter().GetPosition()));
        writeOne(writer, i);
    }
    // The closing offset gives the last object its end; ReadAll reads entry i + 1 for every
    // object, the last included.
    stored.starts.push_back(uint64_t(writer.GetCacheWriter().GetPosition()));
    writer.GetCacheWriter().CompleteWriting();
}

// Needs the fixture's objects, so StartFixture must have succeeded. The conversions and the former
// name are registered here, before the first converting read.
void Prepare()
{
    RegisterBuiltinTypeTreeConversions();
    // The script field's former name comes with its attribute.
    RegisterRenamedField("NativeFields", "oldRatio", "ratio");
    s_ScriptData = new StoredObjects;
    {
        // The scope ends the builder before RenameRatio changes the finished tree.
        TypeTreeBuilder builder(s_ScriptData->tree, kNoTransferOptions);
        // TransferScriptFields handles the fields alone, so the enclosing "Base" node is opened
        // and closed by hand. On the native side, Transfer is given that name itself.
        builder.BeginField("Base", "FieldScript", nullptr, kNoTransferMetaFlags);
        TransferScriptFields(kCommandKeyTypeTreeBuilder, &builder, s_Scripts->GetData()[0], &FieldScript::s_Class,
                             s_Cache);
        builder.EndField();
    }
    RenameRatio(s_ScriptData->tree);
    WriteAll(*s_ScriptData,
             [](BinaryStreamWriter& writer, int i) {
                 TransferScriptFields(kCommandKeyStreamWriter, &writer, s_Scripts->GetData()[i], &FieldScript::s_Class,
                                      s_Cache);
             });

    s_NativeData = new StoredObjects;
    {
        TypeTreeBuilder builder(s_NativeData->tree, kNoTransferOptions);
        builder.Transfer((*s_Natives)[0], "Base");
    }
    RenameRatio(s_NativeData->tree);
    WriteAll(*s_NativeData,
             [](BinaryStreamWriter& writer, int i) { writer.Transfer((*s_Natives)[size_t(i)], "Base"); });
    // Sizes far apart would show that the two sides do not read like amounts of data, which would
    // make the ratio hard to compare.
    std::printf("Stored: %zu script bytes, %zu native bytes\n", s_ScriptData->bytes.size(), s_NativeData->bytes.size());
}

// One cache reader and one converting reader serve all the objects and are set up anew for each,
// so the cost of that setup is part of both timings.
template <class ReadOne> void ReadAll(const StoredObjects& stored, ReadOne readOne)
{
    // The cache reader takes a non-const array; the cast is there for that, as this function only
    // reads the bytes.
    MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(stored.bytes));
    TypeTreeConvertingReader reader;
    for (int i = 0; i < kObjects; ++i)
    {
        const uint64_t start = stored.starts[size_t(i)];
        const uint64_t size = stored.starts[size_t(i) + 1] - start;
        // The converting reader and the cache reader it returns get the same range, so each object
        // is read within its own bytes. Every Begin is paired with the End below before the next
        // object is set up.
        reader.SetupRead(stored.tree.Root(), start, size, kNoTransferOptions, 0).Begin(cacher, start, size);
        readOne(reader, i);
        reader.GetCacheReader().End();
    }
}

void BM_ScriptFieldsConvertingRead(benchmark::State& state)
{
    // One iteration reads all the objects, so the reported time is for the whole set. The reads go
    // into the fixture's existing objects, and each pass stores the same values again.
    for (auto _ : state)
        ReadAll(*s_ScriptData,
                [](TypeTreeConvertingReader& reader, int i)
                {
                    // Opens the stored root first, so that the script's fields are looked up
                    // beneath it, as they were laid out in Prepare.
                    reader.BeginField("Base", "FieldScript", nullptr, 0);
                    TransferScriptFields(kCommandKeyConvertingReader, &reader, s_Scripts->GetData()[i],
                                         &FieldScript::s_Class, s_Cache);
                    reader.EndField();
                });
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_ScriptFieldsConvertingRead);

void BM_NativeFieldsConvertingRead(benchmark::State& state)
{
    for (auto _ : state)
        ReadAll(*s_NativeData,
                [](TypeTreeConvertingReader& reader, int i) { reader.Transfer((*s_Natives)[size_t(i)], "Base"); });
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_NativeFieldsConvertingRead);

// Once, outside the timing: both reads find the renamed field and the array.
bool CheckReads()
{
    // The objects still hold the values they were written from, so a read that missed a field
    // would go unnoticed. Setting -1 first exposes it, since no stored ratio or last element is
    // negative.
    for (int i = 0; i < kObjects; ++i)
    {
        s_Scripts->GetData()[i]->ratio = -1;
        s_Scripts->GetData()[i]->values->GetData()[7] = -1;
        (*s_Natives)[size_t(i)].ratio = -1;
        (*s_Natives)[size_t(i)].values[7] = -1;
    }
    ReadAll(*s_ScriptData,
            [](TypeTreeConvertingReader& reader, int i)
            {
                reader.BeginField("Base", "FieldScript", nullptr, 0);
                TransferScriptFields(kCommandKeyConvertingReader, &reader, s_Scripts->GetData()[i],
                                     &FieldScript::s_Class, s_Cache);
                reader.EndField();
            });
    ReadAll(*s_NativeData,
            [](TypeTreeConvertingReader& reader, int i) { reader.Transfer((*s_Natives)[size_t(i)], "Base"); });
    bool same = true;
    for (int i = 0; i < kObjects; ++i)
    {
        const FieldScript* script = s_Scripts->GetData()[i];
        const NativeFields& native = (*s_Natives)[size_t(i)];
        // Object 3, for example, must come back with a ratio of 1.5 and a last element of 10.
        // Halves of these small integers are exact in a float, so comparing with == is sound. The
        // length is tested before element 7 is read.
        same = same && script->ratio == float(i) * 0.5f && native.ratio == script->ratio &&
               script->values->GetLength() == 8 && script->values->GetData()[7] == i + 7 && native.values[7] == i + 7;
    }
    std::printf("Both reads give the stored values: %s\n", same ? "yes" : "NO");
    return same;
}

// Neither benchmark sets a unit, so times are in nanoseconds for the whole set; 2,000,000 ns over
// 10,000 objects prints as 200 ns each. Nothing is printed unless both times are above zero, as
// when a filter drops one.
void PrintRatio(const bench::RunTimes& times)
{
    const double script = times["BM_ScriptFieldsConvertingRead"];
    const double native = times["BM_NativeFieldsConvertingRead"];
    if (script > 0.0 && native > 0.0)
        std::printf("Script / native converting read = %.2f (%.1f ns vs %.1f ns per object; aim: under 1.5x)\n",
                    script / native, script / kObjects, native / kObjects);
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartFixture())
        return 1;
    Prepare();
    // A failed check ends the program before any timing, so no ratio is printed for reads that
    // give wrong values.
    if (!CheckReads())
        return 1;
    bench::RatioReporter reporter(PrintRatio);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
