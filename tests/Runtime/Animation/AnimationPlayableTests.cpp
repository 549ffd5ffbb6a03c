/*
 * Checks how binding, the two passes, event collection and change flags travel through a tree of
 * animation playables. Probe nodes write an entry to a shared log and then call the base class, so
 * the order of the log is the order of the walk. The log outlives a test, so the fixture clears it
 * at set-up and tests clear it again before a step they measure alone. Further tests cover looking
 * up inputs through playables of other kinds, finding the root of a sub-graph, and the reference
 * counts of clips that nodes hold.
 */
#include "tests/Runtime/Animation/AnimationPlayableTestSupport.h"

#include "Runtime/Director/PortStoragePool.h"
#include "Runtime/GameObjects/AssetReferenceStorage.h"

#include <string>

namespace AnimationPlayableTests
{
namespace
{
std::vector<std::string>& ProbeLog()
{
    // Created on first use and kept until the program ends, so probes destroyed during tear-down
    // can still write to it.
    static std::vector<std::string> log;
    return log;
}

// Records the operations the walks reach, under its label.
class ProbePlayable : public AnimationPlayable
{
public:
    explicit ProbePlayable(std::string inLabel) : label(std::move(inLabel)) {}

    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                           AnimationOutputRef& output) override
    {
        // Logged before the base call, which goes on to the inputs; that is why a parent appears
        // ahead of its children.
        ProbeLog().push_back("root:" + label);
        AnimationPlayable::ProcessRootMotion(constant, input, output);
    }
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationOutputRef& output) override
    {
        ProbeLog().push_back("anim:" + label);
        AnimationPlayable::ProcessAnimation(constant, input, output);
    }
    void AllocateBindings(const AnimationEvaluationConstant& constant) override
    {
        ProbeLog().push_back("bind:" + label);
        AnimationPlayable::AllocateBindings(constant);
    }
    void DeallocateBindings() override
    {
        ProbeLog().push_back("unbind:" + label);
        AnimationPlayable::DeallocateBindings();
    }
    void CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight) override
    {
        // std::to_string prints six decimals, hence texts such as 0.500000 in the expected log.
        ProbeLog().push_back("events:" + label + "@" + std::to_string(weight));
        AnimationPlayable::CollectAnimationEvents(events, weight);
    }
    void MarkStale() { MarkNeedsRebind(*this); }

    std::string label;
};

class AnimationPlayableBaseTest : public AnimationPlayableTest
{
protected:
    void SetUp() override
    {
        AnimationPlayableTest::SetUp();
        ProbeLog().clear();
    }
    ProbePlayable* Probe(const char* label)
    {
        return CreateAnimationPlayableInGraph<ProbePlayable>(*graph, label);
    }
};
} // namespace

TEST_F(AnimationPlayableBaseTest, PassesAndRebindingWalkInputsInPortOrderParentsFirst)
{
    ProbePlayable* root = Probe("root");
    ProbePlayable* a = Probe("a");
    ProbePlayable* b = Probe("b");
    ProbePlayable* a1 = Probe("a1");
    // Builds root with a on port 0 and b on port 1, and a1 below a. The walk goes to full depth
    // first, so a1 comes before b.
    Feed(a, root);
    Feed(b, root);
    Feed(a1, a);
    harness.Build({});
    // One run makes three complete walks, one after the other: binding, root motion, animation. No
    // node sees a pass before the whole tree is bound.
    harness.Run(*root);
    // Unbound nodes unbind before they bind.
    const std::vector<std::string> expected = {
        "unbind:root", "bind:root", "unbind:a", "bind:a",  "unbind:a1", "bind:a1", "unbind:b", "bind:b",
        "root:root",   "root:a",    "root:a1",  "root:b",  "anim:root", "anim:a",  "anim:a1",  "anim:b"};
    EXPECT_EQ(ProbeLog(), expected);
    for (ProbePlayable* node : {root, a, b, a1})
    {
        EXPECT_TRUE(node->GetBindingsAllocated()) << node->label;
        EXPECT_FALSE(node->GetNeedsRebind()) << node->label;
    }

    // Only the stale node rebinds; the root's mark is cleared by the walk.
    ProbeLog().clear();
    // Marking b also marks the root, which is what makes the walk go on past a root that is bound
    // itself.
    b->MarkStale();
    EXPECT_TRUE(root->GetSubgraphNeedsRebind());
    RebindAnimationSubgraph(*root, harness.constant);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"unbind:b", "bind:b"}));
    EXPECT_FALSE(root->GetSubgraphNeedsRebind());
    EXPECT_FALSE(b->GetNeedsRebind());

    // A bound, clean root walks nothing.
    ProbeLog().clear();
    RebindAnimationSubgraph(*root, harness.constant);
    EXPECT_TRUE(ProbeLog().empty());
}

