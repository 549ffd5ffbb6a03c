// The Update pass over 10,000 script components (the behaviour manager, the
// component's update call, its cached method, the managed call) beside the
// same manager pass over 10,000 plain behaviours whose Update is a direct
// virtual call doing the same work. Prints nanoseconds per behaviour and the
// ratio (target: at most 2.5x).

#include "bench/BenchmarkSupport.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Image.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
constexpr int kBehaviours = 10000;
constexpr const char* kBenchImageName = "BenchScripts.dll";

class CountingScript : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(CountingScript, CorvaEngine::MonoBehaviour)

public:
    void Update() { benchmark::DoNotOptimize(++count); }

    int32_t count;
};

// Stands in for an engine behaviour: registered only in its own manager.
class PlainBehaviour : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(Behaviour, Behaviour)

public:
    PlainBehaviour(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode), node(this) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void Update() override { benchmark::DoNotOptimize(++count); }

    BehaviourListNode node;
    int32_t count = 0;
};

void RegisterBenchImage(Nakri::ImageBuilder& image)
{
    image.Class<CountingScript>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("count", &CountingScript::count)
        .Method<&CountingScript::Update>("Update");
}

bool AddScriptComponents()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kBenchImageName));
    mono->AfterLoad(0);
    ScriptingClassPtr klass = reinterpret_cast<ScriptingClassPtr>(&CountingScript::s_Class);
    for (int i = 0; i < kBehaviours; ++i)
    {
        GameObject* gameObject = CreateGameObject("Counter", "Transform", nullptr);
        core::string error;
        if (AddComponent(*gameObject, &TypeRecords::MonoBehaviour, klass, &error) == nullptr)
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
    }
    // The first pass runs each script's Start; the timed ones only Update.
    GetBehaviourManager()->Update();
    return true;
}

void BM_ScriptUpdatePass(benchmark::State& state)
{
    BehaviourManager* manager = GetBehaviourManager();
    for (auto _ : state)
        manager->Update();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
}
BENCHMARK(BM_ScriptUpdatePass);

void BM_PlainUpdatePass(benchmark::State& state)
{
    static std::vector<PlainBehaviour*> behaviours = []
    {
        std::vector<PlainBehaviour*> created;
        for (int i = 0; i < kBehaviours; ++i)
            created.push_back(static_cast<PlainBehaviour*>(
                Object::AllocateInstanceID(ProduceObject<PlainBehaviour>(kMemBaseObject, kCreateObjectDefault))));
        return created;
    }();
    BehaviourManager manager;
    for (PlainBehaviour* behaviour : behaviours)
        manager.AddBehaviour(behaviour->node, 0);
    for (auto _ : state)
        manager.Update();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
}
BENCHMARK(BM_PlainUpdatePass);

void PrintRatios(const bench::RunTimes& times)
{
    const double scripts = times["BM_ScriptUpdatePass"];
    const double plain = times["BM_PlainUpdatePass"];
    if (scripts > 0.0 && plain > 0.0)
        std::printf("Script update pass / plain behaviour pass = %.2f (%.1f ns vs %.1f ns per behaviour; target: "
                    "<= 2.5)\n",
                    scripts / plain, scripts / kBehaviours, plain / kBehaviours);
}
} // namespace

constinit Nakri::ClassInfo CountingScript::s_Class{Nakri::DescribeClass<CountingScript>("Bench", "CountingScript")};

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return 1;
    if (!AddScriptComponents())
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
