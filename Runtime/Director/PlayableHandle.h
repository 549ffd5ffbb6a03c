#pragma once

#include "Managed/CorvaEngine/PlayableHandle.h"
#include "Runtime/Services/Threads/LockFreeStack.h"

#include <cstddef>
#include <cstdint>

class Playable;
class PlayableGraph;
class PlayableOutput;

// The shared record behind every handle of one playable, graph or output.
// While the node lies in a free stack only its link is in use, and a pop
// racing with ours may still read that link (the stack's tag makes the race
// harmless): nodes are freed only when the stacks themselves go away.
// version and target are plain fields, written on the main thread; jobs read
// them only while the main thread waits for them.
struct alignas(16) PlayableHandleNode
{
    LockFreeNode link;
    uint32_t version;
    void* target;
};
static_assert(offsetof(PlayableHandleNode, link) == 0, "the stack link comes first");

// A node made on demand starts here, the pre-made playable nodes one above.
constexpr uint32_t kNewHandleNodeVersion = 10;
constexpr uint32_t kPremadeHandleNodeVersion = 11;
constexpr int32_t kPremadePlayableNodeCount = 128;

// One more, skipping 0: the bindings take version 0 for a default-constructed
// handle, so no node may ever carry it.
inline uint32_t NextHandleVersion(uint32_t version)
{
    return version == 0xFFFFFFFFu ? 1u : version + 1u;
}

// {node, version the node had when the handle was issued}; the object's
// destruction steps the node's version, so every handle issued before fails
// IsValid at once, even after the node was reused.
template <class T> struct VersionedHandle
{
    PlayableHandleNode* node = nullptr;
    uint32_t version = 0;

    bool IsValid() const { return node != nullptr && node->version == version; }
    // The object, or null for an invalid handle.
    T* Get() const { return IsValid() ? static_cast<T*>(node->target) : nullptr; }
    bool operator==(const VersionedHandle&) const = default;
};

using PlayableHandle = VersionedHandle<Playable>;
using PlayableGraphHandle = VersionedHandle<PlayableGraph>;
using PlayableOutputHandle = VersionedHandle<PlayableOutput>;

// The scripts pass the same values: the node as an address, then the version.
static_assert(sizeof(PlayableHandle) == sizeof(CorvaEngine::Playables::PlayableHandle) &&
                  offsetof(PlayableHandle, node) == offsetof(CorvaEngine::Playables::PlayableHandle, m_Handle) &&
                  offsetof(PlayableHandle, version) == offsetof(CorvaEngine::Playables::PlayableHandle, m_Version),
              "native and managed playable handles share one layout");
static_assert(sizeof(PlayableOutputHandle) == sizeof(CorvaEngine::Playables::PlayableOutputHandle) &&
                  offsetof(PlayableOutputHandle, node) ==
                      offsetof(CorvaEngine::Playables::PlayableOutputHandle, m_Handle) &&
                  offsetof(PlayableOutputHandle, version) ==
                      offsetof(CorvaEngine::Playables::PlayableOutputHandle, m_Version),
              "native and managed output handles share one layout");
static_assert(sizeof(PlayableGraphHandle) == sizeof(CorvaEngine::Playables::PlayableGraph) &&
                  offsetof(PlayableGraphHandle, node) == offsetof(CorvaEngine::Playables::PlayableGraph, m_Handle) &&
                  offsetof(PlayableGraphHandle, version) == offsetof(CorvaEngine::Playables::PlayableGraph, m_Version),
              "native and managed graph handles share one layout");

// Invalid, but not default-constructed: an output without a source holds the
// first, an animator without a graph the second.
constexpr PlayableHandle kNullPlayableHandle{nullptr, 10};
constexpr PlayableGraphHandle kNullGraphHandle{nullptr, 69};

// One free stack of nodes per kind.
enum PlayableHandleKind : int32_t
{
    kPlayableHandleKind,
    kGraphHandleKind,
    kOutputHandleKind,
    kHandleKindCount
};

// Made when the director runtime starts: the three free stacks (any that is
// missing), a new playable stack with the pre-made nodes.
void CreateHandleNodeStacks();
// When it goes away: every stack drained, its nodes freed, then destroyed.
void DestroyHandleNodeStacks();
bool HasHandleNodeStacks();

// Any thread. A node from the kind's free stack, or a new one (version 10, no
// target) when the stack is empty or missing.
PlayableHandleNode* AcquireHandleNode(PlayableHandleKind kind);
// The object forgets its node: target cleared, version stepped, the node back
// in its stack (freed when the stacks are gone). Nothing for null.
void ReleaseHandleNode(PlayableHandleKind kind, PlayableHandleNode*& node);
// Every handle issued so far becomes invalid; the node stays with its object.
void InvalidateHandleNode(PlayableHandleNode* node);

// The object's node, taken on the first request; every request makes the
// object the node's target again.
template <class T> VersionedHandle<T> TakeVersionedHandle(PlayableHandleKind kind, PlayableHandleNode*& node, T* object)
{
    if (node == nullptr)
        node = AcquireHandleNode(kind);
    node->target = object;
    return VersionedHandle<T>{node, node->version};
}
