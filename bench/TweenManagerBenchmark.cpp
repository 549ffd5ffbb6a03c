// 10,000 running tweens advanced by the tween manager's frame walk, beside a
// plain loop that evaluates the same eases and writes the same values
// through the same setters (targets: positions under 2x, float members at
// most 1.5x):
// - each tween moving a transform's position;
// - each tween animating a named float member of a script object.
// Beside them, what a float member's frame cannot leave out for each tween,
// alone: the walk over the running list from its end, the tween's state and
// update kind tested, its clock's position written, its property list's
// length read again after each property, and each property's tick through
// its table (the ease through its delegate, the setter's call through its
// typed entry).

#include "bench/BenchmarkSupport.h"

#include "Game/Tween/Easing.h"
#include "Game/Tween/MemberTweenProperties.h"
#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenEngineClasses.h"
#include "Game/Tween/TweenManager.h"
#include "Game/Tween/TweenUtils.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
using CorvaEngine::Vector3;
using TweenEngine::EaseType;
using TweenEngine::Tween;
using TweenEngine::TweenConfig;
using TweenEngine::TweenManager;

constexpr const char* kBenchImageName = "BenchTweens.dll";
// Both sides must handle this same count: it sizes the lists, bounds the plain loop and is the
// item count reported for each pass, so the items per second can be compared.
constexpr int kTweens = 10000;
// With frames of 1/60 s, one iteration of a tween lasts 120 frames and a full trip there and back
// lasts 240.
constexpr float kDuration = 2.0f;
constexpr float kFrame = 1.0f / 60.0f;
// The tweens get this through SetEaseType and the plain loops through lookupEaseFunction, so both
// sides evaluate the same curve.
constexpr EaseType kEase = EaseType::QuadInOut;

// A script object with one public float property.
class Faded : public System::Object
{
    // The static s_Class that belongs to this class is defined near the end of the file, outside
    // the anonymous namespace.
    NAKRI_CLASS(Faded, System::Object)

public:
    float alpha = 0.0f;
    // The accessor pair is registered as get_alpha and set_alpha, while the scene asks for the
    // member as "alpha". Renaming one of the three means changing the others.
    float get_alpha() { return alpha; }
    void set_alpha(float value) { alpha = value; }
};

// Passed to StartScriptingBenchmark by main, together with the image name. The tween engine's
// classes go into the same image as Faded, so this one image serves the whole benchmark.
void RegisterBenchImage(Nakri::ImageBuilder& image)
{
    TweenEngine::RegisterTweenEngineClasses(image);
    image.Class<Faded>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&Faded::get_alpha>("get_alpha")
        .Method<&Faded::set_alpha>("set_alpha");
}

// One target of the plain position loop, with its start and change worked out before timing
// begins. The position written is start + change * e, where e is the eased progress from 0 to 1.
struct Moved
{
    CorvaEngine::Transform* transform;
    Vector3 start;
    Vector3 change;
};

