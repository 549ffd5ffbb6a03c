// The scripting API's component lookups and transform placement, through the
// managed API and through their bare internal calls, beside the engine calls
// they reach:
// - GetComponent<T> of a component and of a game object, found and absent,
//   through the fast path (the holder record, the internal call,
//   QueryComponent, the wrapper from the scripting handle) beside
//   GameObject::QueryComponent and the read of the native handle (aim: under
//   1.5x), and beside them what the managed form adds whatever it finds:
//   the internal call through its slot with the holder record, the
//   receiver's engine object and game object, the slot written;
// - Transform.position get and set beside Transform::GetPosition and
//   SetPosition (aim: under 1.3x).

#include "bench/BenchmarkSupport.h"

#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/RegistrationLists.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
constexpr const char* kBenchImageName = "BenchComponents.dll";

// Stands in for a user script: it is the asking component in the lookups and has no members of its
// own. The s_Class behind the macro is defined below the unnamed namespace and is the class
// MakeScene hands to AddComponent.
class Probe : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Probe, CorvaEngine::MonoBehaviour)
};

// main passes this function on together with kBenchImageName. The same name goes into the assembly
// list in MakeScene, so the two uses must stay equal for Probe to be found under that image.
void RegisterBenchImage(Nakri::ImageBuilder& image)
{
    image.Class<Probe>().TypeAttributes(Nakri::kTypePublic);
}

// Engine objects and their managed wrappers side by side, so that a managed benchmark and its
// native baseline work on the same ship and transform. The pointers are borrowed: nothing here
// frees them, and they are read only after MakeScene has returned true.
struct Scene
{
    GameObject* parent = nullptr;
    GameObject* gameObject = nullptr;
    Transform* transform = nullptr;
    CorvaEngine::Component* probe = nullptr;
    CorvaEngine::GameObject* managedGameObject = nullptr;
    CorvaEngine::Transform* managedTransform = nullptr;
};

Scene& GetScene()
{
    // A function-local static is built on the first call, and later calls return the same record,
    // so what MakeScene fills in is what the benchmarks read.
    static Scene scene;
    return scene;
}

// A game object under a parent, with a script component whose instance asks.
bool MakeScene()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    // Both image names have to be in the list before AfterLoad runs, as the script class used
    // further down comes from the second one.
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kBenchImageName));
    mono->AfterLoad(0);
    Scene& scene = GetScene();
    scene.parent = CreateGameObject("Parent", "Transform", nullptr);
    scene.gameObject = CreateGameObject("Ship", "Transform", nullptr);
    scene.transform = scene.gameObject->GetTransformPtr();
    // The ship is attached while the parent still has its initial position, and the parent is
    // moved afterwards. The ship's world position therefore depends on a parent with a non-zero
    // offset of (1, 2, 3), and the position benchmarks work through one level of hierarchy instead
    // of on a root.
    scene.transform->SetParent(scene.parent->GetTransformPtr());
    scene.parent->GetTransformPtr()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    core::string error;
    // The script class travels as a scripting class pointer to the native MonoBehaviour type. A
    // null result means the component was not added; the reason is in error, and main then stops
    // before any timing.
    Corva::Component* probe = AddComponent(*scene.gameObject, &TypeRecords::MonoBehaviour,
                                           reinterpret_cast<ScriptingClassPtr>(&Probe::s_Class), &error);
    if (probe == nullptr)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    // The wrappers are created once here, so the timed lookups return an existing wrapper and do
    // not include the cost of making one.
    scene.probe = static_cast<CorvaEngine::Component*>(GetOrCreateScriptingWrapper(probe));
    scene.managedTransform = static_cast<CorvaEngine::Transform*>(GetOrCreateScriptingWrapper(scene.transform));
    scene.managedGameObject = static_cast<CorvaEngine::GameObject*>(GetOrCreateScriptingWrapper(scene.gameObject));
    // The scripting side's first lookups happen before the timing.
    return scene.probe != nullptr && scene.probe->GetComponent<CorvaEngine::Transform>() == scene.managedTransform &&
           scene.managedGameObject->GetComponent<CorvaEngine::Transform>() == scene.managedTransform &&
           scene.probe->GetComponent<CorvaEngine::Collider2D>() == nullptr &&
           scene.managedGameObject->GetComponent<CorvaEngine::Collider2D>() == nullptr;
}

