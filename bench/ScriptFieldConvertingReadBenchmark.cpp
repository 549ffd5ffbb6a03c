// The converting read of 10,000 script objects (bool, int, float, long, a
// short string, a reference, an int array of 8, a nested struct of two
// ints) from data whose stored tree differs from the class by one renamed
// field, beside the converting read of a native class with the same fields
// from its own tree renamed the same way. Prints the ratio (aim: under 1.5x).

#include "bench/BenchmarkSupport.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/SerializationCommands.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/String.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace converting_bench
{
struct ReadPair
{
    int32_t a;
    int32_t b;
};
} // namespace converting_bench

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<converting_bench::ReadPair>::s_Class{
    Nakri::DescribeValueType<converting_bench::ReadPair>("Bench", "ReadPair", Nakri::kClassReferenceFree)};

namespace
{
using converting_bench::ReadPair;
constexpr int kObjects = 10000;
constexpr const char* kBenchImageName = "BenchConverting.dll";

class ReadScript : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(ReadScript, CorvaEngine::MonoBehaviour)

public:
    bool flag = false;
    int32_t number = 0;
    float ratio = 0;
    int64_t big = 0;
    System::String* name = nullptr;
    CorvaEngine::Object* target = nullptr;
    Nakri::Array<int32_t>* values = nullptr;
    ReadPair pair{};
};

struct NativePair
{
    int32_t a = 0;
    int32_t b = 0;
    static const char* GetTypeString() { return "ReadPair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
    }
};

// The same fields as an engine class transfers them.
struct NativeRead
{
    bool flag = false;
    int32_t number = 0;
    float ratio = 0;
    int64_t big = 0;
    core::string name;
    PPtr<Object> target;
    dynamic_array<int32_t> values{kMemDynamicArray};
    NativePair pair;

    static const char* GetTypeString() { return "NativeRead"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(flag);
        transfer.Align();
        TRANSFER(number);
        TRANSFER(ratio);
        TRANSFER(big);
        TRANSFER(name);
        TRANSFER(target);
        TRANSFER(values);
        transfer.Align();
        TRANSFER(pair);
    }
};

void RegisterBenchImage(Nakri::ImageBuilder& image)
{
    image.Class<ReadPair>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("a", &ReadPair::a)
        .Field("b", &ReadPair::b);
    image.Class<ReadScript>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("flag", &ReadScript::flag)
        .Field("number", &ReadScript::number)
        .Field("ratio", &ReadScript::ratio)
        .Field("big", &ReadScript::big)
        .Field("name", &ReadScript::name)
        .Field("target", &ReadScript::target)
        .Field("values", &ReadScript::values)
        .Field("pair", &ReadScript::pair);
}

struct StoredObjects
{
    TypeTree tree{kMemTempAlloc};
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    std::vector<uint64_t> starts;
};

// Static data: the collector sees the scripts through it.
Nakri::Array<ReadScript*>* s_Scripts = nullptr;
std::vector<NativeRead>* s_Natives = nullptr;
MonoScriptCache* s_Cache = nullptr;
StoredObjects* s_ScriptData = nullptr;
StoredObjects* s_NativeData = nullptr;

// The stored tree names "ratio" as it was once called.
void RenameRatio(TypeTree& tree)
{
    tree.SetFieldName(tree.Root().FindByPath("ratio"), "oldRatio");
}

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
    stored.starts.push_back(uint64_t(writer.GetCacheWriter().GetPosition()));
    writer.GetCacheWriter().CompleteWriting();
}

