/*
 * Supplies managed float arrays to audio callbacks and keeps them alive with strong GC handles.
 * Clips and filters each have a main array, sized by Allocate, and a second one that Get creates
 * when a block has another length. Allocate takes both mutexes itself, whereas Get relies on its
 * caller holding the matching one.
 */
#include "Runtime/Audio/ScriptCallbackBuffers.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <algorithm>
#include <cstring>

namespace
{
// Far beyond any block the kit mixes; larger requests are refused rather
// than raising the runtime's overflow exception on a kit thread.
constexpr int32_t kMaxBufferLength = 1 << 24;

System::Array* NewFloatArray(int32_t length)
{
    if (length < 0 || length > kMaxBufferLength || Nakri::GetRuntimeState() != Nakri::RuntimeState::Running)
        return nullptr;
    return Nakri::Array<float>::New(length);
}
} // namespace

ScriptCallbackBuffers::ScriptCallbackBuffers(FMOD::System* system)
{
    Allocate(system);
}

ScriptCallbackBuffers::~ScriptCallbackBuffers()
{
    // No mutex is taken here, so callbacks must have stopped using the arrays before destruction.
    for (Held* held : {&m_ClipBuffer, &m_OtherClipBuffer, &m_FilterBuffer, &m_OtherFilterBuffer})
        Free(*held);
}

void ScriptCallbackBuffers::Free(Held& held)
{
    if (held.handle != Nakri::kNullGCHandle)
        Nakri::FreeGCHandle(held.handle);
    held = Held();
}

void ScriptCallbackBuffers::Replace(Held& held, int32_t& length, int32_t newLength)
{
    // The new array is made first: if that is refused, the old array and its length stay usable.
    System::Array* array = NewFloatArray(newLength);
    if (array == nullptr)
        return;
    if (held.handle != Nakri::kNullGCHandle)
        Nakri::FreeGCHandle(held.handle);
    held.handle = Nakri::NewStrongGCHandle(array);
    // Without a handle the collector could reclaim the array, so the raw pointer is kept only
    // beside one, and the length drops to 0 with it.
    held.array = held.handle != Nakri::kNullGCHandle ? array : nullptr;
    length = held.array != nullptr ? newLength : 0;
}

void ScriptCallbackBuffers::Allocate(FMOD::System* system)
{
    if (system == nullptr || Nakri::GetRuntimeState() != Nakri::RuntimeState::Running)
        return;
    // The filter mutex is taken before the clip mutex; code needing both must keep this order or
    // risk deadlock.
    m_FilterMutex.Lock();
    m_ClipMutex.Lock();
    // Both getters answer without waiting on the mixer, which may be inside
    // a filter callback that wants the filter mutex.
    unsigned int blockLength = 0;
    int outputChannels = 0, maxInputChannels = 0;
    system->getDSPBufferSize(&blockLength, NULL);
    system->getSoftwareFormat(NULL, NULL, &outputChannels, &maxInputChannels, NULL, NULL);
    Replace(m_ClipBuffer, m_ClipLength, kClipBufferLength);
    // The product is formed in 64 bits so that it cannot overflow before the clamp. Blocks of 1024
    // with 2 output and 6 input channels give 6144 elements.
    const int64_t filterLength =
        static_cast<int64_t>(blockLength) * std::max(std::max(outputChannels, maxInputChannels), 0);
    Replace(m_FilterBuffer, m_FilterLength, static_cast<int32_t>(std::min<int64_t>(filterLength, kMaxBufferLength)));
    m_ClipMutex.Unlock();
    m_FilterMutex.Unlock();
}

System::Array* ScriptCallbackBuffers::Get(const Held& held, int32_t length, Held& other, int32_t& otherLength,
                                          int32_t n)
{
    if (held.array != nullptr && n == length)
        return held.array;
    if (other.array == nullptr || otherLength != n)
        Replace(other, otherLength, n);
    // Replace may have kept an array of another length, so the length is tested again.
    if (other.array == nullptr || otherLength != n)
        return nullptr;
    // With a main array of 4096, a request for 5000 copies 4096 elements and zeroes 904; one for
    // 1000 copies just 1000. The copy is repeated on each such request, even when the second array
    // is reused.
    const size_t copied = held.array != nullptr ? static_cast<size_t>(std::min(n, length)) : 0;
    float* elements = reinterpret_cast<float*>(other.array->GetElements());
    if (copied != 0)
        std::memcpy(elements, held.array->GetElements(), sizeof(float) * copied);
    std::fill(elements + copied, elements + n, 0.0f);
    return other.array;
}

System::Array* ScriptCallbackBuffers::GetClipBuffer(int32_t n)
{
    return Get(m_ClipBuffer, m_ClipLength, m_OtherClipBuffer, m_OtherClipLength, n);
}

System::Array* ScriptCallbackBuffers::GetFilterBuffer(int32_t n)
{
    return Get(m_FilterBuffer, m_FilterLength, m_OtherFilterBuffer, m_OtherFilterLength, n);
}