// The probe is read from the scene before the loop, so the timing holds the lookup alone. The
// found wrapper is the one MakeScene compared with managedTransform.
void BM_GetComponentFastPath(benchmark::State& state)
{
    CorvaEngine::Component* probe = GetScene().probe;
    for (auto _ : state)
        benchmark::DoNotOptimize(probe->GetComponent<CorvaEngine::Transform>());
}
BENCHMARK(BM_GetComponentFastPath);

// No Collider2D is ever added to the ship, so this lookup searches, finds nothing and gives null.
// MakeScene checks that result first; adding a collider to the scene would turn this into a second
// found case.
void BM_GetComponentAbsent(benchmark::State& state)
{
    CorvaEngine::Component* probe = GetScene().probe;
    for (auto _ : state)
        benchmark::DoNotOptimize(probe->GetComponent<CorvaEngine::Collider2D>());
}
BENCHMARK(BM_GetComponentAbsent);

// Same lookup with the game object as receiver, which leaves out the step from a component to its
// game object. Its baseline is therefore BM_GameObjectQueryComponentNative and not the one that
// starts from a component.
void BM_GameObjectGetComponent(benchmark::State& state)
{
    CorvaEngine::GameObject* gameObject = GetScene().managedGameObject;
    for (auto _ : state)
        benchmark::DoNotOptimize(gameObject->GetComponent<CorvaEngine::Transform>());
}
BENCHMARK(BM_GameObjectGetComponent);

void BM_GameObjectGetComponentAbsent(benchmark::State& state)
{
    CorvaEngine::GameObject* gameObject = GetScene().managedGameObject;
    for (auto _ : state)
        benchmark::DoNotOptimize(gameObject->GetComponent<CorvaEngine::Collider2D>());
}
BENCHMARK(BM_GameObjectGetComponentAbsent);

void BM_QueryComponentNative(benchmark::State& state)
{
    // From the asking component, as the fast path starts.
    const Corva::Component* probe = static_cast<Corva::Component*>(GetCachedNativePointer(GetScene().probe));
    for (auto _ : state)
    {
        // The ship was created with a Transform, so the result is used without a null test.
        // Reading the kept object from the scripting handle belongs to the baseline because the
        // managed form has to return the wrapper, not the engine object.
        Corva::Component* component = probe->GetGameObjectPtr()->QueryComponent(&TypeRecords::Transform);
        benchmark::DoNotOptimize(component->GetScriptingHandle().GetKeptObject());
    }
}
BENCHMARK(BM_QueryComponentNative);

// With nothing found there is no scripting handle to read, so this baseline ends at the null
// result of the query.
void BM_QueryComponentAbsentNative(benchmark::State& state)
{
    const Corva::Component* probe = static_cast<Corva::Component*>(GetCachedNativePointer(GetScene().probe));
    for (auto _ : state)
        benchmark::DoNotOptimize(probe->GetGameObjectPtr()->QueryComponent(&TypeRecords::Collider2D));
}
BENCHMARK(BM_QueryComponentAbsentNative);

void BM_GameObjectQueryComponentNative(benchmark::State& state)
{
    // From the game object, as the game object's fast path starts.
    const GameObject* gameObject = GetScene().gameObject;
    for (auto _ : state)
    {
        Corva::Component* component = gameObject->QueryComponent(&TypeRecords::Transform);
        benchmark::DoNotOptimize(component->GetScriptingHandle().GetKeptObject());
    }
}
BENCHMARK(BM_GameObjectQueryComponentNative);

// Baseline for the absent lookup on a game object: the query alone, without the step from a
// component and without a handle read.
void BM_GameObjectQueryComponentAbsentNative(benchmark::State& state)
{
    const GameObject* gameObject = GetScene().gameObject;
    for (auto _ : state)
        benchmark::DoNotOptimize(gameObject->QueryComponent(&TypeRecords::Collider2D));
}
BENCHMARK(BM_GameObjectQueryComponentAbsentNative);

