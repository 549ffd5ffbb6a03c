// Writing and reading the fields of 10,000 script objects (bool, int, float,
// long, a short string, a reference, an int array of 8, a nested struct of
// two ints) through the memory cache writer and reader, beside a native
// class with the same fields through its own transfer. Both give the same
// bytes (checked once, outside the timing). Prints the ratios (aims: write
// under 1.5x, read under 3x).

#include "bench/BenchmarkSupport.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/SerializationCommands.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/String.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace field_bench
{
struct BenchPair
{
    int32_t a;
    int32_t b;
};
} // namespace field_bench

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<field_bench::BenchPair>::s_Class{
    Nakri::DescribeValueType<field_bench::BenchPair>("Bench", "BenchPair", Nakri::kClassReferenceFree)};

namespace
{
using field_bench::BenchPair;
constexpr int kObjects = 10000;
constexpr const char* kBenchImageName = "BenchFields.dll";

class FieldScript : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(FieldScript, CorvaEngine::MonoBehaviour)

public:
    bool flag = false;
    int32_t number = 0;
    float ratio = 0;
    int64_t big = 0;
    System::String* name = nullptr;
    CorvaEngine::Object* target = nullptr;
    Nakri::Array<int32_t>* values = nullptr;
    BenchPair pair{};
};

// The same fields as an engine class transfers them.
struct NativeFields
{
    bool flag = false;
    int32_t number = 0;
    float ratio = 0;
    int64_t big = 0;
    core::string name;
    PPtr<Object> target;
    dynamic_array<int32_t> values{kMemDynamicArray};
    int32_t pairA = 0;
    int32_t pairB = 0;

    static const char* GetTypeString() { return "NativeFields"; }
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
        TRANSFER(pairA);
        TRANSFER(pairB);
    }
};

void RegisterBenchImage(Nakri::ImageBuilder& image)
{
    image.Class<BenchPair>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("a", &BenchPair::a)
        .Field("b", &BenchPair::b);
    image.Class<FieldScript>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("flag", &FieldScript::flag)
        .Field("number", &FieldScript::number)
        .Field("ratio", &FieldScript::ratio)
        .Field("big", &FieldScript::big)
        .Field("name", &FieldScript::name)
        .Field("target", &FieldScript::target)
        .Field("values", &FieldScript::values)
        .Field("pair", &FieldScript::pair);
}

// Static data: the collector sees the scripts through it.
Nakri::Array<FieldScript*>* s_Scripts = nullptr;
std::vector<NativeFields>* s_Natives = nullptr;
MonoScriptCache* s_Cache = nullptr;
dynamic_array<uint8_t>* s_ScriptBytes = nullptr;
dynamic_array<uint8_t>* s_NativeBytes = nullptr;

void WriteScripts(dynamic_array<uint8_t>& bytes)
{
    bytes.clear();
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    for (int i = 0; i < kObjects; ++i)
        TransferScriptFields(kCommandKeyStreamWriter, &writer, s_Scripts->GetData()[i], &FieldScript::s_Class, s_Cache);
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

bool Prepare()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kBenchImageName));
    mono->AfterLoad(0);
    GameObject* referenced = CreateGameObject("Referenced", "Transform", nullptr);
    System::Object* wrapper = GetOrCreateScriptingWrapper(referenced);
    s_Cache = MonoScriptCache::Create(&FieldScript::s_Class, 0);
    s_Scripts = Nakri::Array<FieldScript*>::New(kObjects);
    s_Natives = new std::vector<NativeFields>(kObjects);
    for (int i = 0; i < kObjects; ++i)
    {
        FieldScript* script = static_cast<FieldScript*>(NewScriptingObject(&FieldScript::s_Class));
        s_Scripts->GetData()[i] = script;
        NativeFields& native = (*s_Natives)[size_t(i)];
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
        script->pair = BenchPair{i, -i};
        native.pairA = i;
        native.pairB = -i;
    }
    s_ScriptBytes = new dynamic_array<uint8_t>(kMemTempAlloc);
    s_NativeBytes = new dynamic_array<uint8_t>(kMemTempAlloc);
    WriteScripts(*s_ScriptBytes);
    WriteNatives(*s_NativeBytes);
    const bool same = s_ScriptBytes->size() == s_NativeBytes->size() &&
                      std::equal(s_ScriptBytes->begin(), s_ScriptBytes->end(), s_NativeBytes->begin());
    std::printf("Script and native transfers give the same %zu bytes: %s\n", s_ScriptBytes->size(),
                same ? "yes" : "NO");
    return same;
}

void BM_ScriptFieldsWrite(benchmark::State& state)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.reserve(s_ScriptBytes->size());
    for (auto _ : state)
        WriteScripts(bytes);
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

void BM_ScriptFieldsRead(benchmark::State& state)
{
    for (auto _ : state)
    {
        MemoryCacheReader cacher(*s_ScriptBytes);
        BinaryStreamReader reader;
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

constinit Nakri::ClassInfo FieldScript::s_Class{Nakri::DescribeClass<FieldScript>("Bench", "FieldScript")};

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return 1;
    if (!Prepare())
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