void Prepare()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kBenchImageName));
    mono->AfterLoad(0);
    RegisterBuiltinTypeTreeConversions();
    RegisterRenamedField("ReadScript", "oldRatio", "ratio");
    RegisterRenamedField("NativeRead", "oldRatio", "ratio");
    GameObject* referenced = CreateGameObject("Referenced", "Transform", nullptr);
    System::Object* wrapper = GetOrCreateScriptingWrapper(referenced);
    s_Cache = MonoScriptCache::Create(&ReadScript::s_Class, 0);
    s_Scripts = Nakri::Array<ReadScript*>::New(kObjects);
    s_Natives = new std::vector<NativeRead>(kObjects);
    for (int i = 0; i < kObjects; ++i)
    {
        ReadScript* script = static_cast<ReadScript*>(NewScriptingObject(&ReadScript::s_Class));
        s_Scripts->GetData()[i] = script;
        NativeRead& native = (*s_Natives)[size_t(i)];
        script->flag = native.flag = (i & 1) != 0;
        script->number = native.number = i;
        script->ratio = native.ratio = float(i) * 0.5f;
        script->big = native.big = int64_t(i) << 33;
        script->name = CreateScriptingString("script");
        native.name = core::string("script");
        script->target = static_cast<CorvaEngine::Object*>(wrapper);
        native.target = PPtr<Object>(referenced->GetInstanceID());
        script->values = Nakri::Array<int32_t>::New(8);
        native.values.resize(8);
        for (int32_t k = 0; k < 8; ++k)
            script->values->GetData()[k] = native.values[size_t(k)] = i + k;
        script->pair = ReadPair{i, -i};
        native.pair.a = i;
        native.pair.b = -i;
    }

    s_ScriptData = new StoredObjects;
    {
        TypeTreeBuilder builder(s_ScriptData->tree, kNoTransferOptions);
        builder.BeginField("Base", "ReadScript", nullptr, kNoTransferMetaFlags);
        TransferScriptFields(kCommandKeyTypeTreeBuilder, &builder, s_Scripts->GetData()[0], &ReadScript::s_Class,
                             s_Cache);
        builder.EndField();
    }
    RenameRatio(s_ScriptData->tree);
    WriteAll(*s_ScriptData,
             [](BinaryStreamWriter& writer, int i) {
                 TransferScriptFields(kCommandKeyStreamWriter, &writer, s_Scripts->GetData()[i], &ReadScript::s_Class,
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
    std::printf("Stored: %zu script bytes, %zu native bytes\n", s_ScriptData->bytes.size(), s_NativeData->bytes.size());
}

template <class ReadOne> void ReadAll(const StoredObjects& stored, ReadOne readOne)
{
    MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(stored.bytes));
    TypeTreeConvertingReader reader;
    for (int i = 0; i < kObjects; ++i)
    {
        const uint64_t start = stored.starts[size_t(i)];
        const uint64_t size = stored.starts[size_t(i) + 1] - start;
        reader.SetupRead(stored.tree.Root(), start, size, kNoTransferOptions, 0).Begin(cacher, start, size);
        readOne(reader, i);
        reader.GetCacheReader().End();
    }
}

void BM_ScriptFieldsConvertingRead(benchmark::State& state)
{
    for (auto _ : state)
        ReadAll(*s_ScriptData,
                [](TypeTreeConvertingReader& reader, int i)
                {
                    reader.BeginField("Base", "ReadScript", nullptr, 0);
                    TransferScriptFields(kCommandKeyConvertingReader, &reader, s_Scripts->GetData()[i],
                                         &ReadScript::s_Class, s_Cache);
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

void PrintRatio(const bench::RunTimes& times)
{
    const double script = times["BM_ScriptFieldsConvertingRead"];
    const double native = times["BM_NativeFieldsConvertingRead"];
    if (script > 0.0 && native > 0.0)
        std::printf("Script / native converting read = %.2f (%.1f ns vs %.1f ns per object; aim: under 1.5x)\n",
                    script / native, script / kObjects, native / kObjects);
}
} // namespace

constinit Nakri::ClassInfo ReadScript::s_Class{Nakri::DescribeClass<ReadScript>("Bench", "ReadScript")};

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return 1;
    Prepare();
    bench::RatioReporter reporter(PrintRatio);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
