// The playable graph's nodes. Per frame, 1,000 trees of eight playables are
// connected with ports -1/-1 and disconnected again, their inputs cleared
// for the next frame, beside a hand-written node with std::vector ports
// doing the same appends and clears (target 1.5); the heap allocations of
// 600 frames after the first refill are counted (target 0). Then IsValid
// and the target fetch over 1,000,000 handles beside the same reads through
// plain pointers (target 1.3).
//
// The graph's evaluation: an evaluate pass over 4,096 native playables
// (fan-out 4) beside a hand-written recursive walk with the same advance,
// play-state and changed bookkeeping and weight and speed products (target
// 1.5); 64 multi-threaded graphs of 512 playables in one stage on 4 workers
// beside the same graphs evaluated in one loop on the main thread (target
// 0.5); and the heap allocations of 600 frames of the director's entries
// over those graphs (target 0).
#include "bench/BenchmarkSupport.h"
#include "bench/HeapAllocationCount.h"

#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/GraphEvaluation.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableConnections.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Director/PortStoragePool.h"
#include "Runtime/Services/Jobs/Jobs.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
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

constexpr int kWalkNodes = 4096;
constexpr int kFanOut = 4;
constexpr int kStageGraphs = 64;
constexpr int kStageGraphNodes = 512;
constexpr int kWorkers = 4;

// A tree of native playables under a script output, node i fed into node
// (i - 1) / 4.
PlayableGraph* BuildTree(PlayableGraph* graph, int nodes)
{
    std::vector<Playable*> made;
    for (int i = 0; i < nodes; ++i)
    {
        made.push_back(CreatePlayableInGraph(*graph, kAnyOutputKind));
        if (i > 0)
            Connect(made.back(), made[static_cast<size_t>((i - 1) / kFanOut)], 0, -1);
    }
    CreateScriptOutput(*graph, "out")->SetSourcePlayable(made[0]);
    return graph;
}

void BM_EvaluatePass(benchmark::State& state)
{
    StartPools();
    PlayableGraph* graph = BuildTree(CORVA_NEW(PlayableGraph, kMemDirector)(), kWalkNodes);
    for (auto _ : state)
    {
        graph->StepFrameId();
        EvaluateGraphPass(*graph, kEvaluatePass, 0, 0, 1.0 / 60.0);
    }
    DestroyContents(*graph);
    CORVA_DELETE(graph, kMemDirector);
    StopPools();
}
BENCHMARK(BM_EvaluatePass)->Unit(benchmark::kMicrosecond);

// The same node by hand: its time line with the three wrap modes, its play
// states and changed flag, and the walk's products, with std::vector ports.
// Nodes are made one by one, as playables are.
struct WalkNode
{
    struct Port
    {
        float weight;
        WalkNode* node;
    };

    double time = 0.0;
    double previousTime = 0.0;
    double duration = 1.7976931348623157e308;
    double speed = 1.0;
    uint64_t lastFrame = ~uint64_t(0);
    int32_t playState = 1;
    int32_t lastPlayState = -1;
    int32_t wrapMode = 2;
    uint32_t flags = 0x80;
    std::vector<Port> inputs;
};

struct WalkInfo
{
    uint64_t frame;
    double delta;
    float effectiveWeight;
    float weight;
    float effectiveSpeed;
    int32_t effectivePlayState;
};

void HandAdvance(WalkNode& node, double delta)
{
    node.flags &= ~0x300u;
    if ((node.flags & 0x2u) == 0)
    {
        node.previousTime = node.time;
        double t = node.time + delta;
        switch (node.wrapMode)
        {
        case 2:
            node.time = t < node.duration ? t : node.duration;
            break;
        case 1:
            if (!(t < node.duration))
                t = std::fabs(node.duration) <= 1e-6 ? 0.0 : std::fmod(t, node.duration);
            node.time = t;
            if (!(node.time > node.previousTime))
                node.flags |= 0x100u;
            break;
        case 0:
            node.time = t > node.duration ? node.duration : t;
            if (node.time == node.duration)
                node.flags |= 0x200u;
            break;
        default:
            node.time = t;
            break;
        }
    }
    node.flags = (node.flags & 0x2u) != 0 ? node.flags & ~0x40u : node.flags | 0x40u;
    node.flags &= ~0x2u;
}

[[gnu::noinline]] bool HandWalk(WalkNode& node, WalkInfo& info)
{
    if (node.lastFrame == info.frame)
        return false;
    node.lastFrame = info.frame;
    if (info.effectivePlayState == 1)
        HandAdvance(node, info.delta * info.effectiveSpeed);
    if (info.effectivePlayState != node.lastPlayState)
        node.lastPlayState = info.effectivePlayState;
    bool changed = false;
    if ((node.flags & 0x80u) != 0)
    {
        changed = true;
        node.flags &= ~0x80u;
    }
    const float weight = info.effectiveWeight;
    const float speed = info.effectiveSpeed;
    const int32_t playState = info.effectivePlayState;
    for (size_t i = 0; i < node.inputs.size(); ++i)
    {
        WalkNode* child = node.inputs[i].node;
        if (child == nullptr)
            continue;
        info.weight = node.inputs[i].weight;
        info.effectiveWeight = weight * node.inputs[i].weight;
        info.effectiveSpeed = static_cast<float>(speed * child->speed);
        info.effectivePlayState = playState == 1 && child->playState == 1 ? 1 : 0;
        changed = HandWalk(*child, info) || changed;
    }
    return changed;
}

