#pragma once

// Kinova records for tests, laid out as the runtime expects them: one
// 64-byte aligned block with every array reached through self-relative
// offsets, so that a whole set can also be copied elsewhere as bytes.
#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/JointAxes.h"
#include "Runtime/Animation/Kinova/Skeleton.h"
#include "Runtime/Animation/Kinova/ValueArray.h"
#include "tests/Runtime/Animation/Kinova/KinovaBlobBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace kinova_test
{
class TestBlob
{
public:
    explicit TestBlob(size_t capacity = size_t(1) << 16)
        : m_Chunks((capacity + sizeof(Chunk) - 1) / sizeof(Chunk)),
          m_Allocator(m_Chunks.data(), m_Chunks.size() * sizeof(Chunk))
    {
    }
    TestBlob(const TestBlob&) = delete;
    TestBlob& operator=(const TestBlob&) = delete;

    // Records made by the runtime's own Create functions land in the block too.
    kinova::memory::InPlaceAllocator& Allocator() { return m_Allocator; }
    unsigned char* Data() { return m_Chunks.front().bytes; }
    size_t Used() const { return m_Allocator.GetCursor() - m_Allocator.GetBase(); }

    // count value-initialised elements; null, failing the test, when the
    // block is full.
    template <class T> T* New(size_t count = 1)
    {
        void* memory = m_Allocator.Allocate(sizeof(T) * count, alignof(T));
        if (memory == nullptr)
        {
            ADD_FAILURE() << "the test blob is full";
            return nullptr;
        }
        T* items = static_cast<T*>(memory);
        for (size_t i = 0; i < count; ++i)
            new (items + i) T();
        return items;
    }

private:
    struct alignas(64) Chunk
    {
        unsigned char bytes[64];
    };
    std::vector<Chunk> m_Chunks;
    kinova::memory::InPlaceAllocator m_Allocator;
};

inline kinova::Skeleton* BuildSkeleton(TestBlob& blob, const SkeletonShape& shape)
{
    kinova::Skeleton* skeleton = BuildSkeleton(blob.Allocator(), shape);
    if (skeleton == nullptr)
        ADD_FAILURE() << "the test blob is full";
    return skeleton;
}

inline kinova::HumanRig* BuildHumanRig(TestBlob& blob, const HumanRigShape& shape)
{
    kinova::HumanRig* rig = BuildHumanRig(blob.Allocator(), shape);
    if (rig == nullptr)
        ADD_FAILURE() << "the test blob is full";
    return rig;
}

// A value layout in the block (see the allocator form).
inline kinova::ValueArrayConstant* BuildValueLayout(TestBlob& blob, const std::vector<LayoutValue>& values)
{
    kinova::ValueArrayConstant* constant = BuildValueLayout(blob.Allocator(), values);
    if (constant == nullptr)
        ADD_FAILURE() << "the test blob is full";
    return constant;
}

// An allocator over the heap that keeps account of what it hands out and
// gets back, and refuses every request from a given one on (counted from 0).
class CountingAllocator : public kinova::memory::Allocator
{
public:
    struct Request
    {
        size_t size;
        size_t alignment;
    };

    CountingAllocator() = default;
    CountingAllocator(const CountingAllocator&) = delete;
    CountingAllocator& operator=(const CountingAllocator&) = delete;
    ~CountingAllocator()
    {
        for (void* block : m_Live)
            ::operator delete(block, kAlignment);
    }

    void* Allocate(size_t size, size_t alignment) override
    {
        m_Requests.push_back(Request{size, alignment});
        if (m_Requests.size() > m_RefuseFrom || alignment > size_t(kAlignment))
            return nullptr;
        void* block = ::operator new(size, kAlignment);
        m_Live.push_back(block);
        return block;
    }
    // Null is ignored, as every Kinova allocator does.
    void Deallocate(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        ++m_Deallocations;
        for (size_t i = 0; i < m_Live.size(); ++i)
        {
            if (m_Live[i] == pointer)
            {
                ::operator delete(pointer, kAlignment);
                m_Live.erase(m_Live.begin() + std::ptrdiff_t(i));
                return;
            }
        }
        ADD_FAILURE() << "freed a block this allocator did not give out";
    }

    void RefuseFrom(size_t request) { m_RefuseFrom = request; }
    const std::vector<Request>& Requests() const { return m_Requests; }
    size_t LiveCount() const { return m_Live.size(); }
    size_t Deallocations() const { return m_Deallocations; }

private:
    static constexpr std::align_val_t kAlignment{64};

    std::vector<Request> m_Requests;
    std::vector<void*> m_Live;
    size_t m_RefuseFrom = size_t(-1);
    size_t m_Deallocations = 0;
};

inline kinova::math::xform& At(kinova::SkeletonPose* pose, int32_t node)
{
    return pose->m_X.Get()[node];
}

// A pose over the skeleton in the same block, every node at the identity.
inline kinova::SkeletonPose* BuildPose(TestBlob& blob, const kinova::Skeleton* skeleton)
{
    return kinova::CreateSkeletonPose(skeleton, blob.Allocator());
}

// A humanoid rig in a block of its own with the work poses an avatar
// evaluation hands the humanoid passes: local, global and scratch.
struct HumanRigFixture
{
    explicit HumanRigFixture(const HumanoidOptions& options = {}) : HumanRigFixture(TestHumanoidShape(options)) {}
    explicit HumanRigFixture(const HumanRigShape& shape)
        : rig(BuildHumanRig(blob, shape)), skeleton(rig->m_RigSkeleton.Get()), local(BuildPose(blob, skeleton)),
          global(BuildPose(blob, skeleton)), scratch(BuildPose(blob, skeleton))
    {
    }

    int32_t Node(int32_t bone) const { return rig->m_BoneNodeIndex[bone]; }
    kinova::SkeletonNode& NodeRecord(int32_t node) const { return skeleton->m_Node.Get()[node]; }
    int32_t Parent(int32_t node) const { return NodeRecord(node).parentIndex; }
    kinova::JointAxes& Axes(int32_t node) const { return skeleton->m_AxesArray.Get()[NodeRecord(node).axesIndex]; }

    TestBlob blob{size_t(1) << 17};
    kinova::HumanRig* rig;
    kinova::Skeleton* skeleton;
    kinova::SkeletonPose* local;
    kinova::SkeletonPose* global;
    kinova::SkeletonPose* scratch;
};
} // namespace kinova_test
