/*
 * Builds the two sets of data that the benchmarks compare, managed script objects and native
 * records, and describes their classes to the runtime. RegisterBenchImage lists the script fields
 * in the same order as NativeFields::Transfer visits its own, so that both sides can yield one
 * byte layout; a field added to one side must be added to the other at the same place.
 * StartFixture then creates the objects and leaves them in s_Scripts, s_Natives and s_Cache. Those
 * pointers are null until it has returned true, so it has to run before any transfer.
 */
#pragma once

// What the script-field benchmarks share: 10,000 script objects (bool, int,
// float, long, a short string, a reference, an int array of 8, a nested
// struct of two ints) and 10,000 native records with the same fields and
// values, transferred as an engine class transfers them. Include it in one
// source file of a program: it defines the script classes.

#include "bench/BenchmarkSupport.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/SerializationAttributes.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/SerializationCommands.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/String.h"

#include <vector>

namespace script_field_bench
{
// Stored inline in the script object, not behind a reference. It may hold only plain values: its
// class is described as kClassReferenceFree, which a managed reference added here would make
// false.
struct BenchPair
{
    int32_t a;
    int32_t b;
};
} // namespace script_field_bench

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<script_field_bench::BenchPair>::s_Class{
    Nakri::DescribeValueType<script_field_bench::BenchPair>("Bench", "BenchPair", Nakri::kClassReferenceFree)};

namespace script_field_bench
{
// Sizes both containers and also divides the measured pass times, so changing it keeps the
// per-object figures right.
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

struct NativePair
{
    int32_t a = 0;
    int32_t b = 0;
    static const char* GetTypeString() { return "BenchPair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
    }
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
    NativePair pair;

    static const char* GetTypeString() { return "NativeFields"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(flag);
        // The one-byte flag leaves the stream between word boundaries. The padding is part of the
        // byte layout compared with the script side's.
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

// "ratio" was once called "oldRatio".
inline void SetOldRatioName(CorvaEngine::Serialization::FormerlySerializedAsAttribute* attribute)
{
    // The attribute holds a managed string, so this callback can only run once the runtime is able
    // to create strings.
    attribute->m_oldName = CreateScriptingString("oldRatio");
}

inline void RegisterBenchImage(Nakri::ImageBuilder& image)
{
    image.Class<BenchPair>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("a", &BenchPair::a)
        .Field("b", &BenchPair::b);
    // FieldAttribute belongs to the field named just before it, so it must stay directly after
    // "ratio" when fields are moved or added.
    image.Class<FieldScript>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("flag", &FieldScript::flag)
        .Field("number", &FieldScript::number)
        .Field("ratio", &FieldScript::ratio)
        .FieldAttribute<CorvaEngine::Serialization::FormerlySerializedAsAttribute>(&SetOldRatioName)
        .Field("big", &FieldScript::big)
        .Field("name", &FieldScript::name)
        .Field("target", &FieldScript::target)
        .Field("values", &FieldScript::values)
        .Field("pair", &FieldScript::pair);
}

// Static data: the collector sees the scripts through it.
inline Nakri::Array<FieldScript*>* s_Scripts = nullptr;
inline std::vector<NativeFields>* s_Natives = nullptr;
// Built for FieldScript::s_Class, and therefore only to be passed along with scripts of that
// class.
inline MonoScriptCache* s_Cache = nullptr;

// The runtime with the benchmark's image, a MonoManager listing it, and the
// objects filled alike; false when the runtime does not start.
inline bool StartFixture()
{
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return false;
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    // Both image names are in the list before AfterLoad runs, with the engine's image ahead of the
    // one whose script derives from an engine class.
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kBenchImageName));
    mono->AfterLoad(0);
    GameObject* referenced = CreateGameObject("Referenced", "Transform", nullptr);
    // All 10,000 pairs refer to this one object: the scripts through its managed wrapper, the
    // native records through its instance ID.
    System::Object* wrapper = GetOrCreateScriptingWrapper(referenced);
    s_Cache = MonoScriptCache::Create(&FieldScript::s_Class, 0);
    s_Scripts = Nakri::Array<FieldScript*>::New(kObjects);
    // Created at full size, so the element references taken in the loop are never moved by growth.
    s_Natives = new std::vector<NativeFields>(kObjects);
    for (int i = 0; i < kObjects; ++i)
    {
        FieldScript* script = static_cast<FieldScript*>(NewScriptingObject(&FieldScript::s_Class));
        // Stored in the array before the string and the int array are allocated, because either
        // allocation may start a collection and the script must be reachable by then.
        s_Scripts->GetData()[i] = script;
        NativeFields& native = (*s_Natives)[size_t(i)];
        // The chained assignments give both sides one value. For i = 3 the fields are true, 3, 1.5
        // and 25769803776, the array holds 3 to 10 and the pair is {3, -3}.
        script->flag = native.flag = (i & 1) != 0;
        script->number = native.number = i;
        script->ratio = native.ratio = float(i) * 0.5f;
        // The shift puts the value above the low 32 bits from i = 1 on (8589934592), and even i =
        // 9999 stays far below the int64_t limit.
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
        native.pair.a = i;
        native.pair.b = -i;
    }
    return true;
}
} // namespace script_field_bench

constinit Nakri::ClassInfo script_field_bench::FieldScript::s_Class{
    Nakri::DescribeClass<script_field_bench::FieldScript>("Bench", "FieldScript")};