// Filled once by MakeScene and then shared by all the benchmarks, so the objects stay as the
// previous benchmark left them.
struct Scene
{
    // Entry i is the target of positionTweens entry i and starts at x = i. The plain loop relies
    // on that index to rebuild the start position.
    std::vector<CorvaEngine::Transform*> transforms;
    // Managed references live in GC memory: lists of the tweens, and of the
    // plain loop's setters.
    System::Collections::Generic::List<TweenEngine::TweenBase*>* positionTweens = nullptr;
    // Entry i here and entry i of setters act on the same Faded object, so the manager and the
    // plain loop write to the same memory.
    System::Collections::Generic::List<TweenEngine::TweenBase*>* memberTweens = nullptr;
    System::Collections::Generic::List<TweenEngine::PropertySetter<float>*>* setters = nullptr;
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// Builds all targets, tweens and setters. The scripting runtime must already be started with the
// bench image. Returns false if managed code raised; the lists may then be partly filled, and main
// leaves without running a benchmark.
bool MakeScene()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kBenchImageName));
    // Comes after both names are in the list, so that the load covers the engine's image and the
    // bench image.
    mono->AfterLoad(0);
    Scene& scene = GetScene();
    // Creating managed objects can raise. The guard turns that into a returned exception pointer,
    // which is null when the whole lambda ran through.
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            scene.positionTweens = System::Collections::Generic::List<TweenEngine::TweenBase*>::New(kTweens);
            for (int i = 0; i < kTweens; ++i)
            {
                GameObject* gameObject = CreateGameObject("Moved", "Transform", nullptr);
                auto* transform =
                    static_cast<CorvaEngine::Transform*>(GetOrCreateScriptingWrapper(gameObject->GetTransformPtr()));
                // The start has to agree with the plain loop's figures: from (i, 0, 0) to the
                // tween's end (i, 4, 1) is the change (0, 4, 1) used there.
                transform->set_position(Vector3(float(i), 0.0f, 0.0f));
                scene.transforms.push_back(transform);
                // Endless ping-pong: every frame advances every tween.
                Tween* tween = Tween::New(transform, kDuration,
                                          TweenConfig::New()
                                              ->Position(Vector3(float(i), 4.0f, 1.0f))
                                              ->SetEaseType(kEase)
                                              ->SetIterations(-1, TweenEngine::LoopType::PingPong));
                scene.positionTweens->Add(tween);
            }
            scene.memberTweens = System::Collections::Generic::List<TweenEngine::TweenBase*>::New(kTweens);
            scene.setters = System::Collections::Generic::List<TweenEngine::PropertySetter<float>*>::New(kTweens);
            // One string names the member for all the tweens and all the setters.
            System::String* alpha = System::String::New("alpha");
            for (int i = 0; i < kTweens; ++i)
            {
                // A new object has alpha 0 and its tween ends at 1, so the eased value is itself
                // the value to write, with no start or change to apply.
                auto* faded = static_cast<Faded*>(Faded::StaticClass()->New());
                scene.memberTweens->Add(Tween::New(faded, kDuration,
                                                   TweenConfig::New()
                                                       ->FloatMember(alpha, 1.0f)
                                                       ->SetEaseType(kEase)
                                                       ->SetIterations(-1, TweenEngine::LoopType::PingPong)));
                // The setter is bound to its object here, so the timed loop only has to pass a
                // value.
                scene.setters->Add(
                    TweenEngine::TweenUtils::CreatePropertySetter<TweenEngine::PropertySetter<float>>(faded, alpha));
            }
        });
    if (raised != nullptr)
        std::fprintf(stderr, "the scene raised\n");
    return raised == nullptr;
}

// The running list holds exactly the given tweens.
void UseTweens(System::Collections::Generic::List<TweenEngine::TweenBase*>* tweens)
{
    // This is the list the manager itself walks, not a copy. Without the Clear, the tweens of the
    // benchmark before would stay in it and be advanced and timed as well.
    System::Collections::Generic::List<TweenEngine::TweenBase*>* running = TweenManager::get_tweens();
    running->Clear();
    running->AddRange(tweens);
}

// The time inside the iteration after elapsed, ping-pong over the duration.
float PingPongTime(float elapsed)
{
    // For elapsed 2.5 the remainder is 0.5 and 2.5 / 2 truncates to 1, which is odd, so the result
    // is 2 - 0.5 = 1.5 on the way back. For 4.5 the count is 2, which is even, and the result is
    // 0.5. At exactly 2.0 the result is 2.0, so the turn has no jump. Elapsed must not be
    // negative.
    const float inIteration = std::fmod(elapsed, kDuration);
    const bool back = int(elapsed / kDuration) % 2 != 0;
    return back ? kDuration - inIteration : inIteration;
}

// Filling the running list stays outside the timed loop. The benchmark library may call this
// function several times; the endless tweens then go on from where they stood, and none finishes
// and drops out of the work.
void BM_ManagerMovesPositions(benchmark::State& state)
{
    UseTweens(GetScene().positionTweens);
    for (auto _ : state)
        TweenManager::UpdateTweensOfKind(TweenEngine::UpdateType::Update, kFrame);
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_ManagerMovesPositions)->Unit(benchmark::kMicrosecond);