// The fast path's frame without its search: the receiver's game object, the
// slot written with the receiver standing for the found wrapper.
CorvaEngine::Component* FastPathFrame(CorvaEngine::Component* self, System::Type* type, void* slotEnd)
{
    // The steps follow the order of a real lookup: the engine object from the wrapper, then its
    // game object. A receiver without an engine object leads to a null game object and from there
    // to a null result, not to a dereference.
    const auto* component = static_cast<const Corva::Component*>(GetCachedNativePointer(self));
    GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    // The type is only tested for null and never searched for, which keeps the cost of the search
    // out of this measurement.
    CorvaEngine::Component* result = gameObject != nullptr && type != nullptr ? self : nullptr;
    // The caller passes the address just past its result slot, so the slot is one pointer below
    // it. With 8-byte pointers, a holder at address 1000 has result at 1000 and end at 1008;
    // slotEnd is 1008 and index -1 writes to 1000.
    static_cast<System::Object**>(slotEnd)[-1] = result;
    return result;
}

// The string is the key that BM_FastPathFrameAlone uses for its call, so both must be changed
// together. main hands this function over before the scripting side starts.
void RegisterBenchCalls()
{
    RegisterInternalCall("Bench.Probe::FastPathFrame", reinterpret_cast<Nakri::InternalCallFunction>(&FastPathFrame));
}

// Measures what the managed lookup pays whatever it finds: filling the holder, going through the
// internal call slot and having the result written back. Read beside BM_QueryComponentNative, it
// shows how much of the found ratio is a fixed cost.
void BM_FastPathFrameAlone(benchmark::State& state)
{
    // With constinit the call object is initialised at compile time, so the local static needs no
    // guard check when the function is entered.
    static constinit CorvaEngine::InternalMethodCall<CorvaEngine::Component*(CorvaEngine::Component*, System::Type*,
                                                                             System::IntPtr)>
        call("Bench.Probe::FastPathFrame");
    CorvaEngine::Component* probe = GetScene().probe;
    for (auto _ : state)
    {
        // The member order matters: result must lie directly before end, because the callee finds
        // the slot by stepping back one pointer from the address of end. Another member between
        // the two would make it write to the wrong place.
        struct
        {
            System::Object* result;
            void* end;
        } holder{nullptr, nullptr};
        // The system type is fetched on the first pass only; later passes find the static already
        // initialised.
        static System::Type* const type = CorvaEngine::Transform::StaticClass()->GetSystemType();
        call(probe, type, System::IntPtr{&holder.end});
        // The value is read from the slot and not from the call's return value, so the write
        // through the pointer has to take place.
        benchmark::DoNotOptimize(holder.result);
    }
}
BENCHMARK(BM_FastPathFrameAlone);

using PositionCall = CorvaEngine::InternalMethodCall<void(CorvaEngine::Transform*, CorvaEngine::Vector3*)>;

