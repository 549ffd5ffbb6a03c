/*
 * Tests AsyncOperation through a minimal subclass: its reference count, its default settings and
 * its coroutine callback. An operation starts with one reference, and the last Release destroys
 * it, so each test ends by releasing rather than deleting. The callback tests pass a Waiter as
 * user data, and Resume and Cleanup log into it, so both the calls and their order can be
 * compared. Invoking or cancelling uses the callback up.
 */
#include "Runtime/SceneManager/AsyncOperation.h"

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
class PlainOperation : public AsyncOperation
{
public:
    explicit PlainOperation(MemLabel label, std::thread::id* destroyedOn = nullptr)
        : AsyncOperation(label), m_DestroyedOn(destroyedOn)
    {
    }
    // Writes the destroying thread's ID into the caller's variable, where it can be read once the
    // object is gone. That variable must outlive the operation.
    ~PlainOperation() override
    {
        if (m_DestroyedOn != nullptr)
            *m_DestroyedOn = std::this_thread::get_id();
    }
    // Fixed answers are enough, because the tests call the callback methods directly and do not
    // wait for completion.
    bool IsDone() const override { return false; }
    float GetProgress() const override { return 0.5f; }

private:
    std::thread::id* m_DestroyedOn;
};

struct Waiter
{
    std::vector<std::string> calls;
    Object* resumedWith = nullptr;
};

void Resume(Object* behaviour, void* userData)
{
    static_cast<Waiter*>(userData)->calls.push_back("resume");
    static_cast<Waiter*>(userData)->resumedWith = behaviour;
}

void Cleanup(void* userData)
{
    static_cast<Waiter*>(userData)->calls.push_back("cleanup");
}

TEST(AsyncOperationTest, TheLastReleaseFreesWithTheRecordedLabelOnTheReleasingThread)
{
    // A label whose allocator is not the default one's, so that freeing
    // under the wrong label would leave its bytes counted.
    BaseAllocator* defaultAllocator = GetMemoryManager().GetAllocator(kMemDefault);
    // Tells whether an allocator's byte count reacts to allocations, by making a 64-byte probe and
    // freeing it at once under the same label.
    auto counts = [](MemLabel candidate)
    {
        BaseAllocator* allocator = GetMemoryManager().GetAllocator(candidate);
        const size_t before = allocator->GetUsedBytes();
        void* probe = NewWithLabel(64, candidate, 16, "", 0);
        const bool counted = allocator->GetUsedBytes() > before;
        FreeWithLabel(probe, candidate);
        return counted;
    };
    MemLabel label = kMemDefault + 1;
    // The bound is tested first, so kMemLabelCount itself is not used to look up an allocator.
    while (label < kMemLabelCount && (GetMemoryManager().GetAllocator(label) == defaultAllocator || !counts(label)))
        ++label;
    // Without such a label the byte comparison at the end would prove nothing, so the test stops
    // here.
    ASSERT_LT(label, kMemLabelCount);
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(label);
    const size_t before = allocator->GetUsedBytes();

    std::thread::id destroyedOn;
    PlainOperation* operation = CORVA_NEW(PlainOperation, label)(label, &destroyedOn);
    EXPECT_EQ(1, operation->GetRefCount());
    EXPECT_GT(allocator->GetUsedBytes(), before);
    operation->Retain();
    operation->Release();
    EXPECT_EQ(1, operation->GetRefCount());
    // A default-constructed thread ID stands for no thread, so the destructor has not run: the
    // count went from 1 to 2 and back to 1.
    EXPECT_EQ(std::thread::id(), destroyedOn);

    std::thread::id releaser;
    std::thread thread(
        [&]
        {
            releaser = std::this_thread::get_id();
            operation->Release();
        });
    // The join comes before the main thread reads releaser and destroyedOn, both written by the
    // other thread.
    thread.join();
    EXPECT_EQ(releaser, destroyedOn);
    // The count returns to its starting value only if the memory went back to the allocator it
    // came from.
    EXPECT_EQ(before, allocator->GetUsedBytes());
}