// The baseline for the positions: no tween objects, no state tests and one clock for all targets.
// What it shares with the manager is the ease delegate and the transform's setter.
void BM_PlainLoopMovesPositions(benchmark::State& state)
{
    TweenEngine::EaseFunction* ease = TweenEngine::Easing::lookupEaseFunction(kEase);
    std::vector<Moved> moved;
    // The start is written out as numbers, not read from the transform, because earlier runs have
    // already moved it.
    for (int i = 0; i < kTweens; ++i)
        moved.push_back({GetScene().transforms[size_t(i)], Vector3(float(i), 0.0f, 0.0f), Vector3(0.0f, 4.0f, 1.0f)});
    float elapsed = 0.0f;
    for (auto _ : state)
    {
        elapsed += kFrame;
        // Computed once a frame and shared by all targets, since they would all be at the same
        // point of the same ping-pong.
        const float t = PingPongTime(elapsed);
        for (const Moved& m : moved)
        {
            // Invoked for each target although t is the same for all of them, so that the loop
            // pays for 10,000 ease calls a frame. Moving it out of the inner loop would make the
            // baseline too cheap.
            const float e = ease->Invoke(t, 0.0f, 1.0f, kDuration);
            // Halfway, at t = 1, the quadratic ease gives e = 0.5, so target 3 is put at (3, 2,
            // 0.5).
            m.transform->set_position(
                Vector3(m.start.x + m.change.x * e, m.start.y + m.change.y * e, m.start.z + m.change.z * e));
        }
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_PlainLoopMovesPositions)->Unit(benchmark::kMicrosecond);

// The same walk as for the positions, but the running list now holds the tweens whose only
// property is the float member.
void BM_ManagerAnimatesFloatMembers(benchmark::State& state)
{
    UseTweens(GetScene().memberTweens);
    for (auto _ : state)
        TweenManager::UpdateTweensOfKind(TweenEngine::UpdateType::Update, kFrame);
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_ManagerAnimatesFloatMembers)->Unit(benchmark::kMicrosecond);

void BM_PlainLoopAnimatesFloatMembers(benchmark::State& state)
{
    TweenEngine::EaseFunction* ease = TweenEngine::Easing::lookupEaseFunction(kEase);
    System::Collections::Generic::List<TweenEngine::PropertySetter<float>*>* setters = GetScene().setters;
    float elapsed = 0.0f;
    for (auto _ : state)
    {
        elapsed += kFrame;
        const float t = PingPongTime(elapsed);
        // The ease runs from 0 to 1, the same range as alpha, so its result goes straight to the
        // setter: t = 0.5 gives 0.125.
        for (int32_t i = 0; i < setters->Count(); ++i)
            (*setters)[i]->Invoke(ease->Invoke(t, 0.0f, 1.0f, kDuration));
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_PlainLoopAnimatesFloatMembers)->Unit(benchmark::kMicrosecond);

// The lower bound for the member benchmark: it does by hand the steps listed at the top, on the
// same tweens, and leaves out the rest of the manager's update.
void BM_MemberFrameFloorAlone(benchmark::State& state)
{
    UseTweens(GetScene().memberTweens);
    System::Collections::Generic::List<TweenEngine::TweenBase*>* running = TweenManager::get_tweens();
    float elapsed = 0.0f;
    for (auto _ : state)
    {
        elapsed += kFrame;
        const float t = PingPongTime(elapsed);
        for (int32_t i = running->Count() - 1; i >= 0; --i)
        {
            // Reads the list's backing array directly instead of going through the list's indexer.
            // The cast relies on memberTweens holding nothing but Tween objects.
            auto* tween = static_cast<Tween*>(running->GetItems()->GetData()[i]);
            if (tween->state != TweenEngine::TweenState::Running ||
                tween->updateType != TweenEngine::UpdateType::Update)
                continue;
            // Writes into the tween itself, so the shared tweens do not keep the position an
            // earlier benchmark left in them.
            tween->elapsedInIteration = t;
            System::Collections::Generic::List<TweenEngine::TweenProperty*>* properties = tween->properties.Get();
            // Count is read on each pass on purpose, as part of the measured work; storing it in a
            // local would lower the floor.
            for (int32_t p = 0; p < properties->Count(); ++p)
                properties->GetItems()->GetData()[p]->Tick(t);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_MemberFrameFloorAlone)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "manager / plain loop, positions (<2)", "BM_ManagerMovesPositions",
                      "BM_PlainLoopMovesPositions");
    bench::PrintRatio(times, "manager / plain loop, float members (<= 1.5)", "BM_ManagerAnimatesFloatMembers",
                      "BM_PlainLoopAnimatesFloatMembers");
    bench::PrintRatio(times, "what a member frame must do, alone", "BM_MemberFrameFloorAlone",
                      "BM_PlainLoopAnimatesFloatMembers");
}
} // namespace

// With constinit the class record is initialised at compile time, so it does not depend on the
// order in which static objects are constructed.
constinit Nakri::ClassInfo Faded::s_Class{Nakri::DescribeClass<Faded>("Bench", "Faded")};

int main(int argc, char** argv)
{
    // The runtime has to be up, with the image registered, before MakeScene can create a managed
    // object.
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return 1;
    if (!MakeScene())
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
