// A persistent event of int raised to four stored listeners beside four
// direct calls of the same member functions that the compiler may not
// inline: the listeners take the raised value (typed, no boxing) or their
// stored one. Beside them, what a raise cannot leave out for each listener,
// alone: the list's length read again, the listener's type and callback
// tests, its target's liveness, the method recorded as entered (for stack
// traces) and the call through the method's entry. Prints the ratios at the
// end.

#include "Managed/CorvaEngine/CorvaEvent.h"
#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "bench/BenchmarkSupport.h"

#include "Platform/ManagedRuntime/CallStack.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
using namespace CorvaEngine::Events;

class Receiver : public CorvaEngine::Object
{
    NAKRI_CLASS(Receiver, CorvaEngine::Object)

public:
    // Kept out of line so that the direct calls stay real calls and are a fair base for the
    // ratios. Passing the sum to DoNotOptimize keeps the addition from being removed.
    __attribute__((noinline)) void OnInt(int32_t value) { benchmark::DoNotOptimize(total += value); }

    int32_t total = 0;
};

constexpr int kListeners = 4;
// Filled in main before the events are built: NewEventOf stores these pointers as targets, one
// listener for each.
Receiver* s_Receivers[kListeners] = {};
CorvaEvent<int32_t>* s_FromEvent = nullptr;
CorvaEvent<int32_t>* s_StoredArgument = nullptr;

void RegisterBenchImage(Nakri::ImageBuilder& image)
{
    // The method is found by this name twice, by the stored listeners and by FindMethod in main,
    // so all three strings must agree.
    image.Class<Receiver>().Field("total", &Receiver::total).Method<&Receiver::OnInt>("OnInt");
}

// Fills the event's stored list as loaded data would, then has OnAfterDeserialize take it in. The
// raise list is built here, before the timing, and its length checked: if a listener is missing
// from it, the result is null and main stops instead of timing fewer than four calls.
CorvaEvent<int32_t>* NewEventOf(ListenerMode mode)
{
    auto* event = static_cast<CorvaEvent<int32_t>*>(NewScriptingObject(CorvaEvent<int32_t>::StaticClass()));
    RunScriptingObjectDefaultConstructor(event);
    for (Receiver* receiver : s_Receivers)
    {
        StoredListener* stored = StoredListener::New();
        stored->m_Target = receiver;
        stored->m_MethodName = System::String::New("OnInt");
        stored->m_Mode = mode;
        // Differs from the raised value, 3, so the two modes can be told apart: a raise adds 3 to
        // each receiver's total in FromEvent mode and 2 in IntArgument mode.
        stored->m_Arguments->m_IntArgument = 2;
        event->m_StoredListeners->m_Calls->Add(stored);
    }
    event->OnAfterDeserialize();
    return event->BuildRaiseList()->Count() == kListeners ? event : nullptr;
}

void BM_DirectCalls(benchmark::State& state)
{
    int32_t value = 3;
    for (auto _ : state)
    {
        // Keeps the compiler from treating the value as the constant 3; the receiver is hidden in
        // the same way below, so both are loaded for the call.
        benchmark::DoNotOptimize(value);
        for (Receiver* receiver : s_Receivers)
        {
            benchmark::DoNotOptimize(receiver);
            receiver->OnInt(value);
        }
    }
}
BENCHMARK(BM_DirectCalls);

void BM_RaiseFromEvent(benchmark::State& state)
{
    int32_t value = 3;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        s_FromEvent->Invoke(value);
    }
}
BENCHMARK(BM_RaiseFromEvent);

void BM_RaiseStoredArgument(benchmark::State& state)
{
    int32_t value = 3;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        s_StoredArgument->Invoke(value);
    }
}
BENCHMARK(BM_RaiseStoredArgument);

// One listener as the floor sees it: the words a raise reads of it.
struct FloorListener
{
    const Nakri::ClassInfo* raiseType;
    const void* callback;
    const void* boundCallback;
    // Points at the word in the target's wrapper that holds its engine object, not at the object,
    // so each raise reads the word afresh and a null there means that the target is gone.
    const void* const* aliveWord;
    System::Object* target;
    const Nakri::MethodInfo* method;
    Nakri::DirectEntry<void(int32_t)>::Function entry;
};

