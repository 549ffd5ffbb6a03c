#pragma once

// The playable, output and graph handles as values. The engine's handles
// (Runtime/Director/PlayableHandle.h) have the same layout; the handle calls
// pass them by address and test them first.

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/Type.h"

#include <cstddef>
#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
namespace Playables
{
enum class PlayState : int32_t;

// A native playable's address and the version it was handed out with.
struct PlayableHandle
{
    // The null handle's version: invalid, but not default-constructed.
    static constexpr int32_t kNullVersion = 10;

    System::IntPtr m_Handle = {};
    int32_t m_Version = 0;

    static PlayableHandle get_Null() { return PlayableHandle{{nullptr}, kNullVersion}; }

    // Never raises.
    bool IsValid();
    // The System.Type of the playable's managed class.
    System::Type* GetPlayableType();
    template <class T> bool IsPlayableOfType()
    {
        return GetPlayableType() == Nakri::ClassOf<T>::Get()->GetSystemType();
    }
    PlayState GetPlayState();
    void SetPlayState(PlayState state);
    void SetTime(double time);
    void SetDuration(double duration);
    int32_t GetInputCount();
    void SetInputCount(int32_t count);

    // Same address and version; a boxed value of another type is unequal.
    bool Equals(const System::Object* other) const;
    int32_t GetHashCode() const;
    static bool op_Equality(PlayableHandle x, PlayableHandle y)
    {
        return x.m_Handle.value == y.m_Handle.value && x.m_Version == y.m_Version;
    }
    static bool op_Inequality(PlayableHandle x, PlayableHandle y) { return !op_Equality(x, y); }

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(PlayableHandle) == 16 && offsetof(PlayableHandle, m_Version) == 8,
              "an address and a version, padded, as the engine's handles");

// The same for a playable output.
struct PlayableOutputHandle
{
    static constexpr int32_t kNullVersion = 2147483647;

    System::IntPtr m_Handle = {};
    int32_t m_Version = 0;

    static PlayableOutputHandle get_Null() { return PlayableOutputHandle{{nullptr}, kNullVersion}; }

    bool IsValid();
    System::Type* GetPlayableOutputType();
    template <class T> bool IsPlayableOutputOfType()
    {
        return GetPlayableOutputType() == Nakri::ClassOf<T>::Get()->GetSystemType();
    }

    bool Equals(const System::Object* other) const;
    int32_t GetHashCode() const;
    static bool op_Equality(PlayableOutputHandle x, PlayableOutputHandle y)
    {
        return x.m_Handle.value == y.m_Handle.value && x.m_Version == y.m_Version;
    }
    static bool op_Inequality(PlayableOutputHandle x, PlayableOutputHandle y) { return !op_Equality(x, y); }

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(PlayableOutputHandle) == 16 && offsetof(PlayableOutputHandle, m_Version) == 8,
              "an address and a version, padded, as the engine's handles");

// The same for a graph.
struct PlayableGraph
{
    System::IntPtr m_Handle = {};
    int32_t m_Version = 0;

    // A plain playable of the graph; the null handle when none was made.
    PlayableHandle CreatePlayableHandle();

    static bool CreateScriptOutputInternal(PlayableGraph* graph, System::String* name, PlayableOutputHandle* handle);

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(PlayableGraph) == 16 && offsetof(PlayableGraph, m_Version) == 8,
              "an address and a version, padded, as the engine's handles");
} // namespace Playables
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Playables::PlayableHandle);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Playables::PlayableOutputHandle);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Playables::PlayableGraph);
