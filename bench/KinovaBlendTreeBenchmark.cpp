// EvaluateBlendTree of a tree with a one-dimensional root over three
// freeform directional children of eight leaves each, beside a hand-written
// loop computing the same formulas on the same data; and
// CreateAnimationSetBindings for 40 clips of 300 bindings beside a merge of
// the same records through std::unordered_map and std::sort.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/AnimationSetBindings.h"
#include "Runtime/Animation/Kinova/BlendTree.h"
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "bench/BenchmarkSupport.h"
#include "tests/Runtime/Animation/Kinova/BlendTreeBlobBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <unordered_map>
#include <vector>

namespace
{
using namespace kinova;

constexpr uint32_t kGroups = 3;
constexpr uint32_t kLeavesPerGroup = 8;
// 1 + 3 + 24 = 28 nodes: the root is node 0, the groups are nodes 1 to 3 and the leaves are nodes
// 4 to 27.
constexpr uint32_t kNodes = 1 + kGroups + kGroups * kLeavesPerGroup;
// Parameter IDs, not slots. The layout lists them in this order, so their values sit in float
// slots 0, 1 and 2.
constexpr uint32_t kA = 1, kX = 2, kY = 3;

// Holds the tree, its input values and the output and workspace that the evaluation writes to. All
// of it comes from m_Allocator and is kept until the program ends, as the one instance is the
// static in Tree().
class TreeScene
{
public:
    TreeScene() : m_Allocator(kMemAnimation)
    {
        std::vector<kinova_test::BlendNodeShape> nodes(kNodes);
        nodes[0].parameter = kA;
        for (uint32_t g = 0; g < kGroups; ++g)
        {
            nodes[0].children.push_back(1 + g);
            // The groups sit at 0, 0.5 and 1 on the root's axis.
            nodes[0].thresholds.push_back(0.5f * float(g));
            kinova_test::BlendNodeShape& group = nodes[1 + g];
            group.type = kBlend2dFreeformDirectional;
            group.parameter = kX;
            group.parameterY = kY;
            for (uint32_t l = 0; l < kLeavesPerGroup; ++l)
            {
                // Leaves are numbered group by group after the inner nodes: leaf 2 of group 1 is
                // node 1 + 3 + 8 + 2 = 14.
                const uint32_t node = 1 + kGroups + g * kLeavesPerGroup + l;
                group.children.push_back(node);
                const float angle = 2.0f * 3.14159265f * float(l) / float(kLeavesPerGroup);
                // Leaf 0 lies at the centre, odd leaves at radius 2 and the other even ones at
                // radius 1. The centre leaf brings the special cases in HandEvaluate into play.
                const float radius = l == 0 ? 0.0f : 1.0f + float(l % 2);
                group.positions.push_back(BlendVector2{radius * std::cos(angle), radius * std::sin(angle)});
                nodes[node] = kinova_test::LeafNode(int32_t(node), 1.0f + 0.1f * float(l));
            }
        }
        tree = kinova_test::BuildBlendTree(m_Allocator, nodes);
        layout = kinova_test::BuildValueLayout(m_Allocator, {{kA, kValueFloat}, {kX, kValueFloat}, {kY, kValueFloat}});
        values = CreateValueArray(layout, m_Allocator);
        input.m_ValueConstant = layout;
        input.m_Values = values;
        output = CreateBlendTreeOutput(kNodes, m_Allocator);
        workspace = CreateBlendTreeWorkspace(kNodes, m_Allocator);
        // 0.7 falls between the thresholds 0.5 and 1. The point (0.4, -0.9) is about 0.985 from
        // the centre, just inside the inner ring, so the angles are defined.
        SetInput(0.7f, 0.4f, -0.9f);
    }
    void SetInput(float a, float x, float y)
    {
        // Writes by slot, so the order must follow the layout built in the constructor.
        values->m_FloatValues.Get()[0] = a;
        values->m_FloatValues.Get()[1] = x;
        values->m_FloatValues.Get()[2] = y;
    }