struct FloorList
{
    int32_t count = 0;
    // Pointers and not the listeners themselves, so reaching each one costs a load, as in a list
    // of objects.
    FloorListener* items[kListeners] = {};
};

FloorListener s_FloorListeners[kListeners];
FloorList s_FloorList;

void BM_RaiseFloorAlone(benchmark::State& state)
{
    int32_t value = 3;
    const Nakri::ClassInfo* typed = Nakri::ClassOf<int32_t>::Get();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        FloorList* list = &s_FloorList;
        // Hides where the list pointer comes from, so the count and the items are really read from
        // memory and not worked out in advance.
        benchmark::DoNotOptimize(list);
        // One run covers the whole raise, and each listener's method is entered into it just
        // before its call. Making one per listener would put more into the floor than a raise
        // needs.
        Nakri::EnteredMethodRun run;
        for (int32_t i = 0; i < list->count; ++i)
        {
            const FloorListener* listener = list->items[i];
            // main fills the listeners so that all three tests pass and four calls are made; the
            // tests are here for their cost. A failed one would skip only that listener.
            if (listener->raiseType != typed || listener->callback != listener->boundCallback ||
                *listener->aliveWord == nullptr)
                continue;
            run.Enter(listener->method);
            // The entry takes the method description as a last argument, after the target and the
            // int.
            listener->entry(listener->target, value, listener->method);
        }
    }
}
BENCHMARK(BM_RaiseFloorAlone);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nraise with four stored listeners / four direct calls (target <= 1.6)\n");
    // The three ratios share the direct calls as their base. The names must match the functions
    // given to BENCHMARK.
    bench::PrintRatio(times, "listeners of the event's int", "BM_RaiseFromEvent", "BM_DirectCalls");
    bench::PrintRatio(times, "listeners of a stored int", "BM_RaiseStoredArgument", "BM_DirectCalls");
    bench::PrintRatio(times, "what a raise must do, alone", "BM_RaiseFloorAlone", "BM_DirectCalls");
}
} // namespace

constinit Nakri::ClassInfo Receiver::s_Class{Nakri::DescribeClass<Receiver>("Bench", "Receiver")};

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    // The image is added before the scripting runtime starts, and a failure of either ends the
    // program before any timing.
    if (!Nakri::AddImage("PersistentEventBench.dll", &RegisterBenchImage))
        return 1;
    const char* const arguments[] = {""};
    if (!InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments))
        return 1;
    // Live targets: each wrapper bound to an engine object.
    for (Receiver*& receiver : s_Receivers)
    {
        // The liveness test needs a non-null engine pointer in each wrapper, so each receiver gets
        // a game object of its own. The loop variable is a reference, so the new wrapper lands in
        // s_Receivers.
        auto* object = static_cast<GameObject*>(
            CreateObjectFromType(GameObject::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        receiver = static_cast<Receiver*>(NewScriptingObject(Receiver::StaticClass()));
        BindScriptingWrapper(receiver, object);
    }
    const Nakri::MethodInfo* onInt = Nakri::FindMethod(Receiver::StaticClass(), "OnInt", 1);
    // The floor calls this entry directly, without a check in its loop, so a missing method or
    // entry must stop the program here.
    if (onInt == nullptr || onInt->GetUnframedEntry<void(int32_t)>() == nullptr)
        return 1;
    for (int i = 0; i < kListeners; ++i)
    {
        FloorListener& listener = s_FloorListeners[i];
        // The type is the one the floor compares with, and both callback words hold the same
        // address, so they compare equal.
        listener = {Nakri::ClassOf<int32_t>::Get(),          &listener,      &listener,
                    &s_Receivers[i]->m_CachedPtr.value,      s_Receivers[i], onInt,
                    onInt->GetUnframedEntry<void(int32_t)>()};
        s_FloorList.items[i] = &listener;
    }
    s_FloorList.count = kListeners;
    // Has to follow the loop that creates the receivers, as the listeners store the pointers found
    // in s_Receivers at this moment.
    s_FromEvent = NewEventOf(ListenerMode::FromEvent);
    s_StoredArgument = NewEventOf(ListenerMode::IntArgument);
    if (s_FromEvent == nullptr || s_StoredArgument == nullptr)
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