// Calls the getter's internal call directly, without get_position around it. The difference from
// BM_GetPositionApi is what that managed method adds.
void BM_GetPositionInternalCall(benchmark::State& state)
{
    static constinit PositionCall call("CorvaEngine.Transform::INTERNAL_get_position");
    CorvaEngine::Transform* transform = GetScene().managedTransform;
    for (auto _ : state)
    {
        // The internal call returns nothing and delivers the position through the pointer, so each
        // pass gives it a fresh, zeroed vector to fill.
        CorvaEngine::Vector3 value{};
        call(transform, &value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_GetPositionInternalCall);

// The whole managed property read, with the vector returned by value. It uses the wrapper of the
// same transform that BM_GetPositionNative reads.
void BM_GetPositionApi(benchmark::State& state)
{
    CorvaEngine::Transform* transform = GetScene().managedTransform;
    for (auto _ : state)
        benchmark::DoNotOptimize(transform->get_position());
}
BENCHMARK(BM_GetPositionApi);

void BM_GetPositionNative(benchmark::State& state)
{
    Transform* transform = GetScene().transform;
    for (auto _ : state)
        benchmark::DoNotOptimize(transform->GetPosition());
}
BENCHMARK(BM_GetPositionNative);

// The setter shares PositionCall with the getter: here the vector behind the pointer is the input.
void BM_SetPositionInternalCall(benchmark::State& state)
{
    static constinit PositionCall call("CorvaEngine.Transform::INTERNAL_set_position");
    CorvaEngine::Transform* transform = GetScene().managedTransform;
    float x = 0.0f;
    for (auto _ : state)
    {
        CorvaEngine::Vector3 value(x, 1.0f, 2.0f);
        call(transform, &value);
        // Moving x by one gives successive sets different positions, (0, 1, 2), then (1, 1, 2),
        // then (2, 1, 2), so a set is not a repeat of the value already stored. The API and native
        // versions step the same way to keep the work comparable.
        x += 1.0f;
    }
}
BENCHMARK(BM_SetPositionInternalCall);

void BM_SetPositionApi(benchmark::State& state)
{
    CorvaEngine::Transform* transform = GetScene().managedTransform;
    float x = 0.0f;
    for (auto _ : state)
    {
        transform->set_position(CorvaEngine::Vector3(x, 1.0f, 2.0f));
        x += 1.0f;
    }
}
BENCHMARK(BM_SetPositionApi);

// Baseline for both setter forms. It writes the world position of the same child transform, so the
// parent is involved here just as in the managed calls.
void BM_SetPositionNative(benchmark::State& state)
{
    Transform* transform = GetScene().transform;
    float x = 0.0f;
    for (auto _ : state)
    {
        transform->SetPosition(Vector3f(x, 1.0f, 2.0f));
        x += 1.0f;
    }
}
BENCHMARK(BM_SetPositionNative);

// The strings naming the runs must match the registered function names exactly, as they are the
// keys into the measured times. The managed run comes first and its baseline second: 30 ns over 20
// ns gives 1.5, right at the aim for the lookups.
void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "Component.GetComponent<T> found / QueryComponent (<= 1.5)", "BM_GetComponentFastPath",
                      "BM_QueryComponentNative");
    bench::PrintRatio(times, "Component.GetComponent<T> absent / QueryComponent (<= 1.5)", "BM_GetComponentAbsent",
                      "BM_QueryComponentAbsentNative");
    bench::PrintRatio(times, "GameObject.GetComponent<T> found / QueryComponent (<= 1.5)", "BM_GameObjectGetComponent",
                      "BM_GameObjectQueryComponentNative");
    bench::PrintRatio(times, "GameObject.GetComponent<T> absent / QueryComponent (<= 1.5)",
                      "BM_GameObjectGetComponentAbsent", "BM_GameObjectQueryComponentAbsentNative");
    // This label carries no aim, as the number only explains the lookup ratios above it.
    bench::PrintRatio(times, "the fast path's frame alone / QueryComponent", "BM_FastPathFrameAlone",
                      "BM_QueryComponentNative");
    bench::PrintRatio(times, "Transform.position get / native (<1.3)", "BM_GetPositionApi", "BM_GetPositionNative");
    bench::PrintRatio(times, "Transform.position set / native (<1.3)", "BM_SetPositionApi", "BM_SetPositionNative");
    bench::PrintRatio(times, "position get call / native (<1.3)", "BM_GetPositionInternalCall", "BM_GetPositionNative");
    bench::PrintRatio(times, "position set call / native (<1.3)", "BM_SetPositionInternalCall", "BM_SetPositionNative");
}
} // namespace

// Constant initialisation makes the class record complete before any code runs, so its address can
// be used during start-up. The two strings are the managed namespace and class name, the same pair
// as in the internal call name Bench.Probe.
constinit Nakri::ClassInfo Probe::s_Class{Nakri::DescribeClass<Probe>("Bench", "Probe")};

int main(int argc, char** argv)
{
    // The registration is queued before the scripting side starts, so that the bench's own call is
    // known along with the engine's. The scene comes after both because it needs the image and its
    // classes.
    AddInternalCallRegistration(&RegisterBenchCalls);
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return 1;
    if (!MakeScene())
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
