#include "Managed/CorvaEngine/AnimationCurve.h"
#include "Managed/CorvaEngine/Gradient.h"
#include "Runtime/Mono/Bindings/MathBindings.h"
#include "Runtime/Services/Curves/AnimationCurve.h"
#include "Runtime/Services/Curves/Gradient.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/FinalizerThread.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace CorvaEngineTests
{
namespace
{
using CorvaEngine::Keyframe;

CorvaEngine::AnimationCurve* NewCurve(std::initializer_list<Keyframe> keys)
{
    auto* curve = static_cast<CorvaEngine::AnimationCurve*>(CorvaEngine::AnimationCurve::StaticClass()->New());
    auto* array =
        static_cast<Nakri::Array<Keyframe>*>(Nakri::NewArray(Nakri::ClassOf<Keyframe>::Get(), int32_t(keys.size())));
    int32_t i = 0;
    for (const Keyframe& key : keys)
        (*array)[i++] = key;
    curve->Construct(array);
    return curve;
}

::AnimationCurve& Native(CorvaEngine::AnimationCurve* curve)
{
    return *static_cast<::AnimationCurve*>(curve->m_Ptr.value);
}

TEST(AnimationCurve, InitCopiesTheKeysSortedByTimeAndEvaluateFollowsTheWrapModes)
{
    CorvaEngine::AnimationCurve* curve = NewCurve({Keyframe(1, 10), Keyframe(0, 0), Keyframe(2, 20)});
    ASSERT_NE(curve->m_Ptr.value, nullptr);
    const ::AnimationCurve& native = Native(curve);
    ASSERT_EQ(native.GetKeyCount(), 3);
    EXPECT_EQ(native.GetKey(0).time, 0);
    EXPECT_EQ(native.GetKey(1).time, 1);
    EXPECT_EQ(native.GetKey(2).time, 2);
    EXPECT_EQ(native.GetPreInfinity(), 2);
    EXPECT_EQ(native.GetPostInfinity(), 2);
    EXPECT_EQ(native.GetRotationOrder(), 4);

    // Clamped on both sides.
    EXPECT_FLOAT_EQ(curve->Evaluate(1), 10);
    EXPECT_FLOAT_EQ(curve->Evaluate(-5), 0);
    EXPECT_FLOAT_EQ(curve->Evaluate(9), 20);
    // Repeated after the last key.
    Native(curve).SetPostInfinity(1);
    EXPECT_FLOAT_EQ(curve->Evaluate(2.5f), curve->Evaluate(0.5f));

    // Freed once: a curve cleaned up by hand and finalized later by the
    // collector has nothing left to free.
    curve->Cleanup();
    EXPECT_EQ(curve->m_Ptr.value, nullptr);
    CorvaEngine::AnimationCurve::Finalize(curve);
    EXPECT_EQ(curve->m_Ptr.value, nullptr);
}

TEST(AnimationCurve, WithoutKeysOrCurve)
{
    auto* empty = static_cast<CorvaEngine::AnimationCurve*>(CorvaEngine::AnimationCurve::StaticClass()->New());
    empty->Construct();
    EXPECT_EQ(Native(empty).GetKeyCount(), 0);
    CorvaEngine::AnimationCurve::Finalize(empty);
    EXPECT_EQ(empty->m_Ptr.value, nullptr);

    auto* bare = static_cast<CorvaEngine::AnimationCurve*>(CorvaEngine::AnimationCurve::StaticClass()->New());
    const Raised raised = RaisedBy([&] { bare->Evaluate(0); });
    EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
    EXPECT_EQ(raised.message, "GetRef");
    AnimationCurve_Cleanup(bare);
}

// What the collector's finalizer call of one handle did.
struct FinalizerVisit
{
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    std::string thread;
    bool nativeFreed = false;
};
FinalizerVisit* s_Visit = nullptr;

bool AllocatorHolds(const void* pointer)
{
    return GetMemoryManager().GetAllocatorContainingPtr(pointer) != nullptr;
}

// Stands in for the handle's registered finalizer and runs it.
template <class Handle> void WatchedFinalizer(System::Object* object)
{
    void* native = static_cast<Handle*>(object)->m_Ptr.value;
    Handle::Finalize(object);
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    std::lock_guard<std::mutex> lock(s_Visit->mutex);
    ++s_Visit->calls;
    s_Visit->thread = name;
    s_Visit->nativeFreed = native != nullptr && !AllocatorHolds(native);
    s_Visit->changed.notify_all();
}

// Made on a thread that then ends, so that no stack still points at it.
template <class Handle> void* MakeGarbageHandle(Handle* (*make)())
{
    void* native = nullptr;
    std::thread thread(
        [&]
        {
            ASSERT_NE(Nakri::AttachCurrentThread(Nakri::GetRootDomain()), nullptr);
            Handle* handle = make();
            native = handle->m_Ptr.value;
            Nakri::FinalizerThread::RegisterFinalizer(handle, &WatchedFinalizer<Handle>);
        });
    thread.join();
    return native;
}

// Collects until the finalizer has run calls times, or a generous while.
bool CollectUntilFinalized(FinalizerVisit& visit, int calls)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::unique_lock<std::mutex> lock(visit.mutex);
    while (visit.calls < calls)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        lock.unlock();
        Nakri::CollectGarbage();
        lock.lock();
        visit.changed.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

TEST(HandleFinalizer, ACollectedHandleFreesItsNativeValueOnceOnTheFinalizerThread)
{
    const struct
    {
        const char* what;
        void* (*make)();
    } cases[] = {
        {"curve",
         [] {
             return MakeGarbageHandle<CorvaEngine::AnimationCurve>(
                 [] {
                     return NewCurve({Keyframe(0, 1), Keyframe(1, 2)});
                 });
         }},
        {"gradient",
         []
         {
             return MakeGarbageHandle<CorvaEngine::Gradient>(
                 []
                 {
                     auto* gradient = static_cast<CorvaEngine::Gradient*>(CorvaEngine::Gradient::StaticClass()->New());
                     gradient->Construct();
                     return gradient;
                 });
         }},
    };
    for (const auto& each : cases)
    {
        FinalizerVisit visit;
        s_Visit = &visit;
        void* native = each.make();
        ASSERT_NE(native, nullptr) << each.what;
        EXPECT_TRUE(AllocatorHolds(native)) << each.what;
        ASSERT_TRUE(CollectUntilFinalized(visit, 1)) << each.what << " never finalized";
        // More collections find nothing more to finalize.
        for (int i = 0; i < 5; ++i)
            Nakri::CollectGarbage();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard<std::mutex> lock(visit.mutex);
        EXPECT_EQ(visit.calls, 1) << each.what;
        EXPECT_EQ(visit.thread, Nakri::FinalizerThread::kName) << each.what;
        EXPECT_TRUE(visit.nativeFreed) << each.what;
        s_Visit = nullptr;
    }
}

TEST(Gradient, InitMakesTheDefaultGradient)
{
    auto* gradient = static_cast<CorvaEngine::Gradient*>(CorvaEngine::Gradient::StaticClass()->New());
    gradient->Construct();
    ASSERT_NE(gradient->m_Ptr.value, nullptr);
    const ::Gradient defaults;
    const ::Gradient& native = *static_cast<::Gradient*>(gradient->m_Ptr.value);
    EXPECT_EQ(native.m_NumColorKeys, defaults.m_NumColorKeys);
    EXPECT_EQ(native.m_NumAlphaKeys, defaults.m_NumAlphaKeys);
    CorvaEngine::Gradient::Finalize(gradient);
    gradient->m_Ptr.value = nullptr;
}
} // namespace
} // namespace CorvaEngineTests