TEST_F(AnimationPlayableBaseTest, ResolveInputPassesThroughOtherKinds)
{
    ProbePlayable* root = Probe("root");
    ProbePlayable* leaf = Probe("leaf");
    ProbePlayable* other = Probe("other");
    struct Case
    {
        const char* name;
        int32_t kind;
        bool connectBelow;
        int32_t port;
        AnimationPlayable* expected;
    };
    const Case cases[] = {
        {"through a kind-3 playable on the same port", kAnyOutputKind, true, 1, leaf},
        {"through an audio playable", kAudioOutputKind, true, 1, leaf},
        {"a passed-through playable whose port is empty", kAnyOutputKind, false, 1, nullptr},
        {"a port past the root's inputs", kAnyOutputKind, true, 2, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Going down to no inputs and back to two gives the case empty ports to start from.
        root->SetInputCount(0);
        Playable* middle = CreatePlayableInGraph(*graph, c.kind);
        middle->SetInputCount(2);
        root->SetInputCount(2);
        // The root's port 1 holds the middle playable; its port 1 the leaf.
        ASSERT_TRUE(Connect(other, root, -1, 0));
        ASSERT_TRUE(Connect(middle, root, -1, 1));
        if (c.connectBelow)
        {
            // The middle playable's port 0 stays empty, so a lookup that went on with port 0
            // instead of the port asked for would find nothing.
            ASSERT_TRUE(Connect(leaf, middle, -1, 1));
        }
        EXPECT_EQ(ResolveInput(*root, c.port), c.expected);
        EXPECT_EQ(ResolveInput(*root, 0), other);
        // Cuts the middle playable loose and flushes its destruction, so that leaf and other can
        // be connected again in the next case.
        DisconnectAllInputs(*root);
        DisconnectAllInputs(*middle);
        DestroyPlayable(*graph, GetPlayableHandle(*middle));
        FlushDestroyedPlayables(*graph);
    }
    root->SetInputCount(1);
    EXPECT_EQ(ResolveInput(*root, 0), nullptr) << "an empty port";
    // A negative port gives null, just like one past the end.
    EXPECT_EQ(ResolveInput(*root, -1), nullptr);
}

TEST_F(AnimationPlayableBaseTest, SubgraphRootAndTheRebindMark)
{
    // top <- mid <- leaf; top's parent is a script playable.
    ProbePlayable* top = Probe("top");
    ProbePlayable* mid = Probe("mid");
    ProbePlayable* leaf = Probe("leaf");
    Playable* script = CreatePlayableInGraph(*graph, kAnyOutputKind);
    Feed(mid, top);
    Feed(leaf, mid);
    EXPECT_EQ(FindAnimationSubgraphRoot(*leaf, 0), top) << "no parent above the top";
    Feed(top, script);
    // The climb ends below the script playable, so the answer is the highest animation playable
    // reached and not the top of the graph.
    EXPECT_EQ(FindAnimationSubgraphRoot(*leaf, 0), top) << "a parent of another kind";
    EXPECT_EQ(FindAnimationSubgraphRoot(*script, 0), nullptr) << "a root of another kind";

    leaf->MarkStale();
    EXPECT_TRUE(leaf->GetNeedsRebind());
    EXPECT_TRUE(top->GetSubgraphNeedsRebind());
    // The mark goes to the stale node and to the root, and nodes between them are not told.
    // Rebinding therefore has to start at the root.
    EXPECT_FALSE(mid->GetSubgraphNeedsRebind());

    // Two output connections: no root, only the node's own mark.
    ProbePlayable* second = Probe("second");
    ProbePlayable* shared = Probe("shared");
    // With two parents there is no single way up, so no root can be told.
    shared->SetOutputCount(2);
    ASSERT_TRUE(Connect(shared, mid, 0, -1));
    ASSERT_TRUE(Connect(shared, second, 1, -1));
    EXPECT_EQ(FindAnimationSubgraphRoot(*shared, 0), nullptr);
    // Takes away the mark left by leaf, so that the checks below show what shared does.
    top->SetSubgraphNeedsRebind(false);
    shared->MarkStale();
    EXPECT_TRUE(shared->GetNeedsRebind());
    EXPECT_FALSE(top->GetSubgraphNeedsRebind());
    EXPECT_FALSE(second->GetSubgraphNeedsRebind());

    // A node that feeds the graph output directly has no sub-graph root.
    ProbePlayable* output = Probe("output");
    output->SetOutputCount(1);
    // The marker stands in the port where a parent would be. It is taken out again after the
    // check, so the port does not keep it.
    output->SetOutputPortPlayable(0, GraphOutputMarker());
    EXPECT_EQ(FindAnimationSubgraphRoot(*output, 0), nullptr);
    output->SetOutputPortPlayable(0, nullptr);

    // The root itself marks only itself.
    top->MarkStale();
    EXPECT_FALSE(top->GetSubgraphNeedsRebind());
}

TEST_F(AnimationPlayableBaseTest, GraphChangesAndPrepareEvaluation)
{
    ProbePlayable* root = Probe("root");
    ProbePlayable* mid = Probe("mid");
    ProbePlayable* leaf = Probe("leaf");
    EXPECT_FALSE(root->HasGraphChanged());
    Feed(mid, root);
    EXPECT_TRUE(root->GetGraphChanged());
    harness.Build({});
    // Preparing consumes the change, so the same connection is not reported twice.
    root->PrepareEvaluation(harness.constant, nullptr);
    EXPECT_FALSE(root->HasGraphChanged());
    // A connection two levels down counts.
    Feed(leaf, mid);
    // GetGraphChanged reads a node's own flag, while HasGraphChanged also looks below. Connecting
    // leaf flags mid, so the first is false for the root and the second true.
    EXPECT_FALSE(root->GetGraphChanged());
    EXPECT_TRUE(root->HasGraphChanged());
    root->PrepareEvaluation(harness.constant, nullptr);
    // Preparing the root clears the flags further down as well; otherwise the root would go on
    // reporting a change.
    EXPECT_FALSE(mid->GetGraphChanged());
    EXPECT_FALSE(root->HasGraphChanged());
    EXPECT_FALSE(root->HasFlaggedInput());
    EXPECT_FALSE(Probe("empty")->HasFlaggedInput());
}

TEST_F(AnimationPlayableBaseTest, EventWeightsMultiplyDownThePorts)
{
    ProbePlayable* root = Probe("root");
    ProbePlayable* mixer = Probe("mixer");
    ProbePlayable* leaf = Probe("leaf");
    Feed(mixer, root, 0.5f);
    Feed(leaf, mixer, 0.5f);
    dynamic_array<AnimationClipEventInfo> events(kMemTempAlloc);
    // Each port multiplies the weight handed down: 1.0 at the root, 1.0 * 0.5 = 0.5 at the mixer,
    // 0.5 * 0.5 = 0.25 at the leaf.
    root->CollectAnimationEvents(events, 1.0f);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"events:root@1.000000", "events:mixer@0.500000",
                                                     "events:leaf@0.250000"}));
}