// One pass from the root (apart, so that instruction counts can name it).
[[gnu::noinline]] bool HandPass(WalkNode& root, uint64_t frame)
{
    WalkInfo info{frame, 1.0 / 60.0, 1.0f, 1.0f, static_cast<float>(root.speed), root.playState};
    return HandWalk(root, info);
}

void BM_HandWrittenWalk(benchmark::State& state)
{
    std::vector<std::unique_ptr<WalkNode>> nodes;
    for (int i = 0; i < kWalkNodes; ++i)
    {
        nodes.push_back(std::make_unique<WalkNode>());
        if (i > 0)
            nodes[static_cast<size_t>((i - 1) / kFanOut)]->inputs.push_back(WalkNode::Port{1.0f, nodes.back().get()});
    }
    WalkNode& root = *nodes[0];
    uint64_t frame = 0xDEADBEEF;
    for (auto _ : state)
        benchmark::DoNotOptimize(HandPass(root, ++frame));
}
BENCHMARK(BM_HandWrittenWalk)->Unit(benchmark::kMicrosecond);

// 64 playing graphs of stage 2, evaluated by the runtime: multi-threaded,
// one job each on the workers (the main thread helps while it waits).
struct StageGraphs
{
    std::vector<PlayableGraph*> graphs;
};

StageGraphs PlayStageGraphs()
{
    DirectorRuntime* runtime = GetDirectorRuntime();
    StageGraphs made;
    for (int i = 0; i < kStageGraphs; ++i)
    {
        PlayableGraph* graph = BuildTree(CreatePlayableGraph(*runtime), kStageGraphNodes);
        graph->SetTimeSource(kGraphUnscaledTime);
        graph->Play();
        made.graphs.push_back(graph);
    }
    runtime->ProcessGraphCommands();
    return made;
}

void StopStageGraphs(StageGraphs& made)
{
    for (PlayableGraph* graph : made.graphs)
        DestroyGraph(GetGraphHandle(*graph));
    GetDirectorRuntime()->ProcessGraphCommands();
}

void BM_StageOnWorkers(benchmark::State& state)
{
    StartPools();
    CreateJobQueue("Bench Jobs", "Bench Worker", kWorkers);
    StageGraphs made = PlayStageGraphs();
    DirectorRuntime* runtime = GetDirectorRuntime();
    for (auto _ : state)
    {
        runtime->FrameStart();
        runtime->RunStage(2);
    }
    StopStageGraphs(made);
    DestroyJobQueue();
    StopPools();
}
BENCHMARK(BM_StageOnWorkers)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StageOnMainThread(benchmark::State& state)
{
    StartPools();
    StageGraphs made = PlayStageGraphs();
    for (auto _ : state)
    {
        for (PlayableGraph* graph : made.graphs)
        {
            graph->StepFrameId();
            EvaluateGraphPass(*graph, kEvaluatePass, 0, 0, 0.0);
        }
    }
    StopStageGraphs(made);
    StopPools();
}
BENCHMARK(BM_StageOnMainThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

size_t g_DirectorFrameAllocations = size_t(-1);

// The ten entries' work per frame over the playing graphs, jobs included.
void DirectorFrame(DirectorRuntime& runtime)
{
    runtime.FrameStart();
    runtime.FixedStepStart();
    for (int32_t stage = 0; stage < 5; ++stage)
        runtime.RunStageWithCommands(stage);
    runtime.EvaluateRequestedGraphs();
    runtime.Stage5AndTail();
    runtime.RunStageWithCommands(6);
}

void CountDirectorFrameAllocations()
{
    CreateJobQueue("Bench Jobs", "Bench Worker", kWorkers);
    StageGraphs made = PlayStageGraphs();
    DirectorRuntime& runtime = *GetDirectorRuntime();
    for (int i = 0; i < 10; ++i)
        DirectorFrame(runtime);
    const size_t before = bench::HeapAllocationCount();
    for (int i = 0; i < 600; ++i)
        DirectorFrame(runtime);
    g_DirectorFrameAllocations = bench::HeapAllocationCount() - before;
    StopStageGraphs(made);
    DestroyJobQueue();
}

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nPlayable graph nodes / hand-written:\n");
    bench::PrintRatio(times, "1,000 trees of 8 connected (1.5)", "BM_PlayableTrees", "BM_HandWrittenTrees");
    bench::PrintRatio(times, "1,000,000 handles fetched (1.3)", "BM_HandleFetch", "BM_PointerFetch");
    std::printf("allocations over 600 frames after the first refill: %zu\n", g_SteadyAllocations);
    std::printf("\nPlayable graph evaluation:\n");
    bench::PrintRatio(times, "4,096 playables evaluated (1.5)", "BM_EvaluatePass", "BM_HandWrittenWalk");
    bench::PrintRatio(times, "64 graphs of 512 on 4 workers (0.5)", "BM_StageOnWorkers/real_time",
                      "BM_StageOnMainThread/real_time");
    std::printf("allocations over 600 director frames: %zu\n", g_DirectorFrameAllocations);
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    CountDirectorFrameAllocations();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