    memory::KinovaAllocator m_Allocator;
    BlendTreeConstant* tree = nullptr;
    ValueArrayConstant* layout = nullptr;
    ValueArray* values = nullptr;
    BlendTreeInput input;
    BlendTreeOutput* output = nullptr;
    BlendTreeWorkspace* workspace = nullptr;
};

TreeScene& Tree()
{
    // Built on first use, which is in TreesAgree, after main has started the object model.
    static TreeScene scene;
    return scene;
}

// The same formulas, written out for this tree's shape with the data read
// straight from the constant.
struct HandLeaf
{
    float weight;
    int32_t clip;
    float speed;
    // The leaf's place among all 24, counted through the groups; TreesAgree compares it with
    // m_InputIndex.
    int32_t ordinal;
};

// Weighs the three groups on the root's axis, then the eight leaves in each group, and writes the
// leaves of positive weight one after another. Returns how many were written. The array needs room
// for 24 entries; the callers pass kNodes.
uint32_t HandEvaluate(const TreeScene& scene, HandLeaf* leaves, float& duration)
{
    // Parameters are named by ID in the tree, so the loop finds them in the
    // layout as the evaluation must.
    const float* parameters = scene.values->m_FloatValues.Get();
    const ValueConstant* entries = scene.layout->m_ValueArray.begin();
    // The result of FindValueIndex is used unchecked, so each ID asked for must be in the layout.
    const auto parameter = [&](uint32_t id) { return parameters[entries[FindValueIndex(scene.layout, id)].m_Index]; };
    const float a = parameter(kA);
    const BlendTreeNodeConstant& root = *ListAt(scene.tree->m_NodeArray, 0);
    const float* t = root.m_Blend1dData.Get()->m_ChildThresholdArray.begin();
    // Outside the thresholds the nearest end applies: 1.4 becomes 1.
    const float clamped = std::clamp(a, t[0], t[kGroups - 1]);
    float groupWeights[kGroups];
    for (uint32_t g = 0; g < kGroups; ++g)
        groupWeights[g] = Blend1dChildWeight(t, kGroups, g, clamped);
    uint32_t written = 0;
    float sum = 0.0f;
    duration = 0.0f;
    for (uint32_t g = 0; g < kGroups; ++g)
    {
        // Looked up anew for each group, because the parameters belong to the group nodes and not
        // to the root.
        const float x = parameter(kX), y = parameter(kY);
        const float m = std::sqrt(x * x + y * y);
        const BlendTreeNodeConstant& node = *ListAt(scene.tree->m_NodeArray, 1 + g);
        const Blend2dConstant& data = *node.m_Blend2dData.Get();
        const BlendVector2* positions = data.m_ChildPositionArray.begin();
        const float* magnitudes = data.m_ChildMagnitudeArray.begin();
        const BlendVector2* pairs = data.m_ChildPairVectorArray.begin();
        const float* inverses = data.m_ChildPairAvgMagInvArray.begin();
        float angle[kLeavesPerGroup], radial[kLeavesPerGroup], weights[kLeavesPerGroup];
        for (uint32_t i = 0; i < kLeavesPerGroup; ++i)
        {
            const BlendVector2 c = positions[i];
            float value = 0.0f;
            // A zero vector has no direction, so the angle stays 0 for the centre leaf, or for all
            // leaves when the sample is at the centre. This also avoids dividing by zero.
            if (m > 0.0f && (c.x != 0.0f || c.y != 0.0f))
            {
                // Rounding can push the cosine slightly past 1, and acos would then give NaN;
                // hence the clamp.
                value =
                    std::acos(std::clamp((c.x * x + c.y * y) / (m * std::sqrt(c.x * c.x + c.y * c.y)), -1.0f, 1.0f));
                // The cross product gives the side. For leaf 2 at about (0, 1) and the sample
                // (0.4, -0.9) it is about -0.4, so the angle of 2.72 becomes -2.72.
                if (c.x * y - c.y * x < 0.0f)
                    value = -value;
            }
            angle[i] = value;
            // How far the sample lies outside the leaf's own radius, negative when inside: about
            // 0.985 - 2 = -1.015 for an odd leaf.
            radial[i] = m - magnitudes[i];
        }
        float total = 0.0f;
        for (uint32_t i = 0; i < kLeavesPerGroup; ++i)
        {
            // The starting weight falls linearly with the angle, from 1 at 0 to 0 at half a turn:
            // 2.72 radians leaves about 0.13. The neighbours below can only lower it.
            float w = 1.0f + std::fabs(angle[i]) * -0.31830987f;
            const bool iCentre = positions[i].x == 0.0f && positions[i].y == 0.0f;
            for (uint32_t neighbour : data.m_ChildNeighborListArray.begin()[i].m_NeighborArray)
            {
                // The pair tables are square, with the neighbour choosing the row: leaf 2 against
                // neighbour 5 is entry 2 + 5 * 8 = 42.
                const uint32_t pair = i + neighbour * kLeavesPerGroup;
                float pa = pairs[pair].x, g2 = angle[i];
                const float pb = pairs[pair].y, k = inverses[pair];
                // The stored angle of a pair means nothing when one end is the centre, so the
                // sample's own angles stand in. In the last case g2 takes the pair's angle, as the
                // sample's can't be used when it is at the centre, and contributes nothing when
                // the pair's angle is 0.
                if (iCentre)
                    pa = angle[neighbour];
                else if (positions[neighbour].x == 0.0f && positions[neighbour].y == 0.0f)
                    pa = g2;
                else if (pa == 0.0f || m == 0.0f)
                    g2 = pa;
                // Projects the sample's offset from leaf i onto the line to the neighbour: 1 at
                // the leaf itself, 0 at the neighbour.
                const float h = 1.0f - (pb * (radial[i] * k) + pa * g2) / (pb * pb + pa * pa);
                if (h <= 0.0f)
                {
                    // The sample is at or beyond this neighbour. The weight can't rise again, so
                    // the other neighbours needn't be looked at.
                    w = 0.0f;
                    break;
                }
                w = std::min(w, h);
            }
            weights[i] = w;
            total += w;
        }
        for (uint32_t i = 0; i < kLeavesPerGroup; ++i)
        {
            // The eight weights are scaled to sum to the group's weight. If all of them are 0,
            // each leaf gets an eighth of it instead of a division by zero.
            const float w = (total > 0.0f ? weights[i] / total : 1.0f / kLeavesPerGroup) * groupWeights[g];
            if (w <= 0.0f)
                continue;
            const BlendTreeNodeConstant& leaf = *ListAt(scene.tree->m_NodeArray, node.m_ChildIndices.begin()[i]);
            // Skipped leaves leave no gap in the array, so the ordinal is stored with the leaf:
            // leaf 3 of group 2 has 2 * 8 + 3 = 19.
            leaves[written++] = HandLeaf{w, leaf.m_ClipID, leaf.m_Duration != 0.0f ? 1.0f / leaf.m_Duration : 1.0f,
                                         int32_t(g * kLeavesPerGroup + i)};
            sum += w;
        }
    }
    duration = sum == 0.0f ? 1.0f : (sum < 1.0f ? duration / sum : duration);
    return written;
}

// Evaluates the same input both ways and compares leaf by leaf, in order, with a tolerance of 1e-5
// on the weights.
bool TreesAgree()
{
    TreeScene& scene = Tree();
    EvaluateBlendTree(*scene.tree, scene.input, *scene.output, *scene.workspace, nullptr);
    HandLeaf leaves[kNodes];
    float duration = 0.0f;
    const uint32_t count = HandEvaluate(scene, leaves, duration);
    for (uint32_t i = 0; i < count; ++i)
    {
        const BlendTreeLeaf& leaf = scene.output->m_Leaves[i];
        if (leaf.m_LeafID != leaves[i].clip || std::fabs(leaf.m_Weight - leaves[i].weight) > 1e-5f ||
            leaf.m_InputIndex != leaves[i].ordinal)
            return false;
    }
    // The evaluation must also stop where the loop did: the next entry has to carry the ID -1.
    // When all kNodes entries are used there is no next entry to read. An empty result counts as a
    // failure.
    return count > 0 && (count == kNodes || scene.output->m_Leaves[count].m_LeafID == -1);
}

void BM_EvaluateBlendTree(benchmark::State& state)
{
    TreeScene& scene = Tree();
    for (auto _ : state)
    {
        EvaluateBlendTree(*scene.tree, scene.input, *scene.output, *scene.workspace, nullptr);
        benchmark::DoNotOptimize(scene.output->m_Leaves[0].m_Weight);
    }
}
BENCHMARK(BM_EvaluateBlendTree);

void BM_HandWrittenBlendTree(benchmark::State& state)
{
    TreeScene& scene = Tree();
    HandLeaf leaves[kNodes];
    for (auto _ : state)
    {
        float duration = 0.0f;
        benchmark::DoNotOptimize(HandEvaluate(scene, leaves, duration));
        benchmark::DoNotOptimize(leaves[0].weight);
    }
}
BENCHMARK(BM_HandWrittenBlendTree);

constexpr uint32_t kClips = 40;
constexpr uint32_t kBindingsPerClip = 300;

// 40 clips over 600 paths: positions, rotations (half of them Euler), scales
// and floats, each clip a shifted window so that most properties are shared.
std::vector<AnimationClip*>& Clips()
{
    // Filled by the first call and then kept, so both binding benchmarks work on the same clips.
    // They call this before their timed loops.
    static std::vector<AnimationClip*> clips;
    if (!clips.empty())
        return clips;
    const int32_t transform = TypeRecords::Transform.persistentTypeID;
    const int32_t other = TypeRecords::AnimationClip.persistentTypeID;
    for (uint32_t c = 0; c < kClips; ++c)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
        // The constant and its samples are built in place in memory from the clip's own allocator.
        void* memory = clip->GetClipAllocator().Allocate(sizeof(ClipMuscleConstant), 16);
        ClipMuscleConstant* constant = new (memory) ClipMuscleConstant();
        void* data = clip->GetClipAllocator().Allocate(sizeof(Clip), 16);
        Clip* samples = new (data) Clip();
        samples->m_StreamedClip.curveCount = 100000;
        constant->m_Clip.Set(samples);
        clip->SetMuscleClip(constant, sizeof(ClipMuscleConstant));
        dynamic_array<GenericBinding>& bindings = clip->GetBindingConstant().genericBindings;
        for (uint32_t i = 0; i < kBindingsPerClip; ++i)
        {
            GenericBinding binding;
            // Each clip's window starts 7 slots after the last: clip 0 covers slots 0 to 299, clip
            // 1 covers 7 to 306 and clip 39 covers 273 to 572. The union is 573 properties.
            const uint32_t slot = (c * 7 + i) % 600;
            // Four neighbouring slots share a path. The multiplier is odd, so different groups of
            // four can't end up with the same 32-bit path.
            binding.path = 0x9E3779B9u * (slot / 4 + 1);
            switch (slot % 4)
            {
            case 0:
                binding.attribute = kBindPosition;
                binding.typeID = transform;
                break;
            case 1:
                // The same slot is a quaternion in even clips and Euler in odd ones, so the merge
                // has to recognise the two as one rotation.
                binding.attribute = c % 2 != 0 ? kBindEuler : kBindQuaternion;
                binding.customType = c % 2 != 0 ? 10 : 0;
                binding.typeID = transform;
                break;
            case 2:
                binding.attribute = kBindScale;
                binding.typeID = transform;
                break;
            default:
                binding.attribute = 0x85EBCA6Bu * slot;
                binding.typeID = other;
                break;
            }
            bindings.push_back(binding);
        }
        clips.push_back(clip);
    }
    return clips;
}