TEST(AsyncOperationTest, TheBaseAllowsActivationAndHasPriorityZero)
{
    PlainOperation* operation = CORVA_NEW(PlainOperation, kMemDefault)(kMemDefault);
    // The base class ignores both setters: after 7 and false the getters still give 0 and true.
    operation->SetPriority(7);
    operation->SetAllowSceneActivation(false);
    EXPECT_EQ(0, operation->GetPriority());
    EXPECT_TRUE(operation->GetAllowSceneActivation());
    operation->Release();
}

// destroyBehaviour requires withBehaviour, since the test then destroys the object it created.
struct InvokeCase
{
    const char* name;
    bool withBehaviour;
    bool destroyBehaviour;
    std::vector<std::string> expected;
};

class AsyncOperationInvokeTest : public testing::TestWithParam<InvokeCase>
{
};

TEST_P(AsyncOperationInvokeTest, ResumesOnlyALiveBehaviourAndAlwaysCleansUp)
{
    const InvokeCase& c = GetParam();
    Object* behaviour = c.withBehaviour ? NewTestObject<PreloadData>() : nullptr;
    PlainOperation* operation = CORVA_NEW(PlainOperation, kMemDefault)(kMemDefault);
    Waiter waiter;
    operation->SetCoroutineCallback(Resume, behaviour, &waiter, Cleanup);
    EXPECT_TRUE(operation->HasCoroutineCallback());
    // The behaviour dies after registration and before the call, so the operation has to notice at
    // invocation time that it is gone. Resume is then skipped, but cleanup still runs so that the
    // user data can be released.
    if (c.destroyBehaviour)
        DestroySingleObject(behaviour);

    operation->InvokeCoroutineCallback();
    EXPECT_EQ(c.expected, waiter.calls);
    if (!c.destroyBehaviour && c.withBehaviour)
    {
        EXPECT_EQ(behaviour, waiter.resumedWith);
    }
    EXPECT_FALSE(operation->HasCoroutineCallback());

    // A second call after completion does nothing, nor does a cancel.
    operation->InvokeCoroutineCallback();
    operation->CancelCoroutineCallback();
    EXPECT_EQ(c.expected, waiter.calls);
    if (c.withBehaviour && !c.destroyBehaviour)
    {
        DestroySingleObject(behaviour);
    }
    operation->Release();
}

// The case name becomes part of the test name, so it must be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Cases, AsyncOperationInvokeTest,
                         testing::Values(InvokeCase{"live", true, false, {"resume", "cleanup"}},
                                         InvokeCase{"destroyed", true, true, {"cleanup"}},
                                         InvokeCase{"none", false, false, {"cleanup"}}),
                         [](const testing::TestParamInfo<InvokeCase>& info) { return info.param.name; });

TEST(AsyncOperationTest, CancelCleansUpWithoutResuming)
{
    Object* behaviour = NewTestObject<PreloadData>();
    PlainOperation* operation = CORVA_NEW(PlainOperation, kMemDefault)(kMemDefault);
    Waiter waiter;
    operation->SetCoroutineCallback(Resume, behaviour, &waiter, Cleanup);
    // The behaviour is still alive here, so the missing resume is due to the cancel and not to a
    // dead object.
    operation->CancelCoroutineCallback();
    EXPECT_EQ((std::vector<std::string>{"cleanup"}), waiter.calls);
    EXPECT_FALSE(operation->HasCoroutineCallback());
    operation->InvokeCoroutineCallback();
    EXPECT_EQ(1u, waiter.calls.size());
    DestroySingleObject(behaviour);
    operation->Release();
}

TEST(AsyncOperationTest, DetachingLeavesNothingToCall)
{
    PlainOperation* operation = CORVA_NEW(PlainOperation, kMemDefault)(kMemDefault);
    Waiter waiter;
    operation->SetCoroutineCallback(Resume, nullptr, &waiter, Cleanup);
    // Registering nulls drops the earlier callback without running its cleanup, so the user data
    // remains the caller's to release.
    operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
    operation->InvokeCoroutineCallback();
    operation->CancelCoroutineCallback();
    EXPECT_TRUE(waiter.calls.empty());
    operation->Release();
}
} // namespace
