#include "Runtime/Core/Containers/WeakPtrSharedData.h"

#include <gtest/gtest.h>

namespace
{

// A control block as the weak-pointer users derive it: the target is cleared
// when the target goes, the block lives while any holder references it.
struct Target
{
    int value = 7;
};

class TargetSharedData : public WeakPtrSharedData
{
public:
    TargetSharedData(MemLabel label, Target* target, bool* destroyed)
        : WeakPtrSharedData(label), m_Target(target), m_Destroyed(destroyed)
    {
    }
    ~TargetSharedData() override { *m_Destroyed = true; }
    void* Get() const override { return m_Target; }
    void Clear() { m_Target = nullptr; }

private:
    Target* m_Target;
    bool* m_Destroyed;
};

TEST(WeakPtrSharedData, HoldersSeeTheTargetGoAndTheLastReleaseFreesTheBlock)
{
    Target target;
    bool destroyed = false;
    TargetSharedData* block = CORVA_NEW(TargetSharedData, kMemAudio)(kMemAudio, &target, &destroyed);
    EXPECT_EQ(1, block->GetRefCount()); // the target's own reference
    EXPECT_EQ(kMemAudio, block->GetMemoryLabel());

    WeakPtrSharedData* holder = block;
    holder->AddRef();
    EXPECT_EQ(&target, holder->Get());

    // The target goes: it clears the pointer and drops its reference.
    block->Clear();
    block->Release();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(nullptr, holder->Get());

    holder->Release();
    EXPECT_TRUE(destroyed);
}

} // namespace
