// The Update pass over 10,000 script components (the behaviour manager, the
// component's update call, its cached method, the managed call) beside the
// same manager pass over 10,000 plain behaviours whose Update is a direct
// virtual call doing the same work. Beside them, what a script's update call
// cannot leave out, alone: the state-machine flag behind the class cache, the
// instance, the started flag, the method table's slot, the game object's
// activity, the method's empty parameter list, the instance ID kept for a
// raise, and the guarded call with the method recorded as entered (for stack
// traces). Prints nanoseconds per behaviour and the ratios (target: at most
// 2.5x).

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
#include "Platform/ManagedRuntime/MethodInfo.h"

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

// The dispatch's words as the floor reads them, for each script component.
class FloorBehaviour : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(Behaviour, Behaviour)

public:
    FloorBehaviour(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode), node(this) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void Update() override
    {
        if (*stateMachine || instance == nullptr || !didStart)
            return;
        const Nakri::MethodInfo* method = methods[0];
        if (method == nullptr || gameObject == nullptr || !gameObject->IsActive())
            return;
        if (!method->GetParameters().empty())
            return;
        const int32_t instanceID = GetInstanceID();
        if (System::Exception* raised = Nakri::InvokeWithoutArguments(method, instance)) [[unlikely]]
            std::fprintf(stderr, "%d raised %p\n", instanceID, static_cast<void*>(raised));
    }

    BehaviourListNode node;
    const bool* stateMachine = nullptr;
    System::Object* instance = nullptr;
    const Nakri::MethodInfo* const* methods = nullptr;
    const GameObject* gameObject = nullptr;
    bool didStart = true;
};

std::vector<MonoBehaviour*>& ScriptComponents()
{
    static std::vector<MonoBehaviour*> components;
    return components;
}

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
        Corva::Component* component = AddComponent(*gameObject, &TypeRecords::MonoBehaviour, klass, &error);
        if (component == nullptr)
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        ScriptComponents().push_back(static_cast<MonoBehaviour*>(component));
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

template <class B> B* NewBehaviour()
{
    return static_cast<B*>(Object::AllocateInstanceID(ProduceObject<B>(kMemBaseObject, kCreateObjectDefault)));
}

// The update pass of a manager of its own over the behaviours.
template <class B> void TimeManagerPass(benchmark::State& state, const std::vector<B*>& behaviours)
{
    BehaviourManager manager;
    for (B* behaviour : behaviours)
        manager.AddBehaviour(behaviour->node, 0);
    for (auto _ : state)
        manager.Update();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
}

void BM_PlainUpdatePass(benchmark::State& state)
{
    static std::vector<PlainBehaviour*> behaviours = []
    {
        std::vector<PlainBehaviour*> created;
        for (int i = 0; i < kBehaviours; ++i)
            created.push_back(NewBehaviour<PlainBehaviour>());
        return created;
    }();
    TimeManagerPass(state, behaviours);
}
BENCHMARK(BM_PlainUpdatePass);

void BM_DispatchFloorAlone(benchmark::State& state)
{
    static const bool kNotAStateMachine = false;
    static const Nakri::MethodInfo* const kSlots[] = {Nakri::FindMethod(&CountingScript::s_Class, "Update", 0)};
    static std::vector<FloorBehaviour*> floors = []
    {
        std::vector<FloorBehaviour*> created;
        for (MonoBehaviour* script : ScriptComponents())
        {
            FloorBehaviour* floor = NewBehaviour<FloorBehaviour>();
            floor->stateMachine = &kNotAStateMachine;
            floor->instance = script->GetInstance();
            floor->methods = kSlots;
            floor->gameObject = script->GetGameObjectPtr();
            created.push_back(floor);
        }
        return created;
    }();
    TimeManagerPass(state, floors);
}
BENCHMARK(BM_DispatchFloorAlone);

void PrintRatios(const bench::RunTimes& times)
{
    const double scripts = times["BM_ScriptUpdatePass"];
    const double plain = times["BM_PlainUpdatePass"];
    if (scripts > 0.0 && plain > 0.0)
        std::printf("Script update pass / plain behaviour pass = %.2f (%.1f ns vs %.1f ns per behaviour; target: "
                    "<= 2.5)\n",
                    scripts / plain, scripts / kBehaviours, plain / kBehaviours);
    const double floor = times["BM_DispatchFloorAlone"];
    if (floor > 0.0 && plain > 0.0)
        std::printf("what a script's update call must do, alone / plain behaviour pass = %.2f (%.1f ns per "
                    "behaviour)\n",
                    floor / plain, floor / kBehaviours);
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
