// The playable graph's nodes. Per frame, 1,000 trees of eight playables are
// connected with ports -1/-1 and disconnected again, their inputs cleared
// for the next frame, beside a hand-written node with std::vector ports
// doing the same appends and clears (target 1.5); the heap allocations of
// 600 frames after the first refill are counted (target 0). Then IsValid
// and the target fetch over 1,000,000 handles beside the same reads through
// plain pointers (target 1.3).
#include "bench/BenchmarkSupport.h"
#include "bench/HeapAllocationCount.h"

#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableConnections.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PortStoragePool.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
constexpr int kTrees = 1000;
constexpr int kTreeSize = 8;
constexpr int kHandles = 1000000;

// Node i of a tree feeds node (i - 1) / 2: a root, two children, four
// grandchildren and one great-grandchild.
int ParentOf(int node)
{
    return (node - 1) / 2;
}

struct Engine
{
    PlayableGraph* graph = nullptr;
    std::vector<Playable*> nodes;
};

void StartPools()
{
    GetPortStoragePool().Reset();
    CreateHandleNodeStacks();
}

void StopPools()
{
    DestroyHandleNodeStacks();
    GetPortStoragePool().Shutdown();
}

Engine BuildEngine()
{
    Engine engine;
    engine.graph = CORVA_NEW(PlayableGraph, kMemDirector)();
    for (int i = 0; i < kTrees * kTreeSize; ++i)
        engine.nodes.push_back(CreatePlayableInGraph(*engine.graph, kAnyOutputKind));
    return engine;
}

void DestroyEngine(Engine& engine)
{
    for (Playable* node : engine.nodes)
        CORVA_DELETE(node, kMemDirector);
    CORVA_DELETE(engine.graph, kMemDirector);
}

// The frame: the pool's refill, then every tree built and taken apart.
[[gnu::noinline]] void EngineFrame(Engine& engine)
{
    GetPortStoragePool().Refill();
    Playable** nodes = engine.nodes.data();
    for (int tree = 0; tree < kTrees; ++tree)
    {
        Playable** t = nodes + tree * kTreeSize;
        for (int i = 1; i < kTreeSize; ++i)
            Connect(t[i], t[ParentOf(i)], -1, -1);
        for (int i = 0; i < kTreeSize; ++i)
        {
            for (int port = 0; port < t[i]->GetInputCount(); ++port)
                Disconnect(t[i], port);
        }
        for (int i = 0; i < kTreeSize; ++i)
            t[i]->SetInputCount(0);
    }
    benchmark::DoNotOptimize(nodes);
}

// The same ports by hand, in std::vector, with the same checks: port
// ranges, a free output port (empty or the marker), the changed flag, and
// a disconnection that clears the source's first output port.
struct HandNode
{
    struct Port
    {
        float weight;
        HandNode* node;
    };
    static HandNode* Marker() { return reinterpret_cast<HandNode*>(uintptr_t(2)); }

    std::vector<Port> inputs;
    std::vector<Port> outputs;
    uint32_t flags = 0;
};

bool HandConnect(HandNode* source, HandNode* destination, int32_t sourcePort, int32_t destinationPort)
{
    const int32_t out = sourcePort == -1 ? 0 : sourcePort;
    if (out < 0 || out >= static_cast<int32_t>(source->outputs.size()))
        return false;
    HandNode::Port& output = source->outputs[static_cast<size_t>(out)];
    if (output.node != nullptr && output.node != HandNode::Marker())
        return false;
    output.node = destination;
    source->flags |= 0x80;
    if (destinationPort == -1)
        destination->inputs.push_back(HandNode::Port{1.0f, source});
    else if (destinationPort >= 0 && destinationPort < static_cast<int32_t>(destination->inputs.size()) &&
             destination->inputs[static_cast<size_t>(destinationPort)].node != HandNode::Marker())
        destination->inputs[static_cast<size_t>(destinationPort)].node = source;
    else
    {
        output.node = nullptr;
        return false;
    }
    destination->flags |= 0x80;
    return true;
}

void HandDisconnect(HandNode* destination, int32_t port)
{
    if (static_cast<uint32_t>(port) >= destination->inputs.size())
        return;
    HandNode::Port& input = destination->inputs[static_cast<size_t>(port)];
    HandNode* source = input.node;
    input = HandNode::Port{1.0f, nullptr};
    if (source != nullptr && source != HandNode::Marker() && !source->outputs.empty())
        source->outputs[0].node = nullptr;
    destination->flags |= 0x80;
}

