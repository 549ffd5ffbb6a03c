#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <cstdint>

namespace System
{
class Array;
}

// The two managed float arrays that script audio callbacks are handed: one
// for clips fed by a script's PCM reader, one for script filters. A caller
// holds the buffer's mutex while it uses the array, so Allocate never
// replaces an array under a callback.
class ScriptCallbackBuffers
{
public:
    static constexpr int32_t kClipBufferLength = 4096;

    // Allocates at once for the running kit (nothing without one).
    explicit ScriptCallbackBuffers(FMOD::System* system);
    ~ScriptCallbackBuffers();
    ScriptCallbackBuffers(const ScriptCallbackBuffers&) = delete;
    ScriptCallbackBuffers& operator=(const ScriptCallbackBuffers&) = delete;

    // New arrays for the kit's block length and channel counts; nothing
    // without a kit or before the managed runtime runs. Main thread.
    void Allocate(FMOD::System* system);

    // The cached array when it has n elements, otherwise an array of n
    // elements holding the cached array's first elements (zeros past them);
    // null for a negative n or without the managed runtime. The array of
    // another length is kept for the next request of that length, so that
    // blocks of one size allocate nothing after the first. Under the
    // matching mutex, on an attached thread.
    System::Array* GetClipBuffer(int32_t n);
    System::Array* GetFilterBuffer(int32_t n);

    Mutex& GetFilterMutex() { return m_FilterMutex; }
    Mutex& GetClipMutex() { return m_ClipMutex; }
    int32_t GetClipBufferLength() const { return m_ClipLength; }
    int32_t GetFilterBufferLength() const { return m_FilterLength; }

private:
    struct Held
    {
        uint32_t handle = 0;
        System::Array* array = nullptr;
    };
    static void Replace(Held& held, int32_t& length, int32_t newLength);
    static void Free(Held& held);
    static System::Array* Get(const Held& held, int32_t length, Held& other, int32_t& otherLength, int32_t n);

    Held m_ClipBuffer;
    int32_t m_ClipLength = 0;
    Held m_OtherClipBuffer;
    int32_t m_OtherClipLength = 0;
    Held m_FilterBuffer;
    int32_t m_FilterLength = 0;
    Held m_OtherFilterBuffer;
    int32_t m_OtherFilterLength = 0;
    Mutex m_FilterMutex;
    Mutex m_ClipMutex;
};
