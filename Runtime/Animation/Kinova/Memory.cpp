/*
 * Clones the avatar and controller memories into single relocatable blocks, and records and
 * replays them as frames. Recording clones through the frame allocator and hands the blocks to the
 * frame list; playback copies a chosen frame into the live blocks, reusing them where they are
 * large enough. Frames hold bare pointers, so a block must go back to the allocator that made it,
 * which is why changing that allocator clears the list first.
 */
#include "Runtime/Animation/Kinova/Memory.h"

#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace kinova
{
namespace
{
constexpr size_t kBlobBlockAlignment = 16;

template <class T> T* CloneIntoAllocator(const T& memory, memory::Allocator& allocator, size_t& size)
{
    // The blob is built in temporary memory because its size is known only once everything
    // reachable has been written.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    BlobWrite writer(bytes, kNoTransferOptions, BlobWrite::kRunningPlayer);
    // The writer only reads the record.
    writer.Transfer(const_cast<T&>(memory), "Base");
    // Stored before the allocation, so a refused caller still learns the size it needs.
    size = bytes.size();
    void* block = allocator.Allocate(bytes.size(), kBlobBlockAlignment);
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, bytes.data(), bytes.size());
    return static_cast<T*>(block);
}

// Into the live block when the clone fits it, else into a fresh block of
// the clone's size in place of the old one.
template <class T> bool RestoreBlock(const MemoryBlock<T>& clone, MemoryBlock<T>& live, memory::Allocator& allocator)
{
    // Receives the clone's size only. On reuse live.size stays the block's capacity: a 480-byte
    // clone put into a 512-byte block leaves 512, so a later 500-byte clone still fits.
    size_t size = 0;
    if (live.memory != nullptr)
    {
        memory::InPlaceAllocator inPlace(live.memory, live.size);
        if (CopyBlob(*clone.memory, inPlace, size) != nullptr)
            return true;
        allocator.Deallocate(live.memory);
    }
    live.memory = CopyBlob(*clone.memory, allocator, size);
    live.size = live.memory != nullptr ? size : 0;
    return live.memory != nullptr;
}

template <class T> void FreeBlock(MemoryBlock<T>& block, memory::Allocator& allocator)
{
    // Resetting the block makes a second call harmless and lets callers test memory for null.
    if (block.memory != nullptr)
        allocator.Deallocate(block.memory);
    block = MemoryBlock<T>();
}
} // namespace

AvatarMemory* CopyBlob(const AvatarMemory& memory, memory::Allocator& allocator, size_t& size)
{
    return CloneIntoAllocator(memory, allocator, size);
}

ControllerMemory* CopyBlob(const ControllerMemory& memory, memory::Allocator& allocator, size_t& size)
{
    return CloneIntoAllocator(memory, allocator, size);
}

AnimatorRecorder::AnimatorRecorder() : m_Frames(kMemAnimation), m_FrameAllocator(nullptr) {}

AnimatorRecorder::~AnimatorRecorder()
{
    Clear();
}

void AnimatorRecorder::SetFrameAllocator(memory::Allocator* allocator)
{
    Clear();
    m_FrameAllocator = allocator;
}

bool AnimatorRecorder::RecordFrame(float time, const AvatarMemory& avatar, const ControllerMemory* controller)
{
    Frame frame{time, {}, {}};
    if (m_FrameAllocator != nullptr)
    {
        frame.avatar.memory = CopyBlob(avatar, *m_FrameAllocator, frame.avatar.size);
        if (frame.avatar.memory != nullptr && controller != nullptr)
        {
            // If this second clone fails, the avatar's is freed and nulled, so the one check below
            // covers every failure and no half frame is stored.
            frame.controller.memory = CopyBlob(*controller, *m_FrameAllocator, frame.controller.size);
            if (frame.controller.memory == nullptr)
                FreeBlock(frame.avatar, *m_FrameAllocator);
        }
    }
    if (frame.avatar.memory == nullptr)
    {
        LogReport(kLogModeError, "Could not record Animator. Frame allocation has failed.");
        return false;
    }
    m_Frames.push_back(frame);
    return true;
}

const AnimatorRecorder::Frame* AnimatorRecorder::FindFrame(float time) const
{
    if (m_Frames.empty())
        return nullptr;
    // Frames are recorded in time order.
    const Frame* after = std::upper_bound(m_Frames.begin(), m_Frames.end(), time,
                                          [](float t, const Frame& frame) { return t < frame.time; });
    // With frames at 0, 0.5 and 1, time 0.7 finds the frame at 1 and steps back to 0.5; time 2
    // finds the end and steps back to 1. Among equal times the last recorded wins. The pointer
    // refers into m_Frames, so recording or clearing can invalidate it.
    return after == m_Frames.begin() ? after : after - 1;
}

bool AnimatorRecorder::PlayFrame(const Frame& frame, MemoryBlock<AvatarMemory>& avatar,
                                 MemoryBlock<ControllerMemory>* controller, memory::Allocator& allocator)
{
    if (!RestoreBlock(frame.avatar, avatar, allocator))
        return false;
    // A frame without a controller leaves the live controller block as it is and still counts as
    // success.
    if (controller == nullptr || frame.controller.memory == nullptr)
        return true;
    if (!RestoreBlock(frame.controller, *controller, allocator))
        return false;
    // Read after the restore, which may have replaced the block. The marks go on the live copy, so
    // the recorded frame stays unchanged for another playback.
    ControllerMemory* memory = controller->memory;
    memory->m_InPlayback = true;
    if (memory->m_StateMachineCount != 0)
    {
        OffsetPtr<StateMachineMemory>* stateMachines = memory->m_StateMachineMemory.Get();
        for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
            if (StateMachineMemory* stateMachine = stateMachines[i].Get())
                stateMachine->m_ResetPlayableGraph = true;
    }
    return true;
}

void AnimatorRecorder::Clear()
{
    // Without an allocator no frame can have been recorded, so there are no blocks to free.
    if (m_FrameAllocator != nullptr)
    {
        for (Frame& frame : m_Frames)
        {
            FreeBlock(frame.avatar, *m_FrameAllocator);
            FreeBlock(frame.controller, *m_FrameAllocator);
        }
    }
    m_Frames.clear_dealloc();
}
} // namespace kinova