[[gnu::noinline]] void HandFrame(std::vector<HandNode>& nodes)
{
    HandNode* all = nodes.data();
    for (int tree = 0; tree < kTrees; ++tree)
    {
        HandNode* t = all + tree * kTreeSize;
        for (int i = 1; i < kTreeSize; ++i)
            HandConnect(&t[i], &t[ParentOf(i)], -1, -1);
        for (int i = 0; i < kTreeSize; ++i)
        {
            for (int32_t port = 0; port < static_cast<int32_t>(t[i].inputs.size()); ++port)
                HandDisconnect(&t[i], port);
        }
        for (int i = 0; i < kTreeSize; ++i)
            t[i].inputs.resize(0, HandNode::Port{0.0f, nullptr});
    }
    benchmark::DoNotOptimize(all);
}

size_t g_SteadyAllocations = size_t(-1);

void BM_PlayableTrees(benchmark::State& state)
{
    StartPools();
    Engine engine = BuildEngine();
    // The first frames make what the trees need; the refill follows them.
    for (int i = 0; i < 10; ++i)
        EngineFrame(engine);
    const size_t before = bench::HeapAllocationCount();
    for (int i = 0; i < 600; ++i)
        EngineFrame(engine);
    g_SteadyAllocations = bench::HeapAllocationCount() - before;
    for (auto _ : state)
        EngineFrame(engine);
    DestroyEngine(engine);
    StopPools();
}
BENCHMARK(BM_PlayableTrees)->Unit(benchmark::kMicrosecond);

void BM_HandWrittenTrees(benchmark::State& state)
{
    std::vector<HandNode> nodes(kTrees * kTreeSize);
    for (HandNode& node : nodes)
    {
        node.inputs.reserve(4);
        node.outputs.assign(1, HandNode::Port{0.0f, nullptr});
    }
    for (auto _ : state)
        HandFrame(nodes);
}
BENCHMARK(BM_HandWrittenTrees)->Unit(benchmark::kMicrosecond);

// A million handles, each to its own target as the nodes of a graph are,
// and the same references as plain pointers; both read a field of each
// target. The targets are records of a cache line (playables are larger):
// IsValid and Get are the same for every kind of handle.
struct alignas(64) FetchTarget
{
    uint64_t frameId;
};
using FetchHandle = VersionedHandle<FetchTarget>;

struct References
{
    std::vector<FetchTarget> targets;
    std::vector<PlayableHandleNode*> nodes;
    std::vector<FetchHandle> handles;
    std::vector<FetchTarget*> pointers;
};

References BuildReferences()
{
    References references;
    references.targets.resize(kHandles);
    for (int i = 0; i < kHandles; ++i)
    {
        FetchTarget* target = &references.targets[static_cast<size_t>(i)];
        target->frameId = static_cast<uint64_t>(i);
        PlayableHandleNode* node = nullptr;
        references.handles.push_back(TakeVersionedHandle(kPlayableHandleKind, node, target));
        references.nodes.push_back(node);
        references.pointers.push_back(target);
    }
    return references;
}

void DestroyReferences(References& references)
{
    for (PlayableHandleNode*& node : references.nodes)
        ReleaseHandleNode(kPlayableHandleKind, node);
}

void BM_HandleFetch(benchmark::State& state)
{
    StartPools();
    References references = BuildReferences();
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (const FetchHandle& handle : references.handles)
        {
            if (const FetchTarget* target = handle.Get())
                sum += target->frameId;
        }
        benchmark::DoNotOptimize(sum);
    }
    DestroyReferences(references);
    StopPools();
}
BENCHMARK(BM_HandleFetch)->Unit(benchmark::kMicrosecond);

void BM_PointerFetch(benchmark::State& state)
{
    StartPools();
    References references = BuildReferences();
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (const FetchTarget* target : references.pointers)
        {
            if (target != nullptr)
                sum += target->frameId;
        }
        benchmark::DoNotOptimize(sum);
    }
    DestroyReferences(references);
    StopPools();
}
BENCHMARK(BM_PointerFetch)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nPlayable graph nodes / hand-written:\n");
    bench::PrintRatio(times, "1,000 trees of 8 connected (1.5)", "BM_PlayableTrees", "BM_HandWrittenTrees");
    bench::PrintRatio(times, "1,000,000 handles fetched (1.3)", "BM_HandleFetch", "BM_PointerFetch");
    std::printf("allocations over 600 frames after the first refill: %zu\n", g_SteadyAllocations);
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