void BM_CreateAnimationSetBindings(benchmark::State& state)
{
    std::vector<AnimationClip*>& clips = Clips();
    memory::KinovaAllocator allocator(kMemAnimation);
    for (auto _ : state)
    {
        AnimationSetBindings* set = CreateAnimationSetBindings(clips.data(), clips.size(), allocator);
        benchmark::DoNotOptimize(set);
        // Freed in the timed loop, as the standard containers are on the other side.
        DestroyAnimationSetBindings(set, allocator);
    }
}
BENCHMARK(BM_CreateAnimationSetBindings);

// What makes two bindings the same property. Callers turn Euler into quaternion before they build
// a key.
struct Key
{
    uint32_t path;
    uint32_t attribute;
    int32_t typeID;
    bool operator==(const Key& other) const
    {
        return path == other.path && attribute == other.attribute && typeID == other.typeID;
    }
};

struct KeyHash
{
    size_t operator()(const Key& key) const
    {
        // The type is left out of the hash, which only costs collisions; operator== still tells
        // such keys apart.
        return key.path ^ (key.attribute == kBindQuaternion ? 0x20002u : key.attribute * 65537u);
    }
};

// The same merge, sort and per-clip tables on standard containers.
void BM_StandardContainerMerge(benchmark::State& state)
{
    std::vector<AnimationClip*>& clips = Clips();
    for (auto _ : state)
    {
        std::unordered_map<Key, uint32_t, KeyHash> merged;
        std::vector<GenericBinding> records;
        for (AnimationClip* clip : clips)
            for (const GenericBinding& binding : clip->GetBindingConstant().genericBindings)
            {
                const Key key{binding.path, binding.attribute == kBindEuler ? kBindQuaternion : binding.attribute,
                              binding.typeID};
                // The first binding seen for a property is the one kept, and the map stores its
                // place in records. Later clips with the same key add nothing.
                if (merged.emplace(key, uint32_t(records.size())).second)
                    records.push_back(binding);
            }
        std::vector<uint32_t> order(records.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorts places and not records, because the map still refers to the unsorted ones.
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return BindingLess(records[a], records[b]); });
        std::vector<int32_t> index(records.size());
        // Inverts the order: if record 5 sorts first, order[0] is 5 and index[5] becomes 0.
        for (uint32_t i = 0; i < order.size(); ++i)
            index[order[i]] = int32_t(i);
        // One row per clip with a column per sorted property; -1 stays where the clip doesn't
        // animate it.
        std::vector<std::vector<int16_t>> tables(clips.size(), std::vector<int16_t>(records.size(), -1));
        for (size_t c = 0; c < clips.size(); ++c)
        {
            int16_t k = 0;
            for (const GenericBinding& binding : clips[c]->GetBindingConstant().genericBindings)
            {
                const Key key{binding.path, binding.attribute == kBindEuler ? kBindQuaternion : binding.attribute,
                              binding.typeID};
                // The key was inserted by the first pass over the same clips, so find can't miss.
                tables[c][size_t(index[merged.find(key)->second])] = k;
                // k is the clip's first curve for the next binding: after a binding of three
                // curves at 0 the next starts at 3.
                k = int16_t(k + GetBindingCurveCount(binding));
            }
        }
        benchmark::DoNotOptimize(tables.data());
    }
}
BENCHMARK(BM_StandardContainerMerge);
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    // Timing two sides that compute different things would be pointless, so a mismatch ends the
    // run before any benchmark.
    if (!TreesAgree())
    {
        std::fprintf(stderr, "the hand-written loop does not match the blend tree evaluation\n");
        return 1;
    }
    bench::RatioReporter reporter(
        [](const bench::RunTimes& times)
        {
            std::printf("\nBlend tree evaluation / hand-written loop (target at most 1.3):\n");
            bench::PrintRatio(times, "1-D root over three 8-leaf freeform nodes", "BM_EvaluateBlendTree",
                              "BM_HandWrittenBlendTree");
            std::printf("\nAnimation set bindings / std::unordered_map and std::sort (target at most 1.5):\n");
            bench::PrintRatio(times, "40 clips of 300 bindings", "BM_CreateAnimationSetBindings",
                              "BM_StandardContainerMerge");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