TEST_F(AnimationPlayableBaseTest, AssetReferencesFollowTheNodeAndDestructionUnbindsFirst)
{
    AssetReferenceStorage* storage = GetAssetReferenceStorage();
    ASSERT_NE(storage, nullptr);
    AnimationClip* first = FloatClip("First", {{1, 0, 1}});
    AnimationClip* second = FloatClip("Second", {{1, 0, 1}});
    const int32_t a = first->GetInstanceID();
    const int32_t b = second->GetInstanceID();
    ProbePlayable* node = Probe("node");
    SetAssetReference(*node, first);
    EXPECT_EQ(storage->GetReferenceCount(a), 1);
    EXPECT_EQ(node->GetAssetReference(), a);
    // Setting another asset gives the old reference back: the count of a falls from 1 to 0 and
    // that of b rises to 1. Setting null returns the last one and leaves the node with ID 0.
    SetAssetReference(*node, second);
    EXPECT_EQ(storage->GetReferenceCount(a), 0);
    EXPECT_EQ(storage->GetReferenceCount(b), 1);
    SetAssetReference(*node, nullptr);
    EXPECT_EQ(storage->GetReferenceCount(b), 0);
    EXPECT_EQ(node->GetAssetReference(), 0);

    // Creating a clip node takes a reference by itself, so together with the probe the clip is
    // counted twice.
    AnimationClipPlayable* clipNode = CreateAnimationClipPlayable(*graph, first);
    EXPECT_EQ(storage->GetReferenceCount(a), 1);
    SetAssetReference(*node, first);
    EXPECT_EQ(storage->GetReferenceCount(a), 2);

    harness.Build({});
    // Binds the node so that its destruction has something to give up. The log is cleared
    // afterwards, to keep the entries of this walk out of the comparison.
    RebindAnimationSubgraph(*node, harness.constant);
    ProbeLog().clear();
    DestroyPlayable(*graph, GetPlayableHandle(*node));
    DestroyPlayable(*graph, GetPlayableHandle(*clipNode));
    FlushDestroyedPlayables(*graph);
    // The clip node is no probe and leaves no entry. The count of 0 below shows that both nodes
    // gave their references back.
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"unbind:node"}));
    EXPECT_EQ(storage->GetReferenceCount(a), 0);
}
} // namespace AnimationPlayableTests
